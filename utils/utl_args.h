// Key=value command lines and option-default files.
//
// The older stand-alone tools take their arguments as words "key=value";
// words without "=" are positional and are stored as "arg0", "arg1" ...  in
// the order given.  Labels are compared without regard to case.
//
// Defaults come from the option-default files ".utlrc" of the home directory
// and of the current directory: the record named like the program (the base
// name of argv[0]) holds one entry "option : default" per option, and the
// current directory's entries win over the home directory's.  A missing or
// unreadable file, or one without the program's record, adds nothing; a
// syntax error in either ends the program with status 255.
//
// The typed getters look a label up among the arguments, then among the
// defaults, and record the default they were given when the label has none
// yet, in a form that reads back to the same value: booleans as "yes" or
// "no", integers as "%d", doubles in the shortest text that reads back
// exactly, keys by their name.  A value that cannot be read (a word that is
// no number for a number, a word that is none of the keys) ends the program
// with status 255 after a message naming the value and the option.
#ifndef UTL_ARGS_H
#define UTL_ARGS_H

#include <glib.h>
#include <stdio.h>

#include "utl_symbol_table.h"

struct Utl_args {
  Utl_symbol_table args;      // the words of the command line
  Utl_symbol_table defaults;  // option-default files, then the getters' defaults
};

// ---- Argument sets ----

// A new argument set of the words of the command line (argv[0] is the
// program) with the defaults of the program named by the base name of
// argv[0].  Freed by utl_destroy_args.
Utl_args *utl_opts_init(int argc, char *argv[]);

// A new table (utl_symbol_table_destroy) of the merged defaults of the two
// option-default files for the program; empty when neither gives any.
Utl_symbol_table *utl_get_opt_defaults(const char *program);

// A new empty argument set; utl_destroy_args frees it with both tables,
// accepts NULL and returns NULL.
Utl_args *utl_create_args(void);
Utl_args *utl_destroy_args(Utl_args *args);

// The argument's own value (owned by the set), or NULL.
const char *utl_args_lookup(const Utl_args *args, const char *label);

// Store copies of label and value among the arguments or the defaults;
// return args.
Utl_args *utl_args_insert(Utl_args *args, const char *label, const char *value);
Utl_args *utl_args_insert_default(Utl_args *args, const char *label, const char *value);

// ---- Getters ----

// The argument's value, else its default, else NULL (owned by the set).
const char *utl_get_opt(const Utl_args *args, const char *label);

// The default only (owned by the set), or NULL.
const char *utl_get_opt_default(const Utl_args *args, const char *label);

// The positional argument "arg<n>" from the arguments, else the defaults
// (owned by the set), or NULL.
const char *utl_get_arg_n(const Utl_args *args, gint n);

// The value as a yes/no word (any other word gives FALSE), else default_val.
gboolean utl_get_opt_bool(Utl_args *args, const char *label, gboolean default_val);

// The leading integer or number of the value, else default_val.  A value
// that does not begin with one (or an integer outside gint) ends the program.
gint utl_get_opt_int(Utl_args *args, const char *label, gint default_val);
double utl_get_opt_dbl(Utl_args *args, const char *label, double default_val);

// A new copy (g_free) of the value, else of default_val (NULL for NULL; a
// NULL default is not recorded).
char *utl_get_opt_str(Utl_args *args, const char *label, const char *default_val);

// The index of the first of the NULL-terminated keys that equals the value
// without regard to case, else default_index.  A default_index outside the
// keys is returned as it is and recorded nowhere.
gint utl_get_opt_key(Utl_args *args, const char *label, gint default_index,
                     const char *const *keys);

// ---- Checks and printing ----

// Reports on standard error every required label (NULL-terminated) that was
// not given, with a possible list (NULL-terminated, or NULL for any) every
// label that is neither positional ("arg...") nor possible, and every
// non-positional argument without a value.  TRUE, after writing the help
// lines (NULL-terminated, may be NULL) one a line on standard error, when a
// check failed or "help=yes" was given; FALSE otherwise.
gboolean utl_check_opts(Utl_args *args, const char *const *required, const char *const *possible,
                        const char *const *help);

// "label = value [default]" on standard error.
void utl_print_opt(const Utl_args *args, const char *label);

// "--- <program> ---" on stream, then one aligned line "label : value" per
// default on standard error; an empty value, or the largest float, shows as
// "<no value>".
void utl_print_all_opts(const Utl_args *args, const char *program, FILE *stream);

// ---- Shared with the option contexts ----

// The index of the first key equal to value without regard to case.  No
// match prints the unknown-key message for the option and ends the program
// with status 255.
gint _utl_opt_key_index(const char *label, const char *value, const char *const *keys);

// The aligned lines of utl_print_all_opts on standard error: one per label
// of table, widths from table, each value from over when it has the label,
// else from table.  over may be NULL.
void _utl_print_opt_lines(const Utl_symbol_table *table, const Utl_symbol_table *over);

#endif
