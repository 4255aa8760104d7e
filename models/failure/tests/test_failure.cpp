// The slope-failure model: trial circles, the failure line, column records,
// slices, the factor of safety and its root finder, the profile's cache, the
// failed-sediment cut and the decider.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "capture.h"
#include "decider.h"
#include "failure.h"
#include "failure_test.h"
#include "getsurface.h"
#include "utl_guard.h"
#include "utl_units.h"

using namespace failure_test;

namespace {

constexpr double kDeg = UTL_RAD_PER_DEG_15;
const Fail_const kConsts = {0., 0., 0., 9.81, 1030.};

double top(const Bsn_cube *cube, int j) { return bsn_cube_top_height(cube, 0, j); }

using Profile = Utl_owned<Fail_profile, fail_destroy_failure_profile>;
using Cube = Utl_owned<Bsn_cube, bsn_cube_destroy>;

// A profile of the cube, updated and examined once, as a failure run does.
Profile examined(Bsn_cube *cube) {
  Profile p(fail_init_fail_profile(cube, &kConsts));
  fail_update_fail_profile(p.get());
  fail_examine_fail_profile(p.get());
  return p;
}

// One slice of the given values (the others zero).
Fail_slice slice(double weight, double width, double cohesion, double pore, double phi,
                 double alpha, double quake_v = 0., double quake_h = 0.) {
  Fail_slice s{};
  s.weight = weight;
  s.width = width;
  s.cohesion = cohesion;
  s.pore_pressure = pore;
  s.friction_angle = phi;
  s.base_angle = alpha;
  s.quake_v = quake_v;
  s.quake_h = quake_h;
  return s;
}

}  // namespace

class FailureModel : public sediment_test::EnvSediment {};

// ---- Trial surfaces ------------------------------------------------------------------

TEST_F(FailureModel, ATrialCircleIsTheArcThroughBothEndTops) {
  Cube cube(make_section(delta(0.)));
  const int row = 6, len = 8;
  std::vector<double> z(len);
  ASSERT_EQ(get_circle(cube.get(), row, len, z.data()), z.data());
  // The arc of radius R whose centre stands R above the downslope end top.
  const long double l = 100.L * (len - 1);
  const long double h = top(cube.get(), row) - top(cube.get(), row + len - 1);
  const long double r = (l * l + h * h) / (2 * h);
  for (int k = 0; k < len; ++k) {
    const long double d = 100.L * k - l;
    const long double expected = top(cube.get(), row + len - 1) + r - sqrtl(r * r - d * d);
    EXPECT_NEAR(z[k], static_cast<double>(expected), 1e-9) << "k = " << k;
  }
  EXPECT_EQ(z[0], top(cube.get(), row));
  EXPECT_EQ(z[len - 1], top(cube.get(), row + len - 1));

  // No circle: the last column of the cube as an end, tops closer than 1 mm.
  EXPECT_EQ(get_circle(cube.get(), 32, 8, z.data()), nullptr);
  Section flat = delta(0.);
  flat.base = [](int j) { return -50. - 0.0001 * j; };
  flat.thickness = [](int) { return 10.; };
  Cube level(make_section(flat));
  z.resize(12);
  EXPECT_EQ(get_circle(level.get(), 0, 10, z.data()), nullptr);  // 0.9 mm
  EXPECT_NE(get_circle(level.get(), 0, 12, z.data()), nullptr);  // 1.1 mm
}

TEST_F(FailureModel, AFlatSlopeKeepsTheEndPointsOfItsCircles) {
  // Tops falling 2 mm over 9.8 km: R is 2.4e10 m, and R - sqrt(R^2 - L^2)
  // in doubles misses the end height by micrometres.
  Section s;
  s.n = 101;
  s.base = [](int j) { return -20. - 0.002 * j / 98.; };
  s.thickness = [](int) { return 5.; };
  Cube cube(make_section(s));
  std::vector<double> z(99);
  ASSERT_NE(get_circle(cube.get(), 0, 99, z.data()), nullptr);
  EXPECT_EQ(z[0], top(cube.get(), 0));
  EXPECT_EQ(z[98], top(cube.get(), 98));
  Profile p(fail_init_fail_profile(cube.get(), &kConsts));
  Fail_slice **slices = fail_get_janbu_parameters(p.get(), 0, z.data(), 99);
  ASSERT_NE(slices, nullptr);
  int count = 0;
  while (slices[count]) ++count;
  EXPECT_EQ(count, 99);
  EXPECT_EQ(slices[0]->height, 0.);
  fail_free_janbu_parameters(slices);
}

TEST_F(FailureModel, ASurfaceIsValidBelowTheTopsAndAboveTheBases) {
  Cube cube(make_section(delta(0.)));
  const int row = 8, len = 6;
  std::vector<double> z(len);
  ASSERT_NE(get_circle(cube.get(), row, len, z.data()), nullptr);
  struct Case {
    const char *what;
    int k;          // index changed (-1 none)
    double height;  // its new height
    int row;
    gboolean valid;
  };
  const double t3 = top(cube.get(), row + 3), b3 = bsn_cube_base_height(cube.get(), 0, row + 3);
  const Case cases[] = {
      {"the circle", -1, 0., row, TRUE},
      {"an interior height on its top", 3, t3, row, FALSE},
      {"an interior height just below its top", 3, t3 - 1e-9, row, TRUE},
      {"an interior height on its base", 3, b3, row, TRUE},
      {"an interior height below its base", 3, b3 - 1e-9, row, FALSE},
      {"an end above its top", 0, top(cube.get(), row) + 5., row, TRUE},
      {"the last column of the cube as an end", -1, 0., 34, FALSE},
  };
  for (const Case &c : cases) {
    std::vector<double> h = z;
    if (c.k >= 0) h[c.k] = c.height;
    EXPECT_EQ(fail_check_failure_plane_is_valid(cube.get(), c.row, len, h.data()), c.valid)
        << c.what;
  }
  // A surface whose upslope end lies lower than its downslope end.
  std::vector<double> rising(5, -200.);
  Section up = delta(0.);
  up.base = [](int j) { return -50. + 2. * j; };
  Cube slope_up(make_section(up));
  EXPECT_FALSE(fail_check_failure_plane_is_valid(slope_up.get(), 0, 5, rising.data()));
  // Two columns or fewer have no interior.
  EXPECT_TRUE(fail_check_failure_plane_is_valid(cube.get(), row, 2, rising.data()));
}

