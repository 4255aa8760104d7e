// The "bedload dumping" process.
// The bed load that one named river delivers during the step: a retained
// share is spread over the delta plain along the river, the rest is dumped
// in front of the mouth.
//   "distance to dump bedload"                         m, > 0 and at most 1e7
//   "ratio of flood plain to bedload rate"             >= 0 (read and checked only)
//   "fraction of bedload retained in the delta plain"  0 .. 1
//   "river name"                                       the cube's river
//
// The bed load of the step, bed load (kg/s) times the step, is taken as a
// volume at the dry bulk density of the bed-load grain type (its grains).
//
// Delta plain: the retained volume is shared equally by the land columns
// of the river's line path from its hinge, all but the last one before the
// mouth; each gets a cell of bed load whose thickness spreads its share
// over the column's own area (x_res by y_res), so that the columns gain
// exactly the retained mass.
//
// Ocean: the rest goes into the river's suspended-sediment grid, which the
// bottom-boundary-layer process rains onto the columns later in the step.
// The dump area is, in 3-D mode, the sector of +-14 degrees about the river
// direction within the dump distance of the mouth position and, in 2-D
// mode, the row of the section from the mouth towards increasing j within
// the dump distance.  A node of the dump grid is in the area when its cell
// meets the area in some part, however small (what the membership tests
// bed_load_2d_domain and bed_load_1d_domain tell of single points, decided
// for the whole cell at once, without sampling: no draw, so a step dumps
// where every other step with the same mouth dumps); every node in the area
// holds an equal thickness.
//
// Mass: reported added is the step's bed load.  A share that the plain
// cannot take (a path whose mouth is its first or second column, or no
// path) goes to the ocean instead; what cannot be placed at all (no
// suspended-sediment grid, a dump area with no node, or a river without a
// mouth position in 3-D) is reported lost, so that added minus lost is what
// reached the columns and the suspended-sediment grid.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "bsn_cell.h"
#include "bsn_cell_props.h"
#include "bsn_cell_grid.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "bsn_shore.h"
#include "utl_dbl_grid.h"
#include "utl_error.h"
#include "utl_geometry.h"
#include "utl_guard.h"
#include "utl_num.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "bedload dumping";
// Half the opening of the dump sector, radians (14 degrees).
constexpr double kHalfSector = 0.2443460952792062;

constexpr const char *kDumpDistance = "distance to dump bedload";
constexpr const char *kRatio = "ratio of flood plain to bedload rate";
constexpr const char *kRetention = "fraction of bedload retained in the delta plain";
constexpr const char *kRiverName = "river name";

// The labels of a "bedload dumping" group.  The process's own checks (in
// init_bedload) keep the dump distance above 0, the ratio not below 0 and
// the retention a share from 0 to 1; the dump distance is at most 10,000
// km, which holds any basin.
constexpr Varrow_label kLabels[] = {
    varrow_number(kDumpDistance, "m", varrow_at_most(1e7)),
    varrow_number(kRatio, "", varrow_any()),
    varrow_number(kRetention, "", varrow_any()),
    varrow_text(kRiverName),
};

struct Bedload_data {
  double dump_distance = 0;      // m
  double flood_plain_ratio = 0;  // read and checked, not used further
  double retention = 0;          // share of the bed load kept on the delta plain
  std::string river_name;
};

void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }
void free_profile(Bsn_cube *c) { bsn_cube_free(c, FALSE); }
using Grid = Utl_owned<Utl_dbl_grid, free_grid>;
using Cell = Utl_owned<Bsn_cell, bsn_cell_destroy>;

// A new cell of bed load only, of thickness t and the cube's age.
Cell bedload_cell(const Bsn_cube *cube, double t) {
  Cell cell(bsn_cell_new_bedload(NULL, t));
  if (cell) bsn_cell_set_age(cell.get(), bsn_cube_age(cube));
  return cell;
}

// What a deposit placed: its volume (m^3) and mass (kg).
struct Placed {
  double volume = 0;
  double mass = 0;
};

