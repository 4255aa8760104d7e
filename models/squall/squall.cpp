#include "squall.h"

#include <math.h>

#include <algorithm>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment_props.h"
#include "utl_error.h"

namespace {

constexpr double kWaveBaseFactor = 12.5;  // 25 H / 2
constexpr double kErosionRate = 0.02;     // wave base / 10 x 0.2
constexpr double kReferenceHeight = 5;    // m above sea level: the fastest erosion
constexpr double kLandReach = 1500;       // m landward of the shore
constexpr double kShields = 0.21;
constexpr double kMoveTestLength = 25;  // wave length, in wave heights, of the moveable test
constexpr double kSmallestSpread = 1e-5;
constexpr guint8 kFacies = 64;
constexpr gint32 kCrowdedBin = 1000;

double depth(const Bsn_cube *c, gint32 j) { return bsn_cube_water_depth(c, 0, j); }
double y_of(const Bsn_cube *c, gint32 j) { return bsn_column_y_position(bsn_cube_col_ij(c, 0, j)); }

// (rho_w / (0.21 g (rho_s - rho_w)))^2.
double shields_squared() {
  const double r = bsn_rho_sea_water() /
                   (kShields * bsn_gravity() * (bsn_rho_quartz() - bsn_rho_sea_water()));
  return r * r;
}

// A cut cell left with more than this stays a cell, m: far above the
// rounding of the cut and the 1e-12 m of an empty cell.
constexpr double kCutMargin = 1e-9;

// The lowest cell of column c that a change of its top t (0 for a
// deposit) can alter: the change alters the cell the cut falls in and
// those above it; the cut cell stays as the top unless a sliver thinner
// than an empty cell is all that is left of it, and a deposit mixes into
// the top cell.  So it is the first cell, from the top, that keeps more
// than kCutMargin beneath the cut; the cells beneath stay as they are.
gint64 reach(const Bsn_column *c, double t) {
  double above = 0;
  for (gint64 k = bsn_column_len(c) - 1; k > 0; --k) {
    above += bsn_column_nth_cell(c, k)->t;
    if (above > t + kCutMargin) return k;
  }
  return 0;
}

// The sediment mass of column c's cells from `from` to the top, kg/m^2.
double top_mass(const Bsn_column *c, gint64 from) {
  double m = 0;
  for (gint64 i = from; i < bsn_column_len(c); ++i)
    m += bsn_cell_sediment_mass(bsn_column_nth_cell(c, i));
  return m;
}

// Does `change_top`, a change of column c's top t (0 for a deposit), and
// adds what it changed of the column's sediment mass, kg/m^2, to *change
// when one is given: the cells from its reach weighed before and after.
template <class F>
void weigh(Bsn_column *c, double t, double *change, F change_top) {
  if (!change) return change_top();
  const gint64 from = reach(c, t);
  const double before = top_mass(c, from);
  change_top();
  *change += top_mass(c, from) - before;
}

// The first of the columns from `from` down to 1 that passes the test;
// 0 when none does.
template <class F>
gint32 walk_landward(gint32 from, F test) {
  for (gint32 j = from; j >= 1; --j)
    if (test(j)) return j;
  return 0;
}

}  // namespace

// ---- Zones and grains -----------------------------------------------------------------

Squall_zones *get_zone_boundaries(const Bsn_cube *cube, double w_b, double height) {
  auto *z = g_new0(Squall_zones, 1);
  const gint32 n = bsn_cube_n_y(cube);
  z->wave_base = walk_landward(n - 1, [&](gint32 j) { return depth(cube, j) <= w_b; });
  if (z->wave_base == 0) return z;
  z->shore = walk_landward(z->wave_base, [&](gint32 j) { return depth(cube, j) <= 0; });
  if (z->shore == 0) return z;
  const double y_shore = y_of(cube, z->shore);
  z->land_edge = walk_landward(z->shore, [&](gint32 j) {
    return -depth(cube, j) >= height || y_shore - y_of(cube, j) >= kLandReach;
  });
  if (z->land_edge == 0) return z;
  z->water_start = walk_landward(z->land_edge, [&](gint32 j) { return depth(cube, j) >= 0; });
  z->water_end = walk_landward(z->water_start, [&](gint32 j) { return depth(cube, j) <= 0; });
  return z;
}

