/*
 * Checks the Kelvin function kei0, two modified Bessel functions and the machine constants against
 * reference values. Results and error reports are checked together: requirement failures are read
 * from captured stderr, while messages about illegal or too large arguments are collected by a log
 * object. That object has to exist before the call whose messages it is to hold.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <float.h>

#include <cmath>

#include "capture.h"
#include "utils.h"

using ::testing::HasSubstr;
using varrow_test::Capture_log;

TEST(Kei0, IndependentValues) {
  EXPECT_NEAR(utl_kei_0(0.5), -0.671581695094368, 1e-14);
  EXPECT_NEAR(utl_kei_0(1), -0.49499463651872, 1e-14);
  EXPECT_NEAR(utl_kei_0(5), 0.0111875865098696, 1e-15);
  // The limit at 0 is -pi / 4. An argument as small as 1e-6 must return exactly the same double,
  // hence EXPECT_EQ and not a tolerance.
  EXPECT_EQ(utl_kei_0(0), -0.7853981633974483);
  EXPECT_EQ(utl_kei_0(1e-6), -0.7853981633974483);
}

TEST(Kei0, AccurateInEveryRegimeOfTheComplexK0) {
  // Reference values to 17 digits, with |K0(x e^(i pi/4))|, the scale of
  // the error: kei0 passes through zero where K0 does not.  The points
  // straddle the changes of method at |z| = 2 and |z| = 20.
  struct Case {
    double x, kei, k0;
  } cases[] = {
      {1e-4, -0.78539813758176859, 9.3592840320841021},
      {0.05, -0.78282829686368678, 3.2091001832298152},
      {1.5, -0.3313955623385585, 0.33559666865953907},
      {1.99, -0.20460572926266777, 0.20859218580291053},
      {2.01, -0.2002095630195546, 0.20471609519013645},
      {2.9, -0.060825473038243117, 0.091936559860992317},
      {3.5, -0.016002568518271244, 0.055017958047963729},
      {7.5, 0.0012668678638891657, 0.0022503639177256306},
      {10, -0.0003075245690881442, 0.00033366583770613676},
      {14, 1.2678497386727131e-5, 1.6709530689185329e-5},
      {19.9, -2.0537747460101446e-7, 2.1655314556519929e-7},
      {20.1, -1.6727605714567946e-7, 1.8706546601340902e-7},
      {28, -5.7909667871794101e-10, 5.9500246831584e-10},
      {40, 4.0110813994007417e-14, 1.0288869217680285e-13},
      {60, 5.5710857835177049e-20, 6.0644334595116048e-20},
  };
  // The allowance follows the size of K0: at x = 40 it is 1e-13 * 1.03e-13, about 1e-26, so even
  // values this small are held to their leading digits.
  for (const Case &c : cases)
    EXPECT_NEAR(utl_kei_0(c.x), c.kei, 1e-13 * c.k0) << c.x;

  // Far along the plate the kernel underflows to 0 instead of failing.
  EXPECT_EQ(utl_kei_0(2000), 0);
}

TEST(Kei0, NegativeArgumentIsReportedAsIllegal) {
  Capture_log log;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isnan(utl_kei_0(-1)));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("requirement failed : (x >= 0)"));
  EXPECT_EQ(log.text(), "message: Illegal arguments.\n");
  // This call comes after the log comparison, so just the returned NaN is checked, not what is
  // logged for it.
  EXPECT_TRUE(std::isnan(utl_kei_0(NAN)));
}

TEST(Kei0, HugeArgumentsReportTheLossOfAccuracy) {
  Capture_log log;
  // The log gathers the messages of both calls in order. At 1e8 a value is still returned along
  // with a message; at 1e17 the result is NaN.
  EXPECT_EQ(utl_kei_0(1e8), 0);  // underflows, with half the digits lost
  EXPECT_TRUE(std::isnan(utl_kei_0(1e17)));
  EXPECT_EQ(log.text(),
            "message: Some loss of accuracy in argument reduction.\n"
            "message: Complete loss of accuracy, z or nu too large.\n");
}

TEST(ModifiedBessel, PolynomialApproximations) {
  struct Case {
    double x, ref;
  } i0[] = {{0.1, 1.0025015629340956}, {1, 1.2660658777520083}, {3.75, 9.1189458608445667},
            {5, 27.239871823604447},   {20, 43558282.559553533}, {-1, 1.2660658777520083}},
    k0[] = {{0.1, 2.4270690247020166}, {1, 0.42102443824070833}, {2, 0.11389387274953344},
            {5, 0.0036910983340425943}, {20, 5.7412378153365243e-10}};
  // Dividing by the reference makes the error relative, so one tolerance serves values from about
  // 6e-10 to 4e7. The entry at -1 repeats the value at 1 because I0 is even.
  for (const Case &c : i0) EXPECT_NEAR(bessel_i_0(c.x) / c.ref, 1, 2e-7) << c.x;
  for (const Case &c : k0) EXPECT_NEAR(bessel_k_0(c.x) / c.ref, 1, 2e-7) << c.x;
  EXPECT_EQ(bessel_i_0(0), 1);
}

TEST(MachineConstants, TheSubsetOfTheBesselRoutine) {
  // The routines take their selector by address, so each one needs a named constant.
  const gint64 i9 = 9, i14 = 14, i15 = 15, i16 = 16, d1 = 1, d2 = 2, d4 = 4, d5 = 5, bad = 3;
  EXPECT_EQ(i1mach_(&i9), G_MAXINT64);
  EXPECT_EQ(i1mach_(&i14), 53);
  EXPECT_EQ(i1mach_(&i15), -1021);
  EXPECT_EQ(i1mach_(&i16), 1024);
  EXPECT_EQ(d1mach_(&d1), DBL_MIN);
  EXPECT_EQ(d1mach_(&d2), DBL_MAX);
  EXPECT_EQ(d1mach_(&d4), DBL_EPSILON);
  EXPECT_EQ(d1mach_(&d5), 0.30102999566398);
  ::testing::internal::CaptureStderr();
  // An unsupported selector reports on stderr and returns G_MININT64 or NaN, neither of which is
  // among the constants above.
  EXPECT_EQ(i1mach_(&bad), G_MININT64);
  EXPECT_TRUE(std::isnan(d1mach_(&bad)));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("should not be reached"));
}
