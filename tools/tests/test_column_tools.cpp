// The compaction and bioturbation column tools run as programs: their help
// and version texts, the column file read bottom-up and written top-first,
// the errors that end them, and bioturbation by hand on small stacks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "compact.h"
#include "tool_test.h"

using ::testing::HasSubstr;
using ::testing::Not;
using tool_test::kExitLine;
using tool_test::kVersionNotice;
using tool_test::numbers_of;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::data_path;
using varrow_test::lines_of;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class ColumnTool : public tool_test::ToolTest {};

std::string sediment_option() { return "--bsn-file=" + data_path("sediment.kvf"); }

// A column file of the rows (thickness, sand, clay), the top cell first.
const char *kColumn =
    "0.5;0.5;0.5\n"
    "1;1;0\n"
    "2;0;1\n"
    "1;0.3;0.7\n";

}  // namespace

TEST_F(ColumnTool, HelpAndVersion) {
  const Outcome help = run_tool("compact", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out,
            "Usage:\n"
            "  compact [OPTION?] Run compaction model.\n"
            "\n"
            "Help Options:\n"
            "  -?, --help               Show help options\n"
            "\n"
            "Application Options:\n"
            "  -h, --cell-height=dz     Cell thickness (m)\n"
            "  -r, --rebin              Rebin cells after compaction\n"
            "  -V, --verbose            Be verbose\n"
            "  -v, --version            Print version number\n"
            "  -i, --in-file=FILE       Input file\n"
            "  -o, --out-file=FILE      Output file\n"
            "  -s, --bsn-file=FILE      Sediment file\n"
            "  --diag                   Run a diagnostics\n"
            "\n");
  const Outcome bio_help = run_tool("bio", {"-?"});
  EXPECT_EQ(bio_help.status, 0);
  EXPECT_EQ(bio_help.out,
            "Usage:\n"
            "  bio [OPTION?] Run bioturbation model.\n"
            "\n"
            "Help Options:\n"
            "  -?, --help                Show help options\n"
            "\n"
            "Application Options:\n"
            "  -h, --dz=DZ               Layer thickness (cm)\n"
            "  -n, --n-layers=N          Number of layers\n"
            "  -k, --diff-coef=K         Diffusion coefficient (cm/y)\n"
            "  -r, --remove-rate=R       Removal rate (cm/d)\n"
            "  -T, --duration=DAYS       Duration of model run (d)\n"
            "  -m, --method=NAME         Bioturbation method\n"
            "  -i, --in-file=<file>      Input file\n"
            "  -o, --out-file=<file>     Output file\n"
            "  -V, --verbose             Verbose\n"
            "  -v, --version             Version number\n"
            "\n");
  for (const auto &[tool, first] :
       {std::pair{"compact", "compact 1.0.0\n"}, {"bio", "bio 0.1.0\n"}}) {
    const Outcome r = run_tool(tool, {"-v"});
    EXPECT_EQ(r.status, 0) << tool;
    EXPECT_EQ(r.out, std::string(first) + kVersionNotice);
    EXPECT_EQ(r.err, kExitLine);
  }
}

