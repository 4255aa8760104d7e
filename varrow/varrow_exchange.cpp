/*
 * Moves data between the cube inside a Varrow_state and plain arrays of doubles, so that a caller
 * can read and change the simulation by name. Reads go through measure for one value per column,
 * or through a property subgrid for the voxels; a prefix of the name picks the road. Writes check
 * the state and the array first, then change the cube in place. Column arrays run in id order,
 * fastest along y, and carry no length, so the caller must size them from the cube. A write whose
 * checks fail leaves the cube as it was.
 */
#include "varrow_exchange.h"

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "bsn_cell.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_cube_wide.h"
#include "bsn_hydro.h"
#include "bsn_property_file.h"
#include "bsn_river.h"
#include "bsn_shore.h"
#include "bsn_tripod.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_ndgrid.h"

namespace {

// Columns above this elevation (m) are land, below its negative ocean.
constexpr double kLandElevation = 0.1;

// The && matters: state->p is read only once state is known not to be NULL.
bool has_cube(const Varrow_state *state) {
  return utl_check_requirement_text(state != NULL, "state") &&
         utl_check_requirement_text(state->p != NULL, "state->p");
}

// The rest of name after prefix (compared without regard to case), or NULL.
const char *after_prefix(const char *name, const char *prefix) {
  // A name equal to the prefix gives the empty string, not NULL, so a bare "Voxel" still counts as
  // a voxel name.
  const size_t n = strlen(prefix);
  return name && g_ascii_strncasecmp(name, prefix, n) == 0 ? name + n : NULL;
}

gint64 n_columns(const Varrow_state *state) { return bsn_cube_size(state->p); }

double elevation(const Bsn_cube *cube, gint64 id) {
  return bsn_column_top_height(bsn_cube_col(cube, id));
}

// Fills values with the measurement of every column; false for an unknown
// measurement.
bool measure(const Varrow_state *state, const char *name, double *values) {
  Bsn_measurement *m = bsn_measurement_new(name);
  if (!utl_check_requirement(m)) return false;
  // Ids run along y first: with n_y = 3, id 5 is row 5 / 3 = 1, column 5 % 3 = 2.
  const gint32 n_y = bsn_cube_n_y(state->p);
  for (gint64 id = 0; id < n_columns(state); ++id)
    values[id] = bsn_measurement_make(m, state->p, id / n_y, id % n_y);
  bsn_measurement_destroy(m);
  return true;
}

// Both bits may be set at once. Columns from -0.1 to 0.1 m belong to neither side and keep their
// value under every mask: one at 0.05 m is never blanked.
void mask_columns(const Varrow_state *state, double *values, gint mask) {
  for (gint64 id = 0; id < n_columns(state); ++id) {
    const double z = elevation(state->p, id);
    if (((mask & MASK_LAND) && z > kLandElevation) || ((mask & MASK_OCEAN) && z < -kLandElevation))
      values[id] = VARROW_NO_VALUE;
  }
}

// The change of thickness since state->thickness was stored: positive where the column has grown,
// negative where it has lost sediment, 0 on land. The caller frees the array with g_free.
double *new_erosion(const Varrow_state *state) {
  const gint64 n = n_columns(state);
  // The stored thicknesses are indexed by column id below, so a vector of another length would be
  // read out of bounds.
  if (!utl_check_requirement_text((gint64)state->thickness.size() == n, "state->thickness"))
    return NULL;
  // g_new of no elements returns NULL, which callers take for failure; asking for at least one
  // keeps the two apart.
  double *thickness = g_new(double, (gsize)MAX(n, 1));
  if (!measure(state, "Thickness", thickness)) {
    g_free(thickness);
    return NULL;
  }
  for (gint64 id = 0; id < n; ++id)
    thickness[id] =
        elevation(state->p, id) > kLandElevation ? 0 : thickness[id] - state->thickness[(size_t)id];
  return thickness;
}

// The shape of a name's grid: its dimension count and up to three extents.
gint fill_shape(const Varrow_state *state, const char *name, gint shape[3]) {
  const Bsn_cube *c = state->p;
  const bool voxel = after_prefix(name, "Voxel") != NULL;
  const bool one_row = bsn_cube_n_x(c) == 1;
  const gint n_rows = (gint)bsn_cube_n_rows(c);
  const gint dims[4][4] = {
      {3, bsn_cube_n_x(c), bsn_cube_n_y(c), n_rows},  // voxel, 3-D
      {2, bsn_cube_n_y(c), n_rows, 0},                // voxel, cross-section
      {2, bsn_cube_n_x(c), bsn_cube_n_y(c), 0},       // columns, 3-D
      {1, bsn_cube_n_y(c), 0, 0},                     // columns, cross-section
  };
  // The table index is 0 or 2 for the kind of value, plus 1 for a cross-section. "Elevation" on a
  // cube of 1 by 3 columns takes entry 2 + 1 = 3: one dimension of extent 3. All three places of
  // shape are written, the unused ones with 0.
  const gint *d = dims[(voxel ? 0 : 2) + (one_row ? 1 : 0)];
  std::copy(d + 1, d + 4, shape);
  return d[0];
}

// NULL for a failed check as well as for a cube that gives no river; the channel readers turn both
// into 0, which a caller can't tell from a true 0.
Bsn_hydro *external_river(const Varrow_state *state) {
  return has_cube(state) ? bsn_cube_external_river(state->p) : NULL;
}

bool can_write(const Varrow_state *state, const void *vals) {
  // Evaluated on its own line so that a missing cube is reported even when vals is NULL too.
  const bool cube = has_cube(state);
  return utl_check_requirement_text(vals != NULL, "val") && cube;
}

}  // namespace

