// The consolidation tools run as programs: the shared help text, the
// number of outputs, the initial fields, a 1-D step solved by hand, the
// raw blocks of flow3d decoded, and the grid sizes they refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

using ::testing::HasSubstr;
using tool_test::kExitLine;
using tool_test::numbers_of;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::lines_of;

namespace {

class FlowTool : public tool_test::ToolTest {};

// The help of a tool of dims dimensions: flow1d does not read dx.
std::vector<std::string> help_lines(const char *base, int dims) {
  std::vector<std::string> lines = {
      " flow - sovle the 1d consolidation equation.",
      "",
      " options:",
      "   r       : sedimentation rate (m/s)",
      "   d       : initial depth of the sediment (m)",
      std::string("   u0      : excess porewater pressure at the ") + base + " of the model",
      "   umin    : excess porewater pressure of surface sediment",
      "   dz      : vertical resolution of the model (m)",
      "   dt      : time resolution of the model (s)",
      "   end     : length of the model (s)",
      "   n       : 2^n + 1 nodes along each axis of the model"};
  if (dims > 1) lines.push_back("   dx      : horizontal resolution of the model (m)");
  lines.push_back("   v       : print the options [no]");
  lines.push_back("");
  return lines;
}

// The values of a text line "t , v0 , v1 ... ": the time first.
std::vector<double> values_of(const std::string &line) { return numbers_of(line, ","); }

}  // namespace

TEST_F(FlowTool, HelpTextsSpellTheBaseTheirOwnWay) {
  const struct {
    const char *tool, *base;
    int dims;
  } tools[] = {{"flow1d", "base", 1}, {"flow2d", "bsae", 2}, {"flow3d", "bsae", 3}};
  for (const auto &[tool, base, dims] : tools) {
    const Outcome r = run_tool(tool, {"help=yes"});
    EXPECT_EQ(r.status, 255) << tool;
    EXPECT_EQ(r.err, tool_test::padded(help_lines(base, dims), 69) + kExitLine) << tool;
    EXPECT_EQ(r.out, "");
  }
}

// end / dt = 26.67: 27 steps after the initial line, each of the 2^10 + 1
// nodes of flow1d; the first line is 1 everywhere but umin at the top.
TEST_F(FlowTool, Flow1dPrintsTheInitialLineAndOneLinePerStep) {
  const Outcome r = run_tool("flow1d", {});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 28u);
  std::string first = "0.000000 ";
  for (int i = 0; i < 1024; ++i) first += ", 1.000000 ";
  EXPECT_EQ(lines[0], first + ", 10.000000 ");
  for (const std::string &l : lines) EXPECT_EQ(values_of(l).size(), 1026u);
  EXPECT_EQ(values_of(lines[27])[0], 27 * 48000.);
}

