#include "bsn_column.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_sediment.h"
#include "utl_error.h"
#include "utl_num.h"

namespace {

// A cell or a remainder thinner than this is nothing.
constexpr double kEmptyEps = 1e-12;
// Tolerance of the relative comparisons of scalars.
constexpr double kCompareEps = 1e-12;
// The array of cells grows by this many.
constexpr gint64 kBlock = 16;
// Thickness of a fill cell before it is used: the smallest positive normal
// double, so that an unused fill cell is not empty in name only.
constexpr double kFillUnused = std::numeric_limits<double>::min();
// The second argument of a two-argument property that has none.
constexpr double kNoArgument = std::numeric_limits<double>::quiet_NaN();

// A new environment cell for a fresh slot.  NULL when no sediment is
// installed, which bsn_column_new refuses up front.
Bsn_cell *new_slot() { return bsn_cell_new_env(); }

// Makes room for n cells: grows the array in blocks of 16 when n reaches
// the allocated size, so that cell[n] exists afterwards.  FALSE when the
// new cells cannot be made (no environment sediment).
bool ensure_room(Bsn_column *col, gint64 n) {
  if (n < col->size) return true;
  const gint64 new_size = col->size + (n - col->size) / kBlock * kBlock + kBlock;
  if (!utl_check_requirement_text(bsn_sediment_env_is_set(), "bsn_sediment_env_is_set()"))
    return false;
  // The slots grow by whole blocks; the vector's storage grows geometrically
  // underneath, so a column that fills bin by bin costs linear time.
  while (static_cast<gint64>(col->cell.size()) < new_size) col->cell.push_back(new_slot());
  col->size = new_size;
  return true;
}

// The part of a deposit still to place, kept from call to call (one per
// thread) so that a deposit allocates nothing once the scratch has the
// room of the environment's types: deposition is the innermost loop of
// every process.
Bsn_cell &deposit_scratch() {
  thread_local Bsn_cell scratch;
  return scratch;
}

// An empty cell of the environment's types (as bsn_cell_new_env makes one)
// in the caller's kept cell, one per thread and use, so that a removal
// from a column allocates nothing once the cell has the room of the
// environment's types; NULL when no sediment is installed.  A kept cell
// serves one call at a time: no user of one calls back into another.
Bsn_cell *fresh_env_cell(Bsn_cell &kept) {
  const gint64 n = bsn_sediment_env_size();
  if (n < 1) return NULL;
  kept.n = n;
  kept.f.assign(static_cast<size_t>(n), 0.);
  bsn_cell_clear(&kept);
  return &kept;
}

// A cell whose fractions are all zero holds no grains, whatever its
// thickness.
bool has_grains(const Bsn_cell *c) {
  return std::any_of(c->f.begin(), c->f.end(), [](double x) { return x > 0.; });
}

// The top cell; the column must have one.
Bsn_cell *top_of(const Bsn_column *col) { return col->cell[static_cast<size_t>(col->len - 1)]; }

Bsn_cell *at(const Bsn_column *col, gint64 i) { return col->cell[static_cast<size_t>(i)]; }

// Cell i and the cells above it may have changed: the watch's mark drops
// to i.
void changed(const Bsn_column *col, gint64 i) {
  if (i < col->unchanged) col->unchanged = i > 0 ? i : 0;
}

// The last watch token handed out.
std::atomic<guint64> last_watch{0};

// Gives up the used cell in slot i to the caller: the slot gets a new empty
// cell.
Bsn_cell *take_slot(Bsn_column *col, gint64 i) {
  Bsn_cell *c = at(col, i);
  col->cell[static_cast<size_t>(i)] = new_slot();
  return c;
}

// After removals from the top: an emptied column has no thickness left, not
// the rounding of the subtractions.
void settle_empty(Bsn_column *col) {
  if (col->len == 0) col->t = 0.;
}

// A bin that holds no more than an empty cell would never fill up, and a
// deposit would open bins without end.
bool bin_height_is_usable(double dz) { return std::isfinite(dz) && dz > kEmptyEps; }

double water_load(double depth) {
  return depth > 0. ? depth * bsn_rho_sea_water() * bsn_gravity() : 0.;
}

// A range of cells normalised: first index a and count m (m < 1: empty).
struct Range {
  gint64 a;
  gint64 m;
};

Range normalise(const Bsn_column *col, gint64 start, gint64 n) {
  const gint64 a = start < 0 ? 0 : start;
  const gint64 m = (a + n > col->len || n < 1) ? col->len - a : n;
  return {a, m};
}

double *profile(double *out, gint64 m) { return out ? out : g_new0(double, m); }

// The cumulative profile of v from the top: out[k] = base + the values of
// cells a + k up to the top of the column.
template <class F>
double *cumulate_from_top(const Bsn_column *col, Range r, double *out, double base, F v) {
  double s = 0.;
  for (gint64 i = col->len - 1; i >= r.a + r.m - 1; --i) s += v(at(col, i));
  out = profile(out, r.m);
  double running = s + base;
  out[r.m - 1] = running;
  for (gint64 k = r.m - 2; k >= 0; --k) {
    running += v(at(col, r.a + k));
    out[k] = running;
  }
  return out;
}

// The sediment and bulk masses of one cell of a loop over many, with the
// environment sediment's table fetched once for the loop (NULL when there
// is none): a cell of another type count goes to the checked functions,
// which report it.
struct Cell_masses {
  const Bsn_type_table *k = bsn_sediment_env_table();
  double sediment(const Bsn_cell *c) const {
    return k && c->n == k->n ? bsn_cell_sediment_mass_with_table(k, c) : bsn_cell_sediment_mass(c);
  }
  double bulk(const Bsn_cell *c) const {
    return k && c->n == k->n ? bsn_cell_mass_with_table(k, c) : bsn_cell_mass(c);
  }
};

// The second argument each kind of two-argument property reads.
enum class Argument { none, age, load };

Argument argument_of(const Bsn_property *p) {
  if (bsn_property_n_args(p) != 2) return Argument::none;
  if (bsn_property_is_named(p, "consolidation") || bsn_property_is_named(p, "consolidation_rate"))
    return Argument::age;
  // A grain-type index: a column has none to give.
  if (bsn_property_is_named(p, "fraction")) return Argument::none;
  return Argument::load;
}

// The argument of its kind for a cell of the column under the load.
double argument_for(Argument kind, const Bsn_column *col, double load) {
  switch (kind) {
    case Argument::age:
      return col->age;
    case Argument::load:
      return load;
    case Argument::none:
      break;
  }
  return kNoArgument;
}

// The thickness-weighted means from the range's top down: out[k] is the mean
// of the values of cells a + k .. a + m - 1.  v(k) is called once per cell,
// from k = m - 1 down to 0, so that a value may build on the one above it.
// The thickness from cell k to the range's top is carried down the loop:
// a profile allocates nothing beyond a new out.
template <class F>
double *average_from_top(const Bsn_column *col, Range r, double *out, F v) {
  out = profile(out, r.m);
  double below = bsn_cell_size(at(col, r.a + r.m - 1));
  out[r.m - 1] = v(r.m - 1);
  for (gint64 k = r.m - 2; k >= 0; --k) {
    const double above = below;
    below = above + bsn_cell_size(at(col, r.a + k));
    out[k] = (out[k + 1] * above + v(k) * (below - above)) / below;
  }
  return out;
}

// Removes the top thickness t (t > 0); the loop of every removal.
void remove_thickness(Bsn_column *col, double t) {
  double r = t;
  while (col->len > 0) {
    const double s = bsn_cell_size(top_of(col));
    const double f = s < r ? 1. : r / s;
    bsn_column_remove_top_cell(col, f);
    if (s >= r) break;
    r -= s * f;
  }
}

}  // namespace

