// Bioturbation of the sediment columns of a basin: the mixed zone is cut
// off the top of a column, its layers mixed by the layer library (bio.h)
// and the mixed cells stacked back.
//
// Models: 0 diffusion (rate: a diffusion coefficient, m^2/s), 1 conveyor
// (rate: a conveyor velocity, m/s).  The output cells are built so that
// entry [i][j] of a redistribution is input layer j's share of output cell
// i; the diffusion method's spreads are transposed into that form, which
// keeps each layer's material when the layers differ in thickness (the
// lowest layer of the zone is usually cut at the depth level).
//
// A column is either mixed whole or left as it was: a zone of fewer than 3
// cells is not mixed, and a mix whose cells would not weigh what the zone
// weighed (within 1 %) is refused with an error and the zone put back.
#ifndef BIO_BSN_INTERFACE_H
#define BIO_BSN_INTERFACE_H

#include <glib.h>

#include "bsn_cell.h"
#include "bsn_column.h"

// The error domain "bio-error-quark" and its codes.
GQuark bio_error_quark(void);
#define BIO_ERROR bio_error_quark()

typedef enum {
  BIO_ERROR_BAD_MODEL = 1,  // "invalid bioturbation model (diffusion or conveyor): %s"
  BIO_ERROR_MASS = 2,       // the mixed cells would not keep the zone's mass
  BIO_ERROR_RATE = 3,       // a rate or duration that is not positive
} Bio_error;

// The bioturbation models.
enum Bio_model : gint32 {
  BIO_MODEL_DIFFUSION = 0,
  BIO_MODEL_CONVEYOR = 1,
  BIO_MODEL_NOT_SET = 2,
};

// Mixes the top depth metres of the column for the duration (s) at the
// rate of the model.  TRUE when the column was mixed or had nothing to mix
// (a negative depth, a zone of fewer than 3 cells); FALSE with an error,
// the column left as it was, for a rate or duration that is not positive
// (requirements "k > 0", "duration > 0"), an unknown model or a mix that
// fails the mass check.  A NULL column fails the requirement "c" and gives
// FALSE without an error.
gboolean bsn_column_bioturbate(Bsn_column *c, gint32 model, double depth, double rate,
                               double duration, GError **error);

// The output cells of a redistribution of the cells taken (a NULL-ended
// array, lowest first): for every output layer i a new cell that takes,
// from every input cell j with an entry above 1e-12, that many metres of
// its composition; empty output cells are dropped.  A new NULL-ended array
// (bsn_cell_array_free; NULL when every cell is empty) whose mass is that
// of the cells taken.  NULL with an error (BIO_ERROR_MASS) when the masses
// differ by more than 1 %.  The cells taken are not changed.
Bsn_cell **bio_array_to_cell_array(Bsn_cell **cells, double **redistribution, GError **error);

#endif
