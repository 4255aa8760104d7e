// The model-interface test drivers subside and plume, run as a coupling
// framework's user runs them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tool_test.h"

namespace {

using tool_test::numbers_of;
using tool_test::run_tool;
using varrow_test::lines_of;

class InterfaceDrivers : public tool_test::ToolTest {};

// The printed grid, row by row.
std::vector<std::vector<double>> grid_of(const std::string &out) {
  std::vector<std::vector<double>> rows;
  for (const std::string &line : lines_of(out)) rows.push_back(numbers_of(line, " "));
  return rows;
}

using tool_test::built;

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(InterfaceDrivers, SubsideBendsTheDefaultGridUnderOnePointLoad) {
  const tool_test::Outcome r = run_tool("subside", {});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::vector<double>> w = grid_of(r.out);
  // The component's default grid of 10 by 10 nodes; the load on element
  // 100 / 2 = 50, row 5 and column 0, which sinks furthest.
  ASSERT_EQ(w.size(), 10u);
  for (const std::vector<double> &row : w) ASSERT_EQ(row.size(), 10u);
  EXPECT_GT(w[5][0], 0.);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) {
      if (i == 5 && j == 0) continue;
      EXPECT_LT(w[i][j], w[5][0]) << i << " " << j;
    }
  // Rows the same distance from the loaded row bend alike.
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(w[5 - k], w[5 + k]) << k;

  // Elastic: twice the load, twice the bending; none, none.
  const std::vector<std::vector<double>> w2 = grid_of(run_tool("subside", {"--load=2000"}).out);
  ASSERT_EQ(w2.size(), 10u);
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      EXPECT_NEAR(w2[i][j], 2. * w[i][j], 0.01 * std::fabs(w[i][j])) << i << " " << j;
  const tool_test::Outcome none = run_tool("subside", {"-q", "0"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out.size(), 10u * 21u);
  for (const std::string &line : lines_of(none.out)) EXPECT_EQ(line, "0 0 0 0 0 0 0 0 0 0 ");
}

TEST_F(InterfaceDrivers, SubsideReadsTheOptionsThatDoNotActYet) {
  // -y is Young's modulus; the y extent has its long name alone.
  const tool_test::Outcome r = run_tool(
      "subside", {"-y", "1e10", "--width-y=5000", "-h", "100", "--nx=3", "-D", "2", "-q", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).size(), 10u);
  const tool_test::Outcome bad = run_tool("subside", {"--load=heavy"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_TRUE(has(bad.err, "Error: Error parsing command line arguments: ")) << bad.err;
}

TEST_F(InterfaceDrivers, SubsideVersionNamesItsWordSize) {
  const tool_test::Outcome r = run_tool("subside", {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_of(r.out).at(0), "subside (64-bit) 0.1.0");
  EXPECT_EQ(r.err, tool_test::kExitLine);
}

TEST_F(InterfaceDrivers, PlumeNeedsBothFileNames) {
  if (!built("plume")) GTEST_SKIP() << "the plume driver is not built";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--flood-file=flood.kvf"}, "plume: no initialization file (--in-file)"},
      {{"-i", "plume.kvf"}, "plume: no flood file (--flood-file)"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("plume", c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_FALSE(g_file_test("plume_config.txt", G_FILE_TEST_EXISTS));
  }
}

TEST_F(InterfaceDrivers, PlumeReportsAFailedInitialize) {
  if (!built("plume")) GTEST_SKIP() << "the plume driver is not built";
  const tool_test::Outcome r =
      run_tool("plume", {"--in-file=missing.kvf", "--flood-file=missing-flood.kvf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(r.err, "Initializing... ")) << r.err;
  EXPECT_TRUE(has(r.err, "FAIL\nError: 1: Unable to initialize\n")) << r.err;
  EXPECT_FALSE(has(r.err, "Updating... "));
  EXPECT_EQ(varrow_test::read_file("plume_config.txt"), "missing.kvf missing-flood.kvf");
}

TEST_F(InterfaceDrivers, PlumeDepositsTheFloodsSuspendedLoadOffshore) {
  if (!built("plume")) GTEST_SKIP() << "the plume driver is not built";
  // Two grains, the first 1800 kg/m^3; an output 10 km each way from the
  // mouth in cells of 1000 m alongshore by 500 m offshore: 20 x 40 nodes.
  varrow_test::write_file("param.kvf",
                          "[ PLUME ]\n"
                          "Bulk density : 1800, 1600\n"
                          "Removal rate constant : 40, 8\n"
                          "Coast normal : 90\n"
                          "River angle wrt coast normal : 0\n"
                          "Latitude : 45.5\n"
                          "Ocean sediment concentration : 0\n"
                          "Normalized width of coastal current : 1.0\n"
                          "Velocity of coastal current : 0\n"
                          "Number of grid nodes within river mouth : 9\n"
                          "Ratio of cross- to along-shore grid spacing : 2\n"
                          "Basin width : 2000\n"
                          "Basin length : 10000\n"
                          "Cross-shore output resolution : 1000\n"
                          "Along-shore output resolution : 500\n");
  varrow_test::write_file("flood.kvf",
                          "[ 'Flood' ]\n"
                          "Duration (y): 1y\n"
                          "Bedload (kg/s): 20.0\n"
                          "Suspended load concentration (kg/m^3): 1.5, 0.5\n"
                          "Velocity (m/s): 1.5\n"
                          "Width (m): 80.0\n"
                          "Depth (m): 3.0\n");
  const tool_test::Outcome r = run_tool("plume", {"-i", "param.kvf", "--flood-file=flood.kvf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Initializing... PASS\nUpdating... PASS\nGetting deposit... ");
  EXPECT_EQ(varrow_test::read_file("plume_config.txt"), "param.kvf flood.kvf");

  const std::vector<std::vector<double>> rate = grid_of(r.out);
  ASSERT_EQ(rate.size(), 20u);
  // The landward half of every row is land (-1); the sea's deposit, in m a
  // day, holds the first grain's suspended load, u w h Cs = 1.5 x 80 x 3
  // x 1.5 = 540 kg/s, but for what settles beyond the output (under 1 %).
  double mass = 0;
  for (const std::vector<double> &row : rate) {
    ASSERT_EQ(row.size(), 40u);
    for (int j = 0; j < 40; ++j) {
      if (j < 20) {
        EXPECT_EQ(row[j], -1.) << j;
      } else {
        EXPECT_GE(row[j], 0.) << j;
        mass += row[j] * 1000. * 500. * 1800.;
      }
    }
  }
  const double flux = 540. * 86400.;
  EXPECT_GT(mass, 0.99 * flux);
  EXPECT_LE(mass, flux * (1 + 1e-6));
}

TEST_F(InterfaceDrivers, PlumeVersion) {
  if (!built("plume")) GTEST_SKIP() << "the plume driver is not built";
  const tool_test::Outcome r = run_tool("plume", {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_of(r.out).at(0), "plume 0.9.0");
}
