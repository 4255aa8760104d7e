/*
 * Keeps the processes of a run as an ordered list of links, each pairing a template process with
 * the instances made from the process-file groups of its name, and steps those instances through
 * time. Building follows a fixed order: the definition table gives the links, the scan of the file
 * fills them with instances, families are joined, and the checks come last because they judge the
 * finished instances. bsn_process_queue_run_until then repeats expiry, one pass over the instances
 * and an increase of the cube's age until the target is reached; at-end processes wait for a
 * separate call. A queue owns its links and a link owns its template and instances, while families
 * are plain pointers between instances.
 */
#include "bsn_process_queue.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "bsn_process_internal.h"
#include "bsn_signal.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_log.h"
#include "utl_str.h"

// GLib pastes "_quark" onto the second argument, so this defines bsn_process_error_quark and does
// not clash with the function bsn_process_error.
G_DEFINE_QUARK(bsn-process-error-quark, bsn_process_error)

namespace {

// The labels every process-file group must carry.
const char *const bsn_process_req_labels[] = {"active", "logging", "repeat interval", NULL};

// The process that bsn_process_queue_run_until runs out of schedule when a dump signal is pending.
constexpr const char *data_dump_name = "data dump";

// The target of a run counts as reached when less than this many years
// remain, so that rounding in the sum of the steps never adds a pass.
constexpr double time_eps = 1e-6;

using Strv = Utl_owned_strv;

void destroy_tables(Utl_symbol_table **v) {
  for (Utl_symbol_table **t = v; *t; ++t) utl_symbol_table_destroy(*t);
  g_free(v);
}
using Tables = Utl_owned<Utl_symbol_table *, destroy_tables>;

Bsn_process_link *link_of(GList *element) {
  return static_cast<Bsn_process_link *>(element->data);
}

Bsn_process *process_of(GList *element) { return static_cast<Bsn_process *>(element->data); }

// The first instance of the named link, or NULL.
Bsn_process *first_instance(Bsn_process_queue q, const char *name) {
  // NULL also when the link exists but holds no instance.
  return bsn_process_queue_find_nth_obj(q, name, 0);
}

// Visits link by link in queue order, and within a link in list order. The next element is read
// after f returns, so f may change an instance but must not take it out of its list.
template <class F>
void for_each_instance(Bsn_process_queue q, F f) {
  if (!q) return;
  for (GList *l = q->links; l; l = l->next)
    for (GList *o = link_of(l)->obj; o; o = o->next) f(process_of(o));
}

// The log file of an instance with logging on: the instance holds one use
// of the process's log (several instances, in one epoch or in several,
// share it) and gives it back when it is destroyed (bsn_process_destroy
// drops its keyed data), so that the last instance of a run to log under a
// name closes the file.
constexpr const char *log_key = "bsn-process-log-file";

// Works on its own copy of the name, so it does not depend on the process's name still existing
// when the keyed data is dropped.
void release_log(gpointer name) {
  utl_close_log(static_cast<const char *>(name));
  g_free(name);
}

// The file is opened before the entry is attached. If the instance already held the log, GLib
// releases the old entry on replacement, and by then the new use has been taken.
void hold_log(Bsn_process *p) {
  p->log_streams = {utl_open_log_file(p->name.c_str()), stderr, NULL};
  g_dataset_set_data_full(p, log_key, g_strdup(p->name.c_str()), release_log);
}

GList *destroy_instances(GList *list) {
  for (GList *o = list; o; o = o->next) bsn_process_destroy(process_of(o));
  g_list_free(list);
  return NULL;
}

// ---- Reading one group ----

// "always", "at-end" or a period in years; a period of zero would make the
// process due at every step and round the schedule by zero.
double read_interval(const char *text, GError **error) {
  if (g_ascii_strcasecmp(text, "always") == 0) return BSN_PROCESS_ALWAYS;
  if (g_ascii_strcasecmp(text, "at-end") == 0) return BSN_PROCESS_AT_END;
  // A local error lets the tests below see a failure even when the caller passed no error.
  GError *tmp = NULL;
  const double years = bsn_process_str_to_years(text, &tmp);
  // Some texts read as numbers and are still no period: "inf" and "nan" are not finite, and "-1"
  // would fall into the range that means "always".
  if (!tmp && !(std::isfinite(years) && years >= 0))
    g_set_error(&tmp, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_INTERVAL,
                "A repeat interval must be a finite number of years above 0: %s", text);
  // Also catches "-0", which passes the test above because -0 >= 0 holds.
  if (!tmp && years == 0)
    g_set_error(&tmp, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_INTERVAL,
                "Repeat interval of zero years: %s", text);
  if (tmp) g_propagate_error(error, tmp);
  // The value is returned on failure too; scan_instance stores it but then skips init.
  return years;
}

// The instance of one group; NULL with the error when its active range does
// not read.  An instance whose interval does not read, or whose init fails,
// is returned all the same with the error set.
Bsn_process *scan_instance(const Bsn_process *tmpl, Utl_symbol_table *t, GError **error) {
  // The order of the steps matters: tag, prefix, window and interval are in place before init
  // runs, so init can read them from the instance. The log streams and the handler follow init, so
  // messages that init sends are not yet handled by this instance's own handler.
  Bsn_process *p = bsn_process_dup(tmpl);
  if (const char *tag = utl_symbol_table_lookup(t, "process tag")) p->tag = tag;
  if (const char *prefix = utl_symbol_table_lookup(t, "prefix")) p->prefix = prefix;

  // The required labels are known to be there, since scan_instances checks the groups before it
  // makes an instance.
  const char *active = utl_symbol_table_lookup(t, "active");
  if (utl_str_is_boolean(active)) {
    if (!utl_str_to_boolean(active, NULL)) {
      // Kept as it is: no init, no log.
      p->active = 0;
      // The group's own interval and logging are not read, so a bad value there is no error while
      // the group is inactive. With this interval the instance also counts as "always" in
      // bsn_process_queue_check_item.
      p->interval = BSN_PROCESS_ALWAYS;
      p->logging = 0;
      return p;
    }
    p->active = 1;
    p->start = -G_MAXDOUBLE;
    p->stop = G_MAXDOUBLE;
  } else {
    // Not a boolean, so the text must be a window: "100->200" gives start 100 and stop 200, in
    // years.
    GError *tmp = NULL;
    double *range = bsn_process_str_to_year_range(active, &tmp);
    if (!range) {
      g_propagate_prefixed_error(error, tmp, "active: ");
      // bsn_process_destroy returns NULL, which tells scan_instances that there is nothing to add
      // to its list.
      return bsn_process_destroy(p);
    }
    p->active = 1;
    p->start = range[0];
    p->stop = range[1];
    g_free(range);
  }

  GError *tmp = NULL;
  const char *logging = utl_symbol_table_lookup(t, "logging");
  p->logging = utl_str_to_boolean(logging, &tmp) ? 1 : 0;
  // Replaces the string layer's error with one of this module's domain that names the label and
  // the accepted words.
  if (tmp) {
    g_clear_error(&tmp);
    g_set_error(&tmp, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_BAD_VALUE,
                "logging: %s: must be yes or no", logging);
  }
  if (!tmp) p->interval = read_interval(utl_symbol_table_lookup(t, "repeat interval"), &tmp);
  // An error at this point comes from the logging or from the interval, and its text tells which.
  // One from init is set further down and so gets no such prefix.
  if (tmp && !g_str_has_prefix(tmp->message, "logging: ")) g_prefix_error(&tmp, "repeat interval: ");
  // The template's list is empty, so this becomes the first and only entry: the first due time of
  // a periodic process is its period.
  p->next_event.push_back(p->interval);
  if (!tmp) bsn_process_init(p, t, &tmp);

  if (p->logging)
    hold_log(p);
  else
    p->log_streams = {NULL, NULL, NULL};
  // Needs the streams set above. When several groups share a name, the one scanned last has the
  // newest handler: after a group with logging on and then one with logging off, the second one's
  // settings govern the messages of both.
  bsn_process_install_log_handler(p);

  if (tmp) g_propagate_error(error, tmp);
  return p;
}

// The instances of every group of the process, newest group first; NULL
// with the error (and every instance destroyed) on failure.
GList *scan_instances(const Utl_key_file *file, const Bsn_process *tmpl, GError **error) {
  Tables tables(utl_key_file_get_symbol_tables(file, tmpl->name.c_str()));
  GError *tmp = NULL;
  // The required labels of the groups are checked before the first instance is made. A label
  // missing in the third group therefore stops the scan before init has run or a log file has been
  // opened for the first two.
  for (Utl_symbol_table **t = tables.get(); t && *t && !tmp; ++t)
    utl_symbol_table_require_labels(*t, bsn_process_req_labels, &tmp);

  GList *list = NULL;
  for (Utl_symbol_table **t = tables.get(); t && *t && !tmp; ++t) {
    Bsn_process *p = scan_instance(tmpl, *t, &tmp);
    // An instance that came with an error is listed too, so that destroy_instances below frees it
    // with the others.
    if (p) list = g_list_append(list, p);
  }
  if (tmp) {
    g_propagate_error(error, tmp);
    return destroy_instances(list);
  }
  return list;
}

// Writes the input directory into every group as "prefix"; without one the
// groups keep none, so that no file sets its own.
void set_prefix(Utl_key_file *kf, const char *prefix) {
  if (prefix) {
    utl_key_file_reset_value(kf, NULL, "prefix", prefix);
    return;
  }
  Strv groups(utl_key_file_get_groups(kf));
  for (char **g = groups.get(); g && *g; ++g) {
    // The removal has to reach the tables that the key file itself holds, so only the array around
    // them is freed here.
    Utl_symbol_table **tables = _utl_key_file_get_symbol_tables(kf, *g);
    for (Utl_symbol_table **t = tables; t && *t; ++t) g_hash_table_remove((*t)->t, "prefix");
    g_free(tables);
  }
}

// The template p carries the name and the callbacks for lookups and for making instances. It is
// not in obj, so the passes over the instances do not run it.
Bsn_process_link *new_link(const Bsn_process_def &row) {
  auto *link = g_new0(Bsn_process_link, 1);
  link->p = bsn_process_create(row.name, row.init, row.run, row.destroy);
  return link;
}

// A copy that never runs without the data its runner made: init does not
// run again for copies.
Bsn_process *quiet_copy(const Bsn_process *src) {
  Bsn_process *c = bsn_process_create(src->name.c_str(), src->init, src->run, src->destroy);
  bsn_process_copy_settings(c, src);
  // bsn_process_run_now skips a process that is not set. A source without user data keeps its
  // flag, so its copy can run.
  if (src->data) c->is_set = 0;
  // A copy of a logging instance holds the log file too.
  if (g_dataset_get_data(src, log_key)) hold_log(c);
  return c;
}

gint count_links(Bsn_process_queue q, gboolean (*counts)(const Bsn_process_link *)) {
  if (!q) return 0;
  gint n = 0;
  for (GList *l = q->links; l; l = l->next)
    if (counts(link_of(l))) ++n;
  return n;
}

gboolean has_active_instance(const Bsn_process_link *link) {
  for (GList *o = link->obj; o; o = o->next)
    if (process_of(o)->active) return TRUE;
  return FALSE;
}

gboolean has_no_instance(const Bsn_process_link *link) { return link->obj == NULL; }

// A group of a process file that names no process is not read: one
// warning for it, once per file and group however many epochs read the
// file (a file may carry groups of notes).
void warn_unknown_groups(const char *file, const Utl_key_file *kf, const Bsn_process_def *defs) {
  static std::set<std::string> warned;
  Strv groups(utl_key_file_get_groups(kf));
  std::vector<std::string> names;
  for (char **g = groups.get(); g && *g; ++g) names.emplace_back(*g);
  // Sorted, the warnings come out in an order that does not depend on how the key file lists its
  // groups.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    bool known = false;
    for (const Bsn_process_def *row = defs; row->name && !known; ++row)
      known = name == row->name;
    // A known name leaves before the insert, so the set holds only names that were warned of. The
    // newline keeps the two parts apart: without it, file "ab" with group "c" and file "a" with
    // group "bc" would share one key.
    if (known || !warned.insert(std::string(file) + '\n' + name).second) continue;
    g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING, "%s: group '%s' names no process (not read)", file,
          name.c_str());
  }
}

