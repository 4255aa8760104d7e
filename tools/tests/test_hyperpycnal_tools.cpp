// The hyperpycnal flow tools run as programs, ondrel on a short canyon and
// two equal short floods, inflow on a 3 km slope and floods of a day and
// more: their help and version texts, the spreading angle by the name they
// are started under, the profile they write (the bed's change counted
// once), ondrel's data file that the per-flood deposits and the per-step
// values share, inflow's floods run a day at a time, and the input files
// they refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "inflow_io.h"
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

class Hyperpycnal : public tool_test::ToolTest {};

// The records of the fixture before the record named next.
void write_records_before(const char *fixture, const std::string &next, const std::string &file) {
  const std::string all = read_file(data_path(fixture));
  write_file(file, all.substr(0, all.find("[ '" + next + "' ]")));
}

// The first of the two floods of data/floods.kvf alone.
void write_one_flood(const std::string &file) {
  write_records_before("floods.kvf", "Second", file);
}

std::vector<std::string> ondrel_inputs(const std::string &floods) {
  return {"-i", data_path("ondrel_param.kvf"), "-b", data_path("canyon.csv"), "-f", floods};
}

// Column k of a written profile, one value per node, after its three
// header lines: 1 the elevations, 2 the widths.
std::vector<double> profile_column(const std::string &text, size_t k) {
  std::vector<double> v;
  const auto lines = lines_of(text);
  for (size_t i = 3; i < lines.size(); ++i) v.push_back(numbers_of(lines[i], "; ")[k]);
  return v;
}

std::vector<double> elevations(const std::string &text) { return profile_column(text, 1); }

