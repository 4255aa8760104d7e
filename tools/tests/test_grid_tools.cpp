// varrow-make-bathy, varrow-make-sequence and bathy-resample: the grids
// they write, byte by byte, and the runs they refuse before touching the
// output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "tool_test.h"

namespace {

using bytes::kBig;
using bytes::kLittle;
using tool_test::Binary_reader;
using tool_test::run_tool;
using varrow_test::lines_of;
using varrow_test::read_file;
using varrow_test::write_file;

// Runs the two grid writers and the resampler and checks their output down to the byte. Expected
// files are put together from bytes::of and doubles in a stated byte order and compared as whole
// strings, so a wrong header, order of axes or surplus value shows up at once. The same settings
// are tried on standard output and with an output file. The refusal tests first fill the output
// with known text, run the tool so that it fails, and then check that the text is still there;
// this holds the tools to checking their input before they open the output for writing.
class GridTools : public tool_test::ToolTest {};

// A plain substring test, for messages of which only a fixed part is known, such as those that end
// in a reason given by the system.
bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// The doubles of a grid of n_x rows of the same row, in the byte order.
std::string doubles(const std::vector<double> &row, int n_x, bytes::Order o) {
  // The length of row is the y size and n_x the number of repeats, so y runs fastest in the
  // result. A row of 3 values with n_x = 2 gives 6 doubles, 48 bytes.
  std::string s;
  for (int i = 0; i < n_x; ++i)
    for (double v : row) s += bytes::of(v, o);
  return s;
}

}  // namespace

