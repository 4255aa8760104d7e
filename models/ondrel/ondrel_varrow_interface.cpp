#include "ondrel_varrow_interface.h"

#include <math.h>

#include <memory>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_num_array.h"
#include "utl_units.h"

namespace {

// A chunk of a flood: the solver runs a flood one day at a time.
constexpr double kChunk = UTL_SECONDS_PER_DAY;
constexpr double kCubeWidth = 1000.;  // m, the widths the builder starts from

using Cell = Utl_owned<Bsn_cell, bsn_cell_destroy>;
template <typename T>
using G_array = Utl_owned<T, g_free>;

// The layer the public add callback lays down.  A deposit is added per
// node, class and time step, so one cell is kept for it rather than made
// anew each time; it is made again when the number of grain types changes.
Bsn_cell *layer_cell(gint64 n_types) {
  thread_local Cell cell;
  if (!cell || cell->n != n_types) cell.reset(bsn_cell_new(n_types));
  return cell.get();
}

// The id of the column of a profile cube that holds y, as
// bsn_cube_column_id(cube, 0, y) finds it, -1 outside.  The columns of a
// profile stand every y_res from the first, so the candidate comes in one
// step and is checked against its neighbours; the library's search serves
// where that does not hold.
gint64 column_id_at(const Bsn_cube *cube, double y) {
  const gint32 n_y = bsn_cube_n_y(cube);
  if (bsn_cube_n_x(cube) == 1 && n_y > 0) {
    Bsn_column *const *row = cube->col[0];
    const double y_0 = bsn_column_y_position(row[0]);
    const double q = floor((y - y_0) / bsn_cube_y_res(cube));
    if (q >= 0 && q < n_y) {
      const gint32 j = static_cast<gint32>(q);
      const bool after = bsn_column_y_position(row[j]) <= y;
      const bool before =
          j + 1 < n_y ? y < bsn_column_y_position(row[j + 1]) : y <= bsn_column_y_position(row[j]);
      if (after && before) return j;
    }
  }
  return bsn_cube_column_id(cube, 0., y);
}

Bsn_column *column_at(const Bsn_cube *cube, double y) {
  const gint64 id = column_id_at(cube, y);
  return id < 0 ? NULL : bsn_cube_col(cube, id);
}

// A deposit request the cube can take: a finite volume of a grain type of
// the environment sediment (a volume that is not a number is dropped with
// a warning).
bool takes(const Ondrel_bed_request *request, double y, gint64 n_types) {
  if (!request) return false;
  if (!isfinite(request->volume)) {
    g_warning("A turbidity-current deposit of %f m^3 at y = %f m is not a number: dropped",
              request->volume, y);
    return false;
  }
  if (!(request->volume > 0)) return false;
  if (request->grain >= 0 && request->grain < n_types) return true;
  return utl_check_requirement_text(false, "request->grain < bsn_sediment_env_n_types()");
}

// The cube's bed during the runs of one flood.  The solver lays its
// deposit per node, grain class and time step; the bed gathers it per
// column and grain type and lays it on the cube as one layer a column after
// each run, while the solver sees the bed with everything it has laid so
// far.  Mass is counted in kilograms of grains: a bulk volume V of class n
// that the solver lays holds f_s V rho_grain of grains (its own solid
// fraction and grain density), which a fresh deposit of the grain type holds
// in a thickness f_s V rho_grain / (rho_dry x_res y_res).  So the cube gains
// what the solver took from its flow, and a deposit cut short at sea level
// is answered with the smaller volume whose grains it holds.
class Gathered_bed {
 public:
  // The bed of the cube for the nodes of b, with the solver's grain
  // classes s in sea water of rho_sea_water.
  Gathered_bed(Bsn_cube *cube, const Ondrel_bathy_data &b, const Ondrel_sediment_data &s,
               double rho_sea_water)
      : cube_(cube),
        n_types_(s.n_grains),
        n_columns_(bsn_cube_size(cube)),
        area_(bsn_cube_x_res(cube) * bsn_cube_y_res(cube)),
        grains_(static_cast<size_t>(n_types_)),
        rho_dry_(static_cast<size_t>(n_types_)),
        thickness_per_volume_(static_cast<size_t>(n_types_)),
        node_x_(b.x),
        node_column_(b.x.size()),
        x_0_(b.x.empty() ? 0. : b.x[0]),
        per_dx_(1. / b.dx),
        elevation_(static_cast<size_t>(n_columns_)),
        thickness_(static_cast<size_t>(n_columns_)),
        pending_(static_cast<size_t>(n_columns_ * n_types_)),
        layer_(bsn_cell_new(n_types_)) {
    G_array<double> rho_dry(bsn_sediment_property(NULL, bsn_type_rho_dry));
    for (gint64 n = 0; n < n_types_; ++n) {
      grains_[n] = ondrel_solid_fraction(s.grain_density[n], s.bulk_density[n], rho_sea_water) *
                   s.grain_density[n];
      rho_dry_[n] = rho_dry ? rho_dry.get()[n] : 0.;
      thickness_per_volume_[n] = grains_[n] / (rho_dry_[n] * area_);
    }
    for (size_t i = 0; i < node_x_.size(); ++i) node_column_[i] = column_id_at(cube, node_x_[i]);
  }
  Gathered_bed(const Gathered_bed &) = delete;
  Gathered_bed &operator=(const Gathered_bed &) = delete;

