/*
 * Stores label and value texts in a GLib hash table that owns copies of both, and interprets a
 * value only when it is read. Entries arrive through insert or replace, which duplicate their
 * arguments, so copied, merged and parsed tables share no memory with their source. Labels match
 * without regard to ASCII case throughout. The typed readers look the text up first and then hand
 * it to a number, time, range or word parser without an error pointer, so a failure shows only in
 * the returned value.
 */
#include "utl_symbol_table.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <memory>

#include "utl_error.h"
#include "utl_guard.h"
#include "utl_num.h"
#include "utl_str.h"

G_DEFINE_QUARK(utl-symbol-table-error-quark, utl_symbol_table_error)

namespace {

constexpr const char *default_delimiters = ",:;";

using Strv = Utl_owned_strv;

// The case rule of labels, whole: the hash of the upper-cased label and an
// ASCII case-insensitive comparison.
guint label_hash(gconstpointer label) {
  // Labels that compare equal must hash alike; otherwise "Depth" and "DEPTH" could land in
  // different buckets and never be compared.
  char *up = g_ascii_strup((const char *)label, -1);
  const guint h = g_str_hash(up);
  g_free(up);
  return h;
}

gboolean label_equal(gconstpointer a, gconstpointer b) {
  return g_ascii_strcasecmp((const char *)a, (const char *)b) == 0;
}

// Shaped as a callback for g_hash_table_foreach; the table being filled travels as the user data.
void insert_entry(gpointer label, gpointer value, gpointer table) {
  utl_symbol_table_insert((Utl_symbol_table *)table, (const char *)label, (const char *)value);
}

using Piece_reader = double (*)(const char *);

// A piece without a leading number reads as 0, not NaN.
double read_dbl_piece(const char *piece) { return g_ascii_strtod(piece, NULL); }

// A malformed duration gives NaN in its slot.
double read_time_piece(const char *piece) { return utl_str_to_time_in_years(piece, NULL); }

double *array_value(const Utl_symbol_table *table, const char *label, gint *count,
                    const char *delimiters, Piece_reader read) {
  utl_check_requirement_or_return_text(table != NULL, "s", NULL);
  utl_check_requirement_or_return_text(label != NULL, "label", NULL);
  const char *value = utl_symbol_table_lookup(table, label);
  if (!value) return NULL;

  // Every character of delimiters splits on its own, so "1,2;3" gives three pieces. "1,,2" also
  // gives three, and both readers turn the empty middle one into 0.
  Strv pieces(g_strsplit_set(value, delimiters ? delimiters : default_delimiters, -1));
  const guint n = g_strv_length(pieces.get());
  // An empty value sets count to 0, whereas a missing label returned earlier and left count
  // untouched; both give NULL.
  if (count) *count = (gint)n;
  if (n == 0) return NULL;
  double *x = g_new(double, n);
  for (guint i = 0; i < n; ++i) x[i] = read(pieces.get()[i]);
  return x;
}

}  // namespace

Utl_symbol_table::Utl_symbol_table()
    : t(g_hash_table_new_full(label_hash, label_equal, g_free, g_free)) {}

Utl_symbol_table::~Utl_symbol_table() { g_hash_table_destroy(t); }

// ---- Construction and entries ----

Utl_symbol_table *utl_symbol_table_new(void) { return new Utl_symbol_table; }

// Returning NULL lets a caller destroy a table and clear its pointer in one assignment. Deleting
// NULL does nothing.
Utl_symbol_table *utl_symbol_table_destroy(Utl_symbol_table *table) {
  delete table;
  return NULL;
}

Utl_symbol_table *utl_symbol_table_insert(Utl_symbol_table *table, const char *label,
                                          const char *value) {
  utl_check_requirement_or_return(table, table);
  utl_check_requirement_or_return(label, table);
  utl_check_requirement_or_return(value, table);
  // GLib's insert keeps the stored key and frees the one handed in.
  g_hash_table_insert(table->t, g_strdup(label), g_strdup(value));
  return table;
}

Utl_symbol_table *utl_symbol_table_replace(Utl_symbol_table *table, const char *label,
                                           const char *value) {
  utl_check_requirement_or_return(table, table);
  utl_check_requirement_or_return(label, table);
  utl_check_requirement_or_return(value, table);
  // Here the new key displaces the stored one, so the spelling changes too: with "Time" in the
  // table, replacing "TIME" leaves the label as "TIME", where insert would keep "Time".
  g_hash_table_replace(table->t, g_strdup(label), g_strdup(value));
  return table;
}

Utl_symbol_table *utl_symbol_table_dup(const Utl_symbol_table *table) {
  if (!table) return NULL;
  return utl_symbol_table_copy(NULL, table);
}

