// Mechanical compaction of sediment columns.
//
// Every cell of a column is squeezed to the thickness at which its grains,
// packed at the bulk density that the effective stress on the cell allows,
// fill it.  Grain type j under effective stress sigma (Pa) packs at
//     rho_j(sigma) = rho_max,j + (rho_sat,j - rho_max,j) exp(-kappa_j sigma),
// the saturated density of fresh sediment at sigma = 0, approaching the
// density at the minimum void ratio as the stress grows; kappa_j is the grain
// type's compressibility (1/Pa).  The effective stress on cell i is
//     sigma_i = max(load_i - pressure_i, 0),
// load_i being the weight of the grains of cell i and of every cell above it
// (bsn_column_load) and pressure_i the pore pressure stored in the cell.
//
// A cell of grain volume V (bsn_cell_sediment_volume) and fractions f_j
// takes the thickness
//     t = sum_j V f_j (rho_grain,j - rho_w) / (rho_j(sigma) - rho_w),
// which keeps the buoyant weight of every grain type: the grains stay, pore
// water is squeezed out.  Cells only ever get thinner (a cell is changed
// only when t lies below its thickness by more than a relative 1e-12), so
// compacting twice under the same loads and pressures changes nothing the
// second time.  The bulk mass a cell loses is the pore water that leaves
// it: rho_w times the thinning times the summed fractions of the types
// present (the grains' part of bsn_cell_mass depends on t_0 alone).
//
// The thickness depends on the cell's grains (t_0 and fractions), its
// effective stress and the constants (sea-water density, the grain types)
// alone: not on time, the cell's age or the time since the last run.
// Time enters only through the pore pressure, which the flow process lets
// decay and which the stress reads at every run.
//
// Working only where the loads changed.  Run after run on one cube, most
// cells are as the model left them, and the load on most of them has
// changed by no more than the weight of the year's deposit.  With a memory
// (compact_cube_since) the model keeps, for each cell, the cell as it left
// it (t_0, t, fractions), its grain weight and the effective stress sigma_w
// it was last worked out under, and passes over a cell still as it was
// left whose stress has not risen beyond
//     sigma_w + s / D(sigma_w),
// where D(sigma) = sum_j w_j kappa_j (rho_max,j - rho_sat,j) exp(-kappa_j
// sigma) / (rho_j(sigma) - rho_w) is the relative thinning per pascal, the
// logarithmic derivative of t, w_j being type j's share of t.  Each type's
// term falls as the stress rises, and the shares shift towards the types
// that thin the least, so D never rises with the stress: a cell passed
// over would now take a thickness below the one it was left with by less
// than a relative s.  A fall of the stress thickens no cell.  The stress a
// pass is measured from is the one the cell was last worked out under, so
// slow rises add up and are not lost.  A cell is always worked out again
// when it was left within the 1e-12 of a thinner thickness without being
// changed, and every cell is when the constants changed; with a grain type
// for which the bound does not hold (looser at its minimum void ratio than
// fresh, grains or fresh sediment no denser than sea water, a negative
// compressibility, a NaN) no cell is passed over.
//
// A memory is made with a tolerance.  Of 0, s is 2.5e-13: a cell passed
// over would take a thickness within 2.5e-13 (and a few roundings) of the
// one it has, less than the 1e-12 by which the model ever changes a cell,
// and the cells are those of compacting every cell, to the bit.  Of a
// tolerance tau > 0, s is 2 tau, and a cell that thins as its stress
// rises (D > 0, every type bounding its thinning) is left, when worked
// out, thinner than its thickness t(sigma_w) by a factor exp(-tau): half
// the thinning that the rise to its next working brings.  Its departure
// from the thickness then runs from -tau to +tau between its workings, so
// that a cell lies within a relative tau, either way, of the thickness
// that compacting every cell at every run would give it (exp(tau) - 1
// above at most, 1 - exp(-tau) below, beyond which only the error of the
// carried loads goes: a relative 1e-9 of the stress), and over the cells
// of a basin, at their different stages, the departures cancel.  A cell
// whose stress stops rising keeps its departure, as a cell of an exact run
// keeps its thickness when its load falls.  A cell that does not thin
// with the stress is left at its thickness.  The compaction process runs
// with COMPACT_TOLERANCE.
//
// To find the cells to look at without reading every cell, the model
// watches each column (bsn_column_watch): the cells below the lowest cell
// changed since the last run are as held, and the load on every one of
// them moved by the same amount, the change of the weight above them.
// Exact, the model sums the loads from the top down to the lowest cell
// that may be due; with a tolerance, it works out only the cells due,
// under the loads so carried forward (within a relative 1e-9 of the sums),
// and reads no other cell.
#ifndef COMPACT_H
#define COMPACT_H

