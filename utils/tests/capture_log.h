// Collects the non-fatal messages logged in a domain (the default one
// unless named) while it lives, one "<level word>: <text>\n" line each, and
// restores the previous handling when it goes out of scope.
#ifndef CAPTURE_LOG_H
#define CAPTURE_LOG_H

#include <glib.h>

#include <string>

namespace varrow_test {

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

// Runs f in a child process with the utility logger installed for every
// level, of the default domain and of any other (as the programs do), so
// that an error-level message ends the child through utl_exit(1).
#define VARROW_EXPECT_ERROR_EXIT(statement, regex)                                     \
  EXPECT_EXIT(                                                                          \
      {                                                                                 \
        g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);                  \
        g_log_set_default_handler(utl_logger, NULL);                                    \
        statement;                                                                      \
        exit(0);                                                                        \
      },                                                                                \
      ::testing::ExitedWithCode(1), regex)

}  // namespace varrow_test

#endif