Bsn_column::~Bsn_column() {
  for (Bsn_cell *c : cell) bsn_cell_destroy(c);
}

// ---- Life cycle and copies ------------------------------------------------------

Bsn_column *bsn_column_new(gint64 n) {
  if (n < 1) return NULL;
  utl_check_requirement_or_return_text(bsn_sediment_env_is_set() && bsn_sediment_env_size() > 0,
                                       "bsn_sediment_env_is_set()", NULL);
  Bsn_column *col = new Bsn_column();
  ensure_room(col, n / kBlock * kBlock);
  return col;
}

Bsn_column *bsn_column_new_filled(double t, int size_class) {
  Bsn_column *col = bsn_column_new(1);
  if (!col) return NULL;
  Bsn_cell *c = bsn_cell_new_classed(NULL, size_class, t);
  bsn_column_add_cell(col, c);
  bsn_cell_destroy(c);
  return col;
}

Bsn_column *bsn_column_resize(Bsn_column *col, gint64 n) {
  utl_check_requirement_or_return_text(col != NULL, "col", col);
  if (n >= col->size) {
    ensure_room(col, n);
  } else {
    // Only the unused cells: clearing a used one would lose its sediment
    // while t and len still count it.
    for (gint64 i = n > col->len ? n : col->len; i < col->size; ++i) bsn_cell_clear(at(col, i));
  }
  return col;
}

Bsn_column *bsn_column_destroy(Bsn_column *col) {
  delete col;
  return NULL;
}

Bsn_column *bsn_column_clear(Bsn_column *col) {
  if (!col) return NULL;
  changed(col, 0);
  for (gint64 i = 0; i < col->len; ++i) bsn_cell_clear(at(col, i));
  col->t = 0.;
  col->len = 0;
  return col;
}

Bsn_column *bsn_column_copy(Bsn_column *dest, const Bsn_column *src) {
  utl_check_requirement_or_return_text(src != NULL, "src", NULL);
  if (dest == src) return dest;
  if (!dest) dest = bsn_column_new(src->size);
  if (!dest) return NULL;
  if (!ensure_room(dest, src->size)) return dest;
  changed(dest, 0);
  dest->z = src->z;
  dest->t = src->t;
  dest->len = src->len;
  dest->dz = src->dz;
  dest->x = src->x;
  dest->y = src->y;
  dest->age = src->age;
  dest->sea_level = src->sea_level;
  for (gint64 i = 0; i < src->size; ++i) bsn_cell_copy(at(dest, i), at(src, i));
  // dest may have held more sediment than src has room for.
  for (gint64 i = src->size; i < dest->size; ++i) bsn_cell_clear(at(dest, i));
  return dest;
}

Bsn_column *bsn_column_dup(const Bsn_column *src) { return bsn_column_copy(NULL, src); }

Bsn_column *bsn_column_copy_data(Bsn_column *dest, const Bsn_column *src) {
  utl_check_requirement_or_return_text(src != NULL, "src", dest);
  utl_check_requirement_or_return_text(dest != NULL, "dest", dest);
  // The cells stay: len and size copied onto another allocation would count
  // cells that do not exist.
  utl_check_requirement_or_return_text(dest->size == src->size, "dest->size == src->size", dest);
  // The cells between the two lengths start or stop being used.
  changed(dest, std::min(dest->len, src->len));
  dest->z = src->z;
  dest->t = src->t;
  dest->len = src->len;
  dest->size = src->size;
  dest->dz = src->dz;
  dest->x = src->x;
  dest->y = src->y;
  dest->age = src->age;
  dest->sea_level = src->sea_level;
  return dest;
}

Bsn_column *bsn_column_copy_public_data(Bsn_column *dest, const Bsn_column *src) {
  utl_check_requirement_or_return_text(src != NULL, "src", dest);
  utl_check_requirement_or_return_text(dest != NULL, "dest", dest);
  dest->z = src->z;
  dest->dz = src->dz;
  dest->x = src->x;
  dest->y = src->y;
  dest->age = src->age;
  dest->sea_level = src->sea_level;
  return dest;
}

