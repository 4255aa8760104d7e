/*
 * Runs a river-avulsion model on one Bsn_cube with a single trunk river and publishes it twice
 * over the same Avulsion_state: as a Bmi_function_table and as the BMI_AVULSION_ functions.
 * Initialize reads a text configuration, makes the basin, then places the river and splits it into
 * mouths; the basin comes first because the river settings act on the cube's trunk. A run takes
 * whole days: it swings every branch, finds the mouths again and shares the water and bed-load
 * inflows among the leaves. Variable names are resolved to storage through one table, and a
 * written value passes through after_set so that the cube and the walk follow the state.
 */
#include "bmi_avulsion.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "avulsion.h"
#include "bmi_support.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_river.h"
#include "bsn_sediment.h"
#include "bsn_shore.h"
#include "utl_dlm_file.h"
#include "utl_error.h"

namespace {

// Both makers of a basin, avulsion_set_grid and avulsion_set_elevation_from_file, name their river
// with this, so a replaced trunk keeps the name of the old one.
constexpr const char *kRiverName = "AvulsionRiver1";
// Degrees to radians as the configuration files of this component have
// always been read: 3.14/180, not pi/180.  The walk's settings, the study
// program's files and the expected angles of their runs depend on it.
constexpr double kDegToRad = 3.14 / 180.;
// Written by every initialize, the second included, so inflows that a caller set beforehand are
// lost; set them after initialize.
constexpr double kBedLoadIn = 250;     // kg/s, set by initialize
constexpr double kDischargeIn = 1000;  // m^3/s, set by initialize

using Sediment = Utl_owned<Bsn_sediment, bsn_sediment_destroy>;
using River = Utl_owned<Bsn_river, bsn_river_destroy>;
using Rivers = Utl_owned<Bsn_river *, g_free>;
using Ids = Utl_owned<gint64, g_free>;
using Error = Utl_owned<GError, g_error_free>;

// An empty vector may still return a non-null data(), so emptiness is tested here; callers can
// then take NULL to mean that there is no storage yet.
double *data_of(std::vector<double> &v) { return v.empty() ? NULL : v.data(); }

// The variables of the table, in the order of its output list, and their
// storage in the state (the direct entry points' names are among them).
// Grid 0 holds single values, grid 1 the per-leaf arrays (each handed over
// as one item of n_river_mouths doubles), grid 2 the columns; the grid is
// also the rank the direct entry points give.
struct Avulsion_var : Bmi_var {
  // Takes the state at each lookup instead of holding an address, because the vectors are
  // reassigned when the mouth count or the basin changes. The lambdas below capture nothing, which
  // lets them convert to plain function pointers in a constexpr table.
  double *(*storage)(Avulsion_state &s);  // its storage; NULL when missing
};
constexpr Avulsion_var kVars[] = {
    {{"channel_outflow_end__location_model_y_component", 1, "m", BMI_INOUT},
     [](Avulsion_state &a) { return data_of(a.mouth_y); }},
    {{"surface_bed_load_sediment__mass_flow_rate", 2, "kg / s", BMI_OUTPUT},
     [](Avulsion_state &a) { return data_of(a.bed_load_grid); }},
    {{"channel_inflow_end_bed_load_sediment__mass_flow_rate", 0, "kg / s", BMI_INOUT},
     [](Avulsion_state &a) { return &a.bed_load_in; }},
    {{"channel_outflow_end_water__discharge", 1, "m^3 / s", BMI_INOUT},
     [](Avulsion_state &a) { return data_of(a.branch_discharge); }},
    {{"avulsion_model__sediment_bed_load_exponent", 0, "1", BMI_INOUT},
     [](Avulsion_state &a) { return &a.bed_load_exponent; }},
    {{"channel_inflow_end_to_channel_outflow_end__angle", 1, "radian", BMI_OUTPUT},
     [](Avulsion_state &a) { return data_of(a.mouth_angle); }},
    {{"avulsion_model__water_discharge_exponent", 0, "1", BMI_INOUT},
     [](Avulsion_state &a) { return &a.discharge_exponent; }},
    {{"channel_inflow_end_water__discharge", 0, "m^3 / s", BMI_INOUT},
     [](Avulsion_state &a) { return &a.discharge_in; }},
    {{"channel_outflow_end__location_model_x_component", 1, "m", BMI_INOUT},
     [](Avulsion_state &a) { return data_of(a.mouth_x); }},
    {{"avulsion_model__random_walk_variance_constant", 0, "radian", BMI_INOUT},
     [](Avulsion_state &a) { return &a.variance; }},
    {{"channel_outflow_end_bed_load_sediment__mass_flow_rate", 1, "kg / s", BMI_INOUT},
     [](Avulsion_state &a) { return data_of(a.mouth_bed_load); }},
    {{"surface__elevation", 2, "m", BMI_INPUT},
     [](Avulsion_state &a) { return data_of(a.elevation); }},
};
// Positions in kVars: kY is 0 and kElevation is 11. Nothing checks the match, so a row added to or
// moved in the table needs the same change here, or the name lists and after_set pick the wrong
// variable.
enum Var_row { kY, kSurfaceBedLoad, kInflowBedLoad, kOutflowDischarge, kBedLoadExponent, kAngle,
               kDischargeExponent, kInflowDischarge, kX, kVariance, kOutflowBedLoad, kElevation };

// The names of the rows in order, ended by NULL.
template <size_t N>
constexpr std::array<const char *, N + 1> names_of(const Var_row (&order)[N]) {
  // Value-initialized with one entry more than there are names, so the last stays NULL: 10 rows
  // give an array of 11. count_null_terminated_list and g_strdupv stop at that entry.
  std::array<const char *, N + 1> names{};
  for (size_t k = 0; k < N; ++k) names[k] = kVars[order[k]].name;
  return names;
}

// The direct entry points' lists, stored in the state by initialize: the
// first nine inputs are outputs too.
constexpr auto kStateInputs =
    names_of({kVariance, kBedLoadExponent, kDischargeExponent, kInflowDischarge, kInflowBedLoad,
              kOutflowBedLoad, kOutflowDischarge, kX, kY, kElevation});
// Elevation is listed although its table row is a pure input: direct_storage accepts names from
// this list alone, so a variable left out here could be neither read nor written through the
// direct entry points.
constexpr auto kStateOutputs =
    names_of({kVariance, kBedLoadExponent, kDischargeExponent, kInflowDischarge, kInflowBedLoad,
              kOutflowBedLoad, kOutflowDischarge, kX, kY, kAngle, kElevation, kSurfaceBedLoad});

// The storage of a variable of the table; NULL for another name or missing
// storage.
double *storage_of(Avulsion_state &s, const char *name) {
  const Avulsion_var *v = bmi_find_var(kVars, name);
  return v ? v->storage(s) : NULL;
}

// The number of doubles of a variable of grid (rank) 0, 1 or 2.
gint64 size_of_grid(const Avulsion_state &s, int grid) {
  // Widened before the multiplication, so that the product of two large column counts is formed in
  // 64 bits.
  if (grid == 2) return (gint64)s.n_x * s.n_y;
  // Equals the length of the per-leaf vectors because fit_leaf_arrays sets both together; callers
  // copy this many doubles without a further check.
  if (grid == 1) return s.n_river_mouths;
  return 1;
}

// t clamped to the range of an int; NaN gives INT_MIN (nothing is due).
int to_day(double t) {
  // The comparison is negated so that NaN, for which every comparison is false, ends here.
  // Converting an out-of-range double to int is undefined, hence both bounds; in between the cast
  // truncates, so 3.9 gives 3.
  if (!(t > (double)INT_MIN)) return INT_MIN;
  if (t >= (double)INT_MAX) return INT_MAX;
  return (int)t;
}

// Borrowed from the cube and NULL before there is one. The pointer dies with the cube, so fetch it
// again after anything that replaces the basin.
Bsn_river *trunk(const Avulsion_state &s) {
  return s.cube ? bsn_cube_borrow_nth_river(s.cube.get(), 0) : NULL;
}

// Calls f on every branch of the river.
template <class F>
void for_each_branch(Bsn_river *river, F f) {
  // The array of pointers is freed here, while the branches stay the river's. It is a list taken
  // before the first call of f, and a NULL list means no calls.
  Rivers all(bsn_river_branches(river));
  for (Bsn_river **b = all.get(); b && *b; ++b) f(*b);
}

// The six per-leaf arrays := n zeros.
void fit_leaf_arrays(Avulsion_state &s, gint32 n) {
  // assign drops the old values and may move the memory, so a pointer handed out earlier for one
  // of these arrays must not be used after a refit.
  for (std::vector<double> *v : {&s.branch_bed_load, &s.branch_discharge, &s.mouth_x, &s.mouth_y,
                                 &s.mouth_bed_load, &s.mouth_angle})
    v->assign((size_t)n, 0.);
  // Kept in step with the vector lengths, since size_of_grid reports it as the number of doubles
  // to copy.
  s.n_river_mouths = n;
}

// Splits the river's longest branch once and gives the new branches walk
// data; FALSE when the river did not grow.
bool split_once(Avulsion_state &s) {
  // The leaf count is compared before and after because callers loop on the result: without the
  // FALSE for a river that did not grow, avulsion_set_total_river_mouths would never end.
  Bsn_river *r = trunk(s);
  if (!r) return false;
  const gint32 before = bsn_river_n_leaves(r);
  bsn_cube_split_river(s.cube.get(), bsn_river_name_loc(r));
  // The branches made by the split carry no walk data yet, and bsn_river_avulse leaves a branch
  // without data at its angle.
  bsn_river_impart_avulsion_data(r);
  return bsn_river_n_leaves(r) > before;
}

// The cube's base heights := elevation.
void refresh_bathymetry(Avulsion_state &s) {
  // The cube is handed a bare pointer without a length, so the heights are passed on only when
  // their number matches the cube's size.
  if (s.cube && s.elevation.size() == (size_t)bsn_cube_size(s.cube.get()))
    bsn_cube_set_bathy_data(s.cube.get(), s.elevation.data());
}

// A new cube of n_x by n_y columns on the state's resolutions, its base
// heights from z when given, with the river as its trunk; the default
// sediment installed first when no environment sediment is (its cells hold
// fractions of it).  NULL when the cube cannot be made.
Bsn_cube *new_basin(const Avulsion_state &s, gint32 n_x, gint32 n_y, const double *z,
                    const Bsn_river *river) {
  if (!bsn_sediment_env_is_set()) {
    Utl_owned_str text(bsn_sediment_default_text());
    // The scan fills a plain pointer first and the owner takes it over afterwards, so that the
    // error is freed on both the failing and the normal way out.
    GError *e = NULL;
    Sediment sediment(bsn_sediment_scan_text(text.get(), &e));
    Error error(e);
    if (error) {
      utl_print_on_error(error.get(), "%s: Error creating sediment.", "Avulsion");
      return NULL;
    }
    bsn_sediment_set_env(sediment.get());
  }
  Bsn_cube *c = bsn_cube_new(n_x, n_y);
  if (!c) return NULL;
  bsn_cube_set_z_res(c, 1.);
  bsn_cube_set_y_res(c, s.dy);
  bsn_cube_set_x_res(c, s.dx);
  // Without z the base heights stay as bsn_cube_new made them.
  if (z) bsn_cube_set_bathy_data(c, z);
  // The caller keeps and destroys its own river object, so later changes to the river have to go
  // through trunk() and not through the object passed in.
  bsn_cube_add_trunk(c, river);
  return c;
}

// The state takes over the cube: its shape, elevations and a zeroed
// bed-load grid.
void take_basin(Avulsion_state &s, Bsn_cube *c) {
  // Destroys the previous cube and its rivers. The order below matters: _avulsion_update_elevation
  // divides by n_y and fills no more cells than elevation holds, so both must be set before it is
  // called.
  s.cube.reset(c);
  s.n_x = bsn_cube_n_x(c);
  s.n_y = bsn_cube_n_y(c);
  s.elevation.assign((size_t)bsn_cube_size(c), 0.);
  s.bed_load_grid.assign(s.elevation.size(), 0.);
  _avulsion_update_elevation(&s);
}

// The lengths of the leaves, m: from each leaf's hinge cell to its mouth
// cell, at least the smaller resolution (a mouth on the hinge cell).
std::vector<double> leaf_lengths(const Avulsion_state &s, Bsn_river *const *leaves) {
  // With dx = dy = 1, a hinge at (20, 0) and a mouth at (23, 4) the length is hypot(3, 4) = 5. A
  // mouth on its hinge would give 0; the lower bound of 1 keeps the inverse taken in share_inflows
  // finite.
  std::vector<double> len;
  const double least = std::min(s.dx, s.dy);
  for (Bsn_river *const *l = leaves; l && *l; ++l) {
    const Utl_ind_2 h = bsn_river_hinge(*l), m = bsn_river_mouth(*l);
    const double d = std::hypot((double)(h.i - m.i) * s.dx, (double)(h.j - m.j) * s.dy);
    len.push_back(std::max(d, least));
  }
  return len;
}

// One step's share of the inflows among the leaves, each adding weight w
// of its bed load to its mouth and to the cell where its path ends.
void share_inflows(Avulsion_state &s, double w) {
  // Leaves are counted afresh at each step because a split may have added some since the last one.
  // The arrays must fit before the two sharing functions write n_leaves values into them.
  Rivers leaves(bsn_river_leaves(trunk(s)));
  gint32 n_leaves = 0;
  for (Bsn_river **l = leaves.get(); l && *l; ++l) ++n_leaves;
  if (n_leaves != s.n_river_mouths) fit_leaf_arrays(s, n_leaves);
  // One length per leaf, by construction.
  const std::vector<double> len = leaf_lengths(s, leaves.get());

  // Weights are inverse lengths, so a shorter way to the sea draws more water: lengths 5 and 10
  // with exponent 1 and 1000 m^3/s give weights 0.2 and 0.1 and discharges of about 667 and 333.
  std::vector<double> inverse(len.size());
  std::transform(len.begin(), len.end(), inverse.begin(), [](double l) { return 1. / l; });
  _split_discharge(inverse.data(), n_leaves, s.branch_discharge.data(), s.discharge_exponent,
                   s.discharge_in);
  // Must follow the split of the discharge, which it reads. Continuing the example, 667 * 0.2 and
  // 333 * 0.1 stand 4 to 1, so with exponent 1 an inflow of 250 kg/s is shared as 200 and 50.
  _split_bed_load(s.branch_discharge.data(), inverse.data(), n_leaves, s.branch_bed_load.data(),
                  s.bed_load_exponent, s.bed_load_in);
  for (gint32 k = 0; k < n_leaves; ++k) {
    Bsn_river *leaf = leaves.get()[k];
    // The weight is one over the number of days in the run, so the sums over the run are mean
    // rates and stay in kg/s.
    const double b = s.branch_bed_load[(size_t)k] * w;
    Ids path(bsn_cube_river_path_id(s.cube.get(), leaf, FALSE));
    // A leaf without a path, or with a first cell id outside the grid, adds nothing to the grid;
    // its share is still counted at its mouth below.
    if (path && path.get()[0] >= 0 && path.get()[0] < (gint64)s.bed_load_grid.size())
      s.bed_load_grid[(size_t)path.get()[0]] += b;
    const Utl_ind_2 mouth = bsn_river_mouth(leaf);
    // Position and angle are overwritten and so show the last day of a run, whereas the mouth's
    // bed load is added up over all its days.
    s.mouth_x[(size_t)k] = s.dx * mouth.i;
    s.mouth_y[(size_t)k] = s.dy * mouth.j;
    s.mouth_bed_load[(size_t)k] += b;
    s.mouth_angle[(size_t)k] = bsn_river_angle(leaf);
  }
}

// ---- Configuration ------------------------------------------------------------------

struct Avulsion_config {
  // Pairs are in the order x, y as in the file. The defaults put the hinge at column 20 of 40 on
  // the edge j = 0, with a sector of 60 to 120 degrees centred on 90.
  std::array<int, 2> n = {40, 30};
  std::array<double, 2> res = {1, 1};  // m
  std::array<int, 2> hinge = {20, 0};
  std::array<double, 2> limits = {60, 120};  // degrees
  std::array<double, 1> variance = {10};     // degrees
  std::array<double, 1> bed_load_exponent = {1};
  std::array<double, 1> discharge_exponent = {1};
  std::array<int, 1> mouths = {9};
};

// The lines of the file into config (missing and blank lines keep their
// defaults); bmi_fail naming file and line for one that does not read.
void read_config(const std::vector<std::string> &lines, const char *path,
                 Avulsion_config &c) {
  bmi_scan_ints(lines, 1, path, c.n);
  bmi_scan_doubles(lines, 2, path, c.res);
  bmi_scan_ints(lines, 3, path, c.hinge);
  bmi_scan_doubles(lines, 4, path, c.limits);
  bmi_scan_doubles(lines, 5, path, c.variance);
  bmi_scan_doubles(lines, 6, path, c.bed_load_exponent);
  bmi_scan_doubles(lines, 7, path, c.discharge_exponent);
  bmi_scan_ints(lines, 8, path, c.mouths);
}

// bmi_fail naming the file and the line of a value that cannot be used on
// a basin of n_x by n_y columns.
void check_config(const Avulsion_config &c, const char *where, gint32 n_x, gint32 n_y) {
  if (!(c.n[0] > 0 && c.n[1] > 0))
    bmi_fail("%s: line 1: The numbers of columns must be above 0: %d, %d", where, c.n[0],
             c.n[1]);
  // Written as the negation of "above 0" so that a NaN resolution is refused as well; the test of
  // the angle limits below does the same.
  if (!(c.res[0] > 0 && c.res[1] > 0))
    bmi_fail("%s: line 2: The resolutions must be above 0: %g, %g", where, c.res[0], c.res[1]);
  if (!(c.hinge[0] >= 0 && c.hinge[0] < n_x && c.hinge[1] >= 0 && c.hinge[1] < n_y))
    bmi_fail("%s: line 3: The hinge %d, %d lies outside the grid of %d by %d columns", where,
             c.hinge[0], c.hinge[1], n_x, n_y);
  if (!(c.limits[0] < c.limits[1]))
    bmi_fail("%s: line 4: The minimum angle must be below the maximum: %g, %g", where,
             c.limits[0], c.limits[1]);
  if (!(c.mouths[0] > 0))
    bmi_fail("%s: line 8: The number of river mouths must be above 0: %d", where, c.mouths[0]);
}

// ---- The model-interface table ----------------------------------------------------------

Avulsion_state &self(Bmi_function_table *t) { return bmi_self<Avulsion_state>(t); }

// What a value written into the state changes beyond its storage.
void after_set(Avulsion_state &s, const char *name) {
  // The sea meets the rivers elsewhere once the heights change, so the mouths are found again,
  // after the cube has its new heights.
  if (std::strcmp(name, kVars[kElevation].name) == 0) {
    refresh_bathymetry(s);
    for_each_branch(trunk(s), [&](Bsn_river *b) { bsn_cube_find_river_mouth(s.cube.get(), b); });
  } else if (std::strcmp(name, kVars[kVariance].name) == 0) {
    // The trunk's walk data holds its own copy of the spread, so storing the number is not enough.
    // This also starts a new generator; with a fixed seed the sequence of draws begins again. The
    // exponents and inflows need nothing here, as each step reads them from the state.
    avulsion_set_variance(&s, s.variance);
  }
}

// Indexed by grid id. Grid 1 has rank 0 here because a per-leaf array counts as one large item in
// the table, whereas BMI_AVULSION_Get_var_rank reports rank 1 for the same variables.
constexpr Bmi_grid kGrids[] = {{0, "none"}, {0, "none"}, {2, "uniform_rectilinear"}};

// Only inputs are written; a new elevation reaches the cube's base heights
// and the rivers' mouths, a new variance the trunk's walk.
constexpr Bmi_component<Avulsion_var> kAvulsion = {
    .name = "avulsion",
    .vars = kVars,
    .grids = kGrids,
    .clock = {.current = [](Bmi_function_table *t) { return avulsion_get_current_time(&self(t)); },
              .end = [](Bmi_function_table *) { return avulsion_get_end_time(NULL); },
              .step = [](Bmi_function_table *t) { return self(t).time_step; },
              .steps_through_update = true,
              .run_to = NULL},
    .destroy = [](void *state) { _avulsion_free(static_cast<Avulsion_state *>(state)); },
    .geometry = NULL,
    .storage = [](Bmi_function_table *t, const char *name) { return storage_of(self(t), name); },
    .inputs_only = true,
    .after_set = [](Bmi_function_table *t, const char *name) { after_set(self(t), name); },
};

// Folds the distinct codes of the direct function, such as 3 for no state and 4 for an unreadable
// file, into BMI_FAILURE.
int initialize(Bmi_function_table *t, const char *path) {
  return bmi_call([&] {
    bmi_require(t != NULL);
    const int result = BMI_AVULSION_Initialize(static_cast<Avulsion_state *>(t->self), path);
    return result == 0 ? BMI_SUCCESS : BMI_FAILURE;
  });
}

int update(Bmi_function_table *t) {
  return bmi_call([&] {
    Avulsion_state &s = self(t);
    // The target is an absolute day: at time 3 with a step of 1 the run goes until day 4. The
    // result of the run is not passed on, so an update in which no whole day is due still
    // succeeds.
    double now = 0, step = 0;
    if (t->get_current_time(t, &now) || t->get_time_step(t, &step)) return BMI_FAILURE;
    _avulsion_run_until(&s, to_day(now + step));
    return BMI_SUCCESS;
  });
}

// A per-leaf array is one item of n_river_mouths doubles.
int get_var_itemsize(Bmi_function_table *t, const char *name, int *size) {
  return bmi_call([&] {
    // The shared lookup gives the size of one double, and with 9 mouths an item of 8 bytes becomes
    // 72. The size changes with the mouth count, so callers should ask again after a split.
    const int result = Bmi_shared<kAvulsion>::get_var_itemsize(t, name, size);
    if (result == BMI_SUCCESS && bmi_find_var(kVars, name)->grid == 1)
      *size *= self(t).n_river_mouths;
    return result;
  });
}

// The single-value grids have the shape {1} and no spacing or origin; the
// columns' grid {n_x, n_y}, {dx, dy} and {0, 0}; another id writes -1 into
// two entries and fails.
int get_grid_shape(Bmi_function_table *t, int grid, int *shape) {
  return bmi_call([&] {
    Avulsion_state &s = self(t);
    bmi_require(shape != NULL);
    if (grid == 0 || grid == 1) {
      shape[0] = 1;
    } else if (grid == 2) {
      shape[0] = s.n_x;
      shape[1] = s.n_y;
    } else {
      shape[0] = shape[1] = -1;
      return BMI_FAILURE;
    }
    return BMI_SUCCESS;
  });
}
// Writes the pair of grid 2; nothing for the single-value grids.
int grid_pair(Bmi_function_table *t, int grid, double *out, double a, double b) {
  // Comes before the test of out, so a NULL destination is accepted for the single-value grids.
  if (grid == 0 || grid == 1) return BMI_SUCCESS;
  if (!out) return BMI_FAILURE;
  // The origin fails without a state too, although its values are constants.
  const bool known = grid == 2 && t && t->self;
  out[0] = known ? a : -1;
  out[1] = known ? b : -1;
  return known ? BMI_SUCCESS : BMI_FAILURE;
}
int get_grid_spacing(Bmi_function_table *t, int grid, double *spacing) {
  return bmi_call([&] {
    const Avulsion_state *s = t ? static_cast<Avulsion_state *>(t->self) : NULL;
    return grid_pair(t, grid, spacing, s ? s->dx : 0, s ? s->dy : 0);
  });
}
int get_grid_origin(Bmi_function_table *t, int grid, double *origin) {
  return bmi_call([&] { return grid_pair(t, grid, origin, 0, 0); });
}

// Begins with the shared functions and then replaces four of them; the assignments have to come
// after bmi_table, which fills the whole table.
const Bmi_function_table slots = [] {
  Bmi_function_table table = bmi_table<kAvulsion>(initialize, update);
  table.get_var_itemsize = get_var_itemsize;
  table.get_grid_shape = get_grid_shape;
  table.get_grid_spacing = get_grid_spacing;
  table.get_grid_origin = get_grid_origin;
  return table;
}();

// ---- The direct entry points' variables -----------------------------------------------

// The variable of a direct entry point: its row (grid = rank), or NULL.
const Avulsion_var *direct_var(const char *name) { return bmi_find_var(kVars, name); }

// The storage of one of the state's output names: 0, or 5 for another
// name, 2 without a destination, 1 without storage.
int direct_storage(Avulsion_state *s, const char *name, double **ptr) {
  // The order of the tests fixes the code returned when several things are wrong. The names come
  // from the lists that initialize stores in the state, so before initialize every name gives 5.
  if (!s) return BMI_FAILURE;
  if (!ptr) return 2;
  if (!has_output_var(s, name)) return 5;
  *ptr = storage_of(*s, name);
  return *ptr ? BMI_SUCCESS : BMI_FAILURE;
}

// FALSE unless every index lies inside the variable.
bool inside(const Avulsion_state &s, const Bmi_var &v, const int *inds, int len) {
  // Callers test the whole index list here before they copy anything, so one bad index leaves the
  // destination untouched. On 40 by 30 columns the valid indices are 0 to 1199, and column (2, 5)
  // is 2 * 30 + 5 = 65.
  const gint64 n = size_of_grid(s, v.grid);
  return inds && std::all_of(inds, inds + len, [&](int i) { return i >= 0 && i < n; });
}

}  // namespace