// ---- Names ---------------------------------------------------------------------

char **varrow_get_exchange_items(void) { return bsn_measurement_all_names(); }

char *varrow_get_exchange_item_unit(const char *name) { return bsn_measurement_unit(name); }

char **varrow_get_exchange_cube_items(void) { return bsn_property_all_names(); }

// ---- Reading -------------------------------------------------------------------

double *varrow_get_value(Varrow_state *state, const char *name, gint *shape) {
  // The caller frees the result with g_free. If shape is given, only as many extents are written
  // as the name has dimensions: one for columns of a cross-section, two in 3-D.
  if (!has_cube(state) || !utl_check_requirement(name)) return NULL;
  double *values = g_new(double, (gsize)MAX(n_columns(state), 1));
  if (!measure(state, name, values)) {
    g_free(values);
    return NULL;
  }
  if (shape) {
    gint extents[3];
    const gint n_dim = fill_shape(state, name, extents);
    std::copy(extents, extents + n_dim, shape);
  }
  return values;
}

double *varrow_get_surface_value(Varrow_state *state, const char *name, double *values, gint mask) {
  // The caller owns values, which needs room for one double per column. The same pointer comes
  // back on success, NULL on failure.
  if (!has_cube(state) || !utl_check_requirement(name) || !utl_check_requirement(values))
    return NULL;
  if (!measure(state, name, values)) return NULL;
  mask_columns(state, values, mask);
  return values;
}

double *varrow_get_value_cube(Varrow_state *state, const char *name, gint *dimen) {
  if (!has_cube(state) || !utl_check_requirement(name)) return NULL;
  Bsn_property *p = bsn_property_new(name);
  if (!utl_check_requirement(p)) return NULL;
  Utl_ndgrid *g = bsn_cube_property_subgrid(state->p, p, NULL, NULL, NULL);
  bsn_property_destroy(p);
  if (!g) return NULL;
  // The grid's sizes are handed over in reverse, its last one first. Three are written even for a
  // cross-section, so dimen needs three places.
  if (dimen)
    for (int d = 0; d < 3; ++d) dimen[d] = (gint)g->size[(size_t)(2 - d)];
  double *data = static_cast<double *>(g->data);
  // An empty grid has no block; the caller still gets an array to free.
  if (!data) data = g_new0(double, 1);
  // FALSE keeps the data block alive while the grid around it goes; the block now belongs to the
  // caller.
  utl_ndgrid_destroy(g, FALSE);
  return data;
}

