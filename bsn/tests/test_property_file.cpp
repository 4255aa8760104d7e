// Property files: the 19-line header, the top-down profiles in the
// run-length-encoded stream, the second argument of each kind of property,
// the height frame and the column lookups of the sampling.
#include <float.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "output_test.h"
#include "sediment_test.h"
#include "varrow_test.h"
#include "varrow_version.h"

using output_test::Col;
using output_test::make_cube;
using output_test::read_blocks;
using output_test::read_frame;

namespace {

constexpr double kWater = -DBL_MAX;
constexpr double kRock = DBL_MAX;

// An environment sediment and a fresh working directory per test.
class PropertyFileTest : public sediment_test::EnvSediment {
  output_test::ScratchDir dir_;
};

// The expected header of a block, the date masked.
std::vector<std::string> header_lines(const char *property, gint64 n_rows, gint64 n_x, gint64 n_y,
                                      const char *dx, const char *dy, const char *dz,
                                      const char *sea, const char *bottom, const char *north,
                                      const char *west) {
  return {"--- header ---",
          "VARROW property file version: varrow " VARROW_VERSION,
          "Creation date: <date>",
          std::string("Property: ") + property,
          "Number of rows: " + std::to_string(n_rows),
          "Number of x-columns: " + std::to_string(n_x),
          "Number of y-columns: " + std::to_string(n_y),
          std::string("dx: ") + dx,
          std::string("dy: ") + dy,
          std::string("dz: ") + dz,
          std::string("Sea level: ") + sea,
          std::string("Bottom-side coordinate: ") + bottom,
          std::string("North-side coordinate: ") + north,
          std::string("West-side coordinate: ") + west,
          "Data type: DOUBLE",
          "Rock value: 1.79769e+308",
          "Water value: -1.79769e+308",
          "Byte order: 1234",
          "--- data ---"};
}

// A profile of n_rows values: water rows, the ages top down, rock rows.
std::vector<double> profile(gint64 n_water, std::vector<double> ages_bottom_up, gint64 n_rock) {
  std::vector<double> p((size_t)n_water, kWater);
  p.insert(p.end(), ages_bottom_up.rbegin(), ages_bottom_up.rend());
  p.insert(p.end(), (size_t)n_rock, kRock);
  return p;
}

// Writes the property of the cube once into a new file; the file's bytes.
std::string write_once(const Bsn_cube *cube, const char *name, gint64 *bytes = NULL) {
  Bsn_property_file *pf = bsn_property_file_new("out.age", bsn_property_new(name), NULL);
  EXPECT_NE(pf, nullptr);
  const gint64 n = bsn_property_file_write(pf, cube);
  if (bytes) *bytes = n;
  bsn_property_file_destroy(pf);
  return varrow_test::read_file("out.age");
}

// ---- The file, byte by byte ----------------------------------------------------------------

TEST_F(PropertyFileTest, ThreeDimensionalCubeIsWrittenTopDownInRuns) {
  // Two rows of three columns at x = 1000, 1100 and y = 200, 250, 300; the
  // deepest base is -7 m and the highest top 1 m, so the frame runs from -25
  // to 25 m in 50 rows of 1 m.
  Bsn_cube *cube = make_cube(2, 3,
                             {{-2, {10, 11, 12}},
                              {-3, {}},
                              {-4, {30, 31}},
                              {-5, {40}},
                              {-6, {50, 51, 52, 53}},
                              {-7, {60, 61}}},
                             100, 50, 1, 1000, 200);
  gint64 bytes = 0;
  const std::string file = write_once(cube, "age", &bytes);
  EXPECT_EQ(bytes, (gint64)file.size());

  const auto frame = read_frame(file, 0);
  EXPECT_EQ(frame.lines, header_lines("age", 50, 2, 3, "100.000000", "50.000000", "1.000000",
                                      "0.000000", "-25.000000", "1000.000000", "200.000000"));

  std::vector<double> expected;
  for (const auto &p :
       {profile(24, {10, 11, 12}, 23), profile(28, {}, 22), profile(27, {30, 31}, 21),
        profile(29, {40}, 20), profile(27, {50, 51, 52, 53}, 19), profile(30, {60, 61}, 18)})
    expected.insert(expected.end(), p.begin(), p.end());

  size_t end = 0;
  std::vector<double> values;
  const auto blocks = read_blocks(file, frame.data, expected.size(), &end, &values);
  EXPECT_EQ(end, file.size());
  EXPECT_EQ(values, expected);
  // The first profile: a run of water, a literal block of the three ages
  // from the top down, and the rock run that joins nothing.
  ASSERT_GE(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].bytes, 8);
  EXPECT_EQ(blocks[0].copies, 24);
  EXPECT_EQ(blocks[0].payload, std::vector<double>{kWater});
  EXPECT_EQ(blocks[1].bytes, 24);
  EXPECT_EQ(blocks[1].copies, 1);
  EXPECT_EQ(blocks[1].payload, (std::vector<double>{12, 11, 10}));
  EXPECT_EQ(blocks[2].copies, 23);
  EXPECT_EQ(blocks[2].payload, std::vector<double>{kRock});
  EXPECT_EQ(blocks[3].copies, 28);
  EXPECT_EQ(blocks[3].payload, std::vector<double>{kWater});
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, CrossSectionIsOneRowOfProfiles) {
  // A 2-D cube: one row of four columns under a sea at 3 m, half-metre
  // cells.  Frame -25 to 25 m: 100 rows.
  Bsn_cube *cube =
      make_cube(1, 4, {{-1, {1, 2}}, {-1.5, {3}}, {-2, {}}, {0, {4, 5, 6}}}, 10, 20, 0.5, 0, 500);
  bsn_cube_set_sea_level(cube, 3);
  const std::string file = write_once(cube, "age");
  const auto frame = read_frame(file, 0);
  EXPECT_EQ(frame.lines, header_lines("age", 100, 1, 4, "10.000000", "20.000000", "0.500000",
                                      "3.000000", "-25.000000", "0.000000", "500.000000"));

  std::vector<double> expected;
  // Tops at 0, -1, -2 and 1.5 m: 50, 52, 54 and 47 water rows.
  for (const auto &p : {profile(50, {1, 2}, 48), profile(52, {3}, 47), profile(54, {}, 46),
                        profile(47, {4, 5, 6}, 50)})
    expected.insert(expected.end(), p.begin(), p.end());
  size_t end = 0;
  std::vector<double> values;
  read_blocks(file, frame.data, expected.size(), &end, &values);
  EXPECT_EQ(end, file.size());
  EXPECT_EQ(values, expected);
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, EveryWriteAppendsAWholeBlockAndTheFileKeepsItsProperty) {
  Bsn_cube *cube = make_cube(1, 2, {{-1, {7}}, {-1, {8}}});
  Bsn_property_file *pf = bsn_property_file_new("twice.age", bsn_property_new("age"), NULL);
  ASSERT_NE(pf, nullptr);
  const gint64 first = bsn_property_file_write(pf, cube);
  bsn_column_add_cell(bsn_cube_col(cube, 1), bsn_column_top_cell(bsn_cube_col(cube, 0)));
  const gint64 second = bsn_property_file_write(pf, cube);
  // The header of the last write holds the file's own property.
  ASSERT_NE(pf->header, nullptr);
  EXPECT_EQ(pf->header->property, pf->property);
  bsn_property_file_destroy(pf);

  const std::string file = varrow_test::read_file("twice.age");
  EXPECT_EQ(first + second, (gint64)file.size());
  size_t end = 0;
  const auto one = read_frame(file, 0);
  read_blocks(file, one.data, 2 * 50, &end);
  EXPECT_EQ(end, (size_t)first);
  const auto two = read_frame(file, end);
  std::vector<double> values;
  read_blocks(file, two.data, 2 * 50, &end, &values);
  EXPECT_EQ(end, file.size());
  EXPECT_EQ(values[(size_t)50 + 23], kWater);
  EXPECT_EQ(values[(size_t)50 + 24], 7);  // the cell copied on top of column 1
  EXPECT_EQ(values[(size_t)50 + 25], 8);
  bsn_cube_destroy(cube);
}

