// Sea-floor measurements and measuring-station files: the measurement table
// row by row on a known cube, and station files of every column or of
// listed positions in 2-D and 3-D.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "output_test.h"
#include "sediment_test.h"
#include "varrow_test.h"
#include "varrow_version.h"

using output_test::read_frame;
using sediment_test::in_child;

namespace {

// GoogleTest builds a fresh fixture for each test, so every TEST_F here holds its own ScratchDir
// from before its body until after it. The station files are therefore named without a path.
class TripodTest : public sediment_test::EnvSediment {
 protected:
  output_test::ScratchDir dir_;
};

// Takes over the NULL-terminated array v. The strings are copied before g_strfreev releases them,
// so the caller must not use or free v afterwards. A NULL v gives an empty vector.
std::vector<std::string> strv(char **v) {
  std::vector<std::string> out;
  for (char **p = v; p && *p; ++p) out.push_back(*p);
  g_strfreev(v);
  return out;
}

// ---- The table -------------------------------------------------------------------------------

TEST(Measurement, IsFoundByItsNameInAnyCase) {
  Bsn_measurement *m = bsn_measurement_new("depth");
  ASSERT_NE(m, nullptr);
  // The measurement keeps the spelling it was asked for, not the table's "SeaFloorDEPTH". The
  // function pointer is what ties it to the table row.
  EXPECT_EQ(m->name, "depth");
  EXPECT_EQ(m->f, bsn_measure_cube_water_depth);
  // The name comes back as a string of the caller's own, to be released with g_free.
  char *name = bsn_measurement_name(m);
  EXPECT_STREQ(name, "depth");
  g_free(name);

  Bsn_measurement *d = bsn_measurement_dup(m);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->name, "depth");
  EXPECT_EQ(d->f, m->f);
  Bsn_measurement *x = bsn_measurement_new("XSLOPE");
  // Copying into an existing measurement replaces both its name and its function, and returns the
  // destination. x stops being an XSLOPE here.
  EXPECT_EQ(bsn_measurement_copy(x, m), x);
  EXPECT_EQ(x->name, "depth");
  EXPECT_EQ(x->f, bsn_measure_cube_water_depth);

  // A copy made from nothing needs a name of the table.
  x->name = "my depth";
  EXPECT_EQ(bsn_measurement_dup(x), nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_measurement_copy(m, NULL), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (src)"),
            std::string::npos);

  // The lookup takes the name without the "SeaFloor" prefix and matches it whole, so neither the
  // full table name nor "depths" finds a row. bsn_measurement_unit is more lenient, as the next
  // test shows.
  EXPECT_EQ(bsn_measurement_new("SeaFloorDEPTH"), nullptr);
  EXPECT_EQ(bsn_measurement_new("depths"), nullptr);
  EXPECT_EQ(bsn_measurement_new(NULL), nullptr);
  EXPECT_EQ(bsn_measurement_name(NULL), nullptr);
  bsn_measurement_destroy(m);
  bsn_measurement_destroy(d);
  EXPECT_EQ(bsn_measurement_destroy(x), nullptr);
}

TEST(Measurement, NamesAndUnitsFollowTheTable) {
  const std::vector<std::string> names = strv(bsn_measurement_all_names());
  const std::vector<std::string> units = strv(bsn_measurement_all_units());
  const std::vector<std::string> expected_names = {
      "SeaFloorSLOPE",    "SeaFloorDEPTH",        "SeaFloorELEVATION", "SeaFloorTHICKNESS",
      "SeaFloorGRAIN",    "SeaFloorAGE",          "SeaFloorSAND",      "SeaFloorSILT",
      "SeaFloorCLAY",     "SeaFloorMUD",          "SeaFloorFACIES",    "SeaFloorDENSITY",
      "SeaFloorPOROSITY", "SeaFloorPERMEABILITY", "SeaFloorBASEMENT",  "SeaFloorRIVER_MOUTH",
      "SeaFloorYSLOPE",   "SeaFloorXSLOPE"};
  const std::vector<std::string> expected_units = {
      "meter/meter", "meter",   "meter", "meter", "micrometer",  "year",
      "1",           "1",       "1",     "1",     "1",           "kilogram/meter^3",
      "1",           "meter^2", "meter", "meter", "meter/meter", "meter/meter"};
  EXPECT_EQ(names, expected_names);
  EXPECT_EQ(units, expected_units);
  // Names and units are parallel lists: entry k of one belongs to entry k of the other. Asking for
  // the unit by name must agree with that pairing.
  for (size_t k = 0; k < names.size(); ++k) {
    char *unit = bsn_measurement_unit(names[k].c_str());
    EXPECT_EQ(unit, expected_units[k]) << names[k];
    g_free(unit);
  }
  // Unit lookup accepts the name with or without the prefix, and in any case.
  for (const char *name : {"SeaFloorDEPTH", "depth", "seafloordepth"}) {
    char *unit = bsn_measurement_unit(name);
    EXPECT_STREQ(unit, "meter") << name;
    g_free(unit);
  }
  // The prefix alone is no name, and a prefixed name still has to be in the table.
  EXPECT_EQ(bsn_measurement_unit("SeaFloor"), nullptr);
  EXPECT_EQ(bsn_measurement_unit("SeaFloorWIND"), nullptr);
  EXPECT_EQ(bsn_measurement_unit(NULL), nullptr);
}

