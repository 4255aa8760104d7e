#include "bsn_epoch.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "bsn_hydro.h"
#include "bsn_process_internal.h"
#include "bsn_signal.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_log.h"
#include "utl_num.h"
#include "utl_str.h"
#include "utl_units.h"

G_DEFINE_QUARK(bsn-epoch-error-quark, bsn_epoch_error)

namespace {

// The labels of the two forms of epoch groups.
const char *const required_labels[] = {"active", "time step", "process file", NULL};
const char *const old_required_labels[] = {"number", "duration", "time step", "process file",
                                           NULL};

constexpr const char *epoch_group = "epoch";

// An epoch counts as ended, and the next one as begun, when less than this
// many years separate the age from the bound; the process queue counts its
// target as reached with the same margin.
constexpr double time_eps = 1e-6;

using Str = Utl_owned_str;

Bsn_epoch *epoch_of(GList *element) { return static_cast<Bsn_epoch *>(element->data); }

// The pieces of a ";"-separated list, trimmed, empty ones dropped (a
// trailing ";" adds nothing).
std::vector<std::string> split_list(const char *s) {
  std::vector<std::string> pieces;
  char **v = g_strsplit(s, ";", -1);
  for (char **p = v; *p; ++p) {
    g_strstrip(*p);
    if (**p) pieces.emplace_back(*p);
  }
  g_strfreev(v);
  return pieces;
}

void replace_text(char **field, const char *text) {
  g_free(*field);
  *field = g_strdup(text);
}

// The epoch that holds t, with the margin of time_eps at both bounds: an
// epoch ends when less than the margin remains of it.
Bsn_epoch *holding_epoch(Bsn_epoch_queue q, double t) {
  for (GList *l = q->epochs; l; l = l->next) {
    Bsn_epoch *e = epoch_of(l);
    if (e->start - time_eps <= t && t < bsn_epoch_end(e) - time_eps) return e;
  }
  return NULL;
}

// The log handlers of an epoch's processes, installed while it lives: every
// epoch's queue is built at start-up, and GLib asks the newest handler of a
// domain, so each epoch's handlers are in place only while that epoch runs.
class Epoch_logs {
 public:
  explicit Epoch_logs(const Bsn_epoch *e) : q_(e->proc_queue) {
    bsn_process_queue_install_log_handlers(q_);
  }
  ~Epoch_logs() { bsn_process_queue_remove_log_handlers(q_); }
  Epoch_logs(const Epoch_logs &) = delete;
  Epoch_logs &operator=(const Epoch_logs &) = delete;

 private:
  Bsn_process_queue q_;
};

void run_epoch_end(Bsn_epoch_queue q, Bsn_epoch *e, Bsn_cube *cube) {
  bsn_process_queue_run_at_end(e->proc_queue, cube);
  if (!q->summary_domain) {
    bsn_process_queue_summary(stdout, e->proc_queue);
    return;
  }
  char *text = NULL;
  size_t size = 0;
  if (FILE *fp = open_memstream(&text, &size)) {
    bsn_process_queue_summary(fp, e->proc_queue);
    fclose(fp);
    Utl_owned_strv lines(g_strsplit(text, "\n", -1));
    for (char **line = lines.get(); *line; ++line)
      if (**line) g_log(q->summary_domain, G_LOG_LEVEL_DEBUG, "%s", *line);
  }
  free(text);
}

// Old-form epochs carry no start: one after the other, in number order.
void place_old_form(Bsn_epoch_queue q) {
  for (GList *l = q->epochs; l; l = l->next)
    if (epoch_of(l)->number < 0) return;
  double start = 0;
  for (GList *l = q->epochs; l; l = l->next) {
    epoch_of(l)->start = start;
    start += epoch_of(l)->duration;
  }
}

// An epoch of more steps than a run can take is refused with its range and
// step; an error already set is kept.
void check_step_count(const Bsn_epoch *e, const char *step, GError **error) {
  if (*error || !(e->time_step > 0)) return;
  const double steps = e->duration / e->time_step;
  if (steps <= BSN_EPOCH_MAX_STEPS) return;
  g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TOO_MANY_STEPS,
              "%g years at a time step of %s (%g years) are %g steps, more than %g", e->duration,
              step, e->time_step, steps, BSN_EPOCH_MAX_STEPS);
}

// A range as the messages show it: the key-value reader drops the blanks
// of a value, and "100y->500y" reads better as "100y -> 500y".
std::string spaced_range(const std::string &range) {
  std::string out;
  for (size_t i = 0; i < range.size(); ++i) {
    if (range.compare(i, 2, "->") == 0) {
      out += " -> ";
      ++i;
    } else {
      out += range[i];
    }
  }
  return out;
}

