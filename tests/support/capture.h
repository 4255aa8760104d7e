// Capturing what code prints and logs.
//
//   std::string s = varrow_test::printed([&](FILE *fp) { utl_grid_fprint(fp, g); });
//       what a print(FILE *) function writes, as a string;
//   varrow_test::Capture_log log;  ...  log.text()
//       the non-fatal messages of the default log domain (or of the domain
//       named: Capture_log log("plume")) while `log` lives, one
//       "<level word>: <text>\n" line each (warning, message, other);
//   varrow_test::Capture_input_warnings w;  ...  w.text()
//       the warnings about input that may be intended, one line each;
//   VARROW_EXPECT_ERROR_EXIT(statement, regex)
//       statement, in a child with the utility logger installed, ends
//       through an error-level message (status 1) with matching stderr;
//   varrow_test::Live_stderr err;  ...  err.text()  ...  err.await(pred)
//       standard error sent to a file while `err` lives, readable while a
//       thread still writes to it, with a wait on a condition of the text
//       (never on time).
// gtest's CaptureStderr/GetCapturedStderr stay the way to take standard
// error whole once the code has finished writing.
#ifndef VARROW_TEST_CAPTURE_H
#define VARROW_TEST_CAPTURE_H

#include <glib.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "utl_log.h"

namespace varrow_test {

// What print(FILE *) writes, as a string.
template <typename F>
std::string printed(F print) {
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  print(fp);
  fclose(fp);
  std::string out(buf, len);
  free(buf);
  return out;
}

// Collects the non-fatal messages logged in a domain (the default one
// unless named) while it lives, and restores the previous handling when it
// goes out of scope.
class Capture_log {
 public:
  explicit Capture_log(const char *domain = NULL) : domain_(domain ? domain : "") {
    id_ = g_log_set_handler(domain,
                            (GLogLevelFlags)(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                             G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                             G_LOG_LEVEL_DEBUG),
                            handler, this);
  }
  ~Capture_log() { g_log_remove_handler(domain_.empty() ? NULL : domain_.c_str(), id_); }
  Capture_log(const Capture_log &) = delete;
  Capture_log &operator=(const Capture_log &) = delete;

  const std::string &text() const { return text_; }

 private:
  static void handler(const char *, GLogLevelFlags level, const char *message, gpointer self) {
    const char *word = (level & G_LOG_LEVEL_WARNING)   ? "warning"
                       : (level & G_LOG_LEVEL_MESSAGE) ? "message"
                                                       : "other";
    static_cast<Capture_log *>(self)->text_ += std::string(word) + ": " + message + "\n";
  }

  std::string domain_;
  guint id_;
  std::string text_;
};

// Collects the warnings about input that may be intended
// (UTL_LOG_LEVEL_INPUT_WARNING, default domain), one line each, while it
// lives.
class Capture_input_warnings {
 public:
  Capture_input_warnings() {
    id_ = g_log_set_handler(NULL, UTL_LOG_LEVEL_INPUT_WARNING, handler, this);
  }
  ~Capture_input_warnings() { g_log_remove_handler(NULL, id_); }
  Capture_input_warnings(const Capture_input_warnings &) = delete;
  Capture_input_warnings &operator=(const Capture_input_warnings &) = delete;

  const std::string &text() const { return text_; }

 private:
  static void handler(const char *, GLogLevelFlags, const char *message, gpointer self) {
    static_cast<Capture_input_warnings *>(self)->text_ += std::string(message) + "\n";
  }

  guint id_;
  std::string text_;
};

// Standard error in a temporary file while it lives.
class Live_stderr {
 public:
  Live_stderr() {
    char name[] = "/tmp/varrow-stderr-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    file_ = name;
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~Live_stderr() {
    fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    unlink(file_.c_str());
  }
  Live_stderr(const Live_stderr &) = delete;
  Live_stderr &operator=(const Live_stderr &) = delete;

  // What has been written so far.
  std::string text() const {
    fflush(stderr);
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Waits until done(text()) holds, looking every millisecond; after the
  // deadline the test fails with what was written, and the wait ends, so
  // that a regression costs seconds, not a core until ctest's timeout.
  template <class P>
  bool await(P done, std::chrono::seconds deadline = std::chrono::seconds(30)) const {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done(text())) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "gave up waiting after " << deadline.count()
                      << " s; standard error so far:\n"
                      << text();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  std::string file_;
  int saved_ = -1;
};

}  // namespace varrow_test

// Runs statement in a child process with the utility logger installed for
// every level, of the default domain and of any other (as the programs do),
// so that an error-level message ends the child through utl_exit(1).
#define VARROW_EXPECT_ERROR_EXIT(statement, regex)                                     \
  EXPECT_EXIT(                                                                          \
      {                                                                                 \
        g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);                  \
        g_log_set_default_handler(utl_logger, NULL);                                    \
        statement;                                                                      \
        exit(0);                                                                        \
      },                                                                                \
      ::testing::ExitedWithCode(1), regex)

#endif
