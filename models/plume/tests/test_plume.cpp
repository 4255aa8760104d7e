// The plume driver and its first four steps: set-up, the hydraulic jump,
// the input checks and the grid sizing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "capture.h"
#include "child.h"
#include "plume_test.h"

namespace {

using plume_test::Plume_case;
using plume_test::stderr_of;

// What f writes into the plume log, which is open while f runs.  The log is
// process-wide: call it in a child.
template <typename F>
std::string plume_log(F f) {
  // The stream allocates buf itself and updates buf and len when it is flushed or closed, so
  // neither can be read before fclose.
  char *buf = NULL;
  size_t len = 0;
  fidlog = open_memstream(&buf, &len);
  f();
  fclose(fidlog);
  // Cleared so that code running later in the same process does not write to the closed stream.
  fidlog = NULL;
  // Built from the length, and before free, because the string must own its copy of the text.
  std::string log(buf, len);
  free(buf);
  return log;
}

TEST(PlumeSet, MakesTheMouthAMultipleOfItsNodes) {
  struct Case {
    double b0;
    gint32 ndy;
    double b0_after, dy;
  } cases[] = {{105, 7, 105, 15}, {100, 7, 98, 14}, {52.5, 7, 49, 7}, {100, 3, 99, 33}};
  for (const Case &c : cases) {
    Plume_case p;
    p.river.b0 = c.b0;
    p.grid.ndy = c.ndy;
    // The case is a straight plume by default, so ndx = 3 is kept and the cells are three times as
    // long as they are wide.
    p.grid.ndx = 3;
    EXPECT_EQ(plumeset(&p.inputs, &p.grid, &p.options), 0);
    EXPECT_EQ(p.river.b0, c.b0_after) << c.b0;
    EXPECT_EQ(p.grid.dy, c.dy) << c.b0;
    EXPECT_EQ(p.grid.dx, 3 * c.dy) << c.b0;
    EXPECT_DOUBLE_EQ(p.river.d0, 210 / (1 * c.b0_after)) << c.b0;
  }
}

// The direction follows the sign of vo alone: pi for a positive current, 0 for a negative one. The
// Kelvin wave flag needs the latitude too, and becomes 1 where vo and lat have the same sign, as
// in the first and third rows.
TEST(PlumeSet, PointsTheCurrentAndChoosesTheKelvinWave) {
  struct Case {
    double vo;
    gint32 lat, strt;
    double v_dir;
    gint32 kwf;
  } cases[] = {
      {0.5, 49, 0, G_PI, 1},  // turned by the Earth's rotation
      {-0.5, 49, 0, 0, 0},    // against it: a deflected jet
      {-0.5, -30, 0, 0, 1},   // south of the equator the other way
      {0.5, 0, 0, G_PI, 0},   // no rotation at the equator
      {-0.5, 49, 1, 0, 7},    // a straight plume keeps the caller's flag
  };
  for (const Case &c : cases) {
    Plume_case p;
    p.ocean.vo = c.vo;
    p.inputs.lat = c.lat;
    p.options.strt = c.strt;
    // Neither 0 nor 1, so a flag that plumeset has set can be told from one it left as it was.
    p.options.kwf = 7;
    plumeset(&p.inputs, &p.grid, &p.options);
    EXPECT_DOUBLE_EQ(p.ocean.v_dir, c.v_dir) << c.vo << " " << c.lat;
    EXPECT_EQ(p.options.kwf, c.kwf) << c.vo << " " << c.lat;
  }
}

// With d0 = 1 the Froude number u0 / sqrt(g d0) is simply u0 / sqrt(g), so the factor before
// sqrt(g) is the number under test. The critical case is compared exactly, because a mouth that is
// left alone must not be changed even by rounding.
TEST(PlumeJump, ASupercriticalMouthTakesItsConjugateDepth) {
  const double g = 9.806194;
  {
    Plume_river r{};
    r.d0 = 1;
    r.u0 = std::sqrt(g);  // Froude number 1: left alone
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(plumejump(&r), 0); }), "");
    EXPECT_EQ(r.d0, 1);
    EXPECT_EQ(r.u0, std::sqrt(g));
  }
  // Froude number 2: d2 = d1 (sqrt(1 + 8 Fr^2) - 1) / 2, the depth ratio
  // of a hydraulic jump; the discharge per width stays.
  Plume_river r{};
  r.d0 = 1;
  r.u0 = 2 * std::sqrt(g);
  // The message is expected in the captured log domain, while standard error must stay empty, so
  // the two channels are checked separately.
  varrow_test::Capture_log log(PLUME_LOG_DOMAIN);
  EXPECT_EQ(stderr_of([&] { plumejump(&r); }), "");
  EXPECT_EQ(log.text(), "other: PlumeJump: Hydraulic Jump detected and fixed\n");
  // At Froude number 2 the root is sqrt(1 + 8 * 4) = sqrt(33), giving a depth of 2.37228. The
  // velocity falls by the same ratio, from 6.26297 to 2.64006.
  EXPECT_NEAR(r.d0, (std::sqrt(33.) - 1) / 2, 1e-12);
  EXPECT_NEAR(r.u0 * r.d0, 2 * std::sqrt(g), 1e-12);
}