// A 3 by 4 cube whose water deepens along x only: bases -10 - 5i under a sea
// at 0, one 1 m cell on every column but (2, 3) of 50% fine sand, 30% silt
// and 20% clay, age 123 and facies 0x42; a trunk has its mouth at (1, 2).
Bsn_cube *measured_cube() {
  // Columns are 100 apart along x and 50 along y. Ids run along y first, so id = 4 i + j, and id /
  // 4 below is the x index i.
  Bsn_cube *cube = output_test::make_cube(3, 4, {}, 100, 50);
  const double f[] = {.5, 0, .3, 0, .2};
  for (gint64 id = 0; id < 12; ++id) {
    Bsn_column *col = bsn_cube_col(cube, id);
    bsn_column_set_base_height(col, -10. - 5. * static_cast<double>(id / 4));
    // Id 11 is column (2, 3). Without a cell its surface is its base at -20, which lets the tests
    // tell measurements of the column from those of its top cell.
    if (id == 11) continue;
    Bsn_cell *c = bsn_cell_new_sized(5, f, 1);
    bsn_cell_set_age(c, 123);
    bsn_cell_set_facies(c, 0x42);
    bsn_column_add_cell(col, c);
    bsn_cell_destroy(c);
  }
  bsn_cube_set_sea_level(cube, 0);
  Bsn_river *r = bsn_river_new("Delta");
  bsn_river_set_mouth(r, 1, 2);
  bsn_cube_add_trunk(cube, r);
  bsn_river_destroy(r);
  return cube;
}

