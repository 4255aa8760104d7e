/*
 * A cell stores sediment as fractions plus a thickness, so the amount of type i is f[i] * t, and
 * the operations here rebuild fractions and thickness from such amounts. Splits by type turn the
 * request into a share of each type and end in bsn_cell_separate_fraction, while splits by
 * thickness only rescale the two parts. The move functions split src into temporary cells, mix
 * those into dest with bsn_cell_add and free them. The uncompacted thickness t_0 follows t through
 * each split, so both parts keep the compaction of the whole. Mass and size class also depend on
 * the environment sediment, whose type count must match the cell's.
 */
#include "bsn_cell.h"

#include <algorithm>
#include <cmath>

#include "bsn_cell_props.h"
#include "bsn_sediment_props.h"
#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_num.h"

namespace {

// A cell thinner than this is empty; a fraction at or below it is absent.
constexpr double kEmptyEps = 1e-12;

// Tolerances of cell validity and equality.
constexpr double kValidSumEps = 1e-6;
constexpr double kSameEps = 1e-6;

// Tolerance of the relative comparisons of size, age and mass.
constexpr double kCompareEps = 1e-12;

// The total of an amounts array.  A NaN amount makes the total NaN, so that
// the callers, which act only on a positive total, leave the cell alone
// instead of filling it with NaN fractions.
double total(const double *x, gint64 n) {
  double s = 0.;
  for (gint64 i = 0; i < n; ++i) s += x[i];
  return s;
}

// x brought into [0, hi]; NaN counts as 0.
double clamp_to(double x, double hi) {
  // The test is negated because NaN fails every comparison; x <= 0. would let it through.
  if (!(x > 0.)) return 0.;
  return x > hi ? hi : x;
}

// The cell becomes exactly the given amounts, keeping its compaction ratio;
// a total that is not positive clears it.
Bsn_cell *set_from_amounts(Bsn_cell *c, const double *amounts) {
  const double s = total(amounts, c->n);
  // Clearing wipes age, pressure and facies as well as the amounts.
  if (!(s > 0.)) return bsn_cell_clear(c);
  for (gint64 i = 0; i < c->n; ++i) c->f[i] = amounts[i] / s;
  // The old ratio is read here, so t must be overwritten afterwards. A cell with t = 2 and t_0 = 4
  // that is set to 1 m in total gets t_0 = 1 * (4 / 2) = 2. A cell without thickness has no ratio,
  // and its new sediment counts as uncompacted.
  c->t_0 = c->t > 0. ? s * (c->t_0 / c->t) : s;
  c->t = s;
  return c;
}

bool compatible(const Bsn_cell *a, const Bsn_cell *b) { return a->n == b->n; }

// Room for n values per type in a vector kept from call to call (one per
// thread and use), so that splitting a cell allocates nothing once the
// vector has grown to the cell's types: the shelf models split cells in
// their innermost loops.
double *per_type(std::vector<double> &kept, gint64 n) {
  // The vector never shrinks and keeps the values of earlier calls, so a caller must write all n
  // entries before it reads any. A later call that grows the same vector invalidates the pointer.
  if (kept.size() < static_cast<size_t>(n)) kept.resize(static_cast<size_t>(n));
  return kept.data();
}

}  // namespace

// ---- Construction -------------------------------------------------------------

Bsn_cell *bsn_cell_new(gint64 n) {
  if (n < 1) return NULL;
  Bsn_cell *c = new Bsn_cell();
  c->n = n;
  c->f.assign(static_cast<size_t>(n), 0.);
  return c;
}

Bsn_cell *bsn_cell_new_env(void) {
  const gint64 n = bsn_sediment_env_size();
  return n > 0 ? bsn_cell_new(n) : NULL;
}

Bsn_cell *bsn_cell_new_sized(gint64 n, const double *f, double t) {
  utl_check_requirement_or_return(n >= 1, NULL);
  Bsn_cell *c = bsn_cell_new(n);
  // The fractions go in before the resize, because a t that is not positive clears them again. The
  // new cell has no thickness yet, so the resize makes t_0 equal to t.
  if (f) bsn_cell_set_fraction(c, f);
  return bsn_cell_resize(c, t);
}