// The elevations of a profile resampled every 100 m onto 30 nodes that
// falls 2 m a node from the first node's elevation: the canyon from 20 m
// below sea level, the slope from 10 m.
std::vector<double> falling_elevations(double first) {
  std::vector<double> z;
  for (int i = 0; i < 30; ++i) z.push_back(first - 2. * i);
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
  const std::vector<double> z0 = falling_elevations(-20.);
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

// ---- inflow -------------------------------------------------------------------------

namespace {

std::vector<std::string> inflow_inputs(const std::string &floods) {
  return {"-i", data_path("inflow_param.kvf"), "-b", data_path("slope.csv"), "-f", floods};
}

// The first flood of data/inflow_floods.kvf alone: 2.5 days.
void write_long_flood(const std::string &file) {
  write_records_before("inflow_floods.kvf", "Day", file);
}

std::vector<double> widths(const std::string &text) { return profile_column(text, 2); }

// The bed after the floods of the file, run here with the model's own
// operations in the channel of the flood's width (no spreading), each
// flood in pieces of 86400 s and the rest, the bed updated after each;
// the number of pieces run is counted.
std::vector<double> bed_after(const std::string &flood_file, int *pieces) {
  GError *error = NULL;
  Inflow_param *p = inflow_scan_parameter_file(data_path("inflow_param.kvf").c_str(), &error);
  Inflow_flood_data **floods = inflow_scan_flood_file(flood_file.c_str(), p, &error);
  Inflow_bathy_data *b = inflow_scan_bathy_file(data_path("slope.csv").c_str(), p, &error);
  EXPECT_EQ(error, nullptr);
  if (error) return {};
  const Inflow_const c = inflow_set_constant_data(p);
  Inflow_sediment_data *s = inflow_set_sediment_data(p);
  std::vector<std::vector<double>> dep(3, std::vector<double>(b->len));
  std::vector<std::vector<double>> ero = dep;
  double *d[3] = {dep[0].data(), dep[1].data(), dep[2].data()};
  double *e[3] = {ero[0].data(), ero[1].data(), ero[2].data()};
  *pieces = 0;
  for (Inflow_flood_data **f = floods; *f; ++f) {
    std::fill(b->width.begin(), b->width.end(), (*f)->width);
    const double total = (*f)->duration;
    for (double done = 0; done < total; done += 86400.) {
      (*f)->duration = std::min(86400., total - done);
      EXPECT_TRUE(inflow_wrapper(b, *f, s, &c, d, e));
      inflow_update_bathy_data(b, d, e, 3);
      ++*pieces;
    }
  }
  std::vector<double> z = b->depth;
  inflow_destroy_sediment_data(s);
  inflow_destroy_bathy_data(b);
  inflow_destroy_flood_array(floods);
  inflow_destroy_param(p);
  return z;
}

}  // namespace

TEST_F(Hyperpycnal, InflowHelpAndVersion) {
  const Outcome help = run_tool("inflow", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out,
            "Usage:\n"
            "  inflow [OPTION?] Run hyperpycnal flow model.\n"
            "\n"
            "Help Options:\n"
            "  -h, --help                  Show help options\n"
            "\n"
            "Application Options:\n"
            "  -i, --in-file=<file>        Initialization file\n"
            "  -o, --out-file=<file>       Output file\n"
            "  -b, --bathy-file=<file>     Bathymetry file\n"
            "  -f, --flood-file=<file>     Flood file\n"
            "  -d, --data-file=<file>      Data file\n"
            "  -a, --angle=DEG             Spreading angle\n"
            "  -V, --verbose=n             Verbosity level\n"
            "  -v, --version               Version number\n"
            "  --debug                     Write debug messages\n"
            "\n");
  const Outcome version = run_tool("inflow", {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("inflow 0.9.0\n") + kVersionNotice);
  EXPECT_EQ(version.err, kExitLine);
}

// Under any name but inflow1d the channel widens from the flood's 200 m by
// 100 m * tan(angle) a node, as far as the 1 km wide slope allows; started
// as inflow1d (the installed link, or any path of that name) it keeps the
// flood's width.  The data file is accepted and not written.
TEST_F(Hyperpycnal, InflowSpreadsUnlessStartedAsInflow1d) {
  write_long_flood("long.kvf");
  std::vector<std::string> args = inflow_inputs("long.kvf");
  args.insert(args.end(), {"-V", "5", "-o", "out.txt", "-d", "data.txt"});
  const Outcome spread = run_tool("inflow", args);
  ASSERT_EQ(spread.status, 0) << spread.err;
  EXPECT_THAT(spread.err, HasSubstr("Operating in 1D mode (ignoring width information).\n"
                                    "Duration of flow (days)   : 1.000000\n"
                                    "Spreading angle (degrees) : 14.000000\n"));
  const std::vector<double> w = widths(read_file("out.txt"));
  ASSERT_EQ(w.size(), 30u);
  const double step = 100 * tan(14 * G_PI / 180);  // 100 m a node at 14 degrees
  for (size_t i = 0; i < 30; ++i) EXPECT_NEAR(w[i], 200. + step * i, 1e-5) << i;
  EXPECT_FALSE(g_file_test("data.txt", G_FILE_TEST_EXISTS));

  args.insert(args.end(), {"-a", "30"});
  for (const std::string &name : {std::string("inflow1d"), std::string("/any/where/INFLOW1D")}) {
    const Outcome r =
        name == "inflow1d" ? run_tool("inflow1d", args) : run_tool("inflow", args, "", name);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Spreading angle (degrees) : 0.000000\n"));
    for (double v : widths(read_file("out.txt"))) EXPECT_EQ(v, 200.) << name;
  }
}

// A flood of 2.5 days runs the model three times (86400, 86400 and 43200
// s; --debug has each run write its 13 rows of 30 doubles); two more
// floods of a day run once each on the bed the earlier ones left.  The
// profile written is the slope as read plus the total change of the bed,
// counted once: the bed the same runs leave here.
TEST_F(Hyperpycnal, InflowRunsFloodsByTheDayAndWritesTheChangeOnce) {
  write_long_flood("long.kvf");
  std::vector<std::string> args = inflow_inputs("long.kvf");
  args.insert(args.end(), {"-o", "long.txt", "--debug"});
  const Outcome debug = run_tool("inflow1d", args);
  ASSERT_EQ(debug.status, 0) << debug.err;
  EXPECT_EQ(debug.err.size(), 3u * 13 * 30 * sizeof(double));
  const Outcome quiet = run_tool("inflow1d", inflow_inputs(data_path("inflow_floods.kvf")));
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");

  const std::vector<double> z0 = falling_elevations(-10.);
  struct Case {
    std::string floods;
    std::string out;
    int pieces;
  } cases[] = {{"long.kvf", read_file("long.txt"), 3},
               {data_path("inflow_floods.kvf"), quiet.out, 5}};
  for (const Case &c : cases) {
    int pieces = 0;
    const std::vector<double> bed = bed_after(c.floods, &pieces);
    EXPECT_EQ(pieces, c.pieces);
    const std::vector<double> z = elevations(c.out);
    ASSERT_EQ(z.size(), 30u) << c.floods;
    ASSERT_EQ(bed.size(), 30u);
    double changed = 0;
    for (size_t i = 0; i < 30; ++i) {
      EXPECT_NEAR(z[i], bed[i], 2e-6) << c.floods << " node " << i;
      changed += fabs(bed[i] - z0[i]);
    }
    EXPECT_GT(changed, 0.01) << c.floods;
  }
}

// Any input file that fails to scan ends the tool with its message.
TEST_F(Hyperpycnal, InflowRefusesUnreadableInput) {
  write_file("bad.kvf", "[ INFLOW ]\nBin spacing (m): 100.0\n");
  const std::string param = data_path("inflow_param.kvf"), slope = data_path("slope.csv"),
                    floods = data_path("inflow_floods.kvf");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-i", "missing.kvf", "-b", slope, "-f", floods}, "missing.kvf"},
      {{"-i", "bad.kvf", "-b", slope, "-f", floods}, "Error: "},
      {{"-i", param, "-b", "missing.csv", "-f", floods}, "missing.csv"},
      {{"-i", param, "-b", slope, "-f", "none.kvf"}, "none.kvf"},
      {{"-i", param, "-b", slope, "-f", floods, "-o", "no/such/dir/out.txt"},
       "no/such/dir/out.txt"},
      {{"--angle=steep"}, "Error: Error parsing command line arguments: "},
  };
  for (const Case &c : cases) {
    const Outcome r = run_tool("inflow", c.args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(r.err, HasSubstr(kExitLine));
  }
}
