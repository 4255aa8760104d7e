// Grain types, sediments and the process-wide environment sediment.
//
// A grain type (Bsn_type) is one class of sediment grains; a sediment
// (Bsn_sediment) is an ordered list of distinct grain types whose entry 0 is
// the bed-load type.  One sediment per process is installed as the
// environment sediment: every cell holds one fraction per type of it, and
// every operation of the library given no sediment (NULL) works on it.  The
// library owns the installed environment sediment (a private copy), which
// only bsn_sediment_unset_env destroys.
//
// Sediment files hold one key-value group per grain type; the built-in
// default has five.  The derived properties of a grain type are in
// bsn_sediment_props.h.
#ifndef BSN_SEDIMENT_H
#define BSN_SEDIMENT_H

#include <glib.h>
#include <stdio.h>

#include <memory>
#include <vector>

#include "utl_symbol_table.h"

// One grain type.  Created zeroed and always copied whole.
struct Bsn_type {
  double rho_sat = 0;          // saturated bulk density of the uncompacted sediment, kg/m^3
  double rho_grain = 0;        // density of the grains, kg/m^3
  double grain_size = 0;       // grain diameter, micrometres
  double plastic_index = 0;    // plasticity index, -
  double void_min = 0;         // minimum void ratio, -
  double diff_coef = 0;        // diffusion coefficient, 0 to 1
  double lambda = 0;           // removal rate from a plume, 1/day
  double c_consolidation = 0;  // consolidation coefficient, m^2/yr
  double compressibility = 0;  // compaction coefficient, -
  double w_s = 0;              // settling velocity, m/day: lambda * 1.74 * 7.5
};

// An ordered list of grain types.  A slot may hold no type (a null pointer)
// while a list is being built slot by slot; len is always l.size().
struct Bsn_sediment {
  std::vector<std::unique_ptr<Bsn_type>> l;
  gint64 len = 0;
};

// A function of one grain type, and of one grain type with extra arguments,
// as averaged by the weighted sums below.
typedef double (*Bsn_type_func)(const Bsn_type *t);
typedef double (*Bsn_type_func_1)(const Bsn_type *t, double x);
typedef double (*Bsn_type_func_2)(const Bsn_type *t, double x, double y);
typedef double (*Bsn_type_func_with_data)(const Bsn_type *t, gpointer data);
typedef void (*Bsn_type_foreach_func)(Bsn_type *t, gpointer data);

// ---- Grain types ------------------------------------------------------------

// A new zeroed type; the caller frees it with bsn_type_destroy.
Bsn_type *bsn_type_new(void);

// Frees a type (NULL is allowed); returns NULL.
Bsn_type *bsn_type_destroy(Bsn_type *t);

// Copies every field of src into dest, creating dest when NULL; returns
// dest.  Without src: requirement "src", dest returned unchanged.
Bsn_type *bsn_type_copy(Bsn_type *dest, const Bsn_type *src);

// A new copy of t (caller frees); NULL after requirement "src" for NULL.
Bsn_type *bsn_type_dup(const Bsn_type *t);

// TRUE for the same record, or when all ten fields differ by less than
// 1e-12 (a NaN field never does).  Requirements "t_1" and "t_2" (FALSE).
gboolean bsn_type_is_same(const Bsn_type *a, const Bsn_type *b);

// TRUE for the same record, or when the grain sizes differ by less than 1e-12.
gboolean bsn_type_is_same_size(const Bsn_type *a, const Bsn_type *b);

// The saturated density, kg/m^3; 0 for NULL.
double bsn_type_rho_sat(const Bsn_type *t);

// A new type read from one group of a sediment file (caller frees): the
// labels "grain size", "grain density", "saturated density", "minimum void
// ratio", "diffusion coefficient", "removal rate", "consolidation
// coefficient" and "compaction coefficient" (a missing one gives NaN); the
// plastic index is not read and stays 0.  Values out of range against the
// current constants (densities between sea water and quartz, rho_sat at most
// rho_grain, void ratio at least 0, diffusion coefficient in [0, 1]) print
// their requirement and are kept.  NULL after the requirement "group".
Bsn_type *bsn_type_init(const Utl_symbol_table *group);

// Writes the ten fields one per line; returns the characters written.
// "( null )\n" for NULL.
int bsn_type_fprint(FILE *fp, const Bsn_type *t);

// ---- Sediments --------------------------------------------------------------