Bsn_cell *bsn_cell_new_typed(const Bsn_sediment *s, const Bsn_type *type, double t) {
  const gint64 n = bsn_sediment_n_types(s);
  Bsn_cell *c = bsn_cell_new(n);
  if (!c) return NULL;
  for (gint64 i = 0; i < n; ++i) {
    const Bsn_type *here = bsn_sediment_type(s, i);
    c->f[i] = here && type && bsn_type_is_same(here, type) ? 1. : 0.;
  }
  return bsn_cell_resize(c, t);
}

Bsn_cell *bsn_cell_new_classed(const Bsn_sediment *s, int size_class, double t) {
  const gint64 n = bsn_sediment_n_types(s);
  Bsn_cell *c = bsn_cell_new(n);
  if (!c) return NULL;
  for (gint64 i = 0; i < n; ++i) {
    const Bsn_type *here = bsn_sediment_type(s, i);
    c->f[i] = here && (bsn_type_size_class(here) & size_class) ? 1. : 0.;
  }
  // The marks become shares: 1, 0, 1, 0 turns into 0.5, 0, 0.5, 0, as the fractions of a valid
  // cell must sum to 1.
  utl_dbl_array_normalize(c->f.data(), n);
  return bsn_cell_resize(c, t);
}

Bsn_cell *bsn_cell_new_bedload(const Bsn_sediment *s, double t) {
  Bsn_cell *c = bsn_cell_new(bsn_sediment_n_types(s));
  if (!c) return NULL;
  // Type 0 exists here, since bsn_cell_new gives NULL for a count below 1.
  c->f[0] = 1.;
  return bsn_cell_resize(c, t);
}

Bsn_cell *bsn_cell_dup(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, NULL);
  // Copying the struct copies its vector too, so the two cells share no storage.
  return new Bsn_cell(*c);
}

Bsn_cell *bsn_cell_destroy(Bsn_cell *c) {
  delete c;
  return NULL;
}

// ---- Copying and setting ------------------------------------------------------

Bsn_cell *bsn_cell_copy(Bsn_cell *dest, const Bsn_cell *src) {
  utl_check_requirement_or_return(src, dest);
  if (dest == src) return dest;
  if (!dest) return bsn_cell_dup(src);
  // A refused copy still returns dest, which is why the separate functions test the compatibility
  // of the result again before they change their input.
  utl_check_requirement_or_return_text(compatible(dest, src), "bsn_cell_is_compatible(dest, src)",
                                       dest);
  *dest = *src;
  return dest;
}

Bsn_cell *bsn_cell_clear(Bsn_cell *c) {
  utl_check_requirement_or_return(c, NULL);
  std::fill(c->f.begin(), c->f.end(), 0.);
  c->t_0 = c->t = c->age = c->pressure = 0.;
  c->facies = 0;
  return c;
}

void bsn_cell_clear_vector(Bsn_cell **cells, gint64 start, gint64 end) {
  utl_check_requirement_or_return(cells, );
  for (gint64 i = start; i <= end; ++i) {
    Bsn_cell *c = cells[i];
    if (utl_check_requirement(c)) bsn_cell_clear(c);
  }
}

Bsn_cell *bsn_cell_resize(Bsn_cell *c, double t) {
  utl_check_requirement_or_return(c, NULL);
  if (!(t > 0.)) return bsn_cell_clear(c);
  // The ratio needs the old t, so t is assigned last. With t = 2 and t_0 = 3, a resize to 4 gives
  // t_0 = 6.
  c->t_0 = c->t > 0. ? c->t_0 / c->t * t : t;
  c->t = t;
  return c;
}

Bsn_cell *bsn_cell_compact(Bsn_cell *c, double new_t) {
  utl_check_requirement_or_return(c, NULL);
  utl_check_requirement(new_t >= 0);
  // Unlike a clear, a thickness of 0 leaves the fractions and t_0 in place. The ratio is lost all
  // the same: a later bsn_cell_resize finds no thickness and sets t_0 to the new one.
  c->t = new_t > 0. ? new_t : 0.;
  return c;
}

Bsn_cell *bsn_cell_set_fraction(Bsn_cell *c, const double *f) {
  utl_check_requirement_or_return(c, NULL);
  utl_check_requirement_or_return(f, c);
  // f must hold n values. They are neither checked nor normalised, and the thickness stays as it
  // is.
  std::copy(f, f + c->n, c->f.begin());
  return c;
}