// N = 5 nodes 375 m apart (d = 1500 m), uniform conductivity (no node lies
// between N/4 = 1 and N/2 = 2), one implicit step of c = dt / dz^2 =
// 0.341333 with the base mirrored (psi0 = psi2) and the top at 10:
//   (1 + 2c) p1 - 2c p2 = 1,  -c p1 + (1 + 2c) p2 - c p3 = 1,
//   -c p2 + (1 + 2c) p3 = 1 + 10 c,
// by Cramer's rule p1 = 1.171410, p2 = 1.422499, p3 = 2.911379.
TEST_F(FlowTool, Flow1dStepsAsSolvedByHand) {
  const Outcome r = run_tool("flow1d", {"n=2", "end=48000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "48000.000000 , 1.422499 , 1.171410 , 1.422499 , 2.911379 , 10.000000 ");
}

// The 2-D line holds all N x N values, row by row; the top of every row is
// umin at first, and no value leaves the range of the initial field.
TEST_F(FlowTool, Flow2dPrintsEveryRowOnOneLine) {
  const Outcome r = run_tool("flow2d", {"n=2", "umin=5", "end=96000"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u);
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::vector<double> v = values_of(lines[l]);
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(v[0], 48000. * static_cast<double>(l));
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(v[1 + 5 * i + 4], 5.) << l << " " << i;
      for (size_t j = 0; j < 5; ++j) {
        EXPECT_GE(v[1 + 5 * i + j], 1. - 1e-6);
        EXPECT_LE(v[1 + 5 * i + j], 5. + 1e-6);
        if (l == 0 && j < 4) {
          EXPECT_EQ(v[1 + 5 * i + j], 1.);
        }
      }
    }
  }
}

// Blocks of N^3 = 125 doubles (1000 bytes), i fastest and k slowest; the
// first holds the linear profile u0 + k (umin - u0) / 4 with the top at 0.
TEST_F(FlowTool, Flow3dWritesRawBlocks) {
  const Outcome initial = run_tool("flow3d", {"n=2", "end=0", "u0=80", "umin=20"});
  ASSERT_EQ(initial.status, 0) << initial.err;
  ASSERT_EQ(initial.out.size(), 1000u);
  tool_test::Binary_reader in(initial.out);
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(in.next<double>(), k == 4 ? 0. : 80. + k * (20. - 80.) / 4) << i << j << k;

  const Outcome r = run_tool("flow3d", {"n=2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.size(), 28u * 1000u);
  EXPECT_EQ(r.out.substr(0, 1000), run_tool("flow3d", {"n=2", "end=0"}).out);
}

TEST_F(FlowTool, EndZeroPrintsOnlyTheInitialField) {
  for (const char *tool : {"flow1d", "flow2d"}) {
    const Outcome r = run_tool(tool, {"n=3", "end=0"});
    EXPECT_EQ(r.status, 0) << tool;
    EXPECT_EQ(lines_of(r.out).size(), 1u) << tool;
  }
}

TEST_F(FlowTool, VerbosePrintsTheOptionsWithTheirDefaults) {
  const Outcome r = run_tool("flow1d", {"v=yes", "end=0", "n=2", "d=100"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "r = 0.005 [0.005]\nd = 100 [1500]\nu0 = 80 [80]\numin = 10 [10]\n"
            "dz = 25 [25]\ndt = 48000 [48000]\nend = 0 [1280000]\nn = 2 [10]\n");
}

// The 1-D solver needs at least four nodes and the multigrid solvers two
// levels: every tool refuses exponents below 2, and a time step that
// could never reach the end.
TEST_F(FlowTool, GridExponentsBelowTwoAndZeroStepsAreRefused) {
  for (const char *tool : {"flow1d", "flow2d", "flow3d"}) {
    for (const auto &[n, reason] : {std::pair{"1", "must be at least 2"},
                                    {"0", "must be at least 2"},
                                    {"-1", "must be at least 2"},
                                    {"31", "must be at most 30"}}) {
      const Outcome r = run_tool(tool, {std::string("n=") + n});
      EXPECT_EQ(r.status, 1) << tool << n;
      EXPECT_EQ(r.err, std::string("Error: n: ") + n + ": " + reason + "\n" + kExitLine)
          << tool << n;
      EXPECT_EQ(r.out, "") << tool << n;
    }
    const Outcome r = run_tool(tool, {"n=2", "dt=0"});
    EXPECT_EQ(r.status, 1) << tool;
    EXPECT_THAT(r.err, HasSubstr("Error: dt: 0: must be positive\n"));
  }
}

// A grid that cannot fit in memory is refused before anything is made:
// 2^20 + 1 nodes a side are some 10^12 nodes in 2-D and 10^18 in 3-D.
TEST_F(FlowTool, AGridLargerThanTheMemoryIsRefused) {
  for (const char *tool : {"flow2d", "flow3d"}) {
    const Outcome r = run_tool(tool, {"n=20", "end=0"});
    EXPECT_EQ(r.status, 1) << tool;
    EXPECT_THAT(r.err, HasSubstr("Error: n=20: a grid of ")) << tool;
    EXPECT_THAT(r.err, HasSubstr(" more than this machine's ")) << tool;
    EXPECT_EQ(r.out, "") << tool;
  }
}