TEST_F(TripodTest, EveryMeasurementOfAKnownCube) {
  Bsn_cube *cube = measured_cube();
  const Bsn_cell *top = bsn_column_top_cell(bsn_cube_col_ij(cube, 1, 1));
  // Column (1, 1) has its base at -15 and a 1 m cell on it, so its surface lies at -14, under 14 m
  // of water. Mud is silt plus clay, 0.3 + 0.2, and facies 0x42 is 66 in decimal. Depth does not
  // change along y, so YSLOPE is 0 and SLOPE equals XSLOPE.
  struct Case {
    const char *name;
    double at_1_1;  // at column (1, 1)
    // True where the value is read from the top cell. It doubles as the expected NaN result over
    // the empty column, so the rows marked false must still give a number there.
    bool of_top_cell;
  } cases[] = {
      {"SLOPE", 0.05, false},  // (19 - 14) / 100
      {"DEPTH", 14, false},
      {"ELEVATION", -14, false},
      {"THICKNESS", 1, false},
      {"GRAIN", bsn_cell_grain_size_in_phi(top), true},
      {"AGE", 123, true},
      {"SAND", 0.5, true},
      {"SILT", 0.3, true},
      {"CLAY", 0.2, true},
      {"MUD", 0.5, true},
      {"FACIES", 66, true},
      {"DENSITY", bsn_cell_density(top), true},
      {"POROSITY", bsn_cell_porosity(top), true},
      {"PERMEABILITY", bsn_cell_permeability(top), true},
      {"BASEMENT", -15, false},
      {"RIVER_MOUTH", -1, false},
      {"YSLOPE", 0, false},
      {"XSLOPE", 0.05, false},
  };
  // The expected grain size and density come from the library's own cell functions. These lower
  // bounds keep a zero or NaN from both sides from passing as agreement.
  ASSERT_GT(bsn_cell_grain_size_in_phi(top), 2);
  ASSERT_GT(bsn_cell_density(top), 1000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bsn_measurement *m = bsn_measurement_new(c.name);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(bsn_measurement_make(m, cube, 1, 1), c.at_1_1, 1e-9);
    // Outside the cube every measurement is NaN, but the river mouth -1.
    for (auto [i, j] :
         {std::pair<gint64, gint64>{-1, 0}, {3, 0}, {0, 4}, {0, -1}, {1, 1LL << 40}}) {
      // The last pair has j = 2^40, whose low 32 bits are 0. Cut to 32 bits it would name the
      // valid column (1, 0), so the range check has to see the full 64-bit index.
      const double v = bsn_measurement_make(m, cube, i, j);
      if (m->f == bsn_measure_cube_river_mouth)
        EXPECT_EQ(v, -1);
      else
        EXPECT_TRUE(std::isnan(v)) << i << ", " << j;
    }
    // Over the empty column (2, 3) the top-cell measurements are NaN.
    EXPECT_EQ(std::isnan(bsn_measurement_make(m, cube, 2, 3)), c.of_top_cell);
    bsn_measurement_destroy(m);
  }

  // The river mouth is a yes or no answer, 1 or -1, which is why it has no NaN. Column (2, 1) is
  // asked as well to catch swapped indices, and removing the trunks must turn the answer at (1, 2)
  // back to -1.
  Bsn_measurement *mouth = bsn_measurement_new("river_mouth");
  EXPECT_EQ(bsn_measurement_make(mouth, cube, 1, 2), 1);
  EXPECT_EQ(bsn_measurement_make(mouth, cube, 2, 1), -1);
  bsn_cube_remove_all_trunks(cube);
  EXPECT_EQ(bsn_measurement_make(mouth, cube, 1, 2), -1);
  bsn_measurement_destroy(mouth);
  EXPECT_TRUE(std::isnan(bsn_measurement_make(NULL, cube, 0, 0)));
  bsn_cube_destroy(cube);
}

// ---- Station files -----------------------------------------------------------------------------

std::vector<std::string> station_header(const char *property, gint64 n, gint64 n_x, gint64 n_y,
                                        const char *origin = "GRID") {
  // The date is expected as the literal text <date>, the form in which read_frame returns that
  // line. The column counts are passed apart from n because the header states them as they were
  // set on the tripod, even when only a few stations are listed.
  return {"--- header ---",
          "VARROW tripod file version: varrow " VARROW_VERSION,
          "Creation date: <date>",
          std::string("Property: ") + property,
          "Number of tripods: " + std::to_string(n),
          "Number of x-columns: " + std::to_string(n_x),
          "Number of y-columns: " + std::to_string(n_y),
          "Data type: DOUBLE",
          "No data value: nan",
          "Byte order: 1234",
          std::string("Origin : ") + origin,
          "--- data ---"};
}

// Checks a station file of records of n stations: the header, the record
// length and each record's age, positions and values.
void expect_station_file(const std::string &file, const std::vector<std::string> &header,
                         const std::vector<double> &ages, const std::vector<Utl_pt_2> &pos,
                         const std::vector<double> &values) {
  const size_t n = pos.size();
  const auto frame = read_frame(file, 0);
  EXPECT_EQ(frame.lines, header);
  // After the header comes one 4-byte count, then for each record 1 age, n pairs of x and y, and n
  // values, all 8-byte doubles. For 12 stations a record is 37 doubles or 296 bytes, so two
  // records make 4 + 592 bytes. A wrong size stops the check here, before the reads below could
  // run past the end.
  ASSERT_EQ(file.size(), frame.data + 4 + ages.size() * (3 * n + 1) * 8);
  // The count is in doubles, not bytes, and is stored once for the whole file rather than before
  // each record.
  EXPECT_EQ(output_test::int32_at(file, frame.data), (gint32)(3 * n + 1));
  size_t at = frame.data + 4;
  for (double age : ages) {
    EXPECT_EQ(output_test::dbl_at(file, at), age);
    at += 8;
    // Positions are stored as x, y pairs, 16 bytes per station, and all of them come before the
    // first value.
    for (size_t k = 0; k < n; ++k, at += 16) {
      const double x = output_test::dbl_at(file, at), y = output_test::dbl_at(file, at + 8);
      // NaN does not equal itself, so a station listed at a NaN position needs the second test.
      EXPECT_TRUE(x == pos[k].x || (std::isnan(x) && std::isnan(pos[k].x))) << "station " << k;
      EXPECT_EQ(y, pos[k].y) << "station " << k;
    }
    for (size_t k = 0; k < n; ++k, at += 8) {
      const double v = output_test::dbl_at(file, at);
      if (std::isnan(values[k]))
        EXPECT_TRUE(std::isnan(v)) << "station " << k;
      else
        EXPECT_NEAR(v, values[k], 1e-9) << "station " << k;
    }
  }
}

