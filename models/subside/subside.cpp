/*
 * Adds closed-form flexure responses to the nodes of grids or arrays that the caller owns. The
 * responses are linear in the load, so a grid of loads is handled as the sum of its point loads.
 * Each grid function derives alpha from thickness and modulus, then adds load times response at
 * each node; the array functions take alpha from the caller. subside_grid_load picks between a
 * tabled response and repeated calls of subside_point_load, and subside_helper unpacks a record
 * into one such call.
 */
#include "subside.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bsn_constants.h"
#include "utl_error.h"
#include "utl_num_bessel.h"

namespace {

// Poisson's ratio 0.25: 1 - nu^2.
constexpr double kOneMinusNu2 = 0.9375;
// Loads at or below these magnitudes deflect nothing.
constexpr double kLeastLoad = 1e-10;
constexpr double kLeastPressure = 1e-5;
// Coordinates within this share of their span of an even spacing are even.
constexpr double kEvenSpacing = 1e-9;

// The mantle's restoring pressure per metre of deflection: 3300 kg/m^3 and 9.81 m/s^2 give 32373
// Pa/m.
double mantle_weight() { return bsn_rho_mantle() * bsn_gravity(); }

// Deflection per newton of a point load at distance r on a plate.
double plate_response(double r, double alpha) {
  // kei0 is finite at 0 (-pi/4), so the loaded node needs no special case. The leading minus makes
  // the deflection positive there, and it turns negative further out, where kei0 changes sign.
  return -1. / (2. * G_PI * alpha * alpha * mantle_weight()) * utl_kei_0(r / alpha);
}

// Deflection per N/m of a line load at distance r on a beam.
double beam_response(double r, double alpha) {
  const double x = std::fabs(r) / alpha;
  return std::exp(-x) * (std::cos(x) + std::sin(x)) / (2. * alpha * mantle_weight());
}

// The number of rows alone decides: a grid of many rows and one column is a plate.
bool is_beam(const Utl_dbl_grid *w) { return utl_grid_n_x(w) == 1; }

// The spacing of n evenly spaced coordinates, or NaN when they are not.
double even_spacing(const double *c, gint n) {
  // A single coordinate has no spacing; 0 serves, because its only offset is 0.
  if (n < 2) return 0.;
  const double d = (c[n - 1] - c[0]) / (n - 1);
  // Positions are compared with the straight line from first to last, so small steps off it cannot
  // add up unseen. Nine nodes 15 km apart from 0, the last moved to 200 km, have a mean spacing of
  // 25 km; node 1 is then 10 km off against a tolerance of 2e-4 m, and the result is NaN.
  const double tolerance = kEvenSpacing * std::fabs(c[n - 1] - c[0]);
  for (gint k = 0; k < n; ++k)
    if (std::fabs(c[k] - (c[0] + k * d)) > tolerance) return NAN;
  return d;
}

}  // namespace

double get_flexure_parameter(gint n_dim, double h, double E) {
  utl_check_requirement(n_dim == 1 || n_dim == 2);
  // For h = 25e3 and E = 7e10, d is 7e10 * 25e3^3 / 11.25 = 9.72e22 N m. The factor 4 makes a
  // beam's alpha the square root of 2 times a plate's.
  const double d = E * h * h * h / (12. * kOneMinusNu2);
  return std::pow((n_dim == 1 ? 4. * d : d) / mantle_weight(), 0.25);
}

void subside_point_load(Utl_dbl_grid *w, gint i, gint j, double load, double h, double E) {
  utl_check_requirement_or_return(w, );
  const double *x = utl_grid_x(w), *y = utl_grid_y(w);
  double **z = utl_dbl_grid_data(w);
  // Coordinates and data are indexed from the grid's low bounds, so i and j must lie in lx .. tx -
  // 1 and ly .. ty - 1.
  const gint lx = utl_grid_low_x(w), ly = utl_grid_low_y(w);
  const gint tx = lx + utl_grid_n_x(w), ty = ly + utl_grid_n_y(w);  // one past the last
  if (is_beam(w)) {
    if (std::fabs(load) <= kLeastLoad) return;
    const double alpha = get_flexure_parameter(1, h, E);
    for (gint l = ly; l < ty; ++l) z[lx][l] += load * beam_response(y[l] - y[j], alpha);
    return;
  }
  const double alpha = get_flexure_parameter(2, h, E);
  for (gint k = lx; k < tx; ++k)
    for (gint l = ly; l < ty; ++l)
      z[k][l] += load * plate_response(std::hypot(x[k] - x[i], y[l] - y[j]), alpha);
}

