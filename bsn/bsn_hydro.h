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

#include <string>
#include <vector>

#include "bsn_cell.h"
#include "utl_error.h"
#include "utl_symbol_table.h"

GQuark bsn_hydro_error_quark(void);  // "bsn-hydro-error-quark"
#define BSN_HYDRO_ERROR bsn_hydro_error_quark()

// Codes of the "bsn-hydro-error-quark" domain.
typedef enum {
  // The failed checks of bsn_hydro_check, one "FAILED: <check>" a line.
  BSN_HYDRO_ERROR_BAD_VALUE = 1,
  // "Suspended load concentration: found %d values for %d suspended grain
  // types"
  BSN_HYDRO_ERROR_CLASS_MISMATCH = 2,
  // "%s: No river records found" (the file, or "Text Buffer")
  BSN_HYDRO_ERROR_NO_RECORD = 3,
  // A river-discharge file whose header cannot be read in the host's byte
  // order, or that holds no whole record after it.
  BSN_HYDRO_ERROR_BAD_HEADER = 4,
  // Standard input that cannot be rewound, where it would have to be.
  BSN_HYDRO_ERROR_NO_REWIND = 5,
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

// ---- Suspended classes and grain types ----
// A record's class k is grain type k + 1 of the sediment: type 0 is the bed
// load, which a record carries as a flux of its own.  Every model that turns
// a record into per-type amounts, or per-type amounts into a record, goes
// through these, so that the mapping and its length check are one.

// k + 1.
gint bsn_hydro_class_to_type(gint k);
// The share of each of n_types grain types in the record's suspended load
// into f: f[0] = 0, f[k + 1] = conc[k] / S (all 0 when S is 0).  FALSE, f
// untouched, for a NULL record or array and after the requirement
// "bsn_hydro_size(a) == n_types - 1" when the record's classes are not the
// types but the first.
gboolean bsn_hydro_type_fractions(const Bsn_hydro *a, double *f, gint n_types);
// Concentration k := scale * f[k + 1] for every class, from one value per
// grain type (f[0], the bed load, is not used).  FALSE, nothing set, as for
// bsn_hydro_type_fractions.
gboolean bsn_hydro_set_type_concentrations(Bsn_hydro *a, const double *f, gint n_types,
                                           double scale);

// ---- Changes of load ----

// Multiplies the bedload and every concentration by f (0 for f <= 0).
// Returns the record.
Bsn_hydro *bsn_hydro_adjust_mass(Bsn_hydro *a, double f);

// Adds to (or removes from) the river the sediment of a cell spread over
// the record's period of T seconds: the grains of each type, t_0 * f_k *
// rho_k with the cell's uncompacted thickness t_0, its fractions f and the
// dry densities rho of the environment sediment's types (bsn_type_rho_dry,
// so that the river carries the cell's bsn_cell_sediment_mass): type 0
// joins the bedload flux as t_0 * f_0 * rho_0 / T, type k the concentration
// k - 1 as t_0 * f_k * rho_k / (T * q).  A removal leaves no flux or
// concentration below 0; an empty cell changes nothing.  The cell must have n + 1 types,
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
// A failed check of the readers names each value as written: "<file>
// (Record <k>):FAILED: River width > 0 (Width: -1)".

// What a river-record file says that the reader does not take: an unknown
// label and a label given twice in a record give one warning each at
// UTL_LOG_LEVEL_INPUT_WARNING (utl_key_file_warn_labels).  A name given to
// several records is none: records are read in file order, and a season
// may come round again.  Returns the number of warnings.
gint bsn_hydro_warn_labels(const char *file);

// One record (caller's) from one group's table: every label is required
// ("Label not found: %s"), the duration is read in years and stored in
// days, the time is 0.
Bsn_hydro *bsn_hydro_new_from_table(const Utl_symbol_table *t, GError **error);

// TRUE when the record is acceptable (also for NULL): width, depth,
// velocity, bedload and every concentration at least 0, duration above 0.
// Otherwise FALSE and BSN_HYDRO_ERROR_BAD_VALUE listing every failed check.
gboolean bsn_hydro_check(const Bsn_hydro *a, GError **error);

// ---- Averaging and eventizing ----
// Eventizing reduces a series of records to its floods: the records of the
// largest suspended flux stay whole, in time order, and every stretch of
// records between two of them becomes one averaged record, so that the
// reduced series covers the same period and carries the same water volume,
// suspended sediment and bed load.  Results are new NULL-terminated arrays
// of new records (bsn_hydro_array_destroy) unless said otherwise; the input
// records are not changed.  A count n of records stops early at a NULL
// entry.

// One new record (caller's) averaging the first n records, with
// q = velocity * width * depth and T the durations: the class count of the
// first record, duration = sum T, velocity and depth the plain means, bed
// load the duration-weighted mean, width such that the water discharge
// times the duration is the sum of q T, and each concentration that of all
// the water delivered, sum c q T / sum q T; time 0.  Without water (sum
// q T = 0) the width and concentrations are 0.  A copy of the first record
// for n = 1; NULL for NULL records, n <= 0 or a NULL first record.
Bsn_hydro *bsn_hydro_average_records(Bsn_hydro **records, gint n);
// The summed duration (days) of the first n records; 0 for NULL.
double bsn_hydro_sum_durations(Bsn_hydro **records, gint n);

// The n_events records of largest positive suspended flux among the first
// n (the earlier record winning ties; records of no flux are never
// events), in time order.  With averaging, the stretches before, between
// and after them are averaged in their places, and without any event the
// result is the average of all n; without averaging only the events are
// returned.  NULL for NULL records, a NULL first record or n_events < 0.
Bsn_hydro **bsn_hydro_process_records(Bsn_hydro **records, gint n, gint n_events, gboolean average);
// bsn_hydro_process_records over the whole array with averaging; NULL for a
// NULL array or a negative count.
Bsn_hydro **bsn_hydro_array_eventize_number(Bsn_hydro **records, gint n_events);
// Keeps the integer part of L f of the L records as events, one more when
// a uniform draw of the run's generator (utl_rand.h) in [0, 1) falls below
// its fractional part; with averaging.  NULL for a NULL or empty array or f
// outside (0, 1].
Bsn_hydro **bsn_hydro_array_eventize_fraction(Bsn_hydro **records, double f);
// As many events as records whose flow density (the fresh-water density of
// the physical constants plus the summed concentration) exceeds rho (kg/m^3);
// with averaging.  NULL for a NULL or empty array or a negative rho.
Bsn_hydro **bsn_hydro_array_eventize_conc(Bsn_hydro **records, double rho);
// As many events as the fewest records of largest suspended load that
// together carry at least the fraction of the array's suspended load (all
// records when even all of them do not); the events themselves are chosen
// by suspended flux.  A fraction of 1 (within 1e-12) gives copies of every
// record; NULL for a NULL or empty array or a fraction <= 0.
Bsn_hydro **bsn_hydro_array_eventize(Bsn_hydro **records, double fraction, gboolean average);

// A new NULL-terminated vector (g_free) of the same record pointers, not
// copies, in the order of compare, which takes pointers to two entries; ties
// keep their order.  The records stay with their owner.  NULL for NULL.
Bsn_hydro **bsn_hydro_array_sort(Bsn_hydro **records, GCompareFunc compare);
Bsn_hydro **bsn_hydro_array_sort_by_suspended_load(Bsn_hydro **records);
Bsn_hydro **bsn_hydro_array_sort_by_total_load(Bsn_hydro **records);
Bsn_hydro **bsn_hydro_array_sort_by_time(Bsn_hydro **records);
// Orders of two entries (each a Bsn_hydro **): larger suspended load first,
// larger total load first, earlier start first.  An empty entry fails the
// requirement "a && *a" or "b && *b" and compares as equal.
gint bsn_hydro_cmp_suspended_load(gconstpointer a, gconstpointer b);
gint bsn_hydro_cmp_total_load(gconstpointer a, gconstpointer b);
gint bsn_hydro_cmp_time(gconstpointer a, gconstpointer b);

// ---- River-record files ----
// A reader hands out one river record at a time from a river file: a text
// file of river records (delivered in file order) or a binary
// river-discharge file (bsn_rivulon.h), whose daily records come one by one
// or, buffered, buf_len days at a time reduced to their n_sig_values
// largest floods with the stretches between them averaged.  A binary file
// is always read in the host's byte order.  At the end of the data a
// wrapping reader starts again at the first record; otherwise a text
// reader gives NULL from then on and a binary reader ends the program.
//
// "-" is standard input.  A reader that must start again where its input
// cannot be rewound (a pipe), or that finds no record to start again with,
// ends the program with an error-level message.

struct Bsn_rivulon_header;

// River-file type codes.
typedef enum {
  BSN_HYDRO_FILE_INLINE = 0,                 // text file of river records
  BSN_HYDRO_FILE_RIVULON = 1,                // binary river-discharge file
  BSN_HYDRO_FILE_RIVULON_BIG_ENDIAN = 2,     // ... found to be big-endian
  BSN_HYDRO_FILE_RIVULON_LITTLE_ENDIAN = 3,  // ... found to be little-endian
  BSN_HYDRO_FILE_EXTERNAL = 4,               // the cube's external river, no file
  BSN_HYDRO_FILE_UNKNOWN = 5,
} Bsn_hydro_file_type;

struct Bsn_hydro_file {
  FILE *fp = NULL;  // the open stream; standard input for "-"
  std::string name;
  gint32 type = 0;      // 0 for a text file, 1 for a binary file
  gint32 wrap = FALSE;  // start again at the first record at the end
  // NULL-terminated records, owned: every record of a text file, or the
  // current eventized stretch of a buffered binary file.
  Bsn_hydro **buf_set = NULL;
  Bsn_hydro **cursor = NULL;          // the next record in buf_set; NULL when exhausted
  gint32 buf_len = 365;               // daily records read per buffer fill
  gint32 n_sig_values = 10;           // events kept per buffer fill
  gint64 header_pos = 0;              // file position of the header
  gint64 data_pos = 0;                // file position of the first record
  Bsn_rivulon_header *header = NULL;  // a binary file's header, owned
  Bsn_hydro *(*read_record)(Bsn_hydro_file *f) = NULL;
  Bsn_rivulon_header *(*read_header)(FILE *fp) = NULL;
};

// A reader (bsn_hydro_file_destroy) of the file, "-" for standard input, of
// the type code: 0 text, 1 to 3 binary (read in host order whatever the
// code), buffered or not; 4 the external river, for which no file is opened
// and no record read; other codes print "should not be reached" and give a
// reader that reads nothing.  NULL for a NULL file, an error already set
// (requirement failure "error == NULL || *error == NULL"), an open error
// (passed on) or a binary file whose header cannot be read in host order or
// that holds no whole record after its header (BSN_HYDRO_ERROR_BAD_HEADER).
Bsn_hydro_file *bsn_hydro_file_new(const char *file, gint type, gboolean buffered, gboolean wrap,
                                   GError **error);
// Closes the stream (standard input too) and frees the reader and every
// record it holds; NULL accepted; returns NULL.
Bsn_hydro_file *bsn_hydro_file_destroy(Bsn_hydro_file *f);

// The type code of a river file: 0 when its first 1000 bytes are text
// (ASCII graphic or white-space characters, or bytes above 127) and its
// first records scan, 2 or 3 when it reads as a big-endian or
// little-endian river-discharge file whose header agrees with its size, 5
// otherwise, with any error of the attempts passed on (an open error, the
// scan's error, BSN_HYDRO_ERROR_NO_REWIND for standard input that is not a
// file).  "-" is standard input, read from its position and left there.
// An error already set fails the requirement
// "error == NULL || *error == NULL" and gives 5, as does a NULL file.
gint bsn_hydro_file_guess_type(const char *file, GError **error);

// "Inline" (0), "Rivulon" (1), "Rivulon (big-endian)" (2), "Rivulon
// (little-endian)" (3), "Unknown" (any other code).  Static text.
const char *bsn_hydro_type_to_s(gint type);
// 0 for "SEASON" or "INLINE", 1 for "RIVULON", "EVENT" or "BUFFER", 4 for
// "EXTERNAL", compared without regard to case; 5 for anything else or NULL.
gint bsn_hydro_str_to_type(const char *word);

// The next record (caller's); NULL from an exhausted text reader that does
// not wrap and from a reader without a read operation.
Bsn_hydro *bsn_hydro_file_read_record(Bsn_hydro_file *f);

// Setters; each returns the reader.  The buffer length (n >= 1) and the
// number of events (n >= 0) matter to buffered binary readers; a buffer
// still holding more unread records than the new length shrinks at its
// next fill, and the next record stays the one at the same index.
Bsn_hydro_file *bsn_hydro_file_set_wrap(Bsn_hydro_file *f, gboolean wrap);
Bsn_hydro_file *bsn_hydro_file_set_sig_values(Bsn_hydro_file *f, gint n);
Bsn_hydro_file *bsn_hydro_file_set_buffer_length(Bsn_hydro_file *f, gint n);

// The binary file's header (the reader's, not a copy); NULL for text files.
Bsn_rivulon_header *bsn_hydro_file_header(Bsn_hydro_file *f);

// Frees the records held, reads the next buf_len daily records (starting
// again at the first when wrapping), eventizes them into buf_set and puts
// the cursor at its start.  Returns buf_set (the reader's).  A reader that
// is not a binary one fails the requirement "fp->header" and is unchanged.
Bsn_hydro **bsn_hydro_file_fill_buffer(Bsn_hydro_file *f);

#endif
