/*
 * Stores a two-dimensional array as one contiguous block with its rows end to end, and derives
 * from it row and coordinate pointers that accept absolute indices. Functions that change shape,
 * bounds or storage edit the fields first and then call relink, which recomputes the derived
 * pointers, so pointers fetched earlier must be fetched again. Storage is either allocated here or
 * taken over from a caller as a row table or a bare block. Copying, comparing and dumping work on
 * the block itself and so count positions from the first row and column, whatever the bounds.
 * Loading tests the header and the remaining stream length before it allocates anything.
 */
#include "utl_grid.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "utl_dbl_array.h"
#include "utl_error.h"

namespace {

// p moved by k elements of `size` bytes.  The biased views point outside the
// arrays they describe, which pointer arithmetic may not form; the address
// is computed on integers instead, and only the caller's absolute index
// brings it back inside the array.
template <class T>
T *shifted(T *p, gint64 k, gint64 size) {
  // Unsigned arithmetic wraps, so a negative k works too: k = -3 with size 8 yields an address 24
  // bytes lower.
  return reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(p) +
                               static_cast<uintptr_t>(k) * static_cast<uintptr_t>(size));
}

// n_x * n_y * el_size in bytes, FALSE when it does not fit an allocation.
bool block_bytes(gint64 n_x, gint64 n_y, gint64 el_size, gint64 *bytes) {
  gint64 n = 0;
  if (__builtin_mul_overflow(n_x, n_y, &n) || __builtin_mul_overflow(n, el_size, &n)) return false;
  // A negative product becomes a huge unsigned value and is refused here as well. Two negative
  // counts would multiply to a positive one, so callers test the signs first.
  if ((guint64)n > (guint64)PTRDIFF_MAX) return false;
  *bytes = n;
  return true;
}

gint64 n_el(const Utl_grid *g) { return g->n_x * g->n_y; }

// The product is not checked here; make_grid, utl_grid_resize and utl_grid_load test it with
// block_bytes before such sizes reach a grid.
gint64 block_size(const Utl_grid *g) { return g->n_x * g->n_y * g->el_size; }

// One empty dimension is enough to leave no cells: a 0 by 5 grid has no block, yet it still
// carries five column coordinates.
bool has_cells(gint64 n_x, gint64 n_y) { return n_x > 0 && n_y > 0; }

// Address of block element (r, c), counted from the first row and column.
char *element(const Utl_grid *g, gint64 r, gint64 c) {
  // The bounds play no part here, so callers subtract low_x and low_y first. With n_y = 4 and
  // el_size = 8, element (2, 1) starts (2 * 4 + 1) * 8 = 72 bytes into the block.
  return static_cast<char *>(g->block) + (r * g->n_y + c) * g->el_size;
}

// Rebuilds every biased view from the storage and the bounds.  The row table
// exists (n_x entries) exactly when the grid holds a block and has cells.
void relink(Utl_grid *g) {
  if (g->block && has_cells(g->n_x, g->n_y)) {
    // An existing table is reused at whatever length it has. Code that changes n_x must therefore
    // drop it first, as utl_grid_resize does, or reallocate it, as utl_grid_transpose does.
    if (!g->table) g->table = g_new0(void *, g->n_x);
    // Each row pointer is moved back by low_y elements. With n_y = 4 and low_y = -4, row 1 points
    // at element 4 + 4 = 8, and indexing it with column -4 gives element 4, the first of that row.
    for (gint64 r = 0; r < g->n_x; ++r)
      g->table[r] = shifted(g->block, r * g->n_y - g->low_y, g->el_size);
  } else {
    g_free(g->table);
    g->table = nullptr;
  }
  // The same bias applied to rows: data[low_x] is table[0]. The coordinate views are taken afresh
  // from the vectors as well, because resizing or assigning a vector can move its storage.
  g->data = g->table ? shifted(g->table, -g->low_x, (gint64)sizeof(void *)) : nullptr;
  g->x = g->x_coord.empty() ? nullptr : shifted(g->x_coord.data(), -g->low_x, 8);
  g->y = g->y_coord.empty() ? nullptr : shifted(g->y_coord.data(), -g->low_y, 8);
}

