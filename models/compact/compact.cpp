#include "compact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "utl_error.h"
#include "utl_num.h"

GQuark compact_error_quark(void) { return g_quark_from_static_string("compact-error-quark"); }

namespace {

// Relative difference below which two thicknesses are the same.
constexpr double kSameThickness = 1e-12;

// The most a cell passed over could lie above the thickness that working
// it out would give, relative: a quarter of kSameThickness, which leaves
// three quarters for the roundings of the two workings.
constexpr double kSkipThinning = 0.25 * kSameThickness;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The grain-type constants that compaction reads, taken from the
// environment sediment's table once per call of the model.
struct Compaction {
  std::vector<double> kappa;      // compressibility, 1/Pa
  std::vector<double> rho_grain;  // kg/m^3
  std::vector<double> rho_max;    // bulk density at the minimum void ratio, kg/m^3
  std::vector<double> rho_sat;    // bulk density of fresh sediment, kg/m^3
  double rho_w = 0;               // sea water, kg/m^3
  // The rise of the effective stress (Pa) that thins no cell by more than
  // kSkipThinning: infinite when no thickness depends on the stress, -1
  // when the types do not bound the thinning (no cell is passed over).
  double slack = -1;
  const Bsn_type_table *table = NULL;  // for the grain volumes, fetched with the constants

  size_t n_types() const { return kappa.size(); }

  // The constants of the environment sediment as they are now; none when
  // it has no table (no sediment set, or a slot without a type).
  void take_constants() {
    table = bsn_sediment_env_table();
    const size_t n = table ? static_cast<size_t>(table->n) : 0;
    for (std::vector<double> *v : {&kappa, &rho_grain, &rho_max, &rho_sat}) v->resize(n);
    for (size_t j = 0; j < n; ++j) {
      kappa[j] = table->compressibility[j];
      rho_grain[j] = table->rho_grain[j];
      rho_max[j] = table->rho_max[j];
      rho_sat[j] = table->rho_sat[j];
    }
    rho_w = table ? table->rho_w : 0;
    slack = stress_slack();
  }

  // kSkipThinning over the largest relative thinning per pascal,
  // kappa (rho_max - rho_sat) / (rho_sat - rho_w), of the types; -1 when a
  // type lets the thickness grow with the stress or has no finite bound.
  double stress_slack() const {
    double most = 0;
    for (size_t j = 0; j < n_types(); ++j) {
      const bool bounded = kappa[j] >= 0 && rho_max[j] >= rho_sat[j] && rho_sat[j] > rho_w &&
                           rho_grain[j] > rho_w && std::isfinite(kappa[j]) &&
                           std::isfinite(rho_max[j]) && std::isfinite(rho_grain[j]);
      if (!bounded) return -1;
      most = std::max(most, kappa[j] * (rho_max[j] - rho_sat[j]) / (rho_sat[j] - rho_w));
    }
    return most > 0 ? kSkipThinning / most : kInfinity;
  }

  // The constants in one sequence, to tell whether they changed between
  // runs; out keeps its storage.
  void flatten(std::vector<double> *out) const {
    out->assign(1, rho_w);
    for (const std::vector<double> *v : {&kappa, &rho_grain, &rho_max, &rho_sat})
      out->insert(out->end(), v->begin(), v->end());
  }
};

// What the memory holds of one column: per cell, bottom first, the
// effective stress it was worked out with (NaN when it must be worked out
// again), its t_0 and t as the model left them and its fractions.
struct Column_memory {
  gint64 len = 0;             // cells held
  std::vector<double> cells;  // stride(n_types) doubles per cell
};

constexpr size_t kSigma = 0, kT0 = 1, kT = 2, kF = 3;
size_t stride(size_t n_types) { return kF + n_types; }

}  // namespace

struct Compact_memory {
  Compaction k;                        // the constants, kept between runs
  std::vector<double> constants, now;  // the constants of the last run and of this one, flattened
  std::vector<Column_memory> columns;  // by column id
};

