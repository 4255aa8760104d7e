// The "bioturbation" process: its labels and their errors, the rates in the
// units of its group, the mass it keeps, the columns it leaves alone, and
// the command-line option group that changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bio_bsn_interface.h"
#include "bsn.h"
#include "capture.h"
#include "child.h"
#include "column_process_test.h"
#include "varrow_bio_options.h"
#include "varrow_runners.h"

namespace {

using column_process_test::Labels;
using varrow_test::Capture_log;

// Each test lays down a cube of known layers, runs the process on it and compares the columns, or
// their mass, with a copy or a number taken before the run.
class Bioturbation : public column_process_test::Fixture {
 protected:
  // Columns of ten 0.1 m bins of alternating sand and clay, the year as
  // the time step.
  Bsn_cube *layered(gint n_y) {
    cube(1, n_y);
    bsn_cube_set_z_res(cube_, 0.1);
    bsn_cube_set_time_step(cube_, 1);
    // k runs from 0 to 9, so the first bin of each column is sand (grain 0) and the last, at the
    // top, is clay (grain 4). Sand found in a top cell can therefore only have come from mixing.
    for (gint64 id = 0; id < n_y; ++id)
      for (int k = 0; k < 10; ++k)
        deposit(id, 1, k % 2 ? std::vector<double>{0, 0, 0, 0, 1} : std::vector<double>{1}, 0.1);
    return cube_;
  }
};

TEST_F(Bioturbation, TheModelAndItsRateAreRequired) {
  // The model decides which rate label is required, so it is judged first: without a model, or
  // with an unknown one, no message mentions a rate. A rate that belongs to the other model does
  // not count, and model names match in any case. Several missing labels or bad values come in one
  // message, joined by newlines. A null message marks labels that must be accepted.
  const struct {
    Labels labels;
    const char *message;
  } cases[] = {
      {{{"depth of bioturbation", "0.1"}}, "Label not found: bioturbation model"},
      {{{"bioturbation model", "diffusion"}},
       "Label not found: depth of bioturbation\nLabel not found: diffusion coefficient"},
      {{{"bioturbation model", "diffusion"},
        {"depth of bioturbation", "nan"},
        {"diffusion coefficient", "-1"}},
       "depth of bioturbation: nan m: must be a finite number\n"
       "diffusion coefficient: -1 cm^2/y: must be at least 0"},
      {{{"bioturbation model", "burrowing"}, {"depth of bioturbation", "0.1"}},
       "invalid bioturbation model (diffusion or conveyor): burrowing"},
      {{{"bioturbation model", "DIFFUSION"},
        {"depth of bioturbation", "0.1"},
        {"conveyor rate", "1"}},
       "Label not found: diffusion coefficient"},
      {{{"bioturbation model", "conveyor"},
        {"depth of bioturbation", "0.1"},
        {"diffusion coefficient", "1"}},
       "Label not found: conveyor rate"},
      {{{"bioturbation model", "Conveyor"},
        {"depth of bioturbation", "0.1"},
        {"conveyor rate", "1"}},
       nullptr},
      {{{"bioturbation model", "diffusion"},
        {"depth of bioturbation", "uniform=0.05,0.1"},
        {"diffusion coefficient", "10"}},
       nullptr},
  };
  for (const auto &k : cases) {
    GError *error = NULL;
    process("bioturbation", k.labels, &error);
    // EXPECT_STREQ treats two null pointers as equal, so an accepted case passes only if no error
    // was set.
    EXPECT_STREQ(error ? error->message : nullptr, k.message);
    // rfind with position 0 is a starts-with test. Just the "burrowing" case meets it, and that
    // one must carry the bad-model code as well as the text.
    if (k.message && std::string(k.message).rfind("invalid", 0) == 0) {
      EXPECT_TRUE(g_error_matches(error, BIO_ERROR, BIO_ERROR_BAD_MODEL));
    }
    g_clear_error(&error);
  }
}

TEST_F(Bioturbation, RatesAreTakenInTheUnitsOfTheGroup) {
  // By hand: 31.536 cm^2/y is 3.1536e-3 m^2 over 3.1536e7 s, which is 1e-10 m^2/s; 0.0864 cm/d is
  // 8.64e-4 m over 86400 s, which is 1e-8 m/s.
  const struct {
    const char *model, *label, *value;
    gint32 id;
    double rate;  // SI
  } cases[] = {
      {"diffusion", "diffusion coefficient", "31.536", BIO_MODEL_DIFFUSION, 1e-10},  // cm^2/y
      {"conveyor", "conveyor rate", "0.0864", BIO_MODEL_CONVEYOR, 1e-8},             // cm/d
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.model);
    layered(2);
    // The copy must be taken before the run. It is mixed by a direct library call with the SI
    // rate, so the process matches it only if it converted its label to the same rate.
    Bsn_column *expected = bsn_column_dup(bsn_cube_col(cube_, 1));
    // 3.1536e7 s is 365 days of 86400 s, the one-year step that layered() sets on the cube.
    ASSERT_TRUE(bsn_column_bioturbate(expected, k.id, 0.35, k.rate, 3.1536e7, NULL));
    Bsn_process *p = process(
        "bioturbation",
        {{"bioturbation model", k.model}, {"depth of bioturbation", "0.35"}, {k.label, k.value}});
    bsn_process_run_now(p, cube_);
    EXPECT_TRUE(bsn_column_is_same(bsn_cube_col(cube_, 1), expected));
    // Mixed indeed: the top cell holds sand and clay.
    const Bsn_cell *top = bsn_column_top_cell(bsn_cube_col(cube_, 1));
    EXPECT_GT(bsn_cell_fraction(top, 0), 0.);
    EXPECT_GT(bsn_cell_fraction(top, 4), 0.);
    bsn_column_destroy(expected);
  }
}

