// varrow-read-hydro and read_river on river-discharge files written byte by
// byte in either order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"
#include "tool_test.h"

namespace {

using bytes::kBig;
using bytes::kLittle;
using tool_test::run_tool;
using varrow_test::lines_of;
using varrow_test::read_file;
using varrow_test::write_file;

// Runs varrow-read-hydro and read_river as programs on river files that bytes::rivulon builds in
// memory, and compares exit status, standard output and standard error with expected text or
// bytes. Input reaches a tool either as a file written beforehand under a relative name or as a
// string fed to standard input. The tables kDays and kFive supply the records: kDays for the flood
// and property arithmetic, kFive for copying, joining and byte order. Expected binary output is
// built by the same byte writer, so a comparison covers the header as well as the records.
class RiverTools : public tool_test::ToolTest {};

// Daily records of one grain class: velocity, width, depth, bed load,
// concentration.  Water discharges 10, 20, 20 and 10 m^3/s; the second day
// carries 50 kg/m^3, a flow density of 1050 kg/m^3: the one flood event
// (above 1045) and hyperpycnal (above 1.01 times sea water).
const std::vector<std::vector<float>> kDays = {
    {1.f, 10.f, 1.f, 0.f, 0.f},
    {2.f, 10.f, 1.f, 0.f, 50.f},
    {1.f, 10.f, 2.f, 0.f, 0.f},
    {1.f, 10.f, 1.f, 0.f, 0.f},
};

// Five days of distinct values, for conversions.
const std::vector<std::vector<float>> kFive = {
    {1.5f, 20.f, 2.f, 3.f, 0.25f}, {1.25f, 21.f, 2.5f, 4.f, 0.5f}, {1.f, 22.f, 3.f, 5.f, 0.75f},
    {0.75f, 23.f, 3.5f, 6.f, 1.f}, {0.5f, 24.f, 4.f, 7.f, 1.25f},
};

// Copies records from to from + n - 1, counted from zero: slice(kFive, 1, 4) gives the last four
// of the five. Nothing is checked, so from + n must not exceed v.size(). Iterator offsets are
// signed, hence the casts.
std::vector<std::vector<float>> slice(const std::vector<std::vector<float>> &v, size_t from,
                                      size_t n) {
  return {v.begin() + (long)from, v.begin() + (long)(from + n)};
}

// Plain, case-sensitive search, used where the rest of the text is free to vary. Spaces and line
// ends count, so a part ending in "\n" also pins the end of its line.
bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST_F(RiverTools, SwapWritesTheSameRecordsBigEndian) {
  write_file("little.riv", bytes::rivulon(kLittle, "po delta", 1, 365, 5, kFive));
  // Through buffers of two records, which do not divide the five.
  const tool_test::Outcome r =
      run_tool("varrow-read-hydro", {"--in-file=little.riv", "--swap=yes", "--buffer=2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Whole files are compared, so the header numbers must be swapped along with the records, while
  // the comment text stays as it was.
  EXPECT_EQ(r.out, bytes::rivulon(kBig, "po delta", 1, 365, 5, kFive));

  // And back again from big-endian.
  write_file("big.riv", r.out);
  // The input is the first run's own output, so both directions must agree on the layout. The odd
  // spelling BIG-endian and the short form little show that order names are accepted in any case
  // and without the suffix.
  const tool_test::Outcome back =
      run_tool("varrow-read-hydro", {"-i", "big.riv", "--from=BIG-endian", "--to=little"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, read_file("little.riv"));
}

TEST_F(RiverTools, ReadHydroReadsAPipe) {
  // Standard input that cannot go back: the header is read twice and the
  // records found by their place all the same.
  const std::string little = bytes::rivulon(kLittle, "po delta", 1, 365, 5, kFive);
  const tool_test::Outcome r =
      run_tool("varrow-read-hydro", {"--swap=yes", "--start-rec=1", "--buffer=3"}, little);
  EXPECT_EQ(r.status, 0) << r.err;
  // Records count from zero, so --start-rec=1 drops only the first. The header must then say 4,
  // not the 5 of the input, and the buffer of three is filled once and then partly.
  EXPECT_EQ(r.out, bytes::rivulon(kBig, "po delta", 1, 365, 4, slice(kFive, 1, 4)));
  // A new process gets the whole string again. The report is looked for on standard error, where
  // --info writes it.
  const tool_test::Outcome info = run_tool("varrow-read-hydro", {"--info"}, little);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(has(info.err, "Number of records     : 5\n")) << info.err;
}

TEST_F(RiverTools, AWrittenFileCountsTheRecordsItHolds) {
  write_file("a.riv", bytes::rivulon(kLittle, "a", 1, 365, 5, kFive));
  // The same first four records as a.riv under another comment, so the joined output differs from
  // a plain run only in count, order and the comment "a;b".
  write_file("b.riv", bytes::rivulon(kLittle, "b", 1, 365, 4, slice(kFive, 0, 4)));
  // Each expected file carries the count of records really written, not the count asked for. In
  // the joined case the start applies to each file separately: a.riv gives its records 2, 3 and 4
  // and b.riv its 2 and 3, five in all.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // Ten asked for from record 3: the two that remain.
      {{"-i", "a.riv", "--start-rec=3", "--n-recs=10"},
       bytes::rivulon(kLittle, "a", 1, 365, 2, slice(kFive, 3, 2))},
      {{"-i", "a.riv", "-s", "1", "-N", "2", "--buffer=1"},
       bytes::rivulon(kLittle, "a", 1, 365, 2, slice(kFive, 1, 2))},
      // Joined: two records of each file from record 2.
      {{"--join=a.riv,b.riv", "--start-rec=2"},
       bytes::rivulon(kLittle, "a;b", 1, 365, 5,
                      {kFive[2], kFive[3], kFive[4], kFive[2], kFive[3]})},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("varrow-read-hydro", c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(RiverTools, TextOutputsShowTheFloodEvents) {
  write_file("days.riv", bytes::rivulon(kLittle, "days", 1, 365, 4, kDays));
  // The day before the event is a stretch of its own (10 m^3/s); the two
  // days after it average to one record of two days carrying
  // (20 + 10) / 2 = 15 m^3/s.
  const tool_test::Outcome ascii =
      run_tool("varrow-read-hydro", {"-i", "days.riv", "--out-type=ASCII"});
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  // One line for each day, not for each record: the averaged record lasts two days and so prints
  // its 15 twice, which keeps four lines for four days.
  EXPECT_EQ(ascii.out, "10.000000\n20.000000\n15.000000\n15.000000\n");

  const tool_test::Outcome hyper =
      run_tool("varrow-read-hydro", {"-i", "days.riv", "--out-type=hyperpycnal"});
  EXPECT_EQ(hyper.status, 0) << hyper.err;
  const std::vector<std::string> lines = lines_of(hyper.out);
  // One record takes seven lines, a title and six values. ASSERT stops the test here on a wrong
  // count, since lines[6] below would otherwise read past the end.
  ASSERT_EQ(lines.size(), 7u) << hyper.out;
  EXPECT_EQ(lines[0], "[ Hydro Record ]");
  EXPECT_EQ(lines[1], "Duration                              : 1.000000d");
  EXPECT_EQ(lines[6], "Velocity (m/s)                        : 2.000000");

  const tool_test::Outcome hypo =
      run_tool("varrow-read-hydro", {"-i", "days.riv", "--out-type=hypopycnal"});
  EXPECT_EQ(hypo.status, 0) << hypo.err;
  // Two records of seven lines: the single day before the event and the two-day average after it.
  EXPECT_EQ(lines_of(hypo.out).size(), 14u) << hypo.out;
  EXPECT_TRUE(has(hypo.out, "Duration                              : 2.000000d")) << hypo.out;
  // A velocity of 2 m/s belongs to the event day alone, so finding it here would mean the flood
  // had leaked into the hypopycnal records.
  EXPECT_FALSE(has(hypo.out, "Velocity (m/s)                        : 2.000000"));
}

TEST_F(RiverTools, InfoReportsTheJoinedHeaderAndWritesNothing) {
  // Two seasons a year: the 4 + 2 joined records make 6 / 2 = 3 years in the report below.
  write_file("first.riv", bytes::rivulon(kBig, "first", 1, 2, 4, kDays));
  write_file("second.riv", bytes::rivulon(kBig, "second", 1, 2, 2, slice(kDays, 0, 2)));
  const tool_test::Outcome r =
      run_tool("varrow-read-hydro", {"--join=first.riv,second.riv", "--from=big", "--info"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The report goes to standard error, so standard output stays free for records and must be empty
  // here.
  EXPECT_EQ(r.out, "");
  for (const char *line : {"File name             : first.riv;second.riv\n",
                           "Number of grain sizes : 1\n", "Number of seasons     : 2\n",
                           "Number of records     : 6\n", "Number of years       : 3.000000\n",
                           "Comment               : first;second\n",
                           "Byte order            : big endian\n"})
    EXPECT_TRUE(has(r.err, line)) << line << r.err;

  // From standard input, redirected from the file.
  const tool_test::Outcome in =
      run_tool("/bin/sh", {"-c", tool_test::tool_path("varrow-read-hydro") +
                                     " --from=big --info < first.riv"});
  // The shell's redirection hands the tool a real file as standard input, unlike the pipe test,
  // and the name reported is still stdin.
  EXPECT_EQ(in.status, 0) << in.err;
  EXPECT_TRUE(has(in.err, "File name             : stdin\n")) << in.err;
  EXPECT_TRUE(has(in.err, "Number of records     : 4\n")) << in.err;
}

TEST_F(RiverTools, ReadHydroRefusesBadOptionsAndInputs) {
  write_file("one.riv", bytes::rivulon(kLittle, "one", 1, 365, 4, kDays));
  // Two grain classes, so the record has six values: velocity, width, depth, bed load and one
  // concentration for each class. It exists to clash with the single class of one.riv.
  write_file("two.riv", bytes::rivulon(kLittle, "two", 2, 365, 1, {{1, 1, 1, 0, 1, 1}}));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // A buffer that would never advance.
      {{"-i", "one.riv", "--buffer=0"}, "--buffer: 0: must be at least 1"},
      {{"-i", "one.riv", "-l", "-3"}, "--buffer: -3: must be at least 1"},
      {{"-i", "one.riv", "--start-rec=-1"}, "--start-rec: -1: must not be negative"},
      {{"--out-type=netcdf"},
       "Error parsing command line arguments: Unknown file format (netcdf): must be either "
       "RIVULON or ASCII"},
      {{"--in-type=text"}, "Unknown file format (text)"},
      {{"--to=middle"},
       "Error parsing command line arguments: Unknown byte order (middle): must be either "
       "BIG-ENDIAN or LITTLE-ENDIAN"},
      {{"-i", "missing.riv"}, "varrow-read-hydro: "},
      {{"--join=one.riv,two.riv", "--info"},
       "Number of grain sizes in Rivulon files do not match (1!=2)"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("varrow-read-hydro", c.args);
    // Failures are labelled with args[0] because some of these cases have a single argument.
    EXPECT_EQ(r.status, 1) << c.args[0];
    // A refusal must come before any record or header is written, or a reader of the output would
    // get a broken file.
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
  }
  // The table entry for this file checks only the program's prefix; this second run checks that
  // the message also names the file.
  const tool_test::Outcome missing = run_tool("varrow-read-hydro", {"-i", "missing.riv"});
  EXPECT_TRUE(has(missing.err, "missing.riv")) << missing.err;
}

TEST_F(RiverTools, ReadHydroVersionEndsPlainly) {
  const tool_test::Outcome r = run_tool("varrow-read-hydro", {"--version"});
  EXPECT_EQ(r.status, 0);
  // at(0) throws on empty output, which fails the test instead of reading a line that is not
  // there.
  EXPECT_EQ(lines_of(r.out).at(0), "varrow-read-hydro 0.1.0");
  // Asking for the version is no error, so the closing line that the error exits print must not
  // appear.
  EXPECT_FALSE(has(r.err, tool_test::kExitLine));
}

TEST_F(RiverTools, ReadRiverPrintsEveryStartedDay) {
  write_file("days.riv", bytes::rivulon(kLittle, "days", 1, 365, 4, kDays));
  // Output is a title line with the property as typed, then one value for each day started: dt=1.5
  // gives two values and dt=3 three. The key is matched without regard to case, so prop=V reads
  // the velocity yet prints V. The qs of day two is 50 kg/m^3 * 20 m^3/s = 1000 kg/s.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      // Half of the second day still prints a line.
      {{"in=days.riv", "dt=1.5"}, "q\n10.000000\n20.000000\n"},
      {{"in=days.riv", "dt=2", "prop=qs"}, "qs\n0.000000\n1000.000000\n"},
      {{"in=days.riv", "dt=2", "prop=V"}, "V\n1.000000\n2.000000\n"},
      {{"in=days.riv", "dt=1", "prop=w"}, "w\n10.000000\n"},
      {{"in=days.riv", "dt=3", "prop=d"}, "d\n1.000000\n1.000000\n2.000000\n"},
      {{"in=days.riv", "dt=1", "prop=bed"}, "bed\n0.000000\n"},
      // Past its end the file starts again at its first day.
      {{"in=days.riv", "dt=6"}, "q\n10.000000\n20.000000\n20.000000\n10.000000\n10.000000\n"
                                "20.000000\n"},
      // Through a buffer of four days with one event: the stretches around
      // it averaged (15 m^3/s over two days after it).
      {{"in=days.riv", "dt=4", "buf=yes", "nsig=1", "len=4"},
       "q\n10.000000\n20.000000\n15.000000\n15.000000\n"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("read_river", c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
}

TEST_F(RiverTools, ReadRiverReadsAPipe) {
  // With no in= argument the tool reads standard input, here a pipe.
  const tool_test::Outcome r = run_tool("read_river", {"dt=3", "prop=v"},
                                        bytes::rivulon(kLittle, "days", 1, 365, 4, kDays));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "v\n1.000000\n2.000000\n1.000000\n");
}

TEST_F(RiverTools, ReadRiverVerboseSumsWhatItPrinted) {
  write_file("days.riv", bytes::rivulon(kLittle, "days", 1, 365, 4, kDays));
  // The total weights each day by its part inside dt: 10 * 1 + 20 * 0.5 = 20. The printed lines
  // are rates and are not scaled that way.
  const tool_test::Outcome r = run_tool("read_river", {"in=days.riv", "dt=1.5", "v=yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 10 m^3/s for a day and 20 m^3/s for half a day; the half day carries
  // 50 kg/m^3 * 20 m^3/s * 43200 s of suspended sediment.
  EXPECT_EQ(r.err,
            "--- head ---\ntotal time (days) : 1.500000\nn records    : 10\nbuf length   : 365\n"
            "n sig events : 5\nstart        : 0\nproperty     : q\nbuffer       : 0\n"
            "--- tail ---\nn events         : 2\ntotal            : 20.000000\n"
            "total qs         : 43200000.000000\n");
}

TEST_F(RiverTools, ReadRiverHelpAndRefusals) {
  const tool_test::Outcome help = run_tool("read_river", {"help=yes"});
  // Help ends with 255, as does the unknown property below; the other refusals end with 1.
  EXPECT_EQ(help.status, 255);
  // The whole of standard error is compared, so the padding of each line to 54 columns and the
  // closing exit line count too.
  EXPECT_EQ(help.err, tool_test::padded({" read_river - read a rivulon output file.",
                                         "",
                                         " options:",
                                         "  dt    : the number of days to print [365]",
                                         "  nrecs : the number of records to read  [10]",
                                         "  len   : the length of the buffer [365]",
                                         "  nsig  : the number of significant events [10]",
                                         "  start : indicate the record to start on [0]",
                                         "  prop  : indicate the property to read [q]",
                                         "        : q   = water flux",
                                         "        : qs  = suspended sediment flux",
                                         "        : v   = river velocity",
                                         "        : w   = river width",
                                         "        : d   = river depth",
                                         "        : bed = bedload flux",
                                         "  v     : be verbose [no]",
                                         "  buf   : use a buffer to process the input file [no]",
                                         "  in    : name of the input file [stdin]",
                                         ""},
                                        54) + tool_test::kExitLine);

  write_file("days.riv", bytes::rivulon(kLittle, "days", 1, 365, 4, kDays));
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"in=days.riv", "len=0"}, 1, "len: 0: must be at least 1"},
      {{"in=days.riv", "nsig=-1"}, 1, "nsig: -1: must not be negative"},
      {{"in=days.riv", "prop=z"}, 255, "error : unknown key (z) for opt prop."},
      {{"in=missing.riv"}, 1, "missing.riv"},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("read_river", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    // Not even the title line may be printed before the arguments and the input file have been
    // accepted.
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
  }
}