namespace {

// The thickness of the grains of cell c under the effective stress sigma.
double compacted_thickness(const Compaction &k, const Bsn_cell *c, double sigma) {
  const double v = bsn_cell_sediment_volume_with_table(k.table, c);
  double t = 0;
  for (size_t j = 0; j < k.n_types(); ++j) {
    const double f = c->f[j];
    if (f <= 0) continue;  // an absent type adds nothing, whatever its densities
    const double rho = k.rho_max[j] + (k.rho_sat[j] - k.rho_max[j]) * std::exp(-k.kappa[j] * sigma);
    t += v * f * (k.rho_grain[j] - k.rho_w) / (rho - k.rho_w);
    if (t < 0) {
      utl_mark_unreachable();
      t = 0;
    }
  }
  return t;
}

// The summed fractions of the types present: the share of a cell's
// thickness whose pore water leaves it as it thins.
double present_fraction(const Bsn_cell *c) {
  double sum = 0;
  for (double f : c->f)
    if (f > BSN_SEDIMENT_ABSENT) sum += f;
  return sum;
}

// The cell is as the model left it (held at rec) and its stress has not
// risen by more than the slack since.
bool still_holds(const Compaction &k, const double *rec, const Bsn_cell *c, double sigma) {
  if (k.slack < 0) return false;
  if (!(sigma <= rec[kSigma] + k.slack)) return false;  // a NaN stress: to be worked out
  if (c->t_0 != rec[kT0] || c->t != rec[kT]) return false;
  for (size_t j = 0; j < k.n_types(); ++j)
    if (c->f[j] != rec[kF + j]) return false;
  return true;
}

void remember(const Compaction &k, double *rec, const Bsn_cell *c, double sigma, bool settled) {
  rec[kSigma] = settled ? sigma : std::numeric_limits<double>::quiet_NaN();
  rec[kT0] = c->t_0;
  rec[kT] = c->t;
  std::copy(c->f.begin(), c->f.begin() + static_cast<long>(k.n_types()), rec + kF);
}

// How many cells ahead of the one at work the walk down a column asks the
// processor to fetch: a cell, its fractions (one pointer further) and its
// record in the memory lie apart from each other and from the cells
// before, and waiting for each in turn costs more than the work on the
// cell.
constexpr gint64 kAhead = 8;

// Compacts one column; mem, when given, is what was kept of it and becomes
// what this run leaves.
void compact_column(Compaction &k, Bsn_column *col, Column_memory *mem, Compact_stats *stats) {
  const gint64 n = bsn_column_len(col);
  if (mem) mem->len = std::min(mem->len, n);
  if (n < 3 || k.n_types() == 0) {
    if (mem) mem->len = 0;
    return;
  }
  const size_t width = stride(k.n_types());
  if (mem && mem->cells.size() < static_cast<size_t>(n) * width)
    mem->cells.resize(static_cast<size_t>(n) * width);
  const gint64 n_types = static_cast<gint64>(k.n_types());
  const double g = bsn_gravity();
  Bsn_cell *const *cells = col->cell.data();

  // The cells at the top are needed first: ask for them all at once.
  for (gint64 i = n - 1; i >= std::max<gint64>(n - 2 * kAhead, 0); --i)
    __builtin_prefetch(cells[i]);
  for (gint64 i = n - 1; i >= std::max<gint64>(n - kAhead, 0); --i) {
    __builtin_prefetch(cells[i]->f.data());
    if (mem) __builtin_prefetch(mem->cells.data() + static_cast<size_t>(i) * width);
  }

  // From the top down, in one walk: the load on a cell is that of the cells
  // above it, summed as bsn_column_load sums it, plus its own, and
  // compaction keeps the grains, hence the loads, as they are.
  double load = 0;
  for (gint64 i = n - 1; i >= 0; --i) {
    if (i >= 2 * kAhead) __builtin_prefetch(cells[i - 2 * kAhead]);
    if (i >= kAhead) {
      __builtin_prefetch(cells[i - kAhead]->f.data());
      if (mem) __builtin_prefetch(mem->cells.data() + static_cast<size_t>(i - kAhead) * width);
    }
    const Bsn_cell *c = cells[i];
    double *rec = mem ? mem->cells.data() + static_cast<size_t>(i) * width : NULL;
    if (c->n != n_types) {
      // Not a cell of the sediment: its sediment load (none) reports it,
      // and it stays.
      load += bsn_cell_sediment_mass(c) * g;
      if (rec) rec[kSigma] = std::numeric_limits<double>::quiet_NaN();
      continue;
    }
    load += bsn_cell_sediment_mass_with_table(k.table, c) * g;
    const double sigma = std::max(load - c->pressure, 0.);
    if (rec && i < mem->len && still_holds(k, rec, c, sigma)) {
      ++stats->passed;
      continue;
    }
    const double t = compacted_thickness(k, c, sigma);
    ++stats->computed;
    // A cell already at its thickness stays, whatever the rounding of its
    // grain volume.
    const double now = c->t;
    const bool thinner = t < now && !utl_compare_dbl(t, now, kSameThickness);
    if (thinner) {
      stats->water += k.rho_w * (now - t) * present_fraction(c);
      ++stats->compacted;
      bsn_column_compact_cell(col, i, t);
    }
    // Left at or below its thickness under this stress, the cell may be
    // passed over until the stress rises; left within the 1e-12 above it,
    // it must be worked out again.
    if (rec) remember(k, rec, c, sigma, thinner || t >= now);
  }
  if (mem) mem->len = n;
}

}  // namespace

