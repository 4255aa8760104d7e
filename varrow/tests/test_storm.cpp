// The storms process: its labels, the storm sequence of an interval, the
// Beaufort value and the deep-water waves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "run_storm.h"
#include "sediment_test.h"
#include "capture.h"
#include "runner_test.h"
#include "varrow_runners.h"

using ::testing::StartsWith;
using runner_test::Instance;
using runner_test::Labels;

namespace {

// Draws the given sizes in turn, then repeats the last.
struct Sizes {
  std::vector<double> v;
  std::size_t next = 0;
};
void draw_sizes(double *out, gpointer data) {
  auto *s = static_cast<Sizes *>(data);
  *out = s->v[std::min(s->next++, s->v.size() - 1)];
}

struct Day {
  gint64 index;
  double duration;
  double value;
  bool operator==(const Day &) const = default;
};
std::ostream &operator<<(std::ostream &os, const Day &d) {
  return os << "{" << d.index << ", " << d.duration << ", " << d.value << "}";
}

std::vector<Day> days_of(GSList *list) {
  std::vector<Day> out;
  for (GSList *l = list; l; l = l->next) {
    const auto *s = static_cast<const Bsn_ocean_storm *>(l->data);
    out.push_back({s->index, s->duration, s->value});
  }
  return out;
}

std::vector<Day> sequence(std::vector<double> sizes, gboolean average, double n_days,
                          double fraction) {
  Sizes s{std::move(sizes)};
  GRand *rand = g_rand_new_with_seed(1);
  GSList *list = get_equivalent_storm(draw_sizes, &s, average, n_days, fraction, rand);
  std::vector<Day> out = days_of(list);
  g_slist_free_full(list, free_link_data);
  g_rand_free(rand);
  return out;
}

Labels storm_labels(const std::string &height = "1.5", const std::string &fraction = "1",
                    const std::string &average = "yes", const std::string &seed = "42") {
  return {{"wave height", height},
          {"fraction of events to model", fraction},
          {"average non-events?", average},
          {"seed for random number generator", seed}};
}

class Storms : public sediment_test::EnvSediment {};

bool logged(const varrow_test::Capture_log &log, const std::string &line) {
  return log.text().find("message: " + line + "\n") != std::string::npos;
}

}  // namespace

TEST(StormSequence, EventsAndCalmDaysOfConstantSizes) {
  const double mean = pow((pow(1, 2.5) + pow(2, 2.5) + pow(3, 2.5)) / 3, 0.4);
  struct Case {
    const char *what;
    std::vector<double> sizes;
    gboolean average;
    double n_days, fraction;
    std::vector<Day> expected;
  } cases[] = {
      {"every day an event", {2}, TRUE, 3, 1, {{0, 1, 2}, {1, 1, 2}, {2, 1, 2}}},
      {"every day an event, no averaging", {2}, FALSE, 3, 1, {{0, 1, 2}, {1, 1, 2}, {2, 1, 2}}},
      {"one calm spell", {1, 2, 3}, TRUE, 3, 0, {{2, 3, mean}}},
      {"calm days dropped", {1, 2, 3}, FALSE, 3, 0, {}},
      // Ties: the earlier days are the events; the calm days 5 to 9 merge.
      {"half of ten days",
       {2},
       TRUE,
       10,
       0.5,
       {{0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 1, 2}, {4, 1, 2}, {9, 5, 2}}},
      // The largest are the events; the calm runs on either side merge.
      {"largest in the middle",
       {1, 1, 5, 4, 1},
       TRUE,
       5,
       0.4,
       {{1, 2, 1}, {2, 1, 5}, {3, 1, 4}, {4, 1, 1}}},
      {"smallest for a negative fraction", {3, 1, 2}, FALSE, 3, -1. / 3, {{1, 1, 1}}},
      // A drawn height below 0 counts as 0; days of no number come last.
      {"negative and NaN", {-1, NAN, 2}, FALSE, 3, 1. / 3, {{2, 1, 2}}},
      {"NaN after numbers", {NAN, -1}, FALSE, 2, 0.5, {{1, 1, 0}}},
      // A day count within 1e-6 of a whole number is that number; a
      // fractional last day lasts its fraction.
      {"one day of a daily step", {2}, FALSE, 365. * (1. / 365.), 1, {{0, 1, 2}}},
      {"a day and a half", {2}, TRUE, 1.5, 1, {{0, 1, 2}, {1, 0.5, 2}}},
  };
  for (const Case &c : cases) {
    const std::vector<Day> got = sequence(c.sizes, c.average, c.n_days, c.fraction);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].index, c.expected[i].index) << c.what << " " << i;
      EXPECT_DOUBLE_EQ(got[i].duration, c.expected[i].duration) << c.what << " " << i;
      EXPECT_NEAR(got[i].value, c.expected[i].value, 1e-12) << c.what << " " << i;
    }
  }
}

