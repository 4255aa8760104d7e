/*
 * Reads model parameters from text, checks them and reports faults in the user's terms. The
 * constructor of Varrow_params reads each declared label once into an entry, noting absent labels
 * and broken rules in two lists instead of stopping at the first. A process then fetches its
 * values, may add checks that span several labels, and ends with done, which turns the lists into
 * one error. Getters give neutral values for anything absent or refused, so values are fit for use
 * only once done has returned TRUE. The free functions convert single texts, test files and
 * directories, hold the shared basin pointer and end a run that cannot go on.
 */
#include "varrow_params.h"

#include <glib/gstdio.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "utl_error.h"
#include "utl_file.h"
#include "utl_num.h"
#include "utl_str.h"
#include "varrow_error.h"

// The result is a new string for the caller to g_free. A process without a prefix reads from the
// current directory, and a NULL file gives NULL.
char *varrow_input_path(const Bsn_process *p, const char *file) {
  if (!file) return NULL;
  char *prefix = bsn_process_prefix(p);
  char *path = utl_path_in_prefix(prefix ? prefix : ".", file);
  g_free(prefix);
  return path;
}

// Proves readability by opening and closing the file, so a bad name is reported at set-up. NULL is
// tried as "", which yields a file error instead of a crash.
gboolean varrow_input_readable(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  FILE *fp = utl_fopen_error(file ? file : "", "rb", error);
  if (!fp) return FALSE;
  fclose(fp);
  return TRUE;
}

// The conversion uses an error of its own so that only its message gets the "label: text: "
// prefix. After a failure the result is whatever the converter returned, so go by the error, not
// the value.
double varrow_param_number(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  GError *tmp = NULL;
  const double value = utl_str_to_dbl(text ? text : "", &tmp);
  if (tmp) g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return value;
}

gint32 varrow_param_int(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  GError *tmp = NULL;
  const gint64 value = utl_str_to_int(text ? text : "", &tmp);
  // Values beyond 32 bits are cut to the limit without an error: 3000000000 becomes 2147483647. A
  // label declared as VARROW_LABEL_INTEGER refuses the same text.
  if (!tmp) return (gint32)CLAMP(value, (gint64)G_MININT32, (gint64)G_MAXINT32);
  g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return 0;
}

gboolean varrow_param_bool(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  GError *tmp = NULL;
  const gboolean value = utl_str_to_boolean(text ? text : "", &tmp);
  if (tmp) g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return value;
}

double varrow_param_time(const char *label, const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  GError *tmp = NULL;
  const double value = utl_str_to_time_in_years(text ? text : "", &tmp);
  if (tmp) g_propagate_prefixed_error(error, tmp, "%s: %s: ", label, text ? text : "");
  return value;
}

Utl_input_val *varrow_param_input_val(const Utl_symbol_table *t, const char *label,
                                      GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const char *text = utl_symbol_table_lookup(t, label);
  // Text without "=" can only be a constant, so it is tested here first to get an error naming
  // label and text. Forms with "=", and absent labels, go straight to the table.
  if (text && !strchr(text, '=')) {
    varrow_param_number(label, text, error);
    if (error && *error) return NULL;
  }
  return utl_symbol_table_input_value(t, label, error);
}

// Takes ownership of failed and frees it in every case. An error already set is kept, and the
// checks are then not reported.
void varrow_raise_failed_checks(char **failed, GError **error) {
  if (error && !*error) utl_set_error_strv(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM, failed);
  g_strfreev(failed);
}

// Hands e over to the caller's error, or frees it when error is NULL; e must not be used
// afterwards.
gboolean varrow_init_done(GError *e, GError **error) {
  if (!e) return TRUE;
  g_propagate_error(error, e);
  return FALSE;
}

void varrow_error_name_file(GError **error, const char *file) {
  if (!error || !*error || !file) return;
  // The name is added just when the message does not contain it, so repeated calls with one file
  // do not stack prefixes.
  if (!strstr((*error)->message, file)) g_prefix_error(error, "%s: ", file);
}

namespace {
// Borrowed, neither copied nor freed here: the cube must outlive its use through varrow_basin, and
// is NULL until one is set.
const Bsn_cube *the_basin = NULL;
}  // namespace

void varrow_set_basin(const Bsn_cube *cube) { the_basin = cube; }

