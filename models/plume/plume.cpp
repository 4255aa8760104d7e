#include "plume.h"

#include <algorithm>
#include <cmath>

#include "plume_cent.h"
#include "plume_conc.h"
#include "plume_util.h"
#include "utl_guard.h"
#include "utl_units.h"

FILE *fidlog = NULL;

namespace {

// Jet spreading: C1 sqrt(pi), whose inverse is the length of the zone of
// plug flow in river widths.
constexpr double c1_sqrt_pi = 0.193197469759;
constexpr double two_omega = 1.4584247034e-4;  // twice the Earth's rotation rate, 1/s
constexpr double jump_gravity = 9.806194;      // m/s^2
constexpr double ln_100 = 4.605170185988091;   // decay to one per cent
// The deflected-jet trajectory: offshore reach b0 (0.9 u0/|vo| + 1.53) (a/b0)^0.37
// at alongshore distance a.
constexpr double jet_a = 0.9, jet_b = 1.53, jet_power = 0.37;

// The three headers of the check texts.
constexpr const char *check_header_1 = " \n ERROR in PLUME input parameters (plumecheck) \n";
constexpr const char *check_header_2 = " \n ERROR in PLUME input parameters (PlumeCheck) \n";
constexpr const char *check_warning = " \n PlumeCheck: Warning  \n";

// The flag tests compare as unsigned, so that negative values fail too.
bool is_flag(gint32 v) { return static_cast<guint32>(v) <= 1; }

// Checks 20 to 22: an output flag out of range takes its default.
void repair_flag(gint32 *flag, const char *what, const char *name, gint32 fallback) {
  if (is_flag(*flag)) return;
  fputs(check_warning, stderr);
  fprintf(stderr, "   The %s Flag is out of range \n", what);
  fprintf(stderr, "   %s = %d \n", name, *flag);
  fprintf(stderr, "   %s must equal 0 or 1 \n", name);
  fprintf(stderr, "   defaulting to %d \n", fallback);
  *flag = fallback;
}

// The inertial length u0 / f, m.
double inertial_length(double u0, gint32 lat) {
  return u0 / (std::sin(lat * UTL_RAD_PER_DEG_10) * two_omega);
}

// The offshore reach at alongshore distance a and the arc length of the
// trajectory out to where it is closest to the plume length L, stepping dy
// alongshore; (a*, o*) of that point.  FALSE when the work arrays cannot be
// had.
gboolean jet_reach(double b0, double u0, double vo, double dy, double length, double *a_star,
                   double *o_star) {
  const gint count = static_cast<gint>(plume_rounded(1.1 * length / dy));
  const gint n = std::max(count - 1, 1);
  const Utl_owned<double, g_free> xcl(g_try_new0(double, n));
  const Utl_owned<double, g_free> ycl(g_try_new0(double, n));
  const Utl_owned<double, g_free> dcl(g_try_new0(double, n));
  if (!xcl || !ycl || !dcl) {
    fprintf(stderr, " PlumeArray ERROR: memory allocation failed \n");
    fprintf(stderr, "                failed on xcl, ycl, dcl \n");
    return FALSE;
  }
  double *x = xcl.get(), *y = ycl.get(), *s = dcl.get();
  const double a_coef = b0 * (jet_a * u0 / std::fabs(vo) + jet_b);
  gint best = 0;
  for (gint k = 0; k < count - 1; ++k) {
    y[k] = k * dy;
    x[k] = a_coef * std::pow(y[k] / b0, jet_power);
    s[k] = k == 0 ? 0 : s[k - 1] + std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
    if (std::fabs(s[k] - length) < std::fabs(s[best] - length)) best = k;
  }
  *a_star = y[best];
  *o_star = x[best];
  return TRUE;
}

}  // namespace

// ---- The grid's arrays ---------------------------------------------------------------

Plume_grid::~Plume_grid() { free_arrays(); }