TEST_F(TripodTest, ACubeWrittenTwiceGivesTwoRecordsOfEveryColumn) {
  Bsn_cube *cube = measured_cube();
  Bsn_measurement *m = bsn_measurement_new("Depth");
  Bsn_tripod *t = bsn_tripod_new("depth.tripod", m, NULL);
  ASSERT_NE(t, nullptr);
  bsn_tripod_set_len(t, 12);
  bsn_tripod_set_n_x(t, 3);
  bsn_tripod_set_n_y(t, 4);
  bsn_cube_set_age(cube, 1500);
  // The age is set before each write because a record carries the cube's age at that moment.
  const gint64 first = bsn_tripod_write(t, cube);
  bsn_cube_set_age(cube, 2500);
  const gint64 second = bsn_tripod_write(t, cube);
  bsn_tripod_destroy(t);

  const std::string file = varrow_test::read_file("depth.tripod");
  const size_t header_len = read_frame(file, 0).data;
  // The return value counts items written, not bytes: the header's characters, the record length,
  // the age, 12 positions and 12 values. A position counts as one item although it holds two
  // doubles. The second write adds neither header nor length, which leaves 25.
  EXPECT_EQ(first, (gint64)header_len + 1 + 1 + 12 + 12);
  EXPECT_EQ(second, 1 + 12 + 12);
  std::vector<Utl_pt_2> pos;
  std::vector<double> depth;
  for (int id = 0; id < 12; ++id) {
    pos.push_back({100. * (id / 4), 50. * (id % 4)});
    // Bases lie 10, 15 and 20 m down and the 1 m cell takes one metre off, giving 9, 14 and 19.
    // Column 11 has no cell and keeps the full 20.
    depth.push_back(id == 11 ? 20 : 9. + 5. * (id / 4));
  }
  expect_station_file(file, station_header("Depth", 12, 3, 4), {1500, 2500}, pos, depth);
  bsn_measurement_destroy(m);
  bsn_cube_destroy(cube);
}

TEST_F(TripodTest, ListedStationsAreTheColumnsThatHoldThem) {
  Bsn_cube *cube = measured_cube();
  Bsn_measurement *m = bsn_measurement_new("BASEMENT");
  Bsn_tripod *t = bsn_tripod_new("base.tripod", m, NULL);
  // A count set for another list: the header states what the records hold.
  bsn_tripod_set_len(t, 99);
  // Dividing by the spacing gives the column: x = 249.9 and y = 199 give 2.499 and 3.98, hence
  // column (2, 3) with its basement at -20. Likewise (100, 175) falls in (1, 3) at -15, while y =
  // 200 gives 4, one past the last.
  t->header->positions = {{-50, 0}, {-100, 0}, {249.9, 199}, {100, 175}, {100, 200}, {NAN, 0}};
  ::testing::internal::CaptureStderr();
  bsn_tripod_write(t, cube);
  const std::string err = ::testing::internal::GetCapturedStderr();
  bsn_tripod_destroy(t);
  // Half a cell before the first column is column 0 (truncation toward
  // zero); a whole cell before it, past the last y and NaN are outside.
  size_t found = 0;
  for (size_t at = err.find("OUT OF DOMAIN"); at != std::string::npos;
       at = err.find("OUT OF DOMAIN", at + 1))
    found++;
  // One message for each station outside: the second, fifth and sixth. Their records hold NaN, but
  // keep the position as it was listed.
  EXPECT_EQ(found, 3u) << err;
  // The column counts were not set on this tripod, so the header gives 0 for both. The cube's age
  // was not set either, so the record's age is 0.
  expect_station_file(varrow_test::read_file("base.tripod"), station_header("BASEMENT", 6, 0, 0),
                      {0}, {{-50, 0}, {-100, 0}, {249.9, 199}, {100, 175}, {100, 200}, {NAN, 0}},
                      {-10, NAN, -20, -15, NAN, NAN});
  bsn_measurement_destroy(m);
  bsn_cube_destroy(cube);
}

