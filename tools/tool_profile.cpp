/*
 * Builds a one-row sediment cube along a bathymetry profile and writes its grain property.
 * tool_profile_basin lays out the positions, read_floor cuts them to those with a floor, and each
 * column then gets its base, position and cell. The environment sediment is shared state: it must
 * be installed before the cell is made and the types are counted.
 */
#include "tool_profile.h"

#include <vector>

#include "bsn_bathy.h"
#include "bsn_cell.h"
#include "bsn_column.h"
#include "bsn_property_file.h"
#include "bsn_sediment.h"
#include "tool_common.h"
#include "tool_input.h"

namespace {

// The most positions a profile holds: one a metre over the longest basin.
constexpr double kMaxPositions = kToolMaxLength;

// The floor elevations at the positions the file covers; positions keeps
// those.
std::vector<double> read_floor(const char *file, std::vector<double> &positions) {
  GArray *pos = g_array_new(FALSE, FALSE, sizeof(double));
  g_array_append_vals(pos, positions.data(), (guint)positions.size());
  GError *error = NULL;
  GArray *z = bsn_get_floor(tool_input_path(file), pos, &error);
  if (!z) tool_fail(TOOL_MSG_BATHY_READ, file, error ? error->message : "no floor");
  // bsn_get_floor can change pos, so positions is filled again from it to keep each one paired
  // with its elevation.
  positions.assign(&g_array_index(pos, double, 0), &g_array_index(pos, double, 0) + pos->len);
  std::vector<double> out(&g_array_index(z, double, 0), &g_array_index(z, double, 0) + z->len);
  g_array_free(pos, TRUE);
  g_array_free(z, TRUE);
  tool_check_floor(file, positions.data(), out.data(), (gint64)out.size());
  return out;
}

}  // namespace

Bsn_cube *tool_profile_basin(const char *bathy_file, const char *sediment_file, double dx,
                             double len, double t, gint min_columns) {
  if (len / dx > kMaxPositions)
    tool_refuse("dx", tool_number_text(dx).c_str(),
                "a profile %s m long would hold more than %s positions",
                tool_number_text(len).c_str(), tool_number_text(kMaxPositions).c_str());
  std::vector<double> x;
  // Each position is i * dx, not a running sum, so rounding errors do not build up. With len 10
  // and dx 3 the positions are 0, 3, 6 and 9; len itself is left out.
  for (gint64 i = 0; (double)i * dx < len; ++i) x.push_back((double)i * dx);
  const std::vector<double> z = read_floor(bathy_file, x);
  if ((gint64)z.size() < min_columns)
    tool_fail("%s: the bathymetry covers %d position%s of the profile (0 to %g m every %g m), "
              "not the %d needed",
              bathy_file, (int)z.size(), z.size() == 1 ? "" : "s", len, dx, min_columns);
  tool_install_sediment(sediment_file);

  const gint64 n = (gint64)z.size();
  Bsn_cube *cube = bsn_cube_new(1, n);
  Bsn_cell *cell = bsn_cell_new_env();
  // The shares add up to t: with t = 6 and 3 types each is 2. The count is at least 1, as
  // tool_install_sediment refuses a sediment without types.
  std::vector<double> amounts((size_t)bsn_sediment_env_n_types(),
                              t / (double)bsn_sediment_env_n_types());
  bsn_cell_add_amount(cell, amounts.data());
  for (gint64 i = 0; i < n; ++i) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, i);
    // With a floor of -20 and t = 5 the base is at -25, and the cell brings the surface back to
    // -20.
    bsn_column_set_base_height(col, z[(size_t)i] - t);
    bsn_column_set_y_position(col, x[(size_t)i]);
    bsn_column_add_cell(col, cell);
  }
  bsn_cell_destroy(cell);
  return cube;
}

void tool_write_grain(const Bsn_cube *cube, const char *file) {
  Bsn_property_file *pf = bsn_property_file_new(file, bsn_property_new("grain"), NULL);
  bsn_property_file_write(pf, cube);
  bsn_property_file_destroy(pf);
}

void tool_write_next_grain(const Bsn_cube *cube, Utl_file_list *files) {
  char *file = utl_get_next_file(files);
  tool_write_grain(cube, file);
  g_free(file);
}
