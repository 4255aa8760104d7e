#!/usr/bin/env python3
"""The steady hyperpycnal march of test_inflow.cpp's
MatchesAnIndependentEvaluationOfTheMarch, evaluated apart from the model.

The flow's equations, node by node down the profile (SI units), written out
here in Python with nothing taken from the model's code:

  flow angle    a = -slope, limited to 0.2 rad either way
  reduced g     g' = g (rho_g - rho_a) / rho_a, rho_g the grains' density
                weighted by the load, rho_a the ambient (entrained) water
  Richardson    Ri = g' Qs cos a / (w U^3)
  entrainment   E = Ea / (Eb + Ri) where sin a > 0.01, 0.072 sin a on a
                gentler descent, none on a flat or a rise
  gravity       G = g' Qs sin a / (U Q), 5 % of it below the deepest point
                reached so far (the running sum of sin a under its maximum)
  friction      F = -(Cd + E) U^2 w / Q
  grains        I = -0.1 tan(phi) (e^c - 1) / (e - 1) g' Qs cos a / (U Q)
  velocity      U' = max(U + (G + F + I) dx, 0.01)
  bed           asks (Cd rho_flow U^2 - sub) / sua metres, at least 0; the
                test's bed gives what is asked, 70 % and 30 %, per day
  settling      w_s = g' D^2 / (18 nu (1 + 2.5 c)), D the coarsest grain;
                below u_c = w_s / sqrt(Cd) each grain settles at
                qs lambda (1 - (U'/u_c)^2) / (10 U') per metre
  water         Q' = Q + w E U' dx, rho_a' = rho_a + (rho_sea - rho_a) w E U' dx / Q
  thicknesses   deposit = settled (rho_grain / rho_bulk) T / w,
                erosion = -eroded T / w over the flood's duration T

Prints the deposit and erosion rows of both grains, 16 digits each.
"""

import math

G = 9.81
DAY = 86400.0

DX = 100.0
HEIGHTS = [-10, -20, -35, -40, -38, -45]
WIDTHS = [200, 220, 240, 260, 280, 300]
FRACTION = [0.6, 0.4]
RHO_FLOW = 1040.0
Q_WATER = 400.0
VELOCITY = 2.0
DURATION = 43200.0
RHO_GRAIN = [2650.0, 2600.0]
RHO_BULK = [1850.0, 1800.0]
DIAMETER = [2e-4, 5e-5]
LAMBDA = [5e-4, 1e-4]
TAN_PHI = 0.6
SUA, SUB = 1000.0, 10.0
C_DRAG = 0.004
E_A, E_B = 0.00153, 0.0204
NU = 1.3e-6
RHO_RIVER, RHO_SEA = 1000.0, 1028.0
BED = [0.7, 0.3]


def march():
    n = len(HEIGHTS)
    slopes = [math.atan((HEIGHTS[i + 1] - HEIGHTS[i]) / DX) for i in range(n - 1)]
    slopes.append(slopes[-1])
    grains = range(len(FRACTION))
    d_max = max(DIAMETER)

    share = list(FRACTION)
    rho_g = sum(f * r for f, r in zip(share, RHO_GRAIN))
    c0 = (RHO_FLOW - RHO_RIVER) / (rho_g - RHO_RIVER)
    load = [c0 * f * Q_WATER for f in share]  # m^3/s of each grain
    rho_a, rho_flow = RHO_RIVER, RHO_FLOW
    u, q = VELOCITY, Q_WATER
    descent = deepest = 0.0
    deposit = [[0.0] * n for _ in grains]
    erosion = [[0.0] * n for _ in grains]

    for i in range(n):
        w = WIDTHS[i]
        a = min(max(-slopes[i], -0.2), 0.2)
        qs = sum(load)
        c = qs / q
        g_red = G * (rho_g - rho_a) / rho_a
        ri = g_red * qs * math.cos(a) / (w * u ** 3)
        if math.sin(a) > 0.01:
            e = E_A / (E_B + ri)
        elif 0 < math.sin(a) < 0.01:
            e = 0.072 * math.sin(a)
        else:
            e = 0.0
        descent += math.sin(a)
        deepest = max(deepest, descent)
        gravity = g_red * qs * math.sin(a) / (u * q)
        if descent < deepest:
            gravity *= 0.05
        friction = -(C_DRAG + e) * u * u * w / q
        internal = (-0.1 * TAN_PHI * (math.exp(c) - 1) / (math.e - 1)
                    * g_red * qs * math.cos(a) / (u * q))
        u_next = max(u + (gravity + friction + internal) * DX, 0.01)

        asked = max(0.0, (C_DRAG * rho_flow * u * u - SUB) / SUA)
        w_s = g_red * d_max ** 2 / (18 * NU * (1 + 2.5 * c))
        u_crit = w_s / math.sqrt(C_DRAG)
        q_next = q + w * e * u_next * DX

        for k in grains:
            eroded = w * asked * BED[k] / DAY
            settled = 0.0
            if u_next < u_crit:
                settled = load[k] * LAMBDA[k] * (1 - (u_next / u_crit) ** 2) / (10 * u_next)
            load[k] += (eroded - settled) * DX
            deposit[k][i] = settled * (RHO_GRAIN[k] / RHO_BULK[k]) * DURATION / w
            erosion[k][i] = -eroded * DURATION / w

        total = sum(load)
        share = [l / total for l in load]
        rho_g = sum(f * r for f, r in zip(share, RHO_GRAIN))
        rho_a_next = rho_a + (RHO_SEA - rho_a) * w * e * u_next * DX / q
        rho_flow = rho_a_next + total / q_next * (rho_g - rho_a_next)
        rho_a, u, q = rho_a_next, u_next, q_next
    return deposit, erosion


def main():
    deposit, erosion = march()
    for name, rows in (("deposit", deposit), ("erosion", erosion)):
        for k, row in enumerate(rows):
            print(name, k, ", ".join("%.16g" % (v + 0.0) for v in row))  # no -0


if __name__ == "__main__":
    main()
