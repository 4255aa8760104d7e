// The process queue: the process instances that act on the basin during one
// epoch, built from a process file and the definition table of the
// simulation program, and stepped through time.
//
// The queue holds one link per definition row, in table order, which is the
// run order.  A link holds a template made from its row (it never runs) and
// the instances made from the process file's groups named exactly like the
// row (group names are case-sensitive): several groups of one name make
// several instances, the group written last in the file first; a row
// without a group gets one inactive instance.  Groups that match no row are
// ignored.
//
// Every group carries "active" (a yes/no word, or a time range "a->b"
// during which the instance is active), "logging" (a yes/no word; any other
// text counts as no), "repeat interval" ("always", "at-end" or a period) and
// optionally "process tag".  Times are in years: a bare number is years, a
// duration may carry the units y, m and d ("1y6m").  The queue writes the
// input directory into every group as "prefix", replacing any value of the
// file.  Every other label is the runner's, read by its init.
//
// Links and instances are found by name without regard to ASCII case; the
// first match wins.  Unknown names give NULL, -1 or nothing.
#ifndef BSN_PROCESS_QUEUE_H
#define BSN_PROCESS_QUEUE_H

#include <glib.h>
#include <stdio.h>

#include "bsn_process.h"
#include "utl_key_file.h"

GQuark bsn_process_error_quark(void);  // "bsn-process-error-quark"
#define BSN_PROCESS_ERROR bsn_process_error_quark()

// Codes of the "bsn-process-error-quark" domain.
typedef enum {
  BSN_PROCESS_ERROR_CHECK = 0,      // a requirement of the check table failed
  BSN_PROCESS_ERROR_NOT_FOUND = 1,  // "Process not found: %s"
  BSN_PROCESS_ERROR_FAMILY = 2,     // a child process has a missing or inactive parent
  BSN_PROCESS_ERROR_INTERVAL = 3,   // "Repeat interval of zero years: %s"
  BSN_PROCESS_ERROR_BAD_VALUE = 4,  // "logging: %s: must be yes or no"
} Bsn_process_error;

// Requirement flags of the check table and results of the checks.
typedef enum {
  BSN_PROCESS_CHECK_UNIQUE = 1,
  BSN_PROCESS_CHECK_ACTIVE = 2,
  BSN_PROCESS_CHECK_ALWAYS = 4,
  BSN_PROCESS_CHECK_PARENT_ACTIVE = 8,
  BSN_PROCESS_CHECK_CHILD_ACTIVE = 16,
  BSN_PROCESS_CHECK_PARENT_UNIQUE = 32,
  BSN_PROCESS_CHECK_CHILD_UNIQUE = 64,
  BSN_PROCESS_CHECK_SAME_INTERVAL = 128,
} Bsn_process_check_flag;

// One row {parent, child} of a parent/child table; a row whose parent is
// NULL ends the table, a row whose child is NULL is skipped.
struct Bsn_process_family {
  const char *parent;
  const char *child;
};

// One row {parent, child or NULL, required flags} of a requirement table; a
// row whose parent is NULL ends the table.
struct Bsn_process_check {
  const char *parent;
  const char *child;
  int flags;
};

// One element of a queue: the template of a definition row and its
// instances (a GList of Bsn_process).  The link owns both.
struct Bsn_process_link {
  Bsn_process *p;
  GList *obj;
};

// The list (GList of Bsn_process_link) of a queue, in run order.
struct Bsn_process_queue_list {
  GList *links;
};

// A queue is a handle to its list of links.
typedef Bsn_process_queue_list *Bsn_process_queue;

// ---- Building and destroying -------------------------------------------------

// A new empty queue; free with bsn_process_queue_destroy.
Bsn_process_queue bsn_process_queue_new(void);

// The queue of a process file: every row of defs (ended by a NULL name)
// becomes a link, every group its instance, each active instance's init
// runs with its group; then the family table links children to parents and
// the check table is validated (both may be NULL).  Requirements "file" and
// "p_list".  NULL when an error is already set, file or defs is NULL, or on
// failure (error set: the key file's, or a scan error "Process scan error
// (%s): %s").  Caller frees.
Bsn_process_queue bsn_process_queue_init(const char *file, const char *prefix,
                                         const Bsn_process_def *defs,
                                         const Bsn_process_family *families,
                                         const Bsn_process_check *checks, GError **error);

