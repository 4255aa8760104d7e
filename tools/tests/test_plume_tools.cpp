// The plume tools run as programs: plume-from-file's deposit profile after
// every daily record of a river-discharge file (a year at most, a pipe read
// to its end and no further), its report and its refusals; plume-sketch's
// help, its report of the river settings and the empty output file it
// makes, and its refusal of an unreadable bathymetry file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tool_test.h"

using ::testing::HasSubstr;
using tool_test::kExitLine;
using tool_test::numbers_of;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::data_path;
using varrow_test::lines_of;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class PlumeTool : public tool_test::ToolTest {};

template <typename T>
void put(std::string &bytes, T v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  bytes.append(b, sizeof v);
}

// A river-discharge file in host order whose header counts `counted`
// daily records of one grain class and that holds `held` of them: a river
// 200 m wide and 5 m deep flowing at 1.5 m/s with 2 kg/m^3 in suspension.
std::string river_file(int32_t counted, int32_t held) {
  std::string bytes;
  const std::string comment = "a test river";
  put<int32_t>(bytes, (int32_t)comment.size());
  bytes += comment;
  put<int32_t>(bytes, 1);  // grain classes
  put<int32_t>(bytes, 1);  // seasons
  put<int32_t>(bytes, counted);
  for (int32_t k = 0; k < held; ++k)
    for (float v : {1.5f, 200.f, 5.f, 0.f, 2.f}) put<float>(bytes, v);
  return bytes;
}

// Thickness that one day of the river leaves under the first cell of the
// row: the clay of data/sediment.kvf (removal 2.4 per day, saturated
// density 1650 kg/m^3) settling from the plume's inventory across the
// mouth, 0.01 (1 + 2 * 50) = 1.01 river widths, spread over a basin 1000 m
// wide: 1 day * 2.4 * 200 m * 2 kg/m^3 * 5 m * 1.01 / (1650 * 1000).
constexpr double kDailyMouthDeposit = 2.4 * 200. * 2. * 5. * 1.01 / (1650. * 1000.);

