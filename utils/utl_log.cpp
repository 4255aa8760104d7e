/*
 * Keeps named logs in a table created on first use, each with a stack whose last stream receives
 * the output, and renders GLib messages filtered by one process-wide level mask. The two halves
 * share no state. A GLib message runs from utl_logger to utl_log_write, which filters it, picks
 * the streams and hands it to utl_log_print. A fatal message is printed before utl_exit is called.
 */
#include "utl_log.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "utl_error.h"

guint utl_ignore_log_level = 0;

namespace {

// One registered log: its stack of streams.  The first stream is the log's
// own; `owned` says whether the registry opened it (and so may close it),
// `users` how many opens of it have not been closed yet.
struct Log_stack {
  // Not empty once registered, since utl_reset_log keeps the first stream, so back() needs no
  // test. An entry may be NULL, which drops the output.
  std::vector<FILE *> streams;
  bool owned = false;
  int users = 0;
};

GHashTable *_log_files_ = NULL;
long _log_file_code_ = 0;

// Runs when the table drops an entry. It frees the bookkeeping and closes no stream, so
// utl_close_log must call fclose before the removal.
void destroy_stack(gpointer p) { delete static_cast<Log_stack *>(p); }

void add_builtin(const char *name, FILE *fp) {
  auto *stack = new Log_stack;
  stack->streams.push_back(fp);
  g_hash_table_insert(_log_files_, g_strdup(name), stack);
}

void ensure_registry() {
  if (_log_files_) return;
  _log_files_ = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, destroy_stack);
  // Drawn once per table, so the log files of one process carry the same code in their headers.
  _log_file_code_ = random();
  add_builtin("/dev/null", NULL);
  add_builtin("stdout", stdout);
  add_builtin("stderr", stderr);
}

Log_stack *lookup(const char *name) {
  if (!_log_files_ || !name) return NULL;
  return static_cast<Log_stack *>(g_hash_table_lookup(_log_files_, name));
}

// "<name>.log", trimmed, blanks made "_".
std::string log_file_name(const char *name) {
  // " run 1 " becomes "run_1.log". The table itself is keyed by the untrimmed name.
  char *copy = g_strstrip(g_strdup(name));
  std::string file(copy);
  g_free(copy);
  for (char &c : file)
    if (c == ' ') c = '_';
  return file + ".log";
}

}  // namespace

FILE *utl_open_log(const char *name) {
  ensure_registry();
  if (!name) return NULL;
  if (Log_stack *stack = lookup(name)) {
    // Built-in names are not counted, because closing them ignores `users`.
    if (stack->owned) ++stack->users;
    return stack->streams.back();
  }

  // Mode "w" empties a file left by an earlier run. A failure returns before anything is
  // registered, so a later open tries again.
  FILE *fp = fopen(log_file_name(name).c_str(), "w");
  if (!fp) return NULL;
  time_t now = time(NULL);
  fprintf(fp, "# Creation data : %s", ctime(&now));
  fprintf(fp, "# Log code      : %ld\n", _log_file_code_);
  fflush(fp);

  auto *stack = new Log_stack;
  stack->streams.push_back(fp);
  stack->owned = true;
  stack->users = 1;
  g_hash_table_insert(_log_files_, g_strdup(name), stack);
  return fp;
}

FILE *utl_open_log_file(const char *name) {
  FILE *fp = utl_open_log(name);
  if (!fp) {
    fprintf(stderr, "Could not open log file, %s\n", name ? name : "(null)");
    utl_exit(1);
  }
  return fp;
}

void utl_print_log(const char *name, const char *format, ...) {
  // While there is no table, the name is opened as a log first, so a very first print can create
  // its file. Once the table exists, an unregistered name prints nothing.
  if (!_log_files_) utl_open_log(name);
  Log_stack *stack = lookup(name);
  if (!stack || !format) return;
  FILE *fp = stack->streams.back();
  if (!fp) return;

  va_list args;
  va_start(args, format);
  char *text = g_strdup_vprintf(format, args);
  va_end(args);
  // The name is printed as text, never read as a format.
  char *line = g_strchomp(g_strconcat(name, " : ", text, NULL));
  fprintf(fp, "%s\n", line);
  fflush(fp);
  g_free(line);
  g_free(text);
}