// A label of a process group that its runner does not read, or a label
// given twice: one warning each (utl_key_file_warn_labels), once per file
// and group however many epochs read the file.  Only groups whose every
// active instance declared its labels are looked at; an inactive group is
// not read at all.
void warn_unknown_labels(const char *file, Bsn_process_queue q) {
  static std::set<std::string> warned;
  for (GList *l = q->links; l; l = l->next) {
    const Bsn_process_link *link = link_of(l);
    if (!link->obj) continue;
    // These two and the required labels are read by scan_instance itself, whatever the runner
    // declares.
    std::vector<std::string> known = {"prefix", "process tag"};
    for (const char *const *r = bsn_process_req_labels; *r; ++r) known.emplace_back(*r);
    bool declared = true, active = false;
    for (GList *o = link->obj; o; o = o->next) {
      const Bsn_process *p = process_of(o);
      if (!p->active) continue;
      active = true;
      // A process without init has no callback that receives the group's table, so it counts as
      // having declared its labels.
      declared = declared && (p->labels_declared || !p->init);
      // The labels of the active instances are pooled, because the warning call below takes a
      // group name and not a single instance.
      known.insert(known.end(), p->labels.begin(), p->labels.end());
    }
    const std::string name = link->p->name;
    // The insert comes last in the test: a group that is inactive or undeclared now is not
    // recorded, and can still be warned of when a later epoch reads it as active.
    if (!active || !declared || !warned.insert(std::string(file) + '\n' + name).second) continue;
    std::vector<const char *> names;
    // These pointers borrow from the strings in known, which must not change until the call below
    // is done.
    for (const std::string &k : known) names.push_back(k.c_str());
    names.push_back(NULL);
    utl_key_file_warn_labels(file, name.c_str(), names.data());
  }
}

}  // namespace