TEST_F(FailureModel, TheFailureLineIsTheDeepestValidCircleThroughEachColumn) {
  Cube cube(make_section(delta(0.)));
  const int n = 40;
  double *line = fail_get_failure_line(cube.get());
  ASSERT_NE(line, nullptr);
  // Column 0 is only ever an upslope end; the last column is never covered.
  EXPECT_EQ(line[0], top(cube.get(), 0));
  EXPECT_EQ(line[n - 1], G_MAXDOUBLE);
  for (int c : {5, 10, 13}) {
    double lowest = G_MAXDOUBLE;
    std::vector<double> z(100);
    for (int i = 0; i <= c; ++i)
      for (int j = 5; j < 100 && i + j < n; ++j)
        if (c < i + j && get_circle(cube.get(), i, j, z.data()))
          lowest = std::min(lowest, z[c - i]);
    EXPECT_EQ(line[c], lowest) << "column " << c;
    EXPECT_LT(line[c], top(cube.get(), c));
  }
  g_free(line);
}

// ---- Column records and slices ------------------------------------------------------

TEST_F(FailureModel, NodesStandAtTheTopsOfTheCellsFromTheFailureLineUp) {
  // Three 1 m cells on a base at -30 m, 20 m of sea above, a pore pressure
  // of 5e5 Pa in every cell.
  Section s;
  s.n = 1;
  s.base = [](int) { return -23.; };
  s.thickness = [](int) { return 3.; };
  s.pressure = 5e5;
  Cube cube(make_section(s));
  const Bsn_column *col = bsn_cube_col_ij(cube.get(), 0, 0);
  Fail_column *rec = fail_new_fail_column(0);
  EXPECT_EQ(rec->size, 128);
  EXPECT_EQ(rec->fos[50], -1.);

  fail_reinit_fail_column(rec, col, -22.5, &kConsts);
  ASSERT_EQ(rec->len, 3);
  EXPECT_EQ(rec->fos[50], 999.);
  EXPECT_EQ(rec->changed, 1);
  EXPECT_EQ(rec->fail_height, -22.5);
  const double tops[] = {-22., -21., -20.};
  const Bsn_cell *cell = bsn_column_nth_cell(col, 0);
  const double rho = bsn_cell_density(cell);
  const double p_w = 20. * 1030. * bsn_gravity();
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(rec->height[i], tops[i]) << i;
    EXPECT_NEAR(rec->load[i], (2 - i) * bsn_gravity() * (rho - 1030.), 1e-6) << i;
    EXPECT_NEAR(rec->friction[i], bsn_cell_friction_angle(cell) * kDeg, 1e-15) << i;
    EXPECT_NEAR(rec->excess_pressure[i], 5e5 - p_w, 1e-6) << i;
  }
  EXPECT_EQ(rec->height[2], bsn_column_top_height(col));

  fail_reinit_fail_column(rec, col, -21.5, &kConsts);
  ASSERT_EQ(rec->len, 2);
  EXPECT_DOUBLE_EQ(rec->height[0], -21.);
  fail_reinit_fail_column(rec, col, G_MAXDOUBLE, &kConsts);
  EXPECT_EQ(rec->len, 0);
  fail_destroy_fail_column(rec);
}

TEST_F(FailureModel, NodeStrengthsAreTheColumnsAveragedPropertiesToTheLastBit) {
  // The nodes' friction angles (converted to radians) and cohesions are the
  // column's thickness-weighted means from each node's cell to the top, and
  // their loads the buoyant weight of the sediment above them mixed into
  // one cell, value for value, over cells of every mixture of the five
  // types.
  Section s;
  s.n = 1;
  s.base = [](int) { return -40.; };
  s.thickness = [](int) { return 0.; };
  Cube cube(make_section(s));
  Bsn_column *col = bsn_cube_col_ij(cube.get(), 0, 0);
  for (int i = 0; i < 30; ++i) {
    std::vector<double> f(5);
    for (int k = 0; k < 5; ++k) f[k] = i % 4 == 1 && k == 2 ? 0. : 1. + std::sin(i * 0.9 + k * 2.1);
    double sum = 0.;
    for (double x : f) sum += x;
    for (double &x : f) x /= sum;
    fill_column(col, 0.2 + 0.3 * std::fabs(std::cos(i * 1.7)), f, 0.);
    bsn_cell_set_pressure(bsn_column_top_cell(col), 2e4 * (i % 5));
  }
  using Array = Utl_owned<double, g_free>;
  using Property = Utl_owned<Bsn_property, bsn_property_destroy>;
  const Property friction(bsn_property_new("friction_angle"));
  const Property cohesion(bsn_property_new("cohesion"));
  for (double z_f : {-39.9, -35.2, -31.}) {
    SCOPED_TRACE(z_f);
    Fail_column *rec = fail_new_fail_column(0);
    fail_reinit_fail_column(rec, col, z_f, &kConsts);
    const gint64 i_bot = bsn_column_len(col) - rec->len;
    ASSERT_GE(rec->len, 3);
    Array phi(bsn_column_avg_property(friction.get(), col, i_bot, rec->len, NULL));
    Array c(bsn_column_avg_property_with_load(cohesion.get(), col, i_bot, rec->len, NULL));
    Bsn_cell *above = bsn_cell_new_env();
    for (int i = rec->len - 1; i >= 0; --i) {
      EXPECT_EQ(rec->friction[i], phi.get()[i] * kDeg) << i;
      EXPECT_EQ(rec->tan_friction[i], std::tan(phi.get()[i] * kDeg)) << i;
      EXPECT_EQ(rec->cohesion[i], c.get()[i]) << i;
      if (i < rec->len - 1) bsn_cell_add(above, bsn_column_nth_cell(col, i_bot + i + 1));
      const double depth = bsn_column_top_height(col) - rec->height[i];
      EXPECT_EQ(rec->load[i], depth > 0. ? depth * bsn_gravity() * (bsn_cell_density(above) - 1030.)
                                         : 0.)
          << i;
    }
    bsn_cell_destroy(above);
    fail_destroy_fail_column(rec);
  }
}

