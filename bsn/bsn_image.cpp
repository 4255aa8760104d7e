/*
 * Saves cells, columns, whole cubes, grain types and sediments as binary images and loads them
 * back. Public functions collect a failure in a local GError and pass it on through hand_over,
 * while the static writers and readers do the field work. A cube image nests the others: header,
 * name and waves, columns with their cells, two spare cells, then a branch count and one grid dump
 * per branch. Writer and reader must list the fields in the same order, since nothing in the
 * stream labels them. Cells load only while the environment sediment has as many grain types as
 * the image.
 */
#include "bsn_image.h"

#include "bsn_bathy.h"

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bsn_cube_query.h"
#include "bsn_shore.h"
#include "utl_error.h"
#include "utl_grid.h"
#include "utl_io.h"

G_DEFINE_QUARK(bsn-image-error-quark, bsn_image_error)

namespace {

// The byte_order argument of the public writers is compared with this value alone: a match writes
// items as they lie in memory, and anything else asks put for big-endian.
constexpr gint32 kHostOrder = 1234;

// Names are read in pieces of this many bytes, so that a corrupt length
// fails at the end of the stream instead of in one huge allocation.
constexpr size_t kChunk = 65536;

// Cells reserved ahead of reading, however many an image announces.
constexpr gint64 kReserveCells = 1024;

void set_error(GError **error, gint code, const char *format, ...) G_GNUC_PRINTF(3, 4);
void set_error(GError **error, gint code, const char *format, ...) {
  // The first error wins. GLib does not allow a set GError to be overwritten, and the earliest
  // failure is the one nearest the cause, so later reports from outer levels are dropped.
  if (error && *error) return;
  va_list ap;
  va_start(ap, format);
  char *text = g_strdup_vprintf(format, ap);
  va_end(ap);
  g_set_error_literal(error, BSN_IMAGE_ERROR, code, text);
  g_free(text);
}

// Hands a failure to the caller: into *error when given, otherwise into the
// log, so that no failure goes unreported.
void hand_over(GError *local, GError **error) {
  // Takes ownership of local: it is either moved into *error or logged and freed, so callers must
  // not touch it afterwards. Calling it after a success is harmless, because local is then NULL.
  if (!local) return;
  if (error) {
    g_propagate_error(error, local);
  } else {
    g_log(NULL, G_LOG_LEVEL_WARNING, "%s", local->message);
    g_error_free(local);
  }
}

// Gives an empty string when ftell fails, as it does on a pipe, so that the text can be appended
// to a message either way. After a short read the position is where the data ran out, not where
// the item began.
std::string offset_of(FILE *fp) {
  const long at = ftell(fp);
  return at < 0 ? std::string() : " (at byte " + std::to_string(at) + ")";
}

// ---- Writing ----

// Writes the n items of size bytes at p, big-endian when big and the item
// is 4 or 8 bytes wide; the items written.
gint64 put(FILE *fp, const void *p, size_t size, size_t n, bool big) {
  if (big && size == 4) return (gint64)utl_fwrite_int32_to_be(p, 4, n, fp);
  if (big && size == 8) return (gint64)utl_fwrite_int64_to_be(p, 8, n, fp);
  return (gint64)fwrite(p, size, n, fp);
}

// A writer that stops at the first failed write and remembers it.
struct Writer {
  // The count is in items, not bytes, and includes the items of a partly failed call. Once ok is
  // false each further call returns false without writing, which lets callers chain fields with &&
  // and look at the result once.
  FILE *fp;
  bool big;
  const char *what;
  GError **error;
  gint64 count = 0;
  bool ok = true;

