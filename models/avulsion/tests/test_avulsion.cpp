// The river avulsion model: the mapping of a sector onto the circle, one
// step of the walk with its reflection, the walk of a branch within its
// limits, the data of new branches and their random streams, and the mouths
// found again on the basin.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "avulsion.h"
#include "bsn.h"
#include "cube_map.h"
#include "sediment_test.h"
#include "utils.h"

namespace {

constexpr double kDeg = G_PI / 180.;

// The standard normal deviate that the next step drawn from a copy of rand
// will use: the first of a fresh pair, with the spare dropped before and
// after so that the step draws the same pair.
double next_deviate(const GRand *rand) {
  GRand *copy = g_rand_copy(const_cast<GRand *>(rand));
  utl_rand_normal_reset();
  const double x = utl_rand_normal(copy, 0., 1.);
  utl_rand_normal_reset();
  g_rand_free(copy);
  return x;
}

// The step of the walk from theta with the spread sigma for the deviate x,
// written out: spread, draw, fold at +-pi, reduce.
double expected_step(double theta, double sigma, double x) {
  double a = x * (sigma * (1. - .25 * std::exp(-theta * theta))) + theta;
  if (a > G_PI) a = 2 * G_PI - a;
  if (a < -G_PI) a = -2 * G_PI - a;
  return a - 2 * G_PI * std::floor((a + G_PI) / (2 * G_PI));
}

// A river named "r" with the limits (degrees) and angle (degrees).
Bsn_river *river_at(double lo, double hi, double angle) {
  Bsn_river *r = bsn_river_new("r");
  bsn_river_set_angle_limit(r, lo * kDeg, hi * kDeg);
  bsn_river_set_angle(r, angle * kDeg);
  return r;
}

// The first number of a generator seeded with seed.
guint32 first_of_seed(guint32 seed) {
  GRand *g = g_rand_new_with_seed(seed);
  const guint32 n = g_rand_int(g);
  g_rand_free(g);
  return n;
}

guint32 first_of(const Avulsion_data *d) {
  GRand *copy = g_rand_copy(d->rand);
  const guint32 n = g_rand_int(copy);
  g_rand_free(copy);
  return n;
}

TEST(AvulsionScale, TheSectorMapsOntoTheCircleAndBack) {
  // 60 to 120 degrees: the middle 90 degrees is 0, the limits are -pi and
  // pi, and 6 degrees on the sector are 2 pi 6 / 60 = 0.2 pi on the circle.
  const double lo = 60 * kDeg, hi = 120 * kDeg;
  EXPECT_NEAR(avulsion_scale_angle_up(90 * kDeg, lo, hi), 0, 1e-15);
  EXPECT_NEAR(avulsion_scale_angle_up(lo, lo, hi), -G_PI, 1e-14);
  EXPECT_NEAR(avulsion_scale_angle_up(hi, lo, hi), G_PI, 1e-14);
  EXPECT_NEAR(avulsion_scale_angle_up(105 * kDeg, lo, hi), G_PI / 2, 1e-14);
  EXPECT_NEAR(avulsion_scale_std_dev_up(6 * kDeg, lo, hi), .2 * G_PI, 1e-14);
  for (double a : {-G_PI, -1., 0., .5, G_PI})
    EXPECT_NEAR(avulsion_scale_angle_up(avulsion_scale_angle_down(a, lo, hi), lo, hi), a, 1e-13);
  EXPECT_NEAR(avulsion_scale_angle_down(-G_PI / 2, lo, hi), 75 * kDeg, 1e-14);
}

TEST(AvulsionScale, TheSpreadIsThreeQuartersAtTheCentreAndFullAtTheEnds) {
  EXPECT_DOUBLE_EQ(get_std_dev_func(0, 2), 1.5);
  EXPECT_DOUBLE_EQ(get_std_dev_func(1, 2), 2 * (1 - .25 / M_E));
  EXPECT_DOUBLE_EQ(get_std_dev_func(-1, 2), get_std_dev_func(1, 2));
  EXPECT_NEAR(get_std_dev_func(G_PI, 2), 2, 2 * .25 * 6e-5);
}

// A step from the centre, from inside and from the very ends of the circle
// for many draws: each is the drawn step folded back from +-pi and lies in
// [-pi, pi); steps from the ends are folded back on every outward draw.
TEST(AvulsionStep, AStepIsFoldedBackFromTheEndsOfTheCircle) {
  GRand *rand = g_rand_new_with_seed(1945);
  int folded = 0;
  for (double theta : {0., 1., -2.5, G_PI - 1e-12, -G_PI})
    for (int k = 0; k < 200; ++k) {
      const double sigma = .5;
      const double x = next_deviate(rand);
      const double a = avulsion(rand, theta, sigma);
      utl_rand_normal_reset();
      ASSERT_NEAR(a, expected_step(theta, sigma, x), 1e-12) << theta << " " << x;
      ASSERT_GE(a, -G_PI);
      ASSERT_LT(a, G_PI);
      if (std::fabs(theta) > 3 && theta * x > 0) {
        // Outward from an end: folded back inside by the drawn amount.
        ++folded;
        EXPECT_NEAR(std::fabs(a), G_PI - std::fabs(x) * sigma * (1 - .25 * std::exp(-9.8696)),
                    1e-9);
      }
    }
  EXPECT_GT(folded, 100);
  g_rand_free(rand);
}

// Data and generators ---------------------------------------------------------

TEST(AvulsionData, ACopyDrawsTheSameNumbersAndALentGeneratorStaysTheLenders) {
  Avulsion_data *d = avulsion_new(g_rand_new_with_seed(7), .1);
  Avulsion_data *copy = avulsion_dup(d);
  ASSERT_NE(copy->rand, d->rand);
  EXPECT_EQ(copy->std_dev, .1);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(g_rand_int(copy->rand), g_rand_int(d->rand));
  EXPECT_EQ(avulsion_dup(NULL), nullptr);

  // A lent generator is drawn from and left to its lender; ending the loan
  // brings the data's own generator back.
  GRand *lent = g_rand_new_with_seed(11);
  GRand *own = d->rand;
  avulsion_lend_rand(d, lent);
  EXPECT_EQ(d->rand, lent);
  avulsion_lend_rand(d, NULL);
  EXPECT_EQ(d->rand, own);
  Avulsion_data *borrower = avulsion_new(NULL, 0);
  avulsion_lend_rand(borrower, lent);
  avulsion_destroy(borrower);
  EXPECT_EQ(g_rand_int(lent), first_of_seed(11));  // still alive, untouched
  g_rand_free(lent);

  avulsion_destroy(copy);
  EXPECT_EQ(avulsion_destroy(d), nullptr);
  EXPECT_EQ(avulsion_destroy(NULL), nullptr);
}

TEST(AvulsionData, DataOnABranchIsReplacedRemovedAndDestroyedWithIt) {
  Bsn_river *r = bsn_river_new("r");
  EXPECT_EQ(bsn_river_avulsion_data(r), nullptr);
  Avulsion_data *first = avulsion_new(g_rand_new_with_seed(1), 1);
  EXPECT_EQ(bsn_river_set_avulsion_data(r, first), r);
  EXPECT_EQ(bsn_river_avulsion_data(r), first);
  // Replacing destroys the old data (the sanitizer build sees a leak
  // otherwise); removing destroys the new.
  Avulsion_data *second = avulsion_new(g_rand_new_with_seed(2), 2);
  bsn_river_set_avulsion_data(r, second);
  EXPECT_EQ(bsn_river_avulsion_data(r), second);
  bsn_river_unset_avulsion_data(r);
  EXPECT_EQ(bsn_river_avulsion_data(r), nullptr);
  // Destroying the branch destroys its data.
  bsn_river_set_avulsion_data(r, avulsion_new(g_rand_new_with_seed(3), 3));
  bsn_river_destroy(r);
  // Without a branch the data handed over is destroyed.
  EXPECT_EQ(bsn_river_set_avulsion_data(NULL, avulsion_new(g_rand_new_with_seed(4), 4)), nullptr);
  EXPECT_EQ(bsn_river_avulsion_data(NULL), nullptr);
}

// Imparting ---------------------------------------------------------------------

class Impart : public ::testing::Test {
 protected:
  void TearDown() override { bsn_river_destroy(trunk_); }
  Bsn_river *trunk_ = river_at(0, 180, 90);
};

TEST_F(Impart, NewBranchesGetHalfTheSpreadAndGeneratorsSeededLeftFirst) {
  bsn_river_set_avulsion_data(trunk_, avulsion_new(g_rand_new_with_seed(42), .4));
  bsn_river_split(trunk_);
  GRand *parent = g_rand_copy(bsn_river_avulsion_data(trunk_)->rand);
  const guint32 left_seed = g_rand_int(parent), right_seed = g_rand_int(parent);
  bsn_river_impart_avulsion_data(trunk_);

  const Avulsion_data *l = bsn_river_avulsion_data(bsn_river_left(trunk_));
  const Avulsion_data *r = bsn_river_avulsion_data(bsn_river_right(trunk_));
  ASSERT_NE(l, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(l->std_dev, .2);
  EXPECT_DOUBLE_EQ(r->std_dev, .2);
  EXPECT_EQ(first_of(l), first_of_seed(left_seed));
  EXPECT_EQ(first_of(r), first_of_seed(right_seed));
  // Three different streams, and the parent's has moved on by two numbers.
  EXPECT_NE(first_of(l), first_of(r));
  EXPECT_EQ(first_of(bsn_river_avulsion_data(trunk_)), g_rand_int(parent));
  EXPECT_NE(first_of(l), first_of(bsn_river_avulsion_data(trunk_)));
  g_rand_free(parent);

  // A second time gives no new data.
  bsn_river_impart_avulsion_data(trunk_);
  EXPECT_EQ(bsn_river_avulsion_data(bsn_river_left(trunk_)), l);
  EXPECT_EQ(bsn_river_avulsion_data(bsn_river_right(trunk_)), r);
}

// Leaves of both subtrees split after their data came: every new branch is
// reached, each seeded by its own parent, however deep on the right.
TEST_F(Impart, EveryNewBranchOfBothSubtreesIsReached) {
  bsn_river_set_avulsion_data(trunk_, avulsion_new(g_rand_new_with_seed(5), .8));
  bsn_river_split(trunk_);
  bsn_river_impart_avulsion_data(trunk_);
  Bsn_river *left = bsn_river_left(trunk_), *right = bsn_river_right(trunk_);
  bsn_river_split(left);
  bsn_river_split(right);
  bsn_river_impart_avulsion_data(trunk_);
  Bsn_river *left_right = bsn_river_right(left), *right_right = bsn_river_right(right);
  bsn_river_split(left_right);
  bsn_river_split(right_right);
  const guint32 from_left_right = first_of(bsn_river_avulsion_data(left_right));
  const guint32 from_right_right = first_of(bsn_river_avulsion_data(right_right));
  const guint32 from_trunk = first_of(bsn_river_avulsion_data(trunk_));

  bsn_river_impart_avulsion_data(trunk_);
  Bsn_river **all = bsn_river_branches(trunk_);
  int n = 0;
  for (Bsn_river **b = all; *b; ++b, ++n) EXPECT_NE(bsn_river_avulsion_data(*b), nullptr);
  g_free(all);
  EXPECT_EQ(n, 11);
  EXPECT_DOUBLE_EQ(bsn_river_avulsion_data(bsn_river_left(left_right))->std_dev, .1);
  EXPECT_DOUBLE_EQ(bsn_river_avulsion_data(bsn_river_right(right_right))->std_dev, .1);
  EXPECT_EQ(first_of(bsn_river_avulsion_data(bsn_river_left(left_right))),
            first_of_seed(from_left_right));
  EXPECT_EQ(first_of(bsn_river_avulsion_data(bsn_river_left(right_right))),
            first_of_seed(from_right_right));
  // The trunk's stream was not drawn from: its children had data.
  EXPECT_EQ(first_of(bsn_river_avulsion_data(trunk_)), from_trunk);
}

TEST_F(Impart, ABranchWithoutDataOrGeneratorGivesNothing) {
  bsn_river_split(trunk_);
  bsn_river_impart_avulsion_data(trunk_);
  EXPECT_EQ(bsn_river_avulsion_data(bsn_river_left(trunk_)), nullptr);
  EXPECT_EQ(bsn_river_avulsion_data(bsn_river_right(trunk_)), nullptr);
  bsn_river_set_avulsion_data(trunk_, avulsion_new(NULL, .5));
  bsn_river_impart_avulsion_data(trunk_);
  EXPECT_EQ(bsn_river_avulsion_data(bsn_river_left(trunk_)), nullptr);
  EXPECT_EQ(bsn_river_impart_avulsion_data(NULL), nullptr);
}

// The walk of a branch ------------------------------------------------------------

// A thousand steps of a wide spread on the sector 60 to 120 degrees: every
// angle inside the limits, each step the walk on the circle mapped back,
// and steps from the limits folded back from them.
TEST(AvulsionWalk, TheWalkStaysInsideItsLimitsAndReflectsAtThem) {
  Bsn_river *r = river_at(60, 120, 90);
  bsn_river_set_avulsion_data(r, avulsion_new(g_rand_new_with_seed(3), 20 * kDeg));
  const Avulsion_data *d = bsn_river_avulsion_data(r);
  const double lo = 60 * kDeg, hi = 120 * kDeg, m = 90 * kDeg, range = 60 * kDeg;
  int at_limit = 0;
  for (int k = 0; k < 1000; ++k) {
    if (k % 10 == 0) bsn_river_set_angle(r, (k % 20 ? lo : hi));
    const double phi = bsn_river_angle(r);
    const double x = next_deviate(d->rand);
    bsn_river_avulse(r);
    utl_rand_normal_reset();
    const double theta = (phi - m) * 2 * G_PI / range;
    const double expected =
        m + range * expected_step(theta, 2 * G_PI * 20 * kDeg / range, x) / (2 * G_PI);
    ASSERT_NEAR(bsn_river_angle(r), expected, 1e-12);
    ASSERT_GE(bsn_river_angle(r), lo);
    ASSERT_LE(bsn_river_angle(r), hi);
    if (k % 10 == 0) {
      ++at_limit;
      // From a limit the step goes inward, whichever way it was drawn.
      EXPECT_LT(std::fabs(bsn_river_angle(r) - m), std::fabs(phi - m) + 1e-12);
    }
  }
  EXPECT_EQ(at_limit, 100);
  bsn_river_destroy(r);
}

TEST(AvulsionWalk, TheSameSeedsGiveTheSameWalk) {
  std::vector<double> walks[2];
  for (auto &walk : walks) {
    utl_rand_normal_reset();
    Bsn_river *r = river_at(-30, 45, 0);
    bsn_river_set_avulsion_data(r, avulsion_new(g_rand_new_with_seed(99), 5 * kDeg));
    for (int k = 0; k < 50; ++k) walk.push_back(bsn_river_angle(bsn_river_avulse(r)));
    bsn_river_destroy(r);
  }
  utl_rand_normal_reset();
  EXPECT_EQ(walks[0], walks[1]);
  EXPECT_NE(walks[0][0], walks[0][1]);
}

// Sectors that cross +-180 degrees are walked like any other.
TEST(AvulsionWalk, ASectorAcrossTheBackDirectionIsWalkedInside) {
  Bsn_river *r = river_at(150, 210, 180);
  bsn_river_set_avulsion_data(r, avulsion_new(g_rand_new_with_seed(8), 30 * kDeg));
  for (int k = 0; k < 500; ++k) {
    bsn_river_avulse(r);
    const double a = bsn_river_angle(r);
    ASSERT_TRUE(a >= 150 * kDeg - 1e-12 && a <= 210 * kDeg + 1e-12) << a / kDeg;
  }
  bsn_river_destroy(r);
  utl_rand_normal_reset();
}

TEST(AvulsionWalk, ABranchWithoutSpreadDataOrRoomKeepsItsAngle) {
  struct Case {
    const char *what;
    double lo, hi, std_dev;
    bool data;
  } cases[] = {
      {"no spread", 60, 120, 0, true},
      {"negative spread", 60, 120, -1, true},
      {"no data", 60, 120, 1, false},
      {"no room", 80, 80, 1, true},
  };
  for (const Case &c : cases) {
    Bsn_river *r = river_at(c.lo, c.hi, 80);
    if (c.data) bsn_river_set_avulsion_data(r, avulsion_new(g_rand_new_with_seed(1), c.std_dev));
    const double before = bsn_river_angle(r);
    EXPECT_EQ(bsn_river_angle(bsn_river_avulse(r)), before) << c.what;
    bsn_river_destroy(r);
  }
  EXPECT_EQ(bsn_river_avulse(NULL), nullptr);
}

// Mouths on the basin ------------------------------------------------------------------

// Land in columns 0 to 2, sea beyond; a river hinged at (3, 0).
class AvulseOnBasin : public sediment_test::EnvSediment {
 protected:
  void SetUp() override {
    EnvSediment::SetUp();
    cube_ = cube_map::make({
        "###.....",
        "###.....",
        "###.....",
        "###.....",
        "###.....",
        "###.....",
        "###.....",
    });
  }
  void TearDown() override {
    bsn_cube_destroy(cube_);
    EnvSediment::TearDown();
  }
  Bsn_river *add_river(const char *name, double std_dev, guint32 seed) {
    Bsn_river *r = bsn_river_new(name);
    bsn_river_set_angle_limit(r, 30 * kDeg, 150 * kDeg);
    bsn_river_set_hinge(r, 3, 0);
    bsn_river_set_angle(r, 90 * kDeg);
    Bsn_river *trunk = bsn_cube_add_trunk(cube_, r);
    bsn_river_destroy(r);
    bsn_river_set_avulsion_data(trunk, avulsion_new(g_rand_new_with_seed(seed), std_dev));
    bsn_river_set_mouth(trunk, 0, 0);
    return trunk;
  }
  // The head of the river's line path for its angle.
  std::pair<int, int> mouth_of_line(const Bsn_river *r) const {
    const Utl_ind_2 hinge = bsn_river_hinge(r);
    Utl_ind_2 *m = bsn_find_river_mouth(cube_, &hinge, bsn_river_angle(r));
    std::pair<int, int> out{m->i, m->j};
    g_free(m);
    return out;
  }
  static std::pair<int, int> mouth(const Bsn_river *r) {
    return {bsn_river_mouth(r).i, bsn_river_mouth(r).j};
  }

  Bsn_cube *cube_ = nullptr;
};

TEST_F(AvulseOnBasin, WithoutSpreadTheAngleStaysAndTheMouthIsFoundAgain) {
  Bsn_river *r = add_river("quiet", 0, 1);
  bsn_cube_avulse_river(cube_, r);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r), 90 * kDeg);
  EXPECT_EQ(mouth(r), (std::pair<int, int>(3, 3)));
}

TEST_F(AvulseOnBasin, EveryBranchOfEveryRiverStepsAndFindsItsMouth) {
  Bsn_river *a = add_river("a", 20 * kDeg, 1);
  Bsn_river *b = add_river("b", 20 * kDeg, 2);
  bsn_river_split(b);
  bsn_river_impart_avulsion_data(b);
  Bsn_river **branches = bsn_river_branches(b);
  std::vector<double> before;
  for (Bsn_river **x = branches; *x; ++x) before.push_back(bsn_river_angle(*x));

  bsn_cube_avulse_all_rivers(cube_);
  EXPECT_NE(bsn_river_angle(a), 90 * kDeg);
  EXPECT_EQ(mouth(a), mouth_of_line(a));
  size_t k = 0;
  for (Bsn_river **x = branches; *x; ++x, ++k) {
    EXPECT_NE(bsn_river_angle(*x), before[k]);
    EXPECT_EQ(mouth(*x), mouth_of_line(*x));
  }
  g_free(branches);
  EXPECT_EQ(bsn_cube_avulse_river(NULL, a), nullptr);
  utl_rand_normal_reset();
}

}  // namespace
