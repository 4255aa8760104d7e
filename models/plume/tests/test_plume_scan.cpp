// The plume's parameter file, its wrapper and the grid operations of the
// wrapper's output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bsn_hydro.h"
#include "plume_scan.h"
#include "plume_test.h"
#include "plume_util.h"
#include "utl_dbl_grid.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "varrow_test.h"

namespace {

using plume_test::stderr_of;
using varrow_test::Capture_log;
using varrow_test::Temp_dir;
using varrow_test::read_file;
using varrow_test::write_file;

void destroy_grids(Utl_dbl_grid **grids) {
  for (gint k = 0; grids && grids[k]; ++k) utl_grid_destroy(grids[k], TRUE);
  g_free(grids);
}
using Grids = Utl_owned<Utl_dbl_grid *, destroy_grids>;
using Param = Utl_owned<Plume_param, plume_param_destroy>;
using Hydro = Utl_owned<Bsn_hydro, bsn_hydro_destroy>;

// The keys of group "PLUME" with the values of a small plume: a silt and a
// clay, 7 nodes across the mouth, 1.2 km wide and 3 km long, on 100 m
// output cells.
struct Key {
  std::string label, value;
};
std::vector<Key> small_keys() {
  return {{"Bulk density", "1750, 1650"},
          {"Removal rate constant", "8, 2.4"},
          {"Coast normal", "90"},
          {"River angle wrt coast normal", "0"},
          {"Latitude", "49"},
          {"Ocean sediment concentration", "0"},
          {"Normalized width of coastal current", "0.9"},
          {"Velocity of coastal current", "0"},
          {"Number of grid nodes within river mouth", "7"},
          {"Ratio of cross- to along-shore grid spacing", "1"},
          {"Basin width", "1200"},
          {"Basin length", "3000"},
          {"Cross-shore output resolution", "100"},
          {"Along-shore output resolution", "100"}};
}

std::string group_text(const std::vector<Key> &keys) {
  std::string text = "[ PLUME ]\n";
  for (const Key &k : keys) text += k.label + " : " + k.value + "\n";
  return text;
}

// The keys with one value replaced, or the key dropped for an empty value.
std::vector<Key> with(std::vector<Key> keys, const std::string &label, const std::string &value) {
  std::vector<Key> out;
  for (Key &k : keys) {
    if (k.label != label) out.push_back(k);
    else if (!value.empty()) out.push_back({label, value});
  }
  return out;
}

// Reads the keys through a file.
Plume_param *scan(const std::vector<Key> &keys, GError **error) {
  Temp_dir dir;
  write_file("plume.kvf", group_text(keys));
  return plume_scan_parameter_file("plume.kvf", error);
}

Plume_param *small_param() {
  GError *error = NULL;
  Plume_param *p = scan(small_keys(), &error);
  EXPECT_EQ(error, nullptr) << error->message;
  g_clear_error(&error);
  return p;
}

// The river of the model's own tests: 105 m wide, 2 m deep at 1 m/s,
// carrying 0.5 and 1.0 kg/m^3.
Bsn_hydro *small_river(gint n = 2) {
  Bsn_hydro *h = bsn_hydro_new(n);
  bsn_hydro_set_velocity(h, 1);
  bsn_hydro_set_width(h, 105);
  bsn_hydro_set_depth(h, 2);
  for (gint k = 0; k < n; ++k) bsn_hydro_set_nth_concentration(h, k, 0.5 * (k + 1));
  return h;
}

double sum_above(const Utl_dbl_grid *g, double floor) {
  double s = 0;
  const double *d = utl_dbl_grid_data_start(g);
  for (gint k = 0; k < utl_grid_n_el(g); ++k)
    if (d[k] > floor) s += d[k];
  return s;
}

// ---- The parameter file ---------------------------------------------------------------

TEST(PlumeParam, WithoutAFileTheDefaultsHold) {
  GError *error = NULL;
  const Param p(plume_scan_parameter_file(NULL, &error));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->n_grains, 4);
  EXPECT_EQ(p->bulk_density, (std::vector<double>{1800, 1600, 1500, 1400}));
  EXPECT_EQ(p->removal_rate, (std::vector<double>{16, 8, 4, 2}));
  EXPECT_EQ(p->coast_normal, 90);
  EXPECT_EQ(p->river_angle, 0);
  EXPECT_EQ(p->latitude, 45.5);
  EXPECT_EQ(p->ocean_conc, 0);
  EXPECT_EQ(p->current_width, 1.0);
  EXPECT_EQ(p->current_velocity, 0);
  EXPECT_EQ(p->n_river_nodes, 9);
  EXPECT_EQ(p->grid_ratio, 2);
  EXPECT_EQ(p->basin_width, 2000);
  EXPECT_EQ(p->basin_length, 30000);
  EXPECT_EQ(p->cross_res, 100);
  EXPECT_EQ(p->along_res, 100);
  // What the file never sets.
  EXPECT_EQ(p->current_dir, 0);
  EXPECT_EQ(p->so, 0);
  EXPECT_EQ(p->sw, 0);
  EXPECT_EQ(p->type, 0);
  EXPECT_EQ(p->rotate, 0);

