/*
 * Keeps a grid of pressures and a grid of deflections, runs the flexure model from one to the
 * other, and offers both through a model-interface table. Callers write pressures into the load
 * grid, sub_run turns a copy of them into forces, and subside_grid_load adds the result to the
 * deflection grid. The table functions reach the same state through t->self, which initialize
 * sets, so initialize comes before the rest. Both update and run_flexure end in sub_run, and
 * variables are exchanged as pointers straight into the two grids.
 */
#include "bmi_subside.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bmi_support.h"
#include "subside.h"
#include "utl_dbl_grid.h"

// ---- The component -------------------------------------------------------------

Subside_state *sub_init(Subside_state *state, int n_x, int n_y, double dx, double dy) {
  // Written as a negated conjunction so that a NaN spacing is refused too, since a comparison with
  // NaN is false.
  if (!(n_x > 0 && n_y > 0 && dx > 0 && dy > 0)) return NULL;
  // Both grids are made before the state is touched. If either allocation fails, a state passed in
  // keeps its old grids and constants.
  Subside_grid deflection(
      utl_grid_malloc_uniform(n_x, n_y, sizeof(double), dx, dy));
  Subside_grid load(
      utl_grid_malloc_uniform(n_x, n_y, sizeof(double), dx, dy));
  if (!deflection || !load) return NULL;
  // A state passed in is reused at the same address but gets new grids, so data pointers taken
  // from the getters before this call must be fetched again.
  if (!state) state = new Subside_state;
  *state = Subside_state{};
  state->deflection = std::move(deflection);
  state->load = std::move(load);
  return state;
}

// Each call adds a full deflection for the present load, whatever t is: t is recorded and does not
// scale the result.
void sub_run(Subside_state *state, double t) {
  if (!state || !state->load) return;
  const Utl_dbl_grid *load = state->load.get();
  const gint n_x = utl_grid_n_x(load), n_y = utl_grid_n_y(load);
  // The spacing is read back from the first two coordinates, as the state does not store it; an
  // axis of one node has no second coordinate to read.
  const double dx = n_x > 1 ? utl_grid_x(load)[1] - utl_grid_x(load)[0] : 0;
  const double dy = n_y > 1 ? utl_grid_y(load)[1] - utl_grid_y(load)[0] : 0;
  // The flexure model takes forces on a plate (N) and line loads on a
  // cross-section (N/m): the pressure on each node's share of the surface.
  const double area = n_x == 1 ? dy : dx * dy;
  // The scaling works in place, so it is done on a copy. Scaling the load grid itself would leave
  // newtons where callers expect pascals and multiply by the area again on the next run. With both
  // spacings 10000 m, 1 Pa becomes 1e8 N.
  Subside_grid force(utl_grid_dup(load));
  utl_dbl_grid_scalar_mult(force.get(), area);
  subside_grid_load(state->deflection.get(), force.get(), state->eet, state->youngs);
  state->time = t;
}

void sub_destroy(Subside_state *state) { delete state; }

// Points into the live grid: a caller that writes zeros here clears the accumulated deflection,
// which sub_run itself does not do.
double *sub_get_deflection(Subside_state *state) {
  return state && state->deflection ? utl_dbl_grid_data_start(state->deflection.get()) : NULL;
}
double *sub_get_load(Subside_state *state) {
  return state && state->load ? utl_dbl_grid_data_start(state->load.get()) : NULL;
}
// These are the load grid's coordinates, from which sub_run derives the node area; the flexure
// takes its distances from the deflection grid's own coordinates.
double *sub_get_x(Subside_state *state) {
  return state && state->load ? utl_grid_x(state->load.get()) : NULL;
}
double *sub_get_y(Subside_state *state) {
  return state && state->load ? utl_grid_y(state->load.get()) : NULL;
}
int sub_get_nx(Subside_state *state) {
  return state && state->load ? utl_grid_n_x(state->load.get()) : 0;
}
int sub_get_ny(Subside_state *state) {
  return state && state->load ? utl_grid_n_y(state->load.get()) : 0;
}

void sub_set_load(Subside_state *state, const double *data) {
  double *load = sub_get_load(state);
  if (!load || !data) return;
  // The cast comes first so that the product is formed in size_t and not in int.
  std::copy_n(data, (size_t)sub_get_nx(state) * sub_get_ny(state), load);
}

void sub_set_load_at(Subside_state *state, int i, int j, double value) {
  if (!state || !state->load || !utl_grid_is_in_domain(state->load.get(), i, j)) return;
  utl_dbl_grid_set_val(state->load.get(), i, j, value);
}

// The new value is read by the next sub_run; deflection already accumulated is not recomputed for
// it.
void sub_set_eet(Subside_state *state, double eet) { if (state) state->eet = eet; }
void sub_set_youngs(Subside_state *state, double e) { if (state) state->youngs = e; }
void sub_set_relax_time(Subside_state *state, double t) { if (state) state->relax_time = t; }

// ---- The model-interface table -------------------------------------------------

