#include "compact.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "utl_error.h"

GQuark compact_error_quark(void) { return g_quark_from_static_string("compact-error-quark"); }

namespace {

// Relative difference below which two thicknesses are the same.
constexpr double kSameThickness = 1e-12;

// The most a cell passed over by an exact memory could lie above the
// thickness that working it out would give, relative: a quarter of
// kSameThickness, which leaves three quarters for the roundings of the two
// workings.
constexpr double kSkipThinning = 0.25 * kSameThickness;

// A cell thinner than this holds nothing: no grain weight, no grain volume
// (bsn_cell_is_empty).
constexpr double kEmptyCell = 1e-12;

// The relative error, to the size of the loads in a column, that a load
// the memory carries forward from run to run may have gathered: the
// roundings of a few additions a run, for millions of runs.
constexpr double kCarriedLoadError = 1e-9;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// |a - b| / r, guarded against overflow and underflow.
double guarded_quotient(double d, double r, double diff) {
  if (r < 1 && r * std::numeric_limits<double>::max() < d)
    return std::numeric_limits<double>::max();
  if (diff == 0) return 0;
  if (r > 1 && r * std::numeric_limits<double>::min() > d) return 0;
  return d / r;
}

// a and b within the relative eps of each other, measured on both, as
// utl_compare_dbl measures them.
bool same_within(double a, double b, double eps) {
  const double diff = a - b;
  const double d = std::fabs(diff);
  return guarded_quotient(d, std::fabs(a), diff) <= eps &&
         guarded_quotient(d, std::fabs(b), diff) <= eps;
}

// sum_j f_j x_j in type order, as the sediment's properties sum it.
double dot(const std::vector<double> &x, const double *f) {
  double sum = 0.;
  for (size_t j = 0; j < x.size(); ++j) sum += f[j] * x[j];
  return sum;
}

// The record of a cell, in a cache line of its own (two for more than
// three grain types): its pore pressure, the effective stress beyond which
// it is worked out again, its load (see Column_memory), and the cell as the
// model left it.
struct alignas(64) Line {
  double v[8];
};
constexpr size_t kP = 0;      // pore pressure, Pa
constexpr size_t kLimit = 1;  // effective stress beyond which the cell is worked out, Pa
constexpr size_t kRel = 2;    // load - acc, Pa
constexpr size_t kT0 = 3;     // t_0, m
constexpr size_t kT = 4;      // t, m
constexpr size_t kF = 5;      // the fractions
constexpr size_t kPerLine = sizeof(Line) / sizeof(double);

// Cells are looked at in blocks of this many: the least trigger of a block
// tells whether one of its cells is due.
constexpr gint64 kBlock = 16;

// The largest float not above x: triggers are kept as floats, each below
// its value, so that a cell passed over by its float is passed over by its
// value.  Minus infinity for a NaN.
float float_below(double x) {
  if (!(x > -static_cast<double>(std::numeric_limits<float>::max())))
    return -std::numeric_limits<float>::infinity();
  if (x >= static_cast<double>(std::numeric_limits<float>::max()))
    return x == kInfinity ? std::numeric_limits<float>::infinity()
                          : std::numeric_limits<float>::max();
  const float f = static_cast<float>(x);
  if (static_cast<double>(f) <= x) return f;
  // The float next below f, which is finite: one step of its bits away
  // from zero below zero, towards zero above it.
  if (f == 0) return -std::numeric_limits<float>::denorm_min();
  const guint32 bits = std::bit_cast<guint32>(f);
  return std::bit_cast<float>(f > 0 ? bits - 1 : bits + 1);
}

// The least float not below x; a NaN for a NaN (below which nothing lies).
float float_above(double x) {
  return x == x ? -float_below(-x) : std::numeric_limits<float>::quiet_NaN();
}

// The grain-type constants that compaction reads, taken from the
// environment sediment's table once per call of the model, with the terms
// of the thickness that depend on them alone.
struct Compaction {
  std::vector<double> kappa;       // compressibility, 1/Pa
  std::vector<double> rho_grain;   // kg/m^3
  std::vector<double> rho_max;     // bulk density at the minimum void ratio, kg/m^3
  std::vector<double> rho_sat;     // bulk density of fresh sediment, kg/m^3
  std::vector<double> void_ratio;  // of fresh sediment, for the grain volume
  std::vector<double> rho_dry;     // grain mass per fresh volume, kg/m^3, for the weight
  double rho_w = 0;                // sea water, kg/m^3
  double g = 0;                    // m/s^2
  // Derived: -kappa, rho_sat - rho_max, rho_grain - rho_w, and
  // kappa (rho_max - rho_sat), the relative thinning per pascal of fresh
  // sediment times its buoyant density.
  std::vector<double> neg_kappa, rise, buoyant_grain, thinning;
  // Every type bounds the thinning that a rise of the stress brings (see
  // compact.h); when one does not, no cell is passed over.
  bool bounded = false;
  size_t lines = 1;  // cache lines per cell record

