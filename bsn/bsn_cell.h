// Cells: packages of sediment.
//
// A cell holds a volume fraction of each grain type of the environment
// sediment, a thickness, the thickness the sediment had when deposited (its
// uncompacted thickness), an age stamp, a pore pressure and facies flags.
// Columns are stacks of cells and every process model moves sediment by
// building, mixing and splitting cells.  The fraction-weighted physical
// properties of a cell are in bsn_cell_props.h.
//
// A cell is empty when t < 1e-12; empty cells take no part in mixing and
// weigh nothing.  It is valid when n >= 1, t >= 0, every fraction lies in
// [0, 1] and the fractions sum to 1 within 1e-6 (an empty cell whose
// fractions are all at most 1e-12 is valid too).  t / t_0 is the cell's
// compaction: resizing scales t_0 with t, compaction changes t alone.  Two
// cells are compatible when they have the same number of types; operations
// on two cells refuse incompatible ones (a requirement message, then the
// destination unchanged).
//
// Cell lists and cell arrays are NULL-terminated g_new arrays of owned cells.
#ifndef BSN_CELL_H
#define BSN_CELL_H

#include <glib.h>
#include <stdio.h>

#include <vector>

#include "bsn_sediment.h"

// The facies flags, one bit each: what put the sediment of a cell where it
// lies.  The process models set them on the cells they deposit; mixing ORs
// them, so a cell tells every process that brought it sediment.  The values
// are stored in checkpoint images and property files: they never change.
enum Bsn_facies : guint8 {
  BSN_FACIES_CROSS_SHORE = 0x01,            // cross-shore fill to the shore profile
  BSN_FACIES_PLUME = 0x02,                  // rained out of a river plume
  BSN_FACIES_DEBRIS_FLOW = 0x04,            // laid down by a debris flow
  BSN_FACIES_TURBIDITY_CURRENT = 0x08,      // laid down by a turbidity current
  BSN_FACIES_SEA_FLOOR_DIFFUSION = 0x10,    // moved by diffusion under water
  BSN_FACIES_LAND_DIFFUSION = 0x20,         // moved by diffusion on land
  BSN_FACIES_WAVES = 0x40,                  // moved by waves (storms, cross-shore transport)
  BSN_FACIES_CROSS_SHORE_FILL = 0x80,       // cross-shore fill to given depths
};

struct Bsn_cell {
  gint64 n = 0;           // number of grain types, fixed at creation; f.size()
  std::vector<double> f;  // volume fraction of each type, in the sediment's order
  double t_0 = 0;         // uncompacted thickness, m
  double t = 0;           // thickness, m
  double age = 0;         // age stamp, years
  double pressure = 0;    // pore-water pressure, Pa
  guint8 facies = 0;      // facies flags (Bsn_facies), ORed when cells mix
};

// ---- Construction (every result is a new cell; free with bsn_cell_destroy) --

// n zero fractions, every other field 0; NULL for n < 1.
Bsn_cell *bsn_cell_new(gint64 n);
// A cell of the environment sediment's types; NULL when none is set or it
// has no types.
Bsn_cell *bsn_cell_new_env(void);
// n types with the fractions of f (zero when f is NULL), resized to t.
// NULL for n < 1.
Bsn_cell *bsn_cell_new_sized(gint64 n, const double *f, double t);
// For the sediment s (the environment's for NULL): fraction 1 for each type
// equal to `type`, 0 for the others, not normalised; resized to t.  NULL
// when there is no sediment.
Bsn_cell *bsn_cell_new_typed(const Bsn_sediment *s, const Bsn_type *type, double t);
// Equal shares of the types whose size class shares a bit with size_class
// (all zero when none does), resized to t.  NULL when there is no sediment.
Bsn_cell *bsn_cell_new_classed(const Bsn_sediment *s, int size_class, double t);
// Bed load (type 0) only, resized to t.  NULL when there is no sediment.
Bsn_cell *bsn_cell_new_bedload(const Bsn_sediment *s, double t);
// A copy of c; NULL after the requirement "c" for NULL.
Bsn_cell *bsn_cell_dup(const Bsn_cell *c);
// Frees the cell (NULL is allowed); returns NULL.
Bsn_cell *bsn_cell_destroy(Bsn_cell *c);