// ---- Life cycle ----------------------------------------------------------------------

Avulsion_state *_avulsion_alloc(void) { return new Avulsion_state; }

// Assigning a fresh state also releases what the old one owned and restores every default, whereas
// avulsion_free_state keeps the scalar settings.
Avulsion_state *avulsion_init_state(Avulsion_state *state) {
  if (state) *state = Avulsion_state{};
  return state;
}

// Resets the given state in place, or allocates one for NULL; the caller owns the result in both
// cases.
Avulsion_state *avulsion_init(Avulsion_state *state) {
  return state ? avulsion_init_state(state) : _avulsion_alloc();
}

void avulsion_free_state(Avulsion_state *state) {
  if (!state) return;
  // The cube goes before the generator because the trunk's walk data points to the generator lent
  // to it; in this order no data is left pointing to a freed one.
  state->cube.reset();
  state->rand.reset();
  for (std::vector<double> *v : {&state->branch_bed_load, &state->branch_discharge,
                                 &state->mouth_x, &state->mouth_y, &state->mouth_bed_load,
                                 &state->mouth_angle, &state->angle_history, &state->elevation,
                                 &state->bed_load_grid})
    std::vector<double>().swap(*v);
  // Without the lists has_input_var and has_output_var find nothing, which closes the direct
  // access by name until the next initialize.
  state->input_var_names.reset();
  state->output_var_names.reset();
  state->n_history = 0;
}

