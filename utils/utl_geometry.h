// Plane geometry: points and vectors, polygons, ray crossings and a
// point-in-polygon test; and position vectors with their derivative.
//
// A polygon is a GList of g_new0'd Utl_pt_2 points in order; the edge from
// the last point closes back to the first.  Polygons and crossing lists
// belong to the caller (utl_destroy_polygon).  Angles are in radians.
//
// Ray crossings are parametric intersections of the ray with each edge.  An
// edge counts as crossed when its two ends lie on different sides of the
// ray's line, an end ON the line counting with the right-hand side; so a ray
// through a vertex crosses exactly one of the vertex's edges when it passes
// into or out of the polygon there, and none or two when it only touches,
// and a ray that leaves a cell through its corner finds one exit.  Vertical
// rays are no special case.
#ifndef UTL_GEOMETRY_H
#define UTL_GEOMETRY_H

#include <glib.h>

#include "utl_grid.h"

struct Utl_pt_2 {
  double x;
  double y;
};

// Points and vectors.
Utl_pt_2 utl_create_pt_2(double x, double y);
// TRUE when both coordinates differ by less than eps (FALSE for eps 0).
gboolean utl_cmp_pt_2(Utl_pt_2 a, Utl_pt_2 b, double eps);
// Unit vector from (x0, y0) towards (x1, y1).
Utl_pt_2 utl_get_dir_vector(double x0, double y0, double x1, double y1);
// Unit normal to the right of v (the direction turned by -pi/2).
Utl_pt_2 utl_get_norm_vector(Utl_pt_2 v);
// (cos angle, sin angle).
Utl_pt_2 utl_get_unit_vector(double angle);
double utl_get_vector_angle(Utl_pt_2 v);
Utl_pt_2 utl_normalize_vector(Utl_pt_2 v);
double utl_get_vector_length(Utl_pt_2 v);
double utl_dot_vectors(Utl_pt_2 a, Utl_pt_2 b);
// The angle between a and b in [0, pi].
double utl_get_angle_between_vectors(Utl_pt_2 a, Utl_pt_2 b);
// Whether angle lies strictly inside the arc that runs counter-clockwise from
// lo to hi; lo and hi are reduced to [-pi, pi), angle is taken as it is.
gboolean is_between_angles(double angle, double lo, double hi);

// Polygons.  Each new polygon belongs to the caller.

// The rectangle centred on (x, y) with sides dx and dy, counter-clockwise
// from the lower left corner.
GList *utl_get_rectangle_polygon(double x, double y, double dx, double dy);
// The cell (i, j) of a grid (absolute indices) bounded halfway between its
// coordinates and its neighbours': (xl, yl), (xl, yh), (xh, yh), (xh, yl).
// NULL, after a report, for a cell without a neighbour on every side.
GList *utl_get_polygon_from_grid(const Utl_grid *grid, gint64 i, gint64 j);
// Frees every point and the list; NULL is accepted.
void utl_destroy_polygon(GList *polygon);

// The points where the ray from (x, y) at angle crosses edges of the
// polygon, in edge order (the closing edge last).  Flag 1 asks for crossings
// of edges that the point does not lie to the left of (entries, for a
// counter-clockwise polygon), flag 2 for edges that it lies to the left of
// (exits); with both, the first kind comes first.  A new list (caller's,
// utl_destroy_polygon); NULL for a NULL polygon or no crossing.
GList *utl_find_polygon_crossings(GList *polygon, gint flags, double x, double y, double angle);

// TRUE when the point is inside the polygon (either winding); TRUE for a NULL
// polygon.
gboolean is_inside_area(GList *polygon, double x, double y);

// Position vectors: a pair of coordinate arrays of one length.
struct Pos_vec {
  double *x;
  double *y;
  gint size;
};

// A new Pos_vec (caller's, destroyPosVec) with zeroed arrays of size doubles
// (NULL arrays for size 0); NULL for a negative size.
Pos_vec *createPosVec(gint size);
// Frees both arrays and the record; NULL is accepted.
void destroyPosVec(Pos_vec *v);
// Forward differences dy/dx, the last value repeating the one before it; one
// 0 for a size of 1.  A new array (g_free); NULL for a size below 1.
double *derivative(const Pos_vec *v);

#endif
