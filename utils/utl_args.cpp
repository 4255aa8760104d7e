/*
 * Turns a command line into two string tables, the given arguments and their defaults, and reads
 * typed options from them. utl_opts_init fills the arguments from argv and the defaults from
 * option files; the getters look in the arguments first, then in the defaults, and record their
 * own default when the label has none. That recording is why getters take a non-const set, and why
 * a full listing is best printed after they have run. An integer, number or key that can't be read
 * ends the program, while failed preconditions return a fallback.
 */
#include "utl_args.h"

#include <errno.h>
#include <float.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <system_error>

#include "utl_error.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_str.h"

namespace {

constexpr const char *defaults_file_name = ".utlrc";
// Used both to build the labels of words without "=" and to recognise them in the checks, so the
// two stay in step.
constexpr const char *positional_prefix = "arg";

// Tools use the largest float as the default of an option that has no value.
constexpr double no_value_marker = (double)FLT_MAX;

using Gstr = Utl_owned_str;

// Compares just the prefix, ignoring case, so "arg0" and "ARG12" match, and so does a longer name
// such as "argument".
gboolean is_positional(const char *label) {
  return g_ascii_strncasecmp(label, positional_prefix, strlen(positional_prefix)) == 0;
}

// The entries of the program's record in one option-default file, added to
// table; a file that cannot be read or has no such record adds nothing.
void add_defaults_of(const char *dir, const char *program, Utl_symbol_table *table) {
  if (!dir) return;
  Gstr file(g_build_filename(dir, defaults_file_name, NULL));
  if (!utl_is_readable_file(file.get())) return;
  GError *error = NULL;
  utl_key_file_scan_for(file.get(), program, table, &error);
  g_clear_error(&error);
}

[[noreturn]] void bad_value(const char *label, const char *value) {
  fprintf(stderr, "error : bad value (%s) for opt %s.\n", value, label);
  utl_exit(-1);
}

// The leading base-10 integer of value, as "%d" reads it; a value that does
// not begin with one, or whose integer lies outside gint, ends the program.
gint read_int(const char *label, const char *value) {
  const char *s = value;
  while (g_ascii_isspace(*s)) ++s;
  char *end = NULL;
  // The conversion sets errno on overflow but does not reset it on success, so an old ERANGE would
  // otherwise reject a good value.
  errno = 0;
  const gint64 x = g_ascii_strtoll(s, &end, 10);
  // "12.7" gives 12 and "abc" stops at its start, which is an error. 2147483648 fits the 64-bit
  // result but exceeds G_MAXINT, so the range test is what refuses it.
  if (end == s || errno == ERANGE || x < G_MININT || x > G_MAXINT) bad_value(label, value);
  return (gint)x;
}

// The leading number of value, as "%lf" reads it but in the C locale
// whatever the process's locale; a value that does not begin with a number
// ends the program.
double read_dbl(const char *label, const char *value) {
  char *end = NULL;
  const double x = g_ascii_strtod(value, &end);
  if (end == value) bad_value(label, value);
  return x;
}

// The shortest text that reads back to exactly x.
std::string dbl_to_text(double x) {
  // The shortest form of a double takes at most 24 characters, so the buffer can't run out.
  // to_chars writes no terminating zero, hence the string built from the end pointer.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The value of a label for a getter, the argument else the default, or NULL;
// the getter's own default is then recorded when the label has none yet.
// The value found stays valid: a recorded default is new to its table.
const char *value_recording(Utl_args *args, const char *label, const char *default_text) {
  // Looked up before the default is recorded: a first call without an entry yields NULL and the
  // getter returns its typed default. A later call finds the recorded text and parses that.
  const char *value = utl_get_opt(args, label);
  if (default_text && !utl_symbol_table_has_label(&args->defaults, label))
    utl_symbol_table_insert(&args->defaults, label, default_text);
  return value;
}

struct Widths {
  int label = 0;
  int value = 0;
};

// Runs over the whole table before any line is printed, since the first line already needs the
// final column widths.
void widen(gpointer label, gpointer value, gpointer data) {
  Widths *w = (Widths *)data;
  w->label = std::max(w->label, (int)strlen((const char *)label));
  w->value = std::max(w->value, (int)strlen((const char *)value));
}

struct Line_context {
  Widths widths;
  const Utl_symbol_table *over;
};

void print_line(gpointer label, gpointer value, gpointer data) {
  const Line_context *c = (const Line_context *)data;
  // A value in over replaces the table's own for display. The widths were measured on the table
  // alone, but they only pad, so a longer value is still printed in full.
  const char *shown = c->over ? utl_symbol_table_lookup(c->over, (const char *)label) : NULL;
  if (!shown) shown = (const char *)value;
  // Parses the text back to recognise the marker; this works because recorded doubles are written
  // so that they read back exactly.
  if (*shown == '\0' || g_strtod(shown, NULL) == no_value_marker) shown = "<no value>";
  fprintf(stderr, "%-*s : %-*s\n", c->widths.label, (const char *)label, c->widths.value, shown);
}

struct Check_context {
  const char *const *possible;
  gint errors;
};

void check_possible(gpointer label, gpointer, gpointer data) {
  Check_context *c = (Check_context *)data;
  const char *l = (const char *)label;
  // Positional words carry generated labels that a caller's list of possible names would not hold.
  if (is_positional(l)) return;
  for (const char *const *p = c->possible; *p; ++p)
    if (g_ascii_strcasecmp(l, *p) == 0) return;
  fprintf(stderr, "error : arg %s is not a valid argument\n", l);
  ++c->errors;
}

void check_has_value(gpointer label, gpointer value, gpointer data) {
  const char *l = (const char *)label;
  // "x=" is stored with an empty value and reported here; an empty positional word is accepted.
  if (is_positional(l) || *(const char *)value != '\0') return;
  fprintf(stderr, "error : no value given for arg %s\n", l);
  ++*(gint *)data;
}

}  // namespace

// ---- Argument sets ----

Utl_args *utl_opts_init(int argc, char *argv[]) {
  Utl_args *args = utl_create_args();
  gint n_positional = 0;
  // Starts after the program name and also stops at a NULL entry, whatever argc says.
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    const char *word = argv[i];
    if (!strchr(word, '=')) {
      // Numbers only the words without "=": for "prog in.txt x=1 out.txt", arg0 is in.txt and arg1
      // is out.txt.
      Gstr label(g_strdup_printf("%s%d", positional_prefix, n_positional++));
      utl_symbol_table_insert(&args->args, label.get(), word);
      continue;
    }
    // Only the text between the first and the second "=" is the value.
    char **pieces = g_strsplit(word, "=", 3);
    // The word contains "=", so there are at least two pieces: "a = b=c" stores "b" under "a". The
    // table copies both texts, so the pieces can be freed right after.
    utl_symbol_table_insert(&args->args, g_strstrip(pieces[0]), g_strstrip(pieces[1]));
    g_strfreev(pieces);
  }

