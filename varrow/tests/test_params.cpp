// Reading a process group against its declared labels: every kind of label,
// the values it refuses and the line that names label, value, unit and rule;
// every failure of a group in one error; the labels handed to the instance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "utils.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_test.h"

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Every test reads against this one group. Only "yield strength" is required, so a table holding
// it alone passes, and only "porosity" has a fallback; the other optional labels have no value
// when absent. Keep "yield strength" first, since a test below expects it at the front of the
// process's labels.
constexpr Varrow_label kLabels[] = {
    varrow_number("yield strength", "Pa", varrow_above(0)),
    varrow_optional(varrow_number("porosity", "", varrow_fraction()), "0.4"),
    varrow_optional(varrow_integer("nodes", varrow_between(3, 21))),
    varrow_optional(varrow_numbers("concentrations", "kg/m^3", varrow_at_least(0))),
    varrow_optional(varrow_yes_no("river can branch?")),
    varrow_optional(varrow_word("Hyperpycnal plume model", "inflow|ondrel")),
    varrow_optional(varrow_time("duration", varrow_above(0))),
    varrow_optional(varrow_file("river file")),
    varrow_optional(varrow_input_value("depth", "m", varrow_at_least(0))),
    varrow_optional(varrow_text("river name")),
};

class Params : public varrow_test::TempDir {
 protected:
  // Reads the labels (with "yield strength: 5" unless they give it) against
  // the declaration; the message of done(), or "" when it passed.
  std::string read(const Labels &labels, Bsn_process **kept = nullptr) {
    Bsn_process *p = bsn_process_create("test", NULL, NULL, NULL);
    // Relative file names are resolved against the prefix: "river.kvf" comes back as dir_ +
    // "/river.kvf".
    p->prefix = dir_;
    Utl_symbol_table *t = utl_symbol_table_new();
    utl_symbol_table_insert(t, "yield strength", "5");
    // A label given by the test must replace the "5" inserted just before, or the cases that set a
    // bad yield strength would still read 5 and pass.
    for (const auto &[label, value] : labels) utl_symbol_table_insert(t, label.c_str(), value.c_str());
    Varrow_params params(p, t, kLabels);
    GError *error = NULL;
    const gboolean ok = params.done(&error);
    // The text is copied here because the error that owns it is freed below.
    std::string message = error ? error->message : "";
    EXPECT_EQ(ok, error == NULL);
    if (error) g_error_free(error);
    utl_symbol_table_destroy(t);
    // With `kept` the process passes to the caller, who must destroy it; otherwise it ends here.
    if (kept)
      *kept = p;
    else
      bsn_process_destroy(p);
    return message;
  }
};

