/*
 * Turns bathymetry, sea-level and sea-floor files, text or binary, into checked tables, grids and
 * time sequences of grids. Text readers check the fields first, then parse, then test shape and
 * order, and only then interpolate a profile to the wanted positions. Binary readers work out the
 * number of rows or records from the file size and compare it with the header before they allocate
 * anything. Failures come back through GError, and finished results pass to the caller, who must
 * free them. The module keeps no state between calls, but some functions change the position
 * arrays they are given.
 */
#include "bsn_bathy.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bsn_cube.h"
#include "utl_data_record.h"
#include "utl_dlm_file.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_io.h"
#include "utl_mem.h"
#include "utl_str.h"
#include "utl_num_special.h"
#include "utl_symbol_table.h"

namespace {

// ---- The texts of the errors, each in one place ----
constexpr const char *no_file_name = "No file name given";

constexpr const char *bathy_not_two_columns = "%s: Bathymetry file does not contain 2 columns (found %d)\n";
constexpr const char *bathy_single_point = "%s: Bathymetry file contains only one data point\n";
constexpr const char *position_not_monotonic = "%s: The position data must be monotonically increasing.\n";
constexpr const char *position_range = "%s: Insufficient range in position data.\n";
constexpr const char *no_column_in_range =
    "%s: Insufficient range in position data: %g m to %g m holds no column at a y resolution of "
    "%g m.\n";
// The column count is printed as a double because it is reported before any conversion to an
// integer, which it might not fit. The last %s gives the reason for the limit.
constexpr const char *too_many_columns =
    "%s: %.15g columns from %g m to %g m at a y resolution of %g m: more than %" G_GINT64_FORMAT
    " columns (%s)\n";
constexpr const char *most_of_a_cube = "the most a cube may have";
constexpr const char *bad_spacing = "%s: The grid spacing must be positive (found %g)\n";
constexpr const char *grid_too_few_rows = "%s: varrow-3d bathymetry needs more than 1 row\n";
constexpr const char *grid_too_few_columns = "%s: varrow-3d bathymetry needs more than 2 columns\n";
// Chosen over the general message when the file has exactly two columns, which is the shape of a
// profile.
constexpr const char *grid_is_profile =
    "%s: varrow-3d bathymetry needs more than 2 columns (a profile is run in 2-D mode: -2)\n";
constexpr const char *binary_bathy_truncated =
    "Bathymetry file is truncated: found %" G_GINT64_FORMAT " values but expeced %" G_GINT64_FORMAT
    " values (%" G_GINT64_FORMAT "*%" G_GINT64_FORMAT ")";
constexpr const char *binary_bathy_bad_dimension = "%s: Bad grid dimension (n_y=%d)";
constexpr const char *binary_bathy_no_header = "%s: Bathymetry file is too short to hold its header";
constexpr const char *binary_out_of_range =
    "%s: elevation %g m of row %" G_GINT64_FORMAT ", column %" G_GINT64_FORMAT
    " is out of range: it must lie within %g m and %g m";

constexpr const char *sea_level_not_two_columns = "%s: Sea-level curve does not contain 2 columns (found %d)\n";
constexpr const char *sea_level_single_point = "%s: Sea-level curve contains only one data point\n";
constexpr const char *time_not_monotonic = "%s: The time data must be monotonically increasing.\n";
constexpr const char *time_range = "%s: Insufficient range in time data.\n";

// Record numbers in the text-file messages count from 1, while the t[%d] indices of the binary
// sequence message count from 0.
constexpr const char *no_time_label = "Time label not found for record %d in %s";
constexpr const char *bad_time_value = "Bad time value for record %d in %s: %s";
constexpr const char *sequence_not_monotonic = "%s: The grid sequence must be monotonically increasing.\n";
constexpr const char *record_not_two_columns = "%s: Record number %d does not contain 2 columns (found %d)\n";
constexpr const char *record_single_point = "%s: Record number %d contains only one data point\n";
constexpr const char *record_position_not_monotonic = "%s (record %d): Position data not monotonically increasing.\n";
constexpr const char *record_position_range =
    "%s (record %d): Insufficient range in position data: the record runs from %g m to %g m, "
    "the columns of the basin's bathymetry from %g m to %g m.\n";
constexpr const char *no_positions = "%s: No cube positions to interpolate the floor at\n";

constexpr const char *bad_dimension = "Bad grid dimension (n_x=%d, n_y=%d)";
constexpr const char *sequence_truncated = "Sequence file is truncated (%" G_GINT64_FORMAT " complete records found)";
constexpr const char *binary_not_monotonic = "Grid sequence not monotonically increasing (t[%d]=%g, t[%d]=%g)\n";

constexpr const char *floor_no_record = "%s: Floor file holds no data record\n";
constexpr const char *floor_not_two_columns = "%s: Floor file does not contain 2 columns (found %d)\n";
constexpr const char *floor_single_point = "%s: Floor file contains only one data point\n";

// The largest dimension a binary floor sequence's header may give in the
// host's byte order; anything outside 1 to this means big-endian.
constexpr gint32 max_host_dimension = 10000000;

// Within read_profile the number check, the range check and the parser must all split fields on
// the same set, or a field could be checked differently from how it is read.
constexpr const char *default_delimiters = ";,";

void free_table(double **t) { utl_free_void_2(reinterpret_cast<void **>(t)); }
void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }
void free_grid_sequence(Utl_sequence *s) { utl_destroy_sequence(s, TRUE); }
using Table = Utl_owned<double *, free_table>;
using File = Utl_owned_file;
using Grid = Utl_owned<Utl_dbl_grid, free_grid>;
using Grid_sequence = Utl_owned<Utl_sequence, free_grid_sequence>;