// Copies the voxels into the caller's array, whose size can't be checked here: it must hold the
// product of the three grid sizes. An empty grid copies nothing and still succeeds.
double *varrow_get_sediment_value(Varrow_state *state, const char *name, double *values) {
  if (!utl_check_requirement(values)) return NULL;
  gint dimen[3] = {0, 0, 0};
  double *data = varrow_get_value_cube(state, name, dimen);
  if (!data) return NULL;
  // The cast makes the product 64 bits wide, so large grids don't overflow gint.
  std::copy(data, data + (gint64)dimen[0] * dimen[1] * dimen[2], values);
  g_free(data);
  return values;
}

double *varrow_get_value_data(Varrow_state *state, const char *name, gint *dimen) {
  if (const char *property = after_prefix(name, "Voxel"))
    return varrow_get_value_cube(state, property, dimen);
  // Tested before the plain measurements because erosion is worked out here from the stored
  // thicknesses and not by a Bsn_measurement. It must match the whole name, without regard to
  // case.
  if (name && g_ascii_strcasecmp(name, "Erosion") == 0) {
    if (!has_cube(state)) return NULL;
    if (dimen) {
      gint extents[3];
      const gint n_dim = fill_shape(state, name, extents);
      std::copy(extents, extents + n_dim, dimen);
    }
    return new_erosion(state);
  }
  return varrow_get_value(state, name, dimen);
}

// The prefix decides the source: "SeaFloor" reads the measurement named after it and blanks land
// with VARROW_NO_VALUE, "Voxel" reads a property, and other names go to varrow_get_value_data. The
// caller frees the data and the shape.
double *varrow_get_double(Varrow_state *state, const char *name, gint *n_dim, gint **shape) {
  if (!has_cube(state) || !utl_check_requirement(name)) return NULL;
  gint dims = 0;
  gint *extents = varrow_get_value_shape(state, name, &dims);
  double *data = NULL;
  if (const char *measurement = after_prefix(name, "SeaFloor")) {
    data = varrow_get_value(state, measurement, NULL);
    if (data) mask_columns(state, data, MASK_LAND);
  } else if (const char *property = after_prefix(name, "Voxel")) {
    data = varrow_get_value_cube(state, property, extents);
  } else {
    data = varrow_get_value_data(state, name, NULL);
  }
  if (n_dim) *n_dim = dims;
  // Once the first checks pass, the shape is handed over even if the data turns out NULL, so the
  // caller must free it in that case too.
  if (shape)
    *shape = extents;
  else
    g_free(extents);
  return data;
}

gint *varrow_get_value_shape(Varrow_state *state, const char *name, gint *n_dim) {
  if (!has_cube(state)) return NULL;
  // Three zeroed places whatever the dimension count, so a cross-section's columns give {n_y, 0,
  // 0}.
  gint *shape = g_new0(gint, 3);
  const gint dims = fill_shape(state, name, shape);
  if (n_dim) *n_dim = dims;
  return shape;
}

gint *varrow_get_grid_shape(Varrow_state *state, const char *name, gint *n_dim) {
  return varrow_get_value_shape(state, name, n_dim);
}

// Spacings come in the order x, y, z with the absent axes cut off at either end. Voxels of a
// cross-section take first = 1 and last = 3, which gives {y, z} and n_dim = 2.
double *varrow_get_value_spacing(Varrow_state *state, const char *name, gint *n_dim) {
  if (!has_cube(state)) return NULL;
  const Bsn_cube *c = state->p;
  const bool voxel = after_prefix(name, "Voxel") != NULL;
  const double all[3] = {bsn_cube_x_res(c), bsn_cube_y_res(c), bsn_cube_z_res(c)};
  // A cross-section has no x axis; only the voxels have a z axis.
  const int first = bsn_cube_n_x(c) == 1 ? 1 : 0;
  const int last = voxel ? 3 : 2;
  double *spacing = g_new0(double, 3);
  std::copy(all + first, all + last, spacing);
  if (n_dim) *n_dim = last - first;
  return spacing;
}