TEST_F(FailureModel, SlicesCarryTheNodeBelowTheSurfaceAndTheEarthquake) {
  Cube cube(make_section(delta(kOverpressure)));
  cube->quake = 2.;
  Profile p(fail_init_fail_profile(cube.get(), &kConsts));
  const int row = 9, len = 7;
  std::vector<double> z(len);
  ASSERT_NE(get_circle(cube.get(), row, len, z.data()), nullptr);
  Fail_slice **slices = fail_get_janbu_parameters(p.get(), row, z.data(), len);
  ASSERT_NE(slices, nullptr);
  for (int k = 0; k < len; ++k) {
    ASSERT_NE(slices[k], nullptr);
    const Fail_slice &s = *slices[k];
    const Fail_column *rec = p->cols[row + k].get();
    int node = 0;
    while (node < rec->len - 1 && rec->height[node] < z[k]) ++node;
    EXPECT_DOUBLE_EQ(s.height, top(cube.get(), row + k) - z[k]) << k;
    EXPECT_EQ(s.width, 100.);
    EXPECT_EQ(s.weight, 100. * rec->load[node]) << k;
    EXPECT_EQ(s.friction_angle, rec->friction[node]) << k;
    // The overpressure is capped at 0.9 of the load.
    EXPECT_DOUBLE_EQ(s.pore_pressure, 0.9 * rec->load[node]) << k;
    const double rise = k + 1 < len ? z[k + 1] - z[k] : z[len - 1] - z[len - 2];
    EXPECT_DOUBLE_EQ(s.base_angle, std::fabs(std::atan(rise / 100.))) << k;
    EXPECT_DOUBLE_EQ(s.quake_v, 2. * std::cos(G_PI / 8.));
    EXPECT_DOUBLE_EQ(s.quake_h, 2. * std::sin(G_PI / 8.));
  }
  EXPECT_EQ(slices[len], nullptr);
  fail_free_janbu_parameters(slices);

  // A height above its column's top, or a column without nodes, has no
  // slices.
  z[3] = top(cube.get(), row + 3) + 1.;
  EXPECT_EQ(fail_get_janbu_parameters(p.get(), row, z.data(), len), nullptr);
}

// ---- Factor of safety and root finder ---------------------------------------------------

TEST(FactorOfSafety, FollowsTheMethodOfSlices) {
  const double g = bsn_gravity();
  Fail_slice a = slice(1000., 1., 10., 0., 30. * kDeg, 30. * kDeg);
  Fail_slice b = slice(2000., 2., 0., 100., 35. * kDeg, 10. * kDeg, 1., 0.5);
  // By hand, for each slice: N, m and D.
  auto terms = [g](const Fail_slice &s, double &n, double &m, double &d) {
    const double wv = s.weight * (1. - s.quake_v / g), qh = s.quake_h / g * s.weight;
    n = s.width * (s.cohesion + (wv / s.width - s.pore_pressure) * std::tan(s.friction_angle)) /
        std::cos(s.base_angle);
    m = std::tan(s.friction_angle) * std::tan(s.base_angle);
    d = wv * std::sin(s.base_angle) + qh * std::cos(s.base_angle);
  };
  double na, ma, da, nb, mb, db;
  terms(a, na, ma, da);
  terms(b, nb, mb, db);
  const double F = 1.2;
  Fail_slice *both[] = {&a, &b, NULL};
  double f = 0., df = 0.;
  factor_of_safety(both, F, &f, &df);
  EXPECT_NEAR(f, (na / (1. + ma / F) + nb / (1. + mb / F)) / (da + db) - F, 1e-12);
  EXPECT_NEAR(df,
              (na * ma / ((F + ma) * (F + ma)) + nb * mb / ((F + mb) * (F + mb))) / (da + db) - 1.,
              1e-12);

  // One slice: N F / (F + m) = D F, so F = N / D - m = 1.02307 for slice a.
  Fail_slice *one[] = {&a, NULL};
  EXPECT_NEAR(rtsafe_fos(factor_of_safety, one, 0.005, 500., 1e-8),
              (10. + 1000. / std::sqrt(3.)) / std::cos(30. * kDeg) / 500. - 1. / 3., 1e-7);

  Fail_slice *none[] = {NULL};
  factor_of_safety(none, F, &f, &df);
  EXPECT_TRUE(std::isnan(f) && std::isnan(df));
  EXPECT_EQ(rtsafe_fos(factor_of_safety, none, 0.005, 500., 0.01), -1.);
}

namespace {

// An infinite slope of angle beta cut into slices of width b: each carries
// the vertical column of sediment above the surface (load, Pa, the buoyant
// weight per unit horizontal area), so its weight is b * load, and the
// earthquake acceleration a split at pi/8 from the vertical as the slices
// of a trial surface split it.
struct Infinite_slope {
  double load;       // Pa
  double cohesion;   // Pa
  double pore;       // excess pore pressure, Pa
  double phi, beta;  // radians
};

double slices_fos(const Infinite_slope &s, double b, double a, double tolerance = 1e-12) {
  std::vector<Fail_slice> slices(10);
  std::vector<Fail_slice *> list;
  for (Fail_slice &sl : slices) {
    sl = slice(b * s.load, b, s.cohesion, s.pore, s.phi, s.beta, a * std::cos(G_PI / 8.),
               a * std::sin(G_PI / 8.));
    list.push_back(&sl);
  }
  list.push_back(NULL);
  return fail_slices_fos(list.data(), 0.005, 500., tolerance);
}

// The pseudo-static factor of safety of the infinite slope: normal and
// shear stress on the surface from the vertical column's weight less the
// vertical and plus the horizontal seismic force.
double textbook_fos(const Infinite_slope &s, double a) {
  const double g = bsn_gravity();
  const double kv = a * std::cos(G_PI / 8.) / g, kh = a * std::sin(G_PI / 8.) / g;
  const double cb = std::cos(s.beta), sb = std::sin(s.beta);
  const double normal = s.load * ((1. - kv) * cb * cb - kh * sb * cb) - s.pore;
  const double shear = s.load * cb * ((1. - kv) * sb + kh * cb);
  return (s.cohesion + normal * std::tan(s.phi)) / shear;
}

}  // namespace

// 5 m of sediment of 1800 kg/m^3 in sea water of 1030 kg/m^3.
const double kLoad5m = 5. * 9.81 * (1800. - 1030.);