// The same jump as above, from depth 1 at Froude number 2, but read from the plume log, where the
// values before and after are printed with six significant digits.
TEST(PlumeJump, ThePlumeLogGetsTheValues) {
  varrow_test::in_child([] {
    const std::string log = plume_log([] {
      Plume_river r{};
      r.d0 = 1;
      r.u0 = 2 * std::sqrt(9.806194);
      plumejump(&r);
    });
    EXPECT_EQ(log,
              " PlumeJump: Hydraulic Jump detected and fixed \n"
              "   Fr   = 2 \n"
              "   Uold = 6.26297 \n"
              "   Unew = 2.64006 \n"
              "   Dold = 1 \n"
              "   Dnew = 2.37228 \n\n");
  });
}

// ---- The checks ------------------------------------------------------------------------

const std::string H1 = " \n ERROR in PLUME input parameters (plumecheck) \n";
// Differs from H1 just in the capitals of the function name. Checks 1 to 3 print the first
// spelling and the later ones this one, and the texts are compared exactly, so the two cannot be
// merged.
const std::string H2 = " \n ERROR in PLUME input parameters (PlumeCheck) \n";
// Heads the messages about output flags, which are repaired and leave the result at 0.
const std::string W = " \n PlumeCheck: Warning  \n";
// Printed whenever the ocean concentration is not zero in these cases, so it also stands before
// the error text when that concentration is too high.
const std::string cw_warning =
    " \n WARNING in PLUME input parameters (PlumeCheck) \n"
    "   Plume edge effects may occur if ocean.Cw != 0, \n"
    "   especially for low Cs, high lambda grain sizes. \n";

