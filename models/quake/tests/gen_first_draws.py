#!/usr/bin/env python3
"""The first uniforms of L'Ecuyer's combined generator with a Bays-Durham
shuffle of 32 (moduli 2147483563 and 2147483399, multipliers 40014 and
40692, Schrage's factorisation), as published, from the state 124232, the
second state 123456789 and the shuffle table and last output at zero: the
earthquake process starts from that state without a warm-up.

Prints u1 .. u4, the draws -ln(1 - u) of test_earthquake.cpp's
kFirstDraws, and -2 ln(1 - u1^(1/3)).
"""

import math

IM1, IM2 = 2147483563, 2147483399
IA1, IA2 = 40014, 40692
IQ1, IQ2 = 53668, 52774
IR1, IR2 = 12211, 3791
NTAB = 32
IMM1 = IM1 - 1
NDIV = 1 + IMM1 // NTAB
EPS = 1.2e-7
RNMX = 1.0 - EPS


def schrage(state, a, q, r, m):
    k = state // q
    state = a * (state - k * q) - k * r
    return state + m if state < 0 else state


def uniforms(seed, count):
    idum, idum2, iy, iv = seed, 123456789, 0, [0] * NTAB
    out = []
    for _ in range(count):
        idum = schrage(idum, IA1, IQ1, IR1, IM1)
        idum2 = schrage(idum2, IA2, IQ2, IR2, IM2)
        j = iy // NDIV
        iy = iv[j] - idum2
        iv[j] = idum
        if iy < 1:
            iy += IMM1
        out.append(min(iy * (1.0 / IM1), RNMX))
    return out


def main():
    u = uniforms(124232, 4)
    print("u     ", ", ".join("%.16g" % x for x in u))
    print("draws ", ", ".join("%.10f" % -math.log(1 - x) for x in u))
    print("b = 3 ", "%.9f" % (-2 * math.log(1 - u[0] ** (1 / 3))))


if __name__ == "__main__":
    main()