// The station files of the cube of an initialization file, in the mode
// given, of every column and of two listed stations: written in a child
// process (the mode is set once per process), checked here.  Column id k
// lies at position(k) with the elevation given.
void station_files_of(Varrow_mode mode, const char *init, gint64 n_x, gint64 n_y,
                      Utl_pt_2 (*position)(gint64 id), double (*elevation)(Utl_pt_2 p)) {
  // Made before the child starts, so that the child writes its files where this process reads them
  // afterwards.
  output_test::ScratchDir dir;
  const Utl_pt_2 last = position(n_x * n_y - 1);
  // One unit off in both directions is still inside the first column. The file must show this
  // shifted position together with column 0's elevation.
  const Utl_pt_2 near_first = {position(0).x + 1, position(0).y + 1};
  in_child([=] {
    // The mode has to be in place before the cube is read from its file.
    bsn_mode_set(mode);
    GError *error = NULL;
    Bsn_cube *cube = bsn_cube_new_from_file(init, varrow_test::data_path("cube").c_str(), &error);
    ASSERT_NE(cube, nullptr);
    Bsn_measurement *m = bsn_measurement_new("ELEVATION");
    Bsn_tripod *all = bsn_tripod_new("all.tripod", m, NULL);
    bsn_tripod_set_len(all, bsn_cube_size(cube));
    bsn_tripod_set_n_x(all, bsn_cube_n_x(cube));
    bsn_tripod_set_n_y(all, bsn_cube_n_y(cube));
    bsn_tripod_write(all, cube);
    bsn_tripod_destroy(all);
    // The last column, listed by its position, and a station a little past
    // the first column's.
    Bsn_tripod *two = bsn_tripod_new("two.tripod", m, NULL);
    bsn_tripod_set_n_x(two, bsn_cube_n_x(cube));
    bsn_tripod_set_n_y(two, bsn_cube_n_y(cube));
    // No length is set here: the header's count of 2 comes from this list. The last column is
    // listed first, so the record must follow the order of the list and not that of the ids.
    two->header->positions = {last, near_first};
    bsn_tripod_write(two, cube);
    bsn_tripod_destroy(two);
    bsn_measurement_destroy(m);
    bsn_cube_destroy(cube);
  });

  std::vector<Utl_pt_2> pos;
  std::vector<double> values;
  for (gint64 id = 0; id < n_x * n_y; ++id) {
    pos.push_back(position(id));
    // The expected elevation is worked out from the position alone, so a value stored under the
    // wrong column shows up as a mismatch.
    values.push_back(elevation(pos.back()));
  }
  expect_station_file(varrow_test::read_file("all.tripod"),
                      station_header("ELEVATION", n_x * n_y, n_x, n_y), {0}, pos, values);
  expect_station_file(varrow_test::read_file("two.tripod"),
                      station_header("ELEVATION", 2, n_x, n_y), {0}, {last, near_first},
                      {values.back(), values[0]});
}

TEST(TripodFile, InThreeDimensionsEveryColumnIsMeasuredByItsId) {
  // Rows of the bathymetry at x = 0, 100, 200; columns at y = 0, 50, 100,
  // 150; elevation -10 (j + 1) - i.
  station_files_of(
      VARROW_MODE_3D, "basin_3d.init", 3, 4,
      [](gint64 id) {
        // Id 5, for example, is row 1 and column 1, at (100, 50), with elevation -10 * 2 - 1 =
        // -21.
        return Utl_pt_2{100. * (double)(id / 4), 50. * (double)(id % 4)};
      },
      [](Utl_pt_2 p) { return -10. * (p.y / 50 + 1) - p.x / 100; });
}

