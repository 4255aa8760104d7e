// Cross-sections for the slope-failure tests: a one-dimensional cube built
// column by column from base heights and sediment thicknesses, under a sea
// at 0 m.
#ifndef FAILURE_TEST_H
#define FAILURE_TEST_H

#include <functional>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"

namespace failure_test {

// Half sand (200 micrometres), half clay (1 micrometre) of the default
// sediment's five types.
inline const std::vector<double> kSandClay = {0.5, 0., 0., 0., 0.5};

struct Section {
  int n = 40;
  double dy = 100.;                      // m between columns
  std::function<double(int)> base;       // m above datum
  std::function<double(int)> thickness;  // m of sediment
  double pressure = 0.;                  // pore pressure of every cell, Pa
  std::vector<double> fractions = kSandClay;
};

// Deposits t metres of the fractions on the column (in bins of its cell
// height) and gives every cell the pore pressure.
inline void fill_column(Bsn_column *col, double t, const std::vector<double> &f, double pressure) {
  if (t > 0) {
    Bsn_cell *c = bsn_cell_new_env();
    std::vector<double> fr(f);
    fr.resize(static_cast<size_t>(c->n), 0.);
    bsn_cell_set_fraction(c, fr.data());
    bsn_cell_resize(c, t);
    c->t_0 = t;
    bsn_column_add_cell(col, c);
    bsn_cell_destroy(c);
  }
  for (gint64 k = 0; k < bsn_column_len(col); ++k)
    bsn_cell_set_pressure(bsn_column_nth_cell(col, k), pressure);
}

// A new 1 x n cube of the section, columns at y = j dy (caller frees).
inline Bsn_cube *make_section(const Section &s) {
  Bsn_cube *cube = bsn_cube_new(1, s.n);
  bsn_cube_set_y_res(cube, s.dy);
  bsn_cube_set_sea_level(cube, 0.);
  for (int j = 0; j < s.n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    bsn_column_set_y_position(col, j * s.dy);
    bsn_column_set_base_height(col, s.base(j));
    fill_column(col, s.thickness(j), s.fractions, s.pressure);
  }
  return cube;
}

// A delta: a shelf whose top falls 2 m a column from 10 m above the sea,
// 60 m of sediment on a base sloping the same way, and a front where the
// sediment thins by 9 m a column: tops fall 11 m every 100 m (about 6
// degrees) from column 9 down to the bare base at column 16.  The first
// column under water is column 6.
inline Section delta(double pressure) {
  Section s;
  s.base = [](int j) { return -50. - 2. * j; };
  s.thickness = [](int j) { return j <= 9 ? 60. : std::max(0., 60. - 9. * (j - 9)); };
  s.pressure = pressure;
  return s;
}

// A pore pressure far above any load of the section: the sediment has no
// effective stress, so no cohesion, and the excess pressure is capped at
// 0.9 of each slice's load.
constexpr double kOverpressure = 1e8;

}  // namespace failure_test

#endif