int _avulsion_free(Avulsion_state *state) {
  delete state;
  return 0;
}

// With free_it 0 the state comes back untouched; otherwise it is deleted and NULL is returned, so
// the caller can assign the result over its pointer.
Avulsion_state *avulsion_finalize(Avulsion_state *state, int free_it) {
  if (!free_it) return state;
  _avulsion_free(state);
  return NULL;
}

// Does no set-up: it reports whether there is a state. The work of initializing is in
// BMI_AVULSION_Initialize.
int _avulsion_initialize(Avulsion_state *state) { return state ? 1 : 0; }
int _avulsion_finalize(Avulsion_state *) { return 1; }

// ---- Runs --------------------------------------------------------------------------------

int _avulsion_run_until(Avulsion_state *state, int until) {
  if (!state || !trunk(*state)) return 0;
  Avulsion_state &s = *state;
  // Whole days still to run, taken in 64 bits so that the difference of two distant days cannot
  // overflow: from time 3 until 10 there are 7. A target on or before the current day returns 0
  // and changes nothing.
  const gint64 count = (gint64)until - (gint64)std::trunc(s.time);
  if (count < 1) return 0;
  // In a tree where each split turns one leaf into two, f branches have (f + 1) / 2 leaves: 5
  // branches have 3. A split therefore adds 2 to f, and a day makes at most one split.
  gint32 f = bsn_cube_n_branches(s.cube.get());
  // Holds the trunk's angle for the days of this run alone; the history of the previous run is
  // replaced.
  s.angle_history.assign((size_t)count, 0.);
  s.n_history = (gint32)count;
  // The bed-load totals start from zero for each run, so they must be read before the next one
  // begins.
  _avulsion_reset_discharge(&s);
  const double w = 1. / (double)count;
  for (gint64 i = 0; i < count; ++i) {
    if ((f + 1) / 2 < s.n_river_mouths && split_once(s)) f += 2;
    Bsn_river *r = trunk(s);
    // Moves the branches and finds their mouths, which has to happen before share_inflows measures
    // the leaves.
    bsn_cube_avulse_river(s.cube.get(), r);
    s.angle = bsn_river_angle(r);
    s.angle_history[(size_t)i] = s.angle;
    share_inflows(s, w);
  }
  // Set after the last day and always a whole number, so a fraction in the earlier time is
  // dropped.
  s.time = until;
  return 1;
}

