// Epochs and the epoch queue: the time slices of a run, each with its own
// time step and process file, read from the "epoch" groups of the
// initialization file, and the drivers that advance a run through them.
//
// An epoch holds the times t with start <= t < start + duration.  Two forms
// of epoch groups are read:
//   new form: "active" (one or more ranges "a->b" separated by ";", one
//     epoch each), "time step" (one value for every range, or one per
//     range), "process file";
//   old form: "number", "duration", "time step", "process file": one epoch.
// Times are in years: a bare number is years, a duration may carry the
// units y, m and d ("1y6m").  A group carrying both forms gives the old-form
// epoch only.  Time steps must be positive.  The reader writes the input
// directory into every group as "prefix".  Process files are taken inside
// the input directory unless absolute, and must be readable.
//
// The queue is sorted by start (new form) or by number (old form).  Old-form
// epochs carry no start of their own: in a file of old-form epochs only,
// they are placed one after the other in the order of their numbers, the
// first starting at 0.
//
// Starts, durations and time steps must be finite numbers of years, time
// steps above 0, and an epoch may take at most BSN_EPOCH_MAX_STEPS steps.
// The reader's errors name the file, the epoch (its range as written, or
// its number) and the label: "<file>: epoch 100y -> 500y: time step: ...".
//
// Running: every segment of a run stays inside the epoch that holds the
// cube's age and uses that epoch's time step; an epoch whose end is reached
// runs its "at-end" processes and prints its run summary on standard output
// (or logs it, bsn_epoch_queue_log_summaries).
// The log handlers of an epoch's processes are installed only while the
// epoch runs, so each epoch's "logging" holds for its own runs.
// An epoch counts as ended, and a later one as begun, when less than 1e-6
// years separate the age from its bound.
#ifndef BSN_EPOCH_H
#define BSN_EPOCH_H

#include <glib.h>
#include <stdio.h>

#include "bsn_process_queue.h"
#include "utl_symbol_table.h"

GQuark bsn_epoch_error_quark(void);  // "bsn-epoch-error-quark"
#define BSN_EPOCH_ERROR bsn_epoch_error_quark()

// Codes of the "bsn-epoch-error-quark" domain.
typedef enum {
  BSN_EPOCH_ERROR_OPEN_FILE = 0,           // "Could not open epoch file: %s"
  BSN_EPOCH_ERROR_TIME_STEP_MISMATCH = 2,  // "Number of time steps does not match active periods (or scalar)"
  BSN_EPOCH_ERROR_NEGATIVE_TIME_STEP = 3,  // "Negative time step"
  BSN_EPOCH_ERROR_NEGATIVE_DURATION = 4,   // "Negative time step"
  BSN_EPOCH_ERROR_NO_PREFIX = 5,           // "Could not locate prefix directory: %s"
  BSN_EPOCH_ERROR_ZERO_TIME_STEP = 6,      // "Time step of zero years"
  BSN_EPOCH_ERROR_NOT_FINITE = 7,          // a time that is not a finite number
  BSN_EPOCH_ERROR_TOO_MANY_STEPS = 8,      // an epoch of more than 10^9 steps
  BSN_EPOCH_ERROR_UNCOVERED = 9,           // a time of the run that no epoch holds
  BSN_EPOCH_ERROR_NOT_TEXT = 10,           // a process file that is no text
  BSN_EPOCH_ERROR_NO_PROCESS = 11,         // a process file without a group of a process
} Bsn_epoch_error;

// The most time steps an epoch may take: a step or a range that asks for
// more is a typing error, and a run would never end.
constexpr double BSN_EPOCH_MAX_STEPS = 1e9;

// One epoch, owned by its queue.
struct Bsn_epoch {
  char *name = NULL;          // not set by the file reader
  gint32 number = -1;         // number of the old form; -1 for the new form
  double start = 0;           // years
  double duration = 0;        // years
  double time_step = 0;       // the cube's time step during the epoch, years
  char *prefix = NULL;        // the input directory
  char *process_file = NULL;  // the process file as the group names it
  Bsn_process_queue proc_queue = NULL;  // built by bsn_epoch_queue_new_full

