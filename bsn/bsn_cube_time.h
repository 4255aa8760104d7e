// The cube's clock: setting its time step and age and advancing it by one
// step.  Times are in years.  Each setter returns the cube; a NULL cube
// prints the requirement "s" and changes nothing.
#ifndef BSN_CUBE_TIME_H
#define BSN_CUBE_TIME_H

#include "bsn_cube.h"

// time_step = dt.
Bsn_cube *bsn_cube_set_time_step(Bsn_cube *cube, double dt);

// age = t.
Bsn_cube *bsn_cube_set_age(Bsn_cube *cube, double t);

// age += time_step: the process queue advances the clock once per step.
Bsn_cube *bsn_cube_increment_age(Bsn_cube *cube);

#endif
