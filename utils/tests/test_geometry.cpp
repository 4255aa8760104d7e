/*
 * Checks the plane geometry helpers declared in utils.h: vectors, angles, polygons, rays against
 * polygons, and numeric derivatives of x/y samples. A polygon is a GList whose nodes own heap
 * copies of their points, with an edge closing the last vertex to the first. The helpers below
 * build such lists by hand and copy results into std::vector, so that gmock can compare whole
 * point sequences, order included. Lists are created and released inside the test that uses them,
 * so no state passes from one test to another.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "utils.h"

using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

constexpr double pi = G_PI;

// Copies the points out by value, so the list may be destroyed while the result is still in use. A
// NULL list gives an empty vector.
std::vector<Utl_pt_2> points(GList *list) {
  std::vector<Utl_pt_2> v;
  for (GList *l = list; l; l = l->next) v.push_back(*static_cast<Utl_pt_2 *>(l->data));
  return v;
}

// The crossings of one call, freed at once.
std::vector<Utl_pt_2> crossings(GList *polygon, int flags, double x, double y, double angle) {
  // With no crossing the list is empty; the copy and the destroy call below both accept NULL.
  GList *c = utl_find_polygon_crossings(polygon, flags, x, y, angle);
  std::vector<Utl_pt_2> v = points(c);
  utl_destroy_polygon(c);
  return v;
}

// Gives every node its own heap copy of a point, because q lives only for one pass of the loop.
// The caller releases the list with utl_destroy_polygon.
GList *polygon(std::vector<Utl_pt_2> pts) {
  GList *p = NULL;
  for (Utl_pt_2 q : pts) p = g_list_append(p, g_memdup2(&q, sizeof q));
  return p;
}

// For results that go through sine, cosine or division: each coordinate may be off by less than
// 1e-12. A NaN fails the comparison and so never matches.
MATCHER_P2(Near, x, y, "") { return std::fabs(arg.x - x) < 1e-12 && std::fabs(arg.y - y) < 1e-12; }
// For results whose arithmetic is exact in doubles, such as halves of small integers.
MATCHER_P2(Exactly, x, y, "") { return arg.x == x && arg.y == y; }

}  // namespace

TEST(Vectors, PointsAndVectorOperations) {
  Utl_pt_2 p = utl_create_pt_2(3, -4);
  EXPECT_EQ(p.x, 3.);
  EXPECT_EQ(p.y, -4.);
  EXPECT_FALSE(utl_cmp_pt_2(p, p, 0));  // strict: eps 0 matches nothing
  EXPECT_TRUE(utl_cmp_pt_2(p, utl_create_pt_2(3.05, -3.95), 0.1));
  // The x difference is exactly 0.5, equal to eps, so the strict comparison rejects it. Above,
  // both differences are about 0.05 and pass under 0.1.
  EXPECT_FALSE(utl_cmp_pt_2(p, utl_create_pt_2(3.5, -4), 0.5));

  // The step from (1, 1) to (4, 5) is (3, 4) with length 5, hence (0.6, 0.8).
  EXPECT_THAT(utl_get_dir_vector(1, 1, 4, 5), Near(0.6, 0.8));
  EXPECT_THAT(utl_get_norm_vector(utl_create_pt_2(2, 0)), Near(0, -1));  // to the right
  EXPECT_THAT(utl_get_norm_vector(utl_create_pt_2(0, 3)), Near(1, 0));
  EXPECT_THAT(utl_get_unit_vector(pi / 2), Near(0, 1));
  EXPECT_EQ(utl_get_vector_angle(utl_create_pt_2(-1, 0)), pi);
  EXPECT_THAT(utl_normalize_vector(p), Near(0.6, -0.8));
  EXPECT_EQ(utl_get_vector_length(p), 5.);
  EXPECT_EQ(utl_dot_vectors(p, utl_create_pt_2(2, 1)), 2.);
  EXPECT_DOUBLE_EQ(utl_get_angle_between_vectors(utl_create_pt_2(1, 0), utl_create_pt_2(0, 2)),
                   pi / 2);
  // (Anti-)parallel vectors whose rounded cosine passes 1 still have an angle.
  for (Utl_pt_2 v : {utl_create_pt_2(3, 7), utl_create_pt_2(0.1, 0.7), utl_create_pt_2(1e-3, 1e5),
                     utl_create_pt_2(-2.2, 0.3)}) {
    // Scaling by 3.3 rounds each coordinate separately, so the cosine can land just beyond 1 or
    // -1, where acos gives NaN. Near those ends an error of 1e-16 in the cosine moves the angle by
    // about 1e-8, which is why the tolerance is only 1e-7.
    Utl_pt_2 w = utl_create_pt_2(v.x * 3.3, v.y * 3.3);
    EXPECT_NEAR(utl_get_angle_between_vectors(v, w), 0, 1e-7);
    EXPECT_NEAR(utl_get_angle_between_vectors(v, utl_create_pt_2(-w.x, -w.y)), pi, 1e-7);
  }
}

// The arc runs counter-clockwise from lo to hi, and both ends are excluded. When lo exceeds hi it
// passes through pi: from 1 to -1 it contains 2 but not 0. Bounds beyond pi work too: 2 * pi - 1
// to 1 is the same arc as -1 to 1.
TEST(Vectors, AngleStrictlyInsideCounterClockwiseArc) {
  struct Case {
    double angle, lo, hi;
    bool inside;
  } cases[] = {
      {0, -1, 1, true},      {1, -1, 1, false},         {-1, -1, 1, false},
      {2, 1, -1, true},      {0, 1, -1, false},         {3.1, 3, -3, true},
      {-3.1, 3, -3, true},   {0, 3, -3, false},         {0, 2 * pi - 1, 1, true},
      {2 * pi, -1, 1, false},  // the angle itself is not reduced
  };
  for (const Case &c : cases)
    EXPECT_EQ(is_between_angles(c.angle, c.lo, c.hi), c.inside)
        << c.angle << " in (" << c.lo << ", " << c.hi << ")";
}

TEST(Polygons, RectangleAndGridCellPolygons) {
  // The arguments are centre x, centre y, width and height, so the corners lie 1 and 2 away from
  // the origin. The order is counter-clockwise from the lower left, which the crossing tests
  // depend on.
  GList *r = utl_get_rectangle_polygon(0, 0, 2, 4);
  EXPECT_THAT(points(r), ::testing::ElementsAre(Exactly(-1, -2), Exactly(1, -2), Exactly(1, 2),
                                                Exactly(-1, 2)));
  utl_destroy_polygon(r);
  utl_destroy_polygon(NULL);

  Utl_grid *g = utl_grid_malloc(3, 4, 8);
  utl_grid_set_x_lin(g, 0, 10);
  utl_grid_set_y_lin(g, 0, 1);
  // After this, index (0, 0) means the second row and third column, the coordinates 10 and 2. The
  // cell reaches halfway to its neighbours: 5 to 15 and 1.5 to 2.5.
  utl_grid_reindex(g, -1, -2);
  GList *cell = utl_get_polygon_from_grid(g, 0, 0);  // row coordinate 10, column coordinate 2
  EXPECT_THAT(points(cell), ::testing::ElementsAre(Exactly(5, 1.5), Exactly(5, 2.5),
                                                   Exactly(15, 2.5), Exactly(15, 1.5)));
  utl_destroy_polygon(cell);
  // A border cell lacks a neighbour to measure the halfway point from, so the call reports it on
  // stderr and returns NULL. With three rows starting at -1, row 1 is the last.
  CaptureStderr();
  EXPECT_EQ(utl_get_polygon_from_grid(g, 1, 0), nullptr);   // last row
  EXPECT_EQ(utl_get_polygon_from_grid(g, 0, -2), nullptr);  // first column
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("(cell has a neighbour on every side)"));
  utl_grid_destroy(g, TRUE);
}

// Flag bit 1 selects entries and bit 2 exits, so 3 asks for both and 0 for none. ElementsAre
// checks the order as well: the crossing nearer to the start of the ray comes first.
TEST(PolygonCrossings, EntriesAndExitsOfARectangle) {
  GList *r = utl_get_rectangle_polygon(5, 0, 2, 2);
  EXPECT_THAT(crossings(r, 1, 0, 0, 0), ::testing::ElementsAre(Exactly(4, 0)));
  EXPECT_THAT(crossings(r, 2, 0, 0, 0), ::testing::ElementsAre(Exactly(6, 0)));
  EXPECT_THAT(crossings(r, 3, 0, 0, 0), ::testing::ElementsAre(Exactly(4, 0), Exactly(6, 0)));
  EXPECT_TRUE(crossings(r, 0, 0, 0, 0).empty());
  EXPECT_TRUE(crossings(r, 3, 0, 0, pi).empty());       // pointing away
  EXPECT_TRUE(crossings(r, 3, 0, 0, pi / 2).empty());   // passing by
  // The slope is 0.1: the ray enters the left side at 0.5 + 4 * 0.1 = 0.9 and leaves through the
  // top, y = 1, at x = 5.
  EXPECT_THAT(crossings(r, 3, 0, 0.5, atan2(0.5, 5)),   // a slanted ray
              ::testing::ElementsAre(Near(4, 0.9), Near(5, 1)));
  EXPECT_EQ(utl_find_polygon_crossings(NULL, 3, 0, 0, 0), nullptr);

  // Clockwise, the same edges are seen from the other side.
  GList *cw = polygon({{4, -1}, {4, 1}, {6, 1}, {6, -1}});
  // The direction of an edge, not the order of the hits, decides what counts as an entry, so the
  // far side at x = 6 is reported here.
  EXPECT_THAT(crossings(cw, 1, 0, 0, 0), ::testing::ElementsAre(Exactly(6, 0)));
  EXPECT_THAT(crossings(cw, 2, 0, 0, 0), ::testing::ElementsAre(Exactly(4, 0)));
  utl_destroy_polygon(cw);
  utl_destroy_polygon(r);
}

// The cosine of pi / 2 is about 6e-17 in doubles rather than 0, so these rays are not perfectly
// vertical and the results are compared with Near.
TEST(PolygonCrossings, VerticalRays) {
  GList *above = utl_get_rectangle_polygon(0, 5, 2, 2);
  GList *below = utl_get_rectangle_polygon(0.25, -5, 2, 2);
  EXPECT_THAT(crossings(above, 3, 0, 0, pi / 2), ::testing::ElementsAre(Near(0, 4), Near(0, 6)));
  EXPECT_THAT(crossings(above, 2, 0, 0, 1.5707963267948966), ::testing::ElementsAre(Near(0, 6)));
  EXPECT_TRUE(crossings(above, 3, 0, 0, -pi / 2).empty());
  EXPECT_THAT(crossings(below, 3, 0.25, 0, -pi / 2),
              ::testing::ElementsAre(Near(0.25, -4), Near(0.25, -6)));
  // From inside, straight up: the one exit.
  EXPECT_THAT(crossings(above, 3, 0.5, 5, pi / 2), ::testing::ElementsAre(Near(0.5, 6)));
  utl_destroy_polygon(above);
  utl_destroy_polygon(below);
}

// A corner belongs to two edges, so a careless count would report it twice or not at all. Passing
// through must count once and grazing an even number of times.
TEST(PolygonCrossings, RaysThroughVertices) {
  GList *diamond = polygon({{1, 0}, {0, 1}, {-1, 0}, {0, -1}});  // counter-clockwise
  // From inside through each corner: exactly one exit, at the corner.
  EXPECT_THAT(crossings(diamond, 3, 0, 0, 0), ::testing::ElementsAre(Exactly(1, 0)));
  EXPECT_THAT(crossings(diamond, 2, 0, 0, pi / 2), ::testing::ElementsAre(Near(0, 1)));
  EXPECT_THAT(crossings(diamond, 2, 0, 0, pi), ::testing::ElementsAre(Near(-1, 0)));
  EXPECT_THAT(crossings(diamond, 2, 0, 0, -pi / 2), ::testing::ElementsAre(Near(0, -1)));
  // In through one corner and out through the opposite one.
  EXPECT_THAT(crossings(diamond, 1, -2, 0, 0), ::testing::ElementsAre(Exactly(-1, 0)));
  EXPECT_THAT(crossings(diamond, 2, -2, 0, 0), ::testing::ElementsAre(Exactly(1, 0)));
  // Grazing a corner from outside crosses an even number of times: not at
  // all, or in and out at the corner.
  EXPECT_TRUE(crossings(diamond, 3, -2, 1, 0).empty());
  // The ray past the top corner gives nothing, while this one past the bottom corner gives the
  // same point once as entry and once as exit. Both outcomes are pinned.
  EXPECT_THAT(crossings(diamond, 1, -2, -1, 0), ::testing::ElementsAre(Exactly(0, -1)));
  EXPECT_THAT(crossings(diamond, 2, -2, -1, 0), ::testing::ElementsAre(Exactly(0, -1)));
  utl_destroy_polygon(diamond);

  // A river leaving its cell: from the centre of a cell, every direction
  // finds exactly one exit on the cell's edge, the corners included.
  GList *cell = utl_get_rectangle_polygon(0.5, 0.5, 1, 1);
  // 33 directions in steps of pi / 16, with -pi and pi both included; k = -12, -4, 4 and 12 aim at
  // the corners.
  for (int k = -16; k <= 16; ++k) {
    const double angle = k * pi / 16;
    std::vector<Utl_pt_2> out = crossings(cell, 2, 0.5, 0.5, angle);
    // Must be an ASSERT, since out[0] is read below.
    ASSERT_EQ(out.size(), 1u) << "angle " << angle;
    EXPECT_TRUE(crossings(cell, 1, 0.5, 0.5, angle).empty());
    const double dx = out[0].x - 0.5, dy = out[0].y - 0.5;
    // The larger of the two offsets is 0.5 exactly when the point lies on the outline of the unit
    // cell, whichever side was hit.
    EXPECT_NEAR(std::max(std::fabs(dx), std::fabs(dy)), 0.5, 1e-12) << "angle " << angle;
    // At k = -16 the expected value is -pi, so dy has to come out negative: an offset of exactly
    // +0 would yield +pi and miss by 2 * pi.
    EXPECT_NEAR(std::atan2(dy, dx), std::atan2(std::sin(angle), std::cos(angle)), 1e-12);
  }
  // From the diagonal neighbour's centre through both corners of the cell.
  EXPECT_THAT(crossings(cell, 1, -0.5, -0.5, pi / 4), ::testing::ElementsAre(Near(0, 0)));
  EXPECT_THAT(crossings(cell, 2, -0.5, -0.5, pi / 4), ::testing::ElementsAre(Near(1, 1)));
  utl_destroy_polygon(cell);
}

TEST(PolygonInside, EitherWindingConvexAndConcave) {
  struct Case {
    double x, y;
    bool inside;
  };
  // (-3, 1) and (2, -1) are level with the top and bottom edges, where a test that counts edge
  // crossings is easily misled. No case lies on the outline itself.
  const std::vector<Case> square_cases = {
      {0, 0, true},   {0.9, -0.9, true}, {3, 0, false}, {-3, 0, false}, {0, 3, false},
      {0, -3, false}, {3, 3, false},     {-3, 1, false}, {2, -1, false},
  };
  GList *ccw = utl_get_rectangle_polygon(0, 0, 2, 2);
  GList *cw = polygon({{-1, -1}, {-1, 1}, {1, 1}, {1, -1}});
  // The doubled corner makes an edge of zero length, which must not change the answer.
  GList *repeated = polygon({{-1, -1}, {1, -1}, {1, -1}, {1, 1}, {-1, 1}});
  for (GList *p : {ccw, cw, repeated})
    for (const Case &c : square_cases)
      EXPECT_EQ(is_inside_area(p, c.x, c.y), c.inside) << c.x << ", " << c.y;

  // An L: the notch at the upper right is outside.
  GList *ell = polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
  // g_list_reverse relinks the nodes and returns the new head, so this list owns its points
  // separately from ell.
  GList *ell_cw = g_list_reverse(polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
  // (0.5, 1) is level with the inner edge of the notch but still inside; (1.5, 1.25) sits within
  // the notch.
  const std::vector<Case> ell_cases = {
      {0.5, 0.5, true},  {1.5, 0.5, true}, {0.5, 1.5, true}, {1.5, 1.5, false},
      {0.5, 1, true},    {1.5, 1.25, false}, {3, 0.5, false}, {-1, 1, false},
  };
  for (GList *p : {ell, ell_cw})
    for (const Case &c : ell_cases)
      EXPECT_EQ(is_inside_area(p, c.x, c.y), c.inside) << c.x << ", " << c.y;
  // No polygon means no limit: the point counts as inside.
  EXPECT_TRUE(is_inside_area(NULL, 100, 100));
  for (GList *p : {ccw, cw, repeated, ell, ell_cw}) utl_destroy_polygon(p);
}

TEST(PosVec, ForwardDifferenceDerivative) {
  Pos_vec *v = createPosVec(3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->size, 3);
  EXPECT_EQ(v->x[2], 0.);
  const double x[] = {0, 1, 2}, y[] = {0, 1, 4};
  std::copy(x, x + 3, v->x);
  std::copy(y, y + 3, v->y);
  double *d = derivative(v);
  // The slopes are (1 - 0) / 1 = 1 and (4 - 1) / 1 = 3. The last point has no successor and
  // repeats the slope before it.
  EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{1, 3, 3}));
  g_free(d);
  destroyPosVec(v);

  // A single point has no neighbour to form a difference with, so the result is one zero rather
  // than NULL.
  v = createPosVec(1);
  d = derivative(v);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[0], 0.);
  g_free(d);
  destroyPosVec(v);

  // Size 0 is a valid vector without a derivative, whereas a negative size yields no vector at
  // all.
  v = createPosVec(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(derivative(v), nullptr);
  destroyPosVec(v);
  EXPECT_EQ(createPosVec(-1), nullptr);
  EXPECT_EQ(derivative(NULL), nullptr);
  destroyPosVec(NULL);
}
