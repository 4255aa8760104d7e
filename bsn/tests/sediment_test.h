// Shared helpers of the sediment-library tests: grain types built in code,
// the five types of the built-in default sediment, and a fixture that
// installs an environment sediment for one test and unsets it afterwards.
#ifndef SEDIMENT_TEST_H
#define SEDIMENT_TEST_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "bsn.h"
#include "child.h"

namespace sediment_test {

// A grain type with the fields of a sediment-file group (plastic index 0,
// settling velocity from the removal rate).
inline Bsn_type make_type(double grain_size, double rho_grain, double rho_sat, double void_min,
                          double diff_coef, double lambda, double c_consolidation,
                          double compressibility) {
  Bsn_type t;
  t.grain_size = grain_size;
  t.rho_grain = rho_grain;
  t.rho_sat = rho_sat;
  t.void_min = void_min;
  t.diff_coef = diff_coef;
  t.lambda = lambda;
  t.c_consolidation = c_consolidation;
  t.compressibility = compressibility;
  t.w_s = lambda * 1.74 * 7.5;
  return t;
}

// The five grain types of the built-in default sediment, in order.
inline std::vector<Bsn_type> default_types() {
  return {
      make_type(200, 2625, 1850, .30, .25, 50, 100000, 0.0000000368),
      make_type(100, 2600, 1800, .2, .25, 16.8, 10000, 0.00000005),
      make_type(40, 2550, 1750, .15, .5, 9, 1000, 0.00000007),
      make_type(10, 2500, 1700, .1, .75, 3.2, 100, 0.00000008),
      make_type(1, 2450, 1650, .05, 1., 2.4, 10, 0.000000368),
  };
}

// A new sediment of the given types (caller frees).
inline Bsn_sediment *make_sediment(const std::vector<Bsn_type> &types) {
  Bsn_sediment *s = bsn_sediment_new();
  for (const Bsn_type &t : types) bsn_sediment_add_type(s, &t);
  return s;
}

// Installs an environment sediment for the test and unsets it afterwards.
class EnvSediment : public ::testing::Test {
 protected:
  // The types to install; the default sediment's unless a test overrides it.
  virtual std::vector<Bsn_type> types() const { return default_types(); }

  void SetUp() override {
    bsn_sediment_unset_env();
    Bsn_sediment *s = make_sediment(types());
    bsn_sediment_set_env(s);
    bsn_sediment_destroy(s);
  }
  void TearDown() override { bsn_sediment_unset_env(); }

  // A new cell of the environment's types with these fractions, thickness
  // and uncompacted thickness (caller frees).
  static Bsn_cell *cell(std::initializer_list<double> f, double t, double t_0 = -1) {
    Bsn_cell *c = bsn_cell_new_env();
    std::vector<double> fr(f);
    fr.resize(static_cast<size_t>(c->n), 0.);
    bsn_cell_set_fraction(c, fr.data());
    c->t = t;
    c->t_0 = t_0 < 0 ? t : t_0;
    return c;
  }
};

using varrow_test::in_child;

}  // namespace sediment_test

#endif