// Reads one field of an epoch group unless an error is set already; its
// error names the epoch and the label.
template <class Read>
void read_field(const std::string &epoch, const char *label, GError **error, Read read) {
  if (*error) return;
  GError *e = NULL;
  read(&e);
  if (e) g_propagate_prefixed_error(error, e, "%s: %s", epoch.c_str(), label);
}

// An epoch as the messages name it: its range in years.
std::string range_of(const Bsn_epoch *e) {
  char *s = g_strdup_printf("%g -> %g", e->start, bsn_epoch_end(e));
  std::string r = s;
  g_free(s);
  return r;
}

// ---- What an epoch's process file must hold ----

// The process and labels whose records step the run: the river shortens
// the time step to each of its records of a text file.
constexpr const char *river_group = "river";
constexpr const char *river_file_label = "river file";
constexpr const char *river_values_label = "river values";

// The line of the first byte of a file that no text holds (a NUL, a
// control character but white space); 0 when every byte is text's or the
// file cannot be read (its reader reports that).
gint first_line_not_text(const char *path, guchar *byte) {
  char *contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, NULL)) return 0;
  gint line = 1, found = 0;
  for (gsize i = 0; i < length && !found; ++i) {
    const guchar c = (guchar)contents[i];
    if (c == '\n') ++line;
    if ((c < 0x20 && !g_ascii_isspace(c)) || c == 0x7f) {
      found = line;
      *byte = c;
    }
  }
  g_free(contents);
  return found;
}

// TRUE when an instance of a process group takes part in the run: its
// "active" is anything but a word for no (a time range is active too).
bool is_active(const Utl_symbol_table *t) {
  const char *active = utl_symbol_table_lookup(t, "active");
  return !(utl_str_is_boolean(active) && !utl_str_to_boolean(active, NULL));
}

// The records of a river's text file, read as the river will read them,
// before any process starts: a record fault is the file's and the record's,
// and a record too short for the epoch would make the run take more steps
// than an epoch may (or none at all, a step that leaves the age as it was).
// Binary files and files that cannot be read are the river's to report.
bool check_river_records(const Bsn_epoch *e, const char *path, GError **error) {
  guchar byte = 0;
  if (!g_file_test(path, G_FILE_TEST_IS_REGULAR) || first_line_not_text(path, &byte)) return true;
  Utl_key_file *kf = utl_key_file_try_scan(path, error);
  if (!kf) return false;
  utl_key_file_destroy(kf);
  Bsn_hydro **records = bsn_hydro_scan(path, error);
  if (!records) return false;
  bool ok = true;
  for (gint k = 0; records[k] && ok; ++k) {
    const double years = bsn_hydro_duration(records[k]) / UTL_DAYS_PER_YEAR;
    const double steps = e->duration / years;
    if (years >= e->time_step || steps <= BSN_EPOCH_MAX_STEPS) continue;
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TOO_MANY_STEPS,
                "%s (Record %d): Duration: %g days: the epoch %s (%g years) at a time step of %g "
                "years are %g steps, more than %g (the river takes a step for every record)",
                path, k + 1, bsn_hydro_duration(records[k]), range_of(e).c_str(), e->duration,
                years, steps, BSN_EPOCH_MAX_STEPS);
    ok = false;
  }
  bsn_hydro_array_destroy(records);
  // What the file says that is not read, once a file whatever the epochs
  // that read it.
  static std::set<std::string> warned;
  if (ok && warned.insert(path).second) bsn_hydro_warn_labels(path);
  return ok;
}

