/*
 * Samples one cell property of a cube on a regular lattice and appends the result to an open
 * stream as a text header followed by the values. A write first checks that the frame can be held,
 * then takes a grid from bsn_cube_property_subgrid, builds and checks a header from it, and only
 * then puts out bytes. The sampler steps along x and y to pick columns, sizes the vertical frame
 * from the sediment heights, and fills one profile per picked column from a scratch copy. The file
 * record and its last header share one property object, which destroying a header frees, so the
 * header must be detached from it first. Column ids are x index times n_y plus y index.
 */
#include "bsn_property_file.h"

#include <errno.h>
#include <stdarg.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "utl_dbl_array.h"
#include "bsn_output_internal.h"
#include "utl_error.h"
#include "utl_num.h"

// The macro turns its first argument into the quark's string and appends _quark to the second, so
// this line defines the bsn_property_file_error_quark declared in the header.
G_DEFINE_QUARK(bsn-property-file-error-quark, bsn_property_file_error)

namespace {


// The margin kept below the lowest base and above the highest top, and the
// step the frame is rounded to, m.
constexpr double kMargin = 25.;

// What fill_profile hands to bsn_property_measure when argument_of finds no second argument to
// supply.
constexpr double kNoArgument = -1.;

// The second argument each kind of two-argument property reads.
enum class Argument { none, load, water_pressure, age, grain_type };

// The choice rests on the argument count first and the name second. A two-argument property whose
// name is not listed here falls through to load, so a new property with another kind of argument
// needs its own test above the last return.
Argument argument_of(const Bsn_property *p) {
  if (bsn_property_n_args(p) != 2) return Argument::none;
  if (bsn_property_is_named(p, "fraction")) return Argument::grain_type;
  if (bsn_property_is_named(p, "excess_pressure") || bsn_property_is_named(p, "relative_pressure"))
    return Argument::water_pressure;
  if (bsn_property_is_named(p, "consolidation") || bsn_property_is_named(p, "consolidation_rate"))
    return Argument::age;
  return Argument::load;
}

// A property that a sampled column cannot measure: its argument is a
// grain-type index.  Warns, naming what was asked for (a file, a cube).
bool refuse_unmeasurable(const Bsn_property *p, const std::string &what) {
  if (argument_of(p) != Argument::grain_type) return false;
  g_log(NULL, G_LOG_LEVEL_WARNING,
        "%s: the property \"%s\" needs a grain-type index, which a sampled column cannot give;"
        " it is not sampled",
        what.c_str(), p->name.c_str());
  return true;
}

// A double known to be finite and within range, truncated toward zero.
gint64 to_int64(double x) {
  // Converting a double outside the range of gint64 is undefined in C++, so values from 9.0e18 up
  // saturate instead; the limit lies a little below 2^63, about 9.22e18. The negated comparison
  // also sends a NaN to G_MAXINT64.
  constexpr double kLimit = 9.0e18;
  if (!(x < kLimit)) return G_MAXINT64;
  if (!(x > -kLimit)) return G_MININT64;
  return static_cast<gint64>(x);
}

// True for a cube of no columns as well, so a caller that goes on to read the first column must
// test the size separately.
bool all_columns_present(const Bsn_cube *cube) {
  return std::all_of(cube->block.begin(), cube->block.end(),
                     [](const Bsn_column *c) { return c != NULL; });
}

// The lowest base or the highest top of the columns, with the ids of the
// columns at it.
template <class Height, class Better>
double extreme_height(const Bsn_cube *cube, gint64 **ids, Height height, Better better) {
  // The first row pointer is indexed past its own row, over the ids of the whole cube. This relies
  // on the columns' pointers lying in one contiguous block.
  const gint64 n = bsn_cube_size(cube);
  double h = 0.;
  for (gint64 k = 0; k < n; ++k) {
    const double v = height(cube->col[0][k]);
    // The first column seeds h whatever its height. Starting from the initial 0 instead would give
    // a wrong lowest base for a basin lying wholly above 0.
    if (k == 0 || better(v, h)) h = v;
  }
  if (ids) {
    // A second pass is needed because the extreme is known only after all columns have been seen;
    // several columns may tie for it.
    std::vector<gint64> found;
    for (gint64 k = 0; k < n; ++k)
      if (utl_compare_dbl(height(cube->col[0][k]), h, 1e-12)) found.push_back(k);
    found.push_back(-1);
    *ids = g_new(gint64, found.size());
    std::copy(found.begin(), found.end(), *ids);
  }
  return h;
}

// Indices of the columns met along one axis, positions from the first
// column's to the last one's.  index_of gives the index of the column at a
// position, or -1.
template <class IndexOf>
gint64 *cols_between(double first, double last, double step, double lo, double hi,
                     IndexOf index_of) {
  if (!(step > 0) || !std::isfinite(step)) return NULL;
  // The limits can narrow the span of the columns but not widen it. If they leave lo above hi, the
  // first position already fails the test in the loop and the list holds just the end mark.
  lo = std::max(lo, first);
  hi = std::min(hi, last);
  std::vector<gint64> found;
  // Positions are taken as lo + k * step, not summed, so that no rounding
  // accumulates; a last position a rounding error past hi is hi itself.
  const double slack = step * 1e-9;
  for (gint64 k = 0;; ++k) {
    // With lo 0, hi 0.3 and step 0.1, position 3 comes out as 0.30000000000000004. It passes hi by
    // less than the slack of 1e-10, so it is kept and pulled back to 0.3; without this the last
    // column would be lost to rounding.
    double p = lo + static_cast<double>(k) * step;
    if (!(p <= hi + slack)) break;
    p = std::min(p, hi);
    const gint64 id = index_of(p);
    // A position with no column is left out, not marked. Repeats are kept: two positions that
    // index_of maps to the same column list it twice.
    if (id >= 0) found.push_back(id);
    if (p >= hi) break;
  }
  found.push_back(-1);
  gint64 *out = g_new(gint64, found.size());
  std::copy(found.begin(), found.end(), out);
  return out;
}

// Rows of dz for the columns listed and the range, in doubles: the caller
// checks the range before converting.
double n_rows_between(const Bsn_cube *cube, const gint64 *ids, double dz, double z_min,
                      double z_max) {
  // Truncation goes toward zero, so a z_min of -30 with rows of 4 gives -7, not -8. Columns and
  // limits are truncated alike, which keeps them on the same row numbering.
  double top = std::trunc(z_max / dz);
  double bottom = std::trunc(z_min / dz);
  // Converts a count of the cube's cells into rows of dz: 60 cells of 0.5 m make 30 rows of 1 m.
  const double ratio = bsn_cube_z_res(cube) / dz;
  for (const gint64 *id = ids; id && *id >= 0; ++id) {
    const Bsn_column *col = bsn_cube_col(cube, *id);
    if (!col) continue;
    const double b = std::trunc(col->z / dz);
    // The added 1 covers a base that lies partway into a row. With rows of 1 m, a base at 10.9 and
    // 30 rows of sediment, b is 10 and the top is at 40.9; t is 41, where 40 would cut it off.
    const double t = std::trunc(ratio * static_cast<double>(col->len) + b + 1);
    bottom = std::min(bottom, b);
    top = std::max(top, t);
  }
  return top - bottom;
}

// Fills one sampled profile (n_rows values, top down) of the work column.
void fill_profile(const Bsn_property *property, Argument kind, Bsn_column *work, double z_start,
                  double dz, gint64 n_rows, double *row) {
  // The frame's top is derived from the row count rather than from the upper limit, so the rows
  // fill it exactly. The cells of work must already be dz high, since each one takes one row.
  const double z_top = z_start + static_cast<double>(n_rows) * dz;
  const gint64 len = work->len;
  // Whole rows of water between the frame's top and the sediment surface. The clamp covers a
  // surface above the frame, which gives a negative count taken as 0, and one below it, which
  // makes the whole profile water.
  const double above = utl_round((z_top - bsn_column_top_height(work)) / dz, 1.);
  const gint64 n_above = std::clamp<gint64>(to_int64(std::max(0., above)), 0, n_rows);

  gint64 n_cells = 0;
  gint64 n_rock = 0;
  // The three parts must add up to n_rows. With 75 rows of 1 m from -25 and a column from 0 to 30,
  // there are 20 rows of water, 30 of cells and 25 of rock. When the cells do not all fit below
  // the water, the lowest ones are dropped and no rock is written.
  if (n_above + len <= n_rows) {
    n_cells = len;
    n_rock = n_rows - n_above - len;
  } else if (n_rows - n_above > 0) {
    n_cells = n_rows - n_above;
  }

  std::fill(row, row + n_above, -DBL_MAX);
  // The load of the whole column is computed once, before the loop, and indexed by cell below. The
  // array belongs to this function and is freed after the loop; for other kinds it stays NULL,
  // which g_free accepts.
  double *load = n_cells > 0 && kind == Argument::load ? bsn_column_load(work, 0, 0, NULL) : NULL;
  const double water = bsn_column_water_pressure(work);
  for (gint64 m = 0; m < n_cells; ++m) {
    // Cells are numbered from the base up but rows run from the top down, so row 0 of the sediment
    // takes cell len - 1.
    const gint64 c = len - 1 - m;
    double x = kNoArgument;
    if (kind == Argument::load) x = load[c];
    if (kind == Argument::water_pressure) x = water;
    if (kind == Argument::age) x = work->age;
    row[n_above + m] = bsn_property_measure(property, work->cell[(size_t)c], x);
  }
  g_free(load);
  std::fill(row + n_above + n_cells, row + n_above + n_cells + n_rock, DBL_MAX);
}

// Sets the error, or logs it as a warning without an error location.
void fail(GError **error, Bsn_property_file_error code, const char *format, ...)
    G_GNUC_PRINTF(3, 4);
// The message is formatted once here and then passed on as plain text, so a percent sign in a file
// name is not read as a format a second time.
void fail(GError **error, Bsn_property_file_error code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = g_strdup_vprintf(format, args);
  va_end(args);
  if (error)
    g_set_error_literal(error, BSN_PROPERTY_FILE_ERROR, code, text);
  else
    g_log(NULL, G_LOG_LEVEL_WARNING, "%s", text);
  g_free(text);
}

// The most rows a property file counts (its header prints 32-bit counts).
constexpr double kMostRows = G_MAXINT32;

// FALSE, with the error, when a column or the frame of the sample cannot be
// held: every base and thickness finite, the rows of the whole frame within
// kMostRows.
bool frame_is_held(const Bsn_property_file *pf, const Bsn_cube *cube, GError **error) {
  // Heights are checked before the frame is computed from them, because a NaN fails each
  // comparison in the search for the extremes and could go unnoticed there.
  const gint64 size = bsn_cube_size(cube);
  for (gint64 id = 0; id < size; ++id) {
    const Bsn_column *c = cube->col[0][id];
    if (c && (!std::isfinite(c->z) || !std::isfinite(c->t))) {
      fail(error, BSN_PROPERTY_FILE_ERROR_BAD_VALUE,
           "%s: column %" G_GINT64_FORMAT " has a base of %g m and a thickness of %g m: a "
           "property file holds finite heights only",
           pf->file.c_str(), id, c->z, c->t);
      return false;
    }
  }
  // The same choice of row height as in bsn_cube_property_subgrid; the two must agree, or the
  // count checked here is not the count sampled.
  const double dz = pf->attr->z_res > 0 ? pf->attr->z_res : cube->z_res;
  if (!(dz > 0) || !std::isfinite(dz)) {
    fail(error, BSN_PROPERTY_FILE_ERROR_BAD_VALUE,
         "%s: rows of %g m: a property file needs rows of a finite height above 0",
         pf->file.c_str(), dz);
    return false;
  }
  const double low = bsn_cube_min_height(cube, NULL), high = bsn_cube_max_height(cube, NULL);
  // The division stays in double so that a huge count can be compared and printed. A frame of 2500
  // m in rows of 1e-6 m gives 2.5e9 rows, above the 2147483647 allowed. The negated test refuses a
  // NaN too.
  const double rows = (high - low) / dz;
  if (!(rows < kMostRows)) {
    fail(error, BSN_PROPERTY_FILE_ERROR_BAD_VALUE,
         "%s: the basin from %g m to %g m is %g rows of %g m: more than a property file holds "
         "(%g)",
         pf->file.c_str(), low, high, rows, dz, kMostRows);
    return false;
  }
  return true;
}

// FALSE, with the error, when a number of the header is not finite.
bool header_is_held(const Bsn_property_file *pf, const Bsn_property_file_header *h,
                    GError **error) {
  // The name and value pairs let the message say which number is at fault. The water and rock
  // values are not listed, as they are constants from the header's defaults.
  const struct {
    const char *what;
    double value;
  } numbers[] = {{"dx", h->dx},
                 {"dy", h->dy},
                 {"dz", h->dz},
                 {"sea level", h->sea_level},
                 {"bottom-side coordinate", h->bottom},
                 {"north-side coordinate", h->north},
                 {"west-side coordinate", h->west}};
  for (const auto &n : numbers)
    if (!std::isfinite(n.value)) {
      fail(error, BSN_PROPERTY_FILE_ERROR_BAD_VALUE,
           "%s: the %s of the header is %g: a property file holds finite numbers only",
           pf->file.c_str(), n.what, n.value);
      return false;
    }
  return true;
}

// Characters printed by one fprintf, 0 when it failed.
gint64 printed(int n) { return n > 0 ? n : 0; }

}  // namespace

