// Bioturbation of a column: the zone cut off, mixed and stacked back, every
// layer's material kept, and the columns left as they were when there is
// nothing to mix or the mix is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bio.h"
#include "bio_bsn_interface.h"
#include "bsn.h"
#include "sediment_test.h"

namespace {

class Bioturbation : public sediment_test::EnvSediment {
 protected:
  void TearDown() override {
    bsn_column_destroy(col_);
    EnvSediment::TearDown();
  }
  // A column of 1 m bins, bottom up, one cell per entry: the cell of the
  // type given, 1 m thick.
  Bsn_column *column(const std::vector<int> &types) {
    col_ = bsn_column_new(16);
    bsn_column_set_z_res(col_, 1);
    for (int k : types) {
      std::vector<double> f(5, 0.);
      f[k] = 1;
      Bsn_cell *c = bsn_cell_new_env();
      bsn_cell_set_fraction(c, f.data());
      bsn_cell_resize(c, 1);
      bsn_column_add_cell(col_, c);
      bsn_cell_destroy(c);
    }
    return col_;
  }
  // How much of each type the column holds, m.
  std::vector<double> amounts() const {
    std::vector<double> a(5, 0.);
    for (gint64 i = 0; i < bsn_column_len(col_); ++i)
      for (int k = 0; k < 5; ++k) a[k] += bsn_cell_nth_amount(col_->cell[i], k);
    return a;
  }
  Bsn_column *col_ = nullptr;
};

TEST_F(Bioturbation, AZoneOfOneOrTwoCellsIsLeftAsItWas) {
  for (double depth : {0.4, 1.0, 1.5}) {
    SCOPED_TRACE(depth);
    column({0, 1, 2, 3});
    Bsn_column *before = bsn_column_dup(col_);
    GError *error = NULL;
    EXPECT_TRUE(bsn_column_bioturbate(col_, BIO_MODEL_CONVEYOR, depth, 1, 1e6, &error));
    EXPECT_EQ(error, nullptr);
    EXPECT_TRUE(bsn_column_is_same(col_, before));
    bsn_column_destroy(before);
    bsn_column_destroy(col_);
    col_ = nullptr;
  }
}

TEST_F(Bioturbation, AConveyorFasterThanTheZoneMixesItIntoOneCell) {
  column({0, 1, 2, 3, 4});
  const double mass = bsn_column_mass(col_);
  // 2.5 m mixed: half of the cell of type 2 and the cells above.
  ASSERT_TRUE(bsn_column_bioturbate(col_, BIO_MODEL_CONVEYOR, 2.5, 1e-3, 1e4, NULL));
  ASSERT_EQ(bsn_column_len(col_), 4);
  const Bsn_cell *top = col_->cell[3];
  EXPECT_NEAR(top->t, 2.5, 1e-12);
  EXPECT_NEAR(bsn_cell_fraction(top, 2), 0.2, 1e-12);
  EXPECT_NEAR(bsn_cell_fraction(top, 3), 0.4, 1e-12);
  EXPECT_NEAR(bsn_cell_fraction(top, 4), 0.4, 1e-12);
  EXPECT_NEAR(col_->cell[2]->t, 0.5, 1e-12);
  EXPECT_NEAR(bsn_column_thickness(col_), 5, 1e-12);
  EXPECT_NEAR(bsn_column_mass(col_), mass, 1e-9 * mass);
}

TEST_F(Bioturbation, ASlowConveyorCarriesPartOfTheBottomCellToTheTop) {
  column({0, 1, 2, 3});
  // 3 m mixed, 0.25 m carried up (r T = 1e-6 m/s x 2.5e5 s).
  ASSERT_TRUE(bsn_column_bioturbate(col_, BIO_MODEL_CONVEYOR, 3, 1e-6, 2.5e5, NULL));
  ASSERT_EQ(bsn_column_len(col_), 5);
  EXPECT_NEAR(col_->cell[1]->t, 0.75, 1e-12);
  EXPECT_EQ(bsn_cell_fraction(col_->cell[1], 1), 1.);
  EXPECT_EQ(bsn_cell_fraction(col_->cell[2], 2), 1.);
  EXPECT_EQ(bsn_cell_fraction(col_->cell[3], 3), 1.);
  EXPECT_NEAR(col_->cell[4]->t, 0.25, 1e-12);
  EXPECT_EQ(bsn_cell_fraction(col_->cell[4], 1), 1.);
}

TEST_F(Bioturbation, DiffusionKeepsEachLayersMaterial) {
  // Every layer of its own type, the lowest of the zone cut at the depth
  // level: the amount of each type is the material of its layer.
  for (double depth : {4.0, 3.3}) {
    SCOPED_TRACE(depth);
    column({0, 1, 2, 3, 4});
    const std::vector<double> before = amounts();
    const double mass = bsn_column_mass(col_);
    ASSERT_TRUE(bsn_column_bioturbate(col_, BIO_MODEL_DIFFUSION, depth, 1e-9, 1e9, NULL));
    const std::vector<double> after = amounts();
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(after[k], before[k], 1e-12) << k;
    EXPECT_NEAR(bsn_column_mass(col_), mass, 1e-9 * mass);
    EXPECT_NEAR(bsn_column_thickness(col_), 5, 1e-12);
    // The top cell now holds some of the deepest mixed layer.
    EXPECT_GT(bsn_cell_fraction(bsn_column_top_cell(col_), 1), 0.);
    bsn_column_destroy(col_);
    col_ = nullptr;
  }
}

TEST_F(Bioturbation, ARefusedColumnIsLeftAsItWas) {
  column({0, 1, 2, 3});
  Bsn_column *before = bsn_column_dup(col_);
  GError *error = NULL;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(bsn_column_bioturbate(col_, BIO_MODEL_DIFFUSION, 2.5, 0, 1e6, &error));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, BIO_ERROR, BIO_ERROR_RATE));
  EXPECT_NE(err.find("(k > 0)"), std::string::npos);
  g_clear_error(&error);
  EXPECT_TRUE(bsn_column_is_same(col_, before));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(bsn_column_bioturbate(col_, 7, 2.5, 1, 1, &error));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(g_error_matches(error, BIO_ERROR, BIO_ERROR_BAD_MODEL));
  g_clear_error(&error);
  EXPECT_TRUE(bsn_column_is_same(col_, before));
  bsn_column_destroy(before);
}

