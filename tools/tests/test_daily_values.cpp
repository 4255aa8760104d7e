// read_daily_values on yearly records of daily values written byte by byte:
// USGS records of 1656 bytes and Canadian records of 1870 bytes, in either
// byte order.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "tool_test.h"

namespace {

using bytes::kBig;
using bytes::kLittle;
using tool_test::run_tool;
using varrow_test::lines_of;
using varrow_test::write_file;

class DailyValues : public tool_test::ToolTest {};

// A float holds this whole number exactly, so it is still -999999.000000 after being stored in
// four bytes and printed.
constexpr float kMarker = -999999.f;

// The value of day slot j of month i in a record of year `year`: slots
// beyond day 28 hold the marker, the others a value of the year, month and
// day.
float value_of(int year, int i, int j) {
  // j counts from 0, so slots 28 to 30 are days 29 to 31, and they are left without a value in
  // every month, long or short.
  if (j >= 28) return kMarker;
  // Year, month and slot can be read back from the number: 1990, month 1, slot 5 gives 105, and
  // 1991, month 0, slot 1 gives 1001. A value from the wrong record or slot therefore shows at
  // once.
  return (float)((year - 1990) * 1000 + i * 100 + j);
}

// A USGS record: 32 bytes not read, the parameter, year, statistic, marker,
// 372 values, 8 bytes, 48 of station, 22, the start month, 2 of site code,
// 6 of latitude, 7 of longitude, 29 not read.
std::string usgs(int16_t year, bytes::Order o, const std::string &station = "CLEAR CREEK") {
  // The pieces must add up to 1656 bytes: 44 up to and including the marker, 1488 of values (372 *
  // 4), 78 around the station and 46 from the start month on. A change in one width shifts every
  // later field and every later record.
  std::string s(32, 'x');
  s += bytes::of<int32_t>(60, o) + bytes::of<int16_t>(year, o) + bytes::of<int16_t>(3, o);
  s += bytes::of(kMarker, o);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 31; ++j) s += bytes::of(value_of(year, i, j), o);
  // The station is held to 48 bytes whatever the name's length, so that the start month behind it
  // stays in its place.
  s += std::string(8, 'x') + bytes::field(station, 48) + std::string(22, 'x');
  s += bytes::of<int16_t>(10, o) + "CO" + "401520" + "1051230" + std::string(29, 'x');
  return s;
}

// A Canadian record: 7 characters of station, the parameter (a signed
// byte), the year, 372 values and a flag byte per value.
std::string cdn(int16_t year, bytes::Order o) {
  // The sum here is 7 + 1 + 2 + 1488 + 372 = 1870 bytes. The parameter byte is negative on
  // purpose: read as unsigned, -2 would come out as 254.
  std::string s = bytes::field("08MF005", 7) + std::string(1, (char)-2);
  s += bytes::of<int16_t>(year, o);
  // This layout carries no marker field; slots past day 28 hold 0, which the tool takes as the
  // missing value.
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 31; ++j) s += bytes::of(j >= 28 ? 0.f : value_of(year, i, j), o);
  return s + std::string(372, 'E');
}

// The line printed for day slot j of month i of the year, its value v.
std::string line(int year, int i, int j, double v) {
  char buf[128];
  // The time counts every month as 31 days and every year as 372, and is 0 at the first slot of
  // 1900, since 372 * 1900 = 706800. It is therefore a slot count and no calendar date. The
  // delimiter and a blank follow the second number too, so each line ends in ", ".
  snprintf(buf, sizeof buf, "%f, %f, ", 372. * year + 31. * i + j - 706800., v);
  return buf;
}

