/*
 * Runs the plume model for one river record and turns its deposit into output grids centred on the
 * river mouth. Parameters come from the key file or the defaults and pass one check. The wrapper
 * translates them and the river into the model's own records, runs the model, and hands its grid
 * to the mapping step. There the deposit is turned, scaled to the river's daily volume, rebinned,
 * given its land half and, if asked, rotated, in that order. The grid operations work on
 * NULL-ended arrays, so an array must keep its end mark and have no gaps.
 */
#include "plume_scan.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "plume_entry.h"
#include "utl_dbl_grid.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_num.h"
#include "utl_str.h"
#include "utl_units.h"

G_DEFINE_QUARK(plume-error-quark, plume_error)

namespace {

// The failed requirements of this module name it as "plume_scan".
constexpr const char *source_name = "plume_scan";
// Reports a failed requirement and yields FALSE without leaving the function, so each caller
// chooses its own return value. The text is what gets reported and need not match the condition.
#define PLUME_SCAN_REQUIRE(cond, text) \
  ((cond) ? TRUE : (utl_requirement_failed(source_name, __LINE__, (text)), FALSE))
// The line of the negative-mass report of the scaling.
constexpr int negative_mass_line = 426;

constexpr const char *group_name = "PLUME";

constexpr const char *latitude_text = "Latitude must be between -90 and 90";
constexpr const char *resolution_text = "Output resolutions must be positive";
constexpr const char *length_text = "Basin length must be at least one output cell";

// The defaults of the group.
constexpr double default_bulk_density[] = {1800, 1600, 1500, 1400};
// Per day; plume_wrapper converts to per second. The length of this list sets n_grains, so the
// density list above must have as many entries.
constexpr double default_removal_rate[] = {16, 8, 4, 2};

// Counts up to the end mark; a NULL array counts as 0.
gint array_length(Utl_dbl_grid *const *grids) {
  gint n = 0;
  if (grids)
    while (grids[n]) ++n;
  return n;
}

void destroy_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }

// An owned NULL-ended array of grids: every grid and the array freed.
void destroy_grids(Utl_dbl_grid **grids) {
  // Stops at the first NULL, so a zeroed array that is only partly filled can be freed too.
  // plume_dbl_grid_new relies on this when an allocation fails midway.
  for (gint k = 0; grids && grids[k]; ++k) destroy_grid(grids[k]);
  g_free(grids);
}
using Owned_grids = Utl_owned<Utl_dbl_grid *, destroy_grids>;

}  // namespace

// The record holds vectors and must go through delete, not g_free. The NULL returned lets a caller
// clear its pointer in the same statement.
Plume_param *plume_param_destroy(Plume_param *param) {
  delete param;
  return NULL;
}

// Resets the whole record first, so fields without a default here, such as type, rotate and
// current_dir, become 0. The returned pointer aims into the vector's storage and goes stale once
// removal_rate is reassigned or the record is freed.
double *set_default_params(Plume_param *param) {
  *param = Plume_param{};
  param->bulk_density.assign(std::begin(default_bulk_density), std::end(default_bulk_density));
  param->removal_rate.assign(std::begin(default_removal_rate), std::end(default_removal_rate));
  param->n_grains = (gint32)param->removal_rate.size();
  param->coast_normal = 90;
  param->river_angle = 0;
  param->latitude = 45.5;
  param->ocean_conc = 0;
  param->current_width = 1.0;
  param->current_velocity = 0;
  param->n_river_nodes = 9;
  param->grid_ratio = 2;
  param->basin_width = 2000;
  param->basin_length = 30000;
  param->cross_res = 100;
  param->along_res = 100;
  return param->removal_rate.data();
}

