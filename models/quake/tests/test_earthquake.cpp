// The earthquake draw: the series every process draws from its first call,
// the distribution it draws from, and the example input text.  The
// generator state belongs to the whole process, so each check of the series
// runs in a child of its own.
#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>

#include "earthquake.h"
#include "varrow_test.h"

namespace {

// The first uniforms of L'Ecuyer's combined generator (moduli 2147483563
// and 2147483399, multipliers 40014 and 40692, second state 123456789,
// shuffle of 32) from the state 124232 with its shuffle table at zeros, as
// published, printed by gen_first_draws.py beside this file:
//   u1 = 0.6554163483485531, u2 = 0.2009951854518572,
//   u3 = 0.8936223876466522, u4 = 0.2818865431288053.
// With a = e^-1 and b = 1 a draw is -ln(1 - u).
constexpr double kFirstDraws[] = {1.0654183975, 0.2243883075, 2.2407601344, 0.3311277045};

}  // namespace

TEST(EarthquakeDraw, EveryProcessDrawsTheSameSeriesFromItsFirstCall) {
  for (int run = 0; run < 2; ++run) {
    varrow_test::in_child([] {
      for (double expected : kFirstDraws)
        EXPECT_NEAR(earthquake(std::exp(-1.), 1.), expected, 1e-9);
    });
  }
}

TEST(EarthquakeDraw, TheExponentTakesTheLargestOfThatManyDays) {
  // The first uniform again, with a = e^(-1/2) and b = 3:
  // -2 ln(1 - u1^(1/3)).
  varrow_test::in_child([] { EXPECT_NEAR(earthquake(std::exp(-0.5), 3.), 4.059604905, 1e-8); });
}

TEST(EarthquakeDraw, OneDayOfBaseEToTheMinusOneHasMeanOne) {
  // Exponential deviates of mean 1 and standard deviation 1: the mean of
  // 100000 is within 0.015 (4.7 standard errors) of 1.
  varrow_test::in_child([] {
    constexpr int n = 100000;
    double sum = 0.;
    for (int k = 0; k < n; ++k) {
      const double x = earthquake(std::exp(-1.), 1.);
      ASSERT_GE(x, 0.);
      sum += x;
    }
    EXPECT_NEAR(sum / n, 1., 0.015);
  });
}

TEST(EarthquakeDraw, TheConfigurationTextHasTheThreeKeys) {
  for (const char *name : {"config", "CONFIG", "Config"}) {
    char *text = get_config_text(name);
    EXPECT_STREQ(text,
                 "mean acceleration of 100 year quake\nvariance of 100 year quake\n"
                 "seed for random number generator")
        << name;
    g_free(text);
  }
  EXPECT_EQ(get_config_text("bathy"), nullptr);
  EXPECT_EQ(get_config_text("configs"), nullptr);
  EXPECT_EQ(get_config_text(NULL), nullptr);
}
