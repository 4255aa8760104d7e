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
// second time.
//
// The model keeps no state; the densities and compressibilities are those
// of the environment sediment and the current sea-water density.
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

// The compacted thickness (m) of the grain volume v (m) of one grain type
// under the effective stress sigma (Pa):
//     v (rho_grain - rho_w) / ((rho_sat - rho_max) exp(-c sigma) + rho_max - rho_w),
// with densities in kg/m^3 and the compressibility c in 1/Pa.
double compact_sediment(double v, double sigma, double rho_grain, double rho_max, double rho_sat,
                        double rho_w, double c);

#endif
