#include "getsurface.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "bsn_image.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_units.h"

namespace {

constexpr double kDegreesToRadians = UTL_RAD_PER_DEG_15;
constexpr double kMinRelief = 0.001;            // m: end tops closer than this give no circle
constexpr double kMinThickness = 1e-5;          // m: thinner failed columns are no failure
constexpr double kOnTop = 1e-9;                 // m: an end this close to its top lies on it
constexpr double kRebuildMove = 0.1;            // m: a top that moved more is rebuilt
constexpr gint32 kMinCapacity = 128;            // nodes of a new column record
constexpr double kCosPi8 = 0.9238795325112867;  // the earthquake acts at pi/8 from
constexpr double kSinPi8 = 0.3826834323650898;  // the vertical on a trial surface
constexpr double kPoreCap = 0.9;                // pore pressure at most 0.9 of the slice's load
constexpr double kFosLow = 0.005;
constexpr double kFosHigh = 500.;
constexpr double kFosTolerance = 0.01;

using Cell = Utl_owned<Bsn_cell, bsn_cell_destroy>;

gint32 n_columns(const Bsn_cube *cube) { return cube ? cube->n_y : 0; }

const Bsn_column *column(const Bsn_cube *cube, gint32 j) { return cube->col[0][j]; }

double top(const Bsn_cube *cube, gint32 j) { return bsn_column_top_height(column(cube, j)); }

// A height of the circle of radius r whose lowest point is the downslope
// end's top t_down, d metres along the profile from that end:
// R - sqrt(R^2 - d^2) above t_down, without the cancellation of two near
// values.
inline double circle_height(double t_down, double r, double d) {
  return t_down + d * d / (r + std::sqrt(std::max(r * r - d * d, 0.)));
}

// The radius of the circle through end tops h apart over a span of l.
inline double circle_radius(double l, double h) { return (l * l + h * h) / (2. * std::fabs(h)); }

// The ends are put on their column tops when they lie within 1e-9 m of
// them, so that neither a slice nor a cut sees a sliver of rounding there.
inline void snap_ends(double *z, gint32 len, double t_up, double t_down) {
  if (std::fabs(z[0] - t_up) <= kOnTop) z[0] = t_up;
  if (std::fabs(z[len - 1] - t_down) <= kOnTop) z[len - 1] = t_down;
}

// The circle through end tops t_up and t_down of a surface of len columns
// dy apart, into z; false when the ends lie within 1 mm of level.
bool circle_through(double t_up, double t_down, double dy, gint32 len, double *z) {
  const double h = t_up - t_down;
  if (!(std::fabs(h) >= kMinRelief)) return false;
  const double l = dy * (len - 1);
  const double r = circle_radius(l, h);
  for (gint32 k = 0; k < len; ++k) z[k] = circle_height(t_down, r, k * dy - l);
  snap_ends(z, len, t_up, t_down);
  return true;
}

// The circle of (row, len) at its len columns, when there is one.
bool circle_heights(const Bsn_cube *cube, gint32 row, gint32 len, double *z) {
  const gint32 n = n_columns(cube);
  if (row < 0 || len < 1 || row + len >= n) return false;
  return circle_through(top(cube, row), top(cube, row + len - 1), bsn_cube_y_res(cube), len, z);
}

bool ellipse_heights(const Bsn_cube *cube, gint32 row, gint32 len, double *z) {
  const gint32 n = n_columns(cube);
  if (row < 0 || len < 2 || row + len >= n) return false;
  const double t_up = top(cube, row);
  const double h = t_up - top(cube, row + len - 1);
  if (!(std::fabs(h) >= kMinRelief)) return false;
  const double dy = bsn_cube_y_res(cube);
  const double l = dy * (len - 1);
  for (gint32 k = 0; k < len; ++k) {
    const double s = (k * dy - l) / l;
    z[k] = t_up - std::fabs(h) * std::sqrt(std::max(1. - s * s, 0.));
  }
  return true;
}

// Validity of the surface (row, len) of heights z on a section of n columns
// whose tops and bases top_of(c) and base_of(c) give.
template <class Top, class Base>
bool valid_on(gint32 n, gint32 row, gint32 len, const double *z, Top top_of, Base base_of) {
  if (row < 0 || len < 1 || row + len >= n) return false;
  if (top_of(row) < top_of(row + len - 1)) return false;
  if (len < 3) return true;
  for (gint32 k = 1; k < len - 1; ++k)
    if (z[k] >= top_of(row + k) || z[k] < base_of(row + k)) return false;
  return true;
}

gboolean plane_is_valid(const Bsn_cube *cube, gint32 row, gint32 len, const double *z) {
  return valid_on(
      n_columns(cube), row, len, z, [cube](gint32 c) { return top(cube, c); },
      [cube](gint32 c) { return bsn_column_base_height(column(cube, c)); });
}

// Bounds of a circle height that take neither its root nor its quotient.
// On the circle of radius r whose lowest point is t_down, the rise d metres
// along is E = d^2 / (r + sqrt(r^2 - d^2)) = (d^2 / 2r) phi(s), s = d^2 / r^2
// <= 1, with phi(s) = 2 / (1 + sqrt(1 - s)) between 1 and 1 + s.  The
// computed height lies well within kBoundSlack of the rise (the root's
// rounding where s nears 1 is the worst, some 2e-8) and kBoundFloor of
// |t_down| of the true one, so the bounds widened by both hold it whatever
// its rounding.  They hold for spacings and curvatures far from the ends of
// the doubles, which kBoundedRange keeps them to.
constexpr double kBoundSlack = 1e-6;
constexpr double kBoundFloor = 1e-12;
constexpr double kBoundedRange = 1e50;
// The rounding allowance of a radius worked out from a clearance.
constexpr double kRadiusSlack = 1e-12;
// Whole numbers of metres up to this are exact, and so are their products
// with a column count and their differences.
constexpr double kExactSpan = 4503599627370496.;  // 2^52

// The failure line of a section of n columns dy apart with the given tops
// and bases into line, and the valid surfaces into valid_surfaces (see
// failure_line), start column by start column: the circles and the
// validity test of circle_heights and plane_is_valid, value for value, with
// the cheap rejections first.
// While the downslope end moves out from a start column, the lowest top
// between the ends is kept as a running minimum: every circle height is
// z_k = t_down + (a term >= 0), never below the downslope end's top, so an
// interior top at or below that end's top sinks the surface without a
// circle.  Likewise an interior base that no height can lie below (the
// highest base at or below t_down) needs no test.  An interior height is
// worked out only where its bounds fall on both sides of its column's top,
// of its base or of the line so far: elsewhere they decide the test, and a
// height above the line does not lower it.  O(n) work per start column
// beyond the circles that are valid or cut the sea floor.
void line_by_start(const double *tops, const double *bases, gint32 n, double dy, double *line,
                   unsigned char *valid_surfaces) {
  double z[FAIL_N_LENGTHS];
  gint32 worked_out[FAIL_N_LENGTHS];  // the interior columns whose height was worked out
  for (gint32 i = 0; i < n; ++i) {
    const double t_up = tops[i];
    // Lowest top and highest base of columns i+1 .. i+j-2, the interior of
    // a surface of length j.
    double low_top = G_MAXDOUBLE, high_base = -G_MAXDOUBLE;
    for (gint32 c = i + 1; c < i + FAIL_MIN_LENGTH - 1 && c < n; ++c) {
      low_top = std::min(low_top, tops[c]);
      high_base = std::max(high_base, bases[c]);
    }
    for (gint32 j = FAIL_MIN_LENGTH; j < FAIL_N_LENGTHS && i + j < n; ++j) {
      if (j > FAIL_MIN_LENGTH) {
        low_top = std::min(low_top, tops[i + j - 2]);
        high_base = std::max(high_base, bases[i + j - 2]);
      }
      const double t_down = tops[i + j - 1];
      // A surface rising downslope is no failure; nor one whose ends lie
      // level (no circle).
      if (t_up < t_down) continue;
      const double h = t_up - t_down;
      if (!(std::fabs(h) >= kMinRelief)) continue;
      if (low_top <= t_down) continue;
      const bool bases_clear = high_base <= t_down;
      const double l = dy * (j - 1);
      // The radius that the heights take, worked out with the first of
      // them.  The bounds take the curvature 1 / 2r from the span and the
      // relief, and the rise at m = j - 1 - k columns from the downslope end
      // as m^2 times that of one column, both within a few roundings.
      double r = 0.;
      const double half_curvature = std::fabs(h) / (l * l + h * h);
      const bool bounded = dy > 1. / kBoundedRange && half_curvature > 1. / kBoundedRange;
      const double one_column = dy * dy * half_curvature;
      const double s_one = 4. * one_column * half_curvature;  // s at one column
      const double floor = kBoundFloor * std::fabs(t_down);
      const double lo_0 = t_down - floor, lo_2 = one_column * (1. - kBoundSlack);
      const double hi_0 = t_down + floor, hi_2 = one_column * (1. + kBoundSlack);
      const double hi_4 = hi_2 * s_one;
      bool valid = true;
      gint32 n_worked = 0;
      for (gint32 k = 1; k < j - 1; ++k) {
        const gint32 c = i + k;
        if (bounded) {
          const double m = j - 1 - k;
          const double mm = m * m;
          const double lo = lo_0 + lo_2 * mm;
          const double hi = hi_0 + mm * (hi_2 + hi_4 * mm);
          if ((lo >= tops[c]) | (!bases_clear & (hi < bases[c]))) {
            valid = false;
            break;
          }
          if ((hi < tops[c]) & (bases_clear | (lo >= bases[c])) & (lo > line[c])) continue;
        }
        if (r == 0.) r = circle_radius(l, h);
        z[k] = circle_height(t_down, r, k * dy - l);
        if (z[k] >= tops[c] || (!bases_clear && z[k] < bases[c])) {
          valid = false;
          break;
        }
        worked_out[n_worked++] = k;
      }
      if (!valid) continue;
      if (r == 0.) r = circle_radius(l, h);
      z[0] = circle_height(t_down, r, 0 * dy - l);
      z[j - 1] = circle_height(t_down, r, (j - 1) * dy - l);
      snap_ends(z, j, t_up, t_down);
      line[i] = std::min(line[i], z[0]);
      line[i + j - 1] = std::min(line[i + j - 1], z[j - 1]);
      for (gint32 w = 0; w < n_worked; ++w) {
        const gint32 k = worked_out[w];
        line[i + k] = std::min(line[i + k], z[k]);
      }
      if (valid_surfaces) valid_surfaces[static_cast<size_t>(i) * FAIL_N_LENGTHS + j] = 1;
    }
  }
}

// The radius of the circle whose lowest point lies x below a point d
// metres along from it (d2 = d^2): the surface of that radius from the
// downslope end passes x above its end's top at that point.
inline double radius_to(double d2, double x) { return (d2 + x * x) / (2. * x); }

// The same line and surfaces, downslope end by downslope end, for a
// spacing dy whose multiples up to the longest span are exact: then column
// c lies d = (c - e) dy from the downslope end e on every surface that ends
// there, and the computed heights at c fall as the radius grows (each step
// of circle_height is monotonic).  A surface (i, e) clears its interior
// tops exactly when its radius exceeds the radius to each top (the circle
// through that top with its lowest point at e) and keeps above its
// interior bases when it stays below the radius to each base above t_down;
// the running extremes of those radii, widened or narrowed so that they
// decide the computed heights' tests whatever their rounding (the bounds'
// slack and floor on the clearance, kRadiusSlack on the radius), settle
// all but a few surfaces without a height, and those few are worked out.
// Of the valid surfaces from i < c the one of the largest radius lies
// lowest under an interior column c.  O(1) work per surface and interior
// column, a division or two each.
void line_by_end(const double *tops, const double *bases, gint32 n, double dy, double *line,
                 unsigned char *valid_surfaces) {
  double radius[FAIL_N_LENGTHS];  // by e - i: the valid surface's radius, 0 for the others
  for (gint32 e = FAIL_MIN_LENGTH - 1; e + 1 < n; ++e) {
    const double t_down = tops[e];
    const gint32 first = std::max(0, e - (FAIL_N_LENGTHS - 2));
    // Over the interior columns i+1 .. e-1, growing landward with the start
    // i: the lowest top and highest base, the radius above which every top
    // is certainly cleared and the one below which some top is certainly
    // cut, and the radius below which every base above t_down is certainly
    // kept and the one above which some base is certainly cut.
    double low_top = G_MAXDOUBLE, high_base = -G_MAXDOUBLE;
    double clears_tops = 0., cuts_a_top = 0.;
    double keeps_bases = G_MAXDOUBLE, cuts_a_base = G_MAXDOUBLE;
    for (gint32 i = e - 1; i >= first; --i) {
      const gint32 j = e - i + 1;
      radius[e - i] = 0.;
      if (i + 1 < e) {
        const gint32 c = i + 1;
        const double d = (c - e) * dy, d2 = d * d;
        low_top = std::min(low_top, tops[c]);
        high_base = std::max(high_base, bases[c]);
        const double g = tops[c] - t_down;
        const double slack = kBoundSlack * std::fabs(g) +
                             kBoundFloor * (std::fabs(t_down) + std::fabs(tops[c]));
        const double g_in = g - slack, g_out = g + slack;
        clears_tops = std::max(
            clears_tops, g_in > 0. ? radius_to(d2, g_in) * (1. + kRadiusSlack) : G_MAXDOUBLE);
        if (g_out > 0.)
          cuts_a_top = std::max(cuts_a_top, radius_to(d2, g_out) * (1. - kRadiusSlack));
        if (bases[c] > t_down) {
          const double b = bases[c] - t_down;
          const double b_slack =
              kBoundSlack * b + kBoundFloor * (std::fabs(t_down) + std::fabs(bases[c]));
          keeps_bases = std::min(keeps_bases, radius_to(d2, b + b_slack) * (1. - kRadiusSlack));
          if (b - b_slack > 0.)
            cuts_a_base = std::min(cuts_a_base, radius_to(d2, b - b_slack) * (1. + kRadiusSlack));
        }
      }
      if (j < FAIL_MIN_LENGTH) continue;
      const double t_up = tops[i];
      // The cheap rejections of line_by_start.
      if (t_up < t_down) continue;
      const double h = t_up - t_down;
      if (!(std::fabs(h) >= kMinRelief)) continue;
      if (low_top <= t_down) continue;
      const bool bases_clear = high_base <= t_down;
      const double l = dy * (j - 1);
      const double r = circle_radius(l, h);
      bool valid;
      if (r < cuts_a_top || (!bases_clear && r > cuts_a_base)) {
        valid = false;
      } else if (r > clears_tops && (bases_clear || r < keeps_bases)) {
        valid = true;
      } else {
        valid = true;
        for (gint32 k = 1; valid && k < j - 1; ++k) {
          const double z = circle_height(t_down, r, k * dy - l);
          valid = !(z >= tops[i + k] || (!bases_clear && z < bases[i + k]));
        }
      }
      if (!valid) continue;
      radius[e - i] = r;
      double z[FAIL_N_LENGTHS];
      z[0] = circle_height(t_down, r, 0 * dy - l);
      z[j - 1] = circle_height(t_down, r, (j - 1) * dy - l);
      snap_ends(z, j, t_up, t_down);
      line[i] = std::min(line[i], z[0]);
      line[e] = std::min(line[e], z[j - 1]);
      if (valid_surfaces) valid_surfaces[static_cast<size_t>(i) * FAIL_N_LENGTHS + j] = 1;
    }
    // Column c = i + 1 lies under the valid surfaces from i and landward.
    double best = 0.;
    gint32 best_i = -1;
    for (gint32 i = first; i + 1 < e; ++i) {
      if (radius[e - i] > best) {
        best = radius[e - i];
        best_i = i;
      }
      if (best_i < 0) continue;
      const gint32 k = i + 1 - best_i;
      const double l = dy * (e - best_i);
      line[i + 1] = std::min(line[i + 1], circle_height(t_down, best, k * dy - l));
    }
  }
}

// The failure line of a section of n columns dy apart with the given tops
// and bases into line: for every column the lowest height of any valid
// trial circle (circle_heights and plane_is_valid) of length 5 to 99 that
// crosses it, G_MAXDOUBLE where none does.  With valid_surfaces, its entry
// row * FAIL_N_LENGTHS + len is set for the valid surfaces and cleared for
// the others.  Spacings of whole metres take line_by_end, the others
// line_by_start; both give these values to the last bit.
void failure_line(const double *tops, const double *bases, gint32 n, double dy, double *line,
                  unsigned char *valid_surfaces = NULL) {
  std::fill(line, line + n, G_MAXDOUBLE);
  if (valid_surfaces)
    std::fill(valid_surfaces, valid_surfaces + static_cast<size_t>(n) * FAIL_N_LENGTHS, 0);
  if (dy >= 1. && dy == std::floor(dy) && dy * FAIL_N_LENGTHS < kExactSpan)
    line_by_end(tops, bases, n, dy, line, valid_surfaces);
  else
    line_by_start(tops, bases, n, dy, line, valid_surfaces);
}

// The tops and bases of the cube's columns into tops and bases (n values
// each).
void tops_and_bases(const Bsn_cube *cube, gint32 n, double *tops, double *bases) {
  for (gint32 j = 0; j < n; ++j) {
    const Bsn_column *col = column(cube, j);
    tops[j] = bsn_column_top_height(col);
    bases[j] = bsn_column_base_height(col);
  }
}

// The tops and bases of the profile's cube into p->tops and p->bases.
void refresh_heights(Fail_profile *p) {
  const gint32 n = n_columns(p->cube);
  p->tops.resize(static_cast<size_t>(n));
  p->bases.resize(static_cast<size_t>(n));
  tops_and_bases(p->cube, n, p->tops.data(), p->bases.data());
}

// TRUE when the failure line was computed from the present section, p->tops
// and p->bases.
bool line_is_current(const Fail_profile *p) {
  return p->line.size() == p->tops.size() && p->line_dy == bsn_cube_y_res(p->cube) &&
         p->line_tops == p->tops && p->line_bases == p->bases;
}

// The failure line of the profile's cube, in p->line, with the valid
// surfaces in p->valid: computed again only when a column's top or base,
// the spacing or the number of columns differs from those it was last
// computed from.  Refreshes p->tops and p->bases.
const double *profile_failure_line(Fail_profile *p) {
  refresh_heights(p);
  if (!line_is_current(p)) {
    const size_t n = p->tops.size();
    p->line.resize(n);
    p->valid.resize(n * FAIL_N_LENGTHS);
    p->line_dy = bsn_cube_y_res(p->cube);
    failure_line(p->tops.data(), p->bases.data(), static_cast<gint32>(n), p->line_dy,
                 p->line.data(), p->valid.data());
    p->line_tops = p->tops;
    p->line_bases = p->bases;
  }
  return p->line.data();
}

// The friction angles of the environment sediment's grain types, degrees,
// worked out once for the columns of an update: a cell's friction angle is
// their mean weighted by its fractions.
struct Type_friction {
  std::vector<double> angle;           // by type slot
  std::vector<unsigned char> present;  // the slot holds a type
  Type_friction() {
    const Bsn_sediment *env = bsn_sediment_env();
    const size_t n = env ? static_cast<size_t>(env->len) : 0;
    angle.assign(n, 0.);
    present.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
      if (const Bsn_type *t = env->l[i].get()) {
        angle[i] = bsn_type_friction_angle(t);
        present[i] = 1;
      }
  }
  // bsn_cell_friction_angle of c, summed over the types in their order as
  // it sums them; a cell of another type count goes to it, which reports
  // the cell.
  double of(const Bsn_cell *c) const {
    if (angle.empty() || static_cast<size_t>(c->n) != angle.size())
      return bsn_cell_friction_angle(c);
    double sum = 0.;
    for (size_t i = 0; i < angle.size(); ++i)
      if (present[i]) sum += c->f[i] * angle[i];
    return sum;
  }
};

// bsn_cell_density of c from the environment's type table (NULL when
// there is none), summed over the present types in their order as it sums
// them: a type's void ratio is the table's, and the compacted density of
// the types takes one quotient each.  A cell of another type count goes to
// bsn_cell_density, which reports the cell.
double cell_density(const Bsn_cell *c, const Bsn_type_table *types) {
  if (!types || c->n != types->n) return bsn_cell_density(c);
  const double ratio = c->t / c->t_0;
  const double rho_w = types->rho_w;
  double sum = 0.;
  for (gint64 i = 0; i < c->n; ++i) {
    if (!(c->f[i] > BSN_SEDIMENT_ABSENT)) continue;
    const double e_c = ratio * (1. + types->void_ratio[i]) - 1.;
    sum += c->f[i] * ((types->rho_grain[i] + rho_w * e_c) / (1. + e_c));
  }
  return sum;
}

// bsn_cell_sediment_mass of c with the environment's type table (NULL when
// there is none).
double cell_sediment_mass(const Bsn_cell *c, const Bsn_type_table *types) {
  return types && c->n == types->n ? bsn_cell_sediment_mass_with_table(types, c)
                                   : bsn_cell_sediment_mass(c);
}

// bsn_cell_cohesion of c under the load, summed over the present types in
// their order as it sums them: the power law of the effective load, which
// is the same for every type, taken once.  A cell of another type count
// goes to bsn_cell_cohesion, which reports the cell.
double cell_cohesion(const Bsn_cell *c, double load, const Bsn_type_table *types) {
  if (!types || c->n != types->n) return bsn_cell_cohesion(c, load);
  const double excess = load - c->pressure;
  const double cohesion = bsn_type_cohesion(NULL, excess > 0. ? excess : 0.);
  double sum = 0.;
  for (gint64 i = 0; i < c->n; ++i)
    if (c->f[i] > BSN_SEDIMENT_ABSENT) sum += c->f[i] * cohesion;
  return sum;
}

// What building the nodes of records works with: the types' friction
// angles, the environment's type table and a cell of its sediment (NULL
// when there is none) to mix the sediment above a node in.
struct Node_scratch {
  Type_friction friction;
  const Bsn_type_table *types = bsn_sediment_env_table();
  Cell above{bsn_cell_new_env()};
};

// The nodes of a record from the column (the stored values untouched).
void build_nodes(Fail_column *rec, const Bsn_column *col, double z_f, const Fail_const *consts,
                 Node_scratch &scratch) {
  rec->changed = 1;
  rec->fail_height = z_f;
  const gint32 len =
      col && fail_line_is_usable(z_f) ? static_cast<gint32>(bsn_column_top_nbins(col, z_f)) : 0;
  fail_resize_fail_column(rec, len);
  rec->len = len;
  if (len == 0) return;

  const gint32 i_bot = static_cast<gint32>(bsn_column_len(col)) - len;
  const Bsn_cell *const *cells = col->cell.data();
  // The friction angle and the cohesion under the sediment load at each
  // cell's base, averaged by thickness from each node's cell to the top:
  // bsn_column_avg_property's means of the "friction_angle" property and
  // bsn_column_avg_property_with_load's of the "cohesion" property, value
  // for value.  The load is summed from the top as the latter sums it.  The
  // two running means, a quotient each per cell, go down the cells
  // together so that neither waits on the other's quotients.
  {
    const Bsn_type_table *types = scratch.types;
    const double g = bsn_gravity();
    double *phi = rec->friction.data(), *coh = rec->cohesion.data();
    const Bsn_cell *const *c = cells + i_bot;
    double load = 0.;
    auto cohesion_at = [&](gint32 i) {
      load += cell_sediment_mass(c[i], types) * g;
      return cell_cohesion(c[i], load, types);
    };
    double below = c[len - 1]->t;
    phi[len - 1] = scratch.friction.of(c[len - 1]);
    coh[len - 1] = cohesion_at(len - 1);
    for (gint32 i = len - 2; i >= 0; --i) {
      const double above = below;
      below = above + c[i]->t;
      phi[i] = (phi[i + 1] * above + scratch.friction.of(c[i]) * (below - above)) / below;
      coh[i] = (coh[i + 1] * above + cohesion_at(i) * (below - above)) / below;
    }
  }
  // Degrees to radians.
  for (gint32 i = 0; i < len; ++i) {
    rec->friction[i] *= kDegreesToRadians;
    rec->tan_friction[i] = std::tan(rec->friction[i]);
  }
  const double p_w = bsn_column_water_pressure(col);
  const double top_height = bsn_column_top_height(col);

  // Node i at the top of cell i_bot + i; the last node is the column top.
  double h = bsn_column_base_height(col);
  for (gint32 c = 0; c < i_bot; ++c) h += cells[c]->t;
  for (gint32 i = 0; i < len; ++i) {
    h += cells[i_bot + i]->t;
    rec->height[i] = std::max(z_f, i == len - 1 ? top_height : h);
  }

  // Loads from the top down, with the sediment above each node mixed as it
  // is passed.
  const double g = bsn_gravity();
  Bsn_cell *above = scratch.above.get();
  if (above) bsn_cell_clear(above);
  for (gint32 i = len - 1; i >= 0; --i) {
    if (i < len - 1) bsn_cell_add(above, cells[i_bot + i + 1]);
    const double depth = top_height - rec->height[i];
    rec->load[i] =
        depth > 0. ? depth * g * (cell_density(above, scratch.types) - consts->rho_w) : 0.;
  }

  for (gint32 i = 0; i < len; ++i) {
    if (i_bot + i < bsn_column_len(col)) {
      rec->excess_pressure[i] = bsn_cell_excess_pressure(cells[i_bot + i], p_w);
    } else {
      rec->excess_pressure[i] = 0.;
      const char *d = FAILURE_LOG_DOMAIN;
      g_log(d, G_LOG_LEVEL_DEBUG, "column is %p", static_cast<const void *>(col));
      g_log(d, G_LOG_LEVEL_DEBUG, "i_bot is %d", i_bot);
      g_log(d, G_LOG_LEVEL_DEBUG, "i is %d", i);
      g_log(d, G_LOG_LEVEL_DEBUG, "c->len is %ld", static_cast<long>(bsn_column_len(col)));
    }
  }
}

// A record rebuilt for the failure-line height z_f, every stored value 999.
void reinit_column(Fail_column *rec, const Bsn_column *col, double z_f, const Fail_const *consts,
                   Node_scratch &scratch) {
  std::fill(std::begin(rec->fos), std::end(rec->fos), FAIL_FOS_NOT_COMPUTED);
  build_nodes(rec, col, z_f, consts, scratch);
}

// The slices of a surface into out (at most len of them); their number, or
// -1 when the surface has no slices.
// tops and bases are those of the profile's cube.
// With tan_phi, the tangents of the slices' friction angles go there.
gint32 janbu_fill(const Fail_profile *p, const double *tops, const double *bases, gint32 row,
                  const double *z, gint32 len, Fail_slice *out, double *tan_phi = NULL) {
  const Bsn_cube *cube = p->cube;
  const gint32 n = p->n_cols;
  const double dy = bsn_cube_y_res(cube);
  const double a = bsn_cube_quake(cube);
  gint32 count = 0;
  for (gint32 k = 0; k < len && row + k < n; ++k) {
    const gint32 c = row + k;
    const Fail_column *rec = p->cols[c].get();
    if (!rec || rec->len == 0) return -1;
    const double t = tops[c];
    double zk = z[k];
    if (zk > t + kOnTop) return -1;
    zk = std::min(zk, t);
    zk = std::max(zk, bases[c]);

    const double *first = rec->height.data();
    gint32 node = static_cast<gint32>(std::lower_bound(first, first + rec->len, zk) - first);
    if (node >= rec->len) node = rec->len - 1;

    Fail_slice &s = out[count++];
    s = Fail_slice{};
    s.height = t - zk;
    s.cohesion = rec->cohesion[node];
    s.friction_angle = rec->friction[node];
    if (tan_phi) tan_phi[count - 1] = rec->tan_friction[node];
    s.width = dy;
    s.weight = dy * rec->load[node];
    const double rise = len < 2 ? 0. : (k + 1 < len ? z[k + 1] - z[k] : z[len - 1] - z[len - 2]);
    s.base_angle = std::fabs(std::atan(rise / dy));
    s.quake_v = a * kCosPi8;
    s.quake_h = a * kSinPi8;
    s.pore_pressure = std::min(rec->excess_pressure[node], kPoreCap * s.weight / s.width);
  }
  return count;
}

bool surface_in_profile(const Fail_profile *p, gint32 row, gint32 len) {
  return row >= 0 && row < p->n_cols && len >= 0 && len < FAIL_N_LENGTHS;
}

// The factor of safety of surface (row, len) worked out afresh, in the
// profile's scratch, p->tops and p->bases being those of its cube.
double fresh_fos(Fail_profile *p, gint32 row, gint32 len) {
  const double *tops = p->tops.data(), *bases = p->bases.data();
  double *z = p->circle.data();
  if (row < 0 || len < 1 || row + len >= p->n_cols) return FAIL_FOS_NONE;
  // The failure line of this section knows which surfaces are valid.
  const bool known = p->valid_now && len >= FAIL_MIN_LENGTH;
  if (known && !p->valid[static_cast<size_t>(row) * FAIL_N_LENGTHS + len]) return FAIL_FOS_NONE;
  if (tops[row] < tops[row + len - 1] ||
      !circle_through(tops[row], tops[row + len - 1], bsn_cube_y_res(p->cube), len, z))
    return FAIL_FOS_NONE;
  if (!known && !valid_on(
                    p->n_cols, row, len, z, [tops](gint32 c) { return tops[c]; },
                    [bases](gint32 c) { return bases[c]; }))
    return FAIL_FOS_NONE;
  const gint32 count =
      janbu_fill(p, tops, bases, row, z, len, p->slices.data(), p->slice_tan_phi.data());
  if (count < 0) return FAIL_FOS_NONE;
  // The slices share the cube's earthquake.
  const Fail_quake_share quake = fail_quake_share(&p->slices[0]);
  double driving = 0.;
  for (gint32 k = 0; k < count; ++k) {
    double d;
    p->terms[k] = fail_slice_terms_with(&p->slices[k], p->slice_tan_phi[k], &quake, &d);
    driving += d;
  }
  return fail_terms_fos(p->terms.data(), count, driving, kFosLow, kFosHigh, kFosTolerance);
}

}  // namespace

