// The avulsion component: its configuration file and what a bad line does,
// its runs (what enters at the hinge leaves through the mouths), the sizes
// of its per-leaf arrays over a second initialize, leaves whose mouth lies
// on the hinge, the values a framework writes, and the direct entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "avulsion.h"
#include "bmi_avulsion.h"
#include "bmi_support.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_river.h"
#include "varrow_test.h"

namespace {

using State = Utl_owned<Avulsion_state, _avulsion_free>;
using Rivers = Utl_owned<Bsn_river *, g_free>;

// The degree of the component's files: 3.14/180 of a radian.
constexpr double kFileDeg = 3.14 / 180.;

double sum(const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.); }

Bsn_river *trunk(const Avulsion_state *s) { return bsn_cube_borrow_nth_river(s->cube.get(), 0); }

// Every per-leaf array holds n entries.
void expect_leaf_arrays(const Avulsion_state *s, size_t n) {
  for (const std::vector<double> *v : {&s->branch_bed_load, &s->branch_discharge, &s->mouth_x,
                                       &s->mouth_y, &s->mouth_bed_load, &s->mouth_angle})
    EXPECT_EQ(v->size(), n);
}

class AvulsionComponent : public varrow_test::TempDir {
 protected:
  // Initializes state from a file of text, or without a file for NULL.
  int init(Avulsion_state *state, const char *text) {
    if (!text) return BMI_AVULSION_Initialize(state, NULL);
    varrow_test::write_file("avulsion.txt", text);
    return BMI_AVULSION_Initialize(state, "avulsion.txt");
  }
  State s{_avulsion_alloc()};
};

struct Config_case {
  const char *text;  // NULL: no file
  gint32 n_x, n_y;
  double dx, dy;
  gint32 hinge_i, hinge_j;
  double lo, hi, variance;  // radians
  double p_b, p_q;
  gint32 mouths;
};

TEST_F(AvulsionComponent, ReadsTheConfigurationWithItsDefaults) {
  const Config_case cases[] = {
      // By default the river swings between 60 and 120 degrees, by 10.
      {NULL, 40, 30, 1, 1, 20, 0, 60 * kFileDeg, 120 * kFileDeg, 10 * kFileDeg, 1, 1, 9},
      {"50, 20\n", 50, 20, 1, 1, 20, 0, 60 * kFileDeg, 120 * kFileDeg, 10 * kFileDeg, 1, 1, 9},
      {"12, 8\n2.5,4\n 3 , 1\n30, 150\n20\n2\n0.5\n3\n", 12, 8, 2.5, 4, 3, 1, 30 * kFileDeg,
       150 * kFileDeg, 20 * kFileDeg, 2, 0.5, 3},
      {"40, 30\n\n21, 2\n", 40, 30, 1, 1, 21, 2, 60 * kFileDeg, 120 * kFileDeg, 10 * kFileDeg,
       1, 1, 9},
  };
  for (const Config_case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    State state(_avulsion_alloc());
    ASSERT_EQ(init(state.get(), c.text), 0);
    const Avulsion_state *a = state.get();
    EXPECT_EQ(bsn_cube_n_x(a->cube.get()), c.n_x);
    EXPECT_EQ(bsn_cube_n_y(a->cube.get()), c.n_y);
    EXPECT_EQ(a->dx, c.dx);
    EXPECT_EQ(a->dy, c.dy);
    EXPECT_EQ(a->elevation.size(), size_t(c.n_x * c.n_y));
    Rivers branches(bsn_river_branches(trunk(a)));
    for (Bsn_river **b = branches.get(); *b; ++b) {
      EXPECT_EQ(bsn_river_hinge(*b).i, c.hinge_i);
      EXPECT_EQ(bsn_river_hinge(*b).j, c.hinge_j);
      EXPECT_DOUBLE_EQ(bsn_river_min_angle(*b), c.lo);
      EXPECT_DOUBLE_EQ(bsn_river_max_angle(*b), c.hi);
    }
    EXPECT_DOUBLE_EQ(bsn_river_angle(trunk(a)), (c.lo + c.hi) / 2);
    EXPECT_EQ(a->variance, c.variance);
    EXPECT_EQ(bsn_river_avulsion_data(trunk(a))->std_dev, c.variance);
    EXPECT_EQ(a->bed_load_exponent, c.p_b);
    EXPECT_EQ(a->discharge_exponent, c.p_q);
    EXPECT_EQ(bsn_river_n_leaves(trunk(a)), c.mouths);
    EXPECT_EQ(a->n_river_mouths, c.mouths);
    expect_leaf_arrays(a, (size_t)c.mouths);
    EXPECT_EQ(sum(a->mouth_bed_load), 0);
    EXPECT_EQ(a->bed_load_in, 250);
    EXPECT_EQ(a->discharge_in, 1000);
    EXPECT_EQ(a->n_input_vars, 10);
    EXPECT_EQ(a->n_output_vars, 12);
  }
}

