// Sediment columns: stacks of cells on a base.
//
// A column is one vertical stack of cells standing on a base height z (m
// above datum); its top is z + t, t being the summed thickness of the used
// cells.  Sediment is stored in bins of a fixed height dz (1 m unless set),
// filled from the bottom: a deposit first tops up the highest bin to dz and
// then opens new bins; removal takes thickness off the top bin by bin and
// may dig below the base with a fill cell.  Every cell of the basin cube's
// grid of columns is one of these.
//
// Storage: `size` cells are allocated, every one a real cell of the
// environment sediment's types (the environment sediment must be installed
// before a column is made or grows); cell[0] .. cell[len - 1] are used, the
// others are empty.  0 <= len < size always holds, so cell[len], the empty
// cell above the top, always exists.  The array grows by blocks of 16 cells
// and never shrinks.
//
// Profiles are arrays of doubles, one value per cell of a range given by a
// first index `start` and a count `n`: a start below 0 is taken as 0; the
// count is len - start when start + n exceeds len or n < 1, so n <= 0
// reaches the top; an empty range computes nothing and hands back the array
// as passed (NULL when none was).  A profile passed as NULL is a new g_new0
// array of one value per cell of the range (caller frees with g_free).
// Cumulative profiles are summed from the top of the column down.
//
// Loads are weights per unit area (Pa): the sediment load of a cell counts
// its grains alone (bsn_cell_sediment_load), the bulk load the saturated
// cell (bsn_cell_load); the sea above a column weighs water depth * sea-water
// density * gravity where the water depth is positive.
//
// Properties (bsn_property_table.h) are measured on cells.  The "_0" forms
// and the plain profiles measure a property on the cell alone: a
// two-argument property then gets NaN as its second argument, so that no
// made-up load, time or grain-type index enters its value.  The sampling
// forms bsn_column_top_property and bsn_column_property give a
// two-argument property its own kind of argument: the column's age to
// "consolidation" and "consolidation_rate", NaN to "fraction" (a grain-type
// index, which a column cannot supply), and the load to every other one.
//
// Watching for changes: a column knows which of its cells may have changed
// since a watcher last looked, so that the watcher need not read them all.
// Every operation of this file that changes a used cell (its make-up,
// thicknesses, age, pressure or facies), adds cells or removes them lowers
// the column's mark to the lowest index it touched; so does handing out a
// cell's pointer (bsn_column_nth_cell, bsn_column_top_cell), through which
// the caller may change the cell (a pointer kept while a watcher looks is
// to be asked for again before the cell changes), and code that changes a
// cell through the cell array itself says so with bsn_column_touch.  One
// watch at a time: setting a watch ends the one before.
//
// Misuse (a NULL column, a bad fraction) prints a requirement message and
// the operation returns NULL, 0 or the column unchanged, as each line says;
// nothing here raises an error record or exits, except mixing an invalid cell
// (bsn_cell_add ends the program).
#ifndef BSN_COLUMN_H
#define BSN_COLUMN_H

#include <glib.h>

#include <vector>

#include "bsn_cell.h"
#include "bsn_property_table.h"

struct Bsn_column {
  std::vector<Bsn_cell *> cell;  // `size` owned cells, bottom first
  double z = 0.;                 // base height above datum, m
  double t = 0.;                 // thickness of the used cells, m
  gint64 len = 0;                // cells in use: cell[0] .. cell[len - 1]
  gint64 size = 0;               // cells allocated; cell.size()
  double dz = 1.;                // bin height, m
  double x = 0.;                 // position, m
  double y = 0.;
  double age = 0.;        // years
  double sea_level = 0.;  // m, the datum of z
  // The watch on changes (see "Watching for changes"): the used cells below
  // `unchanged` are as they were when the watch `watch` was set.  Mutable,
  // because handing out a cell's pointer counts as a change to the cell.
  mutable gint64 unchanged = 0;
  guint64 watch = 0;  // 0: never watched

  Bsn_column() = default;
  Bsn_column(const Bsn_column &) = delete;
  Bsn_column &operator=(const Bsn_column &) = delete;
  ~Bsn_column();
};

// ---- Life cycle and copies ------------------------------------------------------