// ---- Property files -------------------------------------------------------------------

Bsn_property_file *bsn_property_file_new(const char *file, Bsn_property *property,
                                         const Bsn_property_file_attr *attr) {
  (void)attr;
  // Both arguments are tested before returning, so a call with two NULLs reports both.
  const gboolean file_ok = utl_check_requirement_text(file != NULL, "file");
  const gboolean p_ok = utl_check_requirement_text(property != NULL, "p");
  if (!file_ok || !p_ok) return NULL;
  // This comes before fopen because opening with "wb" truncates: a refused property leaves an
  // existing file as it was.
  if (refuse_unmeasurable(property, file)) return NULL;

  FILE *fp = fopen(file, "wb");
  // GLib treats a message at error level as fatal, so the code below does not run with a NULL
  // stream.
  if (!fp) g_log(NULL, G_LOG_LEVEL_ERROR, "Cound not open varrow property file.");

  Bsn_property_file *pf = new Bsn_property_file;
  pf->fp = fp;
  pf->property = property;
  pf->attr = bsn_property_file_attr_new();
  pf->file = file;
  return pf;
}

gint64 bsn_property_file_write(Bsn_property_file *pf, const Bsn_cube *cube, GError **error) {
  const gboolean pf_ok = utl_check_requirement_text(pf != NULL, "bsn_fp");
  const gboolean cube_ok = utl_check_requirement_text(cube != NULL, "p");
  if (!pf_ok || !cube_ok) return 0;
  UTL_RETURN_IF_ERROR(error, 0);
  // Must precede the sampling: a failure here comes back as a GError with the offending value,
  // while the sampler just returns NULL when the row count does not fit.
  if (!frame_is_held(pf, cube, error)) return 0;

  const Bsn_property_file_attr *a = pf->attr;
  const double lower[3] = {a->x_lower, a->y_lower, a->z_lower};
  const double upper[3] = {a->x_upper, a->y_upper, a->z_upper};
  const double res[3] = {a->x_res, a->y_res, a->z_res};
  Utl_ndgrid *sample = bsn_cube_property_subgrid(cube, pf->property, lower, upper, res);
  if (!sample) {
    fail(error, BSN_PROPERTY_FILE_ERROR_BAD_VALUE, "%s: the basin could not be sampled",
         pf->file.c_str());
    return 0;
  }

  // The old header shares the file's property: detach it before freeing.
  if (pf->header) {
    // bsn_property_file_header_destroy would otherwise free the property that pf still needs for
    // this write and for its own destruction.
    pf->header->property = NULL;
    bsn_property_file_header_destroy(pf->header);
  }
  pf->header = bsn_property_file_header_new(cube, sample, pf->property);
  // The new header is already stored in pf at this point and stays there after a refusal, to be
  // replaced by the next write or freed with pf. Nothing has reached the stream yet.
  if (!header_is_held(pf, pf->header, error)) {
    utl_ndgrid_destroy(sample, TRUE);
    return 0;
  }

  gint64 bytes = bsn_property_file_header_fprint(pf->fp, pf->header);
  gint64 n = 1;
  for (gint64 d = 0; d < sample->n_dim; ++d) n *= sample->size[(size_t)d];
  // If any dimension is 0 the block consists of its header alone.
  if (n > 0) bytes += utl_ndgrid_write(pf->fp, sample);
  utl_ndgrid_destroy(sample, TRUE);

  // Output is buffered, so a full disk may show up only at the flush; ferror catches a failure
  // from an earlier call. The byte count is returned in this case too, so a caller detects the
  // failure through error, not through a result of 0.
  if (fflush(pf->fp) != 0 || ferror(pf->fp))
    fail(error, BSN_PROPERTY_FILE_ERROR_WRITE, "%s: could not write the property file: %s",
         pf->file.c_str(), g_strerror(errno));
  return bytes;
}