  size_t n_types() const { return kappa.size(); }

  // The constants of the environment sediment as they are now; none when
  // it has no table (no sediment set, or a slot without a type).
  void take_constants() {
    const Bsn_type_table *table = bsn_sediment_env_table();
    const size_t n = table ? static_cast<size_t>(table->n) : 0;
    for (std::vector<double> *v : {&kappa, &rho_grain, &rho_max, &rho_sat, &void_ratio, &rho_dry,
                                   &neg_kappa, &rise, &buoyant_grain, &thinning})
      v->resize(n);
    rho_w = table ? table->rho_w : 0;
    g = bsn_gravity();
    bounded = true;
    for (size_t j = 0; j < n; ++j) {
      kappa[j] = table->compressibility[j];
      rho_grain[j] = table->rho_grain[j];
      rho_max[j] = table->rho_max[j];
      rho_sat[j] = table->rho_sat[j];
      void_ratio[j] = table->void_ratio[j];
      rho_dry[j] = table->rho_dry[j];
      neg_kappa[j] = -kappa[j];
      rise[j] = rho_sat[j] - rho_max[j];
      buoyant_grain[j] = rho_grain[j] - rho_w;
      thinning[j] = kappa[j] * (rho_max[j] - rho_sat[j]);
      bounded = bounded && kappa[j] >= 0 && rho_max[j] >= rho_sat[j] && rho_sat[j] > rho_w &&
                rho_grain[j] > rho_w && std::isfinite(kappa[j]) && std::isfinite(rho_max[j]) &&
                std::isfinite(rho_grain[j]);
    }
    lines = (kF + n + kPerLine - 1) / kPerLine;
  }

  // The constants in one sequence, to tell whether they changed between
  // runs; out keeps its storage.
  void flatten(std::vector<double> *out) const {
    out->assign({rho_w, g});
    for (const std::vector<double> *v :
         {&kappa, &rho_grain, &rho_max, &rho_sat, &void_ratio, &rho_dry})
      out->insert(out->end(), v->begin(), v->end());
  }
};

// What the memory holds of one column, cell by cell from the bottom.  The
// load on a cell below the lowest cell changed since the last run (the
// column's watch tells which) has changed by as much as the load on that
// one: the memory keeps each cell's load as kRel, measured from the
// column's `acc`, so that moving `acc` moves them all.  A cell is worked
// out again when its effective stress exceeds kLimit, i.e. when acc
// exceeds its trigger kLimit + kP - kRel; the triggers, and the least of
// each block, in arrays of their own, let a run find the cells it must read
// without reading the others.
struct Column_memory {
  guint64 watch = 0;  // the column's watch this memory set; 0: nothing held
  gint64 len = 0;     // cells held
  double acc = 0;     // Pa
  double scale = 0;   // the largest |load| + |acc| of the cells as held, Pa
  std::vector<double> weight;  // grain weight of each cell, Pa (bsn_cell_sediment_load)
  std::vector<float> trigger;  // of each cell, Pa
  std::vector<float> least;    // trigger of each block of kBlock cells, Pa
  // No cell held has a trigger below this, Pa (it may lie below them all):
  // a column whose acc has not reached it has no cell due.
  float least_all = -std::numeric_limits<float>::infinity();
  std::vector<Line> lines;     // Compaction::lines per cell

