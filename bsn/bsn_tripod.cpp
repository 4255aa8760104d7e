/*
 * Measures one quantity per basin column and writes series of such measurements to a file that
 * starts as text and continues in binary. A name is looked up in a static table to get a function,
 * which a measurement object carries into a station file object. Each write settles the station
 * list, measures it through that function, checks the whole record and only then touches the
 * stream. The first write also emits the header and record length, so header fields have to be set
 * before it. Station objects own their copies of what they are given and are released through the
 * matching destroy functions.
 */
#include "bsn_tripod.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

#include <cmath>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_column.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_sediment_props.h"
#include "bsn_output_internal.h"
#include "utl_error.h"
#include "utl_num.h"

// The first argument is unquoted because the macro turns it into the string itself; the second
// gains the suffix _quark, which yields the bsn_tripod_error_quark function declared in the
// header.
G_DEFINE_QUARK(bsn-tripod-error-quark, bsn_tripod_error)

namespace {

// Put in front of table names by bsn_measurement_all_names and stripped again by
// bsn_measurement_unit, so both have to use the same text.
constexpr const char *kSeaFloorPrefix = "SeaFloor";

// Indices are 64-bit here and 32-bit in the cube: one beyond 32 bits lies
// outside every cube.
bool in_cube(const Bsn_cube *cube, gint64 i, gint64 j) {
  // The range test has to come before the narrowing casts: 4294967296 cut to 32 bits would
  // typically become 0 and pass for a real column.
  const auto fits = [](gint64 k) { return k >= G_MININT32 && k <= G_MAXINT32; };
  return cube && fits(i) && fits(j) &&
         bsn_cube_is_in_domain(cube, static_cast<gint32>(i), static_cast<gint32>(j));
}

// The topmost used cell of column (i, j), or NULL outside the cube or for a
// column without sediment.
const Bsn_cell *top_cell(const Bsn_cube *cube, gint64 i, gint64 j) {
  // The domain test guards the casts below, and the empty test guards the index lookup, since a
  // column without sediment has no top cell to point at.
  if (!in_cube(cube, i, j)) return NULL;
  const gint32 a = static_cast<gint32>(i), b = static_cast<gint32>(j);
  if (bsn_cube_col_is_empty(cube, a, b)) return NULL;
  const Bsn_column *col = bsn_cube_col_ij(cube, a, b);
  return bsn_column_nth_cell(col, bsn_column_top_index(col));
}

// A value of a column inside the cube, NaN outside.
template <double (*f)(const Bsn_cube *, gint32, gint32)>
double of_column(const Bsn_cube *cube, gint64 i, gint64 j) {
  // Callers may pass indices computed from arbitrary coordinates, so they are narrowed only after
  // in_cube has accepted them. The measured function is a template argument, which gives one
  // instance per quantity.
  if (!in_cube(cube, i, j)) return utl_nan();
  return f(cube, static_cast<gint32>(i), static_cast<gint32>(j));
}

// A value of the top cell, NaN outside the cube or over an empty column.
template <class F>
double of_top_cell(const Bsn_cube *cube, gint64 i, gint64 j, F f) {
  // One null test covers both the outside and the empty case, so f is called only with an existing
  // cell.
  const Bsn_cell *c = top_cell(cube, i, j);
  return c ? f(c) : utl_nan();
}

// One table entry. The texts are string literals, so a pointer to a row stays valid for the whole
// run and is not freed.
struct Row {
  const char *name;
  const char *unit;
  Bsn_measure_func f;
};

// The row order is the order of both the name and the unit lists, which callers can therefore pair
// by index. The closing NULL row stops find_row and is subtracted when rows are counted, so new
// entries go before it.
const Row all_measurements[] = {
    {"SLOPE", "meter/meter", bsn_measure_cube_slope},
    {"DEPTH", "meter", bsn_measure_cube_water_depth},
    {"ELEVATION", "meter", bsn_measure_cube_elevation},
    {"THICKNESS", "meter", bsn_measure_cube_thickness},
    {"GRAIN", "micrometer", bsn_measure_cube_grain_size},
    {"AGE", "year", bsn_measure_cube_age},
    {"SAND", "1", bsn_measure_cube_sand_fraction},
    {"SILT", "1", bsn_measure_cube_silt_fraction},
    {"CLAY", "1", bsn_measure_cube_clay_fraction},
    {"MUD", "1", bsn_measure_cube_mud_fraction},
    {"FACIES", "1", bsn_measure_cube_facies},
    {"DENSITY", "kilogram/meter^3", bsn_measure_cube_density},
    {"POROSITY", "1", bsn_measure_cube_porosity},
    {"PERMEABILITY", "meter^2", bsn_measure_cube_permeability},
    {"BASEMENT", "meter", bsn_measure_cube_basement},
    {"RIVER_MOUTH", "meter", bsn_measure_cube_river_mouth},
    {"YSLOPE", "meter/meter", bsn_measure_cube_y_slope},
    {"XSLOPE", "meter/meter", bsn_measure_cube_x_slope},
    {NULL, NULL, NULL},
};

// A linear search that ignores ASCII case, so "depth" finds DEPTH. The "SeaFloor" prefix is not
// removed here; only bsn_measurement_unit does that before calling.
const Row *find_row(const char *name) {
  if (!name) return NULL;
  for (const Row *r = all_measurements; r->name; ++r)
    if (g_ascii_strcasecmp(r->name, name) == 0) return r;
  return NULL;
}

// fprintf returns a negative number on failure; counting that as 0 keeps a failed line from
// lowering the character total.
gint64 printed(int n) { return n > 0 ? n : 0; }

// The column index of a coordinate, truncated toward zero; -1 when it
// cannot be one (NaN, or beyond any grid).
gint64 station_index(double v, double v0, double res) {
  // With v0 = 0 and res = 100, a coordinate of 250 gives 2.5 and so index 2.
  const double k = std::trunc((v - v0) / res);
  // The test is written as a negated "less than" because comparisons with NaN are false, which
  // sends NaN to -1 along with huge and infinite values. The bound also keeps the cast to 64 bits
  // defined; indices between the 32-bit range and 4.0e9 are left for in_cube to reject.
  if (!(std::fabs(k) < 4.0e9)) return -1;
  return static_cast<gint64>(k);
}

// Sets the error, or logs it as a warning without an error location.
void fail(GError **error, Bsn_tripod_error code, const char *format, ...) G_GNUC_PRINTF(3, 4);
void fail(GError **error, Bsn_tripod_error code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = g_strdup_vprintf(format, args);
  va_end(args);
  // The text is already formatted, so it is passed literally or through "%s"; a percent sign in a
  // file path would otherwise be taken as a conversion. GLib copies the message, which is why the
  // text can be freed afterwards.
  if (error)
    g_set_error_literal(error, BSN_TRIPOD_ERROR, code, text);
  else
    g_log(NULL, G_LOG_LEVEL_WARNING, "%s", text);
  g_free(text);
}

// FALSE, with the error, when the record cannot be held: its age must be
// finite, its positions and values finite or NaN (no data: a station at no
// place measures nothing).
bool record_is_held(const Bsn_tripod *t, double age, const std::vector<Utl_pt_2> &pos,
                    const std::vector<double> &values, GError **error) {
  // The age is held to a stricter test than the rest: NaN is refused here, while positions and
  // values below are tested for infinity only.
  if (!std::isfinite(age)) {
    fail(error, BSN_TRIPOD_ERROR_BAD_VALUE,
         "%s: the basin's age is %g years: a measuring-station record holds a finite age",
         t->file.c_str(), age);
    return false;
  }
  for (size_t k = 0; k < pos.size(); ++k)
    if (std::isinf(pos[k].x) || std::isinf(pos[k].y)) {
      fail(error, BSN_TRIPOD_ERROR_BAD_VALUE,
           "%s: station %zu lies at (%g, %g) m: a measuring-station record holds a position "
           "or the no-data value nan",
           t->file.c_str(), k, pos[k].x, pos[k].y);
      return false;
    }
  // Relies on values and pos having the same length, as bsn_tripod_write builds them, because the
  // message quotes the position of the offending value.
  for (size_t k = 0; k < values.size(); ++k)
    if (std::isinf(values[k])) {
      fail(error, BSN_TRIPOD_ERROR_BAD_VALUE,
           "%s: the %s at station %zu (%g, %g) m is %g: a measuring-station record holds a "
           "number or the no-data value nan",
           t->file.c_str(), t->x ? t->x->name.c_str() : "value", k, pos[k].x, pos[k].y,
           values[k]);
      return false;
    }
  return true;
}

}  // namespace