gint compact(Bsn_column *s) {
  utl_check_requirement_or_return(s, 0);
  Compaction k;
  k.take_constants();
  Compact_stats stats;
  compact_column(k, s, NULL, &stats);
  return 0;
}

gboolean compact_cube(Bsn_cube *p) {
  utl_check_requirement_or_return(p, FALSE);
  return compact_cube_since(p, NULL, NULL);
}

Compact_memory *compact_memory_new(void) { return new Compact_memory(); }

Compact_memory *compact_memory_destroy(Compact_memory *m) {
  delete m;
  return NULL;
}

gboolean compact_cube_since(Bsn_cube *p, Compact_memory *memory, Compact_stats *stats) {
  utl_check_requirement_or_return(p, FALSE);
  Compact_stats run;
  Compaction local;
  Compaction &k = memory ? memory->k : local;
  k.take_constants();
  const gint64 n = bsn_cube_size(p);
  if (memory) {
    // Other constants make every cell's thickness another: forget them all.
    k.flatten(&memory->now);
    if (memory->now != memory->constants) {
      std::swap(memory->now, memory->constants);
      for (Column_memory &m : memory->columns) m.len = 0;
    }
    if (memory->columns.size() != static_cast<size_t>(n))
      memory->columns.resize(static_cast<size_t>(n));
  }
  for (gint64 id = 0; id < n; ++id) {
    // The next column's record and the top of its array of cells.
    if (id + 2 < n) __builtin_prefetch(bsn_cube_col(p, id + 2));
    if (id + 1 < n) {
      const Bsn_column *next = bsn_cube_col(p, id + 1);
      if (next && next->len > 0) __builtin_prefetch(next->cell.data() + next->len - 1);
    }
    compact_column(k, bsn_cube_col(p, id), memory ? &memory->columns[id] : NULL, &run);
  }
  run.water *= bsn_cube_x_res(p) * bsn_cube_y_res(p);
  if (stats) *stats = run;
  return TRUE;
}

double compact_sediment(double v, double sigma, double rho_grain, double rho_max, double rho_sat,
                        double rho_w, double c) {
  return v * (rho_grain - rho_w) / ((rho_sat - rho_max) * std::exp(-c * sigma) + rho_max - rho_w);
}
