// What a user cannot mean, every tool refuses: a number that is not finite
// or lies beyond what a basin holds, in an option or in an input file; an
// input file that is missing, empty or binary; a record no river, floor or
// column has.  Each refusal ends the tool with status 1 and a message that
// names the option or the file and the value, in one wording
// ("--load: nan: must be a finite number"); a key=value word that is no
// number stays a syntax error (status 255).  And the tools' parameter
// files warn, once each and at any verbosity, about an unknown label, a
// label given twice and a group given twice.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "tool_test.h"

using tool_test::built;
using tool_test::Outcome;
using tool_test::run_tool;
using varrow_test::data_path;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class Refusals : public tool_test::ToolTest {};

// The fixture's text with the first `from` made `to`.
std::string edited(const char *fixture, const std::string &from, const std::string &to) {
  std::string text = read_file(data_path(fixture));
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << fixture << ": " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A river-discharge file of three daily records of one grain class, each
// with the given velocity, width and depth.
std::string river(float velocity, float width, float depth) {
  const std::vector<float> day = {velocity, width, depth, 0.f, 2.f};
  return bytes::rivulon(bytes::kLittle, "a river", 1, 365, 3, {day, day, day});
}

// Bytes that are no text and no record of anything: NUL bytes among them.
const std::string kBinary = std::string("\x7f\x00\x01\xfe\x00garbage\xff\x00", 14) + "\x01\x02";

// A profile that the floor reader reads: a record "--- data ---".
const std::string kSlope = "--- data ---\n0, -10\n20000, -410\n";

std::string d(const char *fixture) { return data_path(fixture); }

}  // namespace

