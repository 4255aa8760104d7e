/*
 * Reads files of named records into a Utl_key_file, answers queries on it, edits it and fills
 * callers' variables from templates. Each record becomes one symbol table, held in two structures
 * that must stay in step: groups maps a name to its instances, newest first, and names lists one
 * name per instance in order of addition. The readers open a scanner and pass it to
 * scan_and_close; additions go through add_instance, and utl_key_file_pop_group takes one entry
 * from each structure. Single-value getters look only at the newest instance. The two warning
 * functions walk the file again by themselves, because they need its line numbers.
 */
#include "utl_key_file.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "utl_error.h"
#include "utl_guard.h"
#include "utl_log.h"
#include "utl_num.h"
#include "utl_scanner.h"
#include "utl_str.h"

G_DEFINE_QUARK(utl-key-file-error-quark, utl_key_file_error)

namespace {

// Indexed directly by an entry's type, so the order must be that of the UTL_ARG_ constants;
// is_known_type has to pass before the index is used.
constexpr const char *placeholders[] = {"<double-scalar>", "<int-scalar>", "<double-array>",
                                        "<filename>"};

gboolean is_known_type(gint32 type) {
  return type >= UTL_ARG_DBL_SCALAR && type <= UTL_ARG_FILENAME;
}

// NULL stands for an absent group. set_instances removes a name whose list becomes empty, so a
// stored list has at least one instance.
GList *instances_of(const Utl_key_file *kf, const char *group) {
  if (!kf || !group) return NULL;
  return (GList *)g_hash_table_lookup(kf->groups, group);
}

Utl_symbol_table *newest(const Utl_key_file *kf, const char *group) {
  GList *list = instances_of(kf, group);
  return list ? (Utl_symbol_table *)list->data : NULL;
}

// Older instances are not searched: a label held only by an earlier record of the group counts as
// absent.
const char *lookup(const Utl_key_file *kf, const char *group, const char *label) {
  Utl_symbol_table *t = newest(kf, group);
  return t && label ? utl_symbol_table_lookup(t, label) : NULL;
}

// The group's list of instances takes a new head.  The hash table keeps the
// name it stored and frees the copy handed in.
void set_instances(Utl_key_file *kf, const char *group, GList *list) {
  if (list)
    g_hash_table_insert(kf->groups, g_strdup(group), list);
  else
    g_hash_table_remove(kf->groups, group);
}

void append_name(Utl_key_file *kf, const char *group) {
  // Appending at the kept tail avoids walking the list. On an empty list g_list_append returns the
  // new node, which becomes both head and tail. Otherwise it returns the old tail, whose next is
  // the new node, and the last line moves names_last on to it.
  kf->names_last = g_list_append(kf->names_last, g_strdup(group));
  if (!kf->names) kf->names = kf->names_last;
  if (kf->names_last->next) kf->names_last = kf->names_last->next;
}

// A new instance of the group holding the table (taken over).
void add_instance(Utl_key_file *kf, const char *group, Utl_symbol_table *table) {
  // Prepending is what makes the list's head the newest instance. Records A, B, A give names A, B,
  // A, two instances under A with the later one first, and one under B.
  set_instances(kf, group, g_list_prepend(instances_of(kf, group), table));
  append_name(kf, group);
}

// A base-10 integer kept as 32 bits: a number outside that range counts as
// missing instead of wrapping; a text without digits reads 0.
gint32 to_int32(const char *value) {
  // g_ascii_strtoll reports 64-bit overflow only through errno, so an old value must be cleared
  // first. "3000000000" fits 64 bits but fails the range test and gives G_MAXINT; "12.7" stops at
  // the point and gives 12.
  errno = 0;
  const gint64 i = g_ascii_strtoll(value, NULL, 10);
  if (errno == ERANGE || i < G_MININT32 || i > G_MAXINT32) return G_MAXINT;
  return (gint32)i;
}

double *split_dbl_array(const char *value, gint *len) {
  // Either separator works, even mixed: "1,2;3" gives three numbers. An empty piece keeps its
  // place and reads as 0, so "1,,2" gives 1, 0, 2. An empty text gives NULL and a length of 0.
  char **pieces = g_strsplit_set(value, ",;", -1);
  const guint n = g_strv_length(pieces);
  double *x = NULL;
  if (n > 0) {
    x = g_new(double, n);
    for (guint i = 0; i < n; ++i) x[i] = g_strtod(pieces[i], NULL);
  }
  g_strfreev(pieces);
  *len = (gint)n;
  return x;
}

// A fatal syntax error ends the program inside the scan, and under an exit
// trap (utl_error.h) that is an exception: what the scan holds is guarded.
Utl_key_file *scan_key_file(GScanner *scanner) {
  Utl_owned<Utl_key_file, utl_key_file_destroy> kf(utl_key_file_new());
  for (;;) {
    Utl_owned<Utl_symbol_table, utl_symbol_table_destroy> record(utl_symbol_table_new());
    char *name = utl_scan_next_record(scanner, record.get());
    if (!name) break;
    // One record, one instance: a repeated record never merges into an
    // earlier instance, whatever labels each holds.
    if (utl_symbol_table_size(record.get()) > 0) add_instance(kf.get(), name, record.release());
    // add_instance stored copies of the name, so this one is freed whether or not the record was
    // kept. At the end of the input the guard frees the unused record.
    g_free(name);
  }
  return kf.release();
}

// Reads every record and closes the scanner, on every way out: a file
// whose syntax error ends a run started by a model interface is closed
// all the same.  A syntax error that did not end the program is the error.
Utl_key_file *scan_and_close(GScanner *scanner, GError **error) {
  Utl_owned<GScanner, utl_close_scanner> guard(scanner);
  Utl_key_file *kf = scan_key_file(scanner);
  // The message is copied into the error while the guard still holds the scanner open. Whatever
  // was read before the syntax error is discarded, and the destroy call supplies the NULL that is
  // returned.
  if (const char *syntax = utl_scanner_syntax_error(scanner)) {
    g_set_error_literal(error, UTL_KEY_FILE_ERROR, UTL_KEY_FILE_ERROR_SYNTAX, syntax);
    kf = utl_key_file_destroy(kf);
  }
  return kf;
}

using Key_file_reader = Utl_key_file *(*)(const char *source, GError **error);

gint scan_template(Key_file_reader read, const char *source, const char *group,
                   Utl_key_file_entry *entries, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  utl_check_requirement_or_return_text(source != NULL, "filename", 0);
  utl_check_requirement_or_return_text(entries != NULL, "t", 0);

  // Counts the template's rows, those of unknown kinds included, not the values filled. The same
  // number comes back when reading fails, so callers must look at the error to learn the outcome.
  gint n = 0;
  for (Utl_key_file_entry *t = entries; t->label; ++t, ++n) {
    if (!is_known_type(t->type)) continue;
    utl_check_requirement_or_return_text(t->arg_data != NULL, "t[i].arg_data", 0);
    if (t->type == UTL_ARG_DBL_ARRAY) {
      utl_check_requirement_or_return_text(t->arg_data_len != NULL, "t[i].arg_data_len", 0);
      *t->arg_data_len = 0;
    }
  }

  // A local error lets the code below test for failure even when the caller passed NULL for error.
  GError *tmp = NULL;
  Utl_key_file *kf = read(source, &tmp);
  if (!kf) {
    g_propagate_error(error, tmp);
    return n;
  }

  const Utl_symbol_table *table = newest(kf, group);
  char **missing = NULL;
  for (Utl_key_file_entry *t = entries; t->label && !tmp; ++t) {
    if (!is_known_type(t->type)) continue;
    const char *value = table ? utl_symbol_table_lookup(table, t->label) : NULL;
    if (!value) {
      // Missing labels are collected so that one error names them all. When the group itself is
      // absent, this happens for each row of a known kind.
      utl_strv_append(&missing,
                      g_strdup_printf("%s: Missing required entry: %s", source, t->label));
      continue;
    }
    // The type alone decides how arg_data is cast, so it must point to a double, a gint32, a
    // double * or a char * respectively. Arrays and file names are new allocations for the caller
    // to free with g_free, and rows already filled keep their values when a later one fails.
    switch (t->type) {
      case UTL_ARG_DBL_SCALAR:
        *(double *)t->arg_data = g_strtod(value, NULL);
        break;
      case UTL_ARG_INT_SCALAR:
        *(gint32 *)t->arg_data = to_int32(value);
        break;
      case UTL_ARG_DBL_ARRAY: {
        gint len = 0;
        double *x = split_dbl_array(value, &len);
        // The lengths were zeroed before reading, so a nonzero one here was set by an earlier row
        // sharing the same variable. If that row read 3 numbers and this one reads 2, the message
        // says 2!=3 and the loop ends.
        if (*t->arg_data_len != 0 && len != *t->arg_data_len) {
          g_set_error(&tmp, UTL_KEY_FILE_ERROR, UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH,
                      "%s: Array length mismatch (%d!=%d): %s\n", source, len,
                      *t->arg_data_len, t->label);
          g_free(x);
          break;
        }
        *t->arg_data_len = len;
        *(double **)t->arg_data = x;
        break;
      }
      case UTL_ARG_FILENAME:
        *(char **)t->arg_data = g_strdup(value);
        break;
    }
  }
  // A length mismatch takes precedence; the missing labels are reported only when there is none.
  if (!tmp && missing) {
    char *joined = g_strjoinv("\n", missing);
    g_set_error(&tmp, UTL_KEY_FILE_ERROR, UTL_KEY_FILE_ERROR_MISSING_ENTRY, "%s\n", joined);
    g_free(joined);
  }
  g_strfreev(missing);
  if (tmp) g_propagate_error(error, tmp);
  utl_key_file_destroy(kf);
  return n;
}

Utl_symbol_table *scan_for(Key_file_reader read, const char *source, const char *group,
                           Utl_symbol_table *table, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *tmp = NULL;
  Utl_key_file *kf = read(source, &tmp);
  if (!kf) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  Utl_symbol_table *found = newest(kf, group);
  Utl_symbol_table *result = NULL;
  // The instance found belongs to kf, which is destroyed next, so the caller receives a copy. An
  // absent group gives NULL without an error and leaves a given table untouched.
  if (found) result = table ? utl_symbol_table_copy(table, found) : utl_symbol_table_dup(found);
  utl_key_file_destroy(kf);
  return result;
}

}  // namespace