gboolean bsn_column_is_same_data(const Bsn_column *a, const Bsn_column *b) {
  if (a == b) return TRUE;
  if (!a || !b) return FALSE;
  return utl_compare_dbl(a->z, b->z, kCompareEps) && utl_compare_dbl(a->t, b->t, kCompareEps) &&
         utl_compare_dbl(a->dz, b->dz, kCompareEps) && utl_compare_dbl(a->x, b->x, kCompareEps) &&
         utl_compare_dbl(a->y, b->y, kCompareEps) && utl_compare_dbl(a->age, b->age, kCompareEps) &&
         utl_compare_dbl(a->sea_level, b->sea_level, kCompareEps) && a->len == b->len;
}

gboolean bsn_column_is_same(const Bsn_column *a, const Bsn_column *b) {
  if (a == b) return TRUE;
  if (!bsn_column_is_same_data(a, b)) return FALSE;
  for (gint64 i = 0; i < a->len; ++i)
    if (!bsn_cell_is_same(at(a, i), at(b, i))) return FALSE;
  return TRUE;
}

// ---- Scalar accessors -------------------------------------------------------------

gint64 bsn_column_len(const Bsn_column *col) { return col ? col->len : 0; }

Bsn_cell *bsn_column_top_cell(const Bsn_column *col) {
  if (!col || col->len == 0) return NULL;
  changed(col, col->len - 1);
  return top_of(col);
}

gboolean bsn_column_is_empty(const Bsn_column *col) { return !col || col->len == 0; }

gboolean bsn_column_is_get_index(const Bsn_column *col, gint64 i) {
  return col && i >= 0 && i < col->len;
}

gboolean bsn_column_is_set_index(const Bsn_column *col, gint64 i) {
  return col && i >= 0 && i <= col->len;
}

double *bsn_column_cell_fraction(const Bsn_column *col, gint i) {
  utl_check_requirement_or_return_text(bsn_column_is_valid_index(col, i),
                                       "bsn_column_is_valid_index(col, i)", NULL);
  return bsn_cell_copy_fraction(NULL, at(col, i));
}

double bsn_column_base_height(const Bsn_column *col) { return col ? col->z : 0.; }
double bsn_column_top_height(const Bsn_column *col) { return col ? col->z + col->t : 0.; }
double bsn_column_thickness(const Bsn_column *col) { return col ? col->t : 0.; }

#define BSN_COLUMN_GETTER(name, field)                            \
  double name(const Bsn_column *col) {                            \
    utl_check_requirement_or_return_text(col != NULL, "col", 0.); \
    return col->field;                                            \
  }
BSN_COLUMN_GETTER(bsn_column_position, x)
BSN_COLUMN_GETTER(bsn_column_x_position, x)
BSN_COLUMN_GETTER(bsn_column_y_position, y)
BSN_COLUMN_GETTER(bsn_column_age, age)
BSN_COLUMN_GETTER(bsn_column_sea_level, sea_level)
BSN_COLUMN_GETTER(bsn_column_cell_height, dz)
BSN_COLUMN_GETTER(bsn_column_z_res, dz)
#undef BSN_COLUMN_GETTER

#define BSN_COLUMN_SETTER(name, field)                             \
  Bsn_column *name(Bsn_column *col, double v) {                    \
    utl_check_requirement_or_return_text(col != NULL, "col", col); \
    col->field = v;                                                \
    return col;                                                    \
  }
BSN_COLUMN_SETTER(bsn_column_set_position, x)
BSN_COLUMN_SETTER(bsn_column_set_x_position, x)
BSN_COLUMN_SETTER(bsn_column_set_y_position, y)
BSN_COLUMN_SETTER(bsn_column_set_age, age)
BSN_COLUMN_SETTER(bsn_column_set_sea_level, sea_level)
BSN_COLUMN_SETTER(bsn_column_set_base_height, z)
BSN_COLUMN_SETTER(bsn_column_set_thickness, t)
#undef BSN_COLUMN_SETTER

Bsn_column *bsn_column_set_z_res(Bsn_column *col, double dz) {
  utl_check_requirement_or_return_text(col != NULL, "col", col);
  // A deposit opens bins until the sediment fits: with no height per bin it
  // would never end.
  utl_check_requirement_or_return_text(bin_height_is_usable(dz), "dz > 1e-12", col);
  col->dz = dz;
  return col;
}

double bsn_column_adjust_base_height(Bsn_column *col, double dz) {
  utl_check_requirement_or_return_text(col != NULL, "col", 0.);
  col->z += dz;
  return col->z;
}

// ---- Changing one cell --------------------------------------------------------------

Bsn_column *bsn_column_resize_cell(Bsn_column *col, gint64 i, double t) {
  utl_check_requirement_or_return_text(col != NULL, "s", col);
  if (i < 0 || i >= col->len) return col;
  changed(col, i);
  Bsn_cell *c = at(col, i);
  const double before = c->t;
  bsn_cell_resize(c, t > 0. ? t : 0.);
  col->t += c->t - before;
  return col;
}

Bsn_column *bsn_column_compact_cell(Bsn_column *col, gint64 i, double t) {
  utl_check_requirement_or_return_text(col != NULL, "s", col);
  if (i < 0 || i >= col->len) return col;
  changed(col, i);
  Bsn_cell *c = at(col, i);
  const double before = c->t;
  bsn_cell_compact(c, t);
  col->t += c->t - before;
  return col;
}

// ---- Watching for changes -----------------------------------------------------------

guint64 bsn_column_watch(Bsn_column *col) {
  if (!col) return 0;
  col->watch = ++last_watch;
  col->unchanged = col->len;
  return col->watch;
}

gint64 bsn_column_unchanged(const Bsn_column *col, guint64 token) {
  if (!col || token == 0 || col->watch != token) return 0;
  return std::min(col->unchanged, col->len);
}

void bsn_column_touch(Bsn_column *col, gint64 i) {
  if (col) changed(col, i);
}

