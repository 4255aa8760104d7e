// The compaction model: the thickness that the effective stress allows,
// checked through the bulk density each cell ends with, and the columns the
// model must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "bsn.h"
#include "compact.h"
#include "sediment_test.h"

namespace {

// One grain type: grains of 2650 kg/m^3, deposited at 1850 kg/m^3, packing
// at most to a void ratio of 0.3, i.e. (2650 + 0.3 * 1030) / 1.3 kg/m^3.
constexpr double kRhoGrain = 2650, kRhoSat = 1850, kVoidMin = 0.3, kKappa = 2e-5;
constexpr double kRhoW = 1030, kG = 9.81;
constexpr double kRhoMax = (kRhoGrain + kVoidMin * kRhoW) / (1 + kVoidMin);
// Grain volume of a fresh metre: 1 / (1 + e), e = (2650 - 1850) / (1850 - 1030).
constexpr double kGrainVolume = 1. / (1. + (kRhoGrain - kRhoSat) / (kRhoSat - kRhoW));
// Weight of the grains of one fresh metre, Pa.
constexpr double kCellLoad = kRhoGrain * kGrainVolume * kG;

double rho_at(double sigma) { return kRhoMax + (kRhoSat - kRhoMax) * std::exp(-kKappa * sigma); }

class Compaction : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    return {sediment_test::make_type(200, kRhoGrain, kRhoSat, kVoidMin, .25, 50, 1e5, kKappa),
            sediment_test::make_type(10, 2500, 1700, .1, .75, 3.2, 100, 4e-5)};
  }
  void TearDown() override {
    bsn_column_destroy(col_);
    EnvSediment::TearDown();
  }

  // A column of n fresh cells of 1 m of the first type with the pore
  // pressure p each.
  Bsn_column *column(int n, double p = 0) {
    col_ = bsn_column_new(16);
    for (int i = 0; i < n; ++i) {
      Bsn_cell *c = cell({1., 0.}, 1.);
      c->pressure = p;
      bsn_column_stack_cell(col_, c);
      bsn_cell_destroy(c);
    }
    return col_;
  }
  std::vector<double> thicknesses() const {
    std::vector<double> t;
    for (gint64 i = 0; i < bsn_column_len(col_); ++i) t.push_back(col_->cell[i]->t);
    return t;
  }

  Bsn_column *col_ = nullptr;
};

TEST_F(Compaction, EachCellTakesTheDensityOfItsEffectiveStress) {
  column(4);
  const double grains = bsn_column_sediment_mass(col_);
  EXPECT_EQ(compact(col_), 0);
  double total = 0;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Cell i carries the grains of itself and the 3 - i cells above it.
    const double sigma = (4 - i) * kCellLoad;
    EXPECT_NEAR(bsn_cell_density(col_->cell[i]), rho_at(sigma), 1e-9 * kRhoSat);
    EXPECT_LT(col_->cell[i]->t, 1.);
    EXPECT_DOUBLE_EQ(col_->cell[i]->t_0, 1.);
    total += col_->cell[i]->t;
  }
  // The deeper, the denser.
  EXPECT_LT(col_->cell[0]->t, col_->cell[3]->t);
  EXPECT_NEAR(bsn_column_thickness(col_), total, 1e-12);
  // Pore water leaves, the grains stay.
  EXPECT_NEAR(bsn_column_sediment_mass(col_), grains, 1e-9 * grains);
}

TEST_F(Compaction, CompactingTwiceChangesNothingTheSecondTime) {
  column(5);
  compact(col_);
  const std::vector<double> once = thicknesses();
  const double t = bsn_column_thickness(col_);
  compact(col_);
  EXPECT_EQ(thicknesses(), once);
  EXPECT_EQ(bsn_column_thickness(col_), t);
}