Bsn_cell *bsn_cell_set_equal_fraction(Bsn_cell *c) {
  utl_check_requirement_or_return(c, NULL);
  if (c->n < 1) return c;
  std::fill(c->f.begin(), c->f.end(), 1. / static_cast<double>(c->n));
  return c;
}

Bsn_cell *bsn_cell_set_age(Bsn_cell *c, double age) {
  utl_check_requirement_or_return(c, NULL);
  c->age = age;
  return c;
}

Bsn_cell *bsn_cell_set_thickness(Bsn_cell *c, double t) {
  utl_check_requirement_or_return(c, NULL);
  // As t_0 stays, this changes the compaction ratio that bsn_cell_mass and later resizes use;
  // bsn_cell_resize is the call that keeps it.
  c->t = t;
  return c;
}

Bsn_cell *bsn_cell_set_pressure(Bsn_cell *c, double p) {
  utl_check_requirement_or_return(c, NULL);
  c->pressure = p;
  return c;
}

Bsn_cell *bsn_cell_set_facies(Bsn_cell *c, guint8 flags) {
  utl_check_requirement_or_return(c, NULL);
  c->facies = flags;
  return c;
}

Bsn_cell *bsn_cell_add_facies(Bsn_cell *c, guint8 flags) {
  utl_check_requirement_or_return(c, NULL);
  c->facies |= flags;
  return c;
}

Bsn_cell *bsn_cell_set_amount(Bsn_cell *c, const double *amounts) {
  if (!c || !amounts) return c;
  return set_from_amounts(c, amounts);
}

Bsn_cell *bsn_cell_add_amount(Bsn_cell *c, const double *amounts) {
  if (!c || !amounts) return c;
  const double sum = total(amounts, c->n);
  if (!(sum > 0.)) return c;
  // Both terms need the thickness before the addition, so t grows only after the loop. A cell of 3
  // m with fractions 1, 0 that receives amounts 0, 1 ends with 3/4 and 1/4.
  for (gint64 i = 0; i < c->n; ++i) c->f[i] = (c->f[i] * c->t + amounts[i]) / (c->t + sum);
  // The new sediment arrives uncompacted: adding 1 m to a cell with t = 2 and t_0 = 4 gives t = 3
  // and t_0 = 5.
  c->t_0 += sum;
  c->t += sum;
  return c;
}

Bsn_cell *bsn_cell_add_equal_amounts(Bsn_cell *c, double t) {
  if (!c || t <= 0.) return c;
  // The copy carries c's age and pressure, so the mix leaves them alone.
  Bsn_cell *equal = bsn_cell_resize(bsn_cell_set_equal_fraction(bsn_cell_dup(c)), t);
  // The copy also has c's compaction ratio, so t_0 grows by more than t when c is compacted,
  // unlike in bsn_cell_add_amount. Adding 1 m to a cell with t = 2 and t_0 = 4 adds 2 to t_0.
  bsn_cell_add(c, equal);
  bsn_cell_destroy(equal);
  return c;
}

// ---- Queries ------------------------------------------------------------------

gint64 bsn_cell_n_types(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0);
  return c->n;
}

double bsn_cell_size(const Bsn_cell *c) { return c ? c->t : 0.; }

gboolean bsn_cell_is_size(const Bsn_cell *c, double t) {
  return utl_compare_dbl(bsn_cell_size(c), t, kCompareEps);
}

double bsn_cell_age(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  return c->age;
}

gboolean bsn_cell_is_age(const Bsn_cell *c, double age) {
  return utl_compare_dbl(bsn_cell_age(c), age, kCompareEps);
}

double bsn_cell_mass(const Bsn_cell *c) {
  utl_check_requirement_or_return(c, 0.);
  if (bsn_cell_is_empty(c)) return 0.;
  utl_check_requirement_or_return_text(c->n == bsn_sediment_env_n_types(),
                                       "bsn_cell_n_types(c) == bsn_sediment_env_n_types()", 0.);
  // With a table the sum is worked out directly from its arrays. Without one, the averaging
  // function calls bsn_type_density_compacted for the types and hands it the ratio through the
  // data pointer.
  if (const Bsn_type_table *k = bsn_sediment_env_table()) return bsn_cell_mass_with_table(k, c);
  double ratio = c->t / c->t_0;
  return c->t *
         bsn_sediment_property_avg_with_data(NULL, c->f.data(), bsn_type_density_compacted, &ratio);
}