// A new grid with bounds (0, 0) and zero-filled storage.  With try_alloc an
// allocation that fails gives NULL instead of ending the program (sizes read
// from a file may be absurd).
Utl_grid *make_grid(gint64 n_x, gint64 n_y, gint64 el_size, bool try_alloc) {
  gint64 bytes = 0;
  if (n_x < 0 || n_y < 0 || el_size < 1) return NULL;
  if (!block_bytes(n_x, n_y, el_size, &bytes)) return NULL;
  // The coordinate counts need their own limit, because a zero in one dimension makes bytes 0
  // however large the other is. A count beyond what a vector can hold would throw
  // std::length_error, which the handler below does not catch.
  if (n_x > PTRDIFF_MAX / 8 || n_y > PTRDIFF_MAX / 8) return NULL;

  Utl_grid *g = new Utl_grid;
  g->n_x = n_x;
  g->n_y = n_y;
  g->el_size = el_size;
  try {
    g->x_coord.assign((size_t)n_x, 0.);
    g->y_coord.assign((size_t)n_y, 0.);
  } catch (const std::bad_alloc &) {
    delete g;
    return NULL;
  }
  if (bytes > 0) {
    g->block = try_alloc ? g_try_malloc0((gsize)bytes) : g_malloc0((gsize)bytes);
    // The table is allocated here instead of being left to relink, whose g_new0 would end the
    // program on failure even when try_alloc is set.
    g->table = try_alloc ? g_try_new0(void *, n_x) : g_new0(void *, n_x);
    // Either allocation may have failed alone; g_free ignores NULL, so both can be released
    // without asking which.
    if (!g->block || !g->table) {
      g_free(g->block);
      g_free(g->table);
      delete g;
      return NULL;
    }
  }
  relink(g);
  return g;
}

// A caller-made row table must describe the one-block layout.
bool rows_are_one_block(void *const *rows, gint64 n_x, gint64 n_y, gint64 el_size) {
  // Reads rows[0], so the caller must know that there are cells. With n_y = 3 and 8-byte elements,
  // row r has to start exactly 24 * r bytes after row 0.
  for (gint64 r = 0; r < n_x; ++r)
    if (rows[r] != static_cast<char *>(rows[0]) + r * n_y * el_size) return false;
  return true;
}

// Takes over a caller's row table and its block.  A table whose rows do not
// lie one after another in one block is reported and left with the caller:
// the grid could neither free nor lay out such rows.
bool adopt_rows(Utl_grid *g, void **rows) {
  // The test runs before anything is freed, so a refusal leaves both the grid and the caller's
  // table unchanged. Without cells there is no layout to test.
  if (has_cells(g->n_x, g->n_y) &&
      !utl_check_requirement_text(rows_are_one_block(rows, g->n_x, g->n_y, g->el_size),
                                  "rows lie one after another in one block"))
    return false;
  g_free(g->block);
  g_free(g->table);
  g->block = nullptr;
  g->table = nullptr;
  if (has_cells(g->n_x, g->n_y)) {
    // The block address has to be saved before relink runs, since relink overwrites the entries of
    // this same table with biased pointers.
    g->block = rows[0];
    g->table = rows;
  } else {
    // With rows but no columns, rows[0] can still hold an allocation that now belongs to the grid.
    // With no rows, the table has no first entry to read.
    if (g->n_x > 0) g_free(rows[0]);
    g_free(rows);
  }
  relink(g);
  return true;
}

bool bytes_equal(const void *a, const void *b, gint64 n) {
  if (n <= 0) return true;
  // When bytes are expected, two absent blocks count as equal and one absent block as a
  // difference.
  if (!a || !b) return a == b;
  // Comparison is by bit pattern, so 0.0 and -0.0 differ while two NaNs with the same bits match.
  return memcmp(a, b, (size_t)n) == 0;
}

bool coords_equal(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && bytes_equal(a.data(), b.data(), (gint64)(a.size() * 8));
}

bool read_exact(FILE *fp, void *p, gint64 bytes) {
  // A request for zero bytes succeeds without touching the stream, which also covers the NULL
  // block of a grid without cells.
  return bytes == 0 || fread(p, 1, (size_t)bytes, fp) == (size_t)bytes;
}

