// The shared slots of a model interface, on a small component of the
// tests' own: update_until (its whole steps, its cap, its failures and the
// component's own run to the target) and the slots that a description
// answers (name lists, unknown names and grids, geometry by rank, a
// component without a step, finalize, the copies of exposed storage), and
// where a model's diagnostics go.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bmi_support.h"
#include "varrow_test.h"

namespace {

// What the toy's update does.
enum Update { kAdvances, kStalls, kFails };

// A clock that update moves by `step`, unless it stalls or fails.
struct Toy {
  double time = 0, step = 1;
  int updates = 0;
  Update update = kAdvances;
  std::vector<double> run_to;  // the targets of run_to, in order
  double load[3] = {1, 2, 3};  // input, 3 values on grid 1
  double level = 7;            // output, 1 value on grid 0
  int sets = 0;                // after_set calls
};

Toy &toy(Bmi_function_table *t) { return bmi_self<Toy>(t); }

struct Toy_var : Bmi_var {
  double *(*storage)(Toy &);
};
constexpr Toy_var kVars[] = {
    {{"load", 1, "Pa", BMI_INPUT}, [](Toy &s) { return s.load; }},
    {{"level", 0, "m", BMI_OUTPUT}, [](Toy &s) { return &s.level; }},
    {{"served", 0, "m", BMI_UNLISTED}, [](Toy &s) { return &s.level; }},
};
constexpr Bmi_grid kGrids[] = {{0, "scalar"}, {1, "uniform_rectilinear"}};

double current(Bmi_function_table *t) { return toy(t).time; }
double step(Bmi_function_table *t) { return toy(t).step; }
double end(Bmi_function_table *) { return 100; }
void run_to(Bmi_function_table *t, double then) { toy(t).run_to.push_back(then); }
bool geometry(Bmi_function_table *, int grid, Bmi_geometry *g) {
  *g = {.shape = {3, 9, 9}, .spacing = {0.5, 9, 9}, .origin = {-1, 9, 9}};
  return grid == 1;
}

template <bool Steps, bool Stepped>
constexpr Bmi_component<Toy_var> kToy = {
    .name = "toy",
    .vars = kVars,
    .grids = kGrids,
    .clock = {.current = current,
              .end = end,
              .step = Stepped ? step : NULL,
              .steps_through_update = Steps,
              .run_to = run_to},
    .destroy = [](void *s) { delete static_cast<Toy *>(s); },
    .geometry = geometry,
    .storage = [](Bmi_function_table *t, const char *name) {
      const Toy_var *v = bmi_find_var(kVars, name);
      return v ? v->storage(toy(t)) : NULL;
    },
    .inputs_only = true,
    .after_set = [](Bmi_function_table *t, const char *) { ++toy(t).sets; },
};

int initialize(Bmi_function_table *t, const char *) {
  t->self = new Toy;
  return BMI_SUCCESS;
}
int update(Bmi_function_table *t) {
  Toy &s = toy(t);
  ++s.updates;
  if (s.update == kFails) return BMI_FAILURE;
  if (s.update == kAdvances) s.time += s.step;
  return BMI_SUCCESS;
}

// A registered and initialized table of the toy.
template <bool Steps = true, bool Stepped = true>
struct Table {
  Bmi_function_table t = {};
  Table() {
    static const Bmi_function_table slots =
        bmi_table<kToy<Steps, Stepped>>(initialize, update);
    bmi_register(&t, slots);
    t.initialize(&t, NULL);
  }
  ~Table() { t.finalize(&t); }
  Toy &state() { return toy(&t); }
};

class Shared : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bmi_install_logger_once(); }
};

