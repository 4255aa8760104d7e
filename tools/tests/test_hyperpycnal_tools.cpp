// The hyperpycnal flow tools run as programs on a short canyon and two
// equal short floods: their help and version texts, the spreading angle
// by the name they are started under, the profile they write (the bed's
// change counted once), the data file that the per-flood deposits and the
// per-step values share, and the input files they refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_test.h"

using ::testing::HasSubstr;
using ::testing::Not;
using tool_test::kExitLine;
using tool_test::numbers_of;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::data_path;
using varrow_test::lines_of;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class Hyperpycnal : public tool_test::ToolTest {};

const char *kVersionNotice =
    "Written by the varrow developers.\n"
    "\n"
    "This is free software; see the source for copying conditions.  There is\n"
    "NO warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR\n"
    "PURPOSE.\n";

// The first of the two floods of data/floods.kvf alone.
void write_one_flood(const std::string &file) {
  const std::string both = read_file(data_path("floods.kvf"));
  write_file(file, both.substr(0, both.find("[ 'Second' ]")));
}

std::vector<std::string> ondrel_inputs(const std::string &floods) {
  return {"-i", data_path("ondrel_param.kvf"), "-b", data_path("canyon.csv"), "-f", floods};
}

// The elevations of a written profile, one per node, after its three
// header lines.
std::vector<double> elevations(const std::string &text) {
  std::vector<double> z;
  const auto lines = lines_of(text);
  for (size_t k = 3; k < lines.size(); ++k) z.push_back(numbers_of(lines[k], "; ")[1]);
  return z;
}

// The canyon resampled every 100 m: 30 nodes from 20 m to 78 m below sea
// level.
std::vector<double> canyon_elevations() {
  std::vector<double> z;
  for (int i = 0; i < 30; ++i) z.push_back(-20. - 2. * i);
  return z;
}

}  // namespace