// The sum of bsn_type_density_compacted over the types present, each term
// worked out as that function does from the table's void ratio.
double bsn_cell_mass_with_table(const Bsn_type_table *k, const Bsn_cell *c) {
  if (bsn_cell_is_empty(c)) return 0.;
  // The ratio is 1 for uncompacted sediment and smaller after compaction; t_0 must be above 0
  // here.
  const double ratio = c->t / c->t_0;
  double sum = 0.;
  for (gint64 i = 0; i < k->n; ++i) {
    const double f = c->f[static_cast<size_t>(i)];
    if (!(f > BSN_SEDIMENT_ABSENT)) continue;
    // Compaction squeezes the pores and leaves the grain volume alone, so 1 + e shrinks with the
    // thickness. For example, a void ratio of 1 at a ratio of 0.75 gives e_c = 0.75 * 2 - 1 = 0.5;
    // with grains of 2650 and water of 1000 the density is (2650 + 500) / 1.5 = 2100, against 1825
    // uncompacted.
    const double e_c = ratio * (1. + k->void_ratio[static_cast<size_t>(i)]) - 1.;
    sum += f * ((k->rho_grain[static_cast<size_t>(i)] + k->rho_w * e_c) / (1. + e_c));
  }
  return c->t * sum;
}

gboolean bsn_cell_is_mass(const Bsn_cell *c, double m) {
  return utl_compare_dbl(bsn_cell_mass(c), m, kCompareEps);
}

int bsn_cell_size_class(const Bsn_cell *c) {
  if (!c) return 0;
  utl_check_requirement_or_return_text(c->n == bsn_sediment_env_n_types(),
                                       "bsn_cell_n_types(c) == bsn_sediment_env_n_types()", 0);
  return bsn_size_class(bsn_cell_grain_size_in_phi(c));
}

int bsn_cell_is_size_class(const Bsn_cell *c, int size_class) {
  if (!c) return 0;
  // The result is the shared bits, not 0 or 1, so compare it with 0 only.
  return size_class & bsn_cell_size_class(c);
}

double bsn_cell_fraction(const Bsn_cell *c, gint64 i) {
  utl_check_requirement_or_return(c, 0.);
  utl_check_requirement_or_return_text(i >= 0, "n >= 0", 0.);
  utl_check_requirement_or_return_text(i < c->n, "n < bsn_cell_n_types(c)", 0.);
  return c->f[i];
}

double bsn_cell_nth_fraction(const Bsn_cell *c, gint64 i) { return bsn_cell_fraction(c, i); }

double bsn_cell_nth_amount(const Bsn_cell *c, gint64 i) {
  utl_check_requirement_or_return(c, 0.);
  return bsn_cell_fraction(c, i) * c->t;
}

// Writes through this pointer change the cell at once, with no normalising, and the pointer must
// not outlive the cell.
double *bsn_cell_fraction_ptr(Bsn_cell *c) { return c ? c->f.data() : NULL; }

double *bsn_cell_copy_fraction(double *dest, const Bsn_cell *c) {
  utl_check_requirement_or_return(c, dest);
  if (!dest) dest = g_new(double, c->n);
  std::copy(c->f.begin(), c->f.end(), dest);
  return dest;
}

gboolean bsn_cell_is_empty(const Bsn_cell *c) {
  // A missing cell holds no sediment.
  utl_check_requirement_or_return(c, TRUE);
  // A negative t counts as empty but a NaN does not, so bsn_cell_add carries a NaN thickness on to
  // its validity check instead of skipping it.
  return c->t < kEmptyEps;
}

gboolean bsn_cell_is_valid(const Bsn_cell *c) {
  if (!c || c->n < 1 || !(c->t >= 0.)) return FALSE;
  // A cleared cell needs this exception because its fractions sum to 0 and would fail the test at
  // the end. An empty cell that still has normalised fractions passes that test in the ordinary
  // way.
  if (c->t < kEmptyEps &&
      std::all_of(c->f.begin(), c->f.end(), [](double x) { return x <= kEmptyEps; }))
    return TRUE;
  double sum = 0.;
  for (double x : c->f) {
    if (!(x >= 0. && x <= 1.)) return FALSE;
    sum += x;
  }
  return std::fabs(sum - 1.) <= kValidSumEps;
}