// A new empty column with room for n cells: size = floor(n/16)*16 + 16.
// NULL for n < 1, and after the requirement "bsn_sediment_env_is_set()"
// when no environment sediment is installed.  Free with bsn_column_destroy.
Bsn_column *bsn_column_new(gint64 n);
// A new column (16 cells allocated) holding a deposit of thickness t of
// equal shares of the grain types in the size classes of size_class.
// Caller frees.
Bsn_column *bsn_column_new_filled(double t, int size_class);
// Makes room for n cells: when n reaches the allocated size the array grows
// to size + floor((n - size)/16)*16 + 16 cells; otherwise the unused cells
// from n up are cleared (used cells are never touched).  len stays.
// Requirement "col" for NULL.  Returns col.
Bsn_column *bsn_column_resize(Bsn_column *col, gint64 n);
// Frees every allocated cell and the column; NULL is allowed.  Returns NULL.
Bsn_column *bsn_column_destroy(Bsn_column *col);
// Clears the used cells, t and len; base, position, dz, age and sea level
// stay.  NULL for NULL.
Bsn_column *bsn_column_clear(Bsn_column *col);
// Copies src into dest (a new column for NULL, caller frees): its scalars
// (not size) and every allocated cell; dest grows to hold them and its
// cells above them are cleared.  NULL after the requirement "src".
Bsn_column *bsn_column_copy(Bsn_column *dest, const Bsn_column *src);
// bsn_column_copy(NULL, src): a new column (caller frees).
Bsn_column *bsn_column_dup(const Bsn_column *src);
// Copies the nine scalars z, t, len, size, dz, x, y, age and sea level, not
// the cells.  Columns of different allocated sizes fail the requirement
// "dest->size == src->size" and nothing is copied; so does a NULL src
// ("src") or dest ("dest").  Returns dest.
Bsn_column *bsn_column_copy_data(Bsn_column *dest, const Bsn_column *src);
// Copies z, dz, x, y, age and sea level only.  NULL src: requirement "src",
// nothing copied.  Returns dest.
Bsn_column *bsn_column_copy_public_data(Bsn_column *dest, const Bsn_column *src);
// TRUE for the same pointer; otherwise z, t, dz, x, y, age and sea level
// agree within a relative 1e-12 and len is equal.  FALSE when either is NULL.
gboolean bsn_column_is_same_data(const Bsn_column *a, const Bsn_column *b);
// bsn_column_is_same_data and every used cell the same (bsn_cell_is_same).
gboolean bsn_column_is_same(const Bsn_column *a, const Bsn_column *b);

// ---- Scalar accessors -------------------------------------------------------------

gint64 bsn_column_len(const Bsn_column *col);  // 0 for NULL
// cell[len - 1] (the column keeps it); NULL for NULL or an empty column.
// Counts as a change to the top cell.
Bsn_cell *bsn_column_top_cell(const Bsn_column *col);
gboolean bsn_column_is_empty(const Bsn_column *col);  // TRUE for NULL
// 0 <= i < len, and 0 <= i <= len; FALSE for NULL.
gboolean bsn_column_is_get_index(const Bsn_column *col, gint64 i);
gboolean bsn_column_is_set_index(const Bsn_column *col, gint64 i);
// A new g_new array (g_free) of the fractions of cell[i]; NULL after the
// requirement "bsn_column_is_valid_index(col, i)" outside the allocated
// cells.
double *bsn_column_cell_fraction(const Bsn_column *col, gint i);
double bsn_column_base_height(const Bsn_column *col);  // z; 0 for NULL
double bsn_column_top_height(const Bsn_column *col);   // z + t; 0 for NULL
double bsn_column_thickness(const Bsn_column *col);    // t; 0 for NULL
// These need a column: NULL fails the requirement "col" and gives 0.
double bsn_column_position(const Bsn_column *col);  // x
double bsn_column_x_position(const Bsn_column *col);
double bsn_column_y_position(const Bsn_column *col);
double bsn_column_age(const Bsn_column *col);
double bsn_column_sea_level(const Bsn_column *col);
double bsn_column_cell_height(const Bsn_column *col);  // dz
double bsn_column_z_res(const Bsn_column *col);        // dz