void Plume_grid::free_arrays() {
  free_d3tensor(ccnc);
  free_d3tensor(ncnc);
  free_d3tensor(deps);
  free_d3tensor(pdist);
  free_dmatrix(ualb);
  free_dmatrix(pcent);
  free_dmatrix(sln);
  g_free(xval);
  g_free(yval);
  ccnc = ncnc = deps = pdist = nullptr;
  ualb = pcent = sln = nullptr;
  xval = yval = nullptr;
  max_lx = max_ly = 0;
  alloc_n_grains = alloc_lpc = 0;
}

// ---- The driver ----------------------------------------------------------------------

gint plume(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options) {
  plumeset(inputs, grid, options);
  plumejump(inputs->river);

  if (options->fjrd)
    options->strt = 1;
  else
    options->strt = std::fabs(inputs->ocean->vo) < 1e-4 * inputs->river->u0 ? 1 : 0;

  if (plumecheck(inputs, grid, options)) {
    if (options->o1 && fidlog) fprintf(fidlog, " PlumeCheck ERROR: Plume Aborted \n\n");
    return -1;
  }
  if (plumearray(grid, inputs, options)) return -1;
  if (plumecent(inputs, grid, options)) return -1;
  plumedist(grid, options);
  plumeconc(inputs, grid, options);

  Plume_mass_bal mass_bal{};
  plumemass(inputs, grid, &mass_bal);
  return 0;
}

// ---- Set-up and the hydraulic jump -----------------------------------------------------

gint plumeset(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options) {
  Plume_river *river = inputs->river;
  Plume_ocean *ocean = inputs->ocean;

  river->b0 = grid->ndy * plume_rounded(river->b0 / grid->ndy);
  river->d0 = river->q / (river->u0 * river->b0);
  ocean->v_dir = ocean->vo > 0 ? river->rma_dir + G_PI / 2 : river->rma_dir - G_PI / 2;
  grid->dy = river->b0 / grid->ndy;
  grid->dx = grid->dy * grid->ndx;

  if (!options->strt && !options->fjrd) {
    const double turn = std::sin(ocean->v_dir - river->rma_dir);
    options->kwf = (turn > 0 && inputs->lat >= 1) || (turn < 0 && inputs->lat < 0) ? 1 : 0;
  }
  return 0;
}

gint plumejump(Plume_river *river) {
  const double u0 = river->u0, d0 = river->d0;
  const double froude = u0 / std::sqrt(jump_gravity * d0);
  if (!(froude > 1)) return 0;

  const double d_new = std::sqrt(d0 * d0 / 4 + 2 * d0 * u0 * u0 / jump_gravity) - d0 / 2;
  const double u_new = u0 * d0 / d_new;
  river->d0 = d_new;
  river->u0 = u_new;

  static const char *detected = " PlumeJump: Hydraulic Jump detected and fixed \n";
  // A fast, shallow river is valid input: a debug message of the model's
  // log, the plume's log file (when it has one) keeps the values.
  char *line = g_strstrip(g_strdup(detected));
  g_log(PLUME_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "%s", line);
  g_free(line);
  if (fidlog) {
    fputs(detected, fidlog);
    fprintf(fidlog, "   Fr   = %g \n", froude);
    fprintf(fidlog, "   Uold = %g \n", u0);
    fprintf(fidlog, "   Unew = %g \n", u_new);
    fprintf(fidlog, "   Dold = %g \n", d0);
    fprintf(fidlog, "   Dnew = %g \n\n", d_new);
  }
  return 0;
}

// ---- Input checks ----------------------------------------------------------------------