  if (argc > 0 && argv && argv[0]) {
    // Option files are searched by the bare program name, so the directory it was started from
    // doesn't matter.
    Gstr program(g_path_get_basename(argv[0]));
    Utl_symbol_table *defaults = utl_get_opt_defaults(program.get());
    utl_symbol_table_copy(&args->defaults, defaults);
    utl_symbol_table_destroy(defaults);
  }
  return args;
}

Utl_symbol_table *utl_get_opt_defaults(const char *program) {
  Utl_symbol_table *defaults = utl_symbol_table_new();
  // Returns the empty table, not NULL, so a caller can copy and destroy the result without a
  // check.
  utl_check_requirement_or_return(program != NULL, defaults);
  // The home directory is read before the working directory, into the same table, so the working
  // directory's entries are the last to arrive.
  add_defaults_of(g_get_home_dir(), program, defaults);
  Gstr cwd(g_get_current_dir());
  add_defaults_of(cwd.get(), program, defaults);
  return defaults;
}

Utl_args *utl_create_args(void) { return new Utl_args; }

// Accepts NULL, and returns NULL so that a caller can clear its pointer in the same statement.
Utl_args *utl_destroy_args(Utl_args *args) {
  delete args;
  return NULL;
}

// Looks at the given arguments only; utl_get_opt also falls back on the defaults.
const char *utl_args_lookup(const Utl_args *args, const char *label) {
  utl_check_requirement_or_return(args != NULL, NULL);
  return utl_symbol_table_lookup(&args->args, label);
}

