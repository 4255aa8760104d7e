// The debris-flow tool run as a program: its help text, the binary output
// decoded (only the profile points the bathymetry covers), the flow lens
// before any step, standard input as the bathymetry, and the failures that
// end it with status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_test.h"

using ::testing::HasSubstr;
using tool_test::Binary_reader;
using tool_test::kExitLine;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class DebrixTool : public tool_test::ToolTest {};

// The help lists the keys the tool reads, in the long form of the
// key=value tools, and the files it reads and writes.
const std::vector<std::string> kHelp = {
    "",
    " debrix [options] [parameters]",
    "  run a bingham plastic debris flow.",
    "",
    " Options",
    "  v=yes          : toggle verbose mode. [off]",
    "  help=yes       : display this help message. [off]",
    "",
    " Parameters",
    "  dt=value       : use a time step of value seconds. [.01]",
    "  nu=value       : use a viscosity of value m^2/s for the flow. [.00083]",
    "  nuart=value    : use a numerical viscosity of value m^2/s for the flow.",
    "                   [.01]",
    "  yield=value    : use a yield strength of value N/m^2. [100.]",
    "  rho=value      : use a flow density of value kg/m^3. [1500.]",
    "  end=value      : stop the simulation after value minutes. [60.]",
    "  int=value      : report an output interval of value seconds. [120]",
    "  in=file        : the input bathymetry file. [stdin]",
    "  out=file       : the output file. [stdout]",
    "",
    " Files",
    "  Input file:",
    "    The input file holds the bathymetry profile as x-y pairs, one point per",
    "    line, after a line \"--- data ---\": x is the distance (in meters)",
    "    from an arbitrary origin, y the elevation (in meters).  Lines before",
    "    it are comments.",
    "",
    "  Output file:",
    "    The output file is binary, in the byte order of this machine:",
    "      the number of points of the profile (4-byte int),",
    "      the x coordinates of the profile (8-byte doubles),",
    "      the depths of the profile (8-byte doubles),",
    "      the number 6 (4-byte int),",
    "      the thickness of the deposit at every point (8-byte doubles).",
    "    Positions are in meters from the origin of the input file; depths and",
    "    thicknesses are in meters, depths positive below sea level.",
    "",
};

// A slope from 10 m below sea level at 0 to 10 + 0.02 x m below it at x.
void write_slope(const std::string &file, double x_end) {
  char text[128];
  snprintf(text, sizeof text, "--- data ---\n0, -10\n%g, %g\n", x_end, -10 - 0.02 * x_end);
  write_file(file, text);
}

struct Output {
  gint32 n;
  std::vector<double> x, y, deposit;
  gint32 flow_count;
  size_t left;
};

Output decode(const std::string &bytes) {
  Binary_reader in(bytes);
  Output o;
  o.n = in.next<gint32>();
  o.x = in.next<double>(static_cast<size_t>(o.n));
  o.y = in.next<double>(static_cast<size_t>(o.n));
  o.flow_count = in.next<gint32>();
  o.deposit = in.next<double>(static_cast<size_t>(o.n));
  o.left = in.left();
  return o;
}

}  // namespace

