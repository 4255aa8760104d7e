#include "utl_data_record.h"

#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "utl_error.h"
#include "utl_num.h"
#include "utl_num_special.h"
#include "utl_scanner.h"
#include "utl_str.h"

namespace {

constexpr const char *default_delimiter = ",";
constexpr const char *record_marker = "---";

bool row_in_range(const Utl_data_record *r, gint row) {
  return r && r->g && row >= 0 && row < utl_grid_n_x(r->g);
}

// The values of one data row: the row split at every whole delimiter, one
// empty field after the last delimiter dropped, each field read as a double.
std::vector<double> split_row(const char *row, const char *delimiter) {
  char **fields = g_strsplit(row, delimiter, -1);
  guint n = g_strv_length(fields);
  if (n > 1 && fields[n - 1][0] == '\0') --n;
  std::vector<double> values(n);
  for (guint i = 0; i < n; ++i) values[i] = g_ascii_strtod(fields[i], NULL);
  g_strfreev(fields);
  return values;
}

// The fields of one data row as split_row cuts them.
std::vector<std::string> row_fields(const char *row, const char *delimiter) {
  char **fields = g_strsplit(row, delimiter, -1);
  guint n = g_strv_length(fields);
  if (n > 1 && fields[n - 1][0] == '\0') --n;
  std::vector<std::string> v(fields, fields + n);
  g_strfreev(fields);
  return v;
}

// For the strict reader: every field a whole finite number, and as many as
// the first row holds (n_cols, or any count for the first row).
bool check_row(GScanner *scanner, const char *row, const char *delimiter, gint64 n_cols,
               GError **error) {
  const std::vector<std::string> fields = row_fields(row, delimiter);
  const char *name = scanner->input_name ? scanner->input_name : "unknown";
  const guint line = utl_scanner_row_line(scanner);
  for (const std::string &f : fields) {
    if (utl_str_is_number(f.c_str(), NULL)) continue;
    g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING, "%s:%u: Not a number: '%s'", name,
                line, f.c_str());
    return false;
  }
  if (n_cols >= 0 && (gint64)fields.size() != n_cols) {
    g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                "%s:%u: %d values where the first row has %d", name, line, (int)fields.size(),
                (int)n_cols);
    return false;
  }
  return true;
}

// A new grid of n_x rows of n_y values taken from values (row after row).
Utl_dbl_grid *grid_of(gint64 n_x, gint64 n_y, const std::vector<double> &values) {
  Utl_dbl_grid *g = utl_grid_malloc(n_x, n_y, sizeof(double));
  if (!values.empty())
    std::copy(values.begin(), values.end(), utl_dbl_grid_data_start(g));
  return g;
}

}  // namespace

Utl_data_record::Utl_data_record()
    : t(utl_symbol_table_new()), g(utl_grid_malloc(0, 0, sizeof(double))) {}

Utl_data_record::~Utl_data_record() {
  utl_symbol_table_destroy(t);
  utl_grid_destroy(g, TRUE);
}

Utl_data_file::Utl_data_file()
    : delimiter(default_delimiter), flag(0), transpose(1), header(1), records(NULL) {}

Utl_data_file::~Utl_data_file() {
  for (Utl_data_record **r = records; r && *r; ++r) utl_data_record_destroy(*r);
  g_free(records);
}

// ---- Data records ----

Utl_data_record *utl_data_record_new(void) { return new Utl_data_record; }

Utl_data_record *utl_data_record_destroy(Utl_data_record *record) {
  delete record;
  return NULL;
}

gint utl_data_record_size(const Utl_data_record *record, gint dim) {
  if (!record || !record->g) return 0;
  if (dim == 0) return utl_grid_n_x(record->g);
  if (dim == 1) return utl_grid_n_y(record->g);
  return 0;
}

Utl_symbol_table *utl_data_record_table(Utl_data_record *record) {
  return record ? record->t : NULL;
}

double *utl_data_record_row(Utl_data_record *record, gint row) {
  if (!row_in_range(record, row)) return NULL;
  return static_cast<double *>(utl_grid_row(record->g, row));
}

double *utl_data_record_dup_row(const Utl_data_record *record, gint row) {
  if (!row_in_range(record, row)) return NULL;
  const gint n = utl_grid_n_y(record->g);
  return static_cast<double *>(g_memdup2(utl_grid_row(record->g, row), (gsize)n * sizeof(double)));
}

