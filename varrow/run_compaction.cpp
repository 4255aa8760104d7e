// The "compaction" process.
// Compaction of every column under the load of the sediment above (the
// compaction model).  It reads no parameters.
//
// From run to run the model keeps its memory of the cube
// (compact_cube_since) with the tolerance COMPACT_TOLERANCE, so that a run
// works out only the cells changed since the last and those whose stress
// rose by what thins them by that relative thickness, and leaves every
// cell within it of what working out every cell at every run would.  The
// memory lives with the process instance as keyed data that destroying
// the instance frees: the process needs no init and no destroy.  Run
// without an instance, it works out every cell.
//
// Compaction keeps every grain and squeezes out pore water: the basin's
// sediment does not change, so the run reports nothing added and nothing
// lost.  The water expelled, the bulk mass the compacted cells lost, goes
// to the process's log.
#include "bsn_cube_query.h"
#include "compact.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "compaction";

GQuark memory_key() { return g_quark_from_static_string("compaction-memory"); }

void forget(gpointer memory) { compact_memory_destroy(static_cast<Compact_memory *>(memory)); }

// The memory of the instance, made on its first run; NULL without one.
Compact_memory *memory_of(Bsn_process *p) {
  if (!p) return NULL;
  auto *memory = static_cast<Compact_memory *>(bsn_process_use(p, memory_key()));
  if (!memory) {
    memory = compact_memory_new(COMPACT_TOLERANCE);
    g_dataset_id_set_data_full(p, memory_key(), memory, forget);
  }
  return memory;
}

}  // namespace

Bsn_process_info run_compaction(Bsn_process *p, Bsn_cube *cube) {
  Compact_stats stats;
  compact_cube_since(cube, memory_of(p), &stats);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                : %f", bsn_cube_age_in_years(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "water expelled (kg) : %g", stats.water);
  return {0, 0, 0};
}