TEST_F(Hyperpycnal, OndrelHelpAndVersion) {
  const Outcome help = run_tool("ondrel", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out,
            "Usage:\n"
            "  ondrel [OPTION?] Run hyperpycnal flow model.\n"
            "\n"
            "Help Options:\n"
            "  -h, --help                            Show help options\n"
            "\n"
            "Application Options:\n"
            "  -i, --in-file=<file>                  Initialization file\n"
            "  -o, --out-file=<file>                 Output file\n"
            "  -b, --bathy-file=<file>               Bathymetry file\n"
            "  -f, --flood-file=<file>               Flood file\n"
            "  -d, --data-file=<file>                Data file\n"
            "  -D, --out-data=[var1[,var2[...]]]     List of data to watch\n"
            "  -I, --out-int=INT                     Data output interval (-)\n"
            "  -a, --angle=DEG                       Spreading angle (deg)\n"
            "  --reset                               Reset bathymetry with every flood\n"
            "  -V, --verbose=n                       Verbosity level\n"
            "  -v, --version                         Version number\n"
            "  --debug                               Write debug messages\n"
            "\n");
  const Outcome version = run_tool("ondrel", {"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("ondrel 0.9.0\n") + kVersionNotice);
  EXPECT_EQ(version.err, kExitLine);
}

// Under its own name the channel spreads at no angle, whatever --angle
// says; under a link's name it takes the option.
TEST_F(Hyperpycnal, OndrelSpreadsOnlyUnderAnotherName) {
  write_one_flood("one.kvf");
  std::vector<std::string> args = ondrel_inputs("one.kvf");
  args.insert(args.end(), {"-V", "5", "-a", "30", "-o", "out.txt"});
  const Outcome own = run_tool("ondrel", args);
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_THAT(own.err, HasSubstr("Operating in 1D mode (ignoring width information).\n"
                                 "Duration of flow (days)   : 1.000000\n"
                                 "Spreading angle (degrees) : 0.000000\n"));
  const Outcome link = run_tool("ondrel", args, "", "/some/where/ondrel-spread");
  ASSERT_EQ(link.status, 0) << link.err;
  EXPECT_THAT(link.err, HasSubstr("Spreading angle (degrees) : 30.000000\n"));
  const Outcome quiet = run_tool("ondrel", ondrel_inputs("one.kvf"));
  EXPECT_THAT(quiet.err, Not(HasSubstr("Spreading angle")));
}

// The profile written is the canyon as read plus what the floods changed
// on its bed, counted once: with --reset both equal floods start from the
// same bed, so the change is twice that of one flood.
TEST_F(Hyperpycnal, OndrelWritesTheBedsChangeOnce) {
  write_one_flood("one.kvf");
  std::vector<std::string> one = ondrel_inputs("one.kvf");
  one.insert(one.end(), {"-o", "one.txt"});
  ASSERT_EQ(run_tool("ondrel", one).status, 0);
  std::vector<std::string> two = ondrel_inputs(data_path("floods.kvf"));
  two.insert(two.end(), {"-o", "two.txt", "--reset"});
  ASSERT_EQ(run_tool("ondrel", two).status, 0);

  const std::string text = read_file("one.txt");
  EXPECT_EQ(text.substr(0, text.find("0.000000;")),
            "# Ondrel input/output bathymetry file.\n"
            "# Columns are :\n"
            "#    Position (m), Water Depth (m), Width (m)\n");
  const std::vector<double> z0 = canyon_elevations();
  const std::vector<double> z1 = elevations(text), z2 = elevations(read_file("two.txt"));
  ASSERT_EQ(z1.size(), 30u);
  ASSERT_EQ(z2.size(), 30u);
  double deposited = 0;
  for (size_t i = 0; i < 30; ++i) {
    const double change = z1[i] - z0[i];
    EXPECT_LT(fabs(change), 0.1) << i;  // a thickness, never a volume
    EXPECT_NEAR(z2[i] - z0[i], 2 * change, 2.5e-6) << i;
    deposited += change;
  }
  EXPECT_GT(deposited, 1e-4);
}

// The per-flood deposits and the per-step values share the data file: each
// flood's steps come first, then its four deposit rows, and nothing is
// written over.  The value list ends at the first name it does not know.
TEST_F(Hyperpycnal, OndrelDataFileKeepsEveryLine) {
  std::vector<std::string> deposits_only = ondrel_inputs(data_path("floods.kvf"));
  deposits_only.insert(deposits_only.end(), {"-o", "out.txt", "-d", "deposits.txt"});
  ASSERT_EQ(run_tool("ondrel", deposits_only).status, 0);
  const auto deposits = lines_of(read_file("deposits.txt"));
  ASSERT_EQ(deposits.size(), 8u);  // 4 grain classes, 2 floods

  struct Case {
    const char *ids;
    size_t lines_per_output;
  } cases[] = {{"height,concentration", 2}, {"HEIGHT,bogus,concentration", 1}};
  for (const Case &c : cases) {
    std::vector<std::string> args = ondrel_inputs(data_path("floods.kvf"));
    args.insert(args.end(), {"-o", "out.txt", "-d", "both.txt", "-D", c.ids, "-I", "100"});
    const Outcome r = run_tool("ondrel", args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = lines_of(read_file("both.txt"));
    // Both floods take the same number of steps.
    ASSERT_EQ(lines.size() % 2, 0u) << c.ids;
    const size_t per_flood = lines.size() / 2;
    ASSERT_GT(per_flood, 4u);
    EXPECT_EQ((per_flood - 4) % c.lines_per_output, 0u) << c.ids;
    for (size_t f = 0; f < 2; ++f)
      for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(lines[f * per_flood + per_flood - 4 + k], deposits[f * 4 + k]) << c.ids;
    if (c.lines_per_output == 1) {
      // Heights only: none of the small concentrations.
      EXPECT_GT(numbers_of(lines[0], ";")[0], 0.1) << lines[0];
    }
  }
}

// Any input file that fails to scan ends the tool with its message.
TEST_F(Hyperpycnal, OndrelRefusesUnreadableInput) {
  write_file("bad.kvf", "[ ONDREL ]\nBin spacing: 100.0\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-i", "missing.kvf", "-b", data_path("canyon.csv"), "-f", data_path("floods.kvf")},
       "missing.kvf"},
      {{"-i", "bad.kvf", "-b", data_path("canyon.csv"), "-f", data_path("floods.kvf")}, "Error: "},
      {{"-i", data_path("ondrel_param.kvf"), "-b", "missing.csv", "-f", data_path("floods.kvf")},
       "missing.csv"},
      {{"-i", data_path("ondrel_param.kvf"), "-b", data_path("canyon.csv"), "-f", "none.kvf"},
       "none.kvf"},
      {{"--out-int=often"}, "Error: Error parsing command line arguments: "},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool("ondrel", c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(r.err, HasSubstr(kExitLine));
  }
}