// Has the gpointer signature that the free_item hook of a sequence takes, which free_grid does
// not.
void destroy_grid(gpointer g) { utl_grid_destroy(static_cast<Utl_grid *>(g), TRUE); }

// A new empty sequence whose items are grids.
Utl_sequence *new_grid_sequence() {
  Utl_sequence *s = utl_create_sequence();
  // Without this hook the sequence would have no function for freeing the grids that are added to
  // it.
  s->free_item = destroy_grid;
  return s;
}

// Refuses only a NULL name. An empty name passes and is left to the code that opens the file.
bool have_file_name(const char *file, GError **error) {
  if (file) return true;
  g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_NOENT, no_file_name);
  return false;
}

// TRUE when every x[i] is above x[i-1] (a NaN never is).
bool is_increasing(const double *x, gint64 n) {
  // The loop starts at the second value, so zero or one value counts as increasing. Callers
  // therefore test the number of points separately.
  for (gint64 i = 1; i < n; ++i)
    if (!(x[i] > x[i - 1])) return false;
  return true;
}

// Reads n doubles into x in host order, or big-endian when big is set;
// TRUE when all of them were read.
bool read_doubles(double *x, gint64 n, bool big, FILE *fp) {
  if (n <= 0) return true;
  // The big-endian branch reads each double as a 64-bit word, so that its bytes can be reordered
  // without treating them as a number first.
  const guint64 got = big ? utl_fread_int64_from_be(x, sizeof(double), (guint64)n, fp)
                          : fread(x, sizeof(double), (size_t)n, fp);
  return got == (guint64)n;
}

// A (position or time, value) profile read from a file's first record,
// transposed so that row 0 holds the positions and row 1 the values.
struct Profile_texts {
  // The members are filled by position in the two static tables below, so their order matters. The
  // first text is formatted with the file name and a count, the next three with the file name
  // alone.
  const char *not_two_columns;
  const char *single_point;
  const char *not_monotonic;
  const char *range;
  const char *value;  // what the second column holds, in metres
};

// Outside input is never read as 0 where it is not a number: the file's
// fields are checked before the table is read.
// The strict readers' "not a number" (of the string layer's domain) as this
// module's error; any other error (the file's) is passed on as it is.
void pass_on_as_not_a_number(GError *e, GError **error) {
  // Takes over e in both branches: it is either propagated or freed, and the caller must not touch
  // it afterwards.
  if (e->domain != UTL_STR_ERROR) {
    g_propagate_error(error, e);
    return;
  }
  // The literal form is needed because the message may quote file content, and a percent sign in
  // it would otherwise be taken as a format.
  g_set_error_literal(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_A_NUMBER, e->message);
  g_error_free(e);
}

