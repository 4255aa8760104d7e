// Checks that run in a child process, for behaviour that changes
// process-wide state (the verbosity, the current directory, standard input,
// the 2-D/3-D mode).  The child collects its mismatches on standard error
// and ends with status 0 only when there were none, so that the parent's
// EXPECT_EXIT shows them when it fails.
#ifndef CHILD_CHECKS_H
#define CHILD_CHECKS_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <sstream>
#include <string>

namespace varrow_test {

class Child_checks {
 public:
  template <typename A, typename B>
  void eq(const A &actual, const B &expected, const char *what) {
    if (actual == expected) return;
    std::ostringstream s;
    s << what << ": got [" << actual << "], expected [" << expected << "]";
    fail(s.str());
  }
  void is_true(bool cond, const char *what) {
    if (!cond) fail(std::string(what) + ": false");
  }
  void fail(const std::string &text) {
    fprintf(stderr, "MISMATCH %s\n", text.c_str());
    ok_ = false;
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

// The child runs body and ends with status 0 when every check held.
inline void run_child(const std::function<void(Child_checks &)> &body) {
  Child_checks c;
  body(c);
  fflush(stdout);
  fflush(stderr);
  _exit(c.ok() ? 0 : 1);
}

}  // namespace varrow_test

// Variadic, so that the lambda may hold commas outside parentheses.
#define EXPECT_CHILD_CHECKS(...)                                                      \
  EXPECT_EXIT(varrow_test::run_child(__VA_ARGS__), ::testing::ExitedWithCode(0), "")

#endif