// ---- The measuring functions ------------------------------------------------------------

double bsn_measure_cube_slope(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_slope>(cube, i, j);
}
double bsn_measure_cube_water_depth(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_water_depth>(cube, i, j);
}
double bsn_measure_cube_elevation(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_top_height>(cube, i, j);
}
double bsn_measure_cube_thickness(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_thickness>(cube, i, j);
}
double bsn_measure_cube_grain_size(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, bsn_cell_grain_size_in_phi);
}
double bsn_measure_cube_age(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, bsn_cell_age);
}
double bsn_measure_cube_sand_fraction(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, [](const Bsn_cell *c) {
    return bsn_cell_size_class_percent(c, S_BSN_TYPE_SAND);
  });
}
double bsn_measure_cube_silt_fraction(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, [](const Bsn_cell *c) {
    return bsn_cell_size_class_percent(c, S_BSN_TYPE_SILT);
  });
}
double bsn_measure_cube_clay_fraction(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, [](const Bsn_cell *c) {
    return bsn_cell_size_class_percent(c, S_BSN_TYPE_CLAY);
  });
}
double bsn_measure_cube_mud_fraction(const Bsn_cube *cube, gint64 i, gint64 j) {
  // NaN in either term carries through the sum, so columns outside the cube or without sediment
  // need no test of their own.
  return bsn_measure_cube_silt_fraction(cube, i, j) + bsn_measure_cube_clay_fraction(cube, i, j);
}
double bsn_measure_cube_facies(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, [](const Bsn_cell *c) { return static_cast<double>(c->facies); });
}
double bsn_measure_cube_density(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, bsn_cell_density);
}
double bsn_measure_cube_porosity(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, bsn_cell_porosity);
}
double bsn_measure_cube_permeability(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_top_cell(cube, i, j, bsn_cell_permeability);
}
double bsn_measure_cube_basement(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_base_height>(cube, i, j);
}
double bsn_measure_cube_river_mouth(const Bsn_cube *cube, gint64 i, gint64 j) {
  // The answer is a yes or no flag, so outside the cube it is -1, the same as for an ordinary
  // column, and not NaN.
  if (!in_cube(cube, i, j)) return -1;
  const gint32 n = bsn_cube_n_rivers(cube);
  for (gint32 k = 0; k < n; ++k) {
    const Utl_ind_2 mouth = bsn_cube_nth_river_mouth(cube, k);
    // The mouth's indices are compared with the 64-bit ones without narrowing, and the first river
    // that matches settles the answer.
    if (mouth.i == i && mouth.j == j) return 1;
  }
  return -1;
}
double bsn_measure_cube_y_slope(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_y_slope>(cube, i, j);
}
double bsn_measure_cube_x_slope(const Bsn_cube *cube, gint64 i, gint64 j) {
  return of_column<bsn_cube_x_slope>(cube, i, j);
}