Utl_args *utl_args_insert(Utl_args *args, const char *label, const char *value) {
  utl_check_requirement_or_return(args != NULL, args);
  utl_symbol_table_insert(&args->args, label, value);
  return args;
}

Utl_args *utl_args_insert_default(Utl_args *args, const char *label, const char *value) {
  utl_check_requirement_or_return(args != NULL, args);
  utl_symbol_table_insert(&args->defaults, label, value);
  return args;
}

// ---- Getters ----

const char *utl_get_opt(const Utl_args *args, const char *label) {
  utl_check_requirement_or_return(args != NULL, NULL);
  const char *value = utl_symbol_table_lookup(&args->args, label);
  // Only a missing label falls through to the defaults. An argument given as "x=" has an empty,
  // non-NULL value and hides the default.
  return value ? value : utl_symbol_table_lookup(&args->defaults, label);
}

const char *utl_get_opt_default(const Utl_args *args, const char *label) {
  utl_check_requirement_or_return(args != NULL, NULL);
  return utl_symbol_table_lookup(&args->defaults, label);
}

// Counts from 0 and excludes the program name, matching the labels made by utl_opts_init.
const char *utl_get_arg_n(const Utl_args *args, gint n) {
  Gstr label(g_strdup_printf("%s%d", positional_prefix, n));
  return utl_get_opt(args, label.get());
}

gboolean utl_get_opt_bool(Utl_args *args, const char *label, gboolean default_val) {
  utl_check_requirement_or_return(args != NULL, default_val);
  utl_check_requirement_or_return(label != NULL, default_val);
  const char *value = value_recording(args, label, default_val ? "yes" : "no");
  return value ? utl_str_to_boolean(value, NULL) : default_val;
}

gint utl_get_opt_int(Utl_args *args, const char *label, gint default_val) {
  utl_check_requirement_or_return(args != NULL, default_val);
  utl_check_requirement_or_return(label != NULL, default_val);
  Gstr text(g_strdup_printf("%d", default_val));
  const char *value = value_recording(args, label, text.get());
  return value ? read_int(label, value) : default_val;
}

double utl_get_opt_dbl(Utl_args *args, const char *label, double default_val) {
  utl_check_requirement_or_return(args != NULL, default_val);
  utl_check_requirement_or_return(label != NULL, default_val);
  // The temporary string lives until the call ends, which is enough because the table keeps a
  // copy.
  const char *value = value_recording(args, label, dbl_to_text(default_val).c_str());
  return value ? read_dbl(label, value) : default_val;
}

char *utl_get_opt_str(Utl_args *args, const char *label, const char *default_val) {
  utl_check_requirement_or_return(args != NULL, g_strdup(default_val));
  utl_check_requirement_or_return(label != NULL, g_strdup(default_val));
  const char *value = value_recording(args, label, default_val);
  // The result is a fresh copy that the caller frees; it is NULL when neither a value nor a
  // default exists.
  return g_strdup(value ? value : default_val);
}