  // Writes exactly sizeof v bytes, so the type of a struct field fixes its width in the image.
  // Changing a field's type changes the format, and read_item follows suit because it also takes
  // its size from the field.
  template <class T>
  bool item(const T &v) {
    return items(&v, sizeof v, 1);
  }
  bool items(const void *p, size_t size, size_t n) {
    if (!ok) return false;
    // An empty array succeeds without a call to fwrite, since its data pointer may be null.
    if (n == 0) return true;
    const gint64 c = put(fp, p, size, n, big && size > 1);
    count += c;
    if (c != (gint64)n) fail();
    return ok;
  }
  void fail() {
    ok = false;
    // The standard library need not set errno on a short write, and an errno of 0 would be
    // described as a success, so EIO stands in for it.
    set_error(error, BSN_IMAGE_ERROR_WRITE, "Could not write a %s image: %s", what,
              g_strerror(errno ? errno : EIO));
  }
};

// The first number of a cube that is not finite, named: "" when there is
// none.  A checkpoint of a basin holding NaN or infinity could not be run
// on: such a cube is refused before anything of it is written.
std::string first_not_finite(const Bsn_cube *cube) {
  const auto named = [](const char *what, double v) {
    char buf[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(buf, sizeof buf, "%g", v);
    return std::string("the ") + what + " is " + buf;
  };
  const struct {
    const char *what;
    double v;
  } scalars[] = {{"age", cube->age},
                 {"time step", cube->time_step},
                 {"storm value", cube->storm},
                 {"quake value", cube->quake},
                 {"tidal range", cube->tidal_range},
                 {"tidal period", cube->tidal_period},
                 {"x resolution", cube->x_res},
                 {"y resolution", cube->y_res},
                 {"sea level", cube->sea_level},
                 {"vertical resolution", cube->z_res},
                 {"wave height", cube->wave_height},
                 {"wave period", cube->wave_period},
                 {"wave length", cube->wave_length}};
  for (const auto &k : scalars)
    if (!std::isfinite(k.v)) return named(k.what, k.v);
  const auto cell_fault = [&](const Bsn_cell *c) -> std::string {
    // A missing cell is not a number fault. It passes here and is reported by write_column or, for
    // a spare cell, by bsn_cube_write.
    if (!c) return "";
    for (double f : c->f)
      if (!std::isfinite(f)) return named("fraction of a grain type", f);
    if (!std::isfinite(c->t_0)) return named("uncompacted thickness", c->t_0);
    if (!std::isfinite(c->t)) return named("thickness", c->t);
    if (!std::isfinite(c->age)) return named("age", c->age);
    if (!std::isfinite(c->pressure)) return named("pressure", c->pressure);
    return "";
  };
  const gint64 size = bsn_cube_size(cube);
  for (gint64 id = 0; id < size; ++id) {
    const Bsn_column *col = cube->col[0][id];
    const struct {
      const char *what;
      double v;
    } fields[] = {{"base height", col->z}, {"thickness", col->t}, {"cell height", col->dz},
                  {"x position", col->x},  {"y position", col->y}, {"age", col->age},
                  {"sea level", col->sea_level}};
    const std::string at = "column " + std::to_string(id) + ": ";
    for (const auto &k : fields)
      if (!std::isfinite(k.v)) return at + named(k.what, k.v);
    // Goes through all allocated cells and not just the first len in use, because write_column
    // puts all of them into the image.
    for (size_t k = 0; k < col->cell.size(); ++k) {
      const std::string fault = cell_fault(col->cell[k]);
      if (!fault.empty()) return at + "cell " + std::to_string(k) + ": " + fault;
    }
  }
  for (const Bsn_cell *c : {cube->to_add, cube->to_remove}) {
    const std::string fault = cell_fault(c);
    if (!fault.empty()) return "a spare cell: " + fault;
  }
  return "";
}

// Writes the type count, the n fractions and then five more fields, so a complete cell counts n +
// 6 items: 11 for five grain types. write_column relies on that sum to recognise a cell that was
// cut short, so a new field here must be matched there and in read_cell.
gint64 write_cell(FILE *fp, const Bsn_cell *c, bool big, GError **error) {
  Writer w{fp, big, "cell", error};
  // The count goes out as 32 bits and tells the reader how many fractions follow, so it must fit
  // and must agree with the length of f. The check comes before the first write, so a refused cell
  // leaves the stream as it was.
  if (c->n > G_MAXINT32 || (gint64)c->f.size() != c->n) {
    set_error(error, BSN_IMAGE_ERROR_BAD_VALUE,
              "A cell of %" G_GINT64_FORMAT " grain types has no image", c->n);
    return 0;
  }
  const gint32 n = (gint32)c->n;
  w.item(n) && w.items(c->f.data(), sizeof(double), c->f.size()) && w.item(c->t_0) &&
      w.item(c->t) && w.item(c->age) && w.item(c->pressure) && w.item(c->facies);
  return w.count;
}

// Writes nine header items and then each allocated cell, used or not. A column with two cells of
// five grain types therefore counts 9 + 2 * 11 = 31 items. Every failure sets an error, which is
// how bsn_cube_write tells a partial count from a full one.
gint64 write_column(FILE *fp, const Bsn_column *col, bool big, GError **error) {
  Writer w{fp, big, "column", error};
  // Demands at least one cell beyond those in use, the same rule read_column applies, so that a
  // column which could not be loaded again is refused before any of it is written.
  if (col->size > G_MAXINT32 || col->len < 0 || col->len >= col->size ||
      (gint64)col->cell.size() != col->size) {
    set_error(error, BSN_IMAGE_ERROR_BAD_VALUE,
              "A column of %" G_GINT64_FORMAT " cells in %" G_GINT64_FORMAT " has no image",
              col->len, col->size);
    return 0;
  }
  const gint32 len = (gint32)col->len;
  const gint32 size = (gint32)col->size;
  if (!(w.item(col->z) && w.item(col->t) && w.item(len) && w.item(size) && w.item(col->dz) &&
        w.item(col->x) && w.item(col->y) && w.item(col->age) && w.item(col->sea_level)))
    return w.count;
  for (const Bsn_cell *c : col->cell) {
    if (!c) {
      set_error(error, BSN_IMAGE_ERROR_BAD_VALUE, "A column with a missing cell has no image");
      return w.count;
    }
    // One type count plus the five fields after the fractions make the 6. A smaller result means
    // that write_cell failed and has already set the error.
    const gint64 expected = c->n + 6;
    const gint64 k = write_cell(fp, c, big, error);
    // The partial count of a failed cell is added before returning, so the total still tells how
    // many items went out.
    w.count += k;
    if (k != expected) return w.count;
  }
  return w.count;
}

// The dump of a suspended-sediment grid: its shape, bounds and coordinates
// with a zeroed element block, which in the grid held cell addresses that
// mean nothing in a file.  A branch without a grid writes an empty one.
bool write_grid_shape(FILE *fp, const Utl_grid *g, GError **error) {
  // Works on a copy because the live grid must keep its elements. A branch without a grid still
  // gets a 0 by 0 dump, since the reader loads exactly one dump for each branch counted.
  Utl_grid *shape = g ? utl_grid_malloc(g->n_x, g->n_y, g->el_size) : utl_grid_malloc(0, 0, 8);
  if (!shape) {
    set_error(error, BSN_IMAGE_ERROR_BAD_VALUE, "A suspended-sediment grid has no image");
    return false;
  }
  if (g) {
    std::copy(g->x_coord.begin(), g->x_coord.end(), shape->x_coord.begin());
    std::copy(g->y_coord.begin(), g->y_coord.end(), shape->y_coord.begin());
    utl_grid_reindex(shape, g->low_x, g->low_y);
  }
  // The dump's result is judged by the stream's error flag, so the flag is cleared first;
  // otherwise an older failure would be blamed on this grid.
  clearerr(fp);
  utl_grid_dump(fp, shape);
  utl_grid_destroy(shape, TRUE);
  if (ferror(fp)) {
    set_error(error, BSN_IMAGE_ERROR_WRITE, "Could not write a river grid image: %s",
              g_strerror(errno ? errno : EIO));
    return false;
  }
  return true;
}

// ---- Reading ----

bool read_exact(FILE *fp, void *p, size_t bytes, const char *what, GError **error) {
  if (bytes == 0 || fread(p, 1, bytes, fp) == bytes) return true;
  set_error(error, BSN_IMAGE_ERROR_SHORT, "A %s image ends early%s", what, offset_of(fp).c_str());
  return false;
}

// Reads the raw bytes of one field with no byte order conversion, so the readers here expect
// images in the machine's own order, as bsn_cell_write, bsn_column_write and bsn_cube_write
// produce them.
template <class T>
bool read_item(FILE *fp, T *v, const char *what, GError **error) {
  return read_exact(fp, v, sizeof *v, what, error);
}

// The count is checked before a cell is allocated for it, so a corrupt number never reaches
// bsn_cell_new. It must be positive and equal to the number of types in the environment sediment:
// with five types there, an image holding four is refused. That sediment must therefore be in
// place before any cell, column or cube is read.
Bsn_cell *read_cell(FILE *fp, GError **error) {
  gint32 n = 0;
  if (!read_item(fp, &n, "cell", error)) return NULL;
  if (!utl_check_requirement_text(n > 0, "n > 0")) {
    set_error(error, BSN_IMAGE_ERROR_BAD_VALUE, "A cell image holds %d grain types%s", n,
              offset_of(fp).c_str());
    return NULL;
  }
  const gint64 env = bsn_sediment_env_n_types();
  if (n != env) {
    set_error(error, BSN_IMAGE_ERROR_BAD_VALUE,
              "A cell image holds %d grain types, the environment sediment %" G_GINT64_FORMAT "%s",
              n, env, offset_of(fp).c_str());
    return NULL;
  }
  std::unique_ptr<Bsn_cell> c(bsn_cell_new(n));
  if (read_exact(fp, c->f.data(), sizeof(double) * (size_t)n, "cell", error) &&
      read_item(fp, &c->t_0, "cell", error) && read_item(fp, &c->t, "cell", error) &&
      read_item(fp, &c->age, "cell", error) && read_item(fp, &c->pressure, "cell", error) &&
      read_item(fp, &c->facies, "cell", error))
    return c.release();
  return NULL;
}

// Reads the nine header items in the order of write_column, with len and size held in locals until
// all cells have arrived. The caller owns the column returned; on failure the result is NULL with
// the error set.
Bsn_column *read_column(FILE *fp, GError **error) {
  std::unique_ptr<Bsn_column> col(new Bsn_column);
  gint32 len = 0, size = 0;
  if (!(read_item(fp, &col->z, "column", error) && read_item(fp, &col->t, "column", error) &&
        read_item(fp, &len, "column", error) && read_item(fp, &size, "column", error) &&
        read_item(fp, &col->dz, "column", error) && read_item(fp, &col->x, "column", error) &&
        read_item(fp, &col->y, "column", error) && read_item(fp, &col->age, "column", error) &&
        read_item(fp, &col->sea_level, "column", error)))
    return NULL;
  // With size 4, a len of 0 to 3 is accepted. The test also rejects a size of 0 or below, because
  // len would then not be smaller, and so keeps the reserve below from getting a negative number.
  if (len < 0 || len >= size) {
    set_error(error, BSN_IMAGE_ERROR_BAD_VALUE,
              "A column image uses %d cells of %d allocated (it must use fewer)%s", len, size,
              offset_of(fp).c_str());
    return NULL;
  }
  // Cells are read one at a time, so the column grows only as far as the
  // stream holds cells.
  col->cell.reserve((size_t)std::min<gint64>(size, kReserveCells));
  // A size of 5000 reserves only 1024 cells and grows from there while the stream delivers. A
  // bogus size ends at the first cell that cannot be read.
  for (gint32 k = 0; k < size; ++k) {
    Bsn_cell *c = read_cell(fp, error);
    if (!c) {
      // Sets size to the number of cells really held, so that the half-built column is consistent
      // when the unique_ptr deletes it on return.
      col->size = (gint64)col->cell.size();
      g_prefix_error(error, "Cell %d of a column: ", k);
      return NULL;
    }
    col->cell.push_back(c);
  }
  col->len = len;
  col->size = size;
  return col.release();
}

// The L bytes of a name, read in pieces.
bool read_name(FILE *fp, guint64 len, std::string *name, GError **error) {
  name->clear();
  char buf[kChunk];
  // A length of 150000 is taken as 65536, 65536 and 18928 bytes. The string grows only by bytes
  // that were read, and a length of 0 leaves it empty.
  while (len > 0) {
    const size_t n = (size_t)std::min<guint64>(len, sizeof buf);
    if (!read_exact(fp, buf, n, "cube name", error)) return false;
    name->append(buf, n);
    len -= n;
  }
  return true;
}

// The bytes left in a seekable stream after its position; -1 for a stream
// that cannot tell.
gint64 bytes_left(FILE *fp) {
  // Measures by seeking to the end and back, so the next read continues from the same place. A
  // pipe fails at the first step and gives -1, which the caller must treat as unknown, not as
  // empty.
  const off_t here = ftello(fp);
  if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(fp);
  if (fseeko(fp, here, SEEK_SET) != 0 || end < here) return -1;
  return (gint64)(end - here);
}

// The least a column image takes: its nine header items (two of them
// 32-bit) before its cells.
constexpr gint64 kMinColumnBytes = 7 * 8 + 2 * 4;

// Every column of a cube, or none.
struct Columns {
  // Owns the columns from the moment they are read, so that each early return of bsn_cube_read
  // frees them. Once the cube has taken the pointers the vector must be cleared, or the columns
  // would be destroyed twice.
  std::vector<Bsn_column *> v;
  ~Columns() {
    for (Bsn_column *c : v) bsn_column_destroy(c);
  }
};

// A grain type's image, its saturated density.
Bsn_type *read_type(FILE *fp, GError **error) {
  Bsn_type *t = bsn_type_new();
  // The callers test the result for NULL, so this depends on bsn_type_destroy returning NULL.
  if (!read_item(fp, &t->rho_sat, "grain type", error)) return bsn_type_destroy(t);
  return t;
}

}  // namespace

// ---- Cells --------------------------------------------------------------------------------

gint64 bsn_cell_write_to_byte_order(FILE *fp, const Bsn_cell *cell, gint32 byte_order,
                                    GError **error) {
  // Both arguments are tested before returning, so that a call with two NULLs has each requirement
  // checked.
  const gboolean fp_ok = utl_check_requirement_text(fp != NULL, "fp");
  const gboolean c_ok = utl_check_requirement_text(cell != NULL, "c");
  if (!fp_ok || !c_ok) return 0;
  UTL_RETURN_IF_ERROR(error, 0);
  GError *local = NULL;
  const gint64 n = write_cell(fp, cell, byte_order != kHostOrder, &local);
  hand_over(local, error);
  return n;
}

gint64 bsn_cell_write(FILE *fp, const Bsn_cell *cell, GError **error) {
  return bsn_cell_write_to_byte_order(fp, cell, kHostOrder, error);
}

Bsn_cell *bsn_cell_read(FILE *fp, GError **error) {
  utl_check_requirement_or_return(fp, NULL);
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *local = NULL;
  Bsn_cell *c = read_cell(fp, &local);
  hand_over(local, error);
  return c;
}

// ---- Columns ------------------------------------------------------------------------------

gint64 bsn_column_write_to_byte_order(FILE *fp, const Bsn_column *col, gint32 byte_order,
                                      GError **error) {
  // A NULL stream or column gives 0 without an error, so a result of 0 alone does not tell a
  // failure from nothing to write.
  if (!fp || !col) return 0;
  UTL_RETURN_IF_ERROR(error, 0);
  GError *local = NULL;
  const gint64 n = write_column(fp, col, byte_order != kHostOrder, &local);
  hand_over(local, error);
  return n;
}

gint64 bsn_column_write(FILE *fp, const Bsn_column *col, GError **error) {
  return bsn_column_write_to_byte_order(fp, col, kHostOrder, error);
}

Bsn_column *bsn_column_read(FILE *fp, GError **error) {
  utl_check_requirement_or_return(fp, NULL);
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *local = NULL;
  Bsn_column *col = read_column(fp, &local);
  hand_over(local, error);
  return col;
}

// ---- The cube ----------------------------------------------------------------------------

gint64 bsn_cube_write(FILE *fp, const Bsn_cube *cube, GError **error) {
  if (!fp || !cube) return 0;
  UTL_RETURN_IF_ERROR(error, 0);
  GError *local = NULL;
  const gint64 size = bsn_cube_size(cube);
  // Must run before first_not_finite, which follows each column pointer. Both checks finish before
  // the first write, so a cube refused by either leaves the stream untouched.
  for (gint64 id = 0; id < size; ++id)
    if (!cube->col[0][id]) {
      set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE,
                "Cube \"%s\" has no column %" G_GINT64_FORMAT ": it has no image",
                cube->name.c_str(), id);
      hand_over(local, error);
      return 0;
    }
  const std::string fault = first_not_finite(cube);
  if (!fault.empty()) {
    set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE,
              "Cube \"%s\": %s: a cube image holds finite numbers only", cube->name.c_str(),
              fault.c_str());
    hand_over(local, error);
    return 0;
  }

  Writer w{fp, false, "cube", &local};
  const gint64 reserved = 0;
  const guint64 len = cube->name.size();
  // This order is the file format and bsn_cube_read repeats it. The reserved 0 holds a 64-bit
  // place that the reader takes in and does not use, and the name's length must precede its bytes.
  if (w.item(cube->age) && w.item(cube->time_step) && w.item(cube->storm) && w.item(cube->quake) &&
      w.item(cube->tidal_range) && w.item(cube->tidal_period) && w.item(cube->n_x) &&
      w.item(cube->n_y) && w.item(reserved) && w.item(cube->x_res) && w.item(cube->y_res) &&
      w.item(cube->sea_level) && w.item(cube->z_res) && w.item(len) &&
      w.items(cube->name.data(), 1, len) && w.item(cube->wave_height) &&
      w.item(cube->wave_period) && w.item(cube->wave_length)) {
    for (gint64 id = 0; id < size && w.ok; ++id) {
      const Bsn_column *col = cube->col[0][id];
      w.count += write_column(fp, col, false, &local);
      // write_column returns only a count, so a set local is the sign of failure. Clearing w.ok
      // then ends the loop and skips the spare cells and the river part.
      if (local) {
        g_prefix_error(&local, "Column %" G_GINT64_FORMAT " of cube \"%s\": ", id,
                       cube->name.c_str());
        w.ok = false;
      }
    }
    for (const Bsn_cell *c : {cube->to_add, cube->to_remove}) {
      if (!w.ok) break;
      if (!c) {
        set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE, "Cube \"%s\" lacks a spare cell",
                  cube->name.c_str());
        w.ok = false;
        break;
      }
      w.count += write_cell(fp, c, false, &local);
      if (local) w.ok = false;
    }
  }

  if (w.ok) {
    gint64 n_branches = 0;
    // The reader loads as many dumps as this sum says, so bsn_river_n_branches and the list from
    // bsn_river_branches must agree for every river.
    for (GList *l = cube->river; l; l = l->next)
      n_branches += bsn_river_n_branches(static_cast<const Bsn_river *>(l->data));
    if (w.item(n_branches)) {
      // The branch records are not counted.  A river record holds nothing
      // (the river stub writes nothing), so a record is its grid's dump.
      for (GList *l = cube->river; l && !local; l = l->next) {
        Bsn_river **branches = bsn_river_branches(static_cast<const Bsn_river *>(l->data));
        for (Bsn_river **b = branches; b && *b && !local; ++b)
          write_grid_shape(fp, bsn_river_get_susp_grid(*b), &local);
        // Only the array is freed; the branches in it still belong to the river.
        g_free(branches);
      }
    }
  }
  // Buffered output may fail only when it reaches the device, on a full disk for instance.
  // Flushing here lets that show up as an error of this call.
  if (!local && fflush(fp) != 0)
    set_error(&local, BSN_IMAGE_ERROR_WRITE, "Could not write a cube image: %s", g_strerror(errno));
  hand_over(local, error);
  return w.count;
}