TEST(FactorOfSafety, AnInfiniteSlopeUnderAQuakeHasThePseudoStaticFactorAtAnySpacing) {
  struct Case {
    const char *what;
    Infinite_slope slope;
    double a;  // m/s^2
  };
  const Case cases[] = {
      {"dry of excess pressure, no quake", {kLoad5m, 0., 0., 30. * kDeg, 5. * kDeg}, 0.},
      {"a quake of 2 m/s^2", {kLoad5m, 0., 0., 30. * kDeg, 5. * kDeg}, 2.},
      {"a quake of 2.5 m/s^2", {kLoad5m, 0., 0., 30. * kDeg, 5. * kDeg}, 2.5},
      {"cohesion and pore pressure", {kLoad5m, 2000., 0.3 * kLoad5m, 25. * kDeg, 12. * kDeg}, 1.5},
      {"a steep cohesive slope", {kLoad5m, 10000., 0., 35. * kDeg, 30. * kDeg}, 3.},
  };
  for (const Case &c : cases) {
    const double expected = textbook_fos(c.slope, c.a);
    for (double b : {1., 10., 100., 1000.})
      EXPECT_NEAR(slices_fos(c.slope, b, c.a), expected, 1e-9 * expected)
          << c.what << ", slices " << b << " m wide";
  }
  // The textbook value of the 5-degree slope under 2 m/s^2.
  EXPECT_NEAR(slices_fos(cases[1].slope, 100., 2.), 3.118, 0.001);
}

TEST(FactorOfSafety, AStrongerQuakeNeverMakesAGentleSlopeSafer) {
  // Drained, and with the excess pore pressure at its cap of 0.9 of the
  // load: the effective normal stress of the latter is gone under a quake
  // of a little over 1 m/s^2, and its surface fails at the lowest factor
  // searched.
  const Infinite_slope drained = {kLoad5m, 0., 0., 30. * kDeg, 5. * kDeg};
  const Infinite_slope overpressured = {kLoad5m, 0., 0.9 * kLoad5m, 30. * kDeg, 5. * kDeg};
  for (const Infinite_slope *s : {&drained, &overpressured}) {
    double previous = 500.;
    for (double a = 0.; a <= 9.; a += 0.25) {
      const double f = slices_fos(*s, 100., a);
      EXPECT_GT(f, 0.) << "a = " << a;
      EXPECT_LE(f, previous) << "a = " << a;
      previous = f;
    }
  }
  EXPECT_GT(slices_fos(drained, 100., 0.), 1.) << "stands without a quake";
  EXPECT_LT(slices_fos(drained, 100., 8.), 1.) << "fails under 8 m/s^2";
  EXPECT_EQ(slices_fos(overpressured, 100., 2.5), 0.005) << "no resisting force left";
}

namespace {

struct Fn {
  double (*f)(double);
  double (*df)(double);
};

void eval(gconstpointer data, double x, double *f, double *df) {
  const Fn *fn = static_cast<const Fn *>(data);
  *f = fn->f(x);
  *df = fn->df(x);
}

}  // namespace

