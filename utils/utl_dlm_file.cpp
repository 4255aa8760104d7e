/*
 * Reads, checks and writes tables of doubles held as delimited text. The table readers go through
 * read_full, which prepares the whole text, splits it into records and converts each body, so a
 * field without a number quietly becomes 0. The checks and the points reader instead walk the raw
 * file with for_each_row, which keeps line numbers for its messages and stops at the first row its
 * callback refuses. Both paths apply the comment, label and delimiter rules in their own code, so
 * a change to the format has to be made in both. The writers share open_output and close_output,
 * which let a NULL name stand for standard output and turn write failures into errors.
 */
#include "utl_dlm_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "utl_error.h"
#include "utl_file.h"
#include "utl_mem.h"
#include "utl_str.h"

namespace {

// Reading takes this as a set of single characters, while the writing default below is one string
// printed whole between values.
constexpr const char *default_read_delimiters = ";,";
constexpr const char *default_write_delimiter = " ";
// read_full hands these markers to utl_dlm_split_records, but for_each_row tests for the bracket
// characters directly, so the two places must change together.
constexpr const char *record_start = "[";
constexpr const char *record_end = "]";

// The white space of the empty-line rule: blank, tab, line feed, vertical
// tab, form feed and carriage return.
bool is_space(char c) {
  // Naming the characters keeps the answer independent of the locale, and no char value, negative
  // or not, is out of range here as it could be for isspace.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char *skip_space(const char *p) {
  while (*p && is_space(*p)) ++p;
  return p;
}

// A new copy of [begin, end) without its surrounding white space.
char *dup_trimmed(const char *begin, const char *end) {
  while (begin < end && is_space(*begin)) ++begin;
  while (end > begin && is_space(end[-1])) --end;
  // A range of nothing but white space leaves begin equal to end and gives a new empty string, not
  // NULL.
  return g_strndup(begin, (gsize)(end - begin));
}

double **new_table(gint n_rows, gint n_cols) {
  return reinterpret_cast<double **>(utl_alloc_2((gsize)n_rows, (gsize)n_cols, sizeof(double)));
}

// A new table holding the transpose of the n_rows by n_cols table t, which
// is freed.
double **transpose_table(double **t, gint n_rows, gint n_cols) {
  // The caller's old pointer is dead after this call, so it must store the returned table in its
  // place, as read_full does.
  if (!t) return NULL;
  double **s = new_table(n_cols, n_rows);
  // A 2 by 3 table becomes 3 by 2: the value at t[1][2] lands in s[2][1].
  for (gint r = 0; r < n_rows; ++r)
    for (gint c = 0; c < n_cols; ++c) s[c][r] = t[r][c];
  utl_free_void_2(reinterpret_cast<void **>(t));
  return s;
}

void free_tables(double ***tables) {
  if (!tables) return;
  // The walk ends at the first NULL entry, so a table taken out of the vector hides every table
  // after it from this loop.
  for (double ***t = tables; *t; ++t) utl_free_void_2(reinterpret_cast<void **>(*t));
  g_free(tables);
}

// Standard output for a NULL name, otherwise the file opened for writing.
FILE *open_output(const char *file, const char *mode, GError **error) {
  return file ? utl_fopen_error(file, mode, error) : stdout;
}

// Closes a file opened by name (standard output stays open) and reports a
// write that did not reach it.  FALSE with the file error then.
bool close_output(FILE *fp, const char *file, GError **error) {
  // The stream's error flag stays set after a failed write, so the writers can ignore single
  // fprintf results and have a failure found here.
  bool ok = ferror(fp) == 0;
  // errno is saved before fclose can overwrite it, and EIO stands in when it holds nothing, so
  // that a failure is never reported with code 0.
  int errnum = ok ? 0 : (errno ? errno : EIO);
  if (file) {
    // fclose comes first in the condition so that the file is closed even after an earlier
    // failure. It also flushes the last buffered data, so a full disk may show up only here; the
    // first error found is the one reported.
    if (fclose(fp) != 0 && ok) {
      ok = false;
      errnum = errno ? errno : EIO;
    }
  } else {
    fflush(fp);
  }
  if (!ok) utl_set_file_error_from_errno(error, file ? file : "stdout", errnum);
  return ok;
}

// Reads every record of the file; the tables are transposed when swap is set.
double ***read_full(const char *file, const char *delimiters, gint **n_rows, gint **n_cols,
                    char ***labels, gint n_records, bool swap, GError **error) {
  // The outputs are cleared before any early return, so a caller can free them whatever the
  // outcome.
  if (n_rows) *n_rows = NULL;
  if (n_cols) *n_cols = NULL;
  if (labels) *labels = NULL;
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!file) return NULL;