gint *varrow_get_value_dimen(Varrow_state *state, const char *name, gint *dimen) {
  // On a failed check the caller's array comes back untouched, so a result that isn't NULL is no
  // sign of success.
  if (!has_cube(state) || !utl_check_requirement(dimen)) return dimen;
  const gint n_x = bsn_cube_n_x(state->p), n_y = bsn_cube_n_y(state->p);
  const bool voxel = after_prefix(name, "Voxel") != NULL;
  // Columns give {n_y, n_x, 1}; voxels give {-1, n_y, n_x}, where -1 stands in place of a vertical
  // count.
  dimen[0] = voxel ? -1 : n_y;
  dimen[1] = voxel ? n_y : n_x;
  dimen[2] = voxel ? n_x : 1;
  return dimen;
}

double *varrow_get_value_res(Varrow_state *state, const char *name, double *res) {
  if (!has_cube(state) || !utl_check_requirement(res)) return res;
  const double x = bsn_cube_x_res(state->p), y = bsn_cube_y_res(state->p),
               z = bsn_cube_z_res(state->p);
  const bool voxel = after_prefix(name, "Voxel") != NULL;
  // Voxels list the spacings as z, y, x, other names as x, y, z; y stays in the middle.
  res[0] = voxel ? z : x;
  res[1] = y;
  res[2] = voxel ? x : z;
  return res;
}

double varrow_get_channel_suspended_load(Varrow_state *state) {
  const Bsn_hydro *r = external_river(state);
  return r ? bsn_hydro_nth_concentration(r, 0) : 0;
}

double varrow_get_channel_width(Varrow_state *state) {
  const Bsn_hydro *r = external_river(state);
  return r ? bsn_hydro_width(r) : 0;
}

double varrow_get_channel_depth(Varrow_state *state) {
  const Bsn_hydro *r = external_river(state);
  return r ? bsn_hydro_depth(r) : 0;
}

double varrow_get_channel_velocity(Varrow_state *state) {
  const Bsn_hydro *r = external_river(state);
  return r ? bsn_hydro_velocity(r) : 0;
}

gboolean varrow_print_surface_value(Varrow_state *state, const char *prefix, const char *name) {
  // All three checks run before the return, so one call reports every missing argument.
  const bool s = utl_check_requirement_text(state != NULL && state->p != NULL, "s");
  const bool p = utl_check_requirement(prefix);
  const bool v = utl_check_requirement_text(name != NULL, "val_s");
  if (!s || !p || !v) return FALSE;
  double *values = varrow_get_value(state, name, NULL);
  if (!values) return FALSE;
  // The sizes go slowest first; column-id order runs fastest along y, so the
  // brick is n_y by n_x by one layer.
  const gint32 size[3] = {1, bsn_cube_n_x(state->p), bsn_cube_n_y(state->p)};
  const double brick[3] = {1, 1, 1};
  // GLib wants an error pointer that starts as NULL; it is set only on failure, then logged and
  // freed here.
  GError *error = NULL;
  const gboolean ok = utl_bov_print(prefix, values, name, size, brick, &error);
  if (error) {
    g_log(NULL, G_LOG_LEVEL_WARNING, "%s", error->message);
    g_error_free(error);
  }
  g_free(values);
  return ok;
}

// ---- Writing -------------------------------------------------------------------

Varrow_state *varrow_set_double(Varrow_state *state, const char *name, const double *vals) {
  typedef Varrow_state *(*Setter)(Varrow_state *, const double *);
  static const struct {
    const char *name;
    Setter set;
  } setters[] = {
      {"Basement", varrow_set_basement},
      {"Uplift", varrow_set_uplift},
      {"DepositionToElevation", varrow_set_subaerial_deposition_to},
      {"WaterDischarge", varrow_set_discharge},
      {"BedLoadFlux", varrow_set_bed_load_flux},
  };
  for (const auto &s : setters)
    if (name && g_ascii_strcasecmp(name, s.name) == 0) return s.set(state, vals);
  g_printerr("varrow_set_double: %s: Unknown value string\n", name ? name : "(null)");
  return state;
}