// ---- Building and destroying -------------------------------------------------

Bsn_process_queue bsn_process_queue_new(void) {
  auto *q = g_new0(Bsn_process_queue_list, 1);
  return q;
}

Bsn_process_queue bsn_process_queue_init(const char *file, const char *prefix,
                                         const Bsn_process_def *defs,
                                         const Bsn_process_family *families,
                                         const Bsn_process_check *checks, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!utl_check_requirement(file) || !utl_check_requirement_text(defs != NULL, "p_list"))
    return NULL;

  Utl_key_file *kf = utl_key_file_scan(file, error);
  if (!kf) return NULL;
  // Must come before the scan, because scan_instance takes the prefix from the group's table and
  // init gets that same table.
  set_prefix(kf, prefix);

  Bsn_process_queue q = bsn_process_queue_new();
  // The row order of the table becomes the order in which processes run within a pass. The links
  // must exist before the scan, which only fills links that are there.
  for (const Bsn_process_def *row = defs; row->name; ++row) bsn_process_queue_push(q, *row);

  GError *tmp = NULL;
  bsn_process_queue_scan(q, kf, &tmp);
  if (!tmp && families) bsn_process_queue_set_families(q, families, &tmp);
  if (!tmp && checks) bsn_process_queue_validate(q, checks, &tmp);
  // The warnings are left out after an error, so a failed file reports just its error.
  if (!tmp) warn_unknown_groups(file, kf, defs);
  if (!tmp) warn_unknown_labels(file, q);
  // The instances outlive the key file, so nothing they keep may point into it.
  utl_key_file_destroy(kf);

  if (tmp) {
    g_propagate_prefixed_error(error, tmp, "%s: ", file);
    return bsn_process_queue_destroy(q);
  }
  return q;
}