// ---- Copying and setting (each returns the cell it changed) -----------------

// Copies every field of src into dest, creating dest when NULL.  Nothing
// when dest is src; without src (requirement "src") or with an incompatible
// dest (requirement "bsn_cell_is_compatible(dest, src)") dest is unchanged.
Bsn_cell *bsn_cell_copy(Bsn_cell *dest, const Bsn_cell *src);
// Fractions, t_0, t, age, pressure and facies all 0.
Bsn_cell *bsn_cell_clear(Bsn_cell *c);
// Clears cells[start] to cells[end] inclusive; NULL entries are skipped.
void bsn_cell_clear_vector(Bsn_cell **cells, gint64 start, gint64 end);
// Scales the cell to thickness t: t_0 keeps the ratio t/t_0 (or becomes t
// for an empty cell).  A t of 0, below 0 or NaN clears the cell.
Bsn_cell *bsn_cell_resize(Bsn_cell *c, double t);
// Compaction: the thickness becomes max(new_t, 0), t_0 stays.
Bsn_cell *bsn_cell_compact(Bsn_cell *c, double new_t);
// Copies n fractions from f.
Bsn_cell *bsn_cell_set_fraction(Bsn_cell *c, const double *f);
// Every fraction becomes 1/n.
Bsn_cell *bsn_cell_set_equal_fraction(Bsn_cell *c);
Bsn_cell *bsn_cell_set_age(Bsn_cell *c, double age);
// Sets t alone.
Bsn_cell *bsn_cell_set_thickness(Bsn_cell *c, double t);
Bsn_cell *bsn_cell_set_pressure(Bsn_cell *c, double p);
// Replaces, or ORs in, facies flags.
Bsn_cell *bsn_cell_set_facies(Bsn_cell *c, guint8 flags);
Bsn_cell *bsn_cell_add_facies(Bsn_cell *c, guint8 flags);
// amounts: one thickness (m) per type.  The cell becomes exactly those
// amounts (t_0 keeping the compaction ratio); a total that is not positive
// clears it.  Age, pressure and facies stay.
Bsn_cell *bsn_cell_set_amount(Bsn_cell *c, const double *amounts);
// Adds the amounts to the cell (t_0 grows by their total); nothing when the
// total is not positive.  Age, pressure and facies stay.
Bsn_cell *bsn_cell_add_amount(Bsn_cell *c, const double *amounts);
// Adds a thickness t of equal amounts of every type.
Bsn_cell *bsn_cell_add_equal_amounts(Bsn_cell *c, double t);

// ---- Queries ------------------------------------------------------------------

gint64 bsn_cell_n_types(const Bsn_cell *c);
// The thickness t, 0 for NULL.
double bsn_cell_size(const Bsn_cell *c);
gboolean bsn_cell_is_size(const Bsn_cell *c, double t);
double bsn_cell_age(const Bsn_cell *c);
gboolean bsn_cell_is_age(const Bsn_cell *c, double age);
// Mass per unit area, kg/m^2: t times the fraction-weighted compacted density
// of the types present; 0 for an empty cell, for NULL, and for a cell whose
// type count differs from the environment sediment's.
double bsn_cell_mass(const Bsn_cell *c);
// bsn_cell_mass of a cell of the table's types (c->n == k->n, not checked)
// with the environment sediment's table k (bsn_sediment_env_table) fetched
// once for a loop over many cells: the same value to the bit.
double bsn_cell_mass_with_table(const Bsn_type_table *k, const Bsn_cell *c);
gboolean bsn_cell_is_mass(const Bsn_cell *c, double m);
// The size class of the fraction-weighted mean grain size in phi; 0 for
// NULL and for a cell whose type count differs from the environment's.
int bsn_cell_size_class(const Bsn_cell *c);
// size_class AND the cell's size class.
int bsn_cell_is_size_class(const Bsn_cell *c, int size_class);
// f[i]; 0 after a requirement message for NULL or an index outside [0, n).
double bsn_cell_fraction(const Bsn_cell *c, gint64 i);
double bsn_cell_nth_fraction(const Bsn_cell *c, gint64 i);
// f[i] * t, the thickness of type i in the cell.
double bsn_cell_nth_amount(const Bsn_cell *c, gint64 i);
// The cell's own fraction array (not a copy); NULL for NULL.
double *bsn_cell_fraction_ptr(Bsn_cell *c);
// dest (a new g_new array of n doubles when NULL) holding the fractions.
double *bsn_cell_copy_fraction(double *dest, const Bsn_cell *c);
gboolean bsn_cell_is_empty(const Bsn_cell *c);
gboolean bsn_cell_is_valid(const Bsn_cell *c);
gboolean bsn_cell_is_clear(const Bsn_cell *c);
// Same number of types.
gboolean bsn_cell_is_compatible(const Bsn_cell *a, const Bsn_cell *b);
// Same n, t and age within 1e-6, same facies, fractions within 1e-6;
// t_0 and pressure are not compared.
gboolean bsn_cell_is_same(const Bsn_cell *a, const Bsn_cell *b);
// Thickness, age and fractions; returns the characters written.
int bsn_cell_fprint(FILE *fp, const Bsn_cell *c);

