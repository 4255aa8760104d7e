#include "varrow_sequence.h"

double varrow_interval_overlap(double t0, double t1, double s_k, double s_k1) {
  const bool starts_inside = t0 >= s_k;
  const bool ends_inside = t1 < s_k1;
  if (starts_inside && ends_inside) return t1 - t0;
  if (!starts_inside && !ends_inside) return s_k1 - s_k;
  if (starts_inside) return s_k1 - t0;
  return t1 - s_k;
}
