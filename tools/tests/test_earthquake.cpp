// earthquake and its links quakeconvert_to and quakeconvert_from, run as a
// modeller runs them.
//
// Expected series: the first uniforms of the combined generator from its
// first state, worked out apart from the library (see the draw's own
// tests), are u = 0.6554163483, 0.2009951855, 0.8936223876, 0.2818865431;
// a quake of typical acceleration m over dt days is
// -m ln(1 - u^(1/dt)).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

namespace {

using tool_test::run_tool;
using varrow_test::lines_of;

// Runs the earthquake program and its two conversion links through run_tool and compares exit
// status, standard output and standard error with expected text. The drawing tests lean on one
// fact: a run starts its generator from the same state, so the first four draws can be predicted
// and reused under other units, sizes and time steps. The link tests draw nothing; they feed
// numbers on standard input and check the conversion by itself. Help, scale descriptions and
// refusals are told apart by their status and by what stays off standard output. The tests share
// only the fixture and the help table and may run in any order.
class Earthquake : public tool_test::ToolTest {};

// Kept without trailing blanks; the help test pads the lines to 77 columns before comparing. The
// whole text is compared as one string, so the empty entries, the leading blank of each heading
// and the order of the lines all count.
const std::vector<std::string> kHelp = {
    "",
    " earthquake [options] [parameters]",
    "  generate a random series of earthquakes.",
    "",
    " Options",
    "  v=yes          : toggle verbose mode. [off]",
    "  help=yes       : print this help message.",
    "  info=mercalli  : print info on the Modified Mercalli Intensity Scale.",
    "  info=omori     : print info on the Omori Seismic Scale.",
    "",
    " Parameters",
    "  n=value        : generate value earthquakes. [100]",
    "  dt=value       : find the biggest quake of over value days. [1]",
    "  mag=value      : magnitude of the median quake is value. [1]",
    "  units=mercalli : output will be from the Modified Mercalli Intensity Scale.",
    "  units=omori    : output will be from the Omori Seismic Scale.",
    "  units=si       : output will be in units of m/s^2. [default]",
    "  units=g        : output will be in units of g (here on earth).",
    "",
    " Generate a random series of earthquakes based on the probability density",
    " function:",
    "    p(x) = -log(a) a^x , with a^2 < 1",
    " a is determined by the median quake over the given time step.  a is found",
    " by:",
    "    a = 2^(-1/median_quake)",
    " or if the mean quake is given,",
    "    a = e^(-1/mean_quake)",
    " If a time step other than 1 is given, the maximum quake over this number of",
    " time steps is returned.  This is done using the distribution function:",
    "    P(x) = (1-a^x)^n",
    " where n is the number of time steps.",
};

}  // namespace

TEST_F(Earthquake, HelpPrintsTheThirtyOneLinesAndStops) {
  const tool_test::Outcome r = run_tool("earthquake", {"help=yes"});
  // Asking for help ends with 255, while info= below ends with 0; a script that checks the status
  // sees the two differently.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, tool_test::padded(kHelp, 77) + tool_test::kExitLine);
}

