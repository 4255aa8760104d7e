// Mass diagnostics: the sediment mass of one target (a cube, a column or a
// cell) recorded at a starting and a stopping moment, so that a caller can
// check that an operation conserved mass.  Masses are those of the grains
// alone: kg for a cube, kg/m^2 for a column or a cell.
//
// The record watches its target without owning it.  The printed block is
//     --- Start: varrow diagnostics ---
//     Target type     : <Bsn_cube, Bsn_column, Bsn_cell or Unknown>
//     Starting mass   : <%g>
//     Stopping mass   : <%g>
//     --- End: varrow diagnostics ---
#ifndef BSN_DIAG_H
#define BSN_DIAG_H

#include <glib.h>
#include <stdio.h>

#include "bsn_cell.h"
#include "bsn_column.h"
#include "bsn_cube.h"

struct Bsn_diag {
  Bsn_cube *cube = nullptr;
  Bsn_column *col = nullptr;
  Bsn_cell *cell = nullptr;
  double start_mass = 0;
  double stop_mass = 0;
  gint32 type = 3;  // 0 cube, 1 column, 2 cell, 3 unknown
};

// A record with no target, both masses 0, type 3 (caller frees with
// bsn_diag_destroy).
Bsn_diag *bsn_diag_new(void);
// A record of type 0, 1 or 2 watching the target, masses 0; NULL for a NULL
// target.  Caller frees.
Bsn_diag *bsn_diag_new_target_cube(Bsn_cube *c);
Bsn_diag *bsn_diag_new_target_column(Bsn_column *c);
Bsn_diag *bsn_diag_new_target_cell(Bsn_cell *c);
// Frees the record, not its target; NULL is allowed.  Returns NULL.
Bsn_diag *bsn_diag_destroy(Bsn_diag *d);

// The target's current mass becomes the starting (stopping) mass; returns 0.
// A record of no known type prints "should not be reached" and measures 0.
double bsn_diag_start(Bsn_diag *d);
double bsn_diag_stop(Bsn_diag *d);
// The target's current mass less the starting mass; 0 for NULL.
double bsn_diag_elapsed(Bsn_diag *d);
// The stopping mass becomes 0; returns the starting mass (0 for NULL).
double bsn_diag_continue(Bsn_diag *d);
// The starting mass becomes the current mass and the stopping mass 0;
// returns that mass (0 for NULL).
double bsn_diag_reset(Bsn_diag *d);

// The name of the record's target type ("Unknown" for NULL or a type out of
// range); the text is static.
const char *_bsn_diag_target_s(const Bsn_diag *d);
// Prints the block; nothing for a NULL record, and nothing after the
// requirement "fp" for a NULL stream.  Returns 0.
int bsn_diag_fprint(FILE *fp, const Bsn_diag *d);

#endif
