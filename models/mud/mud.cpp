#include "mud.h"

#include <math.h>

#include <algorithm>
#include <numeric>
#include <span>
#include <vector>

#include "bsn_column.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "utl_error.h"

namespace {

// The gravity of the velocity and capacity formulas, fixed: only the wave
// length follows the physical constants.
constexpr double kG = BSN_EARTH_GRAVITY;
// Slope at which the slope factor s reaches 0.25.
constexpr double kSlopeScale = 0.25 / 0.003;
constexpr double kMaxSlopeFactor = 0.9;
// Submerged specific gravity of the grains.
constexpr double kSubmerged = 1.65;
// Orbital velocity (m/s) above which the waves stir up the bed.
constexpr double kErosionVelocity = 0.15;
// Only sediment deposited within this many years is stirred up.
constexpr double kYoungAge = 200.;
// The steps end when less than this part of the supply is still suspended.
constexpr double kSettledPart = 0.01;
// Deep-water wave length factor: L = 5 g (this T / pi)^2.
constexpr double kLengthFactor = 0.31935253978810063;

// The suspended load of the profile: per column its thickness S and its
// amount of every grain type (row c of A), what arrives during a step (I),
// and the column's velocities and capacity.
struct Load {
  gint32 n_y;
  gint n;
  std::vector<double> u, v, w, cap, S;
  std::vector<double> A, I;  // n_y rows of n
  std::vector<double> buf;   // n amounts

  Load(gint32 cols, gint types)
      : n_y(cols),
        n(types),
        u(cols),
        v(cols),
        w(cols),
        cap(cols),
        S(cols),
        A(static_cast<size_t>(cols) * types),
        I(static_cast<size_t>(cols) * types),
        buf(types) {}

  std::span<double> amounts(gint32 c) { return {&A[static_cast<size_t>(c) * n], (size_t)n}; }
  std::span<double> arriving(gint32 c) { return {&I[static_cast<size_t>(c) * n], (size_t)n}; }
  double sum(gint32 c) {
    const auto a = amounts(c);
    return std::accumulate(a.begin(), a.end(), 0.);
  }
};

// Deposits one cell of the amounts (m of each grain type) on the column,
// through the scratch cell.
void deposit_amounts(Bsn_column *col, Bsn_cell *scratch, const double *amounts) {
  bsn_cell_add_amount(bsn_cell_clear(scratch), amounts);
  bsn_column_add_cell(col, scratch);
}

void set_velocities(Load &load, const Bsn_cube *cube, gint32 mouth, double H, double T, double L) {
  for (gint32 c = 0; c < load.n_y; ++c)
    load.u[c] = c < mouth ? 0. : get_orbital_velocity(bsn_cube_water_depth(cube, 0, c), H, T, L);
  for (gint32 c = 0; c + 1 < load.n_y; ++c) {
    const double s = std::min(bsn_cube_slope(cube, 0, c) * kSlopeScale, kMaxSlopeFactor);
    load.v[c] = load.u[c] / sqrt(1. - s * s);
    load.w[c] = s * load.v[c];
  }
  load.v[load.n_y - 1] = load.v[load.n_y - 2];
  load.w[load.n_y - 1] = load.w[load.n_y - 2];
  for (gint32 c = 0; c < load.n_y; ++c)
    load.cap[c] = 0.25 * load.v[c] * load.v[c] / (kSubmerged * kG);
}

// Deposits what exceeds a column's capacity, or stirs up young bed where it
// is under capacity and the waves are strong enough.
void exchange_with_bed(Load &load, Bsn_cube *cube, gint32 mouth, Bsn_cell *deposit,
                       Bsn_cell *eroded) {
  const double young = bsn_cube_age_in_years(cube) - kYoungAge;
  for (gint32 c = mouth; c < load.n_y; ++c) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, c);
    const auto a = load.amounts(c);
    const double e = load.S[c] - load.cap[c];
    if (load.S[c] > 0. && e > 0.) {
      const double f = e / load.S[c];
      for (gint j = 0; j < load.n; ++j) load.buf[j] = f * a[j];
      deposit_amounts(col, deposit, load.buf.data());
      for (double &x : a) x *= 1. - f;
      load.S[c] = load.sum(c);
    } else if (e < 0. && load.u[c] > kErosionVelocity) {
      const double q = std::min(bsn_column_depth_age(col, young), -e);
      if (q > 0.) {
        bsn_column_extract_top(col, q, eroded);
        const double t = bsn_cell_size(eroded);
        for (gint j = 0; j < load.n; ++j) a[j] += bsn_cell_fraction(eroded, j) * t;
        load.S[c] += t;
      }
    }
  }
}