TEST_F(GridTools, BathyDefaultsSlopeTwoPercentOverKilometreCells) {
  const tool_test::Outcome r = run_tool("varrow-make-bathy", {"-o", "bathy.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  Binary_reader file(read_file("bathy.bin"));
  // One 4-byte count and 100 * 100 doubles of 8 bytes. The size is asserted first because the
  // reads below rely on that many bytes being there.
  ASSERT_EQ(file.left(), 4u + 80000u);
  EXPECT_EQ(file.next<int32_t>(), 100);
  // Every row i the same 100 elevations: 0.02 * 1000 m per cell along y.
  for (int i = 0; i < 100; ++i) {
    // Reading row by row moves the reader on by 100 doubles each time, so the loop over i must run
    // in file order. Elevations fall along y to -20 * 99 = -1980 m in the last cell.
    const std::vector<double> row = file.next<double>(100);
    for (int j = 0; j < 100; ++j) ASSERT_DOUBLE_EQ(row[j], -20. * j) << i << " " << j;
  }
}

TEST_F(GridTools, BathyInEitherByteOrderOrAsText) {
  // The comparison is by bytes, so the first cell must be a positive zero: a negative one differs
  // in its sign bit and would print as -0.000000 in the text form.
  const std::vector<double> row = {0., -1.5, -3.};  // slope 0.01 over 150 m cells
  // Mixes long and short options, with the value joined by = or given as the next argument, so the
  // ways of writing an option are tried as well.
  const std::vector<std::string> small = {"--nx=2", "-y", "3", "--slope=0.01", "-Y", "150"};
  const struct {
    std::vector<std::string> flags;
    std::string out;
  } cases[] = {
      {{}, bytes::of<int32_t>(3, kLittle) + doubles(row, 2, kLittle)},
      {{"-l"}, bytes::of<int32_t>(3, kLittle) + doubles(row, 2, kLittle)},
      {{"--big-endian"}, bytes::of<int32_t>(3, kBig) + doubles(row, 2, kBig)},
      // Text ignores the byte order: one row of x a line.
      {{"--ascii", "-b"}, "0.000000, -1.500000, -3.000000\n0.000000, -1.500000, -3.000000\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = small;
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const tool_test::Outcome to_stdout = run_tool("varrow-make-bathy", args);
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.out, c.out) << (c.flags.empty() ? "" : c.flags[0]);
    // The same arguments once more with a file: the bytes must match those sent to standard
    // output, which now has to stay empty.
    args.insert(args.end(), {"-o", "bathy.out"});
    const tool_test::Outcome to_file = run_tool("varrow-make-bathy", args);
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(read_file("bathy.out"), c.out) << (c.flags.empty() ? "" : c.flags[0]);
  }
}

TEST_F(GridTools, SequenceAppendsGridsToOneFile) {
  ASSERT_EQ(run_tool("varrow-make-sequence", {"-o", "seq.bin"}).status, 0);
  const tool_test::Outcome r = run_tool("varrow-make-sequence", {"-o", "seq.bin", "--append"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The 8 bytes of the two sizes appear once, then each grid adds an 8-byte time and 80000 bytes
  // of values: 160024 in all. Had the appending run repeated the sizes, the file would be 8 bytes
  // longer.
  EXPECT_EQ(read_file("seq.bin").size(), 8u + 2u * (8u + 80000u));

  // Sizes ny then nx, then each grid's time and values.
  const std::vector<std::string> small = {"--nx=2", "--ny=3"};
  // Two counts here, where the bathymetry file has a single one. The sizes differ on purpose: with
  // nx equal to ny, a swapped header would go unnoticed.
  const std::string header = bytes::of<int32_t>(3, kBig) + bytes::of<int32_t>(2, kBig);
  std::vector<std::string> first = small, second = small;
  first.insert(first.end(), {"-b", "-o", "big.seq", "--val=1.5"});
  // The appending run states the same sizes and the same byte order as the first, as the file has
  // one header for both grids. The -2 after -s must be taken as its value although it starts with
  // a dash.
  second.insert(second.end(), {"-b", "-o", "big.seq", "-a", "-t", "250", "-s", "-2"});
  ASSERT_EQ(run_tool("varrow-make-sequence", first).status, 0);
  ASSERT_EQ(run_tool("varrow-make-sequence", second).status, 0);
  EXPECT_EQ(read_file("big.seq"), header + bytes::of(0., kBig) +
                                      doubles({1.5, 1.5, 1.5}, 2, kBig) +
                                      bytes::of(250., kBig) + doubles({-2., -2., -2.}, 2, kBig));

  // Appending to a file that is not there yet starts a whole sequence.
  std::vector<std::string> fresh = small;
  // Value and byte order are left out, so this also fixes their defaults: 1 and little endian.
  fresh.insert(fresh.end(), {"-a", "-o", "new.seq", "-t", "10"});
  ASSERT_EQ(run_tool("varrow-make-sequence", fresh).status, 0);
  EXPECT_EQ(read_file("new.seq"), bytes::of<int32_t>(3, kLittle) + bytes::of<int32_t>(2, kLittle) +
                                      bytes::of(10., kLittle) + doubles({1., 1., 1.}, 2, kLittle));

  // To standard output an appended grid is the block alone.
  std::vector<std::string> piped = small;
  // With no file to look at, the tool cannot tell whether sizes were written before, so with -a it
  // leaves them out; the output can then be joined to an existing sequence.
  piped.push_back("-a");
  const tool_test::Outcome block = run_tool("varrow-make-sequence", piped);
  EXPECT_EQ(block.status, 0) << block.err;
  EXPECT_EQ(block.out, bytes::of(0., kLittle) + doubles({1., 1., 1.}, 2, kLittle));
}

// The cases cover flags that exclude each other, sizes and resolutions out of range, a value that
// is no number, and an append to a file that is no sequence. Both byte orders together are refused
// even with --ascii, where the order would not matter.
TEST_F(GridTools, AFailingRunLeavesTheOutputAsItWas) {
  const std::string before = "an earlier grid";
  const struct {
    const char *tool;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"varrow-make-bathy", {"-b", "-l"}, "Byte order must be big endian or little endian"},
      {"varrow-make-bathy", {"--ascii", "-b", "-l"}, "Byte order must be big endian"},
      {"varrow-make-bathy", {"--nx=0"}, "--nx: 0: must be at least 1"},
      {"varrow-make-bathy", {"--ny=-2"}, "--ny: -2: must be at least 1"},
      {"varrow-make-bathy", {"--y-res=0"}, "--y-res: 0: must be positive"},
      {"varrow-make-bathy", {"--slope=steep"}, "Error parsing command line arguments: "},
      {"varrow-make-sequence", {"-b", "-l"}, "Byte order must be big endian or little endian"},
      {"varrow-make-sequence", {"--nx=0"}, "--nx: 0: must be at least 1"},
      // The file is no sequence of 100 by 100 cells.
      {"varrow-make-sequence", {"-a"}, "grid.out: a sequence of "},
  };
  for (const auto &c : cases) {
    // Written anew for each case, so that damage done by one run cannot make the next one fail.
    write_file("grid.out", before);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "grid.out"});
    const tool_test::Outcome r = run_tool(c.tool, args);
    EXPECT_EQ(r.status, 1) << c.tool << " " << c.args[0];
    EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
    EXPECT_EQ(read_file("grid.out"), before) << c.tool << " " << c.args[0];
  }
  // The directory does not exist, so this failure comes from opening the file and not from
  // checking the options.
  for (const char *tool : {"varrow-make-bathy", "varrow-make-sequence"}) {
    const tool_test::Outcome r = run_tool(tool, {"-o", "no/such/dir/grid.out"});
    EXPECT_EQ(r.status, 1) << tool;
    EXPECT_TRUE(has(r.err, "Error: Error opening file: ")) << r.err;
  }
}

TEST_F(GridTools, GridWritersReportTheirSettingsAndVersion) {
  // A grid of one cell keeps the run small. The report goes to standard error, away from the grid
  // itself, which is sent to standard output as no file is named.
  const tool_test::Outcome bathy =
      run_tool("varrow-make-bathy", {"-V", "4", "--nx=1", "--ny=1", "-b"});
  EXPECT_EQ(bathy.status, 0) << bathy.err;
  EXPECT_EQ(bathy.err,
            "x-resolution (m)  : 1000.000000\ny-resolution (m)  : 1000.000000\n"
            "x-dimension       : 1\ny-dimension       : 1\nBathymetric slope : 0.020000\n"
            "Byte order        : Big-endian\n"
            "Format            : <32-bit-integer=N> <<64-bit-double*N> ... EOF>\n");
  const tool_test::Outcome seq =
      run_tool("varrow-make-sequence", {"-V", "4", "--nx=1", "--ny=1", "-t", "2"});
  EXPECT_EQ(seq.status, 0) << seq.err;
  EXPECT_EQ(seq.err,
            "x-dimension : 1\ny-dimension : 1\nGrid value  : 1.000000\nTime value  : 2.000000\n"
            "Byte order  : Little-endian\nFormat      : <32-bit-integer=NY> <32-bit-integer=NX> "
            "<<64-bit-double> <<64-bit-double*NX*NY>... EOF>>\n");
  for (const char *tool : {"varrow-make-bathy", "varrow-make-sequence"}) {
    const tool_test::Outcome v = run_tool(tool, {"--version"});
    EXPECT_EQ(v.status, 0);
    // The version is spelled out, so this line has to change along with the tools' version.
    EXPECT_EQ(lines_of(v.out).at(0), std::string(tool) + " 0.9.0");
    EXPECT_EQ(v.err, "");
  }
}

// Depths are interpolated linearly between the points and keep the sign of the profile. The
// profile bends at 100 m: it falls 0.5 m per metre before and 1 m per metre after, so the sample
// at 120 m is -50 - 20 = -70. The position len itself is not sampled: 200 m every 50 m gives four
// values, the last at 150 m.
TEST_F(GridTools, ResampleSamplesTheProfileEveryDx) {
  write_file("profile.csv", "--- profile ---\n0, 0\n100, -50\n200, -150\n");
  const struct {
    std::vector<std::string> args;
    std::vector<double> depths;
  } cases[] = {
      // n = 100 / 30 = 3 samples, at 0, 30 and 60 m.
      {{"len=100", "dx=30"}, {0., -15., -30.}},
      {{"len=200", "dx=50"}, {0., -25., -50., -100.}},
      // Only the positions the profile covers: 0, 120 and 240 m asked, 240
      // beyond its end.
      {{"len=300", "dx=120"}, {0., -70.}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("in=profile.csv");
    const tool_test::Outcome r = run_tool("bathy-resample", args);
    EXPECT_EQ(r.status, 0) << r.err;
    Binary_reader out(r.out);
    // The output is bare doubles without a count, so its length is the only sign of how many
    // samples were written.
    EXPECT_EQ(out.left(), 8 * c.depths.size()) << c.args[0];
    for (double z : c.depths) EXPECT_DOUBLE_EQ(out.next<double>(), z) << c.args[0];
  }
  // The first case again, this time into a file, compared byte by byte with little-endian doubles.
  ASSERT_EQ(run_tool("bathy-resample", {"in=profile.csv", "len=100", "dx=30", "out=z.bin"}).status,
            0);
  EXPECT_EQ(read_file("z.bin"), bytes::of(0., kLittle) + bytes::of(-15., kLittle) +
                                    bytes::of(-30., kLittle));
}

// A missing required argument and an output that cannot be opened end with 255; an unreadable
// profile or an unusable number ends with 1. A step longer than the length, 20 m in 10 m, leaves
// no sample and is refused instead of writing an empty file.
TEST_F(GridTools, ResampleRefusesAndKeepsTheOutput) {
  write_file("profile.csv", "--- profile ---\n0, 0\n100, -50\n");
  // Three columns where the profile needs x-y pairs, so the file exists but cannot be read as a
  // profile.
  write_file("not-a-profile.csv", "--- profile ---\n0, 0, 1\n");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"dx=1", "len=10"}, 255, "error : required arg in not given\n"},
      {{"in=profile.csv", "len=10"}, 255, "error : required arg dx not given\n"},
      {{"in=profile.csv", "dx=1"}, 255, "error : required arg len not given\n"},
      {{"in=missing.csv", "dx=1", "len=10", "out=z.bin"}, 1,
       "missing.csv: Unable to read bathymetry file: "},
      {{"in=not-a-profile.csv", "dx=1", "len=10", "out=z.bin"}, 1,
       "not-a-profile.csv: Unable to read bathymetry file: "},
      {{"in=profile.csv", "dx=0", "len=10", "out=z.bin"}, 1, "dx: 0: must be positive"},
      {{"in=profile.csv", "dx=20", "len=10", "out=z.bin"}, 1,
       "len: 10: holds no sample every 20 m"},
      {{"in=profile.csv", "dx=1", "len=10", "out=no/dir/z.bin"}, 255,
       "no/dir/z.bin: No such file or directory\n"},
  };
  for (const auto &c : cases) {
    // Set again before each run, so a case is judged by its own effect alone.
    write_file("z.bin", "kept");
    const tool_test::Outcome r = run_tool("bathy-resample", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
    EXPECT_EQ(read_file("z.bin"), "kept");
  }
  // No help text: only the message and the exit line.
  const tool_test::Outcome bare = run_tool("bathy-resample", {"in=profile.csv", "dx=1"});
  // Compared in full, unlike the substring checks above, so that a help text printed along with
  // the message would fail the test.
  EXPECT_EQ(bare.err, std::string("error : required arg len not given\n") + tool_test::kExitLine);
}
