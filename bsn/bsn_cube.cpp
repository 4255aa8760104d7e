#include "bsn_cube.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bsn_sediment.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_mem.h"
#include "utl_num.h"
#include "utl_str.h"

G_DEFINE_QUARK(bsn-cube-error-quark, bsn_cube_error)
G_DEFINE_QUARK(bsn-cube-susp-grid-quark, bsn_cube_susp_grid)

namespace {

// The process-wide mode, set once by the simulation program.
Varrow_mode varrow_mode = VARROW_MODE_NONE;

// Room of every column the cube makes.
constexpr gint64 kColumnCells = 16;

// The group of the initialization file that describes the basin.
constexpr const char *kGlobalGroup = "global";
constexpr const char *kMarginName = "margin name";
constexpr const char *kVerticalRes = "vertical resolution";
constexpr const char *kXRes = "x resolution";
constexpr const char *kYRes = "y resolution";
constexpr const char *kBathyFile = "bathymetry file";
constexpr const char *kSedimentFile = "sediment file";

using Str = Utl_owned_str;
void free_grid(Utl_dbl_grid *g) { utl_grid_destroy(g, TRUE); }
using Grid = Utl_owned<Utl_dbl_grid, free_grid>;
using Sediment = Utl_owned<Bsn_sediment, bsn_sediment_destroy>;

// A file named in a file read from the input directory is taken inside that
// directory unless it is absolute.
Str resolve_path(const char *prefix, const char *name) {
  return Str(utl_path_in_prefix(prefix, name));
}

void destroy_susp_grid_notify(gpointer grid) {
  bsn_cube_destroy_in_suspension(static_cast<Bsn_cell_grid *>(grid));
}

void destroy_storm_notify(gpointer storm) {
  bsn_ocean_storm_destroy(static_cast<Bsn_ocean_storm *>(storm));
}

// A new storm with the fields of s.
Bsn_ocean_storm *storm_dup(const Bsn_ocean_storm *s) {
  Bsn_ocean_storm *d = bsn_ocean_storm_new();
  bsn_ocean_storm_set_val(d, s->value);
  bsn_ocean_storm_set_duration(d, s->duration);
  bsn_ocean_storm_set_index(d, s->index);
  if (s->wave) bsn_ocean_storm_set_wave(d, s->wave.get());
  return d;
}

// The link of a trunk in the cube's list, NULL when river is not one.
GList *trunk_link(const Bsn_cube *c, const Bsn_river *river) {
  return g_list_find(c->river, river);
}

// Destroys the grid of the river, then those of its branches, depth first,
// left before right.
void detach_tree_grids(Bsn_river *river) {
  if (!river) return;
  bsn_river_detach_susp_grid(river);
  detach_tree_grids(bsn_river_left(river));
  detach_tree_grids(bsn_river_right(river));
}

// The resolutions a basin takes: columns up to 100 km apart (a continental
// margin in a few dozen columns; finer spacings are bounded by the count of
// columns a cube may hold) and cells from 0.1 mm (a lamina) to 1 km high,
// for a column grows a cell for every cell height of deposit.  Beyond these
// a grid's areas and masses leave the range of any basin.
struct Resolution {
  const char *label;
  double low;        // m
  bool low_is_open;  // the value must lie above low
  double high;       // m
};
constexpr Resolution kVerticalRange = {kVerticalRes, 1e-4, false, 1e3};
constexpr Resolution kXRange = {kXRes, 0, true, 1e5};
constexpr Resolution kYRange = {kYRes, 0, true, 1e5};

// A resolution of the "global" group must be a length within its range,
// for it becomes every cell height or column spacing.
gboolean check_resolution(const Utl_key_file *kf, const Resolution &r, double value,
                          const char *file, GError **error) {
  Str text(utl_key_file_get_value(kf, kGlobalGroup, r.label));
  // The whole value must be the number: "10 km" is not 10 m.
  const bool above_low = value > r.low || (!r.low_is_open && value == r.low);
  if (utl_str_is_number(text.get(), NULL) && above_low && value <= r.high) return TRUE;
  g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_BAD_RESOLUTION,
              r.low_is_open ? "%s: %s: %s must be a number of metres above %g and at most %g "
                              "(found %s)"
                            : "%s: %s: %s must be a number of metres within %g and %g (found %s)",
              file, kGlobalGroup, r.label, r.low, r.high, text ? text.get() : "nothing");
  return FALSE;
}

