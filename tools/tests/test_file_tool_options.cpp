// The option tables of the parser-style tools of files and interfaces, as
// their --help lists them: every entry's short name, long name, argument
// and description, in table order, and the summary of the usage line.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tool_test.h"

namespace {

using tool_test::run_tool;
using varrow_test::lines_of;

// Asks the tools for their --help text and turns it back into rows that can be compared with a
// table written here. The text is split into lines, entries_of picks out the option rows after the
// table's heading, and one comparison of vectors then covers the number of rows, their order and
// their four columns. The usage line is checked apart from the rows, by its start and its end.
// Tools that were not built are passed over, so the test also works in a partial build.
class FileToolOptions : public tool_test::ToolTest {};

// One row of an option table. A column the tool does not print is an empty string, which is also
// what an unmatched regex group yields, so parsed and expected rows compare directly.
struct Entry {
  std::string short_name;  // "" for none
  std::string long_name;
  std::string arg;  // "" for a flag
  std::string description;
  // Compares all four columns; the comparison of whole vectors in the test relies on it.
  bool operator==(const Entry &) const = default;
};

// Lets a failed comparison show its rows as readable text, such as "-T --dt=TIME : Duration
// (days)". It has to stay in the namespace of Entry, where argument-dependent lookup finds it from
// inside the test library.
std::ostream &operator<<(std::ostream &os, const Entry &e) {
  return os << "-" << e.short_name << " --" << e.long_name << "=" << e.arg << " : "
            << e.description;
}

// The entries under "Application Options:" of a help text.
std::vector<Entry> entries_of(const std::string &help) {
  // Two blanks, an optional "-c, ", the long name, an optional "=ARG", blanks, then the
  // description up to the end of the line. "  -T, --dt=TIME  Duration (days)" splits into T, dt,
  // TIME and "Duration (days)". The argument may hold brackets, bars and commas but no blank. The
  // pattern is static, so it is compiled once and not again for every tool.
  static const std::regex entry(R"(^  (?:-(.), )?--([^=\s]+)(?:=(\S+))?\s+(.*)$)");
  std::vector<Entry> entries;
  // Option rows printed before the heading have the same shape and would match as well; the flag
  // keeps them out. It is not reset, so matching rows under a later heading would be counted too.
  bool in_table = false;
  for (const std::string &line : lines_of(help)) {
    if (line == "Application Options:") {
      in_table = true;
      continue;
    }
    // The match points into line and is valid only while line lives, so the groups are copied out
    // as strings straight away.
    std::smatch m;
    // A line that does not fit the pattern is dropped without a word; a row whose layout changed
    // therefore shows up in the test as a missing entry.
    if (in_table && std::regex_match(line, m, entry))
      entries.push_back({m[1].str(), m[2].str(), m[3].str(), m[4].str()});
  }
  return entries;
}

using tool_test::built;

}  // namespace

