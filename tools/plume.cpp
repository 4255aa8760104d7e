// plume: drives the plume component through its model-interface table, the
// way a coupling framework does, reporting PASS or FAIL for its steps, and
// prints the deposition rate it gives.
//
// The component reads "plume_config.txt" of the working directory, one
// line: the initialization file and the flood file (--in-file,
// --flood-file; both needed, since the line names them).  Steps are
// reported on standard error ("Initializing... PASS"); a failed step ends
// the run with status 1.  The deposition rate is printed on standard
// output one grid row a line, each value "%g ".
//
// --data-file, --n-dim, --no-rotate and --verbose are read and act on
// nothing.  Before the component reads them, the parameter file is
// warned about when it gives the PLUME group twice and refused when a
// value is no finite number, and the flood file's records are refused when
// they hold what no river does (tool_input.h).
#include <glib.h>
#include <stdio.h>

#include <vector>

#include "bmi.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_log.h"

namespace {

const Tool_version kVersion = {"plume", 0, 9, 0, FALSE};

constexpr const char *kConfigFile = "plume_config.txt";
constexpr const char *kDeposit = "sea_bottom_sediment__deposition_rate";

// "FAIL" and the error line of the step, and the end of the run.
G_NORETURN void step_failed(int status, const char *step) {
  fprintf(stderr, "FAIL\n");
  fprintf(stderr, "Error: %d: Unable to %s\n", status, step);
  exit(1);
}

void check(int status, const char *slot) {
  if (status != 0) tool_fail("plume: %s of %s failed (%d)", slot, kDeposit, status);
}

}  // namespace

int main(int argc, char *argv[]) {
  char *in_file = NULL;
  char *flood_file = NULL;
  char *data_file = NULL;
  gint n_dim = 1;
  gboolean rotate = TRUE;
  gboolean verbose = FALSE;
  gboolean version = FALSE;
  const GOptionEntry entries[] = {
      {"in-file", 'i', 0, G_OPTION_ARG_FILENAME, &in_file, "Initialization file", "<file>"},
      {"flood-file", 'f', 0, G_OPTION_ARG_FILENAME, &flood_file, "Flood file", "<file>"},
      {"data-file", 'd', 0, G_OPTION_ARG_FILENAME, &data_file, "Data file", "<file>"},
      {"n-dim", 'D', 0, G_OPTION_ARG_INT, &n_dim, "Number of dimensions", "[1|2]"},
      {"no-rotate", 0, G_OPTION_FLAG_REVERSE, G_OPTION_ARG_NONE, &rotate, "Do not rotate output",
       NULL},
      {"verbose", 'V', 0, G_OPTION_ARG_NONE, &verbose, "Be verbose", NULL},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Print version number and exit", NULL},
      {},
  };

  tool_start();
  utl_set_verbosity_level(0);
  tool_parse_options("Run hypopycnal flow model.", entries, &argc, &argv);
  tool_handle_version(version, &kVersion);
  if (!in_file) tool_fail("plume: no initialization file (--in-file) for %s", kConfigFile);
  if (!flood_file) tool_fail("plume: no flood file (--flood-file) for %s", kConfigFile);
  // The component's parameter group, and its river records.
  tool_check_parameter_file(in_file, "PLUME");
  tool_check_river_file(flood_file);

  FILE *fp = fopen(kConfigFile, "w");
  if (fp) {
    fprintf(fp, "%s %s", in_file, flood_file);
    fclose(fp);
  }

  Bmi_function_table table = {};
  register_bmi_plume(&table);

  fprintf(stderr, "Initializing... ");
  int status = table.initialize(&table, kConfigFile);
  if (status != 0) step_failed(status, "initialize");
  fprintf(stderr, "PASS\n");

  fprintf(stderr, "Updating... ");
  status = table.update(&table);
  if (status != 0) {
    table.finalize(&table);
    step_failed(status, "update");
  }
  fprintf(stderr, "PASS\n");

  fprintf(stderr, "Getting deposit... ");
  int grid = 0, size = 0, rank = 0;
  check(table.get_var_grid(&table, kDeposit, &grid), "get_var_grid");
  check(table.get_grid_size(&table, grid, &size), "get_grid_size");
  check(table.get_grid_rank(&table, grid, &rank), "get_grid_rank");
  if (rank != 2 || size < 0) tool_fail("plume: %s is no grid of rank 2 (%d)", kDeposit, rank);
  int shape[2] = {0, 0};
  check(table.get_grid_shape(&table, grid, shape), "get_grid_shape");
  std::vector<double> deposit((size_t)size);
  check(table.get_value(&table, kDeposit, deposit.data()), "get_value");
  if ((gint64)shape[0] * shape[1] > size) tool_fail("plume: %s has too few values", kDeposit);
  for (int i = 0; i < shape[0]; ++i) {
    for (int j = 0; j < shape[1]; ++j) printf("%g ", deposit[(size_t)i * shape[1] + j]);
    printf("\n");
  }

  table.finalize(&table);
  g_free(in_file);
  g_free(flood_file);
  g_free(data_file);
  (void)n_dim;
  (void)verbose;
  return 0;
}
