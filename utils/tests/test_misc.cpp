/*
 * Exercises small helpers of mixed purpose: domain and boundary tests, date and command-line
 * conversion, sea-water density and text output. Functions that print run against an in-memory
 * stream or captured stdout, so their text can be compared and, for the stream writers, the
 * returned count too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "utils.h"

TEST(Domain, InDomainAndBoundaryIds) {
  EXPECT_TRUE(utl_is_in_domain(2, 3, 1, 2));
  EXPECT_FALSE(utl_is_in_domain(2, 3, 2, 0));
  EXPECT_FALSE(utl_is_in_domain(2, 3, 0, -1));

  // With four ids to a row, 5 = 1 * 4 + 1 and 6 = 1 * 4 + 2 are the interior of a 3 by 4 grid. Ids
  // outside 0 to 11 count as boundary.
  EXPECT_FALSE(utl_is_boundary_id(3, 4, 5));
  EXPECT_FALSE(utl_is_boundary_id(3, 4, 6));
  for (int id : {0, 3, 4, 7, 8, 11, -1, 12}) EXPECT_TRUE(utl_is_boundary_id(3, 4, id)) << id;
}

TEST(Misc, DateToYearsAndCommandLine) {
  Utl_date d = {73, 6, 2};
  // 73 / 365 + 6 / 12 + 2 = 0.2 + 0.5 + 2.
  EXPECT_DOUBLE_EQ(utl_date_to_years(&d), 2.7);

  char *argv[] = {(char *)"a", (char *)"b c", (char *)"d"};
  char *s = utl_render_command_str(3, argv);
  EXPECT_STREQ(s, "a b c d");
  g_free(s);
  EXPECT_EQ(utl_render_command_str(0, argv), nullptr);
}

TEST(Sigma, MatchesTheEquationOfStateOfSeaWater) {
  // Check values of the 1980 equation (density minus 1000), shifted by
  // 1000 - 999.842594 as the function defines.
  const double shift = 1000 - 999.842594;
  EXPECT_NEAR(sigma(0, 5, 0), 999.96675 + shift, 1e-5);
  EXPECT_NEAR(sigma(35, 5, 0), 1027.67547 + shift, 1e-5);
  EXPECT_NEAR(sigma(35, 25, 1000), 1062.53817 + shift, 1e-5);
  EXPECT_NEAR(sigma(0, 25, 1000), 1037.90204 + shift, 1e-5);
}

TEST(Misc, VersionInfoAndMessages) {
  EXPECT_EQ(utl_fprint_version_info(NULL, "varrow", 1, 2, 3), 0);
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  int n = utl_fprint_version_info(fp, "varrow", 1, 2, 3);
  // A flush or close is what makes buf and len valid, so both are read after it.
  fclose(fp);
  EXPECT_EQ(n, (int)len);
  EXPECT_EQ(std::string(buf).rfind("varrow 1.2.3\n", 0), 0u);
  free(buf);

  char *lines[] = {(char *)"ab", (char *)"c", NULL};
  fp = open_memstream(&buf, &len);
  EXPECT_EQ(utl_print_message(fp, lines), 5);
  fclose(fp);
  EXPECT_STREQ(buf, "ab\nc\n");
  free(buf);
}

TEST(Misc, TestFunctionReportsOkOrFail) {
  ::testing::internal::CaptureStdout();
  utl_test_function("yes", [] { return (gboolean)TRUE; });
  utl_test_function("no", [] { return (gboolean)FALSE; });
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Testing yes ... \nDONE.\nok.\nTesting no ... \nDONE.\nFAIL.\n");
}
