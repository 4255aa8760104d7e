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
// columns are as the model left them: no deposit or erosion above their
// cells, no pressure changed.  With a memory (compact_cube_since), the model
// keeps for each cell it worked on the cell as it left it (t_0, t,
// fractions) and the effective stress it worked with, and passes over a
// cell that is still as it was left whose stress has not risen by more
// than 2.5e-13 / K pascals, K being the largest of
//     kappa_j (rho_max,j - rho_sat,j) / (rho_sat,j - rho_w)
// over the grain types (1/Pa).  The thickness falls as the stress rises,
// by a relative K per pascal at most (its logarithmic derivative is a
// fraction-weighted mean of kappa_j (rho_max,j - rho_sat,j) exp(-kappa_j
// sigma) / (rho_j(sigma) - rho_w), each below the type's K), so such a
// cell would now take a thickness within a relative 2.5e-13 (and a few
// roundings) of the one it was left with, or above it: less than the
// 1e-12 by which the model ever changes a cell.  A fall of the stress
// thickens no cell.  Passing over a cell therefore leaves it exactly as
// working it out would: the cells are those of compacting every cell, to
// the bit.  The stress a pass is measured from is the one of the last run
// that worked the cell out, so slow rises add up and are not lost.  A cell
// is always worked out again when it was left within the 1e-12 of a
// thinner thickness without being changed, and every cell is when the
// constants changed; with a grain type for which the bound does not hold
// (looser at its minimum void ratio than fresh, grains or fresh sediment
// no denser than sea water, a negative compressibility, a NaN) no cell is
// passed over.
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

// What the model keeps of a cube between runs; see the head of this file.
// It belongs to one cube at a time (by column id); given another cube it
// still gives the right cells, passing over only cells that match it.
struct Compact_memory;

// A new empty memory; free with compact_memory_destroy, which accepts NULL
// and returns NULL.
Compact_memory *compact_memory_new(void);
Compact_memory *compact_memory_destroy(Compact_memory *m);

// compact_cube, with the memory of the runs before on this cube (NULL
// works out every cell and keeps nothing) brought up to this run; the
// stats of the run in *stats when given (set, not added to).  The cells are
// those compact_cube makes.  With a memory it allocates only when the cube
// or its columns grow beyond their sizes at the runs before.  A NULL cube
// fails the requirement "p" and gives FALSE.
gboolean compact_cube_since(Bsn_cube *p, Compact_memory *memory, Compact_stats *stats);

// The compacted thickness (m) of the grain volume v (m) of one grain type
// under the effective stress sigma (Pa):
//     v (rho_grain - rho_w) / ((rho_sat - rho_max) exp(-c sigma) + rho_max - rho_w),
// with densities in kg/m^3 and the compressibility c in 1/Pa.
double compact_sediment(double v, double sigma, double rho_grain, double rho_max, double rho_sat,
                        double rho_w, double c);

#endif