gint utl_get_opt_key(Utl_args *args, const char *label, gint default_index,
                     const char *const *keys) {
  utl_check_requirement_or_return(args != NULL, default_index);
  utl_check_requirement_or_return(label != NULL, default_index);
  utl_check_requirement_or_return(keys != NULL, default_index);
  const gint n_keys = (gint)g_strv_length((char **)keys);
  // An index outside the keys, such as -1 for "none chosen", has no text to record; it is still
  // returned unchanged when no value is found.
  const char *default_key =
      default_index >= 0 && default_index < n_keys ? keys[default_index] : NULL;
  const char *value = value_recording(args, label, default_key);
  return value ? _utl_opt_key_index(label, value, keys) : default_index;
}

// ---- Checks and printing ----

gboolean utl_check_opts(Utl_args *args, const char *const *required, const char *const *possible,
                        const char *const *help) {
  utl_check_requirement_or_return(args != NULL, TRUE);
  gint errors = 0;

  for (const char *const *r = required; r && *r; ++r) {
    // Searches the arguments alone, so a required option that is set only in a defaults file still
    // counts as not given.
    if (utl_symbol_table_has_label(&args->args, *r)) continue;
    fprintf(stderr, "error : required arg %s not given\n", *r);
    ++errors;
  }

  if (possible) {
    Check_context c = {possible, 0};
    utl_symbol_table_foreach(&args->args, check_possible, &c);
    errors += c.errors;
  }

  utl_symbol_table_foreach(&args->args, check_has_value, &errors);

  // Asked through the normal getter, so help can also come from a defaults file, and the call
  // records "no" as its default.
  const gboolean help_asked = utl_get_opt_bool(args, "help", FALSE);
  if (errors == 0 && !help_asked) return FALSE;
  for (const char *const *h = help; h && *h; ++h) fprintf(stderr, "%s\n", *h);
  // TRUE tells the caller to stop, either after errors or because help was asked for; the help
  // text is printed in both cases.
  return TRUE;
}

void utl_print_opt(const Utl_args *args, const char *label) {
  utl_check_requirement_or_return(args != NULL, );
  utl_check_requirement_or_return(label != NULL, );
  const char *value = utl_get_opt(args, label);
  const char *default_val = utl_get_opt_default(args, label);
  // The value in force comes first and the default in brackets: an argument n=5 over a default of
  // 3 prints "n = 5 [3]".
  fprintf(stderr, "%s = %s", label, value ? value : "");
  fprintf(stderr, " [%s]\n", default_val ? default_val : "");
}

void utl_print_all_opts(const Utl_args *args, const char *program, FILE *stream) {
  utl_check_requirement_or_return(args != NULL, );
  if (stream) fprintf(stream, "--- %s ---\n", program ? program : "");
  // Goes through the defaults and shows an argument's value where one was given, so an argument
  // without any default is not listed.
  _utl_print_opt_lines(&args->defaults, &args->args);
}

// ---- Shared with the option contexts ----

gint _utl_opt_key_index(const char *label, const char *value, const char *const *keys) {
  for (gint i = 0; keys && keys[i]; ++i)
    if (g_ascii_strcasecmp(keys[i], value) == 0) return i;

  fprintf(stderr, "error : unknown key (%s) for opt %s.\n", value, label);
  fprintf(stderr, "error : possible keys are: ");
  const gint n_keys = keys ? (gint)g_strv_length((char **)keys) : 0;
  // Joins all but the last key with commas, so a, b and c print as "a, b, or c", while a single
  // key prints as "or a".
  for (gint i = 0; i + 1 < n_keys; ++i) fprintf(stderr, "%s, ", keys[i]);
  if (n_keys > 0) fprintf(stderr, "or %s\n", keys[n_keys - 1]);
  else fprintf(stderr, "\n");
  // Nothing is returned after this point, so the function relies on utl_exit not coming back.
  utl_exit(-1);
}

void _utl_print_opt_lines(const Utl_symbol_table *table, const Utl_symbol_table *over) {
  Line_context c = {{}, over};
  utl_symbol_table_foreach(table, widen, &c.widths);
  utl_symbol_table_foreach(table, print_line, &c);
}
