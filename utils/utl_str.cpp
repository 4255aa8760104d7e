/*
 * Turns text into numbers, yes/no values, durations and ranges, and edits strings in place. Range
 * parsing is layered: the piecewise functions split on semicolons and hand each piece to a range
 * reader, which splits on the arrow and hands the outer bounds to a number or duration parser. The
 * layered parsers collect a failure in a local GError and pass it on once, after freeing partial
 * results. The in-place editors never lengthen a text, so they work in the caller's buffer without
 * reallocating.
 */
#include "utl_str.h"

#include <cmath>

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "utl_error.h"
#include "utl_guard.h"
#include "utl_num.h"
#include "utl_units.h"

G_DEFINE_QUARK(utl-str-error-quark, utl_str_error)

namespace {

constexpr const char *white_space = " \t\n";

using Strv = Utl_owned_strv;
using Str = Utl_owned_str;

// strchr also finds the terminating NUL, so without the first test the end of a text would count
// as white space and utl_str_trim_left would run past it.
gboolean is_white(char c) { return c != '\0' && strchr(white_space, c) != NULL; }

// The system's text for the number of a failed conversion.  A conversion
// that reads no digit leaves errno untouched; it is then an invalid
// argument, not a "Success".
const char *conversion_error_text(int errnum) { return g_strerror(errnum ? errnum : EINVAL); }

// Stops at the first NULL, so it also handles an array that str_to_range_piecewise filled only in
// part, since g_new0 left the remaining slots NULL.
void free_ranges(double **ranges) {
  if (!ranges) return;
  for (double **r = ranges; *r; ++r) g_free(*r);
  g_free(ranges);
}

using Range_reader = double *(*)(const char *, GError **);

double **str_to_range_piecewise(const char *s, Range_reader read_range, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(s, NULL);

  Strv pieces(g_strsplit(s, ";", -1));
  const guint n = g_strv_length(pieces.get());
  // Only an empty text has no pieces. A trailing semicolon, as in "0->10;", yields an empty last
  // piece, which then fails for lack of an arrow.
  if (n == 0) return NULL;

  double **ranges = g_new0(double *, n + 1);
  // The caller may pass a NULL error, so the loop needs an error of its own to notice a failure.
  GError *tmp = NULL;
  for (guint i = 0; i < n; ++i) {
    ranges[i] = read_range(pieces.get()[i], &tmp);
    if (tmp) break;
    // Touching ranges pass: in "0->10;10->20" the low 10 is not below the previous high 10,
    // whereas "0->10;9->20" overlaps. The break above keeps a failed, NULL range from being read
    // here.
    if (i > 0 && ranges[i][0] < ranges[i - 1][1]) {
      g_set_error_literal(&tmp, UTL_STR_ERROR, UTL_STR_ERROR_RANGE_OVERLAP,
                          "Overlapping ranges");
      break;
    }
  }
  if (tmp) {
    free_ranges(ranges);
    g_propagate_error(error, tmp);
    return NULL;
  }
  return ranges;
}

}  // namespace

double *utl_str_to_range_by(const char *s, double (*read_bound)(const char *, GError **),
                            GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(s, NULL);

  Strv pieces(g_strsplit(s, "->", -1));
  const guint n = g_strv_length(pieces.get());
  if (n < 2) {
    g_set_error_literal(error, UTL_STR_ERROR, UTL_STR_ERROR_NO_DELIMIT,
                        "Range specifier ('->') not found");
    return NULL;
  }

  GError *tmp = NULL;
  const double low = read_bound(pieces.get()[0], &tmp);
  // The second bound is read only if the first succeeded, as the parsers refuse to start with an
  // error already set. For "1->2->3" n is 3, so the bounds are 1 and 3.
  const double high = tmp ? utl_nan() : read_bound(pieces.get()[n - 1], &tmp);
  if (tmp) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  if (low > high) {
    g_set_error_literal(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_RANGE,
                        "Upper bound not greater than lower bound");
    return NULL;
  }
  double *range = g_new(double, 2);
  range[0] = low;
  range[1] = high;
  return range;
}

// ---- Parsers ----