TEST_F(AvulsionComponent, RefusesABadConfigurationLine) {
  const char *bad[] = {
      "0, 30\n",                                        // no columns
      "40, 30\n1, -1\n",                                // a resolution below 0
      "40, 30\n1, 1\n40, 0\n",                          // the hinge beyond the last row
      "40, 30\n1, 1\n20, -1\n",                         // and before the first column
      "40, 30\n1, 1\n20, 0\n120, 60\n",                 // the minimum above the maximum
      "40, 30\n1, 1\n20, 0\n60, 60\n",                  // and equal to it
      "40, 30\n1, 1\n20, 0\n60, 120\n10\n1\n1\n0\n",    // no mouths
      "forty, thirty\n",                                // no numbers
      "40, 30\n1, 1\n20, 0\n60, 120\n10 degrees\n",     // text after the number
  };
  for (const char *text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(init(s.get(), text), 1);
    EXPECT_FALSE(s->cube);
    EXPECT_FALSE(s->input_var_names);
  }
  EXPECT_EQ(BMI_AVULSION_Initialize(s.get(), "no such file.txt"), 4);
  EXPECT_EQ(BMI_AVULSION_Initialize(NULL, NULL), 3);
  EXPECT_FALSE(s->cube);
}

TEST_F(AvulsionComponent, RunsWholeDaysAndConservesTheInflows) {
  ASSERT_EQ(init(s.get(), NULL), 0);
  ASSERT_EQ(_avulsion_run_until(s.get(), 5), 1);
  EXPECT_EQ(s->time, 5);
  EXPECT_EQ(s->n_history, 5);
  ASSERT_EQ(s->angle_history.size(), 5u);
  for (double a : s->angle_history) {
    EXPECT_GE(a, 60 * kFileDeg - 1e-12);
    EXPECT_LE(a, 120 * kFileDeg + 1e-12);
  }
  EXPECT_EQ(avulsion_get_angle(s.get()), s->angle_history.back());
  EXPECT_NEAR(sum(s->branch_discharge), 1000, 1e-9);
  EXPECT_NEAR(sum(s->branch_bed_load), 250, 1e-9);
  // The averages over the run's steps: each step brings the whole inflow.
  EXPECT_NEAR(sum(s->mouth_bed_load), 250, 1e-9);
  EXPECT_NEAR(sum(s->bed_load_grid), 250, 1e-9);
  expect_leaf_arrays(s.get(), 9);

  EXPECT_EQ(_avulsion_run_until(s.get(), 5), 0);
  EXPECT_EQ(s->n_history, 5);
  // Targets out of the range of an int, or none at all, step nothing.
  EXPECT_EQ(avulsion_run_until(s.get(), -1e300), 0);
  EXPECT_EQ(avulsion_run_until(s.get(), NAN), 0);
  EXPECT_EQ(s->time, 5);
  EXPECT_EQ(BMI_AVULSION_Update(s.get()), 1);
  EXPECT_EQ(s->time, 6);
  EXPECT_EQ(BMI_AVULSION_Update_until(s.get(), 8.9), 1);
  EXPECT_EQ(s->time, 8);
}