// Absolute base heights, one per column, where varrow_set_uplift adds to the heights already
// there.
Varrow_state *varrow_set_basement(Varrow_state *state, const double *vals) {
  if (can_write(state, vals))
    for (gint64 id = 0; id < n_columns(state); ++id)
      bsn_column_set_base_height(bsn_cube_col(state->p, id), vals[id]);
  return state;
}

// Values of -999 or less mark columns to leave alone. NaN fails the comparison too and is skipped.
Varrow_state *varrow_set_uplift(Varrow_state *state, const double *vals) {
  if (can_write(state, vals))
    for (gint64 id = 0; id < n_columns(state); ++id)
      if (vals[id] > -999) bsn_column_adjust_base_height(bsn_cube_col(state->p, id), vals[id]);
  return state;
}

Varrow_state *varrow_set_subaerial_deposition_to(Varrow_state *state, const double *vals) {
  if (!can_write(state, vals)) return state;
  // All elevations are measured before the first deposit. A column at 1.5 m with a target of 3 m
  // gets 3 - 1.5 = 1.5 m; a target below the surface gives a negative amount, passed on as it is.
  std::vector<double> dz((size_t)n_columns(state));
  if (!measure(state, "Elevation", dz.data())) return state;
  for (size_t id = 0; id < dz.size(); ++id) dz[id] = vals[id] - dz[id];
  return varrow_set_subaerial_deposition(state, dz.data());
}

Varrow_state *varrow_set_subaerial_deposition(Varrow_state *state, const double *vals) {
  if (can_write(state, vals))
    for (gint64 id = 0; id < n_columns(state); ++id)
      bsn_cube_col_deposit_equal_amounts(state->p, id, vals[id]);
  return state;
}

Varrow_state *varrow_set_deposition(Varrow_state *state, const double *vals) {
  if (!can_write(state, vals)) return state;
  // One bedload cell serves the whole call and stays owned here, so it is destroyed once the cube
  // is done with it.
  Bsn_cell *cell = bsn_cell_new_bedload(NULL, 1.);
  bsn_cube_deposit_cell(state->p, vals, cell);
  bsn_cell_destroy(cell);
  return state;
}

Varrow_state *varrow_set_discharge(Varrow_state *state, const double *vals) {
  if (can_write(state, vals)) bsn_cube_set_discharge(state->p, vals);
  return state;
}

// Ranks the shore columns by flux and gives one to each river trunk, the largest first. The
// trunk's share goes equally to its leaves, whose hinge moves to that shore column. Values of
// columns off the shore are ignored.
Varrow_state *varrow_set_bed_load_flux(Varrow_state *state, const double *vals) {
  if (!can_write(state, vals)) return state;
  Bsn_cube *cube = state->p;
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Setting BedLoadFlux...");

  // The shore columns, taken in decreasing id order so that the stable sort
  // puts the larger id first among equal fluxes.
  struct Shore {
    gint32 id;
    double flux;
  };
  std::vector<Shore> shore;
  for (gint64 id = n_columns(state) - 1; id >= 0; --id)
    if (is_shore_cell_id(cube, (gint32)id)) shore.push_back({(gint32)id, vals[id]});
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Sorting fluxes...");
  std::stable_sort(shore.begin(), shore.end(),
                   [](const Shore &a, const Shore &b) { return a.flux > b.flux; });
  if (shore.empty()) {
    g_log(NULL, G_LOG_LEVEL_DEBUG, "No shoreline cells with flux.");
    return state;
  }
  // After the sort the first flux is the largest, so if it isn't above 0 there is nothing to hand
  // out and the rivers stay as they were.
  if (!(shore[0].flux > 0)) return state;

  // The trunks carry the whole shore flux between them.
  const size_t n = std::min<size_t>((size_t)MAX(bsn_cube_n_rivers(cube), 0), shore.size());
  const auto sum = [](double s, const Shore &c) { return s + c.flux; };
  const double all = std::accumulate(shore.begin(), shore.end(), 0., sum);
  const double largest = std::accumulate(shore.begin(), shore.begin() + (long)n, 0., sum);
  // Fluxes of 6, 3 and 1 with two rivers give all = 10 and largest = 9, so the trunks carry 6.67
  // and 3.33, again 10 together. With no rivers largest is 0, and the test avoids dividing by it.
  const double scale = largest > 0 ? all / largest : 1;

  const double dt = bsn_cube_time_step(cube);
  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  for (size_t k = 0; k < n; ++k) {
    // The array ends with NULL. Only the array is freed below; the rivers in it are still in use
    // by the cube.
    Bsn_river **leaves = bsn_river_leaves(bsn_cube_borrow_nth_river(cube, (gint32)k));
    gint n_leaves = 0;
    while (leaves && leaves[n_leaves]) ++n_leaves;
    if (n_leaves > 0) {
      // Flux times the time step over one column's area, shared by the leaves. With dt = 1, area =
      // 100, flux 6, scale 1 and two leaves, t = 1 / 100 * 6 / 2 * 10 = 0.3.
      const double t = dt / area * shore[k].flux * scale / n_leaves * 10;
      Bsn_cell *cell = bsn_cell_new_env();
      bsn_cell_add_equal_amounts(cell, t);
      const Utl_ind_2 hinge = bsn_cube_sub(cube, shore[k].id);
      for (gint l = 0; l < n_leaves; ++l) {
        bsn_river_add_cell(leaves[l], cell);
        bsn_river_set_hinge(leaves[l], hinge.i, hinge.j);
      }
      bsn_hydro_add_cell(bsn_cube_external_river(cube), cell);
      bsn_cell_destroy(cell);
    }
    g_free(leaves);
  }
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Set BedLoadFlux...");
  return state;
}