// The hash table frees its names but has no destructor for its lists. That lets add_instance store
// a new head whose later nodes are the old list, which a destructor would free during the
// replacement.
Utl_key_file::Utl_key_file()
    : groups(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL)),
      names(NULL),
      names_last(NULL) {}

// The symbol tables go first, while the lists still lead to them, then the list nodes, then the
// hash table with its names. Pointers lent by utl_key_file_add_group or
// _utl_key_file_get_symbol_tables end here; a popped table is no longer linked and survives.
Utl_key_file::~Utl_key_file() {
  GHashTableIter iter;
  gpointer list;
  g_hash_table_iter_init(&iter, groups);
  while (g_hash_table_iter_next(&iter, NULL, &list))
    for (GList *l = (GList *)list; l; l = l->next)
      utl_symbol_table_destroy((Utl_symbol_table *)l->data);
  g_hash_table_iter_init(&iter, groups);
  while (g_hash_table_iter_next(&iter, NULL, &list)) g_list_free((GList *)list);
  g_hash_table_destroy(groups);
  g_list_free_full(names, g_free);
}

// ---- Reading ----

Utl_key_file *utl_key_file_scan(const char *filename, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *tmp = NULL;
  GScanner *scanner = utl_open_scanner(filename, &tmp);
  if (!scanner) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  return scan_and_close(scanner, error);
}