// The longest margin name: the output files are named after it, with a
// number and an extension after it, and a file name holds 255 bytes.
constexpr size_t kMaxNameLength = 200;

// The margin name names the run's output files ("<name>0001.cpr"): it must
// be given and make one file name in any folder.
gboolean check_margin_name(const char *name, const char *file, GError **error) {
  const char *why = !name                           ? NULL
                    : !*name                        ? "it is empty"
                    : strchr(name, '/')             ? "it holds a '/'"
                    : strlen(name) > kMaxNameLength ? "it is longer than 200 characters"
                                                    : "";
  if (name && !*why) return TRUE;
  if (!name)
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_BAD_NAME,
                "%s: %s: no %s given (the output files are named after it)", file, kGlobalGroup,
                kMarginName);
  else
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_BAD_NAME,
                "%s: %s: %s '%s' cannot name the output files: %s", file, kGlobalGroup,
                kMarginName, name, why);
  return FALSE;
}

// About what one column of a new cube takes: the column, its room of cells
// (each with its fractions and the heap's bookkeeping), its pointers and its
// cells of the discharge, bed-load and bathymetry grids.  Bytes.
gint64 column_bytes(gint64 n_types) {
  constexpr gint64 heap = 16;  // the allocator's bookkeeping of one block
  const gint64 room = kColumnCells / 16 * 16 + 16;
  const gint64 cell = (gint64)sizeof(Bsn_cell) + heap + n_types * (gint64)sizeof(double) + heap +
                      (gint64)sizeof(Bsn_cell *);
  return (gint64)sizeof(Bsn_column) + heap + room * cell + 4 * (gint64)sizeof(double);
}

// The machine's memory in bytes; 0 when it cannot be told.
gint64 machine_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? (gint64)pages * (gint64)page : 0;
}

// The most columns of n_types grain types that the program allows and the
// machine's memory holds, and the reason in words.
gint64 column_limit(gint64 n_types, std::string *why) {
  const gint64 bytes = machine_bytes();
  const gint64 each = column_bytes(std::max<gint64>(n_types, 1));
  if (bytes <= 0 || bytes / each >= BSN_MAX_COLUMNS) {
    *why = "the most a cube may have";
    return BSN_MAX_COLUMNS;
  }
  char *text = g_strdup_printf("at about %.1f kB a column, what the %.1f GB of memory of this "
                               "machine holds",
                               (double)each / 1e3, (double)bytes / 1e9);
  *why = text;
  g_free(text);
  return bytes / each;
}

}  // namespace

// ---- Mode ----------------------------------------------------------------------

void bsn_mode_set(Varrow_mode mode) {
  if (varrow_mode != VARROW_MODE_NONE) return;
  if (mode == VARROW_MODE_3D || mode == VARROW_MODE_2D) varrow_mode = mode;
}

gboolean bsn_mode_is(Varrow_mode mode) { return varrow_mode == mode; }
gboolean bsn_mode_is_2d(void) { return varrow_mode == VARROW_MODE_2D; }
gboolean bsn_mode_is_3d(void) { return varrow_mode == VARROW_MODE_3D; }

// ---- Construction and destruction -------------------------------------------