// The fastest drift rate (1/s times dy) of any grain type of a loaded,
// drifting column from the mouth on; 0 when nothing drifts.
double fastest_rate(Load &load, gint32 mouth, const std::vector<double> &k) {
  double a = 0.;
  for (gint32 c = mouth; c < load.n_y; ++c) {
    const double sw = load.S[c] * load.w[c];
    if (sw == 0. || std::isnan(sw)) continue;
    for (const double kj : k) a = std::max(a, fabs(load.w[c] * kj));
  }
  return a;
}

// Moves r k_j of grain type j of column c into what column c + 1 receives
// (or out of the profile from the last column).
void drift_column(Load &load, gint32 c, double r, const std::vector<double> &k) {
  const auto a = load.amounts(c);
  const bool last = c + 1 >= load.n_y;
  for (gint j = 0; j < load.n; ++j) {
    // r k_j is at most 1 but for rounding: never more than the column holds.
    const double moved = std::min(r * k[static_cast<size_t>(j)] * a[j], a[j]);
    a[j] -= moved;
    if (!last) load.arriving(c + 1)[j] += moved;
  }
}

void drift(Load &load, gint32 mouth, double dt, double dy, const std::vector<double> &k) {
  for (gint32 c = mouth; c < load.n_y; ++c)
    if (load.w[c] > 0.) drift_column(load, c, dt * load.w[c] / dy, k);
  // The coast column once more, from what it still holds.
  if (load.w[0] > 0.) drift_column(load, 0, dt * load.w[0] / dy, k);
}

void merge(Load &load) {
  for (size_t i = 0; i < load.A.size(); ++i) {
    load.A[i] += load.I[i];
    load.I[i] = 0.;
  }
  for (gint32 c = 0; c < load.n_y; ++c) load.S[c] = load.sum(c);
}

}  // namespace

double get_orbital_velocity(double h, double H, double T, double L) {
  if (h <= 0.5) return 0.;
  const double b = std::min(H, h / 2.);
  if (h < L / 20.) return b / 2. * sqrt(kG / h);
  return G_PI * b / (T * sinh(2. * G_PI * h / L));
}

gboolean test_in_suspension(const double *amounts, gint n, double thickness) {
  if (thickness <= 0.001) return FALSE;
  double total = 0.;
  for (gint j = 0; j < n; ++j) total += amounts[j];
  if (fabs(total - thickness) / total > 0.001) {
    utl_debug_value_dbl(MUD_LOG_DOMAIN, total);
    utl_debug_value_dbl(MUD_LOG_DOMAIN, thickness);
    return TRUE;
  }
  return FALSE;
}

gint32 muddy(Bsn_cube *cube, Bsn_cell **cells, const double *wave, double duration) {
  const gint32 n_y = bsn_cube_n_y(cube);
  utl_check_requirement_or_return(n_y >= 2, 0);
  const gint n = bsn_sediment_env_n_types();
  const double dy = bsn_cube_y_res(cube);
  const double H = wave[0];
  const double T = wave[1];
  const double L = 5. * bsn_gravity() * pow(kLengthFactor * T / G_PI, 2.);

  std::vector<double> k(static_cast<size_t>(n));
  if (double *coef = bsn_sediment_property(NULL, bsn_type_diff_coef)) {
    std::copy(coef, coef + n, k.begin());
    g_free(coef);
  }

  Load load(n_y, n);
  gint32 mouth = bsn_cube_river_mouth_1d(cube);
  for (gint32 c = std::max(mouth, 0); c < n_y; ++c) {
    const double t = bsn_cell_size(cells[c]);
    load.S[c] = t;
    for (gint j = 0; j < n; ++j) load.amounts(c)[j] = bsn_cell_fraction(cells[c], j) * t;
  }
  const double total = std::accumulate(load.S.begin(), load.S.end(), 0.);

  Bsn_cell *deposit = bsn_cell_new_env();
  Bsn_cell *eroded = bsn_cell_new_env();
  double t = 0.;
  for (;;) {
    mouth = bsn_cube_river_mouth_1d(cube);
    if (mouth < 0 || mouth >= n_y) break;
    set_velocities(load, cube, mouth, H, T, L);
    exchange_with_bed(load, cube, mouth, deposit, eroded);
    const double a = fastest_rate(load, mouth, k);
    if (!(a > 0.)) break;
    const double dt = dy / a;
    drift(load, mouth, dt, dy, k);
    merge(load);
    t += dt;
    const double suspended = std::accumulate(load.S.begin(), load.S.end() - 1, 0.);
    if (!(t < duration && suspended > kSettledPart * total)) break;
  }

  // What is still suspended settles where it is.
  for (gint32 c = 0; c < n_y; ++c) {
    const auto a = load.amounts(c);
    if (std::all_of(a.begin(), a.end(), [](double x) { return x <= 0.; })) continue;
    deposit_amounts(bsn_cube_col_ij(cube, 0, c), deposit, a.data());
  }
  bsn_cell_destroy(deposit);
  bsn_cell_destroy(eroded);
  return 0;
}
