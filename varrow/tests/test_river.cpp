// The river process: its labels and the checks of its river file, the
// records it sets on its trunk river, the time step they leave, what it
// logs, and its user data on a stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "basin_test.h"
#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "rivulon_test.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_runners.h"
#include "varrow_test.h"

using basin_test::Labels;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using varrow_test::write_file;

namespace {

// A river record of the key-file form.
std::string season(const char *duration, double bedload, const char *conc = "1.0, 2.5",
                   double velocity = 2, double width = 125, double depth = 2) {
  return "[ 'Season' ]\nduration (y): " + std::string(duration) +
         "\nbedload (kg/s): " + std::to_string(bedload) +
         "\nsuspended load concentration (kg/m^3): " + conc +
         "\nvelocity (m/s): " + std::to_string(velocity) + "\nwidth (m): " + std::to_string(width) +
         "\ndepth (m): " + std::to_string(depth) + "\n";
}

Labels river(const std::string &values, const std::string &file, const char *name = "Main") {
  return {{"river values", values}, {"river file", file}, {"river name", name}};
}

// A year of daily records: 1 m/s through 10 m by 1 m, 1 kg/s of bed load,
// and suspended sediment only on the flood days.
Bsn_hydro **year_of_days(const std::vector<int> &floods) {
  Bsn_hydro **a = g_new0(Bsn_hydro *, 366);
  for (int i = 0; i < 365; ++i) a[i] = rivulon_test::record(1, 10, 1, 1, {0, 0});
  for (int i : floods) a[i]->conc = {2, 4};
  return a;
}

void write_rivulon(const std::string &file, Bsn_hydro **a, bool big) {
  write_file(file, rivulon_test::file_bytes(a, "a year", 1, big));
}

constexpr bool kHostIsBig = G_BYTE_ORDER == G_BIG_ENDIAN;

}  // namespace

class River : public basin_test::Basin {
 protected:
  void SetUp() override {
    Basin::SetUp();
    make_cube(1, 4);
  }

  // The trunk river of the cube named Main.
  Bsn_river *trunk() const { return bsn_cube_river_by_name(cube_, "Main"); }
  Bsn_hydro *record() const { return trunk() ? trunk()->hydro.get() : nullptr; }