// ---- Deposition ---------------------------------------------------------------------

double bsn_column_add_cell_real(Bsn_column *col, const Bsn_cell *cell, gboolean update_pressure) {
  utl_check_requirement_or_return_text(col != NULL, "col", 0.);
  utl_check_requirement_or_return_text(cell != NULL, "cell", 0.);
  if (bsn_cell_is_empty(cell)) return 0.;
  utl_check_requirement_or_return_text(bin_height_is_usable(col->dz), "dz > 1e-12", 0.);
  // The part still to deposit, a copy in the scratch cell (the same values
  // as a duplicate); the caller's cell is left as it was.
  Bsn_cell *rest = &deposit_scratch();
  *rest = *cell;
  const double total = cell->t;
  double r = total;
  // The top bin fills up first; with the pressures, every cell changes.
  changed(col, update_pressure ? 0 : col->len - 1);

  if (update_pressure) {
    const double load = bsn_cell_load(cell);
    for (gint64 i = 0; i < col->len; ++i) {
      Bsn_cell *c = at(col, i);
      bsn_cell_set_pressure(c, bsn_cell_pressure(c) + load);
    }
  }

  // An empty column fills its first bin.
  if (col->len == 0) {
    if (!ensure_room(col, 1)) return 0.;
    col->len = 1;
  }
  Bsn_cell *bin = top_of(col);
  // Every piece is thicker than 1e-12, so that each mixes into its bin; a
  // thinner remainder is no cell and would open a bin that stays empty.
  while (r > kEmptyEps) {
    const double room = col->dz - bin->t;
    if (room <= kEmptyEps) {
      // A full bin, or one stacked thicker than dz: open the next.
      if (!ensure_room(col, col->len + 1)) break;
      ++col->len;
      bin = top_of(col);
      continue;
    }
    const double piece = room >= r ? r : room;
    bsn_cell_resize(rest, piece);
    bsn_cell_add(bin, rest);
    col->t += piece;
    r -= piece;
    bsn_cell_resize(rest, r);
    if (update_pressure)
      bsn_cell_set_pressure(bin,
                            bsn_cell_load(rest) + water_load(col->sea_level - (col->z + col->t)));
  }
  return total;
}

double bsn_column_add_cell(Bsn_column *col, const Bsn_cell *cell) {
  return bsn_column_add_cell_real(col, cell, FALSE);
}

double bsn_column_add_cell_avg_pressure(Bsn_column *col, const Bsn_cell *cell) {
  return bsn_column_add_cell_real(col, cell, FALSE);
}

double bsn_column_add_vec(Bsn_column *col, const double *t) {
  utl_check_requirement_or_return_text(col != NULL, "c", 0.);
  utl_check_requirement_or_return_text(t != NULL, "t", 0.);
  Bsn_cell *c = bsn_cell_new_env();
  bsn_cell_add_amount(c, t);
  const double added = bsn_column_add_cell(col, c);
  bsn_cell_destroy(c);
  return added;
}

// ---- Removal ------------------------------------------------------------------------

Bsn_column *bsn_column_remove_top_cell(Bsn_column *col, double f) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  utl_check_requirement_text(f <= 1, "f <= 1");
  utl_check_requirement_text(f >= 0, "f >= 0");
  f = f > 1. ? 1. : (f > 0. ? f : 0.);
  if (col->len == 0) return col;
  changed(col, col->len - 1);
  Bsn_cell *top = top_of(col);
  const double s = top->t;
  bsn_cell_resize(top, (1. - f) * s);
  if (top->t < kEmptyEps) {
    // The sliver left is dropped with the cell, so that t keeps counting
    // exactly what the used cells hold.
    bsn_cell_clear(top);
    --col->len;
  }
  col->t -= s - top->t;
  settle_empty(col);
  return col;
}

Bsn_cell *bsn_column_extract_top_cell(Bsn_column *col, Bsn_cell *dest, double f) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  utl_check_requirement_text(f <= 1, "f <= 1");
  utl_check_requirement_text(f >= 0, "f >= 0");
  f = f > 1. ? 1. : (f > 0. ? f : 0.);
  if (col->len == 0) return NULL;
  const Bsn_cell *top = top_of(col);
  dest = bsn_cell_copy(dest, top);
  bsn_cell_resize(dest, f * top->t);
  bsn_column_remove_top_cell(col, f);
  return dest;
}

Bsn_cell *bsn_column_extract_top(Bsn_column *col, double t, Bsn_cell *dest) {
  return bsn_column_extract_top_fill(col, t, NULL, dest);
}

Bsn_cell *bsn_column_extract_top_fill(Bsn_column *col, double t, Bsn_cell *fill, Bsn_cell *dest) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  dest = dest ? bsn_cell_clear(dest) : bsn_cell_new_env();
  if (fill) bsn_cell_resize(fill, kFillUnused);
  if (t <= 0.) return dest;

  thread_local Bsn_cell kept;
  Bsn_cell *scratch = fresh_env_cell(kept);
  double r = t;
  while (col->len > 0) {
    const double s = top_of(col)->t;
    const bool last = s > r;
    bsn_column_extract_top_cell(col, scratch, last ? r / s : 1.);
    bsn_cell_add(dest, scratch);
    if (last) break;
    r -= scratch->t;
  }

  const double deficit = t - dest->t;
  // A fill cell without grains is no fill: nothing to mix in, and the base
  // stays where it is.
  if (fill && !has_grains(fill)) fill = NULL;
  if (fill && std::fabs(deficit) > kEmptyEps && deficit > 0.) {
    // Only an exhausted column digs into its base.
    if (!utl_check_requirement_text(col->t < 1e-12, "col->t < 1e-12")) {
      utl_debug_value_dbl(NULL, col->t);
      utl_debug_value_dbl(NULL, t);
      utl_debug_value_dbl(NULL, bsn_cell_size(dest));
    }
    bsn_cell_resize(fill, deficit);
    col->z -= deficit;
    bsn_cell_add(dest, fill);
  }
  return dest;
}