// FALSE when the stream is seekable and holds fewer than `bytes` bytes after
// its position; unseekable streams pass (their reads are checked instead).
bool stream_holds(FILE *fp, gint64 bytes) {
  off_t here = ftello(fp);
  if (here < 0 || fseeko(fp, 0, SEEK_END) != 0) return true;
  off_t end = ftello(fp);
  // The caller goes on reading from the old position, so a stream that cannot be moved back is
  // treated as too short.
  if (fseeko(fp, here, SEEK_SET) != 0) return false;
  return end >= here && (gint64)(end - here) >= bytes;
}

bool fits_int32(gint64 v) { return v >= G_MININT32 && v <= G_MAXINT32; }

}  // namespace

// A block or row table that cannot be allocated ends the program through GLib; bad sizes and a
// failed coordinate allocation give NULL.
Utl_grid *utl_grid_malloc(gint64 n_x, gint64 n_y, gint64 el_size) {
  return make_grid(n_x, n_y, el_size, false);
}

Utl_grid *utl_grid_malloc_uniform(gint64 n_x, gint64 n_y, gint64 el_size, double dx, double dy) {
  Utl_grid *g = utl_grid_malloc(n_x, n_y, el_size);
  if (!g) return NULL;
  utl_grid_set_x_lin(g, 0., dx);
  utl_grid_set_y_lin(g, 0., dy);
  return g;
}

Utl_dbl_grid *utl_dbl_grid_new_set(gint n_x, gint n_y, double **rows) {
  if (n_x < 0 || n_y < 0 || !rows) return NULL;
  Utl_grid *g = new Utl_grid;
  g->n_x = n_x;
  g->n_y = n_y;
  g->el_size = sizeof(double);
  g->x_coord.assign((size_t)n_x, 0.);
  g->y_coord.assign((size_t)n_y, 0.);
  if (!adopt_rows(g, reinterpret_cast<void **>(rows))) {
    // After a refusal the grid holds neither block nor table, so deleting the record is enough and
    // rows is untouched.
    delete g;
    return NULL;
  }
  return g;
}

Utl_grid *utl_grid_resize(Utl_grid *g, gint64 n_x, gint64 n_y) {
  if (!g) return NULL;
  gint64 bytes = 0;
  // The signs are tested before the product, because two negative counts would pass block_bytes.
  // Either failure returns g unchanged.
  utl_check_requirement_or_return_text(n_x >= 0 && n_y >= 0, "n_x >= 0 && n_y >= 0", g);
  utl_check_requirement_or_return_text(block_bytes(n_x, n_y, g->el_size, &bytes),
                                       "n_x * n_y * el_size fits memory", g);

  // A fresh block, so that every value keeps its (i, j) whatever the change
  // of row length; the cells that only the new shape has are zero.
  void *block = bytes > 0 ? g_malloc0((gsize)bytes) : nullptr;
  if (block && g->block) {
    const gint64 rows = std::min(n_x, g->n_x), cols = std::min(n_y, g->n_y);
    // Old and new rows have different strides, so they are copied one by one. Going from 2 by 3 to
    // 3 by 2, two cells of each old row survive, and (1, 0) moves from position 3 to position 2.
    for (gint64 r = 0; r < rows; ++r)
      memcpy(static_cast<char *>(block) + r * n_y * g->el_size, element(g, r, 0),
             (size_t)(cols * g->el_size));
  }
  g_free(g->block);
  g_free(g->table);
  g->block = block;
  // Clearing the table makes relink build one with the new n_x entries.
  g->table = nullptr;
  g->x_coord.resize((size_t)n_x, 0.);
  g->y_coord.resize((size_t)n_y, 0.);
  g->n_x = n_x;
  g->n_y = n_y;
  relink(g);
  return g;
}

Utl_grid *utl_grid_add_row(Utl_grid *g, const void *src) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  // Resizing copies the whole block and frees the old one before src is read, so src must not
  // point into this grid's own block.
  utl_grid_resize(g, g->n_x + 1, g->n_y);
  if (src && g->block && g->n_y > 0)
    memcpy(element(g, g->n_x - 1, 0), src, (size_t)(g->n_y * g->el_size));
  return g;
}

Utl_grid *utl_grid_add_column(Utl_grid *g, const void *src) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  utl_grid_resize(g, g->n_x, g->n_y + 1);
  // The same single element is written to the last cell of every row, at block column n_y - 1 of
  // the new shape.
  if (src && g->block)
    for (gint64 r = 0; r < g->n_x; ++r)
      memcpy(element(g, r, g->n_y - 1), src, (size_t)g->el_size);
  return g;
}

