/*
 * Checks a column of sediment cells stacked from a base height: how it grows, takes deposits,
 * loses material, is sampled, searched, averaged, rearranged and watched for changes. Most tests
 * build a small column over a two-type sediment, run an operation, and compare bin thicknesses and
 * the amount of each grain type with values worked out by hand. After an operation that changes
 * cells, a shared check of the storage rules usually follows, since later calls rely on the clear
 * cell kept above the top. Refused input is tested by capturing stderr and looking for the failed
 * condition, then confirming that the column is as before. Owning handles free columns, cells,
 * properties and arrays at the end of a scope, so ownership has to be given up explicitly where a
 * column takes a cell by pointer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "sediment_test.h"
#include "utl_guard.h"

namespace {

using sediment_test::default_types;
using ::testing::HasSubstr;

// The closing parenthesis and newline are part of the text, so a search for the condition "c" does
// not match a message about "col". ProfilesOfNoColumn relies on this to tell two parameter names
// apart.
std::string requirement(const char *text) {
  return std::string("requirement failed : (") + text + ")\n";
}

using Col = Utl_owned<Bsn_column, bsn_column_destroy>;
using Cell = Utl_owned<Bsn_cell, bsn_cell_destroy>;
using Property = Utl_owned<Bsn_property, bsn_property_destroy>;
using Array = Utl_owned<double, g_free>;

// Columns over a sediment of two types: a 200-micrometre sand (type 0) and
// a 10-micrometre silt (type 1).
class Column : public sediment_test::EnvSediment {
 protected:
  // Entries 0 and 3 of the default list become types 0 and 1 here, so each fraction vector in
  // these tests has two entries, sand first.
  std::vector<Bsn_type> types() const override { return {default_types()[0], default_types()[3]}; }

  // A cell of thickness t, sand fraction `sand`, and age.
  static Cell layer(double t, double sand, double age = 0) {
    // The silt fraction is whatever the sand leaves, so the two sum to 1. In calls such as
    // layer(1, 1).get() the handle lives to the end of the full expression, which suits functions
    // that copy the cell but not those that keep its pointer.
    Cell c(cell({sand, 1 - sand}, t));
    c->age = age;
    return c;
  }

  // A column on base z made of these cells stacked as they are, bottom
  // first: {thickness, sand fraction, age}.
  struct Layer {
    // The order matters because the tests fill this struct by position: {0.5, 0, 2} is half a
    // metre of pure silt of age 2.
    double t, sand, age;
  };
  // Cells are stacked rather than added, because adding would refill bins of height dz: two cells
  // of 0.5 m stay two cells here, where a deposit would merge them into one bin of 1 m.
  static Col stacked(std::initializer_list<Layer> layers, double z = 0) {
    Col col(bsn_column_new(1));
    col->z = z;
    for (const Layer &l : layers) bsn_column_stack_cell(col.get(), layer(l.t, l.sand, l.age).get());
    return col;
  }
};

// Thickness of each grain type in the used cells: what every deposit,
// removal and rearrangement must conserve.
std::vector<double> amounts(const Bsn_column *col) {
  // The two entries match the two types of the fixture; a sediment of more types needs this size
  // and the loop bound raised together.
  std::vector<double> a(2, 0.);
  for (gint64 i = 0; i < col->len; ++i)
    for (size_t k = 0; k < 2; ++k) a[k] += col->cell[i]->f[k] * col->cell[i]->t;
  return a;
}

std::vector<double> amounts(const Bsn_cell *c) { return {c->f[0] * c->t, c->f[1] * c->t}; }

// The first vector is taken by value and used as the result, so the caller's copy stays as it was.
// The second must be at least as long.
std::vector<double> sum(std::vector<double> a, const std::vector<double> &b) {
  for (size_t k = 0; k < a.size(); ++k) a[k] += b[k];
  return a;
}

// A size mismatch returns from this helper before the loop could read past the shorter vector, but
// the calling test runs on. The tolerance of 1e-12 allows for rounding when cells are split and
// mixed.
void expect_amounts(const std::vector<double> &got, const std::vector<double> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-12) << "type " << k;
}

// The storage invariants every operation keeps: room above the top, t the
// sum of the used cells, valid used cells, empty unused cells.
void expect_sound(const Bsn_column *col) {
  // Ends the helper before a null column is dereferenced; the calling test still goes on.
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->size, static_cast<gint64>(col->cell.size()));
  EXPECT_GE(col->len, 0);
  // Strictly less, so that cell[len] exists: an array of 16 holds at most 15 used cells.
  EXPECT_LT(col->len, col->size);
  double t = 0;
  for (gint64 i = 0; i < col->len; ++i) {
    EXPECT_TRUE(bsn_cell_is_valid(col->cell[i])) << "cell " << i;
    EXPECT_FALSE(bsn_cell_is_empty(col->cell[i])) << "cell " << i;
    t += col->cell[i]->t;
  }
  // The column carries t as a total of its own, updated by each operation, so it may differ from a
  // fresh sum by rounding.
  EXPECT_NEAR(col->t, t, 1e-12);
  // Cells above the top are allocated but must be clear, or the next deposit would mix into
  // remains of removed material.
  for (gint64 i = col->len; i < col->size; ++i)
    EXPECT_TRUE(bsn_cell_is_clear(col->cell[i])) << "unused cell " << i;
}

std::vector<double> thicknesses(const Bsn_column *col) {
  std::vector<double> t;
  for (gint64 i = 0; i < col->len; ++i) t.push_back(col->cell[i]->t);
  return t;
}

void expect_thicknesses(const Bsn_column *col, const std::vector<double> &want) {
  const std::vector<double> got = thicknesses(col);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << "cell " << i;
}

// Copies a raw array into a vector so that whole profiles can be compared in one check. The
// pointer must lead to at least n values, so tests that may get a null array check for it first.
std::vector<double> values(const double *p, size_t n) { return std::vector<double>(p, p + n); }

// ---- Life cycle and storage -------------------------------------------------------

TEST_F(Column, AllocationGrowsInBlocksAndKeepsRoomAboveTheTop) {
  EXPECT_EQ(bsn_column_new(0), nullptr);
  // The size is the smallest multiple of 16 that is greater than n, which leaves a cell above the
  // top even when n are used: 15 gives 16, 16 gives 32 and 33 gives 48.
  struct {
    gint64 n, size;
  } cases[] = {{1, 16}, {15, 16}, {16, 32}, {20, 32}, {33, 48}};
  for (const auto &c : cases) {
    Col col(bsn_column_new(c.n));
    EXPECT_EQ(col->size, c.size) << c.n;
    EXPECT_EQ(col->len, 0);
    // The bin height starts at 1 m. Thicknesses expected in the later deposit tests, such as {1,
    // 1, 0.5} for 2.5 m, rest on this value.
    EXPECT_EQ(col->dz, 1.0);
    expect_sound(col.get());
  }

  Col col(bsn_column_new(1));
  bsn_column_resize(col.get(), 17);
  EXPECT_EQ(col->size, 32);
  Col full(bsn_column_new(1));
  bsn_column_resize(full.get(), 16);  // room for 16 means cell[16] must exist
  EXPECT_EQ(full->size, 32);

  // Filling every allocated bin but one leaves no room above the top; the
  // next bin grows the array.
  Col deep(bsn_column_new(1));
  Cell sand = layer(15, 1);
  bsn_column_add_cell(deep.get(), sand.get());
  EXPECT_EQ(deep->len, 15);
  EXPECT_EQ(deep->size, 16);
  bsn_column_add_cell(deep.get(), layer(1, 1).get());
  EXPECT_EQ(deep->len, 16);
  EXPECT_EQ(deep->size, 32);
  // The index equal to len is accepted and gives the clear cell above the top. The next one is
  // refused although the array has 32 cells, so the bound follows the used cells and not the
  // allocation.
  ASSERT_NE(bsn_column_nth_cell(deep.get(), 16), nullptr);
  EXPECT_TRUE(bsn_cell_is_clear(bsn_column_nth_cell(deep.get(), 16)));
  EXPECT_EQ(bsn_column_nth_cell(deep.get(), 17), nullptr);
  EXPECT_EQ(bsn_column_nth_cell(deep.get(), -1), nullptr);
  expect_sound(deep.get());

  // Asking for less room never touches the used cells.
  const std::vector<double> before = amounts(deep.get());
  bsn_column_resize(deep.get(), 2);
  EXPECT_EQ(deep->size, 32);
  EXPECT_EQ(deep->len, 16);
  expect_amounts(amounts(deep.get()), before);
  expect_sound(deep.get());
}

TEST(ColumnNoEnv, ColumnsNeedASediment) {
  // This is a plain TEST, so no fixture installs a sediment first. The expected text is a pattern
  // here, which is why its parentheses are escaped, unlike in the substring checks elsewhere.
  sediment_test::in_child([] { EXPECT_EQ(bsn_column_new(4), nullptr); },
                          "requirement failed : \\(bsn_sediment_env_is_set\\(\\)\\)");
}

TEST_F(Column, CopiesCarryScalarsAndCells) {
  Col src = stacked({{1, 1, 3}, {0.5, 0, 2}, {0.25, 0.5, 1}}, 7);
  src->x = 1;
  src->y = 2;
  src->age = 100;
  src->sea_level = 20;
  src->dz = 0.5;

  Col dup(bsn_column_dup(src.get()));
  EXPECT_TRUE(bsn_column_is_same(dup.get(), src.get()));
  // Equal contents in separate cells: if the copy shared a pointer, both columns would destroy the
  // same cell.
  EXPECT_NE(dup->cell[0], src->cell[0]);
  expect_sound(dup.get());

  // A deeper destination loses every cell it had above the copy.
  Col dest = stacked({{10, 1, 0}, {10, 1, 0}});
  bsn_column_add_cell(dest.get(), layer(30, 0).get());
  // The two stacked cells of 10 m are over-full, so 30 m of deposit opens 30 bins above them. With
  // 32 used cells dest is larger than the 16-cell array of src, and the copy must clear what lies
  // above the third cell.
  ASSERT_GT(dest->size, src->size);
  EXPECT_EQ(bsn_column_copy(dest.get(), src.get()), dest.get());
  EXPECT_TRUE(bsn_column_is_same(dest.get(), src.get()));
  expect_sound(dest.get());
  expect_amounts(amounts(dest.get()), amounts(src.get()));

  // Any scalar or any used cell tells columns apart.
  dup->cell[2]->age = 9;
  // An altered cell age leaves the scalars equal, so the comparison of data still holds while the
  // full comparison fails.
  EXPECT_TRUE(bsn_column_is_same_data(dup.get(), src.get()));
  EXPECT_FALSE(bsn_column_is_same(dup.get(), src.get()));
  dest->sea_level = 21;
  EXPECT_FALSE(bsn_column_is_same_data(dest.get(), src.get()));
  EXPECT_TRUE(bsn_column_is_same(src.get(), src.get()));
  EXPECT_FALSE(bsn_column_is_same(src.get(), NULL));
  Col empty_a(bsn_column_new(1)), empty_b(bsn_column_new(40));
  // Arrays of 16 and 48 cells compare equal when both are empty, so the allocated size is no part
  // of the comparison.
  EXPECT_TRUE(bsn_column_is_same(empty_a.get(), empty_b.get()));

  Col pub(bsn_column_new(1));
  bsn_column_copy_public_data(pub.get(), src.get());
  EXPECT_EQ(pub->z, 7);
  EXPECT_EQ(pub->dz, 0.5);
  EXPECT_EQ(pub->x, 1);
  EXPECT_EQ(pub->y, 2);
  EXPECT_EQ(pub->age, 100);
  EXPECT_EQ(pub->sea_level, 20);
  // Thickness and cell count are left out of the public data. Without the cells to back them,
  // copying these two would break the rule that t is the sum of the used cells.
  EXPECT_EQ(pub->t, 0);
  EXPECT_EQ(pub->len, 0);

  Col twin(bsn_column_new(1));
  EXPECT_EQ(bsn_column_copy_data(twin.get(), src.get()), twin.get());
  EXPECT_TRUE(bsn_column_is_same_data(twin.get(), src.get()));
  // The scalars were copied without the cells behind them, so twin is cleared before its storage
  // is checked. Clearing zeroes t and len and keeps the base height.
  bsn_column_clear(twin.get());
  EXPECT_EQ(twin->t, 0);
  EXPECT_EQ(twin->len, 0);
  EXPECT_EQ(twin->z, 7);
  expect_sound(twin.get());
}

TEST_F(Column, ScalarsCopiedOnlyBetweenEqualAllocations) {
  Col src = stacked({{1, 1, 0}, {1, 1, 0}});
  Col small(bsn_column_new(1));
  Col big(bsn_column_new(40));
  src->z = 3;
  ::testing::internal::CaptureStderr();
  // The arrays hold 48 and 16 cells, so the scalars are refused as a whole: z stays 0 although src
  // has 3.
  EXPECT_EQ(bsn_column_copy_data(big.get(), src.get()), big.get());
  EXPECT_EQ(bsn_column_copy_data(small.get(), NULL), small.get());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("dest->size == src->size")));
  EXPECT_THAT(err, HasSubstr(requirement("src")));
  EXPECT_EQ(big->size, 48);
  EXPECT_EQ(big->len, 0);
  EXPECT_EQ(big->z, 0);
  expect_sound(big.get());
}

TEST_F(Column, AccessorsAndSetters) {
  Col col = stacked({{1, 1, 0}, {0.5, 0, 0}}, 4);
  EXPECT_EQ(bsn_column_len(col.get()), 2);
  EXPECT_EQ(bsn_column_top_index(col.get()), 1);
  // This gives the 2 used cells, not the 16 allocated ones that the size field counts.
  EXPECT_EQ(bsn_get_column_size(col.get()), 2);
  EXPECT_EQ(bsn_column_top_cell(col.get()), col->cell[1]);
  EXPECT_EQ(bsn_column_base_height(col.get()), 4);
  EXPECT_EQ(bsn_column_top_height(col.get()), 5.5);
  EXPECT_EQ(bsn_column_thickness(col.get()), 1.5);
  EXPECT_TRUE(bsn_column_size_is(col.get(), 1.5));
  EXPECT_TRUE(bsn_column_top_height_is(col.get(), 5.5));
  EXPECT_TRUE(bsn_column_base_height_is(col.get(), 4));
  EXPECT_TRUE(bsn_column_is_below(col.get(), 5.6));
  EXPECT_TRUE(bsn_column_is_above(col.get(), 5.4));
  // The comparison is strict: a column whose top is at 5.5 is not above 5.5.
  EXPECT_FALSE(bsn_column_is_above(col.get(), 5.5));
  // Three nested index ranges are told apart here for 2 used cells out of 16. Reading goes up to
  // index 1, setting also allows index 2, the clear cell above the top, and a valid index is any
  // up to 15.
  EXPECT_TRUE(bsn_column_is_get_index(col.get(), 1));
  EXPECT_FALSE(bsn_column_is_get_index(col.get(), 2));
  EXPECT_TRUE(bsn_column_is_set_index(col.get(), 2));
  EXPECT_FALSE(bsn_column_is_set_index(col.get(), 3));
  EXPECT_TRUE(bsn_column_is_valid_index(col.get(), 15));
  EXPECT_FALSE(bsn_column_is_valid_index(col.get(), 16));

  Array f(bsn_column_cell_fraction(col.get(), 1));
  EXPECT_EQ(values(f.get(), 2), (std::vector<double>{0, 1}));

  bsn_column_set_x_position(col.get(), 10);
  bsn_column_set_y_position(col.get(), 20);
  bsn_column_set_age(col.get(), 30);
  bsn_column_set_sea_level(col.get(), 40);
  bsn_column_set_base_height(col.get(), 50);
  bsn_column_set_z_res(col.get(), 0.25);
  EXPECT_EQ(bsn_column_position(col.get()), 10);
  EXPECT_EQ(bsn_column_x_position(col.get()), 10);
  EXPECT_EQ(bsn_column_y_position(col.get()), 20);
  EXPECT_EQ(bsn_column_age(col.get()), 30);
  EXPECT_EQ(bsn_column_sea_level(col.get()), 40);
  EXPECT_EQ(bsn_column_cell_height(col.get()), 0.25);
  EXPECT_EQ(bsn_column_z_res(col.get()), 0.25);
  EXPECT_EQ(bsn_column_adjust_base_height(col.get(), -5), 45);
  bsn_column_set_position(col.get(), 11);
  EXPECT_EQ(col->x, 11);
  bsn_column_set_thickness(col.get(), 9);
  EXPECT_EQ(col->t, 9);

  // NULL columns: neutral values, and messages where a column is required.
  EXPECT_EQ(bsn_column_len(NULL), 0);
  EXPECT_EQ(bsn_column_top_index(NULL), -1);
  EXPECT_EQ(bsn_column_top_cell(NULL), nullptr);
  EXPECT_TRUE(bsn_column_is_empty(NULL));
  // The top of no column counts as height 0, which is why the next two checks find it not below 0
  // but below 0.1.
  EXPECT_EQ(bsn_column_top_height(NULL), 0);
  EXPECT_FALSE(bsn_column_is_below(NULL, 0));
  EXPECT_TRUE(bsn_column_is_below(NULL, 0.1));
  EXPECT_EQ(bsn_column_nth_cell(NULL, 0), nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_age(NULL), 0);
  EXPECT_EQ(bsn_column_cell_fraction(col.get(), 16), nullptr);
  EXPECT_EQ(bsn_column_resize_cell(NULL, 0, 1), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("col")));
  EXPECT_THAT(err, HasSubstr(requirement("bsn_column_is_valid_index(col, i)")));
  // Messages show the condition as the checking function spells it, so the parameter name in it
  // differs between functions: col for some, s for this one.
  EXPECT_THAT(err, HasSubstr(requirement("s")));
}

TEST_F(Column, BinHeightMustBePositiveAndFinite) {
  Col col(bsn_column_new(1));
  // Zero, a negative value and 1e-13 fail the lower bound, and NaN fails since comparisons with it
  // are false. Infinity would pass that bound, so it has to be refused separately, though the same
  // message is expected.
  for (double dz : {0., -1., 1e-13, std::nan(""), HUGE_VAL}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsn_column_set_z_res(col.get(), dz), col.get());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("dz > 1e-12")))
        << dz;
    EXPECT_EQ(col->dz, 1.0) << dz;
  }
  // A bin height written past the setter stops the deposit, not the program.
  col->dz = 0;
  ::testing::internal::CaptureStderr();
  // Without a usable bin height no number of bins could hold the deposit, so the call returns 0
  // and leaves the column empty.
  EXPECT_EQ(bsn_column_add_cell(col.get(), layer(1, 1).get()), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("dz > 1e-12")));
  EXPECT_EQ(col->len, 0);
}

TEST_F(Column, OneCellResizedOrCompactedKeepsTheTotal) {
  Col col = stacked({{1, 1, 0}, {0.5, 0, 0}});
  // Resizing sets the deposited thickness t_0 along with t, and the total follows: 1.5 - 1 + 0.4 =
  // 0.9.
  bsn_column_resize_cell(col.get(), 0, 0.4);
  EXPECT_NEAR(col->t, 0.9, 1e-15);
  EXPECT_EQ(col->cell[0]->t_0, 0.4);
  // Compacting changes t alone. The cell goes from 0.5 to 0.25 m, the total from 0.9 to 0.65, and
  // t_0 stays 0.5 as the record of what was laid down.
  bsn_column_compact_cell(col.get(), 1, 0.25);
  EXPECT_NEAR(col->t, 0.65, 1e-15);
  EXPECT_EQ(col->cell[1]->t_0, 0.5);
  bsn_column_resize_cell(col.get(), 2, 5);  // above the top: nothing
  bsn_column_compact_cell(col.get(), -1, 5);
  EXPECT_NEAR(col->t, 0.65, 1e-15);
  // Index 2 is the clear cell above the top. Giving it a thickness would put material in the array
  // that neither len nor t counts.
  EXPECT_EQ(col->cell[2]->t, 0);
}

// ---- Deposition ------------------------------------------------------------------------

TEST_F(Column, DepositFillsBinsFromTheBottom) {
  Col col(bsn_column_new(1));
  Cell c = layer(2.5, 0.4, 7);
  c->pressure = 3;
  c->facies = 0x02;
  // Kept to show that the deposit splits a copy: taking the bins out of the caller's cell itself
  // would change its thickness.
  const Cell before(bsn_cell_dup(c.get()));
  EXPECT_EQ(bsn_column_add_cell(col.get(), c.get()), 2.5);
  expect_thicknesses(col.get(), {1, 1, 0.5});
  EXPECT_EQ(col->len, 3);
  EXPECT_EQ(col->t, 2.5);
  EXPECT_EQ(col->z, 0);
  for (gint64 i = 0; i < 3; ++i) {
    EXPECT_EQ(col->cell[i]->age, 7);
    EXPECT_EQ(col->cell[i]->facies, 0x02);
    EXPECT_NEAR(col->cell[i]->f[0], 0.4, 1e-15);
  }
  // The cell passed in is untouched, to the last bit.
  EXPECT_EQ(c->t, before->t);
  EXPECT_EQ(c->t_0, before->t_0);
  EXPECT_EQ(c->f, before->f);
  EXPECT_EQ(c->pressure, 3);
  expect_sound(col.get());

  // 0.3 m onto a top bin of 0.8 m: the bin fills to 1 m, a new bin gets
  // 0.1 m, and the mixed bin takes the thickness-weighted mean.
  Col part(bsn_column_new(1));
  bsn_column_add_cell(part.get(), layer(0.8, 1, 10).get());
  bsn_column_add_cell(part.get(), layer(0.3, 0, 20).get());
  expect_thicknesses(part.get(), {1, 0.1});
  // The top bin has room for 0.2 of the 0.3 m, so its age becomes (0.8 * 10 + 0.2 * 20) / 1 = 12
  // and its sand fraction 0.8. The 0.1 m left over opens the next bin with its own age of 20.
  EXPECT_NEAR(part->cell[0]->age, 12, 1e-12);
  EXPECT_NEAR(part->cell[0]->f[0], 0.8, 1e-12);
  EXPECT_NEAR(part->cell[1]->age, 20, 1e-12);
  EXPECT_NEAR(part->cell[1]->f[1], 1, 1e-12);
  expect_sound(part.get());

  // Nothing for a cell thinner than 1e-12.
  EXPECT_EQ(bsn_column_add_cell(part.get(), layer(1e-13, 1).get()), 0);
  EXPECT_EQ(part->len, 2);

  // A sliver left over once a bin is full opens no empty bin.
  Col sliver(bsn_column_new(1));
  bsn_column_add_cell(sliver.get(), layer(0.7, 1).get());
  bsn_column_add_cell(sliver.get(), layer(0.3 + 5e-13, 1).get());
  // After 0.3 m has filled the bin, 5e-13 m is left, which is below the 1e-12 that counts as a
  // cell. A bin opened for it would count as empty and break the rule that used cells are not.
  EXPECT_EQ(sliver->len, 1);
  expect_sound(sliver.get());
}

TEST_F(Column, DepositsAcrossManyBinsConserveEveryType) {
  struct {
    double dz;
    // The deposits cover part bins, several bins at once and, at 1e-11 m, a layer just thick
    // enough not to be ignored.
    std::vector<double> deposits;
  } cases[] = {
      {0.25, {0.1, 1.1, 0.05, 2.0}},
      {1.0, {0.3, 0.3, 0.3, 0.3, 7.77}},
      {0.1, {3.33, 1e-11, 0.07}},
  };
  for (const auto &c : cases) {
    Col col(bsn_column_new(1));
    bsn_column_set_z_res(col.get(), c.dz);
    std::vector<double> want(2, 0.);
    double sand = 0.1;
    for (double t : c.deposits) {
      Cell cell = layer(t, sand);
      want = sum(want, amounts(cell.get()));
      EXPECT_EQ(bsn_column_add_cell(col.get(), cell.get()), t);
      // Each deposit has a different make-up, so an error in mixing shows in the amounts even when
      // the total thickness is right. The fraction runs 0.1, 0.3, 0.5, 0.7, 0.9 over the longest
      // list; a sixth deposit would push it above 1.
      sand += 0.2;
    }
    expect_amounts(amounts(col.get()), want);
    expect_sound(col.get());
    // Only the top bin is partly filled.
    for (gint64 i = 0; i + 1 < col->len; ++i) EXPECT_NEAR(col->cell[i]->t, c.dz, 1e-12);
  }
}

TEST_F(Column, StackedCellsStayWholeAndBinsOpenAboveThem) {
  Col col(bsn_column_new(1));
  // The stacked cell is thicker than the bin height of 1 m and is not split. The deposit that
  // follows finds no room in it and opens a bin above instead of mixing in.
  EXPECT_EQ(bsn_column_stack_cell(col.get(), layer(1.5, 1).get()), 1.5);
  EXPECT_EQ(col->len, 1);
  bsn_column_add_cell(col.get(), layer(0.3, 0).get());
  expect_thicknesses(col.get(), {1.5, 0.3});
  expect_sound(col.get());
}

TEST_F(Column, DepositFromAmountsOfEachType) {
  Col col(bsn_column_new(1));
  const double t[] = {0.3, 0.9};
  // The array gives metres of each type, not fractions: 0.3 of sand and 0.9 of silt make a deposit
  // of 1.2 m.
  EXPECT_NEAR(bsn_column_add_vec(col.get(), t), 1.2, 1e-15);
  expect_amounts(amounts(col.get()), {0.3, 0.9});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_add_vec(NULL, t), 0);
  EXPECT_EQ(bsn_column_add_vec(col.get(), NULL), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("c")));
  EXPECT_THAT(err, HasSubstr(requirement("t")));

  Col filled(bsn_column_new_filled(2.5, S_BSN_TYPE_SAND));
  EXPECT_EQ(filled->size, 16);
  expect_thicknesses(filled.get(), {1, 1, 0.5});
  EXPECT_EQ(filled->cell[0]->f, (std::vector<double>{1, 0}));
}

TEST_F(Column, DepositWithPressureLoadsTheCellsBelow) {
  Col col = stacked({{1, 1, 0}});
  col->sea_level = 10;
  col->cell[0]->pressure = 5;
  Cell c = layer(1.5, 0);
  const double load = bsn_cell_load(c.get());
  Cell rest(bsn_cell_dup(c.get()));
  bsn_cell_resize(rest.get(), 0.5);
  // The first bin laid down is later covered by the remaining 0.5 m, so the load of that part is
  // worked out on a resized copy and the cell to deposit stays whole.
  const double rest_load = bsn_cell_load(rest.get());
  const double water = 1030 * 9.81;

  bsn_column_add_cell_real(col.get(), c.get(), TRUE);
  expect_thicknesses(col.get(), {1, 1, 0.5});
  // The old cell is already 1 m thick, so the deposit makes a bin of 1 m and one of 0.5 m, and the
  // old cell bears all 1.5 m. Each new bin starts from the water above its own top, at heights 2
  // and 2.5 under a sea level of 10. The lower one then also bears the 0.5 m laid on it.
  EXPECT_DOUBLE_EQ(col->cell[0]->pressure, 5 + load);
  EXPECT_DOUBLE_EQ(col->cell[1]->pressure, rest_load + (10 - 2) * water);
  EXPECT_DOUBLE_EQ(col->cell[2]->pressure, (10 - 2.5) * water);

  // The plain forms leave pressures alone.
  bsn_column_add_cell_avg_pressure(col.get(), layer(0.5, 1).get());
  EXPECT_DOUBLE_EQ(col->cell[0]->pressure, 5 + load);

  // A stacked cell loads every used cell, itself included.
  Col two = stacked({{1, 1, 0}});
  two->cell[0]->pressure = 5;
  Cell on = layer(0.5, 0);
  on->pressure = 1;
  bsn_column_stack_cell_real(two.get(), on.get(), TRUE);
  EXPECT_DOUBLE_EQ(two->cell[0]->pressure, 5 + bsn_cell_load(on.get()));
  EXPECT_DOUBLE_EQ(two->cell[1]->pressure, 1 + bsn_cell_load(on.get()));
  // The load goes to the copy in the column, not to the caller's cell.
  EXPECT_EQ(on->pressure, 1);
}

// ---- Removal ----------------------------------------------------------------------------

TEST_F(Column, RemovalTakesFromTheTopAndErosionDigsBelowTheBase) {
  Col col(bsn_column_new(1));
  col->z = 5;
  bsn_column_add_cell(col.get(), layer(2.5, 1).get());
  bsn_column_remove_top(col.get(), 0.7);
  // The whole top bin of 0.5 m goes first and the other 0.2 m comes from the full bin below it.
  expect_thicknesses(col.get(), {1, 0.8});
  bsn_column_remove_top(col.get(), 0);
  bsn_column_remove_top(col.get(), -1);
  EXPECT_NEAR(col->t, 1.8, 1e-15);
  expect_sound(col.get());

  Col erode(bsn_column_dup(col.get()));
  // More is asked for than the 1.8 m present. Plain removal stops at the base and leaves it at 5.
  bsn_column_remove_top(col.get(), 3);
  EXPECT_EQ(col->len, 0);
  EXPECT_EQ(col->t, 0);
  EXPECT_EQ(col->z, 5);
  expect_sound(col.get());
  bsn_column_remove_top_erode(erode.get(), 3);
  EXPECT_EQ(erode->len, 0);
  // The eroding form carries the shortfall of 3 - 1.8 = 1.2 m into the base, from 5 down to 3.8.
  // On the now empty column the next metre comes from the base alone.
  EXPECT_NEAR(erode->z, 3.8, 1e-15);
  bsn_column_remove_top_erode(erode.get(), 1);
  EXPECT_NEAR(erode->z, 2.8, 1e-15);
  expect_sound(erode.get());
}

TEST_F(Column, TopCellFractionsAreClamped) {
  Col col = stacked({{1, 1, 0}, {0.5, 0, 0}});
  bsn_column_remove_top_cell(col.get(), 0.5);
  expect_thicknesses(col.get(), {1, 0.25});
  ::testing::internal::CaptureStderr();
  // The argument is a share of the top cell. A value of 1.5 is reported and treated as 1, so the
  // rest of the top cell goes but nothing of the one below; -1 is treated as 0.
  bsn_column_remove_top_cell(col.get(), 1.5);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("f <= 1")));
  expect_thicknesses(col.get(), {1});
  ::testing::internal::CaptureStderr();
  bsn_column_remove_top_cell(col.get(), -1);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("f >= 0")));
  expect_thicknesses(col.get(), {1});

  Cell dest = layer(0.2, 0.5, 4);
  Cell got(bsn_column_extract_top_cell(col.get(), NULL, 0.25));
  EXPECT_EQ(got->t, 0.25);
  EXPECT_EQ(got->f[0], 1);
  expect_thicknesses(col.get(), {0.75});
  bsn_column_extract_top_cell(col.get(), dest.get(), 1);
  // The destination held 0.2 m before the call, so 0.75 shows that its contents are replaced and
  // not added to.
  EXPECT_EQ(dest->t, 0.75);
  EXPECT_EQ(col->len, 0);
  // From an empty column nothing comes, and dest stays as it was.
  EXPECT_EQ(bsn_column_extract_top_cell(col.get(), dest.get(), 1), nullptr);
  EXPECT_EQ(dest->t, 0.75);
  expect_sound(col.get());
}

TEST_F(Column, ExtractionTakesAThicknessAcrossBins) {
  Col col(bsn_column_new(1));
  bsn_column_add_cell(col.get(), layer(1, 1, 1).get());
  bsn_column_add_cell(col.get(), layer(1.5, 0, 2).get());
  const std::vector<double> before = amounts(col.get());
  Cell got(bsn_column_extract_top(col.get(), 1.2, NULL));
  EXPECT_NEAR(got->t, 1.2, 1e-15);
  // The bins are 1, 1 and 0.5 m, the upper two pure silt. The extraction takes 0.5 m and then 0.7
  // m of the next bin, so no sand comes along and {1, 0.3} stays.
  expect_amounts(amounts(got.get()), {0, 1.2});
  expect_amounts(sum(amounts(col.get()), amounts(got.get())), before);
  expect_thicknesses(col.get(), {1, 0.3});
  EXPECT_EQ(col->z, 0);
  expect_sound(col.get());

  // Into a given cell, which is cleared first; t <= 0 gives it back empty.
  Cell into = layer(5, 0.5, 9);
  EXPECT_EQ(bsn_column_extract_top(col.get(), 0, into.get()), into.get());
  EXPECT_TRUE(bsn_cell_is_clear(into.get()));
  expect_thicknesses(col.get(), {1, 0.3});
}

TEST_F(Column, FillMakesUpWhatAnExhaustedColumnLacks) {
  Col col(bsn_column_new(1));
  bsn_column_add_cell(col.get(), layer(2, 1).get());
  Col same(bsn_column_dup(col.get()));
  Cell fill = layer(0, 0);
  fill->f = {0, 1};

  Cell got(bsn_column_extract_top_fill(col.get(), 3, fill.get(), NULL));
  // The column gives its 2 m of sand and the fill the missing metre of silt. The base drops by
  // that metre, so the top ends 3 m below where it was, just as if the column had been deep
  // enough.
  EXPECT_NEAR(got->t, 3, 1e-15);
  expect_amounts(amounts(got.get()), {2, 1});
  EXPECT_NEAR(col->z, -1, 1e-15);
  EXPECT_EQ(col->len, 0);
  EXPECT_NEAR(bsn_column_top_height(col.get()), 2 - 3, 1e-15);
  // The fill cell supplies a make-up on the way in and returns the thickness that was used of it.
  // The 0 it came with plays no part.
  EXPECT_NEAR(fill->t, 1, 1e-15);
  expect_sound(col.get());

  // No fill needed: the fill cell is left at the smallest normal thickness.
  Cell one(bsn_column_extract_top_fill(same.get(), 1, fill.get(), NULL));
  EXPECT_NEAR(one->t, 1, 1e-15);
  EXPECT_EQ(fill->t, DBL_MIN);
  EXPECT_EQ(same->z, 0);
}

TEST_F(Column, AFillWithoutGrainsIsNoFill) {
  Col col(bsn_column_new(1));
  bsn_column_add_cell(col.get(), layer(2, 1).get());
  Cell fill = layer(5, 0);
  fill->f = {0, 0};  // no grains

  // Nothing of it is mixed in, the base stays and nothing ends the program.
  Cell got(bsn_column_extract_top_fill(col.get(), 3, fill.get(), NULL));
  // Two of the three metres asked for come out. Fractions that sum to 0 cannot be mixed in, so the
  // base is not lowered for material that was not supplied.
  EXPECT_NEAR(got->t, 2, 1e-15);
  expect_amounts(amounts(got.get()), {2, 0});
  EXPECT_TRUE(bsn_cell_is_valid(got.get()));
  EXPECT_EQ(col->z, 0);
  EXPECT_EQ(col->len, 0);
  EXPECT_EQ(fill->t, DBL_MIN);
  expect_sound(col.get());
}

TEST_F(Column, SeparationMovesPartOfTheTopAndPutsTheRestBack) {
  Col col(bsn_column_new(1));
  bsn_column_add_cell(col.get(), layer(2.5, 0.5).get());
  const std::vector<double> before = amounts(col.get());
  const double f[] = {1, 0};
  Cell out(bsn_column_separate_top(col.get(), 1, f, NULL));
  // The array holds the share of each type to take. The top metre is half sand, so all of its sand
  // is 0.5 m; the 0.5 m of silt goes back and the column drops from 2.5 to 2 m.
  expect_amounts(amounts(out.get()), {0.5, 0});
  expect_amounts(sum(amounts(col.get()), amounts(out.get())), before);
  EXPECT_NEAR(col->t, 2, 1e-15);
  expect_sound(col.get());

  const double a[] = {0.25, 0.1};
  Cell taken(bsn_column_separate_top_amounts(col.get(), 1, a, NULL));
  // Here the array holds metres of each type. The silt put back before filled the second bin to
  // 0.25 m of sand and 0.75 of silt, so this request takes the last sand of the top metre and 0.1
  // of silt, leaving 2 - 0.35 = 1.65.
  expect_amounts(amounts(taken.get()), {0.25, 0.1});
  EXPECT_NEAR(col->t, 1.65, 1e-12);
  expect_sound(col.get());

  // Digging: 1 m of sand asked for 2 m takes 1 m of silt fill; half of each
  // leaves, half goes back on the lowered base.
  Col one(bsn_column_new(1));
  bsn_column_add_cell(one.get(), layer(1, 1).get());
  Cell fill = layer(0, 0);
  fill->f = {0, 1};
  const double half[] = {0.5, 0.5};
  Cell moved(bsn_column_separate_top_amounts_fill(one.get(), 2, half, fill.get(), NULL));
  expect_amounts(amounts(moved.get()), {0.5, 0.5});
  // The 2 m taken are 1 of sand and 1 of fill. Half a metre of each leaves, and the rest is laid
  // on a base lowered by the metre of fill used.
  expect_amounts(amounts(one.get()), {0.5, 0.5});
  EXPECT_NEAR(one->z, -1, 1e-15);
  EXPECT_NEAR(fill->t, 1, 1e-15);
  expect_sound(one.get());
}

// ---- Sampling the top -------------------------------------------------------------------

TEST_F(Column, TopSamplesWithoutChangingTheColumn) {
  Col col = stacked({{1, 1, 3}, {1, 0, 2}, {0.5, 0.5, 1}});
  Col before(bsn_column_dup(col.get()));

  Cell mix(bsn_column_top(col.get(), 1.2, NULL));
  EXPECT_NEAR(mix->t, 1.2, 1e-15);
  EXPECT_NEAR(mix->age, (0.5 * 1 + 0.7 * 2) / 1.2, 1e-14);
  // The top 0.5 m gives 0.25 of each type and 0.7 m of the pure silt below completes the 1.2 m, so
  // silt amounts to 0.95.
  expect_amounts(amounts(mix.get()), {0.25, 0.95});
  EXPECT_NEAR(bsn_column_top_age(col.get(), 1.2), mix->age, 1e-15);
  EXPECT_DOUBLE_EQ(bsn_column_top_rho(col.get(), 1.2), bsn_cell_density(mix.get()));

  // More than the column holds gives the whole column.
  Cell all(bsn_column_top(col.get(), 10, NULL));
  EXPECT_NEAR(all->t, 2.5, 1e-15);
  expect_amounts(amounts(all.get()), amounts(col.get()));
  // The handle gives up its cell because the call returns that same cell, which the new handle
  // then owns. Too thin a sample clears it.
  Cell none(bsn_column_top(col.get(), 1e-13, layer(1, 1).release()));
  EXPECT_TRUE(bsn_cell_is_clear(none.get()));

  // The column's cells keep every bit, uncompacted thickness included.
  for (gint64 i = 0; i < col->len; ++i) {
    EXPECT_EQ(col->cell[i]->t, before->cell[i]->t);
    EXPECT_EQ(col->cell[i]->t_0, before->cell[i]->t_0);
  }
  EXPECT_TRUE(bsn_column_is_same(col.get(), before.get()));
  EXPECT_EQ(bsn_column_top(NULL, 1, NULL), nullptr);
}

TEST_F(Column, TopPropertiesGetTheArgumentOfTheirKind) {
  Col col = stacked({{1, 1, 3}, {1, 0, 2}, {0.5, 0.5, 1}});
  col->age = 50;
  Cell mix(bsn_column_top(col.get(), 0.8, NULL));

  Property age(bsn_property_new("age"));
  EXPECT_NEAR(bsn_column_top_property_0(age.get(), col.get(), 0.8), mix->age, 1e-15);
  EXPECT_NEAR(bsn_column_top_property(age.get(), col.get(), 0.8), mix->age, 1e-15);

  Property shear(bsn_property_new("shear_strength"));
  // With nothing above the sample, the load for a strength is that of the sample itself.
  EXPECT_DOUBLE_EQ(bsn_column_top_property(shear.get(), col.get(), 0.8),
                   bsn_cell_shear_strength(mix.get(), bsn_cell_load(mix.get())));

  // Shortly after the mix was laid down, while it still consolidates.
  col->age = mix->age + 1e-6;
  Property rate(bsn_property_new("consolidation_rate"));
  const double by_age = bsn_cell_consolidation_rate(mix.get(), col->age);
  // Were the rate 0, the last check below could pass or fail without saying which argument was
  // used. It needs a positive rate to show that the column's age was passed and not a load.
  EXPECT_GT(by_age, 0);
  EXPECT_DOUBLE_EQ(bsn_column_top_property(rate.get(), col.get(), 0.8), by_age);
  EXPECT_NE(by_age, bsn_cell_consolidation_rate(mix.get(), bsn_cell_load(mix.get())));

  // A grain-type index is nothing a column can give: no type is read.
  Property fraction(bsn_property_new("fraction"));
  ::testing::internal::CaptureStderr();
  // This property needs a grain type to be named. With none to give, the call reports the failure
  // and returns 0.
  EXPECT_EQ(bsn_column_top_property(fraction.get(), col.get(), 0.8), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed"));

  EXPECT_EQ(bsn_column_top_property(NULL, col.get(), 1), 0);
  EXPECT_EQ(bsn_column_top_property(age.get(), NULL, 1), 0);
}

// ---- Searching bins ------------------------------------------------------------------------

TEST_F(Column, BinAtAHeight) {
  Col col = stacked({{1, 1, 0}, {1, 1, 0}, {0.5, 1, 0}}, 10);
  // A height on a boundary belongs to the bin below it, so 11 is in bin 0 and 12 in bin 1. At or
  // below the base the index is -1, and above the top it is the top bin. The bin count runs from
  // the bin found up to the top, 3 - 1 = 2 for 11.2, and is all 3 when the index is -1.
  struct {
    double z;
    gint64 index, nbins;
  } cases[] = {
      {9, -1, 3},   {10, -1, 3}, {10.3, 0, 3}, {11, 0, 3},   {11.2, 1, 2},
      {11.5, 1, 2}, {12, 1, 2},  {12.1, 2, 1}, {12.5, 2, 1}, {20, 2, 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(bsn_column_index_at(col.get(), c.z), c.index) << c.z;
    // This search takes the height above the base, so the base of 10 is subtracted and the same
    // indices are expected.
    EXPECT_EQ(bsn_column_index_thickness(col.get(), c.z - 10), c.index) << c.z;
    EXPECT_EQ(bsn_column_top_nbins(col.get(), c.z), c.nbins) << c.z;
  }
  Col empty(bsn_column_new(1));
  EXPECT_EQ(bsn_column_top_nbins(empty.get(), 1), 0);
  EXPECT_EQ(bsn_column_index_at(empty.get(), -1), -1);
  EXPECT_EQ(bsn_column_index_at(NULL, 0), -1);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_top_nbins(NULL, 0), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("s")));
}

TEST_F(Column, CellsByDepthAndAge) {
  Col col = stacked({{1, 1, 5}, {1, 1, 1}, {1, 1, 3}, {0.5, 1, 2}});
  // Depth runs down from the top, through 0.5 m and then three bins of 1 m. A depth on a boundary
  // belongs to the bin below, so 0.5 gives bin 2, and the full depth of 3.5 is already past the
  // base and gives -1. Negative depths count as the top.
  struct {
    double d;
    gint64 index;
  } depths[] = {{-1, 3}, {0, 3}, {0.4, 3}, {0.5, 2}, {1.6, 1}, {3, 0}, {3.5, -1}, {9, -1}};
  for (const auto &c : depths) EXPECT_EQ(bsn_column_index_depth(col.get(), c.d), c.index) << c.d;

  EXPECT_EQ(bsn_column_thickness_index(col.get(), -1), 0);
  // The thickness includes the named cell: cells 0 and 1 make 2 m. An index below 0 gives 0 and
  // one past the top gives the whole column.
  EXPECT_EQ(bsn_column_thickness_index(col.get(), 1), 2);
  EXPECT_EQ(bsn_column_thickness_index(col.get(), 9), 3.5);

  // Read from the top, cells older in number than the given age are counted until the first that
  // is not. For 1.5 the ages 2 and 3 are passed, 0.5 + 1 m, and the search ends at age 1. The cell
  // of age 5 below it is not counted, since ages here are not in order.
  EXPECT_EQ(bsn_column_depth_age(col.get(), 1.5), 1.5);
  EXPECT_EQ(bsn_column_depth_age(col.get(), 0), 3.5);
  EXPECT_EQ(bsn_column_depth_age(col.get(), 2), 0);
  EXPECT_EQ(bsn_column_index_depth(NULL, 0), -1);
}

// ---- Loads and profiles -------------------------------------------------------------------

class ColumnProfile : public Column {
 protected:
  void SetUp() override {
    // The base fixture sets up the sediment first, because cells cannot be made without one.
    Column::SetUp();
    col = stacked({{1, 1, 3}, {0.5, 0, 2}, {0.25, 0.5, 1}});
    for (gint64 i = 0; i < 3; ++i) {
      col->cell[i]->pressure = 100. * (i + 1);
      // Both loads are kept because the functions differ in which they use: the profiles from
      // bsn_column_load sum the sediment load, while bsn_column_load_at sums the bulk load.
      load[i] = bsn_cell_sediment_load(col->cell[i]);
      bulk[i] = bsn_cell_load(col->cell[i]);
    }
  }
  void TearDown() override {
    // The column is destroyed before the base fixture is torn down. Left to the member's
    // destructor, it would go after that.
    col.reset();
    Column::TearDown();
  }
  Col col;
  double load[3];  // sediment load of each cell
  double bulk[3];  // bulk load of each cell
};

TEST_F(ColumnProfile, LoadsAreSummedFromTheTop) {
  // The summation order is part of the result, down to the last bit.
  const double at_2 = 0. + load[2];
  const double at_1 = at_2 + load[1];
  const double at_0 = at_1 + load[0];
  Array all(bsn_column_load(col.get(), 0, 0, NULL));
  EXPECT_EQ(values(all.get(), 3), (std::vector<double>{at_0, at_1, at_2}));

  Array one(bsn_column_total_load(col.get(), 1, 1, NULL, 0));
  // One value is asked for, at cell 1, yet it includes the load of cell 2 above the range.
  EXPECT_EQ(one.get()[0], at_1);

  Array over(bsn_column_total_load(col.get(), 0, 2, NULL, 7));
  // The extra load of 7 joins after the cells above the range and before those inside it. The
  // expected sums follow that order, since another grouping may differ in the last bit.
  EXPECT_EQ(values(over.get(), 2), (std::vector<double>{at_1 + 7 + load[0], at_1 + 7}));

  // The sea above loads the column only while it covers it.
  col->sea_level = 1;
  Array dry(bsn_column_load_with_water(col.get(), 0, 0, NULL));
  // The sea level of 1 lies below the column's top at 1.75, so no water is added.
  EXPECT_EQ(values(dry.get(), 3), values(all.get(), 3));
  EXPECT_EQ(bsn_column_water_pressure(col.get()), 0);
  col->sea_level = 11.75;
  EXPECT_EQ(bsn_column_water_depth(col.get()), 10);
  EXPECT_DOUBLE_EQ(bsn_column_water_pressure(col.get()), 10 * 1030 * 9.81);
  Array wet(bsn_column_load_with_water(col.get(), 2, 1, NULL));
  EXPECT_EQ(wet.get()[0], bsn_column_water_pressure(col.get()) + load[2]);

  EXPECT_DOUBLE_EQ(bsn_column_load_at(col.get(), 1), bulk[1] + bulk[2]);
  // Above the top there is nothing to bear, so the load is 0. A negative index is reported and
  // then treated as the lowest cell.
  EXPECT_EQ(bsn_column_load_at(col.get(), 3), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(bsn_column_load_at(col.get(), -2), bulk[0] + bulk[1] + bulk[2]);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("n >= 0")));

  Array p(bsn_column_pressure(col.get(), 1, 0, NULL));
  EXPECT_EQ(values(p.get(), 2), (std::vector<double>{200, 300}));

  EXPECT_DOUBLE_EQ(
      bsn_column_mass(col.get()),
      bsn_cell_mass(col->cell[0]) + bsn_cell_mass(col->cell[1]) + bsn_cell_mass(col->cell[2]));
  EXPECT_TRUE(bsn_column_mass_is(col.get(), bsn_column_mass(col.get())));
  EXPECT_DOUBLE_EQ(bsn_column_sediment_mass(col.get()), (load[0] + load[1] + load[2]) / 9.81);
  EXPECT_TRUE(bsn_column_sediment_mass_is(col.get(), bsn_column_sediment_mass(col.get())));
}

TEST_F(ColumnProfile, RangesAreNormalisedAlike) {
  Property age(bsn_property_new("age"));
  // A negative start becomes 0, a count of 0 or less means up to the top, and a count that runs
  // past the top is cut there. A start at or beyond the 3 cells leaves an empty range, and with no
  // array given the result is null.
  struct {
    gint start, n;
    std::vector<double> ages;
  } cases[] = {
      {0, 0, {3, 2, 1}}, {-2, 2, {3, 2}}, {1, 0, {2, 1}}, {1, 5, {2, 1}},
      {1, -3, {2, 1}},   {2, 1, {1}},     {3, 1, {}},     {5, -1, {}},
  };
  for (const auto &c : cases) {
    Array got(bsn_column_at_property(age.get(), col.get(), c.start, c.n, NULL));
    if (c.ages.empty()) {
      EXPECT_EQ(got.get(), nullptr) << c.start << " " << c.n;
      continue;
    }
    ASSERT_NE(got.get(), nullptr);
    EXPECT_EQ(values(got.get(), c.ages.size()), c.ages) << c.start << " " << c.n;
  }
  // An empty range hands back the caller's array untouched.
  double mine[2] = {-1, -1};
  EXPECT_EQ(bsn_column_load(col.get(), 3, 1, mine), mine);
  EXPECT_EQ(bsn_column_avg_property(age.get(), col.get(), 7, 0, mine), mine);
  EXPECT_EQ(mine[0], -1);
  // A given array is filled in place.
  EXPECT_EQ(bsn_column_pressure(col.get(), 0, 2, mine), mine);
  EXPECT_EQ(mine[1], 200);
}

TEST_F(ColumnProfile, AveragedProfilesAreTheMeansOfTheirCellsToTheLastBit) {
  // The running mean from the top, m_k = (m_{k+1} b_{k+1} + v_k t_k) / b_k
  // with b_k the thickness from cell k up, each cell measured under the
  // sediment load at its base (bsn_column_load) where the property takes a
  // load: the profiles hold exactly these values.
  Col deep(bsn_column_new(1));
  for (int i = 0; i < 40; ++i) {
    // Thickness, make-up and age all vary from cell to cell, so a sum taken in another order is
    // likely to differ in its last bits. Every third cell gets no pore pressure, to cover cohesion
    // with and without it.
    Cell c = layer(0.05 + 0.37 * std::fabs(std::sin(i * 1.3)), 0.5 + 0.5 * std::cos(i * 0.7), i);
    c->pressure = 1e3 * (40 - i) * (i % 3);
    bsn_column_stack_cell(deep.get(), c.get());
  }
  const Bsn_column *cols[] = {col.get(), deep.get()};
  const char *names[] = {"age", "friction_angle", "cohesion", "shear_strength"};
  const struct {
    gint64 start, n;
  } ranges[] = {{0, 0}, {1, 0}, {0, 2}, {5, 20}};
  for (const Bsn_column *c : cols)
    for (const char *name : names)
      for (const auto &r : ranges) {
        // Ranges that do not fit are left out, so the column of 3 cells skips the one from cell 5.
        // A count of 0 needs just one cell at the start.
        if (r.start + std::max<gint64>(r.n, 1) > c->len) continue;
        SCOPED_TRACE(std::string(name) + " from " + std::to_string(r.start));
        Property p(bsn_property_new(name));
        const gint64 m = r.n > 0 ? r.n : c->len - r.start;
        // A second argument marks the strength properties, which need a load; age and friction
        // angle take the cell alone.
        const bool loaded = bsn_property_n_args(p.get()) == 2;
        Array loads(bsn_column_load(c, r.start, m, NULL));
        std::vector<double> want(static_cast<size_t>(m)), below(static_cast<size_t>(m));
        auto value = [&](gint64 k) {
          const Bsn_cell *cell = c->cell[static_cast<size_t>(r.start + k)];
          // Loads are indexed from the start of the range, cells from the base. A property without
          // a load gets NaN, so one that used it after all would give NaN and fail the comparison.
          return bsn_property_measure(p.get(), cell, loaded ? loads.get()[k] : NAN);
        };
        // This array holds the b_k of the formula, summed downwards from the top of the range. For
        // cells of 1, 0.5 and 0.25 m it is 1.75, 0.75, 0.25.
        below[m - 1] = c->cell[static_cast<size_t>(r.start + m - 1)]->t;
        for (gint64 k = m - 2; k >= 0; --k)
          below[k] = below[k + 1] + c->cell[static_cast<size_t>(r.start + k)]->t;
        want[m - 1] = value(m - 1);
        // The thickness of cell k is taken as the difference of two sums rather than from the
        // cell. The two can differ by a rounding, which an exact comparison would show.
        for (gint64 k = m - 2; k >= 0; --k)
          want[k] = (want[k + 1] * below[k + 1] + value(k) * (below[k] - below[k + 1])) / below[k];
        Array got(loaded ? bsn_column_avg_property_with_load(p.get(), c, r.start, r.n, NULL)
                         : bsn_column_avg_property(p.get(), c, r.start, r.n, NULL));
        EXPECT_EQ(values(got.get(), want.size()), want);
      }
}

TEST_F(ColumnProfile, PropertyProfilesAgainstHandComputedValues) {
  Property age(bsn_property_new("age"));
  Array total(bsn_column_total_property(age.get(), col.get(), 0, 0, NULL));
  EXPECT_EQ(values(total.get(), 3), (std::vector<double>{6, 3, 1}));
  Array above(bsn_column_total_property(age.get(), col.get(), 1, 1, NULL));
  // The running total takes in cells above the range: asked for cell 1 alone, it gives 2 + 1 = 3.
  EXPECT_EQ(above.get()[0], 3);

  // Thicknesses 1, 0.5, 0.25 and ages 3, 2, 1.
  Array avg(bsn_column_avg_property(age.get(), col.get(), 0, 0, NULL));
  EXPECT_EQ(avg.get()[2], 1);
  EXPECT_NEAR(avg.get()[1], (2 * 0.5 + 1 * 0.25) / 0.75, 1e-15);
  EXPECT_NEAR(avg.get()[0], (3 * 1 + 2 * 0.5 + 1 * 0.25) / 1.75, 1e-15);
  Array low(bsn_column_avg_property(age.get(), col.get(), 0, 2, NULL));
  // An average over a range leaves out the cells above it, unlike the total: the top value is the
  // age 2 of cell 1 alone, without the age 1 of cell 2.
  EXPECT_EQ(low.get()[1], 2);
  EXPECT_NEAR(low.get()[0], (3 * 1 + 2 * 0.5) / 1.5, 1e-15);
  EXPECT_NEAR(bsn_column_property_0(age.get(), col.get()), 4.25 / 1.75, 1e-15);
  EXPECT_NEAR(bsn_column_property(age.get(), col.get()), 4.25 / 1.75, 1e-15);

  // Cells of equal thickness give the plain mean.
  Col even = stacked({{0.5, 1, 4}, {0.5, 0, 8}, {0.5, 1, 9}});
  Array plain(bsn_column_avg_property(age.get(), even.get(), 0, 0, NULL));
  EXPECT_NEAR(plain.get()[0], 7, 1e-14);

  // Load-based properties measured under the load at each cell's base.
  Property shear(bsn_property_new("shear_strength"));
  Array loads(bsn_column_load(col.get(), 0, 0, NULL));
  double s[3], want = 0;
  for (int i = 0; i < 3; ++i) {
    s[i] = bsn_cell_shear_strength(col->cell[i], loads.get()[i]);
    want += s[i] * col->cell[i]->t;
  }
  EXPECT_NEAR(bsn_column_property(shear.get(), col.get()), want / 1.75, 1e-9 * std::fabs(want));
  Array with_load(bsn_column_avg_property_with_load(shear.get(), col.get(), 1, 0, NULL));
  EXPECT_DOUBLE_EQ(with_load.get()[1], s[2]);
  // The result starts at cell 1, so index 0 here is the mean of cells 1 and 2, weighted by 0.5 and
  // 0.25 m.
  EXPECT_DOUBLE_EQ(with_load.get()[0], (s[2] * 0.25 + s[1] * 0.5) / 0.75);

  // Consolidation is measured at the column's age.
  col->age = 1000;
  Property rate(bsn_property_new("consolidation_rate"));
  want = 0;
  for (int i = 0; i < 3; ++i)
    want += bsn_cell_consolidation_rate(col->cell[i], 1000) * col->cell[i]->t;
  EXPECT_DOUBLE_EQ(bsn_column_property(rate.get(), col.get()), want / 1.75);

  Col empty(bsn_column_new(1));
  // A column without cells has no thickness to divide by, so its mean is NaN. A null column gives
  // 0 instead, as the next test shows.
  EXPECT_TRUE(std::isnan(bsn_column_property_0(age.get(), empty.get())));
}

TEST_F(Column, ProfilesOfNoColumn) {
  Property age(bsn_property_new("age"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_load(NULL, 0, 0, NULL), nullptr);
  EXPECT_EQ(bsn_column_pressure(NULL, 0, 0, NULL), nullptr);
  EXPECT_EQ(bsn_column_mass(NULL), 0);
  EXPECT_EQ(bsn_column_property(age.get(), NULL), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("s")));
  // Each group of calls names its column differently, s here and c below. The two captures are
  // kept apart so that the absence of the other name can be checked as well.
  EXPECT_THAT(err, Not(HasSubstr(requirement("c"))));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_at_property(age.get(), NULL, 0, 0, NULL), nullptr);
  EXPECT_EQ(bsn_column_avg_property(age.get(), NULL, 0, 0, NULL), nullptr);
  EXPECT_EQ(bsn_column_property_0(age.get(), NULL), 0);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(requirement("c")));
  EXPECT_THAT(err, Not(HasSubstr(requirement("s"))));
}

// ---- Rearranging ---------------------------------------------------------------------------

TEST_F(Column, RebinningFillsFreshBins) {
  Col col = stacked({{0.5, 1, 1}, {0.5, 0, 2}, {0.5, 1, 3}, {0.5, 0, 4}}, 3);
  col->x = 8;
  const std::vector<double> before = amounts(col.get());
  EXPECT_EQ(bsn_column_rebin(col.get()), col.get());
  // Each pair of 0.5 m cells fills one bin of 1 m, so the ages become the means of 1 and 2 and of
  // 3 and 4.
  expect_thicknesses(col.get(), {1, 1});
  EXPECT_NEAR(col->cell[0]->age, 1.5, 1e-15);
  EXPECT_NEAR(col->cell[1]->age, 3.5, 1e-15);
  expect_amounts(amounts(col.get()), before);
  EXPECT_EQ(col->z, 3);
  EXPECT_EQ(col->x, 8);
  expect_sound(col.get());
}

TEST_F(Column, CopyAboveAHeight) {
  Col src = stacked({{1, 1, 3}, {1, 0, 2}, {0.5, 0.5, 1}}, 10);
  src->dz = 0.5;
  src->x = 4;
  src->age = 9;

  Col above(bsn_column_height_copy(src.get(), NULL, 11.4));
  EXPECT_EQ(above->z, 11.4);
  // The bin from 11 to 12 is cut at 11.4 and keeps 0.6 m. It stays one cell although dz is 0.5, so
  // the copy stacks cells and does not refill bins.
  expect_thicknesses(above.get(), {0.6, 0.5});
  EXPECT_EQ(above->cell[0]->age, 2);
  EXPECT_NEAR(bsn_column_top_height(above.get()), bsn_column_top_height(src.get()), 1e-14);
  EXPECT_EQ(above->dz, 0.5);
  EXPECT_EQ(above->x, 4);
  EXPECT_EQ(above->age, 9);
  expect_sound(above.get());

  // At a bin boundary the bin above starts the copy; at or below the base
  // everything is copied onto the given height.
  Col edge(bsn_column_height_copy(src.get(), NULL, 11));
  expect_thicknesses(edge.get(), {1, 0.5});
  Col all(bsn_column_height_copy(src.get(), NULL, 8));
  expect_thicknesses(all.get(), {1, 1, 0.5});
  EXPECT_EQ(all->z, 8);
  Col none(bsn_column_height_copy(src.get(), NULL, 13));
  // A height above the top gives an empty column placed at that height.
  EXPECT_EQ(none->len, 0);
  EXPECT_EQ(none->z, 13);

  // Only into an empty column.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_height_copy(src.get(), all.get(), 11), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr(requirement("bsn_column_is_empty(dest)")));
  EXPECT_EQ(all->len, 3);
  EXPECT_EQ(bsn_column_height_copy(NULL, NULL, 1), nullptr);
}

TEST_F(Column, ChompChopAndStrip) {
  Col col = stacked({{1, 1, 3}, {1, 0, 2}, {0.5, 0.5, 1}}, 10);
  Col same(bsn_column_dup(col.get()));
  bsn_column_chomp(col.get(), 10);
  bsn_column_chomp(col.get(), 5);
  EXPECT_TRUE(bsn_column_is_same(col.get(), same.get()));

  bsn_column_chomp(col.get(), 10.25);
  // Cutting from below raises the base by the 0.25 m taken, so the top stays at 12.5.
  EXPECT_EQ(col->z, 10.25);
  expect_thicknesses(col.get(), {0.75, 1, 0.5});
  EXPECT_EQ(bsn_column_top_height(col.get()), 12.5);
  expect_sound(col.get());

  bsn_column_chop(col.get(), 12);
  EXPECT_NEAR(bsn_column_top_height(col.get()), 12, 1e-15);
  bsn_column_chop(col.get(), 13);
  EXPECT_NEAR(bsn_column_top_height(col.get()), 12, 1e-15);
  bsn_column_chop(col.get(), 4);
  // A cut below the base empties the column and moves the base down to that height, so the top is
  // where it was asked for.
  EXPECT_EQ(col->len, 0);
  EXPECT_EQ(col->z, 4);
  expect_sound(col.get());

  bsn_column_strip(same.get(), 10.5, 12);
  EXPECT_EQ(same->z, 10.5);
  // Cutting at both ends keeps what lies between 10.5 and 12: half of the lowest bin and all of
  // the next.
  expect_thicknesses(same.get(), {0.5, 1});
  expect_sound(same.get());
  EXPECT_EQ(bsn_column_chop(NULL, 1), nullptr);
}

TEST_F(Column, AddAppendAndRemoveColumns) {
  Col base = stacked({{0.5, 1, 1}}, 2);
  Col top = stacked({{0.75, 0, 2}, {0.5, 0, 3}});

  Col added(bsn_column_add(bsn_column_dup(base.get()), top.get()));
  // Adding refills bins: the 0.5 m at the base is topped up to 1 m and the other 0.75 m goes into
  // one bin. Appending, further down, keeps all three cells as they are.
  expect_thicknesses(added.get(), {1, 0.75});
  expect_amounts(amounts(added.get()), sum(amounts(base.get()), amounts(top.get())));
  Col made(bsn_column_add(NULL, top.get()));
  expect_thicknesses(made.get(), {1, 0.25});

  Col appended(bsn_column_append(bsn_column_dup(base.get()), top.get()));
  expect_thicknesses(appended.get(), {0.5, 0.75, 0.5});
  expect_sound(appended.get());

  // Removing a sub-column: what lies above its base goes.
  Col sub(bsn_column_new(1));
  sub->z = 3;
  bsn_column_remove(appended.get(), sub.get());
  // The appended column reaches 2 + 1.75 = 3.75, so cutting at 3 takes the top 0.5 m and 0.25 of
  // the cell below. The sub-column is empty, which shows that its base height alone decides.
  EXPECT_NEAR(bsn_column_top_height(appended.get()), 3, 1e-15);
  expect_thicknesses(appended.get(), {0.5, 0.5});
  sub->z = 9;
  bsn_column_remove(appended.get(), sub.get());
  EXPECT_NEAR(bsn_column_top_height(appended.get()), 3, 1e-15);
  sub->z = 1;
  bsn_column_remove(appended.get(), sub.get());
  EXPECT_EQ(appended->len, 0);
  // The sub-column's base lies below this one's, so everything goes and the base moves down to it.
  EXPECT_EQ(appended->z, 1);
  expect_sound(appended.get());

  Cell mixed(bsn_cell_add_column(NULL, top.get()));
  EXPECT_NEAR(mixed->t, 1.25, 1e-15);
  EXPECT_NEAR(mixed->age, (0.75 * 2 + 0.5 * 3) / 1.25, 1e-15);
  EXPECT_EQ(bsn_column_add(base.get(), NULL), nullptr);
  EXPECT_EQ(bsn_column_remove(NULL, sub.get()), nullptr);
  EXPECT_EQ(bsn_cell_add_column(NULL, NULL), nullptr);
}

// ---- Moving cells by pointer ----------------------------------------------------------------

TEST_F(Column, TopCellsLeaveByPointer) {
  Col col = stacked({{1, 1, 3}, {1, 0, 2}, {0.5, 0.5, 1}});
  Bsn_cell *top = col->cell[2];
  EXPECT_EQ(bsn_column_extract_top_n_cells(col.get(), 0), nullptr);
  // The array runs from the lowest cell taken to the top and ends with a null pointer. The caller
  // owns both the array and the cells, and the column puts clear cells in their places.
  Bsn_cell **two = bsn_column_extract_top_n_cells(col.get(), 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two[1], top);
  EXPECT_EQ(two[0]->age, 2);
  EXPECT_EQ(two[2], nullptr);
  expect_thicknesses(col.get(), {1});
  expect_sound(col.get());

  // Back by pointer: the column takes the very cells.
  bsn_column_stack_cells_loc(col.get(), two);
  EXPECT_EQ(col->cell[2], top);
  // The column has taken the cells back, so the array alone is freed. Further down the cells are
  // stacked as copies, and there the array is freed together with its cells.
  g_free(two);
  expect_thicknesses(col.get(), {1, 1, 0.5});

  // Asking for more cells than there are gives all three, with the null pointer after them.
  Bsn_cell **all = bsn_column_extract_top_n_cells(col.get(), 9);
  EXPECT_EQ(col->len, 0);
  EXPECT_EQ(col->t, 0);
  EXPECT_EQ(all[3], nullptr);
  bsn_column_stack_cells(col.get(), all);
  expect_thicknesses(col.get(), {1, 1, 0.5});
  EXPECT_NE(col->cell[0], all[0]);
  bsn_cell_array_free(all);

  Cell loc(bsn_column_extract_top_cell_loc(col.get()));
  EXPECT_EQ(loc->t, 0.5);
  expect_thicknesses(col.get(), {1, 1});
  bsn_column_stack_cell_loc(col.get(), loc.get());
  // The column now holds this very cell, so the handle gives it up here; otherwise both would
  // destroy it.
  EXPECT_EQ(col->cell[2], loc.release());
  expect_sound(col.get());

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_extract_top_n_cells(col.get(), -1), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("n_cells >= 0")));
}

TEST_F(Column, StackingRefusesCellsOfAnotherSedimentAndReportsOddOnes) {
  Col col(bsn_column_new(1));
  Cell three(bsn_cell_new(3));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_stack_cell(col.get(), three.get()), 0);
  // A refused cell stays with the caller, which is why its handle keeps it and frees it at the end
  // of the test.
  EXPECT_EQ(bsn_column_stack_cell_loc(col.get(), three.get()), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr(requirement("bsn_cell_is_compatible(dest, src)")));
  EXPECT_EQ(col->len, 0);

  // A clear cell in an array is stacked all the same, with its index shown
  // in the debug log.
  Cell sand = layer(1, 1);
  Cell clear(bsn_cell_new_env());
  // The null pointer marks the end of the array, since no count is passed.
  Bsn_cell *cells[] = {sand.get(), clear.get(), NULL};
  std::string err;
  {
    // The capture is confined to this block, and its text is copied out before the block ends.
    varrow_test::Capture_log log;
    bsn_column_stack_cells(col.get(), cells);
    err = log.text();
  }
  // The index is printed as a pointer, so position 1 shows as 0x1 and position 0, checked further
  // down, as (nil).
  EXPECT_THAT(err, HasSubstr("(void*)(c - src) = 0x1 (bsn_column.cpp, line "));
  EXPECT_THAT(err, HasSubstr("Thickness : 1.000000\n"));
  EXPECT_EQ(col->len, 2);

  // This cell has no handle, because the column takes it by pointer and destroys it later.
  Bsn_cell *own[] = {bsn_cell_new_env(), NULL};
  {
    varrow_test::Capture_log log;
    bsn_column_stack_cells_loc(col.get(), own);
    err = log.text();
  }
  EXPECT_THAT(err, HasSubstr("(void*)(c - src) = (nil) (bsn_column.cpp, line "));
  EXPECT_EQ(col->cell[2], own[0]);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_column_stack_cells(col.get(), NULL), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(requirement("src")));
}

TEST_F(Column, CellsAboveAHeightLeaveWithTheStraddlingBinSplit) {
  Col col(bsn_column_new(1));
  bsn_column_add_cell(col.get(), layer(1, 1, 1).get());
  bsn_column_add_cell(col.get(), layer(1, 0, 2).get());
  bsn_column_add_cell(col.get(), layer(0.5, 0.5, 3).get());
  Col whole(bsn_column_dup(col.get()));
  Col edge(bsn_column_dup(col.get()));
  Col below(bsn_column_dup(col.get()));
  const std::vector<double> before = amounts(col.get());

  Bsn_cell **cells = bsn_column_extract_cells_above(col.get(), 1.4);
  ASSERT_NE(cells, nullptr);
  // The height of 1.4 falls in the bin from 1 to 2: 0.6 m of it leaves as the first cell and 0.4 m
  // stays as the new top.
  EXPECT_NEAR(cells[0]->t, 0.6, 1e-15);
  EXPECT_EQ(cells[0]->age, 2);
  EXPECT_EQ(cells[1]->t, 0.5);
  EXPECT_EQ(cells[2], nullptr);
  expect_thicknesses(col.get(), {1, 0.4});
  EXPECT_NEAR(bsn_column_top_height(col.get()), 1.4, 1e-15);
  std::vector<double> out = sum(amounts(cells[0]), amounts(cells[1]));
  expect_amounts(sum(amounts(col.get()), out), before);
  expect_sound(col.get());
  bsn_cell_array_free(cells);

  // At a bin boundary the lowest cell returned is whole.
  cells = bsn_column_extract_cells_above(edge.get(), 1);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells[0]->t, 1);
  EXPECT_EQ(cells[0]->age, 2);
  EXPECT_EQ(cells[1]->t, 0.5);
  EXPECT_EQ(cells[2], nullptr);
  expect_thicknesses(edge.get(), {1});
  expect_sound(edge.get());
  bsn_cell_array_free(cells);

  // At or below the base every cell leaves.
  cells = bsn_column_extract_cells_above(below.get(), -3);
  ASSERT_NE(cells, nullptr);
  // Three cells left, so the fourth entry is the null pointer that ends the array.
  EXPECT_EQ(cells[3], nullptr);
  EXPECT_EQ(below->len, 0);
  bsn_cell_array_free(cells);

  // At or above the top nothing leaves and nothing is made.
  EXPECT_EQ(bsn_column_extract_cells_above(whole.get(), 2.5), nullptr);
  EXPECT_EQ(bsn_column_extract_cells_above(whole.get(), 7), nullptr);
  expect_thicknesses(whole.get(), {1, 1, 0.5});
  expect_amounts(amounts(whole.get()), before);
  Col empty(bsn_column_new(1));
  EXPECT_EQ(bsn_column_extract_cells_above(empty.get(), -1), nullptr);
}

// ---- Watching for changes -----------------------------------------------------------

// Everything a cell holds, to find the lowest cell an operation changed
// without asking the column.
std::vector<std::vector<double>> contents(const Bsn_column *col) {
  std::vector<std::vector<double>> cells;
  for (gint64 i = 0; i < col->len; ++i) {
    const Bsn_cell *c = col->cell[i];
    std::vector<double> v(c->f);
    // A member added to the cell belongs in this list too, or a change to it would go unseen by
    // the watch test.
    v.insert(v.end(), {c->t_0, c->t, c->age, c->pressure, static_cast<double>(c->facies)});
    cells.push_back(v);
  }
  return cells;
}

gint64 lowest_change(const std::vector<std::vector<double>> &a,
                     const std::vector<std::vector<double>> &b) {
  // The shared cells are compared first. If they agree but one list is longer, the change starts
  // where the shorter one ends; if nothing differs, the result is the full length.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<gint64>(i);
  return static_cast<gint64>(a.size() == b.size() ? a.size() : n);
}

// Every operation lowers the mark of a watched column at least to the
// lowest cell it changed (found by comparing the cells before and after),
// and no further than the lowest cell it touched (a removal that ends on
// a whole cell looks at the one below, a deposit at the top bin even when
// it is full); reading leaves it.
TEST_F(Column, AWatchedColumnKnowsTheLowestCellThatMayHaveChanged) {
  const auto extracted = [](Bsn_cell **cells) { bsn_cell_array_free(cells); };
  const double half[2] = {0.5, 0.5};
  struct Case {
    const char *what;
    std::function<void(Bsn_column *)> op;
    gint64 mark;  // the column's mark after the operation
  };
  // Each case starts from five full cells of 1 m, so a mark of 5 means no cell below the top was
  // touched. Loading the pressures reaches every cell and gives 0. Extracting two metres removes
  // cells 3 and 4 but gives 2, because the cell below is looked at as well. Taking the cells above
  // 2.5 m splits cell 2 and gives 1 for the same reason.
  const std::vector<Case> cases = {
      {"a deposit", [](Bsn_column *c) { bsn_column_add_cell(c, layer(0.3, 1).get()); }, 4},
      {"a deposit loading the pressures",
       [](Bsn_column *c) { bsn_column_add_cell_real(c, layer(0.3, 1).get(), TRUE); }, 0},
      {"a deposit of nothing", [](Bsn_column *c) { bsn_column_add_cell(c, layer(0, 1).get()); },
       5},
      {"a cell stacked", [](Bsn_column *c) { bsn_column_stack_cell(c, layer(0.3, 1).get()); }, 5},
      {"a cell stacked loading the pressures",
       [](Bsn_column *c) { bsn_column_stack_cell_real(c, layer(0.3, 1).get(), TRUE); }, 0},
      {"half a cell removed", [](Bsn_column *c) { bsn_column_remove_top(c, 0.5); }, 4},
      {"a cell and a half removed", [](Bsn_column *c) { bsn_column_remove_top(c, 1.5); }, 3},
      {"eroded below the base", [](Bsn_column *c) { bsn_column_remove_top_erode(c, 7); }, 0},
      {"the top cell's half extracted",
       [](Bsn_column *c) { bsn_cell_destroy(bsn_column_extract_top_cell(c, NULL, 0.5)); }, 4},
      {"two metres extracted",
       [](Bsn_column *c) { bsn_cell_destroy(bsn_column_extract_top(c, 2, NULL)); }, 2},
      {"the top separated",
       [&](Bsn_column *c) { bsn_cell_destroy(bsn_column_separate_top(c, 0.5, half, NULL)); }, 4},
      {"two cells taken by pointer",
       [&](Bsn_column *c) { extracted(bsn_column_extract_top_n_cells(c, 2)); }, 3},
      {"the cells above 2.5 m taken",
       [&](Bsn_column *c) { extracted(bsn_column_extract_cells_above(c, 2.5)); }, 1},
      {"the top cell taken by pointer",
       [](Bsn_column *c) { bsn_cell_destroy(bsn_column_extract_top_cell_loc(c)); }, 4},
      {"cell 2 resized", [](Bsn_column *c) { bsn_column_resize_cell(c, 2, 0.5); }, 2},
      {"cell 1 compacted", [](Bsn_column *c) { bsn_column_compact_cell(c, 1, 0.5); }, 1},
      {"cleared", [](Bsn_column *c) { bsn_column_clear(c); }, 0},
      {"rebinned", [](Bsn_column *c) { bsn_column_rebin(c); }, 0},
      {"chomped", [](Bsn_column *c) { bsn_column_chomp(c, 1.5); }, 0},
      {"chopped", [](Bsn_column *c) { bsn_column_chop(c, 3.5); }, 3},
      {"a column added", [](Bsn_column *c) { bsn_column_add(c, stacked({{1, 0, 0}}).get()); }, 4},
      {"a column appended",
       [](Bsn_column *c) { bsn_column_append(c, stacked({{1, 0, 0}}).get()); }, 5},
      {"cut to another's base",
       [](Bsn_column *c) { bsn_column_remove(c, stacked({{1, 0, 0}}, 2).get()); }, 2},
      {"copied over", [](Bsn_column *c) { bsn_column_copy(c, stacked({{1, 0, 0}}).get()); }, 0},
      {"given a shorter column's scalars",
       [](Bsn_column *c) {
         // Both columns must have arrays of 16 cells, or the scalars would be refused. The count
         // of cells falls from 5 to 2 and the mark falls with it.
         Col other(bsn_column_new(1));
         bsn_column_stack_cell(other.get(), layer(1, 0).get());
         bsn_column_stack_cell(other.get(), layer(1, 0).get());
         bsn_column_copy_data(c, other.get());
       },
       2},
      {"cell 2 handed out", [](Bsn_column *c) { bsn_column_nth_cell(c, 2)->pressure = 1; }, 2},
      {"the top cell handed out", [](Bsn_column *c) { bsn_column_top_cell(c)->age = 9; }, 4},
      {"cell 1 changed in the array and told",
       [](Bsn_column *c) {
         // Writing through the array passes by the column's functions, so the column has to be
         // told, with the lowest index that was changed.
         c->cell[1]->t_0 = 3;
         bsn_column_touch(c, 1);
       },
       1},
      {"read",
       [](Bsn_column *c) {
         g_free(bsn_column_load(c, 0, 0, NULL));
         bsn_cell_destroy(bsn_column_top(c, 2.5, NULL));
         bsn_column_mass(c);
         bsn_column_thickness_index(c, 3);
         bsn_column_index_at(c, 2.5);
         Col copy(bsn_column_height_copy(c, NULL, 1.5));
       },
       5},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Col col = stacked({{1, 1, 1}, {1, 0, 2}, {1, 0.5, 3}, {1, 0.25, 4}, {1, 0.75, 5}});
    const guint64 watch = bsn_column_watch(col.get());
    EXPECT_EQ(bsn_column_unchanged(col.get(), watch), 5);
    const auto before = contents(col.get());
    k.op(col.get());
    const gint64 unchanged = bsn_column_unchanged(col.get(), watch);
    // This is the promise a caller depends on: no changed cell may count as unchanged. The next
    // check pins the exact mark, and the last keeps it within the cells that remain after a
    // removal.
    EXPECT_LE(unchanged, lowest_change(before, contents(col.get())));
    EXPECT_EQ(unchanged, k.mark);
    EXPECT_LE(unchanged, col->len);
  }

  // One watch at a time; a column never watched, a token of 0 and no
  // column know of no unchanged cell.
  Col col = stacked({{1, 1, 1}, {1, 0, 2}});
  const guint64 first = bsn_column_watch(col.get());
  const guint64 second = bsn_column_watch(col.get());
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
  // The second watch replaced the first, so the older token vouches for nothing and gives 0, even
  // though no cell has changed.
  EXPECT_EQ(bsn_column_unchanged(col.get(), first), 0);
  EXPECT_EQ(bsn_column_unchanged(col.get(), second), 2);
  EXPECT_EQ(bsn_column_unchanged(col.get(), 0), 0);
  // A token belongs to the column that issued it; on another column it gives 0.
  EXPECT_EQ(bsn_column_unchanged(stacked({{1, 1, 1}}).get(), second), 0);
  EXPECT_EQ(bsn_column_unchanged(NULL, second), 0);
  EXPECT_EQ(bsn_column_watch(NULL), 0u);
  bsn_column_touch(NULL, 0);
}

}  // namespace