double *get_moveable_grains(const Bsn_sediment *sediment, double *out, double h, double height,
                            double period) {
  const gint64 n = bsn_sediment_n_types(sediment);
  if (!out) out = g_new0(double, std::max<gint64>(n, 1));
  std::fill(out, out + n, 0.);
  if (h <= 0 || height <= 0 || period <= 0) return out;
  const double u =
      G_PI * height / (period * sinh(2 * G_PI * h / (kMoveTestLength * height)));
  const double d_t = G_PI * u * u * u * shields_squared() / period;
  for (gint64 j = 0; j < n; ++j)
    out[j] = bsn_type_grain_size_in_meters(bsn_sediment_type(sediment, j)) < d_t ? 1. : 0.;
  return out;
}

// ---- The depth histogram --------------------------------------------------------------

Utl_hist_bin **utl_create_histogram(gint32 n_bins, double dz) {
  n_bins = std::max(n_bins, 0);
  auto **h = g_new0(Utl_hist_bin *, n_bins + 1);
  for (gint32 b = 0; b < n_bins; ++b) {
    h[b] = new Utl_hist_bin;
    h[b]->lower_edge = b * dz;
    h[b]->upper_edge = (b + 1) * dz;
  }
  return h;
}

Utl_hist_bin **utl_destroy_histogram(Utl_hist_bin **histogram) {
  for (Utl_hist_bin **b = histogram; b && *b; ++b) delete *b;
  g_free(histogram);
  return NULL;
}

void add_to_hist(Utl_hist_bin **histogram, gint32 b, gint32 column, double weight) {
  Utl_hist_bin *this_bin = histogram[b];
  for (gint32 crowded = kCrowdedBin; this_bin->count >= crowded && crowded <= kCrowdedBin + 1;
       ++crowded) {
    utl_debug_value_int(SQUALL_LOG_DOMAIN, b);
    utl_debug_value_int(SQUALL_LOG_DOMAIN, this_bin->count);
    utl_debug_value_dbl(SQUALL_LOG_DOMAIN, this_bin->lower_edge);
    utl_debug_value_dbl(SQUALL_LOG_DOMAIN, this_bin->upper_edge);
  }
  this_bin->entries.push_back({weight, column});
  this_bin->count = static_cast<gint32>(this_bin->entries.size());
}

Utl_hist_bin **make_depth_histogram(const double *d, gint32 n, gint32 n_bins, double dz) {
  utl_check_requirement_text(n_bins > 0, "n_z > 0");
  Utl_hist_bin **h = utl_create_histogram(n_bins, dz);
  for (gint32 j = 1; j < n - 1; ++j) {
    const double z_1 = (d[j - 1] + d[j]) / 2;
    const double z_2 = (d[j] + d[j + 1]) / 2;
    const double z_max = std::max(z_1, z_2);
    const double z_min = std::min(z_1, z_2);
    gint64 top = static_cast<gint64>(floor(z_max / dz));
    // A range that ends on a bin edge does not reach into the bin above.
    if (fabs(z_max - static_cast<double>(top) * dz) < 1e-5) --top;
    gint64 low = static_cast<gint64>(floor(z_min / dz));
    if (low > top) std::swap(low, top);
    if (top >= n_bins || low < 0) continue;
    const auto b_low = static_cast<gint32>(low);
    const auto b_top = static_cast<gint32>(top);
    if (b_low == b_top) {
      add_to_hist(h, b_top, j, fabs(z_max - z_min) / dz);
      continue;
    }
    add_to_hist(h, b_low, j, fabs((low + 1) * dz - z_min) / dz);
    for (gint32 b = b_low + 1; b < b_top; ++b) add_to_hist(h, b, j, 1.);
    add_to_hist(h, b_top, j, fabs(z_max - top * dz) / dz);
  }
  return h;
}

// ---- One storm step -------------------------------------------------------------------