namespace {

// Both variables on grid 0, in the storage of the state's grids.
struct Subside_var : Bmi_var {
  // Fetches the variable's data from the state on request, so the constant table holds no pointer
  // that a second initialize would make stale.
  double *(*storage)(Subside_state *state);
};
constexpr Subside_var kVars[] = {
    {{"earth_material_load__pressure", 0, "Pa", BMI_INPUT}, sub_get_load},
    {{"lithosphere__increment_of_elevation", 0, "m", BMI_OUTPUT}, sub_get_deflection},
};
constexpr Bmi_grid kGrids[] = {{2, "uniform_rectilinear"}};

Subside_state &self(Bmi_function_table *t) { return bmi_self<Subside_state>(t); }

double *storage(Bmi_function_table *t, const char *name) {
  const Subside_var *v = bmi_find_var(kVars, name);
  // NULL either for a name that is not found or for a state without that grid.
  return v ? v->storage(&self(t)) : NULL;
}

// The nodes of the load grid, from 0 at the spacing of their coordinates
// (0 along an axis of one node).
bool geometry(Bmi_function_table *t, int, Bmi_geometry *g) {
  const Utl_dbl_grid *load = self(t).load.get();
  if (!load) return false;
  const gint n_x = utl_grid_n_x(load), n_y = utl_grid_n_y(load);
  *g = {.shape = {n_x, n_y},
        .spacing = {n_x > 1 ? utl_grid_x(load)[1] - utl_grid_x(load)[0] : 0,
                    n_y > 1 ? utl_grid_y(load)[1] - utl_grid_y(load)[0] : 0}};
  return true;
}

// The component keeps no clock: its times and its step read -1, so that
// update_until takes no whole step and runs the flexure once.
double no_clock(Bmi_function_table *) { return -1; }
// The requested time is ignored. The 1 matches the one update passes, so the recorded time is the
// same by either route.
void run_flexure(Bmi_function_table *t, double) { sub_run(&self(t), 1); }
void destroy(void *state) { sub_destroy(static_cast<Subside_state *>(state)); }

constexpr Bmi_component<Subside_var> kSubside = {
    .name = "subside",
    .vars = kVars,
    .grids = kGrids,
    .clock = {.current = no_clock,
              .end = no_clock,
              .step = no_clock,
              .steps_through_update = true,
              .run_to = run_flexure},
    .destroy = destroy,
    .geometry = geometry,
    .storage = storage,
};

// Settings are read and checked before the state is touched, so a rejected file leaves an earlier
// state as it was.
int initialize(Bmi_function_table *t, const char *path) {
  return bmi_call([&] {
    bmi_install_logger_once();
    bmi_require(t != NULL);
    // The defaults are in place before the file is read, and the scans below overwrite them.
    std::array<int, 2> n = {10, 10};
    std::array<double, 2> spacing = {10000, 10000};
    std::array<double, 1> eet = {5000}, youngs = {7e10};
    if (path && *path) {
      const std::vector<std::string> lines = bmi_read_lines(path);
      bmi_scan_ints(lines, 1, path, n);
      bmi_scan_doubles(lines, 2, path, spacing);
      bmi_scan_doubles(lines, 3, path, eet);
      bmi_scan_doubles(lines, 4, path, youngs);
      if (!(n[0] > 0 && n[1] > 0))
        bmi_fail("%s: line 1: The numbers of nodes must be above 0: %d, %d", path, n[0], n[1]);
      // A NaN fails this form of test as well, which spacing[0] <= 0 would let through.
      if (!(spacing[0] > 0 && spacing[1] > 0))
        bmi_fail("%s: line 2: The node spacings must be above 0: %g, %g", path, spacing[0],
                 spacing[1]);
      if (!(eet[0] > 0))
        bmi_fail("%s: line 3: The elastic thickness must be above 0: %g", path, eet[0]);
      if (!(youngs[0] > 0))
        bmi_fail("%s: line 4: Young's modulus must be above 0: %g", path, youngs[0]);
    }
    // A second initialize hands the existing state back to sub_init, which refills it in place
    // instead of creating another.
    Subside_state *state = sub_init(static_cast<Subside_state *>(t->self), n[0], n[1],
                                    spacing[0], spacing[1]);
    if (!state) bmi_fail("subside: No grids of %d by %d nodes", n[0], n[1]);
    // Must follow sub_init, which resets both constants to their initial values.
    sub_set_eet(state, eet[0]);
    sub_set_youngs(state, youngs[0]);
    t->self = state;
    return BMI_SUCCESS;
  });
}

// Calling this twice under one load adds the deflection twice.
int update(Bmi_function_table *t) {
  return bmi_call([&] {
    sub_run(&self(t), 1);
    return BMI_SUCCESS;
  });
}

const Bmi_function_table slots = bmi_table<kSubside>(initialize, update);

}  // namespace

BMI_EXPORT void register_bmi_subside(Bmi_function_table *t) { bmi_register(t, slots); }