TEST_F(Compaction, AColumnOfFewerThanThreeCellsIsUntouched) {
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    column(n);
    // A cell thicker than its grains at saturated density, which
    // compaction would otherwise thin.
    col_->cell[0]->t_0 = 0.5;
    col_->cell[0]->t = 0.9;
    col_->t -= 0.1;
    compact(col_);
    EXPECT_EQ(col_->cell[0]->t, 0.9);
    EXPECT_EQ(bsn_column_thickness(col_), n - 0.1);
    bsn_column_destroy(col_);
    col_ = nullptr;
  }
}

TEST_F(Compaction, PorePressureAtTheLoadLeavesTheGrainsAtSaturatedDensity) {
  // Pressure above every load: no effective stress anywhere.
  column(3, 10 * kCellLoad);
  // The middle cell is thicker than its grains at saturated density.
  col_->cell[1]->t = 1.25;
  col_->t += 0.25;
  compact(col_);
  EXPECT_EQ(col_->cell[0]->t, 1.);
  EXPECT_EQ(col_->cell[2]->t, 1.);
  EXPECT_NEAR(col_->cell[1]->t, 1., 1e-12);
  EXPECT_NEAR(bsn_column_thickness(col_), 3., 1e-12);
}

TEST_F(Compaction, EveryGrainTypeKeepsItsBuoyantWeight) {
  column(3);
  // A mixed cell on top of the column.
  Bsn_cell *mix = cell({0.25, 0.75}, 1.);
  bsn_column_stack_cell(col_, mix);
  bsn_cell_destroy(mix);
  double *load = bsn_column_load(col_, 0, 0, NULL);
  const double v = bsn_cell_sediment_volume(col_->cell[3]);
  const double sigma = load[3];
  g_free(load);
  compact(col_);

  const double rho_max_2 = (2500 + .1 * kRhoW) / 1.1;
  const double t_1 = compact_sediment(0.25 * v, sigma, kRhoGrain, kRhoMax, kRhoSat, kRhoW, kKappa);
  const double t_2 = compact_sediment(0.75 * v, sigma, 2500, rho_max_2, 1700, kRhoW, 4e-5);
  EXPECT_NEAR(col_->cell[3]->t, t_1 + t_2, 1e-12);
  // Each type by itself: its thickness times its buoyant density is the
  // buoyant weight of its grains.
  EXPECT_NEAR(t_1 * (rho_at(sigma) - kRhoW), 0.25 * v * (kRhoGrain - kRhoW), 1e-9);
}

TEST(CompactSediment, RunsFromSaturatedToMaximumDensity) {
  // sigma = 0: the grains at saturated density, 1 m of fresh sediment.
  EXPECT_NEAR(compact_sediment(kGrainVolume, 0, kRhoGrain, kRhoMax, kRhoSat, kRhoW, kKappa), 1.,
              1e-12);
  // Without end of stress: the grains at the minimum void ratio, V (1 + 0.3).
  EXPECT_NEAR(compact_sediment(kGrainVolume, 1e12, kRhoGrain, kRhoMax, kRhoSat, kRhoW, kKappa),
              kGrainVolume * 1.3, 1e-12);
}

TEST_F(Compaction, WithoutGrainTypesEveryColumnStaysAsItIs) {
  column(4);
  Bsn_sediment *none = bsn_sediment_new();
  bsn_sediment_unset_env();
  bsn_sediment_set_env(none);
  bsn_sediment_destroy(none);
  compact(col_);
  EXPECT_EQ(thicknesses(), std::vector<double>(4, 1.));
}

TEST_F(Compaction, TheCubeIsCompactedColumnByColumn) {
  Bsn_cube *cube = bsn_cube_new(2, 3);
  Bsn_cell *c = cell({0.5, 0.5}, 1.);
  for (gint64 id = 0; id < 6; ++id)
    for (gint64 k = 0; k <= id; ++k) bsn_column_add_cell(bsn_cube_col(cube, id), c);
  std::vector<Bsn_column *> before;
  for (gint64 id = 0; id < 6; ++id) before.push_back(bsn_column_dup(bsn_cube_col(cube, id)));
  EXPECT_TRUE(compact_cube(cube));
  for (gint64 id = 0; id < 6; ++id) {
    SCOPED_TRACE(id);
    Bsn_column *expected = before[id];
    compact(expected);
    EXPECT_TRUE(bsn_column_is_same(bsn_cube_col(cube, id), expected));
    // Columns of 3 cells or more got thinner.
    EXPECT_EQ(bsn_column_thickness(bsn_cube_col(cube, id)) < id + 1., id >= 2);
    bsn_column_destroy(expected);
  }
  bsn_cell_destroy(c);
  bsn_cube_destroy(cube);
}