// ---- Measurements ------------------------------------------------------------------------

Bsn_measurement *bsn_measurement_new(const char *name) {
  // The name has to be the bare table name: "SeaFloorDEPTH", as bsn_measurement_all_names spells
  // it, is not found and gives NULL.
  const Row *r = find_row(name);
  if (!r) return NULL;
  Bsn_measurement *m = new Bsn_measurement;
  m->name = name;
  m->f = r->f;
  return m;
}

Bsn_measurement *bsn_measurement_copy(Bsn_measurement *dest, const Bsn_measurement *src) {
  utl_check_requirement_or_return(src, NULL);
  // The table is consulted only when a new object is needed, and before it is allocated, so a
  // refusal leaves nothing to free. A caller that supplies dest can copy a measurement whose name
  // is not in the table.
  if (!dest) {
    if (!find_row(src->name.c_str())) return NULL;
    dest = new Bsn_measurement;
  }
  if (dest == src) return dest;
  dest->name = src->name;
  dest->f = src->f;
  return dest;
}

Bsn_measurement *bsn_measurement_dup(const Bsn_measurement *src) {
  return bsn_measurement_copy(NULL, src);
}

Bsn_measurement *bsn_measurement_destroy(Bsn_measurement *m) {
  delete m;
  return NULL;
}

char *bsn_measurement_name(const Bsn_measurement *m) {
  return m ? g_strdup(m->name.c_str()) : NULL;
}

double bsn_measurement_make(const Bsn_measurement *m, const Bsn_cube *cube, gint64 i, gint64 j) {
  if (!m || !m->f) return utl_nan();
  // Every function answers for a column outside the cube itself: NaN, or -1
  // for the river mouth.
  return m->f(cube, i, j);
}