  char *text = utl_dlm_prepare(file, error);
  if (!text) return NULL;
  // The labels are collected for every record here, before n_records limits the tables, so there
  // may be more labels than tables.
  char **bodies = utl_dlm_split_records(text, record_start, record_end, labels);
  g_free(text);

  gint count = bodies ? (gint)g_strv_length(bodies) : 0;
  // Zero or a negative n_records sets no limit. With 5 records in the file, 2 gives two tables and
  // 0 gives five.
  if (n_records > 0 && count > n_records) count = n_records;

  // The extra zeroed slot is the NULL that ends the vector, and with no records the vector is
  // still there but holds only that NULL.
  double ***tables = g_new0(double **, count + 1);
  gint *rows = g_new0(gint, count);
  gint *cols = g_new0(gint, count);
  for (gint i = 0; i < count; ++i) {
    tables[i] = utl_dlm_read_data(bodies[i], delimiters, &rows[i], &cols[i], NULL);
    if (swap) {
      tables[i] = transpose_table(tables[i], rows[i], cols[i]);
      // The counts must change places together with the table, or they would describe the layout
      // before the transpose.
      std::swap(rows[i], cols[i]);
    }
  }
  g_strfreev(bodies);

  // Each count vector goes to the caller when asked for and is freed here otherwise.
  if (n_rows) *n_rows = rows; else g_free(rows);
  if (n_cols) *n_cols = cols; else g_free(cols);
  return tables;
}

// The first table of the file with its counts; the rest is freed.
double **read_first(const char *file, const char *delimiters, gint *n_rows, gint *n_cols,
                    bool swap, GError **error) {
  if (n_rows) *n_rows = 0;
  if (n_cols) *n_cols = 0;
  gint *rows = NULL, *cols = NULL;
  // Asking for one record keeps the remaining bodies from being converted, so tables[0] is the
  // only table there can be.
  double ***tables = read_full(file, delimiters, &rows, &cols, NULL, 1, swap, error);
  if (!tables) return NULL;
  double **first = tables[0];
  // Without a record the count vectors have no elements, and rows[0] may be read only behind this
  // test.
  if (first) {
    if (n_rows) *n_rows = rows[0];
    if (n_cols) *n_cols = cols[0];
    // Taking the table out of the vector passes it to the caller; free_tables then stops at once
    // and frees only the vector.
    tables[0] = NULL;
  }
  free_tables(tables);
  g_free(rows);
  g_free(cols);
  return first;
}

// Blanks out every "/*" through the next "*/" (through the end when none
// follows) but its line feeds, so that the lines keep their numbers.
void blank_block_comments(std::string &text) {
  for (size_t at = text.find("/*"); at != std::string::npos; at = text.find("/*", at)) {
    size_t end = text.find("*/", at + 2);
    end = end == std::string::npos ? text.size() : end + 2;
    for (size_t i = at; i < end; ++i)
      if (text[i] != '\n') text[i] = ' ';
    at = end;
  }
}

// The line without its "#" or "//" comment.
std::string without_line_comment(const std::string &line) {
  // npos is the largest size_t, so the minimum picks whichever marker comes first and is npos only
  // when the line has neither.
  size_t end = std::min(line.find('#'), line.find("//"));
  return end == std::string::npos ? line : line.substr(0, end);
}

// The pieces of a line between carriage returns.
std::vector<std::string> split_at_cr(const std::string &line) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t cr; (cr = line.find('\r', from)) != std::string::npos; from = cr + 1)
    pieces.push_back(line.substr(from, cr - from));
  // The part after the last carriage return is added even when empty. A line ending in "\r\n" thus
  // gives its text and an empty piece, which for_each_row skips.
  pieces.push_back(line.substr(from));
  return pieces;
}

std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

