#include "inflow_varrow_interface.h"

#include <algorithm>
#include <cmath>

#include "bsn_cell_props.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "inflow_io.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_num_array.h"
#include "utl_units.h"

namespace {

constexpr double kDay = UTL_SECONDS_PER_DAY;
// The channel widens seaward of its start at 14 degrees.
constexpr double kTan14 = 0.24932800284318074;
constexpr double kChannelWidth = 1000.;  // m
constexpr double kRhoGrain = 2650.;      // kg/m^3
constexpr double kEqFactor = 0.0398;
constexpr double kEqPower = 0.6;

// A flood made of failed sediment: a broad, slow sheet.
constexpr double kFailedWidth = 1000.;   // m
constexpr double kFailedDepth = 6.;      // m
constexpr double kFailedVelocity = 1.;   // m/s
constexpr double kFailedShare = 0.01;    // kg/m^3 of concentration per unit fraction

using Bathy = Utl_owned<Inflow_bathy_data, inflow_destroy_bathy_data>;
using Doubles = Utl_owned<double, g_free>;

// The nodes of a profile from column start: resampled every dx from the
// start column over the length to the last-but-one column.  0 when fewer
// than 2 columns are left.
gint32 profile_nodes(const Bsn_cube *cube, gint32 start, double dx) {
  const gint32 n = bsn_cube_size(cube);
  if (n - start < 2) return 0;
  const double length = bsn_cube_col_y(cube, n - 2) - bsn_cube_col_y(cube, start);
  const double nodes = std::floor(length / dx + 1e-9);
  return nodes >= 0 && nodes < G_MAXINT32 ? static_cast<gint32>(nodes) : 0;
}

// The profile of the columns start .. n-1: positions, bed heights relative
// to sea level and widths, resampled every dx up to the last-but-one
// column.
Inflow_bathy_data *profile_from_cube(const Bsn_cube *cube, const double *width, gint32 start,
                                     double dx) {
  const gint32 n = bsn_cube_size(cube);
  const gint32 m = n - start;
  std::vector<double> y(static_cast<size_t>(m)), height(static_cast<size_t>(m));
  for (gint32 k = 0; k < m; ++k) {
    y[k] = bsn_cube_col_y(cube, start + k);
    height[k] = -bsn_column_water_depth(bsn_cube_col(cube, start + k));
  }
  std::vector<double> w(width + start, width + n);
  double *rows[] = {y.data(), height.data(), w.data()};
  return inflow_set_bathy_data(rows, m, dx, y[m - 2] - y[0]);
}

// Row k of results (thickness per node over the channel) as thickness per
// cube column: spread over the column's area and summed column by column.
// A new array (g_free) of *n_out values.
double *per_column(const double *row, const Inflow_bathy_data *b, double x_res, double y_res,
                   double *scaled, gint *n_out) {
  const double dx_p = b->x[1] - b->x[0];
  for (gint32 i = 0; i < b->len; ++i) scaled[i] = row[i] * b->width[i] * dx_p / (x_res * y_res);
  return utl_dbl_array_rebin(scaled, b->len, n_out, y_res / dx_p);
}

// The bulk density of the river's water carrying its load (kg of grains per
// m^3 of flow) of grains of the march's density: rho_w + C (1 - rho_w /
// rho_g), so that the march, which reads the volume concentration off the
// density as (rho_flow - rho_w) / (rho_g - rho_w), carries C / rho_g of
// grains, the river's load and no more.  rho_g is the march's mean grain
// density, the grain densities weighted by the load's fractions.
double flow_density(const Bsn_hydro *flood, const std::vector<double> &fraction,
                    const Inflow_sediment_data &s, double rho_water) {
  double rho_g = 0;
  for (gint32 k = 0; k < s.n_grains; ++k) rho_g += fraction[k] * s.grain_density[k];
  const double load = bsn_hydro_suspended_concentration(flood);
  return rho_water + load * (1 - rho_water / rho_g);
}

struct Per_column {
  std::vector<Doubles> rows;
  gint n = 0;
};

Per_column rebinned(double **values, gint32 n_grains, const Inflow_bathy_data *b, double x_res,
                    double y_res, std::vector<double> &scratch) {
  Per_column out;
  out.n = G_MAXINT;
  for (gint32 k = 0; k < n_grains; ++k) {
    gint n = 0;
    out.rows.emplace_back(per_column(values[k], b, x_res, y_res, scratch.data(), &n));
    out.n = std::min(out.n, out.rows.back() ? n : 0);
  }
  if (out.n == G_MAXINT) out.n = 0;
  return out;
}

// The thickness of the top of the column that holds m kg/m^2 of grains,
// the whole column when it holds less.  A cell holds its grains evenly
// through its thickness.
double top_holding(const Bsn_column *col, double m) {
  double t = 0;
  for (gint64 i = bsn_column_len(col) - 1; i >= 0 && m > 0; --i) {
    const Bsn_cell *cell = bsn_column_nth_cell(col, i);
    const double held = bsn_cell_sediment_mass(cell), size = bsn_cell_size(cell);
    if (!(held > 0)) {
      t += size;
    } else if (held <= m) {
      t += size;
      m -= held;
    } else {
      t += size * m / held;
      m = 0;
    }
  }
  return t;
}

// Takes the eroded sediment off the columns and lays the deposit on them.
// The march's erosion is a thickness of grains (its own volume of grains
// over the channel), so a column gives up the mass of grains the flow took
// up; its deposit is a thickness of fresh deposit at the dry densities of
// the sediment record, so a column gains the mass of grains the flow let
// fall.
void apply(Bsn_cube *cube, gint32 start, const Inflow_bathy_data *b, double **deposit,
           double **erosion, const Inflow_sediment_data *s, Inflow_mass *mass) {
  const gint32 n_grains = s->n_grains;
  const double x_res = bsn_cube_x_res(cube), y_res = bsn_cube_y_res(cube);
  const double area = x_res * y_res;
  const gint32 n = bsn_cube_size(cube);
  std::vector<double> scratch(static_cast<size_t>(b->len));

  const Per_column eroded = rebinned(erosion, n_grains, b, x_res, y_res, scratch);
  for (gint j = 0; j < eroded.n && start + j < n; ++j) {
    double m = 0;  // kg/m^2 of grains
    for (gint32 k = 0; k < n_grains; ++k)
      m += std::fabs(eroded.rows[k].get()[j]) * s->grain_density[k];
    if (!std::isfinite(m)) {
      g_warning("inflow: erosion of column %d is not a number (%g): dropped", start + j, m);
      continue;
    }
    if (!(m > 0)) continue;
    Bsn_column *col = bsn_cube_col(cube, start + j);
    const double before = bsn_column_sediment_mass(col);
    bsn_column_remove_top(col, top_holding(col, m));
    const double taken = before - bsn_column_sediment_mass(col);
    if (taken < m * (1 - 1e-9))
      g_warning("inflow: column %d held %g kg/m^2 of the %g the flow eroded", start + j, taken, m);
    mass->eroded += taken * area;
  }

  const Per_column laid = rebinned(deposit, n_grains, b, x_res, y_res, scratch);
  std::vector<double> amounts(static_cast<size_t>(n_grains));
  Utl_owned<Bsn_cell, bsn_cell_destroy> cell(bsn_cell_new_env());
  for (gint j = 0; j < laid.n && start + j < n; ++j) {
    bool valid = true;
    for (gint32 k = 0; k < n_grains; ++k) {
      amounts[k] = laid.rows[k].get()[j];
      valid = valid && std::isfinite(amounts[k]) && amounts[k] >= 0;
    }
    if (!valid) {
      g_warning("inflow: the deposit of column %d is not a thickness of sediment: dropped",
                start + j);
      continue;
    }
    bsn_cell_clear(cell.get());
    bsn_cell_set_age(cell.get(), bsn_cube_age(cube));
    bsn_cell_set_facies(cell.get(), BSN_FACIES_TURBIDITY_CURRENT);
    bsn_cell_add_amount(cell.get(), amounts.data());
    if (bsn_cell_is_empty(cell.get())) continue;
    bsn_column_add_cell(bsn_cube_col(cube, start + j), cell.get());
    mass->deposited += bsn_cell_sediment_mass(cell.get()) * area;
  }
}

}  // namespace