Utl_grid *utl_grid_reindex(Utl_grid *g, gint64 low_x, gint64 low_y) {
  if (!g || (low_x == g->low_x && low_y == g->low_y)) return g;
  g->low_x = low_x;
  g->low_y = low_y;
  relink(g);
  return g;
}

Utl_grid *utl_grid_set_x_lin(Utl_grid *g, double x0, double dx) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  // The values are written through the storage pointer and not the biased view, so x0 belongs to
  // row low_x, whatever that index is.
  if (!g->x_coord.empty())
    utl_dbl_array_linspace(g->x_coord.data(), (gint64)g->x_coord.size(), x0, dx);
  return g;
}

Utl_grid *utl_grid_set_y_lin(Utl_grid *g, double y0, double dy) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  if (!g->y_coord.empty())
    utl_dbl_array_linspace(g->y_coord.data(), (gint64)g->y_coord.size(), y0, dy);
  return g;
}

Utl_grid *utl_grid_set_data(Utl_grid *g, void **rows) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  utl_check_requirement_or_return_text(rows != NULL, "rows", g);
  // g is returned whether or not the table was accepted; after a refusal rows still belongs to the
  // caller.
  adopt_rows(g, rows);
  return g;
}

Utl_grid *utl_grid_borrow_data(Utl_grid *g, void *block) {
  utl_check_requirement_or_return_text(g != NULL, "g", g);
  // Passing the block that the grid already holds must not free it, since it stays in use. The
  // size of a new block cannot be tested here; it has to match n_x * n_y * el_size.
  if (block != g->block) g_free(g->block);
  g->block = block;
  relink(g);
  return g;
}

void utl_grid_free_data(Utl_grid *g, gboolean free_data) {
  if (!g) return;
  if (free_data) g_free(g->block);
  g_free(g->table);
  g->block = nullptr;
  g->table = nullptr;
  // Assigning fresh vectors gives their memory back, which clear() need not do. n_x, n_y and
  // el_size keep their values, and utl_grid_dump relies on them to write a record of the usual
  // length.
  g->x_coord = std::vector<double>();
  g->y_coord = std::vector<double>();
  g->low_x = 0;
  g->low_y = 0;
  relink(g);
}

Utl_grid *utl_grid_destroy(Utl_grid *g, gboolean free_data) {
  if (!g) return NULL;
  utl_grid_free_data(g, free_data);
  delete g;
  return NULL;
}

gint utl_grid_n_x(const Utl_grid *g) { return (gint)g->n_x; }
gint utl_grid_n_y(const Utl_grid *g) { return (gint)g->n_y; }
// The 64-bit product is narrowed to gint, so it can be out of range even when both dimensions fit.
gint utl_grid_n_el(const Utl_grid *g) { return (gint)n_el(g); }
gint64 utl_grid_el_size(const Utl_grid *g) { return g->el_size; }
gint utl_grid_low_x(const Utl_grid *g) { return (gint)g->low_x; }
gint utl_grid_low_y(const Utl_grid *g) { return (gint)g->low_y; }
// The last valid index is inclusive. Without rows it is low_x - 1, so a loop from low to top runs
// zero times.
gint utl_grid_top_x(const Utl_grid *g) { return (gint)(g->low_x + g->n_x - 1); }
gint utl_grid_top_y(const Utl_grid *g) { return (gint)(g->low_y + g->n_y - 1); }
double *utl_grid_x(const Utl_grid *g) { return g->x; }
double *utl_grid_y(const Utl_grid *g) { return g->y; }

double *utl_grid_x_start(const Utl_grid *g) {
  return g->x_coord.empty() ? nullptr : const_cast<double *>(g->x_coord.data());
}

double *utl_grid_y_start(const Utl_grid *g) {
  return g->y_coord.empty() ? nullptr : const_cast<double *>(g->y_coord.data());
}

void **utl_grid_data(const Utl_grid *g) { return g->data; }
double **utl_dbl_grid_data(const Utl_dbl_grid *g) { return reinterpret_cast<double **>(g->data); }
void *utl_grid_data_start(const Utl_grid *g) { return g->block; }
double *utl_dbl_grid_data_start(const Utl_dbl_grid *g) { return static_cast<double *>(g->block); }
// table is the unshifted storage, hence the subtraction of low_x. The pointer it returns still
// carries the low_y bias. The grid must have a table, that is, a block and cells.
void *utl_grid_row(const Utl_grid *g, gint64 i) { return g->table[i - g->low_x]; }

