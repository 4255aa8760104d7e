// bio: mixes a stack of equal layers by bioturbation and writes how the
// material of each layer is spread, one row of n-layers values per output
// row, ";" between them, to the output file or standard output.
//
// Options are given in the units of the field (cm, cm^2/y, cm/d, days) and
// converted to SI before the run.  A number that is not finite, a layer
// count below 1 (or so large that the n-layers by n-layers redistribution
// would not fit), a layer thickness not above 0 and a negative
// coefficient, rate or duration are refused (status 1): the model could
// only report the misuse, or fill the output with NaN.  A run that gives no redistribution (fewer
// than three layers with the diffusion method, no conveyor movement) ends
// with status 0 and writes nothing.
#include "bio.h"

#include <glib.h>
#include <stdio.h>

#include <vector>

#include "tool_common.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_units.h"

namespace {

const Tool_version kVersion = {"bio", 0, 1, 0, FALSE};

constexpr double kCm = 0.01;                                 // m
constexpr double kCm2PerYear = 1e-4 / UTL_SECONDS_PER_YEAR;  // m^2/s
constexpr double kCmPerDay = kCm / UTL_SECONDS_PER_DAY;      // m/s

// Writes the rows of a NULL-ended list of n_cols values each to file
// (standard output for NULL), ";" between the values; only when the list
// and its first row exist and no error is set.  The characters written.
gint write_rows(const char *file, double **rows, gint n_cols, GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  if (!rows || !rows[0]) return 0;
  gint n_rows = 0;
  while (rows[n_rows]) ++n_rows;
  return utl_dlm_print(file, ";", rows, n_rows, n_cols, error);
}

// A table of a file delimited by ";" or ",", the file's columns as its rows
// (utl_free_void_2).
[[maybe_unused]] double **read_rows_swapped(const char *file, gint *n_rows, gint *n_cols,
                                            GError **error) {
  return utl_dlm_read_swap(file, ";,", n_rows, n_cols, error);
}

// Writes the table column by column, ";" between the values.
[[maybe_unused]] gint write_rows_swapped(const char *file, double **rows, gint n_rows, gint n_cols,
                                         GError **error) {
  return utl_dlm_print_swap(file, ";", rows, n_rows, n_cols, error);
}

// The largest values of a bioturbated stack, generously.
constexpr gint kMaxLayers = 10000;  // the redistribution holds n-layers^2 values
constexpr double kMaxLayer = 1e4;   // cm
constexpr double kMaxDiffusion = 1e6;  // cm^2/y
constexpr double kMaxRemoval = 1e6;    // cm/d

}  // namespace

int main(int argc, char *argv[]) {
  double dz = 0.01, k = 10., r = 1., duration = 1.;
  gint n_layers = 10;
  char *method = NULL, *in_file = NULL, *out_file = NULL;
  gboolean verbose = FALSE, version = FALSE;
  const GOptionEntry entries[] = {
      {"dz", 'h', 0, G_OPTION_ARG_DOUBLE, &dz, "Layer thickness (cm)", "DZ"},
      {"n-layers", 'n', 0, G_OPTION_ARG_INT, &n_layers, "Number of layers", "N"},
      {"diff-coef", 'k', 0, G_OPTION_ARG_DOUBLE, &k, "Diffusion coefficient (cm/y)", "K"},
      {"remove-rate", 'r', 0, G_OPTION_ARG_DOUBLE, &r, "Removal rate (cm/d)", "R"},
      {"duration", 'T', 0, G_OPTION_ARG_DOUBLE, &duration, "Duration of model run (d)", "DAYS"},
      {"method", 'm', 0, G_OPTION_ARG_STRING, &method, "Bioturbation method", "NAME"},
      {"in-file", 'i', 0, G_OPTION_ARG_FILENAME, &in_file, "Input file", "<file>"},
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &out_file, "Output file", "<file>"},
      {"verbose", 'V', 0, G_OPTION_ARG_NONE, &verbose, "Verbose", NULL},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {}};
  tool_start();
  tool_parse_options("Run bioturbation model.", entries, &argc, &argv);

  const char *name = method ? method : "DIFFUSION";
  const bool conveyor = g_ascii_strcasecmp(name, "CONVEYOR") == 0;
  if (!conveyor && g_ascii_strcasecmp(name, "DIFFUSION") != 0)
    tool_fail(TOOL_MSG_PARSE_ERROR, "method must be either 'diffusion' or 'conveyor'.");
  tool_handle_version(version, &kVersion);
  tool_check_positive("--dz", dz, kMaxLayer);
  tool_check_count("--n-layers", n_layers, 1, kMaxLayers);
  tool_check_range("--diff-coef", k, 0., kMaxDiffusion);
  tool_check_range("--remove-rate", r, 0., kMaxRemoval);
  tool_check_range("--duration", duration, 0., kToolMaxDays);

  if (verbose) {
    char *upper = g_ascii_strup(name, -1);
    g_log(NULL, G_LOG_LEVEL_INFO, "Diffusion coefficient (cm^2/y) : %f", k);
    g_log(NULL, G_LOG_LEVEL_INFO, "Diffusion depth (cm)           : %f", dz * n_layers);
    g_log(NULL, G_LOG_LEVEL_INFO, "Duration (d)                   : %f", duration);
    g_log(NULL, G_LOG_LEVEL_INFO, "Method                         : %s", upper);
    g_free(upper);
  }

  k *= kCm2PerYear;
  dz *= kCm;
  duration *= UTL_SECONDS_PER_DAY;
  r *= kCmPerDay;
  std::vector<double> layers((size_t)n_layers, dz);
  double **spread = conveyor ? bio_conveyor_layers(layers.data(), n_layers, dz, r, duration)
                             : bio_diffuse_layers(layers.data(), n_layers, dz, k, duration);

  GError *error = NULL;
  write_rows(out_file, spread, n_layers, &error);
  bio_redistribution_free(spread);
  if (error) tool_fail("bio: %s", error->message);

  g_free(method);
  g_free(in_file);
  g_free(out_file);
  return 0;
}