const Bsn_cube *varrow_basin(void) { return the_basin; }

gboolean varrow_output_dir(const char *dir, gboolean make, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (!dir || !*dir) {
    utl_set_file_error_from_errno(error, dir ? dir : "", ENOENT);
    return FALSE;
  }
  // Without make a missing directory is an error, ENOENT, and a file in its place gives ENOTDIR.
  // With make both tests are skipped, leaving the path to utl_check_output_dir.
  if (!make && !g_file_test(dir, G_FILE_TEST_EXISTS)) {
    utl_set_file_error_from_errno(error, dir, ENOENT);
    return FALSE;
  }
  if (!make && !g_file_test(dir, G_FILE_TEST_IS_DIR)) {
    utl_set_file_error_from_errno(error, dir, ENOTDIR);
    return FALSE;
  }
  // Made when asked, and proven writable by making a file in it.
  return utl_check_output_dir(dir, error);
}

void varrow_run_fails(const char *domain, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = g_strdup_vprintf(format, args);
  va_end(args);
  // Moved into a string so that the GLib buffer is freed before the fatal call, after which
  // nothing here runs.
  const std::string message = text;
  g_free(text);
  // Error level is fatal: the logger prints the message and ends the
  // program (a model interface turns that into a failure of its call).
  utl_log_fatal(domain, message.c_str());
}

double varrow_input_value_at(const char *domain, const char *label, Utl_input_val *value,
                             double age) {
  const double x = utl_input_val_eval(value, age);
  // If a file with times 0 to 100 gives NaN at age 150, the run ends with that span in the
  // message. The test for empty guards front and back. NaN from other kinds of value is returned
  // to the caller.
  if (std::isnan(x) && value && value->type == UTL_INPUT_VAL_FILE && !value->x.empty())
    varrow_run_fails(domain, "%s: %s: has no value at %g years (its times run from %g to %g years)",
                     label, value->file.c_str(), age, value->x.front(), value->x.back());
  return x;
}

// ---- Declared labels -------------------------------------------------------

