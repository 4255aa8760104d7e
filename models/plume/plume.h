// The hypopycnal plume: the steady, buoyant surface plume that a river jets
// into the sea, and the deposition rate of every suspended grain class
// beneath it.
//
// The plume lives on its own regular grid: x runs offshore from the river
// mouth (x >= 0), y alongshore, the mouth spanning y in [-b0/2, b0/2].  Per
// node and grain class the model gives a conservative concentration, a
// non-conservative (settling) concentration and a deposition rate in metres
// of deposit per day; per node the plume velocity and, with the stand-alone
// flag o1, a tracer (salinity) field.  Every grain's deposit is scaled so
// that its total equals the river's supply per day.  Units are SI: metres,
// seconds, kg/m^3, and 1/s for the removal rates.
//
// `plume` runs eight steps in this order: set-up (plumeset), the hydraulic
// jump correction (plumejump), the input checks (plumecheck), grid sizing and
// allocation (plumearray), then (plume_cent.h, plume_conc.h) the centre line
// (plumecent), the distance to it (plumedist), the concentrations and
// deposition (plumeconc) and the mass scaling (plumemass).
//
// A run changes the caller's records: the river's b0 (made a multiple of
// ndy), d0 (from the discharge) and possibly u0 and d0 again (hydraulic
// jump), the ocean's v_dir, and the options kwf, strt and o1 .. o3.  A caller
// that runs the model again passes fresh copies.
//
// Three kinds of plume:
//   straight: no alongshore current to speak of (|vo| < 1e-4 u0), or a fjord
//     (fjrd: the plume runs straight between the grid's side walls);
//   Kelvin wave (kwf): the plume turns with the Earth's rotation into a
//     coastal current of width cc times the inertial length;
//   deflected jet: the current bends the jet along a power-law trajectory.
//
// The model's reports (check failures, centre-line failures) go to standard
// error with fixed texts, whatever the verbosity, its jump corrections and
// watch lines to its debug log (PLUME_LOG_DOMAIN);
// lines meant for the plume log, fidlog, are written only while it is open.
// Nothing in the program opens it.
//
// Memory.  The grid keeps ccnc, ncnc and deps (max_lx * max_ly * n_grains
// doubles each), pdist (* 5), ualb and, with o1, sln (max_lx * max_ly
// each), and the centre line (lpc * 4): about 8 * (3 n_grains + 6) bytes
// a node, one double more with o1.  The plume of a river 100 m
// wide with 5 nodes across its mouth (dy = 20 m), a slowest removal rate of
// 2.4 per day, no current and an alongshore width of 10 km reaches 1.2 *
// (u0 / lambda * sqrt(b0 / 0.1932) * 4.6)^(2/3) = 38 km at 1.5 m/s: 2,100
// by 500 nodes, 1e6 nodes, 100 MB for two grains.  A shorter maximum
// length (max_len, which the basin sets to its own extent), a narrower
// width or a coarser mouth (smaller ndy) cut it in proportion.
#ifndef PLUME_H
#define PLUME_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define PLUME_LOG_DOMAIN "plume"
#include <stdio.h>

#include <vector>

#include "utl_grid.h"

// The river mouth.
struct Plume_river {
  double *conc;    // river concentration of each grain class, kg/m^3 (n_grains)
  double q;        // discharge, m^3/s
  double u0;       // mouth velocity, m/s (the jump correction may replace it)
  double rma_dir;  // direction of the shore normal, radians
  double b0;       // mouth width, m (made a multiple of ndy by plumeset)
  double d0;       // mouth depth, m (set by plumeset and the jump correction)
  double rma;      // river angle measured from the shore normal, degrees
};

// One grain class.  The model reads lambda and rho only.
struct Plume_sediment {
  double lambda;  // removal rate, 1/s
  double rho;     // bulk density of the deposit, kg/m^3
  double grain_size;
  double diff_coef;
};

