// The "compaction" process.
// Compaction of every column under the load of the sediment above (the
// compaction model).  It keeps no data and reads no parameters.
//
// Compaction keeps every grain and squeezes out pore water: the basin's
// sediment does not change, so the run reports nothing added and nothing
// lost.  The water expelled, the drop of the cube's saturated (bulk) mass,
// goes to the process's log.
#include <algorithm>

#include "bsn_cube_query.h"
#include "compact.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "compaction";

}  // namespace

Bsn_process_info run_compaction(Bsn_process *, Bsn_cube *cube) {
  const double before = bsn_cube_mass(cube);
  compact_cube(cube);
  const double water = std::max(before - bsn_cube_mass(cube), 0.);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                : %f", bsn_cube_age_in_years(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "water expelled (kg) : %g", water);
  return {0, 0, 0};
}