// A new empty sediment; the caller frees it with bsn_sediment_destroy.
Bsn_sediment *bsn_sediment_new(void);

// NULL for n < 0; an empty sediment for 0; otherwise n slots holding no
// type yet (caller frees).
Bsn_sediment *bsn_sediment_new_sized(gint64 n);

// List building.  For n > 0 makes the list n slots long (creating s when
// NULL), new slots holding no type, slots beyond n dropped, and returns s;
// for n <= 0 destroys s and returns NULL.
Bsn_sediment *bsn_sediment_resize(Bsn_sediment *s, gint64 n);

// List building.  Stores a copy of t in the last slot of s, which must be
// empty (grown for it); returns s, or NULL when s or t is missing or the
// last slot is taken.
Bsn_sediment *bsn_sediment_append(Bsn_sediment *s, const Bsn_type *t);

// List building.  Inserts a copy of t into a list kept in decreasing grain
// size whose last slot is empty; t follows the types of equal size.
// Returns s (unchanged when the last slot is taken).
Bsn_sediment *bsn_sediment_insert_sorted(Bsn_sediment *s, const Bsn_type *t);

// Frees every type, the list and the sediment (NULL is allowed); returns NULL.
Bsn_sediment *bsn_sediment_destroy(Bsn_sediment *s);

// Gives dest (created when NULL) a full copy of src's types in order and
// returns it.  Without src: requirement "src", NULL.
Bsn_sediment *bsn_sediment_copy(Bsn_sediment *dest, const Bsn_sediment *src);

// A new copy of s (caller frees).
Bsn_sediment *bsn_sediment_dup(const Bsn_sediment *s);

// The number of types of s; for NULL, of the environment sediment (0 when
// none is set).
gint64 bsn_sediment_n_types(const Bsn_sediment *s);

// Appends a copy of t unless an equal type (bsn_type_is_same) is present;
// returns s.  Without s: requirement "bsn", NULL; without t: requirement
// "new_type", s unchanged.
Bsn_sediment *bsn_sediment_add_type(Bsn_sediment *s, const Bsn_type *t);

// TRUE when some type of s (the environment sediment for NULL) equals t;
// FALSE for a NULL t.
gboolean bsn_sediment_has_type(const Bsn_sediment *s, const Bsn_type *t);

// The stored type i of s (of the environment sediment for NULL), not a
// copy.  NULL when there is no sediment, and after the requirements
// "id >= 0" and "id < real_s->len" for an index outside the list.
Bsn_type *bsn_sediment_type(const Bsn_sediment *s, gint64 id);

// The stored bed-load type (entry 0) of s, with no environment fallback;
// NULL for a NULL or empty sediment.
Bsn_type *bsn_sediment_bedload(const Bsn_sediment *s);

// The saturated density of the bed-load type of s; 0 when it has none.
double bsn_sediment_bedload_rho(const Bsn_sediment *s);

// Calls fn(type, data) for every type in order.  Requirement "s" for NULL.
void bsn_sediment_foreach(Bsn_sediment *s, Bsn_type_foreach_func fn, gpointer data);

// For each type writes "Sediment type id: %d\n" and the type; returns the
// characters written by the type prints.  "( null )\n" and 0 for NULL.
int bsn_sediment_fprint(FILE *fp, const Bsn_sediment *s);

// ---- The environment sediment -----------------------------------------------

// When none is set, installs a copy of s and returns it; otherwise changes
// nothing and returns the installed one.  The caller keeps s.  A NULL s
// fails the requirement "src", leaves the environment unset and gives NULL.
Bsn_sediment *bsn_sediment_set_env(const Bsn_sediment *s);

// Destroys the installed environment sediment (if any) and marks it unset.
void bsn_sediment_unset_env(void);

// The installed environment sediment (not a copy), NULL when unset.
Bsn_sediment *bsn_sediment_env(void);
gboolean bsn_sediment_env_is_set(void);

// Its number of types, 0 when unset.
gint64 bsn_sediment_env_size(void);
int bsn_sediment_env_n_types(void);

// ---- Weighted properties over a sediment ------------------------------------
// s NULL means the environment sediment; f holds one weight per type
// (usually a cell's fractions, summing to 1).  Sums run in type order and
// are not normalised.

// A new array (g_free) of fn(type i), one per type; NULL when there is no
// sediment or it has no types.
double *bsn_sediment_property(const Bsn_sediment *s, Bsn_type_func fn);

