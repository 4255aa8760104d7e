// compact: compacts a sediment column read from a file.
//
// The column file is ";"-delimited text, one row per cell, the top cell
// first: the cell thickness (m), then the fraction of every grain type of
// the sediment file in its order.  The compacted column is written in the
// same form, to the output file or standard output.  Every input error
// ends the program through one exit, rendered with the context "Error in
// compaction program" (status 1).
//
// The column needs an input file and a cell height above 0 (and no taller
// than any basin): without either there is nothing to compact, and the
// tool says so and fails rather than writing nothing and succeeding.  A
// sediment file of no grain type, and a row that is no cell (a thickness
// below 0 or beyond any basin, a fraction outside 0 to 1, fractions that
// do not sum to 1, anything that is not a finite number) are refused
// through the same exit, the row and the value named.
#include "compact.h"

#include <glib.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bsn_cell.h"
#include "bsn_column.h"
#include "bsn_diag.h"
#include "bsn_sediment.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_mem.h"

namespace {

const Tool_version kVersion = {"compact", 1, 0, 0, FALSE};

// How far the fractions of a cell may sum from 1, as the sediment library
// holds a cell.
constexpr double kFractionSumTolerance = 1e-6;

// TRUE when every row is a cell: a thickness from 0 to kToolMaxHeight and
// fractions from 0 to 1 that sum to 1.  A text that holds no numbers reads
// as zeros, whose fractions sum to 0.  Else FALSE with the error naming the
// file, the row (from 1, the top cell first), the field and the value.
gboolean check_rows(const char *file, double **rows, gint n_rows, gint n_grains, GError **error) {
  const auto bad = [&](gint r, const std::string &field, double value,
                       const std::string &reason) {
    g_set_error(error, COMPACT_ERROR, 0, "%s: row %d: %s: %s: %s", file, r + 1, field.c_str(),
                tool_number_text(value).c_str(), reason.c_str());
    return FALSE;
  };
  for (gint r = 0; r < n_rows; ++r) {
    std::string why = tool_range_reason(rows[r][0], 0., kToolMaxHeight);
    if (!why.empty()) return bad(r, "thickness (m)", rows[r][0], why);
    double sum = 0.;
    for (gint k = 1; k <= n_grains; ++k) {
      why = tool_range_reason(rows[r][k], 0., 1.);
      if (!why.empty())
        return bad(r, "fraction of grain type " + std::to_string(k), rows[r][k], why);
      sum += rows[r][k];
    }
    if (fabs(sum - 1.) > kFractionSumTolerance)
      return bad(r, "sum of the fractions", sum, "must be 1");
  }
  return TRUE;
}

// TRUE when the file can be read and is no text of numbers: it holds no
// digit, or a NUL byte (a binary file).  The delimited reader reads either
// as a cell of zeros.
gboolean holds_no_number(const char *file) {
  gchar *text = NULL;
  gsize size = 0;
  if (!g_file_get_contents(file, &text, &size, NULL)) return FALSE;
  const gboolean binary = memchr(text, '\0', size) != NULL;
  const gboolean digits = std::any_of(text, text + size, [](char c) { return g_ascii_isdigit(c); });
  g_free(text);
  return binary || !digits;
}

// A new column (bsn_column_destroy) of the cells of the file, the file's
// last row at the bottom, binned to dz; NULL with the error on failure.
Bsn_column *read_column(const char *file, double dz, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!utl_check_requirement_text(dz > 0, "dy > 0")) {
    g_set_error(error, COMPACT_ERROR, 0, "Cell thickness must be positive (%f)", dz);
    return NULL;
  }
  if (!file) {
    g_set_error(error, COMPACT_ERROR, 0, "No input file given (--in-file)");
    return NULL;
  }
  if (holds_no_number(file)) {
    g_set_error(error, COMPACT_ERROR, 0, "%s: The file holds no cells", file);
    return NULL;
  }
  gint n_rows = 0, n_cols = 0;
  GError *read_error = NULL;
  double **rows = utl_dlm_read(file, ";", &n_rows, &n_cols, &read_error);
  if (read_error) {
    g_propagate_error(error, read_error);
    return NULL;
  }
  if (!rows || n_rows < 1) {
    g_set_error(error, COMPACT_ERROR, 0, "%s: The file holds no cells", file);
    utl_free_void_2((void **)rows);
    return NULL;
  }
  const gint n_grains = n_cols - 1;
  if (n_grains != bsn_sediment_env_n_types()) {
    g_set_error(error, COMPACT_ERROR, 0,
                "Number of grain types in sediment file and input file are unequal (%d!=%d)",
                bsn_sediment_env_n_types(), n_grains);
    utl_free_void_2((void **)rows);
    return NULL;
  }