TEST_F(Shared, UpdateUntilTakesTheWholeStepsThenTheComponentsRun) {
  const struct {
    const char *what;
    double time, step, then;
    int updates;
    double reached;
  } cases[] = {
      {"three whole steps and the rest", 0, 1, 3.5, 3, 3},
      {"steps of a quarter", 1, 0.25, 2, 4, 2},
      {"a target behind the clock", 5, 1, 2, 0, 5},
      {"the target itself", 4, 1, 4, 0, 4},
      {"a step of 0", 0, 0, 10, 0, 0},
      {"a step below 0", -1, -1, 10, 0, -1},
      {"a run of the most steps a call takes, not cut short", 0, 2, 2 * BMI_MAX_STEPS,
       (int)BMI_MAX_STEPS, 2 * BMI_MAX_STEPS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Table<> table;
    Toy &s = table.state();
    s.time = c.time;
    s.step = c.step;
    EXPECT_EQ(table.t.update_until(&table.t, c.then), BMI_SUCCESS);
    EXPECT_EQ(s.updates, c.updates);
    EXPECT_EQ(s.time, c.reached);
    EXPECT_EQ(s.run_to, std::vector<double>{c.then});
  }
}

// A component that runs itself to the target takes no steps of the loop,
// however far the target.
TEST_F(Shared, AComponentThatRunsItselfTakesNoStepsAndNoCap) {
  Table<false> table;
  EXPECT_EQ(table.t.update_until(&table.t, 1e300), BMI_SUCCESS);
  EXPECT_EQ(table.state().updates, 0);
  EXPECT_EQ(table.state().run_to, std::vector<double>{1e300});
}

// Each failure fails the slot (1) with its message, and only an update that
// failed or stalled has run; the component's own run is not reached.
TEST_F(Shared, UpdateUntilFailsWithAMessage) {
  const struct {
    const char *what;
    Update update;
    double then;
    const char *message;
    int updates;  // that ran
  } cases[] = {
      {"no number", kAdvances, NAN,
       "Error: toy: update_until(nan d): The target is not a finite number of days\n", 0},
      {"no finite number", kAdvances, INFINITY,
       "Error: toy: update_until(inf d): The target is not a finite number of days\n", 0},
      {"one step beyond the cap", kAdvances, BMI_MAX_STEPS + 1,
       "Error: toy: update_until(1e+07 d): The target lies 10000001 steps of 1 d ahead of 0 d, "
       "more than the 10000000 steps one call may take; ask for it in parts\n",
       0},
      {"an update that stalls", kStalls, 5,
       "Error: toy: update_until(5 d): An update made no progress at 0 d\n", 1},
      {"an update that fails (and says why itself)", kFails, 5, "", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Table<> table;
    Toy &s = table.state();
    s.update = c.update;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(table.t.update_until(&table.t, c.then), BMI_FAILURE);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(s.updates, c.updates);
    EXPECT_TRUE(s.run_to.empty());
  }
}

TEST_F(Shared, TheDescriptionAnswersNamesVariablesAndGrids) {
  Table<> table;
  Bmi_function_table &t = table.t;
  char text[BMI_MAX_TEXT], a[BMI_MAX_TEXT], b[BMI_MAX_TEXT];
  char *names[] = {a, b};
  int n = -1;
  ASSERT_EQ(t.get_component_name(&t, text), 0);
  EXPECT_STREQ(text, "toy");
  // Each list holds its listed names alone, in the rows' order.
  EXPECT_EQ(t.get_input_item_count(&t, &n), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(t.get_input_var_names(&t, names), 0);
  EXPECT_STREQ(a, "load");
  EXPECT_EQ(t.get_output_item_count(&t, &n), 0);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(t.get_output_var_names(&t, names), 0);
  EXPECT_STREQ(a, "level");

  // A served name answers like a listed one; an unknown one fails with an
  // empty text, grid -1 and itemsize 0.
  EXPECT_EQ(t.get_var_units(&t, "served", text), 0);
  EXPECT_STREQ(text, "m");
  int grid = 5, size = 5, bytes = 5;
  EXPECT_EQ(t.get_var_nbytes(&t, "load", &bytes), 0);
  EXPECT_EQ(bytes, 24);
  EXPECT_EQ(t.get_var_grid(&t, "nothing", &grid), 1);
  EXPECT_EQ(grid, -1);
  EXPECT_EQ(t.get_var_itemsize(&t, "nothing", &size), 1);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(t.get_var_type(&t, "nothing", text), 1);
  EXPECT_STREQ(text, "");

  // Geometry: as many entries as the grid's rank; a grid without one, or
  // an id outside the grids, fails.
  double spacing[3] = {7, 7, 7}, origin[3] = {7, 7, 7};
  int shape[3] = {7, 7, 7}, rank = 5;
  EXPECT_EQ(t.get_grid_shape(&t, 1, shape), 0);
  EXPECT_EQ(t.get_grid_spacing(&t, 1, spacing), 0);
  EXPECT_EQ(t.get_grid_origin(&t, 1, origin), 0);
  EXPECT_EQ((std::vector<int>(shape, shape + 3)), (std::vector<int>{3, 7, 7}));
  EXPECT_EQ(spacing[0], 0.5);
  EXPECT_EQ(spacing[1], 7);
  EXPECT_EQ(origin[0], -1);
  EXPECT_EQ(t.get_grid_shape(&t, 0, shape), 1);
  EXPECT_EQ(t.get_grid_shape(&t, 2, shape), 1);
  EXPECT_EQ(t.get_grid_rank(&t, 2, &rank), 1);
  EXPECT_EQ(rank, -1);
  EXPECT_EQ(t.get_grid_size(&t, 0, &size), 0);
  EXPECT_EQ(size, 1);
}

TEST_F(Shared, TimesAndFinalize) {
  Table<true, false> table;
  Bmi_function_table &t = table.t;
  double x = 0;
  table.state().time = 3;
  EXPECT_EQ(t.get_current_time(&t, &x), 0);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(t.get_start_time(&t, &x), 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(t.get_end_time(&t, &x), 0);
  EXPECT_EQ(x, 100);
  // Without a step of its own: -1 and a failure, and no whole steps.
  EXPECT_EQ(t.get_time_step(&t, &x), 1);
  EXPECT_EQ(x, -1);

  EXPECT_EQ(t.finalize(&t), 0);
  EXPECT_EQ(t.self, nullptr);
  EXPECT_EQ(t.finalize(&t), 0);
  EXPECT_EQ(t.get_current_time(&t, &x), 1);
}

// Only inputs are written when the description says so, and what a write
// changes beyond the storage follows every write that wrote.
TEST_F(Shared, TheCopiesOfExposedStorage) {
  Table<> table;
  Bmi_function_table &t = table.t;
  Toy &s = table.state();
  const double load[3] = {4, 5, 6};
  EXPECT_EQ(t.set_value(&t, "load", (void *)load), 0);
  EXPECT_EQ(s.load[2], 6);
  double level = 9;
  EXPECT_EQ(t.set_value(&t, "level", &level), 1);
  EXPECT_EQ(s.level, 7);
  int inds[] = {1};
  EXPECT_EQ(t.set_value_at_indices(&t, "load", inds, 0, &level), 0);
  EXPECT_EQ(s.sets, 1);
  EXPECT_EQ(t.set_value_at_indices(&t, "load", inds, 1, &level), 0);
  EXPECT_EQ(s.load[1], 9);
  EXPECT_EQ(s.sets, 2);
  double back[3] = {0, 0, 0};
  EXPECT_EQ(t.get_value(&t, "load", back), 0);
  EXPECT_EQ(back[1], 9);
  void *p = NULL;
  EXPECT_EQ(t.get_value_ptr(&t, "level", &p), 0);
  EXPECT_EQ(p, &s.level);
  EXPECT_EQ(t.get_value_ptr(&t, "nothing", &p), 1);
  EXPECT_EQ(p, nullptr);
}

// A model's chatter in the default domain reaches the component's debug
// log, in order and word for word; its warnings pass at once; after a
// failure its messages come back as they were.
TEST_F(Shared, AModelsDiagnosticsGoToTheComponentsDebugLog) {
  for (bool failed : {false, true}) {
    SCOPED_TRACE(failed ? "failed" : "ran");
    varrow_test::Capture_log plain, component("toy");
    {
      Bmi_model_diagnostics diagnostics("toy");
      g_log(NULL, G_LOG_LEVEL_MESSAGE, "Set plume %s", "grid");
      g_log(NULL, G_LOG_LEVEL_WARNING, "shallow");
      g_log(NULL, G_LOG_LEVEL_INFO, "Increased grid size!");
      EXPECT_EQ(plain.text(), "warning: shallow\n");
      EXPECT_EQ(component.text(), "");
      if (failed) diagnostics.failed();
    }
    const char *held = failed ? "message: Set plume grid\nother: Increased grid size!\n"
                              : "other: Set plume grid\nother: Increased grid size!\n";
    EXPECT_EQ(plain.text(), std::string("warning: shallow\n") + (failed ? held : ""));
    EXPECT_EQ(component.text(), failed ? "" : held);
  }
}

}  // namespace