// ---- Mixing, splitting and moving ---------------------------------------------

// Mixes b into a and returns a: fractions, age and pressure become
// thickness-weighted means, thicknesses add, facies OR.  b is unchanged; a
// NULL or empty b changes nothing.  An invalid b ends the program
// (utl_exit(-1)).
Bsn_cell *bsn_cell_add(Bsn_cell *a, const Bsn_cell *b);

// The separate operations change `in` in place and return `out` (created
// when NULL) holding what was taken; out's age, pressure and facies are in's.

// Takes the fraction f[i] (in [0, 1]) of each type i of in.
Bsn_cell *bsn_cell_separate_fraction(Bsn_cell *in, const double *f, Bsn_cell *out);
// Takes amounts[i] metres of each type i (at most what in holds).
Bsn_cell *bsn_cell_separate_amount(Bsn_cell *in, const double *amounts, Bsn_cell *out);
// Takes the top t metres of in, fractions unchanged (all of it when t
// exceeds the thickness, nothing when t is not positive).
Bsn_cell *bsn_cell_separate_thickness(Bsn_cell *in, Bsn_cell *out, double t);
// Takes t metres made up in the proportions of the weights f (nothing when
// they sum to 0).
Bsn_cell *bsn_cell_separate(Bsn_cell *in, const double *f, Bsn_cell *out, double t);
// Removes from c the thickness and composition of rm; returns c.
Bsn_cell *bsn_cell_separate_cell(Bsn_cell *c, const Bsn_cell *rm);

// Moves sediment from src to dest (src keeps the rest); each returns dest.
// The top t metres of src.
Bsn_cell *bsn_cell_move_thickness(Bsn_cell *src, Bsn_cell *dest, double t);
// The fractions f of each type of src.
Bsn_cell *bsn_cell_move_fraction(Bsn_cell *src, Bsn_cell *dest, const double *f);
// The fractions f of each type of the top t metres of src.
Bsn_cell *bsn_cell_move(Bsn_cell *src, Bsn_cell *dest, const double *f, double t);

// ---- Lists and arrays -----------------------------------------------------------

// len new cells of n types followed by NULL (every entry NULL for n < 1);
// NULL after the requirement "len > 0" for len < 1.  Free with
// bsn_cell_list_destroy.
Bsn_cell **bsn_cell_list_new(gint64 len, gint64 n);
// Frees the cells up to the first NULL and the list; returns NULL.
Bsn_cell **bsn_cell_list_destroy(Bsn_cell **list);
// The same for a cell array; NULL is allowed.
Bsn_cell **bsn_cell_array_free(Bsn_cell **cells);
// Summed mass of the cells; 0 for NULL.
double bsn_cell_array_mass(Bsn_cell **cells);
int bsn_cell_array_fprint(FILE *fp, Bsn_cell **cells);
// Frees and removes the empty cells, keeping the others in order; when none
// is left frees the array and returns NULL.
Bsn_cell **bsn_cell_array_delete_empty(Bsn_cell **cells);

#endif