  // The bed callbacks of a run: bed elevation and deposits from the
  // gathered bed, no erosion (the cube's own callbacks).
  void install(Ondrel_const *con) {
    con->get_phe = ondrel_bsn_get_phe;
    con->remove = ondrel_bsn_remove_sediment;
    con->get_phe_data = con->remove_data = cube_;
    con->add = add;
    con->get_depth = depth;
    con->add_data = con->get_depth_data = this;
    // The columns' bed elevations as the run starts: only the run changes
    // the bed, through what it lays.
    for (gint64 id = 0; id < n_columns_; ++id)
      elevation_[id] = -bsn_column_water_depth(bsn_cube_col(cube_, id));
  }

  // Lays what the run laid on the cube, one layer a column with the cube's
  // age and the turbidity-current facies.  A column's deposit thinner than
  // the cube lays (1e-12 m) waits for the next run.
  void lay() {
    for (gint64 id = 0; id < n_columns_; ++id) {
      if (!(thickness_[id] > kThinnest)) continue;
      bsn_cell_clear(layer_.get());
      bsn_cell_add_amount(layer_.get(), &pending_[static_cast<size_t>(id * n_types_)]);
      bsn_cell_set_age(layer_.get(), bsn_cube_age(cube_));
      bsn_cell_set_facies(layer_.get(), BSN_FACIES_TURBIDITY_CURRENT);
      bsn_column_add_cell(bsn_cube_col(cube_, id), layer_.get());
      std::fill_n(pending_.begin() + id * n_types_, n_types_, 0.);
      thickness_[id] = 0.;
    }
  }

 private:
  // The thinnest cell a column takes, m.
  static constexpr double kThinnest = 1e-12;

  // The column of the node at y: the solver asks at the positions of its
  // nodes, whose columns are known; any other position is looked up.
  gint64 column(double y) const {
    const double q = (y - x_0_) * per_dx_ + 0.5;
    if (q >= 0 && q < static_cast<double>(node_x_.size())) {
      const size_t i = static_cast<size_t>(q);
      if (node_x_[i] == y) return node_column_[i];
    }
    return column_id_at(cube_, y);
  }

  static double depth(gpointer data, double y) {
    auto *bed = static_cast<Gathered_bed *>(data);
    const gint64 id = bed->column(y);
    return id < 0 ? 0. : bed->elevation_[id] + bed->thickness_[id];
  }

  static double add(gpointer data, const Ondrel_bed_request *request, double y) {
    auto *bed = static_cast<Gathered_bed *>(data);
    if (!takes(request, y, bed->n_types_)) return 0.;
    const gint64 id = bed->column(y);
    if (id < 0) return 0.;
    const gint64 n = request->grain;
    double t = request->volume * bed->thickness_per_volume_[n];
    double laid = request->volume;
    // A deposit fills a column up to sea level and no further.
    const double room = -(bed->elevation_[id] + bed->thickness_[id]);
    if (t > room) {
      t = room;
      laid = t * bed->rho_dry_[n] * bed->area_ / bed->grains_[n];
    }
    if (!(t > 0) || !isfinite(t)) return 0.;
    bed->pending_[static_cast<size_t>(id * bed->n_types_ + n)] += t;
    bed->thickness_[id] += t;
    return laid;
  }

