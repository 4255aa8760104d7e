// River records: what a river delivers at its mouth during one period.
//
// A record holds the flow velocity (m/s), channel width and depth (m), the
// bed-load flux (kg/s), one suspended concentration (kg/m^3) for each grain
// type of the environment sediment but the bed-load type 0, the period's
// duration in days (365 a year) and its start time.  The water flux is
// q = velocity * width * depth (m^3/s).
//
// River-record key files hold one group per record, in file order, whatever
// the groups' names:
//
//     [ 'Season 1' ]
//     Duration (y): .25y                          a duration (y, m, d)
//     Bedload (kg/s): 100.0
//     Suspended load concentration (kg/m^3): 1.0, 2.5, 2.5, 2.5
//     Velocity (m/s): 2.
//     Width (m): 125.0
//     Depth (m): 2.0
//
// Every label is required.  When an environment sediment is installed, a
// record must carry one concentration per suspended grain type: records
// read from files and images, and cells combined with a record, are refused
// otherwise.
//
// Binary image of a record (no padding, 52 + 8 n bytes): velocity, width,
// depth, bedload (doubles), n (a 32-bit integer), the n concentrations,
// duration and time (doubles).
//
// Arrays of records are NULL-terminated vectors of record pointers, owned
// with their records by whoever made them (bsn_hydro_array_destroy).
#ifndef BSN_HYDRO_H
#define BSN_HYDRO_H

#include <glib.h>
#include <stdio.h>

#include <vector>

#include "bsn_cell.h"
#include "utl_error.h"
#include "utl_symbol_table.h"

// Codes of the "bsn-hydro-error-quark" domain.
typedef enum {
  // The failed checks of bsn_hydro_check, one "FAILED: <check>" a line.
  BSN_HYDRO_ERROR_BAD_VALUE = 1,
  // "Suspended load concentration: found %d values for %d suspended grain
  // types"
  BSN_HYDRO_ERROR_CLASS_MISMATCH = 2,
  // "%s: No river records found" (the file, or "Text Buffer")
  BSN_HYDRO_ERROR_NO_RECORD = 3,
} Bsn_hydro_error;

struct Bsn_hydro {
  double velocity = 0;      // m/s
  double width = 0;         // m
  double depth = 0;         // m
  double bedload = 0;       // bed-load flux, kg/s
  std::vector<double> conc; // suspended concentration of grain types 1 to n, kg/m^3
  gint32 n = 0;             // number of suspended classes, conc.size()
  double duration = 1;      // days
  double time = 0;          // start of the period
};

// ---- Lifetime and copies ----

// A record of n classes, every value 0 but a duration of 1 day (no
// concentrations for n < 1).  Freed by bsn_hydro_destroy, which accepts NULL
// and returns NULL.
Bsn_hydro *bsn_hydro_new(gint n);
Bsn_hydro *bsn_hydro_destroy(Bsn_hydro *a);

// Copies every field of src into dest (created when NULL), resizing its
// concentrations to src's; returns dest, or NULL for a NULL src.
Bsn_hydro *bsn_hydro_copy(Bsn_hydro *dest, const Bsn_hydro *src);
// A new copy (caller's); NULL for NULL.
Bsn_hydro *bsn_hydro_dup(const Bsn_hydro *a);

// n classes: a NULL record gives a new record; n < 1 destroys the record and
// gives NULL; otherwise the concentrations are resized, new ones 0.
Bsn_hydro *bsn_hydro_resize(Bsn_hydro *a, gint n);

// A new array of copies of every record (caller's); NULL for NULL.
Bsn_hydro **bsn_hydro_array_dup(Bsn_hydro **a);
// Frees every record and the array; NULL is accepted.  Returns NULL.
Bsn_hydro **bsn_hydro_array_destroy(Bsn_hydro **a);

// Both exist, have the same n and the same bedload, width, depth, velocity
// and duration within a relative 1e-12.  Concentrations and time are not
// compared.
gboolean bsn_hydro_is_same(const Bsn_hydro *a, const Bsn_hydro *b);