// Turns a time into a count of steps before truncating: with a time step of 1, t = 5.7 runs until
// day 5.
int avulsion_run_until(Avulsion_state *state, double t) {
  if (!state) return 0;
  return _avulsion_run_until(state, to_day(t / state->time_step));
}

// ---- Set-up ----------------------------------------------------------------------------

gboolean avulsion_set_grid(Avulsion_state *state, const gint32 shape[2], const double res[2]) {
  if (!state || !shape || !res) return FALSE;
  // An existing basin is kept and reported as success even when the shape or resolution asked for
  // differs.
  if (state->cube) return TRUE;
  if (!(shape[0] > 0 && shape[1] > 0 && res[0] > 0 && res[1] > 0)) return FALSE;
  // Both pairs come in the order y, x. The resolutions must be stored before new_basin, which
  // reads them from the state.
  state->dy = res[0];
  state->dx = res[1];
  River river(bsn_river_new(kRiverName));
  Bsn_cube *c = new_basin(*state, shape[1], shape[0], NULL, river.get());
  if (!c) return FALSE;
  take_basin(*state, c);
  return TRUE;
}

// The pair is {j, i}: the default hinge at column 20, row 0 arrives as {0, 20}. All branches that
// exist at the call receive it.
void avulsion_set_river_hinge(Avulsion_state *state, const gint32 ji[2]) {
  if (!state || !ji) return;
  for_each_branch(trunk(*state), [&](Bsn_river *b) { bsn_river_set_hinge(b, ji[1], ji[0]); });
}