// The file's last row is the bottom cell; the output lists the cells top
// first with their fractions as read.  Under less than three cells nothing
// compacts; a thicker stack is compacted as the model compacts the same
// column built directly, and the log stays on standard error.
TEST_F(ColumnTool, CompactReadsAndWritesTheColumnTopFirst) {
  write_file("one.txt", "1;0.3;0.7\n");
  const Outcome one = run_tool("compact", {"-i", "one.txt", sediment_option()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "1.000000;0.300000;0.700000\n");

  write_file("col.txt", kColumn);
  const Outcome r = run_tool("compact", {"-i", "col.txt", "-o", "out.txt", sediment_option()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("Fill the sediment column with sediment\n"));
  const auto lines = lines_of(read_file("out.txt"));
  ASSERT_EQ(lines.size(), 4u);

  // The same column, built bottom up and compacted directly.
  Bsn_sediment *s = bsn_sediment_scan(data_path("sediment.kvf").c_str(), NULL);
  ASSERT_NE(s, nullptr);
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
  const double rows[4][3] = {{0.5, 0.5, 0.5}, {1, 1, 0}, {2, 0, 1}, {1, 0.3, 0.7}};
  Bsn_column *col = bsn_column_new(4);
  for (int i = 3; i >= 0; --i) {
    Bsn_cell *c = bsn_cell_new_sized(2, rows[i] + 1, 1.);  // one bin of the 1 m cell height
    bsn_column_add_cell(col, c);
    bsn_cell_destroy(c);
    bsn_column_resize_cell(col, 3 - i, rows[i][0]);
  }
  compact(col);
  for (int i = 0; i < 4; ++i) {
    const std::vector<double> v = numbers_of(lines[static_cast<size_t>(i)], ";");
    ASSERT_EQ(v.size(), 3u);
    const double expected = bsn_cell_size(bsn_column_nth_cell(col, 3 - i));
    EXPECT_NEAR(v[0], expected, 5e-7) << i;
    EXPECT_LE(v[0], rows[i][0]) << i;
    EXPECT_EQ(v[1], rows[i][1]);
    EXPECT_EQ(v[2], rows[i][2]);
  }
  // The buried cells lose pore water.
  EXPECT_LT(numbers_of(lines[2], ";")[0], 2. - 1e-3);
  bsn_column_destroy(col);
  bsn_sediment_unset_env();
}

// Rebinning cuts the compacted column into cells of the cell height, the
// same thickness in all.  The diagnostics block shows that compaction
// keeps the column's grain mass.
TEST_F(ColumnTool, CompactRebinsAndReportsItsMass) {
  write_file("col.txt", kColumn);
  const Outcome plain = run_tool("compact", {"-i", "col.txt", "--diag", sediment_option()});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Outcome r = run_tool("compact", {"-i", "col.txt", "-r", "-h", "0.5", sediment_option()});
  ASSERT_EQ(r.status, 0) << r.err;
  double total = 0, rebinned = 0;
  for (const std::string &l : lines_of(plain.out)) total += numbers_of(l, ";")[0];
  const auto lines = lines_of(r.out);
  for (const std::string &l : lines) rebinned += numbers_of(l, ";")[0];
  EXPECT_NEAR(rebinned, total, 5e-6 * static_cast<double>(lines.size()));
  EXPECT_EQ(lines.size(), static_cast<size_t>(ceil(total / 0.5)));
  for (size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(numbers_of(lines[k], ";")[0], 0.5);

  EXPECT_THAT(plain.err, HasSubstr("--- Start: varrow diagnostics ---\n"
                                   "Target type     : Bsn_column\n"));
  const size_t at = plain.err.find("Starting mass   : ");
  ASSERT_NE(at, std::string::npos);
  const std::string start = plain.err.substr(at + 18, plain.err.find('\n', at) - at - 18);
  EXPECT_THAT(plain.err, HasSubstr("Stopping mass   : " + start +
                                   "\n"
                                   "--- End: varrow diagnostics ---\n"));
}

// Every input error ends the tool through its one exit, with status 1.
TEST_F(ColumnTool, CompactInputErrorsEndWithStatusOne) {
  write_file("col.txt", kColumn);
  write_file("wide.txt", "1;0.2;0.3;0.5\n");
  write_file("empty.txt", "");
  const std::string context = "Error 0: compact-error-quark: Error in compaction program: ";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-i", "wide.txt", sediment_option()},
       context + "Number of grain types in sediment file and input file are unequal (2!=3)\n"},
      {{sediment_option()}, context + "No input file given (--in-file)\n"},
      {{"-i", "empty.txt", sediment_option()}, context + "empty.txt: The file holds no cells\n"},
      {{"-i", "col.txt", "-h", "0", sediment_option()}, "compact.cpp : line "},
      {{"-i", "missing.txt", sediment_option()}, "missing.txt"},
      {{"-i", "col.txt", "-s", "none.kvf"}, "Error in compaction program: none.kvf: "},
      {{"--cell-height=thick"}, "Error: Error parsing command line arguments: "},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool("compact", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_THAT(r.err, HasSubstr(c.err)) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
  }
  const Outcome r = run_tool("compact", {"-i", "col.txt", "-h", "-1", sediment_option()});
  EXPECT_THAT(r.err, HasSubstr(" : requirement failed : (dy > 0)\n"));
  EXPECT_THAT(r.err, HasSubstr(context + "Cell thickness must be positive (-1.000000)\n"));
}

// Diffusion over three 1 m layers with k = 1e6 cm^2/y for a day: c = k T /
// dz^2 = 0.27397, and each layer's material x solves the implicit step
// with no flux at the ends, (1 + c) x0 - c x1 = b0, -c x0 + (1 + 2c) x1 -
// c x2 = b1, -c x1 + (1 + c) x2 = b2, for b the unit vector of the layer
// (by Cramer's rule: 0.817285, 0.150376, 0.032339 for the bottom layer).
TEST_F(ColumnTool, BioDiffusesLayersByHand) {
  const Outcome r = run_tool("bio", {"-n", "3", "-h", "100", "-k", "1e6", "-o", "spread.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("spread.txt"),
            "0.817285;0.150376;0.032339\n"
            "0.150376;0.699248;0.150376\n"
            "0.032339;0.150376;0.817285\n");
}

// The conveyor carries r T = 1.5 m from the base of a 4 m zone to its top:
// layer 0 whole and half of layer 1; the rest sinks.  The method's name is
// read without regard to case.
TEST_F(ColumnTool, BioConveyorCarriesTheBaseToTheTop) {
  for (const char *method : {"conveyor", "CONVEYOR", "Conveyor"}) {
    const Outcome r = run_tool("bio", {"-m", method, "-n", "4", "-h", "100", "-r", "150"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0.000000;0.500000;0.000000;0.000000\n"
              "0.000000;0.000000;1.000000;0.000000\n"
              "0.000000;0.000000;0.000000;1.000000\n"
              "1.000000;0.500000;0.000000;0.000000\n")
        << method;
  }
}

TEST_F(ColumnTool, BioReportsItsSettingsOnStandardError) {
  const Outcome r = run_tool("bio", {"-V", "-m", "diffusion", "-n", "4", "-h", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "Diffusion coefficient (cm^2/y) : 10.000000\n"
            "Diffusion depth (cm)           : 8.000000\n"
            "Duration (d)                   : 1.000000\n"
            "Method                         : DIFFUSION\n");
  EXPECT_EQ(lines_of(r.out).size(), 4u);
}

// Two layers cannot diffuse: nothing is written and the run succeeds.  Bad
// values end it with status 1.
TEST_F(ColumnTool, BioWritesNothingWithoutARedistributionAndRefusesBadValues) {
  const Outcome two = run_tool("bio", {"-n", "2"});
  EXPECT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, "");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-m", "burrow"},
       "Error parsing command line arguments: method must be either 'diffusion' or 'conveyor'."},
      {{"-n", "0"}, "--n-layers: 0: must be at least 1"},
      {{"-n", "-5"}, "--n-layers: -5: must be at least 1"},
      {{"-h", "0"}, "--dz: 0: must be positive"},
      {{"-k", "-1"}, "--diff-coef: -1: must not be negative"},
      {{"-T", "-1"}, "--duration: -1: must not be negative"},
      {{"-m", "conveyor", "-r", "-2"}, "--remove-rate: -2: must not be negative"},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool("bio", c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, "Error: " + c.message + "\n" + kExitLine);
    EXPECT_EQ(r.out, "");
  }
  const Outcome unwritable = run_tool("bio", {"-o", "no/such/dir/out.txt"});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_THAT(unwritable.err, HasSubstr("Error: bio: no/such/dir/out.txt: "));
  EXPECT_THAT(unwritable.out, Not(HasSubstr(";")));
}
