// Every parameter of every process is checked when the process file is
// read, before the first step: one line a case, the edit of a valid group
// and the words its error must hold.  Processes are added to the table as
// their runners declare their labels.
#include <gtest/gtest.h>

#include <string>

#include "process_params_test.h"

namespace {

using process_params_test::Group;
using process_params_test::Param_case;

const Group kBioturbation = {{"bioturbation model", "diffusion"},
                             {"depth of bioturbation", "0.1"},
                             {"diffusion coefficient", "10"}};

const Group kConstants = {{"acceleration due to gravity", "9.81"},
                          {"density of sea water", "1030"},
                          {"density of fresh water", "1000"},
                          {"ocean salinity", "35"},
                          {"density of quartz", "2650"},
                          {"density of mantle", "3300"}};
const Group kQuake = {{"mean acceleration of 100 year quake", "0"},
                      {"variance of 100 year quake", "0.5"},
                      {"seed for random number generator", "7"}};
const Group kTide = {{"tidal range", "1.5"}, {"tidal period", "time step"}};
const Group kSeaLevel = {{"sea level file", "sea.csv"}};
const Group kStorms = {{"wave height", "1.5"},
                       {"fraction of events to model", "0.5"},
                       {"average non-events?", "no"},
                       {"seed for random number generator", "0"}};
const Group kRiver = {{"river values", "season"}, {"river file", "river.kvf"},
                      {"river name", "Main"}};
const Group kErosion = {{"method", "slope"},
                        {"reach of highest order stream", "1000"},
                        {"relief of highest order stream", "10"}};
const Group kAvulsion = {{"river name", "Main"},
                         {"standard deviation", "10"},
                         {"minimum angle", "45"},
                         {"maximum angle", "135"},
                         {"fraction of sediment remaining in plane", "1"},
                         {"river can branch?", "no"},
                         {"seed for random number generator", "7"}};
const Group kBedload = {{"distance to dump bedload", "3000"},
                        {"ratio of flood plain to bedload rate", "0"},
                        {"fraction of bedload retained in the delta plain", "0.3"},
                        {"river name", "Main"}};
const Group kBbl = {{"algorithm", "none"}, {"external sediment source file", "none"}};

// A river record of a year, its velocity as given.
std::string river_record(const char *velocity) {
  return std::string("[ 'Year' ]\nduration (y): 1y\nbedload (kg/s): 10\n"
                     "suspended load concentration (kg/m^3): 0.5\nvelocity (m/s): ") +
         velocity + "\nwidth (m): 50\ndepth (m): 2\n";
}

// Twelve good records and a thirteenth that flows backwards: past the
// records that tell a river file's kind.
std::string late_bad_records() {
  std::string text;
  for (int k = 0; k < 12; ++k) text += river_record("1");
  return text + river_record("-1");
}

}  // namespace