TEST(AvulsionSplit, SharesByWeight) {
  // Leaves 1 m and 2 m long: weights 1/L.
  const double inverse[] = {1, 0.5};
  double q[2];
  _split_discharge(inverse, 2, q, 1, 1000);
  EXPECT_NEAR(q[0], 2000. / 3, 1e-9);
  EXPECT_NEAR(q[1], 1000. / 3, 1e-9);
  _split_discharge(inverse, 2, q, 2, 1000);
  EXPECT_NEAR(q[0], 800, 1e-9);
  EXPECT_NEAR(q[1], 200, 1e-9);

  Utl_owned<double, g_free> equal(_split_discharge(inverse, 2, NULL, 0, 10));
  EXPECT_EQ(equal.get()[0], 5);
  EXPECT_EQ(equal.get()[1], 5);

  // Bed load by (Q / L)^p: 800 and 100 to 250.
  double b[2];
  _split_bed_load(q, inverse, 2, b, 1, 250);
  EXPECT_NEAR(b[0], 250. * 800 / 900, 1e-9);
  EXPECT_NEAR(b[1], 250. * 100 / 900, 1e-9);
  // Nothing to share by: the weights stay unscaled.
  const double none[] = {0, 0};
  _split_bed_load(none, inverse, 2, b, 1, 250);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 0);
}

// A second initialize keeps the cube and the river's leaves: fewer mouths
// asked for leave every per-leaf array one entry per leaf, more split on.
TEST_F(AvulsionComponent, SizesLeafArraysByTheLeavesOverASecondInitialize) {
  ASSERT_EQ(init(s.get(), NULL), 0);
  const Bsn_cube *cube = s->cube.get();
  ASSERT_EQ(init(s.get(), "40, 30\n1, 1\n5, 2\n60, 120\n10\n1\n1\n3\n"), 0);
  EXPECT_EQ(s->cube.get(), cube);
  EXPECT_EQ(bsn_river_n_leaves(trunk(s.get())), 9);
  EXPECT_EQ(s->n_river_mouths, 9);
  expect_leaf_arrays(s.get(), 9);
  Rivers branches(bsn_river_branches(trunk(s.get())));
  for (Bsn_river **b = branches.get(); *b; ++b) {
    EXPECT_EQ(bsn_river_hinge(*b).i, 5);
    EXPECT_EQ(bsn_river_hinge(*b).j, 2);
  }
  ASSERT_EQ(_avulsion_run_until(s.get(), 2), 1);
  EXPECT_NEAR(sum(s->mouth_bed_load), 250, 1e-9);

  ASSERT_EQ(init(s.get(), "40, 30\n1, 1\n20, 0\n60, 120\n10\n1\n1\n12\n"), 0);
  EXPECT_EQ(bsn_river_n_leaves(trunk(s.get())), 12);
  expect_leaf_arrays(s.get(), 12);
  ASSERT_EQ(_avulsion_run_until(s.get(), 4), 1);
  EXPECT_NEAR(sum(s->branch_discharge), 1000, 1e-9);
  // The hinge of the first basin must lie inside it, whatever the file says.
  EXPECT_EQ(init(s.get(), "80, 80\n1, 1\n60, 0\n"), 1);
}

// Under water from the hinge on, every mouth lies on the hinge cell: each
// leaf counts as one cell long and all share alike.
TEST_F(AvulsionComponent, SharesAlikeAmongMouthsOnTheHinge) {
  ASSERT_EQ(init(s.get(), NULL), 0);
  std::vector<double> sea(s->elevation.size(), -10);
  avulsion_set_elevation(s.get(), sea.data());
  EXPECT_EQ(bsn_cube_top_height(s->cube.get(), 20, 0), -10);
  ASSERT_EQ(_avulsion_run_until(s.get(), 1), 1);
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(s->mouth_x[k], 20);
    EXPECT_EQ(s->mouth_y[k], 0);
    EXPECT_NEAR(s->branch_discharge[k], 1000. / 9, 1e-9);
    EXPECT_NEAR(s->branch_bed_load[k], 250. / 9, 1e-9);
  }
  EXPECT_NEAR(s->bed_load_grid[20 * 30], 250, 1e-9);
}

