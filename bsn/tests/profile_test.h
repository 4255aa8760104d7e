// Shared helpers of the model tests: a profile basin (a cube of one row)
// built from the heights of its columns' tops, and what its columns hold.
#ifndef PROFILE_TEST_H
#define PROFILE_TEST_H

#include <vector>

#include "bsn.h"

namespace profile_test {

// A new 1 x n cube (caller frees, bsn_cube_destroy): column j at y = j dy
// with its top at tops[j], holding one deposit of thickness t and fractions
// f (the environment sediment's types, missing ones 0), cell height dz; sea
// level 0.
inline Bsn_cube *make_profile(const std::vector<double> &tops, double dy, double t,
                              std::vector<double> f, double dz = 1.) {
  const auto n = static_cast<gint64>(tops.size());
  Bsn_cube *cube = bsn_cube_new(1, n);
  bsn_cube_set_y_res(cube, dy);
  bsn_cube_set_x_res(cube, 1.);
  bsn_cube_set_z_res(cube, dz);
  f.resize(static_cast<size_t>(bsn_sediment_env_n_types()), 0.);
  Bsn_cell *c = bsn_cell_new_sized(static_cast<gint64>(f.size()), f.data(), t);
  for (gint64 j = 0; j < n; ++j) {
    Bsn_column *col = bsn_cube_col_ij(cube, 0, j);
    bsn_column_set_y_position(col, static_cast<double>(j) * dy);
    bsn_column_set_base_height(col, tops[static_cast<size_t>(j)] - t);
    if (t > 0) bsn_column_add_cell(col, c);
  }
  bsn_cell_destroy(c);
  bsn_cube_set_sea_level(cube, 0.);
  return cube;
}

inline std::vector<double> tops_of(const Bsn_cube *cube) {
  std::vector<double> out;
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id)
    out.push_back(bsn_column_top_height(bsn_cube_col(cube, id)));
  return out;
}

// Thickness of grain type k in column id.
inline double amount_of(const Bsn_cube *cube, gint64 id, gint64 k) {
  const Bsn_column *col = bsn_cube_col(cube, id);
  double sum = 0;
  for (gint64 i = 0; i < bsn_column_len(col); ++i)
    sum += bsn_cell_nth_amount(bsn_column_nth_cell(col, i), k);
  return sum;
}

// Mass of a cell of thickness per unit area over the cube's column area, kg.
inline double kg(const Bsn_cube *cube, const Bsn_cell *c) {
  return bsn_cell_mass(c) * bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
}

// A layer of a column: fractions (the environment sediment's types,
// missing ones 0), thickness and compaction t / t_0.
struct Layer {
  std::vector<double> f;
  double t;
  double ratio;
};

// Stacks the layers, bottom first, as whole cells (bsn_column_stack_cell)
// on column id, whose top stays where it was: layers of different
// compaction stay apart.
inline void stack_layers(Bsn_cube *cube, gint64 id, const std::vector<Layer> &layers) {
  Bsn_column *col = bsn_cube_col(cube, id);
  double total = 0;
  for (const Layer &l : layers) {
    std::vector<double> f = l.f;
    f.resize(static_cast<size_t>(bsn_sediment_env_n_types()), 0.);
    Bsn_cell *c = bsn_cell_new_sized(static_cast<gint64>(f.size()), f.data(), l.t);
    c->t_0 = l.t / l.ratio;
    bsn_column_stack_cell(col, c);
    bsn_cell_destroy(c);
    total += l.t;
  }
  bsn_column_adjust_base_height(col, -total);
}

}  // namespace profile_test

#endif