  Bsn_process *ready(const Labels &labels) {
    GError *error = NULL;
    Bsn_process *p = instance("river", labels, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    g_clear_error(&error);
    return p;
  }

  // A process-file group of a river instance, active as given (yes, or a
  // time range), reading the text records of file.
  static std::string group(const char *active, const char *file, const char *name = "Main") {
    return std::string("--- 'river' ---\nactive: ") + active +
           "\nlogging: no\nrepeat interval: always\nriver values: season\nriver file: " + file +
           "\nriver name: " + name + "\n";
  }

  // A process queue built from the text, written to file.
  static Bsn_process_queue queue(const char *file, const std::string &text) {
    write_file(file, text);
    GError *error = NULL;
    Bsn_process_queue q =
        bsn_process_queue_init(file, ".", my_proc_defs, my_proc_family, NULL, &error);
    EXPECT_EQ(error, nullptr) << error->message;
    g_clear_error(&error);
    return q;
  }

  // The values that the log lines beginning with label give, in order.
  static std::vector<double> logged(const std::string &text, const std::string &label) {
    std::vector<double> values;
    for (const std::string &line : varrow_test::lines_of(text))
      if (line.rfind("message: " + label, 0) == 0)
        values.push_back(g_ascii_strtod(line.c_str() + line.rfind(':') + 1, NULL));
    return values;
  }
};

TEST_F(River, InitChecksTheKeywordAndTheRiverFile) {
  write_file("text.kvf", season("0.5y", 10));
  write_file("bad.kvf", "[ 'Season' ]\nduration (y): 1y\nbedload (kg/s): 1\n");
  write_file("noise.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9) + "\xff\xfe");
  Bsn_hydro **days = year_of_days({});
  write_rivulon("host.bin", days, kHostIsBig);
  write_rivulon("other.bin", days, !kHostIsBig);
  bsn_hydro_array_destroy(days);
  const std::string host = kHostIsBig ? "big-endian" : "little-endian";
  const std::string other = kHostIsBig ? "little-endian" : "big-endian";
  const std::string order = "Byte-order of river file type doesn't match machine's: Machine is " +
                            host + " but file is " + other;
  const std::string mismatch = "River file type doesn't match the specified type: ";

  const struct {
    const char *values;
    const char *file;
    int code;  // -1: accepted
    std::string message;
  } cases[] = {
      {"SEASON", "text.kvf", -1, ""},
      {"season", "text.kvf", -1, ""},
      {"InLine", "text.kvf", -1, ""},
      {"rivulon", "host.bin", -1, ""},
      {"Event", "host.bin", -1, ""},
      {"buffer", "host.bin", -1, ""},
      {"external", "missing/river.kvf", -1, ""},
      {"seasonal", "text.kvf", 0, "Invalid river type key (season, rivulon, or event): seasonal"},
      {"RIVULON", "text.kvf", 2, mismatch + "Specified type is Rivulon but file is type Inline"},
      {"season", "host.bin", 2, mismatch + "Specified type is Inline but file is type Rivulon"},
      {"rivulon", "other.bin", 2, order},
      {"season", "other.bin", 2, order},
      {"rivulon", "noise.bin", 1,
       "Could not determine file type of river file: " + path("noise.bin")},
      // The reason follows on its own line: the record lacks its labels.
      {"season", "bad.kvf", 1,
       "Could not determine file type of river file: " + path("bad.kvf") + "\n"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.values) + " " + k.file);
    GError *error = NULL;
    instance("river", river(k.values, k.file), &error);
    if (k.code < 0) {
      EXPECT_EQ(error, nullptr) << error->message;
    } else {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, VARROW_ERROR);
      EXPECT_EQ(error->code, k.code);
      if (k.message.back() == '\n')
        EXPECT_THAT(error->message, StartsWith(k.message));
      else
        EXPECT_EQ(error->message, k.message);
    }
    g_clear_error(&error);
  }
}