// Gathers the failures before returning, so one error can list several bad values. A NaN latitude
// fails both bounds, since each comparison is false.
Plume_param *plume_check_params(Plume_param *param, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!PLUME_SCAN_REQUIRE(param, "p")) return NULL;
  char **failed = NULL;
  utl_check_to_s(param->latitude >= -90, latitude_text, &failed);
  utl_check_to_s(param->latitude <= 90, latitude_text, &failed);
  // The output grids hold basin_length / resolution cells on each side of
  // the mouth.
  const gboolean resolution_ok = param->cross_res > 0 && param->along_res > 0;
  utl_check_to_s(resolution_ok, resolution_text, &failed);
  // The length test divides by the resolutions, so it waits until they are known to be positive.
  // The G_MAXINT / 2 limit is there because the output grid doubles each count: 30000 m at 100 m
  // gives 300 cells a side and 600 in all.
  if (resolution_ok)
    utl_check_to_s(param->basin_length >= param->cross_res &&
                       param->basin_length >= param->along_res &&
                       param->basin_length / param->cross_res < G_MAXINT / 2 &&
                       param->basin_length / param->along_res < G_MAXINT / 2,
                   length_text, &failed);
  // Taken only after the last check, because the checks are given the pointer's address and may
  // change it. From here the list is freed on both returns.
  const Utl_owned_strv guard(failed);
  if (failed) {
    utl_set_error_strv(error, PLUME_ERROR, PLUME_ERROR_BAD_PARAM, failed);
    return NULL;
  }
  return param;
}

// The unique_ptr frees the record on every failing return; only the last line hands it to the
// caller. A NULL file skips the reading, but the defaults still go through the check.
Plume_param *plume_scan_parameter_file(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  auto param = std::make_unique<Plume_param>();
  set_default_params(param.get());
  if (file) {
    // The reader fills plain arrays, which are copied into the record's vectors afterwards. Both
    // list entries share n_grains, which ties their lengths together.
    double *bulk_density = NULL, *removal_rate = NULL;
    gint32 n_grains = 0;
    Utl_key_file_entry entries[] = {
        {"Bulk density", UTL_ARG_DBL_ARRAY, &bulk_density, &n_grains},
        {"Removal rate constant", UTL_ARG_DBL_ARRAY, &removal_rate, &n_grains},
        {"Coast normal", UTL_ARG_DBL_SCALAR, &param->coast_normal, NULL},
        {"River angle wrt coast normal", UTL_ARG_DBL_SCALAR, &param->river_angle, NULL},
        {"Latitude", UTL_ARG_DBL_SCALAR, &param->latitude, NULL},
        {"Ocean sediment concentration", UTL_ARG_DBL_SCALAR, &param->ocean_conc, NULL},
        {"Normalized width of coastal current", UTL_ARG_DBL_SCALAR, &param->current_width,
         NULL},
        {"Velocity of coastal current", UTL_ARG_DBL_SCALAR, &param->current_velocity, NULL},
        {"Number of grid nodes within river mouth", UTL_ARG_INT_SCALAR, &param->n_river_nodes,
         NULL},
        {"Ratio of cross- to along-shore grid spacing", UTL_ARG_DBL_SCALAR, &param->grid_ratio,
         NULL},
        {"Basin width", UTL_ARG_DBL_SCALAR, &param->basin_width, NULL},
        {"Basin length", UTL_ARG_DBL_SCALAR, &param->basin_length, NULL},
        {"Cross-shore output resolution", UTL_ARG_DBL_SCALAR, &param->cross_res, NULL},
        {"Along-shore output resolution", UTL_ARG_DBL_SCALAR, &param->along_res, NULL},
        {NULL, 0, NULL, NULL},
    };
    // A local error is needed because the caller may pass NULL for error, and a failed read would
    // then go unnoticed.
    GError *tmp = NULL;
    // An unknown label, or one given twice: one warning each, whatever the
    // verbosity.
    std::vector<const char *> labels;
    for (const Utl_key_file_entry *e = entries; e->label; ++e) labels.push_back(e->label);
    labels.push_back(NULL);
    // Runs before the scan, so label warnings appear even when the scan then fails.
    utl_key_file_warn_labels(file, group_name, labels.data());
    utl_key_file_scan_from_template(file, group_name, entries, &tmp);
    // Set up before the error test, so a list read before a later key failed is still freed.
    const Utl_owned<double, g_free> bulk_guard(bulk_density), removal_guard(removal_rate);
    if (tmp) {
      g_propagate_error(error, tmp);
      return NULL;
    }
    // An empty first list would set no length for the second to match.
    if (!bulk_density || !removal_rate || n_grains < 1) {
      g_set_error(error, PLUME_ERROR, PLUME_ERROR_BAD_PARAM,
                  "%s: \"Bulk density\" and \"Removal rate constant\" need a value per grain class",
                  file);
      return NULL;
    }
    // Replaces the four default classes; the file may give any count from 1 up.
    param->bulk_density.assign(bulk_density, bulk_density + n_grains);
    param->removal_rate.assign(removal_rate, removal_rate + n_grains);
    param->n_grains = n_grains;
  }
  if (!plume_check_params(param.get(), error)) return NULL;
  return param.release();
}

