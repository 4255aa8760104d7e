// The "compaction" process: the whole cube compacted, the water it squeezes
// out reported as lost, the grains kept.
#include <gtest/gtest.h>

#include <cmath>

#include "bsn.h"
#include "child.h"
#include "column_process_test.h"
#include "compact.h"
#include "varrow_runners.h"

namespace {


class Compaction : public column_process_test::Fixture {};

TEST_F(Compaction, TheWaterSqueezedOutIsReportedAsLost) {
  varrow_test::in_child([this] {
    setenv("BSN_TRACK_MASS", "1", 1);
    cube(2, 3);
    // Columns of 40 to 90 m of fresh clay and sand.
    for (gint64 id = 0; id < 6; ++id)
      deposit(id, 4 + static_cast<int>(id), {0.5, 0, 0, 0, 0.5}, 10.);
    const double mass = bsn_cube_mass(cube_), grains = bsn_cube_sediment_mass(cube_);
    Bsn_process *p = process("compaction", {});
    EXPECT_TRUE((bsn_process_run_now(p, cube_))) << ("tracked run");
    EXPECT_TRUE(!bsn_process_error(p)) << ("mass balance");
    const double lost = mass - bsn_cube_mass(cube_);
    EXPECT_TRUE(lost > 0.01 * mass) << ("water expelled");
    EXPECT_EQ(p->stats.mass_lost, lost) << ("reported as lost");
    EXPECT_EQ(p->stats.mass_added, 0.) << ("nothing added");
    EXPECT_TRUE(std::fabs(bsn_cube_sediment_mass(cube_) - grains) < 1e-9 * grains) << ("grains kept");

    // Compacted already: nothing more to lose.
    const double once = bsn_cube_mass(cube_);
    EXPECT_TRUE((bsn_process_run_now(p, cube_))) << ("second run");
    EXPECT_EQ(p->stats.mass_lost, 0.) << ("nothing lost the second time");
    EXPECT_EQ(bsn_cube_mass(cube_), once) << ("unchanged");
  });
}

TEST_F(Compaction, EveryColumnOfTheCubeIsCompacted) {
  cube(1, 4);
  for (gint64 id = 0; id < 4; ++id) deposit(id, 3 + static_cast<int>(id), {1});
  Bsn_column *expected = bsn_column_dup(bsn_cube_col(cube_, 3));
  compact(expected);
  const Bsn_process_info info = run_compaction(NULL, cube_);
  EXPECT_EQ(info.error, 0);
  EXPECT_TRUE(bsn_column_is_same(bsn_cube_col(cube_, 3), expected));
  for (gint64 id = 0; id < 4; ++id)
    EXPECT_LT(bsn_column_thickness(bsn_cube_col(cube_, id)), 3 + id);
  bsn_column_destroy(expected);
}

}  // namespace