// Limits are in radians and go to every branch, but the trunk alone is turned to the middle of the
// sector.
void avulsion_set_river_angle_limit(Avulsion_state *state, const double limits[2]) {
  if (!state || !limits) return;
  for_each_branch(trunk(*state),
                  [&](Bsn_river *b) { bsn_river_set_angle_limit(b, limits[0], limits[1]); });
  bsn_river_set_angle(trunk(*state), (limits[0] + limits[1]) / 2.);
}

void avulsion_set_variance(Avulsion_state *state, double v) {
  if (!state) return;
  // Stored before the test for a trunk, so that a value given early is still there when
  // avulsion_set_elevation_from_file makes a river and passes it on.
  state->variance = v;
  Bsn_river *r = trunk(*state);
  if (!r) return;
  // A seed of 0 asks GLib for a generator seeded from the system, so runs differ; any other seed
  // makes the draws repeatable. The trunk's old data still points to the freed generator until the
  // next line replaces it, so nothing may draw in between.
  state->rand.reset(state->seed ? g_rand_new_with_seed(state->seed) : g_rand_new());
  // Despite its name, v serves as the standard deviation of a step. The state owns the generator
  // and the data merely borrows it. Branches already split off keep the spread and generator that
  // they were given.
  bsn_river_set_avulsion_data(r, avulsion_lend_rand(avulsion_new(NULL, v), state->rand.get()));
}

void avulsion_set_total_river_mouths(Avulsion_state *state, gint32 n) {
  // Asking for the current number returns early and leaves the per-leaf values alone; another
  // number clears them.
  if (!state || n < 1 || n == state->n_river_mouths) return;
  Bsn_river *r = trunk(*state);
  if (!r) return;
  // Each pass adds a leaf until n is reached or a split fails. The river is never pruned, so a
  // smaller n leaves all its leaves, and the count stored below is the one really reached.
  while (bsn_river_n_leaves(r) < n && split_once(*state)) {
  }
  fit_leaf_arrays(*state, std::max(bsn_river_n_leaves(r), 1));
}

void avulsion_set_bed_load_exponent(Avulsion_state *state, double p) {
  if (state) state->bed_load_exponent = p;
}
void avulsion_set_discharge_exponent(Avulsion_state *state, double p) {
  if (state) state->discharge_exponent = p;
}
// Takes effect at the next step, when share_inflows divides it among the leaves.
void avulsion_set_bsn_flux(Avulsion_state *state, double bed_load) {
  if (state) state->bed_load_in = bed_load;
}
void avulsion_set_discharge(Avulsion_state *state, double q) {
  if (state) state->discharge_in = q;
}
// Leaf lengths and mouth positions use this at once, but the cube keeps the resolution it was made
// with. Set dx and dy before avulsion_set_elevation_from_file, whose new basin takes them from the
// state.
void avulsion_set_dx(Avulsion_state *state, double dx) {
  if (state) state->dx = dx;
}
void avulsion_set_dy(Avulsion_state *state, double dy) {
  if (state) state->dy = dy;
}

// This setter and the four below reach the trunk alone. A basin loaded from a file later starts
// with a new river that does not carry these values over.
void avulsion_set_river_hydro(Avulsion_state *state, const Bsn_hydro *hydro) {
  if (state) bsn_river_set_hydro(trunk(*state), hydro);
}
void avulsion_set_river_width(Avulsion_state *state, double w) {
  if (state) bsn_river_set_width(trunk(*state), w);
}
void avulsion_set_river_depth(Avulsion_state *state, double d) {
  if (state) bsn_river_set_depth(trunk(*state), d);
}
void avulsion_set_river_velocity(Avulsion_state *state, double u) {
  if (state) bsn_river_set_velocity(trunk(*state), u);
}
void avulsion_set_river_bed_load_flux(Avulsion_state *state, double q) {
  if (state) bsn_river_set_bedload(trunk(*state), q);
}

// Expects n_x * n_y values with j running fastest. The mouths are not found again here, unlike in
// after_set; the next day of a run does that.
void avulsion_set_elevation(Avulsion_state *state, const double *values) {
  if (!state || !values || state->elevation.empty()) return;
  std::copy_n(values, state->elevation.size(), state->elevation.begin());
  g_log(kAvulsion.name, G_LOG_LEVEL_DEBUG, "set bathymetry");
  refresh_bathymetry(*state);
  g_log(kAvulsion.name, G_LOG_LEVEL_DEBUG, "done");
}

// Depth counts downward and elevation upward, so a depth of 12 is stored as -12. Without a basin
// elevation is empty and nothing is read.
void avulsion_set_depth(Avulsion_state *state, const double *values) {
  if (!state || !values) return;
  std::transform(values, values + state->elevation.size(), state->elevation.begin(),
                 [](double d) { return -d; });
  refresh_bathymetry(*state);
}

void avulsion_set_value(Avulsion_state *state, const char *name, const double *values,
                        const gint32 lower[2], const gint32 stride[2]) {
  // Both pairs are in the order j, i and describe the caller's array. With lower {1, 1} and stride
  // {1, 32}, column i = 2, j = 3 is read from (1 + 3) * 1 + (1 + 2) * 32 = 100.
  if (!state || !values || !lower || !stride) return;
  // "DEPTH" in any letter case flips the sign; every other name, NULL included, is read as
  // elevation.
  const double sign = name && g_ascii_strcasecmp(name, "DEPTH") == 0 ? -1. : 1.;
  for (gint64 i = 0; i < state->n_x; ++i)
    for (gint64 j = 0; j < state->n_y; ++j)
      state->elevation[(size_t)(i * state->n_y + j)] =
          sign * values[(lower[0] + j) * stride[0] + (lower[1] + i) * stride[1]];
  refresh_bathymetry(*state);
}

