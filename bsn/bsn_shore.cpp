#include "bsn_shore.h"

#include <cmath>
#include <vector>

#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "utl_error.h"
#include "utl_misc.h"
#include "utl_num.h"

namespace {

// The condition text of a cell without a water edge, as the shore-normal
// operations print it.
constexpr const char *kNoWaterEdge =
    "shore_edge | (S_NORTH_EDGE & S_EAST_EDGE& S_SOUTH_EDGE & S_WEST_EDGE)";
constexpr const char *kNoShoreMessage = "There are no shore cells in the domain";
constexpr gint32 kAllEdges = S_NORTH_EDGE | S_EAST_EDGE | S_SOUTH_EDGE | S_WEST_EDGE;

// A cell counts as reached by a river mouth when its top is not above this
// depth under sea level (1 mm).
constexpr double kMouthDepth = 0.001;
// Share of the cell size within which an exit point lies on a cell edge.
constexpr double kEdgeEps = 1e-12;
// The deepest water of a cross-shore profile, m.
constexpr double kCrossShoreDepth = 20.;

gboolean in_grid(const Bsn_cube *c, gint64 i, gint64 j) {
  return c && utl_is_in_domain(c->n_x, c->n_y, i, j);
}

// Top of column (i, j), which must lie in the grid, below sea level.
gboolean below(const Bsn_cube *c, gint32 i, gint32 j) {
  return bsn_column_is_below(c->col[i][j], c->sea_level);
}

Utl_ind_2 *new_cell(gint32 i, gint32 j) {
  const Utl_ind_2 p = utl_ind_2_create(i, j);
  return utl_ind_2_dup(&p, NULL);
}

// The cell of an id, or (-1, -1) for an id outside the grid.
Utl_ind_2 cell_of_id(const Bsn_cube *c, gint32 id) {
  if (!c || id < 0 || id >= bsn_cube_size(c)) return utl_ind_2_create(-1, -1);
  return utl_ind_2_create(id / c->n_y, id % c->n_y);
}

gint compare_cells(gconstpointer a, gconstpointer b) {
  return utl_compare_ind_2(static_cast<const Utl_ind_2 *>(a), static_cast<const Utl_ind_2 *>(b));
}

// One cell of the shore walk with the shore neighbours it found, in the
// order they are walked from.
struct Shore_frame {
  Utl_ind_2 *cell;
  std::vector<Utl_ind_2 *> found;
  size_t next = 0;
};

// The neighbours of c that are shore cells not yet visited, each added to
// visited as a new cell, last found first.
Shore_frame expand_shore(const Bsn_cube *cube, Utl_ind_2 *c, GTree *visited) {
  static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                         {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  Shore_frame f{c, {}};
  for (const auto &o : kOffsets) {
    Utl_ind_2 n = utl_ind_2_create(c->i + o[0], c->j + o[1]);
    if (g_tree_lookup(visited, &n) || !is_shore_cell(cube, n.i, n.j)) continue;
    Utl_ind_2 *copy = utl_ind_2_dup(&n, NULL);
    g_tree_insert(visited, copy, copy);
    f.found.insert(f.found.begin(), copy);
  }
  return f;
}

gboolean near_zero(double v, double size) { return std::fabs(v) <= kEdgeEps * std::fabs(size); }
gboolean near_size(double v, double size) { return utl_compare_dbl(v, size, kEdgeEps); }

// Walks the line path from the centre of the hinge cell along angle: while
// the ray is in the grid and stop(i, j) does not hold for its cell, steps
// into the next cell the ray enters and hands it to visit(i, j) when it
// lies in the grid.  A straight ray crosses at most n_x + n_y cells; the
// walk gives up after n_x * n_y + 1 steps all the same.
template <class Stop, class Visit>
void walk_line(const Bsn_cube *c, Utl_ind_2 hinge, double angle, Stop stop, Visit visit) {
  angle = utl_reduce_angle(angle);
  const double dx = c->x_res, dy = c->y_res;
  const gint64 limit = static_cast<gint64>(c->n_x) * c->n_y;
  double x = dx / 2., y = dy / 2.;
  gint32 i = hinge.i, j = hinge.j;
  gint64 steps = 0;
  // The step out of a cell depends on the point the ray entered it by
  // alone: a ray that enters cell after cell by the same point (one along
  // the grid's axes, say) takes the step it took last.
  bool known = false;
  double known_x = 0, known_y = 0;
  Utl_ind_2 d = {0, 0};
  Utl_pt_2 p = {0, 0};
  while (in_grid(c, i, j)) {
    if (steps > limit) break;
    if (stop(i, j)) break;
    if (!known || x != known_x || y != known_y) {
      if (get_path_exit_side(x, y, angle, dx, dy) < 0) break;
      const Utl_pt_2 e = get_path_exit_pos(x, y, angle, dx, dy);
      d = get_shift_from_exit_pos(e.x, e.y, dx, dy);
      p = get_path_entrance_pos(e.x, e.y, dx, dy);
      known = true;
      known_x = x;
      known_y = y;
    }
    x = p.x;
    y = p.y;
    i += d.i;
    j += d.j;
    if (in_grid(c, i, j)) visit(i, j);
    steps++;
  }
  if (steps == limit + 1) utl_mark_unreachable();
}

// A coordinate of an exit point put onto the cell edge it lies within the
// tolerance of, and into the cell.
double onto_cell(double v, double size) {
  if (near_zero(v, size) || v < 0) return 0.;
  if (near_size(v, size) || v > size) return size;
  return v;
}

}  // namespace

// ---- Cell classes ------------------------------------------------------------------

gboolean is_land_cell_id(const Bsn_cube *cube, gint32 id) {
  const Utl_ind_2 p = cell_of_id(cube, id);
  return is_land_cell(cube, p.i, p.j);
}

gboolean is_ocean_cell(const Bsn_cube *cube, gint32 i, gint32 j) {
  return in_grid(cube, i, j) && below(cube, i, j);
}

gboolean is_ocean_cell_id(const Bsn_cube *cube, gint32 id) {
  const Utl_ind_2 p = cell_of_id(cube, id);
  return is_ocean_cell(cube, p.i, p.j);
}

gboolean is_shore_cell_id(const Bsn_cube *cube, gint32 id) {
  const Utl_ind_2 p = cell_of_id(cube, id);
  return is_shore_cell(cube, p.i, p.j);
}

gboolean is_coast_cell_id(const Bsn_cube *cube, gint32 id) {
  const Utl_ind_2 p = cell_of_id(cube, id);
  return is_coast_cell(cube, p.i, p.j);
}

gboolean is_boundary_cell_id(const Bsn_cube *cube, gint32 id) {
  return utl_is_boundary_id(bsn_cube_n_x(cube), bsn_cube_n_y(cube), id);
}

// ---- The shoreline -------------------------------------------------------------------

Utl_ind_2 *bsn_cube_find_shore(const Bsn_cube *cube, gint32 index, gboolean along_i) {
  if (!cube) return NULL;
  const gint32 len = along_i ? cube->n_x : cube->n_y;
  const gint32 lines = along_i ? cube->n_y : cube->n_x;
  if (index < 0 || index >= lines || len < 2) return NULL;
  for (gint32 k = 0; k < len - 1; k++) {
    const gint32 i0 = along_i ? k : index, j0 = along_i ? index : k;
    const gint32 i1 = along_i ? k + 1 : index, j1 = along_i ? index : k + 1;
    const gboolean b0 = below(cube, i0, j0), b1 = below(cube, i1, j1);
    if (b0 != b1) return b0 ? new_cell(i1, j1) : new_cell(i0, j0);
  }
  return NULL;
}

void bsn_cube_set_shore(Bsn_cube *cube) {
  if (!cube) return;
  // The cells of the list are the cube's own (it frees them when it is
  // destroyed), so they go with the old list.
  g_list_free_full(cube->shore, g_free);
  cube->shore = NULL;

  Utl_ind_2 *seed = bsn_cube_find_shore(cube, 0, FALSE);
  if (!seed) seed = bsn_cube_find_shore(cube, cube->n_x - 1, FALSE);
  if (!seed) seed = bsn_cube_find_shore(cube, 0, TRUE);
  if (!seed) seed = bsn_cube_find_shore(cube, cube->n_y - 1, TRUE);
  for (gint32 i = 1; !seed && i < cube->n_x - 1; i++) seed = bsn_cube_find_shore(cube, i, FALSE);
  if (!seed) {
    g_log(NULL, G_LOG_LEVEL_MESSAGE, "%s", kNoShoreMessage);
    return;
  }

  GList *shore = bsn_cube_find_shore_line(cube, seed);
  g_free(seed);
  for (GList *l = shore; l; l = l->next) {
    const Utl_ind_2 *p = static_cast<const Utl_ind_2 *>(l->data);
    g_log(NULL, G_LOG_LEVEL_DEBUG, "shore : %d , %d", p->i, p->j);
  }
  cube->shore = shore;
}

GList *bsn_cube_find_shore_line(const Bsn_cube *cube, const Utl_ind_2 *cell) {
  if (!cube || !cell) return NULL;
  GTree *visited = bsn_create_shore_tree(NULL);
  Utl_ind_2 start = *cell;
  g_tree_insert(visited, &start, &start);
  GList *line = bsn_find_next_shore(NULL, cube, cell, visited);
  g_tree_destroy(visited);
  return line;
}

GList *bsn_find_next_shore(GList *list, const Bsn_cube *cube, const Utl_ind_2 *c, GTree *visited) {
  if (!cube || !c || !visited) return list;
  Utl_ind_2 *root = utl_ind_2_dup(c, NULL);
  // A start the caller did not mark would be found again by its neighbours.
  if (!g_tree_lookup(visited, root)) g_tree_insert(visited, root, root);

  // Depth first, as a recursion would go, with the stack kept here: each
  // cell joins the list once every cell walked from it has.
  std::vector<Shore_frame> stack;
  stack.push_back(expand_shore(cube, root, visited));
  while (!stack.empty()) {
    Shore_frame &top = stack.back();
    if (top.next < top.found.size()) {
      Utl_ind_2 *n = top.found[top.next++];
      stack.push_back(expand_shore(cube, n, visited));
    } else {
      list = g_list_prepend(list, top.cell);
      stack.pop_back();
    }
  }
  return list;
}

gint utl_compare_ind_2(const Utl_ind_2 *a, const Utl_ind_2 *b) {
  if (a->i == b->i && a->j == b->j) return 0;
  if (a->i < b->i) return -1;
  if (a->i > b->i) return 1;
  return a->j < b->j ? -1 : 1;
}

GTree *bsn_create_shore_tree(GList *list) {
  GTree *tree = g_tree_new(compare_cells);
  for (GList *l = list; l; l = l->next) g_tree_insert(tree, l->data, l->data);
  return tree;
}

// ---- Shore edges and the shore normal --------------------------------------------------

gint32 bsn_cube_find_shore_edge(const Bsn_cube *cube, gint32 i, gint32 j) {
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s != NULL")) return 0;
  if (!in_grid(s, i, j) || below(s, i, j)) return 0;
  gint32 flags = 0;
  if (in_grid(s, i, j - 1) && below(s, i, j - 1)) flags |= S_EAST_EDGE;
  if (in_grid(s, i, j + 1) && below(s, i, j + 1)) flags |= S_WEST_EDGE;
  if (in_grid(s, i - 1, j) && below(s, i - 1, j)) flags |= S_NORTH_EDGE;
  if (in_grid(s, i + 1, j) && below(s, i + 1, j)) flags |= S_SOUTH_EDGE;
  return flags;
}

Utl_ind_2 *bsn_shore_normal_shift(gint32 flags) {
  if (!utl_check_requirement_text((flags & kAllEdges) != 0, kNoWaterEdge)) return NULL;
  auto bit = [flags](gint32 b) { return (flags & b) ? 1 : 0; };
  return new_cell(bit(S_SOUTH_EDGE) - bit(S_NORTH_EDGE), bit(S_WEST_EDGE) - bit(S_EAST_EDGE));
}

double bsn_shore_normal(gint32 flags, double aspect) {
  utl_check_requirement_text((flags & kAllEdges) != 0, kNoWaterEdge);
  Utl_ind_2 *shift = bsn_shore_normal_shift(flags);
  if (!utl_check_requirement_text(shift != NULL, "shift")) return utl_nan();
  const double angle = std::atan2(static_cast<double>(shift->i), shift->j * aspect);
  g_free(shift);
  return angle;
}

double bsn_cube_shore_normal(const Bsn_cube *cube, gint32 i, gint32 j) {
  const Bsn_cube *s = cube;
  if (!utl_check_requirement_text(s != NULL, "s")) return utl_nan();
  return bsn_shore_normal(bsn_cube_find_shore_edge(s, i, j), s->y_res / s->x_res);
}

Utl_ind_2 *bsn_cube_shore_normal_shift(const Bsn_cube *cube, gint32 i, gint32 j) {
  return bsn_shore_normal_shift(bsn_cube_find_shore_edge(cube, i, j));
}

gboolean bsn_cube_is_shore_edge(const Bsn_cube *cube, gint32 i, gint32 j) {
  if (!in_grid(cube, i, j) || !in_grid(cube, i - 1, j)) return FALSE;
  return below(cube, i, j) != below(cube, i - 1, j);
}

Utl_ind_2 *bsn_cube_find_adjacent_shore_edge(const Bsn_cube *cube, gint32 i, gint32 j) {
  if (bsn_cube_is_shore_edge(cube, i, j)) return new_cell(i, j);
  if (!in_grid(cube, i, j)) return NULL;
  if (bsn_cube_is_shore_edge(cube, i - 1, j)) return new_cell(i - 1, j);
  return NULL;
}

gint32 bsn_rotate_direction(gint32 flag, gint32 n) { return flag << ((n % 4 + 4) % 4); }

Utl_ind_2 bsn_shift_index_over_edge(gint32 i, gint32 j) { return utl_ind_2_create(i - 1, j); }

GList *bsn_cube_find_cross_shore_columns(const Bsn_cube *cube, gint32 i, gint32 j) {
  if (!in_grid(cube, i, j)) return NULL;
  std::vector<char> passed(static_cast<size_t>(cube->n_y), 0);
  GList *cols = NULL;
  while (in_grid(cube, i, j) && !passed[static_cast<size_t>(j)] &&
         bsn_cube_water_depth(cube, i, j) <= kCrossShoreDepth) {
    passed[static_cast<size_t>(j)] = 1;
    cols = g_list_prepend(cols, cube->col[i][j]);
    j += bsn_cube_y_slope(cube, i, j) >= 0 ? 1 : -1;
  }
  return g_list_reverse(cols);
}

// ---- River paths ---------------------------------------------------------------------

gint get_path_exit_side(double x, double y, double angle, double dx, double dy) {
  if (!utl_check_requirement_text(angle >= -G_PI, "angle >= -M_PI")) return -1;
  utl_check_requirement_text(angle <= G_PI, "angle <= M_PI");
  const double corner_x[4] = {0, dx, dx, 0};
  const double corner_y[4] = {0, 0, dy, dy};
  for (gint k = 0; k < 4; k++) {
    const double cy = corner_y[k] - y, cx = corner_x[k] - x;
    // A corner level with the point and behind it lies at -pi for the first
    // corner and at +pi for the others, whatever the sign of the zero.
    const double f = (cy == 0 && cx < 0) ? (k == 0 ? -G_PI : G_PI) : std::atan2(cy, cx);
    if (f >= angle) return k;
  }
  return 0;
}

Utl_pt_2 get_path_exit_pos(double x, double y, double angle, double dx, double dy) {
  const gint side = get_path_exit_side(x, y, angle, dx, dy);
  const double c = std::cos(angle), s = std::sin(angle);
  double ex = utl_nan(), ey = utl_nan();
  // The ray (x, y) + t (c, s) meets the side's line at the t of that line; a
  // ray parallel to its side leaves at the corner it runs to.
  switch (side) {
    case 0:
    case 2:
      ex = side == 0 ? 0. : dx;
      ey = c != 0 ? y + (ex - x) / c * s : (s > 0 ? dy : 0.);
      break;
    case 1:
    case 3:
      ey = side == 1 ? 0. : dy;
      ex = s != 0 ? x + (ey - y) / s * c : (c > 0 ? dx : 0.);
      break;
    default:
      break;
  }
  return utl_create_pt_2(onto_cell(ex, dx), onto_cell(ey, dy));
}

Utl_ind_2 get_shift_from_exit_pos(double ex, double ey, double dx, double dy) {
  auto step = [](double e, double size) {
    if (near_zero(e, size)) return -1;
    return near_size(e, size) ? 1 : 0;
  };
  return utl_ind_2_create(step(ex, dx), step(ey, dy));
}

Utl_pt_2 get_path_entrance_pos(double ex, double ey, double dx, double dy) {
  auto across = [](double e, double size) {
    if (near_zero(e, size)) return size;
    return near_size(e, size) ? 0. : e;
  };
  return utl_create_pt_2(across(ex, dx), across(ey, dy));
}

GList *bsn_cube_find_line_path(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle) {
  const Bsn_cube *c = cube;
  const Utl_ind_2 *hinge_pos = hinge;
  if (!c) return NULL;
  utl_check_requirement_or_return_text(hinge_pos != NULL, "hinge_pos", NULL);
  GList *path = g_list_prepend(NULL, utl_ind_2_dup(hinge_pos, NULL));
  if (!utl_check_requirement_text(utl_is_in_domain(c->n_x, c->n_y, hinge_pos->i, hinge_pos->j),
                                  "utl_is_in_domain(c->n_x, c->n_y, hinge_pos->i, hinge_pos->j)"))
    return path;
  if (below(c, hinge_pos->i, hinge_pos->j)) return path;
  walk_line(
      c, *hinge_pos, angle,
      [c](gint32 i, gint32 j) { return bsn_column_is_mouth_deep(c->col[i][j], c->sea_level); },
      [&path](gint32 i, gint32 j) { path = g_list_prepend(path, new_cell(i, j)); });
  return path;
}

gint64 bsn_cube_line_path_cells(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle,
                                Utl_ind_2 *cells, gint64 max_cells) {
  if (!cube || !hinge || !in_grid(cube, hinge->i, hinge->j)) return 0;
  gint64 n = 0;
  const auto keep = [&n, cells, max_cells](gint32 i, gint32 j) {
    if (cells && n < max_cells) cells[n] = utl_ind_2_create(i, j);
    ++n;
  };
  keep(hinge->i, hinge->j);
  const auto never = [](gint32, gint32) { return false; };
  walk_line(cube, *hinge, angle, never, keep);
  return n;
}

gboolean bsn_column_is_mouth_deep(const Bsn_column *col, double z) {
  return !(bsn_column_top_height(col) > z - kMouthDepth);
}

GList *bsn_cube_find_river_path(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle) {
  return bsn_cube_find_line_path(cube, hinge, angle);
}

Utl_ind_2 *bsn_find_river_mouth(const Bsn_cube *cube, const Utl_ind_2 *hinge, double angle) {
  // The last cell of the line path, found without keeping the path.
  const Bsn_cube *c = cube;
  if (!c) return NULL;
  utl_check_requirement_or_return_text(hinge != NULL, "hinge_pos", NULL);
  Utl_ind_2 mouth = *hinge;
  if (!utl_check_requirement_text(utl_is_in_domain(c->n_x, c->n_y, hinge->i, hinge->j),
                                  "utl_is_in_domain(c->n_x, c->n_y, hinge_pos->i, hinge_pos->j)") ||
      below(c, hinge->i, hinge->j))
    return utl_ind_2_dup(&mouth, NULL);
  walk_line(
      c, *hinge, angle,
      [c](gint32 i, gint32 j) { return bsn_column_is_mouth_deep(c->col[i][j], c->sea_level); },
      [&mouth](gint32 i, gint32 j) { mouth = utl_ind_2_create(i, j); });
  return utl_ind_2_dup(&mouth, NULL);
}

GList *bsn_cube_river_path(const Bsn_cube *cube, const Bsn_river *river) {
  if (!cube || !river) return NULL;
  const Utl_ind_2 hinge = bsn_river_hinge(river);
  return bsn_cube_find_line_path(cube, &hinge, bsn_river_angle(river));
}

gint64 *bsn_cube_river_path_id(const Bsn_cube *cube, const Bsn_river *river, gboolean hinge_first) {
  const Bsn_cube *c = cube;
  if (!utl_check_requirement_text(c != NULL, "c")) return NULL;
  if (!utl_check_requirement_text(river != NULL, "river")) return NULL;
  GList *path = bsn_cube_river_path(c, river);
  if (hinge_first) path = g_list_reverse(path);
  std::vector<gint64> ids;
  // A hinge outside the grid is no column of the path.
  for (GList *l = path; l; l = l->next) {
    const Utl_ind_2 *p = static_cast<const Utl_ind_2 *>(l->data);
    if (in_grid(c, p->i, p->j)) ids.push_back(bsn_cube_id(c, p->i, p->j));
  }
  g_list_free_full(path, g_free);
  if (ids.empty()) return NULL;
  gint64 *out = g_new(gint64, ids.size() + 1);
  std::copy(ids.begin(), ids.end(), out);
  out[ids.size()] = -1;
  return out;
}

Utl_ind_2 get_offset_from_angle(double angle, double aspect) {
  utl_check_requirement_text(aspect > 0, "aspect > 0");
  const double a = std::atan(aspect);
  const double ca = std::cos(angle), sa = std::sin(angle);
  auto sign = [](double v) { return v > 0 ? 1 : -1; };
  const gint32 shift_x = std::fabs(ca) - std::fabs(std::cos(a)) > -1e-5 ? sign(ca) : 0;
  const gint32 shift_y = std::fabs(sa) - std::fabs(std::sin(a)) > -1e-5 ? sign(sa) : 0;
  if (!shift_x && !shift_y) utl_check_requirement(shift_x || shift_y);
  return utl_ind_2_create(shift_x, shift_y);
}

gint is_river_mouth(const Utl_ind_2 *cell, const Bsn_river_hinge *hinge) {
  if (!cell || !hinge) return 0;
  const double t = std::tan(hinge->angle);
  const gint64 dj = static_cast<gint64>(cell->j) - hinge->hinge_pos.j;
  if (t == 0 && dj != 0) {
    // A line along i through hinge.j turned by the sign of the zero: cells
    // beyond it on that side lie below the line's i.
    const gboolean ahead = (dj > 0) != static_cast<bool>(std::signbit(t));
    return ahead ? 1 : -1;
  }
  const double c = t == 0 ? static_cast<double>(hinge->hinge_pos.i)
                          : std::trunc(static_cast<double>(dj) / t) + hinge->hinge_pos.i;
  if (cell->i > c) return -1;
  if (cell->i < c) return 1;
  return 0;
}

GList *bsn_cube_find_columns_custom(const Bsn_cube *cube, gint32 i, gint32 j, gpointer data,
                                    Bsn_cube_stop_func stop, Bsn_cube_direction_func direction) {
  const Bsn_cube *s = cube;
  utl_check_requirement_or_return_text(s != NULL, "s", NULL);
  utl_check_requirement_or_return_text(stop != NULL, "stop", NULL);
  utl_check_requirement_or_return_text(direction != NULL, "direction", NULL);
  utl_check_requirement_or_return_text(utl_is_in_domain(s->n_x, s->n_y, i, j),
                                       "utl_is_in_domain(s->n_x, s->n_y, i, j)", NULL);
  if (stop(s, i, j, data)) return NULL;

  const double dx = s->x_res, dy = s->y_res;
  const gint64 limit = static_cast<gint64>(s->n_x) * s->n_y;
  std::vector<char> passed(static_cast<size_t>(limit), 0);
  passed[static_cast<size_t>(bsn_cube_id(s, i, j))] = 1;
  GList *cols = g_list_prepend(NULL, s->col[i][j]);
  double x = dx / 2., y = dy / 2.;
  for (gint64 steps = 0; steps < limit; steps++) {
    const double angle = utl_reduce_angle(direction(s, i, j, data));
    if (get_path_exit_side(x, y, angle, dx, dy) < 0) break;
    const Utl_pt_2 e = get_path_exit_pos(x, y, angle, dx, dy);
    const Utl_ind_2 d = get_shift_from_exit_pos(e.x, e.y, dx, dy);
    const gint32 ni = i + d.i, nj = j + d.j;
    if (!in_grid(s, ni, nj) || passed[static_cast<size_t>(bsn_cube_id(s, ni, nj))] ||
        stop(s, ni, nj, data))
      break;
    const Utl_pt_2 p = get_path_entrance_pos(e.x, e.y, dx, dy);
    x = p.x;
    y = p.y;
    i = ni;
    j = nj;
    passed[static_cast<size_t>(bsn_cube_id(s, i, j))] = 1;
    cols = g_list_prepend(cols, s->col[i][j]);
  }
  return g_list_reverse(cols);
}
