// The "avulsion" process.
// Avulsion: the direction of one named river does a random walk between two
// angle limits (the river avulsion model), so that its mouth wanders along
// the coast; the river may split into more branches as its delta plain
// grows, and in 2-D mode only a fraction of its sediment stays in the plane
// of the section.
//   "river name"                               the cube's river to avulse
//   "standard deviation"                       input value, degrees: one step
//   "minimum angle", "maximum angle"           input values, degrees
//   "fraction of sediment remaining in plane"  input value, 0 .. 1 (2-D)
//   "river can branch?"                        yes: split while the plain grows
//   "seed for random number generator"         0: seeded from the system
//   "left boundary for delta plain"            optional NORTH, SOUTH, EAST,
//   "right boundary for delta plain"             WEST or NONE (any case)
//   "hinge point"                              "i,j"; required in 3-D only
// Angles run counter-clockwise from the x axis (increasing i) towards the y
// axis (increasing j).  The edges are north i = 0, south i = n_x - 1, east
// j = 0 and west j = n_y - 1.  The input values are evaluated at the cube's
// age on every run.
//
// Every run: the limits are narrowed by the boundaries: the angle from the
// hinge to the first shore cell along the right boundary's edge raises the
// lower limit, that along the left boundary's edge lowers the upper one; an
// edge with no shore cell (all land or all sea) leaves its limit as it is.
// The angle to a shore cell is taken on the turn of the sector's middle, so
// that limits across +-180 degrees stay min <= max.  The river is given its
// limits (and, when it is new to the instance, its hinge and the middle of
// its limits as its angle) before it is split, so that new branches start
// from the river's own hinge and sector.  Then, with branching on, the
// river's longest branch is split while the land area per branch of every
// river exceeds 1e7 m^2; every branch takes one step of the walk and its
// mouth is found again.
//
// Random streams.  The instance's generator, made at its first run from
// the seed (seed 0: from the next number of the run's generator, utl_rand.h,
// so that the run repeats all the same), is lent to the river's trunk for
// the run and taken back at its end; the branches that splitting makes get
// generators of their own, drawn from their parent's, which their data
// owns.  A river new to the instance (its first run, or a trunk that
// another process made afresh) gets fresh data; the data of an earlier
// instance goes with it and frees nothing it did not own.
//
// Mass: the process moves rivers, not sediment: it adds and loses nothing.
#include <algorithm>
#include <cmath>
#include <string>

#include "avulsion.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_cube_wide.h"
#include "bsn_shore.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_input_val.h"
#include "utl_num.h"
#include "utl_rand.h"
#include "utl_units.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "avulsion";
// A land area per branch above this splits the river once more, m^2.
constexpr double kAreaPerBranch = 1e7;

constexpr const char *kRiverName = "river name";
constexpr const char *kStdDev = "standard deviation";
constexpr const char *kMinAngle = "minimum angle";
constexpr const char *kMaxAngle = "maximum angle";
constexpr const char *kFraction = "fraction of sediment remaining in plane";
constexpr const char *kCanBranch = "river can branch?";
constexpr const char *kSeed = "seed for random number generator";
constexpr const char *kLeftBoundary = "left boundary for delta plain";
constexpr const char *kRightBoundary = "right boundary for delta plain";
constexpr const char *kHinge = "hinge point";

// The labels of an "avulsion" group.  The angles are directions, within
// a turn either way; the walk's step at most half a turn; the fraction a
// share of the sediment; any seed (0: one from the run's).  The minimum
// angle must not be above the maximum (checked when both are constants;
// equal angles hold the river at that angle), and
// the hinge must be a cell of the basin (checked when the basin is known).
constexpr Varrow_label kLabels[] = {
    varrow_text(kRiverName),
    // The input values in the order in which they take their generators.
    varrow_input_value(kStdDev, "degrees", varrow_between(0, 180)),
    varrow_input_value(kFraction, "", varrow_fraction()),
    varrow_input_value(kMinAngle, "degrees", varrow_between(-360, 360)),
    varrow_input_value(kMaxAngle, "degrees", varrow_between(-360, 360)),
    varrow_yes_no(kCanBranch),
    varrow_integer(kSeed, varrow_any()),
    varrow_optional(varrow_word(kLeftBoundary, "north|south|east|west|none")),
    varrow_optional(varrow_word(kRightBoundary, "north|south|east|west|none")),
    // Required in 3-D mode only.
    varrow_optional(varrow_text(kHinge)),
};