namespace {

std::string num_text(double x) {
  char buf[G_ASCII_DTOSTR_BUF_SIZE];
  // Writes a decimal point in every locale, with six significant digits: 1234567 reads
  // "1.23457e+06".
  g_ascii_formatd(buf, sizeof buf, "%g", x);
  return buf;
}

// A limit at or beyond the largest double, on either side, means that the range is open there.
bool bounded_below(const Varrow_range &r) { return r.lo > -G_MAXDOUBLE; }
bool bounded_above(const Varrow_range &r) { return r.hi < G_MAXDOUBLE; }

bool in_range(double x, const Varrow_range &r) {
  // Has to come first: comparisons with NaN are false, so NaN would pass both bounds below.
  if (!std::isfinite(x)) return false;
  if (r.lo_included ? x < r.lo : x <= r.lo) return false;
  if (r.hi_included ? x > r.hi : x >= r.hi) return false;
  return true;
}

// "must be above 0", "must be from 0 to 1", "must be above 0 and at most 90".
std::string range_rule(const Varrow_range &r) {
  const bool lo = bounded_below(r), hi = bounded_above(r);
  if (!lo && !hi) return "must be a finite number";
  if (lo && hi && r.lo_included && r.hi_included)
    return "must be from " + num_text(r.lo) + " to " + num_text(r.hi);
  // Open or one-sided ranges are put together from halves: 0 included and 1 excluded gives "must
  // be at least 0 and below 1".
  std::string rule = "must be ";
  if (lo) rule += (r.lo_included ? "at least " : "above ") + num_text(r.lo);
  if (lo && hi) rule += " and ";
  if (hi) rule += (r.hi_included ? "at most " : "below ") + num_text(r.hi);
  return rule;
}

// The whole text as a double; FALSE when it is not one number.
bool whole_number(const std::string &text, double *x) {
  if (text.empty()) return false;
  char *end = NULL;
  *x = g_ascii_strtod(text.c_str(), &end);
  // "12abc" stops at "a" and fails, and so does a trailing blank, while leading blanks are
  // skipped. "inf" and "nan" do parse, so callers still need in_range.
  return end && end != text.c_str() && *end == '\0';
}

// The order of the words is kept because a word's position is the value that word() returns. NULL
// or "" gives no words.
std::vector<std::string> split_words(const char *words) {
  std::vector<std::string> out;
  char **w = g_strsplit(words ? words : "", "|", -1);
  for (char **s = w; *s; ++s) out.emplace_back(*s);
  g_strfreev(w);
  return out;
}

std::string join(const std::vector<std::string> &words, const char *between) {
  std::string out;
  for (const std::string &w : words) {
    if (!out.empty()) out.append(between);
    out.append(w);
  }
  return out;
}

// The rule that the values an input value can take break, or "".
std::string input_value_fault(const Utl_input_val *v, const Varrow_range &r) {
  // An empty list passes, as there is no value to break the rule.
  const auto all_in = [&](const std::vector<double> &xs) {
    return std::all_of(xs.begin(), xs.end(), [&](double x) { return in_range(x, r); });
  };
  switch (v->type) {
    case UTL_INPUT_VAL_CONST:
      if (!std::isfinite(v->data)) return "must be a finite number";
      return in_range(v->data, r) ? "" : range_rule(r);
    case UTL_INPUT_VAL_FILE:
      return all_in(v->y) ? "" : "every value of " + v->file + " " + range_rule(r);
    case UTL_INPUT_VAL_USER:
      return all_in(v->x) ? "" : "every value of " + v->file + " " + range_rule(r);
    case UTL_INPUT_VAL_UNIFORM:
      // With both bounds inside, every value between them is inside too.
      return in_range(v->p1, r) && in_range(v->p2, r) ? "" : "both bounds " + range_rule(r);
    // Only the mean is held to the label's range; single draws may fall outside it. A deviation of
    // 0 is allowed.
    case UTL_INPUT_VAL_NORMAL:
      if (!(std::isfinite(v->p2) && v->p2 >= 0)) return "the deviation must be at least 0";
      return in_range(v->p1, r) ? "" : "the mean " + range_rule(r);
    case UTL_INPUT_VAL_WEIBULL:
      // The label's range is not applied to this form, just the conditions on its two parameters.
      return std::isfinite(v->p1) && v->p1 > 0 && std::isfinite(v->p2) && v->p2 > 0
                 ? ""
                 : "the scale and the shape must be above 0";
    default:
      return "";
  }
}

// The input value of a written form, its FILE= or USER= file taken inside
// the input directory: a constant must be the whole text, a number.
Utl_input_val *input_value_of(const std::string &prefix, const std::string &text,
                              GError **error) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos) {
    double x;
    // NULL without an error means "not a number"; read then supplies its own message.
    if (!whole_number(text, &x)) return NULL;
    Utl_input_val *v = utl_input_val_set(text.c_str(), error);
    return v;
  }
  // Split at the first "=", so later ones stay in the path. With prefix "in", "FILE=rain.txt" is
  // rebuilt as "FILE=in/rain.txt"; forms other than FILE and USER are put together again
  // unchanged.
  std::string key = text.substr(0, eq);
  std::string rest = text.substr(eq + 1);
  if (g_ascii_strcasecmp(key.c_str(), "FILE") == 0 || g_ascii_strcasecmp(key.c_str(), "USER") == 0) {
    char *path = utl_path_in_prefix(prefix.c_str(), rest.c_str());
    rest = path;
    g_free(path);
  }
  return utl_input_val_set((key + "=" + rest).c_str(), error);
}

}  // namespace

Varrow_params::Varrow_params(Bsn_process *p, const Utl_symbol_table *t,
                             const Varrow_label *labels, size_t n)
    : table_(t) {
  // The prefix must be known before the loop, since read joins file names to it. Without a process
  // it is "." and no labels are declared at the end.
  char *prefix = p ? bsn_process_prefix(p) : NULL;
  prefix_.assign(prefix ? prefix : ".");
  g_free(prefix);
  std::vector<const char *> names;
  entries_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // The entry points into the caller's array, which must therefore outlive this object.
    entries_[k].decl = &labels[k];
    names.push_back(labels[k].label);
    read(entries_[k]);
  }
  names.push_back(NULL);
  if (p) bsn_process_declare_labels(p, names.data());
}