// ---- Access ----
// Getters give 0 for a NULL record, setters change nothing and return the
// record.  bsn_hydro_size, bsn_hydro_time, bsn_hydro_set_duration and
// bsn_hydro_set_time print the requirement failure "a" for NULL.

double bsn_hydro_velocity(const Bsn_hydro *a);
double bsn_hydro_width(const Bsn_hydro *a);
double bsn_hydro_depth(const Bsn_hydro *a);
double bsn_hydro_bedload(const Bsn_hydro *a);
double bsn_hydro_duration(const Bsn_hydro *a);  // days
double bsn_hydro_time(const Bsn_hydro *a);
gint bsn_hydro_size(const Bsn_hydro *a);
Bsn_hydro *bsn_hydro_set_velocity(Bsn_hydro *a, double velocity);
Bsn_hydro *bsn_hydro_set_width(Bsn_hydro *a, double width);
Bsn_hydro *bsn_hydro_set_depth(Bsn_hydro *a, double depth);
Bsn_hydro *bsn_hydro_set_bedload(Bsn_hydro *a, double bedload);
Bsn_hydro *bsn_hydro_set_duration(Bsn_hydro *a, double duration);
Bsn_hydro *bsn_hydro_set_time(Bsn_hydro *a, double time);

// conc[i]; 0 for NULL or i outside [0, n).
double bsn_hydro_nth_concentration(const Bsn_hydro *a, gint i);
// Stores c when 0 <= i < n; returns the record.
Bsn_hydro *bsn_hydro_set_nth_concentration(Bsn_hydro *a, gint i, double c);
// The n concentrations copied into dest, or into a new array (g_free) of n
// doubles when dest is NULL; returns dest (dest unchanged for NULL a).
double *bsn_hydro_copy_concentration(double *dest, const Bsn_hydro *a);

// Start times one after another: the first record at t0, each next one at
// the previous start plus the previous duration.
void bsn_hydro_array_set_time(Bsn_hydro **a, double t0);

// ---- Derived quantities (0 for a NULL record unless said) ----

// S, the summed concentration, kg/m^3.
double bsn_hydro_suspended_concentration(const Bsn_hydro *a);
// rho + S, kg/m^3.
double bsn_hydro_flow_density(const Bsn_hydro *a, double rho);
// A new array (g_free) of conc[i] / S, all 0 when S <= 0; NULL for NULL.
double *bsn_hydro_fraction(const Bsn_hydro *a);
// conc[i] / S; 0 for i outside [0, n) and when S is 0.
double bsn_hydro_nth_fraction(const Bsn_hydro *a, gint i);
// q, m^3/s.
double bsn_hydro_water_flux(const Bsn_hydro *a);
// S * q, kg/s.
double bsn_hydro_suspended_flux(const Bsn_hydro *a);
// q times the sum of conc[i] / (saturated density of environment type
// i + 1), m^3/s.  0 after a requirement failure when the record's classes
// are not the environment sediment's suspended types.
double bsn_hydro_suspended_volume_flux(const Bsn_hydro *a);
// duration * 86400.
double bsn_hydro_duration_in_seconds(const Bsn_hydro *a);
// S * q * duration in seconds, kg over the period.
double bsn_hydro_suspended_load(const Bsn_hydro *a);
// The suspended load plus bedload * duration in seconds, kg.
double bsn_hydro_total_load(const Bsn_hydro *a);
// The sums over an array; 0 for NULL.
double bsn_hydro_array_suspended_load(Bsn_hydro **a);
double bsn_hydro_array_total_load(Bsn_hydro **a);
// Fresh-water density plus S above 1.01 times the sea-water density (the
// current physical constants).  NULL prints the requirement failure "a" and
// is tested with S = 0.
gboolean bsn_hydro_is_hyperpycnal(const Bsn_hydro *a);

// ---- Changes of load ----

// Multiplies the bedload and every concentration by f (0 for f <= 0).
// Returns the record.
Bsn_hydro *bsn_hydro_adjust_mass(Bsn_hydro *a, double f);