  if (!check_rows(file, rows, n_rows, n_grains, error)) {
    utl_free_void_2((void **)rows);
    return NULL;
  }

  Bsn_cell *cell = bsn_cell_new_sized(n_grains, rows[0] + 1, dz);
  Bsn_column *col = bsn_column_new(n_rows);
  bsn_column_set_z_res(col, dz);
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Fill the sediment column with sediment");
  for (gint i = 0; i < n_rows; ++i) {
    bsn_cell_set_fraction(cell, rows[n_rows - 1 - i] + 1);
    bsn_column_add_cell(col, cell);
  }
  for (gint j = 0; j < n_rows; ++j) bsn_column_resize_cell(col, j, rows[n_rows - 1 - j][0]);
  bsn_cell_destroy(cell);
  utl_free_void_2((void **)rows);
  return col;
}

// Writes the column, top cell first, one row of thickness and fractions
// per cell, to file (standard output for NULL); the characters written.
gint write_column(const char *file, const Bsn_column *col, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  utl_check_requirement_or_return_text(col != NULL, "s", 0);
  const gint n_cells = (gint)bsn_column_len(col);
  const gint n = bsn_sediment_env_n_types();
  double **rows = (double **)utl_alloc_2((gsize)n_cells, (gsize)n + 1, sizeof(double));
  for (gint r = 0; r < n_cells; ++r) {
    const Bsn_cell *cell = bsn_column_nth_cell(col, n_cells - 1 - r);
    rows[r][0] = bsn_cell_size(cell);
    for (gint j = 0; j < n; ++j) rows[r][j + 1] = bsn_cell_fraction(cell, j);
  }
  const gint written = utl_dlm_print(file, ";", rows, n_cells, n + 1, error);
  utl_free_void_2((void **)rows);
  return written;
}

}  // namespace

int main(int argc, char *argv[]) {
  double dz = 1.;
  gboolean rebin = FALSE, verbose = FALSE, version = FALSE, diag = FALSE;
  char *in_file = NULL, *out_file = NULL, *bsn_file = NULL;
  const GOptionEntry entries[] = {
      {"cell-height", 'h', 0, G_OPTION_ARG_DOUBLE, &dz, "Cell thickness (m)", "dz"},
      {"rebin", 'r', 0, G_OPTION_ARG_NONE, &rebin, "Rebin cells after compaction", NULL},
      {"verbose", 'V', 0, G_OPTION_ARG_NONE, &verbose, "Be verbose", NULL},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Print version number", NULL},
      {"in-file", 'i', 0, G_OPTION_ARG_FILENAME, &in_file, "Input file", "FILE"},
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &out_file, "Output file", "FILE"},
      {"bsn-file", 's', 0, G_OPTION_ARG_FILENAME, &bsn_file, "Sediment file", "FILE"},
      {"diag", 0, 0, G_OPTION_ARG_NONE, &diag, "Run a diagnostics", NULL},
      {}};
  tool_start();
  tool_parse_options("Run compaction model.", entries, &argc, &argv);
  tool_handle_version(version, &kVersion);

  // A height not above 0 the column reader reports, as it always has.
  if (dz > 0.)
    tool_check_positive("--cell-height", dz, kToolMaxHeight);
  else
    tool_check_finite("--cell-height", dz);

  GError *error = NULL;
  if (Bsn_sediment *s = tool_scan_sediment(bsn_file, &error)) {
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
  }
  Bsn_column *col = read_column(in_file, dz, &error);
  if (col) {
    Bsn_diag *d = diag ? bsn_diag_new_target_column(col) : NULL;
    if (d) bsn_diag_start(d);
    g_log(NULL, G_LOG_LEVEL_DEBUG, "Compact the column.");
    compact(col);
    if (rebin) bsn_column_rebin(col);
    if (d) {
      bsn_diag_stop(d);
      bsn_diag_fprint(stderr, d);
      bsn_diag_destroy(d);
    }
    g_log(NULL, G_LOG_LEVEL_DEBUG, "Write the output bulk densities.");
  }
  write_column(out_file, col, &error);
  utl_exit_on_error(error, "Error in compaction program");

  bsn_column_destroy(col);
  bsn_sediment_unset_env();
  g_free(in_file);
  g_free(out_file);
  g_free(bsn_file);
  return 0;
}