// ---- Stored values and the failure line ---------------------------------------------

gboolean fail_fos_is_valid(double fos) { return fos >= 0.; }
gboolean fail_fos_is_ignored(double fos) { return fos <= FAIL_FOS_IGNORE; }
gboolean fail_line_is_usable(double z) { return z < G_MAXDOUBLE; }

// ---- Trial surfaces ----------------------------------------------------------------

namespace {

// The heights of a trial surface of the given shape, when it is valid.
double *valid_surface(bool (*shape)(const Bsn_cube *, gint32, gint32, double *),
                      const Bsn_cube *cube, gint32 row, gint32 len, double *heights) {
  if (row < 0 || len < 1 || row + len >= n_columns(cube)) return NULL;
  double *z = heights ? heights : g_new(double, len);
  if (shape(cube, row, len, z) && plane_is_valid(cube, row, len, z)) return z;
  if (!heights) g_free(z);
  return NULL;
}

}  // namespace

double *get_circle(const Bsn_cube *cube, gint32 row, gint32 len, double *heights) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", NULL);
  return valid_surface(circle_heights, cube, row, len, heights);
}

double *get_ellipse(const Bsn_cube *cube, gint32 row, gint32 len, double *heights) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", NULL);
  return valid_surface(ellipse_heights, cube, row, len, heights);
}