// Pass the same delimiters here as to the reader that follows, since this check stands for the
// fields which that reader will parse.
bool numbers_only(const char *file, const char *delimiters, GError **error) {
  GError *e = NULL;
  if (utl_dlm_check_numbers(file, delimiters, &e)) return true;
  pass_on_as_not_a_number(e, error);
  return false;
}

// Elevations and sea levels of a text file (one column, or every column
// when column is negative) within BSN_MAX_ELEVATION of the datum; the error
// names the file, the line and the value.
bool elevations_in_range(const char *file, const char *delimiters, gint column, const char *what,
                         GError **error) {
  GError *e = NULL;
  if (utl_dlm_check_range(file, delimiters, column, -BSN_MAX_ELEVATION, BSN_MAX_ELEVATION, what,
                          "m", &e))
    return true;
  if (e->domain != UTL_STR_ERROR) {
    g_propagate_error(error, e);
    return false;
  }
  // Only the string layer's own error becomes an out-of-range error. Failures from other domains,
  // such as a file that cannot be opened, were passed on unchanged above.
  g_set_error_literal(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_OUT_OF_RANGE, e->message);
  g_error_free(e);
  return false;
}

// Reads and checks a two-column profile that must start at or before 0.
// NULL with the error on failure; the column count in *n.
Table read_profile(const char *file, const Profile_texts &texts, gint *n, GError **error) {
  gint n_rows = 0, n_cols = 0;
  if (!numbers_only(file, default_delimiters, error)) return NULL;
  // Column 1 is the second one, counted from 0, so only the values are held to the elevation
  // limits and not the positions or times.
  if (!elevations_in_range(file, default_delimiters, 1, texts.value, error)) return NULL;
  GError *read_error = NULL;
  // The read is transposed: a file of five lines with two fields each gives n_rows = 2 and n_cols
  // = 5. The row count tested below is thus the number of columns in the file.
  Table t(utl_dlm_read_swap(file, default_delimiters, &n_rows, &n_cols, &read_error));
  if (read_error) {
    g_propagate_error(error, read_error);
    return NULL;
  }
  // Without a table the count is set to 0, so the failure is reported as "found 0" columns and the
  // tests that follow never touch the missing table.
  if (!t) n_rows = 0;
  if (n_rows != 2)
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_TWO_COLUMNS, texts.not_two_columns, file,
                n_rows);
  else if (n_cols < 2)
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_SINGLE_POINT, texts.single_point, file);
  else if (!is_increasing(t.get()[0], n_cols))
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_MONOTONIC, texts.not_monotonic, file);
  else if (t.get()[0][0] > 0)
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_INSUFFICIENT_RANGE, texts.range, file);
  else {
    *n = n_cols;
    // The only path that sets *n. On every other path the count of the caller keeps its earlier
    // value.
    return t;
  }
  return NULL;
}

// The time of a text floor-sequence record from its label, in *t; FALSE
// with the error when the label holds no time.
bool record_time(const char *label, gint record, const char *file, double *t, GError **error) {
  // The label is split into lines of key:value pairs. A record without a label takes the same
  // error path as one whose label lacks the time key.
  Utl_symbol_table *table = label ? utl_str_parse_key_value(label, ":", "\n") : NULL;
  const char *value = utl_symbol_table_lookup(table, "time");
  bool ok = false;
  if (!value) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_TIME_LABEL, no_time_label, record, file);
  } else {
    char *end = NULL;
    *t = g_ascii_strtod(value, &end);
    // The whole text must be a number: "12" passes and "12abc" fails because end stops at the "a".
    // The finite test is needed as well, since strtod accepts "inf" and "nan".
    ok = end != value && *end == '\0' && std::isfinite(*t);
    if (!ok)
      g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_TIME_LABEL, bad_time_value, record,
                  file, value);
  }
  // Destroyed only now because value came from the table and the error text above still uses it.
  utl_symbol_table_destroy(table);
  return ok;
}

}  // namespace

// ---- Bathymetry ----