// A cube of four columns of 3 to 9 fresh cells of 1 m, of the first type,
// mixed and of the second type (caller frees).
Bsn_cube *four_columns() {
  Bsn_cube *cube = bsn_cube_new(1, 4);
  const double make_up[4][2] = {{1, 0}, {0.25, 0.75}, {0, 1}, {0.5, 0.5}};
  for (gint64 id = 0; id < 4; ++id) {
    Bsn_cell *c = bsn_cell_new_env();
    c->f[0] = make_up[id][0];
    c->f[1] = make_up[id][1];
    bsn_cell_resize(c, 1);
    for (gint64 k = 0; k < 3 + 2 * id; ++k) bsn_column_stack_cell(bsn_cube_col(cube, id), c);
    bsn_cell_destroy(c);
  }
  return cube;
}

// Run after run with its memory, compaction leaves the cells exactly as
// working out every cell does (the passing over is exact, see compact.h),
// while it works out only the cells whose stress or make-up changed.  Each
// change is made to two copies of a cube, one compacted with the memory and
// one without.
TEST_F(Compaction, WithItsMemoryTheCellsAreThoseOfWorkingOutEveryCell) {
  Bsn_cube *kept = four_columns(), *full = four_columns();
  Compact_memory *memory = compact_memory_new(0);
  const auto deposit = [](Bsn_cube *cube, gint64 id, double t, double sand) {
    Bsn_cell *c = bsn_cell_new_env();
    c->f[0] = sand;
    c->f[1] = 1 - sand;
    bsn_cell_resize(c, t);
    bsn_column_add_cell(bsn_cube_col(cube, id), c);
    bsn_cell_destroy(c);
  };
  const auto cell = [](Bsn_cube *cube, gint64 id, gint64 i) {
    return bsn_column_nth_cell(bsn_cube_col(cube, id), i);
  };
  // The rise of the effective stress that the model passes over (see
  // compact.h): 2.5e-13 / K, K the larger of kappa (rho_max - rho_sat) /
  // (rho_sat - rho_w) of the two types.
  const double rho_max_2 = (2500 + .1 * kRhoW) / 1.1;
  const double k = std::max(kKappa * (kRhoMax - kRhoSat) / (kRhoSat - kRhoW),
                            4e-5 * (rho_max_2 - 1700) / (1700 - kRhoW));
  const double slack = 2.5e-13 / k;
  // Thicker by a relative 0.99e-12 than the model makes it: a cell the
  // model leaves, within its 1e-12, and must work out again at the next
  // rise of its stress.
  const auto just_too_thick = [](Bsn_column *col, gint64 i) {
    Bsn_cell *c = bsn_column_nth_cell(col, i);
    const double more = c->t * 0.99e-12;
    c->t += more;
    col->t += more;
  };
  struct Change {
    const char *what;
    std::function<void(Bsn_cube *)> make;
    // Cells to be worked out, -1 for every cell of the cube.
    gint64 worked_out;
  };
  const std::vector<Change> changes = {
      {"the first run", [](Bsn_cube *) {}, -1},
      {"nothing", [](Bsn_cube *) {}, 0},
      {"a layer on column 1",
       [&](Bsn_cube *c) { deposit(c, 1, 0.3, 0.5); }, 6},  // a new cell, all below it loaded
      {"pore pressure up in a cell of column 2",
       [&](Bsn_cube *c) { cell(c, 2, 3)->pressure += 1000; }, 0},
      {"and down again", [&](Bsn_cube *c) { cell(c, 2, 3)->pressure -= 1000; }, 0},
      {"a stress rise below the slack",
       [&](Bsn_cube *c) { cell(c, 0, 1)->pressure -= 0.9 * slack; }, 0},
      {"a stress rise of a thousand slacks",
       [&](Bsn_cube *c) { cell(c, 0, 1)->pressure -= 1000 * slack; }, 1},
      {"a stress rise of a pascal", [&](Bsn_cube *c) { cell(c, 0, 1)->pressure -= 1; }, 1},
      {"a cell a little too thick", [&](Bsn_cube *c) { just_too_thick(bsn_cube_col(c, 2), 6); },
       1},
      {"and its stress risen below the slack",
       [&](Bsn_cube *c) { cell(c, 2, 6)->pressure -= 0.9 * slack; }, 1},
      {"the make-up of a deep cell, not its thickness",
       [&](Bsn_cube *c) {
         cell(c, 3, 2)->f[0] = 0.4;
         cell(c, 3, 2)->f[1] = 0.6;
       },
       1},
      {"the top of column 3 eroded",
       [](Bsn_cube *c) { bsn_column_remove_top(bsn_cube_col(c, 3), 0.5); }, 1},
      {"column 0 eroded to 2 cells",
       [](Bsn_cube *c) { bsn_column_remove_top(bsn_cube_col(c, 0), 1.5); }, 0},
      {"and grown back to 4", [&](Bsn_cube *c) { deposit(c, 0, 2, 1); }, 4},
      {"a grain type changed in place",
       [](Bsn_cube *) { bsn_sediment_type(NULL, 1)->compressibility = 8e-5; }, -1},
  };
  Compact_stats stats;
  gint64 cells = 0;
  for (const Change &change : changes) {
    SCOPED_TRACE(change.what);
    change.make(kept);
    change.make(full);
    const double before = bsn_cube_mass(full);
    ASSERT_TRUE(compact_cube_since(kept, memory, &stats));
    ASSERT_TRUE(compact_cube(full));
    cells = 0;
    for (gint64 id = 0; id < 4; ++id) {
      const Bsn_column *a = bsn_cube_col(kept, id), *b = bsn_cube_col(full, id);
      ASSERT_EQ(bsn_column_len(a), bsn_column_len(b));
      EXPECT_EQ(a->t, b->t) << id;
      if (bsn_column_len(a) >= 3) cells += bsn_column_len(a);
      for (gint64 i = 0; i < bsn_column_len(a); ++i) {
        EXPECT_EQ(a->cell[i]->t, b->cell[i]->t) << id << ", " << i;
        EXPECT_EQ(a->cell[i]->t_0, b->cell[i]->t_0) << id << ", " << i;
      }
    }
    EXPECT_EQ(stats.computed, change.worked_out < 0 ? cells : change.worked_out);
    EXPECT_EQ(stats.computed + stats.passed, cells);
    // The water squeezed out is the bulk mass the cube lost, to the
    // rounding of the two sums over the cube.
    EXPECT_NEAR(stats.water, before - bsn_cube_mass(full), 1e-12 * before);
  }
  EXPECT_GT(stats.compacted, 0) << "the changed type compacts further";
  compact_memory_destroy(memory);
  bsn_cube_destroy(kept);
  bsn_cube_destroy(full);
}

