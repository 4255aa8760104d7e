// The "failure" process.
// Slope failure along a cross-section: the sediment above the weakest trial
// surface is cut out of the cube and lent to the child that moves it on
// (turbidity current or debris flow, as the decider says; slump is wired
// but never chosen), until no surface has a factor of safety below 1.
//
// Mass: the cut leaves the cube through this process (reported lost).  The
// child that carries it reports it as added and what it carries off the
// section as lost, so that what the cut leaves in the basin shows in the
// child's row and what leaves the basin in the child's loss.  A cut that no
// child takes (the child is missing, takes none of it, or fails before
// moving any) is put back where it was, reported added, with a warning.
#include <stdio.h>

#include <cmath>
#include <memory>

#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "decider.h"
#include "getsurface.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"

// Spelled out rather than by G_DEFINE_QUARK, whose name argument a code
// formatter would break apart.
GQuark failure_profile_data_quark(void) {
  return g_quark_from_static_string("failure-profile-data-quark");
}

namespace {

constexpr char kDomain[] = "failure";
constexpr int kMaxCounted = 100;    // failures moved on in one run
constexpr int kMaxUncounted = 100;  // further passes whose child failed
constexpr double kNone = -999.;

constexpr const char *kConsolidation = "coefficient of consolidation";
constexpr const char *kCohesion = "cohesion of sediments";
constexpr const char *kFriction = "apparent coulomb friction angle";
constexpr const char *kClay = "fraction of clay for debris flow";

// The labels of a "failure" group.  The trial surfaces take their
// strength from the grain types; these are the whole slide's.  The
// consolidation coefficient is kept as given, in the unit of whoever
// reads it; cohesions reach some megapascals in stiff clays; a friction
// angle lies short of vertical.  The process's own checks (in
// init_failure) keep each not below 0 and the clay fraction a share from
// 0 to 1.
constexpr Varrow_label kLabels[] = {
    varrow_number(kConsolidation, "", varrow_any()),
    varrow_number(kCohesion, "Pa", varrow_at_most(1e7)),
    varrow_number(kFriction, "degrees", varrow_below(90)),
    varrow_number(kClay, "", varrow_any()),
};

// Decision 0, 1 and 2 of the decider and the names of their children.
const char *const kChildNames[] = {"turbidity current", "debris flow", "slump"};

Fail_const profile_constants(const Failure_data *d) {
  return {d->consolidation, d->cohesion, d->friction_angle, d->gravity, d->rho_sea_water};
}

// The first run's set-up: the failure profile of the cube and the three
// children found by name.
void set_up_failure(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Failure_data>(p);
  if (!d) return;
  const Fail_const consts = profile_constants(d);
  d->profile = fail_init_fail_profile(cube, &consts);
  d->turbidity_child = bsn_process_child(p, "TURBIDITY CURRENT");
  d->debris_child = bsn_process_child(p, "DEBRIS FLOW");
  d->slump_child = bsn_process_child(p, "SLUMP");
}

// What a process has reported moving in all its runs, kg.
double reported(const Bsn_process *p) {
  return p ? p->stats.total_added + p->stats.total_lost : 0.;
}

double sqrt_up(double x) { return x == -INFINITY ? INFINITY : std::sqrt(x); }

void log_tsunami(double amplitude, double wavelength, double slope, double relief, double thickness,
                 double distance, double time) {
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "tsunami amplitude (m): %f", amplitude);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "tsunami wavelength (m): %f", wavelength);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "sea floor slope (rads): %f", slope);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "failure relief (m): %f", relief);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "failure thickness (m): %f", thickness);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "characteristic distance (m): %f", distance);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "characteristic time (s)    : %f", time);
}

// Lends the failed cube to the chosen child for one run.  TRUE when the
// child took it (reported moving some of it); otherwise the cut is put back
// and its mass counted in *put_back.  *ok is the child's run result.
gboolean hand_over(Bsn_process *child, const char *name, Bsn_cube *cube, Bsn_cube *failed,
                   gboolean *ok, double *put_back) {
  const double before = reported(child);
  if (child) bsn_process_provide(child, failure_profile_data_quark(), failed);
  *ok = bsn_process_run_now(child, cube);
  g_log(kDomain, G_LOG_LEVEL_DEBUG, "Flow is OK: %d", *ok);
  if (child) bsn_process_withhold(child, failure_profile_data_quark());
  g_log(kDomain, G_LOG_LEVEL_DEBUG, "withholding failure");
  if (reported(child) != before) {
    if (!*ok)
      g_log(kDomain, G_LOG_LEVEL_WARNING,
            "The %s failed its mass balance after moving failed sediment", name);
    return TRUE;
  }
  if (!child)
    g_log(kDomain, G_LOG_LEVEL_WARNING,
          "No \"%s\" process takes the failed sediment: it is put back", name);
  else if (!*ok)
    g_log(kDomain, G_LOG_LEVEL_WARNING, "The %s failed: the failed sediment is put back", name);
  else
    g_log(kDomain, G_LOG_LEVEL_WARNING, "The %s took none of the failed sediment: it is put back",
          name);
  bsn_cube_add(cube, failed);
  *put_back += bsn_cube_sediment_mass(failed);
  return FALSE;
}

}  // namespace

