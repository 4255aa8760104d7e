// The "compaction" process.
// Compaction of every column under the load of the sediment above (the
// compaction model).  It keeps no data and reads no parameters.
//
// Compaction keeps every grain and squeezes out pore water: the cube's
// bulk mass drops by the water expelled, which the run reports as lost.
#include <algorithm>

#include "bsn_cube_query.h"
#include "compact.h"
#include "varrow_runners.h"

Bsn_process_info run_compaction(Bsn_process *, Bsn_cube *cube) {
  const double before = bsn_cube_mass(cube);
  compact_cube(cube);
  return {0, std::max(before - bsn_cube_mass(cube), 0.), 0};
}