// One change to an otherwise valid case, with the result and the complete standard error text it
// must give. An empty text means that nothing may be printed, even where the result is 1. Names
// start with the number of the check they exercise.
struct Check_case {
  const char *name;
  std::function<void(Plume_case &)> change;  // after plumeset
  gint result;
  std::string text;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its name
// instead of as raw bytes.
void PrintTo(const Check_case &c, std::ostream *os) { *os << c.name; }

// A row has to break its own check without disturbing the others, since a second message would
// spoil the exact comparison. The NaN discharge is there because comparisons with NaN are false: a
// test written as "below the minimum or above the maximum" would let it through.
const Check_case check_cases[] = {
    {"1 discharge", [](Plume_case &p) { p.river.q = 2e6; }, 1,
     H1 + "   The river discharge is out of range \n"
          "   river.Q = 2e+06, qmin = 1.0, qmax = 1e6 (m^3/s) \n"},
    {"1 no discharge", [](Plume_case &p) { p.river.q = NAN; }, 1,
     H1 + "   The river discharge is out of range \n"
          "   river.Q = nan, qmin = 1.0, qmax = 1e6 (m^3/s) \n"},
    {"2 velocity", [](Plume_case &p) { p.river.u0 = 0.005; }, 1,
     H1 + "   The river velocity is out of range \n"
          "   river.u0 = 0.005, umin = 0.01, umax = 10 (m/s) \n"},
    {"3 width",
     [](Plume_case &p) {
       // 6667 is odd, so the check of width against spacing stays quiet and the width range alone
       // fails.
       p.river.b0 = 100005;  // 6667 nodes of 15 m
       // The grid must reach beyond twice the width, 200010 m, on either side, or the ymin and
       // ymax checks would add their own messages.
       p.grid.ymin = -3e5;
       p.grid.ymax = 3e5;
     },
     1,
     H1 + "   The river width is out of range \n"
          "   river.b0 = 100005, bmin = 1.0, bmax = 1e5 (m) \n"},
    {"4 angle", [](Plume_case &p) { p.river.rma = -85; }, 1,
     H2 + "   The river mouth angle is out of range \n"
          "   rma = -85 \n"
          "   Allowed range: -80 < rma < 80 (degrees) \n"},
    {"5 too much sediment", [](Plume_case &p) { p.conc[1] = 600; }, 1, ""},
    {"5 no grain left",
     [](Plume_case &p) {
       // Both concentrations are too low to count, which leaves no grain to model and fails
       // without a message. The next row keeps the first grain at 0.5 and passes.
       p.conc[0] = 0.0005;
       p.conc[1] = 0;
     },
     1, ""},
    {"5 one grain left", [](Plume_case &p) { p.conc[1] = 0.0005; }, 0, ""},
    {"6 removal rates", [](Plume_case &p) { p.sed[1].lambda = 0.09 / 86400; }, 1,
     H2 + "   The removal rate coefficients are out of range \n"
          "   min(lambda) = 0.09, max(lambda) = 9 \n"
          "   Allowed Range = 0.1 to 40 (1/day) \n"},
    {"6 removal rates high", [](Plume_case &p) { p.sed[0].lambda = 41. / 86400; }, 1,
     H2 + "   The removal rate coefficients are out of range \n"
          "   min(lambda) = 2.4, max(lambda) = 41 \n"
          "   Allowed Range = 0.1 to 40 (1/day) \n"},
    {"6 removal rates inside",
     [](Plume_case &p) {
       // 30 and 0.2 per day lie near the two ends of the allowed 0.1 to 40, and must pass without
       // text.
       p.sed[0].lambda = 30. / 86400;
       p.sed[1].lambda = 0.2 / 86400;
     },
     0, ""},
    {"7 densities", [](Plume_case &p) { p.sed[1].rho = 1000; }, 1,
     H2 + "   The sediment densities are out of range \n"
          "   min(rho) = 1000, max(rho) = 1750 \n"
          "   Allowed Range = 1100 to 2600 (kg/m^3) \n"},
    {"8 ocean concentration warns", [](Plume_case &p) { p.ocean.cw = 0.1; }, 0,
     cw_warning + "   Cw = 0.1 \n "
                  "   Allowed Range: min(Cw) = 0, max(Cw) = min(Cs) = 0.5 (kg/m^3) \n"},
    {"9 ocean concentration", [](Plume_case &p) { p.ocean.cw = 0.7; }, 1,
     cw_warning +
         "   Cw = 0.7 \n "
         "   Allowed Range: min(Cw) = 0, max(Cw) = min(Cs) = 0.5 (kg/m^3) \n" +
         H2 +
         "   The ocean concentration is out of range \n"
         "   Cw = 0.7 \n "
         "   Allowed Range: min(Cw) = 0, max(Cw) = min(Cs) = 0.5 (kg/m^3) \n"},
    {"9 skipped grains do not count",
     [](Plume_case &p) {
       // The first grain is now too dilute to count, so min(Cs) is the second grain's 1.0. The 0.7
       // that failed against 0.5 in the row before is then within range and just draws the
       // warning.
       p.conc[0] = 0.0001;
       p.ocean.cw = 0.7;
     },
     0,
     cw_warning + "   Cw = 0.7 \n "
                  "   Allowed Range: min(Cw) = 0, max(Cw) = min(Cs) = 1 (kg/m^3) \n"},
    {"10 current", [](Plume_case &p) { p.ocean.vo = -3.5; }, 1,
     H2 + "   The alongshore current is out of range \n"
          "   vo = -3.5 \n"
          "   Allowed range: -3.0 < vo < 3.0 (m/s) \n"},
    {"11 coastal current", [](Plume_case &p) { p.ocean.cc = 0.05; }, 1,
     H2 + "   The coastal current width multiplier is out of range \n"
          "   ocean.cc = 0.05 \n"
          "   Allowed range: 0.1 < cc < 1 (percent of Inertial Length Scale) \n"},
    {"12 Kelvin wave flag", [](Plume_case &p) { p.options.kwf = -1; }, 1,
     H2 + "   The Kelvin Wave Flag is out of range \n"
          "   kwf = -1 \n"
          "   kwf must equal 0 or 1"},
    {"13 latitude", [](Plume_case &p) { p.inputs.lat = 91; }, 1,
     H2 + "   The latitude is out of range \n"
          "   lat = 91 \n"
          "   Allowed range: 0 < lat < 90 (degrees) \n"
          "   Not tested for Southern Hemisphere yet \n"},
    {"13 southern latitude", [](Plume_case &p) { p.inputs.lat = -1; }, 1,
     H2 + "   The latitude is out of range \n"
          "   lat = -1 \n"
          "   Allowed range: 0 < lat < 90 (degrees) \n"
          "   Not tested for Southern Hemisphere yet \n"},
    {"13 bounds pass", [](Plume_case &p) { p.inputs.lat = 90; }, 0, ""},
    {"13 equator, straight", [](Plume_case &p) { p.inputs.lat = 0; }, 0, ""},
    {"13 equator, turning",
     [](Plume_case &p) {
       // Latitude 0 alone passes in the row before, where the plume is straight. It becomes an
       // error once the plume has to turn.
       p.inputs.lat = 0;
       p.options.strt = 0;
     },
     1,
     H2 + "   The latitude is 0: the plume cannot turn without the Earth's rotation \n"
          "   lat = 0 \n"
          "   Allowed range: 0 < lat < 90 (degrees) unless the plume is straight \n"},
    {"14 width and spacing", [](Plume_case &p) { p.grid.dy = 10; }, 1,
     H2 + "The river width (bo) should be an odd integer multiple of the grid size (dy) \n"
          "bo = 105, dy = 10.000000, ndy = 7 \n"},
    {"15 ymin", [](Plume_case &p) { p.grid.ymin = -200; }, 1,
     H2 + "   The ymin grid point is too close to the river mouth \n"
          "   ymin = -200.000000, bo = 105 \n"
          "   Allowed range: ymin < -2*bo (m) \n"},
    {"16 ymax", [](Plume_case &p) { p.grid.ymax = 200; }, 1,
     H2 + "   The ymax grid point is too close to the river mouth \n"
          "   ymax = 200.000000, bo = 105 \n"
          "   Allowed range: ymax > 2*bo (m) \n"},
    {"15, 16 apply to straight plumes only",
     [](Plume_case &p) {
       // Both bounds fall short of 2 * 105 = 210 m and would fail for a straight plume.
       p.grid.ymin = -200;
       p.grid.ymax = 200;
       p.options.strt = 0;
     },
     0, ""},
    {"17 nodes", [](Plume_case &p) { p.grid.ndy = 23; }, 1,
     H2 + "   The number of y grid points is incorrect \n"
          "   ndy = 23 \n"
          "   Allowed range: ndy must be an odd integer and 0 < ndy < 22 \n"},
    {"19 spacing",
     [](Plume_case &p) {
       // plumeset has already derived dx from ndx by the time this runs, so both are zeroed by
       // hand.
       p.grid.ndx = 0;
       p.grid.dx = 0;
     },
     1,
     H2 + "   The x grid spacing (dx) is out of range \n"
          "   dx = 0.000000, ndx = 0 \n"
          "   Allowed Range: ndx must be an integer and dx > 0 \n"},
    {"20 stand-alone flag", [](Plume_case &p) { p.options.o1 = 2; }, 0,
     W + "   The standalone output Flag is out of range \n"
         "   o1 = 2 \n"
         "   o1 must equal 0 or 1 \n"
         "   defaulting to 1 \n"},
    {"21 2-D flag",
     [](Plume_case &p) {
       // Keeps one output on. With o2 repaired to 0 and the other flags at 0, the "no output"
       // warning of check 23 would follow.
       p.options.o1 = 1;
       p.options.o2 = -1;
     },
     0,
     W + "   The VARROW-2D output Flag is out of range \n"
         "   o2 = -1 \n"
         "   o2 must equal 0 or 1 \n"
         "   defaulting to 0 \n"},
    {"22 3-D flag", [](Plume_case &p) { p.options.o3 = 5; }, 0,
     W + "   The VARROW-3D output Flag is out of range \n"
         "   o3 = 5 \n"
         "   o3 must equal 0 or 1 \n"
         "   defaulting to 0 \n"},
    {"23 no output", [](Plume_case &p) { p.options.o2 = 0; }, 0,
     W + "   All of the output flags are set to 0 (ie no output) \n"
         "   defaulting standalone output (o1) to 1 \n"},
};

class PlumeCheck : public testing::TestWithParam<Check_case> {};

// The order matters: plumeset first derives the spacing, depth and flags from valid input, then
// the change is applied, so the checks see the changed value itself and not something recomputed
// from it.
TEST_P(PlumeCheck, FailsWithItsExactText) {
  const Check_case &c = GetParam();
  Plume_case p;
  plumeset(&p.inputs, &p.grid, &p.options);
  c.change(p);
  // Refreshes the pointers and the grain count from the vectors, which keeps a change that resizes
  // conc or sed valid.
  p.rewire();
  // No case expects -1, so a result that was never assigned cannot pass.
  gint result = -1;
  EXPECT_EQ(stderr_of([&] { result = plumecheck(&p.inputs, &p.grid, &p.options); }), c.text);
  EXPECT_EQ(result, c.result);
}

// GoogleTest accepts only letters, digits and underscores in these names, so other characters
// become underscores: "13 equator, straight" turns into 13_equator__straight. Names must stay
// unique after that, so two cases may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Cases, PlumeCheck, testing::ValuesIn(check_cases),
                         [](const testing::TestParamInfo<Check_case> &param) {
                           std::string name = param.param.name;
                           for (char &ch : name)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return name;
                         });