Placed ocean(const Bsn_cube *cube, const Bsn_river *river, const Utl_dbl_grid *grid, double v) {
  Placed placed;
  if (!(v > 0) || !grid) return placed;
  Bsn_cell_grid *susp = bsn_cube_in_suspension(cube, river);
  if (!susp) {
    utl_mark_unreachable();
    return placed;
  }
  const double cell_area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  const double area = utl_dbl_grid_sum(grid) * cell_area;
  if (!(area > 0)) return placed;
  const double t = v / area;

  Cell cell = bedload_cell(cube, t);
  if (!cell) return placed;
  double **val = utl_dbl_grid_data(grid);
  Bsn_cell ***dest = bsn_cell_grid_data(susp);
  const gint i_0 = utl_grid_low_x(grid), j_0 = utl_grid_low_y(grid);
  for (gint i = i_0; i < i_0 + utl_grid_n_x(grid); ++i)
    for (gint j = j_0; j < j_0 + utl_grid_n_y(grid); ++j) {
      if (!(val[i][j] > 0) || !utl_grid_is_in_domain(susp, i, j) || !dest[i][j]) continue;
      bsn_cell_resize(cell.get(), t * val[i][j]);
      if (bsn_cell_is_empty(cell.get())) continue;
      bsn_cell_add(dest[i][j], cell.get());
      placed.volume += bsn_cell_size(cell.get()) * cell_area;
      placed.mass += bsn_cell_sediment_mass(cell.get()) * cell_area;
    }
  return placed;
}

Placed plain(Bsn_cube *cube, const Bsn_river *river, double v) {
  Placed placed;
  if (!cube || !river || !(v > 0)) return placed;
  Utl_owned<gint64, g_free> ids(bsn_cube_river_path_id(cube, river, TRUE));
  if (!utl_check_requirement_text(ids != nullptr, "river_path")) return placed;
  Utl_owned<Bsn_cube, free_profile> profile(bsn_cube_cols(cube, ids.get()));
  if (!utl_check_requirement_text(profile != nullptr, "river_profile")) return placed;
  const gint32 n = bsn_cube_river_mouth_1d(profile.get()) - 1;
  if (n < 1) return placed;

  // Each column takes its share over its own area.
  const double cell_area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  Cell cell = bedload_cell(cube, v / (cell_area * n));
  if (!cell) return placed;
  const double mass = bsn_cell_sediment_mass(cell.get());
  for (gint32 k = 0; k < n; ++k) {
    const double t = bsn_column_add_cell(bsn_cube_col(profile.get(), k), cell.get());
    if (!(t > 0)) continue;
    placed.volume += t * cell_area;
    placed.mass += mass * cell_area;
  }
  return placed;
}

// ---- The dump area, cell by cell ----
//
// Node (a, b) of the dump grid stands for the cell [a, a + 1) x [b, b + 1)
// in cell units from the mouth cell.

// A convex polygon of at most eight corners, in metres from the mouth
// position: a cell clipped by the two sides of the sector.
struct Polygon {
  std::array<Utl_pt_2, 8> pt;
  int n = 0;
};

// The part of the polygon where n . p >= 0.
Polygon clipped(const Polygon &in, double n_x, double n_y) {
  Polygon out;
  for (int k = 0; k < in.n; ++k) {
    const Utl_pt_2 s = in.pt[(size_t)k], e = in.pt[(size_t)((k + 1) % in.n)];
    const double f_s = n_x * s.x + n_y * s.y, f_e = n_x * e.x + n_y * e.y;
    if ((f_s >= 0) != (f_e >= 0)) {
      const double t = f_s / (f_s - f_e);
      out.pt[(size_t)out.n++] = {s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)};
    }
    if (f_e >= 0) out.pt[(size_t)out.n++] = e;
  }
  return out;
}