TEST_F(Bioturbation, MixingKeepsTheMass) {
  varrow_test::in_child([this] {
    // The variable is set inside the child so that mass tracking does not carry over into later
    // tests.
    setenv("BSN_TRACK_MASS", "1", 1);
    layered(3);
    const double mass = bsn_cube_mass(cube_);
    // The cube is laid down once, so the conveyor run starts from columns that diffusion has
    // already mixed. The mass check after the loop thus covers both runs together.
    for (const Labels &l : {Labels{{"bioturbation model", "diffusion"},
                                   {"depth of bioturbation", "0.45"},
                                   {"diffusion coefficient", "50"}},
                            Labels{{"bioturbation model", "conveyor"},
                                   {"depth of bioturbation", "0.45"},
                                   {"conveyor rate", "0.001"}}}) {
      Bsn_process *p = process("bioturbation", l);
      EXPECT_TRUE((bsn_process_run_now(p, cube_))) << ("tracked run");
      EXPECT_TRUE(!bsn_process_error(p)) << ("mass balance");
      EXPECT_EQ(p->stats.mass_added + p->stats.mass_lost, 0.) << ("reported");
    }
    // The tolerance is relative, one part in 1e9 of the starting mass, because mixing
    // redistributes sediment in floating point.
    EXPECT_NEAR(bsn_cube_mass(cube_), mass, 1e-9 * mass) << ("mass");
  });
}