namespace {

// Calls row(line, fields, first) for every data row of every record of the
// file, as the readers see them (comments and blank lines aside), first
// telling the first row of a record, until row returns false.  FALSE when
// the file cannot be read (its file error) or row stopped the walk.
template <class Row>
bool for_each_row(const char *file, const char *delimiters, GError **error, Row row) {
  char *contents = NULL;
  gsize length = 0;
  if (!g_file_get_contents(file, &contents, &length, error)) return false;
  // The length is passed on so that the string takes the file's full contents rather than stopping
  // at a zero byte.
  std::string text(contents, length);
  g_free(contents);
  // Block comments are blanked over the whole text before it is cut into lines, since one may span
  // several. Their line feeds stay, which keeps line_no true to the file.
  blank_block_comments(text);

  // labelled is settled by the first line with content and holds for the whole file; first marks
  // the next data row as the first of its record.
  bool labelled = false, started = false, first = true;
  long line_no = 0;
  size_t at = 0;
  // The last line may lack a line feed: nl then becomes the text's size, at moves one past it, and
  // the loop ends.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    // Only line feeds are counted, so pieces separated by a lone carriage return are reported
    // under the same number.
    ++line_no;
    // A carriage return ends a line too ("\r\n" is one line end).
    std::string whole = without_line_comment(text.substr(at, nl - at));
    at = nl + 1;
    // The line comment was cut from the whole line before this split, so a "#" also drops the
    // pieces behind a later carriage return. utl_dlm_prepare keeps the same order by converting
    // carriage returns last.
    for (const std::string &piece : split_at_cr(whole)) {
      std::string line = trimmed(piece);
      if (line.empty()) continue;
      // In a file that starts with data, a later line opening with "[" is not a label; it goes to
      // the callback as fields.
      if (!started) labelled = line[0] == '[';
      started = true;
      if (labelled && line[0] == '[') {
        // A label; the rest of its line after "]" is the record's first row.
        const size_t close = line.find(']');
        line = close == std::string::npos ? "" : trimmed(line.substr(close + 1));
        // Set even when the label's line holds no data, so that the next row found, on whatever
        // line, opens the record.
        first = true;
        if (line.empty()) continue;
      }
      std::vector<std::string> fields;
      size_t from = 0;
      // The index runs one past the end so that the last field is closed as well. "1,,2" gives
      // three fields with an empty one in the middle, and "1," gives "1" and an empty field.
      for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && !strchr(delimiters, line[i])) continue;
        fields.push_back(trimmed(line.substr(from, i - from)));
        from = i + 1;
      }
      if (!row(line_no, fields, first)) return false;
      first = false;
    }
  }
  return true;
}

}  // namespace

gboolean utl_dlm_check_numbers(const char *file, const char *delimiters, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(file, FALSE);
  if (!delimiters) delimiters = default_read_delimiters;
  // The placeholder is never compared with a real row, because the first row of each record stores
  // its own count before the comparison below.
  long first_count = -1;  // fields of the record's first row
  return for_each_row(file, delimiters, error,
                      [&](long line_no, const std::vector<std::string> &fields, bool first) {
                        for (const std::string &f : fields) {
                          if (utl_str_is_number(f.c_str(), NULL)) continue;
                          g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                                      "%s:%ld: Not a number: '%s'", file, line_no, f.c_str());
                          return false;
                        }
                        // Records may differ in width from each other. A first row of 2 fields
                        // sets the count to 2, and a later row of 3 in that record is refused.
                        if (first) first_count = (long)fields.size();
                        if ((long)fields.size() == first_count) return true;
                        g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                                    "%s:%ld: %ld values where the first row has %ld", file,
                                    line_no, (long)fields.size(), first_count);
                        return false;
                      });
}

gboolean utl_dlm_check_range(const char *file, const char *delimiters, gint column,
                             double low, double high, const char *what, const char *unit,
                             GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(file && what && unit, FALSE);
  if (!delimiters) delimiters = default_read_delimiters;
  return for_each_row(
      file, delimiters, error, [&](long line_no, const std::vector<std::string> &fields, bool) {
        for (size_t c = 0; c < fields.size(); ++c) {
          // A row too short to hold the chosen column matches no index here and passes; the width
          // of rows is not tested by this check.
          if (column >= 0 && c != (size_t)column) continue;
          double x = 0;
          // With low 0 and high 10, the values 0 and 10 pass and 10.5 is reported.
          if (!utl_str_is_number(fields[c].c_str(), &x) || (x >= low && x <= high)) continue;
          g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                      "%s:%ld: %s %s %s is out of range: it must lie within %g %s and %g %s",
                      file, line_no, what, fields[c].c_str(), unit, low, unit, high, unit);
          return false;
        }
        return true;
      });
}