  double *at(gint64 i, size_t per_cell) { return lines[static_cast<size_t>(i) * per_cell].v; }
  void reserve(gint64 n, size_t per_cell) {
    const size_t m = static_cast<size_t>(n);
    if (weight.size() >= m) return;
    weight.resize(m);
    least.resize((m + kBlock - 1) / kBlock);
    trigger.resize(least.size() * kBlock);  // whole blocks, read a block at a time
    lines.resize(m * per_cell);
  }
};

// Reads cell c into its record r and weight w.  A cell still as the record
// holds it (held) keeps its weight and limit; any other is taken afresh and
// must be worked out.
void read_cell(const Compaction &k, double *r, double *w, const Bsn_cell *c, bool held) {
  const size_t n_types = k.n_types();
  r[kP] = c->pressure;
  if (c->n != static_cast<gint64>(n_types)) {
    // Not a cell of the sediment: its sediment load (none) reports it,
    // and it stays.
    *w = bsn_cell_sediment_mass(c) * k.g;
    r[kLimit] = kInfinity;
    r[kT0] = kNaN;
    return;
  }
  const double *f = c->f.data();
  if (held && r[kT0] == c->t_0 && r[kT] == c->t && std::equal(f, f + n_types, r + kF)) return;
  r[kT0] = c->t_0;
  r[kT] = c->t;
  std::copy(f, f + n_types, r + kF);
  *w = (c->t < kEmptyCell ? 0. : c->t_0 * dot(k.rho_dry, f)) * k.g;
  r[kLimit] = -kInfinity;
}

// The rise of acc at which the cell of record r must be worked out again:
// minus infinity for one to be worked out at every run (a NaN included).
double trigger_of(const double *r) {
  const double trigger = r[kLimit] + r[kP] - r[kRel];
  return trigger >= -kInfinity ? trigger : -kInfinity;
}

// What working out one cell gave.
struct Worked_out {
  double t;         // the thickness of its grains under the stress, m
  double thinning;  // its thinning per pascal there, t times the relative thinning, m/Pa
};

// The thickness of the grains of a cell of thickness t_now, uncompacted
// thickness t_0 and fractions f under the effective stress sigma, the share
// of each type in the grain volume V keeping its buoyant weight (see
// compact.h); with its thinning when asked for.
template <bool with_thinning>
Worked_out work_out(const Compaction &k, double t_now, double t_0, const double *f, double sigma) {
  // The grain volume as bsn_cell_sediment_volume measures it.
  const double v =
      t_now < kEmptyCell ? 0. : t_now / ((dot(k.void_ratio, f) + 1.) * (t_now / t_0) - 1. + 1.);
  double t = 0, thinning = 0;
  for (size_t j = 0; j < k.n_types(); ++j) {
    if (f[j] <= 0) continue;  // an absent type adds nothing, whatever its densities
    const double decay = std::exp(k.neg_kappa[j] * sigma);
    const double buoyant = k.rho_max[j] + k.rise[j] * decay - k.rho_w;
    const double part = v * f[j] * k.buoyant_grain[j] / buoyant;
    t += part;
    if (t < 0) {
      utl_mark_unreachable();
      t = 0;
    }
    if (with_thinning) thinning += part * (k.thinning[j] * decay / buoyant);
  }
  return {t, thinning};
}

// a < b by more than the relative eps (b > 0): !utl_compare_dbl(a, b, eps),
// which for 0 < a < b is decided by the difference over a.
bool clearly_below(double a, double b, double eps) {
  if (!(a < b)) return false;
  if (a > 0) return guarded_quotient(b - a, a, a - b) > eps;
  return !same_within(a, b, eps);
}

// The summed fractions of the types present: the share of a cell's
// thickness whose pore water leaves it as it thins.
double present_fraction(const Compaction &k, const double *r) {
  double sum = 0;
  for (size_t j = 0; j < k.n_types(); ++j)
    if (r[kF + j] > BSN_SEDIMENT_ABSENT) sum += r[kF + j];
  return sum;
}

// How many records ahead of the one at work a walk asks the processor to
// fetch.
constexpr gint64 kAhead = 8;

// How far a memory lets a cell's thickness lie from the one its stress
// gives (see compact.h): a cell worked out is left `shrink` times that
// thickness (1, or exp(-tolerance) when it thins under a rising stress),
// and passed over until its stress has risen by what thins it by a
// relative `skip` (twice the tolerance; a quarter of the sameness of two
// thicknesses without one).
struct Band {
  double skip = kSkipThinning;
  double shrink = 1;

