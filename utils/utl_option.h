// Option contexts: GLib's command-line option parser for tools whose options
// all take a value written as text.
//
// A tool describes its options in a table of Utl_opt_entry rows with their
// defaults.  The context holds every option's value as text in one table,
// keyed by the long name: first the row's default, then the entries of the
// record named like the option group in the option-default files ".utlrc"
// of the home directory and then of the current directory (see utl_args.h),
// then the command line, each replacing the one before.
//
// The getters never fail: an option without any value gives NULL, FALSE,
// G_MININT, G_MINDOUBLE or -1 (keys); a text that does not begin with an
// integer or a number gives G_MININT or G_MINDOUBLE too.  Help and parse
// errors are GLib's.
#ifndef UTL_OPTION_H
#define UTL_OPTION_H

#include <glib.h>
#include <stdio.h>

#include <deque>
#include <string>
#include <vector>

#include "utl_symbol_table.h"

// One option; a table of them ends with a row whose long_name is NULL.
struct Utl_opt_entry {
  const char *long_name;        // also the label of the option's value
  char short_name;              // one character, or 0 for none
  const char *description;      // help texts handed to GLib
  const char *arg_description;
  const char *default_val;      // NULL: no default
};

struct Utl_opt_context {
  GOptionContext *context;       // owned, made with the description
  Utl_symbol_table values;       // long name -> value text
  std::string name;              // the option group, and the record of the defaults files
  std::string description;       // parameter text of the context, description of the group
  std::string help_description;  // help description of the group

  // Copies of the names and help texts of every entry, which GLib's option
  // entries point at, and the short name of every long name.
  std::deque<std::string> texts;
  std::vector<std::pair<char, std::string>> short_names;

  Utl_opt_context(const char *name, const char *description, const char *help_description);
  ~Utl_opt_context();
  Utl_opt_context(const Utl_opt_context &) = delete;
  Utl_opt_context &operator=(const Utl_opt_context &) = delete;
};

// A new context (utl_destroy_context) with an empty value table.
Utl_opt_context *utl_opt_create_context(const char *name, const char *description,
                                        const char *help_description);

// Frees the context with everything it holds; accepts NULL; returns NULL.
Utl_opt_context *utl_destroy_context(Utl_opt_context *context);

// Fills the value table with the entries' defaults and then the defaults
// files, and adds the entries to the GLib context as one option group named
// like the context.  The entries are copied.  Returns the context.  A syntax
// error in a defaults file ends the program with status 255.
Utl_opt_context *utl_opt_set_context(Utl_opt_context *context, const Utl_opt_entry *entries);

// Parses the command line with GLib: every option found replaces its value
// in the table, and the options are taken out of *argv with *argc counting
// what is left.  FALSE with GLib's error when the command line is bad.
gboolean utl_opt_parse_context(Utl_opt_context *context, gint *argc, char ***argv,
                               GError **error);

// ---- Getters by long name ----

// The value text (owned by the context), or NULL.
const char *utl_opt_value(const Utl_opt_context *context, const char *label);

// A new copy of the value text (g_free), or NULL.
char *utl_opt_str_value(const Utl_opt_context *context, const char *label);

// The value as a yes/no word; any other word, or no value, gives FALSE.
gboolean utl_opt_bool_value(const Utl_opt_context *context, const char *label);

// The leading integer of the value; G_MININT without one (or outside gint).
gint utl_opt_int_value(const Utl_opt_context *context, const char *label);

// The leading number of the value; G_MINDOUBLE without one.
double utl_opt_dbl_value(const Utl_opt_context *context, const char *label);

// The index of the first of the NULL-terminated keys equal to the value
// without regard to case; -1 without a value.  A value that is none of the
// keys ends the program with status 255 after naming the possible keys.
gint utl_opt_key_value(const Utl_opt_context *context, const char *label,
                       const char *const *keys);

// ---- Printing ----

// "label=value" on standard error, without a line end.
void utl_opt_print_label_value(const Utl_opt_context *context, const char *label);

// "[ <group> ]" and one line "label=value" per option on stream.
void utl_opt_print_key_file(const Utl_opt_context *context, FILE *stream);

// "--- <group> ---" on stream, then one aligned line "label : value" per
// option on standard error; an empty value, or the largest float, shows as
// "<no value>".
void utl_opt_print_all_opts(const Utl_opt_context *context, FILE *stream);

#endif
