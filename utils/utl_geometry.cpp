#include "utl_geometry.h"

#include <algorithm>
#include <cmath>

#include "utl_error.h"
#include "utl_num.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double half_pi = 1.5707963267948966;

// z of the cross product: positive when b lies counter-clockwise of a.
double cross(Utl_pt_2 a, Utl_pt_2 b) { return a.x * b.y - a.y * b.x; }

Utl_pt_2 minus(Utl_pt_2 a, Utl_pt_2 b) { return utl_create_pt_2(a.x - b.x, a.y - b.y); }

Utl_pt_2 point_of(const GList *link) { return *static_cast<const Utl_pt_2 *>(link->data); }

Utl_pt_2 *new_point(Utl_pt_2 p) {
  Utl_pt_2 *q = g_new0(Utl_pt_2, 1);
  *q = p;
  return q;
}

GList *polygon_of(std::initializer_list<Utl_pt_2> points) {
  GList *polygon = NULL;
  for (Utl_pt_2 p : points) polygon = g_list_prepend(polygon, new_point(p));
  return g_list_reverse(polygon);
}

// Calls edge(p1, p2) for every edge in list order, the closing edge last.
template <class Edge>
void for_each_edge(GList *polygon, Edge edge) {
  for (GList *link = polygon; link; link = link->next)
    edge(point_of(link), point_of(link->next ? link->next : polygon));
}

}  // namespace

Utl_pt_2 utl_create_pt_2(double x, double y) {
  Utl_pt_2 p;
  p.x = x;
  p.y = y;
  return p;
}

gboolean utl_cmp_pt_2(Utl_pt_2 a, Utl_pt_2 b, double eps) {
  return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps;
}

Utl_pt_2 utl_get_dir_vector(double x0, double y0, double x1, double y1) {
  return utl_normalize_vector(utl_create_pt_2(x1 - x0, y1 - y0));
}

Utl_pt_2 utl_get_norm_vector(Utl_pt_2 v) {
  return utl_get_unit_vector(utl_get_vector_angle(v) - half_pi);
}

Utl_pt_2 utl_get_unit_vector(double angle) {
  return utl_create_pt_2(std::cos(angle), std::sin(angle));
}

double utl_get_vector_angle(Utl_pt_2 v) { return std::atan2(v.y, v.x); }

Utl_pt_2 utl_normalize_vector(Utl_pt_2 v) {
  const double len = utl_get_vector_length(v);
  return utl_create_pt_2(v.x / len, v.y / len);
}

