#include "compact.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "utl_error.h"
#include "utl_num.h"

GQuark compact_error_quark(void) { return g_quark_from_static_string("compact-error-quark"); }

namespace {

// Relative difference below which two thicknesses are the same.
constexpr double kSameThickness = 1e-12;

// The grain-type properties that compaction reads, fetched once per call
// of the model, and the work arrays of one column, which grow to the
// tallest column met and are reused for the others.
struct Compaction {
  std::vector<double> kappa;      // compressibility, 1/Pa
  std::vector<double> rho_grain;  // kg/m^3
  std::vector<double> rho_max;    // bulk density at the minimum void ratio, kg/m^3
  std::vector<double> rho_sat;    // bulk density of fresh sediment, kg/m^3
  double rho_w = 0;               // sea water, kg/m^3
  std::vector<double> load;       // Pa, one per cell
  std::vector<double> pressure;   // Pa, one per cell

  Compaction()
      : kappa(property(bsn_type_compressibility)),
        rho_grain(property(bsn_type_rho_grain)),
        rho_max(property(bsn_type_rho_max)),
        rho_sat(property(bsn_type_rho_sat)),
        rho_w(bsn_rho_sea_water()) {}

  size_t n_types() const { return kappa.size(); }

  static std::vector<double> property(Bsn_type_func fn) {
    const size_t n = static_cast<size_t>(bsn_sediment_env_n_types());
    double *p = n > 0 ? bsn_sediment_property(NULL, fn) : NULL;
    std::vector<double> v(p, p ? p + n : p);
    g_free(p);
    return v;
  }
};

// The thickness of the grains of cell c under the effective stress sigma.
double compacted_thickness(const Compaction &k, const Bsn_cell *c, double sigma) {
  const double v = bsn_cell_sediment_volume(c);
  double t = 0;
  for (size_t j = 0; j < k.n_types(); ++j) {
    const double f = c->f[j];
    if (f <= 0) continue;  // an absent type adds nothing, whatever its densities
    const double rho = k.rho_max[j] + (k.rho_sat[j] - k.rho_max[j]) * std::exp(-k.kappa[j] * sigma);
    t += v * f * (k.rho_grain[j] - k.rho_w) / (rho - k.rho_w);
    if (t < 0) {
      utl_mark_unreachable();
      t = 0;
    }
  }
  return t;
}

void compact_column(Compaction &k, Bsn_column *col) {
  const gint64 n = bsn_column_len(col);
  if (n < 3 || k.n_types() == 0) return;
  if (k.load.size() < static_cast<size_t>(n)) {
    k.load.resize(static_cast<size_t>(n));
    k.pressure.resize(static_cast<size_t>(n));
  }
  bsn_column_load(col, 0, n, k.load.data());
  bsn_column_pressure(col, 0, static_cast<gint>(n), k.pressure.data());

  // From the top down; the loads were taken before any cell changed, and
  // compaction keeps the grains, hence the loads, as they are.
  for (gint64 i = n - 1; i >= 0; --i) {
    const double sigma = std::max(k.load[i] - k.pressure[i], 0.);
    const Bsn_cell *c = bsn_column_nth_cell(col, i);
    const double t = compacted_thickness(k, c, sigma);
    // A cell already at its thickness stays, whatever the rounding of its
    // grain volume.
    const double now = bsn_cell_size(c);
    if (t < now && !utl_compare_dbl(t, now, kSameThickness)) bsn_column_compact_cell(col, i, t);
  }
}

}  // namespace

gint compact(Bsn_column *s) {
  utl_check_requirement_or_return(s, 0);
  Compaction k;
  compact_column(k, s);
  return 0;
}

gboolean compact_cube(Bsn_cube *p) {
  utl_check_requirement_or_return(p, FALSE);
  Compaction k;
  const gint64 n = bsn_cube_size(p);
  for (gint64 id = 0; id < n; ++id) compact_column(k, bsn_cube_col(p, id));
  return TRUE;
}

double compact_sediment(double v, double sigma, double rho_grain, double rho_max, double rho_sat,
                        double rho_w, double c) {
  return v * (rho_grain - rho_w) / ((rho_sat - rho_max) * std::exp(-c * sigma) + rho_max - rho_w);
}