double utl_str_to_dbl(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  utl_check_requirement_or_return(s, utl_nan());

  char *end = NULL;
  // Cleared so that a value left by some earlier call cannot end up in the error message.
  errno = 0;
  const double d = g_strtod(s, &end);
  if (end == s) {
    g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                "Failed to convert string to double: %s", conversion_error_text(errno));
    return utl_nan();
  }
  return d;
}

gint64 utl_str_to_int(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, G_MININT64);
  utl_check_requirement_or_return(s, G_MININT64);

  // A signed conversion: the range check holds for negative numbers too, and
  // a value beyond the 64-bit range is an error instead of a wrapped number.
  char *end = NULL;
  errno = 0;
  const gint64 i = g_ascii_strtoll(s, &end, 10);
  // Text with no digits may leave errno at 0, so end is tested as well. That case passes 0 on and
  // is reported as an invalid argument, while an overflow keeps the ERANGE text.
  if (end == s || errno == ERANGE) {
    g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                "Failed to convert string to int: %s",
                conversion_error_text(end == s ? 0 : errno));
    return G_MININT;
  }
  return i;
}

gboolean utl_str_to_boolean(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(s, FALSE);

  static const char *const yes[] = {"YES", "ON", "TRUE", "OUI"};
  static const char *const no[] = {"NO", "OFF", "FALSE", "NON"};

  Str word(g_strdup(s));
  // g_strstrip edits the buffer and returns the same pointer, so word still owns it.
  g_strstrip(word.get());
  auto is = [&word](const char *w) { return g_ascii_strcasecmp(word.get(), w) == 0; };
  if (std::any_of(std::begin(yes), std::end(yes), is)) return TRUE;
  if (std::any_of(std::begin(no), std::end(no), is)) return FALSE;

  g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_LOGICAL_VALUE, "Invalid logical value: %s",
              word.get());
  return FALSE;
}

gboolean utl_str_is_number(const char *s, double *x) {
  if (!s) return FALSE;
  while (g_ascii_isspace(*s)) ++s;
  char *end = NULL;
  const double v = g_ascii_strtod(s, &end);
  // g_ascii_strtod reads "nan" and "inf" as numbers and turns an overflow such as "1e999" into
  // infinity; isfinite rejects them all.
  if (end == s || !std::isfinite(v)) return FALSE;
  while (g_ascii_isspace(*end)) ++end;
  if (*end != '\0') return FALSE;
  // Reached only on success, so the caller's x keeps its old value when the text is refused.
  if (x) *x = v;
  return TRUE;
}

gboolean utl_str_is_boolean(const char *s) {
  if (!s) return FALSE;
  // A FALSE result means either a no-word or a failure; only the error tells them apart.
  GError *tmp = NULL;
  utl_str_to_boolean(s, &tmp);
  if (!tmp) return TRUE;
  g_error_free(tmp);
  return FALSE;
}

double utl_str_to_time_in_years(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  utl_check_requirement_or_return(s, utl_nan());

  // Works on a copy, as s belongs to the caller. Digits parted by blanks join up, so "1 0y" is ten
  // years.
  Str text(utl_str_remove_white_space(g_strdup(s)));
  double years = 0, months = 0, days = 0;
  GError *tmp = NULL;

  // Each number is read with the locale-independent conversion, so "1.5y"
  // reads the same whatever the locale of the running program.
  const char *p = text.get();
  while (*p && !tmp) {
    char *end = NULL;
    const double x = g_ascii_strtod(p, &end);
    if (end == p) {
      g_set_error(&tmp, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                  "Failed to convert string to double: %s", conversion_error_text(0));
    } else if (*end == '\0') {
      g_set_error_literal(&tmp, UTL_STR_ERROR, UTL_STR_ERROR_NO_UNIT, "Missing time unit [dmy]");
    } else if (*end == 'y') {
      years = x;
    } else if (*end == 'm') {
      months = x;
    } else if (*end == 'd') {
      days = x;
    } else {
      g_set_error(&tmp, UTL_STR_ERROR, UTL_STR_ERROR_BAD_UNIT, "Invalid unit: %c", *end);
    }
    // Steps over the unit letter to the next number. At the end of the text p stays where it is,
    // but the missing unit has then set tmp, which ends the loop.
    if (*end) p = end + 1;
  }
  if (tmp) {
    g_propagate_error(error, tmp);
    return utl_nan();
  }
  // "1y6m" gives 1 + 6 / 12 = 1.5. Units may come in any order, since they are summed only here.
  return years + months / 12. + days / UTL_DAYS_PER_YEAR;
}