double utl_get_vector_length(Utl_pt_2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

double utl_dot_vectors(Utl_pt_2 a, Utl_pt_2 b) { return a.x * b.x + a.y * b.y; }

double utl_get_angle_between_vectors(Utl_pt_2 a, Utl_pt_2 b) {
  // Rounding can push the cosine of (anti-)parallel vectors past 1.
  const double c =
      utl_dot_vectors(a, b) / (utl_get_vector_length(a) * utl_get_vector_length(b));
  return std::acos(std::clamp(c, -1., 1.));
}

gboolean is_between_angles(double angle, double lo, double hi) {
  lo = utl_reduce_angle(lo);
  hi = utl_reduce_angle(hi);
  // An arc through pi: unwrap it past pi.
  if (lo > hi && hi > angle) angle += two_pi;
  if (lo > hi) hi += two_pi;
  return lo < angle && angle < hi;
}

GList *utl_get_rectangle_polygon(double x, double y, double dx, double dy) {
  return polygon_of({utl_create_pt_2(x - dx / 2., y - dy / 2.),
                     utl_create_pt_2(x + dx / 2., y - dy / 2.),
                     utl_create_pt_2(x + dx / 2., y + dy / 2.),
                     utl_create_pt_2(x - dx / 2., y + dy / 2.)});
}

GList *utl_get_polygon_from_grid(const Utl_grid *grid, gint64 i, gint64 j) {
  utl_check_requirement_or_return_text(grid != NULL, "grid", NULL);
  utl_check_requirement_or_return_text(
      utl_grid_is_in_domain(grid, i - 1, j - 1) && utl_grid_is_in_domain(grid, i + 1, j + 1) &&
          (gint64)grid->x_coord.size() == grid->n_x && (gint64)grid->y_coord.size() == grid->n_y,
      "cell has a neighbour on every side", NULL);
  auto X = [grid](gint64 k) { return grid->x_coord[(size_t)(k - grid->low_x)]; };
  auto Y = [grid](gint64 k) { return grid->y_coord[(size_t)(k - grid->low_y)]; };
  const double xl = (X(i - 1) + X(i)) / 2., xh = (X(i + 1) + X(i)) / 2.;
  const double yl = (Y(j - 1) + Y(j)) / 2., yh = (Y(j + 1) + Y(j)) / 2.;
  return polygon_of({utl_create_pt_2(xl, yl), utl_create_pt_2(xl, yh), utl_create_pt_2(xh, yh),
                     utl_create_pt_2(xh, yl)});
}

void utl_destroy_polygon(GList *polygon) { g_list_free_full(polygon, g_free); }

GList *utl_find_polygon_crossings(GList *polygon, gint flags, double x, double y, double angle) {
  if (!polygon) return NULL;
  const Utl_pt_2 origin = utl_create_pt_2(x, y);
  const Utl_pt_2 u = utl_get_unit_vector(angle);
  GList *first = NULL, *second = NULL;

  for_each_edge(polygon, [&](Utl_pt_2 p1, Utl_pt_2 p2) {
    // The point lies to the left of the edge p1 -> p2.
    const bool left = cross(minus(p2, p1), minus(origin, p1)) > 0;
    if (!(flags & (left ? 2 : 1))) return;

    // Sides of the ends with respect to the ray's line; an end on the line
    // counts with the right-hand side (the half-open rule at vertices).
    const double s1 = cross(u, minus(p1, origin));
    const double s2 = cross(u, minus(p2, origin));
    if ((s1 > 0) == (s2 > 0)) return;
    // Where along the edge its ends' sides change; lerp is exact at the ends,
    // so a ray through a vertex meets the vertex itself.
    const double s = s1 / (s1 - s2);
    const Utl_pt_2 q = utl_create_pt_2(std::lerp(p1.x, p2.x, s), std::lerp(p1.y, p2.y, s));
    if (utl_dot_vectors(minus(q, origin), u) < 0) return;  // behind the point

    if (left)
      second = g_list_prepend(second, new_point(q));
    else
      first = g_list_prepend(first, new_point(q));
  });
  return g_list_concat(g_list_reverse(first), g_list_reverse(second));
}

gboolean is_inside_area(GList *polygon, double x, double y) {
  if (!polygon) return TRUE;
  gboolean inside = TRUE;
  for_each_edge(polygon, [&](Utl_pt_2 p1, Utl_pt_2 p2) {
    // A repeated point makes an edge with no direction to cast along.
    if (!inside || (p1.x == p2.x && p1.y == p2.y)) return;
    const double angle = utl_get_vector_angle(utl_get_dir_vector(p1.x, p1.y, p2.x, p2.y));
    GList *crossings = utl_find_polygon_crossings(polygon, 3, x, y, angle);
    if (utl_is_even((int)g_list_length(crossings))) inside = FALSE;
    utl_destroy_polygon(crossings);
  });
  return inside;
}

Pos_vec *createPosVec(gint size) {
  if (size < 0) return NULL;
  Pos_vec *v = g_new0(Pos_vec, 1);
  v->x = g_new0(double, size);
  v->y = g_new0(double, size);
  v->size = size;
  return v;
}

void destroyPosVec(Pos_vec *v) {
  if (!v) return;
  g_free(v->x);
  g_free(v->y);
  g_free(v);
}

double *derivative(const Pos_vec *v) {
  if (!v || v->size < 1) return NULL;
  const gint n = v->size;
  double *d = g_new0(double, n);
  for (gint i = 0; i < n - 1; ++i) d[i] = (v->y[i + 1] - v->y[i]) / (v->x[i + 1] - v->x[i]);
  if (n > 1) d[n - 1] = d[n - 2];
  return d;
}