GList *bsn_process_scan(const Utl_key_file *file, const Bsn_process *tmpl, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  // Both arguments are tested before the return, so a call that lacks both reports both.
  const bool has_file = utl_check_requirement_text(file != NULL, "k");
  const bool has_tmpl = utl_check_requirement_text(tmpl != NULL, "p");
  if (!has_file || !has_tmpl) return NULL;

  const char *name = tmpl->name.c_str();
  GError *tmp = NULL;
  GList *list = NULL;
  // A missing group gives two results at once: a list with one inactive instance, and a NOT_FOUND
  // error. bsn_process_queue_scan and bsn_process_link_new clear that error and keep the instance,
  // so the process counts as inactive and not as absent.
  if (!utl_key_file_has_group(file, name)) {
    Bsn_process *p = bsn_process_dup(tmpl);
    p->active = 0;
    list = g_list_append(NULL, p);
    g_set_error(&tmp, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_NOT_FOUND, "Process not found: %s",
                name);
  } else {
    list = scan_instances(file, tmpl, &tmp);
  }
  // The prefix changes only the message. Domain and code stay, and the callers rely on them to
  // recognise NOT_FOUND.
  if (tmp) g_propagate_prefixed_error(error, tmp, "Process scan error (%s): ", name);
  return list;
}

Bsn_process_queue bsn_process_queue_scan(Bsn_process_queue q, const Utl_key_file *file,
                                         GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!q) return NULL;
  for (GList *l = q->links; l; l = l->next) {
    Bsn_process_link *link = link_of(l);
    GError *tmp = NULL;
    // New instances go behind those already there, so scanning a second file adds to the queue and
    // replaces nothing.
    link->obj = g_list_concat(link->obj, bsn_process_scan(file, link->p, &tmp));
    if (g_error_matches(tmp, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_NOT_FOUND)) {
      g_clear_error(&tmp);
    } else if (tmp) {
      g_propagate_error(error, tmp);
      // The queue is left with what the earlier links have read and still belongs to the caller;
      // bsn_process_queue_init destroys it at this point.
      return NULL;
    }
  }
  return q;
}

gboolean bsn_process_queue_set_families(Bsn_process_queue q,
                                        const Bsn_process_family *families, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (!q || !families) return TRUE;

  // Problems are collected over the whole table, so one error names them together.
  char **texts = NULL;
  for (const Bsn_process_family *row = families; row->parent; ++row) {
    if (!row->child) continue;
    // Only the first instance on either side takes part; further instances of the same name are
    // not joined.
    Bsn_process *parent = first_instance(q, row->parent);
    // An inactive parent would not run its child, so it is treated like a missing one.
    if (parent && !parent->active) parent = NULL;
    Bsn_process *child = first_instance(q, row->child);
    // A child that is absent or inactive needs no parent. With B as the child of A, an active B
    // and an inactive A is an error, while an inactive B is none whatever A is.
    if (!child || !child->active) continue;
    if (parent) {
      // Families are set once; a second call must not run a child twice.
      const auto &kin = parent->children;
      if (std::find(kin.begin(), kin.end(), child) == kin.end())
        bsn_process_append_child(parent, child);
    } else {
      utl_strv_append(&texts, g_strdup("Child process has a missing or inactive parent"));
      utl_strv_append(&texts, g_strdup_printf("Missing %s needed by %s", row->parent, row->child));
    }
  }
  if (texts) {
    utl_set_error_strv(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_FAMILY, texts);
    g_strfreev(texts);
    return FALSE;
  }
  return TRUE;
}

gboolean bsn_process_queue_validate(Bsn_process_queue q, const Bsn_process_check *checks,
                                    GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(q, FALSE);
  if (!checks) return TRUE;

  std::vector<std::string> texts;
  for (const Bsn_process_check *row = checks; row->parent; ++row) {
    // Keeps the bits that are asked for but not met: a row asking for UNIQUE and ACTIVE, with only
    // UNIQUE met, leaves ACTIVE.
    const int missing = row->flags & ~bsn_process_queue_check_family(q, row->parent, row->child);
    if (!missing) continue;
    char *text = bsn_process_render_flag_str(missing, "Failed requirement", row->parent);
    // A requirement without a text of its own (every instance "always")
    // still names the process it failed for.
    texts.push_back(text && *text ? text : std::string("Failed requirement: ") + row->parent);
    g_free(text);
  }
  if (texts.empty()) return TRUE;

  std::string message;
  for (const std::string &t : texts) message += (message.empty() ? "" : "\n") + t;
  // The literal form is needed because the text holds process names, in which a "%" must not be
  // read as a format.
  g_set_error_literal(error, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_CHECK, message.c_str());
  return FALSE;
}

Bsn_process_queue bsn_process_queue_destroy(Bsn_process_queue q) {
  if (!q) return NULL;
  // Family links may cross from one link to another in either direction. The order of destruction
  // does not matter, since bsn_process_destroy takes the process out of its parents' and
  // children's arrays.
  for (GList *l = q->links; l; l = l->next) bsn_process_link_destroy(link_of(l));
  g_list_free(q->links);
  g_free(q);
  return NULL;
}