bool has(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// Both byte orders are made from the same values, so the two outputs must be equal to the byte.
TEST_F(DailyValues, OneRecordGivesItsThreeHundredSeventyTwoSlots) {
  write_file("big.dv", usgs(1990, kBig));
  write_file("little.dv", usgs(1990, kLittle));
  const tool_test::Outcome r = run_tool("read_daily_values", {"in=big.dv", "nrecs=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 372u);
  // 372 * 1990 - 706800 = 33480 days.
  EXPECT_EQ(lines[0], "33480.000000, 0.000000, ");
  EXPECT_EQ(lines[31 + 5], line(1990, 1, 5, 105));
  // 31 February keeps the marker.
  EXPECT_EQ(lines[31 + 30], line(1990, 1, 30, kMarker));
  // The last slot, month 11 and slot 30: 33480 + 11 * 31 + 30 = 33851. It lies past day 28 and so
  // shows the marker.
  EXPECT_EQ(lines[371], "33851.000000, -999999.000000, ");

  // The same numbers in the other byte order, when told so.
  const tool_test::Outcome le =
      run_tool("read_daily_values", {"in=little.dv", "nrecs=1", "bo=le"});
  EXPECT_EQ(le.status, 0) << le.err;
  EXPECT_EQ(le.out, r.out);
}

TEST_F(DailyValues, ValuesAboveTheMarkerAreScaledToSi) {
  write_file("big.dv", usgs(1990, kBig));
  // The unit factor and the user's own scale multiply; neither replaces the other.
  const tool_test::Outcome r =
      run_tool("read_daily_values", {"in=big.dv", "nrecs=1", "units=cfs", "scale=2"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 372u);
  // 105 cubic feet per second, doubled: 210 * 0.3048^3 m^3/s.
  EXPECT_EQ(lines[31 + 5], line(1990, 1, 5, 210 * 0.028316846592));
  // A slot with the marker must come out unscaled; doubled or converted, it could no longer be
  // told from data.
  EXPECT_EQ(lines[31 + 29], line(1990, 1, 29, kMarker));

  // With no scale given, 105 becomes 32.004 for ft, 1.104798 for tn and stays 105 for none.
  const struct {
    const char *units;
    double factor;
  } units[] = {{"ft", 0.3048}, {"tn", 1000. / 86400. / 1.1}, {"none", 1.}};
  for (const auto &u : units) {
    const tool_test::Outcome s =
        run_tool("read_daily_values", {"in=big.dv", "nrecs=1", std::string("units=") + u.units});
    ASSERT_EQ(lines_of(s.out).size(), 372u) << u.units;
    EXPECT_EQ(lines_of(s.out)[31 + 5], line(1990, 1, 5, 105 * u.factor)) << u.units;
  }
}

TEST_F(DailyValues, RowsHeaderAndLabels) {
  // A name of the full 48 characters leaves no padding in the field, so the header test below
  // shows whether the reader stops at the field's end or runs on into the bytes behind it.
  write_file("big.dv", usgs(1990, kBig, std::string(48, 'S')));
  const tool_test::Outcome rows =
      run_tool("read_daily_values", {"in=big.dv", "nrecs=1", "rm=yes", "del=;"});
  EXPECT_EQ(rows.status, 0) << rows.err;
  const std::vector<std::string> lines = lines_of(rows.out);
  // With rm=yes there are two long lines, all the times and then all the values, in place of one
  // line per slot. The delimiter given by del is still followed by a blank.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 28), "33480.000000; 33481.000000; ");
  EXPECT_EQ(lines[1].substr(0, 24), "0.000000; 1.000000; 2.00");

  const tool_test::Outcome head =
      run_tool("read_daily_values", {"in=big.dv", "nrecs=1", "head=yes"});
  EXPECT_EQ(head.status, 0) << head.err;
  EXPECT_EQ(head.out.substr(0, 26), "--- read_daily_values ---\n");
  // Every field of its own width, the station's 48 characters whole.
  for (const std::string &label :
       {"station         : " + std::string(48, 'S') + "\n", std::string("site code       : CO\n"),
        std::string("latitude        : 401520\n"), std::string("longitude       : 1051230\n"),
        std::string("parameter       : 60\n"), std::string("statistic       : 3\n"),
        std::string("no value        : -999999.000000\n"), std::string("start month     : 10\n"),
        std::string("start year      : 1990\n"), std::string("number of years : 1\n")})
    EXPECT_TRUE(has(head.out, label)) << label << head.out.substr(0, 600);
  // The first data line follows the header's closing line directly, in the same form as without a
  // header.
  EXPECT_TRUE(has(head.out, "--- data ---\n33480.000000, 0.000000, \n"));
}

TEST_F(DailyValues, SkipsByReadingAndWarnsAtAnEarlyEnd) {
  // The years differ, so the times and values printed tell which of the two records was read.
  const std::string two = usgs(1990, kBig) + usgs(1991, kBig);
  // From standard input, a pipe: the first record skipped.
  const tool_test::Outcome skip = run_tool("read_daily_values", {"start=1"}, two);
  EXPECT_EQ(skip.status, 0) << skip.err;
  const std::vector<std::string> lines = lines_of(skip.out);
  ASSERT_EQ(lines.size(), 372u);
  EXPECT_EQ(lines[0], line(1991, 0, 0, 1000));
  // Fewer records than asked for is a warning and not an error: the status stays 0. The count
  // covers the records delivered, not the one skipped. The text is compared letter for letter, so
  // its wording here must match the tool's.
  EXPECT_EQ(skip.err, "warning : reached and of file after only 1 records.\n");

  // Two records and half of a third.
  const tool_test::Outcome early =
      run_tool("read_daily_values", {"in=-", "head=yes"}, two + usgs(1992, kBig).substr(0, 800));
  EXPECT_EQ(early.status, 0) << early.err;
  // The 800 bytes of the third record are not a whole record; they are neither counted nor
  // printed.
  EXPECT_EQ(early.err, "warning : reached and of file after only 2 records.\n");
  EXPECT_TRUE(has(early.out, "number of years : 2\n"));
  EXPECT_TRUE(has(early.out, "start year      : 1990\n"));
  // Twelve header lines, from the title to the data line, and 2 * 372 = 744 lines of values.
  EXPECT_EQ(lines_of(early.out).size(), 12u + 744u);
}

TEST_F(DailyValues, ReadsTheCanadianLayout) {
  // Two records of 1870 bytes, the first skipped; the marker is 0, so the
  // zeros of the slots past day 28 stay and the rest are scaled.
  write_file("two.cdn", cdn(1990, kBig) + cdn(1991, kBig));
  // nrecs is not given, so the tool reads on to the end of the file after the skipped record.
  const tool_test::Outcome r = run_tool(
      "read_daily_values", {"in=two.cdn", "fmt=cdn", "start=1", "scale=10", "head=yes"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "station         : 08MF005\n")) << r.out.substr(0, 400);
  EXPECT_TRUE(has(r.out, "parameter       : -2\n"));
  EXPECT_TRUE(has(r.out, "start year      : 1991\n"));
  // The layout has no start month, and the header shows 0 for it.
  EXPECT_TRUE(has(r.out, "start month     : 0\n"));
  // 1991, month 0, slot 1 is 1001 in the record, and 10010 after the scale of 10.
  EXPECT_TRUE(has(r.out, "\n" + line(1991, 0, 1, 10010) + "\n"));
  EXPECT_TRUE(has(r.out, "\n" + line(1991, 0, 30, 0) + "\n"));

  // Only the year and the values depend on the byte order; the station, parameter and flags are
  // single bytes and are the same in both files.
  write_file("little.cdn", cdn(1990, kLittle));
  const tool_test::Outcome le =
      run_tool("read_daily_values", {"in=little.cdn", "fmt=cdn", "bo=le", "nrecs=1"});
  EXPECT_EQ(le.status, 0) << le.err;
  EXPECT_EQ(lines_of(le.out).at(3), line(1990, 0, 3, 3));
}

TEST_F(DailyValues, VerboseNamesTheOrdersAndUnits) {
  write_file("big.dv", usgs(1990, kBig));
  const tool_test::Outcome r =
      run_tool("read_daily_values", {"in=big.dv", "nrecs=1", "v=yes", "units=ft"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The first line describes the machine that runs the test, so this exact text holds on a
  // little-endian host. The second is the order of the data, big-endian unless bo says otherwise.
  EXPECT_EQ(r.err, "host byte order   : 1234\nsource byte order : 4321\nsource units      : ft\n");
}

TEST_F(DailyValues, FailsWithoutARecordOrAFile) {
  // Missing input ends with status 1 and an unknown option key with 255. Skipping past the last
  // record (start=3 with one record) counts as having no record at all, unlike an early end after
  // at least one. Nothing may reach standard output in any of these cases.
  const struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
  } cases[] = {
      {{}, "", 1, "standard input: no record of daily values to read"},
      {{"start=3"}, usgs(1990, kBig), 1, "standard input: no record of daily values to read"},
      {{"in=missing.dv"}, "", 1, "Error: missing.dv: No such file or directory\n"},
      {{"fmt=dbf"}, "", 255, "error : unknown key (dbf) for opt fmt."},
      {{"bo=pdp"}, "", 255, "error : unknown key (pdp) for opt bo."},
  };
  for (const auto &c : cases) {
    const tool_test::Outcome r = run_tool("read_daily_values", c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(r.err, c.message)) << c.message << "\n" << r.err;
  }
}

TEST_F(DailyValues, HelpIsTheNarrowForm) {
  const tool_test::Outcome r = run_tool("read_daily_values", {"help=yes"});
  // Asking for help ends like a bad option, with status 255 and the text on standard error, so
  // that a pipeline reading standard output gets no help text as data.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, tool_test::padded({" read_daily_values - read a usgs daily values file.",
                                      "",
                                      " options:",
                                      "  nrecs : the number of records to read  [10]",
                                      "  start : start reading the data records at the",
                                      "        : start-th record [365]",
                                      "  del   : the character to delimit the output with [,]",
                                      "  rm    : if yes the output will be written row by",
                                      "        : row [no]",
                                      "  head  : if yes, a header will be written before the",
                                      "        : data [no]",
                                      "  bo    : specify the byte order of the data [be]",
                                      "        : possible values are:",
                                      "        :  be - big endian",
                                      "        :  le - little endian",
                                      "  units : specify the units of the source data [none]",
                                      "        : possible values are:",
                                      "        :  o cfs  - cubic feet per second.  the",
                                      "        :    equivalent si units are m^3/s.",
                                      "        :  o ft   - feet.  the equivalent si units are",
                                      "        :    meters.",
                                      "        :  o tn   - tonnes per day.  the equivalent",
                                      "        :    si units are kg/s.",
                                      "        :  none - no units",
                                      "        : these units will be converted to",
                                      "        : corresponding the si units.",
                                      "  scale : specify your own scale factor.  this is in",
                                      "        : addition to any scaling that may be done in",
                                      "        : converting to si units. [1.]",
                                      "  fmt   : specify the format of the daily values.",
                                      "        :  usgs - usgs daily value format. [default]",
                                      "        :  cdn  - canadian daily value format.",
                                      "  in    : name of the input file [stdin]",
                                      "  v     : be verbose [no]",
                                      ""},
                                     54) + tool_test::kExitLine);
}