// This and the setters after it read a single double through val, not one per column.
Varrow_state *varrow_set_channel_bedload(Varrow_state *state, const double *val) {
  if (can_write(state, val)) bsn_cube_set_external_river_bedload(state->p, *val);
  return state;
}

Varrow_state *varrow_set_channel_suspended_load(Varrow_state *state, const double *val) {
  if (can_write(state, val)) bsn_cube_set_external_river_suspended_load(state->p, *val);
  return state;
}

Varrow_state *varrow_set_channel_width(Varrow_state *state, const double *val) {
  if (can_write(state, val)) bsn_cube_set_external_river_width(state->p, *val);
  return state;
}

Varrow_state *varrow_set_channel_depth(Varrow_state *state, const double *val) {
  if (can_write(state, val)) bsn_cube_set_external_river_depth(state->p, *val);
  return state;
}

Varrow_state *varrow_set_channel_velocity(Varrow_state *state, const double *val) {
  if (can_write(state, val)) bsn_cube_set_external_river_velocity(state->p, *val);
  return state;
}

Varrow_state *varrow_set_sea_level(Varrow_state *state, const double *val) {
  if (can_write(state, val)) bsn_cube_set_sea_level(state->p, *val);
  return state;
}

// Only "BASEMENT" is handled, in any case. The result is 1 just for an id outside the cube; an
// unknown name or a NULL cube or vals gives 0, as success does.
gint varrow_set_val_at(Bsn_cube *cube, const char *name, const gint *ids, const double *vals) {
  if (!name || g_ascii_strcasecmp(name, "BASEMENT") != 0) return 0;
  if (!utl_check_requirement(cube) || !utl_check_requirement(vals)) return 0;
  // Without ids, vals holds one height for every column; with them, one per listed id.
  if (!ids) {
    for (gint64 id = 0; id < bsn_cube_size(cube); ++id)
      bsn_column_set_base_height(bsn_cube_col(cube, id), vals[id]);
    return 0;
  }
  // Every id is checked before any base moves.
  for (const gint *id = ids; *id != -1; ++id)
    if (!utl_check_requirement_text(bsn_cube_is_in_domain_id(cube, *id), "id in cube")) return 1;
  // vals follows the list, not the column: ids {4, 7, -1} put vals[0] on column 4 and vals[1] on
  // column 7. An id listed twice keeps its last value.
  for (gint k = 0; ids[k] != -1; ++k)
    bsn_column_set_base_height(bsn_cube_col(cube, ids[k]), vals[k]);
  return 0;
}