gboolean fail_check_failure_plane_is_valid(const Bsn_cube *cube, gint32 row, gint32 len,
                                           const double *heights) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", FALSE);
  utl_check_requirement_or_return_text(heights != NULL, "heights", FALSE);
  return plane_is_valid(cube, row, len, heights);
}

double *fail_get_failure_line(const Bsn_cube *cube) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", NULL);
  const gint32 n = n_columns(cube);
  if (n < 1) return NULL;
  std::vector<double> tops(static_cast<size_t>(n)), bases(static_cast<size_t>(n));
  tops_and_bases(cube, n, tops.data(), bases.data());
  double *line = g_new(double, n);
  failure_line(tops.data(), bases.data(), n, bsn_cube_y_res(cube), line);
  return line;
}

Bsn_cube *get_failure_surface(const Bsn_cube *cube, gint32 row, gint32 len) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", NULL);
  const gint32 n = n_columns(cube);
  if (row < 0 || len < 1 || row + len > n) return NULL;
  if (bsn_column_thickness(column(cube, row)) < kMinThickness) return NULL;
  if (top(cube, row) < top(cube, row + len - 1)) return NULL;
  std::vector<double> z(static_cast<size_t>(len));
  if (!get_circle(cube, row, len, z.data())) return NULL;

  std::vector<gint64> rows(static_cast<size_t>(len), 0);
  std::vector<gint64> cols(static_cast<size_t>(len));
  for (gint32 k = 0; k < len; ++k) cols[static_cast<size_t>(k)] = row + k;
  Bsn_cube *failed = bsn_cube_copy_cols(cube, rows.data(), cols.data(), z.data(), len);
  for (gint32 k = 1; k < len - 1; ++k)
    if (bsn_column_thickness(bsn_cube_col(failed, k)) < kMinThickness)
      return bsn_cube_destroy(failed);
  return failed;
}