void Varrow_params::read(Entry &e) {
  const Varrow_label &d = *e.decl;
  const char *written = table_ ? utl_symbol_table_lookup(table_, d.label) : NULL;
  // A fallback goes through the same checks as written text and counts as given, so a required
  // label that has one is never missing.
  if (!written && d.fallback) written = d.fallback;
  if (!written) {
    if (d.required) missing_.push_back(d.label);
    return;
  }
  e.given = true;
  e.text = written;
  std::string rule;
  switch (d.kind) {
    case VARROW_LABEL_NUMBER:
      if (!whole_number(e.text, &e.number))
        rule = "must be a number";
      else if (!in_range(e.number, d.range))
        rule = std::isfinite(e.number) ? range_rule(d.range) : "must be a finite number";
      break;
    case VARROW_LABEL_INTEGER: {
      char *end = NULL;
      // The call sets errno on overflow but does not clear it, so an old ERANGE would refuse a
      // good number. "12.5" fails at the point, and 3000000000 fails the 32-bit limits.
      errno = 0;
      const gint64 v = g_ascii_strtoll(e.text.c_str(), &end, 10);
      if (e.text.empty() || *end != '\0' || errno == ERANGE || v < G_MININT32 || v > G_MAXINT32)
        rule = "must be a whole number";
      else if (e.number = (double)v; !in_range(e.number, d.range))
        rule = range_rule(d.range);
      break;
    }
    case VARROW_LABEL_NUMBERS: {
      char **pieces = g_strsplit_set(e.text.c_str(), ",;", -1);
      // Stops at the first bad piece. "1, 2;3" gives three numbers, while "1,,2" fails on its
      // empty piece.
      for (char **s = pieces; *s && rule.empty(); ++s) {
        double x;
        if (!whole_number(*s, &x))
          rule = "must be numbers separated by commas";
        else if (!in_range(x, d.range))
          rule = "each " + range_rule(d.range);
        else
          e.numbers.push_back(x);
      }
      g_strfreev(pieces);
      // Empty text splits into no pieces at all, so the loop has nothing to refuse.
      if (rule.empty() && e.numbers.empty()) rule = "must be numbers separated by commas";
      break;
    }
    case VARROW_LABEL_YES_NO:
      if (!utl_str_is_boolean(e.text.c_str()))
        rule = "must be yes or no";
      else
        e.number = utl_str_to_boolean(e.text.c_str(), NULL) ? 1 : 0;
      break;
    case VARROW_LABEL_WORD: {
      const std::vector<std::string> words = split_words(d.words);
      // -1 marks no match. With words "a|b|c" the text "B" gives 1, as case is ignored.
      e.number = -1;
      for (size_t k = 0; k < words.size(); ++k)
        if (g_ascii_strcasecmp(words[k].c_str(), e.text.c_str()) == 0) e.number = (double)k;
      if (e.number < 0) rule = "must be one of " + join(words, ", ");
      break;
    }
    case VARROW_LABEL_TIME: {
      GError *tmp = NULL;
      e.number = utl_str_to_time_in_years(e.text.c_str(), &tmp);
      if (tmp) {
        rule = tmp->message;
        g_error_free(tmp);
      } else if (!in_range(e.number, d.range)) {
        rule = std::isfinite(e.number) ? range_rule(d.range) : "must be a finite duration";
      }
      break;
    }
    case VARROW_LABEL_FILE: {
      char *path = utl_path_in_prefix(prefix_.c_str(), e.text.c_str());
      // The joined path is what file() returns; text() still gives the name as written.
      e.path = path;
      g_free(path);
      GError *tmp = NULL;
      if (!varrow_input_readable(e.path.c_str(), &tmp)) {
        // The file error names the path already.
        failed_.push_back(std::string(d.label) + ": " + tmp->message);
        g_error_free(tmp);
        // Leaves before the common ending, which would otherwise mark the entry as ok.
        return;
      }
      break;
    }
    case VARROW_LABEL_INPUT_VALUE: {
      GError *tmp = NULL;
      Utl_input_val *v = input_value_of(prefix_, e.text, &tmp);
      if (!v) {
        rule = tmp ? tmp->message : "must be a number, FILE=, USER=, UNIFORM=, NORMAL= or WEIBULL=";
        g_clear_error(&tmp);
      } else {
        rule = input_value_fault(v, d.range);
        // The entry owns the value even when a rule is broken, so it is freed with the entry;
        // input_value hands out accepted ones only.
        e.value.reset(v);
      }
      break;
    }
    case VARROW_LABEL_TEXT:
      break;
  }
  // From here an entry is in one of three states: not given, given and ok, or given and refused
  // with one line in failed_.
  if (!rule.empty())
    failed_.push_back(line(e, rule.c_str()));
  else
    e.ok = true;
}

