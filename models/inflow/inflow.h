// The inflow model: a steady hyperpycnal flow marched down a profile.
//
// A river flood (or a failed mass) denser than the sea water plunges and
// runs down a one-dimensional bathymetric profile.  The march takes the flow
// node by node, once, from the first node seaward: at each node the
// velocity changes by gravity along the slope, bottom and interface friction
// and internal friction of the grains, the flow entrains sea water, erodes
// the bed as far as its shear stress exceeds the bed's strength, and drops
// each grain class at its removal rate once it is too slow to carry its
// coarsest grain.  The model is steady: the flood's duration scales the
// thickness deposited and eroded but does not step the flow in time.
//
// Units are SI: positions, widths and thicknesses in m, velocities in m/s,
// discharges in m^3/s, sediment fluxes in m^3/s of grains, densities in
// kg/m^3, removal rates in 1/s, durations in s.  Gravity is the process-wide
// constant (bsn_gravity).
//
// The bed is reached through the callback get_phe of the constants: for a
// node it is asked for an erosion depth (m) and answers with the bed's grain
// fractions and the amount available (m of sediment per day of flow), so
// that the same march runs on a stand-alone profile (inflow_io.h) and on the
// basin cube (inflow_varrow_interface.h).  Without a callback the bed gives
// nothing.
//
// Nothing guards the divisions of the march: a zero width, discharge or
// velocity, or a flow no denser than the river water, gives infinite or NaN
// values in the outputs.  The velocity never falls below 0.01 m/s.
//
// The debug stream: with the environment variable "INFLOW_DEBUG" set (to
// anything), inflow_wrapper has the march write 13 rows of len doubles,
// raw and in host byte order, row after row, when it ends: 0 the volume
// concentration entering each node, 1 flow density, 2 ambient density,
// 3 (G + F + I) / dx, 4 the gravity term G (after the 5 % rule), 5 the
// friction term F, 6 the internal-friction term I, 7 the entrainment E,
// 8 the flow thickness Q / (w U) at the end of the previous node (at the
// first node that of the inflowing flood over the first node's width),
// 9 the velocity entering the node, 10 the Richardson number, 11 the summed
// erosion rates and 12 the summed deposition rates of the grains.
#ifndef INFLOW_H
#define INFLOW_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define INFLOW_LOG_DOMAIN "inflow"
#include <stdio.h>

#include <vector>

// The profile: len nodes at x (m, the first at 0), their bed heights
// relative to sea level (negative below it), channel widths (m) and slopes
// (radians, atan of the height difference to the next node over the
// spacing; the last node repeats the one before).
struct Inflow_bathy_data {
  std::vector<double> x;
  std::vector<double> depth;
  std::vector<double> width;
  std::vector<double> slope;
  gint32 len = 0;
};

// The inflowing flow.  fraction holds one share of the suspended load per
// grain class of the sediment record (at least its n_grains).
struct Inflow_flood_data {
  double duration = 0;  // s
  double width = 0;     // m (not read by the march)
  double depth = 0;     // m (not read by the march)
  double velocity = 0;  // m/s
  double q = 0;         // water discharge, m^3/s
  std::vector<double> fraction;
  double rho_flow = 0;  // bulk density of the flow, kg/m^3
  gint32 n_grains = 0;  // the record's classes minus one (not read by the march)
};

// The grain classes: one entry per class in each array.
struct Inflow_sediment_data {
  std::vector<double> eq_diameter;    // equivalent diameter, m
  std::vector<double> lambda;         // removal rate, 1/s
  std::vector<double> bulk_density;   // of the deposit, kg/m^3
  std::vector<double> grain_density;  // kg/m^3
  gint32 n_grains = 0;
};

// What the march asks of the bed at one node.  depth is the erosion depth
// asked for (m) on input and the amount available on output; the callback
// fills fractions (one per grain class of the sediment record) with the
// bed's grain fractions.
struct Inflow_phe_query {
  double x = 0;   // position of the node, m
  double dx = 0;  // node spacing, m
  double depth = 0;
  double *fractions = nullptr;
};

typedef void (*Inflow_get_phe_func)(Inflow_phe_query *query, gpointer data);

// The constants of a run.  dep_start, channel_width and channel_len are
// carried for the callers and not read by the march.
struct Inflow_const {
  double e_a = 0;              // entrainment constants
  double e_b = 0;
  double sua = 0;              // bed strength: erosion depth (tau - sub) / sua
  double sub = 0;
  double c_drag = 0;           // drag coefficient
  double tan_phi = 0;          // tangent of the internal friction angle
  double mu_water = 0;         // kinematic viscosity of water, m^2/s
  double rho_river_water = 0;  // kg/m^3
  double rho_sea_water = 0;    // kg/m^3
  double channel_width = 0;    // m
  double channel_len = 0;      // m
  double dep_start = 0;        // m
  Inflow_get_phe_func get_phe = nullptr;
  gpointer get_phe_data = nullptr;
};

// The labels of the inflow model's process group, NULL-terminated: "sua",
// "sub", "entrainment constant, ea", "entrainment constant, eb", "drag
// coefficient", "internal friction angle", "width of channel", "length of
// channel".  The module's example input (get_config_text, inflow_module.h)
// is these lines.
extern const char *const inflow_labels[];

// Runs the march for the flood on the profile with the node spacing
// dx = x[1] - x[0], writing the debug rows to standard error when
// "INFLOW_DEBUG" is set.  deposit and erosion are n_grains rows of len
// doubles each (the sediment record's n_grains, the profile's len), filled
// by the march: the thickness deposited (>= 0) and eroded (<= 0) at every
// node over the flood's duration.  FALSE, after a requirement message and
// with the outputs untouched, when a record or an output is missing, the
// profile has fewer than 2 nodes or an array of a record is shorter than
// its count; otherwise the march's result, TRUE.
gboolean inflow_wrapper(const Inflow_bathy_data *bathy, const Inflow_flood_data *flood,
                        const Inflow_sediment_data *sediment, const Inflow_const *c,
                        double **deposit, double **erosion);

// The march itself with node spacing dx, debug rows to the stream when it
// is not NULL.  The records must be consistent (inflow_wrapper checks them):
// the flood's fractions and the outputs cover the sediment's n_grains, the
// profile's arrays its len.  Always TRUE.
gboolean inflow(const Inflow_bathy_data *bathy, double dx, const Inflow_flood_data *flood,
                const Inflow_sediment_data *sediment, const Inflow_const *c, double **deposit,
                double **erosion, FILE *debug);

#endif