using Input_val = Utl_owned<Utl_input_val, utl_input_val_destroy>;

struct Avulsion_process_data {
  gint32 left_boundary = 0;   // edge that limits the upper angle (BOUNDARY_ codes)
  gint32 right_boundary = 0;  // edge that limits the lower angle
  Input_val std_dev;          // degrees
  Input_val min_angle;        // degrees
  Input_val max_angle;        // degrees
  Input_val fraction;         // of the sediment fluxes kept in the plane (2-D)
  gboolean can_branch = FALSE;
  Utl_owned<GRand, g_rand_free> rand;  // made at the first run
  gint32 seed = 0;                     // 0: seeded from the system
  gint32 reset_angle = 1;  // 1 until a run has put the river in the middle of its limits
  Utl_ind_2 hinge = {};    // (0, 0) in 2-D
  std::string river_name;
  bool has_river = false;  // the river has been given this instance's data
};

// The hinge "i,j" into *hinge: the first two pieces as decimal indices,
// each of which must be a whole number not below 0 and, when the basin is
// known, a cell of it.
void read_hinge(Varrow_params *params, Utl_ind_2 *hinge) {
  const char *text = params->text(kHinge);
  if (!text) return;
  Utl_owned_strv pieces(g_strsplit(text, ",", -1));
  const guint n = g_strv_length(pieces.get());
  gint64 index[2] = {0, 0};
  for (guint k = 0; k < 2 && k < n; ++k) {
    const bool whole = g_ascii_string_to_signed(g_strstrip(pieces.get()[k]), 10, G_MININT32,
                                                G_MAXINT32, &index[k], NULL);
    params->check(whole && index[k] >= 0, kHinge, "Hinge index positive integer");
  }
  if (!params->check(n >= 2, kHinge, "Need i and j index for hinge point")) return;
  *hinge = {(gint32)index[0], (gint32)index[1]};
  if (const Bsn_cube *basin = varrow_basin()) {
    Utl_owned_str rule(g_strdup_printf("the cell lies outside the basin of %d by %d columns",
                                       bsn_cube_n_x(basin), bsn_cube_n_y(basin)));
    params->check(hinge->i < 0 || hinge->j < 0 || bsn_cube_is_in_domain(basin, hinge->i, hinge->j),
                  kHinge, rule.get());
  }
}

// The limit of the input value that is a constant, or NaN.
double constant_of(const Utl_input_val *v) {
  return v && v->type == UTL_INPUT_VAL_CONST ? v->data : utl_nan();
}

// a moved by whole turns into [middle - pi, middle + pi].
double on_turn_of(double a, double middle) {
  return a - 2. * G_PI * std::round((a - middle) / (2. * G_PI));
}

// The river is new to the instance: fresh data on its trunk, to be lent
// the instance's generator at every run, the instance's hinge, and its
// angle to be reset to the middle of its limits.
void take_river(Avulsion_process_data *d, Bsn_river *river) {
  bsn_river_set_avulsion_data(river, avulsion_new(NULL, 0.));
  bsn_river_set_hinge(river, d->hinge.i, d->hinge.j);
  d->has_river = true;
  d->reset_angle = 1;
}

// Splits the river while the land per branch of every river exceeds the
// limit, each split's new branches given data of their own.
void branch(Bsn_cube *cube, Bsn_river *river, const char *name) {
  const double area = bsn_cube_area_above(cube, bsn_cube_sea_level(cube));
  for (gint32 n = bsn_cube_n_branches(cube); n > 0 && area / n > kAreaPerBranch;) {
    bsn_cube_split_river(cube, name);
    bsn_river_impart_avulsion_data(river);
    const gint32 now = bsn_cube_n_branches(cube);
    if (now <= n) break;  // nothing left to split
    n = now;
  }
}

}  // namespace