Inflow_cube_bed::Inflow_cube_bed(Bsn_cube *c, gint32 s) : cube(c), start(s) {
  Doubles rho(bsn_sediment_property(NULL, bsn_type_rho_dry));
  const gint32 n = bsn_sediment_env_n_types();
  if (rho) rho_dry.assign(rho.get(), rho.get() + n);
  grain_density.assign(rho_dry.size(), kRhoGrain);
  top = bsn_cell_new_env();
}

Inflow_cube_bed::~Inflow_cube_bed() { bsn_cell_destroy(top); }

void bsn_get_phe(Inflow_phe_query *query, gpointer data) {
  auto *bed = static_cast<Inflow_cube_bed *>(data);
  if (!query || !query->fractions || !bed || !bed->top) return;
  const auto n_types = static_cast<gint32>(bed->rho_dry.size());
  const double e = query->depth;
  std::fill(query->fractions, query->fractions + n_types, 0.);
  query->depth = 0;
  if (!(e > 0)) return;

  const gint32 n = bsn_cube_size(bed->cube);
  const double y_res = bsn_cube_y_res(bed->cube);
  const double at = std::clamp(bed->start + std::floor(query->x / y_res), 0., n - 1.);
  const Bsn_column *col = bsn_cube_col(bed->cube, static_cast<gint64>(at));
  const double c = std::min(e * query->dx / y_res, bsn_column_thickness(col));
  bsn_column_top(col, c, bed->top);
  // The grains of the sample, type by type, as the march's volume of grains
  // (the sample's uncompacted thickness of each type at its dry density,
  // over the march's grain density).
  const double size_0 = bsn_cell_size_0(bed->top);
  double amount = 0;
  for (gint32 k = 0; k < n_types; ++k) {
    query->fractions[k] =
        size_0 * bsn_cell_fraction(bed->top, k) * bed->rho_dry[k] / bed->grain_density[k];
    amount += query->fractions[k];
  }
  for (gint32 k = 0; k < n_types; ++k)
    query->fractions[k] = amount > 0 ? query->fractions[k] / amount : 0.;
  query->depth = amount;
}