double *utl_str_to_dbl_range(const char *s, GError **error) {
  return utl_str_to_range_by(s, utl_str_to_dbl, error);
}

double *utl_str_to_time_range(const char *s, GError **error) {
  return utl_str_to_range_by(s, utl_str_to_time_in_years, error);
}

double **utl_str_to_dbl_range_piecewise(const char *s, GError **error) {
  return str_to_range_piecewise(s, utl_str_to_dbl_range, error);
}

double **utl_str_to_time_range_piecewise(const char *s, GError **error) {
  return str_to_range_piecewise(s, utl_str_to_time_range, error);
}

// ---- In-place text editors ----

char *utl_str_trim_left(char *s) {
  if (!s) return s;
  char *p = s;
  while (is_white(*p)) ++p;
  // The two stretches overlap, hence memmove; the extra byte carries the NUL along.
  if (p != s) memmove(s, p, strlen(p) + 1);
  return s;
}

char *utl_str_trim_right(char *s) {
  if (!s) return s;
  // Text made of white space alone brings n down to 0 and becomes empty.
  size_t n = strlen(s);
  while (n > 0 && is_white(s[n - 1])) --n;
  s[n] = '\0';
  return s;
}

char *utl_str_remove_white_space(char *s) {
  if (!s) return s;
  char *w = s;
  // The write position never passes the read position, so no unread character is overwritten.
  for (const char *r = s; *r; ++r)
    if (!is_white(*r)) *w++ = *r;
  *w = '\0';
  return s;
}

char *utl_str_replace(char *s, char old_c, char new_c) {
  if (!s) return s;
  // The range stops before the terminator, so an old_c of NUL changes nothing.
  std::replace(s, s + strlen(s), old_c, new_c);
  return s;
}

char *utl_str_remove(char *s, char *start, gint n) {
  if (!s || !start || n <= 0) return s;
  const size_t rest = strlen(start);
  // With 3 characters left and n = 5, cut is 3 and only the NUL is moved.
  const size_t cut = std::min<size_t>((size_t)n, rest);
  memmove(start, start + cut, rest - cut + 1);
  return s;
}

char *utl_str_remove_blocks(char *s, char **starts, char **ends) {
  if (!s || !starts || !starts[0] || !ends) return s;
  const char *text_end = s + strlen(s);
  char *w = s;
  const char *kept = s;  // start of the piece kept after the last block
  for (int i = 0; starts[i]; ++i) {
    // A start inside a block already removed is raised to kept. For "abcdefgh" with blocks [2,5)
    // and [4,7), the second start becomes 5, nothing is kept between them, and "abh" remains.
    const char *b = std::max<const char *>(starts[i], kept);
    const char *e = std::min<const char *>(std::max<const char *>(ends[i], b), text_end);
    memmove(w, kept, (size_t)(b - kept));
    w += b - kept;
    kept = e;
  }
  memmove(w, kept, (size_t)(text_end - kept) + 1);
  return s;
}

char *utl_str_remove_comments(char *s, const char *start_marker, const char *end_marker,
                              char ***comments) {
  // Set ahead of the early returns, so the caller's vector is defined on every path.
  if (comments) *comments = NULL;
  if (!s) return s;
  utl_check_requirement_or_return_text(start_marker != NULL, "start_str", s);
  const size_t start_len = strlen(start_marker);
  // An empty marker would match at every position, so it counts as no comment at all.
  if (start_len == 0) return s;
  const size_t end_len = end_marker ? strlen(end_marker) : 0;

  char *w = s;
  const char *r = s;
  while (*r) {
    const char *open = strstr(r, start_marker);
    if (!open) break;
    memmove(w, r, (size_t)(open - r));
    w += open - r;

    const char *body = open + start_len;
    const char *close = end_marker ? strstr(body, end_marker) : strchr(body, '\n');
    const char *body_end = close ? close : body + strlen(body);
    // Copied now, because later moves may overwrite this part of the buffer. The vector takes over
    // the copy.
    if (comments) utl_strv_append(comments, g_strndup(body, (gsize)(body_end - body)));
    // An end-of-line comment leaves its newline in the text.
    r = close ? (end_marker ? close + end_len : close) : body_end;
  }
  memmove(w, r, strlen(r) + 1);
  return s;
}

