// Processes: one instance of a model that changes the basin during a run.
//
// The model code lives in the process runners of the simulation program,
// which reach the library through a definition table of rows {name, init,
// run, destroy}.  A process instance wraps one such model: its name (also
// the name of its process-file group and the log domain of its messages),
// its time window, its repeat interval, its log, its bookkeeping of time and
// mass, the user data of its runner, and its place in a family of parent
// and child processes.  The process queue (bsn_process_queue.h) builds the
// instances from a process file and steps them through time.
//
// Repeat intervals are classed by ranges, not by equality: a value in
// (-2.5, -1.5) is "at-end", one in (-1.5, -0.5) is "always", every other
// value is a period in years.  A periodic process first runs at the first
// step whose age is at least its period, and then whenever the age has
// reached its next event, the age rounded to the period plus one period.
//
// Mass tracking: while the environment variable "BSN_TRACK_MASS" is set
// (it is read at every run) each run weighs the basin's sediment (the
// grains of the columns and of the suspended sediment, without their pore
// water) before and after, and appends a block to
// "mass_balance.txt" in the current directory; the file is created at the
// first tracked run of the program and is never closed.
//
// Keyed data: a parent lends data to a child for one run by attaching it
// under a quark key (bsn_process_provide), running the child, and removing
// it (bsn_process_withhold).  The store neither owns nor frees what is
// attached; destroying a process drops its entries.
#ifndef BSN_PROCESS_H
#define BSN_PROCESS_H

#include <glib.h>
#include <stdio.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "utl_guard.h"
#include "utl_symbol_table.h"

struct Bsn_cube;
struct Bsn_process;

// The result of one run, returned by value.
struct Bsn_process_info {
  double mass_added;  // kg of sediment (grains) put into the cube or its suspension
  double mass_lost;   // kg of sediment taken out of them
  int error;          // nonzero when the run failed
};

// The runner contract.  init reads the instance's parameters from the
// symbol table of its group (destroyed right after the call: copy what is
// kept) and allocates its user data with bsn_process_malloc_user_data; its
// result is ignored, an error it sets is not.  destroy frees the user data
// and must accept an instance without any (it also runs for instances that
// never ran).
typedef gboolean (*Bsn_process_init_func)(Bsn_process *p, Utl_symbol_table *parameters,
                                          GError **error);
typedef Bsn_process_info (*Bsn_process_run_func)(Bsn_process *p, Bsn_cube *cube);
typedef gboolean (*Bsn_process_destroy_func)(Bsn_process *p);

// One row of a process definition table; a row whose name is NULL ends the
// table.  init and destroy may be NULL.  Owned by the caller.
struct Bsn_process_def {
  const char *name;
  Bsn_process_init_func init;
  Bsn_process_run_func run;
  Bsn_process_destroy_func destroy;
};

// Interval classes.
#define BSN_PROCESS_ALWAYS (-1.)
#define BSN_PROCESS_AT_END (-2.)


// Bookkeeping of a process.  The last-run values and the masses before and
// after are stored only while mass tracking is on; the totals always.
struct Bsn_process_stats {
  double mass_added = 0;   // kg, last tracked run
  double mass_lost = 0;    // kg, last tracked run
  gint32 error = 0;        // error flag of the last tracked run
  // kg of sediment of the cube and its suspension before and after the
  // last tracked run
  double mass_before = 0;
  double mass_after = 0;
  // What the children that this process ran within its last tracked run
  // reported (theirs and their own children's), kg: the run is checked
  // against its own masses plus these, since the cube's change holds both.
  double children_added = 0;
  double children_lost = 0;
  double total_added = 0;  // kg, sum over all runs
  double total_lost = 0;   // kg, sum over all runs
  Utl_owned<GTimer, g_timer_destroy> timer{g_timer_new()};
  double elapsed = 0;      // seconds spent in runs
};

