// ondrel: turbidity currents run down a channel profile for every flood of
// a flood file, with the model's parameter, flood and bathymetry files
// (their defaults in the data directory), and the profile written with
// what the floods changed.
//
// Started under the name "ondrel" the channel keeps the flood's width
// (spreading angle 0); under another name (a link) the spreading angle of
// --angle is handed to the channel.  With --reset every flood starts from
// the bathymetry as read.  With --data-file every flood's deposit is
// appended to that file, and with --out-data as well the per-step values
// named there go to the same file: both through the one stream the
// per-step output opens, so that neither overwrites the other.
//
// The written profile is the bathymetry as read plus every flood's change
// of the bed (deposits less erosion, metres, as the bed callbacks record
// them), counted once.  The solver's own deposit, a bulk volume per node
// (m^3), is what the data file receives (scaled as the model's writer
// scales it); added to an elevation it would mean nothing.
//
// The debug switch has only its long name: -b is the bathymetry file's.
#include <glib.h>
#include <math.h>
#include <stdio.h>

#include <vector>

#include "ondrel_io.h"
#include "tool_common.h"
#include "tool_hyperpycnal.h"
#include "utl_error.h"
#include "utl_grid.h"
#include "utl_log.h"
#include "utl_mem.h"

namespace {

const Tool_version kVersion = {"ondrel", 0, 9, 0, FALSE};
constexpr double kFlowDays = 1.;  // reported only: the floods carry their own durations

// The variables of --out-data, ended by -1.
std::vector<int> data_ids;

gboolean parse_data_ids(const char *, const char *value, gpointer, GError **error) {
  static const char *const names[] = {"velocity", "height", "concentration", NULL};
  char **words = value ? g_strsplit(value, ",", -1) : NULL;
  if (!words) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_FAILED,
                "Failed to parse comma-separated list of data values to monitor");
    return FALSE;
  }
  data_ids.clear();
  for (char **w = words; *w; ++w) {
    int id = -1;
    for (int k = 0; names[k]; ++k)
      if (g_ascii_strcasecmp(g_strstrip(*w), names[k]) == 0) id = k + 1;
    if (id < 0) break;
    data_ids.push_back(id);
  }
  data_ids.push_back(-1);
  g_strfreev(words);
  return TRUE;
}

// A zeroed grid of n_grains rows of len values.
Utl_dbl_grid *new_grid(int n_grains, int len) {
  return utl_grid_malloc(n_grains, len, sizeof(double));
}

}  // namespace