char **bsn_measurement_all_names(void) {
  // The closing NULL row is left out of the count: 19 rows give 18 names. The zeroed extra slot in
  // the vector is the terminator that g_strfreev looks for.
  constexpr size_t n = G_N_ELEMENTS(all_measurements) - 1;
  char **names = g_new0(char *, n + 1);
  for (size_t k = 0; k < n; ++k)
    names[k] = g_strconcat(kSeaFloorPrefix, all_measurements[k].name, NULL);
  return names;
}

char **bsn_measurement_all_units(void) {
  constexpr size_t n = G_N_ELEMENTS(all_measurements) - 1;
  char **units = g_new0(char *, n + 1);
  for (size_t k = 0; k < n; ++k) units[k] = g_strdup(all_measurements[k].unit);
  return units;
}

char *bsn_measurement_unit(const char *name) {
  if (!name) return NULL;
  // Skips the 8 prefix characters when present: "seafloorDepth" becomes "Depth", which finds DEPTH
  // and gives "meter". "SeaFloor" alone leaves an empty name, which matches no row.
  const size_t n = strlen(kSeaFloorPrefix);
  if (g_ascii_strncasecmp(name, kSeaFloorPrefix, n) == 0) name += n;
  const Row *r = find_row(name);
  return r ? g_strdup(r->unit) : NULL;
}

// ---- Station files -----------------------------------------------------------------------

Bsn_tripod *bsn_tripod_new(const char *file, const Bsn_measurement *measurement,
                           const Bsn_tripod_attr *attr) {
  // Both arguments are checked before either result is used, so a call lacking both has both
  // requirements examined.
  const gboolean file_ok = utl_check_requirement_text(file != NULL, "file");
  const gboolean m_ok = utl_check_requirement_text(measurement != NULL, "m");
  if (!file_ok || !m_ok) return NULL;

  // Binary mode matters because raw integers and doubles follow the text header, and newline
  // translation on some platforms would alter their bytes.
  FILE *fp = fopen(file, "wb");
  // GLib treats this log level as fatal and aborts, so the code below can count on an open stream.
  if (!fp) g_log(NULL, G_LOG_LEVEL_ERROR, "Could not open tripod file");

  Bsn_tripod *t = new Bsn_tripod;
  t->fp = fp;
  t->file = file;
  // The destination is allocated here so that the copy skips the table lookup; bsn_measurement_dup
  // would return NULL for a measurement with a name of the caller's own.
  t->x = new Bsn_measurement;
  bsn_measurement_copy(t->x, measurement);
  t->header = bsn_tripod_header_new(measurement);
  t->attr = attr ? bsn_tripod_attr_dup(attr) : bsn_tripod_attr_new();
  // The fallback fills only the attributes; bsn_tripod_measure takes its function from t->x.
  if (!t->attr->f) t->attr->f = measurement->f;
  return t;
}

// The count set here lasts until the first write, which replaces it with the number of stations
// actually recorded.
void bsn_tripod_set_len(Bsn_tripod *t, gint64 n) {
  if (t) t->header->n_tripods = n;
}
// Takes effect in the file only if called before the first write, since the header is printed
// once. The same holds for n_y.
void bsn_tripod_set_n_x(Bsn_tripod *t, gint64 n) {
  if (t) t->header->n_x = n;
}
void bsn_tripod_set_n_y(Bsn_tripod *t, gint64 n) {
  if (t) t->header->n_y = n;
}