// The header is detached so that the shared property is freed once, through pf. The result of
// fclose matters because it can still flush buffered data, and the record goes last because the
// warning reads its file name.
Bsn_property_file *bsn_property_file_destroy(Bsn_property_file *pf) {
  if (!pf) return NULL;
  bsn_property_file_attr_destroy(pf->attr);
  if (pf->header) {
    pf->header->property = NULL;
    bsn_property_file_header_destroy(pf->header);
  }
  bsn_property_destroy(pf->property);
  if (pf->fp && fclose(pf->fp) != 0)
    g_log(NULL, G_LOG_LEVEL_WARNING, "%s: could not close the property file: %s", pf->file.c_str(),
          g_strerror(errno));
  delete pf;
  return NULL;
}

// ---- Attributes ------------------------------------------------------------------------

Bsn_property_file_attr *bsn_property_file_attr_new(void) { return new Bsn_property_file_attr; }

Bsn_property_file_attr *bsn_property_file_attr_dup(const Bsn_property_file_attr *src) {
  return bsn_property_file_attr_copy(NULL, src);
}

Bsn_property_file_attr *bsn_property_file_attr_copy(Bsn_property_file_attr *dest,
                                                    const Bsn_property_file_attr *src) {
  utl_check_requirement_or_return(src, NULL);
  // The duplicate function reaches this with a NULL dest, so both ways of copying share the one
  // assignment below.
  if (!dest) dest = bsn_property_file_attr_new();
  dest->user_data = src->user_data;
  return dest;
}