// Setters return the column (requirement "col" for NULL).
Bsn_column *bsn_column_set_position(Bsn_column *col, double x);
Bsn_column *bsn_column_set_x_position(Bsn_column *col, double x);
Bsn_column *bsn_column_set_y_position(Bsn_column *col, double y);
Bsn_column *bsn_column_set_age(Bsn_column *col, double age);
Bsn_column *bsn_column_set_sea_level(Bsn_column *col, double sea_level);
Bsn_column *bsn_column_set_base_height(Bsn_column *col, double z);
// The bin height must be finite and above 1e-12 m (a thinner bin could never
// fill): any other value fails the requirement "dz > 1e-12" and the bin
// height stays.
Bsn_column *bsn_column_set_z_res(Bsn_column *col, double dz);
// Sets t alone, without touching the cells.
Bsn_column *bsn_column_set_thickness(Bsn_column *col, double t);
// Adds dz to the base height; returns the new base height (0 for NULL).
double bsn_column_adjust_base_height(Bsn_column *col, double dz);

// ---- Changing one cell --------------------------------------------------------------

// For 0 <= i < len: resizes cell[i] to max(t, 0) (bsn_cell_resize), or
// compacts it to t (bsn_cell_compact), and corrects the column's thickness;
// other i do nothing.  NULL: requirement "s".  Return col.
Bsn_column *bsn_column_resize_cell(Bsn_column *col, gint64 i, double t);
Bsn_column *bsn_column_compact_cell(Bsn_column *col, gint64 i, double t);

// ---- Watching for changes -----------------------------------------------------------

// Sets a new watch: from now on every used cell counts as unchanged.
// Returns the watch's token, never 0 nor returned before; 0 for NULL.
guint64 bsn_column_watch(Bsn_column *col);
// The number of cells, from the bottom, that nothing has changed since the
// watch `token` was set: at most len; 0 when that is not the column's
// watch (another was set since, or none), for a token of 0 and for NULL.
gint64 bsn_column_unchanged(const Bsn_column *col, guint64 token);
// Tells the column that cell i (i >= 0) may have changed; nothing for NULL.
void bsn_column_touch(Bsn_column *col, gint64 i);

// ---- Deposition ---------------------------------------------------------------------

// Deposits a copy of the cell's sediment on top of the column, filling the
// top bin to dz and opening new bins above it; returns the cell's
// thickness (0 for a cell thinner than 1e-12, which deposits nothing).  The
// cell is not changed.  With update_pressure the cell's bulk load is added
// to the pressure of every used cell and each bin filled gets the load of
// the part still to come plus the water above.  NULL col or cell:
// requirement "col" or "cell", 0.
double bsn_column_add_cell_real(Bsn_column *col, const Bsn_cell *cell, gboolean update_pressure);
// bsn_column_add_cell_real(col, cell, FALSE), both.
double bsn_column_add_cell(Bsn_column *col, const Bsn_cell *cell);
double bsn_column_add_cell_avg_pressure(Bsn_column *col, const Bsn_cell *cell);
// Deposits one cell made of t[i] metres of each grain type i of the
// environment sediment; returns the thickness deposited.  NULL col
// (requirement "c") or t (requirement "t"): 0.
double bsn_column_add_vec(Bsn_column *col, const double *t);

// ---- Removal ------------------------------------------------------------------------