Bsn_process_link *bsn_process_link_new(const char *name, Bsn_process_init_func init,
                                       Bsn_process_run_func run,
                                       Bsn_process_destroy_func destroy,
                                       const Utl_key_file *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  Bsn_process_link *link = new_link({name, init, run, destroy});
  GError *tmp = NULL;
  // The link gets the same treatment as in bsn_process_queue_scan: a file without the group leaves
  // one inactive instance and no error.
  link->obj = bsn_process_scan(file, link->p, &tmp);
  if (g_error_matches(tmp, BSN_PROCESS_ERROR, BSN_PROCESS_ERROR_NOT_FOUND)) {
    g_clear_error(&tmp);
  } else if (tmp) {
    g_propagate_error(error, tmp);
    return bsn_process_link_destroy(link);
  }
  return link;
}

Bsn_process_link *bsn_process_link_destroy(Bsn_process_link *link) {
  if (!link) return NULL;
  destroy_instances(link->obj);
  bsn_process_destroy(link->p);
  g_free(link);
  return NULL;
}

// ---- Editing -----------------------------------------------------------------

Bsn_process_queue bsn_process_queue_push(Bsn_process_queue q, Bsn_process_def row) {
  if (q) q->links = g_list_append(q->links, new_link(row));
  return q;
}

// On success the queue takes over the link and destroys it with itself. With a NULL queue nothing
// happens and the link stays with the caller; the same holds for prepend and insert.
Bsn_process_queue bsn_process_queue_append(Bsn_process_queue q, Bsn_process_link *link) {
  if (q && link) q->links = g_list_append(q->links, link);
  return q;
}

Bsn_process_queue bsn_process_queue_prepend(Bsn_process_queue q, Bsn_process_link *link) {
  if (q && link) q->links = g_list_prepend(q->links, link);
  return q;
}

Bsn_process_queue bsn_process_queue_insert(Bsn_process_queue q, Bsn_process_link *link,
                                           gint position) {
  // GLib appends the link when position is negative or beyond the end.
  if (q && link) q->links = g_list_insert(q->links, link, position);
  return q;
}

Bsn_process_queue bsn_process_queue_delete(Bsn_process_queue q, const char *name) {
  GList *element = bsn_process_queue_find(q, name);
  if (!element) return q;
  // The list element still points to the freed link for a moment; g_list_delete_link does not look
  // at the data, so this order works.
  bsn_process_link_destroy(link_of(element));
  q->links = g_list_delete_link(q->links, element);
  return q;
}

// ---- Copies ------------------------------------------------------------------

Bsn_process_queue bsn_process_queue_dup(Bsn_process_queue q) {
  if (!q) return NULL;
  Bsn_process_queue d = bsn_process_queue_new();
  // Maps each source instance to its copy. Families need a second pass over it, because a child
  // can stand later in the queue than its parent and has no copy yet during the first.
  std::map<const Bsn_process *, Bsn_process *> copy_of;
  for (GList *l = q->links; l; l = l->next) {
    const Bsn_process_link *src = link_of(l);
    auto *link = g_new0(Bsn_process_link, 1);
    link->p = quiet_copy(src->p);
    for (GList *o = src->obj; o; o = o->next) {
      Bsn_process *c = quiet_copy(process_of(o));
      copy_of[process_of(o)] = c;
      link->obj = g_list_append(link->obj, c);
    }
    d->links = g_list_append(d->links, link);
  }
  // The copies form the same families among themselves.
  for (const auto &[src, c] : copy_of)
    for (Bsn_process *child : src->children) {
      auto found = copy_of.find(child);
      // A child that lives outside this queue has no copy here and is left out of the new family.
      if (found == copy_of.end()) continue;
      // Both ends are written, as bsn_process_destroy relies on the arrays to unlink. is_child has
      // already come over with the settings. Children keep their order, while the parents of a
      // child are added in map order, which is by address.
      c->children.push_back(found->second);
      found->second->parents.push_back(c);
    }
  return d;
}

Bsn_process_queue bsn_process_queue_copy(Bsn_process_queue dest, Bsn_process_queue src) {
  if (!src) return dest;
  Bsn_process_queue d = bsn_process_queue_dup(src);
  if (!dest) return d;
  if (dest == src) {
    bsn_process_queue_destroy(d);
    return dest;
  }
  // The copies already exist at this point, so the old links can go before the new ones are moved
  // in.
  for (GList *l = dest->links; l; l = l->next) bsn_process_link_destroy(link_of(l));
  g_list_free(dest->links);
  dest->links = d->links;
  // Frees only the shell: its links now belong to dest.
  g_free(d);
  return dest;
}

// ---- Log handlers ------------------------------------------------------------

Bsn_process_queue bsn_process_queue_install_log_handlers(Bsn_process_queue q) {
  for_each_instance(q, bsn_process_install_log_handler);
  return q;
}

Bsn_process_queue bsn_process_queue_remove_log_handlers(Bsn_process_queue q) {
  for_each_instance(q, bsn_process_remove_log_handler);
  return q;
}

// ---- Running -----------------------------------------------------------------