Bsn_property_file_attr *bsn_property_file_attr_destroy(Bsn_property_file_attr *attr) {
  delete attr;
  return NULL;
}

// ---- Headers -------------------------------------------------------------------------------

Bsn_property_file_header *bsn_property_file_header_new(const Bsn_cube *cube,
                                                       const Utl_ndgrid *sample,
                                                       Bsn_property *property) {
  const gboolean cube_ok = utl_check_requirement_text(cube != NULL, "p");
  const gboolean sample_ok = utl_check_requirement_text(sample != NULL, "g");
  const gboolean p_ok = utl_check_requirement_text(property != NULL, "property");
  if (!cube_ok || !sample_ok || !p_ok) return NULL;
  utl_check_requirement_or_return_text(sample->n_dim == 3, "g->n_dim == 3", NULL);

  // An empty dimension has no first coordinate to read, hence the 0.
  auto first = [sample](size_t d) { return sample->x[d].empty() ? 0. : sample->x[d][0]; };
  Bsn_property_file_header *h = new Bsn_property_file_header;
  h->n_x = sample->size[0];
  h->n_y = sample->size[1];
  h->n_rows = sample->size[2];
  // These are the cube's steps, not the sample's. For a property file the two agree because the
  // default attributes have resolutions of 0, which the sampler replaces with the cube's.
  h->dx = cube->x_res;
  h->dy = cube->y_res;
  h->dz = cube->z_res;
  h->sea_level = cube->sea_level;
  h->north = first(0);
  h->west = first(1);
  h->bottom = first(2);
  h->property = property;
  return h;
}

