// The "compaction" process: the whole cube compacted, the water it squeezes
// out reported as lost, the grains kept.
#include <gtest/gtest.h>

#include <cmath>

#include "bsn.h"
#include "child_checks.h"
#include "column_process_test.h"
#include "compact.h"
#include "varrow_runners.h"

namespace {

using varrow_test::Child_checks;

class Compaction : public column_process_test::Fixture {};

TEST_F(Compaction, TheWaterSqueezedOutIsReportedAsLost) {
  EXPECT_CHILD_CHECKS([this](Child_checks &c) {
    setenv("BSN_TRACK_MASS", "1", 1);
    cube(2, 3);
    // Columns of 40 to 90 m of fresh clay and sand.
    for (gint64 id = 0; id < 6; ++id)
      deposit(id, 4 + static_cast<int>(id), {0.5, 0, 0, 0, 0.5}, 10.);
    const double mass = bsn_cube_mass(cube_), grains = bsn_cube_sediment_mass(cube_);
    Bsn_process *p = process("compaction", {});
    c.is_true(bsn_process_run_now(p, cube_), "tracked run");
    c.is_true(!bsn_process_error(p), "mass balance");
    const double lost = mass - bsn_cube_mass(cube_);
    c.is_true(lost > 0.01 * mass, "water expelled");
    c.eq(p->stats.mass_lost, lost, "reported as lost");
    c.eq(p->stats.mass_added, 0., "nothing added");
    c.is_true(std::fabs(bsn_cube_sediment_mass(cube_) - grains) < 1e-9 * grains, "grains kept");

    // Compacted already: nothing more to lose.
    const double once = bsn_cube_mass(cube_);
    c.is_true(bsn_process_run_now(p, cube_), "second run");
    c.eq(p->stats.mass_lost, 0., "nothing lost the second time");
    c.eq(bsn_cube_mass(cube_), once, "unchanged");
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