  Bsn_epoch() = default;
  ~Bsn_epoch();
  Bsn_epoch(const Bsn_epoch &) = delete;
  Bsn_epoch &operator=(const Bsn_epoch &) = delete;
};

// The list (GList of Bsn_epoch) of an epoch queue.
struct Bsn_epoch_queue_list {
  GList *epochs;
  char *summary_domain;  // NULL: summaries on standard output
};

// An epoch queue is a handle to its list of epochs; it owns them.
typedef Bsn_epoch_queue_list *Bsn_epoch_queue;

// ---- Reading and building ----------------------------------------------------

// The epochs of the "epoch" groups of file (taken inside prefix when one is
// given and file is not absolute), sorted, without process queues; an empty
// queue for a file without epoch groups.  Requirement "file".  NULL with the
// error on failure.  Caller frees.
Bsn_epoch_queue bsn_epoch_queue_new(const char *file, const char *prefix, GError **error);

// bsn_epoch_queue_new, then the process queue of every epoch in order from
// its process file (inside its prefix unless absolute), which runs the init
// of every active instance.  The first failure stops the building and sets
// the error; the epochs read so far are still returned (caller frees).  NULL
// when an error is already set, file is NULL or the file cannot be read.
Bsn_epoch_queue bsn_epoch_queue_new_full(const char *file, const char *prefix,
                                         const Bsn_process_def *defs,
                                         const Bsn_process_family *families,
                                         const Bsn_process_check *checks, GError **error);

// The epochs of one group; error messages of missing labels start "Missing
// required labels in epoch group\n".  Requirement "t".  NULL with the error
// on failure.  Caller frees.
Bsn_epoch_queue bsn_epoch_new_from_table(const Utl_symbol_table *t, GError **error);

// The epochs of the new form; NULL without error when active, time_step or
// process_file is NULL.  Caller frees.
Bsn_epoch_queue bsn_epoch_queue_new_sscan(const char *active, const char *time_step,
                                          const char *process_file, const char *prefix,
                                          GError **error);

// The one epoch of the old form, starting at 0.  Caller frees.
Bsn_epoch_queue bsn_epoch_queue_new_sscan_old(const char *number, const char *time_step,
                                              const char *process_file, const char *prefix,
                                              const char *duration, GError **error);

// Field readers: each returns e, or NULL with the error.
// A range "a->b": start a, duration b - a.  Requirement "time_s".
Bsn_epoch *bsn_epoch_sscan_time(Bsn_epoch *e, const char *time_s, GError **error);
// Refuses a negative and a zero step.  Requirement "dt_s".
Bsn_epoch *bsn_epoch_sscan_time_step(Bsn_epoch *e, const char *dt_s, GError **error);
// Refuses a negative duration.  Requirement "duration_s".
Bsn_epoch *bsn_epoch_sscan_duration(Bsn_epoch *e, const char *duration_s, GError **error);
// A number, truncated toward zero; a negative one prints "n >= 0" and is
// kept.  Requirement "number_s".
Bsn_epoch *bsn_epoch_sscan_number(Bsn_epoch *e, const char *number_s, GError **error);
// A prefix that is given must be a directory; stores a copy (also of NULL).
Bsn_epoch *bsn_epoch_sscan_prefix(Bsn_epoch *e, const char *prefix, GError **error);
// Stores a copy of the name when the file, inside the epoch's prefix unless
// absolute, is readable; nothing is created.
Bsn_epoch *bsn_epoch_sscan_filename(Bsn_epoch *e, const char *file_s, GError **error);

// Builds the process queue of every epoch in order (replacing any built
// before); FALSE at the first failure.  Requirement "q".
gboolean bsn_epoch_queue_set_processes(Bsn_epoch_queue q, const Bsn_process_def *defs,
                                       const Bsn_process_family *families,
                                       const Bsn_process_check *checks, GError **error);