// The process file of an epoch, before its processes are read: a text of
// key-value groups at least one of which names a process, and the records
// of every active river that reads a text file.  A syntax error is left
// to the process file's reader, which reports it and ends the program.
bool check_process_file(const Bsn_epoch *e, const char *path, const Bsn_process_def *defs,
                        GError **error) {
  guchar byte = 0;
  if (const gint line = first_line_not_text(path, &byte)) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_TEXT,
                "%s:%d: Not a process file: a byte 0x%02x that no text holds (a process file "
                "is a text of groups of labels and values)",
                path, line, byte);
    return false;
  }
  GError *syntax = NULL;
  Utl_key_file *kf = utl_key_file_try_scan(path, &syntax);
  if (!kf) {
    g_clear_error(&syntax);
    return true;
  }
  bool named = false;
  for (const Bsn_process_def *row = defs; row && row->name && !named; ++row)
    named = utl_key_file_has_group(kf, row->name);
  bool ok = named || !defs;
  if (!ok)
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NO_PROCESS,
                "%s: The process file holds no group of a process (an epoch that is to run none "
                "gives its processes \"active: no\")",
                path);
  Utl_symbol_table **rivers = _utl_key_file_get_symbol_tables(kf, river_group);
  for (Utl_symbol_table **t = rivers; ok && t && *t; ++t) {
    const char *file = utl_symbol_table_lookup(*t, river_file_label);
    const char *values = utl_symbol_table_lookup(*t, river_values_label);
    if (!file || !is_active(*t) || bsn_hydro_str_to_type(values) != BSN_HYDRO_FILE_INLINE)
      continue;
    Str river(utl_path_in_prefix(e->prefix ? e->prefix : ".", file));
    GError *tmp = NULL;
    ok = check_river_records(e, river.get(), &tmp);
    if (!ok) g_propagate_prefixed_error(error, tmp, "%s: group '%s': ", path, river_group);
  }
  g_free(rivers);
  utl_key_file_destroy(kf);
  return ok;
}

}  // namespace

Bsn_epoch::~Bsn_epoch() {
  bsn_process_queue_destroy(proc_queue);
  g_free(name);
  g_free(prefix);
  g_free(process_file);
}

// ---- Reading and building ----------------------------------------------------

Bsn_epoch_queue bsn_epoch_queue_new(const char *file, const char *prefix, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(file, NULL);

  Str path(utl_path_in_prefix(prefix, file));
  Utl_key_file *kf = utl_key_file_scan(path.get(), error);
  if (!kf) return NULL;

  Bsn_epoch_queue q = bsn_epoch_queue_new_empty();
  GError *tmp = NULL;
  Utl_symbol_table **tables = _utl_key_file_get_symbol_tables(kf, epoch_group);
  for (Utl_symbol_table **t = tables; t && *t && !tmp; ++t) {
    if (prefix)
      utl_symbol_table_replace(*t, "prefix", prefix);
    else
      g_hash_table_remove((*t)->t, "prefix");
    Bsn_epoch_queue epochs = bsn_epoch_new_from_table(*t, &tmp);
    bsn_epoch_queue_concat(q, epochs);
    bsn_epoch_queue_destroy(epochs);
  }
  g_free(tables);
  utl_key_file_destroy(kf);

  if (tmp) {
    g_propagate_prefixed_error(error, tmp, "%s: ", path.get());
    return bsn_epoch_queue_destroy(q);
  }
  bsn_epoch_queue_order(q);
  place_old_form(q);
  return q;
}

Bsn_epoch_queue bsn_epoch_queue_new_full(const char *file, const char *prefix,
                                         const Bsn_process_def *defs,
                                         const Bsn_process_family *families,
                                         const Bsn_process_check *checks, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!file) return NULL;
  Bsn_epoch_queue q = bsn_epoch_queue_new(file, prefix, error);
  if (!q) return NULL;
  bsn_epoch_queue_set_processes(q, defs, families, checks, error);
  return q;
}

Bsn_epoch_queue bsn_epoch_new_from_table(const Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(t, NULL);

  GError *tmp = NULL;
  const gboolean old_form = utl_symbol_table_has_labels(t, old_required_labels);
  if (!old_form && !utl_symbol_table_has_labels(t, required_labels)) {
    utl_symbol_table_require_labels(t, required_labels, &tmp);
    g_propagate_prefixed_error(error, tmp, "Missing required labels in epoch group\n");
    return NULL;
  }

  const char *dt = utl_symbol_table_lookup(t, "time step");
  const char *file = utl_symbol_table_lookup(t, "process file");
  const char *prefix = utl_symbol_table_lookup(t, "prefix");
  // A group that carries both forms is an old-form group.
  if (old_form)
    return bsn_epoch_queue_new_sscan_old(utl_symbol_table_lookup(t, "number"), dt, file, prefix,
                                         utl_symbol_table_lookup(t, "duration"), error);
  return bsn_epoch_queue_new_sscan(utl_symbol_table_lookup(t, "active"), dt, file, prefix,
                                   error);
}