// Removes the fraction f (clamped to [0, 1] after the requirements "f <= 1"
// and "f >= 0") of the top cell; a top cell left thinner than 1e-12 is
// cleared and no longer used.  NULL: requirement "col", NULL.
Bsn_column *bsn_column_remove_top_cell(Bsn_column *col, double f);
// Copies the top cell into dest (a new cell for NULL, caller frees), scales
// the copy to f times its thickness and removes the fraction f from the
// column; returns dest.  NULL, with dest untouched, for an empty column;
// NULL after the requirement "col" for none.
Bsn_cell *bsn_column_extract_top_cell(Bsn_column *col, Bsn_cell *dest, double f);
// bsn_column_extract_top_fill(col, t, NULL, dest).
Bsn_cell *bsn_column_extract_top(Bsn_column *col, double t, Bsn_cell *dest);
// Takes the top thickness t off the column into dest (cleared first; a new
// cell for NULL, caller frees); returns dest.  With a fill cell, a column
// holding less than t is dug below its base: the deficit d of fill is mixed
// into dest, the base drops by d and the fill cell is left d thick (2^-1022
// thick when no fill was needed).  A fill cell whose fractions are all zero
// holds no grains and counts as no fill: the base stays and the cell is
// left 2^-1022 thick.  Requirement "col" for NULL, and NULL.
Bsn_cell *bsn_column_extract_top_fill(Bsn_column *col, double t, Bsn_cell *fill, Bsn_cell *dest);
// Removes the top thickness t; nothing for t <= 0.  Requirement "col" for
// NULL, and NULL.  Returns col.
Bsn_column *bsn_column_remove_top(Bsn_column *col, double t);
// As bsn_column_remove_top; a t beyond the column's thickness also lowers
// the base by the excess, so that the top drops by t.
Bsn_column *bsn_column_remove_top_erode(Bsn_column *col, double t);
// Takes the top thickness t off, moves the fraction f[i] of each grain type
// i of it into out (a new cell for NULL, caller frees) and deposits the rest
// back on top; returns out.
Bsn_cell *bsn_column_separate_top(Bsn_column *col, double t, const double *f, Bsn_cell *out);
// The same with amounts (m) of each type in place of fractions.
Bsn_cell *bsn_column_separate_top_amounts(Bsn_column *col, double t, const double *f,
                                          Bsn_cell *out);
// The same, digging below the base with the fill cell when the column holds
// less than t (bsn_column_extract_top_fill).
Bsn_cell *bsn_column_separate_top_amounts_fill(Bsn_column *col, double t, const double *f,
                                               Bsn_cell *fill, Bsn_cell *out);

// ---- Sampling the top (the column is not changed) ---------------------------------------

// dest (a new cell for NULL, caller frees) cleared and given the mix of the
// top thickness t of the column (the whole column when t exceeds it);
// returns dest.  NULL for a NULL column.
Bsn_cell *bsn_column_top(const Bsn_column *col, double t, Bsn_cell *dest);
// The property of the mix of the top t, measured on the cell alone.  NULL
// col: requirement "s", 0.
double bsn_column_top_property_0(const Bsn_property *property, const Bsn_column *col, double t);
// The property of the mix of the top t, a two-argument property getting
// the column's age or the mix's bulk load (see the head of this file).  0
// for a NULL property or column.
double bsn_column_top_property(const Bsn_property *property, const Bsn_column *col, double t);
// Bulk density (kg/m^3) of the mix of the top t; 0 for NULL.
double bsn_column_top_rho(const Bsn_column *col, double t);
// Age of the mix of the top t; NULL col: requirement "s", 0.
double bsn_column_top_age(const Bsn_column *col, double t);

// ---- Searching bins by height ---------------------------------------------------------

// The bin k whose bottom lies below the height and whose top is at or above
// it: z above datum, h above the base.  -1 at or below the base, the top
// bin above the top, 0 for an empty column and a height above its base; -1
// for NULL.  Searched from the nearer end; the two directions differ only
// at bin boundaries.
gint64 bsn_column_index_at(const Bsn_column *col, double z);
gint64 bsn_column_index_thickness(const Bsn_column *col, double h);
// Bins from the one holding height z up to the top bin inclusive: len at or
// below the base, 0 for an empty column.  NULL: requirement "s", 0.
gint64 bsn_column_top_nbins(const Bsn_column *col, double z);

// ---- Cell access --------------------------------------------------------------------

// cell[i] (the column's own) for 0 <= i <= len, cell[len] being the empty
// cell above the top; NULL for NULL or any other i.  Counts as a change to
// cell i (see "Watching for changes").
Bsn_cell *bsn_column_nth_cell(const Bsn_column *col, gint64 i);
gint64 bsn_column_top_index(const Bsn_column *col);  // len - 1; -1 for NULL
// len; requirement "col" and 0 for NULL.
gint bsn_get_column_size(const Bsn_column *col);
// 0 <= i < size (an allocated cell); FALSE for NULL.
gboolean bsn_column_is_valid_index(const Bsn_column *col, gint64 i);

// ---- Water, loads and pressures -------------------------------------------------------

