// The storm and mud profile tools run as programs: their help texts, the
// argument errors, the numbered grain-size files, the basin they build (by
// comparison with one built by hand), the mud tool's column listing and
// mass check, and their failures on unreadable input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "profile_files.h"
#include "tool_test.h"

using ::testing::HasSubstr;
using tool_test::kExitLine;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::data_path;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

// The points of data/shelf.csv.
const std::vector<std::pair<double, double>> kShelf = {{0, 2}, {100, -1}, {1000, -20}};

// Runs in a fresh directory with the two-type test sediment installed, for
// the basins built by hand.
class ProfileTool : public tool_test::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    bsn_sediment_unset_env();
    Bsn_sediment *s = bsn_sediment_scan(data_path("sediment.kvf").c_str(), NULL);
    ASSERT_NE(s, nullptr);
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
  }
  void TearDown() override {
    bsn_sediment_unset_env();
    ToolTest::TearDown();
  }

  static std::vector<std::string> with(std::vector<std::string> args) {
    args.push_back("bsn=" + data_path("sediment.kvf"));
    return args;
  }

  static void remove_grain_files() {
    for (const std::string &f : grain_files()) g_remove(f.c_str());
  }

  // The numbered grain files present, in order.
  static std::vector<std::string> grain_files() {
    std::vector<std::string> out;
    for (int k = 1; k < 100; ++k) {
      char name[32];
      snprintf(name, sizeof name, "output%04d.grain", k);
      if (g_file_test(name, G_FILE_TEST_EXISTS)) out.push_back(name);
    }
    return out;
  }
};

const std::vector<std::string> kSquallHelp = {
    "",
    " squall [options] [parameters]",
    "  simulate a storm hitting a shore.",
    "",
    " Options",
    "  v=yes          : toggle verbose mode. [off]",
    "  help=yes       : display this help message. [off]",
    "",
    " Parameters",
    "  sea=sea_level  : use sea_level as the elevation of sea level.",
    "  dx=h_res       : use h_res as the horizontal resolution for the model (in",
    "                   meters). [1.0]",
    "  dy=v_res       : use v_res as the vertical resolution for the model (in",
    "                   meters). [1.0]",
    "  dt=time_step   : use time_step (in years) as the time of one storm. [1.0]",
    "  tt=total_time  : run storms until total_time (in years) has passed. [1.0]",
    "  wh=height      : use height as the height (in meters) of the waves. [1.0]",
    "  wl=length      : use length as the length (in meters) of the waves. [1.0]",
    "  t=thickness    : use thickness to be the thickness (in meters) of the",
    "                   sediment that already exists in the basin. [10.]",
    "  len=length     : use length as the length (in m) of the basin that is",
    "                   being modeled. [100.]",
    "  oi=interval    : write the grain sizes every interval storms.",
    "                   [2147483647]",
    "  in=file        : the input bathymetry file.",
    "  bsn=file       : file is used to describe the sediment that will be",
    "                   diffused.",
    "",
};

const std::vector<std::string> kMudHelp = {
    "",
    " mud [options] [parameters]",
    "  move sediment in the bottom boundary layer.",
    "",
    " Options",
    "  v=yes          : toggle verbose mode. [off]",
    "  help=yes       : display this help message. [off]",
    "",
    " Parameters",
    "  waveh=height   : use height as the height of the waves acting on the",
    "                   profile. [1]",
    "  wavet=period   : use period as the period of the waves acting on the",
    "                   profile. [15]",
    "  sea=sea_level  : use sea_level as the elevation of sea level.  the",
    "                   diffusion coefficient will fall off exponentially from",
    "                   this elevation. [0.0]",
    "  dx=h_res       : use h_res as the horizontal resolution for the model (in",
    "                   meters). [1.0]",
    "  len=length     : use length as the length (in m) of the basin that is",
    "                   being being modeled. [100000.]",
    "  t=thickness    : use thickness to be the thickness (in meters) of the",
    "                   sediment that already exists in the basin. [10.]",
    "  in=file        : the input bathymetry file.  this is the bathymetry that",
    "                   will be diffused.",
    "  bsn=file       : file is used to describe the sediment that will be",
    "                   diffused.",
    "",
};

}  // namespace