Utl_dbl_grid *bsn_bathy_grid_scan_1d_ascii(const char *file, double dx, double dy,
                                           GError **error) {
  // Applies the general column limit. Callers with a tighter limit use the function below and
  // supply their own reason for the message.
  return bsn_bathy_grid_scan_1d_ascii_at_most(file, dx, dy, BSN_MAX_COLUMNS, most_of_a_cube,
                                              error);
}

Utl_dbl_grid *bsn_bathy_grid_scan_1d_ascii_at_most(const char *file, double dx, double dy,
                                                   gint64 max_columns, const char *why,
                                                   GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  // A limit outside 1 to BSN_MAX_COLUMNS is replaced rather than refused, and the reason is
  // replaced with it so that the message matches the limit in force.
  if (max_columns > BSN_MAX_COLUMNS || max_columns < 1) {
    max_columns = BSN_MAX_COLUMNS;
    why = most_of_a_cube;
  }
  (void)dx;
  if (!have_file_name(file, error)) return NULL;

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Scan the bathymetry file");
  static const Profile_texts texts = {bathy_not_two_columns, bathy_single_point,
                                      position_not_monotonic, position_range, "elevation"};
  gint n_points = 0;
  Table t = read_profile(file, texts, &n_points, error);
  if (!t) return NULL;
  const double *x = t.get()[0], *z = t.get()[1];

  // Must come before the division by dy. Written as a negation so that a NaN spacing is refused
  // along with zero and negative ones.
  if (!(dy > 0)) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_INSUFFICIENT_RANGE, bad_spacing, file, dy);
    return NULL;
  }
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Interpolate to a uniform grid");
  // The profile is sampled from its first position; a range that is an
  // exact multiple of dy does not sample the last position itself.
  const double columns = (x[n_points - 1] - x[0]) / dy;
  // Guarantees at least one column. A profile from 0 m to 50 m at a spacing of 100 m gives 0.5 and
  // is refused.
  if (!(columns >= 1)) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_INSUFFICIENT_RANGE, no_column_in_range,
                file, x[0], x[n_points - 1], dy);
    return NULL;
  }
  // The comparison is made in double, before the conversion below, because converting a value too
  // large for gint is undefined.
  if (columns > (double)max_columns) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TOO_MANY_COLUMNS, too_many_columns, file,
                std::floor(columns), x[0], x[n_points - 1], dy, max_columns,
                why ? why : most_of_a_cube);
    return NULL;
  }
  // The fraction is cut off: 0 m to 1050 m at 100 m gives 10.5, so 10 columns at 0, 100 and so on
  // up to 900 m. Every sampled position thus lies inside the profile and needs no extrapolation.
  const gint n = (gint)columns;
  Utl_dbl_grid *g = utl_grid_malloc(1, n, sizeof(double));
  utl_grid_set_y_lin(g, x[0], dy);
  interpolate(x, z, n_points, utl_grid_y_start(g), utl_dbl_grid_data_start(g), n);
  return g;
}

Utl_dbl_grid *bsn_bathy_grid_scan_2d_ascii(const char *file, double dx, double dy,
                                           GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!have_file_name(file, error)) return NULL;

  gint n_rows = 0, n_cols = 0;
  if (!numbers_only(file, ",;", error)) return NULL;
  // The column argument is -1 because here every field is an elevation; this format holds no
  // positions.
  if (!elevations_in_range(file, ",;", -1, "elevation", error)) return NULL;
  GError *read_error = NULL;
  Table t(utl_dlm_read(file, ",;", &n_rows, &n_cols, &read_error));
  if (read_error) {
    g_propagate_error(error, read_error);
    return NULL;
  }
  // A file that yields no table is reported as having too few rows, which also keeps the column
  // test from relying on a missing table.
  if (!t || n_rows < 2) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TOO_FEW_ROWS, grid_too_few_rows, file);
    return NULL;
  }
  if (n_cols < 3) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TOO_FEW_COLUMNS,
                n_cols == 2 ? grid_is_profile : grid_too_few_columns, file);
    return NULL;
  }
  // The grid takes over the table, hence the release: two owners would free the same memory twice.
  Utl_dbl_grid *g = utl_dbl_grid_new_set(n_rows, n_cols, t.release());
  // The file gives no coordinates, so rows and columns are numbered from 0 at the spacings dx and
  // dy.
  utl_grid_set_x_lin(g, 0, dx);
  utl_grid_set_y_lin(g, 0, dy);
  return g;
}