gint64 bsn_property_file_header_fprint(FILE *fp, const Bsn_property_file_header *h) {
  const gboolean fp_ok = utl_check_requirement_text(fp != NULL, "fp");
  const gboolean h_ok = utl_check_requirement_text(h != NULL, "hdr");
  if (!fp_ok || !h_ok) return 0;

  const std::string version = bsn_output_version_text();
  const std::string date = bsn_output_creation_date();
  // A header detached from its property can still be printed, with an empty name.
  const char *name = h->property ? h->property->name.c_str() : "";
  fflush(fp);
  gint64 n = 0;
  // A failed fprintf returns a negative number, which printed turns into 0 so that it cannot lower
  // the sum.
  n += printed(fprintf(fp, "--- header ---\n"));
  n += printed(fprintf(fp, "VARROW property file version: %s\n", version.c_str()));
  n += printed(fprintf(fp, "Creation date: %s\n", date.c_str()));
  n += printed(fprintf(fp, "Property: %s\n", name));
  n += printed(fprintf(fp, "Number of rows: %" G_GINT64_FORMAT "\n", h->n_rows));
  n += printed(fprintf(fp, "Number of x-columns: %" G_GINT64_FORMAT "\n", h->n_x));
  n += printed(fprintf(fp, "Number of y-columns: %" G_GINT64_FORMAT "\n", h->n_y));
  n += printed(fprintf(fp, "dx: %f\n", h->dx));
  n += printed(fprintf(fp, "dy: %f\n", h->dy));
  n += printed(fprintf(fp, "dz: %f\n", h->dz));
  n += printed(fprintf(fp, "Sea level: %f\n", h->sea_level));
  n += printed(fprintf(fp, "Bottom-side coordinate: %f\n", h->bottom));
  n += printed(fprintf(fp, "North-side coordinate: %f\n", h->north));
  n += printed(fprintf(fp, "West-side coordinate: %f\n", h->west));
  n += printed(fprintf(fp, "Data type: %s\n", "DOUBLE"));
  // %g keeps six digits, so the text is slightly less than DBL_MAX. A reader should recognise rock
  // and water by magnitude, not by equality with the parsed number.
  n += printed(fprintf(fp, "Rock value: %g\n", h->rock_value));
  n += printed(fprintf(fp, "Water value: %g\n", h->water_value));
  n += printed(fprintf(fp, "Byte order: %d\n", h->byte_order));
  n += printed(fprintf(fp, "--- data ---\n"));
  fflush(fp);
  return n;
}