// Through the table: a new elevation reaches the cube and the mouths, a new
// variance the trunk's walk, and what cannot be applied fails.
TEST_F(AvulsionComponent, AppliesTheValuesAFrameworkSets) {
  Bmi_function_table t = {};
  register_bmi_avulsion(&t);
  ASSERT_NE(t.self, nullptr);
  ASSERT_EQ(t.initialize(&t, NULL), 0);
  Avulsion_state *a = static_cast<Avulsion_state *>(t.self);

  std::vector<double> z(a->elevation.size());
  for (size_t id = 0; id < z.size(); ++id) z[id] = id % 30 < 10 ? 5 : -5;
  ASSERT_EQ(t.set_value(&t, "surface__elevation", z.data()), 0);
  EXPECT_EQ(bsn_cube_top_height(a->cube.get(), 3, 9), 5);
  EXPECT_EQ(bsn_cube_top_height(a->cube.get(), 3, 10), -5);
  Rivers leaves(bsn_river_leaves(trunk(a)));
  for (Bsn_river **l = leaves.get(); *l; ++l) EXPECT_EQ(bsn_river_mouth(*l).j, 10);

  double v = 0.3;
  ASSERT_EQ(t.set_value(&t, "avulsion_model__random_walk_variance_constant", &v), 0);
  EXPECT_EQ(bsn_river_avulsion_data(trunk(a))->std_dev, 0.3);
  EXPECT_EQ(t.set_value(&t, "channel_inflow_end_to_channel_outflow_end__angle", &v), 1);
  int index = 0;
  EXPECT_EQ(t.set_value_at_indices(&t, "surface_bed_load_sediment__mass_flow_rate", &index, 1,
                                   &v),
            1);
  EXPECT_EQ(a->bed_load_grid[0], 0);

  // A target that is no time fails and says so; one behind the clock takes
  // no step.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(t.update_until(&t, NAN), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: avulsion: update_until(nan d): The target is not a finite number of days\n");
  EXPECT_EQ(t.update_until(&t, -1e300), 0);
  EXPECT_EQ(a->time, 0);
  EXPECT_EQ(t.finalize(&t), 0);
  EXPECT_EQ(t.self, nullptr);
}

// The component's end time is the largest double: a framework that asks
// to run to it, or to any day more than BMI_MAX_STEPS days ahead, is told
// at once and nothing runs (instead of two billion days, or a silent stop
// short of the target); a target within reach is reached, whole days only.
TEST_F(AvulsionComponent, RefusesATargetBeyondTheCapAtOnceAndReachesOneWithinIt) {
  varrow_test::write_file("small.txt", "6, 4\n\n3, 0\n");
  Bmi_function_table t = {};
  register_bmi_avulsion(&t);
  ASSERT_EQ(t.initialize(&t, "small.txt"), 0);
  double end = 0, now = -1;
  ASSERT_EQ(t.get_end_time(&t, &end), 0);
  const struct {
    double target;
    const char *message;
  } refused[] = {
      {end,
       "Error: avulsion: update_until(1.79769e+308 d): The target lies 1.79769313486232e+308 "
       "steps of 1 d ahead of 0 d, more than the 10000000 steps one call may take; ask for it "
       "in parts\n"},
      {BMI_MAX_STEPS + 1,
       "Error: avulsion: update_until(1e+07 d): The target lies 10000001 steps of 1 d ahead of "
       "0 d, more than the 10000000 steps one call may take; ask for it in parts\n"},
  };
  for (const auto &r : refused) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(t.update_until(&t, r.target), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.message);
    ASSERT_EQ(t.get_current_time(&t, &now), 0);
    EXPECT_EQ(now, 0);
  }
  EXPECT_EQ(t.update_until(&t, 12000.5), 0);
  ASSERT_EQ(t.get_current_time(&t, &now), 0);
  EXPECT_EQ(now, 12000);
  EXPECT_EQ(t.finalize(&t), 0);
}

