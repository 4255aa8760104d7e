// The "failure", "debris flow" and "slump" processes: their labels, the
// failure loop with its children, and the mass each reports, under the
// process queue's mass tracking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "bsn.h"
#include "child.h"
#include "failure_test.h"
#include "getsurface.h"
#include "run_debris_flow.h"
#include "runner_test.h"
#include "varrow_error.h"
#include "varrow_processes.h"
#include "varrow_runners.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using ::testing::Not;
using varrow_test::write_file;

namespace {

using runner_test::Labels;

const Labels kFailureLabels = {{"coefficient of consolidation", "0"},
                               {"cohesion of sediments", "0"},
                               {"apparent coulomb friction angle", "30"}};
const Labels kDebrisLabels = {{"yield strength", "100"},
                              {"kinematic viscosity", "0.083"},
                              {"artificial viscosity", "0.5"},
                              {"time step", "0.02"},
                              {"maximum run time", "240"}};
const Labels kTurbidityLabels = {{"sua", "1000"},
                                 {"sub", "5"},
                                 {"entrainment constant, ea", "0.00153"},
                                 {"entrainment constant, eb", "0.0204"},
                                 {"drag coefficient", "0.004"},
                                 {"internal friction angle", "30"},
                                 {"width of channel", "100"},
                                 {"length of channel", "10"}};
// A turbidity current that lays down little: the greatest drag a sea floor
// has keeps the settling velocity its flow must fall below (w_s /
// sqrt(drag)) low, without entrainment or internal friction to slow it,
// and its bed is too strong to erode, so it carries most of what it is
// given off the section.
const Labels kStillTurbidityLabels = {{"sua", "1000"},
                                      {"sub", "1e5"},
                                      {"entrainment constant, ea", "0"},
                                      {"entrainment constant, eb", "0.0204"},
                                      {"drag coefficient", "0.1"},
                                      {"internal friction angle", "0"},
                                      {"width of channel", "100"},
                                      {"length of channel", "10"}};
// A turbidity current that lays down some of what it carries and erodes
// nothing: its bed is too strong.
const Labels kStrongBedTurbidityLabels = {{"sua", "1000"},
                                          {"sub", "1e5"},
                                          {"entrainment constant, ea", "0.00153"},
                                          {"entrainment constant, eb", "0.0204"},
                                          {"drag coefficient", "0.004"},
                                          {"internal friction angle", "30"},
                                          {"width of channel", "100"},
                                          {"length of channel", "10"}};
// Bed load alone (the first grain type), which a turbidity current's flood
// does not carry: a current of it cannot run.
const std::vector<double> kBedLoad = {1., 0., 0., 0., 0.};

Labels with(Labels labels, const std::string &label, const std::string &value) {
  labels.emplace_back(label, value);
  return labels;
}

// A group of a process file.
std::string group(const std::string &name, const Labels &labels) {
  std::string text = "--- '" + name + "' ---\nactive: yes\nlogging: no\nrepeat interval: always\n";
  for (const auto &kv : labels) text += kv.first + ": " + kv.second + "\n";
  return text;
}

std::string failure_group(double clay) {
  return group("failure",
               with(kFailureLabels, "fraction of clay for debris flow", std::to_string(clay)));
}

// The messages of the two processes' domains while it lives (made after
// the process queue, so that its handlers are the newest), as
// "<domain>: <level word>: <text>" lines.
class Logs {
 public:
  std::string text() const {
    return prefixed("failure", failure_.text()) + prefixed("debris flow", debris_.text());
  }
  int count(const std::string &line) const {
    const std::string t = text();
    int n = 0;
    for (size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++n;
    return n;
  }

 private:
  static std::string prefixed(const std::string &domain, const std::string &lines) {
    std::string out;
    for (const std::string &l : varrow_test::lines_of(lines)) out += domain + ": " + l + "\n";
    return out;
  }
  varrow_test::Capture_log failure_{"failure"};
  varrow_test::Capture_log debris_{"debris flow"};
};

// Sets up a child process: 2-D mode, the default sediment (the cross
// sections' fractions are of its five types), mass tracking.
void child_set_up() {
  bsn_mode_set(VARROW_MODE_2D);
  Bsn_sediment *s = sediment_test::make_sediment(sediment_test::default_types());
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
  setenv("BSN_TRACK_MASS", "1", 1);
}

Bsn_process_queue queue_of(const std::string &text, GError **error) {
  write_file("processes.kvf", text);
  return bsn_process_queue_init("processes.kvf", ".", my_proc_defs, my_proc_family, NULL, error);
}

// The summary totals of the first instance of a row.
struct Totals {
  double added, lost;
  gboolean error;
};
Totals totals(Bsn_process_queue q, const char *name) {
  const Bsn_process *p = bsn_process_queue_find_nth_obj(q, name, 0);
  return {p->stats.total_added, p->stats.total_lost, bsn_process_error(p)};
}

// One step of a queue of the process file's groups on a cross-section,
// the processes' messages captured.
class Step {
 public:
  Step(const std::string &groups, const failure_test::Section &section) {
    GError *error = NULL;
    q_ = queue_of(groups, &error);
    if (!q_) {
      problem_ = error ? error->message : "no queue";
      g_clear_error(&error);
      return;
    }
    cube_ = failure_test::make_section(section);
    bsn_cube_set_time_step(cube_, 1.);
    before_ = bsn_cube_sediment_mass(cube_);
    log_.emplace();
    bsn_process_queue_run(q_, cube_);
  }
  ~Step() {
    log_.reset();
    if (q_) bsn_process_queue_destroy(q_);
    bsn_cube_destroy(cube_);
  }
  Step(const Step &) = delete;
  Step &operator=(const Step &) = delete;

