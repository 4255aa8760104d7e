#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "utils.h"
#include "child.h"
#include "utl_guard.h"

// The classic generators and the spare normal deviate are process-wide: each
// case starts them from a negative seed or resets the spare itself, and only
// compares sequences it made.

namespace {

struct Moments {
  double mean = 0, var = 0;
};

Moments moments(int n, const std::function<double()> &draw) {
  std::vector<double> v(n);
  for (double &x : v) x = draw();
  Moments m;
  for (double x : v) m.mean += x;
  m.mean /= n;
  for (double x : v) m.var += (x - m.mean) * (x - m.mean);
  m.var /= n - 1;
  return m;
}

std::vector<double> sequence(int n, const std::function<double()> &draw) {
  std::vector<double> v(n);
  for (double &x : v) x = draw();
  return v;
}

constexpr int n_draws = 200000;

// Five standard errors of a mean of n_draws values of this variance.
double tolerance(double var) { return 5 * std::sqrt(var / n_draws); }

using Rand_ptr = Utl_owned<GRand, g_rand_free>;

}  // namespace

TEST(Ran0, IsTheMinimalStandardSequence) {
  // Park and Miller's check: from state 1 the 10000th state is 1043618065.
  // The generator keeps its state masked with 123459876.
  gint64 seed = 1 ^ 123459876;
  double u = 0;
  for (int i = 0; i < 10000; ++i) u = utl_ran0(&seed);
  EXPECT_EQ(seed ^ 123459876, 1043618065);
  EXPECT_DOUBLE_EQ(u, 1043618065. / 2147483647.);

  // The mask itself would be the fixed point 0.
  seed = 123459876;
  const double v = utl_ran0(&seed);
  EXPECT_GT(v, 0);
  EXPECT_LT(v, 1);
}

TEST(ClassicGenerators, SeedsRestartTheirSequences) {
  struct Generator {
    const char *name;
    double (*draw)(gint64 *);
    gint64 seed_a, seed_b;  // two seeds that must start the same sequence
  } generators[] = {
      {"ran1", utl_ran1, -1, 0},   {"ran2", utl_ran2, -1, 0},
      {"ran3", utl_ran3, -7, -7},  {"ran4", utl_ran4, -7, -7},
  };
  for (const Generator &g : generators) {
    gint64 s = g.seed_a;
    const std::vector<double> a = sequence(50, [&] { return g.draw(&s); });
    s = g.seed_b;
    const std::vector<double> b = sequence(50, [&] { return g.draw(&s); });
    EXPECT_EQ(a, b) << g.name;
    s = -12345;
    const std::vector<double> c = sequence(50, [&] { return g.draw(&s); });
    EXPECT_NE(a, c) << g.name;
    for (double x : c) {
      EXPECT_GE(x, 0) << g.name;
      EXPECT_LT(x, 1) << g.name;
    }
  }
  // Seeds beyond 31 bits are brought into range rather than breaking the
  // generator.
  gint64 big = -(gint64(1) << 40);
  for (double x : sequence(100, [&] { return utl_ran1(&big); })) {
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 1);
  }
}

TEST(ClassicGenerators, UniformMoments) {
  for (double (*draw)(gint64 *) : {utl_ran0, utl_ran1, utl_ran2, utl_ran3, utl_ran4}) {
    gint64 seed = -31;
    const Moments m = moments(n_draws, [&] { return draw(&seed); });
    EXPECT_NEAR(m.mean, 0.5, tolerance(1. / 12));
    EXPECT_NEAR(m.var, 1. / 12, 0.002);
  }
}

TEST(Psdes, PublishedCheckValues) {
  struct Case {
    guint32 lword, irword, lout, irout;
  } cases[] = {
      {1, 1, 0x604D1DCE, 0x509C0C23},   {1, 99, 0xD97F8571, 0xA66CB41A},
      {99, 1, 0x7822309D, 0x64300984},  {99, 99, 0xD7F376F0, 0x59BA89EB},
  };
  for (const Case &c : cases) {
    guint32 l = c.lword, r = c.irword;
    utl_psdes(&l, &r);
    EXPECT_EQ(l, c.lout);
    EXPECT_EQ(r, c.irout);
  }
  // ran4 hashes the key and the seed, then advances the seed.
  gint64 seed = -1;
  const double u = utl_ran4(&seed);
  EXPECT_EQ(seed, 2);
  EXPECT_DOUBLE_EQ(u, (0x509C0C23 & 0x7fffff) / 8388608.);
}

