/*
 * Plain field writes on the cube's clock; bsn_cube_increment_age adds the stored time step, so
 * that must be set before the age advances.
 */
#include "bsn_cube_time.h"

#include "utl_error.h"

Bsn_cube *bsn_cube_set_time_step(Bsn_cube *cube, double dt) {
  if (utl_check_requirement_text(cube != NULL, "s")) cube->time_step = dt;
  return cube;
}

Bsn_cube *bsn_cube_set_age(Bsn_cube *cube, double t) {
  if (utl_check_requirement_text(cube != NULL, "s")) cube->age = t;
  return cube;
}

Bsn_cube *bsn_cube_increment_age(Bsn_cube *cube) {
  if (utl_check_requirement_text(cube != NULL, "s")) cube->age += cube->time_step;
  return cube;
}