// w and v_0 must not share data: deflections are written while loads are still being read.
void subside_grid_load(Utl_dbl_grid *w, const Utl_dbl_grid *v_0, double h, double E) {
  utl_check_requirement_or_return(w, );
  utl_check_requirement_or_return(v_0, );
  utl_check_requirement_or_return(utl_grid_is_same_size(w, v_0), );
  const gint nx = utl_grid_n_x(w), ny = utl_grid_n_y(w);
  const gint lx = utl_grid_low_x(w), ly = utl_grid_low_y(w);
  // The two grids may start at different low indices, so nodes are matched by their offset from
  // each grid's own start.
  const gint vx = utl_grid_low_x(v_0), vy = utl_grid_low_y(v_0);
  double **z = utl_dbl_grid_data(w);
  double **v = utl_dbl_grid_data(v_0);
  // Nothing to table when nothing is loaded (an unchanged basin).
  bool loaded = false;
  for (gint k = 0; k < nx && !loaded; ++k)
    for (gint l = 0; l < ny && !loaded; ++l) loaded = std::fabs(v[vx + k][vy + l]) > kLeastLoad;
  if (!loaded) return;
  const double dx = even_spacing(utl_grid_x_start(w), nx);
  const double dy = even_spacing(utl_grid_y_start(w), ny);

  if (std::isnan(dx) || std::isnan(dy)) {
    // The threshold is tested here because subside_point_load applies it to beams only.
    for (gint k = 0; k < nx; ++k)
      for (gint l = 0; l < ny; ++l)
        if (std::fabs(v[vx + k][vy + l]) > kLeastLoad)
          subside_point_load(w, lx + k, ly + l, v[vx + k][vy + l], h, E);
    return;
  }

  // The response to a unit load by the offset (|di|, |dj|) between load and
  // node: nx * ny evaluations in place of one per pair of nodes.
  const bool beam = is_beam(w);
  const double alpha = get_flexure_parameter(beam ? 1 : 2, h, E);
  std::vector<double> table(static_cast<size_t>(nx) * static_cast<size_t>(ny));
  for (gint di = 0; di < nx; ++di)
    for (gint dj = 0; dj < ny; ++dj)
      table[di * ny + dj] = beam ? beam_response(dj * dy, alpha)
                                 : plate_response(std::hypot(di * dx, dj * dy), alpha);

  // The table is read by absolute offset, as the response is the same on either side of the load.
  // With ny = 9, a load at (2, 3) acts on node (0, 7) through entry 2 * 9 + 4 = 22.
  for (gint i = 0; i < nx; ++i)
    for (gint j = 0; j < ny; ++j) {
      const double load = v[vx + i][vy + j];
      // Same threshold as on the uneven path, so both paths count the same loads.
      if (std::fabs(load) <= kLeastLoad) continue;
      for (gint k = 0; k < nx; ++k) {
        const double *response = table.data() + std::abs(k - i) * ny;
        double *row = z[lx + k] + ly;
        for (gint l = 0; l < ny; ++l) row[l] += load * response[std::abs(l - j)];
      }
    }
}

void subside_half_plane_load(Utl_dbl_grid *g, double load, double h, double E) {
  utl_check_requirement_or_return(g, );
  utl_check_requirement_or_return(utl_grid_n_x(g) == 1, );
  utl_check_requirement_or_return(utl_grid_n_y(g) >= 2, );
  if (std::fabs(load) <= kLeastPressure) return;
  const double alpha = get_flexure_parameter(1, h, E);
  const double *y = utl_grid_y(g);
  double *z = utl_dbl_grid_data(g)[utl_grid_low_x(g)];
  const gint ly = utl_grid_low_y(g), ty = ly + utl_grid_n_y(g);  // one past the last
  // Half a spacing past the last node, which is why two nodes are required: 50 km and 55 km give
  // 82.5 - 25 = 57.5 km.
  const double edge = 1.5 * y[ty - 1] - 0.5 * y[ty - 2];
  for (gint l = ly; l < ty; ++l) {
    const double x = (edge - y[l]) / alpha;
    z[l] += load / (2. * mantle_weight()) * std::exp(-x) * std::cos(x);
  }
}

void subside_point_load_1d(double *z, const double *y, gint n, double load, double y_0,
                           double alpha) {
  // alpha must be the beam's, from get_flexure_parameter with n_dim 1.
  for (gint l = 0; l < n; ++l) z[l] += load * beam_response(y[l] - y_0, alpha);
}

void subside_parallel_row(double *z, const double *load, gint n, const double *kernel, double dx,
                          double dy, double alpha) {
  // Declared outside the branch so that the computed kernel outlives it; kernel points into this
  // vector below.
  std::vector<double> own;
  if (!kernel) {
    own.resize(static_cast<size_t>(std::max(n, 0)));
    for (gint m = 0; m < n; ++m) own[m] = utl_kei_0(std::hypot(dy, m * dx) / alpha);
    kernel = own.data();
  }
  // The kernel holds bare kei0 values, so the plate's scale and sign are applied here. A kernel
  // passed in must have been built with the same alpha.
  const double c = -1. / (2. * G_PI * mantle_weight() * alpha * alpha);
  for (gint i = 0; i < n; ++i)
    for (gint k = 0; k < n; ++k) z[k] += c * load[i] * kernel[std::abs(k - i)];
}

void subside_helper(void *data) {
  auto *d = static_cast<Subside_point_load_data *>(data);
  const gint n_y = utl_grid_n_y(d->w);
  // Ids count from 0 along the rows: with n_y = 5, id 13 is (2, 3). The low bounds are then added,
  // since subside_point_load takes absolute indices.
  const Utl_ind_2 ij = utl_grid_id_to_sub(n_y, d->id);
  subside_point_load(d->w, utl_grid_low_x(d->w) + ij.i, utl_grid_low_y(d->w) + ij.j, d->load,
                     d->eet, d->youngs);
}