TEST_F(River, AMissingRiverFileIsAnInitErrorThatCreatesNothing) {
  GError *error = NULL;
  instance("river", river("season", "missing/river.kvf"), &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  EXPECT_THAT(error->message, StartsWith(path("missing/river.kvf") + ": "));
  g_clear_error(&error);
  EXPECT_FALSE(g_file_test("missing", G_FILE_TEST_EXISTS));

  instance("river", {{"river values", "season"}, {"river file", "x"}}, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, UTL_SYMBOL_TABLE_ERROR);
  EXPECT_EQ(std::string(error->message), "Label not found: river name");
  g_clear_error(&error);
}

TEST_F(River, AnAbsoluteRiverFileIsNotJoinedToTheInputDirectory) {
  write_file("text.kvf", season("0.5y", 10));
  GError *error = NULL;
  instance("river", river("season", path("text.kvf")), &error, "/no/such/directory");
  EXPECT_EQ(error, nullptr) << error->message;
  g_clear_error(&error);
}

TEST_F(River, TextRecordsSetOrKeepTheTimeStep) {
  const struct {
    const char *what;
    std::vector<const char *> durations;  // of records with bed loads 10, 20, ...
    std::vector<double> steps;            // the cube's step after each run, years
    std::vector<double> days;             // the trunk record's duration after each run
    std::vector<double> bedloads;         // ... and its bed load
  } cases[] = {
      {"a 0.25-year record shortens the step", {"0.25y"}, {0.25}, {91.25}, {10}},
      {"a 2-year record is cut to the step", {"2y"}, {1}, {365}, {10}},
      {"a record is cut to the step an earlier one shortened",
       {"0.25y", "0.75y"},
       {0.25, 0.25},
       {91.25, 91.25},
       {10, 20}},
      {"the records start again after the last",
       {"1y", "6m"},
       {1, 0.5, 0.5},
       {365, 182.5, 182.5},
       {10, 20, 10}},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    std::string text;
    for (size_t i = 0; i < k.durations.size(); ++i) text += season(k.durations[i], 10. * (i + 1));
    write_file("river.kvf", text);
    make_cube(1, 4);
    Bsn_process *p = ready(river("season", "river.kvf"));
    for (size_t i = 0; i < k.steps.size(); ++i) {
      ASSERT_TRUE(bsn_process_run_now(p, cube_));
      EXPECT_DOUBLE_EQ(bsn_cube_time_step(cube_), k.steps[i]) << "run " << i;
      ASSERT_NE(record(), nullptr);
      EXPECT_DOUBLE_EQ(bsn_hydro_duration(record()), k.days[i]) << "run " << i;
      EXPECT_DOUBLE_EQ(bsn_hydro_bedload(record()), k.bedloads[i]) << "run " << i;
    }
    destroy_last();
  }
}

TEST_F(River, DailyBinaryRecordsKeepTheStepAndFloodEventsSetIt) {
  Bsn_hydro **days = year_of_days({100, 200});
  write_rivulon("year.bin", days, kHostIsBig);
  bsn_hydro_array_destroy(days);

  // Day by day: one day's record stands for the whole year's step.
  Bsn_process *daily = ready(river("rivulon", "year.bin"));
  ASSERT_TRUE(bsn_process_run_now(daily, cube_));
  EXPECT_DOUBLE_EQ(bsn_cube_time_step(cube_), 1);
  EXPECT_DOUBLE_EQ(bsn_hydro_duration(record()), 1);
  EXPECT_DOUBLE_EQ(bsn_hydro_bedload(record()), 1);
  destroy_last();

  // As events: the 100 quiet days before the first flood as one record,
  // then the flood day.
  make_cube(1, 4);
  Bsn_process *events = ready(river("event", "year.bin"));
  ASSERT_TRUE(bsn_process_run_now(events, cube_));
  EXPECT_DOUBLE_EQ(bsn_cube_time_step(cube_), 100. / 365);
  EXPECT_DOUBLE_EQ(bsn_hydro_duration(record()), 100);
  EXPECT_DOUBLE_EQ(bsn_hydro_nth_concentration(record(), 0), 0);
  ASSERT_TRUE(bsn_process_run_now(events, cube_));
  EXPECT_DOUBLE_EQ(bsn_cube_time_step(cube_), 1. / 365);
  EXPECT_DOUBLE_EQ(bsn_hydro_duration(record()), 1);
  EXPECT_DOUBLE_EQ(bsn_hydro_nth_concentration(record(), 1), 4);
}

TEST_F(River, TheExternalRiverIsCopiedAndLeavesTheStep) {
  Bsn_hydro *external = bsn_cube_external_river(cube_);
  external->velocity = 1.5;
  external->width = 40;
  external->depth = 3;
  external->bedload = 7;
  external->duration = 10;
  external->conc = {0.25, 0.5};
  Bsn_process *p = ready(river("EXTERNAL", "not read"));
  ASSERT_TRUE(bsn_process_run_now(p, cube_));
  EXPECT_DOUBLE_EQ(bsn_cube_time_step(cube_), 1);
  ASSERT_NE(record(), nullptr);
  EXPECT_TRUE(bsn_hydro_is_same(record(), external));
  EXPECT_EQ(record()->conc, external->conc);
  external->bedload = 8;
  EXPECT_DOUBLE_EQ(bsn_hydro_bedload(record()), 7);
}

TEST_F(River, FoldsTheMarkedSedimentIntoTheRecordAndLogsTheStep) {
  // 0.25 years of 500 m^3/s carrying 3.5 kg/m^3 and 100 kg/s of bed load:
  // over the step (7.884e6 s) 1.3797e10 kg in suspension and 7.884e8 kg of
  // bed load.  Marked on a 10 by 10 m column: 0.01 m of sand to add (1 m^3,
  // 1349.5 kg of grains) and 0.005 m of silt to take away (0.5 m^3, 603.9 kg).
  write_file("river.kvf", season("0.25y", 100));
  Bsn_process *p = ready(river("season", "river.kvf"));
  bsn_cell_set_fraction(bsn_cube_to_add(cube_), std::vector<double>{1, 0, 0}.data());
  bsn_cell_resize(bsn_cube_to_add(cube_), 0.01);
  bsn_cell_set_fraction(bsn_cube_to_remove(cube_), std::vector<double>{0, 1, 0}.data());
  bsn_cell_resize(bsn_cube_to_remove(cube_), 0.005);
  {
    varrow_test::Capture_log log("river");
    ASSERT_TRUE(bsn_process_run_now(p, cube_));
    EXPECT_EQ(log.text(),
              "message: time         : 0.000000\n"
              "message: duration     : 0.250000\n"
              "message: velocity     : 2.000000\n"
              "message: width        : 125.000000\n"
              "message: depth        : 2.000000\n"
              "message: bedload      : 100.000171\n"
              "message: conc[0]      : 1.000000\n"
              "message: conc[1]      : 2.500000\n"
              "message: eroded sediment added (m^3): 1\n"
              "message: sediment removed (kg): 745.582\n"
              "message: suspended mass (kg): 1.3797e+10\n"
              "message: bedload mass (kg): 7.88401e+08\n"
              "message: total sediment added to basin (kg): 1.45854e+10\n"
              "message: total sediment added to river (kg): 1.45854e+10\n");
  }
  EXPECT_TRUE(bsn_cell_is_clear(bsn_cube_to_add(cube_)));
  EXPECT_TRUE(bsn_cell_is_clear(bsn_cube_to_remove(cube_)));
  EXPECT_NEAR(bsn_hydro_bedload(record()), 100 + basin_test::kSandGrains / 7.884e6, 1e-9);
  EXPECT_NEAR(bsn_hydro_nth_concentration(record(), 0),
              1 - 0.5 * basin_test::kSiltGrains / (7.884e6 * 500), 1e-12);

  // Nothing marked: nothing changes.
  varrow_test::Capture_log log("river");
  ASSERT_TRUE(bsn_process_run_now(p, cube_));
  EXPECT_THAT(log.text(), HasSubstr("message: eroded sediment added (m^3): 0\n"
                                    "message: sediment removed (kg): 0\n"));
  EXPECT_THAT(log.text(), HasSubstr("message: total sediment added to river (kg): 2.91708e+10\n"));
}

TEST_F(River, TheTrunkLivesFromTheFirstRunToDestroy) {
  write_file("river.kvf", season("1y", 10));
  Bsn_process *p = ready(river("season", "river.kvf"));
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 0);
  ASSERT_TRUE(bsn_process_run_now(p, cube_));
  ASSERT_TRUE(bsn_process_run_now(p, cube_));
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 1);
  ASSERT_NE(trunk(), nullptr);
  EXPECT_NE(bsn_cube_in_suspension(cube_, trunk()), nullptr);
  const Bsn_process_info info = run_river(p, cube_);
  EXPECT_TRUE(info.mass_added == 0 && info.mass_lost == 0 && info.error == 0);
  destroy_last();
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 0);
}