  static Band of(double tolerance) {
    Band b;
    if (tolerance > 0) {
      b.skip = 2 * tolerance;
      b.shrink = std::exp(-tolerance);
    }
    return b;
  }
};

// One run on one column.
class Column_run {
 public:
  Column_run(const Compaction &k, Bsn_column *col, Column_memory &m, const Band &band,
             Compact_stats *stats)
      : k_(k),
        col_(col),
        m_(m),
        stats_(stats),
        skip_(band.skip),
        shrink_(band.shrink),
        cells_(col ? col->cell.data() : NULL),
        n_(m.len) {}

  double *at(gint64 i) const { return m_.at(i, k_.lines); }

  // Cell i of record r under the effective stress sigma: passed over
  // within its limit, worked out beyond it (or for a NaN).
  void settle(gint64 i, double *r, double sigma) {
    if (sigma <= r[kLimit]) return;
    const Worked_out w = work_out<true>(k_, r[kT], r[kT0], r + kF, sigma);
    ++stats_->computed;
    --stats_->passed;
    // With a tolerance, a cell that thins as its stress rises is left
    // thinner than its thickness by the tolerance, half of the thinning
    // the stress will bring before the cell is worked out again.
    const bool ahead = shrink_ < 1 && k_.bounded && w.thinning > 0 && w.t > 0;
    const double t = ahead ? w.t * shrink_ : w.t;
    // A cell already at its thickness stays, whatever the rounding of its
    // grain volume.
    const double now = r[kT];
    const bool thinner = clearly_below(t, now, kSameThickness);
    if (thinner) {
      stats_->water += k_.rho_w * (now - t) * present_fraction(k_, r);
      ++stats_->compacted;
      Bsn_cell *c = cells_[i];
      c->t = t > 0. ? t : 0.;
      col_->t += c->t - now;
      r[kT] = c->t;
    }
    // Left at or below its thickness under this stress, the cell may be
    // passed over until the stress rises by what thins it by `skip`; left
    // within the 1e-12 above it, it must be worked out again at every run
    // (unless it was left ahead of it, where the 1e-12 is in the band).
    const bool settled = thinner || t >= now || ahead;
    r[kLimit] = !settled || !k_.bounded      ? -kInfinity
                : w.thinning > 0 && w.t > 0 ? sigma + skip_ * w.t / w.thinning
                                            : kInfinity;
  }

  void set_trigger(gint64 i, const double *r) {
    m_.trigger[static_cast<size_t>(i)] = float_below(trigger_of(r));
  }

  // A cell held below the changes, under the load carried forward.
  void settle_carried(gint64 i) {
    double *r = at(i);
    settle(i, r, std::max(r[kRel] + m_.acc - r[kP], 0.));
    set_trigger(i, r);
  }

