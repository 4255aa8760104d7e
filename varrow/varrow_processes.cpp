/*
 * Ties each process-file group name to the functions that set up, run and tear down its process,
 * and links parent processes to their children. The names are the shared key: the definition
 * table, the family table and the queue lookups in the hook all spell them alike, so a rename has
 * to reach all three. The hook works on a queue that already holds its instances, and it fills in
 * user data that must exist by then.
 */
#include "varrow_processes.h"

#include "varrow_runners.h"

// An empty row ends the table, so a new row goes above it and the size changes here and in the
// header together. "turbidity current", "inflow" and "ondrel" share one init and one destroy and
// differ only in their run, so a change to init_inflow reaches all three.
const Bsn_process_def my_proc_defs[31] = {
    {"constants", init_constants, run_constants, destroy_constants},
    {"earthquake", init_quake, run_quake, destroy_quake},
    {"tide", init_tide, run_tide, destroy_tide},
    {"sea level", init_sea_level, run_sea_level, destroy_sea_level},
    {"storms", init_storm, run_storm, destroy_storm},
    {"river", init_river, run_river, destroy_river},
    {"erosion", init_erosion, run_erosion, destroy_erosion},
    {"avulsion", init_avulsion, run_avulsion, destroy_avulsion},
    {"new process", init_new_process, run_new_process, destroy_new_process},
    {"bedload dumping", init_bedload, run_bedload, destroy_bedload},
    {"plume", init_plume, run_plume, destroy_plume},
    // The processes from here to "measuring station" see the cube before
    // the plumes' sediment of the step has rained onto the columns ("bbl").
    {"diffusion", init_diffusion, run_diffusion, destroy_diffusion},
    {"xshore", init_xshore, run_xshore, destroy_xshore},
    {"squall", init_squall, run_squall, destroy_squall},
    {"bioturbation", bio_init, bio_run, bio_destroy},
    {"compaction", NULL, run_compaction, NULL},
    {"flow", init_flow, run_flow, destroy_flow},
    {"isostasy", init_isostasy, run_isostasy, destroy_isostasy},
    {"subsidence", init_subsidence, run_subsidence, destroy_subsidence},
    {"data dump", init_data_dump, run_data_dump, destroy_data_dump},
    {"failure", init_failure, run_failure, destroy_failure},
    {"measuring station", init_met_station, run_met_station, destroy_met_station},
    {"bbl", init_bbl, run_bbl, destroy_bbl},
    {"cpr", init_cpr, run_cpr, destroy_cpr},
    // Children: they run within their parent's run.
    {"turbidity current", init_inflow, run_turbidity_inflow, destroy_inflow},
    {"hypopycnal plume", init_plume_hypo, run_plume_hypo, destroy_plume_hypo},
    {"inflow", init_inflow, run_plume_hyper_inflow, destroy_inflow},
    {"ondrel", init_inflow, run_plume_hyper_ondrel, destroy_inflow},
    {"debris flow", init_debris_flow, run_debris_flow, destroy_debris_flow},
    {"slump", NULL, run_slump, NULL},
    {NULL, NULL, NULL, NULL},
};

// Parent first, child second, one row for each pair.
const Bsn_process_family my_proc_family[7] = {
    {"failure", "turbidity current"},
    {"failure", "debris flow"},
    {"failure", "slump"},
    {"plume", "hypopycnal plume"},
    {"plume", "inflow"},
    {"plume", "ondrel"},
    {NULL, NULL},
};

void my_hook(Bsn_process_queue q) {
  if (!q) return;
  Bsn_process *debris = bsn_process_queue_find_nth_obj(q, "debris flow", 0);
  Bsn_process *turbidity = bsn_process_queue_find_nth_obj(q, "turbidity current", 0);
  Bsn_process *slump = bsn_process_queue_find_nth_obj(q, "slump", 0);
  // Instance by instance: an inactive "failure" has no user data, and a
  // NULL in a list of the user data would hide the instances after it.
  Bsn_process *failure = NULL;
  // The NULL after the last instance ends the loop. With three instances of which the second has
  // no user data, n = 0 and 2 are linked, 1 is skipped and 3 stops.
  for (gint n = 0; (failure = bsn_process_queue_find_nth_obj(q, "failure", n)); ++n) {
    auto *f = static_cast<Failure_data *>(bsn_process_user_data(failure));
    if (!f) continue;
    f->turbidity_child = turbidity;
    f->debris_child = debris;
    f->slump_child = slump;
  }
}