// One process instance.  The process owns everything here except data (the
// runner's, freed by the destroy callback) and the processes its parents and
// children arrays point to.
struct Bsn_process {
  std::string name;                   // copy of the definition row's name
  std::optional<std::string> tag;     // the group's "process tag"
  std::optional<std::string> prefix;  // the group's "prefix": the input directory
  gpointer data = NULL;               // user data of the runner
  gint32 active = 0;                  // 1 when the instance takes part in the run
  double start = -G_MAXDOUBLE;        // time window, years
  double stop = G_MAXDOUBLE;
  gint32 run_count = 0;               // completed runs
  gint32 is_set = 0;                  // 1 once init has been called
  std::vector<Bsn_process *> parents;   // processes that run this one as a child
  std::vector<Bsn_process *> children;  // child processes
  gint32 is_child = 0;                // 1 when it runs only when a parent runs it
  gint32 logging = 0;                 // 1 when it writes a log file
  // {log file, standard error, NULL} when logging, all NULL otherwise.  The
  // log handler of the process's domain writes to this array.
  std::array<FILE *, 3> log_streams{};
  // The id of that handler while it is installed, 0 otherwise.  Never
  // copied: a handler belongs to the one instance that installed it.
  guint log_handler = 0;
  double interval = BSN_PROCESS_ALWAYS;  // years, or one of the two classes
  // Scheduling times; the last element is the next time at which a
  // periodic process is due.  It starts with the interval itself.
  std::vector<double> next_event;
  Bsn_process_stats stats;
  Bsn_process_init_func init = NULL;
  Bsn_process_run_func run = NULL;
  Bsn_process_destroy_func destroy = NULL;
  // The labels its runner's init declared (bsn_process_declare_labels);
  // the queue warns of a label of the group outside them.
  std::vector<std::string> labels;
  bool labels_declared = false;
};

// ---- Life cycle and copies ---------------------------------------------------

// A new inactive instance of the row (name copied): no tag, prefix or data,
// an unbounded window, interval "always", an empty next_event, no family,
// logging off.  Free with bsn_process_destroy.
Bsn_process *bsn_process_create(const char *name, Bsn_process_init_func init,
                                Bsn_process_run_func run, Bsn_process_destroy_func destroy);

// Copies src into dest (a NULL dest is created from src's name and
// callbacks; a given dest keeps its own) and returns dest; NULL for a NULL
// src.  User data is never copied: a source holding some prints the
// requirement "s->data == NULL", a new copy has none and a given dest keeps
// its own.  The copy joins the source's family (its parents run it, it runs
// the source's children; every link is known at both ends, dest's former
// links are undone); stats are copied with a new timer.
Bsn_process *bsn_process_copy(Bsn_process *dest, const Bsn_process *src);

// bsn_process_copy(NULL, p): a new process (caller frees).
Bsn_process *bsn_process_dup(const Bsn_process *p);

// Calls the destroy callback, removes its log handler, unlinks the process
// from its parents and children, drops its keyed data and frees it.
// Accepts NULL; returns NULL.
Bsn_process *bsn_process_destroy(Bsn_process *p);

// Installs the log handler of the process's domain (the domain named like
// the process): utl_logger for every level with the instance's streams,
// except that a process without a log file still shows its errors and
// critical messages on standard error.  GLib asks the newest handler of a
// domain, so the instance whose handler is installed last is the one whose
// settings hold; an instance installs at most one.  Nothing for NULL.
void bsn_process_install_log_handler(Bsn_process *p);

// Removes the handler that bsn_process_install_log_handler installed, if
// any; messages of the domain then go to the default handler.
void bsn_process_remove_log_handler(Bsn_process *p);

// Calls init (when there is one) with the parameter table, then marks the
// process set, also when init failed.
void bsn_process_init(Bsn_process *p, Utl_symbol_table *parameters, GError **error);

// Calls the destroy callback, when there is one.
void bsn_process_clean(Bsn_process *p);

// ---- Running -----------------------------------------------------------------

// Runs the process when its schedule makes it due at the cube's age
// (inactive, at-end, outside its window and child processes do not run here;
// a due child's schedule advances all the same).  The result of
// bsn_process_run_now when it ran, TRUE otherwise and for NULL.
gboolean bsn_process_run(Bsn_process *p, Bsn_cube *cube);

// Runs the process at once, outside its schedule: times it, sends the
// "stdout" log to its log, adds its result to its totals and, under mass
// tracking, writes its mass balance.  FALSE only when mass tracking found a
// mass-balance error; TRUE without doing anything for NULL, a process
// without run callback or one that is not set.  A run that reports a mass
// added or lost that is not a finite number ends the program (error level
// in the process's log domain), its masses booked nowhere.
gboolean bsn_process_run_now(Bsn_process *p, Bsn_cube *cube);