void utl_data_record_set_row(Utl_data_record *record, gint row, const double *values) {
  if (!values || !row_in_range(record, row)) return;
  const gint n = utl_grid_n_y(record->g);
  std::copy(values, values + n, static_cast<double *>(utl_grid_row(record->g, row)));
}

void utl_data_record_add_row(Utl_data_record *record, const double *values) {
  if (record) utl_grid_add_row(record->g, values);
}

void utl_data_record_add_column(Utl_data_record *record, const double *values) {
  if (record) utl_grid_add_column(record->g, values);
}

void utl_data_record_add_label(Utl_data_record *record, const char *label, const char *value) {
  if (record) utl_symbol_table_insert(record->t, label, value);
}

void utl_data_record_interpolate_rows(Utl_data_record *p, gint row, const double *y,
                                      gint new_len) {
  bool ok = utl_check_requirement(p);
  ok = utl_check_requirement(row >= 0) && ok;
  if (p) ok = utl_check_requirement(row < utl_grid_n_x(p->g)) && ok;
  ok = utl_check_requirement(y) && ok;
  ok = utl_check_requirement(new_len > 0) && ok;
  if (!ok) return;

  const gint n_x = utl_grid_n_x(p->g), n_y = utl_grid_n_y(p->g);
  Utl_dbl_grid *g = utl_grid_malloc(n_x, new_len, sizeof(double));
  const double *x = static_cast<const double *>(utl_grid_row(p->g, row));
  for (gint i = 0; i < n_x; ++i) {
    double *dest = static_cast<double *>(utl_grid_row(g, i));
    if (i == row)
      std::copy(y, y + new_len, dest);
    else
      interpolate(x, static_cast<const double *>(utl_grid_row(p->g, i)), n_y, y, dest, new_len);
  }
  // The row coordinates stay; the columns now stand at the new abscissae.
  if (n_x > 0) std::copy(utl_grid_x_start(p->g), utl_grid_x_start(p->g) + n_x, utl_grid_x_start(g));
  std::copy(y, y + new_len, utl_grid_y_start(g));
  utl_grid_destroy(p->g, TRUE);
  p->g = g;
}

void utl_data_record_print(Utl_data_record *record, const char *name, const char *delimiter,
                           gboolean row_flag, gboolean header_flag, FILE *stream) {
  if (!record || !stream) return;
  if (!delimiter) delimiter = default_delimiter;
  if (header_flag) {
    fprintf(stream, "--- %s ---\n", name ? name : "");
    utl_symbol_table_print_aligned(record->t, stream);
    fprintf(stream, "--- data ---\n");
  }
  // The delimiter goes into a printf format: its own "%" must stay a "%".
  std::string format = "%f";
  for (const char *c = delimiter; *c; ++c) format += *c == '%' ? "%%" : std::string(1, *c);
  format += " ";
  if (row_flag) {
    utl_dbl_grid_fprintf(stream, format.c_str(), record->g);
  } else {
    utl_grid_transpose(record->g);
    utl_dbl_grid_fprintf(stream, format.c_str(), record->g);
    utl_grid_transpose(record->g);
  }
}

