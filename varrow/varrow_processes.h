// The process tables of varrow: the process definition table, whose row
// order is the order in which the processes run within every time step, and
// the parent/child table.  The names are the exact names of the process-file
// groups (blanks and case included).
//
// Run order: "constants", "earthquake", "tide", "sea level", "storms",
// "river", "erosion", "avulsion", "new process", "bedload dumping",
// "plume", "diffusion", "xshore", "squall", "bioturbation", "compaction",
// "flow", "isostasy", "subsidence", "data dump", "failure", "measuring
// station", "bbl", "cpr", then the children "turbidity current",
// "hypopycnal plume", "inflow", "ondrel", "debris flow" and "slump", which
// run only when their parent runs them.
//
// Families: "failure" is the parent of "turbidity current", "debris flow"
// and "slump"; "plume" of "hypopycnal plume", "inflow" and "ondrel".
#ifndef VARROW_PROCESSES_H
#define VARROW_PROCESSES_H

#include "bsn_process.h"
#include "bsn_process_queue.h"

// 30 rows and an empty row.
extern const Bsn_process_def my_proc_defs[31];

// 6 rows and an empty row.
extern const Bsn_process_family my_proc_family[7];

// Stores the first "turbidity current", "debris flow" and "slump" instances
// of the queue (NULL where there is none) as the children of every
// "failure" instance's user data.  A NULL queue does nothing.
void my_hook(Bsn_process_queue q);

#endif
