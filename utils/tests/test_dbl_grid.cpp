#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "utils.h"
#include "utl_guard.h"

using ::testing::HasSubstr;

namespace {

using Vec = std::vector<double>;

// A double grid of n_x rows holding the values row after row, with the
// given lower bounds.
Utl_dbl_grid *make_grid(gint64 n_x, gint64 n_y, const Vec &values, gint64 low_x = 0,
                        gint64 low_y = 0) {
  Utl_dbl_grid *g = utl_grid_malloc(n_x, n_y, sizeof(double));
  std::copy(values.begin(), values.end(), utl_dbl_grid_data_start(g));
  utl_grid_reindex(g, low_x, low_y);
  return g;
}

Vec values(const Utl_dbl_grid *g) {
  const double *p = utl_dbl_grid_data_start(g);
  return p ? Vec(p, p + g->n_x * g->n_y) : Vec();
}

void free_grid(Utl_grid *g) { utl_grid_destroy(g, TRUE); }
using Grid_ptr = Utl_owned<Utl_grid, free_grid>;

std::string capture_stderr_of(const std::function<void()> &f) {
  ::testing::internal::CaptureStderr();
  f();
  return ::testing::internal::GetCapturedStderr();
}

// The bytes of a record {bytes, count, values...} in host order.
std::string record(gint32 bytes, gint32 count, const Vec &v) {
  std::string s(reinterpret_cast<const char *>(&bytes), 4);
  s.append(reinterpret_cast<const char *>(&count), 4);
  s.append(reinterpret_cast<const char *>(v.data()), v.size() * 8);
  return s;
}

std::string written(const Utl_dbl_grid *g, gint *n_bytes) {
  FILE *fp = tmpfile();
  *n_bytes = utl_dbl_grid_write(fp, g);
  const long size = ftell(fp);
  rewind(fp);
  std::string s((size_t)size, '\0');
  if (size > 0 && fread(&s[0], 1, (size_t)size, fp) != (size_t)size) s.clear();
  fclose(fp);
  return s;
}

}  // namespace

// ---- Writing ----

TEST(DblGridWrite, RunsAndLiterals) {
  const double nan = utl_nan();
  struct Case {
    Vec v;
    std::string want;
  } cases[] = {
      {{1, 1, 1, 2, 3}, record(8, 3, {1}) + record(16, 1, {2, 3})},
      {{1, 2, 2}, record(8, 1, {1}) + record(8, 2, {2})},
      {{5, 5, nan}, record(8, 2, {5}) + record(8, 1, {nan})},
      {{nan, nan, 4}, record(24, 1, {nan, nan, 4})},
  };
  for (const Case &c : cases) {
    Grid_ptr g(make_grid(1, (gint64)c.v.size(), c.v));
    gint n = 0;
    EXPECT_EQ(written(g.get(), &n), c.want);
    EXPECT_EQ(n, (gint)c.want.size());
  }
  // The block is written whatever the shape: a 2 by 2 grid of one value is
  // one run.
  Grid_ptr square(make_grid(2, 2, {7, 7, 7, 7}, -3, 4));
  gint n = 0;
  EXPECT_EQ(written(square.get(), &n), record(8, 4, {7}));
  Grid_ptr empty(utl_grid_malloc(0, 3, 8));
  EXPECT_EQ(written(empty.get(), &n), "");
  EXPECT_EQ(n, 0);
}

// ---- Arithmetic and sums ----