Bsn_property_file_header *bsn_property_file_header_destroy(Bsn_property_file_header *header) {
  if (!header) return NULL;
  bsn_property_destroy(header->property);
  delete header;
  return NULL;
}

// ---- Sampling ---------------------------------------------------------------------------

Utl_ndgrid *bsn_cube_property_subgrid(const Bsn_cube *cube, const Bsn_property *property,
                                      const double *lower, const double *upper,
                                      const double *resolution) {
  const gboolean cube_ok = utl_check_requirement_text(cube != NULL, "p");
  const gboolean p_ok = utl_check_requirement_text(property != NULL, "property");
  if (!cube_ok || !p_ok) return NULL;
  utl_check_requirement_or_return_text(all_columns_present(cube), "columns", NULL);
  if (refuse_unmeasurable(property, "cube \"" + cube->name + "\"")) return NULL;
  const Argument kind = argument_of(property);

  // The ranges: first to last column along x and y; the rounded margins
  // around the sediment vertically.
  const gint64 size = bsn_cube_size(cube);
  // With no columns the horizontal ranges stay at 0 and are not used; the id lists below are then
  // NULL and both counts 0.
  double start[3] = {0, 0, 0};
  double end[3] = {0, 0, 0};
  if (size > 0) {
    // Ids grow with x and then y, so the first and last columns are opposite corners and give the
    // full range on both axes.
    const Bsn_column *first = cube->col[0][0];
    const Bsn_column *last = cube->col[0][size - 1];
    start[0] = first->x;
    end[0] = last->x;
    start[1] = first->y;
    end[1] = last->y;
  }
  start[2] = bsn_cube_min_height(cube, NULL);
  end[2] = bsn_cube_max_height(cube, NULL);
  const double cube_res[3] = {cube->x_res, cube->y_res, cube->z_res};
  double step[3];
  for (int d = 0; d < 3; ++d) {
    // Limits can only shrink the range. The default limits of plus and minus DBL_MAX therefore
    // change nothing.
    if (lower) start[d] = std::max(start[d], lower[d]);
    if (upper) end[d] = std::min(end[d], upper[d]);
    step[d] = resolution && resolution[d] > 0 ? resolution[d] : cube_res[d];
  }
  // dz divides the heights below, so it is checked before the rows are counted.
  utl_check_requirement_or_return_text(step[2] > 1e-12 && std::isfinite(step[2]), "dz > 1e-12",
                                       NULL);

  gint64 *x_ids = size > 0 ? bsn_cube_x_cols_between(cube, step[0], start[0], end[0]) : NULL;
  gint64 *y_ids = size > 0 ? bsn_cube_y_cols_between(cube, step[1], start[1], end[1]) : NULL;
  std::vector<gint64> ids;
  gint64 n_x = 0, n_y = 0;
  while (x_ids && x_ids[n_x] >= 0) n_x++;
  while (y_ids && y_ids[n_y] >= 0) n_y++;
  // y varies fastest, matching the order of the grid's dimensions. With three y columns, the pair
  // a = 2, b = 1 is entry 7, and its profile starts at value 7 * n_rows.
  for (gint64 a = 0; a < n_x; ++a)
    for (gint64 b = 0; b < n_y; ++b) ids.push_back(bsn_cube_id(cube, x_ids[a], y_ids[b]));
  // Ends the list for n_rows_between; the sampling loop stops one short of it.
  ids.push_back(-1);
  g_free(x_ids);
  g_free(y_ids);

  const double dz = step[2];
  const double rows = n_rows_between(cube, ids.data(), dz, start[2], end[2]);
  // Tested while still a double, since the conversion would hide a count that is too large. A NaN
  // fails the test as well.
  utl_check_requirement_or_return_text(rows >= 0 && rows < G_MAXINT32, "n_rows fits", NULL);
  const gint64 n_rows = to_int64(rows);

  Utl_ndgrid *sample = utl_ndgrid_malloc(3, 8, n_x, n_y, n_rows);
  if (!sample) return NULL;
  utl_dbl_array_grid(utl_ndgrid_x(sample, 0), (gsize)n_x, start[0], step[0]);
  utl_dbl_array_grid(utl_ndgrid_x(sample, 1), (gsize)n_y, start[1], step[1]);
  // Coordinates rise from the bottom while the profiles are stored from the top down, so value r
  // of a profile belongs to coordinate n_rows - 1 - r.
  utl_dbl_array_grid(utl_ndgrid_x(sample, 2), (gsize)n_rows, start[2], dz);
  if (n_x * n_y * n_rows == 0) return sample;

  double *values = utl_ndgrid_start(sample);
  Bsn_column *work = NULL;
  for (size_t k = 0; k + 1 < ids.size(); ++k) {
    // The steps below alter the column, so they work on a copy and leave the cube as it is. The
    // first pass hands in NULL and gets a new column; later passes reuse it.
    work = bsn_column_copy(work, bsn_cube_col(cube, ids[k]));
    bsn_column_set_z_res(work, dz);
    // Must follow the new resolution and precede fill_profile, which counts one cell per row of
    // dz.
    bsn_column_rebin(work);
    // The bounds are the same frame that fill_profile lays out, from start[2] to n_rows rows above
    // it.
    bsn_column_strip(work, start[2], start[2] + static_cast<double>(n_rows) * dz);
    fill_profile(property, kind, work, start[2], dz, n_rows,
                 values + static_cast<gint64>(k) * n_rows);
  }
  bsn_column_destroy(work);
  return sample;
}

