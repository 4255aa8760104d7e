// The grain-size file of a profile basin built by hand, for comparison with
// what the storm and mud tools write: columns at the given positions on the
// floor of a piecewise-linear profile, each holding one cell of evenly mixed
// sediment of a given thickness.  Property files are compared apart from
// their creation-date lines.
#ifndef PROFILE_FILES_H
#define PROFILE_FILES_H

#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "varrow_test.h"

namespace profile_files {

// The elevation at x of the profile through the points (x, z), by linear
// interpolation.
inline double floor_at(const std::vector<std::pair<double, double>> &points, double x) {
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    const auto [x0, z0] = points[k];
    const auto [x1, z1] = points[k + 1];
    if (x >= x0 && x <= x1) return z0 + (z1 - z0) * (x - x0) / (x1 - x0);
  }
  return NAN;
}

struct Basin {
  std::vector<double> y;          // column positions, m
  std::vector<double> floor;      // initial surface of every column, m
  std::vector<double> thickness;  // of its one cell now, m
  double dy;                      // column spacing, m
  double dz;                      // cell height, m
  double sea_level;
  double t;  // initial thickness: the base lies t below the floor
};

// Writes the grain property of the basin (the environment sediment's types
// in equal parts) to file.
inline void write_grain(const Basin &b, const std::string &file) {
  const auto n = static_cast<gint64>(b.y.size());
  Bsn_cube *cube = bsn_cube_new(1, n);
  Bsn_cell *cell = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(cell);
  for (gint64 i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    Bsn_column *col = bsn_cube_col_ij(cube, 0, i);
    bsn_column_set_base_height(col, b.floor[k] - b.t);
    bsn_column_set_y_position(col, b.y[k]);
    bsn_cell_resize(cell, b.thickness[k]);
    bsn_column_add_cell(col, cell);
  }
  bsn_cell_destroy(cell);
  bsn_cube_set_y_res(cube, b.dy);
  bsn_cube_set_x_res(cube, 1.);
  bsn_cube_set_z_res(cube, b.dz);
  bsn_cube_set_sea_level(cube, b.sea_level);
  Bsn_property_file *pf = bsn_property_file_new(file.c_str(), bsn_property_new("grain"), NULL);
  bsn_property_file_write(pf, cube);
  bsn_property_file_destroy(pf);
  bsn_cube_destroy(cube);
}

// The text without its "Creation date: ..." lines.
inline std::string without_dates(std::string s) {
  const std::string key = "\nCreation date: ";
  for (size_t at; (at = s.find(key)) != std::string::npos;) {
    const size_t end = s.find('\n', at + 1);
    s.erase(at, end - at);
  }
  return s;
}

}  // namespace profile_files

#endif