Utl_symbol_table *utl_symbol_table_copy(Utl_symbol_table *dest, const Utl_symbol_table *src) {
  if (!dest) dest = utl_symbol_table_new();
  // On a shared label the value from src wins, while dest keeps its own spelling. The two tables
  // must differ, since GLib does not allow a table to be changed while it is walked.
  if (src) g_hash_table_foreach(src->t, insert_entry, dest);
  return dest;
}

Utl_symbol_table *utl_symbol_table_merge(const Utl_symbol_table *table, ...) {
  Utl_symbol_table *merged = utl_symbol_table_copy(NULL, table);
  va_list args;
  va_start(args, table);
  // The arguments must end with a NULL pointer, which stops this loop. Later tables win: merging a
  // = 1 with A = 2 leaves the label a with the value 2.
  for (const Utl_symbol_table *t = va_arg(args, const Utl_symbol_table *); t;
       t = va_arg(args, const Utl_symbol_table *))
    utl_symbol_table_copy(merged, t);
  va_end(args);
  return merged;
}

void utl_symbol_table_foreach(const Utl_symbol_table *table, GHFunc func, gpointer data) {
  if (table && func) g_hash_table_foreach(table->t, func, data);
}

gint utl_symbol_table_size(const Utl_symbol_table *table) {
  return table ? (gint)g_hash_table_size(table->t) : 0;
}

Utl_symbol_table *utl_str_parse_key_value(const char *s, const char *kv_delimiter,
                                          const char *pair_delimiter) {
  if (!s) return NULL;
  utl_check_requirement_or_return(kv_delimiter && *kv_delimiter, NULL);
  utl_check_requirement_or_return(pair_delimiter && *pair_delimiter, NULL);

  Utl_symbol_table *table = utl_symbol_table_new();
  Strv pairs(g_strsplit(s, pair_delimiter, -1));
  for (char **pair = pairs.get(); *pair; ++pair) {
    // At most two parts, so only the first delimiter counts: with "=", the pair "a=b=c" has the
    // key "a" and the value "b=c".
    Strv key_value(g_strsplit(*pair, kv_delimiter, 2));
    // A pair without the delimiter, such as the empty piece after a trailing pair delimiter, is
    // skipped and parsing goes on.
    if (!utl_check_requirement_text(g_strv_length(key_value.get()) == 2,
                                    "g_strv_length(key_value) == 2"))
      continue;
    char *key = key_value.get()[0];
    char *value = key_value.get()[1];
    // Parenthesised text is dropped from the key only, and before the stripping below, which then
    // removes the blank left behind: "depth (m) = 10 (m)" is stored as "depth" with "10 (m)".
    utl_str_remove_comments(key, "(", ")", NULL);
    utl_symbol_table_insert(table, g_strstrip(key), g_strstrip(value));
  }
  // Text without a single usable pair gives NULL, so callers never get an empty table from here.
  if (utl_symbol_table_size(table) == 0) return utl_symbol_table_destroy(table);
  return table;
}

// ---- Lookups ----

const char *utl_symbol_table_lookup(const Utl_symbol_table *table, const char *label) {
  utl_check_requirement_or_return(table, NULL);
  // label_hash needs a real string, so a NULL label is answered before the hash table sees it.
  if (!label) return NULL;
  return (const char *)g_hash_table_lookup(table->t, label);
}

gboolean utl_symbol_table_has_label(const Utl_symbol_table *table, const char *label) {
  if (!table || !label) return FALSE;
  return g_hash_table_contains(table->t, label);
}

gboolean utl_symbol_table_has_labels(const Utl_symbol_table *table, const char *const *labels) {
  // A NULL or empty list is satisfied even by a NULL table, while any label asked of a NULL table
  // counts as missing.
  if (!labels) return TRUE;
  for (const char *const *l = labels; *l; ++l)
    if (!utl_symbol_table_has_label(table, *l)) return FALSE;
  return TRUE;
}

char *utl_symbol_table_value(const Utl_symbol_table *table, const char *label) {
  if (!table) return NULL;
  // g_strdup passes NULL through, so a missing label needs no test of its own.
  return g_strdup(utl_symbol_table_lookup(table, label));
}

char **utl_symbol_table_values(const Utl_symbol_table *table, const char *label,
                               const char *delimiters) {
  if (!table) return NULL;
  const char *value = utl_symbol_table_lookup(table, label);
  if (!value) return NULL;
  // Delimiters next to each other produce empty strings in the result; they are not merged.
  return g_strsplit_set(value, delimiters ? delimiters : default_delimiters, -1);
}

double utl_symbol_table_dbl_value(const Utl_symbol_table *table, const char *label) {
  if (!table) return utl_nan();
  const char *value = utl_symbol_table_lookup(table, label);
  // NaN marks a missing label only; a value with no leading number reads as 0.
  return value ? g_ascii_strtod(value, NULL) : utl_nan();
}

