/*
 * Turns each node's distance record into a velocity and, grain by grain, into concentrations and a
 * daily deposit thickness, then rescales the deposits to what the river delivers. The first pass
 * reads pdist, so the distances must be filled before it. The second multiplies deps in place and
 * has to follow the first. Grains below the concentration threshold are skipped, so their arrays
 * must have been cleared beforehand.
 */
#include "plume_conc.h"

#include <algorithm>
#include <cmath>

#include "utl_units.h"

namespace {

constexpr double c1_sqrt_2 = 0.154149278258;        // the jet's spreading rate
constexpr double c1_sqrt_pi = 0.193197469759;       // C1 sqrt(pi)
// The reciprocal of C1 sqrt(pi): at s = 5.17605 b0 the decay factor sqrt(b0 / (0.193197 s)) is 1,
// so the two zones join without a jump.
constexpr double plug_length = 5.17605;             // zone of plug flow, in river widths
constexpr double plug_length_2 = 10.3521;           // twice that
constexpr double plug_narrowing = 0.0965987348795;  // 0.5 / 5.17605
constexpr double min_conc = 0.001;  // kg/m^3: less is no plume

}  // namespace

gint plumeconc(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options) {
  const Plume_river *river = inputs->river;
  const Plume_ocean *ocean = inputs->ocean;
  const double b0 = river->b0, u0 = river->u0, d0 = river->d0, cw = ocean->cw;
  const double l = (grid->dx + grid->dy) / 2;
  const double width = grid->ymax - grid->ymin;

  // The velocity and the shape of the concentration field are the same for
  // every grain; the concentration is the river's times that shape.
  for (gint i = 0; i < grid->lx; ++i) {
    // What the side walls of a fjord reflect back into the plume, per unit
    // of river concentration (v) and as a velocity (w).
    double v = 0, w = 0;
    const double x = grid->xval[i];
    // The mouth column has x = 0, which bb would divide by, so it gets no reflection.
    if (options->fjrd && x > 0) {
      const double bb = 1 / (c1_sqrt_2 * x);
      const double e = std::erfc(bb * width / 2);
      const double a = std::sqrt(b0 / (c1_sqrt_pi * x));
      v = e * a * a * 2 / (bb * width);
      w = e * a * 2 * u0 * a / (bb * width);
    }
    for (gint j = 0; j < grid->ly; ++j) {
      const double *pd = grid->pdist[i][j];
      const double s = pd[2], n = pd[3], u_c = pd[4];
      const double sigma = c1_sqrt_2 * s;

      double shape, u;
      if (s < plug_length * b0) {
        // The core's half-width: with b0 = 100 it is 50 at the mouth, 25 at s = 258.8 and 0 at s =
        // 517.6. At its edge gg is 0, so shape falls smoothly from 1.
        if (n < b0 / 2 - s / plug_length_2) {
          shape = 1;
          u = u0 + w;
        } else {
          // The floor of 0.01 keeps the division finite at the mouth, where sigma is 0.
          const double gg = (plug_narrowing * s + n - b0 / 2) / std::max(sigma, 0.01);
          shape = std::exp(-gg * gg);
          u = w + u0 * shape;
        }
      } else {
        const double ns = n / sigma;
        shape = std::sqrt(b0 / (c1_sqrt_pi * s)) * std::exp(-ns * ns);
        u = w + u0 * shape;
      }
      grid->ualb[i][j] = u;

      const double mean_u = options->fjrd ? (u0 + u_c + 7 * u) / 9 : (u0 + u_c + 3 * u) / 5;
      // Slower nodes get no deposit and only cw, which also keeps u out of the divisors when it
      // nears 0.
      const bool moving = u > 0.05 * u0;
      const double r = std::sqrt(s * s + n * n);  // from the mouth
      for (gint g = 0; g < inputs->n_grains; ++g) {
        const double cs = river->conc[g];
        if (!(cs > min_conc)) continue;
        const double lambda = inputs->sedload[g].lambda, rho = inputs->sedload[g].rho;
        const double c = shape * cs + v * cs;
        const double nc = moving ? cw + c * std::exp(-r * lambda / mean_u) : cw;
        grid->ccnc[i][j][g] = c;
        grid->ncnc[i][j][g] = nc;
        // Water leaving the node's length l at nc entered it at nc exp(l lambda / u), and expm1
        // gives that loss accurately even when the exponent is tiny.
        grid->deps[i][j][g] = nc > cw && moving ? d0 * UTL_SECONDS_PER_DAY * u * nc *
                                                      std::expm1(l * lambda / u) / (l * rho)
                                                : 0;
      }
    }
  }

  if (options->o1 && grid->sln) {
    const double so = ocean->so, sw = ocean->sw;
    const double excess = river->conc[0] - cw;
    for (gint i = 0; i < grid->lx; ++i)
      for (gint j = 0; j < grid->ly; ++j)
        grid->sln[i][j] = excess > 0 ? so + (sw - so) * (1 - grid->ccnc[i][j][0] / excess) : sw;
  }
  return 0;
}

gint plumemass(Plume_inputs *inputs, Plume_grid *grid, Plume_mass_bal *mass_bal) {
  const Plume_river *river = inputs->river;
  const double cell = grid->dx * grid->dy;
  for (gint g = 0; g < inputs->n_grains; ++g) {
    const double cs = river->conc[g];
    const double supply = cs >= min_conc ? river->q * cs * UTL_SECONDS_PER_DAY : 0;
    const double rho = inputs->sedload[g].rho;
    double deposit = 0;
    for (gint i = 0; i < grid->lx; ++i)
      for (gint j = 0; j < grid->ly; ++j) deposit += grid->deps[i][j][g] * rho * cell;
    // Both must be positive, or the scale would divide by zero or wipe out the deposit; a supply
    // of 200 against a deposit of 50 multiplies every node by 4.
    if (supply > 0 && deposit > 0) {
      const double scale = supply / deposit;
      for (gint i = 0; i < grid->lx; ++i)
        for (gint j = 0; j < grid->ly; ++j) grid->deps[i][j][g] *= scale;
    }
  }
  // Saved across the reset, which clears the whole struct.
  const double merr = mass_bal->merr;
  *mass_bal = Plume_mass_bal{};
  mass_bal->merr = merr;
  return 0;
}
