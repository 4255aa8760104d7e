// The Bingham-plastic debris-flow model.
//
// A mass of sediment that behaves as a Bingham plastic runs down a
// bathymetric profile.  The flow is a row of Lagrangian nodes moving with
// the flow's depth-averaged velocity; between neighbouring nodes lie
// elements whose sediment area (thickness times length, m^2) stays fixed,
// so an element thins as its nodes spread.  Each node carries the mean
// velocity of the flow and the velocity of its rigid plug, driven by
// gravity along the slope and by the thickness gradient, and resisted by
// the yield stress and by viscous shear in the layer below the plug.  Time
// advances in fixed steps (each update reads only values from the start of
// its step) until the front reaches the end of the profile or the run time
// is used up; the thickness left at every profile point is the result.
//
// Gravity and sea-water density are the process-wide constants.  Units: m,
// s, kg/m^3, Pa; the run time in minutes.
//
// The same code is the plug-in module libdebrix, which exports exactly
// debrix, get_config_text and _DEFAULT_DEBRIX_CONFIG with C linkage.
#ifndef DEBRIX_H
#define DEBRIX_H

#include <glib.h>

#include "utl_geometry.h"

#if defined(__GNUC__)
#define DEBRIX_EXPORT __attribute__((visibility("default")))
#else
#define DEBRIX_EXPORT
#endif

// The constants of one run, in this order.
struct Debrix_const {
  double yield_strength;  // Pa
  // Kinematic viscosity of the flow, m^2/s: its dynamic viscosity (Pa s)
  // over its density.
  double viscosity;
  double art_viscosity;   // smoothing coefficient of the velocities, dimensionless
  double density;         // of the flow, kg/m^3
  double dt;              // time step, s
  double max_time;        // run time, minutes
};

extern "C" {

// Runs the flow down the bathymetry and fills deposit, one thickness (m)
// per bathymetry point, which it returns.
//   bathymetry: x the positions (m, equally spaced, increasing; at least
//     two), y the water depth (m, positive below sea level).
//   flow: x the node positions (m, increasing; at least two nodes), y the
//     thickness of the flow from each node to the next (the last unused).
// Points of the deposit between the first and the last node get the flow's
// thickness there, interpolated linearly from the nodes (zero at both ends
// of the flow); points outside the flow get -99.  With max_time 0 no step
// is taken.  A failed run (nodes overtaking or meeting each other; fewer
// than two nodes or bathymetry points, node positions that do not increase,
// bathymetry positions that do not start increasing, a time step that is
// not positive or a run time that is not finite) logs "there was a problem running the debris
// flow." at message level without a domain, sets every deposit entry to -1
// and returns NULL.  Every array belongs to the caller; the run allocates
// nothing per step.
DEBRIX_EXPORT double *debrix(const Pos_vec *bathymetry, const Pos_vec *flow,
                             const Debrix_const *consts, double *deposit);

// The example input of the module for the name "config" (any case): a new
// string (g_free) of the lines of _DEFAULT_DEBRIX_CONFIG joined by "\n";
// NULL for any other name and for NULL.
DEBRIX_EXPORT char *get_config_text(const char *name);

// The five lines of the example input, then NULL.
DEBRIX_EXPORT extern const char *_DEFAULT_DEBRIX_CONFIG[];

}  // extern "C"

#endif
