/*
 * Melts the failed cube down to one temporary mixed cell, whose clay fraction alone decides the
 * answer.
 */
#include "decider.h"

#include "bsn_cell_props.h"
#include "bsn_cube_wide.h"
#include "utl_error.h"

gboolean decider(const Bsn_cube *failed, double threshold) {
  utl_check_requirement_or_return_text(failed != NULL, "failed != NULL", FALSE);
  utl_check_requirement(threshold >= 0);
  utl_check_requirement(threshold <= 1);
  utl_check_requirement(bsn_cube_is_1d(failed));
  Bsn_cell *all = bsn_cube_to_cell(failed, NULL);
  // Taken before the cell is freed; equality counts, so 0.3 against a threshold of 0.3 gives TRUE.
  const gboolean debris = bsn_cell_clay_fraction(all) >= threshold;
  bsn_cell_destroy(all);
  return debris;
}