// Sea level minus the top height, m (negative on land).  NULL: requirement
// "s", 0.
double bsn_column_water_depth(const Bsn_column *col);
// Weight of the sea above the column, Pa; 0 on land and for NULL.
double bsn_column_water_pressure(const Bsn_column *col);
// load[k] = overlying + the sediment loads of cell start + k and of every
// used cell above it: the load at the base of each cell of the range.
// NULL col: requirement "s", NULL.
double *bsn_column_total_load(const Bsn_column *col, gint64 start, gint64 n, double *load,
                              double overlying);
// bsn_column_total_load with no overlying load, and with the sea above.
double *bsn_column_load(const Bsn_column *col, gint64 start, gint64 n, double *load);
double *bsn_column_load_with_water(const Bsn_column *col, gint64 start, gint64 n, double *load);
// The summed bulk loads of cells i to len - 1 (0 for i >= len); i < 0 fails
// the requirement "n >= 0" and counts as 0.  NULL: requirement "s", 0.
double bsn_column_load_at(const Bsn_column *col, gint64 i);
// p[k] = the pore pressure stored in cell start + k.  NULL col: requirement
// "s", NULL.
double *bsn_column_pressure(const Bsn_column *col, gint start, gint n, double *p);
// Summed mass of the used cells, bulk (bsn_cell_mass) and grains alone
// (bsn_cell_sediment_mass), kg/m^2.  NULL: requirement "s", 0.
double bsn_column_mass(const Bsn_column *col);
double bsn_column_sediment_mass(const Bsn_column *col);

// ---- Property profiles ------------------------------------------------------------------
// A NULL column fails the requirement "c" and gives NULL.

// out[k] = the property of cell start + k.
double *bsn_column_at_property(const Bsn_property *property, const Bsn_column *col, gint start,
                               gint n, double *out);
// out[k] = the property summed over cell start + k and every used cell
// above it.
double *bsn_column_total_property(const Bsn_property *property, const Bsn_column *col, gint64 start,
                                  gint64 n, double *out);
// out[k] = the thickness-weighted mean of the property over cells
// start + k up to the range's last cell.
double *bsn_column_avg_property(const Bsn_property *property, const Bsn_column *col, gint64 start,
                                gint64 n, double *out);
// The same, each cell measured with the argument of its kind: the sediment
// load at its base (bsn_column_load), or the column's age for the
// consolidation properties.
double *bsn_column_avg_property_with_load(const Bsn_property *property, const Bsn_column *col,
                                          gint64 start, gint64 n, double *out);
// The thickness-weighted mean of the property over the used cells, divided
// by t: NaN for an empty column.  NULL: requirement "c", 0.
double bsn_column_property_0(const Bsn_property *property, const Bsn_column *col);
// The same mean, a two-argument property measured with the column's age or
// the load at the base of each cell (see the head of this file).  NULL:
// requirement "s", 0.
double bsn_column_property(const Bsn_property *property, const Bsn_column *col);

// ---- Comparisons (relative, within 1e-12) -------------------------------------------------

gboolean bsn_column_size_is(const Bsn_column *col, double t);  // requirement "col"
gboolean bsn_column_mass_is(const Bsn_column *col, double m);
gboolean bsn_column_sediment_mass_is(const Bsn_column *col, double m);
gboolean bsn_column_base_height_is(const Bsn_column *col, double z);
gboolean bsn_column_top_height_is(const Bsn_column *col, double z);
// top < z, top > z; a NULL column has its top at 0.
gboolean bsn_column_is_below(const Bsn_column *col, double z);
gboolean bsn_column_is_above(const Bsn_column *col, double z);

// ---- Depth and age --------------------------------------------------------------------

// Height of the top of cell i above the base (the used cells at most); 0 for
// NULL and for i < 0.
double bsn_column_thickness_index(const Bsn_column *col, gint64 i);
// The cell at depth d below the top; -1 for NULL.
gint64 bsn_column_index_depth(const Bsn_column *col, double d);
// Thickness of the uppermost cells older than age, summed from the top down
// to the first cell that is not.  NULL: requirement "col", 0.
double bsn_column_depth_age(const Bsn_column *col, double age);

// ---- Rearranging whole columns -----------------------------------------------------------

