// Bioturbation of a stack of layers: how burrowing animals spread the
// material of each layer of a mixed zone over the zone.
//
// A layer array holds the n thicknesses (m) of the layers of the zone,
// index 0 the lowest and n - 1 the top.  A redistribution is a NULL-ended
// list of output layers, bottom up, each an array of n doubles: entry j of
// output layer i is the thickness of input layer j's material in output
// layer i, so that the entries of column j add up to the thickness of input
// layer j.  The diffusion method returns the transposed form, one array per
// input layer giving how its material spreads over the positions (see
// bio_diffuse_layers).  Redistributions are the caller's: free them with
// bio_redistribution_free.
//
// Two ways of mixing:
//   diffusion: the material of every layer spreads up and down as by a
//     diffusion of coefficient k (m^2/s) over the duration T (s), in one
//     implicit step with no flux through the top or the bottom of the zone;
//   conveyor: the animals carry h = r T metres (r in m/s) from the base of
//     the zone to its top and the rest of the zone sinks by h; its
//     thickness is unchanged.
//
// Misuse (a spacing dz not above 0, a negative coefficient or duration, no
// layers) prints a requirement message; the operation then returns NULL or
// leaves its arrays as they are.
#ifndef BIO_H
#define BIO_H

#include <glib.h>

// Diffusion of the zone's layers over the cell height dz: for every input
// layer j the array that holds t[j] at position j and 0 elsewhere, diffused
// with the coefficient c = k T / dz^2 (utl_dbl_array_diffuse, implicit,
// stable for any c).  List entry j is that array: the spread of layer j's
// material, which sums to t[j].  NULL for fewer than 3 layers.
double **bio_diffuse_layers(const double *layers, gint n, double dz, double k, double duration);

// The conveyor: one output layer holding every input layer whole when
// r T is at least the zone's thickness; otherwise, with h = r T taken from
// the bottom (the lowest layers whole and a part of the next, layer s), the
// output layers hold, bottom up, what is left of layer s, the layers above
// it whole, and on top everything taken.  NULL when r or T is not
// positive.
double **bio_conveyor_layers(const double *layers, gint n, double dz, double r, double duration);

// One implicit diffusion step of coefficient k T / dz^2 of each of the
// n_grains arrays of n values, in place; arrays of fewer than 3 values are
// left alone.
void bio_diffuse_grain_layers(double **grain_layers, gint n_grains, gint n, double dz, double k,
                              double duration);

// The same for one array.
void bio_diffuse_array(double *x, gint n, double dz, double k, double duration);

// Frees a redistribution and its arrays; accepts NULL.
void bio_redistribution_free(double **redistribution);

#endif
