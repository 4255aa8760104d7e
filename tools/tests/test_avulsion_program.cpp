// avulsion: the lite walk of one angle, its header, and the start-up of the
// avulsion component through its model-interface table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

namespace {

using tool_test::run_tool;
using varrow_test::lines_of;

class AvulsionProgram : public tool_test::ToolTest {
 protected:
  // The base set-up runs first. GTEST_SKIP then keeps the test body from running, so a build
  // without the program reports skipped tests instead of failures.
  void SetUp() override {
    tool_test::ToolTest::SetUp();
    if (!g_file_test(tool_test::tool_path("avulsion").c_str(), G_FILE_TEST_IS_EXECUTABLE))
      GTEST_SKIP() << "the avulsion program is not built";
  }
};

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(AvulsionProgram, AWalkWithoutSpreadStaysAtItsStart) {
  const tool_test::Outcome r = run_tool("avulsion", {"--lite", "-n", "3", "--std-dev=0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "90.000000\n90.000000\n90.000000\n");
  EXPECT_EQ(r.err, "");
  // The short options, with a start of 20 that is neither a limit nor the middle of the sector
  // (30), so the output can only come from --start.
  const tool_test::Outcome off = run_tool(
      "avulsion", {"-L", "-n", "2", "-s", "0", "--min=10", "--max=50", "--start=20"});
  EXPECT_EQ(off.out, "20.000000\n20.000000\n");
}

TEST_F(AvulsionProgram, ASeedRepeatsItsWalkWithinTheSector) {
  const std::vector<std::string> args = {"--lite", "-n", "200", "--seed=7", "-s", "20",
                                         "--min=30", "--max=150", "--start=60"};
  const tool_test::Outcome a = run_tool("avulsion", args);
  const tool_test::Outcome b = run_tool("avulsion", args);
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  const std::vector<std::string> lines = lines_of(a.out);
  ASSERT_EQ(lines.size(), 200u);
  // Guards against a walk that stands still: it would repeat itself and stay within the limits,
  // and so pass the other checks.
  bool moved = false;
  for (const std::string &line : lines) {
    const double angle = g_ascii_strtod(line.c_str(), NULL);
    EXPECT_GE(angle, 30.) << line;
    EXPECT_LE(angle, 150.) << line;
    moved = moved || line != lines[0];
  }
  EXPECT_TRUE(moved);
  std::vector<std::string> other = args;
  // Index 3 is the --seed argument; keep it there when the list above changes, or another option
  // is overwritten.
  other[3] = "--seed=8";
  EXPECT_NE(run_tool("avulsion", other).out, a.out);
}

TEST_F(AvulsionProgram, TheHeaderShowsTheCommandLineAsGiven) {
  const tool_test::Outcome r = run_tool(
      "avulsion", {"--header", "--lite", "-n", "1", "-s", "0", "--min=10", "--max", "170"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The command line keeps both spellings, --min=10 and --max 170, while the values above it are
  // printed as parsed. The header goes to standard output ahead of the angles.
  EXPECT_EQ(r.out,
            "# Minimum angle      = 10.000000\n# Maximum angle      = 170.000000\n"
            "# Standard deviation = 0.000000\n"
            "# Command line       = --header --lite -n 1 -s 0 --min=10 --max 170\n90.000000\n");
}

TEST_F(AvulsionProgram, StartsTheComponentFromItsConfigurationFile) {
  const tool_test::Outcome r = run_tool("avulsion", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(varrow_test::read_file("avulsion_input.txt"),
            "40, 30\n1.000000, 1.000000\n20, 0\n60.000000, 120.000000\n10.000000\n1.000000\n"
            "1.000000\n9\n");
  // The second run replaces the file. The first number of its third line is half of --nx, rounded
  // down: 40 gives 20 above, and 5 gives 2 here.
  const tool_test::Outcome small = run_tool("avulsion", {"--nx=5", "-y", "8", "-V", "4"});
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(lines_of(varrow_test::read_file("avulsion_input.txt")).at(0), "5, 8");
  EXPECT_EQ(lines_of(varrow_test::read_file("avulsion_input.txt")).at(2), "2, 0");
  EXPECT_TRUE(has(small.err, "Read sediment file\n")) << small.err;
  EXPECT_TRUE(has(small.err, "Set avulsion data\n")) << small.err;
}

TEST_F(AvulsionProgram, RefusesWhatIsNoWalk) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--lite", "--std-dev=-1"}, "--std-dev: -1: must not be negative"},
      {{"--lite", "--min=90", "--max=90"}, "--max: 90: must be above --min=90"},
      {{"--n-times=many"}, "Error parsing command line arguments: "},
      // A grid the component refuses: its initialize fails.
      {{"--nx=100000000"}, "avulsion_input.txt: the avulsion component could not be initialized"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("avulsion", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
  }
  // An output type the lite walk has no use for does not end the run: the angle is still printed
  // and the status is 0, with only a line on standard error.
  const tool_test::Outcome odd =
      run_tool("avulsion", {"--lite", "-n", "1", "-s", "0", "--out-type=volume"});
  EXPECT_EQ(odd.status, 0);
  EXPECT_EQ(odd.out, "90.000000\n");
  EXPECT_TRUE(has(odd.err, " : should not be reached\n")) << odd.err;
}

TEST_F(AvulsionProgram, VersionEndsPlainly) {
  const tool_test::Outcome r = run_tool("avulsion", {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_of(r.out).at(0), "avulsion 1.0.0");
  EXPECT_EQ(r.err, "");
}