TEST(ClassicDeviates, Moments) {
  gint64 seed = -5;
  Moments m = moments(n_draws, [&] { return utl_expdev(&seed); });
  EXPECT_NEAR(m.mean, 1, tolerance(1));
  EXPECT_NEAR(m.var, 1, 0.03);

  seed = -5;
  m = moments(n_draws, [&] { return utl_gasdev(&seed); });
  EXPECT_NEAR(m.mean, 0, tolerance(1));
  EXPECT_NEAR(m.var, 1, 0.02);

  // P(X <= x) = sin(pi x / 2): mean 1 - 2/pi.
  seed = -5;
  m = moments(n_draws, [&] { return utl_cosdev(&seed); });
  EXPECT_NEAR(m.mean, 1 - 2 / M_PI, tolerance(0.1));

  // Base 1/2: an exponential deviate of mean 1/ln 2; the largest of one is
  // the same.
  seed = -5;
  m = moments(n_draws, [&] { return utl_powdev(&seed, 0.5); });
  EXPECT_NEAR(m.mean, 1 / M_LN2, tolerance(1 / (M_LN2 * M_LN2)));
  m = moments(n_draws, [&] { return utl_maxpowdev(&seed, 0.5, 1); });
  EXPECT_NEAR(m.mean, 1 / M_LN2, tolerance(1 / (M_LN2 * M_LN2)));
  // The largest of two: mean (1 + 1/2) / ln 2.
  m = moments(n_draws, [&] { return utl_maxpowdev(&seed, 0.5, 2); });
  EXPECT_NEAR(m.mean, 1.5 / M_LN2, tolerance(1.25 / (M_LN2 * M_LN2)));
}

TEST(ClassicDeviates, GasdevPairsAndRestarts) {
  gint64 seed = -9;
  const std::vector<double> a = sequence(5, [&] { return utl_gasdev(&seed); });
  seed = -9;  // a negative seed drops the spare left by the odd count
  const std::vector<double> b = sequence(5, [&] { return utl_gasdev(&seed); });
  EXPECT_EQ(a, b);
}

namespace {
double ramp(double x) { return 2 * x; }
double two(double) { return 2; }
double identity(double u) { return u; }
}  // namespace

TEST(ClassicDeviates, RejectionDrawsTheDensity) {
  // Density 2x on [0, 1] under the envelope 2: mean 2/3, variance 1/18.
  const Moments m = moments(n_draws, [] { return utl_reject(ramp, two, identity); });
  EXPECT_NEAR(m.mean, 2. / 3, tolerance(1. / 18));
  EXPECT_NEAR(m.var, 1. / 18, 0.002);
}

TEST(RandNormal, MomentsAndTheSpare) {
  utl_rand_normal_reset();
  Rand_ptr r(g_rand_new_with_seed(17));
  const Moments m = moments(n_draws, [&] { return utl_rand_normal(r.get(), 3, 2); });
  EXPECT_NEAR(m.mean, 3, tolerance(4));
  EXPECT_NEAR(m.var, 4, 0.06);

  // The second deviate of a pair is the spare of the first call, scaled by
  // the second call's mean and deviation, and draws nothing.
  utl_rand_normal_reset();
  Rand_ptr a(g_rand_new_with_seed(5));
  const double z1 = utl_rand_normal(a.get(), 0, 1);
  const double z2 = utl_rand_normal(a.get(), 0, 1);
  utl_rand_normal_reset();
  Rand_ptr b(g_rand_new_with_seed(5));
  Rand_ptr untouched(g_rand_new_with_seed(99));
  Rand_ptr twin(g_rand_new_with_seed(99));
  EXPECT_EQ(utl_rand_normal(b.get(), 0, 1), z1);
  EXPECT_EQ(utl_rand_normal(untouched.get(), 5, 2), 5 + 2 * z2);
  EXPECT_EQ(g_rand_double(untouched.get()), g_rand_double(twin.get()));
  utl_rand_normal_reset();

  ::testing::internal::CaptureStderr();
  utl_rand_normal(b.get(), 0, 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("requirement failed : (sigma > 0)"));
  utl_rand_normal_reset();
}