Bsn_epoch_queue bsn_epoch_queue_new_sscan(const char *active, const char *time_step,
                                          const char *process_file, const char *prefix,
                                          GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!active || !time_step || !process_file) return NULL;

  std::vector<std::string> ranges = split_list(active);
  // Nothing but separators: the range reader names what is wrong.
  if (ranges.empty()) ranges.emplace_back(active);
  const std::vector<std::string> steps = split_list(time_step);
  if (steps.size() != ranges.size() && steps.size() != 1) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_TIME_STEP_MISMATCH,
                "epoch %s: time step: Number of time steps does not match active periods (or "
                "scalar)",
                spaced_range(active).c_str());
    return NULL;
  }

  Bsn_epoch_queue q = bsn_epoch_queue_new_empty();
  GError *tmp = NULL;
  for (size_t i = 0; i < ranges.size() && !tmp; ++i) {
    Bsn_epoch *e = bsn_epoch_new();
    bsn_epoch_queue_push_tail(q, e);
    const std::string epoch = "epoch " + spaced_range(ranges[i]);
    const char *step = steps[steps.size() == 1 ? 0 : i].c_str();
    const char *range = ranges[i].c_str();
    read_field(epoch, "active: ", &tmp, [&](GError **err) { bsn_epoch_sscan_time(e, range, err); });
    read_field(epoch, "time step: ", &tmp,
               [&](GError **err) { bsn_epoch_sscan_time_step(e, step, err); });
    read_field(epoch, "", &tmp, [&](GError **err) { check_step_count(e, step, err); });
    // The prefix first: the process file is looked for inside it.
    read_field(epoch, "process file: ", &tmp, [&](GError **err) {
      bsn_epoch_sscan_prefix(e, prefix, err);
      bsn_epoch_sscan_filename(e, process_file, err);
    });
  }
  if (tmp) {
    g_propagate_error(error, tmp);
    return bsn_epoch_queue_destroy(q);
  }
  return q;
}

Bsn_epoch_queue bsn_epoch_queue_new_sscan_old(const char *number, const char *time_step,
                                              const char *process_file, const char *prefix,
                                              const char *duration, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  Bsn_epoch_queue q = bsn_epoch_queue_new_empty();
  Bsn_epoch *e = bsn_epoch_new();
  bsn_epoch_queue_push_tail(q, e);

  GError *tmp = NULL;
  const std::string epoch = std::string("epoch number ") + (number ? number : "");
  read_field(epoch, "number: ", &tmp,
             [&](GError **err) { bsn_epoch_sscan_number(e, number, err); });
  read_field(epoch, "duration: ", &tmp,
             [&](GError **err) { bsn_epoch_sscan_duration(e, duration, err); });
  read_field(epoch, "time step: ", &tmp,
             [&](GError **err) { bsn_epoch_sscan_time_step(e, time_step, err); });
  read_field(epoch, "", &tmp, [&](GError **err) {
    if (time_step) check_step_count(e, time_step, err);
  });
  read_field(epoch, "process file: ", &tmp, [&](GError **err) {
    bsn_epoch_sscan_prefix(e, prefix, err);
    bsn_epoch_sscan_filename(e, process_file, err);
  });
  if (tmp) {
    g_propagate_error(error, tmp);
    return bsn_epoch_queue_destroy(q);
  }
  return q;
}

Bsn_epoch *bsn_epoch_sscan_time(Bsn_epoch *e, const char *time_s, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!e || !utl_check_requirement(time_s)) return e;
  Str text(g_strstrip(g_strdup(time_s)));
  if (!utl_check_requirement_text(*text != '\0', "time")) return e;

  double *range = bsn_process_str_to_year_range(text.get(), error);
  if (!range) return NULL;
  if (!std::isfinite(range[0]) || !std::isfinite(range[1])) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_FINITE,
                "Times must be finite numbers of years (found %g and %g)", range[0], range[1]);
    g_free(range);
    return NULL;
  }
  bsn_epoch_set_active_time(e, range);
  g_free(range);
  return e;
}

Bsn_epoch *bsn_epoch_sscan_time_step(Bsn_epoch *e, const char *dt_s, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!e || !utl_check_requirement(dt_s)) return e;
  const double dt = bsn_process_str_to_years(dt_s, error);
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!std::isfinite(dt)) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_FINITE,
                "A time step must be a finite number of years (found %s)", dt_s);
    return NULL;
  }
  if (dt < 0) {
    g_set_error_literal(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NEGATIVE_TIME_STEP,
                        "Negative time step");
    return NULL;
  }
  // A run would never leave an epoch that does not advance the clock.
  if (dt == 0) {
    g_set_error_literal(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_ZERO_TIME_STEP,
                        "Time step of zero years");
    return NULL;
  }
  return bsn_epoch_set_time_step(e, dt);
}