Bsn_process_queue bsn_process_queue_run_until(Bsn_process_queue q, Bsn_cube *cube,
                                              double t_end) {
  const bool has_q = utl_check_requirement(q);
  const bool has_cube = utl_check_requirement_text(cube != NULL, "p");
  if (!has_q || !has_cube) return q;
  // At or past the target nothing runs, not even a single pass.
  if (t_end <= bsn_cube_age(cube)) return q;

  // The step is kept because the loop overwrites the cube's step at each pass; it is put back at
  // the end.
  const double dt_0 = bsn_cube_time_step(cube);
  const auto stalled = [](double dt, double age) {
    g_log(NULL, G_LOG_LEVEL_WARNING,
          "Time step of %g years does not advance the run; stopped at %f years.", dt, age);
  };
  // The target is reached when less than time_eps years remain, and never
  // by a time computed before the pass: a river may shorten the step.
  while (t_end - bsn_cube_age(cube) >= time_eps) {
    // The signals are looked at between passes, so a pass that has begun is completed before the
    // run stops.
    if (bsn_signal_is_pending(BSN_SIG_QUIT) || bsn_signal_is_pending(BSN_SIG_NEXT)) break;

    // Processes run at the age where the step begins. From age 0 to a target of 25 with a step of
    // 10, the passes run at 0, 10 and 20 with steps of 10, 10 and 5, the last one cut because 20 +
    // 10 lies beyond 25.
    const double age = bsn_cube_age(cube);
    // Written as a negation so that a NaN step stops the run too.
    if (!(dt_0 > 0)) {
      stalled(dt_0, age);
      break;
    }
    // Every step starts from the run's step, cut at the target: a river
    // record shorter than the step shortens its own step, not the steps
    // of the records after it.
    bsn_cube_set_time_step(cube, age + dt_0 > t_end ? t_end - age : dt_0);

    // Comes before the pass, so an instance whose window has closed is gone before its schedule is
    // asked.
    bsn_process_queue_remove_expired(q, cube);
    bsn_process_queue_run(q, cube);
    if (bsn_signal_is_pending(BSN_SIG_DUMP)) {
      // Runs after the pass and before the age moves on, so the dump shows the basin as this pass
      // left it.
      bsn_process_queue_run_process_now(q, data_dump_name, cube);
      bsn_signal_reset(BSN_SIG_DUMP);
    }
    // Read again because a process may have changed the step during the pass. With a step of zero
    // the age would stand still and the loop would not end.
    const double dt = bsn_cube_time_step(cube);
    if (!(dt > 0)) {
      stalled(dt, age);
      break;
    }
    bsn_cube_increment_age(cube);
  }

  bsn_cube_set_time_step(cube, dt_0);
  // Removes the rounding left by the sum of the steps, so that an age of 24.9999999 becomes
  // exactly 25 and the next run starts from there.
  if (fabs(bsn_cube_age(cube) - t_end) < time_eps) bsn_cube_set_age(cube, t_end);
  // NEXT counts the stretch as finished: the age jumps to the target and the signal is cleared.
  // QUIT stays pending for the caller, and the age stays where the run stopped.
  if (bsn_signal_is_pending(BSN_SIG_NEXT)) {
    bsn_cube_set_age(cube, t_end);
    bsn_signal_reset(BSN_SIG_NEXT);
  }
  return q;
}

Bsn_process_queue bsn_process_queue_run(Bsn_process_queue q, Bsn_cube *cube) {
  // The results are not looked at, so a mass-balance error in one process does not keep the later
  // ones from running, unlike in bsn_process_array_run.
  for_each_instance(q, [cube](Bsn_process *p) { bsn_process_run(p, cube); });
  return q;
}

Bsn_process_queue bsn_process_queue_run_at_end(Bsn_process_queue q, Bsn_cube *cube) {
  // bsn_process_queue_run_until does not call this; at-end processes run when the caller asks for
  // them after the last step.
  for_each_instance(q, [cube](Bsn_process *p) { bsn_process_run_at_end(p, cube); });
  return q;
}

Bsn_process_queue bsn_process_queue_run_process_now(Bsn_process_queue q, const char *name,
                                                    Bsn_cube *cube) {
  GList *element = bsn_process_queue_find(q, name);
  if (!element) return q;
  // Neither the active flag nor the time window is consulted here; bsn_process_run_now still
  // passes over an instance that is not set.
  for (GList *o = link_of(element)->obj; o; o = o->next) bsn_process_run_now(process_of(o), cube);
  return q;
}

Bsn_process_queue bsn_process_queue_remove_expired(Bsn_process_queue q, Bsn_cube *cube) {
  if (!q) return q;
  const double age = bsn_cube_age(cube);
  for (GList *l = q->links; l; l = l->next) {
    Bsn_process_link *link = link_of(l);
    for (GList *o = link->obj; o;) {
      // Taken now, because the element is freed when its instance has expired.
      GList *next = o->next;
      // The stop time must lie before the age, so an instance with stop 100 is still there for the
      // pass at age 100. A link that loses its last instance this way stays in the queue and
      // counts as absent.
      if (bsn_process_is_expired(process_of(o), age)) {
        bsn_process_destroy(process_of(o));
        link->obj = g_list_delete_link(link->obj, o);
      }
      o = next;
    }
  }
  return q;
}

// ---- Queries -----------------------------------------------------------------

GList *bsn_process_queue_find(Bsn_process_queue q, const char *name) {
  if (!q || !name) return NULL;
  for (GList *l = q->links; l; l = l->next)
    if (g_ascii_strcasecmp(link_of(l)->p->name.c_str(), name) == 0) return l;
  return NULL;
}