// Builds the process queue of one epoch.  Before any process is read, the
// process file must be a text (BSN_EPOCH_ERROR_NOT_TEXT naming the file,
// the line and the byte) holding at least one group named after a process
// of defs (BSN_EPOCH_ERROR_NO_PROCESS); an epoch that is to run no process
// says so with groups whose "active" is no.  The records of every active
// "river" group that reads a text file ("river values" season or inline)
// are read as the river will read them: a record that fails is the river
// file's error, named by record, label and value; a record shorter than
// the epoch's time step by which the epoch would take more than
// BSN_EPOCH_MAX_STEPS steps is BSN_EPOCH_ERROR_TOO_MANY_STEPS naming the
// file and the record; labels the river-record reader does not take give
// one warning each per file.  These errors are prefixed "<process file>:
// group 'river': ".  Requirement "e".
gboolean bsn_epoch_scan_proc_queue(Bsn_epoch *e, const Bsn_process_def *defs,
                                   const Bsn_process_family *families,
                                   const Bsn_process_check *checks, GError **error);

// Builds, for a copy of every epoch, its process queue as
// bsn_epoch_queue_new_full would, and drops it: FALSE with the first error.
// Requirements "q" and "p_list".
gboolean bsn_epoch_queue_test_run(Bsn_epoch_queue q, const Bsn_process_def *defs,
                                  const Bsn_process_family *families,
                                  const Bsn_process_check *checks, GError **error);

// Checks the epochs of a run from the time `from` (the cube's age) to the
// end of the last epoch as a whole, before any step: a time that no epoch
// holds is BSN_EPOCH_ERROR_UNCOVERED naming the epochs around the gap
// ("<file>: No epoch holds the time 2 years: ... (between the epoch 0 -> 2
// and the epoch 3 -> 4)"), and so is a queue without epochs.  Epochs that
// overlap stay allowed (the first in queue order holds a time) and give one
// warning each at UTL_LOG_LEVEL_INPUT_WARNING naming both.  file stands for
// the queue in the messages.  Requirement "q".
gboolean bsn_epoch_queue_check_times(Bsn_epoch_queue q, double from, const char *file,
                                     GError **error);

// ---- Running (requirements "epoch_q" and "p"; each returns q) -----------------

// Takes the epochs off the front of the queue one by one, while the end of
// the run has not been asked for: sets the cube's time step to the epoch's,
// runs its process queue to its end, its at-end processes and its summary,
// and destroys it.  The epochs not run stay in the queue.
Bsn_epoch_queue bsn_epoch_queue_run(Bsn_epoch_queue q, Bsn_cube *cube);

// Runs the epoch that holds the cube's age for one epoch duration, but not
// beyond its end, then its at-end processes and summary; returns q.  No
// epoch holding the age: nothing runs, the cube's time step stays as it was
// and the result is NULL.
Bsn_epoch_queue bsn_epoch_queue_tic(Bsn_epoch_queue q, Bsn_cube *cube);

// Runs the epochs until the cube's age reaches t: each epoch only within its
// own range and with its own time step (the last step shortened to fit).
// Nothing happens when t equals the age; a t before the age logs a warning.
// The run stops early when the end of the run was asked for or no epoch
// holds the age.
Bsn_epoch_queue bsn_epoch_queue_run_until(Bsn_epoch_queue q, Bsn_cube *cube, double t);

// ---- Epoch objects -----------------------------------------------------------

// A new epoch: name NULL, number -1, everything else 0 or NULL.  Free with
// bsn_epoch_destroy.
Bsn_epoch *bsn_epoch_new(void);

// Copies name, number, times, prefix and process file of src into dest (a
// new epoch when NULL) and replaces dest's process queue by a copy of src's
// (bsn_process_queue_dup).  dest unchanged for a NULL src.  Returns dest.
Bsn_epoch *bsn_epoch_copy(Bsn_epoch *dest, const Bsn_epoch *src);

// A new copy; NULL for NULL.
Bsn_epoch *bsn_epoch_dup(const Bsn_epoch *e);

// Destroys the process queue and frees the epoch.  Accepts NULL; returns
// NULL.
Bsn_epoch *bsn_epoch_destroy(Bsn_epoch *e);