TEST(DblGridArithmetic, AddSubtractScaleSet) {
  // Lower bounds do not matter: the blocks are combined element by element.
  Grid_ptr a(make_grid(2, 2, {1, 2, 3, 4}, 5, 5));
  Grid_ptr b(make_grid(2, 2, {10, 20, 30, 40}));
  EXPECT_EQ(utl_dbl_grid_add(a.get(), b.get()), a.get());
  EXPECT_EQ(values(a.get()), (Vec{11, 22, 33, 44}));
  utl_dbl_grid_subtract(a.get(), b.get());
  utl_dbl_grid_subtract(a.get(), b.get());
  EXPECT_EQ(values(a.get()), (Vec{-9, -18, -27, -36}));
  EXPECT_EQ(utl_dbl_grid_add(a.get(), NULL), a.get());
  EXPECT_EQ(utl_dbl_grid_scalar_mult(a.get(), -0.5), a.get());
  EXPECT_EQ(values(a.get()), (Vec{4.5, 9, 13.5, 18}));

  Grid_ptr wide(make_grid(1, 4, {1, 1, 1, 1}));
  EXPECT_THAT(capture_stderr_of([&] { utl_dbl_grid_add(a.get(), wide.get()); }),
              HasSubstr("requirement failed : (utl_grid_is_compatible(g_1, g_2))"));
  EXPECT_EQ(values(a.get()), (Vec{4.5, 9, 13.5, 18}));
  EXPECT_THAT(capture_stderr_of([&] { EXPECT_EQ(utl_dbl_grid_add(NULL, b.get()), nullptr); }),
              HasSubstr("(g_1)"));
  EXPECT_THAT(capture_stderr_of([&] { EXPECT_EQ(utl_dbl_grid_scalar_mult(NULL, 2), nullptr); }),
              HasSubstr("(g)"));

  EXPECT_EQ(utl_dbl_grid_set(a.get(), 3.5), a.get());
  EXPECT_EQ(values(a.get()), Vec(4, 3.5));
  EXPECT_EQ(utl_dbl_grid_set(NULL, 1), nullptr);

  g_random_set_seed(17);
  Grid_ptr r(utl_grid_malloc(10, 10, 8));
  EXPECT_EQ(utl_dbl_grid_randomize(r.get()), r.get());
  double sum = 0;
  for (double v : values(r.get())) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 1);
    sum += v;
  }
  EXPECT_NEAR(sum / 100, 0.5, 0.1);
  EXPECT_EQ(utl_dbl_grid_randomize(NULL), nullptr);
}

TEST(DblGridArithmetic, SumsPassOverBadValues) {
  const double nan = utl_nan();
  Grid_ptr g(make_grid(1, 3, {1, nan, 2}));
  EXPECT_EQ(utl_dbl_grid_sum(g.get()), 3);
  EXPECT_TRUE(std::isnan(utl_dbl_grid_sum_bad_val(g.get(), -999)));
  Grid_ptr h(make_grid(1, 4, {1, -999, 2, -999 * (1 + 1e-14)}));
  EXPECT_EQ(utl_dbl_grid_sum_bad_val(h.get(), -999), 3);
  Grid_ptr empty(utl_grid_malloc(3, 0, 8));
  EXPECT_EQ(utl_dbl_grid_sum(empty.get()), 0);
  EXPECT_THAT(capture_stderr_of([] { EXPECT_EQ(utl_dbl_grid_sum(NULL), 0); }),
              HasSubstr("(g)"));
}

// ---- Rotation ----

