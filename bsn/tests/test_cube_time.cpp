// The cube's clock.
#include <gtest/gtest.h>

#include <string>

#include "process_test.h"

namespace {

using CubeTime = process_test::RunTest;

// Takes the clock through set, step and read: age 10 plus one step of 0.5 gives 10.5. Given a
// cube, the setters return it; given NULL, they return NULL and a failed requirement shows on
// stderr.
TEST_F(CubeTime, StepsAndAgesInYears) {
  EXPECT_EQ(bsn_cube_set_time_step(cube_, 0.5), cube_);
  EXPECT_EQ(bsn_cube_set_age(cube_, 10), cube_);
  EXPECT_EQ(bsn_cube_increment_age(cube_), cube_);
  EXPECT_EQ(bsn_cube_age(cube_), 10.5);
  EXPECT_EQ(bsn_cube_time_step(cube_), 0.5);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_set_time_step(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cube_set_age(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cube_increment_age(NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
}

}  // namespace