// Adding, renaming or moving an option in a tool means changing the same row at the same place
// here. Short letters are not shared between tools: -s is the slope in varrow-make-bathy, the
// value in varrow-make-sequence and the standard deviation in avulsion, so a row cannot simply be
// copied from one table to another.
TEST_F(FileToolOptions, EveryToolListsItsEntriesInTableOrder) {
  const struct {
    const char *tool;
    const char *summary;
    std::vector<Entry> entries;
  } cases[] = {
      {"varrow-read-hydro",
       "Read a Rivulon river file",
       {{"i", "in-file", "<file>", "Input file"},
        {"", "in-type", "TYPE", "Input file type"},
        {"", "out-type", "TYPE", "Output file type"},
        {"T", "dt", "TIME", "Duration (days)"},
        {"f", "fraction", "FRAC", "Fraction of sediment"},
        {"N", "n-recs", "N", "Number of records"},
        {"l", "buffer", "LEN", "Buffer length"},
        {"n", "events", "N", "Number of events"},
        {"s", "start-rec", "N", "Start record"},
        {"e", "just-events", "", "Don't include non-floods"},
        {"V", "verbose", "n", "Verbosity level"},
        {"v", "version", "", "Version number"},
        {"d", "debug", "", "Write debug messages"},
        {"", "info", "", "Print file info"},
        {"", "swap", "", "Swap byte order"},
        {"", "to", "[big|little]", "Destination byte order"},
        {"", "from", "[big|little]", "Source byte order"},
        {"", "join", "file1[,file2[,file3]]", "Files to join"}}},
      {"varrow-make-bathy",
       "Create a bathymetry file for varrow-3d",
       {{"o", "out-file", "<file>", "Output bathymetry file"},
        {"s", "slope", "SLOPE", "Bathymetric slope"},
        {"x", "nx", "NX", "Number of cell in x-dimension"},
        {"y", "ny", "NY", "Number of cell in y-dimension"},
        {"X", "x-res", "DX", "Cell size in x-dimension (m)"},
        {"Y", "y-res", "DY", "Cell size in y-dimension (m)"},
        {"b", "big-endian", "", "Byte order is big endian"},
        {"l", "little-endian", "", "Byte order is little endian"},
        {"a", "ascii", "", "Space delimited ASCII output"},
        {"V", "verbose", "n", "Verbosity level"},
        {"v", "version", "", "Version number"},
        {"d", "debug", "", "Write debugging messages"}}},
      {"varrow-make-sequence",
       "Create a sequence grid file for varrow-3d",
       {{"o", "out-file", "<file>", "Output sequence file"},
        {"s", "val", "X", "Sequence value"},
        {"t", "time", "TIME", "Time value of the grid"},
        {"x", "nx", "NX", "Number of cell in x-dimension"},
        {"y", "ny", "NY", "Number of cell in y-dimension"},
        {"b", "big-endian", "", "Byte order is big endian"},
        {"l", "little-endian", "", "Byte order is little endian"},
        {"a", "append", "", "Append a grid to the sequence"},
        {"V", "verbose", "n", "Verbosity level"},
        {"v", "version", "", "Version number"},
        {"d", "debug", "", "Write debugging messages"}}},
      {"bsn-print-input",
       "Print example varrow input files.",
       {{"f", "file", "FILE", "Input file to print"},
        {"m", "module", "MODULE", "Input file module"},
        {"V", "verbose", "N", "Verbosity level"},
        {"v", "version", "", "Version number"}}},
      {"plume",
       "Run hypopycnal flow model.",
       {{"i", "in-file", "<file>", "Initialization file"},
        {"f", "flood-file", "<file>", "Flood file"},
        {"d", "data-file", "<file>", "Data file"},
        {"D", "n-dim", "[1|2]", "Number of dimensions"},
        {"", "no-rotate", "", "Do not rotate output"},
        {"V", "verbose", "", "Be verbose"},
        {"v", "version", "", "Print version number and exit"}}},
      // -y is Young's modulus alone: the y extent keeps its long name.
      {"subside",
       "Run subsidence model.",
       {{"h", "eet", "DVAL", "Effective elastic thickness"},
        {"y", "youngs", "DVAL", "Young's modulus"},
        {"q", "load", "DVAL", "Load"},
        {"x", "width-x", "WIDTH", "X extent (m)"},
        {"", "width-y", "WIDTH", "Y extent (m)"},
        {"s", "slope", "DVAL", "Bathymetric slope"},
        {"", "nx", "N", "Number of nodes in x direction"},
        {"", "ny", "N", "Number of nodes in y direction"},
        {"w", "rho-w", "DVAL", "Density of water (kg/m^3)"},
        {"m", "rho-m", "DVAL", "Density of mantle (kg/m^3)"},
        {"D", "ndim", "N", "Number of dimensions"},
        {"v", "version", "", "Print version number and exit"}}},
      {"avulsion",
       "Run random walk avulsion model",
       {{"n", "n-times", "N", "Number of iterations"},
        {"s", "std-dev", "SIGMA", "Standard deviation (degs)"},
        {"l", "min", "MIN", "Minimum angle (degs)"},
        {"h", "max", "MAX", "Maximum angle (degs)"},
        {"i", "start", "ANGLE", "Starting angle (degs)"},
        {"d", "seed", "SEED", "Seed for RNG"},
        {"V", "verbose", "N", "Verbosity level"},
        {"v", "version", "", "Version number"},
        {"H", "header", "", "Print a header"},
        {"L", "lite", "", "Run the lite version"},
        {"e", "eps", "ANGLE", "River join angle (degs)"},
        {"a", "alpha", "ANGLE", "River split angle (degs)"},
        {"x", "nx", "N", "Number of rows"},
        {"y", "ny", "N", "Number of columns"},
        {"r", "n-rivers", "N", "Number of rivers"},
        {"f", "river-file", "<file>", "River file"},
        {"t", "out-type", "<out-key>", "Type of output file"}}},
  };
  for (const auto &c : cases) {
    if (!built(c.tool)) continue;  // an interface driver without its library
    // Unlike the key=value tools, which end help with 255 on standard error, these print it on
    // standard output and succeed.
    const tool_test::Outcome r = run_tool(c.tool, {"--help"});
    EXPECT_EQ(r.status, 0) << c.tool;
    const std::vector<std::string> lines = lines_of(r.out);
    // The usage text is the second line, so lines[1] below needs at least two. A failure here
    // leaves the test, and the tools after this one go unchecked.
    ASSERT_GE(lines.size(), 2u) << c.tool;
    const std::string usage = lines[1];
    // The 3 stands for the two blanks before the name and the one after it: for plume, the first 8
    // characters must be "  plume ". The closing blank keeps a longer name with the same start
    // from passing.
    EXPECT_EQ(usage.substr(0, 3 + strlen(c.tool)), std::string("  ") + c.tool + " ") << usage;
    // Only the tail is compared, which leaves the wording between the tool's name and its summary
    // free.
    EXPECT_EQ(usage.substr(usage.size() - strlen(c.summary)), c.summary) << usage;
    // Order counts as well as content, because vectors are compared element by element.
    EXPECT_EQ(entries_of(r.out), c.entries) << c.tool;
  }
}