TEST(RandDeviates, MomentsOfTheDistributions) {
  utl_rand_normal_reset();
  Rand_ptr r(g_rand_new_with_seed(2024));
  GRand *g = r.get();

  Moments m = moments(n_draws, [&] { return utl_rand_exponential(g, 3); });
  EXPECT_NEAR(m.mean, 3, tolerance(9));
  // The largest of two exponentials: mean 3 (1 + 1/2).
  m = moments(n_draws, [&] { return utl_rand_max_exponential(g, 3, 2); });
  EXPECT_NEAR(m.mean, 4.5, tolerance(9 * 1.25));
  m = moments(n_draws, [&] { return utl_rand_max_exponential(g, 3, 1); });
  EXPECT_NEAR(m.mean, 3, tolerance(9));

  // Weibull of scale 2 and shape 1.5: mean 2 Gamma(1 + 1/1.5); the largest
  // of one has the same distribution.
  const double wmean = 2 * std::tgamma(1 + 1 / 1.5);
  const double wvar = 4 * std::tgamma(1 + 2 / 1.5) - wmean * wmean;
  m = moments(n_draws, [&] { return utl_rand_weibull(g, 2, 1.5); });
  EXPECT_NEAR(m.mean, wmean, tolerance(wvar));
  EXPECT_NEAR(m.var, wvar, 0.03);
  m = moments(n_draws, [&] { return utl_rand_max_weibull(g, 2, 1.5, 1); });
  EXPECT_NEAR(m.mean, wmean, tolerance(wvar));
  // With shape 1 and n < 1 the series of -ln(1 - p) is used: P(max <= y) =
  // (1 - exp(-y))^n still holds, so the median is -ln(1 - 0.5^(1/n)).
  std::vector<double> v = sequence(n_draws, [&] { return utl_rand_max_weibull(g, 1, 1, 0.05); });
  std::nth_element(v.begin(), v.begin() + n_draws / 2, v.end());
  const double median = -std::log(1 - std::pow(0.5, 20));
  EXPECT_NEAR(v[n_draws / 2], median, 0.05 * median);

  // Log-normal: the median is exp(mu); the largest of one likewise.
  for (auto draw : std::vector<std::function<double()>>{
           [&] { return utl_log_normal(g, 1, 0.5); },
           [&] { return utl_max_log_normal(g, 1, 0.5, 1); }}) {
    v = sequence(n_draws, draw);
    std::nth_element(v.begin(), v.begin() + n_draws / 2, v.end());
    EXPECT_NEAR(v[n_draws / 2], std::exp(1.), 0.02);
  }
  utl_rand_normal_reset();
}

TEST(RandUser, InterpolatesTheInverseDistribution) {
  const double x[] = {0, 10}, cdf[] = {0, 1};
  Rand_ptr a(g_rand_new_with_seed(8)), b(g_rand_new_with_seed(8));
  for (int i = 0; i < 100; ++i) EXPECT_DOUBLE_EQ(utl_rand_user(a.get(), x, cdf, 2), 10 * g_rand_double(b.get()));

  // Three quarters of the mass below 1.
  const double xs[] = {0, 1, 5}, cs[] = {0, 0.75, 1};
  const Moments m = moments(n_draws, [&] { return utl_rand_user(a.get(), xs, cs, 3) <= 1; });
  EXPECT_NEAR(m.mean, 0.75, tolerance(0.1875));
}

TEST(Fuzzy, GlobalGeneratorRanges) {
  for (int i = 0; i < 1000; ++i) {
    const double d = utl_get_fuzzy_dbl(-2, 3);
    EXPECT_TRUE(d >= -2 && d < 3);
    const gint32 k = utl_get_fuzzy_int(4, 7);
    EXPECT_TRUE(k >= 4 && k < 7);
    EXPECT_GT(utl_get_fuzzy_dbl_log_norm(0, 1), 0);
  }
  utl_rand_normal_reset();
  const Moments m = moments(n_draws, [] { return utl_get_fuzzy_dbl_norm(-1, 0.5); });
  EXPECT_NEAR(m.mean, -1, tolerance(0.25));
  utl_rand_normal_reset();
}

// The run's generator is process-wide: the case runs in a child.  After the
// same seed every draw that has no generator of its own repeats: the NULL
// generator's deviates (the spare of the normal one dropped), the fuzzy
// draws, GLib's global generator, and the generators made from the run's,
// an input value's among them, in the order they are made.  Another seed
// draws other numbers.
TEST(RunGenerator, TheSameSeedRepeatsEveryDrawWithoutASeedOfItsOwn) {
  varrow_test::in_child([] {
    const auto draws = [](guint32 seed) {
      utl_rand_normal(NULL, 0, 1);  // a spare left from before
      utl_rand_set_run_seed(seed);
      std::vector<double> v;
      Utl_owned<Utl_input_val, utl_input_val_destroy> val(utl_input_val_set("UNIFORM=0,1", NULL));
      Rand_ptr made(utl_rand_new_from_run());
      v.push_back(utl_input_val_eval(val.get(), 0.));
      v.push_back(g_rand_double(made.get()));
      v.push_back(utl_rand_normal(NULL, 0, 1));
      v.push_back(utl_rand_weibull(NULL, 1, 2));
      v.push_back(utl_get_fuzzy_dbl(0, 1));
      v.push_back(utl_get_fuzzy_int(0, 1000000));
      v.push_back(g_random_double());
      return v;
    };
    const std::vector<double> first = draws(3);
    EXPECT_EQ(draws(3), first);
    const std::vector<double> other = draws(4);
    for (size_t k = 0; k < first.size(); ++k) EXPECT_NE(other[k], first[k]) << k;
  });
}
