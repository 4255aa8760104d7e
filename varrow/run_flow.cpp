// The "flow" process.
// The excess of the pore pressure stored in the cells over the hydrostatic
// pressure (that of the sea above the column, 0 on land), and its
// dissipation over the time step, by one of three methods chosen with the
// label "method":
//   EXPONENTIAL  every cell's excess decays by exp(-dt / c), c the cell's
//                consolidation coefficient (years);
//   TERZAGHI     the excess of every cell falls as that of a column
//                loaded when the cell was laid down: by the ratio of the
//                parts 1 - U left now and at the previous run, U the
//                degree of consolidation at the depth of the cell's base
//                below the top of the column, the column drained at the
//                sea floor and closed at its base (so that short steps
//                drain as one long one);
//   DARCY        one implicit diffusion step of the excess through the
//                column, no flow through its base, the sea floor drained.
// A column at hydrostatic pressure keeps it.  Columns of 3 cells or fewer
// are left alone.  dt is the time since the instance's previous run, 0 at
// its first run.  Pressures change, mass does not.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment_props.h"
#include "flow_pore_pressure.h"
#include "utl_error.h"
#include "utl_units.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "FLOW";
// Excess pressure of a cell at hydrostatic pressure or below, Pa.
constexpr double kLeastExcess = 1e-5;
// Columns with this many cells or fewer keep their pressures.
constexpr gint64 kFewestCells = 4;

enum Flow_method : gint32 {
  FLOW_EXPONENTIAL = 1,
  FLOW_TERZAGHI = 2,
  FLOW_DARCY = 3,
};

constexpr const char *kMethodNames[] = {"EXPONENTIAL", "TERZAGHI", "DARCY"};

// The label of a "flow" group: the method's name in any case, checked by
// the runner so that a name that is none of them keeps its own code.
constexpr Varrow_label kLabels[] = {
    varrow_text("method"),
};

struct Flow_data {
  gint32 method = 0;
  double last_time = 0;  // cube age at the end of the previous run, years
};

// The part 1 - U of a uniform excess left after the time t (s) at the depth
// z below the top of a column of the thickness h drained at its top and
// closed at its base, c_v in m^2/s.  The column is the upper half of a layer
// twice its thickness drained at both faces, whose excess
//   u / u_0 = sum over m >= 0 of (2 / M) sin(M z / h) exp(-M^2 c_v t / h^2),
//   M = (2 m + 1) pi / 2,
// is the series of bsn_calculate_consolidation for the thickness 2 h over
// the time 4 t (its time factor is c_v t over the square of the thickness
// it is given).
double excess_left(double c_v, double h, double z, double t) {
  return 1. - bsn_calculate_consolidation(c_v, 2. * h, z, 4. * t);
}

const char *method_name(gint32 method) {
  return method >= FLOW_EXPONENTIAL && method <= FLOW_DARCY ? kMethodNames[method - 1] : "UNKNOWN";
}

}  // namespace

gboolean init_flow(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Flow_data>(p);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;
  const char *method = params.text("method");
  for (gint32 m = FLOW_EXPONENTIAL; m <= FLOW_DARCY; ++m)
    if (g_ascii_strcasecmp(method, kMethodNames[m - 1]) == 0) d->method = m;
  if (d->method == 0) {
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_ALGORITHM,
                "Invalid fluid flow algorithm (exponential, darcy, or terzaghi): %s", method);
    return FALSE;
  }
  return TRUE;
}

Bsn_process_info run_flow(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Flow_data>(p);
  if (!d || !cube) return info;
  const double age = bsn_cube_age_in_years(cube);
  if (bsn_process_run_count(p) == 0) d->last_time = age;
  const double dt = age - d->last_time;

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time : %f", age);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "dt (years) : %f", dt);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "method : %s", method_name(d->method));

  if (d->method < FLOW_EXPONENTIAL || d->method > FLOW_DARCY) {
    utl_mark_unreachable();
    d->last_time = age;
    return info;
  }
  const gint64 n = bsn_cube_size(cube);
  for (gint64 id = 0; id < n; ++id) {
    Bsn_column *col = bsn_cube_col(cube, id);
    if (bsn_column_len(col) < kFewestCells) continue;
    switch (d->method) {
      case FLOW_EXPONENTIAL:
        run_exponential_flow(col, dt);
        break;
      case FLOW_TERZAGHI:
        run_terzaghi_flow(col, age, dt);
        break;
      case FLOW_DARCY:
        if (!run_darcy_flow(col, dt))
          g_log(kDomain, G_LOG_LEVEL_WARNING,
                "column %" G_GINT64_FORMAT
                ": the pore pressure equation has no solution; pressures left as they were",
                id);
        break;
    }
  }
  d->last_time = age;
  return info;
}