Bsn_epoch *bsn_epoch_sscan_duration(Bsn_epoch *e, const char *duration_s, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!e || !utl_check_requirement(duration_s)) return e;
  const double duration = bsn_process_str_to_years(duration_s, error);
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!std::isfinite(duration)) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NOT_FINITE,
                "A duration must be a finite number of years (found %s)", duration_s);
    return NULL;
  }
  if (duration < 0) {
    g_set_error_literal(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NEGATIVE_DURATION,
                        "Negative time step");
    return NULL;
  }
  return bsn_epoch_set_duration(e, duration);
}

Bsn_epoch *bsn_epoch_sscan_number(Bsn_epoch *e, const char *number_s, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!e || !utl_check_requirement(number_s)) return e;
  const double x = utl_str_to_dbl(number_s, error);
  UTL_RETURN_IF_ERROR(error, NULL);
  const double n = trunc(std::clamp(x, (double)G_MININT, (double)G_MAXINT));
  return bsn_epoch_set_number(e, (gint)n);
}

Bsn_epoch *bsn_epoch_sscan_prefix(Bsn_epoch *e, const char *prefix, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!e) return e;
  if (prefix && !g_file_test(prefix, G_FILE_TEST_IS_DIR)) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_NO_PREFIX,
                "Could not locate prefix directory: %s", prefix);
    return NULL;
  }
  return bsn_epoch_set_prefix(e, prefix);
}

Bsn_epoch *bsn_epoch_sscan_filename(Bsn_epoch *e, const char *file_s, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!e || !utl_check_requirement(file_s)) return e;
  Str path(utl_path_in_prefix(e->prefix, file_s));
  if (!g_file_test(path.get(), G_FILE_TEST_IS_REGULAR) || !utl_is_readable_file(path.get())) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_OPEN_FILE,
                "Could not open epoch file: %s", path.get());
    return NULL;
  }
  return bsn_epoch_set_filename(e, file_s);
}

gboolean bsn_epoch_queue_set_processes(Bsn_epoch_queue q, const Bsn_process_def *defs,
                                       const Bsn_process_family *families,
                                       const Bsn_process_check *checks, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(q, FALSE);
  for (GList *l = q->epochs; l; l = l->next)
    if (!bsn_epoch_scan_proc_queue(epoch_of(l), defs, families, checks, error)) return FALSE;
  return TRUE;
}

gboolean bsn_epoch_scan_proc_queue(Bsn_epoch *e, const Bsn_process_def *defs,
                                   const Bsn_process_family *families,
                                   const Bsn_process_check *checks, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(e, FALSE);
  Str path(utl_path_in_prefix(e->prefix, e->process_file ? e->process_file : ""));
  e->proc_queue = bsn_process_queue_destroy(e->proc_queue);
  if (!check_process_file(e, path.get(), defs, error)) return FALSE;
  e->proc_queue = bsn_process_queue_init(path.get(), e->prefix, defs, families, checks, error);
  // The handlers are installed when the epoch runs (Epoch_logs).
  bsn_process_queue_remove_log_handlers(e->proc_queue);
  return e->proc_queue != NULL;
}

gboolean bsn_epoch_queue_test_run(Bsn_epoch_queue q, const Bsn_process_def *defs,
                                  const Bsn_process_family *families,
                                  const Bsn_process_check *checks, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  const bool has_q = utl_check_requirement(q);
  const bool has_defs = utl_check_requirement_text(defs != NULL, "p_list");
  if (!has_q || !has_defs) return FALSE;
  for (GList *l = q->epochs; l; l = l->next) {
    Bsn_epoch *copy = bsn_epoch_dup(epoch_of(l));
    const gboolean ok = bsn_epoch_scan_proc_queue(copy, defs, families, checks, error);
    bsn_epoch_destroy(copy);
    if (!ok) return FALSE;
  }
  return TRUE;
}