TEST_F(DebrixTool, HelpListsTheKeysItTakes) {
  for (const char *key : {"v", "help", "dt", "nu", "nuart", "yield", "rho", "end", "int", "in",
                          "out"}) {
    const std::string entry = std::string("  ") + key + "=";
    EXPECT_TRUE(std::any_of(kHelp.begin(), kHelp.end(),
                            [&](const std::string &l) { return l.rfind(entry, 0) == 0; }))
        << key;
  }
  const Outcome r = run_tool("debrix", {"help=yes"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, tool_test::padded(kHelp, 77) + kExitLine);
}

// A bathymetry covering the whole profile keeps its 10000 points: 4 +
// 80000 + 80000 + 4 + 80000 bytes, the flow count 6 although the lens has
// seven nodes.
TEST_F(DebrixTool, WritesTheWholeProfileAndTheDeposit) {
  write_slope("long.csv", 100000);
  const Outcome r = run_tool("debrix", {"in=long.csv", "out=flow.bin", "v=yes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("\tTime step      = 0.01000 seconds\n"
                               "\tViscosity      = 0.00083 m^2/s\n"
                               "\tYield Strength = 100.00000 N/m^2\n"
                               "\tDensity        = 1500.00000 kg/m^3\n"
                               "\tEnd Time       = 60.00000 minutes\n"
                               "\tPrinting every = 2.00000 minutes\n"));
  const std::string bytes = read_file("flow.bin");
  EXPECT_EQ(bytes.size(), 4u + 80000u + 80000u + 4u + 80000u);
  const Output o = decode(bytes);
  ASSERT_EQ(o.n, 10000);
  EXPECT_EQ(o.flow_count, 6);
  EXPECT_EQ(o.x[9999], 99990.);
  EXPECT_NEAR(o.y[9999], 10 + 0.02 * 99990., 1e-9);
  // The flow moved off the lens: it left sediment somewhere past it.
  double total = 0;
  for (double d : o.deposit)
    if (d > 0) total += d;
  EXPECT_GT(total, 0.);
}

// Only the points the bathymetry covers (0 to 20 km: 2001) are written and
// run, their depths positive downwards.  Before any step (end=0) the lens
// from the eleventh point (100 m) to 1100 m has no thickness at its nodes
// yet, and the points outside it get -99.
TEST_F(DebrixTool, KeepsOnlyThePointsTheBathymetryCovers) {
  write_slope("short.csv", 20000);
  const Outcome r = run_tool("debrix", {"in=short.csv", "end=0"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Output o = decode(r.out);
  ASSERT_EQ(o.n, 2001);
  EXPECT_EQ(o.left, 0u);
  for (size_t i = 0; i < 2001; ++i) {
    EXPECT_EQ(o.x[i], 10. * static_cast<double>(i));
    EXPECT_NEAR(o.y[i], 10 + 0.2 * static_cast<double>(i), 1e-9);
    const bool inside = i >= 10 && i <= 110;
    EXPECT_EQ(o.deposit[i], inside ? 0. : -99.) << i;
  }
}

// "-" and "stdin" read the bathymetry from standard input, the default.
TEST_F(DebrixTool, ReadsTheBathymetryFromStandardInput) {
  write_slope("short.csv", 20000);
  const std::string slope = read_file("short.csv");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"end=0"}, {"end=0", "in=-"}, {"end=0", "in=stdin"}}) {
    const Outcome r = run_tool("debrix", args, slope);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decode(r.out).n, 2001);
  }
}

// An unreadable bathymetry, one that covers less than the lens's start, a
// time step that is not positive and a failed run all end with status 1;
// the failed run's deposit (all -1) is written first.
TEST_F(DebrixTool, FailuresEndWithStatusOne) {
  write_slope("tiny.csv", 50);
  write_slope("short.csv", 20000);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"in=missing.csv", "out=o.bin"}, "Error: missing.csv: Unable to read bathymetry file: "},
      {{"out=o.bin"}, "Error: stdin: Unable to read bathymetry file: "},
      {{"in=tiny.csv", "out=o.bin"},
       "Error: tiny.csv: the bathymetry covers 6 points of the profile; the flow starts at "
       "point 11\n"},
      {{"in=short.csv", "dt=0", "out=o.bin"}, "Error: dt: 0: must be positive\n"},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool("debrix", c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(r.err, HasSubstr(kExitLine));
  }
  // A step too long for the flow to stay stable.
  const Outcome r = run_tool("debrix", {"in=short.csv", "out=failed.bin", "dt=100"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("there was a problem running the debris flow.\n"));
  EXPECT_THAT(r.err, HasSubstr("Error: The debris flow failed: the deposit written holds -1 "
                               "at every point\n"));
  const Output o = decode(read_file("failed.bin"));
  ASSERT_EQ(o.n, 2001);
  for (double d : o.deposit) EXPECT_EQ(d, -1.);
}
