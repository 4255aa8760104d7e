#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "sediment_test.h"

namespace {

using sediment_test::default_types;
using ::testing::HasSubstr;

constexpr double kPi = G_PI;

// Cells over the default sediment of five types.
using CellProps = sediment_test::EnvSediment;

// Every mean of a cell against the grain-type property it is made of.
struct MeanRow {
  const char *name;
  double (*cell)(const Bsn_cell *);
  double (*type)(const Bsn_type *);
};
const MeanRow kMeans[] = {
    {"density_0", bsn_cell_density_0, bsn_type_density_0},
    {"grain_density", bsn_cell_grain_density, bsn_type_rho_grain},
    {"max_density", bsn_cell_max_density, bsn_type_rho_max},
    {"grain_size", bsn_cell_grain_size, bsn_type_grain_size},
    {"grain_size_in_phi", bsn_cell_grain_size_in_phi, bsn_type_grain_size_in_phi},
    {"sand_fraction", bsn_cell_sand_fraction, bsn_type_is_sand},
    {"silt_fraction", bsn_cell_silt_fraction, bsn_type_is_silt},
    {"clay_fraction", bsn_cell_clay_fraction, bsn_type_is_clay},
    {"mud_fraction", bsn_cell_mud_fraction, bsn_type_is_mud},
    {"c_consolidation", bsn_cell_c_consolidation, bsn_type_c_consolidation},
    {"cc", bsn_cell_cc, bsn_type_c_consolidation},
    {"velocity", bsn_cell_velocity, bsn_type_velocity},
    {"viscosity", bsn_cell_viscosity, bsn_type_viscosity},
    {"relative_density", bsn_cell_relative_density, bsn_type_relative_density},
    {"porosity", bsn_cell_porosity, bsn_type_porosity},
    {"porosity_max", bsn_cell_porosity_max, bsn_type_porosity_max},
    {"porosity_min", bsn_cell_porosity_min, bsn_type_porosity_min},
    {"plastic_index", bsn_cell_plastic_index, bsn_type_plastic_index},
    {"permeability", bsn_cell_permeability, bsn_type_permeability},
    {"hydraulic_conductivity", bsn_cell_hydraulic_conductivity, bsn_type_hydraulic_conductivity},
    {"void_ratio_min", bsn_cell_void_ratio_min, bsn_type_void_ratio_min},
    {"void_ratio_max", bsn_cell_void_ratio_max, bsn_type_void_ratio_max},
    {"friction_angle", bsn_cell_friction_angle, bsn_type_friction_angle},
    {"compressibility", bsn_cell_compressibility, bsn_type_compressibility},
    {"mv", bsn_cell_mv, bsn_type_compressibility},
    {"yield_strength", bsn_cell_yield_strength, bsn_type_yield_strength},
    {"dynamic_viscosity", bsn_cell_dynamic_viscosity, bsn_type_dynamic_viscosity},
    {"cv", bsn_cell_cv, bsn_type_cv},
};

TEST_F(CellProps, MeansWeighTheTypePropertiesByTheFractions) {
  const std::vector<Bsn_type> types = default_types();
  Bsn_cell *one = cell({0, 0, 1}, 2, 3);  // compaction leaves the means alone
  Bsn_cell *mix = cell({0.1, 0.2, 0.3, 0.4}, 1);
  const double f[] = {0.1, 0.2, 0.3, 0.4, 0};
  for (const MeanRow &row : kMeans) {
    const double p2 = row.type(&types[2]);
    EXPECT_NEAR(row.cell(one), p2, 1e-12 * std::fabs(p2)) << row.name;
    double want = 0;
    for (int i = 0; i < 5; ++i) want += f[i] * row.type(&types[i]);
    EXPECT_NEAR(row.cell(mix), want, 1e-12 * std::fabs(want)) << row.name;
  }
  bsn_cell_destroy(mix);
  bsn_cell_destroy(one);
}

TEST_F(CellProps, HalfSandHalfSiltByHand) {
  Bsn_cell *c = cell({0.5, 0, 0, 0.5}, 1);  // 200 and 10 micrometres
  EXPECT_DOUBLE_EQ(bsn_cell_sand_fraction(c), 0.5);
  EXPECT_DOUBLE_EQ(bsn_cell_silt_fraction(c), 0.5);
  EXPECT_DOUBLE_EQ(bsn_cell_mud_fraction(c), 0.5);
  EXPECT_DOUBLE_EQ(bsn_cell_clay_fraction(c), 0);
  EXPECT_DOUBLE_EQ(bsn_cell_grain_size(c), 105);
  EXPECT_NEAR(bsn_cell_grain_size_in_phi(c), 4.482892, 1e-6);
  EXPECT_DOUBLE_EQ(bsn_cell_density_0(c), 1775);
  EXPECT_DOUBLE_EQ(bsn_cell_grain_density(c), 2562.5);
  bsn_cell_destroy(c);
}

TEST_F(CellProps, AnUncompactedCellHasTheMeanVoidRatioAndSaturatedDensity) {
  Bsn_cell *c = cell({0.2, 0.2, 0.2, 0.2, 0.2}, 3);
  double e = 0;
  for (const Bsn_type &t : default_types()) e += 0.2 * bsn_type_void_ratio(&t);
  EXPECT_NEAR(bsn_cell_void_ratio(c), e, 1e-12);
  EXPECT_NEAR(bsn_cell_density(c), bsn_cell_density_0(c), 1e-9);
  bsn_cell_destroy(c);
}

// The bed-load sand (grain density 2625, saturated 1850 in sea water of
// 1030 kg/m^3, 200 micrometres, compressibility 3.68e-8 1/Pa) compacted to
// 0.8 of its thickness.  Every expected value is derived here from the
// formulas: void ratio e = 775/820 and porosity n = e / (1 + e) when
// deposited, compacted e_c = 0.8 (e + 1) - 1; Kozeny-Carman permeability
// with the specific surface S = 6 / d of spheres; the bulk forms divide by
// the kinematic viscosity 1.4e-6 m^2/s of water.
TEST_F(CellProps, CompactedSandByHand) {
  Bsn_cell *c = cell({1}, 0.8, 1);
  const double g = BSN_EARTH_GRAVITY, nu = 1.4e-6, m_v = 3.68e-8;
  const double e = 775. / 820., n = e / (1 + e), e_c = 0.8 * (e + 1) - 1;
  const double s = 6. / 200e-6;
  const double k = e_c * e_c * e_c / (1 + e_c) / (s * s * 6.25);
  const double volume = 0.8 / (e_c + 1);  // grains per unit area, m
  struct {
    const char *what;
    double got, want, rel;
  } cases[] = {
      {"void ratio", bsn_cell_void_ratio(c), e_c, 1e-12},
      // (2625 + 1030 e_c) / (1 + e_c), by hand
      {"density", bsn_cell_density(c), 2055, 1e-12},
      {"bulk permeability", bsn_cell_bulk_permeability(c), k, 1e-12},
      {"bulk log permeability", bsn_cell_bulk_log_permeability(c), std::log(k), 1e-12},
      {"bulk hydraulic conductivity", bsn_cell_bulk_hydraulic_conductivity(c), k * 1e4 / nu,
       1e-12},
      {"bulk cv", bsn_cell_bulk_cv(c), k * 1e4 / nu / (m_v * 1e4), 1e-12},
      {"sediment volume", bsn_cell_sediment_volume(c), volume, 1e-12},
      {"sediment mass", bsn_cell_sediment_mass(c), 2625 * volume, 1e-12},
      {"sediment load", bsn_cell_sediment_load(c), 2625 * volume * g, 1e-12},
      {"load", bsn_cell_load(c), 2055 * 0.8 * g, 1e-12},
      {"bulk yield strength", bsn_cell_bulk_yield_strength(c),
       0.1 * std::exp(13 * (1 - n - 0.05)), 1e-12},
      // Water's dynamic viscosity, 0.0014 Pa s, times the slurry's
      // relative viscosity.
      {"bulk dynamic viscosity", bsn_cell_bulk_dynamic_viscosity(c),
       0.0014 * (1 + 2.5 * (1 - n) + std::exp(10 * (1 - n - 0.05))), 1e-12},
  };
  for (const auto &r : cases) EXPECT_NEAR(r.got, r.want, r.rel * std::fabs(r.want)) << r.what;
  bsn_cell_destroy(c);
}

// The grains of a mixed cell, each type at its own porosity.  A fresh type
// of grain density rho_g and saturated density rho_s in sea water rho_w
// holds grains and water, rho_s = rho_g (1 - n) + rho_w n, so its grains
// weigh rho_g (1 - n) = rho_g (rho_s - rho_w) / (rho_g - rho_w) per cubic
// metre, and the rest of the saturated mass is pore water rho_w n.
// Compaction squeezes out water only: the grains of the cell are those of
// its uncompacted thickness.
TEST_F(CellProps, SedimentMassIsTheGrainsOfEveryTypeAndPoreWaterIsTheRest) {
  const double rho_w = 1030;
  const double sand = 2625. * (1850 - rho_w) / (2625 - rho_w);  // kg of grains per m^3
  const double clay = 2450. * (1650 - rho_w) / (2450 - rho_w);
  const double n_sand = (2625. - 1850) / (2625 - rho_w), n_clay = (2450. - 1650) / (2450 - rho_w);
  EXPECT_NEAR(bsn_type_rho_dry(bsn_sediment_type(NULL, 0)), sand, 1e-12 * sand);
  EXPECT_NEAR(bsn_type_rho_dry(bsn_sediment_type(NULL, 4)), clay, 1e-12 * clay);

  // 2 m of a fresh even mix, and the same compacted to 1.6 m.
  const double grains = 2 * (0.5 * sand + 0.5 * clay);
  const double water = 2 * rho_w * (0.5 * n_sand + 0.5 * n_clay);
  Bsn_cell *fresh = cell({0.5, 0, 0, 0, 0.5}, 2);
  Bsn_cell *compacted = cell({0.5, 0, 0, 0, 0.5}, 1.6, 2);
  EXPECT_NEAR(bsn_cell_sediment_mass(fresh), grains, 1e-12 * grains);
  EXPECT_NEAR(bsn_cell_mass(fresh) - bsn_cell_sediment_mass(fresh), water, 1e-9 * water);
  EXPECT_NEAR(bsn_cell_sediment_mass(compacted), grains, 1e-12 * grains);
  EXPECT_LT(bsn_cell_mass(compacted), bsn_cell_mass(fresh)) << "water squeezed out";

  // Cells that mix or split keep their grains: 1 m of sand into 3 m of
  // clay, then a third of the sand and half the clay taken out again.
  Bsn_cell *mix = cell({0, 0, 0, 0, 1}, 3);
  Bsn_cell *sand_cell = cell({1}, 1);
  const double before = bsn_cell_sediment_mass(mix) + bsn_cell_sediment_mass(sand_cell);
  bsn_cell_add(mix, sand_cell);
  EXPECT_NEAR(bsn_cell_sediment_mass(mix), before, 1e-12 * before);
  EXPECT_NEAR(before, sand + 3 * clay, 1e-12 * before);
  const double taken[] = {1. / 3, 0, 0, 0, 0.5};
  Bsn_cell *out = bsn_cell_separate_fraction(mix, taken, NULL);
  EXPECT_NEAR(bsn_cell_sediment_mass(out), sand / 3 + 1.5 * clay, 1e-12 * before);
  EXPECT_NEAR(bsn_cell_sediment_mass(mix) + bsn_cell_sediment_mass(out), before, 1e-12 * before);
  for (Bsn_cell *c : {fresh, compacted, mix, sand_cell, out}) bsn_cell_destroy(c);
}

// Sums over cells (mass tracking, loads for compaction and failure) stay
// finite: an empty cell holds no grains, whatever it looks like.
TEST_F(CellProps, EmptyCellsHaveNoGrainVolumeMassOrLoad) {
  Bsn_cell *cleared = bsn_cell_new_env();              // t = t_0 = 0, no fractions
  Bsn_cell *drained = cell({0, 1}, 0, 0);              // fractions but no thickness
  Bsn_cell *sliver = cell({1}, 1e-13, 1e-13);          // below the empty limit
  Bsn_cell *full = cell({1}, 0.8, 1);
  for (Bsn_cell *c : {cleared, drained, sliver}) {
    EXPECT_EQ(bsn_cell_sediment_volume(c), 0);
    EXPECT_EQ(bsn_cell_sediment_mass(c), 0);
    EXPECT_EQ(bsn_cell_sediment_load(c), 0);
  }
  double mass = 0;
  for (Bsn_cell *c : {cleared, full, drained, sliver}) mass += bsn_cell_sediment_mass(c);
  EXPECT_EQ(mass, bsn_cell_sediment_mass(full));
  for (Bsn_cell *c : {cleared, drained, sliver, full}) bsn_cell_destroy(c);
}

// The masses and loads that cells and columns work out from the per-type
// table of the environment sediment, against the weighted sums of the
// grain-type functions they stand for: over cells of every make-up and
// compaction, with the types as installed, with types changed in place,
// and in fresher sea water.
TEST_F(CellProps, MassesAndLoadsAreTheWeightedSumsOfTheGrainTypeProperties) {
  struct Make {
    std::vector<double> f;
    double t, t_0;
  };
  const Make kCells[] = {
      {{1}, 1, 1},                            // fresh sand
      {{.2, .2, .2, .2, .2}, 2, 2},           // an even mix
      {{.5, 0, 0, 0, .5}, 1.6, 2},            // compacted
      {{0, 0, 1}, 0.3, 1},                    // past closest packing: a negative void ratio
      {{1 - 1e-13, 0, 0, 0, 1e-13}, .7, 1},   // a trace below the limit of the present types
      {{0, .3, 0, .7}, 0, 0},                 // no thickness
      {{0, 0, 0, 0, 1}, 1e-13, 1e-13},        // thinner than an empty cell
  };
  Bsn_column *col = bsn_column_new(16);
  for (const Make &m : kCells) {
    Bsn_cell *c = bsn_cell_new_env();
    std::copy(m.f.begin(), m.f.end(), c->f.begin());
    c->t = m.t;
    c->t_0 = m.t_0;
    bsn_column_stack_cell(col, c);
    bsn_cell_destroy(c);
  }
  const auto check = [col](const char *when) {
    SCOPED_TRACE(when);
    const double g = bsn_gravity();
    const gint64 n = bsn_column_len(col);
    std::vector<double> grains(n), bulk(n);
    for (gint64 i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      const Bsn_cell *c = col->cell[i];
      const double *f = c->f.data();
      double ratio = c->t / c->t_0;
      const bool empty = bsn_cell_is_empty(c);
      const double e = bsn_sediment_property_avg(NULL, f, bsn_type_void_ratio);
      const double volume = empty ? 0 : c->t / ((e + 1) * ratio - 1 + 1);
      grains[i] = empty ? 0 : c->t_0 * bsn_sediment_property_avg(NULL, f, bsn_type_rho_dry);
      bulk[i] = empty ? 0
                      : c->t * bsn_sediment_property_avg_with_data(NULL, f,
                                                                   bsn_type_density_compacted,
                                                                   &ratio);
      EXPECT_DOUBLE_EQ(bsn_cell_sediment_volume(c), volume);
      EXPECT_DOUBLE_EQ(bsn_cell_sediment_mass(c), grains[i]);
      EXPECT_DOUBLE_EQ(bsn_cell_sediment_load(c), grains[i] * g);
      EXPECT_DOUBLE_EQ(bsn_cell_mass(c), bulk[i]);
      EXPECT_DOUBLE_EQ(bsn_cell_load(c), bulk[i] * g);
    }
    double all_grains = 0, all_bulk = 0;
    for (gint64 i = 0; i < n; ++i) all_grains += grains[i], all_bulk += bulk[i];
    EXPECT_DOUBLE_EQ(bsn_column_sediment_mass(col), all_grains);
    EXPECT_DOUBLE_EQ(bsn_column_mass(col), all_bulk);
    double *load = bsn_column_load(col, 0, 0, NULL);
    double above = 0, bulk_above = 0;
    for (gint64 i = n - 1; i >= 0; --i) {
      above += grains[i] * g;
      bulk_above += bulk[i] * g;
      EXPECT_DOUBLE_EQ(load[i], above) << i;
      EXPECT_DOUBLE_EQ(bsn_column_load_at(col, i), bulk_above) << i;
    }
    g_free(load);
  };
  check("as installed");
  bsn_sediment_type(NULL, 0)->rho_sat = 1900;
  check("a saturated density changed in place");
  bsn_sediment_type(NULL, 2)->rho_grain = 2650;
  check("a grain density changed in place");
  sediment_test::in_child([&check] {
    bsn_set_rho_sea_water(1000);
    check("fresher sea water");
  });
  bsn_column_destroy(col);
}

TEST_F(CellProps, LogPermeabilityWithoutPoresIsNaN) {
  // Grains as dense as the saturated sediment leave no pores: e = 0.
  Bsn_type *sand = bsn_sediment_type(NULL, 0);
  sand->rho_sat = sand->rho_grain;
  Bsn_cell *c = cell({1}, 1);
  EXPECT_EQ(bsn_cell_void_ratio(c), 0);
  EXPECT_EQ(bsn_cell_bulk_permeability(c), 0);
  EXPECT_TRUE(std::isnan(bsn_cell_bulk_log_permeability(c)));
  c->t = 0.5;  // compacted past closed packing: a negative void ratio
  EXPECT_LT(bsn_cell_void_ratio(c), 0);
  EXPECT_TRUE(std::isnan(bsn_cell_bulk_log_permeability(c)));
  bsn_cell_destroy(c);
}

TEST_F(CellProps, StrengthUnderALoad) {
  Bsn_cell *c = cell({0.5, 0.5}, 1);
  bsn_sediment_type(NULL, 0)->plastic_index = 10;
  bsn_sediment_type(NULL, 1)->plastic_index = 20;
  EXPECT_DOUBLE_EQ(bsn_cell_plastic_index(c), 15);
  EXPECT_DOUBLE_EQ(bsn_cell_shear_strength(c, 1000), 1000 * (0.11 + 0.0037 * 15));
  c->pressure = 2e6;
  EXPECT_NEAR(bsn_cell_cohesion(c, 3e6), 0.276e6, 1e-6);  // effective load 1 MPa
  EXPECT_EQ(bsn_cell_cohesion(c, 1e6), 0);                // below the pore pressure
  bsn_cell_destroy(c);

  // The cohesion is the present types' mean of their own cohesions to the
  // last bit, whatever the mixture (a trace below the presence threshold
  // included).
  const struct {
    std::initializer_list<double> f;
    double pressure, load;
  } mixtures[] = {
      {{0.5, 0.5}, 2e5, 3.7e6},
      {{0.1, 0.2, 0.3, 0.15, 0.25}, 0., 1234.5},
      {{1e-13, 0.3, 0., 0.7 - 1e-13}, 5e4, 8.9e5},
  };
  for (const auto &m : mixtures) {
    Bsn_cell *mix = cell(m.f, 1);
    mix->pressure = m.pressure;
    double effective = m.load - m.pressure;
    EXPECT_EQ(bsn_cell_cohesion(mix, m.load),
              bsn_sediment_property_avg_with_data(NULL, mix->f.data(), bsn_type_cohesion_with_data,
                                                  &effective));
    bsn_cell_destroy(mix);
  }
}

TEST_F(CellProps, ConsolidationRunsFromTheCellsAge) {
  Bsn_cell *c = cell({0, 0, 0, 1}, 2);  // c_v 100 m^2/yr
  c->age = 1024;
  EXPECT_EQ(bsn_cell_consolidation(c, 1024), 0);
  // 2^-7 years after deposition: T_v = 100 * 0.0078125 / 4 = 0.1953125.
  const double early = 1024 + 0.0078125;
  EXPECT_DOUBLE_EQ(bsn_cell_consolidation(c, early), std::sqrt(0.1953125 * 4 / kPi));
  EXPECT_NEAR(bsn_cell_consolidation(c, 2000), 1, 1e-12);
  EXPECT_DOUBLE_EQ(bsn_cell_consolidation_rate(c, early), 0.5 / std::sqrt(0.0078125 * 4 / kPi));
  EXPECT_DOUBLE_EQ(bsn_cell_consolidation_rate(c, 1025), 2 * std::exp(-kPi * kPi / 4 * 25));
  bsn_cell_destroy(c);
}

TEST_F(CellProps, SizeClassPercentAndClassesOfThePresentTypes) {
  Bsn_cell *c = cell({0.6, 0, 0, 0, 0.4}, 1);  // sand and clay
  EXPECT_DOUBLE_EQ(bsn_cell_size_class_percent(c, S_BSN_TYPE_SAND), 0.6);
  EXPECT_DOUBLE_EQ(bsn_cell_size_class_percent(c, S_BSN_TYPE_CLAY), 0.4);
  EXPECT_DOUBLE_EQ(bsn_cell_size_class_percent(c, S_BSN_TYPE_SILT), 0);
  EXPECT_DOUBLE_EQ(bsn_cell_size_class_percent(c, S_BSN_TYPE_SAND | S_BSN_TYPE_CLAY), 1);
  EXPECT_EQ(bsn_cell_size_classes(c), S_BSN_TYPE_SAND | S_BSN_TYPE_CLAY);
  bsn_cell_destroy(c);
}

// A sediment with a type of no grain size: its phi and inverse diameter are
// infinite.
class CellPropsZeroSize : public sediment_test::EnvSediment {
 protected:
  std::vector<Bsn_type> types() const override {
    std::vector<Bsn_type> t = {default_types()[0], default_types()[4]};
    t[1].grain_size = 0;
    return t;
  }
};

TEST_F(CellPropsZeroSize, PresentTypesMeansPassOverAnAbsentType) {
  Bsn_cell *c = cell({1, 0}, 1);
  EXPECT_EQ(bsn_cell_size_classes(c), S_BSN_TYPE_SAND);
  EXPECT_DOUBLE_EQ(bsn_cell_size_class_percent(c, S_BSN_TYPE_CLAY), 0);
  EXPECT_DOUBLE_EQ(bsn_cell_density(c), 1850);
  // A mean over all types takes 0 times the infinite phi.
  EXPECT_TRUE(std::isnan(bsn_cell_grain_size_in_phi(c)));
  bsn_cell_destroy(c);
}

// The pore pressure against a load: its share of the load, and what it
// exceeds the load by (never below 0, a load of 0 or less gives share 0).
TEST_F(CellProps, PorePressureAgainstALoad) {
  Bsn_cell *c = cell({1}, 2, 3);
  c->pressure = 5;
  EXPECT_EQ(bsn_cell_relative_pressure(c, 10), 0.5);
  EXPECT_EQ(bsn_cell_relative_pressure(c, 0), 0);
  EXPECT_EQ(bsn_cell_relative_pressure(c, -1), 0);
  EXPECT_EQ(bsn_cell_excess_pressure(c, 2), 3);
  EXPECT_EQ(bsn_cell_excess_pressure(c, 8), 0);
  bsn_cell_destroy(c);
}

// Compaction thins a cell but leaves the thickness it was deposited with;
// mixing in a cell of other facies and age shows in both.
TEST_F(CellProps, ThicknessesAgeAndFaciesFollowCompactionAndMixing) {
  Bsn_cell *c = cell({1}, 3);
  c->facies = BSN_FACIES_PLUME;
  bsn_cell_compact(c, 2);
  EXPECT_EQ(bsn_cell_thickness(c), 2);
  EXPECT_EQ(bsn_cell_size_0(c), 3);
  Bsn_cell *d = cell({1}, 2);
  d->age = 10;
  d->facies = BSN_FACIES_WAVES;
  bsn_cell_add(c, d);
  EXPECT_EQ(bsn_cell_thickness(c), 4);
  EXPECT_EQ(bsn_cell_size_0(c), 5);
  EXPECT_EQ(bsn_cell_age_in_years(c), 5);  // thickness-weighted: (2 * 0 + 2 * 10) / 4
  EXPECT_EQ(bsn_cell_facies(c), BSN_FACIES_PLUME | BSN_FACIES_WAVES);
  bsn_cell_destroy(d);
  bsn_cell_destroy(c);
}

TEST_F(CellProps, NullCellsAndCellsOfAnotherSedimentGiveZero) {
  Bsn_cell *two = bsn_cell_new(2);
  const double f[] = {1, 0};
  bsn_cell_set_fraction(two, f);
  bsn_cell_resize(two, 1);
  ::testing::internal::CaptureStderr();
  for (const MeanRow &row : kMeans) {
    EXPECT_EQ(row.cell(NULL), 0) << row.name;
    EXPECT_EQ(row.cell(two), 0) << row.name;
  }
  for (double (*op)(const Bsn_cell *) :
       {bsn_cell_density, bsn_cell_void_ratio, bsn_cell_bulk_permeability,
        bsn_cell_bulk_log_permeability, bsn_cell_bulk_hydraulic_conductivity, bsn_cell_bulk_cv,
        bsn_cell_sediment_volume, bsn_cell_sediment_mass, bsn_cell_sediment_load, bsn_cell_load,
        bsn_cell_bulk_yield_strength, bsn_cell_bulk_dynamic_viscosity}) {
    EXPECT_EQ(op(NULL), 0);
    EXPECT_EQ(op(two), 0);
  }
  EXPECT_EQ(bsn_cell_consolidation(two, 10), 0);
  EXPECT_EQ(bsn_cell_cohesion(two, 10), 0);
  EXPECT_EQ(bsn_cell_size_class_percent(NULL, S_BSN_TYPE_SAND), 0);
  EXPECT_EQ(bsn_cell_size_classes(NULL), 0);
  EXPECT_EQ(bsn_cell_size_classes(two), 0);
  EXPECT_EQ(bsn_cell_pressure(NULL), 0);
  EXPECT_EQ(bsn_cell_thickness(NULL), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("requirement failed : (c)\n"));
  EXPECT_THAT(
      err, HasSubstr("requirement failed : (bsn_cell_n_types(c) == bsn_sediment_env_n_types())\n"));
  bsn_cell_destroy(two);
}

}  // namespace
