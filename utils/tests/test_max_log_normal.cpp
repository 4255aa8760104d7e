// The largest of n log-normal deviates: the normal quantile it inverts
// with, and the law of its draws against the distribution function
// F(a) = Phi((ln a - mu) / sigma)^n computed here from std::erfc.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "utils.h"

namespace {

// Phi(z) from the complementary error function.
double normal_cdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.)); }

// n draws from a generator of a fixed seed, sorted.
std::vector<double> sorted_draws(double mu, double sigma, double n, int count) {
  GRand *rand = g_rand_new_with_seed(20240611);
  std::vector<double> a(count);
  for (double &x : a) x = utl_max_log_normal(rand, mu, sigma, n);
  g_rand_free(rand);
  std::sort(a.begin(), a.end());
  return a;
}

}  // namespace

TEST(MaxLogNormal, TheQuantileMatchesHighPrecisionValuesInBothTails) {
  // z with ln Phi(z) = log_p, solved to 40 digits apart from this code
  // (root of ln Phi(z) - log_p with Phi from the error function in
  // arbitrary precision).
  const struct {
    double log_p, z;
  } cases[] = {
      {-0.69314718055994530942, 0},
      {-3.6888794541139363029, -1.9599639845400542355},   // p = 0.025
      {-0.025317807984289875404, 1.9599639845400542355},  // p = 0.975
      {-23.02585092994045684, -6.3613409024040562047},    // p = 1e-10
      {-700, -37.295079632647416957},                     // past the reach of erfc
      {-800, -39.884694838256677568},                     // past the smallest double
      {-10000, -141.3798398731271637},
      {-1e-12, 7.034483825301201654},    // 1 - p = 1e-12
      {-1e-300, 37.047096299361199237},  // 1 - p = 1e-300
  };
  for (const auto &k : cases)
    EXPECT_NEAR(utl_normal_quantile_of_log(k.log_p), k.z, 1e-14 * std::max(1., std::fabs(k.z)))
        << k.log_p;
  EXPECT_EQ(utl_normal_quantile_of_log(0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(utl_normal_quantile_of_log(-std::numeric_limits<double>::infinity()),
            -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(utl_normal_quantile_of_log(0.1)));
}

TEST(MaxLogNormal, DrawsFollowThePowerOfTheLogNormalLaw) {
  // Kolmogorov-Smirnov distance of 100000 draws from F.  At the 0.1%
  // level the critical distance is sqrt(ln(2 / 0.001) / 2) / sqrt(N) =
  // 1.949 / 316.2 = 0.0062.  A draw that refuses |2 Phi - 1| >= 1 - 1e-12
  // loses the share (5e-13)^n of the lowest draws: 0.059 at n = 0.1,
  // 0.75 at n = 0.01.
  constexpr int kDraws = 100000;
  constexpr double kCritical = 0.0062;
  const struct {
    const char *what;
    double mu, sigma, n;
  } cases[] = {
      {"a 10-year step", 0, 0.5, 0.1},   {"a 1-year step", 0.2, 0.6, 0.01},
      {"a 37-year step", -1, 0.3, 0.37}, {"the 100-year quake itself", 0, 1, 1},
      {"a 1000-year step", 0, 1, 10},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<double> a = sorted_draws(k.mu, k.sigma, k.n, kDraws);
    double distance = 0;
    for (int i = 0; i < kDraws; ++i) {
      const double f = std::pow(normal_cdf((std::log(a[i]) - k.mu) / k.sigma), k.n);
      distance = std::max({distance, f - double(i) / kDraws, double(i + 1) / kDraws - f});
    }
    EXPECT_LT(distance, kCritical);
  }

  // The median solves Phi(z)^0.1 = 1/2: z = Phi^-1(2^-10) = -3.0972691,
  // a = exp(0.5 z) = 0.2125380.  The density of F there is 1.59 per m/s^2,
  // so the median of 100000 draws has a standard error of
  // 1 / (2 x 1.59 x 316) = 0.001.
  const std::vector<double> a = sorted_draws(0, 0.5, 0.1, kDraws);
  EXPECT_NEAR(0.5 * (a[kDraws / 2 - 1] + a[kDraws / 2]), 0.2125380, 0.004);
}

TEST(MaxLogNormal, WithoutSpreadEveryDrawIsTheMean) {
  GRand *rand = g_rand_new_with_seed(7);
  for (double n : {0.01, 1., 50.})
    EXPECT_EQ(utl_max_log_normal(rand, 0.5, 0, n), std::exp(0.5)) << n;
  g_rand_free(rand);
}
