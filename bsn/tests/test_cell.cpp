/*
 * Exercises the bsn_cell functions: building, resizing, querying, mixing, splitting and moving
 * cells, and handling arrays of them. A cell holds one fraction per grain type in f, its present
 * thickness in t and its uncompacted thickness in t_0, together with age, pressure and facies. The
 * Cell fixture supplies the environment sediment that calls fall back on when they are given a
 * NULL sediment. The tests of splits and moves take amounts() before the operation and compare it
 * afterwards through expect_amounts(). Refused calls are checked by capturing stderr and looking
 * for the text built by requirement(), because a failed requirement prints and returns; mixing an
 * invalid cell instead ends the process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using sediment_test::default_types;
using ::testing::HasSubstr;

// Cells over a sediment of two types: a 200-micrometre sand and a
// 10-micrometre silt.
class Cell : public sediment_test::EnvSediment {
 protected:
  // The order fixes the meaning of every two-element fraction list below: index 0 is the sand,
  // index 1 the silt. Changing it would invalidate the expected fractions, masses and size
  // classes.
  std::vector<Bsn_type> types() const override { return {default_types()[0], default_types()[3]}; }
};

// The thickness of each type in the cells: what every mix, split and move
// must conserve.
std::vector<double> amounts(std::initializer_list<const Bsn_cell *> cells) {
  // Sums f * t per type over the cells, so {0, 1} at thickness 3 plus {1, 0} at thickness 1 gives
  // {1, 3}. The cells must share one type count, because the result is resized to the count of the
  // cell being read.
  std::vector<double> a;
  for (const Bsn_cell *c : cells) {
    a.resize(static_cast<size_t>(c->n), 0.);
    for (gint64 i = 0; i < c->n; ++i) a[i] += c->f[i] * c->t;
  }
  return a;
}

// ASSERT_EQ leaves only this helper, not the calling test, but it keeps the loop from indexing
// past the shorter vector. The 1e-12 tolerance absorbs rounding from the products and sums.
void expect_amounts(const std::vector<double> &got, const std::vector<double> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "type " << i;
}

// Builds the exact line a failed requirement prints, so text must match the library's condition
// character for character. The closing parenthesis and newline keep a short text such as "c" from
// matching a longer one such as "c_list".
std::string requirement(const char *text) {
  return std::string("requirement failed : (") + text + ")\n";
}

// ---- Construction -------------------------------------------------------------

TEST_F(Cell, ConstructorsFillFractionsAndThickness) {
  // A type count of zero gives NULL rather than a cell without fractions.
  EXPECT_EQ(bsn_cell_new(0), nullptr);
  Bsn_cell *zero = bsn_cell_new(3);
  EXPECT_EQ(zero->n, 3);
  EXPECT_EQ(zero->f, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(zero->t, 0);
  EXPECT_EQ(zero->t_0, 0);
  EXPECT_TRUE(bsn_cell_is_clear(zero));

  Bsn_cell *env = bsn_cell_new_env();
  EXPECT_EQ(bsn_cell_n_types(env), 2);

  const double f[] = {0.3, 0.7};
  // Both thicknesses start at 4, which means the new cell is uncompacted.
  Bsn_cell *sized = bsn_cell_new_sized(2, f, 4);
  EXPECT_EQ(sized->f, (std::vector<double>{0.3, 0.7}));
  EXPECT_EQ(sized->t, 4);
  EXPECT_EQ(sized->t_0, 4);

  // With a NULL sediment the types come from the environment. Bedload goes entirely into the first
  // type, here the sand.
  Bsn_cell *bedload = bsn_cell_new_bedload(NULL, 2);
  EXPECT_EQ(bedload->f, (std::vector<double>{1, 0}));
  EXPECT_EQ(bedload->t, 2);

  // The silt is at index 3 of the default types but at index 1 of the environment, so the fraction
  // must be placed by matching the type and not by its position in the source list.
  const Bsn_type silt = default_types()[3];
  Bsn_cell *typed = bsn_cell_new_typed(NULL, &silt, 1);
  EXPECT_EQ(typed->f, (std::vector<double>{0, 1}));
  // This type is not among the two of the environment, so no fraction is set.
  const Bsn_type stranger = default_types()[2];
  Bsn_cell *untyped = bsn_cell_new_typed(NULL, &stranger, 1);
  EXPECT_EQ(untyped->f, (std::vector<double>{0, 0}));

  // The mask selects types by class. No clay exists in this sediment, so the silt takes the whole
  // cell; with two matching types, as in the next call, each gets 1/2.
  Bsn_cell *muds = bsn_cell_new_classed(NULL, S_BSN_TYPE_SILT | S_BSN_TYPE_CLAY, 1);
  EXPECT_EQ(muds->f, (std::vector<double>{0, 1}));
  Bsn_cell *both = bsn_cell_new_classed(NULL, S_BSN_TYPE_SILT | S_BSN_TYPE_SAND, 1);
  EXPECT_EQ(both->f, (std::vector<double>{0.5, 0.5}));
  // With no matching type the fractions stay zero, yet the requested thickness is still set, so
  // the result is not a clear cell.
  Bsn_cell *none = bsn_cell_new_classed(NULL, S_BSN_TYPE_CLAY, 3);
  EXPECT_EQ(none->f, (std::vector<double>{0, 0}));
  EXPECT_EQ(none->t, 3);

  // An explicit sediment of five types gives cells of five fractions.
  Bsn_sediment *five = sediment_test::make_sediment(default_types());
  // Two of the five types are sands, hence 1/2 for each of them and zero for the rest.
  Bsn_cell *classed = bsn_cell_new_classed(five, S_BSN_TYPE_SAND, 1);
  EXPECT_EQ(classed->f, (std::vector<double>{0.5, 0.5, 0, 0, 0}));
  bsn_sediment_destroy(five);

  for (Bsn_cell *c : {zero, env, sized, bedload, typed, untyped, muds, both, none, classed})
    EXPECT_EQ(bsn_cell_destroy(c), nullptr);
  // Destroying NULL is accepted, and the NULL result lets a caller reset its pointer in the same
  // statement.
  EXPECT_EQ(bsn_cell_destroy(NULL), nullptr);
}

// Uses plain TEST so that the Cell fixture does not set up an environment sediment. Without one, a
// NULL sediment has nothing to fall back on and the constructors return NULL.
TEST(CellNoEnv, ConstructorsNeedASediment) {
  sediment_test::in_child([] {
    EXPECT_EQ(bsn_cell_new_env(), nullptr);
    EXPECT_EQ(bsn_cell_new_bedload(NULL, 1), nullptr);
    EXPECT_EQ(bsn_cell_new_classed(NULL, S_BSN_TYPE_SAND, 1), nullptr);
    EXPECT_EQ(bsn_cell_new_typed(NULL, NULL, 1), nullptr);
  });
}

// Covers the three ways to copy: a new cell from dup, an existing destination, and a NULL
// destination that makes copy allocate one. The two thicknesses differ (2 and 4) so that mixing
// them up would show.
TEST_F(Cell, DupAndCopyGiveEqualIndependentCells) {
  Bsn_cell *c = cell({0.25, 0.75}, 2, 4);
  c->age = 7;
  c->pressure = 3;
  c->facies = 0x42;
  Bsn_cell *d = bsn_cell_dup(c);
  Bsn_cell *into = bsn_cell_new_env();
  EXPECT_EQ(bsn_cell_copy(into, c), into);
  for (const Bsn_cell *x :
       {static_cast<const Bsn_cell *>(d), static_cast<const Bsn_cell *>(into)}) {
    EXPECT_EQ(x->f, c->f);
    EXPECT_EQ(x->t, 2);
    EXPECT_EQ(x->t_0, 4);
    EXPECT_EQ(x->age, 7);
    EXPECT_EQ(x->pressure, 3);
    EXPECT_EQ(x->facies, 0x42);
  }
  // Writing to the duplicate must not reach the source, which proves that the fractions have
  // storage of their own.
  d->f[0] = 1;
  EXPECT_EQ(c->f[0], 0.25);
  // Copying a cell onto itself must leave it usable and return it.
  EXPECT_EQ(bsn_cell_copy(c, c), c);
  Bsn_cell *made = bsn_cell_copy(NULL, c);
  EXPECT_TRUE(bsn_cell_is_same(made, c));
  for (Bsn_cell *x : {c, d, into, made}) bsn_cell_destroy(x);
}

// A refused call returns its first argument and leaves both cells as they were. The three-type
// cell is given real content so that a partial copy or mix would be visible in the two-type one.
TEST_F(Cell, CellsOfDifferentTypeCountsAreNeitherCopiedNorMixed) {
  Bsn_cell *two = cell({0.5, 0.5}, 1);
  Bsn_cell *three = bsn_cell_new(3);
  const double f3[] = {1, 0, 0};
  bsn_cell_set_fraction(three, f3);
  bsn_cell_resize(three, 5);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_copy(two, three), two);
  EXPECT_EQ(bsn_cell_add(two, three), two);
  EXPECT_EQ(bsn_cell_separate_cell(two, three), two);
  // One capture spans the three calls, so their messages arrive in a single string and are
  // searched for separately.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("bsn_cell_is_compatible(dest, src)")));
  EXPECT_THAT(err, HasSubstr(requirement("bsn_cell_is_compatible(a, b)")));
  EXPECT_EQ(two->n, 2);
  EXPECT_EQ(two->f, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(two->t, 1);
  EXPECT_EQ(three->t, 5);
  bsn_cell_destroy(two);
  bsn_cell_destroy(three);
}

// ---- Resizing, clearing, setting ------------------------------------------------

TEST_F(Cell, ResizeKeepsTheCompactionRatio) {
  Bsn_cell *c = cell({0.5, 0.5}, 2, 4);
  c->age = 3;
  c->facies = 1;
  // Halving t from 2 to 1 scales t_0 by the same factor, from 4 to 2, so t / t_0 stays at 0.5.
  bsn_cell_resize(c, 1);
  EXPECT_EQ(c->t, 1);
  EXPECT_EQ(c->t_0, 2);
  EXPECT_EQ(c->age, 3);
  EXPECT_EQ(c->f, (std::vector<double>{0.5, 0.5}));

  // An empty cell has no compaction ratio to keep, so resizing sets both thicknesses to the new
  // value.
  Bsn_cell *empty = bsn_cell_new_env();
  bsn_cell_resize(empty, 3);
  EXPECT_EQ(empty->t, 3);
  EXPECT_EQ(empty->t_0, 3);

  // Zero, negative and NaN thicknesses all clear the cell completely. The loop gives age, pressure
  // and facies nonzero values first, otherwise their reset could not be seen.
  for (double t : {0., -1., std::nan("")}) {
    Bsn_cell *x = cell({0.5, 0.5}, 2, 4);
    x->age = 3;
    x->pressure = 2;
    x->facies = 1;
    EXPECT_EQ(bsn_cell_resize(x, t), x);
    EXPECT_TRUE(bsn_cell_is_clear(x)) << t;
    EXPECT_EQ(x->age, 0);
    EXPECT_EQ(x->pressure, 0);
    EXPECT_EQ(x->facies, 0);
    EXPECT_EQ(x->t_0, 0);
    bsn_cell_destroy(x);
  }
  bsn_cell_destroy(empty);
  bsn_cell_destroy(c);
}

TEST_F(Cell, CompactionChangesTheThicknessAlone) {
  Bsn_cell *c = cell({0.5, 0.5}, 2);
  // Unlike resizing, compaction leaves t_0 alone: the cell gets thinner while the thickness it had
  // when deposited is remembered.
  EXPECT_EQ(bsn_cell_compact(c, 1.5), c);
  EXPECT_EQ(c->t, 1.5);
  EXPECT_EQ(c->t_0, 2);
  ::testing::internal::CaptureStderr();
  // A negative thickness reports the failed requirement but is not ignored: t ends at 0 instead of
  // keeping 1.5.
  bsn_cell_compact(c, -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("new_t >= 0")));
  EXPECT_EQ(c->t, 0);
  EXPECT_EQ(c->t_0, 2);
  bsn_cell_destroy(c);
}

TEST_F(Cell, SettersChangeOneFieldEach) {
  Bsn_cell *c = bsn_cell_new_env();
  const double f[] = {0.2, 0.8};
  EXPECT_EQ(bsn_cell_set_fraction(c, f), c);
  EXPECT_EQ(c->f, (std::vector<double>{0.2, 0.8}));
  EXPECT_EQ(bsn_cell_set_equal_fraction(c), c);
  EXPECT_EQ(c->f, (std::vector<double>{0.5, 0.5}));
  bsn_cell_set_age(c, 12);
  // Sets t alone, so t_0 is still 0 afterwards. Use bsn_cell_resize when the two have to change
  // together.
  bsn_cell_set_thickness(c, 3);
  bsn_cell_set_pressure(c, 9);
  bsn_cell_set_facies(c, 0x02);
  // Adding a facies combines bits, 0x02 | 0x08 = 0x0a, while the later bsn_cell_set_facies
  // replaces them all.
  bsn_cell_add_facies(c, 0x08);
  EXPECT_EQ(bsn_cell_age(c), 12);
  EXPECT_EQ(c->t, 3);
  EXPECT_EQ(c->t_0, 0);
  EXPECT_EQ(c->pressure, 9);
  EXPECT_EQ(c->facies, 0x0a);
  bsn_cell_set_facies(c, 0x01);
  EXPECT_EQ(c->facies, 0x01);
  EXPECT_EQ(bsn_cell_clear(c), c);
  EXPECT_TRUE(bsn_cell_is_clear(c));
  EXPECT_EQ(c->facies, 0);
  bsn_cell_destroy(c);
}

// Pins down what a missing cell or array gives in place of a crash: NULL for pointer results, 0
// for numbers, and the first argument unchanged when only the second one is missing.
TEST_F(Cell, MissingCellsFailTheirRequirements) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_dup(NULL), nullptr);
  EXPECT_EQ(bsn_cell_resize(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cell_clear(NULL), nullptr);
  EXPECT_EQ(bsn_cell_set_age(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cell_add(NULL, NULL), nullptr);
  EXPECT_EQ(bsn_cell_mass(NULL), 0);
  EXPECT_EQ(bsn_cell_n_types(NULL), 0);
  EXPECT_TRUE(bsn_cell_is_empty(NULL));
  // Two missing cells do not count as compatible, even though neither has any types.
  EXPECT_FALSE(bsn_cell_is_compatible(NULL, NULL));
  Bsn_cell *c = bsn_cell_new_env();
  EXPECT_EQ(bsn_cell_copy(c, NULL), c);
  EXPECT_EQ(bsn_cell_set_fraction(c, NULL), c);
  // Four different pointer names are expected because the text quotes the parameter as written in
  // the function that failed.
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char *text : {"c", "a", "src", "f"}) EXPECT_THAT(err, HasSubstr(requirement(text)));
  // Operations whose Part gives no requirement treat NULL as nothing.
  EXPECT_EQ(bsn_cell_size(NULL), 0);
  // The capture has already ended, so from here on only the return values are checked, not whether
  // anything is printed.
  EXPECT_TRUE(bsn_cell_is_clear(NULL));
  EXPECT_FALSE(bsn_cell_is_valid(NULL));
  EXPECT_EQ(bsn_cell_fraction_ptr(NULL), nullptr);
  EXPECT_EQ(bsn_cell_size_class(NULL), 0);
  EXPECT_EQ(bsn_cell_is_size_class(NULL, S_BSN_TYPE_SAND), 0);
  EXPECT_EQ(bsn_cell_set_amount(NULL, NULL), nullptr);
  EXPECT_EQ(bsn_cell_add_amount(c, NULL), c);
  bsn_cell_destroy(c);
}

// ---- Amounts ------------------------------------------------------------------

TEST_F(Cell, AddAmountGrowsTheCellByTheAmounts) {
  Bsn_cell *c = cell({1, 0}, 1, 2);
  c->age = 5;
  const double a[] = {0.5, 1.5};
  // The cell starts with 1 of sand, so sand becomes 1 + 0.5 and silt 0 + 1.5, each 1.5 of a
  // thickness of 3.
  EXPECT_EQ(bsn_cell_add_amount(c, a), c);
  EXPECT_DOUBLE_EQ(c->f[0], 1.5 / 3);
  EXPECT_DOUBLE_EQ(c->f[1], 1.5 / 3);
  EXPECT_EQ(c->t, 3);
  // The added 2 counts as uncompacted: t_0 grows by the same 2 as t, from 2 to 4, and the cell's
  // compaction ratio changes from 1/2 to 3/4.
  EXPECT_EQ(c->t_0, 4);
  EXPECT_EQ(c->age, 5);
  // Nothing for a total that is not positive, or not a number.
  for (auto bad :
       {std::vector<double>{0, 0}, std::vector<double>{1, -2}, std::vector<double>{NAN, 1}}) {
    // The total decides, not the single entries: {1, -2} contains a positive amount but sums to
    // -1, so nothing is added.
    bsn_cell_add_amount(c, bad.data());
    EXPECT_EQ(c->t, 3);
    EXPECT_DOUBLE_EQ(c->f[0], 0.5);
  }
  bsn_cell_destroy(c);
}

TEST_F(Cell, SetAmountMakesTheCellExactlyTheAmounts) {
  Bsn_cell *c = cell({1, 0}, 2, 4);
  c->age = 5;
  const double a[] = {1, 3};
  // The amounts 1 and 3 replace the old content, giving thickness 4 and fractions 1/4 and 3/4.
  // Here the old ratio is kept, so t_0 becomes 4 * (4 / 2) = 8, unlike bsn_cell_add_amount.
  EXPECT_EQ(bsn_cell_set_amount(c, a), c);
  EXPECT_EQ(c->f, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(c->t, 4);
  EXPECT_EQ(c->t_0, 8);
  EXPECT_EQ(c->age, 5);
  const double none[] = {0, 0};
  // Amounts that sum to zero clear the cell, which also drops its old compaction ratio before the
  // next call.
  bsn_cell_set_amount(c, none);
  EXPECT_TRUE(bsn_cell_is_clear(c));
  bsn_cell_set_amount(c, a);
  EXPECT_EQ(c->t_0, 4);  // an empty cell takes the new thickness
  bsn_cell_destroy(c);
}

TEST_F(Cell, AddEqualAmountsKeepsAgeAndPressure) {
  Bsn_cell *c = cell({1, 0}, 2, 4);
  c->age = 5;
  c->pressure = 7;
  // The argument is the total, shared equally: 1 goes to each type, so sand holds 2 + 1 = 3 of 4
  // and silt 1 of 4.
  EXPECT_EQ(bsn_cell_add_equal_amounts(c, 2), c);
  EXPECT_DOUBLE_EQ(c->f[0], 0.75);
  EXPECT_DOUBLE_EQ(c->f[1], 0.25);
  EXPECT_EQ(c->t, 4);
  EXPECT_EQ(c->t_0, 8);  // the added part carries the cell's compaction
  EXPECT_EQ(c->age, 5);
  EXPECT_EQ(c->pressure, 7);
  // Zero and negative totals leave the cell as it was.
  bsn_cell_add_equal_amounts(c, 0);
  bsn_cell_add_equal_amounts(c, -1);
  EXPECT_EQ(c->t, 4);
  EXPECT_EQ(bsn_cell_add_equal_amounts(NULL, 1), nullptr);
  Bsn_cell *empty = bsn_cell_new_env();
  bsn_cell_add_equal_amounts(empty, 3);
  EXPECT_EQ(empty->f, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(empty->t, 3);
  EXPECT_EQ(empty->t_0, 3);
  bsn_cell_destroy(empty);
  bsn_cell_destroy(c);
}

// ---- Queries ------------------------------------------------------------------

TEST_F(Cell, FractionsAreReadOnlyInsideTheTypeRange) {
  Bsn_cell *c = cell({0.25, 0.75}, 2);
  EXPECT_EQ(bsn_cell_fraction(c, 1), 0.75);
  EXPECT_EQ(bsn_cell_nth_fraction(c, 0), 0.25);
  // An amount is fraction times thickness: 0.75 * 2 = 1.5.
  EXPECT_EQ(bsn_cell_nth_amount(c, 1), 1.5);
  struct {
    gint64 i;
    const char *text;
  } cases[] = {
      {-1, "n >= 0"}, {2, "n < bsn_cell_n_types(c)"}, {1000000, "n < bsn_cell_n_types(c)"}};
  // Covers one below the range, the first index past its end and one far outside. All three
  // readers must return 0 instead of reading beyond the fractions.
  for (const auto &k : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsn_cell_fraction(c, k.i), 0);
    EXPECT_EQ(bsn_cell_nth_fraction(c, k.i), 0);
    EXPECT_EQ(bsn_cell_nth_amount(c, k.i), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement(k.text)));
  }
  // This pointer is the cell's own storage, so it must not be freed and is of no use once the cell
  // is destroyed.
  EXPECT_EQ(bsn_cell_fraction_ptr(c), c->f.data());
  // A NULL destination makes the function allocate the array, which the caller then owns and
  // releases with g_free. With a buffer given, it fills and returns that buffer, which needs room
  // for one value per type.
  double *copy = bsn_cell_copy_fraction(NULL, c);
  EXPECT_EQ(copy[0], 0.25);
  EXPECT_EQ(copy[1], 0.75);
  double into[2] = {0, 0};
  EXPECT_EQ(bsn_cell_copy_fraction(into, c), into);
  EXPECT_EQ(into[1], 0.75);
  g_free(copy);
  bsn_cell_destroy(c);
}

TEST_F(Cell, EmptyValidAndClearFollowTheirDefinitions) {
  // The three properties are independent enough to need a table. A thickness below about 1e-12
  // counts as empty, even a negative one, but NaN does not. Valid needs fractions that sum to 1
  // within the tolerance, or all zero without thickness, and no negative or NaN thickness. Clear
  // needs zero fractions as well as no thickness.
  struct Case {
    std::vector<double> f;
    double t;
    bool empty, valid, clear;
  } cases[] = {
      {{0.5, 0.5}, 1, false, true, false},
      {{0.5, 0.5000005}, 1, false, true, false},  // sum within 1e-6
      {{0.5, 0.4}, 1, false, false, false},
      {{1.2, -0.2}, 1, false, false, false},
      {{0, 0}, 0, true, true, true},
      {{0.5, 0.5}, 0, true, true, false},  // empty, but with fractions: a full mix
      {{0.5, 0.4}, 0, true, false, false},
      {{0, 0}, 0.5e-12, true, true, true},
      {{0.5, 0.5}, -1, true, false, false},
      {{0.5, 0.5}, NAN, false, false, false},
  };
  for (const Case &k : cases) {
    Bsn_cell *c = bsn_cell_new_env();
    bsn_cell_set_fraction(c, k.f.data());
    // Assigned directly because bsn_cell_resize would clear the cell for the zero, negative and
    // NaN cases and wipe the fractions under test.
    c->t = k.t;
    EXPECT_EQ(bsn_cell_is_empty(c), k.empty) << k.f[0] << " " << k.f[1] << " " << k.t;
    EXPECT_EQ(bsn_cell_is_valid(c), k.valid) << k.f[0] << " " << k.f[1] << " " << k.t;
    EXPECT_EQ(bsn_cell_is_clear(c), k.clear) << k.f[0] << " " << k.f[1] << " " << k.t;
    bsn_cell_destroy(c);
  }
}

TEST_F(Cell, SamenessIgnoresUncompactedThicknessAndPressure) {
  Bsn_cell *a = cell({0.25, 0.75}, 2, 4);
  Bsn_cell *b = bsn_cell_dup(a);
  // t_0 and pressure are changed by large amounts and must not matter. Thickness, age and fraction
  // differ by 1e-7, inside the tolerance.
  b->t_0 = 9;
  b->pressure = 5;
  b->t += 1e-7;
  b->age += 1e-7;
  b->f[0] += 1e-7;
  EXPECT_TRUE(bsn_cell_is_same(a, b));
  EXPECT_TRUE(bsn_cell_is_same(a, a));
  b->facies = 1;
  EXPECT_FALSE(bsn_cell_is_same(a, b));
  // Facies is compared exactly. It is restored here so that the following mismatch can come only
  // from the thickness, now off by about 1e-5.
  b->facies = 0;
  b->t += 1e-5;
  EXPECT_FALSE(bsn_cell_is_same(a, b));
  Bsn_cell *three = bsn_cell_new(3);
  EXPECT_FALSE(bsn_cell_is_same(a, three));
  EXPECT_FALSE(bsn_cell_is_compatible(a, three));
  EXPECT_TRUE(bsn_cell_is_compatible(a, b));
  EXPECT_TRUE(bsn_cell_is_size(a, 2));
  EXPECT_FALSE(bsn_cell_is_size(a, 2.1));
  // A missing cell has size 0, so it matches that size.
  EXPECT_TRUE(bsn_cell_is_size(NULL, 0));
  a->age = 10;
  EXPECT_TRUE(bsn_cell_is_age(a, 10));
  for (Bsn_cell *c : {a, b, three}) bsn_cell_destroy(c);
}

TEST_F(Cell, MassIsThicknessTimesTheCompactedDensity) {
  // Uncompacted: the saturated densities.
  Bsn_cell *c = cell({0.25, 0.75}, 2);
  // The mixed density is 0.25 * 1850 + 0.75 * 1700 = 1737.5, and a thickness of 2 gives a mass of
  // 3475.
  EXPECT_NEAR(bsn_cell_mass(c), 2 * (0.25 * 1850 + 0.75 * 1700), 1e-9);
  EXPECT_TRUE(bsn_cell_is_mass(c, 2 * (0.25 * 1850 + 0.75 * 1700)));
  // Compacted to 0.8 of its thickness: the sand's density is 2055 (its
  // void ratio 775/820 drops to 0.556); the silt's e is 800/670.
  Bsn_cell *d = cell({1, 0}, 0.8, 1);
  // The result is 1644, less than the 1850 of the same sand at its uncompacted thickness of 1.
  // Mass is therefore not preserved by compaction, which matters when cells of different
  // compaction are mixed.
  EXPECT_NEAR(bsn_cell_mass(d), 0.8 * 2055, 1e-9);
  bsn_cell_resize(d, 0);
  EXPECT_EQ(bsn_cell_mass(d), 0);
  // The array functions stop at the NULL entry. The first element is c itself, so only the
  // duplicate at index 1 needs a separate destroy.
  Bsn_cell *cells[] = {c, bsn_cell_dup(c), NULL};
  EXPECT_NEAR(bsn_cell_array_mass(cells), 2 * bsn_cell_mass(c), 1e-9);
  EXPECT_EQ(bsn_cell_array_mass(NULL), 0);
  bsn_cell_destroy(cells[1]);
  bsn_cell_destroy(d);
  bsn_cell_destroy(c);
}

TEST_F(Cell, FractionsOverAnotherSedimentAreRefused) {
  // Densities and grain sizes are looked up in the environment sediment by type index, so a cell
  // with three fractions cannot be evaluated against its two types.
  Bsn_cell *three = bsn_cell_new(3);
  const double f[] = {1, 0, 0};
  bsn_cell_set_fraction(three, f);
  bsn_cell_resize(three, 1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_mass(three), 0);
  EXPECT_EQ(bsn_cell_size_class(three), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr(requirement("bsn_cell_n_types(c) == bsn_sediment_env_n_types()")));
  bsn_cell_destroy(three);
}

// Phi is -log2 of the grain size in millimetres, so 0.2 mm gives 2.32 and 0.01 mm gives 6.64. The
// class follows from the mean of phi weighted by fraction; for the last case that is 0.9 * 2.32 +
// 0.1 * 6.64 = 2.75. Sand lies below phi 4.
TEST_F(Cell, SizeClassComesFromTheMeanPhi) {
  struct Case {
    std::vector<double> f;
    int size_class;
  } cases[] = {
      {{1, 0}, S_BSN_TYPE_SAND},  // phi 2.32
      {{0, 1}, S_BSN_TYPE_SILT},  // phi 6.64
      // Mean phi 4.48: silt, though the mean grain size (105) is sand.
      {{0.5, 0.5}, S_BSN_TYPE_SILT},
      {{0.9, 0.1}, S_BSN_TYPE_SAND},  // phi 2.75
  };
  for (const Case &k : cases) {
    Bsn_cell *c = cell({k.f[0], k.f[1]}, 1);
    EXPECT_EQ(bsn_cell_size_class(c), k.size_class) << k.f[0];
    // The result is the matching class bit rather than 1, so it can be compared with the class
    // itself; no match gives 0.
    EXPECT_EQ(bsn_cell_is_size_class(c, S_BSN_TYPE_SAND | S_BSN_TYPE_SILT), k.size_class);
    EXPECT_EQ(bsn_cell_is_size_class(c, S_BSN_TYPE_CLAY), 0);
    bsn_cell_destroy(c);
  }
}

TEST_F(Cell, PrintsThicknessAgeAndFractions) {
  Bsn_cell *c = cell({0.25, 0.75}, 2);
  c->age = 10;
  char *buf = NULL;
  size_t len = 0;
  // The stream allocates buf and updates len as it is flushed or closed, so both are read only
  // after fclose. The buffer comes from the C library and is released with free, not g_free.
  FILE *fp = open_memstream(&buf, &len);
  const int n = bsn_cell_fprint(fp, c);
  bsn_cell_fprint(fp, NULL);
  Bsn_cell *cells[] = {c, NULL};
  bsn_cell_array_fprint(fp, cells);
  bsn_cell_array_fprint(fp, NULL);
  fclose(fp);
  const std::string one =
      "Thickness : 2.000000\nAge       : 10.000000\nFraction: : 0.250000, 0.750000\n";
  // The pieces follow the order of the four print calls: the cell, the missing cell, the
  // one-element array and the missing array. An array prints its cells with no heading or
  // separator.
  EXPECT_EQ(std::string(buf, len), one + "( null )\n" + one + "(empty cell array)\n");
  // The return value is the number of characters written for that one cell.
  EXPECT_EQ(n, static_cast<int>(one.size()));
  free(buf);
  bsn_cell_destroy(c);
}

// ---- Mixing -------------------------------------------------------------------

TEST_F(Cell, AddMixesByThickness) {
  // Thicknesses 3 and 1 give weights 3/4 and 1/4 for everything that is averaged.
  Bsn_cell *a = cell({0, 1}, 3);
  a->age = 2;
  a->pressure = 4;
  a->facies = BSN_FACIES_PLUME;
  Bsn_cell *b = cell({1, 0}, 1);
  b->age = 10;
  b->pressure = 0;
  b->facies = BSN_FACIES_TURBIDITY_CURRENT;
  // Taken before the mix, since bsn_cell_add changes a in place.
  const std::vector<double> before = amounts({a, b});
  // Both uncompacted, so that the mix keeps the mass too.
  const double mass = bsn_cell_mass(a) + bsn_cell_mass(b);
  EXPECT_EQ(bsn_cell_add(a, b), a);
  EXPECT_NEAR(bsn_cell_mass(a), mass, 1e-9);
  EXPECT_EQ(a->f, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(a->t, 4);
  EXPECT_EQ(a->t_0, 4);
  // The weighted mean age is (3 * 2 + 1 * 10) / 4 = 4, and the pressure on the next line is (3 * 4
  // + 1 * 0) / 4 = 3.
  EXPECT_EQ(a->age, 4);
  EXPECT_EQ(a->pressure, 3);
  // A plume deposit reworked by a turbidity current carries both flags.
  EXPECT_EQ(a->facies, BSN_FACIES_PLUME | BSN_FACIES_TURBIDITY_CURRENT);
  expect_amounts(amounts({a}), before);
  EXPECT_EQ(b->t, 1);  // b is unchanged
  EXPECT_EQ(b->age, 10);
  bsn_cell_destroy(a);
  bsn_cell_destroy(b);
}

// An empty cell has no weight in the averages, so fractions, age and pressure must come out as
// those of the other cell, undiluted by the zeros of the first.
TEST_F(Cell, AddingToAnEmptyCellTakesTheOther) {
  Bsn_cell *a = bsn_cell_new_env();
  Bsn_cell *b = cell({0.4, 0.6}, 2);
  b->age = 8;
  b->pressure = 6;
  bsn_cell_add(a, b);
  EXPECT_EQ(a->f, b->f);
  EXPECT_EQ(a->age, 8);
  EXPECT_EQ(a->pressure, 6);
  EXPECT_EQ(a->t, 2);
  bsn_cell_destroy(a);
  bsn_cell_destroy(b);
}

TEST_F(Cell, AddingNothingChangesNothing) {
  Bsn_cell *a = cell({0.4, 0.6}, 2);
  Bsn_cell *empty = bsn_cell_new_env();
  empty->f = {0.5, 0.4};  // an empty cell is not checked
  // A conspicuous age that would show up in a if the empty cell took part in the average.
  empty->age = 100;
  EXPECT_EQ(bsn_cell_add(a, empty), a);
  EXPECT_EQ(bsn_cell_add(a, NULL), a);
  EXPECT_EQ(a->f, (std::vector<double>{0.4, 0.6}));
  EXPECT_EQ(a->t, 2);
  EXPECT_EQ(a->age, 0);
  bsn_cell_destroy(empty);
  bsn_cell_destroy(a);
}

using CellDeathTest = Cell;

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the ordinary suites; the
// alias lets it share the Cell fixture.
TEST_F(CellDeathTest, MixingAnInvalidCellEndsTheProgram) {
  // EXPECT_EXIT takes a regular expression, so the parentheses are escaped and requirement()
  // cannot be used here.
  const std::string text = "requirement failed : \\(bsn_cell_is_valid\\(b\\)\\)";
  struct {
    const char *what;
    // The second argument is the invalid cell. For the move it is passed as the source, because
    // what is taken from it is then mixed into the valid one.
    std::function<void(Bsn_cell *, Bsn_cell *)> mix;
  } cases[] = {
      {"add", [](Bsn_cell *a, Bsn_cell *b) { bsn_cell_add(a, b); }},
      {"move", [](Bsn_cell *a, Bsn_cell *b) { bsn_cell_move_thickness(b, a, 0.5); }},
  };
  for (const auto &k : cases) {
    Bsn_cell *a = cell({0.5, 0.5}, 1);
    Bsn_cell *bad = cell({0.5, 0.4}, 1);  // fractions sum to 0.9
    // The statement runs in a child process, so the exit does not end the test and both cells
    // still have to be destroyed here. Status 255 is what exit(-1) leaves after truncation to
    // eight bits.
    EXPECT_EXIT(k.mix(a, bad), ::testing::ExitedWithCode(255), text) << k.what;
    bsn_cell_destroy(a);
    bsn_cell_destroy(bad);
  }
  Bsn_cell *a = cell({0.5, 0.5}, 1);
  // These fractions sum to exactly 1, so a check of the sum alone would accept them; the values
  // out of range make the cell invalid.
  Bsn_cell *negative = cell({1.5, -0.5}, 1);
  EXPECT_EXIT(bsn_cell_add(a, negative), ::testing::ExitedWithCode(255), text);
  bsn_cell_destroy(a);
  bsn_cell_destroy(negative);
}

// ---- Splitting ----------------------------------------------------------------

// Every way of splitting a cell, on 2 m of half sand, half silt (1 m of
// each), compacted to half its deposited thickness, age 3 and facies
// 0x40: what stays in the cell and what is taken, per grain type.  What is
// taken keeps the cell's compaction, age and facies; nothing is made or
// lost.
TEST_F(Cell, SplitsTakeWhatTheyAskForAndKeepTheRest) {
  struct Case {
    const char *what;
    std::function<Bsn_cell *(Bsn_cell *)> split;  // what was taken (caller frees)
    // Thickness per grain type, not fractions, as returned by amounts().
    std::vector<double> kept, taken;
  } cases[] = {
      {"fraction of each type",
       [](Bsn_cell *in) {
         // Half of the 1 m of sand is taken and none of the silt.
         const double f[] = {0.5, 0};
         return bsn_cell_separate_fraction(in, f, NULL);
       },
       {0.5, 1}, {0.5, 0}},
      {"no fraction",
       [](Bsn_cell *in) {
         const double f[] = {0, 0};
         return bsn_cell_separate_fraction(in, f, NULL);
       },
       {1, 1}, {0, 0}},
      {"all of every type",
       [](Bsn_cell *in) {
         const double f[] = {1, 1};
         return bsn_cell_separate_fraction(in, f, NULL);
       },
       {0, 0}, {1, 1}},
      {"amounts, at most what there is",
       [](Bsn_cell *in) {
         // The request for 5 m of sand is cut to the 1 m present, while 0.25 m of silt is
         // available and taken in full.
         const double a[] = {5, 0.25};
         return bsn_cell_separate_amount(in, a, NULL);
       },
       {0, 0.75}, {1, 0.25}},
      {"thickness from the top",
       [](Bsn_cell *in) { return bsn_cell_separate_thickness(in, NULL, 0.5); },
       {0.75, 0.75}, {0.25, 0.25}},
      {"thickness beyond the cell",
       [](Bsn_cell *in) { return bsn_cell_separate_thickness(in, NULL, 3); }, {0, 0}, {1, 1}},
      {"negative thickness",
       [](Bsn_cell *in) { return bsn_cell_separate_thickness(in, NULL, -1); }, {1, 1}, {0, 0}},
      {"no thickness",
       [](Bsn_cell *in) { return bsn_cell_separate_thickness(in, NULL, NAN); }, {1, 1}, {0, 0}},
      {"thickness in the proportions of weights",
       [](Bsn_cell *in) {
         // Only the ratio of the weights counts: 1 m divided as 1 to 3 takes 0.25 m of sand and
         // 0.75 m of silt, whatever the proportions of the cell.
         const double w[] = {1, 3};
         return bsn_cell_separate(in, w, NULL, 1);
       },
       {0.75, 0.25}, {0.25, 0.75}},
      {"weights that sum to nothing",
       [](Bsn_cell *in) {
         // Weights without a positive sum define no proportions, so nothing is taken.
         const double w[] = {0, 0};
         return bsn_cell_separate(in, w, NULL, 1);
       },
       {1, 1}, {0, 0}},
      {"another cell's sediment",
       [](Bsn_cell *in) {
         // Built with thickness 1 and uncompacted thickness 2, the same ratio of 1/2 as the cell
         // it is removed from; otherwise the mass and compaction checks below would not hold.
         Bsn_cell *rm = cell({0.25, 0.75}, 1, 2);
         rm->age = in->age;  // what is removed is sediment of this cell
         rm->facies = in->facies;
         // This call returns the cell that was reduced, so the lambda has to return rm itself as
         // the part taken.
         bsn_cell_separate_cell(in, rm);
         return rm;
       },
       {0.75, 0.25}, {0.25, 0.75}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Bsn_cell *in = cell({0.5, 0.5}, 2, 4);
    in->age = 3;
    in->facies = BSN_FACIES_WAVES;
    const std::vector<double> before = amounts({in});
    // Mass can be compared across the split because both parts keep the original compaction, and
    // so the same density per type.
    const double mass = bsn_cell_mass(in);
    Bsn_cell *out = k.split(in);
    ASSERT_NE(out, nullptr);
    expect_amounts(amounts({in}), k.kept);
    expect_amounts(amounts({out}), k.taken);
    expect_amounts(amounts({in, out}), before);
    EXPECT_NEAR(bsn_cell_mass(in) + bsn_cell_mass(out), mass, 1e-9);
    for (const Bsn_cell *c : {in, out}) {
      EXPECT_TRUE(bsn_cell_is_valid(c));
      EXPECT_EQ(bsn_cell_is_empty(c), c->t < 1e-12);
      // The ratio is checked only where there is sediment; an empty cell has none to keep.
      if (!bsn_cell_is_empty(c)) {
        EXPECT_DOUBLE_EQ(c->t_0, 2 * c->t);  // the compaction is kept
      }
    }
    // Age and facies describe sediment, so they are compared only if some was taken.
    if (!bsn_cell_is_empty(out)) {
      EXPECT_EQ(out->age, 3);
      EXPECT_EQ(out->facies, BSN_FACIES_WAVES);
    }
    bsn_cell_destroy(out);
    bsn_cell_destroy(in);
  }
}

TEST_F(Cell, SplitsReuseAGivenCellAndGiveNothingOfAnEmptyOne) {
  const double all[] = {1, 1}, a[] = {5, 0.25};
  Bsn_cell *in = cell({0.5, 0.5}, 2);
  Bsn_cell *old = bsn_cell_dup(in);
  // The old content, 7 m of sand, must be overwritten and not mixed with what is taken, as the
  // comparison with old shows.
  Bsn_cell *out = cell({1, 0}, 7);
  EXPECT_EQ(bsn_cell_separate_fraction(in, all, out), out);
  EXPECT_TRUE(bsn_cell_is_clear(in));
  EXPECT_TRUE(bsn_cell_is_same(out, old));
  // An empty cell gives a copy of itself, or a clear cell.
  in->age = 4;
  Bsn_cell *again = bsn_cell_separate_fraction(in, all, NULL);
  EXPECT_TRUE(bsn_cell_is_clear(again));
  Bsn_cell *none = bsn_cell_separate_amount(in, a, NULL);
  EXPECT_TRUE(bsn_cell_is_clear(none));
  // The emptied cell was given age 4, yet the result has age 0: taking amounts from it yields a
  // clear cell, not a copy.
  EXPECT_EQ(none->age, 0);
  // A negative thickness to take fails its requirement and takes nothing.
  Bsn_cell *four = cell({0.5, 0.5}, 4);
  const double w[] = {1, 3};
  ::testing::internal::CaptureStderr();
  // bsn_cell_separate reports a negative thickness, but still returns a clear cell that the caller
  // has to destroy.
  Bsn_cell *neg = bsn_cell_separate(four, w, NULL, -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("t >= 0")));
  EXPECT_TRUE(bsn_cell_is_clear(neg));
  EXPECT_DOUBLE_EQ(four->t, 4);
  for (Bsn_cell *c : {in, old, out, again, none, four, neg}) bsn_cell_destroy(c);
}

// ---- Moving -------------------------------------------------------------------

TEST_F(Cell, MovesConserveEveryTypesThickness) {
  struct Case {
    const char *what;
    std::function<Bsn_cell *(Bsn_cell *, Bsn_cell *)> move;
    // Expected thickness per type after the move. The source starts with 1 m of sand and 3 m of
    // silt, the destination with 1 m of sand.
    std::vector<double> src_amounts, dest_amounts;
  } cases[] = {
      {"thickness",
       [](Bsn_cell *s, Bsn_cell *d) { return bsn_cell_move_thickness(s, d, 1); },
       {0.75, 2.25},
       {1.25, 0.75}},
      {"nothing",
       [](Bsn_cell *s, Bsn_cell *d) { return bsn_cell_move_thickness(s, d, -1); },
       {1, 3},
       {1, 0}},
      {"fraction",
       [](Bsn_cell *s, Bsn_cell *d) {
         // All of the 1 m of sand and half of the 3 m of silt move, which leaves {0, 1.5} and
         // gives the destination {1 + 1, 1.5}.
         const double f[] = {1, 0.5};
         return bsn_cell_move_fraction(s, d, f);
       },
       {0, 1.5},
       {2, 1.5}},
      {"fraction of the top",
       [](Bsn_cell *s, Bsn_cell *d) {
         // The fractions apply only to the top 2 m, which hold 0.5 m of sand and 1.5 m of silt.
         // Half of that silt, 0.75 m, moves and the rest of the top stays with the source.
         const double f[] = {0, 0.5};
         return bsn_cell_move(s, d, f, 2);
       },
       {1, 2.25},
       {1, 0.75}},
  };
  for (const Case &k : cases) {
    Bsn_cell *src = cell({0.25, 0.75}, 4);
    Bsn_cell *dest = cell({1, 0}, 1);
    const std::vector<double> before = amounts({src, dest});
    // Both cells are uncompacted, so the total mass must survive the mixing that ends each move.
    const double mass = bsn_cell_mass(src) + bsn_cell_mass(dest);
    EXPECT_EQ(k.move(src, dest), dest) << k.what;
    EXPECT_NEAR(bsn_cell_mass(src) + bsn_cell_mass(dest), mass, 1e-9) << k.what;
    expect_amounts(amounts({src}), k.src_amounts);
    expect_amounts(amounts({dest}), k.dest_amounts);
    expect_amounts(amounts({src, dest}), before);
    EXPECT_TRUE(bsn_cell_is_valid(src)) << k.what;
    EXPECT_TRUE(bsn_cell_is_valid(dest)) << k.what;
    bsn_cell_destroy(dest);
    bsn_cell_destroy(src);
  }
}

TEST_F(Cell, MovesBetweenIncompatibleCellsAreRefused) {
  Bsn_cell *src = cell({0.25, 0.75}, 4);
  Bsn_cell *three = bsn_cell_new(3);
  // Three entries, enough for the larger of the two cells.
  const double f[] = {1, 1, 1};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cell_move_thickness(src, three, 1), three);
  EXPECT_EQ(bsn_cell_move_fraction(src, three, f), three);
  EXPECT_EQ(bsn_cell_move(src, three, f, 1), three);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr(requirement("bsn_cell_is_compatible(src, dest)")));
  // The full 4 m shows that the refusal comes before anything is split off the source.
  EXPECT_EQ(src->t, 4);
  EXPECT_EQ(three->t, 0);
  bsn_cell_destroy(three);
  bsn_cell_destroy(src);
}

// ---- Lists and arrays -----------------------------------------------------------

TEST_F(Cell, ListsAreNullTerminated) {
  // Takes the length first and the type count second. One more slot than the length holds the
  // terminating NULL.
  Bsn_cell **list = bsn_cell_list_new(3, 2);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(list[i], nullptr);
    EXPECT_EQ(list[i]->n, 2);
  }
  EXPECT_EQ(list[3], nullptr);
  bsn_cell_clear_vector(list, 0, 2);
  EXPECT_EQ(bsn_cell_list_destroy(list), nullptr);

  // Cells of zero types are NULL, so the list has NULL in its ordinary slots too and looks empty
  // to code that stops at the first NULL.
  Bsn_cell **holes = bsn_cell_list_new(2, 0);
  EXPECT_EQ(holes[0], nullptr);
  EXPECT_EQ(holes[1], nullptr);
  ::testing::internal::CaptureStderr();
  // The range is given by index, so the NULL slots are visited and fail the requirement on the
  // cell.
  bsn_cell_clear_vector(holes, 0, 1);
  EXPECT_EQ(bsn_cell_list_new(0, 2), nullptr);
  EXPECT_EQ(bsn_cell_list_destroy(NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("c")));
  EXPECT_THAT(err, HasSubstr(requirement("len > 0")));
  EXPECT_THAT(err, HasSubstr(requirement("c_list")));
  bsn_cell_list_destroy(holes);
  EXPECT_EQ(bsn_cell_array_free(NULL), nullptr);
}

TEST_F(Cell, ClearVectorClearsTheInclusiveRange) {
  Bsn_cell **list = bsn_cell_list_new(4, 2);
  for (int i = 0; i < 4; ++i) bsn_cell_add_equal_amounts(list[i], 1);
  // Both ends are included: indexes 1 and 2 are cleared and the neighbours at 0 and 3 keep their
  // thickness.
  bsn_cell_clear_vector(list, 1, 2);
  EXPECT_EQ(list[0]->t, 1);
  EXPECT_TRUE(bsn_cell_is_clear(list[1]));
  EXPECT_TRUE(bsn_cell_is_clear(list[2]));
  EXPECT_EQ(list[3]->t, 1);
  bsn_cell_clear_vector(list, 3, 2);  // nothing
  EXPECT_EQ(list[3]->t, 1);
  bsn_cell_list_destroy(list);
}

TEST_F(Cell, DeleteEmptyKeepsTheOthersInOrder) {
  // Five zeroed slots for four cells, so that the last one is the NULL terminator the array
  // functions rely on.
  Bsn_cell **cells = g_new0(Bsn_cell *, 5);
  cells[0] = bsn_cell_new_env();
  cells[1] = cell({1, 0}, 1);
  cells[2] = bsn_cell_new_env();
  cells[3] = cell({0, 1}, 2);
  // The result replaces the old pointer. The cells of thickness 1 and 2 move forward from slots 1
  // and 3 to slots 0 and 1, with the terminator right after them.
  cells = bsn_cell_array_delete_empty(cells);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells[0]->t, 1);
  EXPECT_EQ(cells[1]->t, 2);
  EXPECT_EQ(cells[2], nullptr);
  bsn_cell_array_free(cells);

  Bsn_cell **all_empty = bsn_cell_list_new(3, 2);
  // When no cell is left the result is NULL and not an array with only a terminator, so callers
  // must allow for NULL before indexing it.
  EXPECT_EQ(bsn_cell_array_delete_empty(all_empty), nullptr);
  EXPECT_EQ(bsn_cell_array_delete_empty(NULL), nullptr);
}

}  // namespace