std::vector<std::string> pff_args(std::vector<std::string> more) {
  std::vector<std::string> args = {"-s", data_path("sediment.kvf"), "-v", "no"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The keys the sketch reads, in the long form of the key=value tools.
const std::vector<std::string> kSketchHelp = {
    "",
    " plume-sketch [options] [parameters]",
    "  run a pseudo-plume.",
    "",
    " Options",
    "  v=yes          : toggle verbose mode. [off]",
    "  help=yes       : display this help message. [off]",
    "",
    " Parameters",
    "  day=value      : the length of a day as a fraction of 24 hrs. [1]",
    "  b0=value       : width of the river mouth (m). [1]",
    "  u0=value       : velocity at the river mouth (m/s). [1]",
    "  I0=value       : sediment inventory at the river mouth (m/s). [1]",
    "  lambda=value   : removal rate for the sediment (1/day). [10]",
    "  in=file        : the input bathymetry file. [stdin]",
    "  out=file       : the output file, made empty. [none]",
    "",
};

}  // namespace

TEST_F(PlumeTool, SketchHelpListsTheKeysItTakes) {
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

TEST_F(PlumeTool, FromFileHelp) {
  const Outcome r = run_tool("plume-from-file", {"--help-all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Usage:\n"
            "  plume-from-file [OPTION?] Run plumes from a file\n"
            "\n"
            "Help Options:\n"
            "  -h, --help         Show help options\n"
            "  --help-all         Show all help options\n"
            "  --help-PLUME       Option specific to PLUME\n"
            "\n"
            "Run plumes from a file\n"
            "  -i, --infile       Rivulon input file\n"
            "  -s, --bsnfile      Sediment input file\n"
            "  -n, --len          Number of grid points\n"
            "  -d, --spacing      Spacing between grid nodes\n"
            "  -w, --width        Width of the basin\n"
            "  -v, --verbose      Verbose\n"
            "\n");
}

// Daily records over more than a year: one line per record of the first
// 365 days, each with a value per cell; the deposit grows by one day's
// under the first cell, and the last cell never gains anything.
TEST_F(PlumeTool, FromFilePrintsTheGrowingDepositForAYear) {
  write_file("river.bin", river_file(400, 400));
  const Outcome r = run_tool("plume-from-file", pff_args({"-i", "river.bin", "-n", "5"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 365u);
  for (size_t day : {0u, 9u, 364u}) {
    const std::vector<double> v = numbers_of(lines[day], " ");
    ASSERT_EQ(v.size(), 5u) << day;
    EXPECT_NEAR(v[0], (day + 1) * kDailyMouthDeposit, 1e-11 * (day + 1)) << day;
    EXPECT_GT(v[1], 0.);
    EXPECT_EQ(v[4], 0.) << day;
  }
  // "%.12f " between the values, "%.12f\n" after the last.
  EXPECT_EQ(lines[0].substr(0, 15), "0.002938181818 ");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 14), "0.000000000000");
}

// A row of one cell gets nothing and each line holds its one value; the
// spacing option changes nothing, the report shows 12.5 m whatever it says.
TEST_F(PlumeTool, FromFileOneCellAndTheSpacingThatChangesNothing) {
  write_file("river.bin", river_file(3, 3));
  const Outcome one = run_tool("plume-from-file", pff_args({"-i", "river.bin", "-n", "1"}));
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "0.000000000000\n0.000000000000\n0.000000000000\n");

  const Outcome plain = run_tool("plume-from-file", pff_args({"-i", "river.bin", "-n", "4"}));
  const Outcome spaced =
      run_tool("plume-from-file", {"-s", data_path("sediment.kvf"), "-i", "river.bin", "-n", "4",
                                   "-d", "50", "--width=1000"});
  ASSERT_EQ(spaced.status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, plain.out);
  EXPECT_THAT(spaced.err, HasSubstr("Number of grid nodes  : 4\n"
                                    "Spacing of grid nodes : 12.500000\n"
                                    "Basin width           : 1000.000000\n"
                                    "Input file            : river.bin\n"
                                    "Sediment file         : " +
                                    data_path("sediment.kvf") + "\n"));
}

// The verbose report: progress in per cent of the year, the mass the river
// brought (1.5 m/s * 200 m * 5 m * 2 kg/m^3 a day) and the mass of the
// deposit (only the first of two cells gains: its thickness times the
// clay's 1650 kg/m^3 over 12.5 m by 1000 m).
TEST_F(PlumeTool, FromFileReportsTheMasses) {
  write_file("river.bin", river_file(10, 10));
  const Outcome r = run_tool("plume-from-file", {"-s", data_path("sediment.kvf"), "-i",
                                                 "river.bin", "-n", "2", "-v", "yes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("\r0.27%\r0.55%"));
  EXPECT_THAT(r.err, HasSubstr("\r2.74%\nMass input from river (kg)   : 2592000000.000000\n"));
  const size_t at = r.err.find("Mass deposited by plume (kg) : ");
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NEAR(g_ascii_strtod(r.err.c_str() + at + 31, NULL),
              10 * kDailyMouthDeposit * 1650. * 12.5 * 1000., 1e-3);
}

// Standard input ("-", "stdin" or no infile) is a pipe here: read to the
// records its header counts and no further, never waiting for more or
// starting again.  A stream that ends before them, an empty one, a missing
// file and an unreadable sediment file end the tool with status 1 and a
// message naming what failed.
TEST_F(PlumeTool, FromFileStopsAtTheEndOfAPipeAndRefusesWhatItCannotRead) {
  const std::string river = river_file(4, 4);
  for (const std::vector<std::string> &in :
       {std::vector<std::string>{}, {"-i", "-"}, {"-i", "stdin"}}) {
    const Outcome r = run_tool("plume-from-file", pff_args(in), river + "trailing bytes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 4u);
  }

  const Outcome short_pipe = run_tool("plume-from-file", pff_args({"-n", "3"}), river_file(4, 2));
  EXPECT_EQ(short_pipe.status, 1);
  EXPECT_EQ(lines_of(short_pipe.out).size(), 2u);
  EXPECT_THAT(short_pipe.err, HasSubstr("end of file"));

  write_file("empty.bin", "");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {pff_args({}), "", "Error: -: Unable to read river file: "},
      {pff_args({"-i", "empty.bin"}), "", "Error: empty.bin: Unable to read river file: "},
      {pff_args({"-i", "missing.bin"}), "", "Error: missing.bin: Unable to read river file: "},
      {{"-s", "missing.kvf"}, river, "Error: missing.kvf: Unable to scan sediment file: "},
      {pff_args({"-n", "0"}), river, "--len: 0: must be at least 1"},
      {pff_args({"--bogus"}), river, "Error: Error parsing command line arguments: "},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool("plume-from-file", c.args, c.input);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(r.err, HasSubstr(kExitLine));
    EXPECT_EQ(r.out, "") << c.err;
  }
}

// A key=value tool takes its defaults from the record named after it in
// ".utlrc" of HOME and of the current directory, the current directory's
// winning, and the command line over both; other programs' records are
// not read.
TEST_F(PlumeTool, SketchTakesDefaultsFromBothOptionFiles) {
  ASSERT_EQ(g_mkdir("home", 0755), 0);
  write_file("home/.utlrc", "[ plume-sketch ]\nb0: 300\nu0: 2.5\nv: yes\n[ squall ]\nlambda: 1\n");
  write_file(".utlrc", "[ plume-sketch ]\nu0: 0.5\nlambda: 43.2\n");
  char *cwd = g_get_current_dir();
  const std::string home = std::string("HOME=") + cwd + "/home";
  g_free(cwd);
  const Outcome r = run_tool("plume-sketch", {"in=" + data_path("shelf.csv"), "b0=400"}, "", "",
                             {home});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("plume-sketch : river width (m)      : 400.000000\n"
                               "plume-sketch : river velocity (m/s) : 0.500000\n"
                               "plume-sketch : removal rate (1/s)   : 0.000500\n"));
}
