// Cell grids: two-dimensional grids of owned cells.
//
// A cell grid is a utility grid (utl_grid.h) whose elements are Bsn_cell
// pointers, each owned by the grid or NULL.  Every river of a basin keeps
// one for the sediment its plume holds in suspension: 2 n_x by 2 n_y cells
// indexed from (-n_x, -n_y), so that the river mouth sits at (0, 0).
// Elements are addressed with the grid's absolute indices; operations that
// visit every element walk the element block from its first element, in
// block order.  Two grids are compatible when they have the same n_x, n_y
// and element size; their lower bounds need not agree, cells being paired
// by their place in the block.
//
// Requirement checks print their text and let the program go on; a failed
// one leaves the grids as they were.
#ifndef BSN_CELL_GRID_H
#define BSN_CELL_GRID_H

#include <glib.h>

#include "bsn_cell.h"
#include "utl_grid.h"

typedef Utl_grid Bsn_cell_grid;

// A new n_x by n_y grid of NULL elements with bounds (0, 0); NULL for
// negative sizes.  Free with bsn_cell_grid_destroy.
Bsn_cell_grid *bsn_cell_grid_new(gint64 n_x, gint64 n_y);
// A new grid filled with empty cells of the environment sediment's types
// (NULL elements when no sediment is installed).  Free with
// bsn_cell_grid_destroy.
Bsn_cell_grid *bsn_cell_grid_new_env(gint64 n_x, gint64 n_y);
// Gives every element a new empty cell of n types (the grid owns them).  An
// element that already holds a cell has it destroyed first.  n < 1 fails
// the requirement "n_grains > 0" and leaves NULL elements.  Returns g; NULL
// after the requirement "g" for NULL.
Bsn_cell_grid *bsn_cell_grid_init(Bsn_cell_grid *g, gint64 n);

// The cell at (i, j), absolute indices, no bounds check (the grid keeps it).
Bsn_cell *bsn_cell_grid_val(const Bsn_cell_grid *g, gint64 i, gint64 j);
// The grid's row table, table[i][j] with absolute indices (the grid keeps
// it; valid until the grid is resized, reindexed or freed).
Bsn_cell ***bsn_cell_grid_data(const Bsn_cell_grid *g);

// Mixes every cell of g_2 into the cell at the same block place of g_1
// (bsn_cell_add); g_2 may be g_1.  Incompatible grids fail the requirement
// "utl_grid_is_compatible(g_1, g_2)" and nothing is added.  Returns g_1.
Bsn_cell_grid *bsn_cell_grid_add(Bsn_cell_grid *g_1, const Bsn_cell_grid *g_2);
// Copies every cell of src into the cell at the same block place of dest
// (bsn_cell_copy).  Incompatible grids fail the requirement
// "utl_grid_is_compatible(dest, src)" and nothing is copied.  Returns dest.
Bsn_cell_grid *bsn_cell_grid_copy_data(Bsn_cell_grid *dest, const Bsn_cell_grid *src);
// Clears every cell; a NULL element fails the requirement "c" and is
// skipped.  Returns g; NULL after the requirement "g" for NULL.
Bsn_cell_grid *bsn_cell_grid_clear(Bsn_cell_grid *g);
// Summed mass of the cells in block order, kg per m^2 of cell area (empty
// cells weigh 0).  A NULL element fails the requirement "c" and counts 0; a
// NULL grid fails the requirement "g" and gives 0.
double bsn_cell_grid_mass(const Bsn_cell_grid *g);
// The same with the grains alone (bsn_cell_sediment_mass): the sediment of
// the grid without its pore water, kg per m^2 of cell area.
double bsn_cell_grid_sediment_mass(const Bsn_cell_grid *g);

// Destroys every cell and sets every element to NULL; the grid stays.
// Nothing for NULL.
void bsn_cell_grid_free(Bsn_cell_grid *g);
// The same; a NULL grid fails the requirement "g".
void bsn_cell_grid_free_data(Bsn_cell_grid *g);
// Destroys every cell and then the grid with its block.  Returns NULL;
// nothing for NULL.
Bsn_cell_grid *bsn_cell_grid_destroy(Bsn_cell_grid *g);

#endif