Utl_key_file *utl_key_file_scan_text(const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(text, NULL);
  // A scanner cannot be opened on no text; an empty text holds no record.
  if (!*text) return utl_key_file_new();
  GError *tmp = NULL;
  GScanner *scanner = utl_open_scanner_text(text, (gint)strlen(text), &tmp);
  if (!scanner) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  return scan_and_close(scanner, error);
}

Utl_key_file *utl_key_file_try_scan(const char *filename, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  GScanner *scanner = utl_open_scanner(filename, error);
  if (!scanner) return NULL;
  // Must come before scanning starts: it turns a syntax error from the end of the program into
  // UTL_KEY_FILE_ERROR_SYNTAX for the caller.
  utl_scanner_set_fatal(scanner, FALSE);
  return scan_and_close(scanner, error);
}

Utl_key_file *utl_key_file_try_scan_text(const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(text, NULL);
  if (!*text) return utl_key_file_new();
  GScanner *scanner = utl_open_scanner_text(text, (gint)strlen(text), error);
  if (!scanner) return NULL;
  utl_scanner_set_fatal(scanner, FALSE);
  return scan_and_close(scanner, error);
}

namespace {

// One record of a file as written: its name, the line of its opening and
// its labels, each with its line.
struct Written_record {
  std::string name;
  guint line;
  std::vector<std::pair<std::string, guint>> labels;
};

// The records of a file as written, in file order, those without entries
// left out (they make no instance); empty when the file cannot be read
// (its reader reports it).  A syntax error ends the walk there.
std::vector<Written_record> written_records(const char *file) {
  std::vector<Written_record> records;
  GScanner *s = utl_open_scanner(file, NULL);
  if (!s) return records;
  utl_scanner_set_fatal(s, FALSE);
  if (!g_scanner_scope_lookup_symbol(s, 0, "---"))
    g_scanner_scope_add_symbol(s, 0, "---", (gpointer) "---");
  for (char *name; (name = utl_seek_record_start(s)) != NULL;) {
    Written_record r{name, s->line, {}};
    g_free(name);
    for (;;) {
      const GTokenType t = g_scanner_peek_next_token(s);
      if (t == G_TOKEN_EOF || utl_scanner_eor(s)) break;
      if (t != G_TOKEN_STRING) {
        if (utl_scanner_eol(s)) continue;
        g_scanner_get_next_token(s);
        continue;
      }
      // The label's token has only been peeked at, so its line is in next_line, while s->line
      // still belongs to the token before it. It must be taken before utl_scan_label moves the
      // scanner on.
      const guint line = s->next_line;
      char *label = utl_scan_label(s);
      // The entry is read only to get past it; its text is not needed here.
      g_free(utl_scan_entry(s));
      r.labels.emplace_back(label, line);
      g_free(label);
      if (g_scanner_eof(s)) break;
    }
    if (!r.labels.empty()) records.push_back(std::move(r));
  }
  utl_close_scanner(s);
  return records;
}

}  // namespace

