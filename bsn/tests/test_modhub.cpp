// The framework component record: which calls reach the component's
// functions, what they pass on, and the requirement messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bsn_modhub.h"

namespace {

int calls = 0;

gboolean init_sum(Modhub_comp *comp, gpointer arg, va_list args) {
  ++calls;
  // The further arguments arrive as given: one int after the first.
  *static_cast<int *>(comp->data) = *static_cast<int *>(arg) + va_arg(args, int);
  return TRUE;
}

gboolean run_value(Modhub_comp *comp, gpointer, gpointer, gpointer *out, va_list) {
  ++calls;
  *out = comp->data;
  return TRUE;
}

gboolean finalize_two(Modhub_comp *, va_list) {
  ++calls;
  return 2;
}

std::string stderr_of(const std::function<void()> &f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

TEST(Modhub, CallsReachTheFunctionsWithTheirArguments) {
  Modhub_comp *comp = modhub_comp_new();
  int state = 0, first = 40;
  comp->data = &state;
  ASSERT_EQ(modhub_comp_set_irf(comp, init_sum, run_value, finalize_two), comp);
  calls = 0;

  EXPECT_EQ(modhub_comp_init(comp, &first, 2), TRUE);
  EXPECT_EQ(state, 42);
  EXPECT_EQ(modhub_comp_data(comp), &state);

  gpointer out = NULL;
  EXPECT_EQ(modhub_comp_get_val(comp, NULL, NULL, &out), TRUE);
  EXPECT_EQ(out, &state);
  // A result slot that holds a value already: run is not called.
  EXPECT_EQ(modhub_comp_get_val(comp, NULL, NULL, &out), FALSE);
  // No first argument: init is not called.
  EXPECT_EQ(modhub_comp_init(comp, NULL), FALSE);
  EXPECT_EQ(calls, 2);

  // A result that is no boolean is reported and passed on.
  const std::string err = stderr_of([&] { EXPECT_EQ(modhub_comp_finalize(comp), 2); });
  EXPECT_NE(err.find("requirement failed : (success == TRUE || success == FALSE)"),
            std::string::npos)
      << err;
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(modhub_comp_destroy(comp), nullptr);
}

TEST(Modhub, MissingFunctionsAreNothingToDoAndAMissingRecordFails) {
  Modhub_comp *comp = modhub_comp_new();
  int arg = 1;
  gpointer out = NULL;
  EXPECT_EQ(modhub_comp_init(comp, &arg), TRUE);
  EXPECT_EQ(modhub_comp_get_val(comp, NULL, NULL, &out), TRUE);
  EXPECT_EQ(modhub_comp_finalize(comp), TRUE);
  modhub_comp_destroy(comp);

  std::string err = stderr_of([&] { EXPECT_EQ(modhub_comp_init(NULL, &arg), FALSE); });
  EXPECT_NE(err.find("requirement failed : (c)"), std::string::npos) << err;
  err = stderr_of([&] { EXPECT_EQ(modhub_comp_get_val(NULL, NULL, NULL, &out), FALSE); });
  EXPECT_NE(err.find("requirement failed : (c)"), std::string::npos) << err;
  err = stderr_of([&] { EXPECT_EQ(modhub_comp_finalize(NULL), FALSE); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(modhub_comp_destroy(NULL), nullptr);
}

}  // namespace