Bsn_cube *bsn_cube_new_empty(gint64 n_x, gint64 n_y) {
  if (n_x < 0 || n_y < 0) return NULL;
  // The counts and the size are 32-bit fields and results.
  if (n_x > G_MAXINT32 || n_y > G_MAXINT32 || (n_y > 0 && n_x > G_MAXINT32 / n_y)) return NULL;

  Bsn_cube *c = new Bsn_cube;
  c->n_x = static_cast<gint32>(n_x);
  c->n_y = static_cast<gint32>(n_y);
  const gint64 n = n_x * n_y;
  c->rows.assign(static_cast<size_t>(n_x), nullptr);
  if (n > 0) {
    c->block.assign(static_cast<size_t>(n), nullptr);
    for (gint64 i = 0; i < n_x; i++) c->rows[static_cast<size_t>(i)] = c->block.data() + i * n_y;
    c->discharge = reinterpret_cast<double **>(
        utl_alloc_2(static_cast<gsize>(n_x), static_cast<gsize>(n_y), sizeof(double)));
    c->bed_load_flux = reinterpret_cast<double **>(
        utl_alloc_2(static_cast<gsize>(n_x), static_cast<gsize>(n_y), sizeof(double)));
  }
  c->col = n_x > 0 ? c->rows.data() : nullptr;
  c->to_add = bsn_cell_new_env();
  c->to_remove = bsn_cell_new_env();
  return c;
}

Bsn_cube *bsn_cube_new(gint64 n_x, gint64 n_y) {
  Bsn_cube *c = bsn_cube_new_empty(n_x, n_y);
  if (!c || c->block.empty()) return c;
  for (gint64 i = 0; i < n_x; i++)
    for (gint64 j = 0; j < n_y; j++) {
      Bsn_column *col = bsn_column_new(kColumnCells);
      bsn_column_set_x_position(col, static_cast<double>(i));
      bsn_column_set_y_position(col, static_cast<double>(j));
      c->col[i][j] = col;
    }
  return c;
}

Bsn_cube *bsn_cube_new_from_file(const char *file, const char *prefix, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!file) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_FILE, "No initialization file given");
    return NULL;
  }
  Str full = resolve_path(prefix, file);
  // The mode chooses the bathymetry reader; checking it first leaves
  // nothing read or installed for a run that cannot start.
  if (varrow_mode == VARROW_MODE_NONE) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_MODE, "%s: The 2-D/3-D mode is not set",
                full.get());
    return NULL;
  }

  GError *err = NULL;
  Utl_key_file *kf = utl_key_file_scan(full.get(), &err);
  if (!kf) {
    g_propagate_error(error, err);
    return NULL;
  }
  Str margin(utl_key_file_get_value(kf, kGlobalGroup, kMarginName));
  const double dz = utl_key_file_get_dbl_value(kf, kGlobalGroup, kVerticalRes);
  const double dx = utl_key_file_get_dbl_value(kf, kGlobalGroup, kXRes);
  const double dy = utl_key_file_get_dbl_value(kf, kGlobalGroup, kYRes);
  Str bathy_name(utl_key_file_get_value(kf, kGlobalGroup, kBathyFile));
  Str sediment_name(utl_key_file_get_value(kf, kGlobalGroup, kSedimentFile));
  const gboolean res_ok = check_resolution(kf, kVerticalRange, dz, full.get(), &err) &&
                          check_resolution(kf, kXRange, dx, full.get(), &err) &&
                          check_resolution(kf, kYRange, dy, full.get(), &err) &&
                          check_margin_name(margin.get(), full.get(), &err);
  utl_key_file_destroy(kf);
  if (!res_ok) {
    g_propagate_error(error, err);
    return NULL;
  }

  // Sediment: a missing name means the library's default file.  It is
  // installed only once the bathymetry has been read too, so that a run
  // that fails leaves the process-wide sediment as it found it.
  Str sediment_file = resolve_path(prefix, sediment_name.get());
  Sediment sediment(bsn_sediment_scan(sediment_file.get(), &err));
  if (!sediment) {
    g_propagate_error(error, err);
    return NULL;
  }
  if (bsn_sediment_n_types(sediment.get()) < 1 && !bsn_sediment_env_is_set()) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_GRAIN_TYPES,
                "%s: Sediment file holds no grain types",
                sediment_file ? sediment_file.get() : "(default sediment file)");
    return NULL;
  }

  if (!bathy_name) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_FILE, "%s: %s: no %s given", full.get(),
                kGlobalGroup, kBathyFile);
    return NULL;
  }
  Str bathy_file = resolve_path(prefix, bathy_name.get());
  // The columns are counted from the range and the resolutions before
  // anything is made for them: a profile is refused by its reader, a grid
  // (whose text bounds its size) before the cube is made.
  std::string why;
  const gint64 max_columns = column_limit(bsn_sediment_n_types(sediment.get()), &why);
  Grid grid(varrow_mode == VARROW_MODE_3D
                ? bsn_bathy_grid_scan_2d_ascii(bathy_file.get(), dx, dy, &err)
                : bsn_bathy_grid_scan_1d_ascii_at_most(bathy_file.get(), dx, dy, max_columns,
                                                       why.c_str(), &err));
  if (!grid) {
    g_propagate_error(error, err);
    return NULL;
  }
  const gint64 g_n_x = utl_grid_n_x(grid.get());
  const gint64 g_n_y = utl_grid_n_y(grid.get());
  if (g_n_x * g_n_y > max_columns) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_TOO_MANY_COLUMNS,
                "%s: %" G_GINT64_FORMAT " by %" G_GINT64_FORMAT
                " columns (%g m by %g m at x and y resolutions of %g m and %g m): more than %"
                G_GINT64_FORMAT " columns (%s)",
                bathy_file.get(), g_n_x, g_n_y, (double)(g_n_x - 1) * dx,
                (double)(g_n_y - 1) * dy, dx, dy, max_columns, why.c_str());
    return NULL;
  }
  Bsn_cube *c = g_n_x * g_n_y > 0 ? bsn_cube_new_empty(g_n_x, g_n_y) : NULL;
  if (!c) {
    g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_COLUMNS,
                "%s: Bathymetry file gives no columns (%" G_GINT64_FORMAT " by %" G_GINT64_FORMAT
                ")",
                bathy_file.get(), g_n_x, g_n_y);
    return NULL;
  }

  bsn_sediment_set_env(sediment.get());
  sediment.reset();
  // The scratch cells of the new cube were made before the sediment was
  // installed.
  if (!c->to_add) c->to_add = bsn_cell_new_env();
  if (!c->to_remove) c->to_remove = bsn_cell_new_env();

  const double *x = utl_grid_x(grid.get());
  const double *y = utl_grid_y(grid.get());
  double **z = utl_dbl_grid_data(grid.get());
  for (gint64 i = 0; i < g_n_x; i++)
    for (gint64 j = 0; j < g_n_y; j++) {
      Bsn_column *col = bsn_column_new(kColumnCells);
      bsn_column_set_x_position(col, x[i]);
      bsn_column_set_y_position(col, y[j]);
      bsn_column_set_base_height(col, z[i][j]);
      c->col[i][j] = col;
    }
  bsn_cube_set_x_res(c, dx);
  bsn_cube_set_y_res(c, dy);
  bsn_cube_set_z_res(c, dz);
  c->name = margin.get();
  c->external_river = bsn_hydro_new(static_cast<gint>(bsn_sediment_env_n_types() - 1));
  return c;
}