gint utl_key_file_warn_labels(const char *file, const char *group, const char *const *known) {
  utl_check_requirement_or_return(file && known, 0);
  const auto is_known = [known](const char *label) {
    for (const char *const *k = known; *k; ++k)
      if (g_ascii_strcasecmp(*k, label) == 0) return true;
    return false;
  };
  gint n = 0;
  for (const Written_record &r : written_records(file)) {
    // Group names must match exactly, although labels are compared without regard to case. A NULL
    // group checks the records of every group.
    if (group && r.name != group) continue;
    // Starts afresh for each record, so the same label in two records of a group is not a
    // repetition.
    std::vector<std::string> seen;
    for (const auto &[label, line] : r.labels) {
      // Kept in lower case so that "Depth" and "depth" count as one label. With only "depth"
      // known, a record holding Depth, depth and width brings one warning for the repetition and
      // one for the unknown width, and adds 2 to the result.
      char *lower = g_ascii_strdown(label.c_str(), -1);
      if (!is_known(label.c_str())) {
        g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING,
              "%s:%u: group '%s': unknown label '%s' (not read)", file, line, r.name.c_str(),
              label.c_str());
        ++n;
      } else if (std::find(seen.begin(), seen.end(), lower) != seen.end()) {
        g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING,
              "%s:%u: group '%s': label '%s' given twice (the later value is read)", file, line,
              r.name.c_str(), label.c_str());
        ++n;
      }
      seen.push_back(lower);
      g_free(lower);
    }
  }
  return n;
}

gint utl_key_file_warn_repeated_groups(const char *file, const char *note) {
  utl_check_requirement_or_return(file && note, 0);
  std::vector<std::string> seen;
  gint n = 0;
  for (const Written_record &r : written_records(file)) {
    // A group written three times brings two warnings, each at the opening line of the repeated
    // record. Names are compared exactly, and records without entries do not count.
    if (std::find(seen.begin(), seen.end(), r.name) == seen.end()) {
      seen.push_back(r.name);
      continue;
    }
    g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING, "%s:%u: group '%s' given twice (%s)", file, r.line,
          r.name.c_str(), note);
    ++n;
  }
  return n;
}