TEST_F(River, ASectionsRiverRunsDownTheSection) {
  write_file("river.kvf", season("1y", 10));
  varrow_test::in_child([&] {
    bsn_mode_set(VARROW_MODE_2D);
    Bsn_process *p = ready(river("season", "river.kvf"));
    bsn_process_run_now(p, cube_);
    EXPECT_EQ(bsn_river_angle(trunk()), G_PI / 2) << "the trunk's direction";
  });
  // In a basin (the mode unset here is no section) it keeps its course.
  Bsn_process *p = ready(river("season", "river.kvf"));
  bsn_process_run_now(p, cube_);
  EXPECT_EQ(bsn_river_angle(trunk()), 0);
}

TEST_F(River, ABinaryFileThatGoesAfterInitEndsTheRun) {
  Bsn_hydro **days = year_of_days({});
  write_rivulon("river.bin", days, kHostIsBig);
  bsn_hydro_array_destroy(days);
  Bsn_process *p = ready(river("rivulon", "river.bin"));
  ASSERT_EQ(unlink("river.bin"), 0);
  const std::string file = path("river.bin");
  VARROW_EXPECT_ERROR_EXIT(bsn_process_run_now(p, cube_), "Error: river: " + file + ": ");
}

// Every text record is read and checked at init, past the few that tell
// the file's kind, and the run takes them from there, the first again
// after the last.
TEST_F(River, EveryTextRecordIsReadAndCheckedAtInit) {
  std::string text;
  for (int k = 1; k <= 12; ++k) text += season("1y", 10. * k);
  write_file("river.kvf", text);
  write_file("late.kvf", text + season("1y", 130, "1.0, 2.5", -1));
  GError *error = NULL;
  instance("river", river("season", "late.kvf"), &error);
  ASSERT_NE(error, nullptr);
  EXPECT_THAT(error->message, HasSubstr(path("late.kvf") + " (Record 13):"));
  g_clear_error(&error);

  Bsn_process *p = ready(river("season", "river.kvf"));
  ASSERT_EQ(unlink("river.kvf"), 0);
  for (int k = 1; k <= 13; ++k) {
    ASSERT_TRUE(bsn_process_run_now(p, cube_));
    EXPECT_NEAR(bsn_hydro_bedload(record()), 10. * (k == 13 ? 1 : k), 1e-9) << "run " << k;
  }
}