double inflow_get_equivalent_diameter(double d) { return kEqFactor * std::pow(d, kEqPower); }

double *inflow_set_width_from_cube(const Bsn_cube *cube, gint32 start) {
  if (!cube) return NULL;
  const gint32 n = bsn_cube_size(cube);
  double *width = g_new(double, static_cast<size_t>(std::max(n, 1)));
  std::fill(width, width + n, kChannelWidth);
  const double dy = bsn_cube_y_res(cube), x_res = bsn_cube_x_res(cube);
  for (gint32 i = std::max(start + 1, 1); i < n; ++i) {
    const double w = width[i - 1] + dy * kTan14;
    if (w < x_res) width[i] = w;
  }
  return width;
}

Inflow_sediment_data *inflow_set_sediment_data_from_env(void) {
  const gint32 n = bsn_sediment_env_n_types();
  if (n < 1) return NULL;
  auto *s = new Inflow_sediment_data;
  s->n_grains = n;
  auto property = [n](Bsn_type_func fn) {
    Doubles values(bsn_sediment_property(NULL, fn));
    return std::vector<double>(values.get(), values.get() + n);
  };
  s->eq_diameter = property(bsn_type_grain_size_in_meters);
  for (double &d : s->eq_diameter) d = inflow_get_equivalent_diameter(d);
  s->lambda = property(bsn_type_lambda_in_per_seconds);
  s->bulk_density = property(bsn_type_rho_dry);
  s->grain_density.assign(static_cast<size_t>(n), kRhoGrain);
  return s;
}

gboolean bsn_inflow(Bsn_cube *cube, const Bsn_hydro *flood, gint32 start, const Inflow_const *c,
                    double dx) {
  return bsn_inflow_with_mass(cube, flood, start, c, dx, NULL);
}