gint bsn_process_queue_find_position(Bsn_process_queue q, const char *name) {
  GList *element = bsn_process_queue_find(q, name);
  return element ? g_list_position(q->links, element) : -1;
}

Bsn_process *bsn_process_queue_find_nth_obj(Bsn_process_queue q, const char *name, gint n) {
  GList *element = bsn_process_queue_find(q, name);
  // An n past the last instance also gives NULL, from g_list_nth_data.
  if (!element || n < 0) return NULL;
  return static_cast<Bsn_process *>(g_list_nth_data(link_of(element)->obj, (guint)n));
}

gpointer *bsn_process_queue_obj_data(Bsn_process_queue q, const char *name) {
  GList *element = bsn_process_queue_find(q, name);
  if (!element) return NULL;
  GList *obj = link_of(element)->obj;
  // The extra zeroed slot ends the array. An instance without user data gives a NULL of its own,
  // so the number of instances tells the length, not the first NULL. The caller frees the array
  // with g_free; the data stays with the instances.
  gpointer *data = g_new0(gpointer, g_list_length(obj) + 1);
  gpointer *slot = data;
  for (GList *o = obj; o; o = o->next) *slot++ = process_of(o)->data;
  return data;
}

gint bsn_process_queue_size(Bsn_process_queue q) {
  return q ? (gint)g_list_length(q->links) : 0;
}

gint bsn_process_queue_n_active(Bsn_process_queue q) {
  return count_links(q, has_active_instance);
}

gint bsn_process_queue_n_absent(Bsn_process_queue q) { return count_links(q, has_no_instance); }

gint bsn_process_queue_n_inactive(Bsn_process_queue q) {
  const gint len = bsn_process_queue_size(q);
  // What remains are links that have instances but no active one: 5 links with 2 active and 1
  // absent give 2. A link cannot be both active and absent, so nothing is subtracted twice.
  const gint n = len - bsn_process_queue_n_active(q) - bsn_process_queue_n_absent(q);
  utl_check_requirement(n >= 0);
  utl_check_requirement(n <= len);
  return n;
}

char *bsn_process_queue_names(const Bsn_process_def *defs) {
  utl_check_requirement_or_return_text(defs != NULL, "p_list", NULL);
  GString *s = g_string_new(NULL);
  for (const Bsn_process_def *row = defs; row->name; ++row) {
    if (row != defs) g_string_append(s, ", ");
    g_string_append(s, row->name);
  }
  // Hands the buffer to the caller, who frees it with g_free; an empty table gives an empty string
  // and not NULL.
  return g_string_free(s, FALSE);
}

gint bsn_process_queue_check_item(Bsn_process_queue q, const char *name) {
  GList *element = bsn_process_queue_find(q, name);
  // Leaving here for an empty list also keeps the "always" test below from holding for no
  // instances at all.
  if (!element || !link_of(element)->obj) return 0;
  GList *obj = link_of(element)->obj;
  // Inactive instances count as well: one active and one inactive group of a name are not unique.
  gint flags = g_list_length(obj) == 1 ? BSN_PROCESS_CHECK_UNIQUE : 0;
  gboolean always = TRUE;
  for (GList *o = obj; o; o = o->next) {
    // One active instance is enough for this flag, while "always" needs every instance. Two
    // instances, one of them active and "always" and the other with a period of 10 years, give
    // ACTIVE alone.
    if (process_of(o)->active) flags |= BSN_PROCESS_CHECK_ACTIVE;
    if (!bsn_process_interval_is_always(process_of(o))) always = FALSE;
  }
  if (always) flags |= BSN_PROCESS_CHECK_ALWAYS;
  return flags;
}

gint bsn_process_queue_check_family(Bsn_process_queue q, const char *parent,
                                    const char *child) {
  if (!utl_check_requirement_text(parent != NULL, "parent_name")) {
    utl_mark_unreachable();
    return 0;
  }
  // Without a child the row is about a single process, so none of the parent, child or interval
  // flags is set.
  if (!child) return bsn_process_queue_check_item(q, parent);

  const gint p = bsn_process_queue_check_item(q, parent);
  const gint c = bsn_process_queue_check_item(q, child);
  // The parent's own flags are passed on beside their PARENT forms, so a row with a child may ask
  // for ACTIVE or PARENT_ACTIVE with the same effect.
  gint flags = p & (BSN_PROCESS_CHECK_UNIQUE | BSN_PROCESS_CHECK_ACTIVE | BSN_PROCESS_CHECK_ALWAYS);
  if (p & BSN_PROCESS_CHECK_ACTIVE) flags |= BSN_PROCESS_CHECK_PARENT_ACTIVE;
  if (c & BSN_PROCESS_CHECK_ACTIVE) flags |= BSN_PROCESS_CHECK_CHILD_ACTIVE;
  if (p & BSN_PROCESS_CHECK_UNIQUE) flags |= BSN_PROCESS_CHECK_PARENT_UNIQUE;
  if (c & BSN_PROCESS_CHECK_UNIQUE) flags |= BSN_PROCESS_CHECK_CHILD_UNIQUE;
  if (bsn_process_queue_item_interval(q, parent) == bsn_process_queue_item_interval(q, child))
    flags |= BSN_PROCESS_CHECK_SAME_INTERVAL;
  return flags;
}

