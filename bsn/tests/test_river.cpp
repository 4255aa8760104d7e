/*
 * Exercises the river tree: a node holds an optional hydro record, an optional hinge with the
 * angle and its limits, a mouth, a name and up to two owned branches. The tests build a river, set
 * its placement, split it into branches that divide the discharge, and then list, copy, print or
 * destroy the tree. Setting the record or copying a river makes independent copies, while the
 * branch accessors and listings return pointers still owned by the tree. Many cases also pin down
 * what happens with NULL, or with a river that lacks a record, hinge or name, since the calls
 * accept these.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "utl_guard.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Equality checks against this value rely on it being the same double as G_PI, not a rounded
// literal.
constexpr double kPi = G_PI;
constexpr double kDeg = G_PI / 180;

// Builds the text that a failed precondition leaves on stderr, for use with a captured stream. The
// argument must spell the checked expression exactly, such as \"a_min <= a_max\".
std::string requirement(const char *text) {
  return std::string("requirement failed : (") + text + ")";
}

using River_ptr = Utl_owned<Bsn_river, bsn_river_destroy>;

// The rivers of a NULL-terminated array, which is freed.
std::vector<Bsn_river *> take(Bsn_river **a) {
  // The rivers themselves stay with their tree, so the returned pointers are valid only as long as
  // that tree lives. A NULL array, as returned for no river, gives an empty vector.
  std::vector<Bsn_river *> v;
  for (Bsn_river **p = a; p && *p; ++p) v.push_back(*p);
  g_free(a);
  return v;
}

// What f writes on a stream, and the count it returns.
template <class F>
std::pair<std::string, gint> printed(F f) {
  char *text = NULL;
  size_t size = 0;
  FILE *fp = open_memstream(&text, &size);
  const gint n = f(fp);
  // open_memstream brings text and size up to date on a flush or close, so the stream must be
  // closed before either is read.
  fclose(fp);
  std::string s(text, size);
  // The buffer was allocated by the C library on behalf of the stream, hence free and not g_free.
  free(text);
  return {s, n};
}

// A record of two suspended classes: 100 m wide, 2 m deep, 1.5 m/s, 10 kg/s.
Bsn_hydro *record() {
  // The caller owns the record and must destroy it.
  Bsn_hydro *a = bsn_hydro_new(2);
  a->width = 100;
  a->depth = 2;
  a->velocity = 1.5;
  a->bedload = 10;
  a->conc = {1, 3};
  a->duration = 2;
  return a;
}

// The river keeps a copy of the record, which is why the local one can be destroyed right after it
// has been set.
River_ptr river_with_record(const char *name) {
  River_ptr r(bsn_river_new(name));
  Bsn_hydro *a = record();
  bsn_river_set_hydro(r.get(), a);
  bsn_hydro_destroy(a);
  return r;
}

// Fixes the starting state that the other tests build on: angle 0, limits of a full turn, hinge
// and mouth at (0, 0), no record and no branches. A single river counts as one branch and one
// leaf, and is its own longest branch.
TEST(River, NewRiverIsALeafAtTheOrigin) {
  River_ptr r(bsn_river_new("Po"));
  EXPECT_EQ(r->hydro, nullptr);
  ASSERT_NE(r->hinge, nullptr);
  EXPECT_EQ(r->hinge->angle, 0);
  EXPECT_EQ(r->hinge->min_angle, -kPi);
  EXPECT_EQ(r->hinge->max_angle, kPi);
  // utl_ind_2_cmp is true for equal positions, unlike the strcmp convention where equality gives
  // 0.
  EXPECT_TRUE(utl_ind_2_cmp(bsn_river_hinge(r.get()), utl_ind_2_create(0, 0)));
  EXPECT_TRUE(bsn_river_mouth_is(r.get(), 0, 0));
  EXPECT_STREQ(bsn_river_name_loc(r.get()), "Po");
  EXPECT_EQ(bsn_river_left(r.get()), nullptr);
  EXPECT_EQ(bsn_river_right(r.get()), nullptr);
  EXPECT_FALSE(bsn_river_has_children(r.get()));
  EXPECT_EQ(bsn_river_n_branches(r.get()), 1);
  EXPECT_EQ(bsn_river_n_leaves(r.get()), 1);
  EXPECT_EQ(bsn_river_longest_branch(r.get()), r.get());

  River_ptr unnamed(bsn_river_new(NULL));
  EXPECT_EQ(bsn_river_name_loc(unnamed.get()), nullptr);

  // No river at all.
  const Utl_ind_2 none = bsn_river_hinge(NULL);
  // The pair (-1, -1) marks a missing position. It is no real match, though: bsn_river_mouth_is on
  // NULL is false even when asked for (-1, -1).
  EXPECT_EQ(none.i, -1);
  EXPECT_EQ(none.j, -1);
  EXPECT_EQ(bsn_river_mouth(NULL).i, -1);
  EXPECT_EQ(bsn_river_mouth(NULL).j, -1);
  EXPECT_FALSE(bsn_river_mouth_is(NULL, -1, -1));
  EXPECT_EQ(bsn_river_n_branches(NULL), 0);
  EXPECT_EQ(bsn_river_n_leaves(NULL), 0);
  EXPECT_EQ(bsn_river_branches(NULL), nullptr);
  EXPECT_EQ(bsn_river_leaves(NULL), nullptr);
  EXPECT_EQ(bsn_river_longest_branch(NULL), nullptr);
  EXPECT_EQ(bsn_river_split(NULL), nullptr);
  EXPECT_EQ(bsn_river_angle(NULL), 0);
  EXPECT_EQ(bsn_river_destroy(NULL), nullptr);
}

// Covers the hinge object by itself, then the positions reached through a river. Copying onto NULL
// allocates a new hinge, which the caller destroys.
TEST(River, HingesAndPositions) {
  Bsn_river_hinge *h = bsn_river_hinge_new();
  EXPECT_EQ(h->min_angle, -kPi);
  h->angle = 0.3;
  h->hinge_pos = utl_ind_2_create(4, 5);
  h->max_angle = 1;
  Bsn_river_hinge *c = bsn_river_hinge_copy(NULL, h);
  EXPECT_EQ(c->angle, 0.3);
  EXPECT_EQ(c->hinge_pos.i, 4);
  EXPECT_EQ(c->hinge_pos.j, 5);
  EXPECT_EQ(c->max_angle, 1);
  EXPECT_EQ(c->min_angle, -kPi);
  // A missing source returns NULL and leaves the destination as it was, so c keeps its angle and
  // must still be destroyed.
  EXPECT_EQ(bsn_river_hinge_copy(c, NULL), nullptr);
  EXPECT_EQ(c->angle, 0.3);
  EXPECT_EQ(bsn_river_hinge_destroy(c), nullptr);
  EXPECT_EQ(bsn_river_hinge_destroy(h), nullptr);
  EXPECT_EQ(bsn_river_hinge_destroy(NULL), nullptr);

  River_ptr r(bsn_river_new("Po"));
  EXPECT_EQ(bsn_river_set_hinge(r.get(), 3, 7), r.get());
  // Positions are stored as given, negative values included, and i and j are not interchangeable.
  EXPECT_EQ(bsn_river_set_mouth(r.get(), 9, -2), r.get());
  EXPECT_EQ(bsn_river_hinge(r.get()).i, 3);
  EXPECT_EQ(bsn_river_hinge(r.get()).j, 7);
  EXPECT_EQ(bsn_river_mouth(r.get()).i, 9);
  EXPECT_EQ(bsn_river_mouth(r.get()).j, -2);
  EXPECT_TRUE(bsn_river_mouth_is(r.get(), 9, -2));
  EXPECT_FALSE(bsn_river_mouth_is(r.get(), -2, 9));
  EXPECT_EQ(bsn_river_set_hinge(NULL, 1, 1), nullptr);
  EXPECT_EQ(bsn_river_set_mouth(NULL, 1, 1), nullptr);
}

// With the default limits an angle is brought into the turn that starts at -pi and ends just below
// pi. For example 3 pi / 2 loses a turn and becomes -pi / 2, and 7 becomes about 0.717. Exactly pi
// is kept at the top, 1e-12 short, instead of jumping to the other end.
TEST(RiverAngle, ReducedToOneTurnWithinTheDefaultLimits) {
  const struct {
    double a, stored;
  } cases[] = {
      {kPi, kPi - 1e-12},  // pi would wrap to -pi
      {3 * kPi / 2, -kPi / 2}, {-kPi, -kPi}, {0.5, 0.5}, {7, 7 - 2 * kPi}, {-3 * kPi / 2, kPi / 2},
  };
  for (const auto &c : cases) {
    River_ptr r(bsn_river_new("Po"));
    EXPECT_EQ(bsn_river_set_angle(r.get(), c.a), r.get());
    EXPECT_DOUBLE_EQ(bsn_river_angle(r.get()), c.stored) << c.a;
  }
  River_ptr r(bsn_river_new("Po"));
  bsn_river_set_angle(r.get(), kPi);
  // Compared with EXPECT_EQ because the offset of 1e-12 is the point of this check.
  EXPECT_EQ(bsn_river_angle(r.get()), kPi - 1e-12);
  bsn_river_set_angle(r.get(), kPi / 4);
  bsn_river_increment_angle(r.get(), kPi / 2);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r.get()), 3 * kPi / 4);
  // Increments go through the same reduction: 3 pi / 4 + pi / 2 = 5 pi / 4, which is stored as -3
  // pi / 4, or -135 degrees.
  bsn_river_increment_angle(r.get(), kPi / 2);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r.get()), -3 * kPi / 4);
  EXPECT_DOUBLE_EQ(bsn_river_angle_to_deg(r.get()), -3 * kPi / 4 * 57.2957795130823);
}

// The angle is reduced to one turn first and clamped afterwards. The order shows in 2 pi + 0.3,
// which ends at 0.3; clamping first would have given pi / 2.
TEST(RiverAngle, ClampedToLimits) {
  River_ptr r(bsn_river_new("Po"));
  CaptureStderr();
  bsn_river_set_angle_limit(r.get(), -kPi / 2, kPi / 2);
  EXPECT_THAT(GetCapturedStderr(), IsEmpty());
  EXPECT_DOUBLE_EQ(bsn_river_min_angle(r.get()), -kPi / 2);
  EXPECT_DOUBLE_EQ(bsn_river_max_angle(r.get()), kPi / 2);
  const struct {
    double a, stored;
  } cases[] = {{0.3, 0.3}, {2, kPi / 2}, {-2, -kPi / 2}, {2 * kPi + 0.3, 0.3}, {kPi, kPi / 2}};
  for (const auto &c : cases) {
    bsn_river_set_angle(r.get(), c.a);
    EXPECT_DOUBLE_EQ(bsn_river_angle(r.get()), c.stored) << c.a;
  }

  // New limits move the angle inside them.
  bsn_river_set_angle(r.get(), 1.5);
  bsn_river_set_angle_limit(r.get(), -1, 1);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r.get()), 1);

  // An upper limit of pi stays at the top of the turn.
  bsn_river_set_angle_limit(r.get(), -kPi, kPi);
  EXPECT_EQ(bsn_river_min_angle(r.get()), -kPi);
  EXPECT_EQ(bsn_river_max_angle(r.get()), kPi - 1e-12);
}

// An allowed arc may straddle the direction pi, where the reduced angles jump from pi to -pi. The
// upper limit of 190 degrees is therefore held above pi instead of as -170, which keeps the lower
// limit below the upper one. An angle that reduces to less than the lower limit is lifted by a
// full turn before it is clamped.
TEST(RiverAngle, AllowedArcCrossingPi) {
  River_ptr r(bsn_river_new("Po"));
  bsn_river_set_angle_limit(r.get(), 170 * kDeg, 190 * kDeg);
  EXPECT_NEAR(bsn_river_min_angle(r.get()), 170 * kDeg, 1e-12);
  EXPECT_NEAR(bsn_river_max_angle(r.get()), 190 * kDeg, 1e-12);
  EXPECT_GT(bsn_river_max_angle(r.get()), kPi);
  // The angle 0 was lifted a turn and clamped when the limits were set.
  EXPECT_NEAR(bsn_river_angle(r.get()), 190 * kDeg, 1e-12);
  // Traced examples: -175 lies below 170, so it is lifted to 185 and fits. 200 reduces to -160, is
  // lifted back to 200 and is clamped to 190.
  const struct {
    double deg, stored_deg;
  } cases[] = {
      {-175, 185}, {175, 175}, {180, 180},
      {185, 185},  {0, 190},  // 0 + 360 lies above the upper limit
      {200, 190},
  };
  for (const auto &c : cases) {
    bsn_river_set_angle(r.get(), c.deg * kDeg);
    // The tolerance is wider than the 1e-12 by which an angle of pi is stored short, so the 180
    // degree case passes either way.
    EXPECT_NEAR(bsn_river_angle(r.get()), c.stored_deg * kDeg, 1e-11) << c.deg;
  }
}

// Limits of 1 and 0 are reported on stderr but still take effect: the upper one is raised by a
// turn to 2 pi. The river's angle 0 lies below 1, so it is lifted to 2 pi too, which is just on
// the new upper limit.
TEST(RiverAngle, LimitsInTheWrongOrderWrapTheUpperOne) {
  River_ptr r(bsn_river_new("Po"));
  CaptureStderr();
  bsn_river_set_angle_limit(r.get(), 1, 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("a_min <= a_max")));
  EXPECT_EQ(bsn_river_min_angle(r.get()), 1);
  EXPECT_DOUBLE_EQ(bsn_river_max_angle(r.get()), 2 * kPi);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r.get()), 2 * kPi);
}

// Without a hinge the setters do nothing and, in particular, do not create one. The angle and both
// limits read as 0, and the hinge position as the missing pair (-1, -1).
TEST(RiverAngle, RiverWithoutAHingeHasNoAngle) {
  River_ptr r(bsn_river_new("Po"));
  r->hinge.reset();
  bsn_river_set_angle(r.get(), 1);
  bsn_river_set_angle_limit(r.get(), 0, 1);
  bsn_river_increment_angle(r.get(), 1);
  bsn_river_set_hinge(r.get(), 2, 2);
  EXPECT_EQ(r->hinge, nullptr);
  EXPECT_EQ(bsn_river_angle(r.get()), 0);
  EXPECT_EQ(bsn_river_min_angle(r.get()), 0);
  EXPECT_EQ(bsn_river_max_angle(r.get()), 0);
  EXPECT_EQ(bsn_river_hinge(r.get()).i, -1);
}

// A split halves width and bedload and keeps depth, velocity and concentrations. The water flux
// then halves through the width alone: 100 * 2 * 1.5 = 300 m^3/s becomes 150 in each branch. Name,
// mouth, hinge position and limits are handed down unchanged.
TEST(RiverSplit, BranchesShareTheDischargeAndFanOut) {
  River_ptr r = river_with_record("Po");
  bsn_river_set_angle_limit(r.get(), -kPi / 2, kPi / 2);
  bsn_river_set_hinge(r.get(), 2, 3);
  bsn_river_set_mouth(r.get(), 4, 5);

  EXPECT_EQ(bsn_river_split(r.get()), r.get());
  ASSERT_TRUE(bsn_river_has_children(r.get()));
  Bsn_river *left = bsn_river_left(r.get());
  Bsn_river *right = bsn_river_right(r.get());
  for (Bsn_river *b : {left, right}) {
    EXPECT_EQ(bsn_river_width(b), 50);
    EXPECT_EQ(bsn_river_bedload(b), 5);
    EXPECT_EQ(bsn_river_depth(b), 2);
    EXPECT_EQ(bsn_river_velocity(b), 1.5);
    EXPECT_THAT(b->hydro->conc, ElementsAre(1, 3));
    EXPECT_STREQ(bsn_river_name_loc(b), "Po");
    EXPECT_TRUE(bsn_river_mouth_is(b, 4, 5));
    EXPECT_EQ(bsn_river_hinge(b).i, 2);
    EXPECT_EQ(bsn_river_hinge(b).j, 3);
    EXPECT_DOUBLE_EQ(bsn_river_min_angle(b), -kPi / 2);
    EXPECT_DOUBLE_EQ(bsn_river_max_angle(b), kPi / 2);
    EXPECT_FALSE(bsn_river_has_children(b));
  }
  // The branches must not share a record, or a change to one would show in the other.
  EXPECT_NE(left->hydro.get(), right->hydro.get());
  // Each branch turns halfway from the parent's angle to a limit, the left one to the upper and
  // the right one to the lower: (0 + pi / 2) / 2 = pi / 4.
  EXPECT_DOUBLE_EQ(bsn_river_angle(left), kPi / 4);
  EXPECT_DOUBLE_EQ(bsn_river_angle(right), -kPi / 4);
  // The parent is unchanged.
  EXPECT_EQ(bsn_river_width(r.get()), 100);
  EXPECT_EQ(bsn_river_bedload(r.get()), 10);
  EXPECT_EQ(bsn_river_angle(r.get()), 0);
  EXPECT_EQ(bsn_river_n_branches(r.get()), 3);
  EXPECT_EQ(bsn_river_n_leaves(r.get()), 2);

  // A branching point is not split again.
  EXPECT_EQ(bsn_river_split(r.get()), r.get());
  EXPECT_EQ(bsn_river_left(r.get()), left);
  EXPECT_EQ(bsn_river_n_branches(r.get()), 3);
}

// Record and name are optional, and a split leaves them missing in the branches too. The angles
// still fan out, from 1 to about 2.07 on the left and -1.07 on the right.
TEST(RiverSplit, RiverWithoutARecord) {
  River_ptr r(bsn_river_new(NULL));
  bsn_river_set_angle(r.get(), 1);
  bsn_river_split(r.get());
  ASSERT_TRUE(bsn_river_has_children(r.get()));
  EXPECT_EQ(r->left->hydro, nullptr);
  EXPECT_EQ(bsn_river_name_loc(r->left.get()), nullptr);
  // Halfway to the limits pi and -pi.
  EXPECT_DOUBLE_EQ(bsn_river_angle(r->left.get()), (1 + kPi) / 2);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r->right.get()), (1 - kPi) / 2);
}

// Repeatedly splitting what bsn_river_longest_branch returns grows the tree level by level. Here
// the choice goes to the root, its left branch, its right branch and then the leftmost grandchild,
// so a shallower leaf comes first and the left one wins a tie.
TEST(RiverSplit, SplittingTheLongestBranchKeepsTheTreeBalanced) {
  River_ptr r = river_with_record("Po");
  Bsn_river *root = r.get();

  EXPECT_EQ(bsn_river_split(bsn_river_longest_branch(root)), root);
  Bsn_river *second = bsn_river_longest_branch(root);
  EXPECT_EQ(second, root->left.get());
  bsn_river_split(second);
  Bsn_river *third = bsn_river_longest_branch(root);
  EXPECT_EQ(third, root->right.get());
  bsn_river_split(third);
  EXPECT_EQ(bsn_river_longest_branch(root), root->left->left.get());

  // Seven branches are the root, its two branches and four grandchildren; the count includes inner
  // nodes, while the leaves are the four at the ends.
  EXPECT_EQ(bsn_river_n_branches(root), 7);
  EXPECT_EQ(bsn_river_n_leaves(root), 4);
  // Each split halves the discharge again.
  EXPECT_EQ(bsn_river_width(root->left->left.get()), 25);
  EXPECT_EQ(bsn_river_bedload(root->right->right.get()), 2.5);

  Bsn_river *L = root->left.get(), *R = root->right.get();
  // The listing is in post-order: left subtree, right subtree, then the node itself, which puts
  // the root last. Started at an inner node, it covers that node's subtree only.
  EXPECT_THAT(take(bsn_river_branches(root)), ElementsAre(L->left.get(), L->right.get(), L,
                                                          R->left.get(), R->right.get(), R, root));
  EXPECT_THAT(take(bsn_river_leaves(root)),
              ElementsAre(L->left.get(), L->right.get(), R->left.get(), R->right.get()));
  EXPECT_THAT(take(bsn_river_branches(L)), ElementsAre(L->left.get(), L->right.get(), L));
  EXPECT_THAT(take(bsn_river_leaves(R->left.get())), ElementsAre(R->left.get()));
}

// A river counts as branching only when it has both branches. With a lone one it is itself the
// leaf, and the lone branch is left out of the leaf count and list, though it still appears among
// the branches.
TEST(RiverSplit, NodeWithOneBranchCountsAsALeaf) {
  River_ptr r(bsn_river_new("Po"));
  r->left.reset(bsn_river_new("lone"));
  Bsn_river *lone = r->left.get();
  EXPECT_EQ(bsn_river_n_branches(r.get()), 2);
  EXPECT_EQ(bsn_river_n_leaves(r.get()), 1);
  EXPECT_THAT(take(bsn_river_leaves(r.get())), ElementsAre(r.get()));
  EXPECT_THAT(take(bsn_river_branches(r.get())), ElementsAre(lone, r.get()));
  EXPECT_EQ(bsn_river_longest_branch(r.get()), r.get());

  // Splitting keeps the lone branch and adds a copy of the river itself.
  bsn_river_split(r.get());
  EXPECT_EQ(bsn_river_n_branches(r.get()), 3);
  EXPECT_EQ(r->left.get(), lone);
  EXPECT_STREQ(bsn_river_name_loc(r->right.get()), "Po");
}

// A duplicate is deep: branches, records, hinges and names are new objects with equal contents, so
// either tree can be changed or destroyed without touching the other.
TEST(RiverCopy, DupCopiesTheWholeTree) {
  River_ptr r = river_with_record("Po");
  bsn_river_set_angle_limit(r.get(), -1, 1);
  bsn_river_set_mouth(r.get(), 8, 9);
  bsn_river_split(r.get());

  River_ptr d(bsn_river_dup(r.get()));
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(bsn_river_has_children(d.get()));
  // Both listings use the same order, so index k pairs a node with its own copy. The river is
  // split after its limits and mouth are set, because branches take these over at the time of the
  // split.
  const auto originals = take(bsn_river_branches(r.get()));
  const auto copies = take(bsn_river_branches(d.get()));
  ASSERT_EQ(copies.size(), 3u);
  for (size_t k = 0; k < copies.size(); ++k) {
    const Bsn_river *a = originals[k], *b = copies[k];
    EXPECT_NE(a, b);
    EXPECT_NE(a->hydro.get(), b->hydro.get());
    EXPECT_NE(a->hinge.get(), b->hinge.get());
    EXPECT_TRUE(bsn_hydro_is_same(a->hydro.get(), b->hydro.get())) << k;
    EXPECT_EQ(bsn_river_angle(a), bsn_river_angle(b));
    EXPECT_EQ(bsn_river_min_angle(a), bsn_river_min_angle(b));
    EXPECT_EQ(bsn_river_max_angle(a), bsn_river_max_angle(b));
    EXPECT_TRUE(bsn_river_mouth_is(b, 8, 9));
    EXPECT_STREQ(bsn_river_name_loc(b), "Po");
    // Compares the addresses of the two strings, whose texts were found equal just above.
    EXPECT_NE(bsn_river_name_loc(a), bsn_river_name_loc(b));
  }
  EXPECT_EQ(bsn_river_dup(NULL), nullptr);
  EXPECT_EQ(bsn_river_copy(d.get(), NULL), nullptr);
}

// Copying replaces the node's own contents, including with nothing: a source without record, hinge
// or name removes those of the destination. Branches are treated differently and are merged side
// by side.
TEST(RiverCopy, CopyOntoAnExistingRiver) {
  // src: a leaf without record or hinge; dest: a split river.
  River_ptr src(bsn_river_new(NULL));
  src->hinge.reset();
  bsn_river_set_mouth(src.get(), 1, 2);
  River_ptr dest = river_with_record("Po");
  bsn_river_split(dest.get());
  Bsn_river *left = dest->left.get();

  EXPECT_EQ(bsn_river_copy(dest.get(), src.get()), dest.get());
  EXPECT_EQ(dest->hydro, nullptr);
  EXPECT_EQ(dest->hinge, nullptr);
  EXPECT_EQ(bsn_river_name_loc(dest.get()), nullptr);
  EXPECT_TRUE(bsn_river_mouth_is(dest.get(), 1, 2));
  // Branches of dest where src has none stay.
  EXPECT_EQ(dest->left.get(), left);
  EXPECT_EQ(bsn_river_n_branches(dest.get()), 3);

  // A source branch is copied onto the branch dest has on that side, or
  // into a new one.
  River_ptr two = river_with_record("Reno");
  bsn_river_split(two.get());
  // The width of 7 sets the right branch apart from the left one's 50, so a copy that mixed up the
  // sides would be noticed.
  bsn_river_set_width(two->right.get(), 7);
  River_ptr leaf(bsn_river_new("x"));
  bsn_river_copy(dest.get(), two.get());
  bsn_river_copy(leaf.get(), two.get());
  for (Bsn_river *b : {dest.get(), leaf.get()}) {
    EXPECT_STREQ(bsn_river_name_loc(b), "Reno");
    EXPECT_EQ(bsn_river_width(b), 100);
    EXPECT_EQ(bsn_river_width(b->left.get()), 50);
    EXPECT_EQ(bsn_river_width(b->right.get()), 7);
    EXPECT_STREQ(bsn_river_name_loc(b->right.get()), "Reno");
    // dest had lost its hinge in the first copy, so this copy had to create one again.
    ASSERT_NE(b->hinge, nullptr);
    // The source has the default limits, so its left branch lies halfway between 0 and pi.
    EXPECT_DOUBLE_EQ(bsn_river_angle(b->left.get()), kPi / 2);
  }
  // The existing branch was overwritten in place, so pointers to it held elsewhere remain valid.
  EXPECT_EQ(dest->left.get(), left);
}

// Counts the data destroyed with the branches they were attached to.
void count_destroyed(gpointer data) { ++*static_cast<int *>(data); }

// GLib keeps data sets by address, outside the object, and freeing the memory does not clear them.
// Destroying a river must therefore drop the data set of each node as well, otherwise a later
// river at the same address would inherit it.
TEST(RiverCopy, AttachedDataGoesWithItsBranch) {
  const GQuark key = g_quark_from_static_string("test-river-attachment-quark");
  int destroyed = 0;
  River_ptr r(bsn_river_new("Po"));
  bsn_river_split(r.get());
  // The pointers are collected before the tree is destroyed. Afterwards they serve merely as
  // lookup keys and must not be dereferenced.
  const auto branches = take(bsn_river_branches(r.get()));
  for (Bsn_river *b : branches) g_dataset_id_set_data_full(b, key, &destroyed, count_destroyed);

  // Copies carry no attachments.
  River_ptr d(bsn_river_dup(r.get()));
  for (Bsn_river *b : take(bsn_river_branches(d.get())))
    EXPECT_EQ(g_dataset_id_get_data(b, key), nullptr);

  r.reset();
  // One call for the root and one for each of its two branches, all counting in the same variable.
  EXPECT_EQ(destroyed, 3);
  // Nothing is left at the freed addresses for a later river to find.
  for (Bsn_river *b : branches) EXPECT_EQ(g_dataset_id_get_data(b, key), nullptr);
}

// When a river already has one branch, a split fills the empty side and leaves the present branch
// alone. Replacing it would destroy it and, with it, the data attached to it. Both sides are
// tried, since the angle of the new branch depends on the side it fills.
TEST(RiverSplit, ALoneBranchIsKeptWithWhatIsAttachedToIt) {
  const GQuark key = g_quark_from_static_string("test-river-lone-branch-quark");
  int destroyed = 0;
  for (bool lone_left : {true, false}) {
    River_ptr r = river_with_record("Po");
    bsn_river_set_angle_limit(r.get(), -kPi / 2, kPi / 2);
    Bsn_river *lone = bsn_river_new("lone");
    (lone_left ? r->left : r->right).reset(lone);
    // Attached after the branch has been handed to the river, which owns it from then on.
    g_dataset_id_set_data_full(lone, key, &destroyed, count_destroyed);

    bsn_river_split(r.get());
    ASSERT_TRUE(bsn_river_has_children(r.get()));
    EXPECT_EQ(lone_left ? bsn_river_left(r.get()) : bsn_river_right(r.get()), lone);
    EXPECT_EQ(g_dataset_id_get_data(lone, key), &destroyed);
    EXPECT_EQ(destroyed, 0);
    // The new branch is the one a split makes on its side.
    Bsn_river *made = lone_left ? bsn_river_right(r.get()) : bsn_river_left(r.get());
    EXPECT_EQ(bsn_river_width(made), 50);
    EXPECT_DOUBLE_EQ(bsn_river_angle(made), lone_left ? -kPi / 4 : kPi / 4);
    EXPECT_STREQ(bsn_river_name_loc(made), "Po");
    r.reset();
    // Only the lone branch carried data, so destroying all three nodes gives a single call. The
    // counter is reset for the round with the other side.
    EXPECT_EQ(destroyed, 1);
    destroyed = 0;
  }
}

class RiverRecord : public sediment_test::EnvSediment {};

// Follows one river from having no record, through setting and reading its values, to replacing
// and scaling the record. The sections build on each other, so their order matters.
TEST_F(RiverRecord, SettersGettersAndLoads) {
  River_ptr r(bsn_river_new("Po"));
  // Without a record nothing is set and everything is 0.
  bsn_river_set_width(r.get(), 3);
  bsn_river_set_depth(r.get(), 3);
  bsn_river_set_velocity(r.get(), 3);
  bsn_river_set_bedload(r.get(), 3);
  bsn_river_adjust_mass(r.get(), 2);
  EXPECT_EQ(r->hydro, nullptr);
  EXPECT_EQ(bsn_river_hydro(r.get()), nullptr);
  for (double v :
       {bsn_river_width(r.get()), bsn_river_depth(r.get()), bsn_river_velocity(r.get()),
        bsn_river_bedload(r.get()), bsn_river_water_flux(r.get()), bsn_river_sediment_load(r.get()),
        bsn_river_suspended_load(r.get()), bsn_river_concentration(r.get()), bsn_river_width(NULL),
        bsn_river_water_flux(NULL)})
    EXPECT_EQ(v, 0);
  // A river without a record is a normal state and answers quietly. No river at all is a failed
  // precondition, which the end of this test shows to leave a message.
  CaptureStderr();
  EXPECT_FALSE(bsn_river_is_hyperpycnal(r.get()));
  EXPECT_THAT(GetCapturedStderr(), IsEmpty());

  Bsn_hydro *a = bsn_hydro_new(4);
  a->conc = {1, 2, 3, 4};
  a->duration = 1;
  EXPECT_EQ(bsn_river_set_hydro(r.get(), a), r.get());
  EXPECT_NE(r->hydro.get(), a);
  bsn_river_set_width(r.get(), 20);
  bsn_river_set_depth(r.get(), 2);
  bsn_river_set_velocity(r.get(), 0.5);
  bsn_river_set_bedload(r.get(), 4);
  EXPECT_EQ(a->width, 0);  // the caller's record is not the river's
  EXPECT_EQ(bsn_river_width(r.get()), 20);
  EXPECT_EQ(bsn_river_depth(r.get()), 2);
  EXPECT_EQ(bsn_river_velocity(r.get()), 0.5);
  EXPECT_EQ(bsn_river_bedload(r.get()), 4);
  // Width times depth times velocity: 20 * 2 * 0.5 = 20 m^3/s.
  EXPECT_DOUBLE_EQ(bsn_river_water_flux(r.get()), 20);
  // S q T = 10 kg/m^3 * 20 m^3/s * 86400 s, plus 4 kg/s over the day.
  EXPECT_DOUBLE_EQ(bsn_river_suspended_load(r.get()), 10 * 20 * 86400.);
  EXPECT_DOUBLE_EQ(bsn_river_sediment_load(r.get()), 10 * 20 * 86400. + 4 * 86400.);
  // This is the density of the river water, not just the sediment in it: 1000 kg/m^3 of water plus
  // the four classes, 1 + 2 + 3 + 4 = 10.
  EXPECT_DOUBLE_EQ(bsn_river_concentration(r.get()), 1000 + 10);
  EXPECT_FALSE(bsn_river_is_hyperpycnal(r.get()));

  // The getter returns a copy that the caller destroys, unlike r->hydro, which stays with the
  // river.
  Bsn_hydro *copy = bsn_river_hydro(r.get());
  EXPECT_NE(copy, r->hydro.get());
  EXPECT_TRUE(bsn_hydro_is_same(copy, r->hydro.get()));
  bsn_hydro_destroy(copy);

  // Setting a record again reuses the river's own; NULL changes nothing.
  Bsn_hydro *own = r->hydro.get();
  bsn_river_set_hydro(r.get(), a);
  EXPECT_EQ(r->hydro.get(), own);
  // The record is overwritten as a whole: a never had a width, so the 20 set on the river is gone.
  EXPECT_EQ(bsn_river_width(r.get()), 0);
  bsn_river_set_hydro(r.get(), NULL);
  EXPECT_EQ(r->hydro.get(), own);
  bsn_hydro_destroy(a);

  // Water carrying more than 1.01 * 1030 - 1000 kg/m^3 of sediment sinks
  // below the sea water.
  r->hydro->conc = {10, 10, 10, 10};
  EXPECT_FALSE(bsn_river_is_hyperpycnal(r.get()));
  r->hydro->conc = {20, 20, 20, 20};
  EXPECT_TRUE(bsn_river_is_hyperpycnal(r.get()));

  bsn_river_set_bedload(r.get(), 4);
  // The factor applies to the bedload and to each concentration alike: 4 becomes 2 and 20 becomes
  // 10.
  EXPECT_EQ(bsn_river_adjust_mass(r.get(), 0.5), r.get());
  EXPECT_EQ(bsn_river_bedload(r.get()), 2);
  EXPECT_THAT(r->hydro->conc, ElementsAre(10, 10, 10, 10));

  CaptureStderr();
  EXPECT_FALSE(bsn_river_is_hyperpycnal(NULL));
  EXPECT_EQ(bsn_river_concentration(NULL), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("s")));
}

// Adding a cell to a river must do the same as adding it to a bare record. The river copies a
// before the cell is added to a, so both start from equal records and each receives the cell once.
TEST_F(RiverRecord, CellsJoinTheRecord) {
  River_ptr r(bsn_river_new("Po"));
  Bsn_cell *c = cell({0.5, 0.25, 0.25}, 2);
  bsn_river_add_cell(r.get(), c);  // no record: nothing
  EXPECT_EQ(r->hydro, nullptr);

  Bsn_hydro *a = bsn_hydro_new(4);
  a->velocity = 1;
  a->width = 10;
  a->depth = 2;
  a->duration = 1;
  bsn_river_set_hydro(r.get(), a);
  // The cell remains the caller's: it is used again for the second record and destroyed at the
  // end.
  EXPECT_EQ(bsn_river_add_cell(r.get(), c), r.get());
  bsn_hydro_add_cell(a, c);
  EXPECT_GT(bsn_river_bedload(r.get()), 0);
  EXPECT_DOUBLE_EQ(bsn_river_bedload(r.get()), a->bedload);
  EXPECT_THAT(r->hydro->conc, ElementsAreArray(a->conc));
  EXPECT_EQ(bsn_river_add_cell(NULL, c), nullptr);
  bsn_hydro_destroy(a);
  bsn_cell_destroy(c);
}

// Name comparisons ignore case and cover the full name, so \"po\" does not match \"Po Grande\".
TEST(RiverName, CopiesAndCaseInsensitiveComparisons) {
  River_ptr r(bsn_river_new("Po Grande"));
  char *copy = bsn_river_name(r.get());
  EXPECT_STREQ(copy, "Po Grande");
  EXPECT_NE(copy, bsn_river_name_loc(r.get()));
  g_free(copy);

  EXPECT_TRUE(bsn_river_name_is(r.get(), "po grande"));
  EXPECT_FALSE(bsn_river_name_is(r.get(), "po"));
  EXPECT_FALSE(bsn_river_name_is(r.get(), NULL));
  EXPECT_EQ(bsn_river_name_cmp(r.get(), "PO GRANDE"), 0);
  EXPECT_LT(bsn_river_name_cmp(r.get(), "Reno"), 0);
  // This order depends on the case being folded: in plain ASCII a capital P sorts before a small
  // a, which would make the result negative.
  EXPECT_GT(bsn_river_name_cmp(r.get(), "adige"), 0);
  EXPECT_GT(bsn_river_name_cmp(r.get(), NULL), 0);

  River_ptr unnamed(bsn_river_new(NULL));
  EXPECT_EQ(bsn_river_name(unnamed.get()), nullptr);
  // A missing name equals nothing, not even another missing name. In the ordering an unnamed
  // river, or none, comes before a name, and a named river comes after NULL.
  EXPECT_FALSE(bsn_river_name_is(unnamed.get(), NULL));
  EXPECT_EQ(bsn_river_name_cmp(unnamed.get(), "Po"), -1);
  EXPECT_EQ(bsn_river_name_cmp(NULL, "Po"), -1);
  EXPECT_EQ(bsn_river_name(NULL), nullptr);
  EXPECT_EQ(bsn_river_name_loc(NULL), nullptr);
}

// Printing writes the hydro record, if there is one, followed by name and placement with the
// angles in degrees. The expected text takes the record's part from bsn_hydro_fprint, so this test
// does not depend on that format.
TEST(RiverPrint, RecordThenPlacement) {
  River_ptr r = river_with_record("Po");
  bsn_river_set_mouth(r.get(), 12, 3);
  bsn_river_set_hinge(r.get(), 10, 0);
  // The limits are set before the angle, since each angle is clamped to the limits in force at the
  // time.
  bsn_river_set_angle_limit(r.get(), -kPi / 2, kPi / 2);
  bsn_river_set_angle(r.get(), kPi / 4);

  const auto record_text = printed([&](FILE *fp) { return bsn_hydro_fprint(fp, r->hydro.get()); });
  const auto [text, n] = printed([&](FILE *fp) { return bsn_river_fprint(fp, r.get()); });
  EXPECT_EQ(text, record_text.first +
                      "Name : Po\n"
                      "River mouth position : 12, 3\n"
                      "River hinge position : 10, 0\n"
                      "River angle (degs)   : 45.000000\n"
                      "River angle limits (degs) : -90.000000, 90.000000\n");
  // The returned count covers the whole output, the part written for the record included.
  EXPECT_EQ(n, static_cast<gint>(text.size()));

  // No name, no record, no hinge.
  River_ptr bare(bsn_river_new(NULL));
  bare->hinge.reset();
  const auto [bare_text, bare_n] =
      printed([&](FILE *fp) { return bsn_river_fprint(fp, bare.get()); });
  EXPECT_EQ(bare_text,
            "Name : (null)\n"
            "River mouth position : 0, 0\n"
            "River hinge position : -1, -1\n"
            "River angle (degs)   : 0.000000\n"
            "River angle limits (degs) : 0.000000, 0.000000\n");
  EXPECT_EQ(bare_n, static_cast<gint>(bare_text.size()));

  EXPECT_EQ(printed([](FILE *fp) { return bsn_river_fprint(fp, NULL); }).second, 0);
  CaptureStderr();
  EXPECT_EQ(bsn_river_fprint(NULL, r.get()), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr(requirement("fp")));
}

}  // namespace
