// Helpers of the ondrel tests: a bed in memory that records every callback
// the solver makes, a uniform slope, and the texts a run writes.
#ifndef ONDREL_TEST_H
#define ONDREL_TEST_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ondrel.h"

namespace ondrel_test {

// A plane bed z = z0 - slope x that offers a fixed composition to erode and
// takes every deposit, recording what was asked and done.
struct Test_bed {
  double z0 = -20;
  double slope = 0.02;
  std::vector<double> phe;  // composition offered; empty offers nothing
  // Bed volume available to erode per query (m^3); the query is cut to it.
  double available = std::numeric_limits<double>::infinity();
  double accept = 1;  // share of a deposit that the bed takes

  int n_depth = 0, n_phe = 0, n_add = 0, n_remove = 0;
  std::vector<double> added;    // bulk volume laid down per grain class
  std::vector<double> removed;  // bulk volume taken per grain class
  std::vector<double> add_x;    // positions of the deposits

  explicit Test_bed(int n_grains) : added(n_grains, 0.), removed(n_grains, 0.) {}
  double total_added() const {
    double s = 0;
    for (double v : added) s += v;
    return s;
  }
};

inline double bed_depth(gpointer data, double x) {
  auto *b = static_cast<Test_bed *>(data);
  ++b->n_depth;
  return b->z0 - b->slope * x;
}

inline void bed_phe(gpointer data, Ondrel_phe_query *q, double) {
  auto *b = static_cast<Test_bed *>(data);
  ++b->n_phe;
  for (int n = 0; n < q->n_grains && n < static_cast<int>(b->phe.size()); ++n)
    q->phe[n] = b->phe[n];
  q->volume = std::min(q->volume, b->available);
}

inline double bed_add(gpointer data, const Ondrel_bed_request *r, double x) {
  auto *b = static_cast<Test_bed *>(data);
  ++b->n_add;
  const double v = r->volume * b->accept;
  b->added[r->grain] += v;
  b->add_x.push_back(x);
  return v;
}

inline double bed_remove(gpointer data, const Ondrel_bed_request *r, double) {
  auto *b = static_cast<Test_bed *>(data);
  ++b->n_remove;
  b->removed[r->grain] += r->volume;
  return r->volume;
}

// The constants that the basin's "ondrel" process gives a sandy current:
// entrainment after Parker, drag 0.004, a bed that erodes above 2 Pa; no
// bed callbacks.
inline Ondrel_const process_const(double dt = 3.) {
  Ondrel_const c;
  c.dt = dt;
  c.e_a = 0.00153;
  c.e_b = 0.0204;
  c.sua = 1.;
  c.sub = 0.002;
  c.c_drag = 0.004;
  c.rho_river_water = 1000.;
  c.rho_sea_water = 1028.;
  c.tan_phi = 0.5773502691896257;
  c.mu_water = 1.3e-6;
  return c;
}

// The same constants over the test bed.
inline Ondrel_const test_const(Test_bed *bed, double dt = 3.) {
  Ondrel_const c = process_const(dt);
  c.get_depth = bed_depth;
  c.get_phe = bed_phe;
  c.add = bed_add;
  c.remove = bed_remove;
  c.get_depth_data = c.get_phe_data = c.add_data = c.remove_data = bed;
  return c;
}

// A channel of n nodes every dx metres, width w, and its bed elevations.
struct Channel {
  std::vector<double> x, z, w;
  Channel(int n, double dx, double width, const Test_bed &bed) {
    for (int i = 0; i < n; ++i) {
      x.push_back(i * dx);
      z.push_back(bed.z0 - bed.slope * i * dx);
      w.push_back(width);
    }
  }
  int len() const { return static_cast<int>(x.size()); }
};

// Two grain classes, a fine sand and a silt.
struct Grains {
  std::vector<double> f_riv{0.5, 0.5};
  std::vector<double> rho_grain{2650., 2650.};
  std::vector<double> rho_dep{1850., 1800.};
  std::vector<double> u_fall{2e-3, 2e-4};
  int n() const { return static_cast<int>(f_riv.size()); }
};

// How often a text occurs in another.
inline int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The number after a label of the mass summary ("Mass in (kg)" ...).
inline double summary_value(const std::string &out, const std::string &label) {
  const size_t at = out.find(label);
  if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
  return std::stod(out.substr(out.find(':', at) + 1));
}

}  // namespace ondrel_test

#endif