double bsn_process_queue_item_interval(Bsn_process_queue, const char *) { return G_MAXDOUBLE; }

// Takes one flag at a time. BSN_PROCESS_CHECK_ALWAYS has no text here, which is why
// bsn_process_queue_validate has a fallback message.
const char *bsn_process_flag_str(int flag) {
  switch (flag) {
    case BSN_PROCESS_CHECK_UNIQUE: return "Process is unique";
    case BSN_PROCESS_CHECK_ACTIVE: return "Process is active";
    case BSN_PROCESS_CHECK_PARENT_ACTIVE: return "Parent process is active";
    case BSN_PROCESS_CHECK_CHILD_ACTIVE: return "Child process is active";
    case BSN_PROCESS_CHECK_PARENT_UNIQUE: return "Parent process is unique";
    case BSN_PROCESS_CHECK_CHILD_UNIQUE: return "Child process is unique";
    case BSN_PROCESS_CHECK_SAME_INTERVAL: return "Parent and child process have same interval";
    default: return NULL;
  }
}

char *bsn_process_render_flag_str(int flags, const char *label, const char *name) {
  if (flags == 0) return NULL;
  GString *s = g_string_new(NULL);
  // Walks the single bits up to BSN_PROCESS_CHECK_SAME_INTERVAL; a flag with a higher value would
  // need a new bound here to be printed.
  for (int bit = 1; bit <= BSN_PROCESS_CHECK_SAME_INTERVAL; bit <<= 1) {
    const char *text = (flags & bit) ? bsn_process_flag_str(bit) : NULL;
    if (!text) continue;
    // Separates the lines only after one has been written, so a bit without text leaves no blank
    // line. ACTIVE with the label "Failed requirement" and the name "data dump" gives "Failed
    // requirement: Process is active: data dump".
    if (s->len > 0) g_string_append(s, "\n");
    if (label) g_string_append_printf(s, "%s: ", label);
    g_string_append(s, text);
    if (name) g_string_append_printf(s, ": %s", name);
  }
  // Empty when the set bits have no texts; NULL is kept for flags of 0, so callers must test for
  // both.
  return g_string_free(s, FALSE);
}

// ---- Activation --------------------------------------------------------------

Bsn_process_queue bsn_process_queue_set_active(Bsn_process_queue q, const char *name,
                                               gboolean on) {
  if (!q || !name) return q;
  // Only the first five characters are compared, so whatever follows "<all>" is ignored.
  if (g_ascii_strncasecmp(name, "<all>", 5) == 0) {
    for_each_instance(q, [on](Bsn_process *p) { bsn_process_set_active(p, on ? 1 : 0); });
  } else if (g_ascii_strncasecmp(name, "<just>", 6) == 0) {
    // First gives the instances the opposite state and then sets the named one: "<just>data dump"
    // with on TRUE turns everything off and "data dump" back on. The name follows the ">"
    // directly, since exactly six characters are skipped. If it is unknown, the opposite state
    // remains for all.
    for_each_instance(q, [on](Bsn_process *p) { bsn_process_set_active(p, on ? 0 : 1); });
    bsn_process_queue_set_active(q, name + 6, on);
  } else if (GList *element = bsn_process_queue_find(q, name)) {
    for (GList *o = link_of(element)->obj; o; o = o->next)
      bsn_process_set_active(process_of(o), on ? 1 : 0);
  }
  return q;
}

Bsn_process_queue bsn_process_queue_activate(Bsn_process_queue q, const char *name) {
  return bsn_process_queue_set_active(q, name, TRUE);
}

Bsn_process_queue bsn_process_queue_deactivate(Bsn_process_queue q, const char *name) {
  return bsn_process_queue_set_active(q, name, FALSE);
}

// ---- Printing ----------------------------------------------------------------

gint bsn_process_queue_summary(FILE *fp, Bsn_process_queue q) {
  if (!fp || !q) return 0;
  // The header's columns are as wide as the rows' (bsn_process_summary).
  gint n = fprintf(fp, "%18s | %10s | %12s | %s\n", "Name", "Mass Added", "Mass Removed", "Time");
  // Gives one row for each instance, inactive ones included, so a name with several groups appears
  // several times.
  for_each_instance(q, [fp, &n](Bsn_process *p) { n += bsn_process_summary(fp, p); });
  fflush(fp);
  return n;
}

gint bsn_process_queue_fprint(FILE *fp, Bsn_process_queue q) {
  if (!fp || !q) return 0;
  gint n = 0;
  n += fprintf(fp, "[Process queue info]\n");
  // The four counts are of links, while the descriptions below them are of instances, so there can
  // be more descriptions than processes counted here.
  n += fprintf(fp, "No. of processes = %d\n", bsn_process_queue_size(q));
  n += fprintf(fp, "No. active       = %d\n", bsn_process_queue_n_active(q));
  n += fprintf(fp, "No. inactive     = %d\n", bsn_process_queue_n_inactive(q));
  n += fprintf(fp, "No. absent       = %d\n", bsn_process_queue_n_absent(q));
  for_each_instance(q, [fp, &n](Bsn_process *p) { n += bsn_process_fprint(fp, p); });
  return n;
}