  // Reads the cells changed since the last run and settles them from the
  // top down under the loads summed as bsn_column_load sums them (the
  // grains, hence the loads, stay as they are); then moves acc with the
  // load on the cells below.  False for a column that is not compacted
  // (a missing one included).
  bool begin() {
    n_ = bsn_column_len(col_);
    if (n_ < 3 || k_.n_types() == 0) {
      m_.watch = 0;
      m_.len = 0;
      return false;
    }
    stats_->passed += n_;  // until worked out
    m_.reserve(n_, k_.lines);
    fresh_ = std::min(bsn_column_unchanged(col_, m_.watch), m_.len);
    same_ = fresh_ == n_ && m_.len == n_;
    double *weight = m_.weight.data();
    for (gint64 i = n_ - 1; i >= fresh_; --i) read_cell(k_, at(i), weight + i, cells_[i], i < m_.len);
    m_.len = n_;
    for (gint64 i = n_ - 1; i >= fresh_; --i) {
      double *r = at(i);
      load_ += weight[i];
      r[kRel] = load_;  // the load itself until acc is known
      settle(i, r, std::max(load_ - r[kP], 0.));
    }
    // The load on the highest cell held moved from its rel + acc to the
    // load now, and so did the load on every cell below it.
    if (fresh_ == 0) {
      m_.acc = 0;
      m_.scale = 0;
    } else if (!same_) {
      m_.acc = load_ + weight[fresh_ - 1] - at(fresh_ - 1)[kRel];
    }
    for (gint64 i = fresh_; i < n_; ++i) {
      double *r = at(i);
      m_.scale = std::max(m_.scale, std::fabs(r[kRel]) + std::fabs(m_.acc));
      r[kRel] -= m_.acc;
      set_trigger(i, r);
    }
    reach_ = m_.acc + kCarriedLoadError * (m_.scale + std::fabs(m_.acc));
    return true;
  }

  // The cells held whose trigger acc has passed, found without reading
  // their records: each is handed to due(i), from the top down.  The
  // blocks of the cells found must be refreshed (refresh) once they are
  // worked out; until then the column's least trigger is that of the
  // others.
  template <class F>
  void find_due(F due) {
    // A float is below reach_ exactly when it is below the least float
    // not below reach_.
    const float reach = float_above(reach_);
    if (fresh_ == 0 || m_.least_all >= reach) return;
    float rest = std::numeric_limits<float>::infinity();
    const float *trigger = m_.trigger.data();
    for (gint64 b = (fresh_ - 1) / kBlock; b >= 0; --b) {
      const float least = m_.least[static_cast<size_t>(b)];
      if (least >= reach) {
        rest = std::min(rest, least);
        continue;
      }
      // The due cells of the block as bits, from the top down: the whole
      // block compared, the cells from fresh_ up masked off.
      const gint64 first = b * kBlock;
      const float *t = trigger + first;
      guint32 bits = 0;
      for (gint64 k = 0; k < kBlock; ++k) bits |= static_cast<guint32>(t[k] < reach) << k;
      if (fresh_ - first < kBlock) bits &= (1u << (fresh_ - first)) - 1;
      while (bits) {
        const int k = 31 - std::countl_zero(bits);
        due(first + k);
        bits &= ~(1u << k);
      }
    }
    m_.least_all = rest;
  }

  // Every cell held down to the lowest that may be due, each under the
  // load summed from the top, so that the cells are those of working out
  // every cell.  With no load changed the sums are those of the last run,
  // and only the cells to be worked out at every run (a trigger of minus
  // infinity) are due.
  void walk() {
    gint64 lowest = fresh_;
    for (gint64 b = 0; b * kBlock < fresh_; ++b) {
      const float least = m_.least[static_cast<size_t>(b)];
      if (same_ ? least == -std::numeric_limits<float>::infinity() : least < reach_) {
        lowest = b * kBlock;
        break;
      }
    }
    const double *weight = m_.weight.data();
    for (gint64 i = fresh_ - 1; i >= lowest; --i) {
      double *r = at(i);
      if (i >= 2 * kAhead) __builtin_prefetch(cells_ + i - 2 * kAhead);
      if (i >= kAhead) {
        __builtin_prefetch(at(i - kAhead));
        __builtin_prefetch(cells_[i - kAhead]);
      }
      load_ += weight[i];
      r[kRel] = load_ - m_.acc;
      settle(i, r, std::max(load_ - r[kP], 0.));
      set_trigger(i, r);
    }
    if (lowest < fresh_) m_.scale = std::max(m_.scale, std::fabs(load_) + std::fabs(m_.acc));
    refresh_from(lowest);
  }

