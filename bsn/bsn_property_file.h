// Property files: one cell property over the whole basin at one moment,
// sampled on a regular lattice of x columns, y columns and vertical rows.
//
// A file is a sequence of blocks, one per write: a text header of 19 lines
//     --- header ---
//     VARROW property file version: varrow 2.1.1
//     Creation date: <today, "%A %e %B %Y %T %Z", midnight>
//     Property: <name>
//     Number of rows: <n_rows>
//     Number of x-columns: <n_x>
//     Number of y-columns: <n_y>
//     dx: / dy: / dz: <the cube's resolutions, %f>
//     Sea level: <%f>
//     Bottom-side coordinate: / North-side coordinate: / West-side
//     coordinate: <the lowest row, first x and first y sampled, %f>
//     Data type: DOUBLE
//     Rock value: 1.79769e+308
//     Water value: -1.79769e+308
//     Byte order: 1234
//     --- data ---
// followed at once by n_x * n_y * n_rows doubles as the run-length-encoded
// double stream (utl_dbl_array.h) in host byte order: x column slowest, then
// y column, then the vertical row.  Each vertical profile runs from the TOP
// of the sampled range down: water values (-DBL_MAX) above the sediment
// surface, one value per sediment row, rock values (+DBL_MAX) below the base.
//
// The second argument of a two-argument property is the one of its kind:
// the load at the cell's base for "cohesion", "shear_strength" and any
// other load-taking row; the column's water pressure for the hydrostatic
// rows "excess_pressure" and "relative_pressure"; the column's age for the
// time-based rows "consolidation" and "consolidation_rate".  "fraction",
// whose argument is a grain-type index that no sampled column can supply, is
// refused.
//
// Heights are rounded to multiples of 25 m around the sediment (the margins
// below the lowest base and above the highest top), so that files of one
// run written at different times share a vertical frame.
#ifndef BSN_PROPERTY_FILE_H
#define BSN_PROPERTY_FILE_H

#include <float.h>
#include <glib.h>
#include <stdio.h>

#include <string>

#include "bsn_cube.h"
#include "bsn_property_table.h"
#include "utl_ndgrid.h"

GQuark bsn_property_file_error_quark(void);  // "bsn-property-file-error-quark"
#define BSN_PROPERTY_FILE_ERROR bsn_property_file_error_quark()

// Codes of BSN_PROPERTY_FILE_ERROR.
typedef enum {
  // "<file>: could not write the property file: <system message>"
  BSN_PROPERTY_FILE_ERROR_WRITE = 0,
  // A basin the file cannot hold (a height or header number that is not
  // finite, more rows than 32 bits count), named with its value.
  BSN_PROPERTY_FILE_ERROR_BAD_VALUE = 1,
} Bsn_property_file_error;

// Sampling attributes.  The writer reads only the resolutions (0: the
// cube's own) and the limits (+-DBL_MAX: unlimited); a property file always
// uses the default record.
struct Bsn_property_file_attr {
  gpointer user_data = nullptr;  // carried over by the copies, read by nothing
  double reserved[4] = {-DBL_MAX, DBL_MAX, -DBL_MAX, DBL_MAX};
  double x_res = 0;  // m
  double y_res = 0;  // m
  double z_res = 0;  // m
  double x_lower = -DBL_MAX;
  double x_upper = DBL_MAX;
  double y_lower = -DBL_MAX;
  double y_upper = DBL_MAX;
  double z_lower = -DBL_MAX;
  double z_upper = DBL_MAX;
  gint32 spare_int = 0;
  gint64 spare = 0;
};

// The header of one block.  It holds the property of its file (the same
// object); bsn_property_file_header_destroy frees that property with it.
struct Bsn_property_file_header {
  gint64 n_rows = 0;
  gint64 n_x = 0;
  gint64 n_y = 0;
  double dx = 0;  // the cube's x resolution, m
  double dy = 0;  // the cube's y resolution, m
  double dz = 0;  // the cube's vertical resolution, m
  double water_value = -DBL_MAX;
  double rock_value = DBL_MAX;
  Bsn_property *property = nullptr;
  double sea_level = 0;  // m
  double north = 0;      // first x position sampled, m
  double west = 0;       // first y position sampled, m
  double bottom = 0;     // lowest height sampled, m
  gint32 byte_order = 1234;
  gint32 el_size = 8;  // bytes per value; not printed
};

struct Bsn_property_file {
  FILE *fp = nullptr;  // opened "wb"
  // Owned.  The header of the last write points at the same object, so it
  // is freed once, when the file is destroyed.
  Bsn_property *property = nullptr;
  Bsn_property_file_header *header = nullptr;  // of the last write; NULL before it
  Bsn_property_file_attr *attr = nullptr;      // always the default record
  std::string file;                            // the path, for messages
};

// ---- Property files -------------------------------------------------------------------

// Opens file for writing ("wb", truncating it) and returns a new property
// file for property, which the file takes over (bsn_property_file_destroy
// frees it).  attr is not used: the attributes are the default ones.  NULL,
// with the property left to the caller, for a NULL file (requirement
// "file"), a NULL property (requirement "p") or the property "fraction"
// (a warning naming the file).  A file that cannot be opened logs "Cound
// not open varrow property file." at error level, which ends the program.
Bsn_property_file *bsn_property_file_new(const char *file, Bsn_property *property,
                                         const Bsn_property_file_attr *attr);