// Adds to (or removes from) the river the sediment of a cell of thickness
// t spread over the record's period of T seconds: t * f_0 * rho_0 / T joins
// the bedload flux and t * f_k * rho_k / (T * q) the concentration k - 1,
// with the cell's fractions f and the saturated densities rho of the
// environment sediment's types.  A removal leaves no flux or concentration
// below 0; an empty cell changes nothing.  The cell must have n + 1 types,
// the record one concentration per suspended type of the environment
// sediment, a water flux above 0 and a duration above 0: otherwise the
// requirement failure is printed, nothing changes and FALSE is returned.
gboolean bsn_hydro_add_cell(Bsn_hydro *a, const Bsn_cell *s);
gboolean bsn_hydro_subtract_cell(Bsn_hydro *a, const Bsn_cell *s);

// ---- Text ----

// The record in the layout
//     duration (day)         : 91.250000
//     time                   : 0.000000
//     velocity (m/s)         : ...  width, depth, bedload likewise
//     concentration (kg/m^3) : 1.000000, 2.500000
// Returns the characters written (0 for a NULL stream or record).
gint bsn_hydro_fprint(FILE *fp, const Bsn_hydro *a);
// "[ Record <i> ]" and the record, for each record from 0; returns the
// characters written.
gint bsn_hydro_array_fprint(FILE *fp, Bsn_hydro **a);
// The record as a river-record group named name ("Hydro Record" for NULL),
// which reads back as the same record; NULL fp is standard output.  Returns
// the characters written (0 for a NULL record).
gint bsn_hydro_fprint_rec(FILE *fp, const Bsn_hydro *a, const char *name);
// The seven lines of the older inline layout (76 characters each, values
// from column 43); returns the characters written for the last line, its
// line feed included.
gint bsn_hydro_fprint_default_inline_file(FILE *fp);
// The default river-record text of four seasons (g_free).
char *bsn_hydro_default_text(void);

// ---- Binary ----

// Writes the binary image; order 1234 in host order, any other order
// big-endian.  Returns the number of items written (7 + n for a whole
// image; 0 for a NULL stream or record).
gint bsn_hydro_write_to_byte_order(FILE *fp, const Bsn_hydro *a, gint order);
// bsn_hydro_write_to_byte_order in host order.
gint bsn_hydro_write(FILE *fp, const Bsn_hydro *a);
// One image in host order at the stream's position: a new record (caller's),
// or NULL for a NULL stream, a stream that ends inside the image, and (after
// its requirement failure) an image whose class count is not the environment
// sediment's suspended types.  A count below 1 reads a record without
// concentrations.
Bsn_hydro *bsn_hydro_read(FILE *fp);

// ---- Key files ----

// Every record of a river-record file (the default file when file is NULL),
// or of a text, in a new array (bsn_hydro_array_destroy) with start times
// set one after another from 0.
Bsn_hydro **bsn_hydro_scan(const char *file, GError **error);
Bsn_hydro **bsn_hydro_scan_text(const char *text, GError **error);
// At most n records (all for n < 0; NULL for n = 0).  Nothing is returned
// on error: the file's open error, a missing label, a mismatch of classes
// or a failed check (the last three prefixed "<file> (Record <k>):", with
// the file name or "Text Buffer" and the record's number from 1), or
// BSN_HYDRO_ERROR_NO_RECORD for a text without records.  A NULL text fails
// the requirement "buffer".
Bsn_hydro **bsn_hydro_scan_n_records(const char *file, gint n, GError **error);
Bsn_hydro **bsn_hydro_scan_text_n_records(const char *text, gint n, GError **error);

// One record (caller's) from one group's table: every label is required
// ("Label not found: %s"), the duration is read in years and stored in
// days, the time is 0.
Bsn_hydro *bsn_hydro_new_from_table(const Utl_symbol_table *t, GError **error);

// TRUE when the record is acceptable (also for NULL): width, depth,
// velocity, bedload and every concentration at least 0, duration above 0.
// Otherwise FALSE and BSN_HYDRO_ERROR_BAD_VALUE listing every failed check.
gboolean bsn_hydro_check(const Bsn_hydro *a, GError **error);

#endif