Utl_key_file *utl_key_file_new(void) { return new Utl_key_file; }

Utl_key_file *utl_key_file_destroy(Utl_key_file *kf) {
  delete kf;
  return NULL;
}

// ---- Queries ----

gboolean utl_key_file_has_group(const Utl_key_file *kf, const char *group) {
  return instances_of(kf, group) != NULL;
}

gboolean utl_key_file_has_key(const Utl_key_file *kf, const char *group, const char *label) {
  return utl_symbol_table_has_label(newest(kf, group), label);
}

// Each name appears once, however many instances it has, in hash table order and not in file
// order. The extra zeroed element ends the array for g_strfreev.
char **utl_key_file_get_groups(const Utl_key_file *kf) {
  if (!kf) return NULL;
  char **groups = g_new0(char *, g_hash_table_size(kf->groups) + 1);
  GHashTableIter iter;
  gpointer name;
  g_hash_table_iter_init(&iter, kf->groups);
  for (int i = 0; g_hash_table_iter_next(&iter, &name, NULL); ++i)
    groups[i] = g_strdup((const char *)name);
  return groups;
}

gint utl_key_file_group_size(const Utl_key_file *kf, const char *group) {
  return (gint)g_list_length(instances_of(kf, group));
}

// Counts instances, not distinct names: records A, B, A give 3, while utl_key_file_get_groups
// returns two names.
gint utl_key_file_size(const Utl_key_file *kf) { return kf ? (gint)g_list_length(kf->names) : 0; }

// Lists the labels of the newest instance only, in no useful order. NULL means that the group is
// absent; a group added without labels gives an empty array.
char **utl_key_file_get_keys(const Utl_key_file *kf, const char *group) {
  Utl_symbol_table *t = newest(kf, group);
  if (!t) return NULL;
  char **keys = g_new0(char *, g_hash_table_size(t->t) + 1);
  GHashTableIter iter;
  gpointer label;
  g_hash_table_iter_init(&iter, t->t);
  for (int i = 0; g_hash_table_iter_next(&iter, &label, NULL); ++i)
    keys[i] = g_strdup((const char *)label);
  return keys;
}

// ---- Getters ----

char *utl_key_file_get_value(const Utl_key_file *kf, const char *group, const char *label) {
  // g_strdup passes NULL through, so an absent group or label gives NULL; otherwise the caller
  // owns the copy.
  return g_strdup(lookup(kf, group, label));
}

char *utl_key_file_get_str_value(const Utl_key_file *kf, const char *group, const char *label) {
  return utl_key_file_get_value(kf, group, label);
}

char **utl_key_file_get_all_values(const Utl_key_file *kf, const char *group,
                                   const char *label) {
  GList *list = instances_of(kf, group);
  if (!list) return NULL;
  return utl_key_file_list_to_array(list, label);
}

char **utl_key_file_get_str_values(const Utl_key_file *kf, const char *group,
                                   const char *label) {
  return utl_key_file_get_all_values(kf, group, label);
}

gboolean utl_key_file_get_bool_value(const Utl_key_file *kf, const char *group,
                                     const char *label) {
  const char *value = lookup(kf, group, label);
  // An absent label reads as FALSE; utl_key_file_has_key tells that apart from a stored false.
  return value ? utl_str_to_boolean(value, NULL) : FALSE;
}

gboolean *utl_key_file_get_bool_values(const Utl_key_file *kf, const char *group,
                                       const char *label) {
  GList *list = instances_of(kf, group);
  if (!list) return NULL;
  // The array carries no length or end mark; utl_key_file_group_size gives its length. Element 0
  // belongs to the newest instance, so the order is the reverse of the file's.
  gboolean *b = g_new0(gboolean, g_list_length(list));
  int i = 0;
  for (GList *l = list; l; l = l->next, ++i)
    b[i] = utl_symbol_table_bool_value((Utl_symbol_table *)l->data, label);
  return b;
}