// A failed check does not stop the ones after it: two errors and one warning come out of a single
// call, in the order of the checks, and the repairs are made even though the result is 1.
TEST(PlumeCheckRuns, EveryCheckAndRepairsTheFlags) {
  Plume_case p;
  // 105 / 6 = 17.5 goes down to 17, hence the 102 m.
  p.grid.ndy = 6;  // 102 m of six 17 m nodes: an even count fails two checks
  // The case has o1 and o3 at 0 already, so this leaves no output selected.
  p.options.o2 = 0;
  p.options.strt = 0;
  // Asks for cells four times as long as wide, which a turning plume must not keep.
  p.grid.ndx = 4;
  plumeset(&p.inputs, &p.grid, &p.options);
  gint result = 0;
  const std::string err = stderr_of([&] { result = plumecheck(&p.inputs, &p.grid, &p.options); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, H2 +
                     "The river width (bo) should be an odd integer multiple of the grid size "
                     "(dy) \n"
                     "bo = 102, dy = 17.000000, ndy = 6 \n" +
                     H2 +
                     "   The number of y grid points is incorrect \n"
                     "   ndy = 6 \n"
                     "   Allowed range: ndy must be an odd integer and 0 < ndy < 22 \n" +
                     W +
                     "   All of the output flags are set to 0 (ie no output) \n"
                     "   defaulting standalone output (o1) to 1 \n");
  // Repaired in the caller's record, not just reported.
  EXPECT_EQ(p.options.o1, 1);
  EXPECT_EQ(p.grid.ndx, 1);  // a plume that turns has square cells
  EXPECT_EQ(p.grid.dx, p.grid.dy);
}

TEST(PlumeDriver, AFailedCheckAbortsBeforeAnyArray) {
  Plume_case p;
  p.river.q = 2e6;
  varrow_test::in_child(
      [&] {
        p.options.o1 = 1;
        gint result = 0;
        EXPECT_EQ(plume_log([&] { result = p.run(); }), " PlumeCheck ERROR: Plume Aborted \n\n");
        // The driver reports the failure as -1, whereas plumecheck itself returns 1.
        EXPECT_EQ(result, -1);
        // A null field and a zero capacity show that the grid sizing was never reached.
        EXPECT_EQ(p.grid.ccnc, nullptr);
        EXPECT_EQ(p.grid.max_lx, 0);
      },
      "The river discharge is out of range");
}

// The cases lie on both sides of a current of about 1e-4: 0.99e-4 and -0.5e-4 switch the straight
// flag on, whatever their sign, while 2e-4 leaves the plume turning. The flag is changed in the
// caller's options, where the test reads it.
TEST(PlumeDriver, AWeakCurrentMakesThePlumeStraight) {
  struct Case {
    double vo, u0;
    gint32 strt;
  } cases[] = {{0.99e-4, 1, 1}, {-0.5e-4, 0.6, 1}, {2e-4, 1, 0}, {0.5, 1, 0}};
  for (const Case &c : cases) {
    Plume_case p;
    p.ocean.vo = c.vo;
    p.river.u0 = c.u0;
    p.options.strt = 0;
    p.grid.ymin = p.grid.ymax = 0;  // the sizing of a turning plume sets them
    // Just the flag is under test, so the result of the run is not asserted and its messages are
    // swallowed.
    stderr_of([&] { p.run(); });
    EXPECT_EQ(p.options.strt, c.strt) << c.vo;
  }
}

// ---- Grid sizing --------------------------------------------------------------------------

TEST(PlumeArray, StraightPlumeGridCoversItsLength) {
  Plume_case p;
  ASSERT_EQ(p.run(), 0);
  // L = 3000 m (the cap), xmax = 1.1 L = 3300 on 15 m nodes; alongshore
  // 40 nodes of 15 m on either side of the axis, out to +-600 m.
  EXPECT_EQ(p.grid.lx, 222);
  // 3300 m is 220 steps of 15 m, and the grid takes two nodes more than that, 222. The last has
  // index 221 and lies at 221 * 15 = 3315, one step past xmax as computed.
  EXPECT_EQ(p.grid.xmax, 3315);
  // 1200 m is 80 steps and so 81 nodes. The odd count puts a node exactly on the axis, at index
  // 40.
  EXPECT_EQ(p.grid.ly, 81);
  EXPECT_EQ(p.grid.ymin, -600);
  EXPECT_EQ(p.grid.ymax, 600);
  EXPECT_EQ(p.grid.zy, 40);
  EXPECT_EQ(p.grid.yval[p.grid.zy], 0);
  EXPECT_EQ(p.grid.xval[221], 3315);
  EXPECT_EQ(p.grid.lpc, 7270);  // 10 x (int)(2.4 x (222 + 81))
  EXPECT_EQ(p.grid.max_lx, 222);
  EXPECT_EQ(p.grid.max_ly, 81);
  EXPECT_EQ(p.grid.sln, nullptr);  // no tracer field without o1
}

TEST(PlumeArray, LengthIsWhereTheSlowestGrainFallsToOnePerCent) {
  Plume_case p;
  // Zero lifts the cap on the length, so the removal rate decides it. With the default 3000 m the
  // computed length would be cut.
  p.grid.max_len = 0;
  ASSERT_EQ(p.run(), 0);
  // 1.2 (u0 / lambda sqrt(b0 / 0.1932) ln 100)^(2/3) = 29553.5 m for the
  // clay; 1.1 times that is 32508.9, rounded 32509, on 15 m nodes.
  EXPECT_EQ(p.grid.lx, 32509 / 15 + 2);
}

TEST(PlumeArray, TurningPlumesSizeTheirOwnExtent) {
  {
    // Kelvin wave: offshore the inertial length u0 / f = 2725.6 m of a
    // slow river, alongshore the plume length (6000 m, the cap), made
    // symmetric.
    Plume_case p;
    // A positive current at latitude 49 makes plumeset choose the Kelvin wave, which the first
    // expectation confirms before the sizes are compared.
    p.make_slow_kelvin_wave();
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.options.kwf, 1);
    EXPECT_EQ(p.grid.lx, 2726 / 15 + 2);
    // 2726 / 15 is 181 in whole steps, so there are 183 nodes and the last is at 182 * 15 = 2730.
    EXPECT_EQ(p.grid.xmax, 2730);
    // The -600 the case started with is replaced. From -6000 to 6000 there are 800 steps, hence
    // 801 nodes with the axis at index 400.
    EXPECT_EQ(p.grid.ymin, -6000);
    EXPECT_EQ(p.grid.ly, 801);
    EXPECT_EQ(p.grid.zy, 400);
  }
  {
    // Deflected jet: the trajectory b0 (0.9 u0/|vo| + 1.53) (a/b0)^0.37 is
    // 3006.9 m long at a* = 2580 m, o* = 1143.1 m; a* > 1.5 o*, so xmax =
    // Li + o* = 10228 and the plume spans -a* .. 4 b0, made symmetric.
    Plume_case p;
    // Against the rotation at this latitude, so the flag becomes 0 and the jet rule sizes the
    // grid.
    p.ocean.vo = -0.5;
    p.options.strt = 0;
    ASSERT_EQ(p.run(), 0);
    EXPECT_EQ(p.options.kwf, 0);
    EXPECT_EQ(p.grid.lx, 10228 / 15 + 2);
    // 2580 m is 172 steps and outweighs the 4 * 105 = 420 m on the other side, so it is used for
    // both: 2 * 172 + 1 = 345 nodes.
    EXPECT_EQ(p.grid.ymin, -2580);
    EXPECT_EQ(p.grid.ly, 345);
    EXPECT_EQ(p.grid.ymax, 2580);
    EXPECT_EQ(p.grid.zy, 172);
  }
}

