// Small cubes drawn as maps for the shoreline and river tests: one string a
// row i, one character a column j, each the top height of an empty column
// against sea level 0.
#ifndef CUBE_MAP_H
#define CUBE_MAP_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bsn.h"

namespace cube_map {

// Height of a map character, m: '#' land (1), '.' sea (-1), '=' exactly at
// sea level, ',' half a millimetre under it, '~' two millimetres under it.
inline double height(char c) {
  switch (c) {
    case '#':
      return 1;
    case '.':
      return -1;
    case '=':
      return 0;
    case ',':
      return -0.0005;
    case '~':
      return -0.002;
    default:
      ADD_FAILURE() << "no height for map character '" << c << "'";
      return 0;
  }
}

// A new cube of the map (caller frees) with cells dx by dy metres and sea
// level 0 in the cube and its columns.  Needs an environment sediment.
inline Bsn_cube *make(const std::vector<std::string> &rows, double dx = 1, double dy = 1) {
  const gint64 n_x = static_cast<gint64>(rows.size());
  const gint64 n_y = n_x ? static_cast<gint64>(rows[0].size()) : 0;
  Bsn_cube *c = bsn_cube_new(n_x, n_y);
  for (gint64 i = 0; i < n_x; i++)
    for (gint64 j = 0; j < n_y; j++)
      c->col[i][j]->z = height(rows[static_cast<size_t>(i)][static_cast<size_t>(j)]);
  bsn_cube_set_x_res(c, dx);
  bsn_cube_set_y_res(c, dy);
  bsn_cube_set_sea_level(c, 0);
  return c;
}

// The cells of a list of Utl_ind_2 as (i, j) pairs, in list order.
inline std::vector<std::pair<int, int>> cells(GList *list) {
  std::vector<std::pair<int, int>> out;
  for (GList *l = list; l; l = l->next) {
    const Utl_ind_2 *p = static_cast<const Utl_ind_2 *>(l->data);
    out.emplace_back(p->i, p->j);
  }
  return out;
}

// cells, then frees the list and its cells.
inline std::vector<std::pair<int, int>> take_cells(GList *list) {
  std::vector<std::pair<int, int>> out = cells(list);
  g_list_free_full(list, g_free);
  return out;
}

}  // namespace cube_map

#endif