// ---- Reading ----

double **utl_dlm_read_points(const char *file, const char *delimiters, const char *what,
                             const char *const *names, gint *n_points, GError **error) {
  if (n_points) *n_points = 0;
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(file && what && names && names[0], NULL);
  if (!delimiters) delimiters = default_read_delimiters;
  std::string list = names[0];
  size_t n_values = 1;
  for (; names[n_values]; ++n_values) list = list + ", " + names[n_values];

  // Values are gathered by name, one growing vector each, since the number of points is unknown
  // until the walk ends.
  std::vector<std::vector<double>> values(n_values);
  // for_each_row returns false both for an error and for a deliberate stop; this flag tells the
  // two apart.
  bool next_record = false;
  const bool walked = for_each_row(
      file, delimiters, error,
      [&](long line_no, const std::vector<std::string> &fields, bool first) {
        // The number of points stored before this row, and so also the index that the row's own
        // values will take.
        const size_t n = values[0].size();
        // The walk stops only once points are held, so a label without rows is passed over and the
        // next record that has rows is read.
        if (first && n > 0) {
          next_record = true;
          return false;
        }
        if (fields.size() != n_values) {
          g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                      "%s:%ld: %ld values where a %s has %ld (%s)", file, line_no,
                      (long)fields.size(), what, (long)n_values, list.c_str());
          return false;
        }
        for (size_t k = 0; k < n_values; ++k) {
          double x = 0;
          if (!utl_str_is_number(fields[k].c_str(), &x)) {
            g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                        "%s:%ld: Not a number: '%s'", file, line_no, fields[k].c_str());
            return false;
          }
          values[k].push_back(x);
        }
        // The test runs after the row is stored, and from the second point on. Equal values fail
        // too: 0 followed by 0 is refused.
        if (n > 0 && !(values[0][n] > values[0][n - 1])) {
          g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                      "%s:%ld: %s %s does not follow %g: %ss must increase", file, line_no,
                      names[0], fields[0].c_str(), values[0][n - 1], names[0]);
          return false;
        }
        return true;
      });
  // The error was already set by the file read or by the callback, so nothing is added here.
  if (!walked && !next_record) return NULL;
  const size_t n = values[0].size();
  if (n == 0) {
    g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                "%s: no %s in the file (one a line: %s)", file, what, list.c_str());
    return NULL;
  }
  double **table = new_table((gint)n_values, (gint)n);
  // The lines "0, -10" and "1000, -25" become the rows {0, 1000} and {-10, -25}, with *n_points
  // set to 2.
  for (size_t k = 0; k < n_values; ++k) std::copy(values[k].begin(), values[k].end(), table[k]);
  if (n_points) *n_points = (gint)n;
  return table;
}

double **utl_dlm_read(const char *file, const char *delimiters, gint *n_rows, gint *n_cols,
                      GError **error) {
  return read_first(file, delimiters, n_rows, n_cols, false, error);
}

double **utl_dlm_read_swap(const char *file, const char *delimiters, gint *n_rows, gint *n_cols,
                           GError **error) {
  return read_first(file, delimiters, n_rows, n_cols, true, error);
}

double ***utl_dlm_read_full(const char *file, const char *delimiters, gint **n_rows, gint **n_cols,
                            char ***labels, gint n_records, GError **error) {
  return read_full(file, delimiters, n_rows, n_cols, labels, n_records, false, error);
}

double ***utl_dlm_read_full_swap(const char *file, const char *delimiters, gint **n_rows,
                                 gint **n_cols, char ***labels, gint n_records, GError **error) {
  return read_full(file, delimiters, n_rows, n_cols, labels, n_records, true, error);
}

// ---- Building blocks ----

char *utl_dlm_prepare(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  char *text = NULL;
  if (!g_file_get_contents(file, &text, NULL, error)) return NULL;

  // Block comments go first, so that a "#" or "//" inside one cannot cut
  // its closing marker away; line ends are unified only afterwards.
  utl_str_remove_c_style_comments(text);
  // Line comments must go while the line feeds that end them are still in the text, hence before
  // the blank lines they leave behind are removed.
  utl_str_remove_to_eol_comments(text, "#");
  utl_str_remove_to_eol_comments(text, "//");
  utl_str_replace(text, '\r', '\n');
  // The cleaned text is the same block that was read, shortened in place, so the caller frees one
  // pointer.
  return utl_dlm_remove_empty_lines(text);
}