Utl_dbl_grid *bsn_bathy_grid_scan_2d_binary(const char *file, double dx, double dy,
                                            GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!have_file_name(file, error)) return NULL;
  File fp(utl_fopen_error(file, "rb", error));
  if (!fp) return NULL;

  gint32 n_y = 0;
  const gint64 size = utl_regular_file_bytes(fp.get());
  // The layout is one 32-bit n_y in host byte order, then the elevations as doubles. The number of
  // rows is not stored and is derived from the file size below.
  if (fread(&n_y, sizeof n_y, 1, fp.get()) != 1 || size < (gint64)sizeof n_y) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TRUNCATED, binary_bathy_no_header, file);
    return NULL;
  }
  if (n_y < 1) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_BAD_DIMENSION, binary_bathy_bad_dimension,
                file, n_y);
    return NULL;
  }
  // The rows the data reach into, at least one: every one of them must be
  // whole, and so must every value.
  const gint64 bytes = size - (gint64)sizeof n_y;
  const gint64 row_bytes = (gint64)n_y * (gint64)sizeof(double);
  // Rounds up, so that a partly filled row counts as a row and shows up as missing data. With n_y
  // = 4 a row takes 32 bytes; 80 bytes give (80 + 31) / 32 = 3 rows, which need 12 values where
  // only 10 are found. A bare header gives one row with no values and is refused too.
  const gint64 n_x = std::max<gint64>(1, (bytes + row_bytes - 1) / row_bytes);
  const gint64 found = bytes / (gint64)sizeof(double);
  if (bytes % (gint64)sizeof(double) != 0 || found != n_x * n_y) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TRUNCATED, binary_bathy_truncated, found,
                n_x * n_y, n_x, (gint64)n_y);
    return NULL;
  }
  // Allocated only after the size test, so a header with an absurd n_y cannot cause a huge
  // allocation. The owner frees the grid on the error returns below.
  Grid g(utl_grid_malloc_uniform(n_x, n_y, sizeof(double), dx, dy));
  if (!read_doubles(utl_dbl_grid_data_start(g.get()), found, false, fp.get())) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TRUNCATED, binary_bathy_truncated,
                (gint64)0, n_x * n_y, n_x, (gint64)n_y);
    return NULL;
  }
  const double *z = utl_dbl_grid_data_start(g.get());
  for (gint64 k = 0; k < found; ++k) {
    // A NaN is no elevation either.
    if (z[k] >= -BSN_MAX_ELEVATION && z[k] <= BSN_MAX_ELEVATION) continue;
    // The values lie row after row, so with n_y = 4 the value k = 9 is reported as row 2, column
    // 1, both counted from 0.
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_OUT_OF_RANGE, binary_out_of_range, file,
                z[k], k / n_y, k % n_y, -BSN_MAX_ELEVATION, BSN_MAX_ELEVATION);
    return NULL;
  }
  return g.release();
}

// ---- Sea level ----

double **bsn_scan_sea_level_curve(const char *file, gint *n_points, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  // The count is needed to use the result at all, so a missing n_points ends the call. It is then
  // zeroed, which leaves 0 after any later failure.
  if (!utl_check_requirement(n_points)) return NULL;
  *n_points = 0;
  if (!have_file_name(file, error)) return NULL;

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Scan the sea-level file");
  static const Profile_texts texts = {sea_level_not_two_columns, sea_level_single_point,
                                      time_not_monotonic, time_range, "sea level"};
  gint n = 0;
  Table t = read_profile(file, texts, &n, error);
  if (t) *n_points = n;
  // The caller receives the transposed table: row 0 holds the times, row 1 the sea levels, with
  // *n_points entries in each.
  return t.release();
}

// ---- Floor sequences ----