// The receiving basin.
struct Plume_ocean {
  double cw;     // background sediment concentration, kg/m^3
  double vo;     // alongshore current, m/s, signed: positive toward the plume's +y
  double v_dir;  // current direction, radians (set by plumeset)
  double cc;     // coastal-current width, a fraction of the inertial length
  double so;     // river tracer value
  double sw;     // ocean tracer value
};

// Flags, each 0 or 1.
struct Plume_options {
  gint32 fjrd;  // fjord: a straight plume confined between the side walls
  gint32 kwf;   // Kelvin wave: the plume turns into a coastal current
  gint32 strt;  // straight centre line
  gint32 o1;    // stand-alone output; also the tracer field and the log lines
  gint32 o2;    // basin output of a two-dimensional run (only checked)
  gint32 o3;    // basin output of a three-dimensional run (only checked)
};

// The bundle passed first to every step.
struct Plume_inputs {
  Plume_river *river;
  Plume_sediment *sedload;  // n_grains classes
  Plume_ocean *ocean;
  gint32 n_grains;
  gint32 lat;  // latitude in whole degrees, north positive
};

// A box of output cells: rows i0 .. i0 + n_i - 1 and columns j0 .. j0 +
// n_j - 1, counted from the grids' lower bounds; empty when n_i or n_j is 0.
struct Plume_box {
  gint32 i0 = 0, j0 = 0;
  gint32 n_i = 0, n_j = 0;
  gint64 n_cells() const { return (gint64)n_i * n_j; }
};

// A plume's deposit binned onto output cells but not yet turned into the
// river's direction (plume_entry.h): per grain the deposition rate, m/day,
// of every cell of box, row by row, the grains one after the other; every
// cell outside the box holds 0.  mapped[g] is 0 for a grain the plume does
// not take (0.001 kg/m^3 or less), whose values are 0.
struct Plume_map {
  gint32 n_grains = 0;
  Plume_box box;
  std::vector<double> values;  // n_grains * box.n_cells()
  std::vector<char> mapped;    // n_grains
  const double *grain(gint g) const { return values.data() + g * box.n_cells(); }
  double *grain(gint g) { return values.data() + g * box.n_cells(); }
};

// The weights of the binning along one axis of the output grids: output
// bin k takes the plume's nodes first[k] .. first[k] + count[k] - 1 with
// the weights weight[offset[k]] ... over its width[k] (plume_entry.cpp).
struct Plume_bin_axis {
  std::vector<double> source;  // the coordinates of the plume's nodes along the axis
  std::vector<double> edges;   // the edges of their bins
  std::vector<gint32> first, count, offset;
  std::vector<double> width;
  std::vector<double> weight;
  std::vector<double> values;  // one output column of every node row, as it is binned
};

// The work grid.  The caller owns it: makes it zeroed (new Plume_grid(),
// then plume_data_init), sets ymin, ymax, max_len, ndy and ndx before each
// run and frees it with destroy_plume_data (plume_entry.h).  Its arrays are
// sized by the largest lx and ly seen so far (max_lx, max_ly) and are used
// over lx by ly nodes; they are replaced only when a run needs more than
// they hold, and freed, every one, when the grid is destroyed.
struct Plume_grid {
  double ***ccnc = nullptr;       // conservative concentration [x][y][grain], kg/m^3
  double ***ncnc = nullptr;       // non-conservative concentration [x][y][grain], kg/m^3
  double ***deps = nullptr;       // deposition rate [x][y][grain], m/day
  double ***pdist = nullptr;      // per node (x_c/dx, y_c/dy, s_c, n, u_c) of the nearest
                                  // centre-line point: its coordinates in spacings, its
                                  // distance along the centre line, the node's distance
                                  // to it, the centre-line velocity there
  double **ualb = nullptr;        // plume velocity [x][y], m/s
  double **pcent = nullptr;       // centre line, lc of lpc rows of (x, y, s, u)
  double **sln = nullptr;         // tracer field [x][y]; only with o1
  double *xval = nullptr;         // x of every x node (lx used)
  double *yval = nullptr;         // y of every y node (ly used)
  gint32 lc = 0;                  // centre-line points in use
  gint32 lpc = 0;                 // rows of the centre line
  gint32 lx = 0;                  // x nodes
  gint32 ly = 0;                  // y nodes
  gint32 n_grains = 0;            // grain classes of the three-index arrays
  gint32 zx = 0;                  // index of x = 0 (always 0)
  gint32 zy = 0;                  // index of y = 0
  double ymax = 0, ymin = 0;      // alongshore extent, m (the sizing widens and rounds it)
  double xmax = 0, xmin = 0;      // offshore extent, m (xmin is 0)
  double dy = 0, dx = 0;          // node spacing alongshore and offshore, m
  double max_len = 0;             // largest plume length, m; 0 for no limit
  gint32 max_ly = 0, max_lx = 0;  // largest ly and lx allocated so far
  gint32 ndy = 0;                 // nodes across the river mouth
  gint32 ndx = 0;                 // ratio dx / dy

