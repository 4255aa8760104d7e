// Factor of safety of a trial failure surface: a Janbu-type method of
// slices with earthquake and excess-pore-pressure terms, and the safeguarded
// Newton-Raphson root finder that solves it for the factor.
//
// A trial surface is cut into slices, one per column it crosses.  For a
// slice of weight W (N per metre of width across the profile), width b
// (m), cohesion c (Pa), excess pore pressure u (Pa), friction angle phi and
// base angle alpha (radians), with the earthquake acceleration split into
// a vertical part a_v and a horizontal part a_h (m/s^2) and g the
// process-wide gravity:
//     W_v = W (1 - a_v / g),  Q_h = (a_h / g) W,
//     N = b (c + (W_v / b - u) tan phi) / cos alpha,
//     D = W_v sin alpha + Q_h cos alpha,  m = tan phi tan alpha.
// Every term is a force per metre across the profile, so a slope cut into
// slices of any width has the same factor.  The base's normal force comes
// from each slice's vertical balance with the mobilised shear (the
// simplified method of slices), which the horizontal earthquake force does
// not enter: Q_h acts through the driving term alone.  On an infinite slope
// of angle beta, vertical depth z to the surface and buoyant unit weight
// gamma, with k_v = a_v / g and k_h = a_h / g, the factor is then the
// pseudo-static one,
//     F = (c + (gamma z ((1 - k_v) cos^2 beta - k_h sin beta cos beta) - u) tan phi)
//         / (gamma z cos beta ((1 - k_v) sin beta + k_h cos beta)).
// The factor of safety F is the root of
//     f(F) = (sum of N / (1 + m / F)) / (sum of D) - F.
#ifndef FAILURE_H
#define FAILURE_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define FAILURE_LOG_DOMAIN "failure"

#include "bsn_cube.h"

// The constants of a slope-failure run, in this order.  The profile reads
// only rho_w; consolidation, cohesion and friction_angle are the
// parameters of the whole-cube factor of safety.
struct Fail_const {
  double consolidation;   // coefficient of consolidation
  double cohesion;        // Pa
  double friction_angle;  // radians
  double gravity;         // m/s^2
  double rho_w;           // sea-water density, kg/m^3
};

// One slice of a trial surface.
struct Fail_slice {
  double height;          // sediment above the surface, m
  double cohesion;        // Pa
  double pore_pressure;   // excess pore pressure, Pa
  double weight;          // N per metre across the profile
  double width;           // the column spacing, m
  double friction_angle;  // radians
  double base_angle;      // radians, >= 0
  double spare;
  double quake_v;  // vertical part of the earthquake acceleration, m/s^2
  double quake_h;  // horizontal part, m/s^2
};

// A function f(x) of a root search with its slope f'(x), given data.
typedef void (*Fail_root_func)(gconstpointer data, double x, double *f, double *df);

// f(F) and f'(F) of the slices (a NULL-terminated array of Fail_slice
// pointers, passed as data):
//     f'(F) = (sum of N m / (F + m)^2) / (sum of D) - 1.
// An empty slice list gives NaN for both.  Either out-parameter may be NULL.
void factor_of_safety(gconstpointer slices, double F, double *f, double *df);

// The root of fn between x1 and x2 by Newton-Raphson steps kept inside the
// bracket by bisection (a step that would leave the bracket or does not
// halve the previous one is replaced by a bisection).  -1 when f(x1) and
// f(x2) have the same sign or either is NaN (no bracket), when f turns NaN
// inside it, or when 1000 iterations do not bring the step below xacc.  An
// end where f is 0 is the root.
double rtsafe_fos(Fail_root_func fn, gconstpointer data, double x1, double x2, double xacc);

// What a slice brings to f(F) and f'(F) apart from F: N, m and N m of the
// head of this file, with D summed over the slices apart.  A root search
// works them out once per surface, so that its iterations do arithmetic
// alone; f(F) from them is factor_of_safety's to the last bit.
struct Fail_slice_terms {
  double resisting;    // N, N per metre
  double m;            // tan phi tan alpha
  double resisting_m;  // N m
};

// The terms of the slices (a NULL-terminated array of Fail_slice pointers)
// into terms, which holds one per slice, and the sum of D over them into
// *driving.  Returns the number of slices.
gint32 fail_slice_terms(Fail_slice *const *slices, Fail_slice_terms *terms, double *driving);

// The earthquake's part in a slice's forces: the share 1 - a_v / g of the
// weight that bears on the base, and the ratio a_h / g of the horizontal
// force to the weight.  The slices of one trial surface share them.
struct Fail_quake_share {
  double vertical;
  double horizontal;
};

// The shares of the slice's earthquake, g being the process-wide gravity.
Fail_quake_share fail_quake_share(const Fail_slice *slice);

// The terms of one slice whose friction angle's tangent is tan_phi and
// whose earthquake has the given shares (for a caller that keeps the
// tangents of its friction angles and works the shares out once for a
// surface), and its D in *driving: fail_slice_terms's, value for value.
Fail_slice_terms fail_slice_terms_with(const Fail_slice *slice, double tan_phi,
                                       const Fail_quake_share *quake, double *driving);

// fail_slices_fos of the slices whose terms (count of them, and the sum of
// D) are given.
double fail_terms_fos(const Fail_slice_terms *terms, gint32 count, double driving, double low,
                      double high, double xacc);

// The factor of safety of the slices (a NULL-terminated array of Fail_slice
// pointers) between low and high with tolerance xacc: rtsafe_fos of
// factor_of_safety, and low when f is below 0 at both ends while the slices
// are driven downslope (sum of D above 0).  That is a surface whose
// resisting force is gone, its effective normal stress taken by pore
// pressure and the earthquake's lift: its factor lies below any bracket and
// it fails.  -1 otherwise when no root is found.
double fail_slices_fos(Fail_slice *const *slices, double low, double high, double xacc);

// The factor of safety of a whole one-dimensional cube sliding as one
// body on its base: one slice per column (sediment thickness, the
// constants' cohesion and friction angle, the base's angle to the next
// column, the last repeating the one before), the earthquake acceleration
// split at pi/64 from the vertical, the buoyant weight thickness * dy *
// (rho - rho_w) * 9.81 and the excess of the lowest cell's pore pressure
// over the hydrostatic pressure (capped at weight / dy).  The first and the
// last slice are left out; the root is sought between 0.005 and 200 with
// tolerance 0.01 (fail_slices_fos).  -2 for a cube that holds no
// sediment; -1 when no root is found.  Requirement "cube" and -1 for NULL.
double fail_get_cube_fos(const Bsn_cube *cube, const Fail_const *consts);

#endif
