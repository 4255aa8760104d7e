/*
 * Marches a steady, sediment-laden flow down a channel profile and gives the thickness each grain
 * class deposits and erodes at each node. inflow_wrapper checks the records, takes the spacing
 * from the first two nodes and hands over to inflow, which makes a single pass seaward. The
 * velocity, water discharge, grain fluxes and flow densities pass from node to node, and a node
 * replaces the entering values only at its end. The bed is asked through a callback, and debug
 * rows are gathered during the pass and written after it.
 */
#include "inflow.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "bsn_constants.h"
#include "utl_error.h"
#include "utl_units.h"

const char *const inflow_labels[] = {"sua",
                                     "sub",
                                     "entrainment constant, ea",
                                     "entrainment constant, eb",
                                     "drag coefficient",
                                     "internal friction angle",
                                     "width of channel",
                                     "length of channel",
                                     NULL};

namespace {

constexpr const char *kDebugVariable = "INFLOW_DEBUG";
// The flow angle is limited to this (radians) either way.
constexpr double kMaxAngle = 0.2;
// Slopes steeper than this (its sine) entrain by the Richardson number,
// gentler descents by the linear law 0.072 sin(a).
constexpr double kSteep = 0.01;
constexpr double kLinearEntrainment = 0.072;
// Below the deepest point reached so far the flow feels only this share of
// its gravity term.
constexpr double kRisingGravity = 0.05;
// e - 1: the internal friction grows as (e^c - 1) / (e - 1) with the
// concentration c.
constexpr double kEMinusOne = 1.718281828459045;
constexpr double kInternalFriction = 0.1;
constexpr double kSlowest = 0.01;  // m/s
// Hindered settling: w_s / (1 + 2.5 c) (Stokes' law of the coarsest grain).
constexpr double kStokes = 18.;
constexpr double kHindered = 2.5;
constexpr double kDepositionScale = 10.;

enum Debug_row {
  kConcentration,
  kFlowDensity,
  kAmbientDensity,
  kAcceleration,
  kGravity,
  kFriction,
  kInternal,
  kEntrainment,
  kThickness,
  kVelocity,
  kRichardson,
  kErosionRate,
  kDepositionRate,
  kDebugRows
};

}  // namespace