// The instances of the template's process from the key file, a new GList of
// new processes (the caller destroys them).  Without a group: one inactive
// copy and the error BSN_PROCESS_ERROR_NOT_FOUND.  On another error no
// instances (those made were destroyed).  Errors read "Process scan error
// (%s): %s" (name, message).  Requirements "k" and "p".
GList *bsn_process_scan(const Utl_key_file *file, const Bsn_process *tmpl, GError **error);

// Scans every link in order and appends the instances to it, forgiving
// BSN_PROCESS_ERROR_NOT_FOUND.  q, or NULL at the first other error.
Bsn_process_queue bsn_process_queue_scan(Bsn_process_queue q, const Utl_key_file *file,
                                         GError **error);

// Makes the first instance of every family row's child a child of the first
// instance of its parent.  An active child without an active parent fails
// with BSN_PROCESS_ERROR_FAMILY listing, per row, "Child process has a
// missing or inactive parent" and "Missing %s needed by %s".
gboolean bsn_process_queue_set_families(Bsn_process_queue q,
                                        const Bsn_process_family *families, GError **error);

// Checks every row of the table; FALSE with BSN_PROCESS_ERROR_CHECK listing
// the failed requirements of every row.  Requirement "q".
gboolean bsn_process_queue_validate(Bsn_process_queue q, const Bsn_process_check *checks,
                                    GError **error);

// Destroys every instance, then the template, of every link (their destroy
// callbacks run), the links and the queue.  Accepts NULL; returns NULL.
Bsn_process_queue bsn_process_queue_destroy(Bsn_process_queue q);

// One link of the row's process with the instances of the key file (a
// missing group gives the one inactive instance, without error).  NULL with
// the error on another failure.  Free with bsn_process_link_destroy.
Bsn_process_link *bsn_process_link_new(const char *name, Bsn_process_init_func init,
                                       Bsn_process_run_func run,
                                       Bsn_process_destroy_func destroy,
                                       const Utl_key_file *file, GError **error);

// Destroys the instances, the template and the link.  Accepts NULL; returns
// NULL.
Bsn_process_link *bsn_process_link_destroy(Bsn_process_link *link);

// ---- Editing (each returns q; a NULL queue or link changes nothing) ----------

// Appends a link of the row without instances.
Bsn_process_queue bsn_process_queue_push(Bsn_process_queue q, Bsn_process_def row);
// Place a link, which the queue then owns.
Bsn_process_queue bsn_process_queue_append(Bsn_process_queue q, Bsn_process_link *link);
Bsn_process_queue bsn_process_queue_prepend(Bsn_process_queue q, Bsn_process_link *link);
Bsn_process_queue bsn_process_queue_insert(Bsn_process_queue q, Bsn_process_link *link,
                                           gint position);
// Destroys the link of that name and removes it.
Bsn_process_queue bsn_process_queue_delete(Bsn_process_queue q, const char *name);

// ---- Copies ------------------------------------------------------------------

// A new queue of copies of every template and instance, the family links
// rebuilt among the copies; NULL for NULL.  init does not run again: a copy
// of an instance that holds user data is left unset, so that it never runs
// without the data its runner made.
Bsn_process_queue bsn_process_queue_dup(Bsn_process_queue q);

// Replaces dest's links by copies of src's (a NULL dest is made) and returns
// dest; dest unchanged for a NULL src.
Bsn_process_queue bsn_process_queue_copy(Bsn_process_queue dest, Bsn_process_queue src);

// ---- Running (each returns q) ------------------------------------------------

// Steps the cube from its age to t_end: before each step the interrupt
// flags are read (end run or next epoch: stop), the cube's time step is set
// to the step it had at the call, cut to what remains of the target,
// expired instances are destroyed and every due instance runs; a pending
// dump request runs the "data dump" instances; then the age advances by the
// cube's time step, which a process (a river with a short record) may have
// shortened for this step alone.  The target counts as reached when less
// than 1e-6 years remain.  Afterwards the cube's time step is restored, the
// age is set to t_end when within 1e-6 years of it, and a pending
// next-epoch flag sets the age to t_end and is cleared (the end-run flag
// stays for the caller).  A step that is not positive, at the call or as
// the processes leave it, stops the run with a warning.  Nothing happens
// when t_end is not after the age.  Requirements "q" and "p".
Bsn_process_queue bsn_process_queue_run_until(Bsn_process_queue q, Bsn_cube *cube,
                                              double t_end);

// One pass: bsn_process_run of every instance of every link in order, the
// age unchanged.
Bsn_process_queue bsn_process_queue_run(Bsn_process_queue q, Bsn_cube *cube);