  Bsn_cube *cube_;
  gint64 n_types_, n_columns_;
  double area_;  // m^2
  // Per grain type: kg of grains in a m^3 the solver lays, kg of grains in
  // a m^3 of fresh deposit, and the thickness over a column (m) of a m^3
  // the solver lays.
  std::vector<double> grains_, rho_dry_, thickness_per_volume_;
  std::vector<double> node_x_;       // the solver's nodes, m
  std::vector<gint64> node_column_;  // and their columns
  double x_0_, per_dx_;              // the first node (m) and 1 / spacing
  // Per column: the bed when the run started and the deposit gathered (m);
  // per column and grain type, the deposit gathered (m).
  std::vector<double> elevation_, thickness_, pending_;
  Cell layer_;
};

std::vector<double> env_property(Bsn_type_func fn, gint n) {
  G_array<double> v(bsn_sediment_property(NULL, fn));
  return v ? std::vector<double>(v.get(), v.get() + n) : std::vector<double>(n, 0.);
}

// Per grain type, the per-node amounts (grain volumes, m^3) as thicknesses
// over one column, resampled from the node spacing onto the columns; amounts
// [n][k] for the columns ind_start + k.  The input is changed in place.
std::vector<std::vector<double>> to_columns(const Bsn_cube *cube, const Ondrel_bathy_data *b,
                                            double **amount) {
  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  std::vector<std::vector<double>> cols(static_cast<size_t>(b->n_grains));
  for (int n = 0; n < b->n_grains; ++n) {
    for (int i = 0; i < b->len; ++i) amount[n][i] *= b->width[i] * b->dx / area;
    gint n_out = 0;
    G_array<double> r(utl_dbl_array_rebin(amount[n], b->len, &n_out, bsn_cube_y_res(cube) / b->dx));
    if (r) cols[n].assign(r.get(), r.get() + n_out);
  }
  return cols;
}

}  // namespace

// ---- Cube bed callbacks -------------------------------------------------------------

double ondrel_bsn_get_depth(gpointer data, double y) {
  const Bsn_column *col = column_at(static_cast<const Bsn_cube *>(data), y);
  return col ? -bsn_column_water_depth(col) : 0.;
}

void ondrel_bsn_get_phe(gpointer, Ondrel_phe_query *, double) {}

double ondrel_bsn_remove_sediment(gpointer, const Ondrel_bed_request *, double) { return 0.; }

double ondrel_bsn_add_sediment(gpointer data, const Ondrel_bed_request *request, double y) {
  const gint64 n_types = bsn_sediment_env_n_types();
  if (!takes(request, y, n_types)) return 0.;
  const Bsn_cube *cube = static_cast<const Bsn_cube *>(data);
  Bsn_column *col = column_at(cube, y);
  if (!col) return 0.;

  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  double t = request->volume / area;
  // A deposit fills a column up to sea level and no further.
  const double room = bsn_column_water_depth(col);
  if (t > room) t = room;
  if (!(t > 0)) return 0.;

  Bsn_cell *layer = layer_cell(n_types);
  bsn_cell_clear(layer);
  bsn_cell_fraction_ptr(layer)[request->grain] = 1.;
  bsn_cell_resize(layer, t);
  bsn_cell_set_age(layer, bsn_cube_age(cube));
  bsn_cell_set_facies(layer, BSN_FACIES_TURBIDITY_CURRENT);
  bsn_column_add_cell(col, layer);
  return t * area;
}

// ---- Builders -----------------------------------------------------------------------

double *ondrel_set_width_from_cube(const Bsn_cube *cube, gint ind_start) {
  utl_check_requirement_or_return_text(cube != NULL, "p", NULL);
  const gint n_y = bsn_cube_n_y(cube);
  double *width = utl_dbl_array_new_set(n_y, kCubeWidth);
  const double spread = bsn_cube_y_res(cube) * ONDREL_CUBE_SPREADING_TAN;
  for (gint k = MAX(ind_start + 1, 1); k < n_y; ++k) {
    const double w = width[k - 1] + spread;
    if (w < bsn_cube_x_res(cube)) width[k] = w;
  }
  return width;
}

Ondrel_bathy_data *ondrel_set_bathy_data_from_cube(const Bsn_cube *cube, const double *width,
                                                   gint ind_start, double dx) {
  if (!cube) return NULL;
  const Bsn_cube *p = cube;
  utl_check_requirement_or_return_text(width != NULL, "width", NULL);
  utl_check_requirement_or_return_text(ind_start >= 0, "ind_start >= 0", NULL);
  utl_check_requirement_or_return_text(ind_start < bsn_cube_size(p), "ind_start < bsn_cube_size(p)",
                                       NULL);
  // The widths run along the one row of a profile.
  utl_check_requirement_or_return_text(bsn_cube_n_x(p) == 1, "bsn_cube_n_x(p) == 1", NULL);

  int n = 0;
  G_array<gint> ids(utl_id_array(ind_start, bsn_cube_size(p) - 1, &n));
  std::vector<gint64> ids_64(ids.get(), ids.get() + n);
  ids_64.push_back(-1);
  G_array<double> y(bsn_cube_y(p, ids_64.data()));
  if (!y) return NULL;
  if (ondrel_bathy_len(y.get()[0], y.get()[n - 1], dx) < 2) return NULL;

  std::vector<double> z(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) z[k] = -bsn_column_water_depth(bsn_cube_col(p, ids_64[k]));
  double *table[3] = {y.get(), z.data(), const_cast<double *>(width) + ind_start};
  return ondrel_set_bathy_data(table, n, bsn_sediment_env_n_types(), dx);
}

