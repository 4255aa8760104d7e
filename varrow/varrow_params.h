// What the process runners share: their user data as a C++ record owned by
// the process instance, file names taken inside the input directory, numbers
// read from labels with errors that name the label and the value, and the
// end of a run that cannot go on.
#ifndef VARROW_PARAMS_H
#define VARROW_PARAMS_H

#include <glib.h>

#include <new>
#include <string>
#include <vector>

#include "bsn_process.h"
#include "utl_guard.h"
#include "utl_input_val.h"

// ---- User data -------------------------------------------------------------------

// A value-initialised T built in the instance's zeroed user-data block
// (bsn_process_malloc_user_data), so that the record may own strings,
// vectors and handles; varrow_user_data_destroy<T> runs its destructor and
// frees the block.  The instance must not hold user data yet.
template <class T>
T *varrow_user_data_new(Bsn_process *p) {
  void *block = bsn_process_malloc_user_data(p, sizeof(T));
  return block ? new (block) T() : NULL;
}

// The instance's record, NULL when it has none.
template <class T>
T *varrow_user_data(const Bsn_process *p) {
  return static_cast<T *>(bsn_process_user_data(p));
}

// Destroys the record and frees its block; accepts NULL and an instance
// without user data.  TRUE, as the destroy of a runner returns.
template <class T>
gboolean varrow_user_data_destroy(Bsn_process *p) {
  if (T *data = varrow_user_data<T>(p)) {
    data->~T();
    g_free(p->data);
    p->data = NULL;
  }
  return TRUE;
}

// ---- Labels ------------------------------------------------------------------------

// The file name inside the instance's "prefix" (the input directory; "."
// when it has none) unless it is absolute (utl_path_in_prefix).  Caller
// frees (g_free).
char *varrow_input_path(const Bsn_process *p, const char *file);

// TRUE when the file opens for reading; otherwise FALSE with its file error
// ("<file>: <reason>").  Creates nothing: the check of an input file at
// init leaves no empty file or directory behind.
gboolean varrow_input_readable(const char *file, GError **error);

// The number at the start of text (utl_str_to_dbl).  Text that is no number
// gives NaN and the error "<label>: <text>: " followed by the parse error.
double varrow_param_number(const char *label, const char *text, GError **error);

// The base-10 integer at the start of text, clamped to 32 bits; 0 and the
// error "<label>: <text>: " and the parse error when there is none.
gint32 varrow_param_int(const char *label, const char *text, GError **error);

// A yes/no word (utl_str_to_boolean); FALSE and the error "<label>: <text>: "
// and the parse error for another word.
gboolean varrow_param_bool(const char *label, const char *text, GError **error);

// A duration in years ("1y6m", utl_str_to_time_in_years); NaN and the error
// "<label>: <text>: " and the parse error when it is none.
double varrow_param_time(const char *label, const char *text, GError **error);

// The input value of the label (utl_symbol_table_input_value: a constant,
// a time series or a distribution): a new value (utl_input_val_destroy), or
// NULL with the error set.  A constant (a value without "=") must be a
// number, as for varrow_param_number.
Utl_input_val *varrow_param_input_val(const Utl_symbol_table *t, const char *label, GError **error);

// Raises the "FAILED: " lines that utl_check_to_s collected in failed as
// one VARROW_ERROR_BAD_PARAM error, the lines joined by newlines, and frees
// them.  Nothing when error is already set or no check failed.
void varrow_raise_failed_checks(char **failed, GError **error);

// The end of a runner's init: hands e (which may be NULL) on to error and
// returns TRUE when there was none.
gboolean varrow_init_done(GError *e, GError **error);

// Makes *error name the file: prefixes "<file>: " unless its message holds
// the file's name already.  Nothing without an error.
void varrow_error_name_file(GError **error, const char *file);

// Makes dir with its missing parents when make is TRUE, and checks that it
// is a directory in which files can be made: otherwise FALSE with the file
// error "<dir>: <reason>" ("No such file or directory", "Not a directory",
// "Permission denied", ...).  For the output directories of the writers,
// checked at init so that a run never ends after its first steps for want
// of the place to write.
gboolean varrow_output_dir(const char *dir, gboolean make, GError **error);