// Runs an active "at-end" process that is not a child now, whatever its
// window.  TRUE otherwise.
gboolean bsn_process_run_at_end(Bsn_process *p, Bsn_cube *cube);

// The schedule's decision for time t, without the child test and without
// running; a periodic process found due advances its next event.
gboolean bsn_process_is_on(Bsn_process *p, double t);

// bsn_process_run of every process of the array in order, stopping after
// the first FALSE.  TRUE when all gave TRUE (also for an empty array).
gboolean bsn_process_array_run(GPtrArray *a, Bsn_cube *cube);

// TRUE when the last tracked run reported an error or failed the mass
// balance; FALSE for NULL.
gboolean bsn_process_error(const Bsn_process *p);

// ---- Accessors (NULL gives NULL, 0 or FALSE) ---------------------------------

char *bsn_process_name(const Bsn_process *p);    // new copy (g_free)
char *bsn_process_prefix(const Bsn_process *p);  // new copy (g_free)
// Records the labels that the instance's runner reads from its group (a
// NULL-terminated list, copied), beside the labels every group has; the
// process queue warns of any other label of the group.  NULL p: nothing.
void bsn_process_declare_labels(Bsn_process *p, const char *const *labels);
gint bsn_process_run_count(const Bsn_process *p);
gint bsn_process_is_set(const Bsn_process *p);
gpointer bsn_process_user_data(const Bsn_process *p);  // the process's own
gpointer bsn_process_data(const Bsn_process *p);       // the same
gboolean bsn_process_is_active(const Bsn_process *p);
double bsn_process_interval(const Bsn_process *p);
gboolean bsn_process_interval_is_always(const Bsn_process *p);
gboolean bsn_process_interval_is_at_end(const Bsn_process *p);
// The next event of a periodic process (the interval itself before the
// first run).
double bsn_process_next_event(const Bsn_process *p);
// Overwrites the next event; returns p.
Bsn_process *bsn_process_set_next_event(Bsn_process *p, double t);
// TRUE when the process's stop time lies before t.
gboolean bsn_process_is_expired(const Bsn_process *p, double t);
// TRUE when the process is not a child.
gboolean bsn_process_is_parent(const Bsn_process *p);
// Names equal without regard to ASCII case; FALSE when either is NULL.
gboolean bsn_process_name_is_same(const Bsn_process *a, const Bsn_process *b);

// ---- Setters (each returns p) ------------------------------------------------
// Activating never calls init: an instance that was inactive when its group
// was read stays unset and does not run.

Bsn_process *bsn_process_set_active(Bsn_process *p, gint active);
Bsn_process *bsn_process_activate(Bsn_process *p);
Bsn_process *bsn_process_deactivate(Bsn_process *p);
Bsn_process *bsn_process_set_inactive(Bsn_process *p);

// ---- User data -----------------------------------------------------------------

// The user data: size zeroed bytes (g_malloc0) made now when there is none,
// otherwise the existing block unchanged.  Owned by the process's runner,
// freed by its destroy callback with g_free.  NULL for NULL.
gpointer bsn_process_malloc_user_data(Bsn_process *p, gsize size);

// ---- Families ------------------------------------------------------------------

// Makes c a child of p (requirements "p" and "c"); returns p.
Bsn_process *bsn_process_append_child(Bsn_process *p, Bsn_process *c);

// The first child named like name without regard to ASCII case, or NULL.
// Owned by its queue.
Bsn_process *bsn_process_child(const Bsn_process *p, const char *name);

// ---- Keyed data ------------------------------------------------------------------

// Attaches data under key (replacing what was there; nothing is freed).
void bsn_process_provide(Bsn_process *p, GQuark key, gpointer data);
// Removes the entry of key.
void bsn_process_withhold(Bsn_process *p, GQuark key);
// What is attached under key, or NULL.
gpointer bsn_process_use(const Bsn_process *p, GQuark key);

// ---- Printing (each returns the number of characters written) ------------------

// The mass-balance block of the last tracked run; requirement "fp" and 0
// for a NULL stream.
gint bsn_process_fprint_info(FILE *fp, const Bsn_process *p);

// One row of the run summary: name, total mass added and lost (kg) and the
// time spent in runs.
gint bsn_process_summary(FILE *fp, const Bsn_process *p);

// The "[Process info]" description.
gint bsn_process_fprint(FILE *fp, const Bsn_process *p);

#endif
