// Every parameter of every process is checked when the process file is
// read, before the first step: one line a case, the edit of a valid group
// and the words its error must hold.  Processes are added to the table as
// their runners declare their labels.
#include <gtest/gtest.h>

#include <string>

#include "process_params_test.h"

namespace {

using process_params_test::Group;
using process_params_test::group_text;
using process_params_test::Param_case;

// Valid starting point for the bioturbation cases. The table first passes it unedited and expects
// no error, so when an edited case fails, the edit alone is the cause. Any value changed here must
// stay within the limits its own error cases quote, such as a depth of at least 0.
const Group kBioturbation = {{"bioturbation model", "diffusion"},
                             {"depth of bioturbation", "0.1"},
                             {"diffusion coefficient", "10"}};

// The densities depend on one another, so they can't be changed singly. Sea water at 1000 lies
// inside its own range of 1000 to 1300, yet is refused because it is not above the fresh water
// density of 1000 given here. Raising fresh water to 1030 would make the unedited group invalid
// too, and the 1000 quoted in that error would have to follow.
const Group kConstants = {{"acceleration due to gravity", "9.81"},
                          {"density of sea water", "1030"},
                          {"density of fresh water", "1000"},
                          {"ocean salinity", "35"},
                          {"density of quartz", "2650"},
                          {"density of mantle", "3300"}};
// A mean of 0 is accepted although the message for -1 says "positive", so the lower limit includes
// zero. The upper limit has words of its own: 5 is refused with "must be at most 3".
const Group kQuake = {{"mean acceleration of 100 year quake", "0"},
                      {"variance of 100 year quake", "0.5"},
                      {"seed for random number generator", "7"}};
// The period is either the words "time step" or a number: 12.4 passes, while "daily" is refused
// with an error that names only the words.
const Group kTide = {{"tidal range", "1.5"}, {"tidal period", "time step"}};
// The group only names sea.csv. The case that uses it must supply the text of that file in its
// list of files.
const Group kSeaLevel = {{"sea level file", "sea.csv"}};
// A wave height may be a plain number or a distribution, and both are held to 0 to 30. For
// NORMAL=40,1 it is the mean of 40 that is refused. The seed of 0 here and the 7 used in other
// groups both pass.
const Group kStorms = {{"wave height", "1.5"},
                       {"fraction of events to model", "0.5"},
                       {"average non-events?", "no"},
                       {"seed for random number generator", "0"}};
// With "season" the cases supply the text of river.kvf. With "external" the same group passes with
// no file supplied. The key must match in full: "seasonal" is refused although it begins with
// "season".
const Group kRiver = {{"river values", "season"}, {"river file", "river.kvf"},
                      {"river name", "Main"}};
// The errors repeat a value as it was typed but print the limit as a formatted number, so a reach
// of 1e9 is reported as "1e9 m" against "1e+07". Expected words must keep both spellings.
const Group kErosion = {{"method", "slope"},
                        {"reach of highest order stream", "1000"},
                        {"relief of highest order stream", "10"}};
// The two angles are checked against each other as well as alone. With the minimum at 45, a
// maximum of 30 is refused and one of 45 passes, so equality is allowed. The group leaves out the
// hinge point, which passes by default but is an error in the case whose section flag is false.
const Group kAvulsion = {{"river name", "Main"},
                         {"standard deviation", "10"},
                         {"minimum angle", "45"},
                         {"maximum angle", "135"},
                         {"fraction of sediment remaining in plane", "1"},
                         {"river can branch?", "no"},
                         {"seed for random number generator", "7"}};
// Here "positive" excludes zero: a distance of 0 is refused with "Dump length positive". The flood
// plain ratio of 0 is valid, so the wording of a message doesn't tell whether its limit includes
// zero; the cases do.
const Group kBedload = {{"distance to dump bedload", "3000"},
                        {"ratio of flood plain to bedload rate", "0"},
                        {"fraction of bedload retained in the delta plain", "0.3"},
                        {"river name", "Main"}};
// The source file "none" passes without a file, while missing.txt must give an error. That case
// expects only the label and its colon, so the wording after them is not pinned. The algorithm
// must be spelt in full: "mud" fails where the message offers "muds".
const Group kBbl = {{"algorithm", "none"}, {"external sediment source file", "none"}};

// The values are names of processes that have groups of their own below. Each label takes its own
// set: "inflow" is valid for the first and refused for the second. Case is ignored at least for
// the first, as "Ondrel" passes while the error lists "ondrel".
const Group kPlume = {{"Hyperpycnal plume model", "inflow"},
                      {"Hypopycnal plume model", "hypopycnal plume"}};
// A section's: it has no coastal current.
const Group kHypo = {{"background ocean concentration", "0"},
                     {"maximum plume width", "1"},
                     {"number of grid nodes in cross-shore", "1"},
                     {"number of grid nodes in river mouth", "3"}};
// Shared by the inflow, ondrel and turbidity current cases, so a change here reaches all three.
// The first two run under the plume group and the third under the failure group. Their errors
// differ in the process name that the prefix gives.
const Group kInflow = {{"sua", "1000"},
                       {"sub", "5"},
                       {"entrainment constant, ea", "0.00153"},
                       {"entrainment constant, eb", "0.0204"},
                       {"drag coefficient", "0.004"},
                       {"internal friction angle", "30"},
                       {"width of channel", "100"},
                       {"length of channel", "10"}};
// A cohesion of 0 passes although the error for -1 says "positive". The friction angle's upper
// limit is open: exactly 90 is refused with "must be below 90".
const Group kFailure = {{"coefficient of consolidation", "0.0001"},
                        {"cohesion of sediments", "0"},
                        {"apparent coulomb friction angle", "30"},
                        {"fraction of clay for debris flow", "0.25"}};
// Run time and time step are limited together. 240 min is 14400 s, which at 0.02 s takes 720000
// steps, well under the limit of 1e+08. With a step of 1e-6 s it would take 1.44e10, so that case
// fails, and the error appears under "maximum run time" although the edit was to the time step.
const Group kDebris = {{"yield strength", "100"},
                       {"kinematic viscosity", "0.083"},
                       {"artificial viscosity", "0.5"},
                       {"time step", "0.02"},
                       {"maximum run time", "240"}};

// The parents' groups, for the cases of their children.
const std::string kPlumeGroup = group_text({"plume", kPlume, {}, ""});
// Built from kFailure, so it must stay below it: objects in one source file are initialized in the
// order they are defined, and moving this one up would read a group not yet constructed. The same
// holds for the plume text and kPlume.
const std::string kFailureGroup = group_text({"failure", kFailure, {}, ""});

// A river record of a year, its velocity as given.
std::string river_record(const char *velocity) {
  // The std::string around the first literal is needed, since a literal and a const char pointer
  // can't be joined with +. The velocity is inserted as text, so a caller can give a value the
  // reader should refuse, such as "-1".
  return std::string("[ 'Year' ]\nduration (y): 1y\nbedload (kg/s): 10\n"
                     "suspended load concentration (kg/m^3): 0.5\nvelocity (m/s): ") +
         velocity + "\nwidth (m): 50\ndepth (m): 2\n";
}

// Twelve good records and a thirteenth that flows backwards: past the
// records that tell a river file's kind.
std::string late_bad_records() {
  // The case that uses this text expects "late.kvf (Record 13):", so records are counted from one
  // and the bad one must stay thirteenth. If the number of good records changes, the number in
  // that error must change with it.
  std::string text;
  // A velocity of 1 is the one the plain river case accepts, so none of these twelve can be the
  // cause of the error.
  for (int k = 0; k < 12; ++k) text += river_record("1");
  // Only the velocity differs from the records before it, which ties the refusal to its sign.
  return text + river_record("-1");
}

}  // namespace