// Half a day with fraction 1 is an event with probability 0.5.
TEST(StormSequence, FractionalEventCountIsRoundedUpByChance) {
  int events = 0;
  for (guint32 seed = 1; seed <= 400; ++seed) {
    Sizes s{{2}};
    GRand *rand = g_rand_new_with_seed(seed);
    GSList *list = get_equivalent_storm(draw_sizes, &s, FALSE, 0.5, 1, rand);
    events += static_cast<int>(g_slist_length(list));
    if (list) {
      EXPECT_DOUBLE_EQ(static_cast<Bsn_ocean_storm *>(list->data)->duration, 0.5);
    }
    g_slist_free_full(list, free_link_data);
    g_rand_free(rand);
  }
  EXPECT_GT(events, 160);
  EXPECT_LT(events, 240);
}

TEST(StormBeaufort, HeightsAndNumbers) {
  struct Case {
    double height, beaufort;
  } cases[] = {{0, 0}, {0.15, 1.5}, {1.5, 4.5}, {5, 7.5}, {24, 17}, {24.01, 17}, {100, 17}};
  for (const Case &c : cases) {
    EXPECT_NEAR(get_beaufort_scale_from_height(c.height), c.beaufort, 1e-12) << c.height;
    if (c.height <= 24) {
      EXPECT_NEAR(get_height_from_beaufort_scale(c.beaufort), c.height, 1e-12) << c.height;
    }
  }
  // Force 10: 9 m, 48 knots.
  double *w = get_wave_from_beaufort_scale(NULL, 10);
  EXPECT_DOUBLE_EQ(w[0], 9);
  EXPECT_NEAR(w[1], 0.245 * pow(9 / 0.00195, 0.4), 1e-12);
  EXPECT_DOUBLE_EQ(w[2], 63);
  g_free(w);
  EXPECT_NEAR(get_wind_from_beaufort_scale(10), 48 * 0.51444, 1e-12);
}

// H = 1 m: T = 0.245 (1 / 0.00195)^0.4 s, w = 2 pi / T, k = w^2 / g.  A
// calm storm of size 0 has period and length 0.
TEST(StormWave, DeepWaterWaveOfTheSize) {
  Bsn_ocean_storm *s = bsn_ocean_storm_new();
  bsn_ocean_storm_set_val(s, 1);
  set_ocean_storm_wave(s);
  const double t = 0.245 * pow(1 / 0.00195, 0.4);
  EXPECT_NEAR(bsn_ocean_storm_wave_period(s), t, 1e-12);
  EXPECT_NEAR(bsn_ocean_storm_wave_number(s), pow(2 * G_PI / t, 2) / 9.81, 1e-12);
  EXPECT_DOUBLE_EQ(bsn_ocean_storm_wave_height(s), 1);
  bsn_ocean_storm_set_val(s, 0);
  set_ocean_storm_wave(s);
  EXPECT_EQ(bsn_ocean_storm_wave_period(s), 0);
  EXPECT_EQ(bsn_ocean_storm_wave_length(s), 0);
  bsn_ocean_storm_destroy(s);
}