// ---- Declared labels ---------------------------------------------------------------
//
// Every runner declares the labels of its group once, in a table at the top
// of its file where a reader sees the kind, the unit, the allowed values and
// whether a label may be left out:
//
//   constexpr Varrow_label kLabels[] = {
//       varrow_number("yield strength", "Pa", varrow_above(0)),
//       varrow_word("bioturbation model", "diffusion|conveyor"),
//       varrow_optional(varrow_number("time step", "s", varrow_above(0)), "1"),
//   };
//
// and reads its group against it with a Varrow_params, which checks every
// label at once and raises every failure as one VARROW_ERROR_BAD_PARAM
// error, one line a label that names the label, the value as written, the
// unit and the rule:
//
//   yield strength: -5 Pa: must be above 0
//   Hyperpycnal plume model: bogus: must be one of inflow, ondrel
//
// A required label that is missing fails first, as the symbol table does
// ("Label not found: <label>", in the symbol table's domain).  A number must
// be the whole value and finite ("10 km" and "nan" are refused); an
// integer likewise, within 32 bits; a yes/no is one of the words of
// utl_str_to_boolean; a word is compared without case; a file is taken
// inside the instance's input directory and must open for reading; an
// input value's constant, the values of its time-series file and the
// bounds of a uniform distribution must lie in the range.  The labels are
// also handed to the instance (bsn_process_declare_labels), so that the
// process queue can warn of a label of the group that no runner reads.

// What a label holds.
typedef enum {
  VARROW_LABEL_NUMBER,       // a finite double in the range
  VARROW_LABEL_INTEGER,      // a 32-bit integer in the range
  VARROW_LABEL_NUMBERS,      // a list of numbers, each in the range
  VARROW_LABEL_YES_NO,       // yes/no, on/off, true/false
  VARROW_LABEL_WORD,         // one of the words, any case
  VARROW_LABEL_TIME,         // a duration in years ("1y6m"), in the range
  VARROW_LABEL_FILE,         // a readable file inside the input directory
  VARROW_LABEL_INPUT_VALUE,  // a constant, time series or distribution (utl_input_val)
  VARROW_LABEL_TEXT,         // any text
} Varrow_label_kind;

// The values a number may take: from lo to hi, each bound included or not.
struct Varrow_range {
  double lo = -G_MAXDOUBLE;
  double hi = G_MAXDOUBLE;
  bool lo_included = true;
  bool hi_included = true;
};

constexpr Varrow_range varrow_any() { return {}; }
constexpr Varrow_range varrow_above(double lo) { return {lo, G_MAXDOUBLE, false, true}; }
constexpr Varrow_range varrow_at_least(double lo) { return {lo, G_MAXDOUBLE, true, true}; }
constexpr Varrow_range varrow_below(double hi) { return {-G_MAXDOUBLE, hi, true, false}; }
constexpr Varrow_range varrow_at_most(double hi) { return {-G_MAXDOUBLE, hi, true, true}; }
// [lo, hi]: both included.
constexpr Varrow_range varrow_between(double lo, double hi) { return {lo, hi, true, true}; }
// (lo, hi]: lo excluded.
constexpr Varrow_range varrow_above_to(double lo, double hi) { return {lo, hi, false, true}; }
// A fraction or a probability: [0, 1].
constexpr Varrow_range varrow_fraction() { return {0., 1., true, true}; }

// One declared label.  Texts are static: the declaration is a constexpr table.
struct Varrow_label {
  const char *label;
  Varrow_label_kind kind;
  const char *unit = "";           // shown after the value in messages
  Varrow_range range = {};         // numbers, integers, times, input values
  const char *words = NULL;        // VARROW_LABEL_WORD: "inflow|ondrel"
  bool required = true;
  const char *fallback = NULL;     // the text read when an optional label is absent
};

constexpr Varrow_label varrow_number(const char *label, const char *unit, Varrow_range range) {
  return {label, VARROW_LABEL_NUMBER, unit, range};
}
constexpr Varrow_label varrow_integer(const char *label, Varrow_range range) {
  return {label, VARROW_LABEL_INTEGER, "", range};
}
constexpr Varrow_label varrow_numbers(const char *label, const char *unit, Varrow_range range) {
  return {label, VARROW_LABEL_NUMBERS, unit, range};
}
constexpr Varrow_label varrow_yes_no(const char *label) { return {label, VARROW_LABEL_YES_NO}; }
constexpr Varrow_label varrow_word(const char *label, const char *words) {
  return {label, VARROW_LABEL_WORD, "", {}, words};
}
constexpr Varrow_label varrow_time(const char *label, Varrow_range range) {
  return {label, VARROW_LABEL_TIME, "years", range};
}
constexpr Varrow_label varrow_file(const char *label) { return {label, VARROW_LABEL_FILE}; }
constexpr Varrow_label varrow_input_value(const char *label, const char *unit,
                                          Varrow_range range) {
  return {label, VARROW_LABEL_INPUT_VALUE, unit, range};
}
constexpr Varrow_label varrow_text(const char *label) { return {label, VARROW_LABEL_TEXT}; }
// The label may be left out; fallback (NULL: none) is then read in its place.
constexpr Varrow_label varrow_optional(Varrow_label l, const char *fallback = NULL) {
  l.required = false;
  l.fallback = fallback;
  return l;
}