void utl_close_log(const char *name) {
  Log_stack *stack = lookup(name);
  if (!stack) return;
  // A log file stays open while another user holds it.
  if (stack->owned && --stack->users > 0) return;
  // Only the stream the log opened itself is closed: a redirected stream
  // on top belongs to another log, and the built-in streams to the process.
  if (stack->owned && stack->streams.front()) fclose(stack->streams.front());
  g_hash_table_remove(_log_files_, name);
}

void utl_redirect_log(const char *from, const char *to) {
  if (!_log_files_) utl_open_log(from);
  Log_stack *src = lookup(from);
  Log_stack *dest = lookup(to);
  // Copies the stream `from` uses now; later redirections of `from` do not reach `to`. Redirecting
  // from "/dev/null" pushes NULL and so silences `to`.
  if (src && dest) dest->streams.push_back(src->streams.back());
}

void utl_reset_log(const char *name) {
  Log_stack *stack = lookup(name);
  if (stack && stack->streams.size() >= 2) stack->streams.pop_back();
}

void utl_set_ignore_log_level(guint levels) { utl_ignore_log_level |= levels; }

void utl_set_verbosity_level(int verbosity) {
  // GLib level bits run from error (4) to debug (128), and each step up releases the next less
  // severe one. Since bits are only added, a call with 5 after one with 2 gives 0xF0 | 0x80 =
  // 0xF0, and the verbosity stays 2.
  static const unsigned masks[] = {0xFC, 0xF8, 0xF0, 0xE0, 0xC0, 0x80, 0};
  if (verbosity < 0) verbosity = 0;
  if (verbosity > 6) verbosity = 6;
  utl_set_ignore_log_level(masks[verbosity]);
}

int utl_get_verbosity_level(void) {
  const unsigned m = utl_ignore_log_level;
  // The most severe ignored level decides: mask 0xF0 lacks 4 and 8 but holds 16, so the result is
  // 2.
  if (m & G_LOG_LEVEL_ERROR) return 0;
  if (m & G_LOG_LEVEL_CRITICAL) return 1;
  if (m & G_LOG_LEVEL_WARNING) return 2;
  if (m & G_LOG_LEVEL_MESSAGE) return 3;
  if (m & G_LOG_LEVEL_INFO) return 4;
  if (m & G_LOG_LEVEL_DEBUG) return 5;
  return 6;
}

guint utl_log_level_bits(const GLogLevelFlags *level) {
  static_assert(sizeof(GLogLevelFlags) == sizeof(guint), "a level is a 32-bit mask");
  guint bits = 0;
  if (level) memcpy(&bits, level, sizeof bits);
  return bits;
}

void utl_logger(const char *log_domain, GLogLevelFlags level, const char *message,
                gpointer streams) {
  utl_log_write(log_domain, utl_log_level_bits(&level), message, streams);
}

void utl_log_print(const char *log_domain, guint level, const char *message, FILE **streams) {
  const char *text = message ? message : "(NULL) message";
  const char *word = NULL;
  if (level & (G_LOG_LEVEL_ERROR | UTL_LOG_LEVEL_FAILURE))
    word = "Error";
  else if (level & (G_LOG_LEVEL_WARNING | UTL_LOG_LEVEL_INPUT_WARNING))
    word = "Warning";
  for (FILE **fp = streams; fp && *fp; ++fp) {
    if (word) fprintf(*fp, "%s: ", word);
    if (log_domain) fprintf(*fp, "%s: ", log_domain);
    fprintf(*fp, "%s\n", text);
    fflush(*fp);
  }
}

void utl_log_write(const char *log_domain, guint level, const char *message, gpointer streams) {
  const bool fatal = (level & G_LOG_FLAG_FATAL) != 0;
  const bool failure = (level & UTL_LOG_LEVEL_FAILURE) != 0;
  // One ignored bit is enough to drop a message. The verbosity masks stop at 128, so input
  // warnings (256) pass them without an exemption here.
  if ((level & utl_ignore_log_level) && !fatal && !failure) return;

  FILE *only_stderr[] = {stderr, NULL};
  // Debug messages go to standard error even when the installer gave streams.
  FILE **out = (streams && !(level & G_LOG_LEVEL_DEBUG)) ? static_cast<FILE **>(streams)
                                                         : only_stderr;
  utl_log_print(log_domain, level, message, out);
  if (fatal) utl_exit(1);
}
