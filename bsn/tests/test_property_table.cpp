/*
 * Exercises the table of cell properties: a name is looked up, the resulting object is asked for
 * its name, extension and argument count, and its function is run on a known cell. The fixture
 * builds that cell afresh for each of its tests, and kRows holds the expected result for the rows
 * a name can reach. The later tests cover the lookup rules, rejected input, and the ownership and
 * copying of property records. Objects from the lookup, the duplicate and the name getters belong
 * to the caller, so the tests release them themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using ::testing::HasSubstr;

// A known cell over the default sediment: three types, compacted, with an
// age, a pore pressure and facies.
class PropertyTable : public sediment_test::EnvSediment {
 protected:
  // The base set-up has to run first, because the cell is laid over the sediment it provides. Age,
  // pressure and facies are written directly, as the values that the rows of those names must
  // return.
  void SetUp() override {
    EnvSediment::SetUp();
    c_ = cell({0.5, 0.2, 0, 0.3}, 1.6, 2);
    c_->age = 100;
    c_->pressure = 2e4;
    c_->facies = 0x0a;
  }
  // Reverse order of SetUp: the cell goes before the sediment environment it was built on.
  void TearDown() override {
    bsn_cell_destroy(c_);
    EnvSediment::TearDown();
  }
  Bsn_cell *c_ = nullptr;
};

// One expected table row. n_args counts the cell itself, so 1 means the measure depends on the
// cell alone and 2 means it also uses arg, which is passed in both cases. want computes the
// expected value from the cell at run time, which lets a row name a library function directly.
struct Row {
  const char *name, *ext;
  gint64 n_args;
  double arg;
  std::function<double(const Bsn_cell *)> want;
};

// The uncompacted void ratio (rho_grain - rho_sat) / (rho_sat - rho_water)
// of the three types of the cell, and their porosity e / (1 + e).
double porosity_of(double e) { return e / (1 + e); }
// For the first type, 775 / 820 gives e = 0.945 and a porosity of 775 / 1595 = 0.486. The number
// in each name is the index of the type; index 2 has no constant because its fraction in the cell
// is 0.
const double kE0 = 775. / 820., kE1 = 800. / 770., kE3 = 800. / 670.;

// The rows that a name finds, in table order, with the value each measures:
// by hand from the cell's fractions {0.5, 0.2, 0, 0.3} of the types of 200,
// 100 and 10 micrometres where the value is a plain mean; otherwise the
// cell property the name stands for, whose formulas test_cell_props.cpp
// checks.
const Row kRows[] = {
    {"age", "age", 1, 0, [](const Bsn_cell *c) { return c->age; }},
    {"facies", "facies", 1, 0, [](const Bsn_cell *) { return 10.; }},
    {"pressure", "press", 1, 0, [](const Bsn_cell *) { return 2e4; }},
    {"density", "bulk", 1, 0, bsn_cell_density},
    {"grain_density", "rhograin", 1, 0,
     [](const Bsn_cell *) { return 0.5 * 2625 + 0.2 * 2600 + 0.3 * 2500; }},
    {"max_density", "rho_max", 1, 0, bsn_cell_max_density},
    {"grain", "grain", 1, 0,  // phi = -log2(d / 1 mm)
     [](const Bsn_cell *) {
       // The mean is taken over the phi values, not over the diameters: 0.5 * 2.32 + 0.2 * 3.32 +
       // 0.3 * 6.64 = 3.82, whereas the phi of the mean diameter of 123 micrometres would be about
       // 3.02.
       return -(0.5 * std::log2(0.2) + 0.2 * std::log2(0.1) + 0.3 * std::log2(0.01));
     }},
    {"grain_in_meters", "grain", 1, 0,
     [](const Bsn_cell *) { return 0.5 * 200 + 0.2 * 100 + 0.3 * 10; }},
    {"sand", "sand", 1, 0, [](const Bsn_cell *) { return 0.7; }},
    {"silt", "silt", 1, 0, [](const Bsn_cell *) { return 0.3; }},
    {"clay", "clay", 1, 0, [](const Bsn_cell *) { return 0.; }},
    {"mud", "mud", 1, 0, [](const Bsn_cell *) { return 0.3; }},
    {"velocity", "vel", 1, 0, bsn_cell_velocity},
    {"viscosity", "visc", 1, 0, bsn_cell_viscosity},
    {"relative_density", "dr", 1, 0, bsn_cell_relative_density},
    {"porosity", "por", 1, 0,
     [](const Bsn_cell *) {
       // The porosities are averaged, not the void ratios. Since e / (1 + e) is not linear,
       // converting the mean void ratio would give a slightly different number.
       return 0.5 * porosity_of(kE0) + 0.2 * porosity_of(kE1) + 0.3 * porosity_of(kE3);
     }},
    {"porosity_min", "pormin", 1, 0, bsn_cell_porosity_min},
    {"porosity_max", "pormax", 1, 0, bsn_cell_porosity_max},
    {"pi", "pi", 1, 0, [](const Bsn_cell *) { return 0.; }},  // no plastic types
    {"permeability", "perm", 1, 0, bsn_cell_permeability},
    {"void_ratio", "void", 1, 0, bsn_cell_void_ratio},
    {"void_ratio_min", "emin", 1, 0,
     [](const Bsn_cell *) { return 0.5 * .3 + 0.2 * .2 + 0.3 * .1; }},
    {"void_ratio_max", "emax", 1, 0, bsn_cell_void_ratio_max},
    // Half sand of 200 micrometres, on the 0.2 mm step (31 degrees), half
    // finer grains (35 degrees).
    {"friction_angle", "angle", 1, 0, [](const Bsn_cell *) { return 0.5 * 31. + 0.5 * 35.; }},
    {"consolidation", "cc", 1, 0,
     [](const Bsn_cell *) { return 0.5 * 1e5 + 0.2 * 1e4 + 0.3 * 100; }},
    {"yield_strength", "yield", 1, 0, bsn_cell_yield_strength},
    {"dynamic_viscosity", "nu", 1, 0, bsn_cell_dynamic_viscosity},
    {"mv", "mv", 1, 0, [](const Bsn_cell *) { return 0.5 * 3.68e-8 + 0.2 * 5e-8 + 0.3 * 8e-8; }},
    {"cv", "cv", 1, 0, bsn_cell_cv},
    {"hydraulic_con", "hydro", 1, 0, bsn_cell_bulk_hydraulic_conductivity},
    {"shear_strength", "sheer", 2, 1e5, [](const Bsn_cell *) { return 1e5 * 0.11; }},
    {"cohesion", "cohesion", 2, 1.02e6, [](const Bsn_cell *) { return 0.276e6; }},
    {"consolidation_rate", "du", 2, 1e5,
     [](const Bsn_cell *c) { return bsn_cell_consolidation_rate(c, 1e5); }},
    {"excess_pressure", "excess", 2, 5e3, [](const Bsn_cell *) { return 1.5e4; }},
    {"relative_pressure", "rel", 2, 4e4, [](const Bsn_cell *) { return 0.5; }},
    {"fraction", "fraction", 2, 1.0, [](const Bsn_cell *) { return 0.2; }},
};

// Runs the whole path for each reachable row: lookup, getters, then measurement. The lookup is
// asserted rather than expected, since the calls after it need a property to work on.
TEST_F(PropertyTable, EveryNamedRowMeasuresItsProperty) {
  for (const Row &row : kRows) {
    Bsn_property *p = bsn_property_new(row.name);
    ASSERT_NE(p, nullptr) << row.name;
    // Both getters hand out copies, which are freed below, before the property itself is
    // destroyed.
    char *name = bsn_property_name(p);
    char *ext = bsn_property_extension(p);
    EXPECT_STREQ(name, row.name);
    EXPECT_STREQ(ext, row.ext) << row.name;
    EXPECT_EQ(bsn_property_n_args(p), row.n_args) << row.name;
    const double want = row.want(c_);
    // The tolerance is relative, because the values range from about 1e-8 (mv) to above 1e5. Where
    // want is 0, as for clay and pi, it shrinks to 0 and the measure must return exactly 0.
    EXPECT_NEAR(bsn_property_measure(p, c_, row.arg), want, 1e-12 * std::fabs(want)) << row.name;
    g_free(name);
    g_free(ext);
    bsn_property_destroy(p);
  }
}

// The lookup key is the part of the text before the first equals sign, compared without case. The
// object then carries the table's own spelling, so \"DENSITY=anything\" yields the name
// \"density\".
TEST_F(PropertyTable, NamesAreFoundWithoutRegardToCaseBeforeAnyEquals) {
  for (const char *name : {"Density", "DENSITY=anything", "density="}) {
    Bsn_property *p = bsn_property_new(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->name, "density");
    EXPECT_EQ(p->ext, "bulk");
    bsn_property_destroy(p);
  }
  // "cv" finds the per-type mean, not the bulk coefficient of row 30.
  Bsn_property *cv = bsn_property_new("cv");
  EXPECT_NEAR(bsn_property_measure(cv, c_, 0), bsn_cell_cv(c_), 1e-12 * bsn_cell_cv(c_));
  // Guards the comparison above: if the two coefficients were equal for this cell, the test could
  // not tell which row had been found.
  EXPECT_NE(bsn_property_measure(cv, c_, 0), bsn_cell_bulk_cv(c_));
  bsn_property_destroy(cv);
  // \"consolidation\" also occurs twice in the table, and the first row wins here as well.
  Bsn_property *cons = bsn_property_new("consolidation");
  EXPECT_EQ(cons->ext, "cc");
  EXPECT_EQ(bsn_property_n_args(cons), 1);
  bsn_property_destroy(cons);
}

// A key must match a whole name: \"densities\" does not fall back to \"density\", and a space does
// not stand for the underscore of \"consolidation_rate\". Failure returns NULL and reports the key
// on stderr.
TEST_F(PropertyTable, UnknownNamesGiveNull) {
  for (const char *name : {"consolidation rate", "", "=density", "densities"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsn_property_new(name), nullptr) << name;
    // Without an equals sign find returns npos, and substr then keeps the whole name. For
    // \"=density\" the key is empty, so nothing after the sign takes part in the lookup.
    const std::string key = std::string(name).substr(0, std::string(name).find('='));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("unknown property name: " + key + "\n"));
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_property_new(NULL), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (name)\n"));
}

// The second argument of a measure is a double even where it means an index, so 3.9 selects type
// 3. The bad values include 1e30 and NaN, whose conversion to an integer is undefined in C++; the
// range has to be tested on the double before it is converted.
TEST_F(PropertyTable, FractionTakesTheIndexFromTheDouble) {
  Bsn_property *p = bsn_property_new("fraction");
  EXPECT_EQ(bsn_property_measure(p, c_, 1.0), 0.2);
  EXPECT_EQ(bsn_property_measure(p, c_, 3.9), 0.3);  // truncated
  ::testing::internal::CaptureStderr();
  for (double bad : {-1., 5., 1e30, std::nan("")}) EXPECT_EQ(bsn_property_measure(p, c_, bad), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (n"));
  bsn_property_destroy(p);
}

// A missing property or cell gives 0 and a message naming the argument that failed. One capture
// spans both calls, so the text must hold both messages.
TEST_F(PropertyTable, MeasuringNeedsAPropertyAndACell) {
  Bsn_property *p = bsn_property_new("age");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_property_measure(NULL, c_, 0), 0);
  EXPECT_EQ(bsn_property_measure(p, NULL, 0), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (p)\n"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (c)\n"));
  bsn_property_destroy(p);
}

// A record built by hand goes through duplication and through copying onto a property that already
// has other contents. Both must take over the name, extension, count and function pointer.
TEST(PropertyRecord, CopiesNamesAndCounts) {
  Bsn_property *p = bsn_property_new_full(
      "thing", "thg", [](const Bsn_cell *, double x) { return 2 * x; }, 2);
  EXPECT_TRUE(bsn_property_is_named(p, "THING"));
  // Unlike the lookup, this comparison does not cut the text at an equals sign.
  EXPECT_FALSE(bsn_property_is_named(p, "thing=1"));
  Bsn_property *d = bsn_property_dup(p);
  Bsn_property *into = bsn_property_new("age");
  EXPECT_EQ(bsn_property_copy(into, p), into);
  for (Bsn_property *x : {d, into}) {
    EXPECT_EQ(x->name, "thing");
    EXPECT_EQ(x->ext, "thg");
    EXPECT_EQ(x->n_args, 2);
    EXPECT_EQ(x->f, p->f);
  }
  ::testing::internal::CaptureStderr();
  // A copy without a source returns NULL but does not consume the destination, which is still
  // destroyed below.
  EXPECT_EQ(bsn_property_copy(into, NULL), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (src)\n"));
  EXPECT_EQ(bsn_property_name(NULL), nullptr);
  EXPECT_EQ(bsn_property_extension(NULL), nullptr);
  EXPECT_EQ(bsn_property_n_args(NULL), 0);
  for (Bsn_property *x : {p, d, into}) EXPECT_EQ(bsn_property_destroy(x), nullptr);
  EXPECT_EQ(bsn_property_destroy(NULL), nullptr);

  Bsn_property *age = bsn_property_new("age");
  EXPECT_TRUE(bsn_property_is_named(age, "AGE"));
  EXPECT_FALSE(bsn_property_is_named(age, "age=1"));
  bsn_property_destroy(age);
}

// The full list has 38 names, two more than kRows, because \"cv\" and \"consolidation\" each
// appear twice and a lookup stops at the first. A row added to the table shifts the indices here
// and needs its entry in kRows at the same place.
TEST(PropertyRecord, AllNamesListsTheTableWithItsRepeats) {
  char **names = bsn_property_all_names();
  ASSERT_EQ(g_strv_length(names), 38u);
  EXPECT_STREQ(names[0], "age");
  EXPECT_STREQ(names[28], "cv");
  EXPECT_STREQ(names[29], "cv");
  EXPECT_STREQ(names[24], "consolidation");
  EXPECT_STREQ(names[33], "consolidation");
  EXPECT_STREQ(names[37], "fraction");
  // Every row but the two shadowed ones is in the table above, in order.
  std::vector<std::string> reachable;
  // Skipping indices 29 and 33, the second occurrences, leaves 36 names that must line up with
  // kRows one by one.
  for (int i = 0; i < 38; ++i)
    if (i != 29 && i != 33) reachable.push_back(names[i]);
  ASSERT_EQ(reachable.size(), G_N_ELEMENTS(kRows));
  for (size_t i = 0; i < reachable.size(); ++i) EXPECT_EQ(reachable[i], kRows[i].name);
  g_strfreev(names);
}

}  // namespace