Ondrel_sediment_data *ondrel_set_sediment_data_from_env(void) {
  const gint n = bsn_sediment_env_n_types();
  if (n < 1) return NULL;
  Ondrel_sediment_data *s = new Ondrel_sediment_data;
  s->n_grains = n;
  s->lambda = env_property(bsn_type_lambda_in_per_seconds, n);
  s->bulk_density = env_property(bsn_type_rho_sat, n);
  s->grain_density = env_property(bsn_type_rho_grain, n);
  s->u_settling.resize(static_cast<size_t>(n));
  for (gint k = 0; k < n; ++k) {
    s->u_settling[k] = bsn_removal_rate_to_settling_velocity(s->lambda[k] * UTL_SECONDS_PER_DAY) /
                       UTL_SECONDS_PER_DAY;
    g_message("Settling velocity (cm/s): %f", s->u_settling[k] * 100.);
  }
  return s;
}

// ---- The run ------------------------------------------------------------------------

gboolean bsn_ondrel(Bsn_cube *cube, const Bsn_hydro *flood, gint ind_start, Ondrel_const *con,
                    double dx) {
  return bsn_ondrel_with_report(cube, flood, ind_start, con, dx, NULL);
}

gboolean bsn_ondrel_with_report(Bsn_cube *cube, const Bsn_hydro *flood, gint ind_start,
                                Ondrel_const *con, double dx, Ondrel_bsn_report *report) {
  Ondrel_bsn_report done;
  if (!cube || !flood || !con) {
    if (report) *report = done;
    return TRUE;
  }
  const double days = bsn_hydro_duration(flood);

  // What the call leaves in con: the cube's own callbacks with the cube as
  // their datum, no per-step output.  The runs lay their deposits through
  // a gathered bed in between.
  auto cube_callbacks = [con, cube] {
    con->get_phe = ondrel_bsn_get_phe;
    con->add = ondrel_bsn_add_sediment;
    con->remove = ondrel_bsn_remove_sediment;
    con->get_depth = ondrel_bsn_get_depth;
    con->get_phe_data = con->add_data = con->remove_data = con->get_depth_data = cube;
  };
  cube_callbacks();
  ondrel_set_constant_output_data(con, NULL, NULL, 0);
  con->data_interval = 0;

  G_array<double> width(ondrel_set_width_from_cube(cube, ind_start));
  std::unique_ptr<Ondrel_bathy_data> bathy(
      ondrel_set_bathy_data_from_cube(cube, width.get(), ind_start, dx));
  std::unique_ptr<Ondrel_sediment_data> sediment(ondrel_set_sediment_data_from_env());
  utl_check_requirement_text(width != nullptr, "width");
  utl_check_requirement_text(sediment != nullptr, "sediment_data");

  const double total = UTL_SECONDS_PER_DAY * days;
  done.skipped = TRUE;
  if (!bathy) {
    g_warning(
        "Turbidity current from column %d skipped: its profile has fewer than 2 nodes at a "
        "spacing of %g m",
        ind_start, dx);
  } else if (!(total > 0) || !isfinite(total)) {
    g_warning("Turbidity current from column %d skipped: flood duration of %g days", ind_start,
              days);
  } else if (!sediment || bsn_hydro_size(flood) != sediment->n_grains - 1) {
    g_warning(
        "Turbidity current from column %d skipped: the flood has %d suspended classes for "
        "%d grain types",
        ind_start, bsn_hydro_size(flood), sediment ? sediment->n_grains : 0);
  } else {
    done.skipped = FALSE;
    const double before = bsn_cube_sediment_mass(cube);
    Gathered_bed bed(cube, *bathy, *sediment, con->rho_sea_water);
    // One independent run per day of the flood, the last one shorter.
    const long n_chunks = static_cast<long>(ceil(days));
    for (long k = 0; k < n_chunks; ++k) {
      bed.install(con);
      std::unique_ptr<Ondrel_flood_data> f(ondrel_bsn_set_flood_data(flood, con->rho_river_water));
      ondrel_set_width(bathy.get(), f->width, ONDREL_SPREADING_TAN);
      const double t = static_cast<double>(k) * kChunk;
      f->duration = t + kChunk > total ? total - t : kChunk;
      int n_grains = 0, len = 0;
      // The deposit reaches the cube through the add callback: gathered as
      // it forms and laid once the run is over.
      const Utl_owned_rows deposit(
          ondrel_wrapper(bathy.get(), f.get(), sediment.get(), con, &n_grains, &len));
      bed.lay();
      utl_check_requirement_text(n_grains == sediment->n_grains,
                                 "n_grains == sediment_data->n_grains");
      utl_check_requirement_text(len == bathy->len, "len == bathy_data->len");
      ++done.n_runs;
    }
    cube_callbacks();
    done.mass_deposited = bsn_cube_sediment_mass(cube) - before;
  }
  if (report) *report = done;
  return TRUE;
}