void *utl_grid_loc(const Utl_grid *g, gint64 i, gint64 j) {
  // Goes straight to the block without the row table, turning absolute indices into positions
  // counted from the first row and column.
  return element(g, i - g->low_x, j - g->low_y);
}

double utl_dbl_grid_val(const Utl_dbl_grid *g, gint64 i, gint64 j) {
  // Nothing compares el_size with the type read here, so the grid must really hold doubles; the
  // integer accessors likewise need 32-bit elements.
  return *reinterpret_cast<const double *>(utl_grid_loc(g, i, j));
}

void utl_dbl_grid_set_val(Utl_dbl_grid *g, gint64 i, gint64 j, double v) {
  *reinterpret_cast<double *>(utl_grid_loc(g, i, j)) = v;
}

gint32 utl_int_grid_val(const Utl_int_grid *g, gint64 i, gint64 j) {
  return *reinterpret_cast<const gint32 *>(utl_grid_loc(g, i, j));
}

void utl_int_grid_set_val(Utl_int_grid *g, gint64 i, gint64 j, gint32 v) {
  *reinterpret_cast<gint32 *>(utl_grid_loc(g, i, j)) = v;
}

gboolean utl_grid_is_in_domain(const Utl_grid *g, gint64 i, gint64 j) {
  return i >= g->low_x && i < g->low_x + g->n_x && j >= g->low_y && j < g->low_y + g->n_y;
}

gint64 utl_grid_sub_to_id(gint64 n_y, gint64 i, gint64 j) { return i * n_y + j; }

Utl_ind_2 utl_grid_id_to_sub(gint64 n_y, gint64 id) {
  if (!utl_check_requirement(n_y > 0)) return utl_ind_2_create(-1, -1);
  // With n_y = 5, id 13 gives i = 2 and j = 13 - 10 = 3. The test above keeps a zero n_y out of
  // the division.
  const gint64 i = id / n_y;
  return utl_ind_2_create((gint32)i, (gint32)(id - i * n_y));
}

Utl_ind_2 utl_ind_2_create(gint32 i, gint32 j) {
  Utl_ind_2 ind;
  // The fields are set by name because their order in the struct depends on the host's byte order.
  ind.i = i;
  ind.j = j;
  return ind;
}

gboolean utl_ind_2_cmp(Utl_ind_2 a, Utl_ind_2 b) { return a.i == b.i && a.j == b.j; }

Utl_ind_2 *utl_ind_2_dup(const Utl_ind_2 *src, Utl_ind_2 *dest) {
  // With src NULL, a new pair stays zeroed and a given dest keeps its contents.
  if (!dest) dest = g_new0(Utl_ind_2, 1);
  if (src) *dest = *src;
  return dest;
}

Utl_grid *utl_grid_dup(const Utl_grid *g) {
  if (!g) return NULL;
  Utl_grid *d = utl_grid_malloc(g->n_x, g->n_y, g->el_size);
  if (d->block && g->block) memcpy(d->block, g->block, (size_t)block_size(g));
  d->x_coord = g->x_coord;
  d->y_coord = g->y_coord;
  d->low_x = g->low_x;
  d->low_y = g->low_y;
  // The views are rebuilt last, because they depend on the coordinate vectors and bounds assigned
  // just above.
  relink(d);
  return d;
}

namespace {

Utl_grid *copy_grid(Utl_grid *dest, const Utl_grid *src, bool with_coords) {
  utl_check_requirement_or_return_text(dest != NULL, "dest", dest);
  utl_check_requirement_or_return_text(src != NULL, "src", dest);
  // Every check reports; a mismatch leaves dest as it was, since no common
  // layout would say where src's elements belong.
  bool ok = utl_check_requirement(src->n_x == dest->n_x);
  // The check stands to the left of && so that it runs, and reports, even when an earlier one has
  // failed.
  ok = utl_check_requirement(src->n_y == dest->n_y) && ok;
  ok = utl_check_requirement(src->el_size == dest->el_size) && ok;
  if (!ok) return dest;
  // Grids can share one block; then there is nothing to copy, and memcpy does not allow
  // overlapping ranges.
  if (dest->block && src->block && dest->block != src->block)
    memcpy(dest->block, src->block, (size_t)block_size(src));
  if (with_coords) {
    // Either grid may have lost its coordinate arrays, so the shorter length limits the copy.
    std::copy_n(src->x_coord.begin(), std::min(src->x_coord.size(), dest->x_coord.size()),
                dest->x_coord.begin());
    std::copy_n(src->y_coord.begin(), std::min(src->y_coord.size(), dest->y_coord.size()),
                dest->y_coord.begin());
  }
  dest->low_x = src->low_x;
  dest->low_y = src->low_y;
  relink(dest);
  return dest;
}

}  // namespace

