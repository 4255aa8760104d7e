// Storm reworking of a shelf profile, spread by a histogram of depths.
//
// One step of `squall` lets the waves erode the bed between the shoreline
// and the wave base (12.5 H), most strongly in the shallows: the rate falls
// from 0.02 w_b at 5 m above sea level to 0 at the wave base as the cube of
// the depth.  Of what is eroded the grains the waves can move are taken up;
// each grain type is spread again over the sea floor by water depth, most
// of it down to the depth its threshold of motion reaches (L_j) and less and
// less below it, in the shape exp(-(z / L_j)^2).  A histogram of the
// profile's water depths shares the deposit of each depth bin among the
// columns that reach into it, by how much of the bin each covers.  A column
// may not be filled above sea level nor above its landward neighbour's
// depth.
//
// The model works on row 0 of the cube, column 0 at the coast, and reads the
// cube's wave height, period and length, its cell height (the bin height)
// and the water depths; nothing else of the basin, so that the storm tool
// runs it on a profile of its own.  dt is in the unit of the erosion rate
// (years in the simulation).  Deposits get the facies 64 and the cube's age.
//
// The spreading's weights are normalised by a sum over the bins that only
// approximates their own total, so a step may deposit a little more or less
// of a grain than it took up; what it did not deposit (also what the
// limits above cut, what was spread to column 0 and to columns outside the
// histogram) is lost.  The optional cells `lost` and `added` receive, grain
// by grain, what the step took out of the profile without putting it back
// and what it put in beyond what it took (thickness per unit area).
//
// Choices of this simulator: a profile without depth bins (its last column
// shallower than one cell height) is not eroded, since nothing could be
// spread; the depth limit of a column's deposit compares with the depth its
// landward neighbour had before this step's deposits.
#ifndef SQUALL_H
#define SQUALL_H

#include <glib.h>

// The log domain of the model's diagnostics, logged at debug level (shown
// at verbosity 6 only).
#define SQUALL_LOG_DOMAIN "squall"

#include <vector>

#include "bsn_cell.h"
#include "bsn_cube.h"
#include "bsn_sediment.h"

// One entry of a histogram bin.
struct Utl_hist_entry {
  double weight;  // part of the bin the column covers, in bin heights
  gint32 column;
};

// One bin of a depth histogram.  A histogram is a NULL-terminated g_new
// array of bins (utl_destroy_histogram).
struct Utl_hist_bin {
  gint32 count = 0;         // entries.size()
  double lower_edge = 0;    // b dz, m
  double upper_edge = 0;    // (b + 1) dz, m
  std::vector<Utl_hist_entry> entries;
};

// Column indices of the zones of a profile.
struct Squall_zones {
  gint32 water_end;
  gint32 water_start;
  gint32 land_edge;  // landward end of the erosion
  gint32 shore;      // the shoreline column
  gint32 wave_base;  // first column, from the sea, not deeper than the wave base
};

// One storm step; TRUE.  See above for lost and added (NULL for none).
// Given a sediment_change, adds to it the change of the columns' sediment
// mass (kg/m^2 of column summed over the columns), weighed over the cells
// the erosion and the deposits alter; it differs from what lost and added
// account for by what mixing cells of different compaction changes of
// their mass.
gboolean squall(Bsn_cube *cube, double dt, Bsn_cell *lost = NULL, Bsn_cell *added = NULL,
                double *sediment_change = NULL);

// The zones for wave base w_b and the land height `height` (m above sea
// level) that ends the erosion.  A new record (g_free).
Squall_zones *get_zone_boundaries(const Bsn_cube *cube, double w_b, double height);

// Per grain type of the sediment (the environment's for NULL): 1 when waves
// of height H and period T move it at the depth h, else 0.  Into out, or a
// new array (g_free) for NULL.
double *get_moveable_grains(const Bsn_sediment *sediment, double *out, double h, double height,
                            double period);

// The histogram of the depths d of n columns in n_bins bins of height dz:
// every interior column covers the depths between the means with its
// neighbours.  n_bins < 1 fails the requirement "n_z > 0" (no bins).
Utl_hist_bin **make_depth_histogram(const double *d, gint32 n, gint32 n_bins, double dz);
// Appends {weight, column} to bin b.
void add_to_hist(Utl_hist_bin **histogram, gint32 b, gint32 column, double weight);
Utl_hist_bin **utl_create_histogram(gint32 n_bins, double dz);
// Frees the bins and the array; NULL is accepted; returns NULL.
Utl_hist_bin **utl_destroy_histogram(Utl_hist_bin **histogram);

// ---- Operations that the model does not call ----

double get_deep_water_wave_base(double height);  // 12.5 H
double get_wave_base(double length);             // lambda / 2
double get_breaking_wave_base(double height);    // 3.5 H
// The deepest water (m) in which waves of length, height and period move
// grains of size d (m).
double get_threshold_depth(double length, double height, double period, double d);
double get_non_dim_travel_dist(double d);
double get_travel_dist(double d, double x, double n);
double get_weibull_deposition_rate(double x, double k, double s);
// ((h - h_w) / (h_c - h_w))^3; outside 0 to 1 reported.
double get_erosion_efficiency(double h, double h_w, double h_c);
double get_erosion_rate(double h, double h_w, double h_c);
double get_erosion_rate_from_profile(const Bsn_cube *cube, gint32 i, double h_c, double h_w);
double get_shoreface_slope(const Bsn_cube *cube, gint32 i, gint32 j);
double get_coastal_dissipation(double x);
double get_coastal_wave_energy(double a, double b);

#endif