char *utl_dlm_remove_empty_lines(char *text) {
  if (!text) return NULL;
  // At the start of the text and after every kept line feed, a run of white
  // space that holds a line feed is removed through its last line feed.  The
  // runs that start after the line feeds inside a removed run lie within it,
  // so one pass over the text finds the union of every removal.
  char *out = text;
  // p reads and out writes in the same buffer. Since out never gets ahead of p, no character is
  // overwritten before it has been read.
  const char *p = text;
  bool line_start = true;
  while (*p) {
    if (line_start) {
      const char *last_lf = NULL;
      for (const char *q = p; *q && is_space(*q); ++q)
        if (*q == '\n') last_lf = q;
      // Jumping only past the last line feed keeps the indent of the line that follows: "\n  \n
      // 1\n\n2\n" becomes " 1\n2".
      if (last_lf) p = last_lf + 1;
      line_start = false;
      // The jump may have reached the end of the text, so the loop condition has to be tested
      // again before a character is copied.
      continue;
    }
    line_start = *p == '\n';
    *out++ = *p++;
  }
  if (out > text && out[-1] == '\n') --out;
  *out = '\0';
  return text;
}

char **utl_dlm_split_records(const char *text, const char *start_str, const char *end_str,
                             char ***labels) {
  if (labels) *labels = NULL;
  // Both markers are checked before returning, so that two missing ones are both reported.
  const bool have_start = utl_check_requirement(start_str);
  const bool have_end = utl_check_requirement(end_str);
  if (!have_start || !have_end || !text) return NULL;

  const char *p = skip_space(text);
  const size_t start_len = strlen(start_str), end_len = strlen(end_str);
  // Every text begins with an empty string, so an empty start marker is sent down the unlabelled
  // path instead of matching everywhere.
  if (start_len == 0 || !g_str_has_prefix(p, start_str)) {
    char **bodies = g_new0(char *, 2);
    bodies[0] = dup_trimmed(p, p + strlen(p));
    return bodies;
  }

  // Each pass of the loop adds one label and one body, which keeps labels[i] matched to bodies[i].
  // "[ a ] 1,2\n[b] 3" gives the labels "a" and "b" and the bodies "1,2" and "3".
  GPtrArray *bodies = g_ptr_array_new();
  GPtrArray *labs = g_ptr_array_new();
  // A text that is the start marker and nothing more yields an empty vector, not a record with an
  // empty label.
  if (strlen(p) > start_len) {
    while (*p) {
      const char *label = p + start_len;
      const char *close = strstr(label, end_str);
      if (!close) {
        // A label left open takes the rest of the text and has no body.
        g_ptr_array_add(labs, dup_trimmed(label, label + strlen(label)));
        g_ptr_array_add(bodies, g_strdup(""));
        break;
      }
      g_ptr_array_add(labs, dup_trimmed(label, close));
      const char *body = skip_space(close + end_len);
      // The search begins at the body and not inside the label, so a start marker within a label
      // does not open a record.
      const char *next = strstr(body, start_str);
      const char *body_end = next ? next : body + strlen(body);
      g_ptr_array_add(bodies, dup_trimmed(body, body_end));
      if (!next) break;
      p = next;
    }
  }
  g_ptr_array_add(bodies, NULL);
  if (labs->len > 0 && labels) {
    g_ptr_array_add(labs, NULL);
    *labels = reinterpret_cast<char **>(g_ptr_array_free(labs, FALSE));
  } else {
    // The strings were copied for this array, so when nobody takes them they must be freed along
    // with it.
    g_ptr_array_set_free_func(labs, g_free);
    g_ptr_array_free(labs, TRUE);
  }
  // Only the array wrapper is released; the pointer block, ended by the NULL added above, goes to
  // the caller.
  return reinterpret_cast<char **>(g_ptr_array_free(bodies, FALSE));
}