const Varrow_params::Entry *Varrow_params::find(const char *label) const {
  for (const Entry &e : entries_)
    if (g_ascii_strcasecmp(e.decl->label, label) == 0) return &e;
  // Asking for an undeclared label is a programming error. It is reported here, and the getters
  // then answer as for an absent label.
  utl_check_requirement_text(false, label);
  return NULL;
}

// Depth "-5" with unit "m" reads "depth: -5 m: must be above 0". Times are shown as written,
// without the declared unit.
std::string Varrow_params::line(const Entry &e, const char *rule) const {
  std::string out = std::string(e.decl->label) + ": " + e.text;
  if (e.decl->unit && *e.decl->unit && e.decl->kind != VARROW_LABEL_TIME)
    out += std::string(" ") + e.decl->unit;
  return out + ": " + rule;
}

// True for refused values and fallbacks as well; it does not say that the value is usable.
bool Varrow_params::has(const char *label) const {
  const Entry *e = find(label);
  return e && e->given;
}

const char *Varrow_params::text(const char *label) const {
  const Entry *e = find(label);
  // Points into the entry, so it lasts as long as this object, and is returned even for refused
  // text.
  return e && e->given ? e->text.c_str() : NULL;
}

double Varrow_params::number(const char *label) const {
  const Entry *e = find(label);
  return e && e->ok ? e->number : utl_nan();
}

gint32 Varrow_params::integer(const char *label) const {
  const Entry *e = find(label);
  // 0 also stands for absent or refused; use has to tell it from a written 0. The cast is exact,
  // since a double holds every 32-bit integer.
  return e && e->ok ? (gint32)e->number : 0;
}

const std::vector<double> &Varrow_params::numbers(const char *label) const {
  // Static, so that the returned reference stays valid when there is no list to refer to.
  static const std::vector<double> none;
  const Entry *e = find(label);
  return e && e->ok ? e->numbers : none;
}

gboolean Varrow_params::yes_no(const char *label) const {
  const Entry *e = find(label);
  return e && e->ok && e->number != 0;
}

gint Varrow_params::word(const char *label) const {
  const Entry *e = find(label);
  return e && e->ok ? (gint)e->number : -1;
}

double Varrow_params::time(const char *label) const { return number(label); }

const std::string &Varrow_params::file(const char *label) const {
  static const std::string none;
  const Entry *e = find(label);
  return e && e->ok ? e->path : none;
}

Utl_input_val *Varrow_params::input_value(const char *label) const {
  const Entry *e = find(label);
  if (!e || !e->ok) return NULL;
  // The first call gives the stored value away, and later calls build a new one from the text, so
  // each result belongs to its caller.
  if (e->value) return e->value.release();
  return input_value_of(prefix_, e->text, NULL);
}

// For labels needed only because of other values. Call it once for a label that is not declared
// required, as each call on an absent one adds a line.
void Varrow_params::require(const char *label) {
  const Entry *e = find(label);
  if (e && !e->given) missing_.push_back(e->decl->label);
}

bool Varrow_params::check(bool ok, const char *label, const char *rule) {
  if (ok) return true;
  const Entry *e = find(label);
  // A value already refused keeps its one line.
  if (e && e->given && e->ok) failed_.push_back(line(*e, rule));
  return false;
}

bool Varrow_params::check(bool ok, const char *text) {
  if (!ok) failed_.push_back(text);
  return ok;
}

gboolean Varrow_params::done(GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  // Missing labels are reported alone, one line each; broken rules appear once no label is
  // missing. The lists are not cleared, so a second call gives the same answer.
  if (!missing_.empty()) {
    std::vector<std::string> lines;
    for (const std::string &m : missing_) lines.push_back(std::string("Label not found: ").append(m));
    g_set_error_literal(error, UTL_SYMBOL_TABLE_ERROR, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL,
                        join(lines, "\n").c_str());
    return FALSE;
  }
  if (!failed_.empty()) {
    g_set_error_literal(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM, join(failed_, "\n").c_str());
    return FALSE;
  }
  return TRUE;
}