gboolean init_failure(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Failure_data>(p);
  Varrow_params params(p, t, kLabels);
  d->consolidation = params.number(kConsolidation);
  d->cohesion = params.number(kCohesion);
  d->friction_angle = params.number(kFriction) * UTL_RAD_PER_DEG_15;
  d->clay_fraction = params.number(kClay);
  d->gravity = bsn_gravity();
  d->rho_sea_water = bsn_rho_sea_water();
  params.check(d->consolidation >= 0, kConsolidation, "Sediment consolidation positive");
  params.check(d->cohesion >= 0, kCohesion, "Sediment cohesion positive");
  params.check(d->friction_angle >= 0, kFriction, "Friction angle positive");
  params.check(d->clay_fraction >= 0, kClay, "Clay fraction between 0 and 1");
  params.check(d->clay_fraction <= 1, kClay, "Clay fraction between 0 and 1");
  return params.done(error);
}

Bsn_process_info run_failure(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  auto *d = varrow_user_data<Failure_data>(p);
  if (!d || !cube) return info;
  if (!bsn_cube_is_1d(cube)) {
    g_log(kDomain, G_LOG_LEVEL_WARNING,
          "Slope failure needs a cross-section (a 2-D run): the basin is left as it is");
    return info;
  }
  if (bsn_process_run_count(p) == 0) set_up_failure(p, cube);

  Utl_owned<GTimer, g_timer_destroy> timer(g_timer_new());
  g_log(kDomain, G_LOG_LEVEL_DEBUG, "initializing failure profile");
  const Fail_const consts = profile_constants(d);
  d->profile = fail_reinit_fail_profile(d->profile, cube, &consts);
  Fail_profile *profile = d->profile;

  Bsn_process *children[] = {d->turbidity_child, d->debris_child, d->slump_child};
  int counted = 0, uncounted = 0;
  while (true) {
    g_timer_start(timer.get());
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "updating profile for failures");
    fail_update_fail_profile(profile);
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "examining profile for failures");
    fail_examine_fail_profile(profile);
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "examination took %f seconds",
          g_timer_elapsed(timer.get(), NULL));

    const double fos = profile->fos_min;
    const gint32 location = profile->fail_row;
    const gint32 length = profile->fail_len;
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time             : %f", bsn_cube_age(cube));
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "factor of safety : %f", fos);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "CHOOSING LARGEST FAILURE SURFACE: NO");
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "failure location : %d", location);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "failure length   : %d", length);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "water depth      : %f",
          location < 0 ? kNone : bsn_cube_water_depth(cube, 0, location));

    if (!(fos > 0. && fos < 1.)) {
      get_tsunami_parameters(NULL);
      break;
    }

    Bsn_cube *failed = get_failure_surface(cube, location, length);
    get_tsunami_parameters(failed);
    gboolean counts = TRUE;
    if (!failed) {
      fail_set_failure_surface_ignore(profile, location, length);
    } else {
      bsn_cube_remove(cube, failed);
      info.mass_lost += bsn_cube_sediment_mass(failed);
      const int decision = decider(failed, d->clay_fraction) ? 1 : 0;
      g_log(kDomain, G_LOG_LEVEL_DEBUG, "***** decision is %d (tc=%d)", decision, 0);
      gboolean ok = TRUE;
      hand_over(children[decision], kChildNames[decision], cube, failed, &ok, &info.mass_added);
      bsn_cube_destroy(failed);
      g_log(kDomain, G_LOG_LEVEL_DEBUG, "destroyed failure");
      fail_set_failure_surface_ignore(profile, location, length);
      counts = ok;
    }

    if (counts)
      ++counted;
    else
      ++uncounted;
    if (counted >= kMaxCounted || uncounted >= kMaxUncounted) {
      g_log(kDomain, G_LOG_LEVEL_WARNING,
            "Stopped after %d failures and %d failed flows in this step: unstable slopes "
            "may remain",
            counted, uncounted);
      break;
    }
  }
  return info;
}

gboolean destroy_failure(Bsn_process *p) {
  if (auto *d = varrow_user_data<Failure_data>(p))
    d->profile = fail_destroy_failure_profile(d->profile);
  return varrow_user_data_destroy<Failure_data>(p);
}

gint get_tsunami_parameters(const Bsn_cube *fail) {
  // No failed mass is the ordinary outcome of a stable step, not a misuse:
  // its estimate is all -999, without a requirement message.
  if (!fail || !utl_check_requirement(bsn_cube_is_1d(fail))) {
    log_tsunami(kNone, kNone, kNone, kNone, kNone, kNone, kNone);
    return 0;
  }
  const gint32 n = bsn_cube_n_y(fail);
  const double dy = bsn_cube_y_res(fail);
  const double relief =
      std::fabs(bsn_cube_water_depth(fail, 0, 0) - bsn_cube_water_depth(fail, 0, n - 1));
  const double length = dy * n;
  const double theta = std::atan(relief / length);
  double depth = bsn_cube_water_depth(fail, 0, n / 2);
  double thickness = 0.;
  for (gint32 j = 0; j < n; ++j) thickness = std::max(thickness, bsn_cube_thickness(fail, 0, j));
  const double s = std::sin(std::fabs(theta));
  if (depth < 0.) {
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "Failure depth is less than zero.");
    depth = 0.;
  }
  const double wavelength = 3.87 * sqrt_up(length * depth / s);
  const double amplitude =
      0.224 * thickness * (0.25 * length / (0.25 * length + wavelength)) *
      (std::pow(s, 1.29) - 0.746 * std::pow(s, 2.29) + 0.17 * std::pow(s, 3.29)) *
      std::pow(length / depth, 1.25);
  const double distance = 4.48 * length;
  const double time = 3.87 * sqrt_up(length / (bsn_gravity() * s));
  log_tsunami(amplitude, wavelength, theta, relief, thickness, distance, time);
  return 0;
}
