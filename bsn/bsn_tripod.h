// Sea-floor measurements and measuring-station ("tripod") files.
//
// A measurement is a named quantity of one column of the basin: water
// depth, elevation, slopes, thickness, base height, properties of the top
// cell, or whether the column is a river mouth.  Eighteen measurements form
// a fixed table, looked up by name without regard to case:
//     SLOPE, DEPTH, ELEVATION, THICKNESS, GRAIN, AGE, SAND, SILT, CLAY, MUD,
//     FACIES, DENSITY, POROSITY, PERMEABILITY, BASEMENT, RIVER_MOUTH,
//     YSLOPE, XSLOPE.
// Every one of them is NaN at a column outside the cube except RIVER_MOUTH,
// which is -1 there (and 1 only at the mouth cell of a trunk); the top-cell
// measurements are NaN at a column that holds no sediment.  GRAIN is the
// top cell's mean grain size in phi, under the unit text "micrometer".
//
// A measuring-station file is a text header written before the first
// record,
//     --- header ---
//     VARROW tripod file version: varrow 2.1.1
//     Creation date: <today, "%A %e %B %Y %T %Z", midnight>
//     Property: <the measurement's name>
//     Number of tripods: <stations, the values of each record>
//     Number of x-columns: <n_x>
//     Number of y-columns: <n_y>
//     Data type: DOUBLE
//     No data value: nan
//     Byte order: 1234
//     Origin : GRID            (or RIVER MOUTH)
//     --- data ---
// then the 32-bit record length 3n + 1 and one record per write: the cube's
// age in years, the n station positions (x, y) and the n measured values,
// all doubles in host byte order.  The stations are the header's positions,
// or every column in id order when it lists none.
#ifndef BSN_TRIPOD_H
#define BSN_TRIPOD_H

#include <float.h>
#include <glib.h>
#include <stdio.h>

#include <limits>
#include <string>
#include <vector>

#include "bsn_cube.h"
#include "utl_geometry.h"

GQuark bsn_tripod_error_quark(void);  // "bsn-tripod-error-quark"
#define BSN_TRIPOD_ERROR bsn_tripod_error_quark()

// Codes of BSN_TRIPOD_ERROR.
typedef enum {
  // "<file>: could not write the measuring-station record: <system message>"
  BSN_TRIPOD_ERROR_WRITE = 0,
  // A record the file cannot hold, named with its value.
  BSN_TRIPOD_ERROR_BAD_VALUE = 1,
} Bsn_tripod_error;

// A measuring function: the value at column (i, j) of the cube.
typedef double (*Bsn_measure_func)(const Bsn_cube *cube, gint64 i, gint64 j);

struct Bsn_measurement {
  std::string name;            // as the caller gave it
  const char *unit = nullptr;  // not kept by instances (bsn_measurement_unit gives it)
  Bsn_measure_func f = nullptr;
};

// Attributes of a station file; nothing reads them but the function.
struct Bsn_tripod_attr {
  Bsn_measure_func f = nullptr;
  double lower = -DBL_MAX;
  double upper = DBL_MAX;
  double fill = -DBL_MAX;
  gint32 spare_int = 4;
  gint64 spare = 0;
};

struct Bsn_tripod_header {
  gint32 byte_order = 1234;
  gpointer reserved = nullptr;             // unused
  Bsn_measurement *measurement = nullptr;  // owned copy
  gint32 origin = 0;                       // 0: grid, other: river mouth
  gint64 n_x = 0;                          // columns in x
  gint64 n_y = 0;                          // columns in y
  gint64 n_tripods = 0;                    // stations
  double no_data = std::numeric_limits<double>::quiet_NaN();
  std::vector<Utl_pt_2> positions;  // station positions (m); none: every column
};

struct Bsn_tripod {
  FILE *fp = nullptr;                   // opened "wb"
  Bsn_measurement *x = nullptr;         // owned copy
  gint32 header_is_written = 0;         // set by the first write
  Bsn_tripod_header *header = nullptr;  // owned
  Bsn_tripod_attr *attr = nullptr;      // owned
  std::string file;                     // the path, for messages
};