  Plume_param q;
  const double *rates = set_default_params(&q);
  EXPECT_EQ(rates, q.removal_rate.data());
  EXPECT_EQ(q.removal_rate, p->removal_rate);
  EXPECT_EQ(q.basin_length, 30000);
}

TEST(PlumeParam, AFileSetsEveryKeyAndItsNewestGroupHolds) {
  std::vector<Key> keys = small_keys();
  keys = with(keys, "Latitude", "-30");
  keys = with(keys, "Velocity of coastal current", "-0.25");
  keys = with(keys, "Coast normal", "180");
  const std::string older = group_text(with(keys, "Basin width", "999"));
  Temp_dir dir;
  write_file("plume.kvf", older + group_text(keys));
  GError *error = NULL;
  const Param p(plume_scan_parameter_file("plume.kvf", &error));
  ASSERT_NE(p, nullptr) << error->message;
  EXPECT_EQ(p->n_grains, 2);
  EXPECT_EQ(p->bulk_density, (std::vector<double>{1750, 1650}));
  EXPECT_EQ(p->removal_rate, (std::vector<double>{8, 2.4}));
  EXPECT_EQ(p->coast_normal, 180);
  EXPECT_EQ(p->latitude, -30);  // south passes the reader (the model refuses it)
  EXPECT_EQ(p->current_width, 0.9);
  EXPECT_EQ(p->current_velocity, -0.25);
  EXPECT_EQ(p->n_river_nodes, 7);
  EXPECT_EQ(p->grid_ratio, 1);
  EXPECT_EQ(p->basin_width, 1200);
  EXPECT_EQ(p->basin_length, 3000);
}