gboolean bsn_epoch_queue_check_times(Bsn_epoch_queue q, double from, const char *file,
                                     GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(q, FALSE);
  if (!file) file = "(epochs)";
  if (!q->epochs) {
    g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_UNCOVERED,
                "%s: The initialization file holds no epoch", file);
    return FALSE;
  }
  // The epochs by start; equal starts keep their queue order.
  std::vector<const Bsn_epoch *> by_start;
  for (GList *l = q->epochs; l; l = l->next) by_start.push_back(epoch_of(l));
  std::stable_sort(by_start.begin(), by_start.end(), [](const Bsn_epoch *a, const Bsn_epoch *b) {
    return a->start < b->start;
  });
  const double end = bsn_epoch_end(bsn_epoch_queue_last(q));
  double covered = from;                // every time from `from` to here is held
  const Bsn_epoch *reaching = NULL;     // the epoch that reaches furthest so far
  for (const Bsn_epoch *e : by_start) {
    if (bsn_epoch_end(e) <= from + time_eps) continue;
    if (e->start > covered + time_eps) {
      const std::string around =
          reaching ? "between the epoch " + range_of(reaching) + " and the epoch " + range_of(e)
                   : "before the epoch " + range_of(e);
      g_set_error(error, BSN_EPOCH_ERROR, BSN_EPOCH_ERROR_UNCOVERED,
                  "%s: No epoch holds the time %g years: the epochs must follow one another from "
                  "time %g to the end of the run (%g years) (%s)",
                  file, covered, from, end, around.c_str());
      return FALSE;
    }
    if (reaching && e->start < covered - time_eps)
      g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING,
            "%s: The epochs %s and %s overlap: from %g to %g years the first holds the time", file,
            range_of(reaching).c_str(), range_of(e).c_str(), e->start,
            std::min(covered, bsn_epoch_end(e)));
    if (bsn_epoch_end(e) > covered) {
      covered = bsn_epoch_end(e);
      reaching = e;
    }
  }
  return TRUE;
}

// ---- Running -----------------------------------------------------------------

Bsn_epoch_queue bsn_epoch_queue_run(Bsn_epoch_queue q, Bsn_cube *cube) {
  const bool has_q = utl_check_requirement_text(q != NULL, "epoch_q");
  const bool has_cube = utl_check_requirement_text(cube != NULL, "p");
  if (!has_q || !has_cube) return q;

  while (q->epochs && !bsn_signal_is_pending(BSN_SIG_QUIT)) {
    Bsn_epoch *e = bsn_epoch_queue_pop(q);
    if (e->proc_queue) {
      Epoch_logs logs(e);
      bsn_cube_set_time_step(cube, e->time_step);
      bsn_process_queue_run_until(e->proc_queue, cube, bsn_epoch_end(e));
      run_epoch_end(q, e, cube);
    } else {
      utl_mark_unreachable();
    }
    bsn_epoch_destroy(e);
  }
  return q;
}

Bsn_epoch_queue bsn_epoch_queue_tic(Bsn_epoch_queue q, Bsn_cube *cube) {
  const bool has_q = utl_check_requirement_text(q != NULL, "epoch_q");
  const bool has_cube = utl_check_requirement_text(cube != NULL, "p");
  if (!has_q || !has_cube) return q;

  const double age = bsn_cube_age(cube);
  Bsn_epoch *e = holding_epoch(q, age);
  // A step of 0 would let a caller that keeps stepping spin for ever.
  if (!e) return NULL;
  // One epoch duration, but never past the epoch's end: the next epoch
  // runs with its own step and its own processes.
  const double end = bsn_epoch_end(e);
  const double target = std::min(age + e->duration, end);
  Epoch_logs logs(e);
  bsn_cube_set_time_step(cube, e->time_step);
  bsn_process_queue_run_until(e->proc_queue, cube, target);
  if (target >= end - time_eps) run_epoch_end(q, e, cube);
  return q;
}

Bsn_epoch_queue bsn_epoch_queue_run_until(Bsn_epoch_queue q, Bsn_cube *cube, double t) {
  const bool has_q = utl_check_requirement_text(q != NULL, "epoch_q");
  const bool has_cube = utl_check_requirement_text(cube != NULL, "p");
  if (!has_q || !has_cube) return q;

  for (;;) {
    const double age = bsn_cube_age(cube);
    if (utl_compare_dbl(t, age, 1e-12)) return q;
    if (t < age) {
      g_log(NULL, G_LOG_LEVEL_WARNING,
            "End time less than start time.  Exiting without doing anything. (%f<%f)", t, age);
      return q;
    }
    if (bsn_signal_is_pending(BSN_SIG_QUIT)) return q;
    Bsn_epoch *e = holding_epoch(q, age);
    if (!e) return q;

    const double end = bsn_epoch_end(e);
    if (end < t) {
      bsn_epoch_queue_tic(q, cube);
    } else {
      Epoch_logs logs(e);
      bsn_cube_set_time_step(cube, std::min(e->time_step, t - age));
      bsn_process_queue_run_until(e->proc_queue, cube, t);
      if (bsn_cube_age(cube) >= end - time_eps) run_epoch_end(q, e, cube);
    }
    // A segment that did not advance the clock would repeat for ever.
    if (bsn_cube_age(cube) == age) return q;
  }
}