gint64 bsn_tripod_write(Bsn_tripod *t, const Bsn_cube *cube, GError **error) {
  const gboolean t_ok = utl_check_requirement_text(t != NULL, "t");
  const gboolean cube_ok = utl_check_requirement_text(cube != NULL, "cube");
  if (!t_ok || !cube_ok) return 0;
  UTL_RETURN_IF_ERROR(error, 0);

  const std::vector<Utl_pt_2> &listed = t->header->positions;
  // An empty position list means one station per column of the cube, otherwise one per listed
  // position.
  const gint64 n = listed.empty() ? bsn_cube_size(cube) : static_cast<gint64>(listed.size());
  // The record length 3n + 1 has to fit in 32 bits. The largest accepted n is 715827882, which
  // gives exactly 2147483647. The limit also keeps the 32-bit loop counter below from overflowing.
  if (n > (G_MAXINT32 - 1) / 3) {
    fail(error, BSN_TRIPOD_ERROR_BAD_VALUE,
         "%s: %" G_GINT64_FORMAT " stations are more than a measuring-station record holds",
         t->file.c_str(), n);
    return 0;
  }
  std::vector<Utl_pt_2> pos = listed;
  if (listed.empty())
    for (gint32 id = 0; id < n; ++id)
      pos.push_back({bsn_cube_col_x(cube, id), bsn_cube_col_y(cube, id)});
  std::vector<double> values(static_cast<size_t>(n));
  // Without listed positions NULL is passed, so columns are addressed by id rather than found
  // again from their coordinates, where rounding could pick a neighbour.
  if (!bsn_tripod_measure(t, cube, listed.empty() ? NULL : listed.data(), values.data(), n)) {
    fail(error, BSN_TRIPOD_ERROR_BAD_VALUE, "%s: the stations could not be measured",
         t->file.c_str());
    return 0;
  }
  const double age = bsn_cube_age_in_years(cube);
  // The last check before output begins: a refused record leaves the file as it was, with the
  // header still to be written if none has been.
  if (!record_is_held(t, age, pos, values, error)) return 0;

  gint64 count = 0;
  bool ok = true;
  if (!t->header_is_written) {
    // The header states what every record holds.
    t->header->n_tripods = n;
    count += bsn_tripod_header_fprint(t->fp, t->header);
    // Counts doubles, not items: with 2 stations it is 7, one age, two x, y pairs and two values.
    // It is stored once for the whole file, so the number of stations has to stay the same in
    // later writes.
    const gint32 record_len = static_cast<gint32>(3 * n + 1);
    const size_t c = fwrite(&record_len, sizeof record_len, 1, t->fp);
    ok = ok && c == 1;
    count += static_cast<gint64>(c);
    t->header_is_written = 1;
  }
  // The order age, positions, values is the record layout that a reader of the file depends on.
  size_t c = fwrite(&age, sizeof age, 1, t->fp);
  ok = ok && c == 1;
  count += static_cast<gint64>(c);
  if (n > 0) {
    // Points are written as raw structures, and each pair adds one to the returned count although
    // it fills two doubles of the record length.
    c = fwrite(pos.data(), sizeof(Utl_pt_2), pos.size(), t->fp);
    ok = ok && c == pos.size();
    count += static_cast<gint64>(c);
    c = fwrite(values.data(), sizeof(double), values.size(), t->fp);
    ok = ok && c == values.size();
    count += static_cast<gint64>(c);
  }
  // fwrite may only fill the stream's buffer, so a full disk can first show up here; flushing also
  // leaves each finished record handed over to the system.
  if (fflush(t->fp) != 0) ok = false;
  if (!ok)
    fail(error, BSN_TRIPOD_ERROR_WRITE, "%s: could not write the measuring-station record: %s",
         t->file.c_str(), g_strerror(errno));
  // After a failed write this is still the number of items the calls reported, so failure has to
  // be recognised by the error and not by a zero result.
  return count;
}

double *bsn_tripod_measure(const Bsn_tripod *t, const Bsn_cube *cube, const Utl_pt_2 *positions,
                           double *values, gint64 n) {
  utl_check_requirement_or_return_text(t != NULL, "t", NULL);
  utl_check_requirement_or_return_text(cube != NULL, "c", NULL);
  utl_check_requirement_or_return_text(values != NULL || n < 1, "values", NULL);
  utl_check_requirement_or_return_text(t->x != NULL, "t->x", NULL);
  utl_check_requirement_or_return_text(t->x->f != NULL, "t->x->f", NULL);
  const Bsn_measure_func f = t->x->f;
  const gint64 n_y = cube->n_y;

  if (!positions) {
    // Ids run along y first: with n_y = 4, k = 6 is column (1, 2). The test on n_y avoids a
    // division by zero in a cube without columns.
    for (gint64 k = 0; k < n; ++k) values[k] = n_y > 0 ? f(cube, k / n_y, k % n_y) : utl_nan();
    return values;
  }
  // The first column is read only when the cube has one; otherwise first stays NULL and the
  // stations below all get NaN.
  const Bsn_column *first = bsn_cube_size(cube) > 0 ? cube->col[0][0] : NULL;
  const double x0 = first ? first->x : 0, y0 = first ? first->y : 0;
  for (gint64 k = 0; k < n; ++k) {
    const gint64 i = station_index(positions[k].x, x0, cube->x_res);
    const gint64 j = station_index(positions[k].y, y0, cube->y_res);
    if (first && in_cube(cube, i, j)) {
      values[k] = f(cube, i, j);
    } else {
      g_log(NULL, G_LOG_LEVEL_MESSAGE, "OUT OF DOMAIN");
      values[k] = utl_nan();
    }
  }
  return values;
}