TEST(RootFinder, FindsBracketedRootsAndRefusesTheRest) {
  const Fn square = {[](double x) { return x * x - 2.; }, [](double x) { return 2. * x; }};
  const Fn line = {[](double x) { return x - 1.; }, [](double) { return 1.; }};
  const Fn falling = {[](double x) { return 1. - x; }, [](double) { return -1.; }};
  // Newton's steps on atan overshoot far outside the bracket.
  const Fn arctan = {[](double x) { return std::atan(x - 1.); },
                     [](double x) { return 1. / (1. + (x - 1.) * (x - 1.)); }};
  const Fn logarithm = {[](double x) { return std::log(x) - 0.5; },
                        [](double x) { return 1. / x; }};
  const Fn nan_inside = {[](double x) { return x > 0.9 && x < 1.1 ? NAN : x - 1.; },
                         [](double) { return 1.; }};
  struct Case {
    const char *what;
    const Fn *fn;
    double x1, x2, expected;
  };
  const Case cases[] = {
      {"sqrt 2", &square, 0., 2., std::sqrt(2.)},
      {"no sign change", &square, 2., 3., -1.},
      {"root at the first end", &line, 1., 3., 1.},
      {"root at the second end", &line, -1., 1., 1.},
      {"falling function", &falling, 0., 3., 1.},
      {"overshooting Newton steps", &arctan, -10., 20., 1.},
      {"NaN at an end", &logarithm, -1., 3., -1.},
      {"NaN inside the bracket", &nan_inside, 0., 2., -1.},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(rtsafe_fos(eval, c.fn, c.x1, c.x2, 1e-10), c.expected, 1e-9) << c.what;
}

TEST_F(FailureModel, AWholeCubeSlidesOnItsBase) {
  // Three columns 100 m apart; only the middle one, 10 m of sand on a base
  // falling 20 m to the next column, is a slice.
  Section s;
  s.n = 3;
  s.base = [](int j) { return j < 2 ? -50. : -70.; };
  s.thickness = [](int) { return 10.; };
  s.fractions = {1., 0., 0., 0., 0.};
  Cube cube(make_section(s));
  const Fail_const k = {0., 1000., 30. * kDeg, 9.81, 1030.};
  const double rho = bsn_cell_density(bsn_column_nth_cell(bsn_cube_col_ij(cube.get(), 0, 1), 0));
  const double w = 10. * 100. * (rho - 1030.) * 9.81;
  const double alpha = std::atan(0.2);
  const double n = 100. * (1000. + w / 100. * std::tan(30. * kDeg)) / std::cos(alpha);
  const double expected = n / (w * std::sin(alpha)) - std::tan(30. * kDeg) * std::tan(alpha);
  EXPECT_NEAR(fail_get_cube_fos(cube.get(), &k), expected, 0.01);

  Section bare = s;
  bare.thickness = [](int) { return 0.; };
  Cube empty(make_section(bare));
  EXPECT_EQ(fail_get_cube_fos(empty.get(), &k), -2.);
}

// ---- The profile --------------------------------------------------------------------------

TEST_F(FailureModel, ACohesiveDeltaFrontStandsAndAnOverpressuredOneFails) {
  Cube stable(make_section(delta(0.)));
  Profile p = examined(stable.get());
  EXPECT_GT(p->fos_min, 1.);
  EXPECT_LT(p->fos_min, 999.);

  Cube weak(make_section(delta(kOverpressure)));
  Profile q = examined(weak.get());
  ASSERT_GT(q->fos_min, 0.);
  ASSERT_LT(q->fos_min, 1.);
  // The least factor of safety of every surface from three columns landward
  // of the first wet column (6) seaward, found by trying each one.
  double least = 999.;
  int row = -1, len = -1;
  std::vector<double> z(100);
  for (int r = 3; r < 40; ++r)
    for (int l = 5; l < 100 && r + l < 40; ++l) {
      if (!get_circle(weak.get(), r, l, z.data())) continue;
      Fail_slice **slices = fail_get_janbu_parameters(q.get(), r, z.data(), l);
      if (!slices) continue;
      const double f = rtsafe_fos(factor_of_safety, slices, 0.005, 500., 0.01);
      fail_free_janbu_parameters(slices);
      if (f >= 0. && f < least) {
        least = f;
        row = r;
        len = l;
      }
    }
  EXPECT_EQ(q->fos_min, least);
  EXPECT_EQ(q->fail_row, row);
  EXPECT_EQ(q->fail_len, len);
  EXPECT_EQ(fail_get_fail_profile_fos(q.get(), row, len), least);  // stored, not recomputed
}

TEST_F(FailureModel, AStrongQuakeFailsAFrontThatStandsWithoutOne) {
  // The delta's pore water carries 0.3 of each cell's overburden (some 0.7
  // of its buoyant weight) above the sea's pressure.
  auto front = [](double quake) {
    Cube cube(make_section(delta(0.)));
    for (int j = 0; j < bsn_cube_n_y(cube.get()); ++j) {
      Bsn_column *col = bsn_cube_col_ij(cube.get(), 0, j);
      const gint64 n = bsn_column_len(col);
      std::vector<double> load(static_cast<size_t>(n));
      if (n > 0) bsn_column_load(col, 0, n, load.data());
      for (gint64 k = 0; k < n; ++k)
        bsn_cell_set_pressure(bsn_column_nth_cell(col, k),
                              bsn_column_water_pressure(col) + 0.3 * load[k]);
    }
    cube->quake = quake;
    return examined(cube.get())->fos_min;
  };
  double previous = 999.;
  for (double a : {0., 1., 2., 2.5, 3., 4.}) {
    const double f = front(a);
    EXPECT_GT(f, 0.) << "a = " << a;
    EXPECT_LT(f, previous) << "a = " << a;
    previous = f;
  }
  EXPECT_GT(front(0.), 1.) << "stands without a quake";
  EXPECT_LT(front(2.5), 1.) << "fails under 2.5 m/s^2";

  // With no effective stress left the front fails under any quake; it
  // never becomes a front with no factor of safety at all.
  for (double a : {0., 1., 2.5, 5.}) {
    Cube weak(make_section(delta(kOverpressure)));
    weak->quake = a;
    const double f = examined(weak.get())->fos_min;
    EXPECT_TRUE(f > 0. && f < 1.) << "a = " << a << ": " << f;
  }
}

TEST_F(FailureModel, SlopesAboveTheSeaAreNotExamined) {
  // The whole section dry: the river mouth is the last column, so only the
  // four columns from three before it are examined, and no surface fits.
  Cube cube(make_section(delta(kOverpressure)));
  bsn_cube_set_sea_level(cube.get(), -500.);
  varrow_test::Capture_log log;
  Profile p = examined(cube.get());
  EXPECT_EQ(p->fos_min, 999.);
  EXPECT_EQ(p->fail_row, -1);
  EXPECT_EQ(p->fail_len, -1);
  EXPECT_FALSE(fail_fos_is_valid(p->cols[9]->fos[7]));
  EXPECT_NE(log.text().find("warning: The river mouth is at the right boundary\n"),
            std::string::npos);
}

TEST_F(FailureModel, AnExaminationFromTheCacheEqualsAFreshOneAfterACut) {
  Cube cube(make_section(delta(kOverpressure)));
  Profile cached = examined(cube.get());
  const int row = cached->fail_row, len = cached->fail_len;
  ASSERT_GE(row, 0);
  Bsn_cube *failed = get_failure_surface(cube.get(), row, len);
  ASSERT_NE(failed, nullptr);
  std::vector<double> before(40);
  for (int j = 0; j < 40; ++j) before[j] = top(cube.get(), j);
  bsn_cube_remove(cube.get(), failed);
  bsn_cube_destroy(failed);
  // The cut moved every top it touched by more than the 0.1 m that rebuilds
  // a column, so the cache knows every change.
  for (int j = 0; j < 40; ++j) {
    const double moved = before[j] - top(cube.get(), j);
    EXPECT_TRUE(moved == 0. || moved > 0.1) << j;
  }

  fail_update_fail_profile(cached.get());
  fail_examine_fail_profile(cached.get());
  Profile fresh = examined(cube.get());
  EXPECT_EQ(cached->fos_min, fresh->fos_min);
  EXPECT_EQ(cached->fail_row, fresh->fail_row);
  EXPECT_EQ(cached->fail_len, fresh->fail_len);
  for (int r = 3; r < 40; ++r)
    for (int l = 5; l < 100 && r + l < 40; ++l)
      ASSERT_EQ(cached->cols[r]->fos[l], fresh->cols[r]->fos[l]) << "(" << r << "," << l << ")";
}

namespace {

// The factor of safety of surface (row, len) from its definition: the root
// of factor_of_safety over the surface's slices, evaluated afresh at every
// trial factor; 0.005 when f is below 0 at both ends of the search while
// the slices are driven downslope; -1 without a circle, slices or root.
double defined_fos(const Fail_profile *p, const Bsn_cube *cube, int row, int len) {
  std::vector<double> z(static_cast<size_t>(len));
  if (!get_circle(cube, row, len, z.data())) return -1.;
  Fail_slice **slices = fail_get_janbu_parameters(p, row, z.data(), len);
  if (!slices) return -1.;
  double f = rtsafe_fos(factor_of_safety, slices, 0.005, 500., 0.01);
  if (f < 0.) {
    const double g = bsn_gravity();
    double driving = 0., f_low, f_high;
    for (Fail_slice **s = slices; *s; ++s) {
      const Fail_slice &sl = **s;
      driving += sl.weight * (1. - sl.quake_v / g) * std::sin(sl.base_angle) +
                 sl.quake_h / g * sl.weight * std::cos(sl.base_angle);
    }
    factor_of_safety(slices, 0.005, &f_low, NULL);
    factor_of_safety(slices, 500., &f_high, NULL);
    if (slices[0] && f_low < 0. && f_high < 0. && driving > 0.) f = 0.005;
  }
  fail_free_janbu_parameters(slices);
  return f;
}

// The lowest valid trial circle through each column, trying every one.
std::vector<double> deepest_circles(const Bsn_cube *cube) {
  const int n = bsn_cube_n_y(cube);
  std::vector<double> line(static_cast<size_t>(n), G_MAXDOUBLE), z(100);
  for (int i = 0; i < n; ++i)
    for (int j = 5; j < 100 && i + j < n; ++j)
      if (get_circle(cube, i, j, z.data()))
        for (int k = 0; k < j; ++k) line[i + k] = std::min(line[i + k], z[k]);
  return line;
}

}  // namespace

TEST_F(FailureModel, AnExaminationHoldsTheDefinedFactorOfEverySurfaceAsTheSectionChanges) {
  // The examination works each slice's trigonometry out once per surface,
  // takes the failure line with running extremes of the tops and bases
  // between a surface's ends, works out only the circle heights that bounds
  // cannot place against the tops, the bases and the line, and keeps the
  // line while the section stands still.  None may change a value: every
  // stored factor, the line and the valid surfaces equal their definitions
  // exactly, on sections with level and rising stretches, bare and thin
  // columns, a sea floor that a circle grazes and surfaces of every length
  // up to 99 columns.
  struct Case {
    const char *what;
    Section section;
    double quake;  // m/s^2
  };
  Section bumpy;
  bumpy.n = 120;
  bumpy.dy = 50.;
  bumpy.base = [](int j) { return -10. - 0.8 * j; };
  bumpy.thickness = [](int j) { return j % 7 == 3 ? 2. : 20. + 8. * std::sin(j / 3.); };
  bumpy.pressure = kOverpressure;
  // Spacings that are no whole number of metres take the line start column
  // by start column.
  Section odd_spacing = bumpy;
  odd_spacing.n = 70;
  odd_spacing.dy = 33.3;
  Section terraces;
  terraces.n = 60;
  terraces.base = [](int j) { return -60. - 0.5 * j; };
  terraces.thickness = [](int j) {
    const double top = 4. - 6. * (j / 6) + (j % 13 == 5 ? 3. : 0.);
    return std::max(0., top + 60. + 0.5 * j);
  };
  terraces.pressure = kOverpressure;
  Section bare = delta(kOverpressure);
  bare.thickness = [](int j) {
    return j % 11 == 4 ? 0. : (j <= 9 ? 60. : std::max(1., 60. - 5. * (j - 9)));
  };
  // A sea floor a tenth of a nanometre or so above the trial circle of
  // columns 5 .. 34, which grazes it.
  Section arc;
  arc.n = 50;
  arc.base = [](int j) { return -100. - 0.5 * j; };
  arc.thickness = [](int j) {
    const double l = 2900., h = 30., r = (l * l + h * h) / (2. * h), d = (j - 5) * 100. - l;
    const double above = j > 5 && j < 34 ? (j % 3 + 1) * 1e-10 : 0.;
    const double top = j < 5    ? 2. * (5 - j)
                       : j > 34 ? -30. - 3. * (j - 34)
                                : -30. + r - std::sqrt(r * r - d * d) + above;
    return top + 100. + 0.5 * j;
  };
  // The same circle a tenth of a nanometre or so under the bases of the
  // columns between its ends, whose tops stand 5 m higher: it cuts them.
  const auto under = [](int j) {
    const double l = 2900., h = 30., r = (l * l + h * h) / (2. * h), d = (j - 5) * 100. - l;
    return j > 5 && j < 34 ? -30. + r - std::sqrt(r * r - d * d) + (j % 3 + 1) * 1e-10
                           : -100. - 0.5 * j;
  };
  Section cut_bases;
  cut_bases.n = 50;
  cut_bases.base = under;
  cut_bases.thickness = [arc, under](int j) {
    return arc.base(j) + arc.thickness(j) + (j > 5 && j < 34 ? 5. : 0.) - under(j);
  };
  const Case cases[] = {
      {"an overpressured delta front", delta(kOverpressure), 0.},
      {"a sea floor along a trial circle", arc, 0.},
      {"a trial circle under the bases", cut_bases, 0.},
      {"the delta front standing", delta(0.), 0.},
      {"the delta front under a quake that leaves it no resisting force", delta(kOverpressure),
       2.5},
      {"a bumpy slope of 120 columns", bumpy, 1.},
      {"a bumpy slope at 33.3 m", odd_spacing, 0.},
      {"terraces, level and rising stretches", terraces, 0.},
      {"a front with bare columns", bare, 0.},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Cube cube(make_section(c.section));
    cube->quake = c.quake;
    const int n = c.section.n;
    Profile p(fail_init_fail_profile(cube.get(), &kConsts));
    // Unchanged; a cut of the weakest surface; a top raised by less than a
    // rebuild; every base lowered under an unchanged top.
    const int moved = n / 3;
    for (int change = 0; change < 4; ++change) {
      SCOPED_TRACE(change);
      Bsn_column *col = bsn_cube_col_ij(cube.get(), 0, moved);
      if (change == 1 && p->fail_row >= 0) {
        Bsn_cube *failed = get_failure_surface(cube.get(), p->fail_row, p->fail_len);
        if (failed) bsn_cube_remove(cube.get(), failed);
        bsn_cube_destroy(failed);
      }
      if (change == 2) fill_column(col, 0.05, kSandClay, c.section.pressure);
      if (change == 3)
        for (int j = 0; j < n; ++j) {
          Bsn_column *deeper = bsn_cube_col_ij(cube.get(), 0, j);
          bsn_column_set_base_height(deeper, bsn_column_base_height(deeper) - 1.);
          fill_column(deeper, 1., kSandClay, c.section.pressure);
        }
      fail_update_fail_profile(p.get());
      fail_examine_fail_profile(p.get());

      const std::vector<double> line = deepest_circles(cube.get());
      double *computed = fail_get_failure_line(cube.get());
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(computed[j], line[j]) << "column " << j;
        ASSERT_EQ(p->line[j], line[j]) << "the profile's line, column " << j;
      }
      g_free(computed);
      // And the surfaces it finds valid are the valid trial circles.
      std::vector<double> z(100);
      for (int i = 0; i < n; ++i)
        for (int l = 5; l < 100 && i + l < n; ++l)
          ASSERT_EQ(p->valid[static_cast<size_t>(i) * 100 + l] != 0,
                    get_circle(cube.get(), i, l, z.data()) != nullptr)
              << "(" << i << "," << l << ")";

      // No top moved by 0.1 m: every record and factor is kept.
      if (change == 3) continue;
      const int a = std::max(0, bsn_cube_river_mouth_1d(cube.get()) - 3);
      const int q = (n - a) / 4;
      for (int r = a; r < a + 4 * q; ++r)
        for (int l = 5; l < 100 && r + l < n; ++l) {
          const double stored = p->cols[r]->fos[l];
          // A column whose top moved by less than 0.1 m keeps its record
          // and the factors of its surfaces.
          if (change == 2 && r <= moved && moved < r + l) continue;
          ASSERT_EQ(stored, defined_fos(p.get(), cube.get(), r, l)) << "(" << r << "," << l << ")";
        }
    }
  }
}