// Samples the cube at the attributes' limits and resolutions, makes the
// header of the sample (kept in pf, replacing the last one), prints it and
// writes the values.  Returns the bytes written: header characters plus
// data bytes.  Each call appends one block.  0 after the requirement
// "bsn_fp" (NULL pf) or "p" (NULL cube).
//
// A basin that the file cannot hold is refused before anything is written,
// with 0 and BSN_PROPERTY_FILE_ERROR_BAD_VALUE naming the file and the
// value: a column whose base or thickness is not a finite number, a frame
// of more rows than 32 bits count ("<file>: the basin from <low> m to
// <high> m is <n> rows of <dz> m: more than a property file holds"), or a
// header number (resolution, sea level, side coordinate) that is not
// finite.  The values sampled are written as the property measures them.
// A write that fails (a full disk) gives BSN_PROPERTY_FILE_ERROR_WRITE.
// Without an error location the failure is logged as a warning.
gint64 bsn_property_file_write(Bsn_property_file *pf, const Bsn_cube *cube,
                               GError **error = NULL);

// Frees the attributes, the header and the property, closes the stream and
// frees the record.  NULL does nothing.  Returns NULL.
Bsn_property_file *bsn_property_file_destroy(Bsn_property_file *pf);

// ---- Attributes (each new record is the caller's; free with _destroy) ------------------

// The default record.
Bsn_property_file_attr *bsn_property_file_attr_new(void);
// A default record carrying src's user_data; NULL after the requirement
// "src".
Bsn_property_file_attr *bsn_property_file_attr_dup(const Bsn_property_file_attr *src);
// dest's user_data becomes src's (dest made as the default record when
// NULL); limits and resolutions are not copied.  Returns dest; NULL after
// the requirement "src".
Bsn_property_file_attr *bsn_property_file_attr_copy(Bsn_property_file_attr *dest,
                                                    const Bsn_property_file_attr *src);
// Frees the record (NULL is allowed); returns NULL.
Bsn_property_file_attr *bsn_property_file_attr_destroy(Bsn_property_file_attr *attr);

// ---- Headers ------------------------------------------------------------------------------

// A new header (caller's) of a sample made by bsn_cube_property_subgrid:
// n_x, n_y and n_rows from its dimensions 0, 1 and 2, the north, west and
// bottom coordinates from the first coordinate of each (0 for an empty
// dimension); the resolutions and sea level from the cube.  The header takes
// over property (bsn_property_file_header_destroy frees it).  NULL after
// the requirement "p" (cube), "g" (sample) or "property".
Bsn_property_file_header *bsn_property_file_header_new(const Bsn_cube *cube,
                                                       const Utl_ndgrid *sample,
                                                       Bsn_property *property);
// Prints the 19 header lines, flushing the stream before and after; returns
// the characters printed.  0 after the requirement "fp" or "hdr".
gint64 bsn_property_file_header_fprint(FILE *fp, const Bsn_property_file_header *header);
// Frees the header's property and the header; NULL is allowed.  Returns
// NULL.
Bsn_property_file_header *bsn_property_file_header_destroy(Bsn_property_file_header *header);

// ---- Sampling --------------------------------------------------------------------------

// A new three-dimensional grid (caller's, utl_ndgrid_destroy(g, TRUE)) of
// sizes {n_x, n_y, n_rows}: the property of every sampled cell, the profile
// of each sampled column top down as described above.  lower, upper and
// resolution are each NULL or three doubles (x, y, z): lower limits raise
// the starts of the ranges (the first and last column positions, and the
// rounded margin below the lowest base to that above the highest top),
// upper limits lower their ends, and a resolution above 0 replaces the
// cube's step.  The coordinates of the dimensions run from the starts in
// those steps.  A selection that meets no column has length 0 in that
// dimension.  NULL after the requirements "p" (cube), "property" and
// "columns" (a cube with a missing column), and, with a warning, for the
// property "fraction".
Utl_ndgrid *bsn_cube_property_subgrid(const Bsn_cube *cube, const Bsn_property *property,
                                      const double *lower, const double *upper,
                                      const double *resolution);

// The lowest column base less 25 m (the highest column top plus 25 m),
// rounded to a multiple of 25 m.  When ids is not NULL it receives a new
// list (g_free) of the ids of the columns at that base (top), within a
// relative 1e-12, ended by -1.  A cube of no columns counts as one base
// and top at 0.  0 after the requirement "p" for a NULL cube (ids then
// receives nothing).
double bsn_cube_min_height(const Bsn_cube *cube, gint64 **ids);
double bsn_cube_max_height(const Bsn_cube *cube, gint64 **ids);

// A new list (g_free), ended by -1, of the x (y) indices of the columns met
// at the positions x_min, x_min + dx, ... up to x_max, looked up along the y
// (x) position of the cube's first column; x_min is raised to the first
// column's position and x_max lowered to the last one's.  An empty range
// gives just -1.  NULL for a step that is not a positive finite number, and
// after the requirement "p" for a NULL cube.
gint64 *bsn_cube_x_cols_between(const Bsn_cube *cube, double dx, double x_min, double x_max);
gint64 *bsn_cube_y_cols_between(const Bsn_cube *cube, double dy, double y_min, double y_max);

// The rows of height dz that span the listed columns (ids ended by a
// negative value) and [z_min, z_max]: with b = trunc(base / dz) and
// t = trunc((z_res / dz) * len + b + 1) for each column,
// max(trunc(z_max / dz), largest t) - min(trunc(z_min / dz), smallest b).
// 0 after the requirement "p" for a NULL cube, and for a dz that is not a
// positive finite number.
gint64 bsn_cube_n_rows_between(const Bsn_cube *cube, const gint64 *ids, double dz, double z_min,
                               double z_max);
// The rows of the cube's own vertical resolution spanned by every column and
// the rounded height range (bsn_cube_min_height, bsn_cube_max_height).  0
// after the requirement "p" for a NULL cube.
gint64 bsn_cube_n_rows(const Bsn_cube *cube);

#endif