TEST(TripodFile, InTwoDimensionsTheStationsRunAlongTheProfile) {
  // The profile falls 1 m per 10 m from 5 m at y = 0, sampled every 10 m.
  station_files_of(
      VARROW_MODE_2D, "basin_2d.init", 1, 12,
      [](gint64 id) {
        // With a single x-column the id is the y index itself. The last one, id 11, lies at y =
        // 110 with elevation 5 - 11 = -6.
        return Utl_pt_2{0., 10. * (double)id};
      },
      [](Utl_pt_2 p) { return 5. - p.y / 10; });
}

TEST_F(TripodTest, HeaderAttributesAndMisuse) {
  Bsn_measurement *m = bsn_measurement_new("age");
  Bsn_tripod_header *h = bsn_tripod_header_new(m);
  EXPECT_EQ(h->byte_order, 1234);
  EXPECT_TRUE(std::isnan(h->no_data));
  EXPECT_EQ(h->origin, 0);
  // The header holds a measurement of its own, so the one passed in stays with the caller, who
  // destroys it separately.
  EXPECT_NE(h->measurement, m);
  EXPECT_EQ(h->measurement->name, "age");
  // Origin 0, the initial value, prints as GRID, and 1 prints as RIVER MOUTH.
  h->origin = 1;
  h->n_tripods = 2;
  const std::string text = varrow_test::printed([h](FILE *fp) { bsn_tripod_header_fprint(fp, h); });
  EXPECT_NE(text.find("\nOrigin : RIVER MOUTH\n--- data ---\n"), std::string::npos) << text;
  EXPECT_EQ(bsn_tripod_header_destroy(h), nullptr);

  Bsn_tripod *t = bsn_tripod_new("a.tripod", m, NULL);
  // Without attributes the tripod gets its measuring function from the measurement.
  EXPECT_EQ(t->attr->f, bsn_measure_cube_age);
  EXPECT_EQ(t->x->f, bsn_measure_cube_age);
  bsn_tripod_destroy(t);
  Bsn_tripod_attr *a = bsn_tripod_attr_new();
  EXPECT_EQ(a->f, nullptr);
  EXPECT_EQ(a->spare_int, 4);
  a->f = bsn_measure_cube_facies;
  t = bsn_tripod_new("b.tripod", m, a);
  // Given attributes win over the measurement: m measures age, but facies is what gets used. The
  // tripod keeps its own copy, so a remains the caller's to destroy.
  EXPECT_EQ(t->attr->f, bsn_measure_cube_facies);
  EXPECT_NE(t->attr, a);
  bsn_tripod_destroy(t);
  // A NULL destination makes the copy allocate a new object, which the caller must destroy.
  Bsn_tripod_attr *b = bsn_tripod_attr_copy(NULL, a);
  EXPECT_EQ(b->f, bsn_measure_cube_facies);
  bsn_tripod_attr_destroy(b);
  bsn_tripod_attr_destroy(a);

  ::testing::internal::CaptureStderr();
  // Missing arguments are reported on stderr and answered with 0 or NULL instead of ending the
  // program.
  EXPECT_EQ(bsn_tripod_write(NULL, NULL), 0);
  EXPECT_EQ(bsn_tripod_measure(NULL, NULL, NULL, NULL, 0), nullptr);
  EXPECT_EQ(bsn_tripod_header_fprint(NULL, NULL), 0);
  EXPECT_EQ(bsn_tripod_attr_dup(NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Each condition has to appear at least once in the collected output. The loop does not tie a
  // message to the call that caused it.
  for (const char *cond : {"(t)", "(cube)", "(fp)", "(h)", "(src)"})
    EXPECT_NE(err.find(std::string("requirement failed : ") + cond), std::string::npos) << cond;
  // Setting the length of no tripod and destroying none are both accepted. They run after the
  // capture has ended, so nothing is checked about messages.
  bsn_tripod_set_len(NULL, 3);
  EXPECT_EQ(bsn_tripod_destroy(NULL), nullptr);
  bsn_measurement_destroy(m);
}

TEST(TripodOpen, AFileThatCannotBeOpenedEndsTheProgram) {
  // The block runs in a child process, so neither the exit nor the log handler affects the other
  // tests. The exit status must be 1, and the text is searched for in the child's stderr.
  EXPECT_EXIT(
      {
        g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
        Bsn_measurement *m = bsn_measurement_new("depth");
        bsn_tripod_new("/nonexistent-dir/x.tripod", m, NULL);
      },
      ::testing::ExitedWithCode(1), "Could not open tripod file");
}

}  // namespace