// ---- The measuring functions ------------------------------------------------------------

double bsn_measure_cube_slope(const Bsn_cube *cube, gint64 i, gint64 j);        // m/m
double bsn_measure_cube_water_depth(const Bsn_cube *cube, gint64 i, gint64 j);  // m
double bsn_measure_cube_elevation(const Bsn_cube *cube, gint64 i, gint64 j);    // top height, m
double bsn_measure_cube_thickness(const Bsn_cube *cube, gint64 i, gint64 j);    // m
double bsn_measure_cube_grain_size(const Bsn_cube *cube, gint64 i, gint64 j);   // phi
double bsn_measure_cube_age(const Bsn_cube *cube, gint64 i, gint64 j);          // years
double bsn_measure_cube_sand_fraction(const Bsn_cube *cube, gint64 i, gint64 j);
double bsn_measure_cube_silt_fraction(const Bsn_cube *cube, gint64 i, gint64 j);
double bsn_measure_cube_clay_fraction(const Bsn_cube *cube, gint64 i, gint64 j);
double bsn_measure_cube_mud_fraction(const Bsn_cube *cube, gint64 i, gint64 j);
double bsn_measure_cube_facies(const Bsn_cube *cube, gint64 i, gint64 j);   // the flag byte
double bsn_measure_cube_density(const Bsn_cube *cube, gint64 i, gint64 j);  // kg/m^3
double bsn_measure_cube_porosity(const Bsn_cube *cube, gint64 i, gint64 j);
double bsn_measure_cube_permeability(const Bsn_cube *cube, gint64 i, gint64 j);  // m^2
double bsn_measure_cube_basement(const Bsn_cube *cube, gint64 i, gint64 j);      // base, m
double bsn_measure_cube_river_mouth(const Bsn_cube *cube, gint64 i, gint64 j);   // 1 or -1
double bsn_measure_cube_y_slope(const Bsn_cube *cube, gint64 i, gint64 j);       // m/m
double bsn_measure_cube_x_slope(const Bsn_cube *cube, gint64 i, gint64 j);       // m/m

// ---- Measurements (each new one is the caller's, bsn_measurement_destroy) --------------

// The measurement of that name (ignoring case) with a copy of the name as
// given; NULL for NULL or an unknown name.
Bsn_measurement *bsn_measurement_new(const char *name);
// Copies src's name and function into dest and returns dest; for a NULL
// dest a new measurement, NULL unless src's name is one of the table's.
// NULL after the requirement "src".
Bsn_measurement *bsn_measurement_copy(Bsn_measurement *dest, const Bsn_measurement *src);
// bsn_measurement_copy(NULL, src).
Bsn_measurement *bsn_measurement_dup(const Bsn_measurement *src);
// Frees the measurement (NULL is allowed); returns NULL.
Bsn_measurement *bsn_measurement_destroy(Bsn_measurement *m);
// A new copy of the name (g_free); NULL for NULL.
char *bsn_measurement_name(const Bsn_measurement *m);
// The measurement at column (i, j) (NaN outside the cube, -1 for
// RIVER_MOUTH there); NaN for a NULL measurement.
double bsn_measurement_make(const Bsn_measurement *m, const Bsn_cube *cube, gint64 i, gint64 j);
// New NULL-terminated vectors of new texts (g_strfreev), in table order:
// "SeaFloor" and each name (SeaFloorSLOPE ... SeaFloorXSLOPE), and the
// units.
char **bsn_measurement_all_names(void);
char **bsn_measurement_all_units(void);
// A new copy (g_free) of the unit of the named measurement, a leading
// "SeaFloor" (in any case) stripped and the rest compared ignoring case;
// NULL when none matches.
char *bsn_measurement_unit(const char *name);

// ---- Station files ------------------------------------------------------------------------