double area_of(const Polygon &p) {
  double twice = 0;
  for (int k = 0; k < p.n; ++k) {
    const Utl_pt_2 a = p.pt[(size_t)k], b = p.pt[(size_t)((k + 1) % p.n)];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::fabs(twice) / 2;
}

// The distance from the origin, a corner of the polygon's sector, to the
// polygon: the nearest of its edges.
double distance_to(const Polygon &p) {
  double nearest = HUGE_VAL;
  for (int k = 0; k < p.n; ++k) {
    const Utl_pt_2 a = p.pt[(size_t)k], b = p.pt[(size_t)((k + 1) % p.n)];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(-(a.x * dx + a.y * dy) / len2, 0., 1.) : 0.;
    nearest = std::min(nearest, std::hypot(a.x + t * dx, a.y + t * dy));
  }
  return nearest;
}

// 3-D: the cell meets the open sector (nearer than the dump distance,
// strictly within +-14 degrees of the river's direction) in some area.  The
// sector, narrower than a half turn, is the wedge of its two sides cut by
// the circle: the cell is clipped to the wedge, and the clipped part, when
// it has an area at all, meets the open disc when its nearest point lies
// inside the dump distance.  Areas below a trillionth of a cell are the
// rounding of a side that runs along the cell's edge.
bool sector_meets_cell(gint a, gint b, const Bed_load_domain &d) {
  const double x_0 = (a - d.p_x) * d.x_res, y_0 = (b - d.p_y) * d.y_res;
  Polygon cell;
  cell.pt = {Utl_pt_2{x_0, y_0}, {x_0 + d.x_res, y_0}, {x_0 + d.x_res, y_0 + d.y_res},
             {x_0, y_0 + d.y_res}};
  cell.n = 4;
  const double lo = d.angle - kHalfSector, hi = d.angle + kHalfSector;
  // Left of the lower side, right of the upper one.
  const Polygon part =
      clipped(clipped(cell, -std::sin(lo), std::cos(lo)), std::sin(hi), -std::cos(hi));
  return part.n >= 3 && area_of(part) > 1e-12 * d.x_res * d.y_res &&
         distance_to(part) < d.dump_distance;
}

// 2-D: the cell meets the segment (a > 0, from the mouth position to the
// dump distance along j) in some length.
bool segment_meets_cell(gint a, gint b, const Bed_load_domain &d) {
  return a + 1 > 0 && b + 1 > d.p_y && b < d.p_y + d.dump_distance / d.y_res;
}

// Sets every node of the dump grid to 1 inside the dump area, 0 outside.
void fill_dump_area(Utl_dbl_grid *grid, const Bed_load_domain &d, bool section) {
  double **val = utl_dbl_grid_data(grid);
  const gint i_0 = utl_grid_low_x(grid), j_0 = utl_grid_low_y(grid);
  for (gint i = i_0; i < i_0 + utl_grid_n_x(grid); ++i)
    for (gint j = j_0; j < j_0 + utl_grid_n_y(grid); ++j)
      val[i][j] = (section ? segment_meets_cell(i, j, d) : sector_meets_cell(i, j, d)) ? 1. : 0.;
}

}  // namespace

gboolean bed_load_2d_domain(double a, double b, gpointer data) {
  const auto *d = static_cast<const Bed_load_domain *>(data);
  const double dx = (a - d->p_x) * d->x_res, dy = (b - d->p_y) * d->y_res;
  if (std::sqrt(dx * dx + dy * dy) >= d->dump_distance) return FALSE;
  // A sector across +-pi is tested on the turn that starts at its lower
  // side.
  const double lo = utl_reduce_angle(d->angle - kHalfSector);
  const double hi = utl_reduce_angle(d->angle + kHalfSector);
  double theta = std::atan2(dy, dx);
  const double top = lo > hi ? hi + 2. * G_PI : hi;
  if (theta < hi && lo > hi) theta += 2. * G_PI;
  return lo < theta && theta < top;
}

gboolean bed_load_1d_domain(double a, double b, gpointer data) {
  const auto *d = static_cast<const Bed_load_domain *>(data);
  const double along = (b - d->p_y) * d->y_res;
  return a > 0 && along >= 0 && along <= d->dump_distance;
}

double deposit_in_ocean(Bsn_cube *cube, Bsn_river *river, const Utl_dbl_grid *grid, double volume) {
  return ocean(cube, river, grid, volume).mass;
}

double deposit_in_river(Bsn_cube *cube, Bsn_river *river, double volume) {
  return plain(cube, river, volume).mass;
}