// ---- The wrapper -----------------------------------------------------------------------

Utl_dbl_grid **plume_wrapper(const Bsn_hydro *hydro, const Plume_param *param, gint *len,
                             gint *n_grains) {
  if (!PLUME_SCAN_REQUIRE(hydro, "hydro")) return NULL;
  if (!PLUME_SCAN_REQUIRE(param, "p")) return NULL;

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Set plume environment");
  const gint n = bsn_hydro_size(hydro);
  // Fewer classes than parameters is fine: the first n entries of each list are used, so two
  // classes under the defaults take 1800 and 1600 with 16 and 8. More would index past the end of
  // the lists.
  if (n > param->n_grains) {
    fprintf(stderr,
            " plume_wrapper ERROR: the river record has %d grain classes, the plume "
            "parameters %d \n",
            n, param->n_grains);
    return NULL;
  }
  if (!PLUME_SCAN_REQUIRE(n > 0, "n_grains > 0")) return NULL;

  std::vector<Plume_sediment> sedload((size_t)n);
  for (gint k = 0; k < n; ++k) {
    // A rate of 16 per day becomes about 1.85e-4 per second.
    sedload[k].lambda = param->removal_rate[k] * UTL_PER_DAY_IN_PER_SECOND_16;
    sedload[k].rho = param->bulk_density[k];
  }

  // The river record only points at this storage, so it must stay alive and unresized until the
  // mapping is done.
  std::vector<double> conc((size_t)n);
  for (gint k = 0; k < n; ++k) conc[k] = bsn_hydro_nth_concentration(hydro, k);
  Plume_river river{};
  river.conc = conc.data();
  river.q = bsn_hydro_water_flux(hydro);
  river.u0 = bsn_hydro_velocity(hydro);
  river.b0 = bsn_hydro_width(hydro);
  river.d0 = bsn_hydro_depth(hydro);
  // The units differ between these two angles: the shore normal goes over in radians, the river
  // angle below in degrees.
  river.rma_dir = param->coast_normal * UTL_RAD_PER_DEG_15;
  river.rma = param->river_angle;

  Plume_ocean ocean{};
  ocean.cw = param->ocean_conc;
  ocean.vo = param->current_velocity;
  ocean.v_dir = param->current_dir;
  ocean.cc = param->current_width;
  ocean.so = param->so;
  ocean.sw = param->sw;

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Set plume grid");
  // Value-initialised, so the model starts from zero sizes and no arrays. The owner frees the grid
  // on every return below, which is possible because the mapping copies what it needs.
  const Utl_owned<Plume_grid, destroy_plume_data> grid(new Plume_grid());
  grid->ndy = param->n_river_nodes;
  // The ratio is cut to a whole number: 2.7 gives 2, and anything between 0 and 1 gives 0.
  grid->ndx = (gint32)std::trunc(param->grid_ratio);
  // The width is split evenly about the mouth: 2000 m runs from -1000 to 1000.
  grid->ymax = param->basin_width / 2;
  grid->ymin = -param->basin_width / 2;
  grid->max_len = param->basin_length;

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Set plume options");
  Plume_options options{};
  // Only type 1 selects the fjord; 0, the default, and 2 both leave it off.
  options.fjrd = param->type == 1 ? 1 : 0;
  options.o1 = 1;

  // The cut is toward zero, so 45.5 becomes 45, and both 0.9 and -0.5 become 0.
  Plume_inputs inputs{&river, sedload.data(), &ocean, n, (gint32)std::trunc(param->latitude)};

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Run the plume");
  // A plume the model refuses has filled nothing to map.
  if (plume(&inputs, grid.get(), &options) != 0) return NULL;

  Utl_dbl_grid **grids = plume_dbl_grid_new(n, (gint)(param->basin_length / param->cross_res),
                                            (gint)(param->basin_length / param->along_res),
                                            param->cross_res, param->along_res);
  if (!grids) return NULL;
  plume_output_3(&inputs, grid.get(), grids, param->rotate);
  // The first-axis length, twice the cells per side: 600 for the default basin.
  if (len) *len = utl_grid_n_x(grids[0]);
  if (n_grains) *n_grains = n;
  return grids;
}