Utl_dbl_grid *bsn_bathy_grid_scan(const char *file, double dx, double dy, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  switch (varrow_mode) {
    case VARROW_MODE_3D:
      return bsn_bathy_grid_scan_2d_ascii(file, dx, dy, error);
    case VARROW_MODE_2D:
      return bsn_bathy_grid_scan_1d_ascii(file, dx, dy, error);
    default:
      utl_mark_unreachable();
      g_set_error(error, BSN_CUBE_ERROR, BSN_CUBE_ERROR_NO_MODE, "%s: The 2-D/3-D mode is not set",
                  file ? file : "(null)");
      return NULL;
  }
}

Bsn_cube *bsn_cube_free(Bsn_cube *cube, gboolean free_cols) {
  if (!cube) return NULL;
  if (free_cols)
    for (Bsn_column *col : cube->block) bsn_column_destroy(col);
  utl_free_void_2(reinterpret_cast<void **>(cube->discharge));
  utl_free_void_2(reinterpret_cast<void **>(cube->bed_load_flux));
  bsn_hydro_destroy(cube->external_river);
  bsn_cube_remove_all_trunks(cube);
  bsn_cell_destroy(cube->to_add);
  bsn_cell_destroy(cube->to_remove);
  bsn_cube_destroy_storm_list(cube);
  g_list_free_full(cube->shore, g_free);
  delete cube;
  return NULL;
}