  // The least trigger of block b, and of every block from the one of cell
  // i up.
  void refresh(gint64 b) {
    const float *t = m_.trigger.data() + b * kBlock;
    const gint64 held = std::min(n_ - b * kBlock, kBlock);
    float least = std::numeric_limits<float>::infinity();
    if (held == kBlock) {
      for (gint64 k = 0; k < kBlock; ++k) least = std::min(least, t[k]);  // a whole block at once
    } else {
      for (gint64 k = 0; k < held; ++k) least = std::min(least, t[k]);
    }
    m_.least[static_cast<size_t>(b)] = least;
    m_.least_all = std::min(m_.least_all, least);
  }
  void refresh_from(gint64 i) {
    for (gint64 b = i / kBlock; b * kBlock < n_; ++b) refresh(b);
  }
  // The blocks of the cells read again (all of them when none was held;
  // none when the column is as held).
  void end() {
    if (fresh_ == 0) m_.least_all = std::numeric_limits<float>::infinity();
    if (!same_) refresh_from(fresh_);
  }

  // The column watched again when anything changed: from now on the
  // memory holds it as it is (the thinning of cells is no change to a
  // watch).
  void watch() {
    if (!same_) m_.watch = bsn_column_watch(col_);
  }

 private:
  const Compaction &k_;
  Bsn_column *col_;
  Column_memory &m_;
  Compact_stats *stats_;
  const double skip_, shrink_;
  Bsn_cell *const *cells_;
  gint64 n_, fresh_ = 0;
  bool same_ = false;
  double load_ = 0, reach_ = 0;
};

// Compacts one column exactly as working out every cell does; m is what
// was kept of it and becomes what this run leaves, the column watched by
// it.  A memory that holds nothing works out every cell.
void compact_column(const Compaction &k, Bsn_column *col, Column_memory &m,
                    Compact_stats *stats) {
  Column_run w(k, col, m, Band{}, stats);
  if (!w.begin()) return;
  w.walk();
  w.end();
  w.watch();
}

// A cell of a column due to be worked out: column id, the column, cell
// index.
struct Due {
  gint64 id;
  Bsn_column *col;
  gint64 i;
};

}  // namespace

struct Compact_memory {
  double tolerance = 0;
  Band band;
  Compaction k;                        // the constants, kept between runs
  std::vector<double> constants, now;  // the constants of the last run and of this one, flattened
  std::vector<Column_memory> columns;  // by column id
  std::vector<Due> due;                // the cells due in this run, column by column
  double touched = 0;                  // what reading the due cells ahead gave (nothing to use)
};

namespace {

// Compacts the column without a memory, every cell worked out from the
// top down under the loads summed as bsn_column_load sums them.  A watcher
// of the column must no longer take the cells from the lowest one thinned
// up as it held them.
void compact_without_memory(const Compaction &k, Bsn_column *col, Compact_stats *stats) {
  const gint64 n = bsn_column_len(col);
  if (n < 3 || k.n_types() == 0) return;
  const gint64 n_types = static_cast<gint64>(k.n_types());
  Bsn_cell *const *cells = col->cell.data();
  double load = 0;
  gint64 lowest = n;
  for (gint64 i = n - 1; i >= 0; --i) {
    // Each cell a few cells ahead, and its fractions (one pointer further)
    // once the cell is there.
    if (i >= 2 * kAhead) __builtin_prefetch(cells[i - 2 * kAhead]);
    if (i >= kAhead) __builtin_prefetch(cells[i - kAhead]->f.data());
    Bsn_cell *c = cells[i];
    if (c->n != n_types) {
      // Not a cell of the sediment: its sediment load (none) reports it,
      // and it stays.
      load += bsn_cell_sediment_mass(c) * k.g;
      ++stats->passed;
      continue;
    }
    const double *f = c->f.data();
    load += (c->t < kEmptyCell ? 0. : c->t_0 * dot(k.rho_dry, f)) * k.g;
    const Worked_out w = work_out<false>(k, c->t, c->t_0, f, std::max(load - c->pressure, 0.));
    ++stats->computed;
    const double now = c->t;
    if (clearly_below(w.t, now, kSameThickness)) {
      double present = 0;
      for (gint64 j = 0; j < n_types; ++j)
        if (f[j] > BSN_SEDIMENT_ABSENT) present += f[j];
      stats->water += k.rho_w * (now - w.t) * present;
      ++stats->compacted;
      c->t = w.t > 0. ? w.t : 0.;
      col->t += c->t - now;
      lowest = i;
    }
  }
  if (lowest < n) bsn_column_touch(col, lowest);
}

// The columns of the cube in id order (its block of column pointers), each
// asked for some columns before it is needed, through the chain of
// pointers that leads to its top cell: the column and its memory, then the
// top of their arrays, then the top cell, then its fractions, each link a
// few columns after the one before.
class Column_stream {
 public:
  static constexpr gint64 kStructs = 8, kArrays = 5, kCell = 3, kFractions = 1;