Utl_sequence *bsn_get_floor_sequence_2(const char *file, const double *y, gint n_y,
                                       GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!have_file_name(file, error)) return NULL;

  gint *n_rows = NULL, *n_cols = NULL;
  char **labels = NULL;
  if (!numbers_only(file, ",", error)) return NULL;
  GError *read_error = NULL;
  double ***tables =
      utl_dlm_read_full_swap(file, ",", &n_rows, &n_cols, &labels, -1, &read_error);
  if (read_error) {
    g_propagate_error(error, read_error);
    return NULL;
  }
  // The reader returns no record count; the list of tables ends with a NULL entry, and a missing
  // list counts as no records.
  const gint n_records = [&] {
    gint n = 0;
    while (tables && tables[n]) ++n;
    return n;
  }();
  const gint n_labels = labels ? (gint)g_strv_length(labels) : 0;

  // Errors are collected in a local variable because the error argument may be NULL and so cannot
  // show whether a step failed. Every later step tests e, which keeps the first error and leads
  // all paths through the one cleanup at the end.
  GError *e = NULL;
  // Labels and times.  A file without records has no time for its first.
  std::vector<double> times((size_t)std::max(n_records, 1));
  // Runs at least once, so a file without records fails here with a missing time label for record
  // 1 instead of giving an empty sequence.
  for (gint i = 0; i < std::max(n_records, 1) && !e; ++i)
    record_time(i < n_labels ? labels[i] : NULL, i + 1, file, &times[(size_t)i], &e);
  for (gint i = 1; i < n_records && !e; ++i)
    if (!(times[(size_t)i] > times[(size_t)i - 1]))
      g_set_error(&e, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_MONOTONIC, sequence_not_monotonic, file);
  // Shapes.
  for (gint i = 0; i < n_records && !e; ++i) {
    if (n_rows[i] != 2)
      g_set_error(&e, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_TWO_COLUMNS, record_not_two_columns,
                  file, i + 1, n_rows[i]);
    else if (n_cols[i] < 2)
      g_set_error(&e, BSN_CUBE_ERROR, BSN_CUBE_ERROR_SINGLE_POINT, record_single_point, file,
                  i + 1);
  }
  // The coverage test below reads y[0] and y[n_y - 1], so at least one position is required.
  if (!e && (!y || n_y < 1))
    g_set_error(&e, BSN_CUBE_ERROR, BSN_CUBE_ERROR_INSUFFICIENT_RANGE, no_positions, file);

  // The floors, until the first record whose positions do not serve.
  Utl_sequence *s = NULL;
  // When a record fails here, the sequence with the floors before it is still returned together
  // with the error. A non-NULL result alone does not mean success, and the caller has to free it
  // in either case.
  if (!e) {
    s = new_grid_sequence();
    for (gint i = 0; i < n_records && !e; ++i) {
      const double *x = tables[i][0], *z = tables[i][1];
      const gint n = n_cols[i];
      if (!is_increasing(x, n))
        g_set_error(&e, BSN_CUBE_ERROR, BSN_CUBE_ERROR_POSITION_NOT_MONOTONIC,
                    record_position_not_monotonic, file, i + 1);
      else if (x[0] > y[0] || x[n - 1] < y[n_y - 1])
        g_set_error(&e, BSN_CUBE_ERROR, BSN_CUBE_ERROR_INSUFFICIENT_RANGE, record_position_range,
                    file, i + 1, x[0], x[n - 1], y[0], y[n_y - 1]);
      else {
        Utl_dbl_grid *g = utl_grid_malloc(1, n_y, sizeof(double));
        // Each grid gets its own copy of the positions, so y still belongs to the caller.
        std::copy(y, y + n_y, utl_grid_y_start(g));
        interpolate(x, z, n, y, utl_dbl_grid_data_start(g), n_y);
        utl_add_to_sequence(s, g, times[(size_t)i]);
      }
    }
  }

  // The tables, the list, the counts and the labels are separate allocations. The grids hold
  // copies, so freeing these does not affect the sequence.
  for (gint i = 0; i < n_records; ++i) utl_free_void_2(reinterpret_cast<void **>(tables[i]));
  g_free(tables);
  g_free(n_rows);
  g_free(n_cols);
  g_strfreev(labels);
  if (e) g_propagate_error(error, e);
  return s;
}