TEST_F(Earthquake, DrawsTheSameSeriesInEveryRun) {
  // With the defaults m = 1 and dt = 1 the formula is -ln(1 - u): u = 0.6554163483 gives 1.065418
  // and u = 0.2009951855 gives 0.224388.
  const std::string series = "1.065418\n0.224388\n2.240760\n0.331128\n";
  // Two separate runs, because one alone could not show that the generator state is neither seeded
  // from the clock nor carried over between runs.
  for (int run = 0; run < 2; ++run) {
    const tool_test::Outcome r = run_tool("earthquake", {"n=4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, series);
    EXPECT_EQ(r.err, "");
  }
}

// The magnitude is read in the chosen units, turned into m/s^2 for the draw, and the draws are
// turned back. In g this cancels out: 9.81 * 1.065418 / 9.81 prints the same 1.065418 as the plain
// series. On the Mercalli scale the first draw gives 3 * (log10 1.065418 + 2.5) = 7.582561. Zero
// quakes is a valid request that prints nothing and still succeeds.
TEST_F(Earthquake, ConvertsTheTypicalQuakeAndTheDrawsByTheUnits) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // Omori level 3 is a typical 1.2 m/s^2; the draws 1.2785, 0.2693,
      // 2.6889 and 0.3974 m/s^2 fall in levels 4, 1, 6 and 2.
      {{"n=4", "units=omori", "mag=3"}, "4.000000\n1.000000\n6.000000\n2.000000\n"},
      // Intensity 7.5 is 10^0 = 1 m/s^2; 3 (log10 x + 2.5) of the draws.
      {{"n=4", "units=mercalli", "mag=7.5"}, "7.582561\n5.553001\n8.551186\n6.059987\n"},
      // One g is a typical 9.81 m/s^2: in g the draws are those of mean 1.
      {{"n=2", "units=g", "mag=1"}, "1.065418\n0.224388\n"},
      // The largest of three days: -ln(1 - u^(1/3)).
      {{"n=4", "dt=3"}, "2.029802\n0.881339\n3.302350\n1.066182\n"},
      {{"n=0"}, ""},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("earthquake", c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(Earthquake, VerboseReportsTheSettings) {
  const tool_test::Outcome r = run_tool("earthquake", {"n=1", "v=yes", "mag=2", "dt=5"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Compared as the whole of standard error: the settings must not mix with the series on standard
  // output, which stays at one line for n=1.
  EXPECT_EQ(r.err, "Magnitude : 2.000000\nDt        : 5.000000\nn         : 1\n");
  EXPECT_EQ(lines_of(r.out).size(), 1u);
}

// The Omori rows pin the level borders: 0.3 still belongs to level 1 and 0.31 already to level 2,
// so a top acceleration is part of its level. The Mercalli rows are inverses of one another: 3 *
// (log10 10 + 2.5) = 10.5 on the way there, 10^(10.5 / 3 - 2.5) = 10 on the way back. Numbers may
// be parted by blanks or newlines, and empty input is a success with empty output.
TEST_F(Earthquake, TheLinksConvertStandardInput) {
  const struct {
    std::string link;
    std::string units;
    std::string in;
    std::string out;
  } cases[] = {
      {"quakeconvert_to", "mercalli", "1\n10\n", "7.500000\n10.500000\n"},
      {"quakeconvert_from", "mercalli", "7.5 10.5", "1.000000\n10.000000\n"},
      {"quakeconvert_to", "omori", "0.3 0.31 2 4 4.5", "1.000000\n2.000000\n4.000000\n6.000000\n"
                                                      "7.000000\n"},
      // Levels map to their top accelerations; anything else to 4 m/s^2.
      {"quakeconvert_from", "omori", "1 3 5 6 2.5", "0.300000\n1.200000\n2.500000\n4.000000\n"
                                                   "4.000000\n"},
      {"quakeconvert_to", "g", "9.81 19.62", "1.000000\n2.000000\n"},
      {"quakeconvert_from", "g", "2", "19.620000\n"},
      {"quakeconvert_to", "si", "0.25", "0.250000\n"},
      {"quakeconvert_to", "si", "", ""},
  };
  for (const auto &c : cases) {
    // The program stays earthquake here and the link's path goes in as the last argument; the loop
    // further down names the link itself as the tool to run.
    const tool_test::Outcome r =
        run_tool("earthquake", {"units=" + c.units}, c.in, tool_test::tool_path(c.link));
    EXPECT_EQ(r.status, 0) << c.link << " " << c.units << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.link << " " << c.units;
  }
  // The links are real links beside the program, as installed.
  for (const char *link : {"quakeconvert_to", "quakeconvert_from"}) {
    // Only the status and the presence of some output matter here, since the table above has
    // already checked the values.
    const tool_test::Outcome r = run_tool(link, {"units=g"}, "9.81\n");
    EXPECT_EQ(r.status, 0) << link;
    EXPECT_FALSE(r.out.empty()) << link;
  }
}

TEST_F(Earthquake, ScaleDescriptionsGoToStandardErrorAndStop) {
  const struct {
    const char *scale;
    size_t lines;
    const char *mentions;
  } cases[] = {{"mercalli", 47, "  XII "}, {"omori", 68, "intensity VI"}};
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("earthquake", {std::string("info=") + c.scale});
    EXPECT_EQ(r.status, 0) << c.scale;
    EXPECT_EQ(r.out, "") << c.scale;
    std::vector<std::string> lines = lines_of(r.err);
    // Stops the test here when nothing was printed, because back() and pop_back() on an empty
    // vector are undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Exiting program.  ");
    // The closing line is shorter than 77 columns and not part of the description, so it has to go
    // before the lines are counted and measured.
    lines.pop_back();
    EXPECT_EQ(lines.size(), c.lines) << c.scale;
    for (const std::string &line : lines) EXPECT_EQ(line.size(), 77u) << line;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.scale;
  }
}

// Two kinds of refusal with different statuses: an unknown key for an option ends with 255, a
// value that was read but cannot be used ends with 1. The message about the magnitude gives the
// converted value in m/s^2, even when the units are g.
TEST_F(Earthquake, RefusesWhatDrawsNoQuake) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"units=richter"}, 255, "error : unknown key (richter) for opt units.\n"},
      {{"info=beaufort"}, 255, "error : unknown key (beaufort) for opt info.\n"},
      {{"dt=0"}, 1, "dt: 0: must be positive"},
      {{"mag=-1"}, 1, "mag: -1: the typical quake of -1 m/s^2 must be positive"},
      {{"units=g", "mag=0"}, 1, "mag: 0: the typical quake of 0 m/s^2 must be positive"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("earthquake", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Without units= the numbers pass through as m/s^2. Input is converted as it is read, so the 1
  // before the bad word is already written when the run fails; a caller has to look at the status,
  // not at whether there is output.
  const tool_test::Outcome r =
      run_tool("earthquake", {}, "1\nten\n", tool_test::tool_path("quakeconvert_to"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1.000000\n");
  EXPECT_NE(r.err.find("quakeconvert_to: not a number on standard input: 'ten'"),
            std::string::npos)
      << r.err;
}
