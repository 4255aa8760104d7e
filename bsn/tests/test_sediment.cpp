/*
 * Checks grain types, the sediments that hold them in order, the process-wide environment
 * sediment, and the reader of sediment text files. Types are mostly built by make_type and
 * default_types, put into a sediment, and compared field by field through bsn_type_is_same. Many
 * calls take a NULL sediment to mean the environment one, so tests that install it, or change
 * global densities, run under in_child to keep that state from the others. Refused arguments are
 * checked by the requirement text on standard error as well as by the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"
#include "varrow_test.h"

namespace {

using sediment_test::default_types;
using sediment_test::in_child;
using sediment_test::make_sediment;
using sediment_test::make_type;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;


// Splits at line feeds and keeps what follows the last one, even if empty: "a\nb" gives two lines,
// "a\nb\n" gives three.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

// ---- Grain types ------------------------------------------------------------

TEST(Type, IsCreatedZeroedAndCopiedWhole) {
  Bsn_type *t = bsn_type_new();
  EXPECT_EQ(t->rho_sat, 0);
  EXPECT_EQ(t->w_s, 0);
  // The arguments are grain size, grain density, saturated density, minimum void ratio, diffusion
  // coefficient, removal rate, consolidation and compressibility.
  Bsn_type src = make_type(200, 2625, 1850, .3, .25, 50, 1e5, 3.68e-8);
  // make_type has no argument for the plastic index, so it is set here to show that the copy
  // includes it.
  src.plastic_index = 0.1;
  EXPECT_EQ(bsn_type_copy(t, &src), t);
  Bsn_type *d = bsn_type_dup(t);
  // One loop checks both ways of copying, into an existing type and into a new one.
  for (const Bsn_type *x : {static_cast<const Bsn_type *>(t), static_cast<const Bsn_type *>(d)}) {
    EXPECT_EQ(x->rho_sat, 1850);
    EXPECT_EQ(x->rho_grain, 2625);
    EXPECT_EQ(x->grain_size, 200);
    EXPECT_EQ(x->plastic_index, 0.1);
    EXPECT_EQ(x->void_min, .3);
    EXPECT_EQ(x->diff_coef, .25);
    EXPECT_EQ(x->lambda, 50);
    EXPECT_EQ(x->c_consolidation, 1e5);
    EXPECT_EQ(x->compressibility, 3.68e-8);
    // Derived from the removal rate: 50 * 1.74 * 7.5.
    EXPECT_EQ(x->w_s, 652.5);
  }
  EXPECT_NE(d, t);
  // Without a destination the copy makes a new type, which the caller must destroy.
  Bsn_type *created = bsn_type_copy(NULL, &src);
  EXPECT_TRUE(bsn_type_is_same(created, &src));
  bsn_type_destroy(created);
  bsn_type_destroy(d);
  // Destroy returns NULL, which lets a caller clear its pointer in the same statement, and it
  // accepts NULL.
  EXPECT_EQ(bsn_type_destroy(t), nullptr);
  EXPECT_EQ(bsn_type_destroy(NULL), nullptr);
}

// Each call must survive a missing argument, report it once and return its fallback: the untouched
// destination, NULL or false.
TEST(Type, MissingArgumentsFailTheirRequirements) {
  Bsn_type t;
  struct Case {
    std::function<bool()> call;
    const char *text;
  } cases[] = {
      {[&] { return bsn_type_copy(&t, NULL) == &t; }, "src"},
      {[&] { return bsn_type_dup(NULL) == nullptr; }, "src"},
      {[&] { return !bsn_type_is_same(NULL, &t); }, "t_1"},
      {[&] { return !bsn_type_is_same(&t, NULL); }, "t_2"},
  };
  for (const Case &c : cases) {
    ::testing::internal::CaptureStderr();
    // Capture starts anew for each case, and the pattern must match the whole output, so a second
    // message or one from an earlier case would fail.
    EXPECT_TRUE(c.call());
    EXPECT_THAT(
        ::testing::internal::GetCapturedStderr(),
        MatchesRegex(std::string("bsn_sediment.cpp : line [0-9]+ : requirement failed : \\(") +
                     c.text + "\\)\n"));
  }
}

TEST(Type, IsSameWhenEveryFieldDiffersByLessThan1em12) {
  // Fields near 1, where a step of 1e-12 is representable.
  const Bsn_type a = make_type(1, 1, 1, .5, .25, 1, 1, 1);
  EXPECT_TRUE(bsn_type_is_same(&a, &a));
  // A field added to Bsn_type must be added here too, or nothing checks that the comparison looks
  // at it.
  double Bsn_type::*fields[] = {&Bsn_type::rho_sat,         &Bsn_type::rho_grain,
                                &Bsn_type::grain_size,      &Bsn_type::plastic_index,
                                &Bsn_type::void_min,        &Bsn_type::diff_coef,
                                &Bsn_type::lambda,          &Bsn_type::c_consolidation,
                                &Bsn_type::compressibility, &Bsn_type::w_s};
  for (auto field : fields) {
    // Starts from a fresh copy, so exactly one field differs at a time.
    Bsn_type b = a;
    b.*field += 0.5e-12;
    EXPECT_TRUE(bsn_type_is_same(&a, &b));
    // Counted from the value in a, not from b, which already carries the first step.
    b.*field = a.*field + 2e-12;
    EXPECT_FALSE(bsn_type_is_same(&a, &b));
  }
  Bsn_type c = a;
  c.lambda = 60;
  // The size comparison ignores other fields: a different removal rate still counts as the same
  // size.
  EXPECT_TRUE(bsn_type_is_same_size(&a, &c));
  c.grain_size = 201;
  EXPECT_FALSE(bsn_type_is_same_size(&a, &c));
}

TEST(Type, PrintsItsTenFields) {
  Bsn_type t = make_type(200, 2625, 1850, .3, .25, 50, 1e5, 3.68e-8);
  int n = 0;
  // The print call's return value is kept so that it can be compared with the length of the text.
  const std::string text = varrow_test::printed([&](FILE *fp) { n = bsn_type_fprint(fp, &t); });
  EXPECT_EQ(text,
            "Saturated density (kg/m^3) : 1850.000000\n"
            "Grain density (kg/m^3)     : 2625.000000\n"
            "Grain size (um)            : 200.000000\n"
            "Plastic incex (-)          : 0.000000\n"
            "Minimum void ratio (-)     : 0.300000\n"
            "Diffusion coefficient (-)  : 0.250000\n"
            "Removal rate (1/day)       : 50.000000\n"
            "Consolidation (?)          : 100000.000000\n"
            "Compressibility (?)        : 0.000000\n"
            "Settling velocity (m/day)  : 652.500000\n");
  // The result is the number of characters written. The compressibility of 3.68e-8 shows as zero
  // in the text because six decimals cannot hold it.
  EXPECT_EQ(n, static_cast<int>(text.size()));
  EXPECT_EQ(varrow_test::printed([](FILE *fp) { bsn_type_fprint(fp, NULL); }), "( null )\n");
}

// ---- Sediments --------------------------------------------------------------

TEST(Sediment, AddsOnlyTypesNotAlreadyPresent) {
  Bsn_sediment *s = bsn_sediment_new();
  EXPECT_EQ(bsn_sediment_n_types(s), 0);
  Bsn_type a = make_type(200, 2625, 1850, .3, .25, 50, 1e5, 3.68e-8);
  // Differs from a just in the removal rate, so it must be stored: presence is judged on the whole
  // type, not on grain size.
  Bsn_type b = a;
  b.lambda = 40;
  EXPECT_EQ(bsn_sediment_add_type(s, &a), s);
  bsn_sediment_add_type(s, &a);
  bsn_sediment_add_type(s, &b);
  // Three adds leave two types, since the second was an exact repeat.
  ASSERT_EQ(bsn_sediment_n_types(s), 2);
  EXPECT_NE(bsn_sediment_type(s, 0), &a);  // a copy is stored
  EXPECT_TRUE(bsn_type_is_same(bsn_sediment_type(s, 0), &a));
  EXPECT_TRUE(bsn_type_is_same(bsn_sediment_type(s, 1), &b));
  EXPECT_TRUE(bsn_sediment_has_type(s, &b));
  EXPECT_FALSE(bsn_sediment_has_type(s, NULL));
  Bsn_type c = a;
  c.grain_size = 10;
  EXPECT_FALSE(bsn_sediment_has_type(s, &c));
  // The bed load is the type at index 0, and its density is the saturated one, 1850, not the grain
  // density.
  EXPECT_EQ(bsn_sediment_bedload(s), bsn_sediment_type(s, 0));
  EXPECT_EQ(bsn_sediment_bedload_rho(s), 1850);

  ::testing::internal::CaptureStderr();
  // A missing sediment gives NULL, while a missing type gives back the sediment unchanged, as the
  // count of 2 below confirms.
  EXPECT_EQ(bsn_sediment_add_type(NULL, &a), nullptr);
  EXPECT_EQ(bsn_sediment_add_type(s, NULL), s);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (bsn)\n"));
  EXPECT_THAT(err, HasSubstr("requirement failed : (new_type)\n"));
  EXPECT_EQ(bsn_sediment_n_types(s), 2);
  EXPECT_EQ(bsn_sediment_destroy(s), nullptr);
  EXPECT_EQ(bsn_sediment_destroy(NULL), nullptr);
}

TEST(Sediment, CopiesAreIndependentAndFull) {
  Bsn_sediment *s = make_sediment(default_types());
  Bsn_sediment *d = bsn_sediment_dup(s);
  // Starts with one type, so that a copy which appended instead of replacing would show six types
  // rather than five.
  Bsn_sediment *into = make_sediment({default_types()[4]});
  EXPECT_EQ(bsn_sediment_copy(into, s), into);
  for (Bsn_sediment *c : {d, into}) {
    ASSERT_EQ(bsn_sediment_n_types(c), 5);
    for (gint64 i = 0; i < 5; ++i) {
      // The pointers must differ while the values agree: sharing a type would let a change in one
      // sediment reach the other.
      EXPECT_NE(bsn_sediment_type(c, i), bsn_sediment_type(s, i));
      EXPECT_TRUE(bsn_type_is_same(bsn_sediment_type(c, i), bsn_sediment_type(s, i)));
    }
  }
  bsn_sediment_type(d, 0)->grain_size = 1;
  EXPECT_EQ(bsn_sediment_type(s, 0)->grain_size, 200);
  // Copying onto itself must not empty the list before reading it.
  EXPECT_EQ(bsn_sediment_copy(s, s), s);
  EXPECT_EQ(bsn_sediment_n_types(s), 5);

  ::testing::internal::CaptureStderr();
  // Returns NULL although a destination was given, unlike bsn_type_copy. The destination still
  // belongs to the caller, who destroys it below.
  EXPECT_EQ(bsn_sediment_copy(d, NULL), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (src)\n"));
  bsn_sediment_destroy(into);
  bsn_sediment_destroy(d);
  bsn_sediment_destroy(s);
}

TEST(Sediment, RefusesIndicesOutsideTheList) {
  Bsn_sediment *s = make_sediment(default_types());
  Bsn_sediment *empty = bsn_sediment_new();
  // Tries both sides of the valid range, 0 to 4 for five types, and an empty list, where even 0 is
  // too high.
  struct Case {
    const Bsn_sediment *s;
    gint64 id;
    const char *text;
  } cases[] = {{s, -1, "id >= 0"}, {s, 5, "id < real_s->len"}, {empty, 0, "id < real_s->len"}};
  for (const Case &c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bsn_sediment_type(c.s, c.id), nullptr);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr(std::string("requirement failed : (") + c.text + ")\n"));
  }
  EXPECT_EQ(bsn_sediment_type(s, 4)->grain_size, 1);
  // Having no type 0 is an expected state, answered with NULL and a density of 0.
  EXPECT_EQ(bsn_sediment_bedload(empty), nullptr);
  EXPECT_EQ(bsn_sediment_bedload_rho(empty), 0);
  bsn_sediment_destroy(empty);
  bsn_sediment_destroy(s);
}

TEST(Sediment, SizedListsHoldEmptySlotsUntilFilled) {
  // A negative size is refused, but 0 is allowed and gives an empty list.
  EXPECT_EQ(bsn_sediment_new_sized(-1), nullptr);
  Bsn_sediment *none = bsn_sediment_new_sized(0);
  EXPECT_EQ(bsn_sediment_n_types(none), 0);
  bsn_sediment_destroy(none);

  Bsn_sediment *s = bsn_sediment_new_sized(2);
  // The count covers slots, filled or not, so a valid index can still return NULL.
  ASSERT_EQ(bsn_sediment_n_types(s), 2);
  EXPECT_EQ(bsn_sediment_type(s, 0), nullptr);
  EXPECT_EQ(bsn_sediment_type(s, 1), nullptr);
  const Bsn_type a = make_type(200, 2625, 1850, .3, .25, 50, 1e5, 3.68e-8);
  EXPECT_EQ(bsn_sediment_append(s, &a), s);
  // Append fills the last slot, index 1, and not the first free one.
  EXPECT_EQ(bsn_sediment_type(s, 1)->grain_size, 200);
  ::testing::internal::CaptureStderr();
  // Slot 0 is still empty, but the last one decides: a caller has to resize before appending
  // again.
  EXPECT_EQ(bsn_sediment_append(s, &a), nullptr);  // the last slot is taken
  EXPECT_EQ(bsn_sediment_append(NULL, &a), nullptr);
  EXPECT_EQ(bsn_sediment_append(s, NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("(s->l[s->len - 1] == NULL)"));
  EXPECT_THAT(err, HasSubstr("(s)\n"));
  EXPECT_THAT(err, HasSubstr("(t)\n"));

  // The returned pointer replaces the old one. Growing adds empty slots at the end, which is what
  // append and sorted insertion need.
  s = bsn_sediment_resize(s, 3);
  EXPECT_EQ(bsn_sediment_n_types(s), 3);
  EXPECT_EQ(bsn_sediment_type(s, 2), nullptr);
  s = bsn_sediment_resize(s, 1);
  EXPECT_EQ(bsn_sediment_n_types(s), 1);
  // Resizing to 0 frees the sediment, so no destroy follows.
  EXPECT_EQ(bsn_sediment_resize(s, 0), nullptr);  // destroyed
}

TEST(Sediment, InsertsSortedByDecreasingGrainSize) {
  // Sets the size alone; the removal rate is expected to be 0 below, which marks the older of two
  // types of equal size.
  auto sized = [](double d) {
    Bsn_type t;
    t.grain_size = d;
    return t;
  };
  Bsn_sediment *s = NULL;
  for (double d : {200., 10., 50.}) {
    // The first pass has no sediment yet. A NULL sediment counts as the environment one, so the
    // size comes out as 1 because none is installed in this process.
    s = bsn_sediment_resize(s, bsn_sediment_n_types(s) + 1);
    const Bsn_type t = sized(d);
    // The list grows as 200, then 200, 10, then 200, 50, 10: the smaller types move one slot
    // towards the free end.
    bsn_sediment_insert_sorted(s, &t);
  }
  s = bsn_sediment_resize(s, 4);
  Bsn_type fresh = sized(50);
  fresh.lambda = 1;  // tells the new type from the old one of equal size
  EXPECT_EQ(bsn_sediment_insert_sorted(s, &fresh), s);
  const double want[] = {200, 50, 50, 10};
  for (gint64 i = 0; i < 4; ++i) EXPECT_EQ(bsn_sediment_type(s, i)->grain_size, want[i]);
  // Among equal sizes the new type goes after the old one.
  EXPECT_EQ(bsn_sediment_type(s, 1)->lambda, 0);
  EXPECT_EQ(bsn_sediment_type(s, 2)->lambda, 1);

  ::testing::internal::CaptureStderr();
  // A full list is returned unchanged. Shifting anyway would push the smallest type, 10, off the
  // end.
  EXPECT_EQ(bsn_sediment_insert_sorted(s, &fresh), s);  // no empty slot left
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("requirement failed : (s->l[s->len - 1] == NULL)\n"));
  EXPECT_EQ(bsn_sediment_type(s, 3)->grain_size, 10);
  bsn_sediment_destroy(s);
}

TEST(Sediment, VisitsAndPrintsItsTypesInOrder) {
  Bsn_sediment *s = make_sediment({default_types()[0], default_types()[3]});
  std::vector<double> sizes;
  bsn_sediment_foreach(
      s,
      [](Bsn_type *t, gpointer data) {
        static_cast<std::vector<double> *>(data)->push_back(t->grain_size);
      },
      &sizes);
  // The visits follow the list order, and the data pointer reaches the callback unchanged.
  EXPECT_EQ(sizes, (std::vector<double>{200, 10}));
  ::testing::internal::CaptureStderr();
  bsn_sediment_foreach(
      NULL, [](Bsn_type *, gpointer) { FAIL(); }, NULL);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (s)\n"));

  int n = 0;
  const std::string text = varrow_test::printed([&](FILE *fp) { n = bsn_sediment_fprint(fp, s); });
  const std::string first =
      varrow_test::printed([&](FILE *fp) { bsn_type_fprint(fp, bsn_sediment_type(s, 0)); });
  const std::string second =
      varrow_test::printed([&](FILE *fp) { bsn_type_fprint(fp, bsn_sediment_type(s, 1)); });
  EXPECT_EQ(text, "Sediment type id: 0\n" + first + "Sediment type id: 1\n" + second);
  // The count leaves out the "Sediment type id" lines and adds up just what the types printed.
  EXPECT_EQ(n, static_cast<int>(first.size() + second.size()));
  // Starts at -1, so that a result of 0 must come from the call.
  int null_n = -1;
  EXPECT_EQ(varrow_test::printed([&](FILE *fp) { null_n = bsn_sediment_fprint(fp, NULL); }), "( null )\n");
  EXPECT_EQ(null_n, 0);
  bsn_sediment_destroy(s);
}

// ---- Weighted properties ------------------------------------------------------

TEST(SedimentProperty, AveragesPerTypeFunctionsWithTheWeights) {
  Bsn_sediment *s = make_sediment({default_types()[0], default_types()[3]});
  // Gives a new array with one value per type, which the caller releases with g_free.
  double *sizes = bsn_sediment_property(s, bsn_type_grain_size);
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes[0], 200);
  EXPECT_EQ(sizes[1], 10);
  g_free(sizes);
  const double f[] = {0.25, 0.75};
  // 0.25 * 200 + 0.75 * 10 = 50 + 7.5.
  EXPECT_DOUBLE_EQ(bsn_sediment_property_avg(s, f, bsn_type_grain_size), 57.5);
  // The extra argument is passed on to the function for each type: 0.25 * 400 + 0.75 * 20.
  EXPECT_DOUBLE_EQ(bsn_sediment_property_avg_1(
                       s, f, [](const Bsn_type *t, double x) { return t->grain_size * x; }, 2),
                   115);
  // The added 1 is weighted as well. Because the weights sum to 1, it raises 115 to exactly 116.
  EXPECT_DOUBLE_EQ(
      bsn_sediment_property_avg_2(
          s, f, [](const Bsn_type *t, double x, double y) { return t->grain_size * x + y; }, 2, 1),
      116);
  // Not normalised: weights summing to 2 double the mean.
  const double twice[] = {0.5, 1.5};
  EXPECT_DOUBLE_EQ(bsn_sediment_property_avg(s, twice, bsn_type_grain_size), 115);
  bsn_sediment_destroy(s);
}

TEST(SedimentProperty, WithDataSkipsTypesThatAreAbsent) {
  Bsn_sediment *s = make_sediment({default_types()[0], default_types()[1], default_types()[2]});
  // A weight of 1e-13 counts as absent, just like 0.
  const double f[] = {1, 0, 1e-13};
  int calls = 0;
  const double avg = bsn_sediment_property_avg_with_data(
      s, f,
      [](const Bsn_type *t, gpointer data) {
        ++*static_cast<int *>(data);
        return t->grain_size;
      },
      &calls);
  // The callback counts its own calls, which shows that absent types are skipped and not merely
  // multiplied by a tiny weight. Had the third been included, the mean would also miss 200 by
  // 4e-12.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(avg, 200);
  bsn_sediment_destroy(s);
}

// ---- The environment sediment -------------------------------------------------

TEST(EnvSediment, IsUnsetAtStart) {
  // With nothing installed, calls that fall back on the environment sediment must answer 0 or NULL
  // instead of failing.
  in_child([] {
    EXPECT_FALSE(bsn_sediment_env_is_set());
    EXPECT_EQ(bsn_sediment_env(), nullptr);
    EXPECT_EQ(bsn_sediment_n_types(NULL), 0);
    EXPECT_EQ(bsn_sediment_env_n_types(), 0);
    EXPECT_EQ(bsn_sediment_env_size(), 0);
    EXPECT_EQ(bsn_sediment_type(NULL, 0), nullptr);
    EXPECT_EQ(bsn_sediment_property(NULL, bsn_type_grain_size), nullptr);
    EXPECT_EQ(bsn_cell_new_env(), nullptr);
  });
}

TEST(EnvSediment, TheFirstInstallWinsUntilUnset) {
  in_child([] {
    Bsn_sediment *five = make_sediment(default_types());
    Bsn_sediment *two = make_sediment({default_types()[1], default_types()[2]});
    // The result is the installed sediment. It belongs to the environment, so the test never
    // destroys it and ends it through unset.
    Bsn_sediment *env = bsn_sediment_set_env(five);
    ASSERT_NE(env, nullptr);
    EXPECT_NE(env, five);  // a private copy
    EXPECT_TRUE(bsn_sediment_env_is_set());
    EXPECT_EQ(bsn_sediment_env(), env);
    bsn_sediment_destroy(five);  // the caller keeps and frees its own
    // A second install changes nothing and returns the sediment already there, so its result alone
    // does not show that the new one was taken. Unset has to come first.
    EXPECT_EQ(bsn_sediment_set_env(two), env);
    EXPECT_EQ(bsn_sediment_env_n_types(), 5);
    EXPECT_EQ(bsn_sediment_env_size(), 5);
    EXPECT_EQ(bsn_sediment_n_types(NULL), 5);
    EXPECT_EQ(bsn_sediment_type(NULL, 4)->grain_size, 1);
    // NULL and the environment sediment lead to the same stored type, not to a copy; a change made
    // through either is seen by both.
    EXPECT_EQ(bsn_sediment_type(NULL, 4), bsn_sediment_type(env, 4));
    const double f[] = {0, 0, 0, 0.5, 0.5};
    // 0.5 * 10 + 0.5 * 1, with the first three types at weight 0.
    EXPECT_DOUBLE_EQ(bsn_sediment_property_avg(NULL, f, bsn_type_grain_size), 5.5);

    bsn_sediment_unset_env();
    EXPECT_FALSE(bsn_sediment_env_is_set());
    EXPECT_EQ(bsn_sediment_env(), nullptr);
    EXPECT_EQ(bsn_sediment_env_n_types(), 0);
    // After unset the next install is accepted again, here with two types.
    ASSERT_NE(bsn_sediment_set_env(two), nullptr);
    EXPECT_EQ(bsn_sediment_env_n_types(), 2);
    bsn_sediment_unset_env();
    bsn_sediment_unset_env();  // unsetting twice is harmless
    bsn_sediment_destroy(two);
  });
}

// The per-type table follows the environment sediment: its types as they
// are, changed in place included, at the current sea-water density.
TEST(EnvSediment, ItsTableHoldsTheTypePropertiesAsTheyAreNow) {
  in_child([] {
    EXPECT_EQ(bsn_sediment_env_table(), nullptr) << "no sediment";
    Bsn_sediment *five = make_sediment(default_types());
    bsn_sediment_set_env(five);
    bsn_sediment_destroy(five);
    // Compares the table with the types as they stand at the moment of the call. The step's name
    // is added to each failure message.
    const auto holds_the_types = [](const char *when) {
      SCOPED_TRACE(when);
      // Fetched again on each check, because asking for the table is what must bring it up to date
      // after a change.
      const Bsn_type_table *k = bsn_sediment_env_table();
      ASSERT_NE(k, nullptr);
      ASSERT_EQ(k->n, bsn_sediment_env_n_types());
      EXPECT_EQ(k->rho_w, bsn_rho_sea_water());
      for (gint64 i = 0; i < k->n; ++i) {
        SCOPED_TRACE(i);
        const Bsn_type *t = bsn_sediment_type(NULL, i);
        EXPECT_EQ(k->rho_sat[i], t->rho_sat);
        EXPECT_EQ(k->rho_grain[i], t->rho_grain);
        EXPECT_EQ(k->void_min[i], t->void_min);
        EXPECT_EQ(k->compressibility[i], t->compressibility);
        // These last three are derived values, compared exactly with the functions that compute
        // them for a single type.
        EXPECT_EQ(k->void_ratio[i], bsn_type_void_ratio(t));
        EXPECT_EQ(k->rho_dry[i], bsn_type_rho_dry(t));
        EXPECT_EQ(k->rho_max[i], bsn_type_rho_max(t));
      }
    };
    holds_the_types("installed");
    // Grains of the bed-load sand per cubic metre of fresh deposit in sea
    // water of 1030: rho_g (rho_s - rho_w) / (rho_g - rho_w).
    EXPECT_NEAR(bsn_sediment_env_table()->rho_dry[0], 2625. * 820 / 1595, 1e-12 * 2625);

    // One field at a time, each on its own.
    bsn_sediment_type(NULL, 1)->rho_sat = 1900;
    holds_the_types("a saturated density changed in place");
    bsn_sediment_type(NULL, 2)->void_min = 0.4;
    holds_the_types("a minimum void ratio changed in place");
    bsn_sediment_type(NULL, 3)->rho_grain = 2650;
    holds_the_types("a grain density changed in place");
    bsn_sediment_type(NULL, 4)->compressibility = 1e-6;
    holds_the_types("a compressibility changed in place");
    // No type changes here, yet the derived densities depend on the water, so the table must
    // follow this global value too.
    bsn_set_rho_sea_water(1000);
    holds_the_types("fresher sea water");

    bsn_sediment_unset_env();
    EXPECT_EQ(bsn_sediment_env_table(), nullptr) << "unset";
    Bsn_sediment *two = make_sediment({default_types()[1], default_types()[2]});
    bsn_sediment_set_env(two);
    bsn_sediment_destroy(two);
    holds_the_types("another sediment");
    bsn_sediment_unset_env();
    // Two slots, of which the first is filled and the second stays empty.
    Bsn_sediment *holed = bsn_sediment_new_sized(2);
    holed->l[0].reset(bsn_type_dup(&default_types()[0]));
    bsn_sediment_set_env(holed);
    bsn_sediment_destroy(holed);
    // A table needs values for each slot, so one empty slot means there is no table at all.
    EXPECT_EQ(bsn_sediment_env_table(), nullptr) << "a slot without a type";
  });
}

TEST(EnvSediment, InstallingNothingLeavesItUnset) {
  in_child(
      [] {
        // The refused install must not block a later one, as the install of five types below
        // shows.
        EXPECT_EQ(bsn_sediment_set_env(NULL), nullptr);
        EXPECT_FALSE(bsn_sediment_env_is_set());
        Bsn_sediment *s = make_sediment(default_types());
        EXPECT_NE(bsn_sediment_set_env(s), nullptr);
        EXPECT_EQ(bsn_sediment_env_n_types(), 5);
        bsn_sediment_destroy(s);
      },
      "requirement failed : \\(src\\)");
}

// ---- The built-in default sediment file -------------------------------------

// The default file as a table: one row per label, one value per type.
struct DefaultLine {
  // Label with its unit, as it stands in the text.
  const char *label;
  // Kept as text, because ".30" and "1." must match the file character by character; index 0
  // belongs to the first group.
  const char *values[5];
};
// The row order is the line order within each group. Nine rows and a name line for each of five
// groups give 50 lines.
const DefaultLine kDefaultTable[] = {
    {"grain size (microns):", {"200", "100", "40", "10", "1"}},
    {"grain density (kg/m^3):", {"2625", "2600", "2550", "2500", "2450"}},
    {"saturated density (kg/m^3):", {"1850", "1800", "1750", "1700", "1650"}},
    {"minimum void ratio (-):", {".30", ".2", ".15", ".1", ".05"}},
    {"plastic index (-):", {".1", ".2", ".3", ".4", ".5"}},
    {"diffusion coefficient (-):", {".25", ".25", ".5", ".75", "1."}},
    {"removal rate (1/day):", {"50", "16.8", "9", "3.2", "2.4"}},
    {"consolidation coefficient (m^2/yr):", {"100000", "10000", "1000", "100", "10"}},
    {"compaction coefficient (-):",
     {"0.0000000368", "0.00000005", "0.00000007", "0.00000008", "0.000000368"}},
};
// Indexed by group, in step with the values of each row above.
const char *kDefaultNames[] = {"--- 'Grain 1 (bedload)' ---", "--- 'Grain 2' ---",
                               "--- 'Grain 3' ---", "--- 'Grain 4' ---", "--- 'Grain 5' ---"};

// Builds the text from the table instead of repeating it, group by group: the name line, then one
// line per row.
std::vector<std::string> expected_default_lines() {
  std::vector<std::string> lines;
  for (int g = 0; g < 5; ++g) {
    lines.push_back(kDefaultNames[g]);
    for (const DefaultLine &row : kDefaultTable) {
      // "grain size (microns):" has 21 characters and gets 7 blanks. The consolidation label has
      // 35, so its value follows after one blank.
      std::string label = row.label;
      // Values start in column 29, or one blank after a longer label.
      if (label.size() < 28)
        label.resize(28, ' ');
      else
        label += ' ';
      lines.push_back(label + row.values[g]);
    }
  }
  return lines;
}

TEST(DefaultSediment, TextHoldsFiveGroupsWithValuesInColumn29) {
  char *text = bsn_sediment_default_text();
  // Copied into a string first, because the caller owns the buffer and frees it on the next line.
  const std::string s = text;
  g_free(text);
  // A final line feed would make lines_of return a 51st, empty line.
  EXPECT_NE(s.back(), '\n');
  const std::vector<std::string> lines = lines_of(s);
  EXPECT_EQ(lines, expected_default_lines());
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[1], "grain size (microns):       200");
  EXPECT_EQ(lines[8], "consolidation coefficient (m^2/yr): 100000");
  for (const std::string &line : lines) EXPECT_NE(line.back(), ' ') << line;
}

TEST(DefaultSediment, PrintsEveryLinePaddedTo76Characters) {
  const std::string text = varrow_test::printed([](FILE *fp) { bsn_sediment_fprint_default(fp); });
  std::string want;
  // Taken by value, since the padding changes the line.
  for (std::string line : expected_default_lines()) {
    line.resize(76, ' ');
    want += line + "\n";
  }
  EXPECT_EQ(text, want);
  ::testing::internal::CaptureStderr();
  bsn_sediment_fprint_default(NULL);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (fp)\n"));
}

// ---- Sediment files -----------------------------------------------------------

void expect_types(const Bsn_sediment *s, const std::vector<Bsn_type> &want) {
  // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on.
  ASSERT_NE(s, nullptr);
  // The count is checked first, so the loop below stays inside the list.
  ASSERT_EQ(bsn_sediment_n_types(s), static_cast<gint64>(want.size()));
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(bsn_type_is_same(bsn_sediment_type(s, static_cast<gint64>(i)), &want[i]))
        << "type " << i;
}

// Scans a sediment file, capturing what it prints on standard error.
Bsn_sediment *scan(const std::string &path, std::string *err, GError **error = NULL) {
  ::testing::internal::CaptureStderr();
  // The optional error goes straight to the library; messages on standard error are returned apart
  // from it, so a test can check either one.
  Bsn_sediment *s = bsn_sediment_scan(path.c_str(), error);
  *err = ::testing::internal::GetCapturedStderr();
  return s;
}

// Ties the built-in text to the types that the other tests use, and shows that the reader accepts
// it without a message.
TEST(SedimentFile, TheDefaultTextGivesTheFiveDefaultTypes) {
  char *text = bsn_sediment_default_text();
  GError *error = NULL;
  ::testing::internal::CaptureStderr();
  Bsn_sediment *s = bsn_sediment_scan_text(text, &error);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // every value in range
  g_free(text);
  ASSERT_EQ(error, nullptr);
  expect_types(s, default_types());
  const Bsn_type *bedload = bsn_sediment_bedload(s);
  EXPECT_EQ(bedload->grain_size, 200);
  EXPECT_EQ(bedload->rho_grain, 2625);
  EXPECT_EQ(bedload->rho_sat, 1850);
  EXPECT_EQ(bedload->lambda, 50);
  // Not in the text: the reader derives it from the removal rate, 50 * 1.74 * 7.5.
  EXPECT_EQ(bedload->w_s, 652.5);
  // The plastic index lines of the text are not read.
  for (gint64 i = 0; i < 5; ++i) EXPECT_EQ(bsn_sediment_type(s, i)->plastic_index, 0);
  bsn_sediment_destroy(s);
}

TEST(SedimentFile, TheShippedSampleFileIsTheDefaultText) {
  const std::string path = std::string(VARROW_SOURCE_DIR) + "/data/sample_sediment.kvf";
  char *text = bsn_sediment_default_text();
  // The file ends with a line feed that the built-in text lacks; apart from that the two must be
  // identical, so a change to one requires the same change to the other.
  EXPECT_EQ(varrow_test::read_file(path), std::string(text) + "\n");
  g_free(text);
  std::string err;
  Bsn_sediment *s = scan(path, &err);
  expect_types(s, default_types());
  bsn_sediment_destroy(s);
}

TEST(SedimentFile, ReadsEveryGroupAsATypeInFileOrder) {
  std::string err;
  GError *error = NULL;
  Bsn_sediment *s = scan(varrow_test::data_path("two_types.kvf"), &err, &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(err, "");
  // Order matters here: the first group becomes type 0 and therefore the bed load.
  expect_types(s, {make_type(500, 2650, 1900, 0.25, 0.1, 80, 200000, 0.00000002),
                   make_type(2, 2400, 1600, 0.05, 0.9, 1.5, 5, 0.0000004)});
  // Spelled out as 80 * 1.74 * 7.5 = 1044, so that the factor is checked without relying on
  // make_type.
  EXPECT_EQ(bsn_sediment_type(s, 0)->w_s, 80 * 1.74 * 7.5);
  bsn_sediment_destroy(s);
}

TEST(SedimentFile, DropsAnExactRepeatOfATypeAndSaysSo) {
  std::string err;
  const std::string file = varrow_test::data_path("repeated.kvf");
  // Must exist before the scan, since it gathers the warnings given while it lives.
  varrow_test::Capture_input_warnings w;
  Bsn_sediment *s = scan(file, &err);
  Bsn_type slower = default_types()[0];
  slower.lambda = 40;
  // The settling velocity has to be set along with the rate: the copied default still holds 652.5,
  // and the comparison includes that field.
  slower.w_s = 40 * 1.74 * 7.5;
  // The group that differs just in its removal rate is kept; the exact repeat is dropped.
  expect_types(s, {default_types()[0], slower});
  bsn_sediment_destroy(s);
  EXPECT_EQ(w.text(), file + ": group 'Sand again': the same grain type as an earlier group "
                             "(read once)\n");
}

// What a sediment file says that is not read: one warning each, naming
// the file, the line and the group; the types are read all the same.
TEST(SedimentFile, WarnsOfUnknownLabelsAndOfLabelsAndGroupsGivenTwice) {
  varrow_test::Temp_dir dir;
  // The labels carry no units here, while the default text has them in brackets; both forms are
  // read.
  const std::string sand =
      "grain size: 200\ngrain density: 2625\nsaturated density: 1850\nminimum void ratio: "
      ".3\nplastic index: .1\ndiffusion coefficient: .25\nremoval rate: 50\n"
      "consolidation coefficient: 100000\ncompaction coefficient: 0.0000000368\n";
  varrow_test::write_file("s.kvf", "--- 'Sand' ---\n" + sand + "colour: yellow\n" +
                                       "--- 'Sand' ---\n" + sand + "removal rate: 40\n");
  varrow_test::Capture_input_warnings w;
  std::string err;
  Bsn_sediment *s = scan("s.kvf", &err);
  // (The instances of a name pop newest first.)
  ASSERT_EQ(bsn_sediment_n_types(s), 2);
  // The second group comes first, with its later rate of 40. That rate also keeps it from being an
  // exact repeat of the first, which would have been dropped.
  EXPECT_EQ(bsn_sediment_type(s, 0)->lambda, 40);
  bsn_sediment_destroy(s);
  // Warnings about labels come before the one about the group, although the group's line number is
  // lower than that of the repeated label.
  EXPECT_EQ(w.text(),
            "s.kvf:11: group 'Sand': unknown label 'colour' (not read)\n"
            "s.kvf:22: group 'Sand': label 'removal rate' given twice (the later value is read)\n"
            "s.kvf:12: group 'Sand' given twice (each group is a grain type)\n");
}

TEST(SedimentFile, AGrainTypeMissingAPropertyIsRefusedWithTheFileGroupAndLabel) {
  std::string err;
  GError *error = NULL;
  const std::string file = varrow_test::data_path("missing_value.kvf");
  EXPECT_EQ(scan(file, &err, &error), nullptr);
  ASSERT_NE(error, nullptr);
  // The message names the file, the group and the label, which is enough to find the gap.
  EXPECT_EQ(error->message, file + ": group 'No removal rate': removal rate: Label not found");
  g_clear_error(&error);

  // One property at a time in an otherwise whole group.
  const std::string whole =
      "grain size: 100\ngrain density: 2600\nsaturated density: 1800\nminimum void ratio: "
      ".2\ndiffusion coefficient: .25\nremoval rate: 10\nconsolidation coefficient: 1\n"
      "compaction coefficient: 0.00000005\n";
  // Replaces one value and leaves the other lines alone, so the error can come from nothing else.
  // The label must occur in the text above, because the position found is used unchecked.
  const auto with = [&](const std::string &label, const std::string &value) {
    const size_t at = whole.find(label + ":");
    const size_t eol = whole.find('\n', at);
    return "--- 'Sand' ---\n" + whole.substr(0, at) + label + ": " + value + whole.substr(eol);
  };
  // The number reported as found is the text as written, such as 1e300. Limits at 0 and at the
  // density of sea water are exclusive where the message says "above", so 0 and 1030 are refused.
  const struct {
    std::string text;
    const char *message;
  } cases[] = {
      {with("grain size", "-200"),
       "grain size: Must lie above 0 and at most 4.096e+06 microns (found -200)"},
      {with("grain size", "0"),
       "grain size: Must lie above 0 and at most 4.096e+06 microns (found 0)"},
      {with("grain size", "1e300"),
       "grain size: Must lie above 0 and at most 4.096e+06 microns (found 1e300)"},
      {with("grain density", "heavy"), "grain density: Not a number: 'heavy'"},
      {with("saturated density", "1800kg"), "saturated density: Not a number: '1800kg'"},
      {with("saturated density", "nan"), "saturated density: Not a number: 'nan'"},
      {with("grain density", "20000"),
       "grain density: Must lie above 0 and at most 10000 kg/m^3 (found 20000)"},
      {with("grain density", "1000"),
       "grain density: Must lie above the density of sea water (1030 kg/m^3) (found 1000)"},
      {with("saturated density", "1030"),
       "saturated density: Must lie above the density of sea water (1030 kg/m^3) and not above "
       "the grain density (2600 kg/m^3) (found 1030)"},
      {with("saturated density", "2700"),
       "saturated density: Must lie above the density of sea water (1030 kg/m^3) and not above "
       "the grain density (2600 kg/m^3) (found 2700)"},
      {with("diffusion coefficient", "1.5"),
       "diffusion coefficient: Must lie within 0 and 1 (found 1.5)"},
      {with("minimum void ratio", "-0.1"),
       "minimum void ratio: Must lie within 0 and 10 (found -0.1)"},
      {with("minimum void ratio", "11"), "minimum void ratio: Must lie within 0 and 10 (found 11)"},
      {with("removal rate", "-1"), "removal rate: Must lie within 0 and 100000 per day (found -1)"},
      {with("removal rate", "1e6"),
       "removal rate: Must lie within 0 and 100000 per day (found 1e6)"},
      {with("consolidation coefficient", "1e13"),
       "consolidation coefficient: Must lie within 0 and 1e+12 m^2/yr (found 1e13)"},
      {with("compaction coefficient", "0.3"),
       "compaction coefficient: Must lie within 0 and 0.0001 per Pa (found 0.3)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bsn_sediment_scan_text(c.text.c_str(), &error), nullptr);
    ASSERT_NE(error, nullptr);
    // Text that does not come from a file is named "Text Buffer" where a path would stand.
    EXPECT_EQ(error->message, std::string("Text Buffer: group 'Sand': ") + c.message);
    // Needed for the next case: with an error already set the scan reads nothing.
    g_clear_error(&error);
  }
  // The whole group reads, its values as written.
  Bsn_sediment *s = bsn_sediment_scan_text(("--- 'Sand' ---\n" + whole).c_str(), &error);
  ASSERT_EQ(error, nullptr);
  ASSERT_EQ(bsn_sediment_n_types(s), 1);
  EXPECT_EQ(bsn_sediment_type(s, 0)->grain_size, 100);
  bsn_sediment_destroy(s);
}

// Grains of other minerals than quartz (a calcite, 2710 kg/m^3; bulk
// denser than quartz) are read, with the requirement texts of the constants
// they pass printed in order.
TEST(SedimentFile, OutOfRangeValuesAreReportedInOrderAndKept) {
  std::string err;
  Bsn_sediment *s = scan(varrow_test::data_path("out_of_range.kvf"), &err);
  ASSERT_EQ(bsn_sediment_n_types(s), 2);
  // The value is kept as written although it is reported; passing this limit gives a message and
  // not a refusal.
  EXPECT_EQ(bsn_sediment_type(s, 1)->rho_sat, 2680);
  std::vector<std::string> texts;
  for (const std::string &l : lines_of(err)) {
    const size_t at = l.find("requirement failed : (");
    // The searched phrase has 22 characters, so the requirement starts there; 23 also takes off
    // the closing bracket at the end of the line.
    if (at != std::string::npos) texts.push_back(l.substr(at + 22, l.size() - at - 23));
  }
  // Both types have grains above the limit, and one of them has a saturated density above it as
  // well.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "s->rho_grain <= bsn_rho_quartz()",
                       "s->rho_grain <= bsn_rho_quartz()",
                       "s->rho_sat <= bsn_rho_quartz()",
                   }));
  bsn_sediment_destroy(s);
}

TEST(SedimentFile, ChecksFollowTheCurrentConstants) {
  in_child(
      [] {
        // The limit is read when the file is scanned, so lowering it changes the outcome for a
        // text that otherwise gives no message. The value is global, hence the use of in_child.
        bsn_set_rho_quartz(2600);  // the default bed-load grains (2625) are now too dense
        char *text = bsn_sediment_default_text();
        Bsn_sediment *s = bsn_sediment_scan_text(text, NULL);
        g_free(text);
        // All five types are still read, including the one reported.
        EXPECT_EQ(bsn_sediment_n_types(s), 5);
        bsn_sediment_destroy(s);
      },
      "requirement failed : \\(s->rho_grain <= bsn_rho_quartz\\(\\)\\)");
}

TEST(SedimentFile, AFileWithoutGroupsGivesNoTypes) {
  std::string err;
  GError *error = NULL;
  Bsn_sediment *s = scan(varrow_test::data_path("no_groups.kvf"), &err, &error);
  // An empty sediment, not NULL: a file without groups is valid, and callers must check the count
  // before asking for a type.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(bsn_sediment_n_types(s), 0);
  bsn_sediment_destroy(s);
}

TEST(SedimentFile, AnUnreadableFileIsAnError) {
  const std::string path = varrow_test::data_path("no_such_sediment.kvf");
  GError *error = NULL;
  EXPECT_EQ(bsn_sediment_scan(path.c_str(), &error), nullptr);
  ASSERT_NE(error, nullptr);
  // The code tells a missing file from other failures, so callers need not look at the text.
  EXPECT_TRUE(g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT));
  EXPECT_THAT(error->message, HasSubstr(path));
  // An error already set: nothing is read.
  EXPECT_EQ(bsn_sediment_scan(varrow_test::data_path("two_types.kvf").c_str(), &error), nullptr);
  EXPECT_EQ(bsn_sediment_scan_text("[a]\ngrain size: 1\n", &error), nullptr);
  EXPECT_TRUE(g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT));
  g_error_free(error);
  ::testing::internal::CaptureStderr();
  // A missing buffer is a caller's mistake, reported as a failed requirement rather than through
  // an error.
  EXPECT_EQ(bsn_sediment_scan_text(NULL, NULL), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("requirement failed : (buffer)\n"));
}

// Bad syntax does not come back as an error: the process exits with 255, the status that exit(-1)
// leaves. EXPECT_EXIT runs the call in a child process, so the other tests go on.
TEST(SedimentFileDeathTest, ASyntaxErrorEndsTheProgram) {
  // A unit left open on its line.
  EXPECT_EXIT(bsn_sediment_scan_text("--- 'Sand' ---\ngrain size (microns: 200\n"
                                     "grain density (kg/m^3): 2625\n",
                                     NULL),
              ::testing::ExitedWithCode(255), "");
}

// The data directory that the library was built with, from the build's cache.
std::string built_data_dir() {
  // CMake stores each setting on a line of the form name:TYPE=value, so the directory is the rest
  // of the line after the key.
  const std::string cache =
      varrow_test::read_file(std::string(VARROW_BINARY_DIR) + "/CMakeCache.txt");
  const std::string key = "VARROW_DATA_DIR:PATH=";
  const size_t at = cache.find(key);
  // An empty result means that the setting was not found; the test below stops on it instead of
  // looking in the root directory.
  if (at == std::string::npos) return "";
  return cache.substr(at + key.size(), cache.find('\n', at) - at - key.size());
}

TEST(SedimentFile, WithoutANameReadsTheSampleFileOfTheDataDirectory) {
  const std::string dir = built_data_dir();
  ASSERT_NE(dir, "");
  const std::string path = dir + "/sample_sediment.kvf";
  GError *error = NULL;
  // No name selects the sample file in the data directory fixed at build time, which need not
  // exist when the tests run.
  Bsn_sediment *s = bsn_sediment_scan(NULL, &error);
  // Both outcomes are valid, depending on whether the data were installed, and each one is checked
  // in full.
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    EXPECT_EQ(error, nullptr);
    expect_types(s, default_types());
  } else {
    // Not installed: the error names the file that was looked for.
    EXPECT_EQ(s, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT));
    EXPECT_THAT(error->message, HasSubstr(path + ": "));
    g_error_free(error);
  }
  // Also reached with NULL when the file is missing, which destroy accepts.
  bsn_sediment_destroy(s);
}

}  // namespace