// Three runs on one grid: a first that sets the capacity, a shorter one that must reuse it, and a
// wider one that must enlarge it. lx and ly are the nodes in use, max_lx and max_ly the nodes
// allocated.
TEST(PlumeArray, ArraysGrowToTheLargestPlumeAndAreCleared) {
  Plume_case p;
  ASSERT_EQ(p.run(), 0);
  // The steps rewrite the river record in place, as plumeset does with b0 and d0, so it is set
  // afresh before another run.
  p.river = {p.conc.data(), 210, 1, G_PI / 2, 105, 2, 0};
  // By the same sizing 1.1 * 1500 = 1650 m takes 110 + 2 = 112 nodes, about half of the 222
  // already allocated.
  p.grid.max_len = 1500;
  p.grid.ymin = -600;
  p.grid.ymax = 600;
  ASSERT_EQ(p.run(), 0);
  EXPECT_LT(p.grid.lx, 222);
  EXPECT_EQ(p.grid.max_lx, 222);  // never shrunk
  // Nodes beyond the smaller plume hold nothing of the larger one.
  for (gint i = p.grid.lx; i < p.grid.max_lx; ++i)
    for (gint j = 0; j < p.grid.ly; ++j) ASSERT_EQ(p.grid.deps[i][j][0], 0);

  p.river = {p.conc.data(), 210, 1, G_PI / 2, 105, 2, 0};
  p.options = {0, 1, 1, 1, 1, 0};  // now with the tracer field
  p.grid.max_len = 3000;
  // 1800 m is 120 steps and so 121 nodes, more than the 81 allocated. The length is back at 222
  // nodes, so the growth here comes from the width alone.
  p.grid.ymin = -900;
  p.grid.ymax = 900;
  ASSERT_EQ(p.run(), 0);
  EXPECT_EQ(p.grid.max_ly, 121);
  // The earlier runs had o1 at 0 and made no such field, so it has to appear on a grid whose other
  // arrays already exist.
  EXPECT_NE(p.grid.sln, nullptr);
}

}  // namespace
