#include "utl_scanner.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "utl_error.h"
#include "utl_file.h"
#include "utl_guard.h"

namespace {

// Whether scanners opened from now on end the program at a syntax error.
std::atomic<bool> syntax_errors_fatal{true};

constexpr const char *record_marker = "---";
constexpr const char *text_buffer_name = "Text Buffer";

constexpr const char *lower = "abcdefghijklmnopqrstuvwxyz";
constexpr const char *upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The Latin-1 letters: every byte from 0xC0 to 0xFF but the multiplication
// and division signs.  They may continue a word, never start one.
const std::string &latin1_letters() {
  static const std::string letters = [] {
    std::string s;
    for (int c = 0xC0; c <= 0xFF; ++c)
      if (c != 0xD7 && c != 0xF7) s.push_back((char)c);
    return s;
  }();
  return letters;
}

std::string base_identifier_first() {
  return std::string(lower) + "^%.+-,_0123456789" + upper;
}

// Character sets of the label and value contexts.
const std::string &label_first() {
  static const std::string s = std::string(lower) + upper + " _0123456789";
  return s;
}
const std::string &label_nth() {
  static const std::string s = label_first() + latin1_letters();
  return s;
}
const std::string &value_first() {
  static const std::string s = std::string(lower) + upper + "_0123456789";
  return s;
}
const std::string &value_nth() {
  static const std::string s = value_first() + latin1_letters();
  return s;
}

// What a scanner of this layer owns beside GLib's record: its input name,
// its text, and the character sets of its base configuration.
struct Scanner_state {
  std::string input_name;
  std::string text;
  // The descriptor this layer opened: GLib sets its own field to -1 once
  // the input reaches its end, so it cannot tell what to close.
  int fd = -1;
  // Whether a syntax error ends the program; otherwise it is kept here and
  // the scanner reads as if its input had ended.
  bool fatal = true;
  std::string last_message;  // GLib's last report, while not fatal
  std::string syntax_error;  // the first syntax error, while not fatal
  GScannerMsgFunc printer = NULL;  // GLib's own report printer
  guint row_line = 0;              // the line of the last data row begun
  char *cset_skip_characters = NULL;
  char *cset_identifier_first = NULL;
  char *cset_identifier_nth = NULL;
  char *cpair_comment_single = NULL;

  ~Scanner_state() {
    g_free(cset_skip_characters);
    g_free(cset_identifier_first);
    g_free(cset_identifier_nth);
    g_free(cpair_comment_single);
  }
};

// GLib's reports of a scanner whose syntax errors are not fatal: kept, not
// printed, in the form GLib prints them.
void keep_message(GScanner *scanner, gchar *message, gboolean is_error) {
  Scanner_state *state = static_cast<Scanner_state *>(scanner->user_data);
  char *text = g_strdup_printf("%s:%u: %s%s", scanner->input_name ? scanner->input_name : "<memory>",
                               scanner->line, is_error ? "error: " : "", message);
  state->last_message = text;
  g_free(text);
}

GScanner *new_scanner(Scanner_state *state) {
  GScannerConfig config;
  memset(&config, 0, sizeof config);
  _utl_scanner_set_config(&config);
  state->cset_skip_characters = config.cset_skip_characters;
  state->cset_identifier_first = config.cset_identifier_first;
  state->cset_identifier_nth = config.cset_identifier_nth;
  state->cpair_comment_single = config.cpair_comment_single;
  GScanner *scanner = g_scanner_new(&config);
  scanner->user_data = state;
  scanner->input_name = state->input_name.c_str();
  state->printer = scanner->msg_handler;
  state->fatal = syntax_errors_fatal.load();
  if (!state->fatal) scanner->msg_handler = keep_message;
  return scanner;
}

// A reading context: changes part of the configuration while it lives and
// restores the base configuration when it ends.  In every context a "#"
// comment that ends a line comes out as a token of its own, so that the
// entry or row it follows ends with it: the text after the comment's end of
// line is never joined onto a value.
class Context {
 public:
  Context(GScanner *scanner, const char *skip, const char *first, const char *nth,
          const char *comment)
      : config_(scanner->config), saved_(*scanner->config) {
    if (skip) config_->cset_skip_characters = const_cast<char *>(skip);
    if (first) config_->cset_identifier_first = const_cast<char *>(first);
    if (nth) config_->cset_identifier_nth = const_cast<char *>(nth);
    if (comment) config_->cpair_comment_single = const_cast<char *>(comment);
    config_->skip_comment_single = FALSE;
  }
  ~Context() { *config_ = saved_; }
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