TEST_F(FailureModel, TheFailureLineIsItsDefinitionOnRandomSections) {
  // Rough, terraced and steep sections, thin and bare columns, tops that
  // repeat and spacings from a metre to a kilometre, whole and not: the
  // line and the valid surfaces equal their definitions exactly.
  GRand *rand = g_rand_new_with_seed(5);
  const double spacings[] = {100., 1., 1000., 50., 12.5, 7.3};
  for (int t = 0; t < 48; ++t) {
    SCOPED_TRACE(t);
    Section s;
    s.n = 30 + g_rand_int_range(rand, 0, 60);
    s.dy = spacings[t % 6];
    std::vector<double> tops(static_cast<size_t>(s.n)), thick(static_cast<size_t>(s.n));
    double top = g_rand_double_range(rand, 0., 40.);
    const double slope = g_rand_double_range(rand, 0., 0.03) * s.dy;
    for (int j = 0; j < s.n; ++j) {
      top -= slope * g_rand_double_range(rand, 0.5, 1.5);
      if (t % 4 == 1) top += g_rand_double_range(rand, -0.02, 0.02) * s.dy;
      if (t % 4 == 2 && j % 6 == 2) top += g_rand_double_range(rand, 0., 3.);
      tops[j] = t % 4 == 3 ? std::round(top * 4.) / 4. : top;
      thick[j] = j % 9 == 4 ? 0. : (t % 3 == 0 ? g_rand_double_range(rand, 0.2, 2.)
                                               : g_rand_double_range(rand, 1., 40.));
    }
    s.base = [tops, thick](int j) { return tops[j] - thick[j]; };
    s.thickness = [thick](int j) { return thick[j]; };
    Cube cube(make_section(s));
    const std::vector<double> line = deepest_circles(cube.get());
    Profile p(fail_init_fail_profile(cube.get(), &kConsts));
    std::vector<double> z(100);
    for (int j = 0; j < s.n; ++j) ASSERT_EQ(p->line[j], line[j]) << "column " << j;
    for (int i = 0; i < s.n; ++i)
      for (int l = 5; l < 100 && i + l < s.n; ++l)
        ASSERT_EQ(p->valid[static_cast<size_t>(i) * 100 + l] != 0,
                  get_circle(cube.get(), i, l, z.data()) != nullptr)
            << "(" << i << "," << l << ")";
  }
  g_rand_free(rand);
}

