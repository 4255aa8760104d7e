// The "compaction" process: the whole cube compacted, the grains kept,
// the water squeezed out written to the process's log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "column_process_test.h"
#include "compact.h"
#include "varrow_runners.h"

namespace {


class Compaction : public column_process_test::Fixture {};

// Compaction moves no sediment: it reports nothing added or lost, and the
// tracked run balances.  The water it expels is the drop of the cube's
// saturated mass, in the log.
TEST_F(Compaction, TheGrainsStayAndTheWaterSqueezedOutIsLogged) {
  varrow_test::in_child([this] {
    setenv("BSN_TRACK_MASS", "1", 1);
    cube(2, 3);
    bsn_cube_set_age(cube_, 20);
    // Columns of 40 to 90 m of fresh clay and sand.
    for (gint64 id = 0; id < 6; ++id)
      deposit(id, 4 + static_cast<int>(id), {0.5, 0, 0, 0, 0.5}, 10.);
    const double mass = bsn_cube_mass(cube_), grains = bsn_cube_sediment_mass(cube_);
    Bsn_process *p = process("compaction", {});
    std::string text;
    {
      varrow_test::Capture_log log("compaction");
      EXPECT_TRUE(bsn_process_run_now(p, cube_)) << "tracked run";
      text = log.text();
    }
    EXPECT_FALSE(bsn_process_error(p)) << "mass balance";
    EXPECT_EQ(p->stats.mass_lost, 0.) << "nothing lost";
    EXPECT_EQ(p->stats.mass_added, 0.) << "nothing added";
    EXPECT_NEAR(bsn_cube_sediment_mass(cube_), grains, 1e-12 * grains) << "grains kept";
    const double water = mass - bsn_cube_mass(cube_);
    EXPECT_GT(water, 0.01 * mass) << "water expelled";
    char line[64];
    g_snprintf(line, sizeof line, "%g", water);
    EXPECT_EQ(text, "message: time                : 20.000000\n"
                    "message: water expelled (kg) : " + std::string(line) + "\n");

    // Compacted already: no more water to expel.
    const double once = bsn_cube_mass(cube_);
    {
      varrow_test::Capture_log log("compaction");
      EXPECT_TRUE(bsn_process_run_now(p, cube_)) << "second run";
      EXPECT_EQ(log.text(), "message: time                : 20.000000\n"
                            "message: water expelled (kg) : 0\n");
    }
    EXPECT_EQ(bsn_cube_mass(cube_), once) << "unchanged";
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