// ---- Column records -------------------------------------------------------------------

Fail_column *fail_new_fail_column(gint32 n_nodes) {
  auto *rec = new Fail_column;
  fail_resize_fail_column(rec, std::max(n_nodes, kMinCapacity));
  return fail_reset_fail_column(rec);
}

Fail_column *fail_resize_fail_column(Fail_column *rec, gint32 n_nodes) {
  utl_check_requirement_or_return_text(rec != NULL, "rec", NULL);
  if (n_nodes <= rec->size) return rec;
  for (std::vector<double> *a :
       {&rec->load, &rec->excess_pressure, &rec->friction, &rec->tan_friction, &rec->height,
        &rec->cohesion})
    a->resize(static_cast<size_t>(n_nodes), 0.);
  rec->size = n_nodes;
  return rec;
}

Fail_column *fail_reset_fail_column(Fail_column *rec) {
  utl_check_requirement_or_return_text(rec != NULL, "rec", NULL);
  std::fill(std::begin(rec->fos), std::end(rec->fos), FAIL_FOS_NONE);
  rec->changed = 1;
  return rec;
}

Fail_column *fail_reinit_fail_column(Fail_column *rec, const Bsn_column *col, double z_f,
                                     const Fail_const *consts) {
  utl_check_requirement_or_return_text(rec != NULL, "rec", NULL);
  utl_check_requirement_or_return_text(consts != NULL, "consts", rec);
  Node_scratch scratch;
  reinit_column(rec, col, z_f, consts, scratch);
  return rec;
}