// ---- Epoch objects -----------------------------------------------------------

Bsn_epoch *bsn_epoch_new(void) { return new Bsn_epoch; }

Bsn_epoch *bsn_epoch_copy(Bsn_epoch *dest, const Bsn_epoch *src) {
  if (!src) return dest;
  if (!dest) dest = bsn_epoch_new();
  if (dest == src) return dest;
  replace_text(&dest->name, src->name);
  dest->number = src->number;
  dest->start = src->start;
  dest->duration = src->duration;
  dest->time_step = src->time_step;
  replace_text(&dest->prefix, src->prefix);
  replace_text(&dest->process_file, src->process_file);
  bsn_process_queue_destroy(dest->proc_queue);
  dest->proc_queue = bsn_process_queue_dup(src->proc_queue);
  return dest;
}

Bsn_epoch *bsn_epoch_dup(const Bsn_epoch *e) { return e ? bsn_epoch_copy(NULL, e) : NULL; }

Bsn_epoch *bsn_epoch_destroy(Bsn_epoch *e) {
  delete e;
  return NULL;
}

Bsn_epoch *epoch_set_name(Bsn_epoch *e, const char *name) {
  if (e) replace_text(&e->name, name);
  return e;
}

Bsn_epoch *bsn_epoch_set_number(Bsn_epoch *e, gint n) {
  if (!e) return e;
  utl_check_requirement(n >= 0);
  e->number = n;
  return e;
}

Bsn_epoch *bsn_epoch_set_filename(Bsn_epoch *e, const char *file) {
  if (e) replace_text(&e->process_file, file);
  return e;
}

Bsn_epoch *bsn_epoch_set_prefix(Bsn_epoch *e, const char *prefix) {
  if (e) replace_text(&e->prefix, prefix);
  return e;
}

Bsn_epoch *bsn_epoch_set_active_time(Bsn_epoch *e, const double *range) {
  const bool has_e = utl_check_requirement(e);
  const bool has_range = utl_check_requirement_text(range != NULL, "time");
  if (!has_e || !has_range) return e;
  e->start = range[0];
  e->duration = range[1] - range[0];
  return e;
}

Bsn_epoch *bsn_epoch_set_duration(Bsn_epoch *e, double duration) {
  if (e) e->duration = duration;
  return e;
}

Bsn_epoch *bsn_epoch_set_time_step(Bsn_epoch *e, double dt) {
  if (e) e->time_step = dt;
  return e;
}

const char *bsn_epoch_name(const Bsn_epoch *e) { return e ? e->name : NULL; }
gint bsn_epoch_number(const Bsn_epoch *e) { return e ? e->number : G_MAXINT; }
double bsn_epoch_start(const Bsn_epoch *e) { return e ? e->start : G_MAXDOUBLE; }
double bsn_epoch_end(const Bsn_epoch *e) { return e ? e->start + e->duration : G_MAXDOUBLE; }
double bsn_epoch_duration(const Bsn_epoch *e) { return e ? e->duration : 0; }
double bsn_epoch_time_step(const Bsn_epoch *e) { return e ? e->time_step : 0; }
const char *bsn_epoch_filename(const Bsn_epoch *e) { return e ? e->process_file : NULL; }
const char *bsn_epoch_prefix(const Bsn_epoch *e) { return e ? e->prefix : NULL; }
Bsn_process_queue bsn_epoch_proc_queue(const Bsn_epoch *e) { return e ? e->proc_queue : NULL; }

// ---- Queue operations --------------------------------------------------------

Bsn_epoch_queue bsn_epoch_queue_new_empty(void) { return g_new0(Bsn_epoch_queue_list, 1); }

Bsn_epoch_queue bsn_epoch_queue_destroy(Bsn_epoch_queue q) {
  if (!q) return NULL;
  for (GList *l = q->epochs; l; l = l->next) bsn_epoch_destroy(epoch_of(l));
  g_list_free(q->epochs);
  g_free(q->summary_domain);
  g_free(q);
  return NULL;
}

Bsn_epoch_queue bsn_epoch_queue_log_summaries(Bsn_epoch_queue q, const char *domain) {
  if (!q) return q;
  g_free(q->summary_domain);
  q->summary_domain = g_strdup(domain);
  return q;
}

Bsn_epoch_queue bsn_epoch_queue_dup(Bsn_epoch_queue q) {
  return q ? bsn_epoch_queue_concat(NULL, q) : NULL;
}