TEST_F(Storms, InitChecksItsLabels) {
  struct Case {
    Labels labels;
    std::string message;
  } cases[] = {
      {{{"wave height", "1"}}, "Label not found: fraction of events to model\n"
                               "Label not found: average non-events?\n"
                               "Label not found: seed for random number generator"},
      {storm_labels("1.5", "1.5"),
       "fraction of events to model: 1.5: Event fraction between 0 and 1"},
      {storm_labels("1.5", "-0.1"),
       "fraction of events to model: -0.1: Event fraction between 0 and 1"},
      {storm_labels("1.5", "abc"), "fraction of events to model: abc: "},
      {storm_labels("1.5", "0.5", "maybe"), "average non-events?: maybe: "},
      {storm_labels("1.5", "0.5", "no", "x1"), "seed for random number generator: x1: "},
      {storm_labels("tall"), "wave height: tall m: must be a number"},
      {storm_labels("1.5", "0.5", "no", "0"), "<no error>"},
  };
  for (const Case &c : cases) {
    Instance i("storms", c.labels);
    EXPECT_THAT(i.message(), StartsWith(c.message));
  }
}

// The first run covers no time; ten days later the list holds ten storms of
// 1.5 m and the storm value is Beaufort 4.5; a run that covers no more than
// 1e-6 years keeps both.
TEST_F(Storms, RunReplacesTheStormsOfTheInterval) {
  Bsn_cube *cube = bsn_cube_new(1, 3);
  Instance storms("storms", storm_labels());
  varrow_test::Capture_log log("storms");
  storms.run(cube);
  EXPECT_EQ(bsn_cube_storm_list(cube), nullptr);
  EXPECT_EQ(bsn_cube_storm(cube), 1);

  storms.run_at(cube, 10. / 365.);
  EXPECT_EQ(g_slist_length(bsn_cube_storm_list(cube)), 10u);
  EXPECT_DOUBLE_EQ(bsn_cube_storm(cube), 4.5);
  EXPECT_TRUE(logged(log, "storm value : 4.500000"));
  EXPECT_TRUE(logged(log, "total number: 10"));
  EXPECT_TRUE(logged(log, "wave height : 1.500000"));

  GSList *before = bsn_cube_storm_list(cube);
  storms.run_at(cube, 10. / 365. + 1e-7);
  EXPECT_EQ(bsn_cube_storm_list(cube), before);
  EXPECT_DOUBLE_EQ(bsn_cube_storm(cube), 4.5);

  // Without events or averaged calm days the list is empty and the value 0.
  Instance calm("storms", storm_labels("1", "0", "no"));
  calm.run(cube);
  calm.run_at(cube, 1);
  EXPECT_EQ(bsn_cube_storm_list(cube), nullptr);
  EXPECT_EQ(bsn_cube_storm(cube), 0);
  bsn_cube_destroy(cube);
}

// The seed governs every draw: two runs seeded 42 draw the same storms.
TEST_F(Storms, SeedRepeatsTheStorms) {
  auto storms_of = [](const std::string &seed) {
    Bsn_cube *cube = bsn_cube_new(1, 3);
    Instance storms("storms", storm_labels("NORMAL=1,0.5", "0.3", "yes", seed));
    storms.run(cube);
    storms.run_at(cube, 30.5 / 365.);
    std::vector<Day> out = days_of(bsn_cube_storm_list(cube));
    bsn_cube_destroy(cube);
    return out;
  };
  const std::vector<Day> a = storms_of("42");
  EXPECT_EQ(a, storms_of("42"));
  EXPECT_NE(a, storms_of("7"));
  for (const Day &d : a) EXPECT_GE(d.value, 0);
}