Fail_column *fail_destroy_fail_column(Fail_column *rec) {
  delete rec;
  return NULL;
}

// ---- The profile ----------------------------------------------------------------------

Fail_profile *fail_init_fail_profile(Bsn_cube *cube, const Fail_const *consts) {
  return fail_reinit_fail_profile(NULL, cube, consts);
}

Fail_profile *fail_reinit_fail_profile(Fail_profile *p, Bsn_cube *cube, const Fail_const *consts) {
  utl_check_requirement_or_return_text(cube != NULL, "cube", p);
  utl_check_requirement_or_return_text(consts != NULL, "consts", p);
  utl_check_requirement_or_return_text(bsn_cube_is_1d(cube), "bsn_cube_is_1d(cube)", p);
  if (!p) p = new Fail_profile;
  p->fos_min = FAIL_FOS_NOT_COMPUTED;
  p->fail_row = p->fail_len = -1;
  const gint32 n = n_columns(cube);
  if (n > p->size) {
    p->cols.resize(static_cast<size_t>(n));
    p->size = n;
  }
  p->n_cols = n;
  p->n_changed = 0;
  p->cube = cube;
  p->consts = *consts;

  const double *line = profile_failure_line(p);
  Node_scratch scratch;
  for (gint32 j = 0; j < n; ++j) {
    std::unique_ptr<Fail_column> &rec = p->cols[static_cast<size_t>(j)];
    if (rec) {
      reinit_column(rec.get(), column(cube, j), line[j], consts, scratch);
    } else {
      const Bsn_column *col = column(cube, j);
      const gint32 need = fail_line_is_usable(line[j])
                              ? static_cast<gint32>(bsn_column_top_nbins(col, line[j]))
                              : 0;
      rec.reset(fail_new_fail_column(need));
      build_nodes(rec.get(), col, line[j], consts, scratch);
    }
  }
  return p;
}