// With a tolerance, run after run on layers laid down a little at a time
// (each far below what makes a cell due, so that only the rises added up
// make it so), pore pressures that rise and fall, and top cells eroded,
// every cell stays within the tolerance (either way) of the one that
// compacting every cell at every run gives (see compact.h), while few are
// worked out.  The
// same changes are made to two copies of a cube; whole cells are laid
// down and taken off, so that the two hold the same grains throughout.
TEST_F(Compaction, WithATolerantMemoryEveryCellStaysWithinTheToleranceOfWorkingOutEveryCell) {
  Bsn_cube *kept = four_columns(), *full = four_columns();
  Compact_memory *memory = compact_memory_new(COMPACT_TOLERANCE);
  const auto change = [](Bsn_cube *cube, int run) {
    for (gint64 id = 0; id < 4; ++id) {
      Bsn_column *col = bsn_cube_col(cube, id);
      if (run % 50 == 49 && id == 3) {
        bsn_cell_destroy(bsn_column_extract_top_cell_loc(col));
        continue;
      }
      const double sand = 0.5 + 0.5 * std::sin(run + id);
      Bsn_cell *c = bsn_cell_new_env();
      c->f[0] = sand;
      c->f[1] = 1 - sand;
      bsn_cell_resize(c, 0.0004 * (id + 1));
      bsn_column_stack_cell(col, c);
      bsn_cell_destroy(c);
    }
    // A pulse of pore pressure in a deep cell of column 1, and its decay.
    Bsn_cell *deep = bsn_column_nth_cell(bsn_cube_col(cube, 1), 2);
    deep->pressure = run % 40 == 10 ? 3e4 : deep->pressure * 0.8;
  };
  const double above = std::expm1(COMPACT_TOLERANCE) + 2e-12;
  const double below = -std::expm1(-COMPACT_TOLERANCE) + 1e-9;
  gint64 computed = 0, cells = 0;
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE(run);
    change(kept, run);
    change(full, run);
    Compact_stats stats;
    ASSERT_TRUE(compact_cube_since(kept, memory, &stats));
    ASSERT_TRUE(compact_cube(full));
    computed += stats.computed;
    cells += stats.computed + stats.passed;
    EXPECT_EQ(bsn_cube_sediment_mass(kept), bsn_cube_sediment_mass(full)) << "the same grains";
    for (gint64 id = 0; id < 4; ++id) {
      const Bsn_column *a = bsn_cube_col(kept, id), *b = bsn_cube_col(full, id);
      ASSERT_EQ(bsn_column_len(a), bsn_column_len(b));
      for (gint64 i = 0; i < bsn_column_len(a); ++i) {
        const double t = a->cell[i]->t, exact = b->cell[i]->t;
        ASSERT_LE(t, exact * (1 + above)) << id << ", " << i;
        ASSERT_GE(t, exact * (1 - below)) << id << ", " << i;
      }
    }
  }
  EXPECT_LT(computed, cells / 3) << "cells worked out of " << cells;
  // Each cell runs from the tolerance below its thickness to the
  // tolerance above between its workings; over the cells of the cube, at
  // their different stages, the departures cancel: the cube is as thick
  // as compacting every cell makes it to well within the tolerance.
  double kept_t = 0, full_t = 0;
  for (gint64 id = 0; id < 4; ++id) {
    kept_t += bsn_cube_col(kept, id)->t;
    full_t += bsn_cube_col(full, id)->t;
  }
  EXPECT_NEAR(kept_t / full_t, 1, COMPACT_TOLERANCE / 4);
  compact_memory_destroy(memory);
  bsn_cube_destroy(kept);
  bsn_cube_destroy(full);
}

TEST(CompactMisuse, NoColumnOrCubeIsReportedAndNothingHappens) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(compact(NULL), 0);
  EXPECT_FALSE(compact_cube(NULL));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (p)"), std::string::npos) << err;
  EXPECT_STREQ(g_quark_to_string(COMPACT_ERROR), "compact-error-quark");

  // A cube made without a sediment has no columns to compact.
  testing::internal::CaptureStderr();
  Bsn_cube *cube = bsn_cube_new(1, 3);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(bsn_cube_col(cube, 0), nullptr);
  Compact_memory *memory = compact_memory_new(COMPACT_TOLERANCE);
  Compact_stats stats;
  EXPECT_TRUE(compact_cube(cube));
  EXPECT_TRUE(compact_cube_since(cube, memory, &stats));
  EXPECT_EQ(stats.computed + stats.passed, 0);
  compact_memory_destroy(memory);
  bsn_cube_destroy(cube);
}

}  // namespace
