// Parsers of the value texts of key-value files (numbers, yes/no words,
// durations in years, ranges) and small in-place editors of texts, GLib
// strings and lists.
//
// Every parser takes `GError **error` last: with an error already set it
// does nothing and returns its failure value; a NULL text prints the
// requirement check "s" and returns the failure value.  The editors change
// the text in place, return their first argument and do nothing for NULL.
//
// White space, for the trimming and removal editors, is exactly the blank,
// the tab and the newline.
//
// A range is a new array of two doubles {low, high} (g_free); a piecewise
// range is a new NULL-terminated array of ranges (free every range, then the
// array).
#ifndef UTL_STR_H
#define UTL_STR_H

#include <glib.h>

// Codes of the "utl-str-error-quark" domain.
typedef enum {
  UTL_STR_ERROR_BAD_RANGE = 0,          // "Upper bound not greater than lower bound"
  UTL_STR_ERROR_NO_DELIMIT = 1,         // "Range specifier ('->') not found"
  UTL_STR_ERROR_RANGE_OVERLAP = 2,      // "Overlapping ranges"
  UTL_STR_ERROR_BAD_STRING = 3,         // "Failed to convert string to double|int: %s"
  UTL_STR_ERROR_BAD_UNIT = 4,           // "Invalid unit: %c"
  UTL_STR_ERROR_NO_UNIT = 5,            // "Missing time unit [dmy]"
  UTL_STR_ERROR_BAD_LOGICAL_VALUE = 6,  // "Invalid logical value: %s"
} Utl_str_error;

// ---- Parsers ----

// The double at the start of s (g_strtod; trailing text is ignored).  NaN
// and UTL_STR_ERROR_BAD_STRING when nothing converts.
double utl_str_to_dbl(const char *s, GError **error);

// The base-10 integer at the start of s.  G_MININT and
// UTL_STR_ERROR_BAD_STRING when nothing converts or the value lies outside
// the 64-bit range; G_MININT64 with an error already set or for NULL.
gint64 utl_str_to_int(const char *s, GError **error);

// YES, ON, TRUE, OUI are TRUE; NO, OFF, FALSE, NON are FALSE, in any case
// and with surrounding white space.  Anything else: FALSE and
// UTL_STR_ERROR_BAD_LOGICAL_VALUE naming the trimmed text.
gboolean utl_str_to_boolean(const char *s, GError **error);

// TRUE when utl_str_to_boolean accepts s; FALSE for NULL.
gboolean utl_str_is_boolean(const char *s);

// TRUE when s, white space around it aside, is one whole finite number in
// the C locale ("2.5e3"), stored in *x when x is given; FALSE for NULL, the
// empty text, "12 m", "nan" and "inf".  The readers of outside input check
// their numbers with it, so that text is never taken for 0.
gboolean utl_str_is_number(const char *s, double *x);

// A duration written as numbers each followed by its unit y, m or d (year,
// month = 1/12 year, day = 1/365 year), as in "1y6m"; blanks are ignored, a
// unit given twice keeps the later number, the empty text is 0.  NaN with
// UTL_STR_ERROR_NO_UNIT for a number without a unit ("100"),
// UTL_STR_ERROR_BAD_UNIT for another unit ("3w"), and
// UTL_STR_ERROR_BAD_STRING where a number is expected but none can be read
// ("1yabc"): a duration is never read from part of its text.
double utl_str_to_time_in_years(const char *s, GError **error);

// "low->high": a new range (g_free), the bounds read with utl_str_to_dbl or
// utl_str_to_time_in_years; pieces between the first and the last "->" are
// ignored.  Equal bounds are accepted.  NULL with UTL_STR_ERROR_NO_DELIMIT,
// UTL_STR_ERROR_BAD_RANGE (low > high) or the bound's error.
// A range "a->b" whose bounds read_bound reads: a new {low, high} (g_free);
// NULL with UTL_STR_ERROR_NO_DELIMIT without "->", UTL_STR_ERROR_BAD_RANGE
// when low > high, or read_bound's error.
double *utl_str_to_range_by(const char *s, double (*read_bound)(const char *, GError **),
                            GError **error);
double *utl_str_to_dbl_range(const char *s, GError **error);
double *utl_str_to_time_range(const char *s, GError **error);

// Ranges separated by ";", each starting at or after the previous one's
// high bound ("0->10;10->20").  A new NULL-terminated array of new ranges;
// NULL with UTL_STR_ERROR_RANGE_OVERLAP or a range's error; NULL without an
// error for an empty text.
double **utl_str_to_dbl_range_piecewise(const char *s, GError **error);
double **utl_str_to_time_range_piecewise(const char *s, GError **error);

// ---- In-place text editors ----

char *utl_str_trim_left(char *s);
char *utl_str_trim_right(char *s);

// Removes every blank, tab and newline.
char *utl_str_remove_white_space(char *s);

// Replaces every character old_c by new_c.
char *utl_str_replace(char *s, char old_c, char new_c);

// Removes the n characters that begin at start (a position inside s), or
// those up to the end of s when fewer remain.
char *utl_str_remove(char *s, char *start, gint n);

// Removes the blocks [starts[i], ends[i]) in one pass.  starts is a
// NULL-terminated array of positions inside s, ends holds as many, blocks in
// increasing order.  NULL or empty starts leave s unchanged.
char *utl_str_remove_blocks(char *s, char **starts, char **ends);

// Removes every comment that opens with start_marker and closes with
// end_marker, markers included; a comment without its end marker runs to
// the end of the text.  A NULL end_marker ends a comment at the end of its
// line, and the newline stays.  When comments is given it receives a new
// string vector (g_strfreev) of the comment texts without their markers, in
// order, or NULL when there were none.
char *utl_str_remove_comments(char *s, const char *start_marker, const char *end_marker,
                              char ***comments);
char *utl_str_remove_to_eol_comments(char *s, const char *marker);
char *utl_str_remove_c_style_comments(char *s);

// The number of characters c in s at positions up to and including end (and
// before the terminating NUL); 0 for NULL.
gint utl_str_count_chr(const char *s, const char *end, char c);

// ---- String vectors (NULL-terminated, g_strfreev) ----

// Appends s (taken over) to the NULL-terminated vector *vector, creating it
// when NULL, and returns the new vector.
char **utl_strv_append(char ***vector, const char *s);

// Appends every string of other (copies) to *vector; returns the vector.
char **utl_strv_concat(char ***vector, char **other);

// Index of the first entry equal to s without regard to case, or -1.  A
// NULL vector prints the requirement "str_l"; a NULL s gives -1.
int utl_strv_find(char **vector, const char *s);

// ---- GLib strings and lists ----

// Index of the first or last c in the string; G_MAXINT64 when there is none.
gint64 utl_string_find_first_of(const GString *string, char c);
gint64 utl_string_find_last_of(const GString *string, char c);

// Remove every c; every blank, then every tab, then every newline.
GString *utl_string_remove_chr(GString *string, char c);
GString *utl_string_remove_white_space(GString *string);

// The string's own text (not a copy).
char *utl_string_c_str(GString *string);

guint utl_array_size(const GArray *array);

// Removes the first link holding data and frees data (g_free) whether or not
// a link held it; returns the new head.
GSList *utl_slist_remove_and_free(GSList *list, gpointer data);

// g_free(data); a callback for g_slist_foreach.
void utl_free_slist_data(gpointer data, gpointer user_data);

#endif
