// The "xshore" process: the cross-shore transport of every storm of the
// cube's storm list, replayed from the cube's age at the previous run, in
// 2-D runs (a 3-D run leaves the cube as it is).
//
// Each storm raises the sea by half its wave height while it lasts and runs
// with a cross-shore current of 0.5 u H, at most u and never below 0, u
// being "Cross shore current" (the current of a 2 m storm, m/s) at the
// storm's start.  The cells deposited carry the storm's time as their age.
// A consistency failure of the model ends the run with status 1 and the
// failed check's text.
//
// "Grain type of along shore sediment" must name a grain type of the
// environment sediment (0 to n - 1): another or no value fails the init.
#ifndef RUN_XSHORE_H
#define RUN_XSHORE_H

#include <glib.h>

#include "bsn_cube.h"
#include "bsn_process.h"
#include "bsn_wave.h"

// The first-run set-up on its own: the start time.  TRUE.
gboolean init_xshore_data(Bsn_process *p, Bsn_cube *cube);
// TRUE when the storm's wave is higher than 0.1 m.
gboolean is_worth_running(const Bsn_ocean_storm *storm);

#endif