TEST_F(Params, EachKindRefusesWhatItCannotHoldAndNamesLabelValueAndRule) {
  // Only the last row holds a negative value, so the "file=flow.csv" case fails on -3 alone
  // although the other rows keep the rule.
  varrow_test::write_file(path("flow.csv"), "0, 1\n10, 2\n20, -3\n");
  // A number too large for a double (1e400) is refused as not finite, while one too large for an
  // integer is refused as not whole. A label declared with an empty unit shows none after its
  // value, as in "porosity: 1.5:". Where the message stops after a colon or in mid-sentence, only
  // that much of it is compared.
  const struct {
    Labels labels;
    const char *message;
  } cases[] = {
      {{}, ""},
      {{{"yield strength", "-5"}}, "yield strength: -5 Pa: must be above 0"},
      {{{"yield strength", "0"}}, "yield strength: 0 Pa: must be above 0"},
      {{{"yield strength", "nan"}}, "yield strength: nan Pa: must be a finite number"},
      {{{"yield strength", "inf"}}, "yield strength: inf Pa: must be a finite number"},
      {{{"yield strength", "10km"}}, "yield strength: 10km Pa: must be a number"},
      {{{"yield strength", "1e400"}}, "yield strength: 1e400 Pa: must be a finite number"},
      {{{"porosity", "1.5"}}, "porosity: 1.5: must be from 0 to 1"},
      {{{"nodes", "2"}}, "nodes: 2: must be from 3 to 21"},
      {{{"nodes", "4.5"}}, "nodes: 4.5: must be a whole number"},
      {{{"nodes", "99999999999999999999"}}, "nodes: 99999999999999999999: must be a whole number"},
      {{{"concentrations", "0.1,-1"}}, "concentrations: 0.1,-1 kg/m^3: each must be at least 0"},
      {{{"concentrations", "0.1,x"}},
       "concentrations: 0.1,x kg/m^3: must be numbers separated by commas"},
      {{{"river can branch?", "sometimes"}}, "river can branch?: sometimes: must be yes or no"},
      {{{"Hyperpycnal plume model", "bogus"}},
       "Hyperpycnal plume model: bogus: must be one of inflow, ondrel"},
      {{{"Hyperpycnal plume model", "ONDREL"}}, ""},
      {{{"duration", "0y"}}, "duration: 0y: must be above 0"},
      {{{"duration", "100"}}, "duration: 100: "},  // the parser's own words follow
      {{{"river file", "none.kvf"}}, "river file: "},
      {{{"depth", "-1"}}, "depth: -1 m: must be at least 0"},
      {{{"depth", "nan"}}, "depth: nan m: must be a finite number"},
      {{{"depth", "uniform=-1,2"}}, "depth: uniform=-1,2 m: both bounds must be at least 0"},
      {{{"depth", "file=flow.csv"}}, "depth: file=flow.csv m: every value of "},
      {{{"depth", "uniform=1,2"}}, ""},
      {{{"river name", "anything at all"}}, ""},
  };
  for (const auto &c : cases) {
    const std::string message = read(c.labels);
    // A message need only begin with the expected text, but every string begins with "", so a case
    // that should pass has to be compared for equality instead.
    if (*c.message == '\0')
      EXPECT_EQ(message, "") << c.labels.front().second;
    else
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
}

TEST_F(Params, EveryFailureOfAGroupIsOneErrorAndMissingLabelsComeFirst) {
  EXPECT_EQ(read({{"yield strength", "-1"}, {"porosity", "2"}}),
            "yield strength: -1 Pa: must be above 0\nporosity: 2: must be from 0 to 1");

  // The table is filled by hand because read() always supplies a yield strength, and this part
  // needs it absent.
  Bsn_process *p = bsn_process_create("test", NULL, NULL, NULL);
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "porosity", "2");
  Varrow_params params(p, t, kLabels);
  GError *error = NULL;
  EXPECT_FALSE(params.done(&error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, UTL_SYMBOL_TABLE_ERROR, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL));
  // The porosity of 2 breaks its rule as well, yet the message is exactly the missing label:
  // failed values are not listed beside it.
  EXPECT_STREQ(error->message, "Label not found: yield strength");
  g_error_free(error);
  utl_symbol_table_destroy(t);
  bsn_process_destroy(p);
}

TEST_F(Params, ValuesFallbacksOwnChecksAndTheDeclaredLabels) {
  varrow_test::write_file(path("river.kvf"), "x\n");
  Bsn_process *p = nullptr;
  ASSERT_EQ(read({{"Hyperpycnal plume model", "Ondrel"},
                  {"concentrations", "0.5, 1,2"},
                  {"river file", "river.kvf"},
                  {"duration", "1y6m"},
                  {"nodes", "5"}},
                 &p),
            "");
  // This second table leaves out "nodes", "porosity" and "depth", so that fallbacks and absent
  // values can be asked for on the same process.
  Utl_symbol_table *t = utl_symbol_table_new();
  utl_symbol_table_insert(t, "yield strength", "5");
  utl_symbol_table_insert(t, "Hyperpycnal plume model", "Ondrel");
  utl_symbol_table_insert(t, "river file", "river.kvf");
  utl_symbol_table_insert(t, "duration", "1y6m");
  Varrow_params params(p, t, kLabels);
  EXPECT_EQ(params.number("yield strength"), 5);
  EXPECT_EQ(params.number("porosity"), 0.4);  // the fallback
  // A fallback counts as having a value; an absent optional label without one does not.
  EXPECT_TRUE(params.has("porosity"));
  EXPECT_FALSE(params.has("nodes"));
  // The result is the position in "inflow|ondrel" counted from 0, matched without regard to case,
  // so "Ondrel" gives 1.
  EXPECT_EQ(params.word("Hyperpycnal plume model"), 1);
  // Times come back in years: 1y6m is 1 + 6/12 = 1.5, with a tolerance for rounding.
  EXPECT_NEAR(params.time("duration"), 1.5, 1e-12);
  EXPECT_EQ(params.file("river file"), dir_ + "/river.kvf");
  // An absent number without a fallback reads as NaN, which equals nothing, itself included, hence
  // isnan.
  EXPECT_TRUE(std::isnan(params.number("depth")));
  // The condition passed is the one that must hold: 5 < 1 is false, so check() returns FALSE.
  EXPECT_FALSE(params.check(params.number("yield strength") < 1, "yield strength",
                            "Yield strength below 1"));
  // This makes a label declared optional required after all. As it is absent, done() reports it,
  // and the check that failed just above does not appear in the message.
  params.require("nodes");
  GError *error = NULL;
  EXPECT_FALSE(params.done(&error));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message, "Label not found: nodes");
  g_error_free(error);

  // Every declared label, in the order of the declaration.
  ASSERT_TRUE(p->labels_declared);
  ASSERT_GE(p->labels.size(), std::size(kLabels));
  EXPECT_EQ(p->labels.front(), "yield strength");
  utl_symbol_table_destroy(t);
  bsn_process_destroy(p);
}