Bsn_column *bsn_column_remove_top(Bsn_column *col, double t) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  if (t > 0.) remove_thickness(col, t);
  return col;
}

Bsn_column *bsn_column_remove_top_erode(Bsn_column *col, double t) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  const double excess = t - col->t;
  if (t > 0.) remove_thickness(col, t);
  if (excess > 0.) col->z -= excess;
  return col;
}

namespace {

// Takes the top t into a scratch cell, lets `split` move part of it into
// out, and deposits the rest back on top.
template <class F>
Bsn_cell *separate_top(Bsn_column *col, double t, Bsn_cell *fill, Bsn_cell *out, F split) {
  thread_local Bsn_cell kept;
  Bsn_cell *c = fresh_env_cell(kept);
  bsn_column_extract_top_fill(col, t, fill, c);
  out = split(c, out);
  bsn_column_add_cell(col, c);
  return out;
}

}  // namespace

Bsn_cell *bsn_column_separate_top(Bsn_column *col, double t, const double *f, Bsn_cell *out) {
  return separate_top(col, t, NULL, out, [f](Bsn_cell *c, Bsn_cell *o) {
    return bsn_cell_separate_fraction(c, f, o);
  });
}

Bsn_cell *bsn_column_separate_top_amounts(Bsn_column *col, double t, const double *f,
                                          Bsn_cell *out) {
  return separate_top(col, t, NULL, out,
                      [f](Bsn_cell *c, Bsn_cell *o) { return bsn_cell_separate_amount(c, f, o); });
}

Bsn_cell *bsn_column_separate_top_amounts_fill(Bsn_column *col, double t, const double *f,
                                               Bsn_cell *fill, Bsn_cell *out) {
  return separate_top(col, t, fill, out,
                      [f](Bsn_cell *c, Bsn_cell *o) { return bsn_cell_separate_amount(c, f, o); });
}

// ---- Sampling the top -------------------------------------------------------------------

Bsn_cell *bsn_column_top(const Bsn_column *col, double t, Bsn_cell *dest) {
  if (!col) return NULL;
  dest = dest ? bsn_cell_clear(dest) : bsn_cell_new_env();
  if (col->len == 0 || t <= kEmptyEps) return dest;
  double r = t;
  for (gint64 i = col->len - 1; i >= 0; --i) {
    const Bsn_cell *c = at(col, i);
    if (c->t <= r) {
      bsn_cell_add(dest, c);
      r -= c->t;
      if (r <= kEmptyEps) break;
    } else {
      // The upper r of this cell, taken from a copy so that the column's
      // cell keeps its thicknesses to the last bit.
      Bsn_cell *part = bsn_cell_dup(c);
      bsn_cell_resize(part, r);
      bsn_cell_add(dest, part);
      bsn_cell_destroy(part);
      break;
    }
  }
  return dest;
}

double bsn_column_top_property_0(const Bsn_property *property, const Bsn_column *col, double t) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  Bsn_cell *mix = bsn_column_top(col, t, NULL);
  const double v = bsn_property_measure(property, mix, kNoArgument);
  bsn_cell_destroy(mix);
  return v;
}

double bsn_column_top_property(const Bsn_property *property, const Bsn_column *col, double t) {
  if (!property || !col) return 0.;
  Bsn_cell *mix = bsn_column_top(col, t, NULL);
  const Argument kind = argument_of(property);
  const double x = argument_for(kind, col, kind == Argument::load ? bsn_cell_load(mix) : 0.);
  const double v = bsn_property_measure(property, mix, x);
  bsn_cell_destroy(mix);
  return v;
}

double bsn_column_top_rho(const Bsn_column *col, double t) {
  if (!col) return 0.;
  Bsn_cell *mix = bsn_column_top(col, t, NULL);
  const double rho = bsn_cell_density(mix);
  bsn_cell_destroy(mix);
  return rho;
}

double bsn_column_top_age(const Bsn_column *col, double t) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  Bsn_cell *mix = bsn_column_top(col, t, NULL);
  const double age = bsn_cell_age(mix);
  bsn_cell_destroy(mix);
  return age;
}

// ---- Searching bins by height ---------------------------------------------------------

gint64 bsn_column_index_thickness(const Bsn_column *col, double h) {
  if (!col) return -1;
  const double total = col->t;
  if (h <= total / 2.) {
    const double target = h > 0. ? h : 0.;
    if (target <= 0.) return -1;
    double sum = 0.;
    for (gint64 k = 0; k < col->len; ++k) {
      sum += at(col, k)->t;
      if (sum >= target) return k;
    }
    return col->len - 1;
  }
  if (col->len == 0) return 0;
  const double depth = total - h > 0. ? total - h : 0.;
  double sum = 0.;
  for (gint64 k = col->len - 1; k > 0; --k) {
    sum += at(col, k)->t;
    if (sum > depth) return k;
  }
  return 0;
}

gint64 bsn_column_index_at(const Bsn_column *col, double z) {
  if (!col) return -1;
  return bsn_column_index_thickness(col, z - col->z);
}

gint64 bsn_column_top_nbins(const Bsn_column *col, double z) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0);
  if (col->len == 0) return 0;
  const gint64 k = bsn_column_index_at(col, z);
  return col->len - (k > 0 ? k : 0);
}

// ---- Cell access --------------------------------------------------------------------

Bsn_cell *bsn_column_nth_cell(const Bsn_column *col, gint64 i) {
  if (!col || i < 0 || i > col->len) return NULL;
  changed(col, i);
  return at(col, i);
}

gint64 bsn_column_top_index(const Bsn_column *col) { return col ? col->len - 1 : -1; }

gint bsn_get_column_size(const Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "col", 0);
  return static_cast<gint>(col->len);
}

gboolean bsn_column_is_valid_index(const Bsn_column *col, gint64 i) {
  return col && i >= 0 && i < col->size;
}