gboolean inflow(const Inflow_bathy_data *bathy, double dx, const Inflow_flood_data *flood,
                const Inflow_sediment_data *sediment, const Inflow_const *c, double **deposit,
                double **erosion, FILE *debug) {
  const gint32 len = bathy->len;
  const gint32 n = sediment->n_grains;
  const size_t n_grains = static_cast<size_t>(std::max(n, 0));
  const double g = bsn_gravity();
  const double T = flood->duration;
  const double *grain_density = sediment->grain_density.data();
  const double *bulk_density = sediment->bulk_density.data();
  const double *lambda = sediment->lambda.data();

  // The per-grain work of the march, made once: fractions of the load,
  // fluxes entering and leaving a node, the bed's fractions, erosion and
  // deposition rates.
  std::vector<double> f(flood->fraction.begin(), flood->fraction.begin() + n);
  std::vector<double> qs(n_grains), qs_next(n_grains), bed(n_grains), r(n_grains),
      d(n_grains);
  std::vector<double> rows(debug ? kDebugRows * static_cast<size_t>(len) : 0);
  // One flat array serves as a table of kDebugRows by len, row after row, so that it can go out
  // with one fwrite. Without a debug stream it is empty and row must not be called.
  auto row = [&](int k, gint32 i) -> double & {
    return rows[static_cast<size_t>(k) * static_cast<size_t>(len) + static_cast<size_t>(i)];
  };

  // The coarsest grain sets the velocity below which the flow deposits.
  double d_max = 0;
  for (gint32 k = 0; k < n; ++k) d_max = std::max(d_max, sediment->eq_diameter[k]);

  // A weighted sum of the grain densities, not renormalised.
  double rho_g = std::inner_product(f.begin(), f.end(), grain_density, 0.);
  const double rho_river = c->rho_river_water;
  double rho_flow = flood->rho_flow;
  // Volume concentration of the grains, from rho_flow = rho_river + c0 (rho_g - rho_river). A flow
  // of 1100 kg/m^3 in river water of 1000 with grains of 2600 gives 100 / 1600 = 0.0625.
  const double c0 = (rho_flow - rho_river) / (rho_g - rho_river);
  for (gint32 k = 0; k < n; ++k) qs[k] = c0 * f[k] * flood->q;
  double Qs = c0 * flood->q;
  double rho_a = rho_river;
  double U = flood->velocity;
  double Q = flood->q;
  double S = 0, S_max = 0;
  double thickness = Q / (bathy->width[0] * U);

  for (gint32 i = 0; i < len; ++i) {
    const double w = bathy->width[i];
    // Slopes are negative where the bed falls seaward, so the sign is turned to make a descent
    // positive: a fall of 1 m in 100 m is a slope of about -0.01 and an angle a of +0.01.
    const double a = std::clamp(-bathy->slope[i], -kMaxAngle, kMaxAngle);
    const double sin_a = std::sin(a), cos_a = std::cos(a);
    const double c_in = Qs / Q;

    const double g_R = g * (rho_g - rho_a) / rho_a;
    const double Ri = g_R * Qs * cos_a / (w * U * U * U);
    double E = 0;
    if (sin_a > kSteep)
      E = c->e_a / (c->e_b + Ri);
    else if (sin_a > 0 && sin_a < kSteep)
      E = kLinearEntrainment * sin_a;

    // S adds up the sines, a measure of the descent so far, and S_max is its greatest value. After
    // sines of 0.1 and -0.04, S is 0.06 against an S_max of 0.1, so G is cut to a twentieth until
    // S is back at 0.1.
    S += sin_a;
    S_max = std::max(S_max, S);
    double G = g_R * Qs * sin_a / (U * Q);
    if (S < S_max) G *= kRisingGravity;
    const double F = -(c->c_drag + E) * U * U * w / Q;
    const double I = -kInternalFriction * c->tan_phi * ((std::exp(c_in) - 1) / kEMinusOne) * g_R *
                     Qs * cos_a / (U * Q);
    // The floor keeps the velocity above zero, since the next node divides by U and by its cube.
    const double U_next = std::max(U + (G + F + I) * dx, kSlowest);

    // The bed: how deep the flow entering the node could erode, and what
    // it finds there.
    const double e = std::max(0., (c->c_drag * rho_flow * U * U - c->sub) / c->sua);
    // Cleared at each node because a callback may return without filling it; the fractions of the
    // node before would otherwise be eroded again.
    std::fill(bed.begin(), bed.end(), 0.);
    Inflow_phe_query query{bathy->x[i], dx, e, bed.data()};
    if (c->get_phe)
      c->get_phe(&query, c->get_phe_data);
    else
      query.depth = 0;
    const double A = query.depth;

    const double w_s = g_R * d_max * d_max / (kStokes * c->mu_water * (1 + kHindered * c_in));
    // Where U equals u_c the shear velocity sqrt(c_drag) U equals the settling velocity, so a
    // slower flow cannot hold its coarsest grain.
    const double u_c = w_s / std::sqrt(c->c_drag);
    const double Q_next = Q + w * E * U_next * dx;

    for (gint32 k = 0; k < n; ++k) {
      r[k] = w * A * bed[k] / UTL_SECONDS_PER_DAY;  // the bed answers in m per day of flow
      d[k] = 0;
      if (U_next < u_c) {
        // Deposition sets in gradually: at U_next = u_c the factor is 0, at half of u_c it is 1 -
        // 0.25 = 0.75. d is negative, a loss to the flux.
        const double ratio = U_next / u_c;
        d[k] = -qs[k] * lambda[k] * (1 - ratio * ratio) / (kDepositionScale * U_next);
      }
      qs_next[k] = qs[k] + (r[k] + d[k]) * dx;
      // Grain volume becomes deposit thickness through grain over bulk density, which makes room
      // for the pores: 2650 over 1325 doubles it. Erosion needs no such factor, since the bed's
      // answer is already a thickness of sediment.
      deposit[k][i] = -d[k] * (grain_density[k] / bulk_density[k]) * T / w;
      erosion[k][i] = -r[k] * T / w;
    }

    const double Qs_next = std::accumulate(qs_next.begin(), qs_next.end(), 0.);
    rho_g = 0;
    for (gint32 k = 0; k < n; ++k) {
      f[k] = qs_next[k] / Qs_next;
      rho_g += f[k] * grain_density[k];
    }
    const double c_next = Qs_next / Q_next;
    const double rho_a_next = rho_a + (c->rho_sea_water - rho_a) * w * E * U_next * dx / Q;
    const double rho_flow_next = rho_a_next + c_next * (rho_g - rho_a_next);

    if (debug) {
      row(kConcentration, i) = c_in;
      row(kFlowDensity, i) = rho_flow;
      row(kAmbientDensity, i) = rho_a;
      row(kAcceleration, i) = (G + F + I) / dx;
      row(kGravity, i) = G;
      row(kFriction, i) = F;
      row(kInternal, i) = I;
      row(kEntrainment, i) = E;
      row(kThickness, i) = thickness;
      row(kVelocity, i) = U;
      row(kRichardson, i) = Ri;
      row(kErosionRate, i) = std::accumulate(r.begin(), r.end(), 0.);
      row(kDepositionRate, i) = std::accumulate(d.begin(), d.end(), 0.);
    }

    std::swap(qs, qs_next);
    Qs = Qs_next;
    U = U_next;
    Q = Q_next;
    rho_a = rho_a_next;
    rho_flow = rho_flow_next;
    thickness = Q / (w * U);
  }

  if (debug) {
    fwrite(rows.data(), sizeof(double), rows.size(), debug);
    fflush(debug);
  }
  return TRUE;
}

gboolean inflow_wrapper(const Inflow_bathy_data *bathy, const Inflow_flood_data *flood,
                        const Inflow_sediment_data *sediment, const Inflow_const *c,
                        double **deposit, double **erosion) {
  utl_check_requirement_or_return(bathy && flood && sediment && c, FALSE);
  utl_check_requirement_or_return(deposit && erosion, FALSE);
  const auto len = static_cast<size_t>(std::max(bathy->len, 0));
  utl_check_requirement_or_return(bathy->len > 1, FALSE);
  utl_check_requirement_or_return(bathy->x.size() >= len && bathy->depth.size() >= len &&
                                      bathy->width.size() >= len && bathy->slope.size() >= len,
                                  FALSE);
  const auto n = static_cast<size_t>(std::max(sediment->n_grains, 0));
  utl_check_requirement_or_return(sediment->eq_diameter.size() >= n &&
                                      sediment->lambda.size() >= n &&
                                      sediment->bulk_density.size() >= n &&
                                      sediment->grain_density.size() >= n,
                                  FALSE);
  utl_check_requirement_or_return(flood->fraction.size() >= n, FALSE);

  FILE *debug = g_getenv(kDebugVariable) ? stderr : NULL;
  // The march uses one spacing for all nodes, so the profile must be evenly spaced.
  return inflow(bathy, bathy->x[1] - bathy->x[0], flood, sediment, c, deposit, erosion, debug);
}