 private:
  GScannerConfig *config_;
  GScannerConfig saved_;
};

gboolean is_char_token(GTokenType t) { return t > G_TOKEN_EOF && t < G_TOKEN_NONE; }

gboolean is_line_end(GTokenType t) { return t == '\n' || t == '\r'; }

gboolean is_marker(GScanner *scanner, GTokenType t, const GTokenValue &value) {
  if (t != G_TOKEN_SYMBOL) return FALSE;
  gpointer marker = g_scanner_scope_lookup_symbol(scanner, 0, record_marker);
  return marker != NULL && value.v_symbol == marker;
}

gboolean next_is_record_start(GScanner *scanner) {
  const GTokenType t = g_scanner_peek_next_token(scanner);
  return t == '[' || is_marker(scanner, t, scanner->next_value);
}

// Adds the text of the token just taken: a string's text or a character.
gboolean append_token(GString *text, GScanner *scanner, GTokenType t) {
  if (t == G_TOKEN_STRING) {
    g_string_append(text, scanner->value.v_string);
    return TRUE;
  }
  if (is_char_token(t)) {
    g_string_append_c(text, (char)t);
    return TRUE;
  }
  return FALSE;
}

// GLib's report on the token just taken, then the end of the program; or,
// when syntax errors are not fatal, the report kept and the input ended, so
// that every reader stops where it is.
void syntax_error(GScanner *scanner, const char *context) {
  g_scanner_unexp_token(scanner, G_TOKEN_STRING, NULL, NULL, NULL, context, TRUE);
  Scanner_state *state = static_cast<Scanner_state *>(scanner->user_data);
  if (state->fatal) utl_exit(-1);
  if (state->syntax_error.empty()) state->syntax_error = state->last_message;
  scanner->text = scanner->text_end;
  scanner->input_fd = -1;
  scanner->next_token = G_TOKEN_NONE;
}

// A text being scanned, freed on every way out: a syntax error ends the
// program from inside a reader, and under an exit trap (utl_error.h) that
// is an exception.
struct Text_free {
  void operator()(GString *text) const { g_string_free(text, TRUE); }
};
using Text = std::unique_ptr<GString, Text_free>;

char *take_trimmed(GString *text) {
  char *s = g_string_free(text, FALSE);
  return g_strstrip(s);
}

void register_record_marker(GScanner *scanner) {
  if (!g_scanner_scope_lookup_symbol(scanner, 0, record_marker))
    g_scanner_scope_add_symbol(scanner, 0, record_marker, (gpointer)record_marker);
}

// How a data row ended when it gave no text.
enum class Row_end { row, record_end, failed };

char *scan_data_row(GScanner *scanner, Row_end *how) {
  *how = Row_end::record_end;
  if (g_scanner_eof(scanner)) return NULL;
  Context data(scanner, " \t", NULL, NULL, NULL);

  // Empty lines and comment lines.
  for (GTokenType t = g_scanner_peek_next_token(scanner);
       is_line_end(t) || t == G_TOKEN_COMMENT_SINGLE; t = g_scanner_peek_next_token(scanner))
    g_scanner_get_next_token(scanner);
  // The record's rows have ended; the marker stays for the next record.
  if (next_is_record_start(scanner)) return NULL;
  static_cast<Scanner_state *>(scanner->user_data)->row_line = scanner->next_line;

  GString *row = g_string_new(NULL);
  for (;;) {
    const GTokenType t = g_scanner_get_next_token(scanner);
    if (is_line_end(t) || t == G_TOKEN_COMMENT_SINGLE || t == G_TOKEN_EOF) break;
    if (append_token(row, scanner, t)) {
      if (next_is_record_start(scanner)) break;
      continue;
    }
    // A token that cannot stand in a row: the whole row is dropped, its
    // remaining fields with it, so that they never pass for a row of their
    // own.
    g_scanner_unexp_token(scanner, G_TOKEN_STRING, NULL, NULL, NULL, "utl_scan_ascii_data_line",
                          TRUE);
    for (GTokenType r = g_scanner_peek_next_token(scanner);
         r != G_TOKEN_EOF && r != G_TOKEN_ERROR && r != G_TOKEN_COMMENT_SINGLE &&
         !is_line_end(r) && !next_is_record_start(scanner);
         r = g_scanner_peek_next_token(scanner))
      g_scanner_get_next_token(scanner);
    g_string_free(row, TRUE);
    *how = Row_end::failed;
    return NULL;
  }
  *how = Row_end::row;
  return g_string_free(row, FALSE);
}

}  // namespace

void utl_scanner_set_syntax_errors_fatal(gboolean fatal) { syntax_errors_fatal = fatal != FALSE; }