double utl_key_file_get_dbl_value(const Utl_key_file *kf, const char *group, const char *label) {
  const char *value = lookup(kf, group, label);
  return value ? g_strtod(value, NULL) : utl_nan();
}

double *utl_key_file_get_dbl_values(const Utl_key_file *kf, const char *group,
                                    const char *label) {
  GList *list = instances_of(kf, group);
  if (!list) return NULL;
  double *x = g_new0(double, g_list_length(list));
  int i = 0;
  for (GList *l = list; l; l = l->next, ++i) {
    const char *value = label ? utl_symbol_table_lookup((Utl_symbol_table *)l->data, label) : NULL;
    // NaN holds the place of an instance without the label, so index i means the same instance in
    // the arrays of different labels.
    x[i] = value ? g_strtod(value, NULL) : utl_nan();
  }
  return x;
}

gint utl_key_file_get_int_value(const Utl_key_file *kf, const char *group, const char *label) {
  const char *value = lookup(kf, group, label);
  return value ? to_int32(value) : G_MAXINT;
}

double *utl_key_file_get_dbl_array(const Utl_key_file *kf, const char *group, const char *label,
                                   gint *len) {
  utl_check_requirement_or_return_text(label != NULL, "key", NULL);
  utl_check_requirement_or_return_text(group != NULL, "group_name", NULL);
  utl_check_requirement_or_return_text(len != NULL, "len", NULL);
  *len = 0;
  const char *value = lookup(kf, group, label);
  return value ? split_dbl_array(value, len) : NULL;
}

Utl_symbol_table *utl_key_file_get_symbol_table(const Utl_key_file *kf, const char *group) {
  return utl_symbol_table_dup(newest(kf, group));
}

Utl_symbol_table **utl_key_file_get_symbol_tables(const Utl_key_file *kf, const char *group) {
  Utl_symbol_table **tables = _utl_key_file_get_symbol_tables(kf, group);
  // Replaces each borrowed table with a copy in the same array, which leaves the caller owning
  // both the array and its tables.
  if (tables)
    for (Utl_symbol_table **t = tables; *t; ++t) *t = utl_symbol_table_dup(*t);
  return tables;
}

Utl_symbol_table **_utl_key_file_get_symbol_tables(const Utl_key_file *kf, const char *group) {
  GList *list = instances_of(kf, group);
  if (!list) return NULL;
  // Only the array is new. The tables still belong to the key file, so the caller frees the array
  // alone and must not use its entries after the key file is destroyed.
  Utl_symbol_table **tables = g_new0(Utl_symbol_table *, g_list_length(list) + 1);
  int i = 0;
  for (GList *l = list; l; l = l->next) tables[i++] = (Utl_symbol_table *)l->data;
  return tables;
}

// ---- Editing ----

Utl_symbol_table *utl_key_file_add_group(Utl_key_file *kf, const char *group, gboolean reuse) {
  utl_check_requirement_or_return(kf, NULL);
  utl_check_requirement_or_return(group, NULL);
  if (reuse) {
    Utl_symbol_table *t = newest(kf, group);
    if (t) return t;
  }
  // The new instance becomes the newest and hides the values of earlier ones from the single-value
  // getters. The key file keeps ownership of the table returned.
  Utl_symbol_table *t = utl_symbol_table_new();
  add_instance(kf, group, t);
  return t;
}

Utl_key_file *utl_key_file_set_value(Utl_key_file *kf, const char *group, const char *label,
                                     const char *value) {
  utl_check_requirement_or_return(kf, kf);
  utl_check_requirement_or_return(group, kf);
  utl_check_requirement_or_return(label, kf);
  Utl_symbol_table *t = newest(kf, group);
  // A label already present starts a new instance instead of being replaced. Setting x=1, y=2 and
  // x=3 in one group leaves an instance with x=1 and y=2 and a newer one with x=3, after which y
  // is no longer found by the single-value getters.
  if (!t || utl_symbol_table_has_label(t, label)) t = utl_key_file_add_group(kf, group, FALSE);
  utl_symbol_table_insert(t, label, value);
  return kf;
}

