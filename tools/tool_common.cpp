/*
 * Shared groundwork for command-line tools: message routing, option parsing, value checks and
 * padded help text. An option's text is first read as a number, and the number then goes to a
 * range check. The reason functions return a text in which empty means the value passes. A failing
 * check passes that reason through refuse_for and tool_refuse to tool_fail, which logs at error
 * level and does not come back, so code after a check may rely on the value. tool_start has to run
 * before any of this, because the way a failure ends the program depends on the logger it
 * installs.
 */
#include "tool_common.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

#include "utl_error.h"
#include "utl_guard.h"
#include "utl_log.h"
#include "utl_misc.h"

void tool_start(void) {
  utl_init_glib();
  // Messages of the default domain, and of any domain without a handler of
  // its own (the models'), all through the utility logger.
  g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
  g_log_set_default_handler(utl_logger, NULL);
  // Structured messages bypass the handlers: keep them off standard output.
  g_log_writer_default_set_use_stderr(TRUE);
}

void tool_fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const Utl_owned_str text(g_strdup_vprintf(format, args));
  va_end(args);
  // The finished text goes in as an argument of "%s", so a percent sign in a file name or option
  // value is printed as it stands and not read as a conversion.
  g_log(NULL, G_LOG_LEVEL_ERROR, "%s", text.get());
  // Not reached with the utility logger installed.
  utl_exit(1);
}

Utl_args *tool_kv_start(int argc, char *argv[], const char *const *required,
                        const char *const *help) {
  tool_start();
  Utl_args *args = utl_opts_init(argc, argv);
  if (utl_check_opts(args, required, NULL, help)) {
    utl_destroy_args(args);
    // Only the low eight bits of an exit status reach the parent process, so -1 is seen as 255.
    utl_exit(-1);
  }
  return args;
}

gint tool_get_opt_int(Utl_args *args, const char *label, gint default_val) {
  // The getter goes first so that a value with no leading number ends there with its own status.
  // The second reading then looks at the whole text: "10km" has passed the getter as 10 and is
  // refused at the "k".
  const gint value = utl_get_opt_int(args, label, default_val);
  tool_whole_number_of(label, utl_get_opt(args, label));
  return value;
}

double tool_get_opt_dbl(Utl_args *args, const char *label, double default_val) {
  const double value = utl_get_opt_dbl(args, label, default_val);
  tool_number_of(label, utl_get_opt(args, label));
  return value;
}

gboolean tool_try_parse_options(const char *summary, const GOptionEntry *entries, int *argc,
                                char ***argv, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  // GLib takes this text as the parameter string, so --help shows it on the usage line after the
  // program name.
  GOptionContext *context = g_option_context_new(summary);
  g_option_context_add_main_entries(context, entries, NULL);
  const gboolean ok = g_option_context_parse(context, argc, argv, error);
  g_option_context_free(context);
  return ok;
}

void tool_parse_options(const char *summary, const GOptionEntry *entries, int *argc, char ***argv) {
  GError *error = NULL;
  if (!tool_try_parse_options(summary, entries, argc, argv, &error))
    tool_fail(TOOL_MSG_PARSE_ERROR, error->message);
}

void tool_handle_version(gboolean asked, const Tool_version *version) {
  if (!asked) return;
  utl_fprint_version_info(stdout, version->name, version->major, version->minor, version->micro);
  if (version->plain_exit) {
    fflush(stdout);
    exit(0);
  }
  utl_exit(0);
}

void tool_handle_debug(gboolean asked, const char *variable) {
  if (asked) g_setenv(variable, "TRUE", TRUE);
}

// Compares only the last path element: "/opt/bin/Flow1D" matches "flow1d". A missing argv0 or name
// matches nothing.
gboolean tool_invoked_as(const char *argv0, const char *name) {
  if (!argv0 || !name) return FALSE;
  const Utl_owned_str base(g_path_get_basename(argv0));
  return g_ascii_strcasecmp(base.get(), name) == 0;
}

void tool_refuse(const char *what, const char *value, const char *reason, ...) {
  va_list args;
  va_start(args, reason);
  const Utl_owned_str why(g_strdup_vprintf(reason, args));
  va_end(args);
  tool_fail("%s: %s: %s", what, value, why.get());
}

std::string tool_number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a format argument to_chars picks the shorter of fixed and scientific notation: 20000
  // stays "20000", while 1e7 becomes "1e+07". It writes no terminating zero, so the string is cut
  // at r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

std::string tool_range_reason(double value, double min, double max) {
  // This test has to come first: a NaN compares false with both bounds and would otherwise pass as
  // in range.
  if (!std::isfinite(value)) return "must be a finite number";
  if (value < min && min == 0.) return "must not be negative";
  if (value < min) return "must be at least " + tool_number_text(min);
  if (value > max) return "must be at most " + tool_number_text(max);
  return "";
}

