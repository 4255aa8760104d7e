#include "bsn_process.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "bsn_process_internal.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_log.h"
#include "utl_num.h"
#include "utl_status.h"

namespace {

constexpr const char *track_mass_variable = "BSN_TRACK_MASS";
constexpr const char *mass_balance_file = "mass_balance.txt";

// Fraction of the basin's mass that a run may leave unexplained.
constexpr double mass_balance_tolerance = 0.01;

// The stream of "mass_balance.txt", opened at the first tracked run.
FILE *info_fp = NULL;
gboolean info_fp_is_set = FALSE;

gboolean mass_is_tracked() { return g_getenv(track_mass_variable) != NULL; }

FILE *mass_balance_stream() {
  if (!info_fp_is_set) {
    info_fp = utl_fopen(mass_balance_file, "w");
    info_fp_is_set = TRUE;
  }
  return info_fp;
}

gboolean interval_is_at_end(double iv) { return iv > -2.5 && iv < -1.5; }
gboolean interval_is_always(double iv) { return iv > -1.5 && iv < -0.5; }

// The basin's sediment: the grains of the columns and of the sediment
// still in suspension, kg.  Pore water is not weighed: compaction squeezes
// it out and consolidation moves it, and neither changes the sediment.
double basin_mass(const Bsn_cube *cube) {
  return bsn_cube_sediment_mass(cube) + bsn_cube_sediment_mass_in_suspension(cube);
}

// The unexplained part of the last tracked run, relative to the mass after.
// A parent's run holds the runs of the children it ran, and their masses.
double mass_balance(const Bsn_process_stats &s) {
  return s.mass_after - (s.mass_before - s.mass_lost - s.children_lost + s.mass_added +
                         s.children_added);
}

// Masses reported by the tracked runs nested inside the run in progress.
struct Family_tally {
  double added = 0;
  double lost = 0;
};

// The tally of the innermost tracked run in progress, or NULL.
Family_tally *current_tally = NULL;

double mass_fraction(const Bsn_process_stats &s) {
  return utl_safe_dbl_division(fabs(mass_balance(s)), s.mass_after);
}

// The slot of the next event; a process never configured is due at its
// interval, as a configured one is.
double &next_event_slot(Bsn_process *p) {
  if (p->next_event.empty()) p->next_event.push_back(p->interval);
  return p->next_event.back();
}

// The schedule of the run rule, without the child test.
gboolean schedule_is_due(Bsn_process *p, double age) {
  if (!p->active) return FALSE;
  if (interval_is_at_end(p->interval)) return FALSE;
  if (p->start > age || p->stop < age) return FALSE;
  if (interval_is_always(p->interval)) return TRUE;

  double &next = next_event_slot(p);
  if (next > age) return FALSE;
  next = utl_round(age, p->interval) + p->interval;
  return TRUE;
}

void remove_from(std::vector<Bsn_process *> &v, const Bsn_process *p) {
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// Every family link is known at both of its ends, so that destroying either
// end can undo it.
void unlink_family(Bsn_process *p) {
  for (Bsn_process *parent : p->parents) remove_from(parent->children, p);
  for (Bsn_process *child : p->children) remove_from(child->parents, p);
  p->parents.clear();
  p->children.clear();
}

// utl_logger with the streams of a process.  A process that logs writes its
// messages and everything louder to its log file whatever the verbosity
// (the user asked for that file); the verbosity governs standard error
// alone.  A process without a log still shows its errors and critical
// messages on standard error: a fatal message must never end a run without
// a word.
void process_logger(const char *domain, GLogLevelFlags level, const char *message,
                    gpointer data) {
  auto *streams = static_cast<FILE **>(data);
  const guint levels = utl_log_level_bits(&level);
  const unsigned loud =
      G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | UTL_LOG_LEVEL_FAILURE;
  const unsigned to_file = loud | G_LOG_LEVEL_WARNING | UTL_LOG_LEVEL_INPUT_WARNING |
                           G_LOG_LEVEL_MESSAGE;
  if (streams && streams[0]) {
    if (levels & to_file) {
      FILE *file[] = {streams[0], NULL};
      utl_log_print(domain, levels, message, file);
    }
    // The rest, on standard error as the verbosity allows.
    utl_log_write(domain, levels, message, NULL);
    return;
  }
  if (streams && (levels & loud)) streams = NULL;
  utl_log_write(domain, levels, message, streams);
}

// The masses a run reports are booked in the totals, the summary and the
// mass balance: a run that reports one that is no finite number (a model
// whose result went NaN or infinite) ends the program, naming the process,
// before anything is booked.
void refuse_unbookable(const Bsn_process *p, const Bsn_process_info &info) {
  if (std::isfinite(info.mass_added) && std::isfinite(info.mass_lost)) return;
  utl_reset_log("stdout");
  char added[G_ASCII_DTOSTR_BUF_SIZE], lost[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(added, sizeof added, "%g", info.mass_added);
  g_ascii_formatd(lost, sizeof lost, "%g", info.mass_lost);
  const std::string message = std::string("the run reported ") + added +
                              " kg of sediment added and " + lost +
                              " kg lost: a process reports finite masses";
  utl_log_fatal(p->name.c_str(), message.c_str());
}

}  // namespace

Bsn_process *bsn_process_copy_settings(Bsn_process *d, const Bsn_process *s) {
  if (!d || !s || d == s) return d;
  d->next_event = s->next_event;
  d->tag = s->tag;
  d->prefix = s->prefix;
  d->log_streams = s->log_streams;
  d->stats.mass_added = s->stats.mass_added;
  d->stats.mass_lost = s->stats.mass_lost;
  d->stats.error = s->stats.error;
  d->stats.mass_before = s->stats.mass_before;
  d->stats.mass_after = s->stats.mass_after;
  d->stats.children_added = s->stats.children_added;
  d->stats.children_lost = s->stats.children_lost;
  d->stats.total_added = s->stats.total_added;
  d->stats.total_lost = s->stats.total_lost;
  d->stats.elapsed = s->stats.elapsed;
  d->stats.timer.reset(g_timer_new());
  d->active = s->active;
  d->start = s->start;
  d->stop = s->stop;
  d->run_count = s->run_count;
  d->is_set = s->is_set;
  d->is_child = s->is_child;
  d->logging = s->logging;
  d->interval = s->interval;
  return d;
}

// ---- Life cycle and copies ---------------------------------------------------

Bsn_process *bsn_process_create(const char *name, Bsn_process_init_func init,
                                Bsn_process_run_func run, Bsn_process_destroy_func destroy) {
  auto *p = new Bsn_process;
  if (name) p->name = name;
  p->init = init;
  p->run = run;
  p->destroy = destroy;
  return p;
}

Bsn_process *bsn_process_copy(Bsn_process *dest, const Bsn_process *src) {
  if (!src) return NULL;
  utl_check_requirement_text(src->data == NULL, "s->data == NULL");
  if (!dest) dest = bsn_process_create(src->name.c_str(), src->init, src->run, src->destroy);
  if (dest == src) return dest;
  // The user data is never shared: a new copy has none, and a given dest
  // keeps its own, which only its destroy callback may free.
  bsn_process_copy_settings(dest, src);
  // The copy joins the family of the source: the same parents run it, and
  // it runs the same children.
  unlink_family(dest);
  for (Bsn_process *parent : src->parents) {
    dest->parents.push_back(parent);
    parent->children.push_back(dest);
  }
  for (Bsn_process *child : src->children) {
    dest->children.push_back(child);
    child->parents.push_back(dest);
  }
  return dest;
}

Bsn_process *bsn_process_dup(const Bsn_process *p) { return bsn_process_copy(NULL, p); }

Bsn_process *bsn_process_destroy(Bsn_process *p) {
  if (!p) return NULL;
  if (p->destroy) p->destroy(p);
  // The handler writes to this instance's streams: it goes with them.
  bsn_process_remove_log_handler(p);
  // No parent may reach a freed child, nor a child a freed parent, and a
  // later process at the same address must not find this one's data.
  unlink_family(p);
  g_dataset_destroy(p);
  delete p;
  return NULL;
}

void bsn_process_install_log_handler(Bsn_process *p) {
  if (!p || p->log_handler) return;
  p->log_handler =
      g_log_set_handler(p->name.c_str(), UTL_LOG_ALL_LEVELS, process_logger, p->log_streams.data());
}

void bsn_process_remove_log_handler(Bsn_process *p) {
  if (!p || !p->log_handler) return;
  g_log_remove_handler(p->name.c_str(), p->log_handler);
  p->log_handler = 0;
}

void bsn_process_init(Bsn_process *p, Utl_symbol_table *parameters, GError **error) {
  if (!p) return;
  if (p->init) p->init(p, parameters, error);
  p->is_set = 1;
}

void bsn_process_clean(Bsn_process *p) {
  if (p && p->destroy) p->destroy(p);
}

// ---- Running -----------------------------------------------------------------

gboolean bsn_process_run(Bsn_process *p, Bsn_cube *cube) {
  if (!p) return TRUE;
  if (!schedule_is_due(p, bsn_cube_age(cube))) return TRUE;
  if (p->is_child) return TRUE;
  return bsn_process_run_now(p, cube);
}

gboolean bsn_process_run_now(Bsn_process *p, Bsn_cube *cube) {
  if (!p || !p->run || !p->is_set) return TRUE;

  g_timer_start(p->stats.timer.get());
  utl_redirect_log(p->logging ? p->name.c_str() : "/dev/null", "stdout");

  if (utl_get_verbosity_level() >= 3)
    fprintf(stderr, "%7g years [ Running process: %-25s]\r", bsn_cube_age(cube),
            p->name.c_str());

  gboolean ok = TRUE;
  if (mass_is_tracked()) {
    Bsn_process_stats &s = p->stats;
    s.mass_before = basin_mass(cube);
    Family_tally tally;
    Family_tally *outer = current_tally;
    current_tally = &tally;
    const Bsn_process_info info = p->run(p, cube);
    current_tally = outer;
    refuse_unbookable(p, info);
    if (outer) {
      outer->added += info.mass_added + tally.added;
      outer->lost += info.mass_lost + tally.lost;
    }
    s.mass_added = info.mass_added;
    s.mass_lost = info.mass_lost;
    s.children_added = tally.added;
    s.children_lost = tally.lost;
    s.error = info.error;
    s.mass_after = basin_mass(cube);
    s.total_added += info.mass_added;
    s.total_lost += info.mass_lost;
    bsn_process_fprint_info(mass_balance_stream(), p);
    if (bsn_process_error(p)) {
      g_log(NULL, G_LOG_LEVEL_WARNING, "A mass balance error was detected (%s).",
            p->name.c_str());
      ok = FALSE;
    }
  } else {
    const Bsn_process_info info = p->run(p, cube);
    refuse_unbookable(p, info);
    p->stats.total_added += info.mass_added;
    p->stats.total_lost += info.mass_lost;
  }

  utl_reset_log("stdout");
  p->stats.elapsed += g_timer_elapsed(p->stats.timer.get(), NULL);
  p->run_count++;
  return ok;
}

gboolean bsn_process_run_at_end(Bsn_process *p, Bsn_cube *cube) {
  if (p && p->active && interval_is_at_end(p->interval) && !p->is_child)
    return bsn_process_run_now(p, cube);
  return TRUE;
}

gboolean bsn_process_is_on(Bsn_process *p, double t) {
  return p ? schedule_is_due(p, t) : FALSE;
}

gboolean bsn_process_array_run(GPtrArray *a, Bsn_cube *cube) {
  if (!a) return TRUE;
  for (guint i = 0; i < a->len; ++i)
    if (!bsn_process_run(static_cast<Bsn_process *>(g_ptr_array_index(a, i)), cube))
      return FALSE;
  return TRUE;
}

gboolean bsn_process_error(const Bsn_process *p) {
  if (!p) return FALSE;
  return p->stats.error != 0 || mass_fraction(p->stats) > mass_balance_tolerance;
}

// ---- Accessors ---------------------------------------------------------------

char *bsn_process_name(const Bsn_process *p) { return p ? g_strdup(p->name.c_str()) : NULL; }

char *bsn_process_prefix(const Bsn_process *p) {
  return p && p->prefix ? g_strdup(p->prefix->c_str()) : NULL;
}

void bsn_process_declare_labels(Bsn_process *p, const char *const *labels) {
  if (!p) return;
  p->labels_declared = true;
  for (const char *const *l = labels; l && *l; ++l) p->labels.emplace_back(*l);
}

gint bsn_process_run_count(const Bsn_process *p) { return p ? p->run_count : 0; }
gint bsn_process_is_set(const Bsn_process *p) { return p ? p->is_set : 0; }
gpointer bsn_process_user_data(const Bsn_process *p) { return p ? p->data : NULL; }
gpointer bsn_process_data(const Bsn_process *p) { return p ? p->data : NULL; }
gboolean bsn_process_is_active(const Bsn_process *p) { return p && p->active; }
double bsn_process_interval(const Bsn_process *p) { return p ? p->interval : 0; }

gboolean bsn_process_interval_is_always(const Bsn_process *p) {
  return p && interval_is_always(p->interval);
}

gboolean bsn_process_interval_is_at_end(const Bsn_process *p) {
  return p && interval_is_at_end(p->interval);
}

double bsn_process_next_event(const Bsn_process *p) {
  if (!p) return 0;
  return p->next_event.empty() ? p->interval : p->next_event.back();
}

Bsn_process *bsn_process_set_next_event(Bsn_process *p, double t) {
  if (p) next_event_slot(p) = t;
  return p;
}

gboolean bsn_process_is_expired(const Bsn_process *p, double t) { return p && p->stop < t; }
gboolean bsn_process_is_parent(const Bsn_process *p) { return p && !p->is_child; }

gboolean bsn_process_name_is_same(const Bsn_process *a, const Bsn_process *b) {
  return a && b && g_ascii_strcasecmp(a->name.c_str(), b->name.c_str()) == 0;
}

// ---- Setters -----------------------------------------------------------------

Bsn_process *bsn_process_set_active(Bsn_process *p, gint active) {
  if (p) p->active = active;
  return p;
}

Bsn_process *bsn_process_activate(Bsn_process *p) { return bsn_process_set_active(p, 1); }
Bsn_process *bsn_process_deactivate(Bsn_process *p) { return bsn_process_set_active(p, 0); }
Bsn_process *bsn_process_set_inactive(Bsn_process *p) { return bsn_process_set_active(p, 0); }

// ---- User data ---------------------------------------------------------------

gpointer bsn_process_malloc_user_data(Bsn_process *p, gsize size) {
  if (!p) return NULL;
  if (!p->data) p->data = g_malloc0(size);
  return p->data;
}

// ---- Families ----------------------------------------------------------------

Bsn_process *bsn_process_append_child(Bsn_process *p, Bsn_process *c) {
  if (!utl_check_requirement(p) || !utl_check_requirement(c)) return p;
  p->children.push_back(c);
  c->parents.push_back(p);
  c->is_child = 1;
  return p;
}

Bsn_process *bsn_process_child(const Bsn_process *p, const char *name) {
  if (!p || !name) return NULL;
  for (Bsn_process *c : p->children)
    if (g_ascii_strcasecmp(c->name.c_str(), name) == 0) return c;
  return NULL;
}

// ---- Keyed data --------------------------------------------------------------

void bsn_process_provide(Bsn_process *p, GQuark key, gpointer data) {
  if (p) g_dataset_id_set_data(p, key, data);
}

void bsn_process_withhold(Bsn_process *p, GQuark key) {
  if (p) g_dataset_id_remove_data(p, key);
}

gpointer bsn_process_use(const Bsn_process *p, GQuark key) {
  return p ? g_dataset_id_get_data(p, key) : NULL;
}

// ---- Printing ----------------------------------------------------------------

gint bsn_process_fprint_info(FILE *fp, const Bsn_process *p) {
  utl_check_requirement_or_return(fp, 0);
  if (!p) return 0;
  const Bsn_process_stats &s = p->stats;
  const double fraction = mass_fraction(s);
  gint n = 0;
  n += fprintf(fp, "Process name                             : %s\n", p->name.c_str());
  n += fprintf(fp, "Mass of cube before process (kg)         : %g\n", s.mass_before);
  n += fprintf(fp, "Mass of sediment added to cube (kg)      : %g\n", s.mass_added);
  n += fprintf(fp, "Mass of sediment lost by process (kg)    : %g\n", s.mass_lost);
  n += fprintf(fp, "Mass of cube after process (kg)          : %g\n", s.mass_after);
  n += fprintf(fp, "Mass balance (kg)                        : %g\n", mass_balance(s));
  n += fprintf(fp, "Mass fraction (-)                        : %f\n", fraction);
  n += fprintf(fp, "Mass error                               : %s\n",
               fraction > mass_balance_tolerance ? "YES" : "NO");
  n += fprintf(fp, "Total mass of sediment added (kg)        : %g\n", s.total_added);
  n += fprintf(fp, "Total mass of sediment lost (kg)         : %g\n", s.total_lost);
  n += fprintf(fp, "Error                                    : %d\n", s.error);
  fflush(fp);
  return n;
}

gint bsn_process_summary(FILE *fp, const Bsn_process *p) {
  if (!fp || !p) return 0;
  char *time = utl_render_time_str(p->stats.elapsed);
  const gint n = fprintf(fp, "%18s | %10.3g | %12.3g | %s\n", p->name.c_str(),
                         p->stats.total_added, p->stats.total_lost, time);
  g_free(time);
  return n;
}

gint bsn_process_fprint(FILE *fp, const Bsn_process *p) {
  if (!fp || !p) return 0;
  gint n = 0;
  n += fprintf(fp, "[Process info]\n");
  n += fprintf(fp, "name          = %s\n", p->name.c_str());
  n += fprintf(fp, "tag           = %s\n", p->tag ? p->tag->c_str() : "(null)");
  n += fprintf(fp, "active        = %s\n", p->active ? "yes" : "no");
  if (p->active) {
    if (utl_compare_dbl(p->start, -G_MAXDOUBLE, 1e-6))
      n += fprintf(fp, "start         = %s\n", "The begining");
    else
      n += fprintf(fp, "start         = %f\n", p->start);
    if (utl_compare_dbl(p->stop, G_MAXDOUBLE, 1e-6))
      n += fprintf(fp, "stop          = %s\n", "The end");
    else
      n += fprintf(fp, "stop          = %f\n", p->stop);
  } else {
    n += fprintf(fp, "start         = N/A\n");
    n += fprintf(fp, "stop          = N/A\n");
  }
  n += fprintf(fp, "run count     = %d\n", p->run_count);
  n += fprintf(fp, "is set        = %d\n", p->is_set);
  if (interval_is_always(p->interval))
    n += fprintf(fp, "interval      = %s\n", "Always");
  else
    n += fprintf(fp, "interval      = %f\n", p->interval);
  n += fprintf(fp, "logging       = %s\n", p->logging ? "yes" : "no");
  return n;
}
