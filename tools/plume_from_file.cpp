// plume-from-file: the width-averaged deposit of the approximate analytic
// plume for every record of a binary river-discharge file over one year.
//
// The deposit row holds len cells 12.5 m apart from the river mouth; every
// record of the first 365 days adds its plume's deposit to it, and after
// every record the thickness of each cell is printed on one line of
// standard output.  The river file (infile, "-" or "stdin" for standard
// input) is read once, without wrapping, as far as its header counts
// records: the loop ends after the last of them (a file shorter than a
// year) as well as after a year, and never reads past the data of a pipe.
// A file that ends before the records its header counts ends the tool with
// status 1 at the first record that cannot be read.
// With verbose on, the progress and the masses brought in and deposited
// go to standard error.
//
// The spacing option is read and has no effect: the row is built 12.5 m
// apart, and the report and the deposited mass use the same spacing.  A
// river file or sediment file that cannot be read, a sediment of no grain
// type, a record that holds what no river does (tool_input.h: a river file
// of the other byte order reads as such records), a row of fewer than one
// cell or more than a million, a width or spacing not above 0, a number
// that is not wholly a number and a verbose word that is neither yes nor
// no end the tool with status 1.
#include <stdio.h>

#include "bsn_cell.h"
#include "bsn_cell_grid.h"
#include "bsn_hydro.h"
#include "bsn_rivulon.h"
#include "bsn_sediment.h"
#include "plume_approx.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_data_file.h"
#include "utl_option.h"
#include "utl_str.h"
#include "utl_units.h"

namespace {

constexpr double kSpacing = 12.5;     // m between the cells of the row
constexpr gint kRiverFileType = 1;    // binary river-discharge records
constexpr gint64 kMaxCells = 1000000;  // 12500 km of deposit row

// The default sediment file, in the data directory chosen at build time.
const char *const kDefaultSedimentFile = utl_data_file("sample_sediment.kvf");

const Utl_opt_entry kEntries[] = {
    {"infile", 'i', "Rivulon input file", NULL, "-"},
    {"bsnfile", 's', "Sediment input file", NULL, kDefaultSedimentFile},
    {"len", 'n', "Number of grid points", NULL, "1000"},
    {"spacing", 'd', "Spacing between grid nodes", NULL, "100"},
    {"width", 'w', "Width of the basin", NULL, "1000"},
    {"verbose", 'v', "Verbose", NULL, "TRUE"},
    {NULL, 0, NULL, NULL, NULL}};

}  // namespace

int main(int argc, char *argv[]) {
  tool_start();
  Utl_opt_context *context =
      utl_opt_create_context("PLUME", "Run plumes from a file", "Option specific to PLUME");
  utl_opt_set_context(context, kEntries);
  GError *error = NULL;
  if (!utl_opt_parse_context(context, &argc, &argv, &error))
    tool_fail(TOOL_MSG_PARSE_ERROR, error->message);

  char *in_file = utl_opt_str_value(context, "infile");
  char *bsn_file = utl_opt_str_value(context, "bsnfile");
  // Read as the whole texts they are, so that "1e23" cells is no 1 cell.
  const gint len = (gint)tool_check_count(
      "--len", tool_whole_number_of("--len", utl_opt_value(context, "len")), 1, kMaxCells);
  tool_check_positive("--spacing", tool_number_of("--spacing", utl_opt_value(context, "spacing")),
                      kToolMaxLength);
  const double width = tool_check_positive(
      "--width", tool_number_of("--width", utl_opt_value(context, "width")), kToolMaxLength);
  GError *word_error = NULL;
  const gboolean verbose = utl_str_to_boolean(utl_opt_value(context, "verbose"), &word_error);
  if (word_error) tool_refuse("--verbose", utl_opt_value(context, "verbose"), "must be yes or no");
  utl_destroy_context(context);

  tool_install_sediment(bsn_file);

  if (verbose) {
    fprintf(stderr, "Number of grid nodes  : %d\n", len);
    fprintf(stderr, "Spacing of grid nodes : %f\n", kSpacing);
    fprintf(stderr, "Basin width           : %f\n", width);
    fprintf(stderr, "Input file            : %s\n", in_file ? in_file : "(null)");
    fprintf(stderr, "Sediment file         : %s\n", bsn_file ? bsn_file : "(null)");
  }

  Bsn_cell_grid *row = bsn_cell_grid_new(1, len);
  bsn_cell_grid_init(row, bsn_sediment_env_n_types());
  utl_grid_set_y_lin(row, 0., kSpacing);
  Bsn_cell **cells = bsn_cell_grid_data(row)[0];

  if (in_file) {
    const char *path = g_strcmp0(in_file, "stdin") == 0 ? "-" : in_file;
    Bsn_hydro_file *river = bsn_hydro_file_new(path, kRiverFileType, FALSE, FALSE, &error);
    if (!river) tool_fail("%s: Unable to read river file: %s", in_file, error->message);
    const gint n_records = bsn_hydro_file_header(river)->n_samples;
    double elapsed = 0., mass_in = 0.;
    for (gint n = 0; n < n_records && elapsed < UTL_DAYS_PER_YEAR; ++n) {
      Bsn_hydro *record = bsn_hydro_file_read_record(river);
      if (!record) break;
      tool_check_river_record(in_file, n + 1, record);
      const double load = bsn_hydro_suspended_load(record);
      elapsed += bsn_hydro_duration(record);
      if (verbose) fprintf(stderr, "\r%.2f%%", elapsed / UTL_DAYS_PER_YEAR * 100.);
      if (elapsed <= UTL_DAYS_PER_YEAR) plume_width_averaged_deposit_num(row, record, NULL, width);
      bsn_hydro_destroy(record);
      for (gint j = 0; j < len; ++j)
        fprintf(stdout, j + 1 < len ? "%.12f " : "%.12f\n", bsn_cell_size(cells[j]));
      mass_in += load;
    }
    if (verbose) fprintf(stderr, "\n");
    bsn_hydro_file_destroy(river);

    double deposited = 0.;
    for (gint j = 0; j < len; ++j) deposited += bsn_cell_mass(cells[j]) * kSpacing * width;
    if (verbose) {
      fprintf(stderr, "Mass input from river (kg)   : %f\n", mass_in);
      fprintf(stderr, "Mass deposited by plume (kg) : %f\n", deposited);
    }
  }

  bsn_cell_grid_destroy(row);
  bsn_sediment_unset_env();
  g_free(in_file);
  g_free(bsn_file);
  return 0;
}