TEST(PlumeParam, MissingKeysAreListedInOneError) {
  std::vector<Key> keys = with(with(small_keys(), "Latitude", ""), "Removal rate constant", "");
  GError *error = NULL;
  EXPECT_EQ(scan(keys, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, UTL_KEY_FILE_ERROR, UTL_KEY_FILE_ERROR_MISSING_ENTRY));
  EXPECT_STREQ(error->message,
               "plume.kvf: Missing required entry: Removal rate constant\n"
               "plume.kvf: Missing required entry: Latitude\n");
  g_clear_error(&error);

  // A file without the group misses every key.
  Temp_dir dir;
  write_file("other.kvf", "[ OTHER ]\nLatitude : 3\n");
  EXPECT_EQ(plume_scan_parameter_file("other.kvf", &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(varrow_test::lines_of(error->message).size(), 14u);
  g_clear_error(&error);
}

TEST(PlumeParam, ListsOfUnequalLengthOrWithoutValuesFail) {
  GError *error = NULL;
  EXPECT_EQ(scan(with(small_keys(), "Removal rate constant", "8, 2.4, 1"), &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, UTL_KEY_FILE_ERROR, UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH));
  EXPECT_STREQ(error->message, "plume.kvf: Array length mismatch (3!=2): Removal rate constant\n");
  g_clear_error(&error);

  // An empty first list sets no length that the second could be held to.
  EXPECT_EQ(scan(with(small_keys(), "Bulk density", "''"), &error), nullptr);
  ASSERT_NE(error, nullptr);
  g_clear_error(&error);
}

TEST(PlumeParam, TheChecksFailTogetherInThePlumeDomain) {
  struct Case {
    const char *label, *value, *message;
  } cases[] = {
      {"Latitude", "91", "FAILED: Latitude must be between -90 and 90"},
      {"Latitude", "-91", "FAILED: Latitude must be between -90 and 90"},
      {"Latitude", "90", NULL},
      {"Latitude", "-90", NULL},
      {"Cross-shore output resolution", "0", "FAILED: Output resolutions must be positive"},
      {"Along-shore output resolution", "-5", "FAILED: Output resolutions must be positive"},
      {"Basin length", "50", "FAILED: Basin length must be at least one output cell"},
      {"Basin length", "100", NULL},
  };
  for (const Case &c : cases) {
    GError *error = NULL;
    const Param p(scan(with(small_keys(), c.label, c.value), &error));
    if (!c.message) {
      EXPECT_NE(p, nullptr) << c.label << " " << c.value;
      EXPECT_EQ(error, nullptr);
    } else {
      EXPECT_EQ(p, nullptr) << c.label << " " << c.value;
      ASSERT_NE(error, nullptr);
      EXPECT_TRUE(g_error_matches(error, PLUME_ERROR, PLUME_ERROR_BAD_PARAM));
      EXPECT_STREQ(error->message, c.message) << c.label << " " << c.value;
    }
    g_clear_error(&error);
  }
  // Both bounds failing at once give one line each.
  Plume_param p;
  set_default_params(&p);
  p.latitude = NAN;
  GError *error = NULL;
  EXPECT_EQ(plume_check_params(&p, &error), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message,
               "FAILED: Latitude must be between -90 and 90\n"
               "FAILED: Latitude must be between -90 and 90");
  g_clear_error(&error);
  EXPECT_STREQ(g_quark_to_string(PLUME_ERROR), "plume-error-quark");
}

TEST(PlumeParam, AnErrorAlreadySetReadsNothing) {
  GError *error = g_error_new_literal(PLUME_ERROR, 7, "earlier");
  EXPECT_EQ(plume_scan_parameter_file(NULL, &error), nullptr);
  EXPECT_EQ(error->code, 7);
  g_clear_error(&error);
}

// ---- The wrapper ----------------------------------------------------------------------

// The wrapper's steps are logged at message level; the tests keep them.
class PlumeWrapper : public ::testing::Test {
 protected:
  Capture_log log_;
};

TEST_F(PlumeWrapper, MatchesTheModelRunOnTheSameRiver) {
  const Param p(small_param());
  const Hydro river(small_river());
  gint len = 0, n = 0;
  const Grids out(plume_wrapper(river.get(), p.get(), &len, &n));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(len, 60);
  EXPECT_EQ(n, 2);
  ASSERT_NE(out.get()[1], nullptr);
  EXPECT_EQ(out.get()[2], nullptr);

  // The same plume run by hand: 8 and 2.4 per day, a shore normal of 90
  // degrees.  (The wrapper's conversions carry 15 or 16 digits; what they
  // change lies far below the 1e-12 of the comparison.)
  plume_test::Plume_case m;
  m.sed[0].lambda = 8. / 86400;
  m.sed[1].lambda = 2.4 / 86400;
  m.river.rma_dir = G_PI / 2;
  m.ocean = {0, 0, 0, 0.9, 0, 0};
  m.options = {0, 0, 0, 1, 0, 0};
  ASSERT_EQ(m.run(), 0);
  const Grids by_hand(plume_dbl_grid_new(2, 30, 30, 100, 100));
  plume_output_3(&m.inputs, &m.grid, by_hand.get(), 0);

  for (gint g = 0; g < 2; ++g) {
    EXPECT_TRUE(utl_dbl_grid_cmp(out.get()[g], by_hand.get()[g], 1e-12)) << g;
    // Up to the mapping, the deposit is the model's: what the model laid
    // within the 2950 m the output reaches (its last cell is centred at
    // 2900 m), in m^3/day, and nothing behind the shore but the land mark.
    double model = 0;
    for (gint i = 0; i < m.grid.lx; ++i)
      for (gint j = 0; j < m.grid.ly; ++j)
        if (m.grid.xval[i] < 2950) model += m.grid.deps[i][j][g];
    model *= m.grid.dx * m.grid.dy;
    EXPECT_NEAR(sum_above(out.get()[g], 0) * 100 * 100, model, 0.01 * model) << g;
    for (gint i = 0; i < 60; ++i)
      for (gint j = 0; j < 30; ++j) ASSERT_EQ(utl_dbl_grid_val(out.get()[g], i, j), -1);
  }
}

TEST_F(PlumeWrapper, LenIsTheLengthOfTheGridsFirstAxis) {
  // 3050 m of 100 m cells are 30 whole cells a side: 60 cells, where
  // 2 * 3050 / 100 would say 61.
  const Param p(small_param());
  p->basin_length = 3050;
  const Hydro river(small_river());
  gint len = 0, n = 0;
  const Grids out(plume_wrapper(river.get(), p.get(), &len, &n));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(len, 60);
  EXPECT_EQ(utl_grid_n_x(out.get()[0]), 60);
  EXPECT_EQ(utl_grid_n_y(out.get()[0]), 60);
}

TEST_F(PlumeWrapper, TheDefaultsGiveSixHundredCellsASideWithTheLandHalfMarked) {
  GError *error = NULL;
  const Param p(plume_scan_parameter_file(NULL, &error));
  char *text = bsn_hydro_default_text();
  Bsn_hydro **records = bsn_hydro_scan_text(text, &error);
  g_free(text);
  ASSERT_NE(records, nullptr);
  gint len = 0, n = 0;
  const Grids out(plume_wrapper(records[0], p.get(), &len, &n));
  bsn_hydro_array_destroy(records);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(len, 600);
  EXPECT_EQ(n, 4);
  for (gint g = 0; g < 4; ++g) {
    const Utl_dbl_grid *grid = out.get()[g];
    ASSERT_EQ(utl_grid_n_x(grid), 600);
    ASSERT_EQ(utl_grid_n_y(grid), 600);
    EXPECT_DOUBLE_EQ(utl_grid_x_start(grid)[0], -30000);
    EXPECT_DOUBLE_EQ(utl_grid_x_start(grid)[300], 0);  // the mouth's cell
    EXPECT_DOUBLE_EQ(utl_grid_y_start(grid)[599], 29900);
    for (gint i = 0; i < 600; i += 37)
      for (gint j = 0; j < 600; ++j)
        if (j < 300) ASSERT_EQ(utl_dbl_grid_val(grid, i, j), -1) << g << " " << i << " " << j;
        else ASSERT_GE(utl_dbl_grid_val(grid, i, j), 0) << g << " " << i << " " << j;
    EXPECT_GT(sum_above(grid, 0), 0) << g;
  }
  EXPECT_EQ(out.get()[4], nullptr);
}

TEST_F(PlumeWrapper, ARunTheModelRefusesGivesNoGrids) {
  const Hydro river(small_river());
  struct Case {
    const char *what;
    double latitude, current;
    gint32 type;
    double depth;
    bool grids;
  } cases[] = {
      {"a southern latitude", -30, 0.1, 0, 2, false},
      {"a discharge below the checks' 1 m^3/s", 49, 0, 0, 0.001, false},
      // A latitude within a degree of the equator truncates to 0: refused
      // for a current that would turn the plume, kept for a straight plume
      // or a fjord.
      {"half a degree north with a current", 0.5, 0.1, 0, 2, false},
      {"half a degree south with a current", -0.5, -0.1, 0, 2, false},
      {"half a degree north without a current", 0.5, 0, 0, 2, true},
      {"a fjord half a degree north", 0.5, 0.1, 1, 2, true},
  };
  for (const Case &c : cases) {
    const Param p(small_param());
    p->latitude = c.latitude;
    p->current_velocity = c.current;
    p->type = c.type;
    bsn_hydro_set_depth(river.get(), c.depth);
    gint len = -7, n = -7;
    Utl_dbl_grid **out = NULL;
    const std::string err = stderr_of([&] { out = plume_wrapper(river.get(), p.get(), &len, &n); });
    const Grids guard(out);
    EXPECT_EQ(out != NULL, c.grids) << c.what;
    if (!c.grids) {
      EXPECT_NE(err.find("ERROR in PLUME input parameters"), std::string::npos) << c.what;
      EXPECT_EQ(len, -7) << c.what;
    }
  }
}

TEST_F(PlumeWrapper, ARecordOfMoreGrainsThanTheParametersIsRefused) {
  const Param p(small_param());
  const Hydro river(small_river(3));
  gint len = 0, n = 0;
  Utl_dbl_grid **out = NULL;
  const std::string err = stderr_of([&] { out = plume_wrapper(river.get(), p.get(), &len, &n); });
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(err, " plume_wrapper ERROR: the river record has 3 grain classes, the plume "
                 "parameters 2 \n");
  // Fewer grains than the parameters list take the first ones.
  const Hydro one(small_river(1));
  const Grids single(plume_wrapper(one.get(), p.get(), &len, &n));
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(single.get()[1], nullptr);
}

TEST_F(PlumeWrapper, NoRiverOrNoParametersGiveNoGrids) {
  const Param p(small_param());
  const Hydro river(small_river());
  gint len = 0, n = 0;
  EXPECT_THAT(stderr_of([&] { EXPECT_EQ(plume_wrapper(NULL, p.get(), &len, &n), nullptr); }),
              testing::MatchesRegex("plume_scan : line [0-9]+ : requirement failed : \\(hydro\\)\n"));
  EXPECT_THAT(stderr_of([&] { EXPECT_EQ(plume_wrapper(river.get(), NULL, &len, &n), nullptr); }),
              testing::MatchesRegex("plume_scan : line [0-9]+ : requirement failed : \\(p\\)\n"));
}

TEST_F(PlumeWrapper, RotateTurnsTheOutputByTheShoreNormal) {
  const Hydro river(small_river());
  const Param p(small_param());
  gint len = 0, n = 0;
  const Grids plain(plume_wrapper(river.get(), p.get(), &len, &n));
  ASSERT_NE(plain, nullptr);

  // A shore normal along +y is the output's own direction: no turn, and the
  // log says 90 degrees.
  EXPECT_EQ(log_.text(),
            "message: Set plume environment\n"
            "message: Set plume grid\n"
            "message: Set plume options\n"
            "message: Run the plume\n"
            "other: Increased grid size!\n"  // the model's own
            "message: Mass balance\n"
            "message: Rebin\n"
            "message: Set land\n"
            "message: Rotate plume\n"
            "message: Destroy grid\n");
  p->rotate = 1;
  const Grids north(plume_wrapper(river.get(), p.get(), &len, &n));
  ASSERT_NE(north, nullptr);
  EXPECT_NE(log_.text().find("message: Rotate plume\nmessage: Rotating 90.000000 degrees\n"),
            std::string::npos)
      << log_.text();
  for (gint g = 0; g < 2; ++g) EXPECT_TRUE(utl_dbl_grid_cmp(plain.get()[g], north.get()[g], 0));

  // Along +x it is turned by -90 degrees about cell (30, 30): the value of
  // (i, j) goes to (30 + (j - 30), 30 - (i - 30)), the land half with it.
  p->coast_normal = 0;
  const Grids east(plume_wrapper(river.get(), p.get(), &len, &n));
  ASSERT_NE(east, nullptr);
  for (gint g = 0; g < 2; ++g)
    for (gint i = 0; i < 60; ++i)
      for (gint j = 0; j < 60; ++j) {
        const gint to_i = j, to_j = 60 - i;
        if (to_j >= 60) continue;
        ASSERT_EQ(utl_dbl_grid_val(east.get()[g], to_i, to_j), utl_dbl_grid_val(plain.get()[g], i, j))
            << g << " " << i << " " << j;
      }
}

// The centroid of a grid's deposit across the river, toward the shore
// normal plus 90 degrees, in cells from the middle cell (n_x / 2, n_y / 2);
// cells of -1 (land) are left out.  The angle counts from the first axis
// toward the second.
double across_centroid(const Utl_dbl_grid *g, double normal) {
  const gint n_x = utl_grid_n_x(g), n_y = utl_grid_n_y(g);
  double sum = 0, moment = 0;
  for (gint i = 0; i < n_x; ++i)
    for (gint j = 0; j < n_y; ++j) {
      const double v = utl_dbl_grid_val(g, i, j);
      if (!(v > 0)) continue;
      const double di = i - n_x / 2, dj = j - n_y / 2;
      sum += v;
      moment += v * (std::cos(normal) * dj - std::sin(normal) * di);
    }
  return moment / sum;
}

TEST_F(PlumeWrapper, AStraightPlumeIsMirrorSymmetricAboutTheMouthsAxis) {
  // Unturned, the river runs along the second axis from the mouth's cell
  // (30, 30): row 30 - d mirrors row 30 + d.  The plume grid and the
  // output cells lie symmetric about the axis; only the order of the sums
  // differs between a cell and its mirror.
  const Param p(small_param());
  const Hydro river(small_river());
  gint len = 0, n = 0;
  const Grids out(plume_wrapper(river.get(), p.get(), &len, &n));
  ASSERT_NE(out, nullptr);
  for (gint g = 0; g < 2; ++g) {
    const Utl_dbl_grid *grid = out.get()[g];
    const double *v = utl_dbl_grid_data_start(grid);
    const double tol = 1e-12 * *std::max_element(v, v + utl_grid_n_el(grid));
    EXPECT_GT(utl_dbl_grid_val(grid, 30, 30), 0) << "the mouth's own cell";
    for (gint d = 1; d < 30; ++d)
      for (gint j = 0; j < 60; ++j)
        ASSERT_NEAR(utl_dbl_grid_val(grid, 30 - d, j), utl_dbl_grid_val(grid, 30 + d, j), tol)
            << g << " " << d << " " << j;
    EXPECT_NEAR(across_centroid(grid, G_PI / 2), 0, 1e-9);
  }
}

TEST_F(PlumeWrapper, ACurrentBendsThePlumeToTheSideItDoesInTheBasin) {
  // A slow river in a current of 0.1 m/s at latitude 49: a Kelvin wave
  // when the current is positive, a deflected jet when negative.  Either
  // way, turned or not, the plume goes where the current flows, toward the
  // shore normal plus 90 degrees when it is positive, as the basin's
  // mapping (plume3d) lays it.
  struct Case {
    double normal;  // degrees
    gint32 rotate;
  } cases[] = {{90, 0}, {90, 1}, {0, 1}, {180, 1}, {-90, 1}};
  const Hydro river(small_river());
  bsn_hydro_set_velocity(river.get(), 0.3);
  for (const Case &c : cases)
    for (double current : {0.1, -0.1}) {
      const std::string what = std::to_string(c.normal) + (current > 0 ? " +" : " -");
      const Param p(small_param());
      p->basin_length = 6000;
      p->coast_normal = c.normal;
      p->rotate = c.rotate;
      p->current_velocity = current;
      gint len = 0, n = 0;
      const Grids out(plume_wrapper(river.get(), p.get(), &len, &n));
      ASSERT_NE(out, nullptr) << what;

      plume_test::Plume_case basin;
      basin.make_slow_kelvin_wave();
      basin.river.rma_dir = c.rotate ? c.normal * G_PI / 180 : G_PI / 2;
      const Grids cube(plume_dbl_grid_new(2, 60, 60, 100, 100));
      Plume_enviro env{current, 0, 1200, 1, 7};
      ASSERT_EQ(plume3d(&env, &basin.river, 2, basin.sed.data(), cube.get(), &basin.grid), 1)
          << what;
      const double normal = basin.river.rma_dir;
      for (gint g = 0; g < 2; ++g) {
        EXPECT_GT(across_centroid(out.get()[g], normal) * current, 0.5) << what << " " << g;
        EXPECT_GT(across_centroid(cube.get()[g], normal) * current, 0.5) << what << " " << g;
      }
    }
}

// ---- Grid operations ------------------------------------------------------------------

TEST(PlumeGrids, NewGridsAreCentredOnTheMouth) {
  const Grids g(plume_dbl_grid_new(2, 3, 2, 10, 5));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g.get()[2], nullptr);
  for (gint k = 0; k < 2; ++k) {
    ASSERT_EQ(utl_grid_n_x(g.get()[k]), 6);
    ASSERT_EQ(utl_grid_n_y(g.get()[k]), 4);
    // Cell (3, 2) is the mouth's, at (0, 0).
    EXPECT_EQ(std::vector<double>(utl_grid_x_start(g.get()[k]), utl_grid_x_start(g.get()[k]) + 6),
              (std::vector<double>{-30, -20, -10, 0, 10, 20}));
    EXPECT_EQ(std::vector<double>(utl_grid_y_start(g.get()[k]), utl_grid_y_start(g.get()[k]) + 4),
              (std::vector<double>{-10, -5, 0, 5}));
    EXPECT_EQ(utl_dbl_grid_sum(g.get()[k]), 0);
  }
  EXPECT_EQ(plume_dbl_grid_new(0, 3, 2, 10, 5), nullptr);
  EXPECT_EQ(plume_dbl_grid_new(1, 0, 2, 10, 5), nullptr);
}

using plume_test::Tiny_plume;

TEST(PlumeGrids, ThePlumeGridIsTurnedAQuarter) {
  // Offshore along the columns, the plume's y = +7.5 m at row coordinate
  // -7.5, in the first row: a turn, no mirror image.
  Tiny_plume t;
  const Grids g(plume_grid_to_dbl_grid(&t.grid, 2));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g.get()[2], nullptr);
  for (gint k = 0; k < 2; ++k) {
    const Utl_dbl_grid *d = g.get()[k];
    ASSERT_EQ(utl_grid_n_x(d), 2);
    ASSERT_EQ(utl_grid_n_y(d), 3);
    EXPECT_EQ(utl_grid_x_start(d)[0], -7.5);
    EXPECT_EQ(utl_grid_x_start(d)[1], 7.5);
    EXPECT_EQ(utl_grid_y_start(d)[2], 30);
    for (gint i = 0; i < 3; ++i)
      for (gint j = 0; j < 2; ++j)
        EXPECT_EQ(utl_dbl_grid_val(d, 1 - j, i), 3000 + Tiny_plume::value(i, j, k));
  }
}