int main(int argc, char *argv[]) {
  char *in_file = NULL, *out_file = NULL, *bathy_file = NULL, *flood_file = NULL;
  char *data_file = NULL;
  gint out_int = 1, verbose = 0;
  double angle = 14.;
  gboolean reset = FALSE, version = FALSE, debug = FALSE;
  const GOptionEntry entries[] = {
      {"in-file", 'i', 0, G_OPTION_ARG_FILENAME, &in_file, "Initialization file", "<file>"},
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &out_file, "Output file", "<file>"},
      {"bathy-file", 'b', 0, G_OPTION_ARG_FILENAME, &bathy_file, "Bathymetry file", "<file>"},
      {"flood-file", 'f', 0, G_OPTION_ARG_FILENAME, &flood_file, "Flood file", "<file>"},
      {"data-file", 'd', 0, G_OPTION_ARG_FILENAME, &data_file, "Data file", "<file>"},
      {"out-data", 'D', 0, G_OPTION_ARG_CALLBACK, (gpointer)parse_data_ids, "List of data to watch",
       "[var1[,var2[...]]]"},
      {"out-int", 'I', 0, G_OPTION_ARG_INT, &out_int, "Data output interval (-)", "INT"},
      {"angle", 'a', 0, G_OPTION_ARG_DOUBLE, &angle, "Spreading angle (deg)", "DEG"},
      {"reset", 0, 0, G_OPTION_ARG_NONE, &reset, "Reset bathymetry with every flood", NULL},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &verbose, "Verbosity level", "n"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {"debug", 0, 0, G_OPTION_ARG_NONE, &debug, "Write debug messages", NULL},
      {}};
  tool_start();
  tool_parse_options("Run hyperpycnal flow model.", entries, &argc, &argv);

  const double tangent = tool_hyperpycnal_start(
      {version, &kVersion, debug, "ONDREL_DEBUG", verbose, argv[0], "ondrel", angle, kFlowDays});
  tool_check_count("--out-int", out_int, 1, G_MAXINT32);

  tool_hyperpycnal_check_inputs(in_file, "ONDREL", flood_file, bathy_file);
  GError *error = NULL;
  Ondrel_param *param = ondrel_scan_parameter_file(in_file, &error);
  Ondrel_flood_data **floods = ondrel_scan_flood_file(flood_file, param, &error);
  Ondrel_bathy_data *initial = ondrel_scan_bathy_file(bathy_file, param, &error);
  if (error) tool_fail(TOOL_MSG_ERROR, error->message);

  Ondrel_bathy_data *bathy = ondrel_copy_bathy_data(NULL, initial);
  Ondrel_const *c = ondrel_set_constant_data(param, bathy);
  ondrel_set_constant_output_data(c, data_file, data_ids.empty() ? NULL : data_ids.data(), out_int);
  Ondrel_sediment_data *sediment = ondrel_set_sediment_data(param);
  const int n_grains = sediment->n_grains;
  const int len = bathy->len;
  Utl_dbl_grid *flood_deposit = new_grid(n_grains, len);
  std::vector<double> change((size_t)len, 0.);  // of the bed over every flood, m

  for (Ondrel_flood_data **f = floods; *f; ++f) {
    ondrel_set_width(bathy, (*f)->width, tangent);
    int n = 0, l = 0;
    double **deposit = ondrel_wrapper(bathy, *f, sediment, c, &n, &l);
    if (!deposit)
      tool_fail("The turbidity current of flood %d could not be run", (int)(f - floods) + 1);
    utl_check_requirement_text(n == sediment->n_grains, "n_grains == s->n_grains");
    utl_check_requirement_text(l == bathy->len, "len == b->len");
    double **rows = utl_dbl_grid_data(flood_deposit);
    for (int k = 0; k < n_grains && k < n; ++k)
      for (int i = 0; i < len && i < l; ++i) rows[k][i] = deposit[k][i];
    utl_free_void_2((void **)deposit);

    if (data_file) {
      if (c->out_file)
        ondrel_fprint_data(c->out_file, flood_deposit);
      else
        ondrel_write_data(data_file, flood_deposit);
    }

    // What this flood did to the bed; the next one counts from here.
    for (int k = 0; k < n_grains; ++k)
      for (int i = 0; i < len; ++i) {
        change[(size_t)i] += bathy->deposit[k][i];
        bathy->deposit[k][i] = 0.;
      }
    if (reset) ondrel_copy_bathy_data(bathy, initial);
  }

  // The bathymetry as read with the floods' change, in the channel's last
  // widths.
  Ondrel_bathy_data *result = ondrel_copy_bathy_data(NULL, bathy);
  result->depth = initial->depth;
  double *change_row = change.data();
  ondrel_write_output(out_file, result, &change_row, 1);

  ondrel_destroy_bathy_data(result);
  utl_grid_destroy(flood_deposit, TRUE);
  ondrel_destroy_sediment_data(sediment);
  ondrel_destroy_constant_data(c);
  ondrel_destroy_bathy_data(bathy);
  ondrel_destroy_bathy_data(initial);
  for (Ondrel_flood_data **f = floods; *f; ++f) ondrel_destroy_flood_data(*f);
  g_free(floods);
  ondrel_destroy_param(param);
  g_free(in_file);
  g_free(out_file);
  g_free(bathy_file);
  g_free(flood_file);
  g_free(data_file);
  return 0;
}
