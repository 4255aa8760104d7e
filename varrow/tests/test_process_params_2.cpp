// Every parameter of the shelf, column, subsidence and output processes is
// checked when the process file is read, before the first step: one line a
// case, the edit of a valid group and the words its error must hold.  The
// checks that need the basin (a sequence of its columns, a station inside
// it) are read with a basin lent to the inits, as a run lends its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "process_params_test.h"
#include "runner_test.h"
#include "varrow_params.h"
#include "varrow_test.h"

namespace {

using process_params_test::Files;
using process_params_test::Group;
using process_params_test::Param_case;

// Feeds one process group at a time to the reader of process files and compares the error it
// returns with the expected words. The group constants below each hold a full set of labels that
// passes; a case takes one of them, may replace the value of one label and may add files that the
// group names. The test sends a first table to expect_params, then a second to
// expect_params_in_basin, which lends a small basin so that rates and stations can be compared
// with its columns. Empty words in a case mean that the group must be accepted.
const Group kDiffusion = {{"diffusion constant", "0.1"}, {"diffusion 1% depth", "20"}};
const Group kXshore = {{"Grain type of along shore sediment", "0"},
                       {"Cross shore current", "0.1"}};
// One day at a step of one day is a single sub-step. The edit of the step to 1e-7d leaves the
// duration alone, so 1 / 1e-7 = 1e7 sub-steps exceed the limit of 1e6, and the error names the
// duration although the step was edited.
const Group kSquall = {{"time step", "1d"}, {"duration of squall", "1d"}};
// The method is matched without regard to a capital: the edit to Terzaghi is accepted although the
// error lists that name in small letters.
const Group kFlow = {{"method", "darcy"}};
// The lower bounds differ within this group: thickness and modulus must lie above 0, while a
// relaxation time of 0 is still in range.
const Group kIsostasy = {{"effective elastic thickness", "25000"},
                         {"Youngs modulus", "7e10"},
                         {"relaxation time", "100"}};
// The group depends on a file, so its cases either bring rates.txt along or edit the name.
const Group kSubsidence = {{"subsidence file", "rates.txt"}};
// The folder "out" need not exist beforehand: the unedited case lists no such folder and is
// accepted. A path that leads through a plain file, a_file/out, is refused.
const Group kDump = {{"output directory", "out"},     {"vertical resolution", "full"},
                     {"horizontal resolution", "full"}, {"vertical limits", "tight"},
                     {"horizontal limits", "tight"},  {"property", "density"}};
const Group kStation = {{"parameter to measure", "depth"},
                        {"position wrt river mouth", "no"},
                        {"position of station", "all"},
                        {"filename", "depth.station"}};
// Unlike the dump folder, a checkpoint folder must already exist, so the valid value is the
// current directory and the edit to "nowhere" is an error.
const Group kCheckpoint = {{"output directory", "."}};

// A profile of subsidence rates from y0 to y1 (m), one record at time 0.
std::string profile(double y0, double y1, double rate = -0.001) {
  // Both ends carry the same rate, so the profile is constant between them. std::to_string writes
  // six decimals: profile(0, 500) gives the lines "0.000000, -0.001000" and "500.000000,
  // -0.001000", and a rate below half a millionth would be written as zero.
  return "[ time: 0 ]\n" + std::to_string(y0) + ", " + std::to_string(rate) + "\n" +
         std::to_string(y1) + ", " + std::to_string(rate) + "\n";
}

// A binary sequence of one record at time 0: n_y, n_x, the time and the
// n_x by n_y rates.
std::string binary(gint32 n_x, gint32 n_y, double rate) {
  // The parameters come as n_x, n_y but the record starts with n_y, so the order of the two puts
  // below matters. binary(2, 3, r) is 4 + 4 + 8 + 6 * 8 = 64 bytes, in the byte order of the
  // machine.
  std::string b;
  // The explicit length keeps the zero bytes inside small integers and the time 0; appending as a
  // C string would stop at the first of them. Writing field by field also leaves no padding in the
  // record.
  auto put = [&b](const void *p, size_t n) { b.append(static_cast<const char *>(p), n); };
  put(&n_y, 4);
  put(&n_x, 4);
  const double t = 0;
  put(&t, 8);
  // One value fills the whole record, so a bad rate is already met at column (0, 0), the place
  // that the errors of the cases name.
  for (gint32 k = 0; k < n_x * n_y; ++k) put(&rate, 8);
  return b;
}

// A profile to 500 m reaches past the last of the five columns, at 400 m. The case that swaps in
// profile(0, 200) ends short of the columns at 300 and 400 m and is refused.
const Files kRates = {{"rates.txt", profile(0, 500)}};

// A case read as expect_params reads it, with a basin lent to the inits:
// the cross-section of five columns 100 m apart from y = 0 (2-D), or two
// rows of three columns (3-D), 1000 m by 100 m each.
void expect_params_in_basin(const Param_case &c) {
  // A case without an edit shows here as an empty label with an empty value.
  SCOPED_TRACE(std::string(c.process) + " in a basin: " + c.edit.first + " = '" + c.edit.second +
               "'");
  varrow_test::Temp_dir dir;
  for (const auto &[name, text] : c.files) varrow_test::write_file(dir.path(name), text);
  varrow_test::in_child([&] {
    // The mode is set before the basin is built and the group is read, because the same label is
    // judged differently in 2-D and 3-D: a station is one number in the first and a pair x,y in
    // the second.
    runner_test::child_setup(c.is_2d);
    Bsn_cube *basin = c.is_2d ? runner_test::basin(1, 5, 1000, 100, 0.5)
                              : runner_test::basin(2, 3, 1000, 100, 0.5);
    varrow_set_basin(basin);
    // The message is taken while the basin is lent, since the inits compare rates and stations
    // with it as the queue is built.
    const std::string message =
        process_params_test::queue_message(dir.dir(), c.others + process_params_test::group_text(c));
    // The loan is withdrawn before the basin is destroyed, so the shared pointer does not outlive
    // the memory it points to.
    varrow_set_basin(NULL);
    bsn_cube_destroy(basin);
    // Acceptance needs an exact comparison: each string contains the empty string, so
    // HasSubstr("") would also pass when a valid group is refused.
    if (c.words.empty())
      EXPECT_EQ(message, "");
    else
      EXPECT_THAT(message, ::testing::HasSubstr(c.words));
  });
}

}  // namespace