namespace {

// The next record; with strict given, a row that is not all numbers, or not
// as long as the first, or that holds a token that cannot stand in a row,
// is that error and no record is returned.
Utl_data_record *scan_record(GScanner *scanner, const char *delimiter, gint transpose_flag,
                             gboolean header_flag, GError **strict) {
  if (!utl_check_requirement(scanner)) return NULL;
  if (!delimiter || !*delimiter) delimiter = default_delimiter;

  // "---" must be a symbol for a name between two of them to open a record.
  if (!g_scanner_scope_lookup_symbol(scanner, 0, record_marker))
    g_scanner_scope_add_symbol(scanner, 0, record_marker, (gpointer)record_marker);

  Utl_data_record *record = utl_data_record_new();
  if (header_flag) {
    char *name = utl_scan_next_record(scanner, record->t);
    if (!name) return utl_data_record_destroy(record);
    g_free(name);
  }

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Find the next record");
  char *name = utl_seek_record_start(scanner);
  if (!name) return utl_data_record_destroy(record);
  g_free(name);

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Read the input file line by line");
  // Rows are gathered first and the grid is made once, whatever the number
  // of rows.
  std::vector<double> values;
  gint64 n_rows = 0, n_cols = 0;
  for (char *row; (row = utl_scan_ascii_data_line(scanner)) != NULL;) {
    // The empty text: the input ended right after the last row.
    if (*row == '\0') {
      g_free(row);
      break;
    }
    if (strict && !check_row(scanner, row, delimiter, n_rows == 0 ? -1 : n_cols, strict)) {
      g_free(row);
      return utl_data_record_destroy(record);
    }
    std::vector<double> v = split_row(row, delimiter);
    g_free(row);
    if (n_rows == 0) n_cols = (gint64)v.size();
    v.resize((size_t)n_cols, utl_nan());
    values.insert(values.end(), v.begin(), v.end());
    ++n_rows;
  }
  // A row that ended neither at a record start nor at the end of the input
  // held a token that cannot stand in a row: the record's data end there.
  if (!g_scanner_eof(scanner) && !utl_scanner_eor(scanner)) {
    const char *input = scanner->input_name ? scanner->input_name : "unknown";
    if (strict) {
      g_set_error(strict, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                  "%s:%d: Not a number: a token that cannot stand in a row", input,
                  (int)scanner->line);
      return utl_data_record_destroy(record);
    }
    g_log(NULL, G_LOG_LEVEL_WARNING, "Trouble reading data at line %d (%s)", (int)scanner->line,
          input);
  }
  utl_grid_destroy(record->g, TRUE);
  record->g = grid_of(n_rows, n_cols, values);

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Switch rows and columns if necessary");
  if (transpose_flag == 1) utl_grid_transpose(record->g);
  return record;
}

// Every record of the file; strict as scan_record.
Utl_data_record **scan_file(const char *file, const char *delimiter, gint transpose_flag,
                            gboolean header_flag, bool strict, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  GScanner *scanner = utl_open_scanner(file, error);
  if (!scanner) return NULL;
  GPtrArray *records = g_ptr_array_new();
  GError *e = NULL;
  for (Utl_data_record *r;
       (r = scan_record(scanner, delimiter, transpose_flag, header_flag, strict ? &e : NULL)) !=
       NULL;)
    g_ptr_array_add(records, r);
  // A syntax error that did not end the program.
  if (const char *syntax = utl_scanner_syntax_error(scanner))
    if (!e) g_set_error_literal(&e, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING, syntax);
  utl_close_scanner(scanner);
  if (e) {
    g_propagate_error(error, e);
    g_ptr_array_add(records, NULL);
    for (gpointer *r = records->pdata; *r; ++r)
      utl_data_record_destroy(static_cast<Utl_data_record *>(*r));
    g_ptr_array_free(records, TRUE);
    return NULL;
  }
  if (records->len == 0) {
    g_ptr_array_free(records, TRUE);
    return NULL;
  }
  g_ptr_array_add(records, NULL);
  return reinterpret_cast<Utl_data_record **>(g_ptr_array_free(records, FALSE));
}

}  // namespace

Utl_data_record *utl_data_record_scan(GScanner *scanner, const char *delimiter,
                                      gint transpose_flag, gboolean header_flag) {
  return scan_record(scanner, delimiter, transpose_flag, header_flag, NULL);
}

Utl_data_record **utl_data_record_scan_file(const char *file, const char *delimiter,
                                            gint transpose_flag, gboolean header_flag,
                                            GError **error) {
  return scan_file(file, delimiter, transpose_flag, header_flag, false, error);
}

Utl_data_record **utl_data_record_scan_file_checked(const char *file, const char *delimiter,
                                                    gint transpose_flag, gboolean header_flag,
                                                    GError **error) {
  return scan_file(file, delimiter, transpose_flag, header_flag, true, error);
}

// ---- Data files ----

Utl_data_file *utl_open_data_file(const char *file, const Utl_data_file_attr *attributes,
                                  GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const char *delimiter =
      attributes && attributes->delimiter ? attributes->delimiter : default_delimiter;
  const gint32 header = attributes ? attributes->header_flag : 1;
  GError *read_error = NULL;
  Utl_data_record **records = utl_data_record_scan_file(file, delimiter, 1, header, &read_error);
  if (read_error) {
    g_propagate_error(error, read_error);
    return NULL;
  }
  Utl_data_file *f = new Utl_data_file;
  f->name = file ? file : "";
  f->delimiter = delimiter;
  f->flag = attributes ? attributes->flag : 0;
  f->transpose = 1;
  f->header = header;
  f->records = records;
  return f;
}

void utl_close_data_file(Utl_data_file *data_file) { delete data_file; }

gint utl_get_data_file_size(const Utl_data_file *data_file) {
  if (!utl_check_requirement(data_file)) return 0;
  gint n = 0;
  for (Utl_data_record **r = data_file->records; r && *r; ++r) ++n;
  return n;
}