TEST_F(FailureModel, AnIgnoredSurfaceReturnsWhenOneOfItsColumnsChanges) {
  Cube cube(make_section(delta(kOverpressure)));
  Profile p = examined(cube.get());
  const int row = p->fail_row, len = p->fail_len;
  const double weakest = p->fos_min;
  fail_set_failure_surface_ignore(p.get(), row, len);
  {
    varrow_test::Capture_log log;
    fail_update_fail_profile(p.get());
    fail_examine_fail_profile(p.get());
    EXPECT_NE(log.text().find("other: ignoring surface at (" + std::to_string(row) + "," +
                              std::to_string(len) + ")\n"),
              std::string::npos);
  }
  EXPECT_EQ(p->cols[row]->fos[len], -2.);
  EXPECT_GT(p->fos_min, weakest);
  EXPECT_FALSE(p->fail_row == row && p->fail_len == len);

  // Half a metre more on an interior column of the surface.
  fill_column(bsn_cube_col_ij(cube.get(), 0, row + 2), 0.5, kSandClay, kOverpressure);
  fail_update_fail_profile(p.get());
  EXPECT_EQ(p->cols[row]->fos[len], -1.);
  fail_examine_fail_profile(p.get());
  EXPECT_GE(p->cols[row]->fos[len], 0.);
}

TEST_F(FailureModel, AnUpdateRebuildsColumnsWhoseTopsMovedMoreThanATenthOfAMetre) {
  Cube cube(make_section(delta(kOverpressure)));
  Profile p = examined(cube.get());
  const double stored = p->cols[9]->fos[7];
  struct Step {
    double added;  // m on column 12
    int changed;
    double fos_9_7;
  };
  const Step steps[] = {{0.05, 0, stored}, {0.06, 1, -1.}};
  for (const Step &s : steps) {
    fill_column(bsn_cube_col_ij(cube.get(), 0, 12), s.added, kSandClay, kOverpressure);
    varrow_test::Capture_log log;
    fail_update_fail_profile(p.get());
    EXPECT_EQ(p->n_changed, s.changed);
    EXPECT_EQ(p->cols[9]->fos[7], s.fos_9_7);
    EXPECT_NE(log.text().find(std::to_string(s.changed) +
                              " of 40 columns have changed since last examination\n"),
              std::string::npos);
    fail_examine_fail_profile(p.get());
  }
}

TEST_F(FailureModel, TheFirstOfEqualMinimaWins) {
  Cube cube(make_section(delta(0.)));
  Profile p = examined(cube.get());
  ASSERT_GT(p->fos_min, 0.5);
  p->cols[3]->fos[7] = 0.5;
  p->cols[2]->fos[9] = 0.5;
  p->cols[2]->fos[6] = 0.5;
  fail_update_fail_profile(p.get());
  EXPECT_EQ(p->fos_min, 0.5);
  EXPECT_EQ(p->fail_row, 2);
  EXPECT_EQ(p->fail_len, 6);
}