gboolean bsn_cell_is_clear(const Bsn_cell *c) {
  if (!c) return TRUE;
  if (!(c->t < kEmptyEps)) return FALSE;
  // Clear is stricter than empty: a cell compacted to 0 is empty, yet it keeps its fractions and
  // is not clear.
  return std::all_of(c->f.begin(), c->f.end(), [](double x) { return x <= kEmptyEps; });
}

gboolean bsn_cell_is_compatible(const Bsn_cell *a, const Bsn_cell *b) {
  utl_check_requirement_or_return_text(a != NULL, "c", FALSE);
  utl_check_requirement_or_return_text(b != NULL, "c", FALSE);
  return compatible(a, b);
}

gboolean bsn_cell_is_same(const Bsn_cell *a, const Bsn_cell *b) {
  utl_check_requirement_or_return(a, FALSE);
  utl_check_requirement_or_return(b, FALSE);
  // A cell equals itself even when it holds a NaN; between two different cells a NaN thickness,
  // age or fraction makes them differ, through the negated tests below.
  if (a == b) return TRUE;
  if (a->n != b->n || !(std::fabs(a->t - b->t) <= kSameEps) ||
      !(std::fabs(a->age - b->age) <= kSameEps) || a->facies != b->facies)
    return FALSE;
  for (gint64 i = 0; i < a->n; ++i)
    if (!(std::fabs(a->f[i] - b->f[i]) <= kSameEps)) return FALSE;
  return TRUE;
}

int bsn_cell_fprint(FILE *fp, const Bsn_cell *c) {
  if (!c) return fprintf(fp, "( null )\n");
  int n = 0;
  n += fprintf(fp, "Thickness : %f\n", c->t);
  n += fprintf(fp, "Age       : %f\n", c->age);
  n += fprintf(fp, "Fraction: : %f", c->f[0]);
  for (gint64 i = 1; i < c->n; ++i) n += fprintf(fp, ", %f", c->f[i]);
  n += fprintf(fp, "\n");
  return n;
}

// ---- Mixing, splitting and moving ---------------------------------------------

Bsn_cell *bsn_cell_add(Bsn_cell *a, const Bsn_cell *b) {
  utl_check_requirement_or_return(a, NULL);
  // This comes before the validity check, so an empty b may hold any fractions, and it keeps a
  // zero thickness out of the division below.
  if (!b || bsn_cell_is_empty(b)) return a;
  // Mixing in an invalid cell would spread the fault through the basin.
  utl_check_requirement_or_exit_text(bsn_cell_is_valid(b), "bsn_cell_is_valid(b)");
  utl_check_requirement_or_return_text(compatible(a, b), "bsn_cell_is_compatible(a, b)", a);

  // The thickness of a before mixing, relative to b; an empty a takes b's
  // fractions, age and pressure.
  const double r = a->t / b->t;
  // Mixing 1 m of 1, 0 with 3 m of 0, 1 has r = 1/3, which gives 0.25 and 0.75. Since r was fixed
  // beforehand, the thicknesses can change before age and pressure are averaged with it.
  for (gint64 i = 0; i < a->n; ++i) a->f[i] = (r * a->f[i] + b->f[i]) / (r + 1.);
  a->t_0 += b->t_0;
  a->t += b->t;
  a->age = (r * a->age + b->age) / (r + 1.);
  a->pressure = (r * a->pressure + b->pressure) / (r + 1.);
  a->facies |= b->facies;
  return a;
}

Bsn_cell *bsn_cell_separate_fraction(Bsn_cell *in, const double *f, Bsn_cell *out) {
  utl_check_requirement_or_return(in, out);
  utl_check_requirement_or_return(f, out);
  // Starting from a full copy gives out the age, pressure, facies and compaction ratio of in; only
  // the amounts are replaced below.
  out = bsn_cell_copy(out, in);
  if (!compatible(out, in) || bsn_cell_is_empty(in)) return out;

  thread_local std::vector<double> taken_store, kept_store;
  double *taken = per_type(taken_store, in->n);
  double *kept = per_type(kept_store, in->n);
  // Both arrays are filled before either cell changes, because each term reads in's thickness and
  // fractions. A share above 1 would make the kept amount negative, hence the range asked of f.
  // Taking shares 1, 0 from 2 m of 0.5, 0.5 leaves two cells of 1 m, each of a single type.
  for (gint64 i = 0; i < in->n; ++i) {
    taken[i] = in->t * f[i] * in->f[i];
    kept[i] = in->t * (1. - f[i]) * in->f[i];
  }
  set_from_amounts(in, kept);
  set_from_amounts(out, taken);
  return out;
}

