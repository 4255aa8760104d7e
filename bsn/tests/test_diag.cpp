// Mass diagnostics: the target kinds, the recorded masses and the block.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bsn.h"
#include "sediment_test.h"
#include "varrow_test.h"

namespace {

// Checks a diagnostic that records the sediment mass of one target when started and when stopped,
// and reports the growth in between. The same sequence of start, grow, elapsed, stop, continue and
// reset runs over a cube, a column and a cell. A second test covers a diagnostic without a target
// and NULL arguments.
class DiagTest : public sediment_test::EnvSediment {};

// Also expects a return of 0 on each call, including the one that prints a NULL diagnostic as
// nothing.
std::string block_of(const Bsn_diag *d) {
  return varrow_test::printed([d](FILE *fp) { EXPECT_EQ(bsn_diag_fprint(fp, d), 0); });
}

TEST_F(DiagTest, EachTargetIsWatchedByItsOwnMass) {
  Bsn_cell *add = EnvSediment::cell({.5, .5}, 2);
  Bsn_cube *cube = bsn_cube_new(2, 2);
  bsn_cube_set_x_res(cube, 10);
  bsn_cube_set_y_res(cube, 20);
  Bsn_column *col = bsn_column_new(1);
  Bsn_cell *cell = EnvSediment::cell({0, 0, 1}, 1);

  const double m = bsn_cell_sediment_mass(add);
  ASSERT_GT(m, 0);
  struct Case {
    Bsn_diag *d;
    const char *name;
    std::function<void()> grow;
    // The mass that grow should add. The cube's value is m times its column area of 10 by 20; the
    // cell's is its own mass, read while the table is built and so before it is resized.
    double added;
  } cases[] = {
      {bsn_diag_new_target_cube(cube), "Bsn_cube",
       [&] { bsn_column_add_cell(bsn_cube_col(cube, 3), add); }, m * 10 * 20},
      {bsn_diag_new_target_column(col), "Bsn_column", [&] { bsn_column_add_cell(col, add); }, m},
      // Twice as thick at the same compaction: twice the mass.
      {bsn_diag_new_target_cell(cell), "Bsn_cell", [&] { bsn_cell_resize(cell, 2); },
       bsn_cell_sediment_mass(cell)},
  };
  for (Case &k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.d, nullptr);
    EXPECT_STREQ(_bsn_diag_target_s(k.d), k.name);
    EXPECT_EQ(bsn_diag_start(k.d), 0);
    k.grow();
    EXPECT_NEAR(bsn_diag_elapsed(k.d), k.added, 1e-9 * k.added);
    EXPECT_EQ(bsn_diag_stop(k.d), 0);
    EXPECT_NEAR(k.d->stop_mass - k.d->start_mass, k.added, 1e-9 * k.added);
    char *expected = g_strdup_printf(
        "--- Start: varrow diagnostics ---\nTarget type     : %s\nStarting mass   : %g\n"
        "Stopping mass   : %g\n--- End: varrow diagnostics ---\n",
        k.name, k.d->start_mass, k.d->stop_mass);
    EXPECT_EQ(block_of(k.d), expected);
    g_free(expected);
    // Kept aside because continuing sets the stopping mass back to 0, and the reset below is
    // checked against it.
    const double now = k.d->stop_mass;
    EXPECT_DOUBLE_EQ(bsn_diag_continue(k.d), k.d->start_mass);
    EXPECT_EQ(k.d->stop_mass, 0);
    // A reset weighs the target again. Nothing has changed since the stop, so the new starting
    // mass equals the old stopping mass.
    EXPECT_DOUBLE_EQ(bsn_diag_reset(k.d), now);
    EXPECT_DOUBLE_EQ(k.d->start_mass, now);
    EXPECT_EQ(k.d->stop_mass, 0);
    EXPECT_EQ(bsn_diag_elapsed(k.d), 0);
    // Only the diagnostic goes here; the targets remain the test's own and are destroyed after the
    // loop.
    EXPECT_EQ(bsn_diag_destroy(k.d), nullptr);
  }
  bsn_cell_destroy(cell);
  bsn_column_destroy(col);
  bsn_cube_destroy(cube);
  bsn_cell_destroy(add);
}

TEST(Diag, AnUnknownTargetWeighsNothing) {
  Bsn_diag *d = bsn_diag_new();
  EXPECT_STREQ(_bsn_diag_target_s(d), "Unknown");
  EXPECT_EQ(block_of(d),
            "--- Start: varrow diagnostics ---\n"
            "Target type     : Unknown\n"
            "Starting mass   : 0\n"
            "Stopping mass   : 0\n"
            "--- End: varrow diagnostics ---\n");
  ::testing::internal::CaptureStderr();
  bsn_diag_start(d);
  EXPECT_EQ(bsn_diag_elapsed(d), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bsn_diag.cpp : line "), std::string::npos);
  EXPECT_NE(err.find(" : should not be reached\n"), std::string::npos);
  // Weighing an unknown target logs a message and yields 0, so the start leaves no stray mass
  // behind.
  EXPECT_EQ(d->start_mass, 0);
  bsn_diag_destroy(d);

  EXPECT_EQ(bsn_diag_new_target_cube(NULL), nullptr);
  EXPECT_EQ(bsn_diag_new_target_column(NULL), nullptr);
  EXPECT_EQ(bsn_diag_new_target_cell(NULL), nullptr);
  EXPECT_EQ(bsn_diag_destroy(NULL), nullptr);
  EXPECT_EQ(bsn_diag_elapsed(NULL), 0);
  EXPECT_EQ(bsn_diag_continue(NULL), 0);
  EXPECT_EQ(bsn_diag_reset(NULL), 0);
  EXPECT_STREQ(_bsn_diag_target_s(NULL), "Unknown");
  EXPECT_EQ(block_of(NULL), "");
}

}  // namespace