// Reads a group against its declaration.  Construction checks every label;
// the getters give the values (a label that was not declared fails a
// requirement check); done() raises what failed.
class Varrow_params {
 public:
  template <size_t N>
  Varrow_params(Bsn_process *p, const Utl_symbol_table *t, const Varrow_label (&labels)[N])
      : Varrow_params(p, t, labels, N) {}
  Varrow_params(Bsn_process *p, const Utl_symbol_table *t, const Varrow_label *labels, size_t n);
  ~Varrow_params() = default;
  Varrow_params(const Varrow_params &) = delete;
  Varrow_params &operator=(const Varrow_params &) = delete;

  // TRUE when the group gives the label (or an optional label has a fallback).
  bool has(const char *label) const;
  // The text as written (or the fallback); NULL when absent.
  const char *text(const char *label) const;
  // NaN, 0, FALSE, -1, NaN and "" when absent or refused.
  double number(const char *label) const;
  gint32 integer(const char *label) const;
  const std::vector<double> &numbers(const char *label) const;
  gboolean yes_no(const char *label) const;
  // The index of the word in the declared list ("inflow|ondrel": 0 or 1).
  gint word(const char *label) const;
  double time(const char *label) const;
  // The file's path inside the input directory.
  const std::string &file(const char *label) const;
  // A new value (utl_input_val_destroy); NULL when absent or refused.  The
  // first call hands out the value made when the group was read, so that
  // every value takes one seed of the run's generator (utl_rand.h), in the
  // order of the declaration; a later call reads the text anew.
  Utl_input_val *input_value(const char *label) const;

  // An optional label that this group needs all the same (a label that only
  // one choice of another label asks for): missing, it fails as a required
  // label does.
  void require(const char *label);

  // A check of the runner's own on one label (a rule the declaration cannot
  // say, or the process's own text): a failed check adds the line
  // "<label>: <value> <unit>: <rule>".
  bool check(bool ok, const char *label, const char *rule);
  // A failed check of the whole group, with its own text.
  bool check(bool ok, const char *text);

  // FALSE when anything failed: the missing labels as one symbol-table
  // error, otherwise every failed line as one VARROW_ERROR_BAD_PARAM error.
  // Nothing is set when error already holds one.
  gboolean done(GError **error);

 private:
  struct Entry {
    const Varrow_label *decl = NULL;
    std::string text;             // as written, or the fallback
    bool given = false;           // in the group, or by its fallback
    bool ok = false;              // given and accepted
    double number = 0;            // numbers, integers, times, yes/no, word index
    std::vector<double> numbers;  // VARROW_LABEL_NUMBERS
    std::string path;             // VARROW_LABEL_FILE
    // VARROW_LABEL_INPUT_VALUE: the value read, until input_value takes it.
    mutable Utl_owned<Utl_input_val, utl_input_val_destroy> value;
  };
  void read(Entry &e);
  const Entry *find(const char *label) const;
  std::string line(const Entry &e, const char *rule) const;
  const Utl_symbol_table *table_;
  std::string prefix_;  // the input directory
  std::vector<Entry> entries_;
  std::vector<std::string> missing_;
  std::vector<std::string> failed_;
};

// ---- The basin of the run -----------------------------------------------------------
//
// The basin whose epochs' process files are being read.  The program sets it
// while it builds the queues of every epoch, before the first step, so that
// an init can check with the other labels what only the basin decides (a
// cell index, the grids of a file of one value per column) and keep what
// it read for the run.  NULL when a queue is built without a basin (a
// process file read on its own): such checks then wait for the first run.
// The basin is lent, not owned; one thread sets and reads it.
void varrow_set_basin(const Bsn_cube *cube);
const Bsn_cube *varrow_basin(void);

// ---- Ending a run ----------------------------------------------------------------

// Logs the message at error level in the process's log domain, which ends
// the program with status 1 (the utility logger's fatal road): for output
// that cannot be written and input that cannot be read once the run is
// under way, where going on would lose data or run without what the user
// asked for.
G_NORETURN void varrow_run_fails(const char *domain, const char *format, ...) G_GNUC_PRINTF(2, 3);

// The label's input value at the age in years (utl_input_val_eval).  A time
// series has no value outside its times, which its file need not cover at
// init: the run then fails (varrow_run_fails in the domain) naming the
// label, the file, the age and the times the file holds.
double varrow_input_value_at(const char *domain, const char *label, Utl_input_val *value,
                             double age);

#endif