gboolean squall(Bsn_cube *cube, double dt, Bsn_cell *lost, Bsn_cell *added,
                double *sediment_change) {
  const double height = bsn_cube_wave_height(cube);
  const double period = bsn_cube_wave_period(cube);
  const double length = bsn_cube_wave_length(cube);
  const double w_b = kWaveBaseFactor * height;
  const gint32 n_y = bsn_cube_n_y(cube);
  const gint32 n = bsn_sediment_env_n_types();
  const double dz = bsn_cube_z_res(cube);
  if (n_y < 1 || n < 1) return TRUE;

  // Without a depth bin nothing could be spread: the bed stays.
  const gint32 n_bins = static_cast<gint32>(depth(cube, n_y - 1) / dz);
  if (!utl_check_requirement_text(n_bins > 0, "n_z > 0")) return TRUE;

  g_autofree Squall_zones *zones = get_zone_boundaries(cube, w_b, kReferenceHeight);
  std::vector<double> e(static_cast<std::size_t>(n_y), 0.);
  for (gint32 i = zones->shore; i < zones->wave_base; ++i) {
    const double f = (depth(cube, i) - w_b) / (-kReferenceHeight - w_b);
    e[i] = std::max(kErosionRate * w_b * f * f * f * dt, 0.);
  }

  Bsn_cell *eroded = bsn_cell_new_env();
  Bsn_cell *slab = bsn_cell_new_env();
  Bsn_cell *moved = bsn_cell_new_env();
  std::vector<double> moveable(static_cast<std::size_t>(n));
  for (gint32 i = zones->land_edge; i < zones->wave_base; ++i) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, i);
    get_moveable_grains(NULL, moveable.data(), depth(cube, i), height, period);
    weigh(col, e[i], sediment_change, [&] {
      bsn_column_extract_top(col, e[i], slab);
      bsn_cell_separate_fraction(slab, moveable.data(), moved);
      bsn_column_add_cell(col, slab);
    });
    bsn_cell_add(eroded, moved);
  }
  bsn_cell_set_facies(eroded, kFacies);

  std::vector<double> d(static_cast<std::size_t>(n_y));
  for (gint32 k = 0; k < n_y; ++k) d[k] = depth(cube, k);
  Utl_hist_bin **hist = make_depth_histogram(d.data(), n_y, n_bins, dz);

  // The deepest water in which the waves move each grain type.
  double *size = bsn_sediment_property(NULL, bsn_type_grain_size_in_meters);
  std::vector<double> l(static_cast<std::size_t>(n)), norm(static_cast<std::size_t>(n), 0.);
  for (gint32 j = 0; j < n; ++j) {
    l[j] = length / (2 * G_PI) *
           asinh(G_PI * height / period *
                 cbrt(G_PI * shields_squared() / (period * size[j])));
    for (gint32 b = 0; b < n_bins; ++b) {
      if (hist[b]->count == 0) continue;
      const double z = b * dz;
      norm[j] += dz * (2 * z / (l[j] * l[j])) * exp(-(z / l[j]) * (z / l[j]));
    }
  }
  g_free(size);

  std::vector<double> deposit(static_cast<std::size_t>(n_y) * n, 0.);
  if (bsn_cell_size(eroded) > kSmallestSpread) {
    for (gint32 b = 0; b < n_bins; ++b) {
      const Utl_hist_bin *bin = hist[b];
      if (bin->count == 0) continue;
      double total = 0;
      for (const Utl_hist_entry &en : bin->entries) total += en.weight;
      const double z = b * dz;
      for (gint32 j = 0; j < n; ++j) {
        if (norm[j] == 0) continue;
        const double w =
            z == 0 ? 0. : exp(-(z / l[j]) * (z / l[j])) - exp(-((z + dz) / l[j]) * ((z + dz) / l[j]));
        const double t_j = bsn_cell_nth_amount(eroded, j);
        for (const Utl_hist_entry &en : bin->entries)
          deposit[en.column * n + j] += w / norm[j] * t_j * en.weight / total;
      }
    }
  }
  utl_destroy_histogram(hist);

  // Column 0 gets nothing; a deposit may not rise above the sea nor above
  // the depth the landward neighbour had before this step's deposits.
  Bsn_cell *laid = bsn_cell_new_env();
  std::vector<double> laid_amount(static_cast<std::size_t>(n), 0.);
  for (gint32 c = 1; c < n_y; ++c) {
    if (!(d[c] > 0)) continue;
    bsn_cell_clear(laid);
    bsn_cell_set_amount(laid, &deposit[c * n]);
    bsn_cell_set_age(laid, bsn_cube_age_in_years(cube));
    bsn_cell_set_facies(laid, kFacies);
    if (bsn_cell_size(laid) > d[c]) bsn_cell_resize(laid, d[c]);
    if (d[c] - bsn_cell_size(laid) < d[c - 1]) bsn_cell_resize(laid, d[c] - d[c - 1]);
    if (!(bsn_cell_size(laid) > 0)) continue;
    Bsn_column *col = bsn_cube_col_ij(cube, 0, c);
    weigh(col, 0, sediment_change, [&] { bsn_column_add_cell(col, laid); });
    for (gint32 j = 0; j < n; ++j) laid_amount[j] += bsn_cell_nth_amount(laid, j);
  }

  // The balance of the step, grain by grain.
  std::vector<double> out(static_cast<std::size_t>(n)), in(static_cast<std::size_t>(n));
  for (gint32 j = 0; j < n; ++j) {
    const double net = bsn_cell_nth_amount(eroded, j) - laid_amount[j];
    out[j] = std::max(net, 0.);
    in[j] = std::max(-net, 0.);
  }
  if (lost) bsn_cell_add_amount(lost, out.data());
  if (added) bsn_cell_add_amount(added, in.data());

  for (Bsn_cell *c : {eroded, slab, moved, laid}) bsn_cell_destroy(c);
  return TRUE;
}

