/*
 * Checks how river records are averaged into longer ones, how a series is cut into its largest
 * floods and the stretches between them, and how records are sorted. The helpers build one-class
 * records whose flux equals their concentration, so that expected values can be worked out by
 * hand. Arrays of records end in a NULL pointer, which is how both the helpers and the functions
 * under test find the end. Averaging is tested first, because the cuttings by count, load, density
 * and fraction lean on it for the days between floods.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "bsn.h"
#include "rivulon_test.h"
#include "sediment_test.h"

using rivulon_test::own;
using rivulon_test::Record;
using rivulon_test::Records;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// A record of one class whose suspended flux is `flux` (kg/s): a channel of
// 1 m^3/s.
Bsn_hydro *flood(double flux, double duration = 1, double bedload = 0) {
  // The arguments are velocity, width, depth, bed load and concentrations. With the first three at
  // 1 the discharge is 1, so the one concentration is also the flux. A test that widens the
  // channel afterwards raises the flux with it.
  Bsn_hydro *a = rivulon_test::record(1, 1, 1, bedload, {flux});
  a->duration = duration;
  return a;
}

// A new array of the records.
Bsn_hydro **array(std::vector<Bsn_hydro *> v) {
  // The extra zeroed slot is the NULL that ends the array; the copy below leaves it untouched.
  Bsn_hydro **a = g_new0(Bsn_hydro *, v.size() + 1);
  std::copy(v.begin(), v.end(), a);
  return a;
}

Bsn_hydro **floods(const std::vector<double> &fluxes) {
  std::vector<Bsn_hydro *> v;
  for (double f : fluxes) v.push_back(flood(f));
  return array(v);
}

std::vector<double> durations(const Records &r) {
  std::vector<double> d;
  for (size_t i = 0; i < r.size(); ++i) d.push_back(r[i]->duration);
  return d;
}

std::vector<double> fluxes(const Records &r) {
  std::vector<double> f;
  for (size_t i = 0; i < r.size(); ++i) f.push_back(bsn_hydro_suspended_flux(r[i]));
  return f;
}

double sum_of(Bsn_hydro **a, double (*quantity)(const Bsn_hydro *)) {
  double s = 0;
  for (Bsn_hydro **p = a; *p; ++p) s += quantity(*p);
  return s;
}

// Flux times duration gives an amount, here in m^3/s-days. Amounts can be added up over records of
// unequal length, which fluxes cannot.
double water(const Bsn_hydro *a) { return bsn_hydro_water_flux(a) * a->duration; }
double bed_load(const Bsn_hydro *a) { return a->bedload * a->duration; }

// Expects the copy to be the record, concentrations and time included.
void expect_copy(const Bsn_hydro *got, const Bsn_hydro *want) {
  // A failed ASSERT returns from this helper only, and the calling test goes on. The pointers must
  // differ: a copy is wanted, not the record itself.
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got, want);
  EXPECT_TRUE(bsn_hydro_is_same(got, want));
  EXPECT_EQ(got->conc, want->conc);
  EXPECT_EQ(got->time, want->time);
}

TEST(HydroEvents, AveragesKeepTheWaterAndTheSediment) {
  // Equal discharge: the concentrations average, over the durations.
  Records equal(array(
      {rivulon_test::record(2, 50, 1, 10, {1, .5}), rivulon_test::record(2, 50, 1, 10, {3, 1.5})}));
  // Over two equal days the classes average to (1 + 3) / 2 = 2 and (0.5 + 1.5) / 2 = 1. With the
  // second record three days long, the first class becomes (1 * 1 + 3 * 3) / 4 = 2.5.
  Record avg = own(bsn_hydro_average_records(equal.a, 2));
  EXPECT_EQ(avg->conc, (std::vector<double>{2, 1}));
  EXPECT_EQ(avg->duration, 2);
  equal[1]->duration = 3;
  avg = own(bsn_hydro_average_records(equal.a, 2));
  EXPECT_DOUBLE_EQ(avg->conc[0], 2.5);
  EXPECT_DOUBLE_EQ(avg->width, 50);

  // 100 m^3/s for a day and 300 m^3/s for three: 1000 m^3/s-days in four.
  Records unequal(array({flood(1, 1, 10), flood(2, 3, 20)}));
  // Velocity and depth are 1, so the width is the discharge. The concentration is weighted by
  // water volume, not by time: (1 * 100 + 2 * 900) / 1000 = 1.9, where a weighting by days would
  // give 1.75.
  unequal[0]->width = 100;
  unequal[1]->width = 300;
  unequal[1]->time = 7;
  avg = own(bsn_hydro_average_records(unequal.a, 2));
  EXPECT_EQ(avg->duration, 4);
  EXPECT_DOUBLE_EQ(bsn_hydro_water_flux(avg.get()), 250);
  EXPECT_DOUBLE_EQ(avg->conc[0], (1 * 100 + 2 * 900) / 1000.);
  EXPECT_DOUBLE_EQ(bsn_hydro_suspended_load(avg.get()), bsn_hydro_array_suspended_load(unequal.a));
  // The bed load is weighted by duration, so that its mass stays.
  EXPECT_DOUBLE_EQ(avg->bedload, 17.5);
  // The second record has time 7, which must not reach the average.
  EXPECT_EQ(avg->time, 0);

  // Velocity and depth are plain means; the width makes up the water.
  Records mixed(
      array({rivulon_test::record(1, 10, 2, 5, {4}), rivulon_test::record(3, 20, 1, 8, {1})}));
  // The volumes are 1 * 10 * 2 * 2 days = 40 and 3 * 20 * 1 * 1 day = 60, together 100. Velocity
  // (1 + 3) / 2 = 2 and depth (2 + 1) / 2 = 1.5 ignore the durations, so the width has to come out
  // at 100 / 3 / (2 * 1.5), about 11.1, to keep the water.
  mixed[0]->duration = 2;
  avg = own(bsn_hydro_average_records(mixed.a, 2));
  EXPECT_DOUBLE_EQ(avg->velocity, 2);
  EXPECT_DOUBLE_EQ(avg->depth, 1.5);
  EXPECT_DOUBLE_EQ(water(avg.get()), 100);
  EXPECT_DOUBLE_EQ(bsn_hydro_suspended_load(avg.get()), bsn_hydro_array_suspended_load(mixed.a));
  EXPECT_DOUBLE_EQ(bed_load(avg.get()), sum_of(mixed.a, bed_load));

  // No water: no width and no concentration, not 0/0.
  Records dry(
      array({rivulon_test::record(0, 10, 1, 5, {4}), rivulon_test::record(0, 20, 1, 8, {1})}));
  // The velocity is zero in both records, so the discharge is too. The bed load does not depend on
  // water and still averages to (5 + 8) / 2 = 6.5.
  avg = own(bsn_hydro_average_records(dry.a, 2));
  EXPECT_EQ(avg->width, 0);
  EXPECT_EQ(avg->conc, std::vector<double>{0});
  EXPECT_DOUBLE_EQ(avg->bedload, 6.5);

  // One record is copied; a count past the end stops at it.
  expect_copy(own(bsn_hydro_average_records(unequal.a, 1)).get(), unequal[0]);
  EXPECT_EQ(own(bsn_hydro_average_records(unequal.a, 5))->duration, 4);
  EXPECT_EQ(bsn_hydro_average_records(unequal.a, 0), nullptr);
  EXPECT_EQ(bsn_hydro_average_records(NULL, 2), nullptr);
  // An array that holds only its terminator counts as no records, the same as a NULL array.
  Bsn_hydro *none[] = {NULL};
  EXPECT_EQ(bsn_hydro_average_records(none, 2), nullptr);

  EXPECT_EQ(bsn_hydro_sum_durations(unequal.a, 2), 4);
  EXPECT_EQ(bsn_hydro_sum_durations(unequal.a, 1), 1);
  EXPECT_EQ(bsn_hydro_sum_durations(unequal.a, 9), 4);
  EXPECT_EQ(bsn_hydro_sum_durations(NULL, 2), 0);
}

TEST(HydroEvents, TheLargestFloodsStayBetweenAveragedStretches) {
  Records r(floods({1, 9, 2, 7, 3, 0, 8, 4, 0, 5}));
  // Floods 9, 7 and 8 at days 1, 3 and 6.
  Records with(bsn_hydro_process_records(r.a, 10, 3, TRUE));
  // The stretches are day 0, day 2, days 4 to 5 and days 7 to 9, with a flood after each but the
  // last. Their averages include (3 + 0) / 2 = 1.5 and (4 + 0 + 5) / 3 = 3.
  EXPECT_EQ(durations(with), (std::vector<double>{1, 1, 1, 1, 2, 1, 3}));
  expect_copy(with[1], r[1]);
  expect_copy(with[3], r[3]);
  expect_copy(with[5], r[6]);
  EXPECT_DOUBLE_EQ(with[4]->conc[0], 1.5);
  EXPECT_DOUBLE_EQ(with[6]->conc[0], 3);
  Records without(bsn_hydro_process_records(r.a, 10, 3, FALSE));
  // The floods come out in time order, not by size: 8 is larger than 7 but later.
  EXPECT_EQ(fluxes(without), (std::vector<double>{9, 7, 8}));

  // Only the first n records count.
  Records first(bsn_hydro_process_records(r.a, 4, 1, TRUE));
  // Of 1, 9, 2, 7 only 9 is an event, so 7 falls into the last stretch: (2 + 7) / 2 = 4.5.
  EXPECT_EQ(fluxes(first), (std::vector<double>{1, 9, 4.5}));

  // No events: the average of all, or nothing.
  Records none(bsn_hydro_process_records(r.a, 10, 0, TRUE));
  EXPECT_EQ(durations(none), std::vector<double>{10});
  Records empty(bsn_hydro_process_records(r.a, 10, 0, FALSE));
  // Asking for no events without averages is valid and gives an empty array. NULL is kept for
  // missing records and a negative count, as checked below.
  ASSERT_NE(empty.a, nullptr);
  EXPECT_EQ(empty.size(), 0u);

  EXPECT_EQ(bsn_hydro_process_records(NULL, 10, 3, TRUE), nullptr);
  Bsn_hydro *nothing[] = {NULL};
  EXPECT_EQ(bsn_hydro_process_records(nothing, 10, 3, TRUE), nullptr);
  CaptureStderr();
  EXPECT_EQ(bsn_hydro_process_records(r.a, 10, -1, TRUE), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (n_events >= 0)"));
}

TEST(HydroEvents, OnlyPositiveFluxesAreFloodsAndTheEarlierWinsTies) {
  // Three floods asked ten times over.
  Records three(floods({0, 0, 5, 0, 3, 0, 0, 1, 0, 0}));
  Records got(bsn_hydro_array_eventize_number(three.a, 10));
  // A day without flux never becomes an event, however many are asked for. The zeros therefore
  // merge into stretches of 2, 1, 2 and 2 days around the three floods.
  EXPECT_EQ(durations(got), (std::vector<double>{2, 1, 1, 1, 2, 1, 2}));
  EXPECT_EQ(fluxes(got), (std::vector<double>{0, 5, 0, 3, 0, 1, 0}));

  // Four equal floods, three events: the first three; the fourth is
  // averaged on its own.
  Records tie(floods({2, 2, 2, 2}));
  // The fluxes are equal, so the time is what tells the records apart.
  for (int i = 0; i < 4; ++i) tie[i]->time = i;
  Records events(bsn_hydro_array_eventize_number(tie.a, 3));
  ASSERT_EQ(events.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(events[i]->time, i);
  EXPECT_TRUE(bsn_hydro_is_same(events[3], tie[3]));
  Records kept(bsn_hydro_process_records(tie.a, 4, 3, FALSE));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[2]->time, 2);

  EXPECT_EQ(bsn_hydro_array_eventize_number(NULL, 3), nullptr);
  EXPECT_EQ(bsn_hydro_array_eventize_number(tie.a, -1), nullptr);
}

TEST(HydroEvents, AYearBecomesItsTenFloodsAndTheStretchesBetween) {
  Records year(rivulon_test::days(365, 3));
  for (int i = 0; i < 365; ++i) year[i]->time = i;
  Records got(bsn_hydro_array_eventize_number(year.a, 10));

  // The ten largest fluxes, the earlier of equal ones first, in time order.
  std::vector<int> order(365);
  std::iota(order.begin(), order.end(), 0);
  // A stable sort keeps equal fluxes in day order, which is the rule that the earlier one wins.
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return bsn_hydro_suspended_flux(year[x]) > bsn_hydro_suspended_flux(year[y]);
  });
  std::vector<int> floods_at(order.begin(), order.begin() + 10);
  std::sort(floods_at.begin(), floods_at.end());

  // Ten floods can have at most eleven stretches around and between them.
  ASSERT_LE(got.size(), 21u);
  size_t k = 0;
  int next = 0;
  // `next` is the first day not yet covered. A flood on that very day has no stretch before it, so
  // two floods in a row, or one on day 0, add no average.
  for (int e : floods_at) {
    if (e > next) {
      ASSERT_LT(k, got.size());
      EXPECT_EQ(got[k++]->duration, e - next);
    }
    ASSERT_LT(k, got.size());
    expect_copy(got[k++], year[e]);
    next = e + 1;
  }
  if (next < 365) {
    ASSERT_LT(k, got.size());
    EXPECT_EQ(got[k++]->duration, 365 - next);
  }
  EXPECT_EQ(k, got.size());

  // The count of 100 exceeds the records in the array, so the sum stops at its end. The loads
  // below are added in another order than in the daily series, hence the relative tolerance for
  // rounding.
  EXPECT_DOUBLE_EQ(bsn_hydro_sum_durations(got.a, 100), 365);
  EXPECT_NEAR(bsn_hydro_array_suspended_load(got.a), bsn_hydro_array_suspended_load(year.a),
              1e-12 * bsn_hydro_array_suspended_load(year.a));
  EXPECT_NEAR(sum_of(got.a, water), sum_of(year.a, water), 1e-12 * sum_of(year.a, water));
  EXPECT_NEAR(sum_of(got.a, bed_load), sum_of(year.a, bed_load), 1e-12 * sum_of(year.a, bed_load));
}

TEST(HydroEvents, EventsByAFractionOfTheSuspendedLoad) {
  Records r(floods({6, 3, 1}));
  Records all(bsn_hydro_array_eventize(r.a, 1, TRUE));
  ASSERT_EQ(all.size(), 3u);
  for (int i = 0; i < 3; ++i) expect_copy(all[i], r[i]);

  const struct {
    double fraction;
    gboolean average;
    std::vector<double> fluxes;
  } cases[] = {
      {.5, TRUE, {6, 2}},      {.5, FALSE, {6}},      {.61, TRUE, {6, 3, 1}}, {.85, FALSE, {6, 3}},
      {.95, FALSE, {6, 3, 1}}, {2, FALSE, {6, 3, 1}}, {1e-9, FALSE, {6}},
  };
  // The loads are 6, 3 and 1 of 10 in total, and floods are added, largest first, until the
  // fraction is reached. Half needs only 6, and the rest averages to 2; 0.61 needs 6 + 3, which
  // leaves 1 alone. A tiny fraction still gives one event, and one above 1 takes the whole series.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fraction);
    Records got(bsn_hydro_array_eventize(r.a, c.fraction, c.average));
    EXPECT_EQ(fluxes(got), c.fluxes);
  }
  EXPECT_EQ(bsn_hydro_array_eventize(r.a, 0, TRUE), nullptr);
  EXPECT_EQ(bsn_hydro_array_eventize(r.a, -1, TRUE), nullptr);
  EXPECT_EQ(bsn_hydro_array_eventize(NULL, .5, TRUE), nullptr);
  Bsn_hydro *none[] = {NULL};
  EXPECT_EQ(bsn_hydro_array_eventize(none, .5, TRUE), nullptr);

  // The count comes from the loads, the events from the fluxes: the long
  // record carries the most sediment, the short one the largest flux.
  Records unequal(array({flood(10, 1), flood(4, 5)}));
  // The loads are 10 * 1 and 4 * 5, so the second record alone covers half of 30 and the count is
  // one. That one event is then picked by flux, which is the first record.
  Records got(bsn_hydro_array_eventize(unequal.a, .5, FALSE));
  ASSERT_EQ(got.size(), 1u);
  expect_copy(got[0], unequal[0]);
}

TEST(HydroEvents, EventsByDensityAndByFraction) {
  const double rho_w = bsn_rho_fresh_water();
  Records r(floods({1, 50, 2, 60, 3}));
  // Above every flow density: one record, the average of all.
  Records avg(bsn_hydro_array_eventize_conc(r.a, rho_w + 100));
  ASSERT_EQ(avg.size(), 1u);
  EXPECT_EQ(avg[0]->duration, 5);
  Records two(bsn_hydro_array_eventize_conc(r.a, rho_w + 10));
  EXPECT_EQ(fluxes(two), (std::vector<double>{1, 50, 2, 60, 3}));
  EXPECT_EQ(bsn_hydro_array_eventize_conc(r.a, -1), nullptr);
  EXPECT_EQ(bsn_hydro_array_eventize_conc(NULL, 1000), nullptr);

  EXPECT_EQ(bsn_hydro_array_eventize_fraction(r.a, 0), nullptr);
  EXPECT_EQ(bsn_hydro_array_eventize_fraction(r.a, 1.5), nullptr);
  EXPECT_EQ(bsn_hydro_array_eventize_fraction(NULL, .5), nullptr);
  // The fraction must lie above 0 and not exceed 1; at 1 no day is left to be averaged with
  // another.
  Records every(bsn_hydro_array_eventize_fraction(r.a, 1));
  EXPECT_EQ(every.size(), 5u);

  // A quarter of ten records is 2.5 events: 2 or 3, 3 half of the time.
  // The draws come from GLib's process-wide generator, seeded in a child.
  sediment_test::in_child([] {
    // Seeding in a child makes the draws repeatable and leaves the generator of the other tests as
    // it was.
    g_random_set_seed(20240601);
    Records ten(floods({1, 90, 1, 80, 1, 70, 1, 1, 1, 1}));
    int three = 0;
    constexpr int draws = 4000;
    for (int i = 0; i < draws; ++i) {
      Records got(bsn_hydro_array_eventize_fraction(ten.a, .25));
      // Two floods leave 5 records, three leave 7.
      ASSERT_TRUE(got.size() == 5 || got.size() == 7) << got.size();
      three += got.size() == 7;
    }
    // The share of 4000 even draws has a standard error of about 0.008, so 0.03 allows nearly four
    // of them.
    EXPECT_NEAR(three / (double)draws, .5, .03);
  });
}

TEST(HydroEvents, SortsHandOutTheSameRecords) {
  // The suspended fluxes are 1, 3, 2, 2, and a bed load of 100 puts the first record on top by
  // total load. Loads sort from large to small and times from early to late; the two equal records
  // keep their order.
  Records r(array({flood(1, 1, 100), flood(3, 1, 0), flood(2, 1, 0), flood(2, 1, 0)}));
  for (int i = 0; i < 4; ++i) r[i]->time = 10 - i;
  auto pointers = [](Bsn_hydro **a) {
    std::vector<Bsn_hydro *> v;
    for (Bsn_hydro **p = a; *p; ++p) v.push_back(*p);
    // Only the new array is freed here; the records in it still belong to `r`.
    g_free(a);
    return v;
  };
  using V = std::vector<Bsn_hydro *>;
  EXPECT_EQ(pointers(bsn_hydro_array_sort_by_suspended_load(r.a)), (V{r[1], r[2], r[3], r[0]}));
  EXPECT_EQ(pointers(bsn_hydro_array_sort_by_total_load(r.a)), (V{r[0], r[1], r[2], r[3]}));
  EXPECT_EQ(pointers(bsn_hydro_array_sort_by_time(r.a)), (V{r[3], r[2], r[1], r[0]}));
  EXPECT_EQ(pointers(bsn_hydro_array_sort(r.a, bsn_hydro_cmp_time)), (V{r[3], r[2], r[1], r[0]}));
  EXPECT_EQ(r[0]->time, 10);  // the array itself is not reordered
  EXPECT_EQ(bsn_hydro_array_sort_by_time(NULL), nullptr);

  // The comparisons take pointers to record pointers, as a sort of a pointer array passes them. A
  // NULL record gives a message and 0, whichever side it is on.
  Bsn_hydro *empty = NULL;
  CaptureStderr();
  EXPECT_EQ(bsn_hydro_cmp_suspended_load(&empty, &r.a[0]), 0);
  EXPECT_EQ(bsn_hydro_cmp_total_load(&r.a[0], &empty), 0);
  EXPECT_EQ(bsn_hydro_cmp_time(&empty, &empty), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (a && *a)"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (b && *b)"));
}

}  // namespace
