/*
 * Loads a sequence of grids for a basin and measures how much of a time step each grid's window
 * covers. The process-wide mode picks the loader, so it must be set before a read. The loaded
 * grids are then checked against the cube, and failures share one exit that names the file.
 */
#include "varrow_sequence.h"

#include <memory>

#include "bsn_bathy.h"
#include "bsn_cube_query.h"
#include "utl_error.h"
#include "utl_grid.h"
#include "utl_guard.h"
#include "varrow_error.h"
#include "varrow_params.h"

namespace {

void free_sequence(Utl_sequence *s) { utl_destroy_sequence(s, TRUE); }

// The grids must have one value for every column of the basin.
bool covers_cube(const Utl_sequence *s, const Bsn_cube *cube, GError **error) {
  const gint64 n_x = bsn_cube_n_x(cube);
  const gint64 n_y = bsn_cube_n_y(cube);
  // Without this test an empty sequence would skip the loop and pass.
  if (s->len < 1) {
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM, "holds no record");
    return false;
  }
  for (gint64 k = 0; k < s->len; ++k) {
    const Utl_grid *g = static_cast<const Utl_grid *>(s->data[(size_t)k]);
    if (utl_grid_n_x(g) != n_x || utl_grid_n_y(g) != n_y) {
      g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM,
                  "record %" G_GINT64_FORMAT " (time %g) is %" G_GINT64_FORMAT
                  " by %" G_GINT64_FORMAT " columns, the basin %" G_GINT64_FORMAT
                  " by %" G_GINT64_FORMAT,
                  k, s->t[(size_t)k], (gint64)utl_grid_n_x(g), (gint64)utl_grid_n_y(g), n_x, n_y);
      return false;
    }
  }
  return true;
}

}  // namespace

// For [0, 10] and window [4, 6) neither end is inside, giving 2; for [0, 3] and window [5, 8) only
// the end test holds, giving 3 - 5 = -2.
double varrow_interval_overlap(double t0, double t1, double s_k, double s_k1) {
  const bool starts_inside = t0 >= s_k;
  const bool ends_inside = t1 < s_k1;
  if (starts_inside && ends_inside) return t1 - t0;
  if (!starts_inside && !ends_inside) return s_k1 - s_k;
  if (starts_inside) return s_k1 - t0;
  return t1 - s_k;
}

Utl_sequence *varrow_read_grid_sequence(const char *file, const Bsn_cube *cube, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  // A local error shows failures even when the caller passes NULL for error.
  GError *e = NULL;
  Utl_owned<Utl_sequence, free_sequence> s;
  if (bsn_mode_is_3d()) {
    s.reset(bsn_get_floor_sequence_3(file, bsn_cube_x_res(cube), bsn_cube_y_res(cube), &e));
  } else {
    double *y = bsn_cube_y(cube, NULL);
    s.reset(bsn_get_floor_sequence_2(file, y, bsn_cube_n_y(cube), &e));
    g_free(y);
  }
  // The result is ignored because e carries the verdict.
  if (!e && s) covers_cube(s.get(), cube, &e);
  if (!e && !s) g_set_error(&e, VARROW_ERROR, VARROW_ERROR_BAD_PARAM, "holds no record");
  if (e) {
    varrow_error_name_file(&e, file);
    g_propagate_error(error, e);
    // The owner s frees a rejected sequence here.
    return NULL;
  }
  return s.release();
}