TEST_F(Refusals, EveryToolRefusesWhatNoBasinHolds) {
  const std::string sediment = d("sediment.kvf"), shelf = d("shelf.csv");
  const std::vector<std::string> ondrel = {"-f", d("floods.kvf"), "-b", d("canyon.csv")};
  const std::vector<std::string> inflow = {"-i", d("inflow_param.kvf"), "-f",
                                           d("inflow_floods.kvf"), "-b", d("canyon.csv")};
  const auto with = [](std::vector<std::string> a, std::vector<std::string> more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  struct Case {
    std::string tool;
    std::vector<std::string> args;
    std::optional<std::string> in;  // the text of the file "in", also standard input
    int status;
    std::string word;
  };
  const Case cases[] = {
      // The storm and mud tools.
      {"squall", {"in=" + shelf, "bsn=in"}, kBinary, 1, "in: holds no grain type"},
      {"squall", {"in=" + shelf, "bsn=in"}, "", 1, "in: holds no grain type"},
      {"squall", {"in=" + shelf, "bsn=" + sediment, "sea=nan"}, {}, 1,
       "sea: nan: must be a finite number"},
      {"squall", {"in=" + shelf, "bsn=" + sediment, "tt=inf"}, {}, 1,
       "tt: inf: must be a finite number"},
      {"squall", {"in=" + shelf, "bsn=" + sediment, "t=1e300"}, {}, 1,
       "t: 1e+300: must be at most 20000"},
      {"squall", {"in=" + shelf, "bsn=" + sediment, "len=-1"}, {}, 1, "len: -1: must be positive"},
      {"squall", {"in=" + shelf, "bsn=" + sediment, "dt=1e-12"}, {}, 1,
       "tt: 1: more than 1e+09 storms"},
      {"squall", {"in=in", "bsn=" + sediment}, edited("shelf.csv", "100,  -1", "100,  -1e9"), 1,
       "in: elevation at 1 m: "},
      {"squall", {"in=" + shelf, "bsn=" + sediment, "oi=x"}, {}, 255, "bad value (x) for opt oi"},
      // A number with more after it is not read as its leading number.
      {"squall", {"in=" + shelf, "bsn=" + sediment, "len=10km"}, {}, 1,
       "len: 10km: must be a number"},
      {"mud", {"in=" + shelf, "bsn=" + sediment, "waveh=nan"}, {}, 1,
       "waveh: nan: must be a finite number"},
      {"mud", {"in=" + shelf, "bsn=" + sediment, "wavet=0"}, {}, 1, "wavet: 0: must be positive"},
      {"mud", {"in=" + shelf, "bsn=" + sediment, "dx=1e300"}, {}, 1,
       "dx: 1e+300: must be at most 1e+07"},
      {"mud", {"in=" + shelf, "bsn=" + sediment, "dx=5000", "len=5000"}, {}, 1,
       "covers 1 position of the profile"},
      // The debris flow.
      {"debrix", {"in=in", "out=o", "nu=-1"}, kSlope, 1, "nu: -1: must not be negative"},
      {"debrix", {"in=in", "out=o", "end=inf"}, kSlope, 1, "end: inf: must be a finite number"},
      {"debrix", {"in=in", "out=o", "rho=0"}, kSlope, 1, "rho: 0: must be positive"},
      {"debrix", {"in=in", "out=o", "int=0"}, kSlope, 1, "int: 0: must be at least 1"},
      {"debrix", {"in=in", "out=o"}, "--- data ---\n0, -10\n20000, 1e9\n", 1,
       "in: elevation at 10 m: "},
      {"debrix", {"in=in", "out=o"}, kBinary, 1, "in: Unable to read bathymetry file"},
      // The column tools.
      {"compact", {"-s", sediment, "-i", "in"}, "nan;0.5;0.5\n", 1,
       "in: row 1: thickness (m): nan: must be a finite number"},
      {"compact", {"-s", sediment, "-i", "in"}, "1;0.5;0.5\n1;inf;0.5\n", 1,
       "in: row 2: fraction of grain type 1: inf: must be a finite number"},
      {"compact", {"-s", sediment, "-i", "in"}, "1;0.2;0.2\n", 1,
       "in: row 1: sum of the fractions: 0.4: must be 1"},
      {"compact", {"-s", sediment, "-i", "in"}, kBinary, 1, "in: The file holds no cells"},
      {"compact", {"-s", sediment, "-i", "in"}, "", 1, "in: The file holds no cells"},
      {"compact", {"-s", "in", "-i", d("shelf.csv")}, kBinary, 1, "in: holds no grain type"},
      {"compact", {"-s", sediment, "-h", "inf"}, {}, 1,
       "--cell-height: inf: must be a finite number"},
      {"bio", {"--dz=inf"}, {}, 1, "--dz: inf: must be a finite number"},
      {"bio", {"-n", "100000000"}, {}, 1, "--n-layers: 100000000: must be at most 10000"},
      {"bio", {"--duration=nan"}, {}, 1, "--duration: nan: must be a finite number"},
      // The hyperpycnal flows.
      {"inflow", with(inflow, {"-a", "nan"}), {}, 1, "--angle: nan: must be a finite number"},
      {"ondrel", with(ondrel, {"-i", d("ondrel_param.kvf"), "-a", "inf"}), {}, 1,
       "--angle: inf: must be a finite number"},
      {"ondrel", with(ondrel, {"-i", d("ondrel_param.kvf"), "-I", "0"}), {}, 1,
       "--out-int: 0: must be at least 1"},
      {"ondrel", with(ondrel, {"-i", "in"}), edited("ondrel_param.kvf", "3.0", "nan"), 1,
       "in: group 'ONDREL': label 'Time step': nan: must be a finite number"},
      {"inflow", {"-i", "in", "-f", d("inflow_floods.kvf"), "-b", d("canyon.csv")},
       edited("inflow_param.kvf", "Bin spacing (m):                                      100",
              "Bin spacing (m): inf"),
       1,
       "in: group 'INFLOW': label 'Bin spacing': inf: must be a finite number"},
      {"inflow", {"-i", d("inflow_param.kvf"), "-f", d("inflow_floods.kvf"), "-b", "in"},
       edited("canyon.csv", "1500, -50, 200", "1500, -50, 0"), 1,
       "in: point 2: width (m): 0: must be positive"},
      {"ondrel", {"-i", d("ondrel_param.kvf"), "-f", d("floods.kvf"), "-b", "in"},
       edited("canyon.csv", "1500, -50", "1500, nan"), 1,
       "in: point 2: elevation (m): nan: must be a finite number"},
      {"inflow", {"-i", d("inflow_param.kvf"), "-f", "in", "-b", d("canyon.csv")},
       edited("inflow_floods.kvf", "Width (m): 200.0", "Width (m): 1e23"), 1,
       "in: record 1: width (m): 1e+23: must be at most 1e+06"},
      // The plumes.
      {"plume-from-file", {"-s", sediment, "-v", "no", "-i", "in"}, river(1.5f, 1e23f, 5.f), 1,
       "in: record 1: width (m): "},
      {"plume-from-file", {"-s", sediment, "-v", "no", "-i", "in"}, river(NAN, 200.f, 5.f), 1,
       "in: record 1: velocity (m/s): nan: must be a finite number"},
      {"plume-from-file", {"-s", sediment, "-n", "1e23"}, {}, 1,
       "--len: 1e23: must be a whole number"},
      {"plume-from-file", {"-s", sediment, "-w", "nan"}, {}, 1,
       "--width: nan: must be a finite number"},
      {"plume-from-file", {"-s", "in"}, kBinary, 1, "in: holds no grain type"},
      {"plume-sketch", {"in=in"}, kBinary, 1, "in: Unable to read bathymetry file: holds no data"},
      {"plume-sketch", {"in=in"}, "", 1, "in: Unable to read bathymetry file: holds no data"},
      {"plume-sketch", {"in=missing"}, {}, 1, "missing: Unable to read bathymetry file: "},
      {"plume-sketch", {"in=" + shelf, "b0=nan"}, {}, 1, "b0: nan: must be a finite number"},
      {"plume-sketch", {"in=" + shelf, "lambda=-1"}, {}, 1, "lambda: -1: must not be negative"},
      // The consolidation tools.
      {"flow1d", {"end=inf"}, {}, 1, "end: inf: must be a finite number"},
      {"flow1d", {"n=2", "dt=1e-9"}, {}, 1, "end: 1280000: more than 1e+09 time steps"},
      {"flow2d", {"n=2", "dx=0"}, {}, 1, "dx: 0: must be positive"},
      {"flow3d", {"n=2", "d=nan"}, {}, 1, "d: nan: must be a finite number"},
      // The earthquakes.
      {"earthquake", {"mag=inf"}, {}, 1, "mag: inf: must be a finite number"},
      {"earthquake", {"dt=1e300"}, {}, 1, "dt: 1e+300: must be at most 4e+11"},
      {"earthquake", {"n=-1"}, {}, 1, "n: -1: must not be negative"},
      {"earthquake", {"n=1e9"}, {}, 1, "n: 1e9: must be a whole number"},
      {"earthquake", {"mag=1e9"}, {}, 1, "mag: 1e+09: the typical quake of 1e+09 m/s^2"},
      {"quakeconvert_to", {"units=mercalli"}, "0\n", 1,
       "quakeconvert_to: standard input: 0: converts to no finite value"},
      {"quakeconvert_from", {}, "inf\n", 1,
       "quakeconvert_from: standard input: inf: must be a finite number"},
      // The river files.
      {"read_river", {"in=in", "dt=3"}, river(NAN, 200.f, 5.f), 1,
       "in: record 1: velocity (m/s): nan"},
      {"read_river", {"in=in", "dt=inf"}, river(1.5f, 200.f, 5.f), 1,
       "dt: inf: must be a finite number"},
      {"varrow-read-hydro", {"-i", "in", "--out-type=ascii"}, river(1.5f, -200.f, 5.f), 1,
       "in: record 1: width (m): -200: must not be negative"},
      {"varrow-read-hydro", {"-i", "in", "-s", "5"}, river(1.5f, 200.f, 5.f), 1,
       "--start-rec: 5: in holds 3 records"},
      {"varrow-read-hydro", {"-i", "in", "--fraction=2"}, river(1.5f, 200.f, 5.f), 1,
       "--fraction: 2: must be at most 1"},
      // Daily values: a record of all ones is no year of a gauge.
      {"read_daily_values", {"in=in"}, std::string(1656, '\xff'), 1,
       "in: record 1: year: -1: must be at least 1700"},
      {"read_daily_values", {"scale=0"}, {}, 1, "scale: 0: must be positive"},
      {"read_daily_values", {"in=missing"}, {}, 1, "missing: No such file or directory"},
      // The grid files.
      {"varrow-make-bathy", {"--slope=nan"}, {}, 1, "--slope: nan: must be a finite number"},
      {"varrow-make-bathy", {"--y-res=inf"}, {}, 1, "--y-res: inf: must be a finite number"},
      {"varrow-make-bathy", {"--slope=1"}, {}, 1,
       "--slope: 1: the far edge of the floor would lie at -99000 m"},
      {"varrow-make-bathy", {"--nx=100000", "--ny=100000"}, {}, 1,
       "--ny: 100000: a grid of --nx=100000 by 100000 cells holds more than 1e+09"},
      {"varrow-make-sequence", {"--val=inf"}, {}, 1, "--val: inf: must be a finite number"},
      {"varrow-make-sequence", {"--time=nan"}, {}, 1, "--time: nan: must be a finite number"},
      {"bathy-resample", {"in=in", "dx=10", "len=100"},
       "--- data ---\n0, -10\n50, 1e300\n100000, -1000\n", 1, "in: elevation at 10 m: "},
      {"bathy-resample", {"in=" + shelf, "dx=inf", "len=100"}, {}, 1,
       "dx: inf: must be a finite number"},
      // The interface drivers.
      {"plume", {"-i", "in", "-f", d("plume_flood.kvf")},
       edited("plume_param.kvf", "Basin width : 2000", "Basin width : inf"), 1,
       "in: group 'PLUME': label 'Basin width': inf: must be a finite number"},
      {"plume", {"-i", d("plume_param.kvf"), "-f", "in"},
       edited("plume_flood.kvf", "Width (m): 80.0", "Width (m): 1e23"), 1,
       "in: record 1: width (m): 1e+23: must be at most 1e+06"},
      {"subside", {"--load=nan"}, {}, 1, "--load: nan: must be a finite number"},
      {"subside", {"--eet=0"}, {}, 1, "--eet: 0: must be positive"},
      {"avulsion", {"-s", "nan"}, {}, 1, "--std-dev: nan: must be a finite number"},
      {"avulsion", {"--nx=0"}, {}, 1, "--nx: 0: must be at least 1"},
      {"avulsion", {"--lite", "--start=200"}, {}, 1, "--start: 200: must be at most 180"},
  };
  for (const Case &c : cases) {
    if (!built(c.tool)) continue;
    if (c.in) write_file("in", *c.in);
    const Outcome r = run_tool(c.tool, c.args, c.in.value_or(""));
    const std::string id = c.tool + " " + (c.args.empty() ? "" : c.args.back());
    EXPECT_EQ(r.status, c.status) << id << "\n" << r.err;
    EXPECT_NE(r.err.find(c.word), std::string::npos) << id << "\n" << r.err;
    g_remove("in");
  }
}

// An unknown label, a label given twice and a group given twice in a
// tool's parameter file: one warning each, also at verbosity 0, and the
// run goes on with the last values.
TEST_F(Refusals, ParameterFilesWarnOnceAboutLabelsAndGroups) {
  const struct {
    std::string tool;
    std::vector<std::string> args;
    const char *fixture;
    std::string group, label;  // a label the group holds
  } cases[] = {
      {"ondrel",
       {"-V", "0", "-i", "in", "-f", d("floods.kvf"), "-b", d("canyon.csv")},
       "ondrel_param.kvf",
       "ONDREL",
       "Time step: 3.0"},
      {"inflow",
       {"-V", "0", "-i", "in", "-f", d("inflow_floods.kvf"), "-b", d("canyon.csv")},
       "inflow_param.kvf",
       "INFLOW",
       "Bin spacing (m):                                      100"},
      {"plume", {"-i", "in", "-f", d("plume_flood.kvf")}, "plume_param.kvf", "PLUME",
       "Basin width : 2000"},
  };
  const auto count = [](const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const auto &c : cases) {
    if (!built(c.tool)) continue;
    const std::string file = read_file(data_path(c.fixture));
    // The group again, then in it a label of no one's and one given twice.
    write_file("in", file + "\n" + file + "\nBogus label : 1\n" + c.label + "\n");
    const Outcome r = run_tool(c.tool, c.args);
    EXPECT_EQ(r.status, 0) << c.tool << "\n" << r.err;
    EXPECT_EQ(count(r.err, "in: group '" + c.group + "' given 2 times (the last is read)"), 1u)
        << c.tool << "\n" << r.err;
    EXPECT_EQ(count(r.err, "group '" + c.group + "': unknown label 'Bogus label' (not read)"), 1u)
        << c.tool << "\n" << r.err;
    EXPECT_EQ(count(r.err, "given twice (the later value is read)"), 1u) << c.tool << "\n" << r.err;
  }
}