std::string tool_positive_reason(double value, double max) {
  // Zero is caught here because the range check below accepts its lower bound. NaN and the
  // infinities are left to that check, so that minus infinity is reported as not finite and not as
  // not positive.
  if (std::isfinite(value) && !(value > 0.)) return "must be positive";
  return tool_range_reason(value, 0., max);
}

namespace {

double refuse_for(const char *what, double value, const std::string &reason) {
  if (!reason.empty()) tool_refuse(what, tool_number_text(value).c_str(), "%s", reason.c_str());
  return value;
}

}  // namespace

double tool_check_finite(const char *what, double value) {
  return refuse_for(what, value, std::isfinite(value) ? "" : "must be a finite number");
}

double tool_check_range(const char *what, double value, double min, double max) {
  return refuse_for(what, value, tool_range_reason(value, min, max));
}

double tool_check_positive(const char *what, double value, double max) {
  return refuse_for(what, value, tool_positive_reason(value, max));
}

gint64 tool_check_count(const char *what, gint64 value, gint64 min, gint64 max) {
  // Value and bounds stay 64-bit integers, in the comparisons and in the message, since a double
  // would round counts above 2^53.
  const std::string text = std::to_string(value);
  if (value < min && min == 0) tool_refuse(what, text.c_str(), "must not be negative");
  if (value < min)
    tool_refuse(what, text.c_str(), "must be at least %s", std::to_string(min).c_str());
  if (value > max)
    tool_refuse(what, text.c_str(), "must be at most %s", std::to_string(max).c_str());
  return value;
}

namespace {

// The text without the blanks around it.
std::string stripped(const char *text) {
  // g_strstrip edits its argument in place, hence the copy; the result becomes a std::string
  // before the copy is freed. NULL is treated as empty text, which both number readers refuse.
  const Utl_owned_str copy(g_strdup(text ? text : ""));
  return g_strstrip(copy.get());
}

}  // namespace

double tool_number_of(const char *what, const char *text) {
  const std::string s = stripped(text);
  char *end = NULL;
  const double x = g_ascii_strtod(s.c_str(), &end);
  // The empty text needs its own test, because there the parser stops at the terminating zero just
  // as it does after a complete number. The words "nan" and "inf" do read as numbers here;
  // refusing them is the job of the finite and range checks.
  if (s.empty() || *end != '\0') tool_refuse(what, s.c_str(), "must be a number");
  return x;
}

gint64 tool_whole_number_of(const char *what, const char *text) {
  const std::string s = stripped(text);
  char *end = NULL;
  // The parser sets errno on overflow but does not clear it on success, so an old ERANGE would
  // make a good number fail.
  errno = 0;
  const gint64 x = g_ascii_strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno == ERANGE)
    tool_refuse(what, s.c_str(), "must be a whole number");
  return x;
}

const char *tool_input_path(const char *name) {
  if (name && (g_strcmp0(name, "-") == 0 || g_strcmp0(name, "stdin") == 0)) return "/dev/stdin";
  return name;
}

Tool_help::Tool_help(const std::vector<std::string> &lines, size_t width) { fill(lines, width); }

Tool_help::Tool_help(std::initializer_list<const char *> lines, size_t width) {
  fill(std::vector<std::string>(lines.begin(), lines.end()), width);
}

void Tool_help::fill(const std::vector<std::string> &lines, size_t width) {
  text_.reserve(lines.size());
  for (const std::string &line : lines) {
    text_.push_back(line);
    // The comparison also guards the unsigned subtraction, which would wrap to a huge count for a
    // line longer than width.
    if (line.size() < width) text_.back().append(width - line.size(), ' ');
  }
  // The pointers are taken only once text_ is complete, since a growing vector may move its
  // strings. They point into this object's text_, so it must outlive every use of lines(), and a
  // copied object would still point at the original's text.
  for (const std::string &line : text_) pointers_.push_back(line.c_str());
  pointers_.push_back(NULL);
}

std::vector<std::string> tool_long_help(const char *program, const char *summary,
                                        std::initializer_list<const char *> parameters) {
  std::vector<std::string> lines = {
      "",
      std::string(" ") + program + " [options] [parameters]",
      summary,
      "",
      " Options",
      "  v=yes          : toggle verbose mode. [off]",
      "  help=yes       : display this help message. [off]",
      "",
      " Parameters",
  };
  lines.insert(lines.end(), parameters.begin(), parameters.end());
  lines.emplace_back("");
  return lines;
}
