// The layer library of bioturbation: how diffusion and the conveyor spread
// the material of each layer of a mixed zone.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "bio.h"

namespace {

using Rows = std::vector<std::vector<double>>;

// The redistribution as rows of n values; frees it.
Rows rows_of(double **r, size_t n) {
  Rows out;
  // A NULL result gives no rows, so the size checks in the tests catch it.
  for (double **row = r; row && *row; ++row) out.emplace_back(*row, *row + n);
  bio_redistribution_free(r);
  return out;
}

double sum(const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.); }

TEST(BioDiffusion, EachLayerSpreadsAllOfItsMaterial) {
  const std::vector<double> t{0.35, 1, 1, 1, 0.8};
  // The coefficient is 2e-9 x 1e9 / 1 = 2.
  const Rows r = rows_of(bio_diffuse_layers(t.data(), 5, 1, 2e-9, 1e9), 5);
  ASSERT_EQ(r.size(), 5u);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_NEAR(sum(r[j]), t[j], 1e-12) << j;
    // It spreads from its own position, most staying there.
    for (size_t k = 0; k < 5; ++k) EXPECT_GE(r[j][j], r[j][k]) << j << "," << k;
    // For the top layer the index wraps to position 0, four away: one implicit step already
    // reaches the whole zone.
    EXPECT_GT(r[j][(j + 1) % 5], 0.) << j;
  }
  // Equal layers spread alike in both directions.
  const std::vector<double> even(5, 1.);
  // Row j scales with the thickness of layer j, so this symmetry holds only for equal layers.
  const Rows s = rows_of(bio_diffuse_layers(even.data(), 5, 1, 2e-9, 1e9), 5);
  for (size_t j = 0; j < 5; ++j)
    for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(s[j][k], s[k][j], 1e-15);
}

TEST(BioDiffusion, ItsLimits) {
  const std::vector<double> t{0.5, 1, 2};
  // No time: nothing moves.
  const Rows none = rows_of(bio_diffuse_layers(t.data(), 3, 1, 1e-6, 0), 3);
  // The coefficient is 0 and the step changes nothing, so the values are compared exactly.
  for (size_t j = 0; j < 3; ++j)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(none[j][k], j == k ? t[j] : 0.);
  // Long mixing spreads every layer evenly over the zone.
  const Rows all = rows_of(bio_diffuse_layers(t.data(), 3, 1, 1, 1e12), 3);
  // With a coefficient of 1e12 what is left of the unevenness is far below the tolerance.
  for (size_t j = 0; j < 3; ++j)
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(all[j][k], t[j] / 3, 1e-9);
  // Fewer than 3 layers are not mixed.
  EXPECT_EQ(bio_diffuse_layers(t.data(), 2, 1, 1, 1), nullptr);
}

// One conveyor run. Each row of expected is an output layer, bottom up, and its columns are the
// input layers, so a column adds up to that layer's thickness.
struct Conveyor_case {
  const char *what;
  std::vector<double> layers;
  double h;  // r T
  Rows expected;
};

TEST(BioConveyor, CarriesTheBaseOfTheZoneToItsTop) {
  // The thicknesses and h in the two boundary cases are exact in binary, so the comparisons with h
  // meet true equality. At h = 1.5 two layers go whole and the part cut from the third is 0, which
  // leaves two rows.
  const Conveyor_case cases[] = {
      {"h beyond the zone: one mixed layer", {0.5, 1, 1}, 3, {{0.5, 1, 1}}},
      {"h the zone exactly", {0.5, 1, 1}, 2.5, {{0.5, 1, 1}}},
      {"h within the bottom layer: it is split",
       {0.5, 1, 1},
       0.2,
       {{0.3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.2, 0, 0}}},
      {"h takes a layer and a part",
       {0.5, 1, 1, 0.4},
       0.75,
       {{0, 0.75, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0.4}, {0.5, 0.25, 0, 0}}},
      {"h ends on a boundary", {0.5, 1, 1}, 1.5, {{0, 0, 1}, {0.5, 1, 0}}},
  };
  for (const Conveyor_case &k : cases) {
    SCOPED_TRACE(k.what);
    const size_t n = k.layers.size();
    // r = h m/s for 1 s.
    const Rows r =
        rows_of(bio_conveyor_layers(k.layers.data(), static_cast<gint>(n), 1, k.h, 1), n);
    // Must stop the test on a mismatch, since the loops below index expected by the rows of r.
    ASSERT_EQ(r.size(), k.expected.size());
    for (size_t i = 0; i < r.size(); ++i)
      for (size_t j = 0; j < n; ++j) EXPECT_NEAR(r[i][j], k.expected[i][j], 1e-12) << i << "," << j;
  }
  const std::vector<double> t{1, 1, 1};
  EXPECT_EQ(bio_conveyor_layers(t.data(), 3, 1, 0, 10), nullptr);
  EXPECT_EQ(bio_conveyor_layers(t.data(), 3, 1, 1, -1), nullptr);
  // The two calls above return NULL silently, so the capture starts with the calls that print a
  // message.
  testing::internal::CaptureStderr();
  EXPECT_EQ(bio_conveyor_layers(t.data(), 0, 1, 1, 1), nullptr);
  EXPECT_EQ(bio_conveyor_layers(t.data(), 3, 0, 1, 1), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(n_layers > 0)"), std::string::npos) << err;
  EXPECT_NE(err.find("(dz > 0)"), std::string::npos) << err;
}

TEST(BioDiffuseArrays, KeepTheirSumsAndLeaveShortArrays) {
  std::vector<double> a{4, 0, 0, 0, 0}, b{0, 0, 2, 0, 0}, s{1, 3};
  double *grains[] = {a.data(), b.data()};
  // The coefficient is 1e-4 x 50 / 0.01 = 0.5. Array a starts with everything at the closed end,
  // so its sum shows that nothing leaks out there.
  bio_diffuse_grain_layers(grains, 2, 5, 0.1, 1e-4, 50);
  EXPECT_NEAR(sum(a), 4, 1e-12);
  EXPECT_NEAR(sum(b), 2, 1e-12);
  EXPECT_GT(a[1], 0);
  // The material of b starts in the middle and must spread alike both ways.
  EXPECT_NEAR(b[1], b[3], 1e-15);
  bio_diffuse_array(s.data(), 2, 0.1, 1e-4, 50);
  // Exact, because arrays this short are returned before any arithmetic.
  EXPECT_EQ(s, (std::vector<double>{1, 3}));
  testing::internal::CaptureStderr();
  bio_diffuse_array(a.data(), 5, 0.1, -1, 50);
  // The count is checked before the other arguments, so no array is touched.
  bio_diffuse_grain_layers(grains, 0, 5, 0.1, 1, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(k > 0)"), std::string::npos);
  EXPECT_NE(err.find("(n_grains > 0)"), std::string::npos);
}

}  // namespace