// bsn_process_run_at_end of every instance of every link in order.
Bsn_process_queue bsn_process_queue_run_at_end(Bsn_process_queue q, Bsn_cube *cube);

// bsn_process_run_now of every instance of the named link.
Bsn_process_queue bsn_process_queue_run_process_now(Bsn_process_queue q, const char *name,
                                                    Bsn_cube *cube);

// Destroys and removes every instance whose stop time lies before the
// cube's age.
Bsn_process_queue bsn_process_queue_remove_expired(Bsn_process_queue q, Bsn_cube *cube);

// ---- Queries -----------------------------------------------------------------

// The list element (its data a Bsn_process_link) of the named link, or NULL.
GList *bsn_process_queue_find(Bsn_process_queue q, const char *name);

// Its index, or -1.
gint bsn_process_queue_find_position(Bsn_process_queue q, const char *name);

// Instance n (from 0) of the named link, owned by the queue, or NULL.
Bsn_process *bsn_process_queue_find_nth_obj(Bsn_process_queue q, const char *name, gint n);

// A new NULL-terminated array (g_free) of the user data of every instance
// of the named link, in order (the data are the runners'); NULL for an
// unknown name.
gpointer *bsn_process_queue_obj_data(Bsn_process_queue q, const char *name);

// Links; links with an active instance; links without instances; the rest.
gint bsn_process_queue_size(Bsn_process_queue q);
gint bsn_process_queue_n_active(Bsn_process_queue q);
gint bsn_process_queue_n_absent(Bsn_process_queue q);
gint bsn_process_queue_n_inactive(Bsn_process_queue q);

// The names of a definition table joined with ", " (g_free).  Requirement
// "p_list"; NULL then.
char *bsn_process_queue_names(const Bsn_process_def *defs);

// 0 for an absent or empty link; otherwise 1 when it has one instance, plus
// 2 when one is active, plus 4 when all run "always".
gint bsn_process_queue_check_item(Bsn_process_queue q, const char *name);

// The parent's item flags (bits 1, 2, 4) with 8, 16, 32 and 64 for an
// active parent, active child, unique parent and unique child, and 128.
// Only the parent's item flags for a NULL child; 0 for a NULL parent.
gint bsn_process_queue_check_family(Bsn_process_queue q, const char *parent,
                                    const char *child);

// G_MAXDOUBLE for every item.
double bsn_process_queue_item_interval(Bsn_process_queue q, const char *name);

// The text of one flag (static), or NULL for 0, flag 4 and any other value.
const char *bsn_process_flag_str(int flag);

// One line per set flag that has a text, in bit order: label, text and name
// joined with ": " (label or name left out when NULL), lines joined with
// "\n" (g_free).  NULL for flags 0.
char *bsn_process_render_flag_str(int flags, const char *label, const char *name);

// ---- Log handlers (each returns q) ------------------------------------------

// The queue installs the log handler of every instance it reads when it is
// built, and an instance removes its own when it is destroyed, so the
// handlers go with the queue.  A caller that keeps several queues (one per
// epoch) removes a queue's handlers while another queue runs and installs
// them again when its turn comes: GLib asks the newest handler of a domain.
Bsn_process_queue bsn_process_queue_install_log_handlers(Bsn_process_queue q);
Bsn_process_queue bsn_process_queue_remove_log_handlers(Bsn_process_queue q);

// ---- Activation (each returns q; init never runs) ----------------------------

// Sets the active flag of every instance of the named link.  A name
// beginning with "<all>" (any case) sets every instance of every link; one
// beginning with "<just>" first sets every instance to the opposite state,
// then treats the rest of the name alike.
Bsn_process_queue bsn_process_queue_set_active(Bsn_process_queue q, const char *name,
                                               gboolean on);
Bsn_process_queue bsn_process_queue_activate(Bsn_process_queue q, const char *name);
Bsn_process_queue bsn_process_queue_deactivate(Bsn_process_queue q, const char *name);

// ---- Printing (each returns the number of characters written) ----------------

// The run summary: a header and one row per instance (name, mass added and
// removed in kg, time spent in runs).  Nothing for a NULL queue.
gint bsn_process_queue_summary(FILE *fp, Bsn_process_queue q);

// The "[Process queue info]" counts and the description of every instance.
gint bsn_process_queue_fprint(FILE *fp, Bsn_process_queue q);

#endif