double bsn_cube_min_height(const Bsn_cube *cube, gint64 **ids) {
  utl_check_requirement_or_return_text(cube != NULL, "p", 0.);
  const double h = extreme_height(
      cube, ids, [](const Bsn_column *c) { return bsn_column_base_height(c); },
      [](double v, double best) { return v < best; });
  // With no columns h is 0, which gives -25 here and 25 in bsn_cube_max_height: an empty cube
  // still has a frame of 50 m.
  return utl_round(h - kMargin, kMargin);
}

double bsn_cube_max_height(const Bsn_cube *cube, gint64 **ids) {
  utl_check_requirement_or_return_text(cube != NULL, "p", 0.);
  const double h = extreme_height(
      cube, ids, [](const Bsn_column *c) { return bsn_column_top_height(c); },
      [](double v, double best) { return v > best; });
  return utl_round(h + kMargin, kMargin);
}

gint64 *bsn_cube_x_cols_between(const Bsn_cube *cube, double dx, double x_min, double x_max) {
  utl_check_requirement_or_return_text(cube != NULL, "p", NULL);
  if (!(dx > 0) || !std::isfinite(dx)) return NULL;
  const gint64 size = bsn_cube_size(cube);
  // The size and the columns are checked first because the positions of the first and last column
  // are read next.
  if (size < 1 || !all_columns_present(cube)) {
    gint64 *none = g_new(gint64, 1);
    none[0] = -1;
    return none;
  }
  const double y0 = cube->col[0][0]->y;
  const gint32 n_y = cube->n_y;
  return cols_between(cube->col[0][0]->x, cube->col[0][size - 1]->x, dx, x_min, x_max,
                      [cube, y0, n_y](double x) {
                        const gint64 id = bsn_cube_column_id(cube, x, y0);
                        // The y index is divided away: with n_y = 4, id 9 is x index 2. The
                        // negative case needs its own branch, since -1 / 4 is 0 in C++ and would
                        // pass for the first column.
                        return id < 0 ? -1 : id / n_y;
                      });
}