// ---- Water, loads and pressures -------------------------------------------------------

double bsn_column_water_depth(const Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  return col->sea_level - (col->z + col->t);
}

double bsn_column_water_pressure(const Bsn_column *col) {
  if (!col) return 0.;
  return water_load(bsn_column_water_depth(col));
}

double *bsn_column_total_load(const Bsn_column *col, gint64 start, gint64 n, double *load,
                              double overlying) {
  utl_check_requirement_or_return_text(col != NULL, "s", NULL);
  const Range r = normalise(col, start, n);
  if (r.m < 1) return load;
  // bsn_cell_sediment_load of every cell, the table and gravity fetched once.
  const Cell_masses masses;
  const double g = bsn_gravity();
  return cumulate_from_top(col, r, load, overlying,
                           [&masses, g](const Bsn_cell *c) { return masses.sediment(c) * g; });
}

double *bsn_column_load(const Bsn_column *col, gint64 start, gint64 n, double *load) {
  return bsn_column_total_load(col, start, n, load, 0.);
}

double *bsn_column_load_with_water(const Bsn_column *col, gint64 start, gint64 n, double *load) {
  return bsn_column_total_load(col, start, n, load, bsn_column_water_pressure(col));
}

double bsn_column_load_at(const Bsn_column *col, gint64 i) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  if (!utl_check_requirement_text(i >= 0, "n >= 0")) i = 0;
  // bsn_cell_load of every cell, the table and gravity fetched once.
  const Cell_masses masses;
  const double g = bsn_gravity();
  double load = 0.;
  for (gint64 k = col->len - 1; k >= i; --k) load += masses.bulk(at(col, k)) * g;
  return load;
}

double *bsn_column_pressure(const Bsn_column *col, gint start, gint n, double *p) {
  utl_check_requirement_or_return_text(col != NULL, "s", NULL);
  const Range r = normalise(col, start, n);
  if (r.m < 1) return p;
  p = profile(p, r.m);
  for (gint64 k = 0; k < r.m; ++k) p[k] = bsn_cell_pressure(at(col, r.a + k));
  return p;
}

double bsn_column_mass(const Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  const Cell_masses masses;
  double m = 0.;
  for (gint64 i = 0; i < col->len; ++i) m += masses.bulk(at(col, i));
  return m;
}

double bsn_column_sediment_mass(const Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  const Cell_masses masses;
  double m = 0.;
  for (gint64 i = 0; i < col->len; ++i) m += masses.sediment(at(col, i));
  return m;
}

// ---- Property profiles ------------------------------------------------------------------

double *bsn_column_at_property(const Bsn_property *property, const Bsn_column *col, gint start,
                               gint n, double *out) {
  utl_check_requirement_or_return_text(col != NULL, "c", NULL);
  const Range r = normalise(col, start, n);
  if (r.m < 1) return out;
  out = profile(out, r.m);
  for (gint64 k = 0; k < r.m; ++k)
    out[k] = bsn_property_measure(property, at(col, r.a + k), kNoArgument);
  return out;
}

double *bsn_column_total_property(const Bsn_property *property, const Bsn_column *col, gint64 start,
                                  gint64 n, double *out) {
  utl_check_requirement_or_return_text(col != NULL, "c", NULL);
  const Range r = normalise(col, start, n);
  if (r.m < 1) return out;
  return cumulate_from_top(col, r, out, 0., [property](const Bsn_cell *c) {
    return bsn_property_measure(property, c, kNoArgument);
  });
}

double *bsn_column_avg_property(const Bsn_property *property, const Bsn_column *col, gint64 start,
                                gint64 n, double *out) {
  utl_check_requirement_or_return_text(col != NULL, "c", NULL);
  const Range r = normalise(col, start, n);
  if (r.m < 1) return out;
  return average_from_top(col, r, out, [&](gint64 k) {
    return bsn_property_measure(property, at(col, r.a + k), kNoArgument);
  });
}

double *bsn_column_avg_property_with_load(const Bsn_property *property, const Bsn_column *col,
                                          gint64 start, gint64 n, double *out) {
  utl_check_requirement_or_return_text(col != NULL, "c", NULL);
  const Range r = normalise(col, start, n);
  if (r.m < 1) return out;
  const Argument kind = argument_of(property);
  // The sediment load at the base of each cell (bsn_column_load's sums, in
  // its order), accumulated as the average passes down the cells.
  const Cell_masses masses;
  const double g = bsn_gravity();
  double load = 0.;
  for (gint64 i = col->len - 1; i >= r.a + r.m - 1; --i) load += masses.sediment(at(col, i)) * g;
  return average_from_top(col, r, out, [&](gint64 k) {
    if (k < r.m - 1) load += masses.sediment(at(col, r.a + k)) * g;
    return bsn_property_measure(property, at(col, r.a + k), argument_for(kind, col, load));
  });
}

double bsn_column_property_0(const Bsn_property *property, const Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "c", 0.);
  double sum = 0.;
  for (gint64 i = 0; i < col->len; ++i) {
    const Bsn_cell *c = at(col, i);
    sum += bsn_property_measure(property, c, kNoArgument) * c->t;
  }
  return sum / col->t;
}

double bsn_column_property(const Bsn_property *property, const Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "s", 0.);
  const Argument kind = argument_of(property);
  double *load = kind == Argument::load ? bsn_column_load(col, 0, 0, NULL) : NULL;
  double sum = 0.;
  for (gint64 i = 0; i < col->len; ++i) {
    const Bsn_cell *c = at(col, i);
    const double x = argument_for(kind, col, load ? load[i] : 0.);
    sum += bsn_property_measure(property, c, x) * c->t;
  }
  g_free(load);
  return sum / col->t;
}

// ---- Comparisons --------------------------------------------------------------------------

gboolean bsn_column_size_is(const Bsn_column *col, double t) {
  utl_check_requirement_or_return_text(col != NULL, "col", FALSE);
  return utl_compare_dbl(col->t, t, kCompareEps);
}