Avulsion_state *avulsion_set_elevation_from_file(Avulsion_state *state, const char *path) {
  if (!state || !path) return NULL;
  gint rows = 0, cols = 0;
  GError *e = NULL;
  Utl_owned_rows grid(utl_dlm_read(path, ";,", &rows, &cols, &e));
  Error error(e);
  // Up to the call of take_basin nothing in the state has changed, so a file that cannot be read
  // leaves the old basin and river in use.
  if (error || !grid || rows < 1 || cols < 1) return NULL;
  // The river starts from the hinge and limits of the river it replaces.
  River river(bsn_river_new(kRiverName));
  // The old river belongs to the old cube, so its settings are copied before take_basin destroys
  // both.
  if (const Bsn_river *old = trunk(*state)) {
    const Utl_ind_2 h = bsn_river_hinge(old);
    bsn_river_set_hinge(river.get(), h.i, h.j);
    bsn_river_set_angle_limit(river.get(), bsn_river_min_angle(old), bsn_river_max_angle(old));
    bsn_river_set_angle(river.get(), bsn_river_angle(old));
  }
  // Rows of the file run along x and columns along y. The address of the first row is passed as
  // the start of all the heights.
  Bsn_cube *c = new_basin(*state, rows, cols, grid.get()[0], river.get());
  if (!c) return NULL;
  take_basin(*state, c);
  // The new river is a single branch and so has one leaf; splits of the old river are not
  // repeated.
  fit_leaf_arrays(*state, 1);
  // The new trunk has no walk data until this call, and without it the river would not swing.
  avulsion_set_variance(state, state->variance);
  return state;
}

void _avulsion_update_elevation(Avulsion_state *state) {
  if (!state || !state->cube) return;
  const gint32 n = std::min<gint32>(bsn_cube_size(state->cube.get()),
                                    (gint32)state->elevation.size());
  // The id runs with j fastest, so dividing by n_y gives i and the remainder gives j: with n_y =
  // 30, id 65 is column (2, 5). Heights are tops of columns, not base heights.
  for (gint32 id = 0; id < n; ++id)
    state->elevation[(size_t)id] = bsn_cube_top_height(state->cube.get(), id / state->n_y,
                                                        id % state->n_y);
}

// Clears the two arrays that are added to day by day; the other per-leaf arrays are overwritten at
// every step.
void _avulsion_reset_discharge(Avulsion_state *state) {
  if (!state) return;
  std::fill(state->bed_load_grid.begin(), state->bed_load_grid.end(), 0.);
  std::fill(state->mouth_bed_load.begin(), state->mouth_bed_load.end(), 0.);
}

// ---- Queries ---------------------------------------------------------------------------

gint32 avulsion_get_nx(const Avulsion_state *state) { return state ? state->n_x : 0; }
gint32 avulsion_get_ny(const Avulsion_state *state) { return state ? state->n_y : 0; }
double avulsion_get_dx(const Avulsion_state *state) { return state ? state->dx : 0; }
double avulsion_get_dy(const Avulsion_state *state) { return state ? state->dy : 0; }
double avulsion_get_variance(const Avulsion_state *state) { return state ? state->variance : 0; }
double avulsion_get_current_time(const Avulsion_state *state) { return state ? state->time : 0; }
double avulsion_get_start_time(const Avulsion_state *) { return 0; }
// The model has no end of its own, so the largest double stands for it.
double avulsion_get_end_time(const Avulsion_state *) { return DBL_MAX; }
// The last angle of the latest run, or the state's own angle when no run has filled the history.
double avulsion_get_angle(const Avulsion_state *state) {
  if (!state) return 0;
  return state->angle_history.empty() ? state->angle : state->angle_history.back();
}

namespace {

// The arrays that avulsion_get_value and its kin name: per leaf, or grids.
struct Named_array {
  // Names a member instead of an address, so that one constant table serves every state.
  const char *name;
  bool per_leaf;
  std::vector<double> Avulsion_state::*field;
};
// Two of the names lead to the same bed-load grid, so writing through the pointer of one changes
// what the other shows.
constexpr Named_array kArrays[] = {
    {kVars[kOutflowBedLoad].name, true, &Avulsion_state::mouth_bed_load},
    {kVars[kOutflowDischarge].name, true, &Avulsion_state::branch_discharge},
    {kVars[kElevation].name, false, &Avulsion_state::elevation},
    {"surface_water__discharge", false, &Avulsion_state::bed_load_grid},
    {"channel_outflow_end_suspended_sediment__discharge", false, &Avulsion_state::bed_load_grid},
    {kVars[kX].name, true, &Avulsion_state::mouth_x},
    {kVars[kY].name, true, &Avulsion_state::mouth_y},
    {kVars[kAngle].name, true, &Avulsion_state::mouth_angle},
};

const Named_array *named_array(const char *name) {
  if (!name) return NULL;
  // Letter case is ignored here, unlike in has_input_var and has_output_var, which compare
  // exactly.
  for (const Named_array &a : kArrays)
    if (g_ascii_strcasecmp(a.name, name) == 0) return &a;
  return NULL;
}

// Per-leaf dimensions for per-leaf names (the default for unknown ones).
bool per_leaf(const char *name) {
  // An unknown or NULL name yields false and therefore gets the dimensions of the grid.
  const Named_array *a = named_array(name);
  return a && a->per_leaf;
}

}  // namespace

// Returns the state's own memory, which the caller must not free and must fetch again after the
// mouths or the basin change. An unknown name or an empty array gives NULL and dimensions of 0.
double *avulsion_get_value(Avulsion_state *state, const char *name, gint32 dimen[3]) {
  const Named_array *a = named_array(name);
  double *p = state && a ? data_of(state->*(a->field)) : NULL;
  if (dimen) {
    const std::array<gint32, 3> d = !p ? std::array<gint32, 3>{0, 0, 0}
                                    : a->per_leaf
                                        ? std::array<gint32, 3>{state->n_river_mouths, 1, 1}
                                        : std::array<gint32, 3>{1, state->n_x, state->n_y};
    std::copy(d.begin(), d.end(), dimen);
  }
  return p;
}

void avulsion_get_value_dimen(const Avulsion_state *state, const char *name, gint32 dimen[3]) {
  if (!state || !dimen) return;
  // The order differs from avulsion_get_value: a grid of 40 by 30 columns is {30, 40, 1} here and
  // {1, 40, 30} there.
  const std::array<gint32, 3> d = per_leaf(name)
                                      ? std::array<gint32, 3>{state->n_river_mouths, 1, 1}
                                      : std::array<gint32, 3>{state->n_y, state->n_x, 1};
  std::copy(d.begin(), d.end(), dimen);
}

double *avulsion_get_value_data(Avulsion_state *state, const char *name, gint32 lower[2],
                                gint32 upper[2], gint32 stride[2]) {
  if (!state || !lower || !upper || !stride) return NULL;
  const bool leaf = per_leaf(name);
  // Bounds are inclusive and in the order j, i. For 40 by 30 columns upper is {29, 39} and stride
  // {1, 30}, so the last value lies at 29 + 39 * 30 = 1199.
  lower[0] = lower[1] = 0;
  upper[0] = leaf ? state->n_river_mouths - 1 : state->n_y - 1;
  upper[1] = leaf ? 0 : state->n_x - 1;
  stride[0] = 1;
  stride[1] = leaf ? 0 : state->n_y;
  return avulsion_get_value(state, name, NULL);
}

void avulsion_get_value_res(const Avulsion_state *state, double res[3]) {
  if (!state || !res) return;
  res[0] = state->dy;
  res[1] = state->dx;
  res[2] = 1;
}

// ---- Sharing among the leaves -------------------------------------------------------------

double *_split_discharge(const double *x, gint32 n, double *out, double p, double total) {
  if (!x || n < 1) return out;
  // An array made here is the caller's to release with g_free.
  if (!out) out = g_new0(double, n);
  // Shares are proportional to x to the power p: for 0.2 and 0.1 with a total of 1000, p = 0 gives
  // 500 each and p = 2 gives 800 and 200. The powers must not sum to 0, which the lower bound in
  // leaf_lengths ensures for a run.
  double sum = 0;
  for (gint32 k = 0; k < n; ++k) sum += std::pow(x[k], p);
  for (gint32 k = 0; k < n; ++k) out[k] = total * std::pow(x[k], p) / sum;
  return out;
}