// help=yes, a missing "in" and an empty value all stop after the help text
// with status 255; an unknown key and a bare word change nothing.
TEST_F(ProfileTool, ArgumentErrorsPrintTheHelpAndEndWith255) {
  const std::string squall_help = tool_test::padded(kSquallHelp, 77);
  const std::string mud_help = tool_test::padded(kMudHelp, 77);
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"squall", {"help=yes", "in=a"}, squall_help + kExitLine},
      {"squall", {}, "error : required arg in not given\n" + squall_help + kExitLine},
      {"squall", {"in="}, "error : no value given for arg in\n" + squall_help + kExitLine},
      {"mud", {"in=a", "help=yes"}, mud_help + kExitLine},
      {"mud", {"waveh=2"}, "error : required arg in not given\n" + mud_help + kExitLine},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool(c.tool, c.args);
    EXPECT_EQ(r.status, 255) << c.tool;
    EXPECT_EQ(r.err, c.err) << c.tool;
    EXPECT_EQ(r.out, "");
  }
  const Outcome r = run_tool(
      "squall", with({"in=" + data_path("shelf.csv"), "nonsense=3", "word", "len=200", "dx=50"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(grain_files(), std::vector<std::string>{"output0001.grain"});
}

// Storms run while the summed time is below tt: dt 0.1 ten times sums to
// just below 1, so tt = 1 gives 11 storms.  Every oi-th storm writes a
// numbered file, and one more comes at the end.
TEST_F(ProfileTool, SquallWritesEveryIntervalAndAtTheEnd) {
  struct Case {
    std::vector<std::string> args;
    size_t files;
  } cases[] = {
      {{}, 1},
      {{"oi=1", "tt=3", "dt=1"}, 4},
      {{"oi=-2", "tt=5"}, 3},
      {{"oi=0", "tt=3"}, 1},
      {{"oi=1", "tt=1", "dt=0.1"}, 12},
      {{"tt=0", "oi=1"}, 1},
  };
  for (const Case &c : cases) {
    remove_grain_files();
    std::vector<std::string> args = {"in=" + data_path("shelf.csv"), "len=1000", "dx=50"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run_tool("squall", with(args));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(grain_files().size(), c.files) << testing::PrintToString(c.args);
  }
}

// Without storms the one file holds the basin as built: columns every dx
// from 0 to the last position the profile covers (1000 m; 1050 and 1100
// are dropped), each on the floor with t metres of equal parts of sand and
// clay, under the sea level given.
TEST_F(ProfileTool, SquallBuildsTheProfileBasin) {
  const Outcome r = run_tool("squall", with({"in=" + data_path("shelf.csv"), "len=1101", "dx=50",
                                             "tt=0", "t=3", "dy=0.01", "sea=0.5", "v=yes"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--- squall ---\n"));
  EXPECT_THAT(r.err, HasSubstr("len  : 1101"));
  profile_files::Basin b{{}, {}, {}, 50., 0.01, 0.5, 3.};
  for (double y = 0; y <= 1000; y += 50) {
    b.y.push_back(y);
    b.floor.push_back(profile_files::floor_at(kShelf, y));
    b.thickness.push_back(3.);
  }
  profile_files::write_grain(b, "expected.grain");
  const std::string got = read_file("output0001.grain");
  EXPECT_THAT(got, HasSubstr("\nNumber of y-columns: 21\n"));
  EXPECT_EQ(profile_files::without_dates(got),
            profile_files::without_dates(read_file("expected.grain")));
}

// Where the water is 0.5 m deep or less the waves move nothing: every
// day's supply, t e^(-0.001 y) from the river mouth at column 0, settles
// where it is, no mass is lost, and after ten days each column holds
// t (1 + 10 e^(-0.001 y)).
TEST_F(ProfileTool, MudSettlesInStillWaterAndListsTheColumns) {
  write_file("still.csv", "--- data ---\n0, -0.4\n1000, -0.4\n");
  const Outcome r =
      run_tool("mud", with({"in=still.csv", "len=1000", "dx=100", "t=0.01", "v=yes"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("wave height : 1.000000\nwave period : 15.000000\n"
                               "wave length : 114.041398\n"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("mass balance error")));
  EXPECT_THAT(r.err, HasSubstr("mass_before = "));
  EXPECT_THAT(r.err, HasSubstr(" (mud.cpp, line "));

  const auto lines = varrow_test::lines_of(r.out);
  ASSERT_EQ(lines.size(), 10u);
  profile_files::Basin b{{}, {}, {}, 100., 0.1, 0., 0.01};
  for (size_t k = 0; k < lines.size(); ++k) {
    const double y = 100. * static_cast<double>(k);
    char expected[64];
    snprintf(expected, sizeof expected, "%f , %f", y, 0.01 * (1 + 10 * exp(-0.001 * y)));
    EXPECT_EQ(lines[k], expected);
    b.y.push_back(y);
    b.floor.push_back(-0.4);
    b.thickness.push_back(0.01 * (1 + 10 * exp(-0.001 * y)));
  }
  EXPECT_EQ(grain_files(),
            (std::vector<std::string>{"output0001.grain", "output0002.grain", "output0003.grain",
                                      "output0004.grain", "output0005.grain"}));
  profile_files::write_grain(b, "expected.grain");
  EXPECT_EQ(profile_files::without_dates(read_file("output.grain")),
            profile_files::without_dates(read_file("expected.grain")));
}

// On a slope the mud drifts off the seaward end: every day's check reports
// the loss, and the run goes on to its end.
TEST_F(ProfileTool, MudReportsEachDayThatLosesMass) {
  for (const bool verbose : {false, true}) {
    std::vector<std::string> words = {"in=" + data_path("shelf.csv"), "len=1000", "dx=50",
                                      "t=0.01"};
    if (verbose) words.push_back("v=yes");
    const Outcome r = run_tool("mud", with(words));
    ASSERT_EQ(r.status, 0) << r.err;
    size_t errors = 0, checks = 0;
    for (const std::string &line : varrow_test::lines_of(r.err)) {
      errors += line == "error : mass balance error";
      // The debug lines of the tool's own log domain, in verbose mode only.
      checks += line.rfind("mud: mass_after = ", 0) == 0;
    }
    EXPECT_EQ(checks, verbose ? 10u : 0u) << "verbose " << verbose;
    EXPECT_EQ(errors, 10u);
    EXPECT_EQ(varrow_test::lines_of(r.out).size(), 20u);
    EXPECT_TRUE(g_file_test("output.grain", G_FILE_TEST_EXISTS));
  }
}

// Unreadable input ends either tool with status 1 and a message naming the
// file; "-" and "stdin" read the bathymetry from standard input.
TEST_F(ProfileTool, UnreadableInputEndsWithStatusOne) {
  const std::string shelf = read_file(data_path("shelf.csv"));
  struct Case {
    const char *tool;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {"squall",
       {"in=missing.csv"},
       "",
       1,
       "Error: missing.csv: Unable to read bathymetry file: missing.csv: "},
      {"mud",
       {"in=missing.csv"},
       "",
       1,
       "Error: missing.csv: Unable to read bathymetry file: missing.csv: "},
      {"squall", {"in=stdin"}, "", 1, "Error: stdin: Unable to read bathymetry file: "},
      {"squall",
       {"in=" + data_path("shelf.csv"), "bsn=none.kvf"},
       "",
       1,
       "Error: none.kvf: Unable to scan sediment file: none.kvf: "},
      {"mud",
       {"in=-", "bsn=none.kvf"},
       shelf,
       1,
       "Error: none.kvf: Unable to scan sediment file: none.kvf: "},
      {"squall",
       {"in=" + data_path("shelf.csv"), "len=5000", "dx=0"},
       "",
       1,
       "Error: dx: 0: must be positive\n"},
      {"squall",
       {"in=" + data_path("shelf.csv"), "dt=0", "tt=1"},
       "",
       1,
       "Error: dt: 0: must be positive\n"},
      // A profile that starts beyond the 100 m of the basin.
      {"squall",
       {"in=-"},
       "--- data ---\n500, -5\n1000, -20\n",
       1,
       "Error: -: the bathymetry covers 0 positions of the profile"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.args;
    if (args.size() < 2 || args[1].rfind("bsn=", 0) != 0) args = with(args);
    const Outcome r = run_tool(c.tool, args, c.input);
    EXPECT_EQ(r.status, c.status) << c.tool << " " << args[0];
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.tool << " " << args[0];
    EXPECT_THAT(r.err, HasSubstr(kExitLine));
  }
  for (const char *name : {"-", "stdin"}) {
    const Outcome r =
        run_tool("mud", with({std::string("in=") + name, "len=500", "dx=100"}), shelf);
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(varrow_test::lines_of(r.out).size(), 5u) << name;
  }
}