TEST_F(River, ALaterInstanceOfTheRiverContinuesItsTrunk) {
  write_file("first.kvf", season("1y", 10));
  write_file("second.kvf", season("1y", 20));
  // Two epochs: the queue of the first one stays, as an epoch that has
  // ended does, while the second one's runs.
  Bsn_process_queue first = queue("epoch_1.kvf", group("yes", "first.kvf"));
  Bsn_process_queue second = queue("epoch_2.kvf", group("yes", "second.kvf"));
  ASSERT_TRUE(first && second);
  bsn_process_queue_run_until(first, cube_, 2);
  Bsn_river *river = trunk();
  ASSERT_NE(river, nullptr);
  bsn_river_set_hinge(river, 0, 2);
  bsn_process_queue_run_until(second, cube_, 4);
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 1);
  EXPECT_EQ(trunk(), river);
  EXPECT_EQ(bsn_river_hinge(river).j, 2);
  EXPECT_DOUBLE_EQ(bsn_hydro_bedload(record()), 20);
  // The trunk is the second epoch's now, and goes with it.
  bsn_process_queue_destroy(first);
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 1);
  bsn_process_queue_destroy(second);
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 0);

  // Within one queue: the instance of the first two years shares the trunk
  // with the next one and takes it along when it expires; the next one
  // then makes its own.
  make_cube(1, 4);
  Bsn_process_queue both =
      queue("both.kvf", group("0 -> 2y", "first.kvf") + group("2y -> 4y", "second.kvf"));
  ASSERT_TRUE(both);
  bsn_process_queue_run_until(both, cube_, 4);
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 1);
  EXPECT_DOUBLE_EQ(bsn_hydro_bedload(record()), 20);
  bsn_process_queue_destroy(both);
  EXPECT_EQ(bsn_cube_n_rivers(cube_), 0);
}