double *_split_bed_load(const double *a, const double *b, gint32 n, double *out, double p,
                        double total) {
  if (!a || !b || n < 1) return out;
  if (!out) out = g_new0(double, n);
  double sum = 0;
  // out first holds the raw weights and is then scaled in place, which saves a second array.
  for (gint32 k = 0; k < n; ++k) sum += out[k] = std::pow(a[k] * b[k], p);
  // With no discharge at all and a positive exponent every weight is 0; skipping the scaling
  // leaves zeros in place of 0 / 0.
  if (sum > 0)
    for (gint32 k = 0; k < n; ++k) out[k] *= total / sum;
  return out;
}

// ---- Name lists -------------------------------------------------------------------------

gint32 count_null_terminated_list(const char *const *list) {
  gint32 n = 0;
  while (list && list[n]) ++n;
  return n;
}

char **dup_null_terminated_list(const char *const *list, gint32 *n) {
  if (n) *n = count_null_terminated_list(list);
  // Copies the strings as well as the array, so the constant lists stay untouched when the state
  // frees its own. The cast is there for the signature of g_strdupv.
  return list ? g_strdupv(const_cast<char **>(list)) : NULL;
}

// Replaces any earlier list and its count together, so repeated initializing neither leaks nor
// lets the two disagree.
void set_input_var_names(Avulsion_state *state) {
  if (state)
    state->input_var_names.reset(
        dup_null_terminated_list(kStateInputs.data(), &state->n_input_vars));
}

void set_output_var_names(Avulsion_state *state) {
  if (state)
    state->output_var_names.reset(
        dup_null_terminated_list(kStateOutputs.data(), &state->n_output_vars));
}

namespace {
int in_list(char *const *list, const char *name) {
  // A state that was never initialized has a NULL list and so knows no names.
  if (!list || !name) return 0;
  for (char *const *l = list; *l; ++l)
    if (std::strcmp(*l, name) == 0) return 1;
  return 0;
}
}  // namespace

int has_input_var(const Avulsion_state *state, const char *name) {
  return state ? in_list(state->input_var_names.get(), name) : 0;
}
int has_output_var(const Avulsion_state *state, const char *name) {
  return state ? in_list(state->output_var_names.get(), name) : 0;
}

// ---- The direct entry points --------------------------------------------------------------

BMI_EXPORT const int BMI_AVULSION_COMPONENT_NAME_MAX = BMI_MAX_TEXT;
BMI_EXPORT const int BMI_AVULSION_VAR_NAME_MAX = BMI_MAX_TEXT;
BMI_EXPORT const int BMI_AVULSION_UNITS_NAME_MAX = BMI_MAX_TEXT;

// An absent or empty path runs on the defaults. Returns 0 on success, 3 without a state and 4 for
// a file that cannot be read; unusable values end in bmi_fail, before the basin or river is
// touched.
BMI_EXPORT int BMI_AVULSION_Initialize(Avulsion_state *state, const char *path) {
  return bmi_call([&] {
    bmi_install_logger_once();
    if (!state) return 3;
    Avulsion_state &s = *state;
    Avulsion_config c;
    const char *where = path && *path ? path : "Avulsion";
    if (path && *path) {
      std::vector<std::string> lines;
      // Caught here rather than left to bmi_call, so that an unreadable file has a code of its
      // own.
      try {
        lines = bmi_read_lines(path);
      } catch (const Bmi_failure &) {
        return 4;
      }
      read_config(lines, path, c);
    }
    // A second initialize keeps the basin of the first.
    check_config(c, where, s.cube ? s.n_x : c.n[0], s.cube ? s.n_y : c.n[1]);

    // The configuration is in the order x, y and the setters take y, x, so each pair is swapped
    // here and for the hinge below.
    const gint32 shape[2] = {c.n[1], c.n[0]};
    const double res[2] = {c.res[1], c.res[0]};
    if (!s.cube && !avulsion_set_grid(&s, shape, res))
      bmi_fail("%s: No basin of %d by %d columns", where, c.n[0], c.n[1]);
    const gint32 ji[2] = {c.hinge[1], c.hinge[0]};
    avulsion_set_river_hinge(&s, ji);
    const double limits[2] = {c.limits[0] * kDegToRad, c.limits[1] * kDegToRad};
    avulsion_set_river_angle_limit(&s, limits);
    // Must come before the splitting into mouths: new branches derive their walk data from their
    // parent's, so a trunk without data could give them none. The default of 10 degrees becomes
    // about 0.174 radians, and a child of the trunk gets half of that.
    avulsion_set_variance(&s, c.variance[0] * kDegToRad);
    avulsion_set_bed_load_exponent(&s, c.bed_load_exponent[0]);
    avulsion_set_discharge_exponent(&s, c.discharge_exponent[0]);
    avulsion_set_total_river_mouths(&s, c.mouths[0]);
    avulsion_set_bsn_flux(&s, kBedLoadIn);
    avulsion_set_discharge(&s, kDischargeIn);
    // The names come last, so after a failed first initialize the direct functions still refuse
    // every variable.
    set_input_var_names(&s);
    set_output_var_names(&s);
    return 0;
  });
}

// Returns 1 when days were run and 0 when none was due or the state is NULL, so here 0 does not
// mean success as it does in the table's update.
BMI_EXPORT int BMI_AVULSION_Update(Avulsion_state *state) {
  return bmi_call([&] {
    if (!state) return 0;
    return _avulsion_run_until(state, to_day((state->time + state->time_step) / state->time_step));
  });
}

BMI_EXPORT int BMI_AVULSION_Update_until(Avulsion_state *state, double t) {
  return bmi_call([&] { return avulsion_run_until(state, t); });
}

// Deletes the state itself and not just its contents; the pointer must not be used again.
BMI_EXPORT int BMI_AVULSION_Finalize(Avulsion_state *state) { return _avulsion_free(state); }