void utl_scanner_set_fatal(GScanner *scanner, gboolean fatal) {
  utl_check_requirement_or_return(scanner, );
  Scanner_state *state = static_cast<Scanner_state *>(scanner->user_data);
  state->fatal = fatal != FALSE;
  scanner->msg_handler = state->fatal ? state->printer : keep_message;
}

guint utl_scanner_row_line(GScanner *scanner) {
  return scanner ? static_cast<const Scanner_state *>(scanner->user_data)->row_line : 0;
}

const char *utl_scanner_syntax_error(GScanner *scanner) {
  if (!scanner) return NULL;
  const Scanner_state *state = static_cast<const Scanner_state *>(scanner->user_data);
  return state->syntax_error.empty() ? NULL : state->syntax_error.c_str();
}

void _utl_scanner_set_config(GScannerConfig *config) {
  if (!config) return;
  const std::string first = base_identifier_first();
  const std::string nth = first + latin1_letters();
  config->cset_skip_characters = g_strdup(" \t\n");
  config->cset_identifier_first = g_strdup(first.c_str());
  config->cset_identifier_nth = g_strdup(nth.c_str());
  config->cpair_comment_single = g_strdup("#\n");

  config->skip_comment_multi = TRUE;
  config->skip_comment_single = TRUE;
  config->scan_comment_multi = TRUE;
  config->scan_identifier = TRUE;
  config->scan_identifier_1char = TRUE;
  config->scan_identifier_NULL = TRUE;
  config->scan_symbols = TRUE;
  config->scan_binary = FALSE;
  config->scan_octal = FALSE;
  config->scan_float = FALSE;
  config->scan_hex = FALSE;
  config->scan_hex_dollar = FALSE;
  config->scan_string_sq = TRUE;
  config->scan_string_dq = TRUE;
  config->numbers_2_int = TRUE;
  config->int_2_float = TRUE;
  config->identifier_2_string = TRUE;
  config->char_2_token = TRUE;
  config->symbol_2_token = FALSE;
  config->scope_0_fallback = TRUE;
}

GScanner *utl_open_scanner(const char *filename, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(filename, NULL);

  const int fd = open(filename, O_RDONLY);
  if (fd < 0) {
    utl_set_file_error_from_errno(error, filename, errno);
    return NULL;
  }
  // A directory opens, but its reads fail, which the scanner would take for
  // an empty file.
  struct stat st;
  const int errnum = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (errnum) {
    close(fd);
    utl_set_file_error_from_errno(error, filename, errnum);
    return NULL;
  }

  Scanner_state *state = new Scanner_state;
  state->input_name = filename;
  state->fd = fd;
  GScanner *scanner = new_scanner(state);
  g_scanner_input_file(scanner, fd);
  return scanner;
}

GScanner *utl_open_scanner_text(const char *buffer, gint length, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(buffer, NULL);
  if (length < 1) return NULL;

  Scanner_state *state = new Scanner_state;
  state->input_name = text_buffer_name;
  state->text.assign(buffer, (size_t)length);
  GScanner *scanner = new_scanner(state);
  g_scanner_input_text(scanner, state->text.data(), (guint)length);
  return scanner;
}

void utl_close_scanner(GScanner *scanner) {
  if (!scanner) return;
  Scanner_state *state = static_cast<Scanner_state *>(scanner->user_data);
  if (state->fd >= 0) close(state->fd);
  g_scanner_destroy(scanner);
  delete state;
}

char *utl_seek_record_start(GScanner *scanner) {
  utl_check_requirement_or_return(scanner, NULL);

  // Everything before the record's opening marker is thrown away.
  GTokenType t;
  do {
    t = g_scanner_get_next_token(scanner);
  } while (t != G_TOKEN_EOF && t != '[' && !is_marker(scanner, t, scanner->value));
  if (t == G_TOKEN_EOF) return NULL;

  // The name runs to the closing marker, which need not match the opening
  // one.  Blanks and newlines are skipped characters, so an unquoted name
  // loses its blanks.
  Text name(g_string_new(NULL));
  for (;;) {
    t = g_scanner_get_next_token(scanner);
    if (t == ']' || t == G_TOKEN_EOF || is_marker(scanner, t, scanner->value)) break;
    if (append_token(name.get(), scanner, t)) continue;
    if (t == G_TOKEN_SYMBOL) continue;
    syntax_error(scanner, "get_next_record");
  }
  utl_scanner_eol(scanner);
  return g_string_free(name.release(), FALSE);
}