// Each process starts with its unedited group, expected to pass. That shows that an error in the
// rows after it comes from the edit and not from a group that was already invalid.
TEST(ProcessParams2, EveryLabelOfAGroupIsCheckedBeforeTheFirstStep) {
  // The fields are the process, its group, the edit, the expected words, then optionally the files
  // and false for a 3-D run. An edit to an empty value stands for a label that is absent, hence
  // "Label not found". Values are quoted in the errors as they were typed, such as -7e10, while
  // limits are printed in short form, such as 1e+06.
  const Param_case cases[] = {
      // Diffusion.
      {"diffusion", kDiffusion, {}, ""},
      {"diffusion", kDiffusion, {"diffusion constant", "nan"},
       "Process scan error (diffusion): diffusion constant: nan m^2/day: must be a finite "
       "number"},
      {"diffusion", kDiffusion, {"diffusion constant", "-1"},
       "diffusion constant: -1 m^2/day: must be from 0 to 100000"},
      {"diffusion", kDiffusion, {"diffusion constant", "UNIFORM=-1,1"},
       "diffusion constant: UNIFORM=-1,1 m^2/day: both bounds must be from 0 to 100000"},
      {"diffusion", kDiffusion, {"diffusion constant", "FILE=k.txt"},
       "every value of", {{"k.txt", "0, 0.1\n100, -0.5\n"}}},
      {"diffusion", kDiffusion, {"diffusion constant", ""}, "Label not found: diffusion constant"},
      {"diffusion", kDiffusion, {"diffusion 1% depth", "0"},
       "diffusion 1% depth: 0 m: must be above 0 and at most 100000"},
      {"diffusion", kDiffusion, {"diffusion 1% depth", "deep"},
       "diffusion 1% depth: deep m: must be a number"},
      // Cross-shore transport: the test sediment has two grain types.
      {"xshore", kXshore, {}, ""},
      {"xshore", kXshore, {"Grain type of along shore sediment", "2"},
       "Grain type of along shore sediment: 2: not a grain type of the sediment (0 to 1)"},
      {"xshore", kXshore, {"Grain type of along shore sediment", "-1"},
       "Grain type of along shore sediment: -1: must be at least 0"},
      {"xshore", kXshore, {"Grain type of along shore sediment", "0.5"},
       "Grain type of along shore sediment: 0.5: must be a whole number"},
      {"xshore", kXshore, {"Cross shore current", "nan"},
       "Cross shore current: nan m/s: must be a finite number"},
      {"xshore", kXshore, {"Cross shore current", "-0.1"},
       "Cross shore current: -0.1 m/s: must be from 0 to 10"},
      {"xshore", kXshore, {"Cross shore current", "NORMAL=0.1,-1"},
       "Cross shore current: NORMAL=0.1,-1 m/s: the deviation must be at least 0"},
      // Squall.
      {"squall", kSquall, {}, ""},
      {"squall", kSquall, {"time step", "0d"}, "time step: 0d: must be above 0"},
      {"squall", kSquall, {"duration of squall", "-1d"}, "duration of squall: -1d: must be above 0"},
      {"squall", kSquall, {"time step", "1e-7d"},
       "duration of squall: 1d at a time step of 1e-7d are 1e+07 sub-steps, more than 1e+06"},
      {"squall", kSquall, {"duration of squall", ""}, "Label not found: duration of squall"},
      // Flow.
      {"flow", kFlow, {}, ""},
      {"flow", kFlow, {"method", "Terzaghi"}, ""},
      {"flow", kFlow, {"method", "fast"},
       "Invalid fluid flow algorithm (exponential, darcy, or terzaghi): fast"},
      {"flow", kFlow, {"method", ""}, "Label not found: method"},
      // Isostasy.
      {"isostasy", kIsostasy, {}, ""},
      {"isostasy", kIsostasy, {"effective elastic thickness", "0"},
       "effective elastic thickness: 0 m: must be above 0 and at most 1e+06"},
      {"isostasy", kIsostasy, {"effective elastic thickness", "inf"},
       "effective elastic thickness: inf m: must be a finite number"},
      {"isostasy", kIsostasy, {"Youngs modulus", "-7e10"},
       "Youngs modulus: -7e10 Pa: must be above 0 and at most 1e+12"},
      {"isostasy", kIsostasy, {"relaxation time", "-1"},
       "relaxation time: -1 years: must be from 0 to 1e+10"},
      {"isostasy", kIsostasy, {"relaxation time", "100y"},
       "relaxation time: 100y years: must be a number"},
      // Subsidence, without a basin: the file must open.
      {"subsidence", kSubsidence, {}, "", kRates},
      {"subsidence", kSubsidence, {"subsidence file", "none.txt"},
       "/none.txt: No such file or directory"},
      // Data dump.
      {"data dump", kDump, {}, ""},
      {"data dump", kDump, {"vertical resolution", "-1"},
       "vertical resolution: -1: must be \"full\" or a number at least 0"},
      {"data dump", kDump, {"horizontal limits", "5,5"},
       "horizontal limits: 5,5: must be \"tight\" or two numbers \"lower,upper\" with the lower "
       "below the upper"},
      {"data dump", kDump, {"vertical limits", "nan,1"}, "vertical limits: nan,1: must be"},
      {"data dump", kDump, {"property", "density,colour"},
       "property: colour: not a cell property that a property file can hold"},
      {"data dump", kDump, {"output directory", "a_file/out"},
       "output directory: a_file/out: Not a directory", {{"a_file", ""}}},
      // Measuring station.
      {"measuring station", kStation, {}, ""},
      {"measuring station", kStation, {"parameter to measure", "height"},
       "parameter to measure: height: not a sea-floor measurement"},
      {"measuring station", kStation, {"position wrt river mouth", "2"},
       "position wrt river mouth: 2: must be yes or no"},
      {"measuring station", kStation, {"position of station", "10,nan"},
       "position of station: 10,nan: must be \"all\" or numbers separated by commas"},
      {"measuring station", kStation, {"position of station", "1500"},
       "position of station: 1500: a 3-D basin takes every station as a pair of numbers x,y",
       {}, false},
      {"measuring station", kStation, {"filename", "a_file/s"},
       "filename: a_file/s: a_file: Not a directory", {{"a_file", ""}}},
      // Checkpoints.
      {"cpr", kCheckpoint, {}, ""},
      {"cpr", kCheckpoint, {"output directory", "nowhere"}, "nowhere: No such file or directory"},
      {"cpr", kCheckpoint, {"output directory", "a_file"}, "a_file: Not a directory",
       {{"a_file", ""}}},
      {"cpr", kCheckpoint, {"output directory", ""}, "Label not found: output directory"},
  };
  // The single number 1500 is refused already in this pass: that a 3-D station is a pair depends
  // on the mode and not on the extent of a basin.
  for (const Param_case &c : cases) process_params_test::expect_params(c);

  // What the basin decides: the columns of a rate sequence and the places
  // of the stations.
  const Param_case in_basin[] = {
      {"subsidence", kSubsidence, {}, "", kRates},
      {"subsidence", kSubsidence, {}, "rates.txt (record 1): Insufficient range in position data",
       {{"rates.txt", profile(0, 200)}}},
      {"subsidence", kSubsidence, {},
       "rates.txt: record 0 (time 0): the rate of column (0, 0) is 5 m/yr: must be from -1 to 1",
       {{"rates.txt", profile(0, 500, 5)}}},
      {"subsidence", kSubsidence, {"subsidence file", "rates.bin"}, "",
       {{"rates.bin", binary(2, 3, -0.001)}}, false},
      {"subsidence", kSubsidence, {"subsidence file", "rates.bin"},
       "rates.bin: record 0 (time 0) is 2 by 2 columns, the basin 2 by 3",
       {{"rates.bin", binary(2, 2, -0.001)}}, false},
      {"subsidence", kSubsidence, {"subsidence file", "rates.bin"},
       "rates.bin: record 0 (time 0): the rate of column (0, 0) is nan m/yr",
       {{"rates.bin", binary(2, 3, NAN)}}, false},
      {"measuring station", kStation, {"position of station", "100,450"}, ""},
      {"measuring station", kStation, {"position of station", "100,600"},
       "position of station: the station at 600 m lies outside the basin"},
      {"measuring station", kStation, {"position of station", "2500,50"},
       "position of station: the station at (2500, 50) m lies outside the basin", {}, false},
      {"measuring station",
       {{"parameter to measure", "depth"},
        {"position wrt river mouth", "yes"},
        {"position of station", "-300,900"},
        {"filename", "depth.station"}},
       {},
       "position of station: the station at 900 m from the river mouth lies outside the basin "
       "wherever the mouth is"},
  };
  // A station at 450 m passes although the last column stands at 400 m, and one at 600 m fails.
  // Relative to the river mouth, -300 m can fall inside for some mouth, but 900 m exceeds the
  // length of the whole section, so it is refused before the mouth is known. That last case spells
  // out its group because an edit changes a single label and it needs two.
  for (const Param_case &c : in_basin) expect_params_in_basin(c);
}