  Column_stream(const Bsn_cube *p, const std::vector<Column_memory> &memory, size_t per_cell)
      : cols_(p->block.data()),
        memory_(memory.data()),
        n_(static_cast<gint64>(std::min(memory.size(), p->block.size()))),
        per_cell_(static_cast<gint64>(per_cell)) {
    for (gint64 a = 0; a < kStructs && a < n_; ++a) {
      __builtin_prefetch(cols_[a]);
      __builtin_prefetch(memory_ + a);
    }
  }

  gint64 size() const { return n_; }

  // Column id, the next of the stream.
  Bsn_column *next(gint64 id) {
    if (id + kStructs < n_) {
      __builtin_prefetch(cols_[id + kStructs]);
      __builtin_prefetch(memory_ + id + kStructs);
    }
    if (id + kArrays < n_) {
      if (const Bsn_column *col = cols_[id + kArrays]; col && col->len > 0)
        __builtin_prefetch(col->cell.data() + col->len - 1);
      const Column_memory &m = memory_[id + kArrays];
      if (m.len > 1) {
        __builtin_prefetch(m.least.data());
        __builtin_prefetch(m.weight.data() + m.len - 2);
        __builtin_prefetch(m.trigger.data() + m.len - 1);
        __builtin_prefetch(m.lines.data() + (m.len - 1) * per_cell_);
        __builtin_prefetch(m.lines.data() + (m.len - 2) * per_cell_);
      }
    }
    if (id + kCell < n_)
      if (const Bsn_column *col = cols_[id + kCell]; col && col->len > 0)
        __builtin_prefetch(col->cell[static_cast<size_t>(col->len - 1)]);
    if (id + kFractions < n_)
      if (const Bsn_column *col = cols_[id + kFractions]; col && col->len > 0)
        __builtin_prefetch(col->cell[static_cast<size_t>(col->len - 1)]->f.data());
    return cols_[id];
  }