char *utl_scan_next_record(GScanner *scanner, Utl_symbol_table *table) {
  utl_check_requirement_or_return(scanner, NULL);
  register_record_marker(scanner);

  Utl_owned_str name(utl_seek_record_start(scanner));
  if (!name) return NULL;

  for (;;) {
    const GTokenType t = g_scanner_peek_next_token(scanner);
    if (t == G_TOKEN_STRING) {
      Utl_owned_str label(utl_scan_label(scanner));
      Utl_owned_str value(utl_scan_entry(scanner));
      if (table) utl_symbol_table_insert(table, label.get(), value.get());
      if (g_scanner_eof(scanner)) return name.release();
    } else if (t == G_TOKEN_EOF || next_is_record_start(scanner)) {
      return name.release();
    } else if (!utl_scanner_eol(scanner)) {
      // A line must start with a label unless it is empty, a comment or a
      // record start.
      g_scanner_get_next_token(scanner);
      syntax_error(scanner, "utl_scan_next_record");
    }
  }
}

char *utl_scan_label(GScanner *scanner) {
  utl_check_requirement_or_return(scanner, NULL);
  Text label(g_string_new(NULL));
  {
    // The blank is an identifier character here, so a label keeps its
    // inner blanks; "(" to ")" is a comment, the way units are written.  The
    // label's first word may already have been taken in the base
    // configuration by the record reader's look ahead.
    Context in_label(scanner, NULL, label_first().c_str(), label_nth().c_str(), "()");
    for (;;) {
      GTokenType t = g_scanner_peek_next_token(scanner);
      if (t == ':' || t == G_TOKEN_EOF) break;
      t = g_scanner_get_next_token(scanner);
      if (t == G_TOKEN_COMMENT_SINGLE) {
        // A unit never spans lines: an unclosed parenthesis would swallow
        // the following entries up to the next ")".
        if (strchr(scanner->value.v_comment, '\n')) syntax_error(scanner, "get_label");
        continue;
      }
      if (!append_token(label.get(), scanner, t)) syntax_error(scanner, "get_label");
    }
    const GTokenType t = g_scanner_get_next_token(scanner);
    if (t == G_TOKEN_EOF)
      g_scanner_unexp_token(scanner, (GTokenType)':', NULL, NULL, NULL, "get_label", TRUE);
  }
  return take_trimmed(label.release());
}

char *utl_scan_entry(GScanner *scanner) {
  utl_check_requirement_or_return(scanner, NULL);
  Text value(g_string_new(NULL));
  {
    // Blanks and tabs are skipped and the newline is a token that ends the
    // entry; so does a "#" comment, which includes the newline.
    Context in_value(scanner, " \t", value_first().c_str(), value_nth().c_str(), NULL);
    for (;;) {
      GTokenType t = g_scanner_peek_next_token(scanner);
      if (t == '\n') {
        g_scanner_get_next_token(scanner);
        break;
      }
      if (t == G_TOKEN_EOF) break;
      t = g_scanner_get_next_token(scanner);
      if (t == G_TOKEN_COMMENT_SINGLE) break;
      if (!append_token(value.get(), scanner, t)) syntax_error(scanner, "get_entry");
    }
  }
  return take_trimmed(value.release());
}

char *utl_scan_ascii_data_line(GScanner *scanner) {
  utl_check_requirement_or_return(scanner, NULL);
  Row_end how;
  return scan_data_row(scanner, &how);
}

double *utl_scan_ascii_data_line_dbl(GScanner *scanner, const char *delimiters, gint *count) {
  if (count) *count = 0;
  if (!scanner) return NULL;
  utl_check_requirement_or_return(delimiters && *delimiters, NULL);

  Row_end how;
  char *row = scan_data_row(scanner, &how);
  if (!row) {
    if (how == Row_end::failed)
      g_log(NULL, G_LOG_LEVEL_WARNING, "Trouble reading data at line %d (%s)", (int)scanner->line,
            scanner->input_name ? scanner->input_name : "unknown");
    return NULL;
  }
  char **fields = g_strsplit(row, delimiters, -1);
  g_free(row);
  const guint n = g_strv_length(fields);
  double *x = NULL;
  if (n > 0) {
    x = g_new(double, n);
    for (guint i = 0; i < n; ++i) x[i] = g_ascii_strtod(fields[i], NULL);
  }
  g_strfreev(fields);
  if (count) *count = (gint)n;
  return x;
}

gboolean utl_scanner_eor(GScanner *scanner) {
  utl_check_requirement_or_return(scanner, FALSE);
  return next_is_record_start(scanner);
}

gboolean utl_scanner_eol(GScanner *scanner) {
  utl_check_requirement_or_return(scanner, FALSE);
  gboolean took = FALSE;
  while (is_line_end(g_scanner_peek_next_token(scanner))) {
    g_scanner_get_next_token(scanner);
    took = TRUE;
  }
  return took;
}