double **utl_dlm_read_data(const char *text, const char *delimiters, gint *n_rows, gint *n_cols,
                           GError **error) {
  if (n_rows) *n_rows = 0;
  if (n_cols) *n_cols = 0;
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!text) return NULL;
  if (!delimiters) delimiters = default_read_delimiters;

  // The counts come from the same line feeds and delimiters that the loop below stops at, so rows
  // and columns stay within the table. "1;2\n3" gives 2 rows and 2 columns, and its second line
  // fills only t[1][0]. An empty text still counts as one row and one column, so it gives a single
  // 0.
  const gint rows = utl_dlm_find_n_rows(text, '\n');
  const gint cols = utl_dlm_find_n_cols(text, delimiters);
  double **t = new_table(rows, cols);

  std::string field;
  const char *p = text;
  for (gint r = 0; r < rows; ++r) {
    gint c = 0;
    for (;;) {
      const char *end = p;
      while (*end && *end != '\n' && !(*delimiters && strchr(delimiters, *end))) ++end;
      // A field is converted on its own, so that a number never runs on
      // into the next field whatever the delimiters are.
      field.assign(p, (size_t)(end - p));
      if (c < cols) t[r][c] = g_ascii_strtod(field.c_str(), NULL);
      ++c;
      p = end;
      if (*p == '\0' || *p == '\n') break;
      ++p;  // the delimiter
    }
    // Steps over the line feed to the next row; on the last row p rests on the end of the text.
    if (*p == '\n') ++p;
  }
  if (n_rows) *n_rows = rows;
  if (n_cols) *n_cols = cols;
  return t;
}

gint utl_dlm_find_n_rows(const char *text, char c) {
  if (!text) return 0;
  gint n = 1;
  for (const char *p = text; *p; ++p)
    if (*p == c) ++n;
  return n;
}

gint utl_dlm_find_n_cols(const char *text, const char *delimiters) {
  // This also covers the empty set, for which a whole line is one field.
  if (!text || !*text || !delimiters || !*delimiters) return 1;
  gint most = 0, here = 0;
  for (const char *p = text; *p; ++p) {
    // The line feed is tested first, so it ends a line even when the delimiter set contains it.
    if (*p == '\n') {
      here = 0;
    } else if (strchr(delimiters, *p) && ++here > most) {
      most = here;
    }
  }
  // The widest line has one more field than delimiters: "1,2,3\n4" has at most 2 on a line and so
  // 3 columns.
  return most + 1;
}

// ---- Writing ----

gint utl_dlm_print(const char *file, const char *delimiter, double **data, gint n_rows,
                   gint n_cols, GError **error) {
  return utl_dlm_print_full(file, delimiter, data, n_rows, n_cols, FALSE, error);
}

gint utl_dlm_print_swap(const char *file, const char *delimiter, double **data, gint n_rows,
                        gint n_cols, GError **error) {
  return utl_dlm_print_full(file, delimiter, data, n_rows, n_cols, TRUE, error);
}

gint utl_dlm_print_full(const char *file, const char *delimiter, double **data, gint n_rows,
                        gint n_cols, gboolean swap, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  if (!utl_check_requirement(data)) return 0;
  if (!delimiter) delimiter = default_write_delimiter;

  FILE *fp = open_output(file, "w", error);
  if (!fp) return 0;

  gint n = 0;
  const bool rows_ok = utl_check_requirement(n_rows > 0);
  const bool cols_ok = utl_check_requirement(n_cols > 0);
  if (rows_ok && cols_ok) {
    // Swapping exchanges the two loop limits and the order of the indices; the data itself is
    // neither copied nor changed.
    const gint lines = swap ? n_cols : n_rows;
    const gint values = swap ? n_rows : n_cols;
    for (gint l = 0; l < lines; ++l) {
      for (gint k = 0; k < values; ++k) {
        n += fprintf(fp, "%f", swap ? data[k][l] : data[l][k]);
        // Delimiters and line ends count towards the result. One row holding 1 and 2 with the
        // default delimiter prints "1.000000 2.000000" and a line feed, which is 18 characters.
        n += k < values - 1 ? fprintf(fp, "%s", delimiter) : fprintf(fp, "\n");
      }
    }
  }
  if (!close_output(fp, file, error)) return 0;
  return n;
}