#include <glib.h>

#include "bsn_column.h"
#include "bsn_cube.h"

// The error domain "compact-error-quark", for callers of the model that
// report input errors (the model itself raises none).
GQuark compact_error_quark(void);
#define COMPACT_ERROR compact_error_quark()

// Compacts the column in place and returns 0.  A column of fewer than 3
// cells is left as it is, and so is every column while the environment
// sediment has no grain types.  A NULL column fails the requirement "s".
gint compact(Bsn_column *s);

// compact on every column of the cube in id order; TRUE.  A NULL cube fails
// the requirement "p" and gives FALSE.
gboolean compact_cube(Bsn_cube *p);

// What the cells of one compaction of a cube were made to.
struct Compact_stats {
  double water = 0;      // kg of pore water squeezed out (bulk mass lost), over the cells' area
  gint64 computed = 0;   // cells whose thickness was worked out
  gint64 passed = 0;     // cells passed over, still as the memory holds them
  gint64 compacted = 0;  // cells made thinner
};

// The relative thickness by which the compaction process lets a cell lie
// either side of the thickness its stress gives (see the head of this
// file): 0.1%.  A cell is worked out again each time its stress has risen
// by what thins it by twice that, so the deep cells of a basin that keeps
// filling are worked out at a rate in proportion to 1 / COMPACT_TOLERANCE.
constexpr double COMPACT_TOLERANCE = 1e-3;

// What the model keeps of a cube between runs; see the head of this file.
// It belongs to one cube at a time (by column id); given another cube it
// still gives the right cells, passing over only cells that match it.
struct Compact_memory;

// A new empty memory of the tolerance (0 for the cells of compacting every
// cell, to the bit; a tolerance below 0 counts as 0); free with
// compact_memory_destroy, which accepts NULL and returns NULL.
Compact_memory *compact_memory_new(double tolerance);
Compact_memory *compact_memory_destroy(Compact_memory *m);

// compact_cube, with the memory of the runs before on this cube (NULL
// works out every cell and keeps nothing) brought up to this run; the
// stats of the run in *stats when given (set, not added to).  The cells are
// those compact_cube makes, to the bit or within the memory's tolerance.
// With a memory it allocates only when the cube or its columns grow beyond
// their sizes at the runs before, or more cells are due than ever before.
// A memory watches the columns (bsn_column_watch), and compaction without
// it tells a watched column that its cells changed.  A NULL cube fails the
// requirement "p" and gives FALSE.
gboolean compact_cube_since(Bsn_cube *p, Compact_memory *memory, Compact_stats *stats);

// The compacted thickness (m) of the grain volume v (m) of one grain type
// under the effective stress sigma (Pa):
//     v (rho_grain - rho_w) / ((rho_sat - rho_max) exp(-c sigma) + rho_max - rho_w),
// with densities in kg/m^3 and the compressibility c in 1/Pa.
double compact_sediment(double v, double sigma, double rho_grain, double rho_max, double rho_sat,
                        double rho_w, double c);

#endif