Fail_profile *fail_reset_fail_profile(Fail_profile *p) {
  utl_check_requirement_or_return_text(p != NULL, "p", NULL);
  p->fos_min = FAIL_FOS_NOT_COMPUTED;
  p->fail_row = p->fail_len = -1;
  for (gint32 j = 0; j < p->n_cols; ++j)
    if (p->cols[j]) fail_reset_fail_column(p->cols[j].get());
  return p;
}

void fail_update_fail_profile(Fail_profile *p) {
  utl_check_requirement_or_return_text(p != NULL, "p", );
  utl_check_requirement_or_return_text(p->cube != NULL, "p->cube", );
  const gint32 n = p->n_cols;
  const double *line = profile_failure_line(p);
  Node_scratch scratch;
  p->n_changed = 0;
  for (gint32 j = 0; j < n; ++j) {
    Fail_column *rec = p->cols[j].get();
    const double recorded = rec->len > 0 ? rec->height[rec->len - 1] : rec->fail_height;
    // A column that no valid circle crosses, before or now, has no nodes
    // to rebuild (and its recorded top is no height).
    if (!fail_line_is_usable(rec->fail_height) && !fail_line_is_usable(line[j])) continue;
    if (std::fabs(recorded - top(p->cube, j)) > kRebuildMove) {
      reinit_column(rec, column(p->cube, j), line[j], &p->consts, scratch);
      p->n_changed++;
    }
  }

  // A surface is stale when any of its own columns was rebuilt: next[i] is
  // the first rebuilt column at or after i.
  gint32 next = n;
  for (gint32 i = n - 1; i >= 0; --i) {
    if (p->cols[i]->changed) next = i;
    for (gint32 j = 0; j < FAIL_N_LENGTHS && i + j <= n; ++j)
      if (next < i + j) p->cols[i]->fos[j] = FAIL_FOS_NONE;
  }

  p->fos_min = FAIL_FOS_NOT_COMPUTED;
  p->fail_row = p->fail_len = -1;
  for (gint32 i = 0; i < n; ++i)
    for (gint32 j = 0; j < FAIL_N_LENGTHS; ++j) {
      const double v = p->cols[i]->fos[j];
      if (fail_fos_is_valid(v) && v < p->fos_min) {
        p->fos_min = v;
        p->fail_row = i;
        p->fail_len = j;
      }
    }
  g_log(NULL, G_LOG_LEVEL_DEBUG, "%d of %d columns have changed since last examination",
        p->n_changed, n);
}