Bsn_cube *bsn_cube_destroy(Bsn_cube *cube) { return bsn_cube_free(cube, TRUE); }

Bsn_cube *bsn_cube_remove_all_trunks(Bsn_cube *cube) {
  if (!cube) return NULL;
  // Removing a trunk changes the list, so walk a copy of it.
  std::vector<Bsn_river *> trunks;
  for (GList *l = cube->river; l; l = l->next) trunks.push_back(static_cast<Bsn_river *>(l->data));
  for (Bsn_river *r : trunks) bsn_cube_remove_river(cube, r);
  utl_check_requirement_text(cube->river == NULL, "s->river == NULL");
  return cube;
}

Bsn_cube *bsn_cube_free_river(Bsn_cube *cube) {
  // The grids go with their trees: a grid left attached to a freed address
  // would be found again on the next river made there.
  return bsn_cube_remove_all_trunks(cube);
}

void bsn_cube_destroy_storm_list(Bsn_cube *cube) {
  if (!cube) return;
  g_slist_free_full(cube->storm_list, destroy_storm_notify);
  cube->storm_list = NULL;
}

Bsn_cell_grid *bsn_cube_create_in_suspension(const Bsn_cube *cube) {
  if (!cube) return NULL;
  Bsn_cell_grid *g =
      bsn_cell_grid_new(2 * static_cast<gint64>(cube->n_x), 2 * static_cast<gint64>(cube->n_y));
  if (!g) return NULL;
  if (utl_grid_n_el(g) > 0) bsn_cell_grid_init(g, bsn_sediment_env_n_types());
  utl_grid_reindex(g, -static_cast<gint64>(cube->n_x), -static_cast<gint64>(cube->n_y));
  return g;
}

Bsn_cell_grid *bsn_cube_destroy_in_suspension(Bsn_cell_grid *grid) {
  return bsn_cell_grid_destroy(grid);
}

// ---- Copying the cube-wide data ------------------------------------------------

Bsn_cube *bsn_cube_copy_scalar_data(Bsn_cube *dest, const Bsn_cube *src) {
  if (!utl_check_requirement_text(src != NULL, "src")) return dest;
  if (!dest) dest = bsn_cube_new(src->n_x, src->n_y);
  dest->name = src->name;
  dest->age = src->age;
  dest->time_step = src->time_step;
  dest->storm = src->storm;
  dest->quake = src->quake;
  dest->tidal_range = src->tidal_range;
  dest->tidal_period = src->tidal_period;
  dest->wave_height = src->wave_height;
  dest->wave_period = src->wave_period;
  dest->wave_length = src->wave_length;
  dest->sea_level = src->sea_level;
  dest->z_res = src->z_res;
  dest->x_res = src->x_res;
  dest->y_res = src->y_res;
  return dest;
}

Bsn_cube *bsn_cube_copy_pointer_data(Bsn_cube *dest, const Bsn_cube *src) {
  if (!utl_check_requirement_text(src != NULL, "src")) return dest;
  if (!dest) dest = bsn_cube_new(src->n_x, src->n_y);
  if (dest == src) return dest;
  // Each cube owns its scratch cells and storms, so the copy holds copies.
  if (src->to_add) dest->to_add = bsn_cell_copy(dest->to_add, src->to_add);
  if (src->to_remove) dest->to_remove = bsn_cell_copy(dest->to_remove, src->to_remove);
  GSList *storms = NULL;
  for (GSList *l = src->storm_list; l; l = l->next)
    storms = g_slist_prepend(storms, storm_dup(static_cast<const Bsn_ocean_storm *>(l->data)));
  bsn_cube_set_storm_list(dest, g_slist_reverse(storms));
  return dest;
}

// ---- Rivers and their suspended-sediment grids ---------------------------------