// ---- What each property is given -----------------------------------------------------------

// Measures nothing but its argument.
double argument(const Bsn_cell *, double x) { return x; }

TEST_F(PropertyFileTest, EachKindOfPropertyGetsItsOwnArgument) {
  // Two cells under 10 m of sea water in a column of age 5000 years.
  Bsn_cube *cube = make_cube(1, 1, {{-2, {1, 2}}});
  bsn_cube_set_sea_level(cube, 10);
  Bsn_column *col = bsn_cube_col(cube, 0);
  bsn_column_set_age(col, 5000);
  double *load = bsn_column_load(col, 0, 0, NULL);
  const double water = bsn_column_water_pressure(col);
  ASSERT_GT(water, 0);
  ASSERT_GT(load[0], load[1]);

  struct Case {
    const char *name;
    gint64 n_args;
    double top, below;  // the argument of the top and of the lower cell
  } cases[] = {
      {"probe", 1, -1, -1},
      {"cohesion", 2, load[1], load[0]},
      {"shear_strength", 2, load[1], load[0]},
      {"any_load", 2, load[1], load[0]},
      {"excess_pressure", 2, water, water},
      {"relative_pressure", 2, water, water},
      {"consolidation", 2, 5000, 5000},
      {"consolidation_rate", 2, 5000, 5000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bsn_property *p = bsn_property_new_full(c.name, "x", argument, c.n_args);
    Utl_ndgrid *g = bsn_cube_property_subgrid(cube, p, NULL, NULL, NULL);
    ASSERT_NE(g, nullptr);
    // Frame -25 to 25 m, the top at 0 m: 25 water rows first.
    ASSERT_EQ(utl_ndgrid_n(g, 2), 50);
    const double *v = utl_ndgrid_start(g);
    EXPECT_EQ(v[24], kWater);
    EXPECT_DOUBLE_EQ(v[25], c.top);
    EXPECT_DOUBLE_EQ(v[26], c.below);
    EXPECT_EQ(v[27], kRock);
    utl_ndgrid_destroy(g, TRUE);
    bsn_property_destroy(p);
  }

  // A real load-taking property measures with that load.
  Bsn_property *cohesion = bsn_property_new("cohesion");
  Utl_ndgrid *g = bsn_cube_property_subgrid(cube, cohesion, NULL, NULL, NULL);
  EXPECT_DOUBLE_EQ(utl_ndgrid_start(g)[25], bsn_cell_cohesion(bsn_column_top_cell(col), load[1]));
  utl_ndgrid_destroy(g, TRUE);
  bsn_property_destroy(cohesion);
  g_free(load);
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, FractionIsRefusedForWantOfAGrainTypeIndex) {
  Bsn_cube *cube = make_cube(1, 1, {{-2, {1}}});
  Bsn_property *p = bsn_property_new("fraction");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(bsn_property_n_args(p), 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_property_file_new("out.fraction", p, NULL), nullptr);
  EXPECT_EQ(bsn_cube_property_subgrid(cube, p, NULL, NULL, NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("out.fraction: the property \"fraction\" needs a grain-type index"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("cube \"( null )\": the property \"fraction\""), std::string::npos) << err;
  EXPECT_FALSE(g_file_test("out.fraction", G_FILE_TEST_EXISTS));
  bsn_property_destroy(p);  // still the caller's
  bsn_cube_destroy(cube);
}

// ---- Failures --------------------------------------------------------------------------------

TEST_F(PropertyFileTest, MissingArgumentsAreReported) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_property_file_new(NULL, NULL, NULL), nullptr);
  EXPECT_EQ(bsn_property_file_write(NULL, NULL), 0);
  EXPECT_EQ(bsn_property_file_header_new(NULL, NULL, NULL), nullptr);
  EXPECT_EQ(bsn_property_file_header_fprint(NULL, NULL), 0);
  EXPECT_EQ(bsn_cube_min_height(NULL, NULL), 0);
  EXPECT_EQ(bsn_cube_x_cols_between(NULL, 1, 0, 1), nullptr);
  EXPECT_EQ(bsn_cube_n_rows(NULL), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char *text : {"(file)", "(p)", "(bsn_fp)", "(g)", "(property)", "(fp)", "(hdr)"})
    EXPECT_NE(err.find(std::string("requirement failed : ") + text), std::string::npos) << text;
  EXPECT_EQ(bsn_property_file_destroy(NULL), nullptr);
}

TEST(PropertyFileOpen, AFileThatCannotBeOpenedEndsTheProgram) {
  EXPECT_EXIT(
      {
        g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
        bsn_property_file_new("/nonexistent-dir/out.age", bsn_property_new("age"), NULL);
      },
      ::testing::ExitedWithCode(1), "Cound not open varrow property file\\.");
}

// ---- Attributes --------------------------------------------------------------------------------

TEST(PropertyFileAttr, CopiesCarryOnlyTheFirstField) {
  int token = 0;
  Bsn_property_file_attr *a = bsn_property_file_attr_new();
  EXPECT_EQ(a->x_lower, -DBL_MAX);
  EXPECT_EQ(a->z_upper, DBL_MAX);
  EXPECT_EQ(a->x_res, 0);
  a->user_data = &token;
  a->z_res = 7;
  Bsn_property_file_attr *b = bsn_property_file_attr_dup(a);
  EXPECT_EQ(b->user_data, &token);
  EXPECT_EQ(b->z_res, 0);
  b->user_data = NULL;
  EXPECT_EQ(bsn_property_file_attr_copy(b, a), b);
  EXPECT_EQ(b->user_data, &token);
  Bsn_property_file_attr *c = bsn_property_file_attr_copy(NULL, a);
  EXPECT_EQ(c->user_data, &token);
  EXPECT_EQ(bsn_property_file_attr_destroy(a), nullptr);
  bsn_property_file_attr_destroy(b);
  bsn_property_file_attr_destroy(c);
}

// ---- The frame and the lookups
// -------------------------------------------------------------------

TEST_F(PropertyFileTest, HeightFrameIsRoundedToTwentyFiveMetres) {
  // Every base at -37.2 m, every top at 12 m.
  Bsn_cube *cube = make_cube(2, 2, {});
  for (gint64 id = 0; id < 4; ++id) {
    Bsn_column *col = bsn_cube_col(cube, id);
    bsn_column_set_base_height(col, -37.2);
    Bsn_cell *c = bsn_cell_new_env();
    bsn_cell_set_equal_fraction(c);
    bsn_cell_resize(c, 49.2);
    bsn_column_add_cell(col, c);
    bsn_cell_destroy(c);
  }
  gint64 *ids = NULL;
  EXPECT_DOUBLE_EQ(bsn_cube_min_height(cube, &ids), -50);
  EXPECT_EQ(std::vector<gint64>(ids, ids + 5), (std::vector<gint64>{0, 1, 2, 3, -1}));
  g_free(ids);
  EXPECT_DOUBLE_EQ(bsn_cube_max_height(cube, &ids), 25);
  EXPECT_EQ(std::vector<gint64>(ids, ids + 5), (std::vector<gint64>{0, 1, 2, 3, -1}));
  g_free(ids);

  // One column deeper and one higher: each alone is listed.
  bsn_column_set_base_height(bsn_cube_col(cube, 2), -80);
  Bsn_cell *c = bsn_cell_new_env();
  bsn_cell_set_equal_fraction(c);
  bsn_cell_resize(c, 49.2);
  bsn_column_add_cell(bsn_cube_col(cube, 1), c);
  bsn_cell_destroy(c);
  EXPECT_DOUBLE_EQ(bsn_cube_min_height(cube, &ids), -100);  // -105 rounds away from zero
  EXPECT_EQ(std::vector<gint64>(ids, ids + 2), (std::vector<gint64>{2, -1}));
  g_free(ids);
  EXPECT_DOUBLE_EQ(bsn_cube_max_height(cube, &ids), 75);  // 61.2 + 25
  EXPECT_EQ(std::vector<gint64>(ids, ids + 2), (std::vector<gint64>{1, -1}));
  g_free(ids);
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, ColumnsBetweenPositionsAreListedByIndex) {
  // Three rows at x = 1000, 1100, 1200; two columns at y = 0, 50.
  Bsn_cube *cube = make_cube(3, 2, {}, 100, 50, 1, 1000, 0);
  auto list = [](gint64 *ids) {
    std::vector<gint64> v;
    for (gint64 *p = ids; p && *p >= 0; ++p) v.push_back(*p);
    g_free(ids);
    return v;
  };
  using V = std::vector<gint64>;
  EXPECT_EQ(list(bsn_cube_x_cols_between(cube, 100, -DBL_MAX, DBL_MAX)), (V{0, 1, 2}));
  EXPECT_EQ(list(bsn_cube_x_cols_between(cube, 50, 1000, 1200)), (V{0, 0, 1, 1, 2}));
  EXPECT_EQ(list(bsn_cube_x_cols_between(cube, 100, 1100, 5000)), (V{1, 2}));
  EXPECT_EQ(list(bsn_cube_x_cols_between(cube, 100, 1150, 1100)), V{});
  EXPECT_EQ(list(bsn_cube_y_cols_between(cube, 50, -DBL_MAX, DBL_MAX)), (V{0, 1}));
  EXPECT_EQ(list(bsn_cube_y_cols_between(cube, 25, 0, 50)), (V{0, 0, 1}));
  gint64 *empty = bsn_cube_y_cols_between(cube, 50, 60, 10);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], -1);
  g_free(empty);
  EXPECT_EQ(bsn_cube_x_cols_between(cube, 0, 0, 1), nullptr);
  EXPECT_EQ(bsn_cube_y_cols_between(cube, -5, 0, 1), nullptr);
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, RowCountsSpanTheColumnsAndTheRange) {
  Bsn_cube *cube = make_cube(1, 3, {{-4.5, {1, 2, 3}}, {2, {1}}, {-1, {}}});
  const gint64 all[] = {0, 1, 2, -1};
  const gint64 first[] = {0, -1};
  // b = -4, 2, -1; t = 0, 4, 0 (len 3, 1, 0).
  EXPECT_EQ(bsn_cube_n_rows_between(cube, all, 1, 0, 0), 8);
  EXPECT_EQ(bsn_cube_n_rows_between(cube, first, 1, -10, 10), 20);
  // Rows of 2 m: b = -2, t = trunc(1.5 - 2 + 1) = 0; the range gives -5 to 5.
  EXPECT_EQ(bsn_cube_n_rows_between(cube, first, 2, -10, 10), 10);
  EXPECT_EQ(bsn_cube_n_rows_between(cube, first, 0, -10, 10), 0);
  // Own resolution over the rounded frame -25 .. 25.
  EXPECT_EQ(bsn_cube_n_rows(cube), 50);
  bsn_column_set_base_height(bsn_cube_col(cube, 1), 30);
  // Top 31 m: the frame reaches 50 m, above t = 32.
  EXPECT_EQ(bsn_cube_n_rows(cube), 50 + 25);
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, LimitsAndStepsChooseTheSample) {
  Bsn_cube *cube =
      make_cube(3, 2, {{-2, {1, 2}}, {-2, {3}}, {-2, {4}}, {-2, {5}}, {-2, {6}}, {-2, {7}}}, 100,
                50, 1, 1000, 0);
  const double lower[3] = {1100, -DBL_MAX, -10};
  const double upper[3] = {DBL_MAX, 0, 10};
  const double res[3] = {0, 0, 0.5};
  Bsn_property *age = bsn_property_new("age");
  Utl_ndgrid *g = bsn_cube_property_subgrid(cube, age, lower, upper, res);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(utl_ndgrid_n(g, 0), 2);
  EXPECT_EQ(utl_ndgrid_n(g, 1), 1);
  // b = -4, t = trunc(2 * 1 - 4 + 1) = -1: max(20, -1) - min(-20, -4) = 40.
  ASSERT_EQ(utl_ndgrid_n(g, 2), 40);
  EXPECT_EQ(utl_ndgrid_x(g, 0)[1], 1200);
  EXPECT_EQ(utl_ndgrid_x(g, 2)[0], -10);
  EXPECT_EQ(utl_ndgrid_x(g, 2)[39], 9.5);
  // Column (1, 0): its one metre of sediment, -2 to -1 m, in two rows of
  // 0.5 m below 22 rows of water.
  const double *v = utl_ndgrid_start(g);
  EXPECT_EQ(v[21], kWater);
  EXPECT_EQ(v[22], 4);
  EXPECT_EQ(v[23], 4);
  EXPECT_EQ(v[24], kRock);
  EXPECT_EQ(v[40 + 22], 6);
  utl_ndgrid_destroy(g, TRUE);

  // A selection that meets no column has no x columns.
  const double beyond[3] = {5000, -DBL_MAX, -DBL_MAX};
  g = bsn_cube_property_subgrid(cube, age, beyond, NULL, NULL);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(utl_ndgrid_n(g, 0), 0);
  utl_ndgrid_destroy(g, TRUE);
  bsn_property_destroy(age);
  bsn_cube_destroy(cube);
}

TEST_F(PropertyFileTest, ALowerLimitCutsTheColumnsBelowIt) {
  // A 60 m column from -30 to 30 m sampled from -10 m up to the frame's top
  // at 50 m: b = -30 and t = 31 give max(50, 31) - min(-10, -30) = 80 rows,
  // -10 to 70 m, and the column loses its lowest 20 m.
  std::vector<double> ages;
  for (int k = 0; k < 60; ++k) ages.push_back(k);
  Bsn_cube *cube = make_cube(1, 1, {{-30, ages}});
  const double lower[3] = {-DBL_MAX, -DBL_MAX, -10};
  Bsn_property *age = bsn_property_new("age");
  Utl_ndgrid *g = bsn_cube_property_subgrid(cube, age, lower, NULL, NULL);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(utl_ndgrid_n(g, 2), 80);
  EXPECT_EQ(utl_ndgrid_x(g, 2)[0], -10);
  const double *v = utl_ndgrid_start(g);
  EXPECT_EQ(v[39], kWater);
  EXPECT_EQ(v[40], 59);
  EXPECT_EQ(v[79], 20);
  utl_ndgrid_destroy(g, TRUE);
  bsn_property_destroy(age);
  bsn_cube_destroy(cube);
}

}  // namespace