gboolean destroy_flow(Bsn_process *p) { return varrow_user_data_destroy<Flow_data>(p); }

void run_exponential_flow(Bsn_column *col, double dt) {
  const double p_w = bsn_column_water_pressure(col);
  for (gint64 j = 0; j < bsn_column_len(col); ++j) {
    Bsn_cell *c = bsn_column_nth_cell(col, j);
    const double cc = bsn_cell_cc(c);
    if (cc > 0) c->pressure = p_w + (c->pressure - p_w) * std::exp(-dt / cc);
  }
}

void run_terzaghi_flow(Bsn_column *col, double age, double dt) {
  const double path = bsn_column_thickness(col);  // drainage path, m
  const double p_w = bsn_column_water_pressure(col);
  double depth = path;  // of the base of the current cell below the top
  for (gint64 j = 0; j < bsn_column_len(col); ++j) {
    Bsn_cell *c = bsn_column_nth_cell(col, j);
    const double c_v = bsn_cell_cv(c);
    // The time since the cell was laid down, now and at the previous run.
    const double now = std::max((age - c->age) * UTL_SECONDS_PER_YEAR, 0.);
    const double then = std::max(now - dt * UTL_SECONDS_PER_YEAR, 0.);
    const double left_now = excess_left(c_v, path, depth, now);
    const double left_then = excess_left(c_v, path, depth, then);
    depth -= bsn_cell_thickness(c);
    // A cell whose coefficient gives no degree of consolidation (0 / 0 for
    // grains without permeability or compressibility) keeps its pressure.
    if (!std::isfinite(left_now) || !std::isfinite(left_then)) continue;
    const double factor = left_then > 0. ? std::clamp(left_now / left_then, 0., 1.) : 0.;
    c->pressure = p_w + (c->pressure - p_w) * factor;
  }
}

gboolean run_darcy_flow(Bsn_column *col, double dt) {
  const gint64 n = bsn_column_len(col);
  if (n < kFewestCells) return TRUE;
  const double dt_s = dt * UTL_SECONDS_PER_YEAR;
  const double p_w = bsn_column_water_pressure(col);
  const double dz = bsn_column_cell_height(col);

  // The excess over hydrostatic pressure; the column's mean conductivity
  // and storage (compressibility x sea-water density x gravity) at every
  // node.
  std::vector<double> psi(static_cast<size_t>(n)), k(psi.size()), s(psi.size());
  double k_sum = 0, s_sum = 0;
  for (gint64 i = 0; i < n; ++i) {
    const Bsn_cell *c = bsn_column_nth_cell(col, i);
    psi[i] = std::max(c->pressure - p_w, kLeastExcess);
    k_sum += bsn_cell_hydraulic_conductivity(c);
    s_sum += bsn_cell_compressibility(c) * bsn_rho_sea_water() * bsn_gravity();
  }
  std::fill(k.begin(), k.end(), k_sum / n);
  std::fill(s.begin(), s.end(), s_sum / n);

  if (dt_s > 0 &&
      !solve_excess_pore_pressure(psi.data(), k.data(), s.data(), (gint)n, dz, dt_s, 0.))
    return FALSE;
  for (gint64 i = 0; i < n; ++i)
    bsn_column_nth_cell(col, i)->pressure = psi[i] < 0 ? p_w : p_w + psi[i];
  return TRUE;
}

gboolean dump_flow_data(const Bsn_process *p, FILE *fp) {
  const auto *d = varrow_user_data<Flow_data>(p);
  return d && varrow_stream_put_value(fp, d->method) && varrow_stream_put_value(fp, d->last_time);
}

gboolean load_flow_data(Bsn_process *p, FILE *fp) {
  Flow_data read;
  if (!varrow_stream_get_value(fp, &read.method) || !varrow_stream_get_value(fp, &read.last_time))
    return FALSE;
  auto *d = varrow_user_data<Flow_data>(p);
  if (!d) d = varrow_user_data_new<Flow_data>(p);
  if (!d) return FALSE;
  *d = read;
  return TRUE;
}