// The ranges are tested as "not inside", so that a NaN input fails its check
// instead of slipping through to the deposit.
gint plumecheck(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options) {
  const Plume_river *river = inputs->river;
  const Plume_ocean *ocean = inputs->ocean;
  const Plume_sediment *sed = inputs->sedload;
  const gint n = inputs->n_grains;
  FILE *err = stderr;
  gint failed = 0;

  // The grains of the plume are those whose concentration is at least
  // 0.001 kg/m^3; the smallest concentration is taken over them (over all
  // grains when none is left).  A plume without grain classes fails check 5
  // alone.
  const bool has_grains = n >= 1;
  double cs_min = has_grains ? river->conc[0] : 0, cs_max = cs_min;
  double cs_min_used = G_MAXDOUBLE;
  double lambda_min = has_grains ? sed[0].lambda : 1. / UTL_SECONDS_PER_DAY,
         lambda_max = lambda_min;
  double rho_min = has_grains ? sed[0].rho : 2000, rho_max = rho_min;
  gint n_used = 0;
  for (gint g = 0; g < n; ++g) {
    const double cs = river->conc[g];
    cs_min = std::min(cs_min, cs);
    cs_max = std::max(cs_max, cs);
    if (cs >= 0.001) {
      cs_min_used = std::min(cs_min_used, cs);
      ++n_used;
    }
    lambda_min = std::min(lambda_min, sed[g].lambda);
    lambda_max = std::max(lambda_max, sed[g].lambda);
    rho_min = std::min(rho_min, sed[g].rho);
    rho_max = std::max(rho_max, sed[g].rho);
  }
  const double cs_smallest = n_used ? cs_min_used : cs_min;

  // 1 to 3: the river mouth.
  if (!(river->q >= 1 && river->q <= 1e6)) {
    fputs(check_header_1, err);
    fputs("   The river discharge is out of range \n", err);
    fprintf(err, "   river.Q = %g, qmin = 1.0, qmax = 1e6 (m^3/s) \n", river->q);
    failed = 1;
  }
  if (!(river->u0 >= 0.01 && river->u0 <= 10)) {
    fputs(check_header_1, err);
    fputs("   The river velocity is out of range \n", err);
    fprintf(err, "   river.u0 = %g, umin = 0.01, umax = 10 (m/s) \n", river->u0);
    failed = 1;
  }
  if (!(river->b0 >= 1 && river->b0 <= 1e5)) {
    fputs(check_header_1, err);
    fputs("   The river width is out of range \n", err);
    fprintf(err, "   river.b0 = %g, bmin = 1.0, bmax = 1e5 (m) \n", river->b0);
    failed = 1;
  }
  // 4: the river angle.
  if (!(std::fabs(river->rma) <= 80)) {
    fputs(check_header_2, err);
    fputs("   The river mouth angle is out of range \n", err);
    fprintf(err, "   rma = %g \n", river->rma);
    fputs("   Allowed range: -80 < rma < 80 (degrees) \n", err);
    failed = 1;
  }
  // 5: the concentrations, silently.
  if (n_used == 0 || !(cs_max <= 500)) failed = 1;
  // 6, 7: the grains.
  if (!(lambda_min * UTL_SECONDS_PER_DAY >= 0.1 && lambda_max * UTL_SECONDS_PER_DAY <= 40)) {
    fputs(check_header_2, err);
    fputs("   The removal rate coefficients are out of range \n", err);
    fprintf(err, "   min(lambda) = %g, max(lambda) = %g \n", lambda_min * UTL_SECONDS_PER_DAY,
            lambda_max * UTL_SECONDS_PER_DAY);
    fputs("   Allowed Range = 0.1 to 40 (1/day) \n", err);
    failed = 1;
  }
  if (!(rho_min >= 1100 && rho_max <= 2600)) {
    fputs(check_header_2, err);
    fputs("   The sediment densities are out of range \n", err);
    fprintf(err, "   min(rho) = %g, max(rho) = %g \n", rho_min, rho_max);
    fputs("   Allowed Range = 1100 to 2600 (kg/m^3) \n", err);
    failed = 1;
  }
  // 8 (a warning), 9: the ocean's concentration.
  if (ocean->cw != 0) {
    fputs(" \n WARNING in PLUME input parameters (PlumeCheck) \n", err);
    fputs("   Plume edge effects may occur if ocean.Cw != 0, \n", err);
    fputs("   especially for low Cs, high lambda grain sizes. \n", err);
    fprintf(err, "   Cw = %g \n ", ocean->cw);
    fprintf(err, "   Allowed Range: min(Cw) = 0, max(Cw) = min(Cs) = %g (kg/m^3) \n", cs_smallest);
  }
  if (!(ocean->cw >= 0 && ocean->cw <= cs_smallest)) {
    fputs(check_header_2, err);
    fputs("   The ocean concentration is out of range \n", err);
    fprintf(err, "   Cw = %g \n ", ocean->cw);
    fprintf(err, "   Allowed Range: min(Cw) = 0, max(Cw) = min(Cs) = %g (kg/m^3) \n", cs_smallest);
    failed = 1;
  }
  // 10, 11: the current.
  if (!(std::fabs(ocean->vo) <= 3)) {
    fputs(check_header_2, err);
    fputs("   The alongshore current is out of range \n", err);
    fprintf(err, "   vo = %g \n", ocean->vo);
    fputs("   Allowed range: -3.0 < vo < 3.0 (m/s) \n", err);
    failed = 1;
  }
  if (!(ocean->cc >= 0.1 && ocean->cc <= 1)) {
    fputs(check_header_2, err);
    fputs("   The coastal current width multiplier is out of range \n", err);
    fprintf(err, "   ocean.cc = %g \n", ocean->cc);
    fputs("   Allowed range: 0.1 < cc < 1 (percent of Inertial Length Scale) \n", err);
    failed = 1;
  }
  // 12, 13: the Kelvin wave and the latitude.
  if (!is_flag(options->kwf)) {
    fputs(check_header_2, err);
    fputs("   The Kelvin Wave Flag is out of range \n", err);
    fprintf(err, "   kwf = %d \n", options->kwf);
    fputs("   kwf must equal 0 or 1", err);
    failed = 1;
  }
  if (static_cast<guint32>(inputs->lat) > 90) {
    fputs(check_header_2, err);
    fputs("   The latitude is out of range \n", err);
    fprintf(err, "   lat = %d \n", inputs->lat);
    fputs("   Allowed range: 0 < lat < 90 (degrees) \n", err);
    fputs("   Not tested for Southern Hemisphere yet \n", err);
    failed = 1;
  } else if (inputs->lat == 0 && !options->strt && !options->fjrd) {
    fputs(check_header_2, err);
    fputs("   The latitude is 0: the plume cannot turn without the Earth's rotation \n", err);
    fprintf(err, "   lat = %d \n", inputs->lat);
    fputs("   Allowed range: 0 < lat < 90 (degrees) unless the plume is straight \n", err);
    failed = 1;
  }
  // 14 to 17: the grid.
  if (std::fmod(river->b0, grid->dy) != 0 || std::fmod(river->b0 / grid->dy, 2) == 0) {
    fputs(check_header_2, err);
    fputs("The river width (bo) should be an odd integer multiple of the grid size (dy) \n", err);
    fprintf(err, "bo = %g, dy = %f, ndy = %d \n", river->b0, grid->dy, grid->ndy);
    failed = 1;
  }
  const bool straight = options->fjrd || options->strt;
  if (straight && !(grid->ymin <= -2 * river->b0)) {
    fputs(check_header_2, err);
    fputs("   The ymin grid point is too close to the river mouth \n", err);
    fprintf(err, "   ymin = %f, bo = %g \n", grid->ymin, river->b0);
    fputs("   Allowed range: ymin < -2*bo (m) \n", err);
    failed = 1;
  }
  if (straight && !(grid->ymax >= 2 * river->b0)) {
    fputs(check_header_2, err);
    fputs("   The ymax grid point is too close to the river mouth \n", err);
    fprintf(err, "   ymax = %f, bo = %g \n", grid->ymax, river->b0);
    fputs("   Allowed range: ymax > 2*bo (m) \n", err);
    failed = 1;
  }
  if (grid->ndy < 3 || grid->ndy > 21 || grid->ndy % 2 == 0) {
    fputs(check_header_2, err);
    fputs("   The number of y grid points is incorrect \n", err);
    fprintf(err, "   ndy = %d \n", grid->ndy);
    fputs("   Allowed range: ndy must be an odd integer and 0 < ndy < 22 \n", err);
    failed = 1;
  }
  // 18 (a repair), 19.
  if (!straight && grid->ndx != 1) {
    grid->ndx = 1;
    grid->dx = grid->dy;
  }
  if (!(grid->dx > 0)) {
    fputs(check_header_2, err);
    fputs("   The x grid spacing (dx) is out of range \n", err);
    fprintf(err, "   dx = %f, ndx = %d \n", grid->dx, grid->ndx);
    fputs("   Allowed Range: ndx must be an integer and dx > 0 \n", err);
    failed = 1;
  }
  // 20 to 23: the output flags are repaired.
  repair_flag(&options->o1, "standalone output", "o1", 1);
  repair_flag(&options->o2, "VARROW-2D output", "o2", 0);
  repair_flag(&options->o3, "VARROW-3D output", "o3", 0);
  if (options->o1 == 0 && options->o2 == 0 && options->o3 == 0) {
    fputs(check_warning, err);
    fputs("   All of the output flags are set to 0 (ie no output) \n", err);
    fputs("   defaulting standalone output (o1) to 1 \n", err);
    options->o1 = 1;
  }
  return failed;
}