// ---- Operations that the model does not call ----------------------------------------

double get_deep_water_wave_base(double height) { return kWaveBaseFactor * height; }
double get_wave_base(double length) { return length / 2; }
double get_breaking_wave_base(double height) { return 3.5 * height; }

double get_threshold_depth(double length, double height, double period, double d) {
  return length / (2 * G_PI) *
         asinh(G_PI * height / period * cbrt(G_PI * shields_squared() / (period * d)));
}

double get_non_dim_travel_dist(double d) {
  const double d_0 = 1.25e-4;
  return d > d_0 ? 590 * pow(d_0 / d, 2.5) + 110 : 200 * pow(d_0 / d, 0.6) + 500;
}

double get_travel_dist(double d, double x, double n) {
  double dist = get_non_dim_travel_dist(d);
  if (n != 50) dist = n / (1 - pow(1 - 50 / dist, n / 50));
  return (exp(-2 * x) + 1) * dist;
}

double get_weibull_deposition_rate(double x, double k, double s) {
  if (fabs(k - 1) < 1e-5) return exp(-x / s) / s;
  return (k / s) * pow(x / s, k - 1) * exp(-pow(x / s, k));
}

double get_erosion_efficiency(double h, double h_w, double h_c) {
  const double r = (h - h_w) / (h_c - h_w);
  const double g = r * r * r;
  if (!utl_check_requirement(g >= 0) || !utl_check_requirement(g <= 1)) {
    utl_debug_value_dbl(SQUALL_LOG_DOMAIN, g);
    utl_debug_value_dbl(SQUALL_LOG_DOMAIN, h);
    utl_debug_value_dbl(SQUALL_LOG_DOMAIN, h_w);
    utl_debug_value_dbl(SQUALL_LOG_DOMAIN, h_c);
  }
  return g;
}

double get_erosion_rate(double h, double h_w, double h_c) {
  return 0.2 * get_erosion_efficiency(h, h_w, h_c);
}

double get_erosion_rate_from_profile(const Bsn_cube *cube, gint32 i, double h_c, double h_w) {
  return 0.2 * get_erosion_efficiency(depth(cube, i), h_w, h_c);
}

double get_shoreface_slope(const Bsn_cube *cube, gint32 i, gint32 j) {
  return (depth(cube, j) - depth(cube, i)) / (y_of(cube, j) - y_of(cube, i));
}

double get_coastal_dissipation(double x) { return (x - 0.005) / 0.005 + 1; }
double get_coastal_wave_energy(double a, double b) { return a / b; }