TEST(DblGridRotate, HalfTurnAboutTheCentre) {
  Grid_ptr g(make_grid(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
  double lost = -1;
  EXPECT_EQ(utl_dbl_grid_rotate(g.get(), G_PI, 1, 1, &lost), g.get());
  EXPECT_EQ(values(g.get()), (Vec{9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(lost, 0);

  // A quarter turn maps (i, j) - c to (-(j - c_j), i - c_i) about the
  // centre; in absolute indices of a grid with lower bounds (10, -2).
  Grid_ptr q(make_grid(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, -2));
  utl_dbl_grid_rotate(q.get(), G_PI / 2, 11, -1, NULL);
  EXPECT_EQ(values(q.get()), (Vec{3, 6, 9, 2, 5, 8, 1, 4, 7}));
}

TEST(DblGridRotate, LostTinyAndZeroAngle) {
  // About the corner (0, 0) a quarter turn sends (0, 1) to (-1, 0), off
  // the grid, and (1, 0) to (0, 1).
  Grid_ptr g(make_grid(2, 2, {4, 2, 3, 1e-13}));
  double lost = 0;
  utl_dbl_grid_rotate(g.get(), G_PI / 2, 0, 0, &lost);
  EXPECT_EQ(values(g.get()), (Vec{4, 3, 0, 0}));
  EXPECT_EQ(lost, 2);  // the tiny value vanished without being counted

  Grid_ptr same(make_grid(2, 2, {1, 2, 3, 4}));
  lost = 5;
  utl_dbl_grid_rotate(same.get(), 0, 0, 0, &lost);
  EXPECT_EQ(values(same.get()), (Vec{1, 2, 3, 4}));
  EXPECT_EQ(lost, 0);
  lost = 5;
  EXPECT_EQ(utl_dbl_grid_rotate(NULL, 1, 0, 0, &lost), nullptr);
  EXPECT_EQ(lost, 0);

  // Turned by half a radian about the centre, (0, 0) and (1, 0) both land
  // on (1, 0) and add up.
  Grid_ptr two(make_grid(3, 3, {1, 0, 0, 2, 0, 0, 0, 0, 0}));
  utl_dbl_grid_rotate(two.get(), 0.5, 1, 1, &lost);
  EXPECT_EQ(values(two.get()), (Vec{0, 0, 0, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(lost, 0);
}

// ---- Remeshing ----

namespace {

// 10 x + y + x y: reproduced exactly by bilinear interpolation.
double bilinear(double x, double y) { return 10 * x + y + x * y; }

Utl_dbl_grid *bilinear_grid(gint64 n_x, gint64 n_y, gint64 low_x, gint64 low_y) {
  Vec v;
  for (gint64 i = 0; i < n_x; ++i)
    for (gint64 j = 0; j < n_y; ++j) v.push_back(bilinear((double)i, (double)j));
  return make_grid(n_x, n_y, v, low_x, low_y);
}

}  // namespace

TEST(DblGridRemesh, ThreeByThreeToFiveByFive) {
  Grid_ptr g(bilinear_grid(3, 3, 0, 0));
  Grid_ptr r(utl_dbl_grid_remesh(g.get(), 5, 5));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->n_x, 5);
  EXPECT_EQ(r->n_y, 5);
  const Vec pos = {0, 0.5, 1, 1.5, 2};
  EXPECT_EQ(Vec(utl_grid_x_start(r.get()), utl_grid_x_start(r.get()) + 5), pos);
  EXPECT_EQ(Vec(utl_grid_y_start(r.get()), utl_grid_y_start(r.get()) + 5), pos);
  for (int p = 0; p < 5; ++p)
    for (int q = 0; q < 5; ++q)
      EXPECT_NEAR(utl_dbl_grid_val(r.get(), p, q), bilinear(pos[p], pos[q]), 1e-12);

  // Reduced, with lower bounds: positions and bounds follow the source.
  Grid_ptr b(bilinear_grid(5, 3, 2, -1));
  Grid_ptr s(utl_dbl_grid_reduce(b.get(), 3, 2));
  EXPECT_EQ(s->low_x, 2);
  EXPECT_EQ(s->low_y, -1);
  EXPECT_EQ(Vec(utl_grid_x_start(s.get()), utl_grid_x_start(s.get()) + 3), (Vec{2, 4, 6}));
  EXPECT_EQ(Vec(utl_grid_y_start(s.get()), utl_grid_y_start(s.get()) + 2), (Vec{-1, 1}));
  // Absolute (3, 0) is the second new row and column, at source offsets
  // (2, 2).
  EXPECT_NEAR(utl_dbl_grid_val(s.get(), 3, 0), bilinear(2, 2), 1e-12);
  EXPECT_NEAR(utl_dbl_grid_val(s.get(), 4, -1), bilinear(4, 0), 1e-12);
}

TEST(DblGridRemesh, SameSizeOneRowAndBadSizes) {
  Grid_ptr g(bilinear_grid(3, 4, 1, 1));
  utl_grid_set_x_lin(g.get(), 100, 5);
  Grid_ptr copy(utl_dbl_grid_remesh(g.get(), 3, 4));
  EXPECT_TRUE(utl_grid_cmp(copy.get(), g.get()));
  EXPECT_EQ(copy->low_x, 1);

  // One row from three: the first source row.
  Grid_ptr one(utl_dbl_grid_remesh(g.get(), 1, 4));
  ASSERT_NE(one, nullptr);
  for (int j = 0; j < 4; ++j)
    EXPECT_DOUBLE_EQ(utl_dbl_grid_val(one.get(), 1, 1 + j), bilinear(0, j));
  // One row to three: every row samples it.
  Grid_ptr row(bilinear_grid(1, 2, 0, 0));
  Grid_ptr tall(utl_dbl_grid_remesh(row.get(), 3, 2));
  EXPECT_EQ(values(tall.get()), (Vec{0, 1, 0, 1, 0, 1}));

  EXPECT_THAT(capture_stderr_of([&] { EXPECT_EQ(utl_dbl_grid_remesh(g.get(), -1, 4), nullptr); }),
              HasSubstr("(new_grid)"));
  EXPECT_THAT(capture_stderr_of([] { EXPECT_EQ(utl_dbl_grid_remesh(NULL, 1, 1), nullptr); }),
              HasSubstr("(g)"));
  std::string err = capture_stderr_of([&] { Grid_ptr e(utl_dbl_grid_reduce(g.get(), 4, 5)); });
  EXPECT_THAT(err, HasSubstr("(new_n_x <= g->n_x)"));
  EXPECT_THAT(err, HasSubstr("(new_n_y <= g->n_y)"));
  err = capture_stderr_of([&] {
    Grid_ptr e(utl_dbl_grid_expand(g.get(), 2, 2));
    EXPECT_EQ(e->n_x, 2);  // the failed requirement still remeshes
  });
  EXPECT_THAT(err, HasSubstr("(new_n_x >= g->n_x)"));
  EXPECT_THAT(err, HasSubstr("(new_n_y >= g->n_y)"));
}

TEST(DblGridRemesh, LastNodeStaysInsideWhenRoundingOvershoots) {
  // 3 / 187 * 187 rounds above 3: the last node is pulled inside, so it
  // gets a value, also for negative positions where a factor below one
  // moves it the wrong way.
  for (gint64 low : {0, -5}) {
    Grid_ptr g(make_grid(4, 1, {1, 2, 3, 4}, low, 0));
    Grid_ptr r(utl_dbl_grid_expand(g.get(), 188, 1));
    const double last = utl_dbl_grid_val(r.get(), low + 187, 0);
    EXPECT_FALSE(std::isnan(last)) << low;
    EXPECT_NEAR(last, 4, 1e-5);
    EXPECT_LE(utl_grid_x_start(r.get())[187], (double)(low + 3));
  }
}

// ---- Interpolation and rebinning onto another grid ----

TEST(DblGridInterpolate, AlongRowsThenColumns) {
  Grid_ptr src(bilinear_grid(3, 3, 0, 0));
  utl_grid_set_x_lin(src.get(), 0, 1);
  utl_grid_set_y_lin(src.get(), 0, 10);  // column j sits at 10 j
  Grid_ptr dest(utl_grid_malloc(2, 3, 8));
  utl_grid_reindex(dest.get(), -4, 7);
  double *x = utl_grid_x_start(dest.get()), *y = utl_grid_y_start(dest.get());
  x[0] = 0.5;
  x[1] = 2;
  y[0] = 5;
  y[1] = 20;
  y[2] = 25;  // beyond the source
  EXPECT_EQ(interpolate_2_bad_val(src.get(), dest.get(), -1), dest.get());
  EXPECT_EQ(values(dest.get()), (Vec{bilinear(0.5, 0.5), bilinear(0.5, 2), -1, bilinear(2, 0.5),
                                     bilinear(2, 2), -1}));
  EXPECT_EQ(dest->low_x, -4);
  EXPECT_EQ(dest->low_y, 7);
  interpolate_2(src.get(), dest.get());
  EXPECT_TRUE(std::isnan(values(dest.get())[2]));
  EXPECT_EQ(interpolate_2(NULL, dest.get()), dest.get());
}

TEST(DblGridRebin, AveragesBlocksOfCells) {
  // Source cells of unit size at 0..3 in both directions; destination
  // cells of two at 0.5 and 2.5 each hold the mean of a 2 by 2 block.
  Vec v(16);
  for (int k = 0; k < 16; ++k) v[k] = k;
  Grid_ptr src(make_grid(4, 4, v, 3, 3));
  utl_grid_set_x_lin(src.get(), 0, 1);
  utl_grid_set_y_lin(src.get(), 0, 1);
  Grid_ptr dest(utl_grid_malloc(3, 2, 8));
  utl_grid_set_x_lin(dest.get(), 0.5, 2);  // the third row lies beyond
  utl_grid_set_y_lin(dest.get(), 0.5, 2);
  EXPECT_EQ(utl_dbl_grid_rebin_bad_val(src.get(), dest.get(), -9), dest.get());
  EXPECT_EQ(values(dest.get()), (Vec{2.5, 4.5, 10.5, 12.5, -9, -9}));
  EXPECT_EQ(src->low_x, 3);

  // The total over cell areas is kept when the destination tiles the
  // source.
  dest.reset(utl_grid_malloc(2, 2, 8));
  utl_grid_set_x_lin(dest.get(), 0.5, 2);
  utl_grid_set_y_lin(dest.get(), 0.5, 2);
  utl_dbl_grid_rebin(src.get(), dest.get());
  EXPECT_DOUBLE_EQ(utl_dbl_grid_sum(dest.get()) * 4, utl_dbl_grid_sum(src.get()));

  const std::string err = capture_stderr_of(
      [&] { EXPECT_EQ(utl_dbl_grid_rebin(NULL, dest.get()), dest.get()); });
  EXPECT_THAT(err, HasSubstr("(source)"));
  EXPECT_THAT(capture_stderr_of([&] { EXPECT_EQ(utl_dbl_grid_rebin(src.get(), NULL), nullptr); }),
              HasSubstr("(dest)"));
}

// ---- Sub-grids and differences ----

TEST(GridSub, ClipsToTheGrid) {
  Vec v(20);
  for (int k = 0; k < 20; ++k) v[k] = k;
  Grid_ptr g(make_grid(4, 5, v, 1, 2));  // rows 1..4, columns 2..6
  utl_grid_set_x_lin(g.get(), 100, 1);
  utl_grid_set_y_lin(g.get(), 200, 1);

  Grid_ptr inside(utl_grid_sub(g.get(), 2, 3, 2, 3));
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->low_x, 0);
  EXPECT_EQ(inside->low_y, 0);
  EXPECT_EQ(values(inside.get()), (Vec{6, 7, 8, 11, 12, 13}));
  EXPECT_EQ(utl_grid_x_start(inside.get())[0], 101);
  EXPECT_EQ(utl_grid_y_start(inside.get())[2], 203);

  // Starting below the first row and column: kept from the first ones.
  Grid_ptr low(utl_grid_malloc(0, 0, 8));
  low.reset(utl_grid_sub(g.get(), -1, 0, 4, 4));
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->n_x, 2);  // rows 1 and 2 of the requested -1 .. 2
  EXPECT_EQ(low->n_y, 2);  // columns 2 and 3 of 0 .. 3
  EXPECT_EQ(values(low.get()), (Vec{0, 1, 5, 6}));
  EXPECT_EQ(utl_grid_x_start(low.get())[0], 100);

  // Reaching past the last row and column: cut there.
  Grid_ptr high(utl_grid_sub(g.get(), 4, 5, 10, 10));
  EXPECT_EQ(values(high.get()), (Vec{18, 19}));

  EXPECT_EQ(utl_grid_sub(g.get(), 5, 2, 2, 2), nullptr);
  EXPECT_EQ(utl_grid_sub(g.get(), -5, 2, 3, 2), nullptr);
  EXPECT_EQ(utl_grid_sub(g.get(), 1, 2, 0, 2), nullptr);
  EXPECT_THAT(capture_stderr_of([] { EXPECT_EQ(utl_grid_sub(NULL, 0, 0, 1, 1), nullptr); }),
              HasSubstr("(g)"));

  // Any element size.
  Grid_ptr ints(utl_grid_malloc(2, 3, sizeof(gint32)));
  for (int k = 0; k < 6; ++k) static_cast<gint32 *>(utl_grid_data_start(ints.get()))[k] = k;
  Grid_ptr sub(utl_grid_sub(ints.get(), 1, 1, 1, 2));
  EXPECT_EQ(sub->el_size, 4);
  EXPECT_EQ(utl_int_grid_val(sub.get(), 0, 1), 5);
}

TEST(DblGridDiff, RowsAndColumns) {
  // Rows hold squares of j, columns squares of i times 10.
  Vec v;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 5; ++j) v.push_back(10. * i * i + j * j);
  Grid_ptr g(make_grid(4, 5, v, 2, 2));
  Grid_ptr rows(utl_dbl_grid_diff(g.get(), 1, 0));
  Grid_ptr cols(utl_dbl_grid_diff(g.get(), 2, 1));
  const Vec r = values(rows.get());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(Vec(r.begin() + 5 * i, r.begin() + 5 * i + 5), (Vec{1, 3, 5, 7, 7}));
  EXPECT_EQ(values(cols.get()), Vec(20, 20.));
  EXPECT_EQ(rows->low_x, 2);
  EXPECT_EQ(values(g.get()), v);  // the source is untouched
  EXPECT_EQ(utl_dbl_grid_diff(NULL, 1, 0), nullptr);
}

// ---- Iteration and the Monte Carlo fill ----

TEST(GridForeach, VisitsEveryElementInBlockOrder) {
  Grid_ptr g(utl_grid_malloc(2, 3, sizeof(gint32)));
  utl_grid_reindex(g.get(), -1, -1);
  int next = 0;
  utl_grid_foreach(
      g.get(), [](gpointer el, gpointer data) { *(gint32 *)el = (*(int *)data)++; }, &next);
  EXPECT_EQ(next, 6);
  EXPECT_EQ(utl_int_grid_val(g.get(), 0, 1), 5);
  utl_grid_foreach(NULL, [](gpointer, gpointer) { FAIL(); }, NULL);
  utl_grid_foreach(g.get(), NULL, NULL);
}

TEST(DblGridPopulate, SharesOfCellAreas) {
  g_random_set_seed(4);
  Grid_ptr all(utl_grid_malloc(4, 5, 8));
  utl_grid_reindex(all.get(), -2, 3);
  utl_dbl_grid_populate(
      all.get(), [](double, double, gpointer) -> gboolean { return TRUE; }, NULL);
  for (double v : values(all.get())) {
    EXPECT_NEAR(v, 1, 0.06);
    // A whole number of hits times 20 / 100000.
    EXPECT_NEAR(v / 2e-4 - std::round(v / 2e-4), 0, 1e-6);
  }
  EXPECT_NEAR(utl_dbl_grid_sum(all.get()), 20, 1e-9);

  // The half-plane u < -1 covers the first row; the grid is not cleared.
  Grid_ptr half(make_grid(2, 2, {5, 5, 5, 5}, -2, 0));
  utl_dbl_grid_populate(
      half.get(), [](double u, double, gpointer) -> gboolean { return u < -1; }, NULL);
  const Vec h = values(half.get());
  EXPECT_NEAR(h[0], 5 * 4e-5 + 1, 0.03);
  EXPECT_NEAR(h[1], 5 * 4e-5 + 1, 0.03);
  EXPECT_DOUBLE_EQ(h[2], 5 * 4e-5);
  EXPECT_DOUBLE_EQ(h[3], 5 * 4e-5);
}

// ---- Paths ----

TEST(GridPath, LengthAndSameness) {
  const gint64 a[] = {5, 7, -1}, b[] = {5, 7, -3}, c[] = {5, 8, -1}, d[] = {5, -1};
  EXPECT_EQ(utl_grid_path_len(a), 2);
  EXPECT_EQ(utl_grid_path_len(NULL), 0);
  EXPECT_EQ(utl_grid_path_len(d + 1), 0);
  EXPECT_TRUE(utl_grid_path_is_same(a, b));
  EXPECT_TRUE(utl_grid_path_is_same(a, a));
  EXPECT_TRUE(utl_grid_path_is_same(NULL, NULL));
  EXPECT_FALSE(utl_grid_path_is_same(a, c));
  EXPECT_FALSE(utl_grid_path_is_same(a, d));
  EXPECT_FALSE(utl_grid_path_is_same(a, NULL));
}

TEST(GridPath, LineIds) {
  Grid_ptr g(utl_grid_malloc(10, 10, 8));
  struct Case {
    gint i_0, j_0, i_1, j_1;
    std::vector<gint64> want;
  } cases[] = {
      {0, 0, 0, 3, {0, 1, 2, 3, -1}},
      {3, 2, 1, 2, {32, 22, 12, -1}},
      {0, 0, 2, 2, {0, 10, 11, 21, 22, -1}},      // through corners: i first
      {0, 0, 1, 3, {0, 1, 11, 12, 13, -1}},       // j = 3 i
      {4, 4, 2, 5, {44, 34, 35, 25, -1}},
  };
  for (const Case &c : cases) {
    gint64 *path = utl_dbl_grid_line_ids(g.get(), c.i_0, c.j_0, c.i_1, c.j_1);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::vector<gint64>(path, path + c.want.size()), c.want);
    g_free(path);
  }
  EXPECT_EQ(utl_dbl_grid_line_ids(g.get(), 2, 2, 2, 2), nullptr);
  EXPECT_EQ(utl_dbl_grid_line_ids(NULL, 0, 0, 1, 1), nullptr);
}

// ---- Threshold searches ----

TEST(DblGridThreshold, RowsColumnsAndBoxes) {
  // Values above 1 at rows 1, 2 and columns 2, 3 (counted from 0) of a 4 by
  // 5 grid with lower bounds (10, 20).
  Vec v(20, 0.);
  v[1 * 5 + 2] = 2;
  v[2 * 5 + 3] = 3;
  v[3 * 5 + 0] = 1;  // not above 1
  Grid_ptr g(make_grid(4, 5, v, 10, 20));
  EXPECT_EQ(utl_dbl_grid_first_row_gt(g.get(), 1), 1);
  EXPECT_EQ(utl_dbl_grid_last_row_gt(g.get(), 1), 2);
  EXPECT_EQ(utl_dbl_grid_first_col_gt(g.get(), 1), 2);
  EXPECT_EQ(utl_dbl_grid_last_col_gt(g.get(), 1), 3);
  EXPECT_TRUE(utl_dbl_grid_row_is_gt(g.get(), 11, 1));  // absolute row
  EXPECT_FALSE(utl_dbl_grid_row_is_gt(g.get(), 1, 1));
  EXPECT_TRUE(utl_dbl_grid_col_is_gt(g.get(), 2, 1));   // counted from 0
  EXPECT_FALSE(utl_dbl_grid_col_is_gt(g.get(), 22, 1));

  gint32 *box = utl_dbl_grid_crop_box_gt(g.get(), 1);
  EXPECT_EQ(std::vector<gint32>(box, box + 4), (std::vector<gint32>{1, 2, 1, 1}));
  g_free(box);
  Grid_ptr trimmed(utl_dbl_grid_trim_gt(g.get(), 1));
  ASSERT_NE(trimmed, nullptr);
  EXPECT_EQ(values(trimmed.get()), (Vec{2, 0, 0, 3}));

  // Nothing above the value.
  EXPECT_EQ(utl_dbl_grid_first_row_gt(g.get(), 5), 4);
  EXPECT_EQ(utl_dbl_grid_last_row_gt(g.get(), 5), 0);
  EXPECT_EQ(utl_dbl_grid_first_col_gt(g.get(), 5), 5);
  EXPECT_EQ(utl_dbl_grid_last_col_gt(g.get(), 5), 0);
  box = utl_dbl_grid_crop_box_gt(g.get(), 5);
  EXPECT_EQ(std::vector<gint32>(box, box + 4), (std::vector<gint32>{4, 5, -4, -5}));
  g_free(box);
  EXPECT_EQ(utl_dbl_grid_trim_gt(g.get(), 5), nullptr);

  // Row 0 and column 0 are not examined from the top.
  Grid_ptr corner(make_grid(3, 3, {9, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(utl_dbl_grid_last_row_gt(corner.get(), 1), 0);
  EXPECT_EQ(utl_dbl_grid_last_col_gt(corner.get(), 1), 0);
  Grid_ptr one(utl_dbl_grid_trim_gt(corner.get(), 1));
  EXPECT_EQ(values(one.get()), (Vec{9}));
}

TEST(DblGridThreshold, EmptyAndMissingGrids) {
  Grid_ptr no_rows(utl_grid_malloc(0, 3, 8));
  Grid_ptr no_cols(utl_grid_malloc(3, 0, 8));
  EXPECT_EQ(utl_dbl_grid_first_row_gt(no_rows.get(), 0), 0);
  EXPECT_EQ(utl_dbl_grid_last_row_gt(no_rows.get(), 0), -1);
  EXPECT_EQ(utl_dbl_grid_first_col_gt(no_cols.get(), 0), 0);
  EXPECT_EQ(utl_dbl_grid_last_col_gt(no_cols.get(), 0), -1);
  EXPECT_FALSE(utl_dbl_grid_row_is_gt(no_cols.get(), 0, -1));
  EXPECT_EQ(utl_dbl_grid_first_row_gt(no_cols.get(), 0), 3);

  EXPECT_EQ(utl_dbl_grid_first_row_gt(NULL, 0), -1);
  EXPECT_EQ(utl_dbl_grid_last_row_gt(NULL, 0), -1);
  EXPECT_EQ(utl_dbl_grid_first_col_gt(NULL, 0), -1);
  EXPECT_EQ(utl_dbl_grid_last_col_gt(NULL, 0), -1);
  EXPECT_EQ(utl_dbl_grid_crop_box_gt(NULL, 0), nullptr);
  EXPECT_THAT(capture_stderr_of([] { EXPECT_EQ(utl_dbl_grid_trim_gt(NULL, 0), nullptr); }),
              HasSubstr("(g)"));
  const std::string err = capture_stderr_of([] {
    EXPECT_FALSE(utl_dbl_grid_row_is_gt(NULL, 0, 0));
    EXPECT_FALSE(utl_dbl_grid_col_is_gt(NULL, 0, 0));
  });
  EXPECT_THAT(err, HasSubstr("(g)"));
}