gint64 *bsn_cube_y_cols_between(const Bsn_cube *cube, double dy, double y_min, double y_max) {
  utl_check_requirement_or_return_text(cube != NULL, "p", NULL);
  if (!(dy > 0) || !std::isfinite(dy)) return NULL;
  const gint64 size = bsn_cube_size(cube);
  if (size < 1 || !all_columns_present(cube)) {
    gint64 *none = g_new(gint64, 1);
    none[0] = -1;
    return none;
  }
  const double x0 = cube->col[0][0]->x;
  const gint32 n_y = cube->n_y;
  return cols_between(cube->col[0][0]->y, cube->col[0][size - 1]->y, dy, y_min, y_max,
                      [cube, x0, n_y](double y) {
                        const gint64 id = bsn_cube_column_id(cube, x0, y);
                        // The remainder gives the y index: with n_y = 4, id 9 is y index 1. A miss
                        // is tested first because -1 % 1 is 0, a valid index in a cube with a
                        // single y column.
                        return id < 0 ? -1 : id % n_y;
                      });
}

gint64 bsn_cube_n_rows_between(const Bsn_cube *cube, const gint64 *ids, double dz, double z_min,
                               double z_max) {
  utl_check_requirement_or_return_text(cube != NULL, "p", 0);
  if (!(dz > 0) || !std::isfinite(dz)) return 0;
  // A count too large for 64 bits saturates in to_int64 rather than overflowing.
  return to_int64(n_rows_between(cube, ids, dz, z_min, z_max));
}

gint64 bsn_cube_n_rows(const Bsn_cube *cube) {
  utl_check_requirement_or_return_text(cube != NULL, "p", 0);
  const double dz = cube->z_res;
  if (!(dz > 0) || !std::isfinite(dz)) return 0;
  const double low = bsn_cube_min_height(cube, NULL);
  const double high = bsn_cube_max_height(cube, NULL);
  double top = std::trunc(high / dz);
  double bottom = std::trunc(low / dz);
  const gint64 size = bsn_cube_size(cube);
  for (gint64 k = 0; k < size; ++k) {
    const Bsn_column *col = cube->col[0][k];
    if (!col) continue;
    const double b = std::trunc(col->z / dz);
    bottom = std::min(bottom, b);
    // The same formula as in n_rows_between with a ratio of 1, because the rows are the cube's own
    // cells. At 1 m, a column from 0 with 25 cells gives 26, below the frame's top at 50; with the
    // bottom at -25 the result is 75 rows.
    top = std::max(top, static_cast<double>(col->len) + b + 1);
  }
  return to_int64(top - bottom);
}