gint utl_symbol_table_int_value(const Utl_symbol_table *table, const char *label) {
  if (!table) return G_MAXINT;
  const char *value = utl_symbol_table_lookup(table, label);
  if (!value) return G_MAXINT;
  // A leading integer after blanks, as "%d" reads it, but range-checked: a
  // number that does not fit counts as unreadable instead of wrapping.
  char *end = NULL;
  errno = 0;
  const gint64 i = g_ascii_strtoll(value, &end, 10);
  // "12 m" gives 12 and "99999999999" gives G_MAXINT. A stored 2147483647 therefore looks the same
  // as a missing or unreadable value.
  if (end == value || errno == ERANGE || i < G_MININT || i > G_MAXINT) return G_MAXINT;
  return (gint)i;
}

gboolean utl_symbol_table_bool_value(const Utl_symbol_table *table, const char *label) {
  if (!table) return FALSE;
  const char *value = utl_symbol_table_lookup(table, label);
  // A no-word, an unreadable word and a missing label all give FALSE; utl_symbol_table_has_label
  // can single out the last.
  return value ? utl_str_to_boolean(value, NULL) : FALSE;
}

double utl_symbol_table_time_value(const Utl_symbol_table *table, const char *label) {
  if (!table) return utl_nan();
  const char *value = utl_symbol_table_lookup(table, label);
  return value ? utl_str_to_time_in_years(value, NULL) : utl_nan();
}

double *utl_symbol_table_dbl_range(const Utl_symbol_table *table, const char *label) {
  if (!table) return NULL;
  const char *value = utl_symbol_table_lookup(table, label);
  // NULL stands for a missing label as well as for a malformed range.
  return value ? utl_str_to_dbl_range(value, NULL) : NULL;
}

double *utl_symbol_table_time_range(const Utl_symbol_table *table, const char *label) {
  if (!table) return NULL;
  const char *value = utl_symbol_table_lookup(table, label);
  return value ? utl_str_to_time_range(value, NULL) : NULL;
}

double *utl_symbol_table_dbl_array_value(const Utl_symbol_table *table, const char *label,
                                         gint *count, const char *delimiters) {
  return array_value(table, label, count, delimiters, read_dbl_piece);
}

double *utl_symbol_table_time_array_value(const Utl_symbol_table *table, const char *label,
                                          gint *count, const char *delimiters) {
  return array_value(table, label, count, delimiters, read_time_piece);
}

// ---- Checking and printing ----

gboolean utl_symbol_table_require_labels(const Utl_symbol_table *table,
                                         const char *const *labels, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (!labels) return TRUE;
  // The loop does not stop at the first gap, so one error can name all the missing labels. The
  // vector takes over each formatted message and is freed below.
  char **missing = NULL;
  for (const char *const *l = labels; *l; ++l)
    if (!utl_symbol_table_has_label(table, *l))
      utl_strv_append(&missing, g_strdup_printf("Label not found: %s", *l));
  if (!missing) return TRUE;
  utl_set_error_strv(error, UTL_SYMBOL_TABLE_ERROR, UTL_SYMBOL_TABLE_ERROR_MISSING_LABEL,
                     missing);
  g_strfreev(missing);
  return FALSE;
}

void utl_symbol_table_print(const Utl_symbol_table *table, FILE *stream) {
  if (!table || !stream) return;
  GHashTableIter iter;
  gpointer label, value;
  g_hash_table_iter_init(&iter, table->t);
  // Entries come out in hash table order, which is not the order of insertion.
  while (g_hash_table_iter_next(&iter, &label, &value))
    fprintf(stream, "%s : %s\n", (const char *)label, (const char *)value);
}

void utl_symbol_table_print_aligned(const Utl_symbol_table *table, FILE *stream) {
  if (!table || !stream) return;
  GHashTableIter iter;
  gpointer label, value;
  // The first pass finds the longest label, which must be known before any line is padded.
  size_t longest = 0;
  g_hash_table_iter_init(&iter, table->t);
  while (g_hash_table_iter_next(&iter, &label, NULL))
    longest = MAX(longest, strlen((const char *)label));

  g_hash_table_iter_init(&iter, table->t);
  while (g_hash_table_iter_next(&iter, &label, &value)) {
    // The added 1 keeps a blank after the longest label. With "a" and "depth", longest is 5, the
    // pads are 5 and 1, and both colons fall in column 7. Lengths are in bytes, so labels with
    // multibyte characters line up less exactly.
    const size_t pad = longest - strlen((const char *)label) + 1;
    fprintf(stream, "%s%*s: %s\n", (const char *)label, (int)pad, "", (const char *)value);
  }
}