TEST(PlumeGrids, ScalingBringsEachGridToItsTarget) {
  // Grids of 2 by 2 cells of 10 by 5 m: a cell holds 50 m^2.
  struct Case {
    double value, target, expected;
    const char *err;
  } cases[] = {
      {1, 400, 2, ""},                // 4 cells of 1 m/day: 200 m^3/day, doubled
      {1, 200.001, 1, ""},            // within a relative 1e-5: kept
      {0, 100, 0, ""},                // nothing to scale
      {-1, 100, -1, "plume_scan : line 426 : should not be reached\n"},
  };
  for (const Case &c : cases) {
    const Grids g(plume_dbl_grid_new(1, 1, 1, 10, 5));
    utl_dbl_grid_set(g.get()[0], c.value);
    EXPECT_EQ(stderr_of([&] { plume_dbl_grid_scale(g.get(), &c.target); }), c.err);
    EXPECT_DOUBLE_EQ(utl_dbl_grid_val(g.get()[0], 1, 1), c.expected) << c.value << " " << c.target;
  }
}

TEST(PlumeGrids, RebinSetLandAndRotateActOnEveryGrid) {
  Tiny_plume t;
  const Grids src(plume_grid_to_dbl_grid(&t.grid, 2));
  // Destination cells: two alongshore (-7.5, 7.5), offshore 0 .. 30 m in
  // the source's own spacing, so rebinning copies.
  const Grids dest(plume_dbl_grid_new(2, 1, 2, 15, 15));
  for (gint k = 0; k < 2; ++k) {
    utl_grid_set_x_lin(dest.get()[k], -7.5, 15);
    utl_grid_set_y_lin(dest.get()[k], 0, 15);
  }
  plume_dbl_grid_rebin(src.get(), dest.get());
  for (gint k = 0; k < 2; ++k)
    for (gint j = 0; j < 2; ++j)
      for (gint i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(utl_dbl_grid_val(dest.get()[k], 1 - j, i),
                         3000 + Tiny_plume::value(i, j, k));
  // The fourth column has no source: 0.
  EXPECT_EQ(utl_dbl_grid_val(dest.get()[1], 1, 3), 0);

  const Grids one(plume_dbl_grid_new(1, 1, 2, 15, 15));
  EXPECT_THAT(stderr_of([&] { plume_dbl_grid_rebin(src.get(), one.get()); }),
              testing::HasSubstr("(g_strv_length((gchar**)grid) == g_strv_length((gchar**)dest))"));

  plume_dbl_grid_set_land(dest.get(), -1);
  for (gint k = 0; k < 2; ++k)
    for (gint i = 0; i < 2; ++i)
      for (gint j = 0; j < 4; ++j)
        EXPECT_EQ(utl_dbl_grid_val(dest.get()[k], i, j) == -1, j < 2) << k << i << j;

  // Half a turn about (1, 2): (i, j) goes to (2 - i, 4 - j); column 0
  // leaves the grid.
  const Grids before(plume_dbl_grid_new(2, 1, 2, 15, 15));
  for (gint k = 0; k < 2; ++k) utl_grid_copy(before.get()[k], dest.get()[k]);
  plume_dbl_grid_rotate(dest.get(), 1, 2, G_PI);
  for (gint k = 0; k < 2; ++k)
    for (gint i = 0; i < 2; ++i)
      for (gint j = 1; j < 4; ++j)
        if (2 - i < 2) {
          EXPECT_EQ(utl_dbl_grid_val(dest.get()[k], 2 - i, 4 - j),
                    utl_dbl_grid_val(before.get()[k], i, j));
        }
  EXPECT_THAT(stderr_of([&] { plume_dbl_grid_rotate(dest.get(), 5, 2, G_PI); }),
              testing::HasSubstr("(utl_grid_is_in_domain(*g, i, j))"));
}

TEST(PlumeGrids, TrimCutsEveryGridToTheUnionOfTheirBoxes) {
  const Grids g(plume_dbl_grid_new(2, 3, 3, 1, 1));  // 6 by 6
  utl_dbl_grid_set_val(g.get()[0], 1, 2, 5);
  utl_dbl_grid_set_val(g.get()[1], 3, 4, 5);
  utl_dbl_grid_set_val(g.get()[1], 2, 1, 0.5);  // not above 1
  const Grids cut(plume_dbl_grid_trim(g.get(), 1));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut.get()[2], nullptr);
  for (gint k = 0; k < 2; ++k) {
    EXPECT_EQ(utl_grid_n_x(cut.get()[k]), 3);  // rows 1 .. 3
    EXPECT_EQ(utl_grid_n_y(cut.get()[k]), 3);  // columns 2 .. 4
    EXPECT_EQ(utl_grid_x_start(cut.get()[k])[0], -2);
  }
  EXPECT_EQ(utl_dbl_grid_val(cut.get()[0], 0, 0), 5);
  EXPECT_EQ(utl_dbl_grid_val(cut.get()[1], 2, 2), 5);
  EXPECT_EQ(plume_dbl_grid_trim(g.get(), 10), nullptr);
}