// An input value made from the run's generator takes one seed of it, as
// the value read on its own does: reading a group against its declaration
// leaves the draws of the run where they were.
TEST_F(Params, AnInputValueTakesOneSeedOfTheRun) {
  // The run seed is set in a child process so that it cannot reach the other tests.
  varrow_test::in_child([] {
    // Two evaluations show which seed the value got; the integer from a generator made afterwards
    // shows how many seeds the run has given out. Had the reading taken an extra one, that third
    // number would differ. The lambda destroys the value it is handed.
    const auto draws = [](Utl_input_val *v) {
      std::vector<double> x = {utl_input_val_eval(v, 0), utl_input_val_eval(v, 0)};
      utl_input_val_destroy(v);
      GRand *next = utl_rand_new_from_run();
      x.push_back(g_rand_int(next));
      g_rand_free(next);
      return x;
    };
    utl_rand_set_run_seed(11);
    const std::vector<double> alone = draws(utl_input_val_set("UNIFORM=0,1", NULL));
    // The seed is set again so that both readings start from the same point of the run.
    utl_rand_set_run_seed(11);
    Utl_symbol_table *t = utl_symbol_table_new();
    utl_symbol_table_insert(t, "yield strength", "5");
    utl_symbol_table_insert(t, "depth", "UNIFORM=0,1");
    // A group can be read without a process.
    Varrow_params params(nullptr, t, kLabels);
    EXPECT_EQ(draws(params.input_value("depth")), alone);
    utl_symbol_table_destroy(t);
  });
}

}  // namespace

// An output directory is made or found at init, and one that cannot hold
// files is refused with its name.
TEST_F(Params, AnOutputDirectoryIsMadeOrRefusedWithItsName) {
  varrow_test::write_file(dir_ + "/a_file", "");
  // The plain file is tried both as the directory itself and as the parent of one, with and
  // without leave to make directories. Where the expected message stops after the name, the reason
  // is left open.
  const struct {
    std::string dir;
    gboolean make;
    std::string message;  // "" when the directory serves
  } cases[] = {
      {dir_ + "/new/deeper", TRUE, ""},
      {dir_, FALSE, ""},
      {dir_ + "/missing", FALSE, dir_ + "/missing: No such file or directory"},
      {dir_ + "/a_file", FALSE, dir_ + "/a_file: Not a directory"},
      {dir_ + "/a_file", TRUE, dir_ + "/a_file: "},
      {dir_ + "/a_file/d", TRUE, dir_ + "/a_file/d: Not a directory"},
      {"", TRUE, ": No such file or directory"},
  };
  for (const auto &c : cases) {
    GError *error = NULL;
    const gboolean ok = varrow_output_dir(c.dir.c_str(), c.make, &error);
    EXPECT_EQ(ok, c.message.empty()) << c.dir;
    if (c.message.empty()) {
      EXPECT_TRUE(g_file_test(c.dir.c_str(), G_FILE_TEST_IS_DIR)) << c.dir;
    } else {
      ASSERT_NE(error, nullptr) << c.dir;
      EXPECT_EQ(std::string(error->message).rfind(c.message, 0), 0u) << error->message;
      g_error_free(error);
    }
  }
  // With `make` FALSE a missing directory is reported and must not be created on the way.
  EXPECT_FALSE(g_file_test((dir_ + "/missing").c_str(), G_FILE_TEST_EXISTS));
}
