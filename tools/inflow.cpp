// inflow: the steady hyperpycnal flow of the inflow model run down a
// profile for every flood of a flood file, with the model's parameter,
// flood and bathymetry files (their defaults in the data directory), and
// the profile written with what the floods changed.
//
// Started under the name "inflow1d" the channel keeps at most the flood's
// width (spreading angle 0); under any other name the channel widens
// seaward from the flood's width at the angle of --angle.  A flood runs in
// pieces of at most one day, the profile updated after each piece, so a
// long flood builds its deposit on the bed its earlier days left.
//
// The written profile is the bathymetry as read plus the total change of
// the bed over every flood (deposit plus erosion, erosion being never
// positive), counted once, in the channel's last widths.  --data-file is
// accepted and not used.
//
// The debug switch has only its long name: -b is the bathymetry file's.
#include <glib.h>
#include <math.h>

#include <vector>

#include "inflow.h"
#include "inflow_io.h"
#include "tool_common.h"
#include "tool_hyperpycnal.h"
#include "utl_grid.h"
#include "utl_log.h"
#include "utl_units.h"

namespace {

const Tool_version kVersion = {"inflow", 0, 9, 0, FALSE};
constexpr double kFlowDays = 1.;  // reported only: the floods carry their own durations
constexpr double kPiece = UTL_SECONDS_PER_DAY;  // s: a flood runs one day at a time

// The channel of a flood: the first node takes the flood's width, and
// every node after it, as far as the profile is wider than the spreading
// flow, the width the flow has spread to by then; the first node narrower
// than the flow ends the pass.
void set_width(Inflow_bathy_data *bathy, double width, double tangent) {
  if (bathy->len < 1) return;
  bathy->width[0] = width;
  if (bathy->len < 2) return;
  const double dx = bathy->x[1] - bathy->x[0];
  double w = width;
  for (gint32 i = 1; i < bathy->len; ++i) {
    w += tangent * dx;
    if (!(bathy->width[(size_t)i] > w)) break;
    bathy->width[(size_t)i] = w;
  }
}

// A zeroed grid of n_grains rows of len values.
Utl_dbl_grid *new_grid(int n_grains, int len) {
  return utl_grid_malloc(n_grains, len, sizeof(double));
}

}  // namespace

int main(int argc, char *argv[]) {
  char *in_file = NULL, *out_file = NULL, *bathy_file = NULL, *flood_file = NULL;
  char *data_file = NULL;
  gint verbose = 0;
  double angle = 14.;
  gboolean version = FALSE, debug = FALSE;
  const GOptionEntry entries[] = {
      {"in-file", 'i', 0, G_OPTION_ARG_FILENAME, &in_file, "Initialization file", "<file>"},
      {"out-file", 'o', 0, G_OPTION_ARG_FILENAME, &out_file, "Output file", "<file>"},
      {"bathy-file", 'b', 0, G_OPTION_ARG_FILENAME, &bathy_file, "Bathymetry file", "<file>"},
      {"flood-file", 'f', 0, G_OPTION_ARG_FILENAME, &flood_file, "Flood file", "<file>"},
      {"data-file", 'd', 0, G_OPTION_ARG_FILENAME, &data_file, "Data file", "<file>"},
      {"angle", 'a', 0, G_OPTION_ARG_DOUBLE, &angle, "Spreading angle", "DEG"},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &verbose, "Verbosity level", "n"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {"debug", 0, 0, G_OPTION_ARG_NONE, &debug, "Write debug messages", NULL},
      {}};
  tool_start();
  tool_parse_options("Run hyperpycnal flow model.", entries, &argc, &argv);

  const double tangent = tool_hyperpycnal_start(
      {version, &kVersion, debug, "INFLOW_DEBUG", verbose, argv[0], "inflow1d", angle, kFlowDays});

  tool_hyperpycnal_check_inputs(in_file, "INFLOW", flood_file, bathy_file);
  GError *error = NULL;
  Inflow_param *param = inflow_scan_parameter_file(in_file, &error);
  Inflow_flood_data **floods = inflow_scan_flood_file(flood_file, param, &error);
  Inflow_bathy_data *bathy = inflow_scan_bathy_file(bathy_file, param, &error);
  if (error) tool_fail(TOOL_MSG_ERROR, error->message);

  const std::vector<double> initial_depth = bathy->depth;
  const Inflow_const c = inflow_set_constant_data(param);
  Inflow_sediment_data *sediment = inflow_set_sediment_data(param);
  const int n_grains = sediment->n_grains;
  const int len = bathy->len;
  Utl_dbl_grid *flood_change = new_grid(n_grains, len);
  Utl_dbl_grid *total = new_grid(n_grains, len);
  Utl_dbl_grid *deposit = new_grid(n_grains, len);
  Utl_dbl_grid *erosion = new_grid(n_grains, len);
  double **flood_rows = utl_dbl_grid_data(flood_change);
  double **total_rows = utl_dbl_grid_data(total);
  double **deposit_rows = utl_dbl_grid_data(deposit);
  double **erosion_rows = utl_dbl_grid_data(erosion);

  for (Inflow_flood_data **f = floods; *f; ++f) {
    set_width(bathy, (*f)->width, tangent);
    for (int k = 0; k < n_grains; ++k)
      for (int i = 0; i < len; ++i) flood_rows[k][i] = 0.;
    const double flood_duration = (*f)->duration;
    for (double elapsed = 0.; elapsed < flood_duration;) {
      const double piece = flood_duration - elapsed < kPiece ? flood_duration - elapsed : kPiece;
      (*f)->duration = piece;
      if (!inflow_wrapper(bathy, *f, sediment, &c, deposit_rows, erosion_rows))
        tool_fail("The inflow of flood %d could not be run", (int)(f - floods) + 1);
      inflow_update_bathy_data(bathy, deposit_rows, erosion_rows, n_grains);
      for (int k = 0; k < n_grains; ++k)
        for (int i = 0; i < len; ++i) flood_rows[k][i] += deposit_rows[k][i] + erosion_rows[k][i];
      elapsed += piece;
    }
    for (int k = 0; k < n_grains; ++k)
      for (int i = 0; i < len; ++i) total_rows[k][i] += flood_rows[k][i];
  }

  // The bathymetry as read with the floods' change, in the channel's last
  // widths.
  Inflow_bathy_data result = *bathy;
  result.depth = initial_depth;
  if (inflow_write_output(out_file, &result, total_rows, n_grains) < 0)
    tool_fail("%s: Unable to write the bathymetry", out_file ? out_file : "(stdout)");

  utl_grid_destroy(erosion, TRUE);
  utl_grid_destroy(deposit, TRUE);
  utl_grid_destroy(total, TRUE);
  utl_grid_destroy(flood_change, TRUE);
  inflow_destroy_sediment_data(sediment);
  inflow_destroy_bathy_data(bathy);
  inflow_destroy_flood_array(floods);
  inflow_destroy_param(param);
  g_free(in_file);
  g_free(out_file);
  g_free(bathy_file);
  g_free(flood_file);
  g_free(data_file);
  return 0;
}