void fail_examine_fail_profile(Fail_profile *p) {
  utl_check_requirement_or_return_text(p != NULL, "p", );
  utl_check_requirement_or_return_text(p->cube != NULL, "p->cube", );
  const gint32 n = p->n_cols;
  const gint32 a = std::max(0, bsn_cube_river_mouth_1d(p->cube) - 3);
  if (n - a >= 4) {
    // Four consecutive blocks of q columns; the (n - a) mod 4 columns at the
    // far end start no surface.
    const gint32 q = (n - a) / 4;
    // A surface is worked out afresh when one of its columns changed: the
    // first changed column at or after its start lies within it.
    refresh_heights(p);
    p->valid_now = line_is_current(p);
    p->next_changed.resize(static_cast<size_t>(n));
    gint32 next = n;
    for (gint32 i = n - 1; i >= 0; --i) {
      if (p->cols[i]->changed) next = i;
      p->next_changed[i] = next;
    }
    for (gint32 r = a; r < a + 4 * q; ++r) {
      double best = FAIL_FOS_NOT_COMPUTED;
      gint32 best_len = -1;
      for (gint32 len = FAIL_MIN_LENGTH; r + len < n && len < FAIL_N_LENGTHS; ++len) {
        double &stored = p->cols[r]->fos[len];
        if (fail_fos_is_ignored(stored)) {
          g_log(NULL, G_LOG_LEVEL_DEBUG, "ignoring surface at (%d,%d)", r, len);
          continue;
        }
        if (p->next_changed[r] < r + len) stored = fresh_fos(p, r, len);
        if (fail_fos_is_valid(stored) && stored < best) {
          best = stored;
          best_len = len;
        }
      }
      if (fail_fos_is_valid(best) && best < p->fos_min) {
        p->fos_min = best;
        p->fail_row = r;
        p->fail_len = best_len;
      }
    }
  }
  for (gint32 j = 0; j < n; ++j) p->cols[j]->changed = 0;
}

double fail_get_fail_profile_fos(Fail_profile *p, gint32 row, gint32 len) {
  utl_check_requirement_or_return_text(p != NULL, "p", FAIL_FOS_NONE);
  utl_check_requirement_or_return_text(surface_in_profile(p, row, len),
                                       "surface inside the profile", FAIL_FOS_NONE);
  bool changed = false;
  for (gint32 k = row; k < row + len && k < p->n_cols; ++k)
    changed = changed || p->cols[k]->changed;
  if (!changed) return p->cols[row]->fos[len];
  refresh_heights(p);
  p->valid_now = line_is_current(p);
  return fresh_fos(p, row, len);
}

Fail_slice **fail_get_janbu_parameters(const Fail_profile *p, gint32 row, const double *heights,
                                       gint32 len) {
  utl_check_requirement_or_return_text(p != NULL, "p", NULL);
  utl_check_requirement_or_return_text(heights != NULL, "heights", NULL);
  if (row < 0 || len < 1 || row >= p->n_cols) return NULL;
  std::vector<Fail_slice> slices(static_cast<size_t>(len));
  const gint32 n = n_columns(p->cube);
  std::vector<double> tops(static_cast<size_t>(n)), bases(static_cast<size_t>(n));
  tops_and_bases(p->cube, n, tops.data(), bases.data());
  const gint32 count = janbu_fill(p, tops.data(), bases.data(), row, heights, len, slices.data());
  if (count < 0) return NULL;
  Fail_slice **out = g_new0(Fail_slice *, count + 1);
  for (gint32 k = 0; k < count; ++k)
    out[k] = static_cast<Fail_slice *>(g_memdup2(&slices[k], sizeof(Fail_slice)));
  return out;
}