// One test runs the whole table, and the cases don't build on one another: each names its own
// group, edit, files and parent. A new process needs a valid group above, a row with no edit that
// expects no error, and then a row for each limit worth pinning.
TEST(ProcessParams, EveryLabelOfAGroupIsCheckedBeforeTheFirstStep) {
  // A row holds the process, its group, the edit as label and value, the expected words, the files
  // as name and text, the section flag and the parent's text. An empty edit leaves the group as it
  // is, a label the group lacks is added, and an empty value leads to "Label not found". Empty
  // expected words mean the group must pass. Rows that leave out the flag behave as a section, so
  // labels needed only outside one, such as the hinge point, require an explicit false. Children
  // such as debris flow must pass their parent last, which means writing out the files and flag
  // before it.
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
       "maximum angle: 30 degrees: must not be below the minimum angle (45 degrees)"},
      {"avulsion", kAvulsion, {"maximum angle", "45"}, ""},  // a fixed angle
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

      {"plume", kPlume, {}, ""},
      {"plume", kPlume, {"Hyperpycnal plume model", "Ondrel"}, ""},
      {"plume", kPlume, {"Hyperpycnal plume model", "bogus"},
       "Process scan error (plume): Hyperpycnal plume model: bogus: must be one of inflow, "
       "ondrel"},
      {"plume", kPlume, {"Hypopycnal plume model", "inflow"},
       "Hypopycnal plume model: inflow: must be 'hypopycnal plume'"},
      {"plume", kPlume, {"Hyperpycnal plume model", ""},
       "Label not found: Hyperpycnal plume model"},

      {"hypopycnal plume", kHypo, {}, "", {}, true, kPlumeGroup},
      {"hypopycnal plume", kHypo, {"velocity of coastal current", "0.2"}, "", {}, false,
       kPlumeGroup},
      {"hypopycnal plume", kHypo, {}, "Label not found: velocity of coastal current", {}, false,
       kPlumeGroup},
      {"hypopycnal plume", kHypo, {"velocity of coastal current", "5"},
       "velocity of coastal current: 5 m/s: must be from -3 to 3", {}, false, kPlumeGroup},
      // A section runs its plume in still water, but checks what it is given.
      {"hypopycnal plume", kHypo, {"velocity of coastal current", "UNIFORM=-5,5"},
       "velocity of coastal current: UNIFORM=-5,5 m/s: both bounds must be from -3 to 3", {},
       true, kPlumeGroup},
      {"hypopycnal plume", kHypo, {"background ocean concentration", "-1"},
       "background ocean concentration: -1 kg/m^3: Ocean concentration positive", {}, true,
       kPlumeGroup},
      {"hypopycnal plume", kHypo, {"background ocean concentration", "50"},
       "background ocean concentration: 50 kg/m^3: must be at most 10", {}, true, kPlumeGroup},
      {"hypopycnal plume", kHypo, {"maximum plume width", "0"},
       "maximum plume width: 0 km: Plume width positive", {}, true, kPlumeGroup},
      {"hypopycnal plume", kHypo, {"maximum plume width", "5000"},
       "maximum plume width: 5000 km: must be at most 1000", {}, true, kPlumeGroup},
      {"hypopycnal plume", kHypo, {"number of grid nodes in cross-shore", "0"},
       "number of grid nodes in cross-shore: 0: Plume ndx positive integer", {}, true,
       kPlumeGroup},
      {"hypopycnal plume", kHypo, {"number of grid nodes in river mouth", "4"},
       "number of grid nodes in river mouth: 4: must be odd and from 3 to 21", {}, true,
       kPlumeGroup},
      {"hypopycnal plume", kHypo, {"number of grid nodes in river mouth", "2.5"},
       "number of grid nodes in river mouth: 2.5: must be a whole number", {}, true, kPlumeGroup},

      {"inflow", kInflow, {}, "", {}, true, kPlumeGroup},
      {"ondrel", kInflow, {}, "", {}, true, kPlumeGroup},
      {"turbidity current", kInflow, {}, "", {}, true, kFailureGroup},
      {"inflow", kInflow, {"drag coefficient", "0"},
       "Process scan error (inflow): drag coefficient: 0: must be above 0", {}, true, kPlumeGroup},
      {"inflow", kInflow, {"drag coefficient", "0.5"}, "drag coefficient: 0.5: must be at most 0.1",
       {}, true, kPlumeGroup},
      {"ondrel", kInflow, {"sua", "0"}, "Process scan error (ondrel): sua: 0: must be above 0", {},
       true, kPlumeGroup},
      {"ondrel", kInflow, {"sub", "-1"},
       "sub: -1: Bottom sediment shear strength gradient positive", {}, true, kPlumeGroup},
      {"turbidity current", kInflow, {"internal friction angle", "95"},
       "internal friction angle: 95 degrees: must be below 90", {}, true, kFailureGroup},
      {"turbidity current", kInflow, {"internal friction angle", "-10"},
       "internal friction angle: -10 degrees: Sediment friction angle positive", {}, true,
       kFailureGroup},
      {"inflow", kInflow, {"entrainment constant, eb", "nan"},
       "entrainment constant, eb: nan: must be a finite number", {}, true, kPlumeGroup},
      {"inflow", kInflow, {"length of channel", "1e5"},
       "length of channel: 1e5 km: must be at most 10000", {}, true, kPlumeGroup},
      {"turbidity current", kInflow, {"length of channel", ""},
       "Label not found: length of channel", {}, true, kFailureGroup},

      {"failure", kFailure, {}, ""},
      {"failure", kFailure, {"cohesion of sediments", "-1"},
       "Process scan error (failure): cohesion of sediments: -1 Pa: Sediment cohesion positive"},
      {"failure", kFailure, {"cohesion of sediments", "1e9"},
       "cohesion of sediments: 1e9 Pa: must be at most 1e+07"},
      {"failure", kFailure, {"apparent coulomb friction angle", "90"},
       "apparent coulomb friction angle: 90 degrees: must be below 90"},
      {"failure", kFailure, {"fraction of clay for debris flow", "1.5"},
       "fraction of clay for debris flow: 1.5: Clay fraction between 0 and 1"},
      {"failure", kFailure, {"coefficient of consolidation", "fast"},
       "coefficient of consolidation: fast: must be a number"},

      {"debris flow", kDebris, {}, "", {}, true, kFailureGroup},
      {"debris flow", kDebris, {"yield strength", "-5"},
       "Process scan error (debris flow): yield strength: -5 Pa: Yield strength positive", {}, true,
       kFailureGroup},
      {"debris flow", kDebris, {"time step", "0"}, "time step: 0 s: Time step positive", {}, true,
       kFailureGroup},
      {"debris flow", kDebris, {"maximum run time", "1e4"},
       "maximum run time: 1e4 min: must be at most 1440", {}, true, kFailureGroup},
      {"debris flow", kDebris, {"time step", "1e-6"},
       "maximum run time: 240 min: must take at most 1e+08 time steps of 1e-06 s", {}, true,
       kFailureGroup},
      {"debris flow", kDebris, {"artificial viscosity", "2"},
       "artificial viscosity: 2: must be at most 1", {}, true, kFailureGroup},
      {"debris flow", kDebris, {"kinematic viscosity", ""}, "Label not found: kinematic viscosity",
       {}, true, kFailureGroup},

      {"slump", {}, {}, "", {}, true, kFailureGroup},
  };
  // The rows are taken by reference because each holds a group, strings and files that would
  // otherwise be copied. They are checked in table order.
  for (const Param_case &c : cases) process_params_test::expect_params(c);
}