gint utl_dlm_print_dbl_grid(const char *file, const char *delimiter, const Utl_dbl_grid *g,
                            GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  if (!utl_check_requirement(g)) return 0;
  // Row pointers from the first row, whatever the grid's lower bounds.
  const gint n_x = utl_grid_n_x(g), n_y = utl_grid_n_y(g);
  // At least one slot is kept so that rows.data() is not NULL for a grid without rows;
  // utl_dlm_print_full then judges it by its counts.
  std::vector<double *> rows((size_t)std::max(n_x, 1), NULL);
  double *block = utl_dbl_grid_data_start(g);
  if (block)
    for (gint i = 0; i < n_x; ++i) rows[(size_t)i] = block + (gint64)i * n_y;
  return utl_dlm_print_full(file, delimiter, rows.data(), n_x, n_y, FALSE, error);
}

gboolean utl_bov_print(const char *prefix, const double *data, const char *variable,
                       const gint32 *size, const double *brick, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  char *bov_file = prefix ? g_strdup_printf("%s.bov", prefix) : NULL;
  char *dat_file = prefix ? g_strdup_printf("%s.dat", prefix) : NULL;
  bool ok = utl_check_requirement(bov_file);
  // The call stands to the left of && here and below, so each check runs and reports even after an
  // earlier one has failed.
  ok = utl_check_requirement(dat_file) && ok;
  ok = utl_check_requirement(data) && ok;
  ok = utl_check_requirement(size) && ok;
  ok = utl_check_requirement(brick) && ok;
  // The cast comes first in the product, so the multiplication is done in 64 bits and does not
  // overflow at the 32-bit limit.
  const gint64 n = size ? (gint64)size[0] * size[1] * size[2] : 0;
  // Here ok is on the left instead, because size may be read only once it is known not to be NULL.
  ok = ok && utl_check_requirement_text(size[0] >= 0 && size[1] >= 0 && size[2] >= 0,
                                        "size[0] >= 0 && size[1] >= 0 && size[2] >= 0");

  FILE *fp = ok ? utl_fopen_error(bov_file, "w", error) : NULL;
  if (fp) {
    // Viewers read the data in the byte order the header names, which is the
    // order the block is written in: the host's.
    const char *endian = G_BYTE_ORDER == G_LITTLE_ENDIAN ? "LITTLE" : "BIG";
    fprintf(fp, "TIME: %f\n", 0.);
    fprintf(fp, "DATA_FILE: %s\n", dat_file);
    // Sizes are written last index first, and BRICK_SIZE below uses the same order, so each count
    // keeps its own extent. A size of {2, 3, 4} is written as "4 3 2" and goes with 24 doubles in
    // the data file.
    fprintf(fp, "DATA_SIZE: %d %d %d\n", size[2], size[1], size[0]);
    fprintf(fp, "DATA_FORMAT: %s\n", "DOUBLE");
    fprintf(fp, "VARIABLE: %s\n", variable ? variable : "");
    fprintf(fp, "DATA_ENDIAN: %s\n", endian);
    fprintf(fp, "CENTERING: %s\n", "zonal");
    fprintf(fp, "BRICK_ORIGIN: 0. 0. 0.\n");
    fprintf(fp, "BRICK_SIZE: %f %f %f\n", brick[2], brick[1], brick[0]);
    ok = close_output(fp, bov_file, error);
    // The data file is opened only after the header has been written and closed without error. The
    // "wb" mode keeps the bytes from being translated on platforms that treat text files
    // differently.
    FILE *dp = ok ? utl_fopen_error(dat_file, "wb", error) : NULL;
    if (dp) {
      fwrite(data, sizeof(double), (size_t)n, dp);
      // A short write sets the stream's error flag, which close_output turns into the result.
      ok = close_output(dp, dat_file, error);
    } else {
      ok = false;
    }
  } else {
    ok = false;
  }
  g_free(bov_file);
  g_free(dat_file);
  return ok;
}

gint utl_curve2d_print(const char *file, const double *x, const double *y, const char *header,
                       gint n, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  // The arrays are needed only when there are points; with n of 0 or less they may be NULL and the
  // file holds just its header line.
  if (n > 0) {
    const bool have_x = utl_check_requirement(x);
    const bool have_y = utl_check_requirement(y);
    if (!have_x || !have_y) return 0;
  }
  FILE *fp = open_output(file, "w", error);
  if (!fp) return 0;
  gint count = fprintf(fp, "# %s\n", header ? header : "");
  for (gint i = 0; i < n; ++i) count += fprintf(fp, "%f, %f\n", x[i], y[i]);
  // On a failed write the characters counted so far are discarded and 0 is returned, as in
  // utl_dlm_print_full.
  if (!close_output(fp, file, error)) return 0;
  return count;
}
