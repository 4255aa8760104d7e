// The "slump" process.
// The sediment that a slope failure released, lent by its parent "failure"
// for one run, slides unchanged half its own length downslope: every
// failed column moves k = m / 2 columns seaward (m failed columns) and is
// laid on the cube column it reaches.  Columns are moved by index, the
// failed column's own index in the cube plus k; those pushed beyond the
// last column leave the basin.
//
// Mass: the slide reports the failed sediment it carries as added and the
// columns it pushes off the section as lost, so that added minus lost is
// what lands.
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "varrow_runners.h"

Bsn_process_info run_slump(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *failed = static_cast<Bsn_cube *>(bsn_process_use(p, failure_profile_data_quark()));
  if (!failed || !bsn_cube_is_1d(cube)) return info;
  const gint32 m = bsn_cube_n_y(failed);
  const gint32 k = m / 2;
  const gint32 n = bsn_cube_n_y(cube);
  const double dy = bsn_cube_y_res(cube);
  const double area = bsn_cube_x_res(cube) * dy;
  for (gint32 q = 0; q < m; ++q) {
    Bsn_column *col = bsn_cube_col(failed, q);
    const double mass = bsn_column_sediment_mass(col) * area;
    info.mass_added += mass;
    const gint64 from =
        bsn_cube_column_id(cube, bsn_column_x_position(col), bsn_column_y_position(col));
    bsn_column_set_y_position(col, bsn_column_y_position(col) + k * dy);
    if (from < 0 || from + k >= n) {
      info.mass_lost += mass;
      continue;
    }
    bsn_column_add(bsn_cube_col(cube, from + k), col);
  }
  return info;
}
