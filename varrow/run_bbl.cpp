// The "bbl" process.
// The bottom boundary layer, where the sediment that the plumes of the step
// put into suspension reaches the sea floor.  Every run first deposits an
// optional external source of sediment (a sequence of deposition-rate grids
// read from a file), then rains the suspended sediment of every river
// branch onto the columns (varrow_rain.h), and last empties every
// suspended-sediment grid: what is still in suspension then leaves the
// basin.  It reports the external deposit as added and what it cleared from
// suspension as lost.
//
// The external source runs with the clock of the step it deposits in: a
// run at age t with the step dt delivers the source from where the last
// run's delivery ended (t at the first run) to t + dt, the end of the step
// as the river may have shortened it.  The first step of a run and its
// last, cut short at the end of the epoch, thus get their share like any
// other, and a process that runs every so many steps catches up on the
// steps it sat out.
//
// The source file is a text floor sequence interpolated to the columns in
// 2-D mode and a binary grid sequence in 3-D mode, its rates in m/yr.  It
// is read and checked at init against the run's basin (varrow_basin) and
// kept for the run; a queue built without a basin has it opened at init
// and read at the first run, whose failure to read it ends the program
// with the error (status 1).
#include <glib.h>
#include <stdio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bsn_cube_query.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_rain.h"
#include "varrow_runners.h"
#include "varrow_sequence.h"

namespace {

constexpr const char *kDomain = "bbl";

constexpr const char *kAlgorithm = "algorithm";
constexpr const char *kSource = "external sediment source file";

// The labels of a "bbl" group: the algorithm MUDS or NONE and the source
// file or NONE, in any case.
constexpr Varrow_label kLabels[] = {varrow_text(kAlgorithm), varrow_text(kSource)};

void free_sequence(Utl_sequence *s) { utl_destroy_sequence(s, TRUE); }

struct Bbl_data {
  gint32 algorithm = 0;               // 1 for "MUDS", 0 for "NONE"; no further effect
  std::optional<std::string> source;  // the external sediment source file; none for "NONE"
  Utl_owned<Utl_sequence, free_sequence> sequence;  // its grids, one value per column
  const Bsn_cube *read_for = NULL;                  // the basin the grids were read for
  double supplied_to = 0;  // years: the external source is delivered up to this age
  // The work of raining, and the occupied box of every branch's grid,
  // kept from run to run.
  Rain_work rain;
  std::vector<Rain_box> boxes;
};

// The source's grids for the basin; FALSE with the error.
gboolean read_source(Bbl_data *d, const Bsn_cube *cube, GError **error) {
  d->sequence.reset(varrow_read_grid_sequence(d->source->c_str(), cube, error));
  d->read_for = d->sequence ? cube : NULL;
  return d->sequence != nullptr;
}

void set_up(Bbl_data *d, const Bsn_cube *cube) {
  d->supplied_to = bsn_cube_age(cube);
  if (!d->source || (d->sequence && d->read_for == cube)) return;
  GError *error = NULL;
  if (!read_source(d, cube, &error))
    varrow_run_fails(kDomain, "%s", error ? error->message : d->source->c_str());
}

}  // namespace

gboolean init_bbl(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  Bbl_data *d = varrow_user_data_new<Bbl_data>(p);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;

  const char *source = params.text(kSource);
  if (g_ascii_strcasecmp(source, "NONE") != 0) {
    char *file = varrow_input_path(p, source);
    d->source = file;
    g_free(file);
  }

  const char *algorithm = params.text(kAlgorithm);
  if (g_ascii_strcasecmp(algorithm, "MUDS") == 0) {
    if (bsn_mode_is_3d()) {
      g_log(kDomain, G_LOG_LEVEL_WARNING, "Varrow3D requires bbl algorithm to be 'NONE'.");
      d->algorithm = 0;
    } else {
      d->algorithm = 1;
    }
  } else if (g_ascii_strcasecmp(algorithm, "NONE") == 0) {
    d->algorithm = 0;
  } else {
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_ALGORITHM,
                "Invalid bbl algorithm (muds or none): %s", algorithm);
    return FALSE;
  }

  // The grids need the basin's columns: without the basin the file is only
  // opened now, and read at the first run.
  if (!d->source) return TRUE;
  GError *e = NULL;
  if (const Bsn_cube *basin = varrow_basin())
    read_source(d, basin, &e);
  else
    varrow_input_readable(d->source->c_str(), &e);
  if (e) g_prefix_error(&e, "%s: ", kSource);
  return varrow_init_done(e, error);
}

Bsn_process_info run_bbl(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  Bbl_data *d = varrow_user_data<Bbl_data>(p);
  if (!utl_check_requirement(d) || !utl_check_requirement(cube)) return {0, 0, 1};
  if (bsn_process_run_count(p) == 0) set_up(d, cube);

  const double age = bsn_cube_age(cube);
  if (d->sequence) {
    const double step_end = age + bsn_cube_time_step(cube);
    if (step_end > d->supplied_to) {
      info.mass_added =
          add_sediment_from_external_source(cube, d->sequence.get(), d->supplied_to, step_end);
      d->supplied_to = step_end;
    }
  }

  if (bsn_cube_n_rivers(cube) > 0) {
    Bsn_river **branches = bsn_cube_all_branches(cube);
    d->boxes.clear();
    for (Bsn_river **b = branches; b && *b; ++b) {
      const char *name = bsn_river_name_loc(*b);
      g_log(kDomain, G_LOG_LEVEL_DEBUG, "Depositing sediment for river: %s",
            name ? name : "(null)");
      rain_sediment_3(cube, d->algorithm, *b, &d->rain);
      d->boxes.push_back(d->rain.box);
    }
    // What stays in suspension lies in the boxes raining found: weighed and
    // cleared there alone, grid by grid as the cube weighs its suspension.
    double left = 0;
    const Rain_box *box = d->boxes.data();
    for (Bsn_river **b = branches; b && *b; ++b, ++box)
      if (const Bsn_cell_grid *g = bsn_cube_in_suspension(cube, *b))
        left += rain_box_sediment_mass(g, *box);
    info.mass_lost = left * bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
    box = d->boxes.data();
    for (Bsn_river **b = branches; b && *b; ++b, ++box)
      if (Bsn_cell_grid *g = bsn_cube_in_suspension(cube, *b)) rain_box_clear(g, *box);
    g_free(branches);
  }

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time : %f", age);
  return info;
}

gboolean destroy_bbl(Bsn_process *p) { return varrow_user_data_destroy<Bbl_data>(p); }