gboolean bsn_column_mass_is(const Bsn_column *col, double m) {
  return utl_compare_dbl(bsn_column_mass(col), m, kCompareEps);
}

gboolean bsn_column_sediment_mass_is(const Bsn_column *col, double m) {
  return utl_compare_dbl(bsn_column_sediment_mass(col), m, kCompareEps);
}

gboolean bsn_column_base_height_is(const Bsn_column *col, double z) {
  return utl_compare_dbl(bsn_column_base_height(col), z, kCompareEps);
}

gboolean bsn_column_top_height_is(const Bsn_column *col, double z) {
  return utl_compare_dbl(bsn_column_top_height(col), z, kCompareEps);
}

gboolean bsn_column_is_below(const Bsn_column *col, double z) {
  return bsn_column_top_height(col) < z;
}

gboolean bsn_column_is_above(const Bsn_column *col, double z) {
  return bsn_column_top_height(col) > z;
}

// ---- Depth and age --------------------------------------------------------------------

double bsn_column_thickness_index(const Bsn_column *col, gint64 i) {
  if (!col || i < 0) return 0.;
  const gint64 top = i < col->len ? i : col->len - 1;
  double h = 0.;
  for (gint64 k = 0; k <= top; ++k) h += at(col, k)->t;
  return h;
}

gint64 bsn_column_index_depth(const Bsn_column *col, double d) {
  if (!col) return -1;
  if (d >= col->t / 2.) return bsn_column_index_thickness(col, col->t - d);
  if (col->len == 0) return 0;
  const double depth = d > 0. ? d : 0.;
  double sum = 0.;
  for (gint64 k = col->len - 1; k > 0; --k) {
    sum += at(col, k)->t;
    if (sum > depth) return k;
  }
  return 0;
}

double bsn_column_depth_age(const Bsn_column *col, double age) {
  utl_check_requirement_or_return_text(col != NULL, "col", 0.);
  double d = 0.;
  for (gint64 k = col->len - 1; k >= 0 && at(col, k)->age > age; --k) d += at(col, k)->t;
  return d;
}

// ---- Rearranging whole columns -----------------------------------------------------------

Bsn_column *bsn_column_height_copy(const Bsn_column *src, Bsn_column *dest, double z) {
  if (!src) return NULL;
  // Cells stacked on a dest that holds sediment would stand on the wrong base.
  utl_check_requirement_or_return_text(bsn_column_is_empty(dest), "bsn_column_is_empty(dest)",
                                       NULL);
  const gint64 k = bsn_column_index_at(src, z);
  if (!dest) dest = bsn_column_new(1);
  if (!dest) return NULL;
  dest->dz = src->dz;
  dest->x = src->x;
  dest->y = src->y;
  dest->age = src->age;
  dest->sea_level = src->sea_level;
  dest->z = z;
  if (src->len - k < 1) return dest;
  if (k >= 0) {
    const double part = bsn_column_thickness_index(src, k) - (z - src->z);
    if (part > 0.) {
      bsn_column_stack_cell(dest, at(src, k));
      bsn_column_resize_cell(dest, dest->len - 1, part);
    }
  }
  for (gint64 i = k + 1; i < src->len; ++i) bsn_column_stack_cell(dest, at(src, i));
  return dest;
}

Bsn_column *bsn_column_chomp(Bsn_column *col, double z) {
  if (!col || !(z > col->z)) return col;
  Bsn_column *above = bsn_column_height_copy(col, NULL, z);
  bsn_column_copy(col, above);
  bsn_column_destroy(above);
  return col;
}

Bsn_column *bsn_column_chop(Bsn_column *col, double z) {
  if (!col) return NULL;
  const double top = col->z + col->t;
  if (top > z) remove_thickness(col, top - z);
  if (z < col->z) col->z = z;
  return col;
}

Bsn_column *bsn_column_strip(Bsn_column *col, double bottom, double top) {
  return bsn_column_chop(bsn_column_chomp(col, bottom), top);
}

Bsn_column *bsn_column_add(Bsn_column *dest, const Bsn_column *src) {
  if (!src) return NULL;
  if (!dest) dest = bsn_column_new(src->size);
  if (!dest) return NULL;
  for (gint64 i = 0; i < src->len; ++i) bsn_column_add_cell(dest, at(src, i));
  return dest;
}

Bsn_column *bsn_column_append(Bsn_column *dest, const Bsn_column *src) {
  utl_check_requirement_or_return_text(src != NULL, "src", NULL);
  if (!dest) dest = bsn_column_new(src->size);
  if (!dest) return NULL;
  for (gint64 i = 0; i < src->len; ++i) bsn_column_stack_cell(dest, at(src, i));
  return dest;
}

Bsn_column *bsn_column_remove(Bsn_column *col, const Bsn_column *sub) {
  if (!col || !sub) return NULL;
  const double top = col->z + col->t;
  if (top > sub->z) {
    remove_thickness(col, top - sub->z);
    if (col->len == 0) col->z = sub->z;
  }
  return col;
}

Bsn_column *bsn_column_rebin(Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  Bsn_column *old = bsn_column_dup(col);
  bsn_column_clear(col);
  for (gint64 i = 0; i < old->len; ++i) bsn_column_add_cell(col, at(old, i));
  bsn_column_destroy(old);
  return col;
}

Bsn_cell *bsn_cell_add_column(Bsn_cell *cell, const Bsn_column *col) {
  if (!col) return NULL;
  if (!cell) cell = bsn_cell_new_env();
  for (gint64 i = 0; i < col->len; ++i) bsn_cell_add(cell, at(col, i));
  return cell;
}

// ---- Moving cells by pointer ---------------------------------------------------------------