// Opens file for writing ("wb", truncating it) and returns a new station
// file (caller's, bsn_tripod_destroy) with its own copy of the measurement,
// a header as bsn_tripod_header_new(measurement) makes it and a copy of the
// attributes (the default ones for NULL) whose function is the
// measurement's when they give none.  NULL after the requirement "file" or
// "m" (the measurement).  A file that cannot be opened logs "Could not open
// tripod file" at error level, which ends the program.
Bsn_tripod *bsn_tripod_new(const char *file, const Bsn_measurement *measurement,
                           const Bsn_tripod_attr *attr);
// Store the header's station count, n_x and n_y; NULL does nothing.
void bsn_tripod_set_len(Bsn_tripod *t, gint64 n);
void bsn_tripod_set_n_x(Bsn_tripod *t, gint64 n);
void bsn_tripod_set_n_y(Bsn_tripod *t, gint64 n);
// Writes one record, preceded on the first write by the header (whose
// station count becomes the number of values of each record) and the
// record length.  Returns the header characters printed plus the items
// written: the record length (first write), the age, the n positions and
// the n values.  0 after the requirement "t" or "cube", with nothing
// written.
//
// A record the file cannot hold is refused before anything is written,
// with 0 and BSN_TRIPOD_ERROR_BAD_VALUE naming the file: more stations
// than a 32-bit record length counts, an age that is not a finite number,
// or an infinite station position or measured value (NaN is the file's
// no-data value and is written).  A write that fails (a full disk) gives
// BSN_TRIPOD_ERROR_WRITE.  Without an error location the failure is
// logged as a warning.
gint64 bsn_tripod_write(Bsn_tripod *t, const Bsn_cube *cube, GError **error = NULL);
// Fills values[0 .. n-1] with the tripod's measurement and returns values.
// With positions, station k is the column (i, j) = (trunc((x - x0) /
// x_res), trunc((y - y0) / y_res)), truncated toward zero, (x0, y0) the
// position of the cube's first column; a station outside the cube logs
// "OUT OF DOMAIN" at message level and gets NaN.  With NULL positions value
// k is measured at the column of id k, (k / n_y, k % n_y).  NULL after the
// requirements "t", "c" (cube), "values", "t->x" and "t->x->f".
double *bsn_tripod_measure(const Bsn_tripod *t, const Bsn_cube *cube, const Utl_pt_2 *positions,
                           double *values, gint64 n);
// Frees the attributes, the header, the measurement and the record and
// closes the stream.  NULL does nothing.  Returns NULL.
Bsn_tripod *bsn_tripod_destroy(Bsn_tripod *t);

// ---- Headers and attributes ----------------------------------------------------------------

// Byte order 1234, a copy of the measurement (none for NULL), origin 0,
// no counts, no-data value NaN and no positions.  Caller frees.
Bsn_tripod_header *bsn_tripod_header_new(const Bsn_measurement *measurement);
// Frees the header, its measurement and positions; NULL is allowed.
// Returns NULL.
Bsn_tripod_header *bsn_tripod_header_destroy(Bsn_tripod_header *h);
// Prints the 12 header lines, flushing the stream before and after; returns
// the characters printed.  0 after the requirement "fp" or "h".
gint64 bsn_tripod_header_fprint(FILE *fp, const Bsn_tripod_header *h);

// Attributes with no function (caller frees).
Bsn_tripod_attr *bsn_tripod_attr_new(void);
// Default attributes taking src's function; NULL after the requirement
// "src".
Bsn_tripod_attr *bsn_tripod_attr_dup(const Bsn_tripod_attr *src);
// dest's function becomes src's (dest made as default when NULL); returns
// dest, NULL after the requirement "src".
Bsn_tripod_attr *bsn_tripod_attr_copy(Bsn_tripod_attr *dest, const Bsn_tripod_attr *src);
// Frees the attributes (NULL is allowed); returns NULL.
Bsn_tripod_attr *bsn_tripod_attr_destroy(Bsn_tripod_attr *a);

#endif