Bsn_cell *bsn_cell_separate_amount(Bsn_cell *in, const double *amounts, Bsn_cell *out) {
  utl_check_requirement_or_return(in, out);
  utl_check_requirement_or_return_text(amounts != NULL, "t", out);
  // An empty cell has no amounts to take shares of, so out becomes a cleared cell, or stays as it
  // was when incompatible.
  if (bsn_cell_is_empty(in)) {
    out = bsn_cell_copy(out, in);
    return compatible(out, in) ? bsn_cell_resize(out, 0.) : out;
  }
  // This vector must stay separate from the two in bsn_cell_separate_fraction, which still reads f
  // while it fills its own.
  thread_local std::vector<double> f_store;
  double *f = per_type(f_store, in->n);
  // Each amount becomes a share of what in holds of that type. In 2 m with a fraction of 0.25
  // there is 0.5 m: a request for 0.2 m gives 0.4, and one for 0.8 m gives 1.6, capped at 1. An
  // absent type gets 0, which avoids dividing by zero.
  for (gint64 i = 0; i < in->n; ++i)
    f[i] = in->f[i] > 0. ? clamp_to(amounts[i] / (in->t * in->f[i]), 1.) : 0.;
  return bsn_cell_separate_fraction(in, f, out);
}

Bsn_cell *bsn_cell_separate_thickness(Bsn_cell *in, Bsn_cell *out, double t) {
  utl_check_requirement_or_return(in, out);
  out = bsn_cell_copy(out, in);
  if (!compatible(out, in)) return out;
  if (std::isnan(t)) t = 0.;  // take nothing rather than lose the cell
  // The resize of in changes in->t, so the original thickness is kept for the second resize.
  const double total_t = in->t;
  // The limits apply to both parts. From 3 m, t = 5 gives r = -2, so in is cleared and out gets
  // all 3 m; t = -1 gives r = 4, so in keeps its 3 m and out is cleared.
  const double r = total_t - t;
  bsn_cell_resize(in, clamp_to(r, total_t));
  bsn_cell_resize(out, clamp_to(total_t - r, total_t));
  return out;
}

Bsn_cell *bsn_cell_separate(Bsn_cell *in, const double *f, Bsn_cell *out, double t) {
  utl_check_requirement_or_return(in, out);
  utl_check_requirement_or_return(f, out);
  utl_check_requirement(t >= 0);
  out = bsn_cell_copy(out, in);
  if (!compatible(out, in) || bsn_cell_is_empty(in)) return out;
  // Weights that sum to nothing ask for nothing.
  const double sum = total(f, in->n);
  std::vector<double> amounts(static_cast<size_t>(in->n), 0.);
  // Weights 1, 3 with t = 2 ask for 0.5 and 1.5 m. A type that runs short gives only what it has
  // and the others do not make up the difference, so less than t may be taken.
  if (sum > 0.)
    for (gint64 i = 0; i < in->n; ++i) amounts[i] = f[i] / sum * t;
  return bsn_cell_separate_amount(in, amounts.data(), out);
}

Bsn_cell *bsn_cell_separate_cell(Bsn_cell *c, const Bsn_cell *rm) {
  utl_check_requirement_or_return(c, NULL);
  utl_check_requirement_or_return(rm, c);
  utl_check_requirement_or_return_text(compatible(c, rm), "bsn_cell_is_compatible(c, rm)", c);
  // The fractions of rm serve as the weights, and the cell created for the removed sediment is
  // freed at once. A type that c lacks cannot be removed, so c may lose less than rm->t.
  bsn_cell_destroy(bsn_cell_separate(c, rm->f.data(), NULL, rm->t));
  return c;
}