// Setters: each returns e; NULL does nothing.  Texts are copied.
Bsn_epoch *epoch_set_name(Bsn_epoch *e, const char *name);
// A negative number prints "n >= 0" and is stored all the same.
Bsn_epoch *bsn_epoch_set_number(Bsn_epoch *e, gint n);
Bsn_epoch *bsn_epoch_set_filename(Bsn_epoch *e, const char *file);
Bsn_epoch *bsn_epoch_set_prefix(Bsn_epoch *e, const char *prefix);
// start = range[0], duration = range[1] - range[0].  Requirements "e" and
// "time".
Bsn_epoch *bsn_epoch_set_active_time(Bsn_epoch *e, const double *range);
Bsn_epoch *bsn_epoch_set_duration(Bsn_epoch *e, double duration);
Bsn_epoch *bsn_epoch_set_time_step(Bsn_epoch *e, double dt);

// Getters, with the value for NULL; texts and the queue are the epoch's own.
const char *bsn_epoch_name(const Bsn_epoch *e);      // NULL
gint bsn_epoch_number(const Bsn_epoch *e);           // G_MAXINT
double bsn_epoch_start(const Bsn_epoch *e);          // G_MAXDOUBLE
double bsn_epoch_end(const Bsn_epoch *e);            // start + duration; G_MAXDOUBLE
double bsn_epoch_duration(const Bsn_epoch *e);       // 0
double bsn_epoch_time_step(const Bsn_epoch *e);      // 0
const char *bsn_epoch_filename(const Bsn_epoch *e);  // NULL
const char *bsn_epoch_prefix(const Bsn_epoch *e);    // NULL
Bsn_process_queue bsn_epoch_proc_queue(const Bsn_epoch *e);  // NULL

// ---- Queue operations --------------------------------------------------------

// A new empty queue; free with bsn_epoch_queue_destroy.
Bsn_epoch_queue bsn_epoch_queue_new_empty(void);
// Destroys every epoch with its process queue, then the queue.  Accepts
// NULL; returns NULL.
Bsn_epoch_queue bsn_epoch_queue_destroy(Bsn_epoch_queue q);
// From now on the run summary of every epoch of q is logged, line by line
// at debug level in the log domain `domain`, instead of printed on
// standard output (a run inside another program, whose terminal is not
// the run's); NULL prints again.  Returns q.
Bsn_epoch_queue bsn_epoch_queue_log_summaries(Bsn_epoch_queue q, const char *domain);
// A new queue of copies of every epoch; NULL for NULL.
Bsn_epoch_queue bsn_epoch_queue_dup(Bsn_epoch_queue q);
// Appends copies of q's epochs to p and returns p; a NULL p gives a new
// queue of copies, a NULL q leaves p unchanged.
Bsn_epoch_queue bsn_epoch_queue_concat(Bsn_epoch_queue p, Bsn_epoch_queue q);
// Sorts stably: by start when the first epoch's number is negative (new
// form), otherwise by number.  Returns q.
Bsn_epoch_queue bsn_epoch_queue_order(Bsn_epoch_queue q);
// Appends e, which the queue then owns.  Returns q.
Bsn_epoch_queue bsn_epoch_queue_push_tail(Bsn_epoch_queue q, Bsn_epoch *e);
gint bsn_epoch_queue_length(Bsn_epoch_queue q);
// Epochs still owned by the queue, or NULL.
Bsn_epoch *bsn_epoch_queue_first(Bsn_epoch_queue q);
Bsn_epoch *bsn_epoch_queue_nth(Bsn_epoch_queue q, gint n);
Bsn_epoch *bsn_epoch_queue_last(Bsn_epoch_queue q);
// Removes the first epoch and hands it to the caller; NULL when empty.
Bsn_epoch *bsn_epoch_queue_pop(Bsn_epoch_queue q);
// The first epoch in queue order that holds t (start <= t < end), or NULL.
Bsn_epoch *bsn_epoch_queue_find(Bsn_epoch_queue q, double t);

// Comparators of two epochs: by start and by number, ascending (NULL counts
// as equal); and a list-search comparator, 0 when e holds *t.
gint bsn_epoch_start_cmp(gconstpointer a, gconstpointer b);
gint bsn_epoch_number_cmp(gconstpointer a, gconstpointer b);
gint bsn_epoch_is_in_range(gconstpointer e, gconstpointer t);

// ---- Printing (each returns the number of characters written; 0 for NULL) ----

gint bsn_epoch_fprint(FILE *fp, const Bsn_epoch *e);
gint bsn_epoch_queue_fprint(FILE *fp, Bsn_epoch_queue q);

#endif