BMI_EXPORT int BMI_AVULSION_Get_component_name(Avulsion_state *, char *name) {
  return bmi_text(name, "Avulsion");
}
BMI_EXPORT int BMI_AVULSION_Get_start_time(Avulsion_state *state, double *time) {
  return state ? bmi_put(time, avulsion_get_start_time(state)) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_current_time(Avulsion_state *state, double *time) {
  return state ? bmi_put(time, state->time) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_end_time(Avulsion_state *state, double *time) {
  return state ? bmi_put(time, avulsion_get_end_time(state)) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_time_step(Avulsion_state *state, double *step) {
  return state ? bmi_put(step, state->time_step) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_time_units(Avulsion_state *, char *units) {
  return bmi_text(units, "d");
}

// Fails until initialize has stored the lists, rather than reporting a count of 0.
BMI_EXPORT int BMI_AVULSION_Get_input_var_name_count(Avulsion_state *state, int *count) {
  return state && state->input_var_names ? bmi_put(count, state->n_input_vars) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_output_var_name_count(Avulsion_state *state, int *count) {
  return state && state->output_var_names ? bmi_put(count, state->n_output_vars) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_input_var_names(Avulsion_state *state, char **names) {
  if (!state || !state->input_var_names) return BMI_FAILURE;
  return bmi_names(names, {state->input_var_names.get(), (size_t)state->n_input_vars});
}
BMI_EXPORT int BMI_AVULSION_Get_output_var_names(Avulsion_state *state, char **names) {
  if (!state || !state->output_var_names) return BMI_FAILURE;
  return bmi_names(names, {state->output_var_names.get(), (size_t)state->n_output_vars});
}

BMI_EXPORT int BMI_AVULSION_Get_var_type(Avulsion_state *, const char *name, char *type) {
  return Bmi_shared<kAvulsion>::get_var_type(NULL, name, type);
}
BMI_EXPORT int BMI_AVULSION_Get_var_units(Avulsion_state *, const char *name, char *units) {
  if (!units) return 2;
  // Exponents read "-" here, while the table gives their unit as "1". The name must also be a
  // variable of the table, so that having "_exponent" in it is not enough.
  if (name && std::strstr(name, "_exponent")) return direct_var(name) ? bmi_text(units, "-")
                                                                       : bmi_no_text(units);
  return Bmi_shared<kAvulsion>::get_var_units(NULL, name, units);
}
BMI_EXPORT int BMI_AVULSION_Get_var_rank(Avulsion_state *, const char *name, int *rank) {
  // The grid id doubles as the rank: 0 for a single value, 1 for one value per leaf, 2 for the
  // columns.
  const Bmi_var *v = direct_var(name);
  return v ? bmi_put(rank, v->grid) : BMI_FAILURE;
}
BMI_EXPORT int BMI_AVULSION_Get_var_point_count(Avulsion_state *state, const char *name,
                                                int *count) {
  const Bmi_var *v = direct_var(name);
  if (!state || !v) return BMI_FAILURE;
  return bmi_put(count, (int)size_of_grid(*state, v->grid));
}
BMI_EXPORT int BMI_AVULSION_Get_var_size(Avulsion_state *state, const char *name, int *size) {
  return BMI_AVULSION_Get_var_point_count(state, name, size);
}
BMI_EXPORT int BMI_AVULSION_Get_var_nbytes(Avulsion_state *state, const char *name,
                                           int *nbytes) {
  int n = 0;
  if (BMI_AVULSION_Get_var_size(state, name, &n)) return BMI_FAILURE;
  // For 40 by 30 columns and doubles of 8 bytes this is 1200 * 8 = 9600.
  return bmi_put(nbytes, n * (int)sizeof(double));
}
BMI_EXPORT int BMI_AVULSION_Get_var_stride(Avulsion_state *state, const char *name,
                                           int *stride) {
  const Bmi_var *v = direct_var(name);
  if (!state || !v || !stride) return BMI_FAILURE;
  // Counted in values, not bytes, and in the order i, j, the reverse of avulsion_get_value_data.
  // stride needs room for two entries for a grid variable and one otherwise.
  stride[0] = v->grid == 2 ? state->n_y : 1;
  if (v->grid == 2) stride[1] = 1;
  return BMI_SUCCESS;
}
BMI_EXPORT int BMI_AVULSION_Get_grid_type(Avulsion_state *, const char *name, char *type) {
  const Bmi_var *v = direct_var(name);
  if (!v) return bmi_no_text(type);
  return bmi_text(type, v->grid == 2 ? "uniform_rectilinear" : "none");
}
BMI_EXPORT int BMI_AVULSION_Get_grid_shape(Avulsion_state *state, const char *name, int *shape) {
  const Bmi_var *v = direct_var(name);
  if (!state || !v || !shape) return BMI_FAILURE;
  if (v->grid == 2) {
    shape[0] = state->n_x;
    shape[1] = state->n_y;
  } else {
    // The number of mouths for a per-leaf variable, where the table's get_grid_shape gives 1.
    shape[0] = (int)size_of_grid(*state, v->grid);
  }
  return BMI_SUCCESS;
}
BMI_EXPORT int BMI_AVULSION_Get_grid_spacing(Avulsion_state *state, const char *name,
                                             double *spacing) {
  const Bmi_var *v = direct_var(name);
  if (!state || !v || !spacing) return BMI_FAILURE;
  // A second entry is written for grid variables alone, so a caller with a single value or a
  // per-leaf variable may pass room for one; the origin below follows the same rule.
  spacing[0] = v->grid == 2 ? state->dx : 0;
  if (v->grid == 2) spacing[1] = state->dy;
  return BMI_SUCCESS;
}
BMI_EXPORT int BMI_AVULSION_Get_grid_origin(Avulsion_state *state, const char *name,
                                            double *origin) {
  const Bmi_var *v = direct_var(name);
  if (!state || !v || !origin) return BMI_FAILURE;
  origin[0] = 0;
  if (v->grid == 2) origin[1] = 0;
  return BMI_SUCCESS;
}

// Writing through this pointer bypasses after_set: a new elevation would not reach the cube, nor a
// new variance the walk. Use BMI_AVULSION_Set_value for those.
BMI_EXPORT int BMI_AVULSION_Get_value_ptr(Avulsion_state *state, const char *name,
                                          double **ptr) {
  return direct_storage(state, name, ptr);
}
BMI_EXPORT int BMI_AVULSION_Get_value(Avulsion_state *state, const char *name, double *dest) {
  double *p = NULL;
  // Tested before the state and the name, so a missing destination gives 2 whatever else is wrong.
  if (!dest) return 2;
  if (const int r = direct_storage(state, name, &p)) return r;
  std::copy_n(p, size_of_grid(*state, direct_var(name)->grid), dest);
  return BMI_SUCCESS;
}
BMI_EXPORT int BMI_AVULSION_Set_value(Avulsion_state *state, const char *name,
                                      const double *src) {
  return bmi_call([&] {
    double *p = NULL;
    if (!src) return 2;
    // Keeps computed results such as the angles from being overwritten; a name outside the input
    // list gives BMI_FAILURE, not 5.
    if (!has_input_var(state, name)) return BMI_FAILURE;
    if (const int r = direct_storage(state, name, &p)) return r;
    std::copy_n(src, size_of_grid(*state, direct_var(name)->grid), p);
    after_set(*state, name);
    return BMI_SUCCESS;
  });
}
BMI_EXPORT int BMI_AVULSION_Get_value_at_indices(Avulsion_state *state, const char *name,
                                                 double *dest, const int *inds, int len) {
  double *p = NULL;
  if (const int r = direct_storage(state, name, &p)) return r;
  // An empty request succeeds before dest and inds are looked at, so both may be NULL.
  if (len <= 0) return BMI_SUCCESS;
  if (!dest || !inside(*state, *direct_var(name), inds, len)) return BMI_FAILURE;
  for (int k = 0; k < len; ++k) dest[k] = p[inds[k]];
  return BMI_SUCCESS;
}
BMI_EXPORT int BMI_AVULSION_Set_value_at_indices(Avulsion_state *state, const char *name,
                                                 const int *inds, int len, const double *src) {
  return bmi_call([&] {
    double *p = NULL;
    if (const int r = direct_storage(state, name, &p)) return r;
    if (len <= 0) return BMI_SUCCESS;
    if (!src || !inside(*state, *direct_var(name), inds, len)) return BMI_FAILURE;
    // Values are stored in list order, so for a repeated index the last one stays. after_set runs
    // once when all are in place, because it refreshes the whole cube.
    for (int k = 0; k < len; ++k) p[inds[k]] = src[k];
    after_set(*state, name);
    return BMI_SUCCESS;
  });
}

BMI_EXPORT void register_bmi_avulsion(Bmi_function_table *t) {
  if (!t) return;
  bmi_register(t, slots);
  // The table gets a new blank state, which the component's destroy function releases. An earlier
  // state in t->self is replaced without being freed, so finalize a table before registering it
  // again.
  t->self = _avulsion_alloc();
}