Utl_sequence *bsn_get_floor_sequence_3(const char *file, double dx, double dy, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!have_file_name(file, error)) return NULL;
  File fp(utl_fopen_error(file, "rb", error));
  if (!fp) return NULL;

  // The layout is two 32-bit dimensions, then records of one time and n_x * n_y elevations, all as
  // doubles in one byte order.
  gint32 dims[2] = {0, 0};  // n_y, n_x
  if (fread(dims, sizeof(gint32), 2, fp.get()) != 2) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TRUNCATED, sequence_truncated, (gint64)0);
    return NULL;
  }
  const auto plausible = [](gint32 d) { return d >= 1 && d <= max_host_dimension; };
  bool big = false;
  // The byte order is guessed from the header. A big-endian 100 read on a little-endian host
  // appears as 1677721600, far above the limit, so the header is read again as big-endian.
  if (!plausible(dims[0]) || !plausible(dims[1])) {
    // The first attempt has consumed the header; without the rewind the second would read the
    // first record's time as dimensions.
    rewind(fp.get());
    utl_fread_int32_from_be(dims, sizeof(gint32), 2, fp.get());
    big = true;
  }
  const gint32 n_y = dims[0], n_x = dims[1];
  if (n_x < 1 || n_y < 1) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_BAD_DIMENSION, bad_dimension, n_x, n_y);
    return NULL;
  }

  // Sizes in 64 bits: n_x * n_y alone may pass the 32-bit range.
  const gint64 n_el = (gint64)n_x * (gint64)n_y;
  const gint64 bytes = utl_regular_file_bytes(fp.get()) - 2 * (gint64)sizeof(gint32);
  const gint64 n_doubles = bytes / (gint64)sizeof(double);
  // The extra 1 is the time of the record. With n_x = 2 and n_y = 3 a record has 7 doubles or 56
  // bytes, so 112 bytes after the header make 2 records.
  const gint64 n_records = n_doubles / (n_el + 1);
  // Nothing may be left over: a broken last record makes the whole file fail, and the message
  // gives the number of complete ones.
  if (bytes % (gint64)sizeof(double) != 0 || n_doubles % (n_el + 1) != 0 || n_records < 1) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TRUNCATED, sequence_truncated, n_records);
    return NULL;
  }

  Grid_sequence s(new_grid_sequence());
  for (gint64 k = 0; k < n_records; ++k) {
    double t = 0;
    Grid g(utl_grid_malloc_uniform(n_x, n_y, sizeof(double), dx, dy));
    // The order of the two reads follows the file, time before elevations, and the second is
    // skipped when the first fails.
    if (!read_doubles(&t, 1, big, fp.get()) ||
        !read_doubles(utl_dbl_grid_data_start(g.get()), n_el, big, fp.get())) {
      g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TRUNCATED, sequence_truncated, k);
      return NULL;
    }
    // The first record has no predecessor, and back() on an empty list would be undefined. From
    // the second on, a NaN time is refused as well.
    if (k > 0 && !(t > s->t.back())) {
      g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_MONOTONIC, binary_not_monotonic,
                  (int)k - 1, s->t.back(), (int)k, t);
      return NULL;
    }
    // From here on the sequence owns the grid. An error in a later record frees the whole
    // sequence, so unlike the text reader this one returns no partial result.
    utl_add_to_sequence(s.get(), g.release(), t);
  }
  return s.release();
}

// ---- Floor profiles ----