 private:
  Bsn_column *const *cols_;
  const Column_memory *memory_;
  const gint64 n_;
  const gint64 per_cell_;
};

// How many due cells are read ahead at a time.
constexpr size_t kChunk = 64;

// A run with a memory of a tolerance, in two passes: each column is begun
// and its due cells found; then the due cells are worked out.
void compact_within(Bsn_cube *p, Compact_memory *memory, Compact_stats *run) {
  const Compaction &k = memory->k;
  std::vector<Column_memory> &columns = memory->columns;
  std::vector<Due> &due = memory->due;
  due.clear();
  Column_stream stream(p, columns, k.lines);
  for (gint64 id = 0; id < stream.size(); ++id) {
    Bsn_column *col = stream.next(id);
    Column_memory &m = columns[static_cast<size_t>(id)];
    Column_run w(k, col, m, memory->band, run);
    if (!w.begin()) continue;
    w.find_due([&](gint64 i) { due.push_back({id, col, i}); });
    w.end();
    w.watch();
  }
  // The due cells a chunk at a time: first their records and the cells
  // themselves, read in loops whose loads do not wait for each other, so
  // that they are fetched together rather than one by one as each is
  // worked out; then the work, and the blocks of the cells worked out
  // brought up to date.
  double touched = 0;
  std::optional<Column_run> w;  // of the column of the due cell at work
  for (size_t c = 0; c < due.size(); c += kChunk) {
    const size_t end = std::min(due.size(), c + kChunk);
    for (size_t d = c; d < end; ++d)
      touched += columns[static_cast<size_t>(due[d].id)].at(due[d].i, k.lines)[kT];
    for (size_t d = c; d < end; ++d) touched -= due[d].col->cell[static_cast<size_t>(due[d].i)]->t;
    for (size_t d = c; d < end; ++d) {
      if (!w || due[d].id != due[d - 1].id)
        w.emplace(k, due[d].col, columns[static_cast<size_t>(due[d].id)], memory->band, run);
      w->settle_carried(due[d].i);
      const bool next_block = d + 1 < due.size() && due[d + 1].id == due[d].id &&
                              due[d + 1].i / kBlock == due[d].i / kBlock;
      if (!next_block) w->refresh(due[d].i / kBlock);
    }
  }
  memory->touched = touched;
}

}  // namespace

gint compact(Bsn_column *s) {
  utl_check_requirement_or_return(s, 0);
  Compaction k;
  k.take_constants();
  Compact_stats stats;
  compact_without_memory(k, s, &stats);
  return 0;
}

gboolean compact_cube(Bsn_cube *p) {
  utl_check_requirement_or_return(p, FALSE);
  return compact_cube_since(p, NULL, NULL);
}

Compact_memory *compact_memory_new(double tolerance) {
  Compact_memory *m = new Compact_memory();
  m->tolerance = tolerance > 0 ? tolerance : 0;
  m->band = Band::of(m->tolerance);
  return m;
}

Compact_memory *compact_memory_destroy(Compact_memory *m) {
  delete m;
  return NULL;
}

gboolean compact_cube_since(Bsn_cube *p, Compact_memory *memory, Compact_stats *stats) {
  utl_check_requirement_or_return(p, FALSE);
  Compact_stats run;
  const gint64 n = bsn_cube_size(p);
  if (!memory) {
    Compaction k;
    k.take_constants();
    Bsn_column *const *cols = p->block.data();
    const gint64 m = std::min<gint64>(n, static_cast<gint64>(p->block.size()));
    for (gint64 id = 0; id < m; ++id) {
      // The next columns and the tops of their cells.
      if (id + 2 < m) __builtin_prefetch(cols[id + 2]);
      if (id + 1 < m)
        if (const Bsn_column *next = cols[id + 1]; next && next->len > 0)
          __builtin_prefetch(next->cell.data() + next->len - 1);
      compact_without_memory(k, cols[id], &run);
    }
  } else {
    Compaction &k = memory->k;
    k.take_constants();
    // Other constants make every cell's thickness another: forget them all.
    k.flatten(&memory->now);
    if (memory->now != memory->constants) {
      std::swap(memory->now, memory->constants);
      for (Column_memory &m : memory->columns) {
        m.watch = 0;
        m.len = 0;
      }
    }
    if (memory->columns.size() != static_cast<size_t>(n))
      memory->columns.resize(static_cast<size_t>(n));
    if (memory->tolerance > 0) {
      compact_within(p, memory, &run);
    } else {
      Column_stream stream(p, memory->columns, k.lines);
      for (gint64 id = 0; id < stream.size(); ++id)
        compact_column(k, stream.next(id), memory->columns[static_cast<size_t>(id)], &run);
    }
  }
  run.water *= bsn_cube_x_res(p) * bsn_cube_y_res(p);
  if (stats) *stats = run;
  return TRUE;
}

double compact_sediment(double v, double sigma, double rho_grain, double rho_max, double rho_sat,
                        double rho_w, double c) {
  return v * (rho_grain - rho_w) / ((rho_sat - rho_max) * std::exp(-c * sigma) + rho_max - rho_w);
}