// The order of steps matters. Scaling comes before rebinning, while the grid still holds the whole
// plume. Land comes after, because rebinning writes 0 into cells without source. Rotation is last,
// because land is chosen by column index, which matches the shore only while the grid is unturned.
Utl_dbl_grid **plume_output_3(const Plume_inputs *inputs, const Plume_grid *grid,
                              Utl_dbl_grid **dest, gint rotate) {
  if (!PLUME_SCAN_REQUIRE(inputs, "env")) return dest;
  if (!PLUME_SCAN_REQUIRE(grid, "grid")) return dest;
  if (!PLUME_SCAN_REQUIRE(dest, "dest")) return dest;
  if (!PLUME_SCAN_REQUIRE(*dest, "*dest")) return dest;

  // A turned copy owned by this call; the model's grid is left unchanged.
  const Owned_grids plume(plume_grid_to_dbl_grid(grid, inputs->n_grains));

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Mass balance");
  const Utl_owned<double, g_free> volume(
      plume_river_volume(inputs->river, inputs->sedload, inputs->n_grains));
  plume_dbl_grid_scale(plume.get(), volume.get());

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Rebin");
  plume_dbl_grid_rebin(plume.get(), dest);

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Set land");
  plume_dbl_grid_set_land(dest, -1);

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Rotate plume");
  if (rotate) {
    // Unturned output already has its shore normal at 90 degrees, so only the difference is
    // turned: a normal of 90 gives 0, and a normal of 0 gives -pi/2.
    const double angle = utl_reduce_angle(inputs->river->rma_dir) - G_PI / 2;
    g_log(NULL, G_LOG_LEVEL_MESSAGE, "Rotating %f degrees",
          (angle + G_PI / 2) * UTL_DEG_PER_RAD_15);
    // Half the doubled size is the mouth cell, (300, 300) in a 600 by 600 grid.
    plume_dbl_grid_rotate(dest, utl_grid_n_x(dest[0]) / 2, utl_grid_n_y(dest[0]) / 2, angle);
  }

  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Destroy grid");
  return dest;
}

// ---- Grid operations -------------------------------------------------------------------

Utl_dbl_grid **plume_dbl_grid_new(gint n, gint nx, gint ny, double dx, double dy) {
  if (n < 1 || nx < 1 || ny < 1) return NULL;
  Utl_dbl_grid **grids = g_new0(Utl_dbl_grid *, n + 1);
  for (gint k = 0; k < n; ++k) {
    // The doubling is done in 64 bits so that it cannot overflow gint.
    grids[k] = utl_grid_malloc(2 * (gint64)nx, 2 * (gint64)ny, sizeof(double));
    if (!PLUME_SCAN_REQUIRE(grids[k], "d_grid[n]")) {
      destroy_grids(grids);
      return NULL;
    }
    // Cell (nx, ny) lies at coordinate (0, 0), over the mouth, so that the
    // turn about it turns the plume about the mouth.
    utl_grid_set_x_lin(grids[k], -nx * dx, dx);
    // With 300 cells of 100 m a side, coordinates run from -30000 to 29900 and index 300 falls on
    // 0.
    utl_grid_set_y_lin(grids[k], -ny * dy, dy);
  }
  return grids;
}