Utl_grid *utl_grid_copy(Utl_grid *dest, const Utl_grid *src) { return copy_grid(dest, src, true); }

Utl_grid *utl_grid_copy_data(Utl_grid *dest, const Utl_grid *src) {
  return copy_grid(dest, src, false);
}

gboolean utl_grid_is_same_size(const Utl_grid *a, const Utl_grid *b) {
  return a && b && a->n_x == b->n_x && a->n_y == b->n_y && a->el_size == b->el_size;
}

gboolean utl_grid_is_compatible(const Utl_grid *a, const Utl_grid *b) {
  return utl_grid_is_same_size(a, b);
}

gboolean utl_grid_cmp_data(const Utl_grid *a, const Utl_grid *b) {
  // The size test comes first: it rejects NULL grids and guarantees that block_size(a) is the
  // length of both blocks.
  return utl_grid_is_same_size(a, b) && bytes_equal(a->block, b->block, block_size(a));
}

gboolean utl_grid_cmp_x_data(const Utl_grid *a, const Utl_grid *b) {
  return a && b && a->n_x == b->n_x && coords_equal(a->x_coord, b->x_coord);
}

gboolean utl_grid_cmp_y_data(const Utl_grid *a, const Utl_grid *b) {
  return a && b && a->n_y == b->n_y && coords_equal(a->y_coord, b->y_coord);
}

gboolean utl_grid_cmp(const Utl_grid *a, const Utl_grid *b) {
  return utl_grid_cmp_data(a, b) && utl_grid_cmp_x_data(a, b) && utl_grid_cmp_y_data(a, b);
}

gboolean utl_dbl_grid_cmp(const Utl_dbl_grid *a, const Utl_dbl_grid *b, double eps) {
  if (!utl_grid_is_same_size(a, b)) return FALSE;
  if (eps <= 0) return utl_grid_cmp(a, b);
  // A missing block matches only another missing block, unless the grids have no cells at all.
  if (!a->block || !b->block) return a->block == b->block || n_el(a) == 0;
  const double *u = static_cast<const double *>(a->block);
  const double *v = static_cast<const double *>(b->block);
  // Two equal infinities differ by NaN and so count as a mismatch here, although the byte
  // comparison used for eps <= 0 accepts them.
  for (gint64 k = 0; k < n_el(a); ++k)
    if (!(std::abs(u[k] - v[k]) <= eps)) return FALSE;
  return TRUE;
}

Utl_grid *utl_grid_transpose(Utl_grid *g) {
  if (!g) return NULL;
  const gint64 low_x = g->low_x, low_y = g->low_y;
  utl_grid_reindex(g, 0, 0);

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Swap x and y");
  std::swap(g->x_coord, g->y_coord);
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Swap x and y");

  // The transposed elements are gathered from a copy and written back over
  // the same block, which others may share.
  if (g->block && has_cells(g->n_x, g->n_y)) {
    const gint64 n_x = g->n_x, n_y = g->n_y, size = g->el_size;
    std::vector<char> old(static_cast<char *>(g->block),
                          static_cast<char *>(g->block) + block_size(g));
    char *block = static_cast<char *>(g->block);
    // Element (i, j) moves from position i * n_y + j to j * n_x + i. In a 2 by 3 grid, (0, 2) goes
    // from position 2 to position 4, which is (2, 0) in the 3 by 2 result.
    for (gint64 i = 0; i < n_x; ++i)
      for (gint64 j = 0; j < n_y; ++j)
        memcpy(block + (j * n_x + i) * size, old.data() + (i * n_y + j) * size, (size_t)size);
    // The table needs one entry per new row before relink runs, because relink fills an existing
    // table without resizing it.
    g->table = g_renew(void *, g->table, n_y);
  }

  g_log(NULL, G_LOG_LEVEL_DEBUG, "Swap dimension lengths");
  std::swap(g->n_x, g->n_y);
  g->low_x = low_y;
  g->low_y = low_x;
  relink(g);
  return g;
}

