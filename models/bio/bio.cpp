/*
 * Works out where the material of each layer goes when a zone is mixed, and takes arrays of values
 * through a diffusion step in place. Both builders get their rows from one zeroing allocator,
 * whose NULL last entry is where the free function stops. A row stands for an input layer after
 * diffusion but for an output layer after the conveyor, so a caller must know which one made it.
 */
#include "bio.h"

#include <numeric>
#include <vector>

#include "utl_error.h"
#include "utl_num_array.h"

namespace {

// A redistribution of n_out zeroed layers of n entries.
double **new_redistribution(gint n_out, gint n) {
  // g_new0 ends the program when memory runs out, so no NULL check follows.
  double **r = g_new0(double *, static_cast<size_t>(n_out) + 1);
  for (gint i = 0; i < n_out; ++i) r[i] = g_new0(double, static_cast<size_t>(n));
  return r;
}

}  // namespace

double **bio_diffuse_layers(const double *layers, gint n, double dz, double k, double duration) {
  if (n < 3) return NULL;
  utl_check_requirement_or_return(dz > 0, NULL);
  utl_check_requirement_or_return(k >= 0 && duration >= 0, NULL);
  const double c = k * duration / (dz * dz);
  double **r = new_redistribution(n, n);
  for (gint j = 0; j < n; ++j) {
    // Each layer is diffused alone, so its material can still be told apart afterwards.
    r[j][j] = layers[j];
    utl_dbl_array_diffuse(r[j], n, 0, c);
  }
  return r;
}

double **bio_conveyor_layers(const double *layers, gint n, double dz, double r, double duration) {
  utl_check_requirement_or_return(dz > 0, NULL);
  utl_check_requirement_or_return_text(n > 0, "n_layers > 0", NULL);
  if (!(r > 0) || !(duration > 0)) return NULL;
  const double total = std::accumulate(layers, layers + n, 0.);
  const double h = r * duration;

  if (h >= total) {
    // The whole zone mixed into one layer.
    double **out = new_redistribution(1, n);
    std::copy(layers, layers + n, out[0]);
    return out;
  }

  // The layers 0 .. s - 1 go whole, h - taken of layer s goes too.
  gint s = 0;
  double taken = 0;
  while (s < n && taken + layers[s] <= h) taken += layers[s++];
  // Past the return above, this fails only when total is NaN.
  utl_check_requirement_or_return_text(total >= h, "tot >= dh", NULL);
  utl_check_requirement_or_return_text(s < n, "i_shift < n_layers", NULL);
  const double part = h - taken;

  // One row per layer from s up, plus the carried one. Layers 1, 2, 1 with h = 1.5 give s = 1,
  // part = 0.5 and rows (0, 1.5, 0), (0, 0, 1), (1, 0.5, 0).
  double **out = new_redistribution(n - s + 1, n);
  for (gint i = 0; i < n - s; ++i) out[i][s + i] = layers[s + i];
  out[0][s] = layers[s] - part;
  double *top = out[n - s];
  std::copy(layers, layers + s, top);
  top[s] = part;
  return out;
}

void bio_diffuse_grain_layers(double **grain_layers, gint n_grains, gint n, double dz, double k,
                              double duration) {
  utl_check_requirement_or_return(n_grains > 0, );
  utl_check_requirement_or_return(dz > 0, );
  utl_check_requirement_or_return(k > 0, );
  // A negative or NaN duration returns here without a message.
  if (n < 3 || !(duration >= 0)) return;
  for (gint g = 0; g < n_grains; ++g)
    utl_dbl_array_diffuse(grain_layers[g], n, 0, k * duration / (dz * dz));
}

void bio_diffuse_array(double *x, gint n, double dz, double k, double duration) {
  bio_diffuse_grain_layers(&x, 1, n, dz, k, duration);
}

void bio_redistribution_free(double **redistribution) {
  if (!redistribution) return;
  for (double **row = redistribution; *row; ++row) g_free(*row);
  g_free(redistribution);
}