gboolean bsn_inflow_with_mass(Bsn_cube *cube, const Bsn_hydro *flood, gint32 start,
                              const Inflow_const *c, double dx, Inflow_mass *mass) {
  if (!cube || !flood || !c) return TRUE;
  Inflow_mass tally;
  const double days = bsn_hydro_duration(flood);
  g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "i_start is %d", start);
  g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "p->size is %d", bsn_cube_size(cube));
  if (!utl_check_requirement_text(start >= 0, "ind_start >= 0") ||
      !utl_check_requirement_text(start < bsn_cube_size(cube), "ind_start < bsn_cube_size(p)")) {
    g_warning("inflow: the flow cannot start at column %d of %d: no run", start,
              bsn_cube_size(cube));
    return FALSE;
  }
  if (!(std::isfinite(days) && days > 0)) {
    g_warning("inflow: a flood of %g days cannot run: no run", days);
    return FALSE;
  }
  const gint32 nodes = profile_nodes(cube, start, dx);
  if (nodes < 2) {
    g_warning("inflow: the profile from column %d to the sea has %d nodes where a run needs 2: "
              "no run",
              start, nodes);
    return FALSE;
  }

  Inflow_cube_bed bed(cube, start);
  Inflow_const con = *c;
  con.get_phe = bsn_get_phe;
  con.get_phe_data = &bed;

  Doubles width(inflow_set_width_from_cube(cube, start));
  Bathy bathy(profile_from_cube(cube, width.get(), start, dx));
  Utl_owned<Inflow_sediment_data, inflow_destroy_sediment_data> sediment(
      inflow_set_sediment_data_from_env());
  if (!utl_check_requirement(width) || !utl_check_requirement_text(bathy, "bathy_data") ||
      !utl_check_requirement_text(sediment, "sediment_data"))
    return FALSE;
  const gint32 n_grains = sediment->n_grains;
  if (bsn_hydro_size(flood) != n_grains - 1) {
    g_warning("inflow: the river record has %d suspended classes where the sediment has %d "
              "grain types: no run",
              bsn_hydro_size(flood), n_grains);
    return FALSE;
  }

  const auto len = static_cast<size_t>(bathy->len);
  std::vector<double> deposit_block(static_cast<size_t>(n_grains) * len),
      erosion_block(static_cast<size_t>(n_grains) * len);
  std::vector<double *> deposit(static_cast<size_t>(n_grains)),
      erosion(static_cast<size_t>(n_grains));
  for (gint32 k = 0; k < n_grains; ++k) {
    deposit[k] = deposit_block.data() + static_cast<size_t>(k) * len;
    erosion[k] = erosion_block.data() + static_cast<size_t>(k) * len;
  }

  const double T = days * kDay;
  gboolean result = TRUE;
  for (double t = 0; t < T; t += kDay) {
    Utl_owned<Inflow_flood_data, inflow_destroy_flood_data> f(
        inflow_set_flood_data(flood, con.rho_river_water));
    f->fraction.resize(static_cast<size_t>(n_grains));
    bsn_hydro_type_fractions(flood, f->fraction.data(), n_grains);
    f->rho_flow = flow_density(flood, f->fraction, *sediment, con.rho_river_water);
    f->duration = std::min(kDay, T - t);

    // The march fills every node of both arrays.
    result = inflow_wrapper(bathy.get(), f.get(), sediment.get(), &con, deposit.data(),
                            erosion.data());
    if (!result) continue;
    apply(cube, start, bathy.get(), deposit.data(), erosion.data(), sediment.get(), &tally);
    ++tally.chunks;
    Bathy next(profile_from_cube(cube, width.get(), start, dx));
    if (next && next->len == bathy->len) bathy = std::move(next);
    g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "* i_start is %d", start);
    g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "* p->size is %d", bsn_cube_size(cube));
  }

  if (mass) {
    mass->deposited += tally.deposited;
    mass->eroded += tally.eroded;
    mass->chunks += tally.chunks;
  }
  return result;
}

Bsn_hydro *inflow_flood_from_cell(const Bsn_cell *cell, double area) {
  if (!cell) return NULL;
  const gint n_types = static_cast<gint>(bsn_cell_n_types(cell));
  Bsn_hydro *h = bsn_hydro_new(n_types - 1);
  bsn_hydro_set_width(h, kFailedWidth);
  bsn_hydro_set_depth(h, kFailedDepth);
  bsn_hydro_set_velocity(h, kFailedVelocity);
  bsn_hydro_set_bedload(h, 0);
  bsn_hydro_set_type_concentrations(h, cell->f.data(), n_types, kFailedShare);

  const double volume = bsn_cell_size_0(cell) * area * bsn_cell_density(cell) / kRhoGrain;
  const double flux = bsn_hydro_suspended_flux(h);
  const double days = bsn_cell_sediment_mass(cell) * area / flux / kDay;
  g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "volume of sediment is %f", volume);
  g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "suspended flux is %f", flux);
  g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "days per second is %f", 1. / kDay);
  g_log(INFLOW_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "number of days is %f", days);
  // A cell of bed load alone carries nothing in suspension: its flood has
  // no finite duration, which the caller refuses to run (a failure of such
  // sediment is valid input, so no requirement).
  bsn_hydro_set_duration(h, days);
  return h;
}