// Reads everything up to the branch count into locals and makes the cube only when all of that has
// succeeded. Until then the locals own the columns and spare cells, so a failure needs no cleanup
// by hand. Afterwards the cube owns them, and a bad river grid has to destroy the cube itself.
Bsn_cube *bsn_cube_read(FILE *fp, GError **error) {
  utl_check_requirement_or_return(fp, NULL);
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *local = NULL;
  const char *what = "cube";

  double age = 0, time_step = 0, storm = 0, quake = 0, tidal_range = 0, tidal_period = 0;
  gint32 n_x = 0, n_y = 0;
  gint64 reserved = 0;
  double x_res = 0, y_res = 0, sea_level = 0, z_res = 0;
  guint64 len = 0;
  std::string name;
  double wave[3] = {0, 0, 0};
  Columns cols;
  std::unique_ptr<Bsn_cell> to_add, to_remove;
  gint64 n_branches = 0;

  bool ok = read_item(fp, &age, what, &local) && read_item(fp, &time_step, what, &local) &&
            read_item(fp, &storm, what, &local) && read_item(fp, &quake, what, &local) &&
            read_item(fp, &tidal_range, what, &local) &&
            read_item(fp, &tidal_period, what, &local) && read_item(fp, &n_x, what, &local) &&
            read_item(fp, &n_y, what, &local) && read_item(fp, &reserved, what, &local) &&
            read_item(fp, &x_res, what, &local) && read_item(fp, &y_res, what, &local) &&
            read_item(fp, &sea_level, what, &local) && read_item(fp, &z_res, what, &local) &&
            read_item(fp, &len, what, &local);
  // Multiplied in 64 bits, because two 32-bit counts can overflow 32 bits. Two negative counts
  // would give a positive product, hence the separate sign tests below.
  const gint64 n_cols = (gint64)n_x * (gint64)n_y;
  if (ok && (n_x < 0 || n_y < 0 || n_cols > G_MAXINT32)) {
    set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE,
              "A cube image of %d by %d columns: the counts must be 0 or more and their "
              "product below 2^31",
              n_x, n_y);
    ok = false;
  }
  // Counts the rest of the stream cannot hold are refused before anything
  // is allocated for them: every column takes kMinColumnBytes, and a count
  // of rows (or columns) with nothing in them may not exceed the bytes left
  // either (nor, on a stream that cannot tell, the most columns of a cube).
  const gint64 left = ok ? bytes_left(fp) : -1;
  const gint64 most = left >= 0 ? left : BSN_MAX_COLUMNS;
  // A 10 by 10 cube needs at least 100 * 64 = 6400 bytes; with 6399 left the division gives 99 and
  // the cube is refused. A million by 0 has no columns and passes the product test, so the single
  // counts are compared as well.
  if (ok && (n_x > most || n_y > most || (left >= 0 && n_cols > left / kMinColumnBytes))) {
    set_error(&local, BSN_IMAGE_ERROR_SHORT,
              "A cube image of %d by %d columns with %" G_GINT64_FORMAT
              " bytes left: the stream cannot hold them",
              n_x, n_y, left);
    ok = false;
  }
  ok = ok && read_name(fp, len, &name, &local) && read_item(fp, &wave[0], what, &local) &&
       read_item(fp, &wave[1], what, &local) && read_item(fp, &wave[2], what, &local);
  // The columns are read before any cube is made, so that a corrupt count
  // fails at the end of the stream rather than in one huge allocation.
  for (gint64 id = 0; ok && id < n_cols; ++id) {
    Bsn_column *col = read_column(fp, &local);
    if (!col) {
      g_prefix_error(&local, "Column %" G_GINT64_FORMAT " of a cube: ", id);
      ok = false;
      break;
    }
    cols.v.push_back(col);
  }
  if (ok) {
    to_add.reset(read_cell(fp, &local));
    // The second spare cell is read only after the first succeeded, so the error keeps describing
    // the cell that failed.
    if (to_add) to_remove.reset(read_cell(fp, &local));
    ok = to_add && to_remove;
    if (!ok) g_prefix_error(&local, "Spare cell of a cube: ");
  }
  // The count is checked only for its sign. One that is too large ends in the loop below, at the
  // first grid that cannot be loaded.
  ok = ok && read_item(fp, &n_branches, what, &local);
  if (ok && n_branches < 0) {
    set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE,
              "A cube image holds %" G_GINT64_FORMAT " river branches", n_branches);
    ok = false;
  }
  Bsn_cube *cube = ok ? bsn_cube_new_empty(n_x, n_y) : NULL;
  if (ok && !cube) {
    set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE, "A cube of %d by %d columns cannot be made", n_x,
              n_y);
    ok = false;
  }
  if (!ok) {
    hand_over(local, error);
    return NULL;
  }

  cube->age = age;
  cube->time_step = time_step;
  cube->storm = storm;
  cube->quake = quake;
  cube->tidal_range = tidal_range;
  cube->tidal_period = tidal_period;
  cube->x_res = x_res;
  cube->y_res = y_res;
  cube->sea_level = sea_level;
  cube->z_res = z_res;
  cube->name = name;
  cube->wave_height = wave[0];
  cube->wave_period = wave[1];
  cube->wave_length = wave[2];
  // The columns go into the block in the order they were read, which is the id order
  // bsn_cube_write used. Clearing the vector hands them over to the cube.
  std::copy(cols.v.begin(), cols.v.end(), cube->block.begin());
  cols.v.clear();
  // The spare cells the new cube came with are destroyed first, since the pointers to them are
  // overwritten by those from the image.
  bsn_cell_destroy(cube->to_add);
  bsn_cell_destroy(cube->to_remove);
  cube->to_add = to_add.release();
  cube->to_remove = to_remove.release();
  // The image does not store this record, so the cube gets a new one. With five grain types it has
  // four classes, the number bsn_hydro_type_fractions requires for that sediment.
  cube->external_river = bsn_hydro_new(static_cast<gint>(bsn_sediment_env_n_types() - 1));

  // One unnamed trunk per branch written; the dump that follows each keeps
  // only the shape of its grid, so the trunk keeps the fresh grid it is
  // given.
  for (gint64 b = 0; b < n_branches; ++b) {
    // The dump is loaded even though its content is dropped, because loading moves the stream on
    // to the next branch. An image with three branches gives three trunks, whichever rivers the
    // branches belonged to.
    Utl_grid *g = utl_grid_load(fp);
    if (!g) {
      set_error(&local, BSN_IMAGE_ERROR_SHORT,
                "The grid of river branch %" G_GINT64_FORMAT
                " of a cube image is cut short or "
                "corrupt%s",
                b, offset_of(fp).c_str());
      hand_over(local, error);
      return bsn_cube_destroy(cube);
    }
    utl_grid_destroy(g, TRUE);
    Bsn_river *river = bsn_river_new(NULL);
    bsn_cube_add_trunk(cube, river);
    bsn_river_destroy(river);
  }
  // The shore is not part of the image. It is set last, when the columns, sea level and trunks are
  // all in place.
  bsn_cube_set_shore(cube);
  return cube;
}