TEST_F(Bioturbation, WithoutARateNoColumnIsMixed) {
  varrow_test::in_child([this] {
    layered(2);
    Bsn_column *before = bsn_column_dup(bsn_cube_col(cube_, 0));
    Bsn_process *p = process("bioturbation", {{"bioturbation model", "diffusion"},
                                              {"depth of bioturbation", "0.45"},
                                              {"diffusion coefficient", "0"}});
    // The log has to be captured before the run, since the warning is issued while the process
    // runs.
    Capture_log log("bioturbation");
    {
      // A rate of 0 is valid input: no requirement speaks of it.
      varrow_test::Live_stderr err;
      bsn_process_run_now(p, cube_);
      EXPECT_EQ(err.text().find("requirement"), std::string::npos) << err.text();
    }
    EXPECT_TRUE((bsn_column_is_same(bsn_cube_col(cube_, 0), before))) << ("unchanged");
    // Comparing the whole log, rather than searching it, also shows that the warning comes once
    // for the run and not once for each of the two columns. The step printed is the one year in
    // seconds.
    EXPECT_EQ(log.text(), (std::string("warning: no column is mixed at a rate of 0, a depth of 0.45 m and a step "
                     "of 3.1536e+07 s\n"))) << ("one warning");
    bsn_column_destroy(before);
  });
}

TEST(BioOptions, TheGroupOfTheThreeOptions) {
  GOptionContext *context = g_option_context_new(NULL);
  GOptionGroup *group = bio_get_option_group();
  // The context takes ownership of the group here, so the group is freed with the context and must
  // not be freed or used after that.
  g_option_context_add_group(context, group);
  char *all = g_option_context_get_help(context, FALSE, NULL);
  EXPECT_NE(std::string(all).find("--help-bioturbation"), std::string::npos) << all;
  EXPECT_NE(std::string(all).find("Show Bioturbation options"), std::string::npos) << all;
  // Passing the group limits the help to its own options, while the NULL above asks for the
  // general help, where the group appears only as a --help entry.
  char *help = g_option_context_get_help(context, FALSE, group);
  const std::string text = help;
  for (const char *line :
       {"Bioturbation options", "--bio-k=VAL", "--bio-r=VAL", "--bio-depth=VAL",
        "Set bioturbation diffusion coefficient (cm^2/y)", "Set bioturbation conveyor rate (cm/d)",
        "Set depth of bioturbation (m)"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  g_free(all);
  g_free(help);
  g_option_context_free(context);
}

TEST_F(Bioturbation, TheCommandLineDepthChangesNothing) {
  varrow_test::in_child([this] {
    const Labels labels{{"bioturbation model", "conveyor"},
                        {"depth of bioturbation", "0.35"},
                        {"conveyor rate", "0.001"}};
    // This first run, made before any option is parsed, is the reference that the second run must
    // reproduce.
    layered(1);
    bsn_process_run_now(process("bioturbation", labels), cube_);
    Bsn_column *plain = bsn_column_dup(bsn_cube_col(cube_, 0));

    GOptionContext *context = g_option_context_new(NULL);
    g_option_context_add_group(context, bio_get_option_group());
    const char *words[] = {"varrow", "--bio-depth=0.75", "--bio-r=30", NULL};
    // argc leaves out the closing NULL, but the copy made below takes all four pointers, so the
    // vector handed to the parser is still terminated.
    int argc = 3;
    // Parsing takes the options out of argv without freeing them: the
    // strings are freed through a copy of the vector.
    char **owned = g_strdupv(const_cast<char **>(words));
    char **argv = static_cast<char **>(g_memdup2(owned, sizeof words));
    EXPECT_TRUE((g_option_context_parse(context, &argc, &argv, NULL))) << ("parsed");
    // Only the vector is freed here. Its strings belong to owned, which still lists all three even
    // after the parser has dropped two of them from argv.
    g_free(argv);
    g_strfreev(owned);
    g_option_context_free(context);

    // The layers are laid down afresh, because a second run on columns already mixed would differ
    // from plain even if the options had no effect. Were the 0.75 m taken instead of the 0.35 m of
    // the labels, mixing would reach further into the 1 m column.
    layered(1);
    bsn_process_run_now(process("bioturbation", labels), cube_);
    EXPECT_TRUE((bsn_column_is_same(bsn_cube_col(cube_, 0), plain))) << ("same mix");
    bsn_column_destroy(plain);
  });
}

}  // namespace