gboolean init_bedload(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Bedload_data>(p);
  Varrow_params params(p, t, kLabels);
  d->dump_distance = params.number(kDumpDistance);
  d->flood_plain_ratio = params.number(kRatio);
  d->retention = params.number(kRetention);
  if (const char *name = params.text(kRiverName)) d->river_name = name;
  params.check(d->dump_distance > 0, kDumpDistance, "Dump length positive");
  params.check(d->flood_plain_ratio >= 0, kRatio, "Bedload ratio positive");
  params.check(d->retention >= 0, kRetention, "Bedload retention positive");
  params.check(d->retention <= 1, kRetention, "Bedload retention less than one");
  return params.done(error);
}

Bsn_process_info run_bedload(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  const auto *d = varrow_user_data<Bedload_data>(p);
  if (!d || !cube) return info;
  Bsn_river *river = bsn_cube_river_by_name(cube, d->river_name.c_str());
  if (!river) return info;

  const double bedload = bsn_river_bedload(river);
  const double input = bedload * bsn_cube_time_step_in_seconds(cube);
  const double rho = bsn_type_rho_dry(bsn_sediment_bedload(bsn_sediment_env()));
  if (!utl_check_requirement(rho > 0)) return {input, input, 0};
  const double volume = bedload * UTL_SECONDS_PER_DAY * bsn_cube_time_step_in_days(cube) / rho;

  // The mouth position in cell units from the mouth cell.
  const double x_res = bsn_cube_x_res(cube), y_res = bsn_cube_y_res(cube);
  const Utl_ind_2 mouth = bsn_river_mouth(river);
  Bed_load_domain domain = {d->dump_distance, bsn_river_angle(river), 0., 0., x_res, y_res};
  const bool section = bsn_mode_is_2d();
  if (section) {
    const gint32 m = std::max(bsn_cube_river_mouth_1d(cube), 0);
    domain.p_x = bsn_cube_col_x(cube, 0) / x_res - mouth.i;
    domain.p_y = bsn_cube_col_y(cube, m) / y_res - mouth.j;
  } else {
    Utl_owned<Utl_pt_2, g_free> pos(bsn_cube_river_mouth_position(cube, river));
    // A river whose line does not leave its mouth cell once has nowhere to
    // dump: its bed load is lost.
    if (!pos) return {input, input, 0};
    domain.p_x = pos->x / x_res - mouth.i;
    domain.p_y = pos->y / y_res - mouth.j;
  }

  // The dump grid: node (a, b) lies a rows and b columns from the mouth.
  const gint n_i = static_cast<gint>(
      std::min(std::floor(d->dump_distance / x_res + 1.), (double)bsn_cube_n_x(cube)));
  const gint n_j = static_cast<gint>(
      std::min(std::floor(d->dump_distance / y_res + 1.), (double)bsn_cube_n_y(cube)));
  Grid grid(utl_grid_malloc(2 * n_i, 2 * n_j, sizeof(double)));
  utl_grid_reindex(grid.get(), -n_i, -n_j);
  fill_dump_area(grid.get(), domain, section);
  g_log(kDomain, G_LOG_LEVEL_DEBUG, "set non-zero elements to 1");
  g_log(kDomain, G_LOG_LEVEL_DEBUG, "set cell's facies, age, type");

  // What the plain cannot take goes to the ocean.
  g_log(kDomain, G_LOG_LEVEL_DEBUG, "deposit sediment");
  const double to_plain = volume * d->retention;
  const Placed on_plain = plain(cube, river, to_plain);
  const double to_ocean = volume * (1. - d->retention) + (to_plain - on_plain.volume);
  const Placed in_ocean = ocean(cube, river, grid.get(), to_ocean);

  g_log(kDomain, G_LOG_LEVEL_DEBUG, "mass balance");
  const double unplaced = volume - on_plain.volume - in_ocean.volume;
  info.mass_added = input;
  info.mass_lost = volume > 0 && unplaced > 1e-12 * volume ? input * unplaced / volume : 0.;

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "bedload input (kg): %g", input);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "bedload added (kg): %g", in_ocean.mass + on_plain.mass);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "mass added to delta plain (kg): %g", on_plain.mass);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "mass added to ocean (kg): %g", in_ocean.mass);
  return info;
}

gboolean destroy_bedload(Bsn_process *p) { return varrow_user_data_destroy<Bedload_data>(p); }