TEST(ProcessParams, EveryLabelOfAGroupIsCheckedBeforeTheFirstStep) {
  const Param_case cases[] = {
      {"bioturbation", kBioturbation, {}, ""},
      {"bioturbation", kBioturbation, {"depth of bioturbation", "-1"},
       "Process scan error (bioturbation): depth of bioturbation: -1 m: must be at least 0"},
      {"bioturbation", kBioturbation, {"diffusion coefficient", "nan"},
       "diffusion coefficient: nan cm^2/y: must be a finite number"},
      {"bioturbation", kBioturbation, {"diffusion coefficient", ""},
       "Label not found: diffusion coefficient"},
      {"bioturbation", kBioturbation, {"bioturbation model", "burrowing"},
       "invalid bioturbation model (diffusion or conveyor): burrowing"},

      {"constants", kConstants, {}, ""},
      {"constants", kConstants, {"density of sea water", "nan"},
       "Process scan error (constants): density of sea water: nan kg/m^3: must be a finite "
       "number"},
      {"constants", kConstants, {"density of sea water", "900"},
       "density of sea water: 900 kg/m^3: must be from 1000 to 1300"},
      {"constants", kConstants, {"density of sea water", "1000"},
       "density of sea water: 1000 kg/m^3: must be above the density of fresh water (1000 "
       "kg/m^3)"},
      {"constants", kConstants, {"acceleration due to gravity", "0"},
       "acceleration due to gravity: 0 m/s^2: must be from 1 to 30"},
      {"constants", kConstants, {"ocean salinity", "-1"},
       "ocean salinity: -1 ppt: must be from 0 to 400"},
      {"constants", kConstants, {"density of quartz", "FILE=quartz.csv"},
       "density of quartz: FILE=quartz.csv kg/m^3: every value of ",
       {{"quartz.csv", "0, 2650\n10, 26500\n"}}},
      {"constants", kConstants, {"density of mantle", "UNIFORM=3000,9000"},
       "density of mantle: UNIFORM=3000,9000 kg/m^3: both bounds must be above 3000 and at "
       "most 4000"},
      {"constants", kConstants, {"density of fresh water", ""},
       "Label not found: density of fresh water"},

      {"earthquake", kQuake, {}, ""},
      {"earthquake", kQuake, {"mean acceleration of 100 year quake", "-1"},
       "mean acceleration of 100 year quake: -1: Magnitude of average earthquake positive"},
      {"earthquake", kQuake, {"mean acceleration of 100 year quake", "5"},
       "mean acceleration of 100 year quake: 5: must be at most 3"},
      {"earthquake", kQuake, {"variance of 100 year quake", "nan"},
       "variance of 100 year quake: nan: must be a finite number"},
      {"earthquake", kQuake, {"seed for random number generator", "1.5"},
       "seed for random number generator: 1.5: must be a whole number"},

      {"tide", kTide, {}, ""},
      {"tide", kTide, {"tidal period", "12.4"}, ""},
      {"tide", kTide, {"tidal range", "-2"}, "tidal range: -2 m: Tidal range positive"},
      {"tide", kTide, {"tidal range", "50"}, "tidal range: 50 m: must be at most 20"},
      {"tide", kTide, {"tidal period", "daily"}, "tidal period: daily: must be 'time step'"},

      // A curve that cannot be used ends the program at start-up (its own
      // tests).
      {"sea level", kSeaLevel, {}, "", {{"sea.csv", "0, 0\n1000, -10\n"}}},

      {"storms", kStorms, {}, ""},
      {"storms", kStorms, {"wave height", "nan"}, "wave height: nan m: must be a finite number"},
      {"storms", kStorms, {"wave height", "40"}, "wave height: 40 m: must be from 0 to 30"},
      {"storms", kStorms, {"wave height", "NORMAL=40,1"},
       "wave height: NORMAL=40,1 m: the mean must be from 0 to 30"},
      {"storms", kStorms, {"fraction of events to model", "2"},
       "fraction of events to model: 2: Event fraction between 0 and 1"},
      {"storms", kStorms, {"average non-events?", "sometimes"},
       "average non-events?: sometimes: must be yes or no"},

      {"river", kRiver, {}, "", {{"river.kvf", river_record("1")}}},
      {"river", kRiver, {"river values", "external"}, ""},
      {"river", kRiver, {"river values", "seasonal"},
       "Invalid river type key (season, rivulon, or event): seasonal",
       {{"river.kvf", river_record("1")}}},
      {"river", kRiver, {"river file", "late.kvf"}, "late.kvf (Record 13):",
       {{"late.kvf", late_bad_records()}}},
      {"river", kRiver, {"river name", ""}, "Label not found: river name"},

      {"erosion", kErosion, {}, ""},
      {"erosion", kErosion, {"method", "flat"},
       "Invalid erosion algorithm (diffusion or slope): flat"},
      {"erosion", kErosion, {"reach of highest order stream", "-1"},
       "reach of highest order stream: -1 m: Stream reach positive"},
      {"erosion", kErosion, {"reach of highest order stream", "1e9"},
       "reach of highest order stream: 1e9 m: must be at most 1e+07"},
      {"erosion", kErosion, {"relief of highest order stream", "nan"},
       "relief of highest order stream: nan m: must be a finite number"},

      {"avulsion", kAvulsion, {}, ""},
      {"avulsion", kAvulsion, {"river can branch?", "sometimes"},
       "river can branch?: sometimes: must be yes or no"},
      {"avulsion", kAvulsion, {"fraction of sediment remaining in plane", "1.5"},
       "fraction of sediment remaining in plane: 1.5: must be from 0 to 1"},
      {"avulsion", kAvulsion, {"minimum angle", "nan"},
       "minimum angle: nan degrees: must be a finite number"},
      {"avulsion", kAvulsion, {"maximum angle", "30"},
       "maximum angle: 30 degrees: must be above the minimum angle (45 degrees)"},
      {"avulsion", kAvulsion, {"standard deviation", "-1"},
       "standard deviation: -1 degrees: must be from 0 to 180"},
      {"avulsion", kAvulsion, {"left boundary for delta plain", "nort"},
       "left boundary for delta plain: nort: must be one of north, south, east, west, none"},
      {"avulsion", kAvulsion, {"hinge point", "3"},
       "hinge point: 3: Need i and j index for hinge point", {}, false},
      {"avulsion", kAvulsion, {}, "Label not found: hinge point", {}, false},

      {"bedload dumping", kBedload, {}, ""},
      {"bedload dumping", kBedload, {"distance to dump bedload", "0"},
       "distance to dump bedload: 0 m: Dump length positive"},
      {"bedload dumping", kBedload, {"distance to dump bedload", "1e9"},
       "distance to dump bedload: 1e9 m: must be at most 1e+07"},
      {"bedload dumping", kBedload, {"fraction of bedload retained in the delta plain", "1.5"},
       "fraction of bedload retained in the delta plain: 1.5: Bedload retention less than one"},
      {"bedload dumping", kBedload, {"ratio of flood plain to bedload rate", "nan"},
       "ratio of flood plain to bedload rate: nan: must be a finite number"},

      {"bbl", kBbl, {}, ""},
      {"bbl", kBbl, {"algorithm", "mud"}, "Invalid bbl algorithm (muds or none): mud"},
      {"bbl", kBbl, {"external sediment source file", "missing.txt"},
       "external sediment source file: "},

      {"new process", {}, {}, ""},
  };
  for (const Param_case &c : cases) process_params_test::expect_params(c);
}