TEST_F(River, AShortRecordShortensItsOwnStepAlone) {
  // Under a one-year step, records of 1, 0.25, 1 and 1 years run as steps
  // of exactly those lengths, 3.25 years in four steps, each record
  // whole, with every tracked run in balance.
  write_file("river.kvf",
             season("1y", 10) + season("0.25y", 20) + season("1y", 30) + season("1y", 40));
  varrow_test::in_child([&] {
    setenv("BSN_TRACK_MASS", "1", 1);
    Bsn_process_queue q = queue("processes.kvf", group("yes", "river.kvf"));
    ASSERT_NE(q, nullptr);
    varrow_test::Capture_log log("river");
    bsn_process_queue_run_until(q, cube_, 3.25);
    EXPECT_EQ(logged(log.text(), "duration"), (std::vector<double>{1, 0.25, 1, 1}));
    EXPECT_EQ(logged(log.text(), "bedload      "), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(bsn_cube_age(cube_), 3.25);
    EXPECT_DOUBLE_EQ(bsn_hydro_duration(record()), 365);
    EXPECT_FALSE(bsn_process_error(bsn_process_queue_find_nth_obj(q, "river", 0)));
    bsn_process_queue_destroy(q);
  });
}

TEST_F(River, ALaterEpochsRiverAloneDeliversFromItsFirstStep) {
  // Two epochs of two years: the first feeds Main from first.kvf, the
  // second a river from second.kvf.  From the first step of the second
  // epoch on the basin holds the second epoch's river alone, under its name
  // and with its records; a river renamed leaves the basin, and what its
  // suspended-sediment grid held is reported lost.
  write_file("first.kvf", season("1y", 10));
  write_file("second.kvf", season("1y", 20));
  write_file("run.init",
             "--- 'epoch' ---\nactive: 0 -> 2y\ntime step: 1y\nprocess file: epoch_1.kvf\n"
             "--- 'epoch' ---\nactive: 2y -> 4y\ntime step: 1y\nprocess file: epoch_2.kvf\n");
  const struct {
    const char *first_active;  // of the first epoch's river
    const char *name;          // of the second epoch's river
  } cases[] = {
      {"yes", "Side"},
      {"yes", "Main"},  // the same river from another record file
      // A window that closes with its epoch's last step, at age 1.
      {"0 -> 1y", "Side"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(std::string(k.first_active) + ", then " + k.name);
    write_file("epoch_1.kvf", group(k.first_active, "first.kvf"));
    write_file("epoch_2.kvf", group("yes", "second.kvf", k.name));
    const bool renamed = std::string(k.name) != "Main";
    varrow_test::in_child([&] {
      setenv("BSN_TRACK_MASS", "1", 1);
      GError *error = NULL;
      Bsn_epoch_queue q =
          bsn_epoch_queue_new_full("run.init", ".", my_proc_defs, my_proc_family, NULL, &error);
      ASSERT_NE(q, nullptr) << error->message;
      double suspended = 0;  // kg
      for (double t : {2., 3., 4.}) {
        SCOPED_TRACE(t);
        bsn_epoch_queue_run_until(q, cube_, t);
        ASSERT_EQ(bsn_cube_n_rivers(cube_), 1);
        const Bsn_river *r = bsn_cube_borrow_nth_river(cube_, 0);
        EXPECT_STREQ(bsn_river_name_loc(r), t <= 2 ? "Main" : k.name);
        EXPECT_DOUBLE_EQ(bsn_hydro_bedload(r->hydro.get()), t <= 2 ? 10 : 20);
        if (t > 2) continue;
        // What a plume without raining would leave over the mouth.
        Bsn_cell *c = bsn_cell_grid_val(bsn_cube_in_suspension(cube_, r), 0, 0);
        bsn_cell_set_fraction(c, std::vector<double>{0, .5, .5}.data());
        bsn_cell_resize(c, 0.5);
        suspended = bsn_cube_mass_in_suspension(cube_);
      }
      ASSERT_GT(suspended, 0);
      const Bsn_process *later = bsn_process_queue_find_nth_obj(
          bsn_epoch_proc_queue(bsn_epoch_queue_nth(q, 1)), "river", 0);
      EXPECT_NEAR(later->stats.total_lost, renamed ? suspended : 0, 1e-9);
      EXPECT_FALSE(bsn_process_error(later));
      bsn_epoch_queue_destroy(q);
      EXPECT_EQ(bsn_cube_n_rivers(cube_), 0);
    });
  }
}