GArray *bsn_get_floor(const char *file, GArray *positions, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  // The array is both input and output: on success it is shortened to the positions that the
  // profile covers, and on failure it is left as it was.
  if (!utl_check_requirement(positions)) return NULL;
  if (!have_file_name(file, error)) return NULL;

  GError *read_error = NULL;
  Utl_data_record **records =
      utl_data_record_scan_file_checked(file, ",", 1, FALSE, &read_error);
  if (read_error) {
    pass_on_as_not_a_number(read_error, error);
    return NULL;
  }
  if (!records) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_TWO_COLUMNS, floor_no_record, file);
    return NULL;
  }
  // Only the first record is used. It is taken out of the list before the others are destroyed,
  // and has to be destroyed separately at the end.
  Utl_data_record *r = records[0];
  for (Utl_data_record **p = records + 1; *p; ++p) utl_data_record_destroy(*p);
  g_free(records);

  GArray *z = NULL;
  const gint n_rows = utl_data_record_size(r, 0), n = utl_data_record_size(r, 1);
  const double *x = utl_data_record_row(r, 0), *elevation = utl_data_record_row(r, 1);
  if (n_rows != 2) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_TWO_COLUMNS, floor_not_two_columns, file,
                n_rows);
  } else if (n < 2) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_SINGLE_POINT, floor_single_point, file);
  } else if (!is_increasing(x, n)) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NOT_MONOTONIC, position_not_monotonic, file);
  } else {
    const guint len = positions->len;
    z = g_array_sized_new(FALSE, TRUE, sizeof(double), len);
    g_array_set_size(z, len);
    double *pos = &g_array_index(positions, double, 0);
    double *val = &g_array_index(z, double, 0);
    interpolate(x, elevation, n, pos, val, len);
    // Keep the covered positions, in order, in both arrays.
    guint kept = 0;
    for (guint i = 0; i < len; ++i) {
      // A NaN marks a position outside the profile. For a profile from 100 m to 300 m, the
      // positions 50, 150 and 250 m leave 150 and 250 m. Since kept never passes i, the arrays can
      // be packed in place.
      if (std::isnan(val[i])) continue;
      pos[kept] = pos[i];
      val[kept] = val[i];
      ++kept;
    }
    // Both arrays are cut to the same length, so entry i of one still belongs to entry i of the
    // other.
    g_array_set_size(positions, kept);
    g_array_set_size(z, kept);
  }
  utl_data_record_destroy(r);
  return z;
}

gint bsn_get_floor_vec(const char *filename, double *y, gint len, double *z, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  // Each check is called before its result is joined with ok, so all four run even after one has
  // failed.
  bool ok = utl_check_requirement(filename);
  ok = utl_check_requirement(y) && ok;
  ok = utl_check_requirement(z) && ok;
  ok = utl_check_requirement(len > 0) && ok;
  if (!ok) return 0;

  // Works on a copy because bsn_get_floor changes its positions. On failure y and z therefore stay
  // untouched.
  GArray *positions = g_array_sized_new(FALSE, FALSE, sizeof(double), (guint)len);
  g_array_append_vals(positions, y, (guint)len);
  GArray *elevations = bsn_get_floor(filename, positions, error);
  // Stays 0 on failure, but is also 0 when the profile covers none of the positions; the error
  // tells the two apart. Entries of y and z from kept onward keep their old values.
  gint kept = 0;
  if (elevations) {
    kept = (gint)elevations->len;
    std::copy_n(&g_array_index(elevations, double, 0), kept, z);
    std::copy_n(&g_array_index(positions, double, 0), kept, y);
    g_array_free(elevations, TRUE);
  }
  g_array_free(positions, TRUE);
  return kept;
}

Utl_dbl_grid *bsn_get_floor_3_default(gint type, gint n_x, gint n_y) {
  // A dimension below 1 asks for the default of 100, separately for rows and columns.
  if (n_x < 1) n_x = 100;
  if (n_y < 1) n_y = 100;
  Utl_dbl_grid *g = utl_grid_malloc(n_x, n_y, sizeof(double));
  double **z = utl_dbl_grid_data(g);
  for (gint i = 0; i < n_x; ++i) {
    for (gint j = 0; j < n_y; ++j) {
      // The elevation depends on the column j alone, so all rows are equal. For type 1, column 50
      // gets -0.02 * 50 * 100 = -100.
      switch (type) {
        case 1:  // a 2 % slope at 100 m spacing
          z[i][j] = -0.02 * j * 100;
          break;
        case 2:  // the slope, twice as steep from the middle on
          z[i][j] = j < n_y / 2 ? -0.02 * j * 100 : -0.04 * j * 100;
          break;
        case 3:  // a step
          // The integer division puts the middle column of an odd width on the low side: with n_y
          // = 5, columns 0 and 1 are at 1 and columns 2 to 4 at -1.
          z[i][j] = j < n_y / 2 ? 1. : -1.;
          break;
        default:  // flat
          z[i][j] = -1.;
          break;
      }
    }
  }
  return g;
}