gint32 boundary_from_string(const char *text) {
  if (!text) return BOUNDARY_NONE;
  static const struct {
    const char *word;
    gint32 code;
  } words[] = {{"NORTH", BOUNDARY_NORTH},
               {"SOUTH", BOUNDARY_SOUTH},
               {"EAST", BOUNDARY_EAST},
               {"WEST", BOUNDARY_WEST}};
  for (const auto &w : words)
    if (g_ascii_strcasecmp(text, w.word) == 0) return w.code;
  return BOUNDARY_NONE;
}

double constrain_angle(const Bsn_cube *cube, Utl_ind_2 hinge, gint32 boundary) {
  const gint32 n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  Utl_owned<Utl_ind_2, g_free> shore;
  switch (boundary) {
    case BOUNDARY_NORTH:
      shore.reset(bsn_cube_find_shore(cube, 0, FALSE));
      break;
    case BOUNDARY_SOUTH:
      shore.reset(bsn_cube_find_shore(cube, n_x - 1, FALSE));
      break;
    case BOUNDARY_EAST:
      shore.reset(bsn_cube_find_shore(cube, 0, TRUE));
      break;
    case BOUNDARY_WEST:
      shore.reset(bsn_cube_find_shore(cube, n_y - 1, TRUE));
      break;
    default:
      break;
  }
  return shore ? bsn_cube_get_angle(cube, hinge, *shore) : utl_nan();
}

double *constrain_river_to_domain(const Bsn_cube *cube, Utl_ind_2 hinge, const double limits[2],
                                  const gint32 boundaries[2], double result[2]) {
  double lo = limits[0], hi = limits[1];
  const double middle = (lo + hi) / 2.;
  if (boundaries[0] != BOUNDARY_NONE) {
    const double a = on_turn_of(constrain_angle(cube, hinge, boundaries[0]), middle);
    if (a > lo) lo = a;
  }
  if (boundaries[1] != BOUNDARY_NONE) {
    const double a = on_turn_of(constrain_angle(cube, hinge, boundaries[1]), middle);
    if (a < hi) hi = a;
  }
  result[0] = lo;
  result[1] = hi;
  return result;
}

gboolean init_avulsion(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Avulsion_process_data>(p);
  Varrow_params params(p, t, kLabels);
  d->left_boundary = boundary_from_string(params.text(kLeftBoundary));
  d->right_boundary = boundary_from_string(params.text(kRightBoundary));
  d->std_dev.reset(params.input_value(kStdDev));
  d->fraction.reset(params.input_value(kFraction));
  d->min_angle.reset(params.input_value(kMinAngle));
  d->max_angle.reset(params.input_value(kMaxAngle));
  d->can_branch = params.yes_no(kCanBranch);
  d->seed = params.integer(kSeed);
  if (const char *name = params.text(kRiverName)) d->river_name = name;
  d->reset_angle = 1;
  d->hinge = {0, 0};
  const double lo = constant_of(d->min_angle.get()), hi = constant_of(d->max_angle.get());
  Utl_owned_str crossed(
      g_strdup_printf("must not be below the minimum angle (%g degrees)", lo));
  params.check(!(hi < lo), kMaxAngle, crossed.get());
  if (bsn_mode_is_3d()) {
    params.require(kHinge);
    read_hinge(&params, &d->hinge);
  }
  return params.done(error);
}

gboolean init_avulsion_data(Bsn_process *p, Bsn_cube *cube, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data<Avulsion_process_data>(p);
  if (!d || !cube) return FALSE;
  if (!bsn_cube_is_in_domain(cube, d->hinge.i, d->hinge.j)) {
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM,
                "%s: %d, %d: the cell lies outside the basin of %d by %d columns", kHinge,
                d->hinge.i, d->hinge.j, bsn_cube_n_x(cube), bsn_cube_n_y(cube));
    return FALSE;
  }
  d->rand.reset(d->seed ? g_rand_new_with_seed(static_cast<guint32>(d->seed))
                        : utl_rand_new_from_run());
  d->has_river = false;
  if (Bsn_river *river = bsn_cube_river_by_name(cube, d->river_name.c_str())) take_river(d, river);
  d->reset_angle = 1;
  return TRUE;
}

