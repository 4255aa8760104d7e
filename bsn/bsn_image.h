// Binary images of cells, columns, grain types, sediments, rivers and the
// whole basin cube.  The cube image is the checkpoint format.
//
// An image is a plain sequence of fields with no header, magic number or
// padding; a reader must be given a stream positioned at an image written
// by the matching writer.
//
//   cell (4 + 8n + 33 bytes): n (int32, grain types), n fractions, t_0, t,
//       age, pressure (doubles), facies (1 byte).
//   column (64 bytes, then `size` cell images, bottom first, the empty cells
//       above the top included): z, t (doubles), len, size (int32), dz, x,
//       y, age, sea_level (doubles).
//   grain type (8 bytes): its saturated density rho_sat alone.
//   sediment: the number of types (int64), then one grain-type image each.
//   cube: age, time_step, storm, quake, tidal_range, tidal_period
//       (doubles), n_x, n_y (int32), 8 reserved zero bytes, x_res, y_res,
//       sea_level, z_res (doubles), the name's length L (uint64) and its L
//       bytes, wave height, period and length (doubles), the n_x * n_y
//       column images in id order, the to_add and to_remove cells, the
//       number of river branches B (int64) and, for each branch (trunk by
//       trunk, each tree in post-order), a grid dump (utl_grid.h) in the
//       shape of its suspended-sediment grid.
//   river: nothing (the stubs bsn_river_fwrite / bsn_river_fread).
//
// Byte order: the cell and column writers given 1234 write host order;
// given any other code (4321 by convention) every field of 4 or 8 bytes is
// written big-endian and the facies byte as it is.  Everything else is
// written in host order.  Readers read host order.
//
// What a checkpoint does not keep: a grain-type image holds only rho_sat,
// so a sediment read back has types of that density and every other field
// 0, and types of equal density collapse into one.  A cube read back has
// one unnamed trunk per branch written, each without a river record, at
// hinge and mouth (0, 0), with a fresh, empty suspended-sediment grid: the
// grid dumps keep the grids' shape and coordinates but not the sediment in
// suspension (their element block is written as zeros and skipped on
// reading).  Storms, the shore list (rebuilt from the columns), the
// physical-constants block (zero, as in a cube made from an initialization
// file), the discharge and bed-load grids (zero) and the external river
// record (an empty record of one class per suspended grain type) are not
// stored either.
//
// Checks.  Every write is checked: the first that fails stops the image
// and is reported.  Every read is checked: a stream that ends early, a
// cell whose type count is not the environment sediment's, a column whose
// len is not below its size (or is negative), a count that is negative or
// too large for the cube's 32-bit column count, or a name or count that
// the stream cannot hold give an error and no object.  A failure is set in
// *error under BSN_IMAGE_ERROR when an error location is given; with none
// (error NULL) it is logged as a warning.  Counts of a failed write hold
// the items written before the failure.
#ifndef BSN_IMAGE_H
#define BSN_IMAGE_H

#include <glib.h>
#include <stdio.h>

#include "bsn_cell.h"
#include "bsn_column.h"
#include "bsn_cube.h"
#include "bsn_river.h"
#include "bsn_sediment.h"

GQuark bsn_image_error_quark(void);  // "bsn-image-error-quark"
#define BSN_IMAGE_ERROR bsn_image_error_quark()

// Codes of BSN_IMAGE_ERROR.
typedef enum {
  // "Could not write a <what> image: <system message>"
  BSN_IMAGE_ERROR_WRITE = 0,
  // "A <what> image ends early (at byte <offset>)"
  BSN_IMAGE_ERROR_SHORT = 1,
  // A field whose value no image written by these writers holds, named
  // with its value.
  BSN_IMAGE_ERROR_BAD_VALUE = 2,
} Bsn_image_error;

// ---- Cells ------------------------------------------------------------------------------

// Writes the cell image in the byte order of the code; returns the items
// written (n + 6 for a whole image).  0, with nothing written, after the
// requirement "fp" or "c".
gint64 bsn_cell_write_to_byte_order(FILE *fp, const Bsn_cell *cell, gint32 byte_order,
                                    GError **error = NULL);
// The same in host order (code 1234).
gint64 bsn_cell_write(FILE *fp, const Bsn_cell *cell, GError **error = NULL);
// A new cell (caller's, bsn_cell_destroy) read from the image; NULL after
// the requirement "fp", after the requirement "n > 0" for a type count
// below 1, and on any failed check.
Bsn_cell *bsn_cell_read(FILE *fp, GError **error = NULL);

// ---- Columns ------------------------------------------------------------------------------

// Writes the column image, each cell in the same byte order; returns the
// items written (9 plus those of the cells).  0 for a NULL stream or
// column.
gint64 bsn_column_write_to_byte_order(FILE *fp, const Bsn_column *col, gint32 byte_order,
                                      GError **error = NULL);
gint64 bsn_column_write(FILE *fp, const Bsn_column *col, GError **error = NULL);
// A new column (caller's, bsn_column_destroy) with the image's scalars and
// its `size` cells; NULL after the requirement "fp" and on any failed
// check.
Bsn_column *bsn_column_read(FILE *fp, GError **error = NULL);

// ---- The cube ----------------------------------------------------------------------------

// Writes the cube image in host order; returns the items written before
// the branch records (each scalar one item, the name L one-byte items).  0
// for a NULL stream or cube; a cube with a missing column, or one that
// holds a number that is not finite (a scalar of the cube, of a column or
// of any allocated cell: a checkpoint of it could not be run on), writes
// nothing and fails with BSN_IMAGE_ERROR_BAD_VALUE naming the field.
gint64 bsn_cube_write(FILE *fp, const Bsn_cube *cube, GError **error = NULL);
// A new cube (caller's, bsn_cube_destroy) read from the image, its shore
// rebuilt from the columns (see above for what it lacks).  The environment
// sediment must be installed.  NULL after the requirement "fp" and on any
// failed check.
Bsn_cube *bsn_cube_read(FILE *fp, GError **error = NULL);

// ---- Rivers (nothing is stored) ------------------------------------------------------------

// Writes nothing; given a river prints "should not be reached".  Returns 0.
gint64 bsn_river_fwrite(FILE *fp, const Bsn_river *river);
// Reads nothing, prints "should not be reached" and returns NULL.
Bsn_river *bsn_river_fread(FILE *fp, Bsn_river *river);

// ---- Grain types and sediments ---------------------------------------------------------------

// Writes the grain-type image; returns the items written (1).  0 after the
// requirement "fp" or "t".
gint64 bsn_type_write(FILE *fp, const Bsn_type *type, GError **error = NULL);
// A new zeroed type (caller's, bsn_type_destroy) holding the image's
// saturated density; NULL for a NULL stream and on a failed read.
Bsn_type *bsn_type_read(FILE *fp, GError **error = NULL);
// Writes the count and every type; returns the items written (1 plus the
// number of types).  0 for a NULL sediment, and after the requirement "fp".
gint64 bsn_sediment_write(FILE *fp, const Bsn_sediment *sediment, GError **error = NULL);
// A new sediment (caller's, bsn_sediment_destroy) of the types read, each
// appended unless an equal one is present; NULL for a NULL stream and on
// any failed check.
Bsn_sediment *bsn_sediment_read(FILE *fp, GError **error = NULL);

#endif