Bsn_cell *bsn_cell_move_thickness(Bsn_cell *src, Bsn_cell *dest, double t) {
  utl_check_requirement_or_return(src, dest);
  utl_check_requirement_or_return(dest, dest);
  // This has to be settled before the split: bsn_cell_add would refuse the slab after it had left
  // src, and its sediment would be lost.
  utl_check_requirement_or_return_text(compatible(src, dest), "bsn_cell_is_compatible(src, dest)",
                                       dest);
  if (!(t > 0.)) return dest;
  Bsn_cell *slab = bsn_cell_separate_thickness(src, NULL, t);
  bsn_cell_add(dest, slab);
  bsn_cell_destroy(slab);
  return dest;
}

Bsn_cell *bsn_cell_move_fraction(Bsn_cell *src, Bsn_cell *dest, const double *f) {
  utl_check_requirement_or_return(src, dest);
  utl_check_requirement_or_return(dest, dest);
  utl_check_requirement_or_return(f, dest);
  utl_check_requirement_or_return_text(compatible(src, dest), "bsn_cell_is_compatible(src, dest)",
                                       dest);
  Bsn_cell *taken = bsn_cell_separate_fraction(src, f, NULL);
  bsn_cell_add(dest, taken);
  bsn_cell_destroy(taken);
  return dest;
}

Bsn_cell *bsn_cell_move(Bsn_cell *src, Bsn_cell *dest, const double *f, double t) {
  utl_check_requirement_or_return(src, dest);
  utl_check_requirement_or_return(dest, dest);
  utl_check_requirement_or_return(f, dest);
  utl_check_requirement_or_return_text(compatible(src, dest), "bsn_cell_is_compatible(src, dest)",
                                       dest);
  Bsn_cell *slab = bsn_cell_separate_thickness(src, NULL, t);
  Bsn_cell *taken = bsn_cell_separate_fraction(slab, f, NULL);
  // What f leaves behind is mixed into the whole of src, not put back as a layer on top. From 3 m
  // of 0.5, 0.5 with t = 1 and shares 1, 0, dest receives 0.5 m of the first type, and src ends at
  // 2.5 m with fractions 0.4 and 0.6.
  bsn_cell_add(src, slab);
  bsn_cell_add(dest, taken);
  bsn_cell_destroy(taken);
  bsn_cell_destroy(slab);
  return dest;
}

// ---- Lists and arrays -----------------------------------------------------------

Bsn_cell **bsn_cell_list_new(gint64 len, gint64 n) {
  utl_check_requirement_or_return(len > 0, NULL);
  // The extra zeroed entry is the NULL at which the array functions stop.
  Bsn_cell **list = g_new0(Bsn_cell *, len + 1);
  for (gint64 i = 0; i < len; ++i) list[i] = bsn_cell_new(n);
  return list;
}

Bsn_cell **bsn_cell_list_destroy(Bsn_cell **list) {
  utl_check_requirement_or_return_text(list != NULL, "c_list", NULL);
  return bsn_cell_array_free(list);
}

Bsn_cell **bsn_cell_array_free(Bsn_cell **cells) {
  if (!cells) return NULL;
  for (Bsn_cell **c = cells; *c; ++c) bsn_cell_destroy(*c);
  g_free(cells);
  return NULL;
}

double bsn_cell_array_mass(Bsn_cell **cells) {
  double mass = 0.;
  if (cells)
    for (Bsn_cell **c = cells; *c; ++c) mass += bsn_cell_mass(*c);
  return mass;
}

int bsn_cell_array_fprint(FILE *fp, Bsn_cell **cells) {
  if (!cells) return fprintf(fp, "(empty cell array)\n");
  int n = 0;
  for (Bsn_cell **c = cells; *c; ++c) n += bsn_cell_fprint(fp, *c);
  return n;
}

Bsn_cell **bsn_cell_array_delete_empty(Bsn_cell **cells) {
  if (!cells) return NULL;
  // The kept cells move down within the same array. The write position never passes the read
  // position, so no unread entry is overwritten.
  Bsn_cell **kept = cells;
  for (Bsn_cell **c = cells; *c; ++c) {
    if (bsn_cell_is_empty(*c))
      bsn_cell_destroy(*c);
    else
      *kept++ = *c;
  }
  *kept = NULL;
  // The array itself is gone in this case, so callers must go on with the returned pointer and
  // drop the one they passed in.
  if (kept == cells) {
    g_free(cells);
    return NULL;
  }
  return cells;
}