Bsn_river *bsn_cube_add_trunk(Bsn_cube *cube, const Bsn_river *river) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  if (!utl_check_requirement_text(river != NULL, "new_trunk")) return NULL;
  Bsn_river *copy = bsn_river_dup(river);
  if (!utl_check_requirement_text(copy != NULL, "trunk_copy")) return NULL;
  // Every branch of the copy gets its own grid, so that no branch of the
  // cube's rivers is without one.
  Bsn_river **branches = bsn_river_branches(copy);
  for (Bsn_river **b = branches; b && *b; b++) {
    Bsn_cell_grid *grid = bsn_cube_create_in_suspension(cube);
    utl_check_requirement_text(grid != NULL, "new_grid");
    bsn_river_attach_susp_grid(*b, grid);
  }
  g_free(branches);
  cube->river = g_list_prepend(cube->river, copy);
  return copy;
}

Bsn_cube *bsn_cube_remove_trunk(Bsn_cube *cube, Bsn_river *river) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  GList *link = trunk_link(cube, river);
  if (!utl_check_requirement_text(link != NULL, "trunk_id")) return cube;
  cube->river = g_list_delete_link(cube->river, link);
  return cube;
}

Bsn_cube *bsn_cube_remove_river(Bsn_cube *cube, Bsn_river *river) {
  if (!river) return cube;
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  GList *link = trunk_link(cube, river);
  // Destroying a branch would leave its parent pointing at freed memory.
  if (!utl_check_requirement_text(link != NULL, "trunk_id")) return cube;
  detach_tree_grids(river);
  cube->river = g_list_delete_link(cube->river, link);
  bsn_river_destroy(river);
  return cube;
}

void bsn_river_attach_susp_grid(Bsn_river *river, Bsn_cell_grid *grid) {
  if (!utl_check_requirement_text(river != NULL, "r")) {
    bsn_cube_destroy_in_suspension(grid);
    return;
  }
  g_dataset_id_set_data_full(river, bsn_cube_susp_grid_quark(), grid, destroy_susp_grid_notify);
}

void bsn_river_detach_susp_grid(Bsn_river *river) {
  if (!river) return;
  g_dataset_id_remove_data(river, bsn_cube_susp_grid_quark());
}

// ---- Shape and lookup ----------------------------------------------------------

gint32 bsn_cube_n_x(const Bsn_cube *cube) { return cube ? cube->n_x : 0; }
gint32 bsn_cube_n_y(const Bsn_cube *cube) { return cube ? cube->n_y : 0; }
gint32 bsn_cube_size(const Bsn_cube *cube) { return cube ? cube->n_x * cube->n_y : 0; }

gint64 bsn_cube_id(const Bsn_cube *cube, gint64 i, gint64 j) {
  return cube ? i * cube->n_y + j : 0;
}

Bsn_column *bsn_cube_col_ij(const Bsn_cube *cube, gint64 i, gint64 j) {
  if (!cube) return NULL;
  const Bsn_cube *s = cube;
  gboolean ok = utl_check_requirement_text(i >= 0, "i >= 0");
  ok = utl_check_requirement_text(j >= 0, "j >= 0") && ok;
  ok = utl_check_requirement_text(i < bsn_cube_n_x(s), "i < bsn_cube_n_x(s)") && ok;
  ok = utl_check_requirement_text(bsn_cube_id(s, i, j) < bsn_cube_size(s),
                                  "bsn_cube_id(s, i, j) < bsn_cube_size(s)") &&
       ok;
  if (!ok) return NULL;
  // The rows are one block, so (0, id) reaches the column of id.
  return cube->block[static_cast<size_t>(bsn_cube_id(s, i, j))];
}

Bsn_column *bsn_cube_col(const Bsn_cube *cube, gint64 id) {
  if (!cube) return NULL;
  const Bsn_cube *s = cube;
  const gint64 ind = id;
  gboolean ok = utl_check_requirement_text(ind >= 0, "ind >= 0");
  ok = utl_check_requirement_text(ind < bsn_cube_size(s), "ind < bsn_cube_size(s)") && ok;
  if (!ok) return NULL;
  return cube->block[static_cast<size_t>(ind)];
}

