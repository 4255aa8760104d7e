// Running a check in a child process, for behaviour that changes
// process-wide state (log handlers, signal handlers, the 2-D/3-D mode, the
// environment sediment, the current directory, HOME) or that ends the
// process.
//
//   varrow_test::in_child([&] { ...EXPECT_EQ / ASSERT_TRUE as anywhere... });
//   varrow_test::in_child([&] { ... }, "^expected standard error$");
//
// The body runs in a death-test child; the parent expects it to end with
// status 0 and its standard error to match the regular expression (any
// text for ""). Every EXPECT and ASSERT inside the body counts: a failed
// one is printed on the child's standard error (where the parent shows it)
// and the child ends with status 1.  A body that must end the process some
// other way is an EXPECT_EXIT of its own.
#ifndef VARROW_TEST_CHILD_H
#define VARROW_TEST_CHILD_H

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

namespace varrow_test {

// What the child runs: the body with its assertions collected (a death
// test's child forwards no test events, so its failures would go unseen),
// then every failure printed on standard error and the status.
template <class F>
[[noreturn]] void run_in_child(F &body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter collect(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  fflush(stdout);
  bool failed = false;
  for (int k = 0; k < results.size(); ++k) {
    const ::testing::TestPartResult &r = results.GetTestPartResult(k);
    if (!r.failed()) continue;
    failed = true;
    fprintf(stderr, "%s:%d: Failure\n%s\n", r.file_name() ? r.file_name() : "?",
            r.line_number(), r.message());
  }
  fflush(stderr);
  exit(failed ? 1 : 0);
}

template <class F>
void in_child(F body, const char *stderr_regex = "") {
  EXPECT_EXIT(run_in_child(body), ::testing::ExitedWithCode(0), stderr_regex);
}

}  // namespace varrow_test

#endif