Utl_dbl_grid **plume_grid_to_dbl_grid(const Plume_grid *grid, gint n) {
  if (!PLUME_SCAN_REQUIRE(grid, "grid")) return NULL;
  // The model's deposit holds grid->n_grains values per node, so a larger n would read past them.
  if (!PLUME_SCAN_REQUIRE(n > 0 && n <= grid->n_grains, "n_grains > 0")) return NULL;
  // A quarter turn, not a transposition: a transposition would mirror the
  // plume and put its +y side, where a positive current carries it, on the
  // wrong hand of the river.
  const gint ly = grid->ly;
  Utl_dbl_grid **out = g_new0(Utl_dbl_grid *, n + 1);
  for (gint g = 0; g < n; ++g) {
    Utl_dbl_grid *t = out[g] = utl_grid_malloc(ly, grid->lx, sizeof(double));
    double *row_coord = utl_grid_x_start(t);
    // Reversing the order along with the sign keeps row coordinates ascending when yval ascends,
    // so the cell area worked out in plume_dbl_grid_scale stays positive. With ly = 5, a yval[0]
    // of -1000 lands in row 4 as 1000.
    for (gint j = 0; j < ly; ++j) row_coord[ly - 1 - j] = -grid->yval[j];
    std::copy_n(grid->xval, grid->lx, utl_grid_y_start(t));
    double **d = utl_dbl_grid_data(t);
    for (gint i = 0; i < grid->lx; ++i)
      for (gint j = 0; j < ly; ++j) d[ly - 1 - j][i] = grid->deps[i][j][g];
  }
  return out;
}

Utl_dbl_grid **plume_dbl_grid_scale(Utl_dbl_grid **grids, const double *target) {
  if (!PLUME_SCAN_REQUIRE(grids, "grid")) return grids;
  if (!PLUME_SCAN_REQUIRE(target, "t")) return grids;
  for (gint g = 0; grids[g]; ++g) {
    Utl_dbl_grid *grid = grids[g];
    // Two nodes per axis are needed to take a spacing. A grid that fails is skipped and the others
    // are still scaled.
    if (!PLUME_SCAN_REQUIRE(utl_grid_n_x(grid) > 1 && utl_grid_n_y(grid) > 1, "g")) continue;
    const double *x = utl_grid_x_start(grid), *y = utl_grid_y_start(grid);
    // The first step of each axis stands for all of them, so the grid must be evenly spaced. With
    // deposits in metres per day, the result is a volume per day.
    const double mass = (x[1] - x[0]) * (y[1] - y[0]) * utl_dbl_grid_sum(grid);
    // Cells of 50 by 100 m whose values sum to 1.2 give 6000; a target of 8640 then multiplies the
    // grid by 1.44. An empty grid, with a sum of 0, is left alone, which avoids dividing by zero.
    if (mass > 0 && !utl_compare_dbl(mass, target[g], 1e-5))
      utl_dbl_grid_scalar_mult(grid, target[g] / mass);
    else if (mass < 0)
      utl_unreachable_reached(source_name, negative_mass_line);
  }
  return grids;
}

Utl_dbl_grid **plume_dbl_grid_rebin(Utl_dbl_grid **src, Utl_dbl_grid **dest) {
  if (!PLUME_SCAN_REQUIRE(src, "grid") || !PLUME_SCAN_REQUIRE(dest, "dest")) return dest;
  // The loop below runs to the end of src and indexes dest alongside, so a shorter dest would be
  // overrun.
  if (!PLUME_SCAN_REQUIRE(array_length(src) == array_length(dest),
                          "g_strv_length((gchar**)grid) == g_strv_length((gchar**)dest)"))
    return dest;
  for (gint g = 0; src[g]; ++g) utl_dbl_grid_rebin_bad_val(src[g], dest[g], 0);
  return dest;
}

Utl_dbl_grid **plume_dbl_grid_set_land(Utl_dbl_grid **grids, double value) {
  if (!PLUME_SCAN_REQUIRE(grids, "grid")) return grids;
  for (gint g = 0; grids[g]; ++g) {
    Utl_dbl_grid *grid = grids[g];
    const gint n_x = utl_grid_n_x(grid), n_y = utl_grid_n_y(grid);
    double *d = utl_dbl_grid_data_start(grid);
    // Each row is n_y consecutive values, and its first half is land: with 600 columns, 0 to 299
    // are filled and 300, the mouth's column, keeps its deposit. The cast keeps the offset from
    // overflowing gint.
    for (gint i = 0; i < n_x; ++i) std::fill_n(d + (gsize)i * n_y, n_y / 2, value);
  }
  return grids;
}

Utl_dbl_grid **plume_dbl_grid_rotate(Utl_dbl_grid **grids, gint i, gint j, double angle) {
  if (!PLUME_SCAN_REQUIRE(grids && *grids, "g")) return grids;
  // Only the first grid is tested, so the grids are expected to share one shape.
  if (!PLUME_SCAN_REQUIRE(utl_grid_is_in_domain(*grids, i, j), "utl_grid_is_in_domain(*g, i, j)"))
    return grids;
  for (gint g = 0; grids[g]; ++g) utl_dbl_grid_rotate(grids[g], angle, i, j, NULL);
  return grids;
}