Bsn_process_info run_avulsion(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Avulsion_process_data>(p);
  if (!d || !cube) return info;
  if (!d->rand) {
    GError *e = NULL;
    if (!init_avulsion_data(p, cube, &e)) varrow_run_fails(kDomain, "%s", e->message);
  }

  Bsn_river *river = bsn_cube_river_by_name(cube, d->river_name.c_str());
  if (!river) {
    utl_mark_unreachable();
    return info;
  }
  if (!d->has_river || !bsn_river_avulsion_data(river)) take_river(d, river);

  const double age = bsn_cube_age_in_years(cube);
  // A distribution whose mean the label allows may draw a share outside 0
  // to 1 (a normal one): the share is held to them.
  const double fraction =
      std::clamp(varrow_input_value_at(kDomain, kFraction, d->fraction.get(), age), 0., 1.);
  const double std_dev =
      varrow_input_value_at(kDomain, kStdDev, d->std_dev.get(), age) * UTL_RAD_PER_DEG_15;
  const double limits[2] = {
      varrow_input_value_at(kDomain, kMinAngle, d->min_angle.get(), age) * UTL_RAD_PER_DEG_15,
      varrow_input_value_at(kDomain, kMaxAngle, d->max_angle.get(), age) * UTL_RAD_PER_DEG_15};
  const gint32 boundaries[2] = {d->right_boundary, d->left_boundary};
  double constrained[2];
  constrain_river_to_domain(cube, d->hinge, limits, boundaries, constrained);
  const double min_angle = constrained[0], max_angle = constrained[1];

  // Equal limits hold the river at one angle; crossed ones (input values
  // that drew them so, or the edges' shores narrowing them past each other)
  // leave the river no direction to take.
  if (max_angle < min_angle) {
    if (limits[0] == min_angle && limits[1] == max_angle)
      varrow_run_fails(kDomain, "%s: %g degrees: above the %s (%g degrees) at %g years",
                       kMinAngle, min_angle / UTL_RAD_PER_DEG_15, kMaxAngle,
                       max_angle / UTL_RAD_PER_DEG_15, age);
    varrow_run_fails(kDomain,
                     "%s, %s: %g, %g degrees: the boundaries of the delta plain narrow them to %g, "
                     "%g degrees, which cross, at %g years",
                     kMinAngle, kMaxAngle, limits[0] / UTL_RAD_PER_DEG_15,
                     limits[1] / UTL_RAD_PER_DEG_15, min_angle / UTL_RAD_PER_DEG_15,
                     max_angle / UTL_RAD_PER_DEG_15, age);
  }

  if (d->reset_angle) {
    bsn_river_set_angle(river, (min_angle + max_angle) / 2.);
    d->reset_angle = 0;
  }
  bsn_river_set_angle_limit(river, min_angle, max_angle);

  // The generator and the spread are lent before any split, so that new
  // branches are seeded from the instance's stream and inherit its spread.
  Avulsion_data *data = bsn_river_avulsion_data(river);
  data->std_dev = std_dev;
  avulsion_lend_rand(data, d->rand.get());
  if (d->can_branch) branch(cube, river, d->river_name.c_str());

  bsn_cube_avulse_river(cube, river);
  avulsion_lend_rand(data, NULL);

  const Utl_ind_2 mouth = bsn_river_mouth(river);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time         : %f", age);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "river name   : %s", d->river_name.c_str());
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "minimum angle: %f", bsn_river_min_angle(river));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "maximum angle: %f", bsn_river_max_angle(river));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "angle        : %f", bsn_river_angle_to_deg(river));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "position (x) : %d", mouth.i);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "position (y) : %d", mouth.j);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "fraction     : %f", fraction);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "no. branches : %d", bsn_river_n_branches(river));

  if (bsn_mode_is_2d()) bsn_river_adjust_mass(river, fraction);
  return info;
}

gboolean destroy_avulsion(Bsn_process *p) {
  return varrow_user_data_destroy<Avulsion_process_data>(p);
}