// ---- The cut and the decision ---------------------------------------------------------------

TEST_F(FailureModel, TheCutHoldsTheSedimentAboveTheCircle) {
  Cube cube(make_section(delta(0.)));
  const int row = 9, len = 7;
  std::vector<double> z(len);
  ASSERT_NE(get_circle(cube.get(), row, len, z.data()), nullptr);
  Cube failed(get_failure_surface(cube.get(), row, len));
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(bsn_cube_is_1d(failed.get()));
  ASSERT_EQ(bsn_cube_n_y(failed.get()), len);
  for (int k = 0; k < len; ++k) {
    const Bsn_column *col = bsn_cube_col(failed.get(), k);
    EXPECT_DOUBLE_EQ(bsn_column_base_height(col), z[k]) << k;
    EXPECT_NEAR(bsn_column_top_height(col), top(cube.get(), row + k), 1e-9) << k;
    EXPECT_EQ(bsn_column_y_position(col), 100. * (row + k));
  }
  EXPECT_EQ(bsn_column_thickness(bsn_cube_col(failed.get(), 0)), 0.);
  const double mass = bsn_cube_mass(cube.get());
  bsn_cube_remove(cube.get(), failed.get());
  EXPECT_NEAR(mass - bsn_cube_mass(cube.get()), bsn_cube_mass(failed.get()), 1e-9 * mass);
}

TEST_F(FailureModel, NoCutWhereTheSurfaceHoldsTooLittle) {
  Cube cube(make_section(delta(0.)));
  std::vector<double> z(6);
  ASSERT_NE(get_circle(cube.get(), 10, 6, z.data()), nullptr);
  // An interior column of (10, 6) whose top lies 5 micrometres above the
  // circle.
  Cube dip(make_section(delta(0.)));
  Bsn_column *col = bsn_cube_col_ij(dip.get(), 0, 12);
  bsn_column_set_base_height(col, z[2] + 5e-6 - bsn_column_thickness(col));
  struct Case {
    const char *what;
    const Bsn_cube *cube;
    int row, len;
  };
  const Case cases[] = {
      {"a bare start column", cube.get(), 16, 5},
      {"the upslope end lower", cube.get(), 20, 5},
      {"no valid circle", cube.get(), 30, 8},
      {"an interior column thinner than 1e-5 m", dip.get(), 10, 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(get_failure_surface(c.cube, c.row, c.len), nullptr) << c.what;
  Section up = delta(0.);
  up.base = [](int j) { return -50. + 2. * j; };
  Cube rising(make_section(up));
  EXPECT_EQ(get_failure_surface(rising.get(), 0, 5), nullptr);
}

TEST_F(FailureModel, ClayRichSedimentFlowsAsADebrisFlow) {
  Section s = delta(0.);
  Cube half(make_section(s));
  s.fractions = {0., 0., 0., 0., 1.};
  Cube clay(make_section(s));
  struct Case {
    const Bsn_cube *cube;
    double threshold;
    gboolean debris;
  };
  const Case cases[] = {
      {half.get(), 0., TRUE},  {half.get(), 0.5, TRUE}, {half.get(), 0.51, FALSE},
      {half.get(), 1., FALSE}, {clay.get(), 1., TRUE},
  };
  for (const Case &c : cases) EXPECT_EQ(decider(c.cube, c.threshold), c.debris) << c.threshold;

  testing::internal::CaptureStderr();
  EXPECT_FALSE(decider(NULL, 0.5));
  EXPECT_TRUE(decider(half.get(), 1.5) == FALSE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (failed != NULL)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (threshold <= 1)"), std::string::npos);
}

TEST_F(FailureModel, AProfileDumpReadsBackWithItsCube) {
  Cube cube(make_section(delta(kOverpressure)));
  Profile p = examined(cube.get());
  FILE *fp = tmpfile();
  ASSERT_NE(fp, nullptr);
  GError *error = NULL;
  ASSERT_TRUE(fail_dump_fail_profile(fp, p.get(), &error));
  const long size = ftell(fp);

  rewind(fp);
  Bsn_cube *read = NULL;
  Profile back(fail_load_fail_profile(fp, &read, &error));
  ASSERT_NE(back, nullptr) << error->message;
  Cube owned(read);
  EXPECT_EQ(back->cube, read);
  EXPECT_EQ(back->fos_min, p->fos_min);
  EXPECT_EQ(back->fail_row, p->fail_row);
  EXPECT_EQ(back->fail_len, p->fail_len);
  EXPECT_EQ(back->consts.rho_w, 1030.);
  ASSERT_EQ(back->n_cols, 40);
  for (int j = 0; j < 40; ++j) {
    const Fail_column &a = *p->cols[j], &b = *back->cols[j];
    ASSERT_EQ(b.len, a.len) << j;
    EXPECT_EQ(b.fail_height, a.fail_height) << j;
    EXPECT_TRUE(std::equal(a.fos, a.fos + 100, b.fos)) << j;
    for (int i = 0; i < a.len; ++i)
      EXPECT_TRUE(b.height[i] == a.height[i] && b.load[i] == a.load[i] &&
                  b.cohesion[i] == a.cohesion[i] && b.friction[i] == a.friction[i] &&
                  b.excess_pressure[i] == a.excess_pressure[i])
          << j << " " << i;
  }
  EXPECT_DOUBLE_EQ(bsn_cube_mass(read), bsn_cube_mass(cube.get()));

  // Cut short anywhere, or not a dump at all: an error, nothing made.
  for (long at : {4L, 200L, size / 2, size - 8}) {
    rewind(fp);
    std::vector<char> bytes(static_cast<size_t>(at));
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), fp), bytes.size());
    FILE *part = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), part);
    rewind(part);
    Bsn_cube *none = NULL;
    EXPECT_EQ(fail_load_fail_profile(part, &none, &error), nullptr) << at;
    EXPECT_EQ(none, nullptr);
    ASSERT_NE(error, nullptr) << at;
    g_clear_error(&error);
    fclose(part);
  }
  fclose(fp);
}