Bsn_tripod *bsn_tripod_destroy(Bsn_tripod *t) {
  if (!t) return NULL;
  bsn_tripod_attr_destroy(t->attr);
  bsn_tripod_header_destroy(t->header);
  bsn_measurement_destroy(t->x);
  // The close comes before the delete because both the stream and the path used in the message
  // belong to t.
  if (t->fp && fclose(t->fp) != 0)
    g_log(NULL, G_LOG_LEVEL_WARNING, "%s: could not close the measuring-station file: %s",
          t->file.c_str(), g_strerror(errno));
  delete t;
  return NULL;
}

// ---- Headers and attributes ----------------------------------------------------------------

Bsn_tripod_header *bsn_tripod_header_new(const Bsn_measurement *measurement) {
  Bsn_tripod_header *h = new Bsn_tripod_header;
  if (measurement) {
    h->measurement = new Bsn_measurement;
    bsn_measurement_copy(h->measurement, measurement);
  }
  // NaN is also what the measuring functions give where there is no data, so the header's no-data
  // line agrees with the values in the records.
  h->no_data = utl_nan();
  return h;
}

Bsn_tripod_header *bsn_tripod_header_destroy(Bsn_tripod_header *h) {
  if (!h) return NULL;
  bsn_measurement_destroy(h->measurement);
  delete h;
  return NULL;
}

gint64 bsn_tripod_header_fprint(FILE *fp, const Bsn_tripod_header *h) {
  const gboolean fp_ok = utl_check_requirement_text(fp != NULL, "fp");
  const gboolean h_ok = utl_check_requirement_text(h != NULL, "h");
  if (!fp_ok || !h_ok) return 0;

  const std::string version = bsn_output_version_text();
  const std::string date = bsn_output_creation_date();
  // A header made without a measurement prints an empty property instead of dereferencing NULL.
  const char *name = h->measurement ? h->measurement->name.c_str() : "";
  fflush(fp);
  gint64 n = 0;
  n += printed(fprintf(fp, "--- header ---\n"));
  n += printed(fprintf(fp, "VARROW tripod file version: %s\n", version.c_str()));
  n += printed(fprintf(fp, "Creation date: %s\n", date.c_str()));
  n += printed(fprintf(fp, "Property: %s\n", name));
  n += printed(fprintf(fp, "Number of tripods: %" G_GINT64_FORMAT "\n", h->n_tripods));
  n += printed(fprintf(fp, "Number of x-columns: %" G_GINT64_FORMAT "\n", h->n_x));
  n += printed(fprintf(fp, "Number of y-columns: %" G_GINT64_FORMAT "\n", h->n_y));
  n += printed(fprintf(fp, "Data type: %s\n", "DOUBLE"));
  n += printed(fprintf(fp, "No data value: %g\n", h->no_data));
  n += printed(fprintf(fp, "Byte order: %d\n", h->byte_order));
  n += printed(fprintf(fp, "Origin : %s\n", h->origin ? "RIVER MOUTH" : "GRID"));
  // The binary part starts directly after this line's newline, beginning with the record length
  // that bsn_tripod_write adds.
  n += printed(fprintf(fp, "--- data ---\n"));
  fflush(fp);
  return n;
}

Bsn_tripod_attr *bsn_tripod_attr_new(void) { return new Bsn_tripod_attr; }

Bsn_tripod_attr *bsn_tripod_attr_dup(const Bsn_tripod_attr *src) {
  utl_check_requirement_or_return(src, NULL);
  return bsn_tripod_attr_copy(NULL, src);
}

Bsn_tripod_attr *bsn_tripod_attr_copy(Bsn_tripod_attr *dest, const Bsn_tripod_attr *src) {
  utl_check_requirement_or_return(src, NULL);
  if (!dest) dest = bsn_tripod_attr_new();
  // Only the function is taken over: lower, upper and fill keep dest's values, so bounds set by a
  // caller do not reach the copy held by a station file.
  dest->f = src->f;
  return dest;
}

Bsn_tripod_attr *bsn_tripod_attr_destroy(Bsn_tripod_attr *a) {
  delete a;
  return NULL;
}
