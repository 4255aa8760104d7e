// The plume tools run as programs: plume-sketch's help, its report of the
// river settings and the empty output file it makes, and its refusal of an
// unreadable bathymetry file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

using ::testing::HasSubstr;
using tool_test::kExitLine;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::data_path;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class PlumeTool : public tool_test::ToolTest {};

const std::vector<std::string> kSketchHelp = {
    "",
    " plume-sketch [options] [parameters]  [filein]",
    "  run a pseudo-plume.",
    "",
    " Options",
    "  -o outfile  - send output to outfile instead of stdout. [stdout]",
    "  -v          - be verbose. [off]",
    "  -h          - print this help message.",
    "",
    " Parameters",
    "  -pday=value - set the length of a day to be value fraction of 24 hrs. [1]",
    "  -pb0=value  - width of the river mouth (m). [1]",
    "  -pu0=value  - velocity at the river mouth (m/s). [1]",
    "  -pI0=value  - sediment inventory at the river mouth (m/s). [1]",
    "  -plambda=value  - removal rate for the sediment (1/day). [10]",
    "  -fin        - input bathymetry file. [stdin]",
    "  -fout       - output bathymetry file. [stdout]",
    "",
};

}  // namespace

TEST_F(PlumeTool, SketchHelpHasItsEighteenLines) {
  ASSERT_EQ(kSketchHelp.size(), 18u);
  const Outcome r = run_tool("plume-sketch", {"help=yes"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, tool_test::padded(kSketchHelp, 77) + kExitLine);
}

// The removal rate is reported per second (10 per day: 0.000116 per s);
// a named output file is made empty, whatever it held.
TEST_F(PlumeTool, SketchReportsTheRiverAndMakesAnEmptyOutputFile) {
  write_file("out.txt", "old contents");
  const Outcome r = run_tool("plume-sketch", {"in=" + data_path("shelf.csv"), "out=out.txt",
                                              "v=yes", "b0=250", "u0=1.5", "day=0.5", "I0=3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("plume-sketch : river width (m)      : 250.000000\n"
                               "plume-sketch : river velocity (m/s) : 1.500000\n"
                               "plume-sketch : removal rate (1/s)   : 0.000116\n"));
  EXPECT_TRUE(g_file_test("out.txt", G_FILE_TEST_EXISTS));
  EXPECT_EQ(read_file("out.txt"), "");
  EXPECT_EQ(r.out, "");
}

// Without in= the bathymetry comes from standard input ("-" and "stdin"
// name it too); a file that cannot be read ends the tool with status 1.
TEST_F(PlumeTool, SketchReadsStandardInputAndRefusesAMissingFile) {
  const std::string shelf = read_file(data_path("shelf.csv"));
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"in=-"}, {"in=stdin"}}) {
    const Outcome r = run_tool("plume-sketch", args, shelf);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  const Outcome r = run_tool("plume-sketch", {"in=missing.csv", "out=out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err,
              HasSubstr("Error: missing.csv: Unable to read bathymetry file: missing.csv: "));
  EXPECT_FALSE(g_file_test("out.txt", G_FILE_TEST_EXISTS));
}