// ---- A failed cell as a flood -------------------------------------------------------

Bsn_hydro *ondrel_flood_from_cell(const Bsn_cell *cell, double area) {
  if (!cell) return NULL;
  const gint n_types = static_cast<gint>(bsn_cell_n_types(cell));
  Bsn_hydro *h = bsn_hydro_new(n_types - 1);
  bsn_hydro_set_width(h, 1000.);
  bsn_hydro_set_depth(h, 6.);
  bsn_hydro_set_velocity(h, 1.);
  bsn_hydro_set_bedload(h, 0.);
  G_array<double> f(bsn_cell_copy_fraction(NULL, cell));
  bsn_hydro_set_type_concentrations(h, f.get(), n_types, 0.01);
  // The flood carries the cell's whole mass (kg) at its suspended flux
  // (kg/s).
  const double mass = bsn_cell_sediment_mass(cell) * area;
  // No mass, or bed load alone, is a failure the sediment may make: its
  // flood has no positive, finite duration, which bsn_ondrel and the
  // process skip.
  bsn_hydro_set_duration(h, mass / bsn_hydro_suspended_flux(h) / UTL_SECONDS_PER_DAY);
  return h;
}

// ---- Operations that nothing calls --------------------------------------------------

void ondrel_erode_sediment(Bsn_cube *cube, const Ondrel_bathy_data *b, gint ind_start,
                           double **erosion) {
  if (!cube || !b || !erosion) return;
  const auto cols = to_columns(cube, b, erosion);
  size_t n_bins = 0;
  for (const auto &c : cols) n_bins = MAX(n_bins, c.size());
  for (size_t k = 0; k < n_bins; ++k) {
    double t = 0.;
    for (const auto &c : cols) t += k < c.size() ? c[k] : 0.;
    const gint64 id = ind_start + static_cast<gint64>(k);
    if (id >= bsn_cube_size(cube) || !isfinite(t)) continue;
    bsn_column_remove_top(bsn_cube_col(cube, id), t);
  }
}

void ondrel_deposit_sediment(Bsn_cube *cube, const Ondrel_bathy_data *b, gint ind_start,
                             double **deposit) {
  if (!cube || !b || !deposit) return;
  const auto cols = to_columns(cube, b, deposit);
  const gint64 n_types = bsn_sediment_env_n_types();
  size_t n_bins = 0;
  for (const auto &c : cols) n_bins = MAX(n_bins, c.size());
  std::vector<double> amounts(static_cast<size_t>(n_types));
  for (size_t k = 0; k < n_bins; ++k) {
    const gint64 id = ind_start + static_cast<gint64>(k);
    if (id >= bsn_cube_size(cube)) break;
    bool finite = true;
    for (gint64 n = 0; n < n_types; ++n) {
      const size_t g = static_cast<size_t>(n);
      amounts[g] = g < cols.size() && k < cols[g].size() ? cols[g][k] : 0.;
      finite = finite && isfinite(amounts[g]);
    }
    if (!finite) {
      g_warning("A turbidity-current deposit on column %" G_GINT64_FORMAT
                " is not a number: dropped",
                id);
      continue;
    }
    Cell cell(bsn_cell_new(n_types));
    bsn_cell_add_amount(cell.get(), amounts.data());
    bsn_cell_set_age(cell.get(), bsn_cube_age(cube));
    bsn_cell_set_facies(cell.get(), BSN_FACIES_TURBIDITY_CURRENT);
    bsn_column_add_cell(bsn_cube_col(cube, id), cell.get());
  }
}

double ondrel_get_equivalent_diameter(double d) { return 0.0398 * pow(d, 0.6); }