  // What the arrays hold room for (0 before the first allocation).
  gint32 alloc_n_grains = 0;
  gint32 alloc_lpc = 0;
  // The mapping onto the basin's grids (plume_entry.h): the binning's
  // weights along the output rows and columns, and the deposit binned;
  // kept from run to run, so that a mapping allocates nothing once they
  // have grown to the plume's size.
  Plume_bin_axis bin_rows, bin_cols;
  Plume_map map;

  Plume_grid() = default;
  ~Plume_grid();
  Plume_grid(const Plume_grid &) = delete;
  Plume_grid &operator=(const Plume_grid &) = delete;

  // Frees every array and clears the references and allocation sizes.
  void free_arrays();
};

// The mass-balance summary that plume hands to plumemass.  plumemass clears
// every field but merr and fills none.
struct Plume_mass_bal {
  double qsr;     // river flux
  double qsw[4];  // flux at 5, 10, 20 and 40 km
  double tsr;     // river supply per day
  double tsd[2];  // deposit before and after the correction
  double merr;    // percent error
};

// The plume log: written only while open; nothing in the program opens it.
extern FILE *fidlog;

// Runs the eight steps.  0 on success, -1 when the checks, the sizing or
// the centre line fail (their texts are then on standard error).
gint plume(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options);

// b0 := ndy * (b0 / ndy rounded); d0 := q / (u0 b0); v_dir := rma_dir + pi/2
// when vo > 0, else rma_dir - pi/2; dy := b0 / ndy; dx := ndx dy; unless the
// caller asked for a straight plume or a fjord, kwf := 1 when the current
// turns the plume the way the Earth's rotation does (sin(v_dir - rma_dir) >
// 0 north of latitude 1, < 0 south of the equator).  Always 0.
gint plumeset(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options);

// A supercritical mouth (Froude number u0 / sqrt(g d0) above 1) is replaced
// by its conjugate depth and velocity after a hydraulic jump (g =
// 9.806194), with "PlumeJump: Hydraulic Jump detected and fixed" in the
// debug log and " PlumeJump: Hydraulic Jump detected and fixed \n" in the
// plume log.  Always 0.
gint plumejump(Plume_river *river);

// Runs every input check, printing the lines of each that fails on
// standard error; repairs ndx (to 1, for a plume that is not straight) and
// the output flags instead of failing.  0 when every check passes, 1
// otherwise.  A grain whose river concentration is below 0.001 kg/m^3 is
// left out of the plume (it gets no deposit) and of the smallest
// concentration of the checks; only a plume without any grain left fails.
// Latitude 0 is refused for a plume that is neither straight nor a fjord:
// its inertial length would be infinite.
gint plumecheck(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options);

// Sizes the grid for the plume (its length, where the slowest-settling
// grain falls to one per cent, and the way it turns), sets the node
// coordinates and makes the arrays, every value 0.  0, or 1 when the work
// array of the deflected-jet sizing cannot be had.
gint plumearray(Plume_grid *grid, Plume_inputs *inputs, Plume_options *options);

#endif