TEST_F(AvulsionComponent, AnswersTheDirectEntryPoints) {
  ASSERT_EQ(init(s.get(), NULL), 0);
  Avulsion_state *a = s.get();
  const struct {
    const char *name;
    int rank, size;
    const char *units;
  } vars[] = {
      {"avulsion_model__random_walk_variance_constant", 0, 1, "radian"},
      {"avulsion_model__water_discharge_exponent", 0, 1, "-"},
      {"channel_inflow_end_bed_load_sediment__mass_flow_rate", 0, 1, "kg / s"},
      {"channel_outflow_end_water__discharge", 1, 9, "m^3 / s"},
      {"channel_inflow_end_to_channel_outflow_end__angle", 1, 9, "radian"},
      {"surface__elevation", 2, 1200, "m"},
      {"surface_bed_load_sediment__mass_flow_rate", 2, 1200, "kg / s"},
  };
  char text[BMI_MAX_TEXT];
  for (const auto &v : vars) {
    SCOPED_TRACE(v.name);
    int rank = -1, size = -1, nbytes = -1;
    EXPECT_EQ(BMI_AVULSION_Get_var_rank(a, v.name, &rank), 0);
    EXPECT_EQ(rank, v.rank);
    EXPECT_EQ(BMI_AVULSION_Get_var_size(a, v.name, &size), 0);
    EXPECT_EQ(size, v.size);
    EXPECT_EQ(BMI_AVULSION_Get_var_nbytes(a, v.name, &nbytes), 0);
    EXPECT_EQ(nbytes, 8 * v.size);
    EXPECT_EQ(BMI_AVULSION_Get_var_units(a, v.name, text), 0);
    EXPECT_STREQ(text, v.units);
  }
  int stride[2] = {0, 0}, shape[2] = {0, 0};
  EXPECT_EQ(BMI_AVULSION_Get_var_stride(a, "surface__elevation", stride), 0);
  EXPECT_EQ(stride[0], 30);
  EXPECT_EQ(stride[1], 1);
  EXPECT_EQ(BMI_AVULSION_Get_grid_shape(a, "channel_outflow_end_water__discharge", shape), 0);
  EXPECT_EQ(shape[0], 9);
  EXPECT_EQ(BMI_AVULSION_Get_var_units(a, "no_such__name", text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(BMI_AVULSION_Get_var_units(a, "surface__elevation", NULL), 2);
  EXPECT_EQ(BMI_AVULSION_Get_component_name(a, text), 0);
  EXPECT_STREQ(text, "Avulsion");

  char names[10][BMI_MAX_TEXT];
  char *list[10];
  for (int k = 0; k < 10; ++k) list[k] = names[k];
  ASSERT_EQ(BMI_AVULSION_Get_input_var_names(a, list), 0);
  EXPECT_STREQ(names[0], "avulsion_model__random_walk_variance_constant");
  EXPECT_STREQ(names[9], "surface__elevation");

  double *p = NULL;
  EXPECT_EQ(BMI_AVULSION_Get_value_ptr(a, "surface_water__discharge", &p), 5);
  EXPECT_EQ(BMI_AVULSION_Get_value_ptr(a, "surface__elevation", NULL), 2);
  ASSERT_EQ(BMI_AVULSION_Get_value_ptr(a, "surface__elevation", &p), 0);
  EXPECT_EQ(p, a->elevation.data());

  // Element 9 of the column (0, 9) and element 10 of (0, 10); an index
  // outside the variable fails and copies nothing.
  const int inds[] = {9, 10};
  const double z[] = {4, -4};
  ASSERT_EQ(BMI_AVULSION_Set_value_at_indices(a, "surface__elevation", inds, 2, z), 0);
  EXPECT_EQ(bsn_cube_top_height(a->cube.get(), 0, 9), 4);
  EXPECT_EQ(bsn_cube_top_height(a->cube.get(), 0, 10), -4);
  double back[2] = {7, 7};
  ASSERT_EQ(BMI_AVULSION_Get_value_at_indices(a, "surface__elevation", back, inds, 2), 0);
  EXPECT_EQ(back[0], 4);
  EXPECT_EQ(back[1], -4);
  const int outside[] = {0, 1200};
  EXPECT_EQ(BMI_AVULSION_Get_value_at_indices(a, "surface__elevation", back, outside, 2), 1);
  EXPECT_EQ(BMI_AVULSION_Set_value_at_indices(a, "channel_outflow_end_water__discharge", outside,
                                              1, z),
            0);
  EXPECT_EQ(BMI_AVULSION_Set_value_at_indices(a, "channel_outflow_end_water__discharge",
                                              outside + 1, 1, z),
            1);

  std::vector<double> all(1200, 2);
  ASSERT_EQ(BMI_AVULSION_Set_value(a, "surface__elevation", all.data()), 0);
  EXPECT_EQ(bsn_cube_top_height(a->cube.get(), 39, 29), 2);
  EXPECT_EQ(BMI_AVULSION_Set_value(a, "surface_bed_load_sediment__mass_flow_rate", all.data()),
            1);
  EXPECT_EQ(BMI_AVULSION_Get_value(a, "surface_bed_load_sediment__mass_flow_rate", all.data()),
            0);
  EXPECT_EQ(all[0], 0);
}

// The older array queries: every per-leaf array, the angle too, has one
// entry per leaf.
TEST_F(AvulsionComponent, DescribesItsArrays) {
  ASSERT_EQ(init(s.get(), NULL), 0);
  gint32 d[3] = {-1, -1, -1};
  EXPECT_EQ(avulsion_get_value(s.get(), "CHANNEL_INFLOW_END_TO_CHANNEL_OUTFLOW_END__ANGLE", d),
            s->mouth_angle.data());
  EXPECT_EQ(d[0], 9);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(avulsion_get_value(s.get(), "surface_water__discharge", d), s->bed_load_grid.data());
  EXPECT_EQ(d[1], 40);
  EXPECT_EQ(d[2], 30);
  EXPECT_EQ(avulsion_get_value(s.get(), "no_such__name", d), nullptr);
  EXPECT_EQ(d[0], 0);
  avulsion_get_value_dimen(s.get(), "surface__elevation", d);
  EXPECT_EQ(d[0], 30);
  EXPECT_EQ(d[1], 40);
  gint32 lower[2], upper[2], stride[2];
  EXPECT_EQ(avulsion_get_value_data(s.get(), "surface__elevation", lower, upper, stride),
            s->elevation.data());
  EXPECT_EQ(upper[0], 29);
  EXPECT_EQ(upper[1], 39);
  EXPECT_EQ(stride[1], 30);

  // Depths addressed with those bounds and strides: elevations below 0.
  std::vector<double> depth(1200);
  for (size_t id = 0; id < depth.size(); ++id) depth[id] = (double)id;
  avulsion_set_value(s.get(), "depth", depth.data(), lower, stride);
  EXPECT_EQ(s->elevation[31], -31);
  EXPECT_EQ(bsn_cube_top_height(s->cube.get(), 1, 1), -31);
}

TEST_F(AvulsionComponent, BuildsABasinFromAGridFile) {
  ASSERT_EQ(init(s.get(), NULL), 0);
  varrow_test::write_file("grid.csv", "5, 5, -5, -5\n5; 5; -5; -5\n5, 5, -5, -5\n");
  ASSERT_EQ(avulsion_set_elevation_from_file(s.get(), "grid.csv"), s.get());
  EXPECT_EQ(s->n_x, 3);
  EXPECT_EQ(s->n_y, 4);
  EXPECT_EQ(s->elevation[6], -5);
  EXPECT_EQ(bsn_cube_top_height(s->cube.get(), 1, 2), -5);
  expect_leaf_arrays(s.get(), 1);
  EXPECT_EQ(avulsion_set_elevation_from_file(s.get(), "no such grid.csv"), nullptr);
  EXPECT_EQ(s->n_x, 3);
}

}  // namespace