gint utl_dbl_grid_fprintf(FILE *fp, const char *format, const Utl_dbl_grid *g) {
  utl_check_requirement_or_return_text(g != NULL, "g", 0);
  utl_check_requirement_or_return_text(fp != NULL, "fp", 0);
  utl_check_requirement_or_return_text(format != NULL, "format", 0);
  gint n = 0;
  const double *v = static_cast<const double *>(g->block);
  for (gint64 r = 0; r < g->n_x; ++r) {
    // The format must consume exactly one double. Without a block each row prints just its
    // newline, and the newlines are part of the returned count.
    for (gint64 c = 0; v && c < g->n_y; ++c) n += fprintf(fp, format, v[r * g->n_y + c]);
    n += fprintf(fp, "\n");
  }
  return n;
}

gint64 utl_grid_dump(FILE *fp, const Utl_grid *g) {
  utl_check_requirement_or_return_text(fp != NULL, "fp", 0);
  utl_check_requirement_or_return_text(g != NULL, "g", 0);
  // utl_grid_load reads these five values in this order, so the two functions have to change
  // together.
  const gint64 header[5] = {g->n_x, g->n_y, g->el_size, g->low_x, g->low_y};
  fwrite(header, sizeof(gint64), 5, fp);
  // Absent coordinate arrays (after utl_grid_free_data) are written as zeros
  // so that the record keeps its length.
  std::vector<double> x = g->x_coord, y = g->y_coord;
  // The padding is done on copies, so the grid being written stays unchanged.
  x.resize((size_t)g->n_x, 0.);
  y.resize((size_t)g->n_y, 0.);
  if (!x.empty()) fwrite(x.data(), sizeof(double), x.size(), fp);
  if (!y.empty()) fwrite(y.data(), sizeof(double), y.size(), fp);
  if (!g->block || n_el(g) == 0) return 0;
  return (gint64)fwrite(g->block, (size_t)g->el_size, (size_t)n_el(g), fp);
}

Utl_grid *utl_grid_load(FILE *fp) {
  utl_check_requirement_or_return_text(fp != NULL, "fp", NULL);
  gint64 head[3];
  if (!read_exact(fp, head, sizeof head)) return NULL;
  const gint64 n_x = head[0], n_y = head[1], el_size = head[2];
  if (n_x < 0 || n_y < 0 || el_size < 1) return NULL;

  gint64 low[2];
  if (!read_exact(fp, low, sizeof low)) return NULL;
  // Indices are 32-bit in every accessor: the bounds and the last index of
  // each axis must be too.
  if (!fits_int32(n_x) || !fits_int32(n_y) || !fits_int32(low[0]) || !fits_int32(low[1]) ||
      !fits_int32(low[0] + n_x - 1) || !fits_int32(low[1] + n_y - 1))
    return NULL;
  gint64 bytes = 0;
  if (!block_bytes(n_x, n_y, el_size, &bytes)) return NULL;
  // Both counts have passed the 32-bit test, so this sum times eight stays below 2^35 and cannot
  // overflow.
  const gint64 coord_bytes = (n_x + n_y) * (gint64)sizeof(double);
  // The first test keeps the sum in the second from overflowing. Measuring the stream before
  // make_grid means that a short file with a huge header is refused without a large allocation.
  if (bytes > G_MAXINT64 - coord_bytes || !stream_holds(fp, coord_bytes + bytes)) return NULL;

  Utl_grid *g = make_grid(n_x, n_y, el_size, true);
  if (!g) return NULL;
  // The reads follow the order in which utl_grid_dump writes. They are still checked, since an
  // unseekable stream passes stream_holds unmeasured; a short read destroys the half-filled grid
  // and returns NULL.
  if (!read_exact(fp, g->x_coord.data(), n_x * 8) || !read_exact(fp, g->y_coord.data(), n_y * 8) ||
      !read_exact(fp, g->block, bytes))
    return utl_grid_destroy(g, TRUE);
  // make_grid starts at bounds (0, 0), so the stored bounds are applied last, which also shifts
  // the views to match.
  return utl_grid_reindex(g, low[0], low[1]);
}