// Sum over every type of f[i] * fn(type i).
double bsn_sediment_property_avg(const Bsn_sediment *s, const double *f, Bsn_type_func fn);
double bsn_sediment_property_avg_1(const Bsn_sediment *s, const double *f, Bsn_type_func_1 fn,
                                   double x);
double bsn_sediment_property_avg_2(const Bsn_sediment *s, const double *f, Bsn_type_func_2 fn,
                                   double x, double y);

// Weights at or below this mark a type as absent from a present-types sum.
constexpr double BSN_SEDIMENT_ABSENT = 1e-12;

// Sum over the types whose weight exceeds BSN_SEDIMENT_ABSENT of
// f[i] * fn(type i, data); fn is not called for the others.
double bsn_sediment_property_avg_with_data(const Bsn_sediment *s, const double *f,
                                           Bsn_type_func_with_data fn, gpointer data);

// ---- Per-type constants of the environment sediment -------------------------
// The grain-type properties that the loops over cells and columns read for
// every type (masses, loads, compaction), one contiguous array each, so
// that a weighted sum over a cell's fractions is a plain dot product: no
// call through a function pointer per type and no void ratio worked out
// again for every cell.  Every entry is the value of the grain-type
// function named beside it at the sea-water density rho_w, so a sum over
// the table in type order equals bsn_sediment_property_avg to the bit.
struct Bsn_type_table {
  gint64 n = 0;                         // types, as the environment sediment
  double rho_w = 0;                     // sea-water density of the derived values, kg/m^3
  std::vector<double> rho_sat;          // saturated bulk density, kg/m^3
  std::vector<double> rho_grain;        // grain density, kg/m^3
  std::vector<double> void_min;         // minimum void ratio, -
  std::vector<double> compressibility;  // 1/Pa
  std::vector<double> void_ratio;       // bsn_type_void_ratio, -
  std::vector<double> rho_dry;          // bsn_type_rho_dry, kg/m^3
  std::vector<double> rho_max;          // bsn_type_rho_max, kg/m^3
};

// The table of the installed environment sediment as its types and the
// sea-water density (bsn_rho_sea_water) are now: each call compares the
// four fields per type that the table copies and the density with the
// values it was made from, and makes it again when one differs (a type
// changed in place included), without allocating unless the number of
// types changed.  NULL when no environment sediment is set or a slot of it
// holds no type.  The pointer stays valid; the arrays until the next call,
// bsn_sediment_set_env or bsn_sediment_unset_env.
const Bsn_type_table *bsn_sediment_env_table(void);

// ---- Sediment files -----------------------------------------------------------

// Reads a sediment file: one type per group, in file order, group names
// not looked at, an exact repeat of an earlier type dropped.  A NULL file
// means "sample_sediment.kvf" in the data directory fixed at build time.
// A file without groups gives a sediment of no types.  NULL when an error
// is already set, or with the key file's error when the file cannot be read
// (a syntax error ends the program).  Caller frees (bsn_sediment_destroy).
//
// Every group must give every property read, as a finite number within
// the range of real sediment (the error names the file, the group, the
// label, the range and the value as written):
//     grain size                 above 0, at most 4.096e6 microns (a boulder)
//     grain density              above the sea water's (bsn_rho_sea_water()),
//                                at most 10000 kg/m^3
//     saturated density          above the sea water's, at most the grain density
//     minimum void ratio         0 to 10
//     diffusion coefficient      0 to 1
//     removal rate               0 to 1e5 per day
//     consolidation coefficient  0 to 1e12 m^2/yr
//     compaction coefficient     0 to 1e-4 per Pa
// What may be intended gives one warning each at UTL_LOG_LEVEL_INPUT_WARNING:
// an unknown label, a label given twice, a group name given twice and a
// group that repeats an earlier type (dropped).
Bsn_sediment *bsn_sediment_scan(const char *file, GError **error);

// The same for a text in memory (requirement "buffer"), which is named
// "Text Buffer" in the messages; of the warnings only the repeated type's.
Bsn_sediment *bsn_sediment_scan_text(const char *text, GError **error);

// ---- The built-in default sediment file -------------------------------------

// The lines of the default sediment file joined with "\n" (none after the
// last).  Caller frees (g_free).
char *bsn_sediment_default_text(void);

// Writes every line of the default file padded with blanks to 76
// characters, each followed by "\n".  Requirement "fp".
void bsn_sediment_fprint_default(FILE *fp);

#endif