// ---- Rivers --------------------------------------------------------------------------------

gint64 bsn_river_fwrite(FILE *fp, const Bsn_river *river) {
  (void)fp;
  // Gives 0 for NULL and marks any other call as one that should not happen: bsn_cube_write stores
  // rivers itself, as a branch count and grid dumps.
  if (river) utl_mark_unreachable();
  return 0;
}

Bsn_river *bsn_river_fread(FILE *fp, Bsn_river *river) {
  (void)fp;
  (void)river;
  utl_mark_unreachable();
  return NULL;
}

// ---- Grain types and sediments ---------------------------------------------------------------

gint64 bsn_type_write(FILE *fp, const Bsn_type *type, GError **error) {
  const gboolean fp_ok = utl_check_requirement_text(fp != NULL, "fp");
  const gboolean t_ok = utl_check_requirement_text(type != NULL, "t");
  if (!fp_ok || !t_ok) return 0;
  UTL_RETURN_IF_ERROR(error, 0);
  GError *local = NULL;
  // The result is 1 when the density was written and 0 otherwise.
  Writer w{fp, false, "grain type", &local};
  w.item(type->rho_sat);
  hand_over(local, error);
  return w.count;
}

Bsn_type *bsn_type_read(FILE *fp, GError **error) {
  if (!fp) return NULL;
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *local = NULL;
  Bsn_type *t = read_type(fp, &local);
  hand_over(local, error);
  return t;
}