char *utl_str_remove_to_eol_comments(char *s, const char *marker) {
  return utl_str_remove_comments(s, marker, NULL, NULL);
}

char *utl_str_remove_c_style_comments(char *s) {
  return utl_str_remove_comments(s, "/*", "*/", NULL);
}

gint utl_str_count_chr(const char *s, const char *end, char c) {
  if (!s || !end) return 0;
  gint n = 0;
  // The scan stops at the NUL even when end lies beyond it.
  for (const char *p = s; p <= end && *p; ++p)
    if (*p == c) ++n;
  return n;
}

// ---- GLib strings and lists ----

gint64 utl_string_find_first_of(const GString *string, char c) {
  if (!string) return G_MAXINT64;
  // Searches by length, because a GString may hold NUL bytes at which strchr would stop.
  const char *p = (const char *)memchr(string->str, c, string->len);
  return p ? p - string->str : G_MAXINT64;
}

gint64 utl_string_find_last_of(const GString *string, char c) {
  if (!string) return G_MAXINT64;
  // i stays one above the index examined, since an unsigned counter cannot drop below 0 to end the
  // loop.
  for (gsize i = string->len; i > 0; --i)
    if (string->str[i - 1] == c) return (gint64)(i - 1);
  return G_MAXINT64;
}

GString *utl_string_remove_chr(GString *string, char c) {
  if (!string) return string;
  // std::remove gathers the kept characters at the front and returns their end; the truncation
  // then brings len and the terminator in line.
  char *end = std::remove(string->str, string->str + string->len, c);
  g_string_truncate(string, (gsize)(end - string->str));
  return string;
}

GString *utl_string_remove_white_space(GString *string) {
  utl_string_remove_chr(string, ' ');
  utl_string_remove_chr(string, '\t');
  utl_string_remove_chr(string, '\n');
  return string;
}

char *utl_string_c_str(GString *string) { return string ? string->str : NULL; }

guint utl_array_size(const GArray *array) { return array ? array->len : 0; }

GSList *utl_slist_remove_and_free(GSList *list, gpointer data) {
  // The link is matched by pointer, not by content.
  list = g_slist_remove(list, data);
  g_free(data);
  return list;
}

void utl_free_slist_data(gpointer data, gpointer user_data) {
  (void)user_data;
  g_free(data);
}

// ---- String vectors ----

char **utl_strv_append(char ***vector, const char *s) {
  if (!vector || !s) return vector ? *vector : NULL;
  // There is no stored count, so each append walks the whole vector. The new size is len + 2 for
  // the entry and the closing NULL. As s itself is stored, it must be memory that g_free can
  // release.
  guint len = *vector ? g_strv_length(*vector) : 0;
  *vector = g_renew(char *, *vector, len + 2);
  (*vector)[len] = const_cast<char *>(s);
  (*vector)[len + 1] = NULL;
  return *vector;
}

char **utl_strv_concat(char ***vector, char **other) {
  if (!vector) return NULL;
  // Copies are appended because utl_strv_append takes over what it is given, while other keeps its
  // strings.
  if (other)
    for (char **s = other; *s; ++s) utl_strv_append(vector, g_strdup(*s));
  return *vector;
}

int utl_strv_find(char **vector, const char *s) {
  utl_check_requirement_or_return_text(vector != NULL, "str_l", -1);
  if (!s) return -1;
  for (int i = 0; vector[i]; ++i)
    if (g_ascii_strcasecmp(vector[i], s) == 0) return i;
  return -1;
}