void fail_free_janbu_parameters(Fail_slice **slices) {
  for (Fail_slice **s = slices; s && *s; ++s) g_free(*s);
  g_free(slices);
}

void fail_set_failure_surface_ignore(Fail_profile *p, gint32 row, gint32 len) {
  utl_check_requirement_or_return_text(p != NULL, "p", );
  utl_check_requirement_or_return_text(surface_in_profile(p, row, len),
                                       "surface inside the profile", );
  p->cols[row]->fos[len] = FAIL_FOS_IGNORE;
}

Fail_profile *fail_destroy_failure_profile(Fail_profile *p) {
  delete p;
  return NULL;
}

// ---- Dump and load ----------------------------------------------------------------------

namespace {

constexpr char kDumpMagic[8] = {'F', 'A', 'I', 'L', 'P', 'R', 'O', 'F'};

template <class T>
bool put(FILE *fp, const T *v, size_t n = 1) {
  return n == 0 || fwrite(v, sizeof(T), n, fp) == n;
}

template <class T>
bool get(FILE *fp, T *v, size_t n = 1) {
  return n == 0 || fread(v, sizeof(T), n, fp) == n;
}

// TRUE when the stream can still hold n bytes (always for a stream that
// cannot tell), so that a corrupt count allocates nothing.
bool holds(FILE *fp, double n) {
  const long at = ftell(fp);
  if (at < 0 || fseek(fp, 0, SEEK_END) != 0) return true;
  const long end = ftell(fp);
  fseek(fp, at, SEEK_SET);
  return n <= static_cast<double>(end - at);
}

}  // namespace

gboolean fail_dump_fail_profile(FILE *fp, const Fail_profile *p, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return_text(fp != NULL, "fp", FALSE);
  utl_check_requirement_or_return_text(p != NULL && p->cube != NULL, "p && p->cube", FALSE);
  bool ok = put(fp, kDumpMagic, sizeof kDumpMagic) && put(fp, &p->n_cols) && put(fp, &p->fos_min) &&
            put(fp, &p->fail_row) && put(fp, &p->fail_len) && put(fp, &p->n_changed) &&
            put(fp, &p->consts);
  for (gint32 j = 0; ok && j < p->n_cols; ++j) {
    const Fail_column *rec = p->cols[j].get();
    const size_t len = static_cast<size_t>(rec->len);
    ok = put(fp, &rec->len) && put(fp, &rec->changed) && put(fp, &rec->fail_height) &&
         put(fp, rec->fos, FAIL_N_LENGTHS) && put(fp, rec->load.data(), len) &&
         put(fp, rec->excess_pressure.data(), len) && put(fp, rec->friction.data(), len) &&
         put(fp, rec->height.data(), len) && put(fp, rec->cohesion.data(), len);
  }
  if (!ok) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_IO, "Cannot write the failure profile");
    return FALSE;
  }
  GError *cube_error = NULL;
  bsn_cube_write(fp, p->cube, &cube_error);
  if (cube_error) {
    g_propagate_prefixed_error(error, cube_error, "Cannot write the failure profile's cube: ");
    return FALSE;
  }
  return TRUE;
}

Fail_profile *fail_load_fail_profile(FILE *fp, Bsn_cube **cube, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(fp != NULL, "fp", NULL);
  utl_check_requirement_or_return_text(cube != NULL, "cube", NULL);
  std::unique_ptr<Fail_profile> p(new Fail_profile);
  char magic[sizeof kDumpMagic];
  bool ok = get(fp, magic, sizeof magic) && std::equal(magic, magic + sizeof magic, kDumpMagic) &&
            get(fp, &p->n_cols) && p->n_cols >= 0 &&
            holds(fp, (FAIL_N_LENGTHS + 2.) * sizeof(double) * p->n_cols) && get(fp, &p->fos_min) &&
            get(fp, &p->fail_row) && get(fp, &p->fail_len) && get(fp, &p->n_changed) &&
            get(fp, &p->consts);
  if (ok) {
    p->cols.resize(static_cast<size_t>(p->n_cols));
    p->size = p->n_cols;
  }
  for (gint32 j = 0; ok && j < p->n_cols; ++j) {
    gint32 len = 0;
    ok = get(fp, &len) && len >= 0 && holds(fp, 5. * sizeof(double) * len);
    if (!ok) break;
    std::unique_ptr<Fail_column> rec(fail_new_fail_column(len));
    rec->len = len;
    const size_t n = static_cast<size_t>(len);
    ok = get(fp, &rec->changed) && get(fp, &rec->fail_height) &&
         get(fp, rec->fos, FAIL_N_LENGTHS) && get(fp, rec->load.data(), n) &&
         get(fp, rec->excess_pressure.data(), n) && get(fp, rec->friction.data(), n) &&
         get(fp, rec->height.data(), n) && get(fp, rec->cohesion.data(), n);
    for (size_t i = 0; i < n; ++i) rec->tan_friction[i] = std::tan(rec->friction[i]);
    p->cols[static_cast<size_t>(j)] = std::move(rec);
  }
  if (!ok) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                "Not a failure profile dump, or a short one");
    return NULL;
  }
  GError *cube_error = NULL;
  Bsn_cube *c = bsn_cube_read(fp, &cube_error);
  if (!c) {
    if (cube_error)
      g_propagate_prefixed_error(error, cube_error, "Cannot read the failure profile's cube: ");
    else
      g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                  "Cannot read the failure profile's cube");
    return NULL;
  }
  if (bsn_cube_n_y(c) != p->n_cols) {
    g_set_error(error, G_FILE_ERROR, G_FILE_ERROR_FAILED,
                "The failure profile's cube has %d columns, its profile %d", bsn_cube_n_y(c),
                p->n_cols);
    bsn_cube_destroy(c);
    return NULL;
  }
  p->cube = c;
  *cube = c;
  return p.release();
}