Bsn_cell **bsn_column_extract_top_n_cells(Bsn_column *col, gint n) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  utl_check_requirement_or_return_text(n >= 0, "n_cells >= 0", NULL);
  utl_check_requirement_or_return_text(col->len >= 0, "col->len >= 0", NULL);
  const gint64 m = n < col->len ? n : col->len;
  if (m < 1) return NULL;
  Bsn_cell **cells = g_new0(Bsn_cell *, m + 1);
  const gint64 first = col->len - m;
  changed(col, first);
  double removed = 0.;
  for (gint64 k = 0; k < m; ++k) {
    cells[k] = take_slot(col, first + k);
    removed += cells[k]->t;
  }
  col->t -= removed;
  col->len = first;
  settle_empty(col);
  return cells;
}

Bsn_cell **bsn_column_extract_cells_above(Bsn_column *col, double z) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  // Nothing lies at or above the top: the search would give the top bin and
  // its split would make sediment out of nothing.
  if (col->len == 0 || z >= col->z + col->t) return NULL;
  const gint64 m = bsn_column_top_nbins(col, z);
  if (m < 1) return NULL;
  Bsn_cell **cells = bsn_column_extract_top_n_cells(col, static_cast<gint>(m));
  if (!utl_check_requirement_text(cells && cells[0], "cell_arr && cell_arr[0]")) return cells;

  const double below = z - (col->z + col->t);
  const double s = cells[0]->t;
  if (below > kEmptyEps) {
    bsn_cell_resize(cells[0], below);
    bsn_column_add_cell(col, cells[0]);
    if (s - below > kEmptyEps) {
      bsn_cell_resize(cells[0], s - below);
    } else {
      bsn_cell_destroy(cells[0]);
      Bsn_cell **c = cells;
      for (; c[1]; ++c) c[0] = c[1];
      c[0] = NULL;
      if (!cells[0]) {
        g_free(cells);
        return NULL;
      }
    }
  }
  return cells;
}

Bsn_cell *bsn_column_extract_top_cell_loc(Bsn_column *col) {
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  if (col->len == 0) return NULL;
  changed(col, col->len - 1);
  Bsn_cell *c = take_slot(col, col->len - 1);
  --col->len;
  col->t -= c->t;
  settle_empty(col);
  return c;
}

namespace {

// The debugging line naming the place of an odd cell in an array being
// stacked; the index is shown as a pointer value.
void report_index(ptrdiff_t index, int line) {
  utl_debug_print_ptr(NULL, "(void*)(c - src)", reinterpret_cast<const void *>(index), __FILE__,
                      line);
}

// Puts the cell on top as one new cell: the cell itself when `take` is it,
// a copy when `take` is NULL.
double stack(Bsn_column *col, const Bsn_cell *cell, Bsn_cell *take, gboolean update_pressure) {
  utl_check_requirement_or_return_text(col != NULL, "col", 0.);
  utl_check_requirement_or_return_text(cell != NULL, "cell", 0.);
  if (!ensure_room(col, col->len + 1)) return 0.;
  Bsn_cell *&slot = col->cell[static_cast<size_t>(col->len)];
  utl_check_requirement_or_return_text(bsn_cell_n_types(slot) == bsn_cell_n_types(cell),
                                       "bsn_cell_is_compatible(dest, src)", 0.);
  changed(col, update_pressure ? 0 : col->len);
  if (take) {
    bsn_cell_destroy(slot);
    slot = take;
  } else {
    bsn_cell_copy(slot, cell);
  }
  ++col->len;
  col->t += cell->t;
  if (update_pressure) {
    const double load = bsn_cell_load(cell);
    for (gint64 i = 0; i < col->len; ++i) {
      Bsn_cell *c = at(col, i);
      bsn_cell_set_pressure(c, bsn_cell_pressure(c) + load);
    }
  }
  return cell->t;
}

}  // namespace

double bsn_column_stack_cell_real(Bsn_column *col, const Bsn_cell *cell, gboolean update_pressure) {
  return stack(col, cell, NULL, update_pressure);
}

double bsn_column_stack_cell(Bsn_column *col, const Bsn_cell *cell) {
  return bsn_column_stack_cell_real(col, cell, FALSE);
}

double bsn_column_stack_cell_loc_real(Bsn_column *col, Bsn_cell *cell, gboolean update_pressure) {
  const gint64 len = bsn_column_len(col);
  const double t = stack(col, cell, cell, update_pressure);
  if (col && col->len > len)
    utl_check_requirement_text(bsn_cell_is_valid(col->cell[col->len - 1]),
                               "bsn_cell_is_valid(col->cell[col->len - 1])");
  return t;
}

double bsn_column_stack_cell_loc(Bsn_column *col, Bsn_cell *cell) {
  return bsn_column_stack_cell_loc_real(col, cell, FALSE);
}

Bsn_column *bsn_column_stack_cells(Bsn_column *col, Bsn_cell **cells) {
  utl_check_requirement_or_return_text(cells != NULL, "src", NULL);
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  Bsn_cell **const src = cells;
  for (Bsn_cell **c = src; *c; ++c) {
    bsn_column_stack_cell(col, *c);
    if (bsn_cell_is_clear(*c)) {
      report_index(c - src, __LINE__);
      char *text = NULL;
      size_t len = 0;
      if (FILE *fp = open_memstream(&text, &len)) {
        bsn_cell_array_fprint(fp, src);
        fclose(fp);
        g_log(NULL, G_LOG_LEVEL_DEBUG, "%s", g_strchomp(text));
        free(text);
      }
    }
  }
  return col;
}

Bsn_column *bsn_column_stack_cells_loc(Bsn_column *col, Bsn_cell **cells) {
  utl_check_requirement_or_return_text(cells != NULL, "src", NULL);
  utl_check_requirement_or_return_text(col != NULL, "col", NULL);
  Bsn_cell **const src = cells;
  for (Bsn_cell **c = src; *c; ++c) {
    if (!bsn_cell_is_valid(*c) || bsn_cell_is_empty(*c) || bsn_cell_is_clear(*c))
      report_index(c - src, __LINE__);
    bsn_column_stack_cell_loc(col, *c);
  }
  return col;
}