gint64 bsn_cube_column_id(const Bsn_cube *cube, double x, double y) {
  if (!utl_check_requirement_text(cube != NULL, "c")) return -1;
  const gint32 n_x = cube->n_x;
  const gint32 n_y = cube->n_y;
  if (n_x < 1 || n_y < 1) return -1;
  Bsn_column ***col = cube->col;

  // Both ends belong to the cube; a NaN fails both tests.
  if (!(y >= col[0][0]->y && y <= col[0][n_y - 1]->y)) return -1;
  if (n_x != 1 && !(x >= col[0][0]->x && x <= col[n_x - 1][0]->x)) return -1;

  // A column covers from its own position up to the next one's.
  gint32 j = n_y - 1;
  for (gint32 k = 0; k < n_y; k++)
    if (col[0][k]->y > y) {
      j = k > 0 ? k - 1 : 0;
      break;
    }
  gint32 i = 0;
  if (n_x != 1) {
    i = n_x - 1;
    for (gint32 k = 0; k < n_x; k++)
      if (col[k][j]->x > x) {
        i = k > 0 ? k - 1 : 0;
        break;
      }
  }
  return static_cast<gint64>(i) * n_y + j;
}

Bsn_column *bsn_cube_col_pos(const Bsn_cube *cube, double x, double y) {
  if (!cube) return NULL;
  const gint64 id = bsn_cube_column_id(cube, x, y);
  return id < 0 ? NULL : bsn_cube_col(cube, id);
}

char *bsn_cube_name(const Bsn_cube *cube) { return cube ? g_strdup(cube->name.c_str()) : NULL; }

double bsn_cube_sea_level(const Bsn_cube *cube) { return cube ? cube->sea_level : 0; }

GSList *bsn_cube_storm_list(const Bsn_cube *cube) { return cube ? cube->storm_list : NULL; }

// ---- Setters -------------------------------------------------------------------

Bsn_cube *bsn_cube_set_x_res(Bsn_cube *cube, double dx) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  cube->x_res = dx;
  return cube;
}

Bsn_cube *bsn_cube_set_y_res(Bsn_cube *cube, double dy) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  cube->y_res = dy;
  return cube;
}

Bsn_cube *bsn_cube_set_z_res(Bsn_cube *cube, double dz) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  for (Bsn_column *col : cube->block)
    if (col) bsn_column_set_z_res(col, dz);
  cube->z_res = dz;
  return cube;
}

Bsn_cube *bsn_cube_set_dz(Bsn_cube *cube, double dz) {
  if (!cube) return NULL;
  cube->z_res = dz;
  for (Bsn_column *col : cube->block)
    if (col) bsn_column_set_z_res(col, dz);
  return cube;
}

Bsn_cube *bsn_cube_set_name(Bsn_cube *cube, const char *name) {
  if (!utl_check_requirement_text(cube != NULL, "s")) return NULL;
  cube->name = name ? name : "( null )";
  return cube;
}

Bsn_cube *bsn_cube_set_storm_list(Bsn_cube *cube, GSList *list) {
  if (!cube) return NULL;
  if (list == cube->storm_list) return cube;
  bsn_cube_destroy_storm_list(cube);
  cube->storm_list = list;
  return cube;
}

Bsn_cube *bsn_cube_set_bathy(Bsn_cube *cube, const Utl_dbl_grid *grid) {
  if (!grid) return cube;
  const Utl_dbl_grid *g = grid;
  if (!cube) cube = bsn_cube_new(utl_grid_n_x(g), utl_grid_n_y(g));
  if (!cube) return NULL;
  const Bsn_cube *c = cube;
  gboolean ok = utl_check_requirement_text(utl_grid_n_x(g) == c->n_x, "utl_grid_n_x(g) == c->n_x");
  ok = utl_check_requirement_text(utl_grid_n_y(g) == c->n_y, "utl_grid_n_y(g) == c->n_y") && ok;
  // A grid of another shape would be read beyond its end.
  if (!ok) return cube;
  return bsn_cube_set_bathy_data(cube, utl_dbl_grid_data_start(g));
}

Bsn_cube *bsn_cube_set_bathy_data(Bsn_cube *cube, const double *z) {
  if (!utl_check_requirement_text(cube != NULL, "c")) return NULL;
  if (!utl_check_requirement_text(z != NULL, "z")) return cube;
  for (size_t k = 0; k < cube->block.size(); k++)
    if (cube->block[k]) bsn_column_set_base_height(cube->block[k], z[k]);
  return cube;
}