  // The queue's error, "" when it was built.
  const std::string &problem() const { return problem_; }
  Bsn_process_queue q() const { return q_; }
  Bsn_cube *cube() const { return cube_; }
  double mass_before() const { return before_; }
  const Logs &log() const { return *log_; }

 private:
  Bsn_process_queue q_ = NULL;
  Bsn_cube *cube_ = NULL;
  double before_ = 0.;
  std::optional<Logs> log_;
  std::string problem_;
};

// a and b within a relative eps of the larger; a failure shows both.
::testing::AssertionResult close_to(double a, double b, double eps) {
  if (std::fabs(a - b) <= eps * std::max(std::fabs(a), std::fabs(b)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by more than a relative "
                                       << eps;
}

}  // namespace

class FailureProcess : public varrow_test::TempDir {};

// ---- Labels ----------------------------------------------------------------------------

TEST(FailureLabels, AreCheckedTogether) {
  struct Case {
    const char *what;
    Labels labels;
    std::string message;  // "" for success
    GQuark domain = VARROW_ERROR;
  };
  const Labels good = with(kFailureLabels, "fraction of clay for debris flow", "0.5");
  const Case cases[] = {
      {"all good", good, ""},
      {"no clay fraction", kFailureLabels, "Label not found: fraction of clay for debris flow",
       UTL_SYMBOL_TABLE_ERROR},
      {"clay fraction above 1", with(kFailureLabels, "fraction of clay for debris flow", "1.5"),
       "fraction of clay for debris flow: 1.5: Clay fraction between 0 and 1"},
      {"negative cohesion and angle",
       {{"coefficient of consolidation", "0"},
        {"cohesion of sediments", "-1"},
        {"apparent coulomb friction angle", "-2"},
        {"fraction of clay for debris flow", "0.5"}},
       "cohesion of sediments: -1 Pa: Sediment cohesion positive\n"
       "apparent coulomb friction angle: -2 degrees: Friction angle positive"},
      {"nothing",
       {},
       "Label not found: coefficient of consolidation\nLabel not found: cohesion of sediments\n"
       "Label not found: apparent coulomb friction angle\n"
       "Label not found: fraction of clay for debris flow",
       UTL_SYMBOL_TABLE_ERROR},
  };
  for (const Case &c : cases) {
    runner_test::Instance failure("failure", c.labels);
    if (c.message.empty()) {
      EXPECT_EQ(failure.error(), nullptr) << c.what;
      auto *d = static_cast<Failure_data *>(bsn_process_user_data(failure.p()));
      EXPECT_DOUBLE_EQ(d->friction_angle, 30. * 0.0174532925199433);
      EXPECT_EQ(d->clay_fraction, 0.5);
      EXPECT_EQ(d->gravity, bsn_gravity());
      EXPECT_EQ(d->rho_sea_water, bsn_rho_sea_water());
    } else {
      ASSERT_NE(failure.error(), nullptr) << c.what;
      EXPECT_EQ(failure.error()->domain, c.domain) << c.what;
      EXPECT_EQ(failure.error()->code, 0);
      EXPECT_EQ(failure.message(), c.message) << c.what;
    }
  }
  // A value that is no number names its label and itself.
  runner_test::Instance word("failure",
                             with(kFailureLabels, "fraction of clay for debris flow", "half"));
  ASSERT_NE(word.error(), nullptr);
  EXPECT_THAT(word.message(), ::testing::StartsWith("fraction of clay for debris flow: half: "));
}

TEST(DebrisFlowLabels, AreCheckedTogether) {
  struct Case {
    Labels labels;
    std::string message;
  };
  const Case cases[] = {
      {kDebrisLabels, ""},
      {{{"yield strength", "-1"},
        {"kinematic viscosity", "0.083"},
        {"artificial viscosity", "-0.5"},
        {"time step", "0"},
        {"maximum run time", "240"}},
       "yield strength: -1 Pa: Yield strength positive\n"
       "artificial viscosity: -0.5: Numerical viscosity positive\n"
       "time step: 0 s: Time step positive"},
      {{{"yield strength", "1"}},
       "Label not found: kinematic viscosity\nLabel not found: artificial viscosity\n"
       "Label not found: time step\nLabel not found: maximum run time"},
  };
  for (const Case &c : cases) {
    runner_test::Instance debris("debris flow", c.labels);
    EXPECT_EQ(debris.error() ? debris.message() : "", c.message);
    if (debris.error()) {
      EXPECT_EQ(debris.error()->domain,
                c.message.rfind("Label not found", 0) == 0 ? UTL_SYMBOL_TABLE_ERROR : VARROW_ERROR);
    }
  }
}

// ---- The failure loop ----------------------------------------------------------------------

TEST_F(FailureProcess, AnOverpressuredFrontFailsIntoADebrisFlowThatKeepsItsMass) {
  varrow_test::in_child([] {
    child_set_up();
    Step step(failure_group(0.) + group("debris flow", kDebrisLabels),
              failure_test::delta(failure_test::kOverpressure));
    if (!step.problem().empty()) {
      ADD_FAILURE() << step.problem();
      return;
    }
    const Totals failure = totals(step.q(), "failure");
    const Totals debris = totals(step.q(), "debris flow");
    EXPECT_TRUE(failure.lost > 0) << "failure reports the cut as lost";
    EXPECT_EQ(failure.added, 0.) << "no cut was put back";
    EXPECT_TRUE(close_to(debris.added, failure.lost, 1e-9)) << "the deposit weighs what was cut";
    EXPECT_NEAR(bsn_cube_sediment_mass(step.cube()) - step.mass_before(),
                debris.added - failure.lost, 1e-6 * failure.lost)
        << "the cube's change is what the processes report";
    EXPECT_TRUE(!failure.error && !debris.error) << "no mass-balance error";
    EXPECT_EQ(step.log().count("failure: warning"), 0) << "no warning";
    EXPECT_TRUE(step.log().count("debris flow: message: runout length  : ") > 0) << "the flow ran";
    // The deposit lies seaward of the shelf break.
    int deposits = 0, landward = 0;
    for (int j = 0; j < 40; ++j) {
      const Bsn_column *col = bsn_cube_col_ij(step.cube(), 0, j);
      for (gint64 k = 0; k < bsn_column_len(col); ++k)
        if (bsn_cell_facies(bsn_column_nth_cell(col, k)) & BSN_FACIES_DEBRIS_FLOW) {
          ++deposits;
          if (j < 9) ++landward;
        }
    }
    EXPECT_TRUE(deposits > 0) << "debris-flow cells";
    EXPECT_EQ(landward, 0) << "debris-flow cells on the shelf";
  });
}

// A sediment not wholly clay fails into a turbidity current that lays it
// down: the failure reports the cut as lost, the current its deposit as
// added and what it eroded as lost, and the cube's change is their sum.
TEST_F(FailureProcess, AnOverpressuredFrontFailsIntoATurbidityCurrent) {
  varrow_test::in_child([] {
    child_set_up();
    Step step(failure_group(1.) + group("turbidity current", kTurbidityLabels),
              failure_test::delta(failure_test::kOverpressure));
    if (!step.problem().empty()) {
      ADD_FAILURE() << step.problem();
      return;
    }
    const Totals failure = totals(step.q(), "failure");
    const Totals current = totals(step.q(), "turbidity current");
    EXPECT_TRUE(failure.lost > 0) << "failure reports the cut as lost";
    EXPECT_TRUE(current.added > 0) << "the current reports its deposit";
    EXPECT_NEAR(bsn_cube_sediment_mass(step.cube()) - step.mass_before(),
                current.added - current.lost + failure.added - failure.lost, 1e-6 * failure.lost)
        << "the cube's change is what the processes report";
    EXPECT_TRUE(!failure.error && !current.error) << "no mass-balance error";
    int deposits = 0;
    for (int j = 0; j < bsn_cube_n_y(step.cube()); ++j) {
      const Bsn_column *col = bsn_cube_col_ij(step.cube(), 0, j);
      for (gint64 k = 0; k < bsn_column_len(col); ++k)
        if (bsn_cell_facies(bsn_column_nth_cell(col, k)) & BSN_FACIES_TURBIDITY_CURRENT) ++deposits;
    }
    EXPECT_TRUE(deposits > 0) << "turbidity-current cells";
  });
}

// The child that carries a cut reports it: what it was given as added
// (what the failure cut out), what it carried off the section as lost (all
// the basin lost), and the cube's change is the sum of both processes'
// rows.  A current on a bed too strong to erode lays some of the cut down
// and carries the rest away, one of the greatest drag carries most of it
// away; a debris flow stops when its front reaches the section's end and
// lays all of it down in the section.
TEST_F(FailureProcess, WhatACutsChildCarriesOffTheSectionIsReportedLostByIt) {
  struct Case {
    const char *what;
    const char *child;
    std::string children;
    double clay;
    bool leaves;  // some of the cut leaves the section
  };
  const Case cases[] = {
      {"a turbidity current", "turbidity current",
       group("turbidity current", kStrongBedTurbidityLabels), 1., true},
      {"a turbidity current of the greatest drag", "turbidity current",
       group("turbidity current", kStillTurbidityLabels), 1., true},
      {"a debris flow", "debris flow", group("debris flow", kDebrisLabels), 0., false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    varrow_test::in_child([&] {
      child_set_up();
      Step step(failure_group(k.clay) + k.children,
                failure_test::delta(failure_test::kOverpressure));
      ASSERT_EQ(step.problem(), "");
      const Totals failure = totals(step.q(), "failure");
      const Totals child = totals(step.q(), k.child);
      const double change = bsn_cube_sediment_mass(step.cube()) - step.mass_before();
      EXPECT_GT(failure.lost, 0.) << "cuts were made";
      EXPECT_EQ(failure.added, 0.) << "no cut was put back";
      EXPECT_TRUE(close_to(child.added, failure.lost, 1e-9))
          << "the child carried what was cut: " << child.added << " of " << failure.lost;
      EXPECT_NEAR(child.lost, -change, 1e-9 * failure.lost)
          << "the child lost what the basin lost: " << child.lost << " and " << -change;
      EXPECT_TRUE(k.leaves ? child.lost > 0. : child.lost == 0.) << "lost " << child.lost;
      EXPECT_NEAR(change, failure.added - failure.lost + child.added - child.lost,
                  1e-9 * failure.lost)
          << "the cube's change is the rows' sum";
      EXPECT_TRUE(!failure.error && !child.error) << "no mass-balance error";
    });
  }
}

TEST_F(FailureProcess, AStableFrontRunsNoChild) {
  varrow_test::in_child([] {
    child_set_up();
    std::string err;
    std::optional<varrow_test::Live_stderr> capture(std::in_place);
    Step step(failure_group(0.) + group("debris flow", kDebrisLabels), failure_test::delta(0.));
    err = capture->text();
    capture.reset();
    if (!step.problem().empty()) {
      ADD_FAILURE() << step.problem();
      return;
    }
    EXPECT_THAT(err, Not(HasSubstr("requirement failed"))) << "standard error";
    EXPECT_EQ(bsn_cube_sediment_mass(step.cube()), step.mass_before()) << "cube mass";
    EXPECT_EQ(bsn_process_run_count(bsn_process_queue_find_nth_obj(step.q(), "debris flow", 0)), 0)
        << "debris-flow runs";
    EXPECT_EQ(step.log().count("failure: message: tsunami amplitude (m): -999.000000\n"), 1)
        << "diagnostics without a failed mass";
    EXPECT_EQ(step.log().count("failure: message: CHOOSING LARGEST FAILURE SURFACE: NO\n"), 1)
        << "one pass";
  });
}

TEST_F(FailureProcess, ACutThatNoChildTakesIsPutBack) {
  struct Case {
    const char *what;
    std::string children;
    double clay;
    std::vector<double> fractions;
    const char *warning;
  };
  const Case cases[] = {
      {"no debris-flow group", "", 0., failure_test::kSandClay,
       "failure: warning: No \"debris flow\" process takes the failed sediment: it is put back\n"},
      // The turbidity current of a sediment not wholly clay runs, but its
      // flood carries nothing.
      {"a turbidity current that cannot run", group("turbidity current", kTurbidityLabels), 1.,
       kBedLoad,
       "failure: warning: The turbidity current took none of the failed sediment: it is put "
       "back\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    varrow_test::in_child(
        [&] {
          child_set_up();
          failure_test::Section section = failure_test::delta(failure_test::kOverpressure);
          section.fractions = k.fractions;
          Step step(failure_group(k.clay) + k.children, section);
          ASSERT_EQ(step.problem(), "");
          const Totals failure = totals(step.q(), "failure");
          EXPECT_GT(step.log().count(k.warning), 0) << "the warning";
          EXPECT_GT(failure.lost, 0) << "cuts were made";
          EXPECT_TRUE(close_to(failure.added, failure.lost, 1e-9)) << "every cut was put back";
          EXPECT_TRUE(close_to(bsn_cube_sediment_mass(step.cube()), step.mass_before(), 1e-9))
              << "the cube's mass";
          EXPECT_FALSE(failure.error) << "no mass-balance error";
          EXPECT_GT(step.log().count("failure: other: Flow is OK: 1\n"), 0) << "the hand-over";
        });
  }
}

TEST_F(FailureProcess, ALongUnstableSlopeStopsAfterAHundredFailures) {
  varrow_test::in_child([] {
    child_set_up();
    // Every cut goes to a turbidity current that cannot run and is put
    // back, so the slope never gets more stable.
    failure_test::Section s;
    s.n = 60;
    s.base = [](int j) { return -10. - 10. * j; };
    s.thickness = [](int) { return 20.; };
    s.pressure = failure_test::kOverpressure;
    s.fractions = kBedLoad;
    Step step(failure_group(1.) + group("turbidity current", kTurbidityLabels), s);
    if (!step.problem().empty()) {
      ADD_FAILURE() << step.problem();
      return;
    }
    EXPECT_EQ(step.log().count("failure: message: CHOOSING LARGEST FAILURE SURFACE: NO\n"), 100)
        << "passes";
    EXPECT_EQ(step.log().count("failure: warning: Stopped after 100 failures and 0 failed flows in "
                               "this step: unstable slopes may remain\n"),
              1)
        << "the warning";
  });
}

// ---- The children on their own --------------------------------------------------------------

namespace {

// The failed sediment of the weakest surface of the overpressured delta,
// cut out of the cube.
Bsn_cube *cut(Bsn_cube *cube, int row, int len) {
  Bsn_cube *failed = get_failure_surface(cube, row, len);
  if (failed) bsn_cube_remove(cube, failed);
  return failed;
}

}  // namespace

TEST_F(FailureProcess, ASlumpMovesTheFailedColumnsHalfTheirCountDownslope) {
  varrow_test::in_child([] {
    child_set_up();
    struct Case {
      int n, row, len;
      int shift;
    };
    // Seven columns move three; on a section that ends two columns past the
    // cut, the last failed column with sediment leaves the basin.
    const Case cases[] = {{40, 9, 7, 3}, {17, 9, 7, 3}};
    for (const Case &k : cases) {
      failure_test::Section s = failure_test::delta(0.);
      s.n = k.n;
      Bsn_cube *cube = failure_test::make_section(s);
      Bsn_cube *failed = cut(cube, k.row, k.len);
      if (!failed) {
        ADD_FAILURE() << "no cut";
        return;
      }
      const double before = bsn_cube_sediment_mass(cube);
      std::vector<double> thickness(k.n);
      for (int j = 0; j < k.n; ++j) thickness[j] = bsn_cube_thickness(cube, 0, j);
      double landed = 0.;
      for (int q = 0; q < k.len; ++q)
        if (k.row + q + k.shift < k.n) landed += bsn_column_sediment_mass(bsn_cube_col(failed, q)) * 100.;
      runner_test::Instance slump("slump", {});
      bsn_process_provide(slump.p(), failure_profile_data_quark(), failed);
      const Bsn_process_info info = run_slump(slump.p(), cube);
      for (int q = 0; q < k.len && k.row + q + k.shift < k.n; ++q) {
        const int j = k.row + q + k.shift;
        EXPECT_TRUE(close_to(bsn_cube_thickness(cube, 0, j),
                             thickness[j] + bsn_column_thickness(bsn_cube_col(failed, q)), 1e-12))
            << "a failed column lands shifted";
      }
      EXPECT_TRUE(close_to(info.mass_added, bsn_cube_sediment_mass(failed), 1e-12))
          << "the failed mass is carried";
      EXPECT_GT(landed, 0.) << "what landed stays";
      EXPECT_TRUE(close_to(info.mass_added - info.mass_lost, landed, 1e-12))
          << "what landed stays";
      EXPECT_TRUE(k.n == 40 ? info.mass_lost == 0. : info.mass_lost > 0.)
          << "what left the basin is lost";
      EXPECT_TRUE(close_to(bsn_cube_sediment_mass(cube) - before, info.mass_added - info.mass_lost, 1e-12))
          << "the cube's change";
      bsn_cube_destroy(failed);
      bsn_cube_destroy(cube);
    }
  });
}

TEST_F(FailureProcess, ADebrisFlowOfFiveFailedColumnsStartsFromThreeNodes) {
  varrow_test::in_child([] {
    child_set_up();
    Bsn_cube *cube = failure_test::make_section(failure_test::delta(0.));
    Bsn_cube *failed = cut(cube, 11, 5);
    if (!failed) {
      ADD_FAILURE() << "no cut";
      return;
    }
    const double mass = bsn_cube_sediment_mass(cube);
    runner_test::Instance debris("debris flow", kDebrisLabels);
    Bsn_process *p = debris.p();
    bsn_process_provide(p, failure_profile_data_quark(), failed);
    Logs log;
    const Bsn_process_info info = run_debris_flow(p, cube);
    // The head of the flow is the fourth failed column, at 1400 m.
    EXPECT_EQ(log.count("debris flow: message: head start     : 1400.000000\n"), 1) << "head start";
    EXPECT_TRUE(close_to(info.mass_added, bsn_cube_sediment_mass(failed), 1e-9))
        << "the failed mass laid down";
    EXPECT_TRUE(close_to(bsn_cube_sediment_mass(cube), mass + info.mass_added, 1e-6)) << "the cube's mass";
    EXPECT_EQ(log.count("debris flow: warning"), 0) << "no warning";

    // Three failed columns make a flow of one node: the model fails, and
    // the sediment goes back.
    Bsn_cube *small = bsn_cube_new(1, 3);
    bsn_cube_set_y_res(small, 100.);
    for (int k = 0; k < 3; ++k) {
      bsn_column_set_y_position(bsn_cube_col(small, k), 100. * (13 + k));
      bsn_column_set_base_height(bsn_cube_col(small, k), bsn_cube_top_height(cube, 0, 13 + k));
      failure_test::fill_column(bsn_cube_col(small, k), 2., failure_test::kSandClay, 0.);
    }
    const double with = bsn_cube_sediment_mass(cube);
    bsn_process_provide(p, failure_profile_data_quark(), small);
    const Bsn_process_info back = run_debris_flow(p, cube);
    EXPECT_TRUE(close_to(back.mass_added, bsn_cube_sediment_mass(small), 1e-12))
        << "put back, reported added";
    EXPECT_TRUE(close_to(bsn_cube_sediment_mass(cube), with + back.mass_added, 1e-9)) << "the cube's mass";
    EXPECT_EQ(log.count("debris flow: message: runout length  : -999\n"), 1) << "no runout";
    EXPECT_EQ(
        log.count("debris flow: warning: The debris flow model failed: the failed sediment is "
                  "put back\n"),
        1)
        << "the warning";
    bsn_cube_destroy(small);
    bsn_cube_destroy(failed);
    bsn_cube_destroy(cube);
  });
}

// The debris-flow model takes the flow's kinematic viscosity (m^2/s): the
// failed sediment's dynamic viscosity (Pa s) over its density, which for
// sediment of 1500 to 2000 kg/m^3 is more than a thousand times less than
// the dynamic value itself.
TEST_F(FailureProcess, ADebrisFlowRunsWithItsSedimentsKinematicViscosity) {
  varrow_test::in_child([] {
    child_set_up();
    struct Case {
      const char *what;
      std::vector<double> fractions;
      double compaction;  // t / t_0
    };
    const Case cases[] = {
        {"sand", {1., 0., 0., 0., 0.}, 1.},
        {"clay", {0., 0., 0., 0., 1.}, 1.},
        {"sand and clay", failure_test::kSandClay, 1.},
        {"compacted sand and clay", failure_test::kSandClay, 0.8},
    };
    for (const Case &k : cases) {
      Bsn_cell *cell = bsn_cell_new_env();
      bsn_cell_set_fraction(cell, k.fractions.data());
      cell->t_0 = 2.;
      cell->t = 2. * k.compaction;
      const Debrix_const c = debris_flow_constants(cell, 0.5, 0.02, 240.);
      const double rho = bsn_cell_density(cell);
      const double mu = bsn_cell_bulk_dynamic_viscosity(cell);
      EXPECT_GT(rho, 1500.) << k.what;
      EXPECT_NEAR(c.viscosity * rho, mu, 1e-12 * mu) << k.what << ": nu rho = mu";
      EXPECT_EQ(c.density, rho) << k.what;
      EXPECT_EQ(c.yield_strength, bsn_cell_bulk_yield_strength(cell)) << k.what;
      EXPECT_TRUE(c.art_viscosity == 0.5 && c.dt == 0.02 && c.max_time == 240.) << k.what;
      bsn_cell_destroy(cell);
    }
  });
}

TEST_F(FailureProcess, TheTsunamiEstimateOfAFailedMass) {
  varrow_test::in_child([] {
    child_set_up();
    // Four columns 100 m apart under 10, 20, 30 and 40 m of water, the
    // thickest 5 m.
    Bsn_cube *failed = bsn_cube_new(1, 4);
    bsn_cube_set_y_res(failed, 100.);
    for (int k = 0; k < 4; ++k) {
      Bsn_column *col = bsn_cube_col(failed, k);
      bsn_column_set_base_height(col, -10. * (k + 1) - (k == 1 ? 5. : 1.));
      failure_test::fill_column(col, k == 1 ? 5. : 1., failure_test::kSandClay, 0.);
    }
    const double l = 400., relief = 30., depth = 30., t = 5.;
    const double s = std::sin(std::atan(relief / l));
    const double lambda = 3.87 * std::sqrt(l * depth / s);
    const double eta = 0.224 * t * (0.25 * l / (0.25 * l + lambda)) *
                       (std::pow(s, 1.29) - 0.746 * std::pow(s, 2.29) + 0.17 * std::pow(s, 3.29)) *
                       std::pow(l / depth, 1.25);
    char expected[512];
    g_snprintf(expected, sizeof expected,
               "failure: message: tsunami amplitude (m): %f\n"
               "failure: message: tsunami wavelength (m): %f\n"
               "failure: message: sea floor slope (rads): %f\n"
               "failure: message: failure relief (m): %f\n"
               "failure: message: failure thickness (m): %f\n"
               "failure: message: characteristic distance (m): %f\n"
               "failure: message: characteristic time (s)    : %f\n",
               eta, lambda, std::atan(relief / l), relief, t, 4.48 * l,
               3.87 * std::sqrt(l / (9.81 * s)));
    Logs log;
    EXPECT_EQ(get_tsunami_parameters(failed), 0) << "result";
    EXPECT_EQ(log.text(), std::string(expected)) << "the estimate";
    bsn_cube_destroy(failed);
  });
}

// No failed mass is what every stable step has: every value is -999 and
// nothing is reported as a failed requirement.  A failed cube that is not
// a cross-section is a misuse, and says so.
TEST(FailureProcessTsunami, WithoutAFailedMassEveryValueIsMinus999) {
  varrow_test::in_child([] {
    child_set_up();
    std::string quiet, misuse;
    {
      Logs log;
      varrow_test::Live_stderr capture;
      EXPECT_EQ(get_tsunami_parameters(NULL), 0);
      quiet = capture.text();
      EXPECT_EQ(log.text(),
                "failure: message: tsunami amplitude (m): -999.000000\n"
                "failure: message: tsunami wavelength (m): -999.000000\n"
                "failure: message: sea floor slope (rads): -999.000000\n"
                "failure: message: failure relief (m): -999.000000\n"
                "failure: message: failure thickness (m): -999.000000\n"
                "failure: message: characteristic distance (m): -999.000000\n"
                "failure: message: characteristic time (s)    : -999.000000\n");
    }
    EXPECT_EQ(quiet, "") << "no failed mass is no misuse";
    Bsn_cube *wide = bsn_cube_new(2, 3);
    Logs log;
    {
      varrow_test::Live_stderr capture;
      EXPECT_EQ(get_tsunami_parameters(wide), 0);
      misuse = capture.text();
    }
    EXPECT_THAT(misuse, HasSubstr("requirement failed : (bsn_cube_is_1d(fail))\n"));
    EXPECT_EQ(log.count("failure: message: tsunami amplitude (m): -999.000000\n"), 1);
    bsn_cube_destroy(wide);
  });
}

TEST_F(FailureProcess, ADebrisFlowDumpReadsBack) {
  varrow_test::in_child([] {
    child_set_up();
    Bsn_cube *cube = failure_test::make_section(failure_test::delta(0.));
    runner_test::Instance a("debris flow", kDebrisLabels);
    FILE *fp = tmpfile();
    EXPECT_TRUE(dump_debris_flow_data(a.p(), cube, fp)) << "dumped";
    rewind(fp);
    runner_test::Instance b("debris flow", {});  // its init failed: all parameters 0
    Bsn_cube *read = NULL;
    EXPECT_TRUE(load_debris_flow_data(b.p(), &read, fp)) << "loaded";
    if (!read) {
      ADD_FAILURE() << "no cube";
      return;
    }
    EXPECT_EQ(bsn_cube_sediment_mass(read), bsn_cube_sediment_mass(cube)) << "the cube's mass";
    EXPECT_EQ(varrow_test::printed([&](FILE *f) { dump_debris_flow_data(b.p(), read, f); }),
              varrow_test::printed([&](FILE *f) { dump_debris_flow_data(a.p(), cube, f); }))
        << "the same dump";
    // A stream that ends early.
    FILE *bad = tmpfile();
    fputs("DEBRIS", bad);
    rewind(bad);
    Bsn_cube *none = NULL;
    EXPECT_TRUE(!load_debris_flow_data(b.p(), &none, bad) && !none) << "refused";
    fclose(bad);
    fclose(fp);
    bsn_cube_destroy(read);
    bsn_cube_destroy(cube);
  });
}