// ---- Grid sizing -----------------------------------------------------------------------

gint plumearray(Plume_grid *grid, Plume_inputs *inputs, Plume_options *options) {
  const Plume_river *river = inputs->river;
  const Plume_ocean *ocean = inputs->ocean;
  const double b0 = river->b0, u0 = river->u0, vo = ocean->vo;

  grid->xmin = 0;
  double lambda_min = inputs->sedload[0].lambda;
  for (gint g = 1; g < inputs->n_grains; ++g)
    lambda_min = std::min(lambda_min, inputs->sedload[g].lambda);

  // The plume length: where the slowest-settling grain is down to one per
  // cent of its river concentration, and a fifth more.
  double length = std::pow(u0 / lambda_min * std::sqrt(b0 / c1_sqrt_pi) * ln_100, 2. / 3.);
  length *= 1.2;
  if (grid->max_len != 0) length = std::min(length, grid->max_len);

  if (options->strt || options->fjrd) {
    grid->xmax = plume_rounded(1.1 * length);
  } else {
    const double li = inertial_length(u0, inputs->lat);
    if (options->kwf == 1) {
      grid->xmax = plume_rounded(li);
      if (vo > 0) {
        grid->ymin = std::floor(-2 * b0);
        grid->ymax = std::ceil(length);
      } else {
        grid->ymin = std::floor(-length);
        grid->ymax = std::ceil(2 * b0);
      }
    } else {
      double a_star = 0, o_star = 0;
      if (!jet_reach(b0, u0, vo, grid->dy, length, &a_star, &o_star)) return 1;
      if (a_star > 1.5 * o_star) {
        grid->xmax = plume_rounded(li + o_star);
        if (vo > 0) {
          grid->ymin = plume_rounded(-4 * b0);
          grid->ymax = plume_rounded(a_star);
        } else {
          grid->ymin = plume_rounded(-a_star);
          grid->ymax = plume_rounded(4 * b0);
        }
      } else {
        grid->xmax = o_star > 1.5 * a_star ? plume_rounded(o_star) : o_star;
        if (vo > 0) {
          grid->ymin = plume_rounded(-li);
          grid->ymax = plume_rounded(a_star);
        } else {
          grid->ymin = plume_rounded(-a_star);
          grid->ymax = plume_rounded(li);
        }
      }
    }
  }
  g_log(NULL, G_LOG_LEVEL_INFO, "Increased grid size!");

  // A symmetric alongshore extent, on whole multiples of the spacings.
  const double y_extent = std::max(grid->ymax, std::fabs(grid->ymin));
  grid->ymax = y_extent;
  if (!(std::fabs(grid->ymin) >= grid->ymax)) grid->ymin = -y_extent;

  const double dyi = std::trunc(grid->dy), dxi = std::trunc(grid->dx);
  grid->ymin = plume_rounded(std::floor(grid->ymin / dyi) * dyi);
  grid->lx = static_cast<gint32>((grid->xmax - grid->xmin) / dxi) + 2;
  // As many nodes on the +y side as on the -y side: a half-width that is a
  // whole number of node spacings would otherwise get one node more on the
  // +y side than on the -y side, and a straight plume a lopsided deposit.
  // (ymin is -y_extent on whole spacings; two nodes at least.)
  const gint32 below = static_cast<gint32>(std::lround(std::max(-grid->ymin, 0.) / dyi));
  grid->ly = std::max(2 * below + 1, 2);
  grid->xmax = grid->xmin + grid->dx * (grid->lx - 1);
  grid->ymax = grid->ymin + grid->dy * (grid->ly - 1);
  grid->lpc = 10 * static_cast<gint32>(2.4 * (grid->lx + grid->ly));
  grid->zx = 0;
  grid->zy = static_cast<gint32>(grid->ly - grid->ymax / dyi - 1);
  grid->n_grains = inputs->n_grains;

  // The arrays: kept while they hold the plume (and the tracer field when it
  // is asked for), cleared for the new run; made anew, at the largest size
  // seen, otherwise.
  const gint32 max_lx = std::max(grid->max_lx, grid->lx);
  const gint32 max_ly = std::max(grid->max_ly, grid->ly);
  const bool fits = grid->xval && max_lx == grid->max_lx && max_ly == grid->max_ly &&
                    grid->n_grains == grid->alloc_n_grains && grid->lpc <= grid->alloc_lpc &&
                    (!options->o1 || grid->sln);
  if (fits) {
    const gsize nodes = (gsize)max_lx * (gsize)max_ly, cube = nodes * (gsize)grid->n_grains;
    std::fill_n(grid->ccnc[0][0], cube, 0.);
    std::fill_n(grid->ncnc[0][0], cube, 0.);
    std::fill_n(grid->deps[0][0], cube, 0.);
    std::fill_n(grid->pdist[0][0], nodes * 5, 0.);
    std::fill_n(grid->ualb[0], nodes, 0.);
    std::fill_n(grid->pcent[0], (gsize)grid->alloc_lpc * 4, 0.);
    if (grid->sln) std::fill_n(grid->sln[0], nodes, 0.);
  } else {
    grid->free_arrays();
    grid->max_lx = max_lx;
    grid->max_ly = max_ly;
    grid->alloc_n_grains = grid->n_grains;
    grid->alloc_lpc = grid->lpc;
    grid->xval = g_new0(double, max_lx);
    grid->yval = g_new0(double, max_ly);
    grid->ccnc = new_d3tensor(max_lx, max_ly, grid->n_grains);
    grid->ncnc = new_d3tensor(max_lx, max_ly, grid->n_grains);
    grid->deps = new_d3tensor(max_lx, max_ly, grid->n_grains);
    grid->pdist = new_d3tensor(max_lx, max_ly, 5);
    grid->ualb = new_dmatrix(max_lx, max_ly);
    grid->pcent = new_dmatrix(grid->lpc, 4);
    if (options->o1) grid->sln = new_dmatrix(max_lx, max_ly);
  }
  for (gint i = 0; i < grid->lx; ++i) grid->xval[i] = grid->xmin + grid->dx * i;
  for (gint j = 0; j < grid->ly; ++j) grid->yval[j] = grid->ymin + grid->dy * j;
  return 0;
}