Utl_key_file *utl_key_file_reset_value(Utl_key_file *kf, const char *group, const char *label,
                                       const char *value) {
  utl_check_requirement_or_return(kf, kf);
  utl_check_requirement_or_return(label, kf);
  if (group) {
    utl_symbol_table_insert(utl_key_file_add_group(kf, group, TRUE), label, value);
    return kf;
  }
  // Without a group, the value goes into each instance of every group. Only the symbol tables
  // change, not the hash table being walked, so the iterator stays valid.
  GHashTableIter iter;
  gpointer list;
  g_hash_table_iter_init(&iter, kf->groups);
  while (g_hash_table_iter_next(&iter, NULL, &list))
    for (GList *l = (GList *)list; l; l = l->next)
      utl_symbol_table_insert((Utl_symbol_table *)l->data, label, value);
  return kf;
}

Utl_symbol_table *utl_key_file_pop_group(Utl_key_file *kf) {
  if (!kf || !kf->names) return NULL;
  GList *first = kf->names;
  char *name = (char *)first->data;
  kf->names = g_list_delete_link(kf->names, first);
  // Removing the last node leaves names_last pointing at freed memory, and append_name would
  // append to it. While other names remain, the tail is a different node and stays valid.
  if (!kf->names) kf->names_last = NULL;

  Utl_symbol_table *table = NULL;
  GList *list = instances_of(kf, name);
  if (utl_check_requirement_text(list != NULL, "group_list")) {
    table = (Utl_symbol_table *)list->data;
    // Unlinking the node passes the table to the caller. When it was the group's last instance,
    // the NULL list makes set_instances remove the name as well.
    set_instances(kf, name, g_list_delete_link(list, list));
  }
  g_free(name);
  return table;
}

char **utl_key_file_list_to_array(GList *list, const char *label) {
  char **values = g_new0(char *, g_list_length(list) + 1);
  int i = 0;
  for (GList *l = list; l; l = l->next, ++i)
    values[i] = utl_symbol_table_value((Utl_symbol_table *)l->data, label);
  return values;
}

// Has the signature of a GHFunc, so it can be passed to g_hash_table_foreach; the value and user
// data are required by that signature but not used.
void print_keys(gpointer key, gpointer value, gpointer data) {
  (void)value;
  (void)data;
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "KEY = %s", (const char *)key);
}

// ---- Templates ----

gint utl_key_file_scan_from_template(const char *filename, const char *group,
                                     Utl_key_file_entry *entries, GError **error) {
  return scan_template(utl_key_file_scan, filename, group, entries, error);
}

gint utl_key_file_scan_text_from_template(const char *text, const char *group,
                                          Utl_key_file_entry *entries, GError **error) {
  return scan_template(utl_key_file_scan_text, text, group, entries, error);
}

gint utl_key_file_fprint_template(FILE *stream, const char *group,
                                  const Utl_key_file_entry *entries) {
  if (!stream) return 0;
  fprintf(stream, "[ %s ]", group ? group : "");
  if (!entries) return 0;

  // Rows of unknown kinds count towards the width too, although they are not printed.
  size_t longest = 0;
  for (const Utl_key_file_entry *t = entries; t->label; ++t)
    longest = std::max(longest, strlen(t->label));

  // Sums the characters that fprintf reports for the rows; the group heading is not included.
  gint n = 0;
  for (const Utl_key_file_entry *t = entries; t->label; ++t) {
    // A row of an unknown kind is not read, so it is not printed either.
    if (!is_known_type(t->type)) continue;
    // Fills up behind the colon so that the placeholders line up. With the labels "depth" and "x",
    // the pads are 0 and 4, and both placeholders start after seven characters.
    const int pad = (int)(longest - strlen(t->label));
    n += fprintf(stream, "%s :%*s", t->label, pad, "");
    n += fprintf(stream, "%s\n", placeholders[t->type]);
  }
  return n;
}

Utl_symbol_table *utl_key_file_scan_for(const char *filename, const char *group,
                                        Utl_symbol_table *table, GError **error) {
  return scan_for(utl_key_file_scan, filename, group, table, error);
}

Utl_symbol_table *utl_key_file_scan_text_for(const char *text, const char *group,
                                             Utl_symbol_table *table, GError **error) {
  // An empty text is read as a key file without groups, so the result is NULL with no error set.
  return scan_for(utl_key_file_scan_text, text, group, table, error);
}