// Writes the number of types as 64 bits and then one density for each, so five types count 6
// items. A NULL sediment gives 0 before the stream is even looked at.
gint64 bsn_sediment_write(FILE *fp, const Bsn_sediment *sediment, GError **error) {
  if (!sediment) return 0;
  utl_check_requirement_or_return(fp, 0);
  UTL_RETURN_IF_ERROR(error, 0);
  GError *local = NULL;
  Writer w{fp, false, "sediment", &local};
  const gint64 n = (gint64)sediment->l.size();
  if (w.item(n))
    for (const auto &t : sediment->l) {
      // Found only when the loop reaches the slot, so the count and the densities before it are
      // already in the stream, and the returned number includes them.
      if (!t) {
        set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE, "A sediment with an empty slot has no image");
        break;
      }
      if (!w.item(t->rho_sat)) break;
    }
  hand_over(local, error);
  return w.count;
}

Bsn_sediment *bsn_sediment_read(FILE *fp, GError **error) {
  if (!fp) return NULL;
  UTL_RETURN_IF_ERROR(error, NULL);
  GError *local = NULL;
  gint64 n = 0;
  if (!read_item(fp, &n, "sediment", &local)) {
    hand_over(local, error);
    return NULL;
  }
  if (n < 0) {
    set_error(&local, BSN_IMAGE_ERROR_BAD_VALUE,
              "A sediment image holds %" G_GINT64_FORMAT " grain types", n);
    hand_over(local, error);
    return NULL;
  }
  Bsn_sediment *s = bsn_sediment_new();
  // Types are read one at a time, so a count too large for the stream fails at the first missing
  // density and the partly filled sediment is destroyed. A count of 0 skips the loop and returns
  // the sediment as bsn_sediment_new made it.
  for (gint64 k = 0; k < n; ++k) {
    Bsn_type *t = read_type(fp, &local);
    if (!t) {
      g_prefix_error(&local, "Grain type %" G_GINT64_FORMAT " of a sediment: ", k);
      hand_over(local, error);
      return bsn_sediment_destroy(s);
    }
    bsn_sediment_add_type(s, t);
    bsn_type_destroy(t);
  }
  return s;
}