TEST(PlumeGrids, RiverVolumeIsTheSupplyPerDayOverTheBulkDensity) {
  double conc[] = {0.5, 2};
  Plume_river river{conc, 200, 1, 0, 100, 2, 0};
  Plume_sediment sed[] = {{0, 1600, 0, 0}, {0, 1800, 0, 0}};
  const Utl_owned<double, g_free> v(plume_river_volume(&river, sed, 2));
  EXPECT_DOUBLE_EQ(v.get()[0], 200 * 0.5 * 86400 / 1600.);  // 5400 m^3/day
  EXPECT_DOUBLE_EQ(v.get()[1], 200 * 2 * 86400 / 1800.);    // 19200 m^3/day
}

TEST(PlumeGrids, PrintDataLogsASummaryAndWritesOneFilePerGrain) {
  Temp_dir dir;
  const Grids g(plume_dbl_grid_new(2, 1, 1, 1, 1));
  utl_dbl_grid_set(g.get()[0], 0.5);
  utl_dbl_grid_set(g.get()[1], 2);
  Capture_log log;
  const gint n = plume_print_data("dep", g.get(), 2, 2);
  EXPECT_EQ(log.text(),
            "message: ************************************\n"
            "message: Number of grain sizes: 2\n"
            "message: Number of rows       : 2\n"
            "message: Number of cols       : 2\n"
            "message: Units                : m/day\n"
            "message: ************************************\n");
  const std::string a = read_file("dep-0.csv"), b = read_file("dep-1.csv");
  EXPECT_NE(a.find("0.5"), std::string::npos);
  EXPECT_EQ(varrow_test::lines_of(b).size(), 2u);
  EXPECT_EQ(n, (gint)(a.size() + b.size()));
  // A file that cannot be written stops the writing.
  EXPECT_EQ(plume_print_data("no/such/dir/dep", g.get(), 2, 2), 0);
}

}  // namespace