// The part of src above height z, on base z, with src's dz, position, age
// and sea level: in dest, which must be empty (requirement
// "bsn_column_is_empty(dest)", NULL), or in a new column for NULL (caller
// frees).  NULL for a NULL src.
Bsn_column *bsn_column_height_copy(const Bsn_column *src, Bsn_column *dest, double z);
// Removes everything below z when z lies above the base, whose height
// becomes z.  Returns col.
Bsn_column *bsn_column_chomp(Bsn_column *col, double z);
// Removes everything above z; a z below the base also moves the base down to
// z.  NULL for NULL.
Bsn_column *bsn_column_chop(Bsn_column *col, double z);
// bsn_column_chomp(col, bottom), then bsn_column_chop(col, top).
Bsn_column *bsn_column_strip(Bsn_column *col, double bottom, double top);
// Deposits every used cell of src on dest, bottom first; for NULL dest a new
// column (caller frees).  NULL for a NULL src.
Bsn_column *bsn_column_add(Bsn_column *dest, const Bsn_column *src);
// Stacks copies of every used cell of src on dest, bottom first, without
// binning; for NULL dest a new column (caller frees).  NULL src:
// requirement "src", NULL.
Bsn_column *bsn_column_append(Bsn_column *dest, const Bsn_column *src);
// Removes from col everything above sub's base; a column so emptied takes
// sub's base.  NULL when either is NULL.
Bsn_column *bsn_column_remove(Bsn_column *col, const Bsn_column *sub);
// Deposits the column again into fresh bins of height dz, bottom first.
// NULL: requirement "col", NULL.
Bsn_column *bsn_column_rebin(Bsn_column *col);
// Mixes every used cell of col into cell (a new cell for NULL, caller
// frees), bottom first.  NULL for a NULL column.
Bsn_cell *bsn_cell_add_column(Bsn_cell *cell, const Bsn_column *col);

// ---- Moving cells by pointer ---------------------------------------------------------------

// The top min(n, len) cells, lowest first, in a new g_new0 NULL-terminated
// array; the array and the cells are the caller's (bsn_cell_array_free).
// NULL when that is no cell; requirements "col" and "n_cells >= 0".
Bsn_cell **bsn_column_extract_top_n_cells(Bsn_column *col, gint n);
// The cells above height z, lowest first, taken off the column; the bin
// straddling z is split and its lower part stays.  A new NULL-terminated
// array (caller's, bsn_cell_array_free).  NULL, with the column unchanged,
// for an empty column or z at or above the top; NULL after the requirement
// "col" for none.
Bsn_cell **bsn_column_extract_cells_above(Bsn_column *col, double z);
// The top cell itself, taken off the column (caller frees); NULL for an
// empty column, and after the requirement "col" for none.
Bsn_cell *bsn_column_extract_top_cell_loc(Bsn_column *col);
// Puts a copy of cell on top as one new cell, without binning; returns its
// thickness.  With update_pressure the cell's bulk load is added to the
// pressure of every used cell, the new one included.  NULL col or cell
// (requirements "col", "cell") or a cell of another type count
// ("bsn_cell_is_compatible(dest, src)"): 0 and nothing stacked.
double bsn_column_stack_cell_real(Bsn_column *col, const Bsn_cell *cell, gboolean update_pressure);
double bsn_column_stack_cell(Bsn_column *col, const Bsn_cell *cell);
// The same with the cell itself, which the column owns from then on.  A cell
// refused as above stays the caller's.
double bsn_column_stack_cell_loc_real(Bsn_column *col, Bsn_cell *cell, gboolean update_pressure);
double bsn_column_stack_cell_loc(Bsn_column *col, Bsn_cell *cell);
// Stacks copies of the cells of a NULL-terminated array in array order; the
// array and its cells stay the caller's.  NULL array: requirement "src",
// NULL.  Returns col.
Bsn_column *bsn_column_stack_cells(Bsn_column *col, Bsn_cell **cells);
// Stacks the cells themselves (the column takes them, the array stays the
// caller's).  NULL array: requirement "src", NULL.  Returns col.
Bsn_column *bsn_column_stack_cells_loc(Bsn_column *col, Bsn_cell **cells);

#endif