TEST_F(Bioturbation, AMixThatWouldChangeTheMassIsRefused) {
  // Clay compacted to a quarter under fresh sand: mixed into one cell they
  // would share one compaction, and 0.5 m of clay with 2 m of sand would
  // hold some 240 kg/m^2 more pore water.
  column({0, 4, 0, 0});
  col_->cell[1]->t_0 = 4;
  Bsn_column *before = bsn_column_dup(col_);
  const double mass = bsn_column_mass(col_);
  GError *error = NULL;
  EXPECT_FALSE(bsn_column_bioturbate(col_, BIO_MODEL_CONVEYOR, 2.5, 1, 10, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, BIO_ERROR, BIO_ERROR_MASS)) << error->message;
  g_clear_error(&error);
  // The cells taken went back, the clay cut at the depth level rejoined.
  EXPECT_TRUE(bsn_column_is_same(col_, before));
  EXPECT_NEAR(bsn_column_mass(col_), mass, 1e-9 * mass);
  bsn_column_destroy(before);
}

TEST_F(Bioturbation, MixedCellsMustWeighWhatTheCellsTakenWeighed) {
  Bsn_cell *a = cell({1, 0, 0, 0, 0}, 1), *b = cell({0, 0, 0, 0, 1}, 2);
  Bsn_cell *cells[] = {a, b, NULL};
  // Half of a and all of b in one cell, the other half of a in another.
  double row_0[] = {0.5, 2}, row_1[] = {0.5, 0};
  double *r[] = {row_0, row_1, NULL};
  Bsn_cell **out = bio_array_to_cell_array(cells, r, NULL);
  ASSERT_NE(out, nullptr);
  EXPECT_NEAR(bsn_cell_array_mass(out), bsn_cell_array_mass(cells), 1e-9);
  EXPECT_NEAR(out[0]->t, 2.5, 1e-12);
  EXPECT_NEAR(bsn_cell_fraction(out[0], 4), 0.8, 1e-12);
  EXPECT_NE(out[1], nullptr);
  EXPECT_EQ(out[2], nullptr);
  bsn_cell_array_free(out);
  // Empty output layers are dropped.
  double zero[] = {0, 0};
  double *with_empty[] = {zero, row_0, row_1, NULL};
  out = bio_array_to_cell_array(cells, with_empty, NULL);
  EXPECT_NEAR(out[0]->t, 2.5, 1e-12);
  bsn_cell_array_free(out);
  // A redistribution that doubles a layer is refused.
  double twice[] = {1, 2};
  double *bad[] = {twice, row_1, NULL};
  GError *error = NULL;
  EXPECT_EQ(bio_array_to_cell_array(cells, bad, &error), nullptr);
  EXPECT_TRUE(g_error_matches(error, BIO_ERROR, BIO_ERROR_MASS));
  g_clear_error(&error);
  // The cells taken are not changed.
  EXPECT_EQ(a->t, 1.);
  EXPECT_EQ(b->t, 2.);
  bsn_cell_destroy(a);
  bsn_cell_destroy(b);
  EXPECT_STREQ(g_quark_to_string(BIO_ERROR), "bio-error-quark");
}

}  // namespace