// The box is shared, so the cut grids keep matching shapes and a cell index means the same place
// in each. The source grids are not freed.
Utl_dbl_grid **plume_dbl_grid_trim(Utl_dbl_grid **grids, double value) {
  if (!PLUME_SCAN_REQUIRE(grids, "grid") || !PLUME_SCAN_REQUIRE(*grids, "*grid")) return NULL;
  // The union of the boxes, in indices from each grid's lower bounds.
  gint first_row = G_MAXINT, first_col = G_MAXINT, last_row = -1, last_col = -1;
  const gint n = array_length(grids);
  for (gint g = 0; g < n; ++g) {
    const Utl_owned<gint32, g_free> box(utl_dbl_grid_crop_box_gt(grids[g], value));
    if (box.get()[0] >= utl_grid_n_x(grids[g]) || box.get()[1] >= utl_grid_n_y(grids[g]))
      continue;  // nothing above value in this grid
    first_row = std::min(first_row, box.get()[0]);
    first_col = std::min(first_col, box.get()[1]);
    last_row = std::max(last_row, box.get()[0] + box.get()[2]);
    last_col = std::max(last_col, box.get()[1] + box.get()[3]);
  }
  // Still -1 only if every grid was skipped above.
  if (last_row < 0) return NULL;
  Utl_dbl_grid **out = g_new0(Utl_dbl_grid *, n + 1);
  for (gint g = 0; g < n; ++g)
    out[g] = utl_grid_sub(grids[g], utl_grid_low_x(grids[g]) + first_row,
                          utl_grid_low_y(grids[g]) + first_col, last_row - first_row + 1,
                          last_col - first_col + 1);
  return out;
}

double *plume_river_volume(const Plume_river *river, const Plume_sediment *sedload, gint n) {
  if (!PLUME_SCAN_REQUIRE(river && sedload, "env")) return NULL;
  if (!PLUME_SCAN_REQUIRE(n > 0, "n_grains > 0")) return NULL;
  // For example, q = 100 m^3/s at 1.8 kg/m^3 and a bulk density of 1800 kg/m^3 gives 100 * 1.8 *
  // 86400 / 1800 = 8640 m^3 per day.
  double *volume = g_new(double, n);
  for (gint g = 0; g < n; ++g)
    volume[g] = river->q * river->conc[g] * UTL_SECONDS_PER_DAY / sedload[g].rho;
  return volume;
}

gint plume_print_data(const char *prefix, Utl_dbl_grid **grids, gint len, gint n_grains) {
  // The three requirements are tested separately before returning, so each one that fails is
  // reported, not just the first. A NULL prefix returns 0 without a report.
  const gboolean have = PLUME_SCAN_REQUIRE(grids && *grids, "deposit && *deposit");
  const gboolean len_ok = PLUME_SCAN_REQUIRE(len > 0, "len > 0");
  const gboolean n_ok = PLUME_SCAN_REQUIRE(n_grains > 0, "n_grains > 0");
  if (!have || !len_ok || !n_ok || !prefix) return 0;

  constexpr const char *stars = "************************************";
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "%s", stars);
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Number of grain sizes: %d", n_grains);
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Number of rows       : %d", len);
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Number of cols       : %d", utl_grid_n_y(grids[0]));
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "Units                : %s", "m/day");
  g_log(NULL, G_LOG_LEVEL_MESSAGE, "%s", stars);

  gint total = 0;
  // Ends at n_grains or at the array's end mark, whichever comes first, so too large a count does
  // no harm.
  for (gint k = 0; k < n_grains && grids[k]; ++k) {
    const Utl_owned_str name(g_strdup_printf("%s-%d.%s", prefix, k, "csv"));
    GError *error = NULL;
    const gint n = utl_dlm_print_dbl_grid(name.get(), ",", grids[k], &error);
    // The error is dropped here and the failed file adds nothing to the total; files already
    // written stay in place.
    if (error) {
      g_error_free(error);
      break;
    }
    total += n;
  }
  return total;
}
