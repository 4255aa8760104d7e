// The choice of how failed sediment moves on: as a debris flow when it is
// rich enough in clay, otherwise as a turbidity current.
#ifndef DECIDER_H
#define DECIDER_H

#include <glib.h>

#include "bsn_cube.h"

// TRUE when the clay fraction of all the sediment of the failed
// one-dimensional cube, mixed into one cell, is at least threshold (0..1):
// the sediment flows as a debris flow.  FALSE otherwise.  The requirements
// "failed != NULL" (FALSE at once), "threshold >= 0", "threshold <= 1" and
// "bsn_cube_is_1d(failed)" report when they fail; the last three let the
// decision go on.
gboolean decider(const Bsn_cube *failed, double threshold);

#endif
