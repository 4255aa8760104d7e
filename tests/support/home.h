// HOME isolation, for tests of what is read from the home directory (the
// option-default files): GLib reads the home directory once per process,
// so each check runs in a child process of its own (re-executed, so that
// nothing has read HOME before) whose HOME is home/ inside the test's
// temporary directory.
//
//   using Defaults = varrow_test::HomeChild;
//   TEST_F(Defaults, ...) {
//     write_file(home_ + "/.utlrc", ...);
//     EXPECT_EXIT(in_child([] { return report(); }, "expected report"),
//                 ::testing::ExitedWithCode(0), "");
//   }
#ifndef VARROW_TEST_HOME_H
#define VARROW_TEST_HOME_H

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "utl_symbol_table.h"
#include "temp_dir.h"

namespace varrow_test {

class HomeChild : public TempDir {
 protected:
  void SetUp() override {
    TempDir::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    home_ = path("home");
    ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
  }

  // Use as the statement of EXPECT_EXIT(..., ExitedWithCode(0), ""): runs
  // report in the child and ends it with status 0 when its text is expected,
  // else with 1 after printing both.  The child's own temporary directory is
  // removed however the child ends.
  [[noreturn]] void in_child(const std::function<std::string()> &report,
                             const std::string &expected) {
    child_dir_ = dir_;
    atexit(remove_child_dir);
    g_setenv("HOME", home_.c_str(), TRUE);
    const std::string got = report();
    if (got == expected) exit(0);
    fprintf(stderr, "got      : %s\nexpected : %s\n", got.c_str(), expected.c_str());
    exit(1);
  }

  static void remove_child_dir() {
    if (chdir("/") != 0) return;  // leave the directory before removing it
    const std::string cmd = "rm -rf '" + child_dir_ + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", child_dir_.c_str());
  }

  std::string home_;
  static inline std::string child_dir_;
};

// "label=value " for every entry, sorted.
inline std::string entries_text(const Utl_symbol_table *t) {
  std::set<std::string> entries;
  utl_symbol_table_foreach(
      t,
      [](gpointer label, gpointer value, gpointer data) {
        static_cast<std::set<std::string> *>(data)->insert(std::string((const char *)label) +
                                                            "=" + (const char *)value);
      },
      &entries);
  std::string out;
  for (const auto &e : entries) out += e + " ";
  return out;
}

}  // namespace varrow_test

#endif