Bsn_epoch_queue bsn_epoch_queue_concat(Bsn_epoch_queue p, Bsn_epoch_queue q) {
  if (!p) p = bsn_epoch_queue_new_empty();
  if (!q) return p;
  // Walk a snapshot: p and q may be the same queue.
  GList *epochs = g_list_copy(q->epochs);
  for (GList *l = epochs; l; l = l->next) bsn_epoch_queue_push_tail(p, bsn_epoch_dup(epoch_of(l)));
  g_list_free(epochs);
  return p;
}

Bsn_epoch_queue bsn_epoch_queue_order(Bsn_epoch_queue q) {
  if (!q || !q->epochs) return q;
  // g_list_sort is a merge sort, so equal keys keep their order.
  const gboolean new_form = epoch_of(q->epochs)->number < 0;
  q->epochs = g_list_sort(q->epochs, new_form ? bsn_epoch_start_cmp : bsn_epoch_number_cmp);
  return q;
}

Bsn_epoch_queue bsn_epoch_queue_push_tail(Bsn_epoch_queue q, Bsn_epoch *e) {
  if (q && e) q->epochs = g_list_append(q->epochs, e);
  return q;
}

gint bsn_epoch_queue_length(Bsn_epoch_queue q) { return q ? (gint)g_list_length(q->epochs) : 0; }

Bsn_epoch *bsn_epoch_queue_first(Bsn_epoch_queue q) {
  return q && q->epochs ? epoch_of(q->epochs) : NULL;
}

Bsn_epoch *bsn_epoch_queue_nth(Bsn_epoch_queue q, gint n) {
  if (!q || n < 0) return NULL;
  return static_cast<Bsn_epoch *>(g_list_nth_data(q->epochs, (guint)n));
}

Bsn_epoch *bsn_epoch_queue_last(Bsn_epoch_queue q) {
  GList *last = q ? g_list_last(q->epochs) : NULL;
  return last ? epoch_of(last) : NULL;
}

Bsn_epoch *bsn_epoch_queue_pop(Bsn_epoch_queue q) {
  if (!q || !q->epochs) return NULL;
  Bsn_epoch *e = epoch_of(q->epochs);
  q->epochs = g_list_delete_link(q->epochs, q->epochs);
  return e;
}

Bsn_epoch *bsn_epoch_queue_find(Bsn_epoch_queue q, double t) {
  if (!q) return NULL;
  GList *found = g_list_find_custom(q->epochs, &t, bsn_epoch_is_in_range);
  return found ? epoch_of(found) : NULL;
}

gint bsn_epoch_start_cmp(gconstpointer a, gconstpointer b) {
  if (!a || !b) return 0;
  const double sa = static_cast<const Bsn_epoch *>(a)->start;
  const double sb = static_cast<const Bsn_epoch *>(b)->start;
  return sa < sb ? -1 : (sa > sb ? 1 : 0);
}

gint bsn_epoch_number_cmp(gconstpointer a, gconstpointer b) {
  if (!a || !b) return 0;
  const gint na = static_cast<const Bsn_epoch *>(a)->number;
  const gint nb = static_cast<const Bsn_epoch *>(b)->number;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

gint bsn_epoch_is_in_range(gconstpointer e, gconstpointer t) {
  if (!e || !t) return 1;
  const auto *epoch = static_cast<const Bsn_epoch *>(e);
  const double x = *static_cast<const double *>(t);
  return (epoch->start <= x && x < bsn_epoch_end(epoch)) ? 0 : 1;
}

// ---- Printing ----------------------------------------------------------------

gint bsn_epoch_fprint(FILE *fp, const Bsn_epoch *e) {
  if (!fp || !e) return 0;
  gint n = 0;
  n += fprintf(fp, "[Epoch Info]\n");
  n += fprintf(fp, "Id           = %d\n", e->number);
  n += fprintf(fp, "Start        = %f\n", e->start);
  n += fprintf(fp, "Duration     = %f\n", e->duration);
  n += fprintf(fp, "Time step    = %f  ", e->time_step);
  n += fprintf(fp, "# NOTE: A river file may override this time step!\n");
  n += fprintf(fp, "Process file = %s\n", e->process_file ? e->process_file : "(null)");
  return n;
}

gint bsn_epoch_queue_fprint(FILE *fp, Bsn_epoch_queue q) {
  if (!fp || !q) return 0;
  gint n = 0;
  for (GList *l = q->epochs; l; l = l->next) n += bsn_epoch_fprint(fp, epoch_of(l));
  return n;
}
