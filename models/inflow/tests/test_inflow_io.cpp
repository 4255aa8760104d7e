// The inflow model's files: the parameter group "INFLOW" with its units and
// checks, the bathymetry table and its resampling, the flood file, the
// records built from them and the profile table written back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "inflow_io.h"
#include "utl_key_file.h"
#include "utl_str.h"
#include "varrow_test.h"

using ::testing::HasSubstr;
using varrow_test::TempDir;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The 23 entries of a valid group, in file order.
Entries valid_entries() {
  // The values pass the reader's checks together, so a test that spoils one entry sees the failure
  // of that entry. The lists hold two values, one per grain, and a test that adds a list here must
  // do the same. Length of basin has to stay first, because NamesEveryMissingEntry drops it by
  // position.
  return {{"Length of basin", "50"},
          {"Bin spacing", "100"},
          {"Density of sea water", "1028"},
          {"Density of river water", "1000"},
          {"Removal rate constant", "16.8, 3.2"},
          {"Equivalent grain diameter", "120, 15"},
          {"Component grain diameter", "100, 10"},
          {"Fraction of each grain in river", "0.4, 0.6"},
          {"Fraction of flow occupied by each grain", "0.5, 0.25"},
          {"Bulk density", "1800, 1700"},
          {"Grain density", "2650, 2600"},
          {"Distance from river to start deposition", "0.2"},
          {"Average grain size of bottom sediments", "50"},
          {"Average bulk density of bottom sediments", "1850"},
          {"Fraction of each grain size in bottom sediments", "0.2, 0.8"},
          {"sua", "1000"},
          {"sub", "5"},
          {"Entrainment constant, Ea", "0.00153"},
          {"Entrainment constant, Eb", "0.0204"},
          {"Coefficient of drag", "0.004"},
          {"Angle of internal friction", "30"},
          {"Kinematic viscosity of clear water", "1.3"},
          {"Flood data file", "floods.kvf"}};
}

// The entries with label set to value ("" leaves the label out).
Entries with(const std::string &label, const std::string &value) {
  // A changed entry keeps its place in the file order, so the text differs from the valid group in
  // that one line. A label that matches no entry changes nothing and raises no complaint, so it
  // must be spelled exactly as in valid_entries.
  Entries e = valid_entries(), out;
  for (auto &kv : e)
    if (kv.first != label)
      out.push_back(kv);
    else if (!value.empty())
      out.push_back({label, value});
  return out;
}

// The header line names the group and the entries follow as "label: value", one a line, in the
// order given.
std::string group_text(const Entries &entries) {
  std::string s = "[ INFLOW ]\n";
  for (const auto &kv : entries) s += kv.first + ": " + kv.second + "\n";
  return s;
}

// Gives a test a temporary directory through TempDir and one GError slot, error_, which the
// readers fill. The fixture owns that error: clear() has to run before the slot is handed to
// another call that may fail.
class InflowFiles : public TempDir {
 protected:
  // Reads the group of the entries from a file; the error, if any, in error_.
  Inflow_param *scan(const Entries &entries) {
    // The same file name is written again on each call, so a second scan in one test replaces the
    // first group.
    varrow_test::write_file(path("inflow.kvf"), group_text(entries));
    // GLib wants the error slot to be NULL on entry; an error left from an earlier scan would also
    // be taken for the result of this one.
    clear();
    return inflow_scan_parameter_file(path("inflow.kvf").c_str(), &error_);
  }
  void clear() {
    // Setting the slot back to NULL after freeing makes a repeated call harmless, as when a test
    // clears and TearDown clears again.
    if (error_) g_error_free(error_);
    error_ = NULL;
  }
  void TearDown() override {
    clear();
    TempDir::TearDown();
  }
  // Returns a copy of the text, which stays valid after clear() frees the error.
  std::string message() const { return error_ ? error_->message : "<no error>"; }

  GError *error_ = NULL;
};

// The group is written in everyday units and the record holds SI ones: km become metres (50 to
// 50000), rates per day become rates per second (divided by 86400), micrometres become metres (120
// to 120e-6) and the friction angle becomes its tangent.
TEST_F(InflowFiles, ConvertsTheParametersToSIUnits) {
  Inflow_param *p = scan(valid_entries());
  ASSERT_NE(p, nullptr) << message();
  EXPECT_EQ(p->n_grains, 2);
  EXPECT_DOUBLE_EQ(p->basin_length, 50000.);
  EXPECT_DOUBLE_EQ(p->dx, 100.);
  EXPECT_DOUBLE_EQ(p->rho_sea_water, 1028.);
  EXPECT_DOUBLE_EQ(p->rho_river_water, 1000.);
  EXPECT_NEAR(p->lambda[0], 16.8 / 86400, 1e-18);
  EXPECT_NEAR(p->lambda[1], 3.2 / 86400, 1e-18);
  EXPECT_DOUBLE_EQ(p->eq_diameter[0], 120e-6);
  EXPECT_DOUBLE_EQ(p->comp_diameter[1], 10e-6);
  EXPECT_EQ(p->river_fraction, (std::vector<double>{0.4, 0.6}));
  EXPECT_EQ(p->flow_fraction, (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(p->bulk_density, (std::vector<double>{1800, 1700}));
  EXPECT_EQ(p->grain_density, (std::vector<double>{2650, 2600}));
  EXPECT_DOUBLE_EQ(p->dep_start, 200.);
  // Unlike the two diameter lists, this size keeps the number of the file: 50 stays 50, with no
  // factor of 1e-6.
  EXPECT_DOUBLE_EQ(p->bottom_grain_size, 50.);
  EXPECT_DOUBLE_EQ(p->bottom_bulk_density, 1850.);
  EXPECT_EQ(p->bottom_fraction, (std::vector<double>{0.2, 0.8}));
  EXPECT_DOUBLE_EQ(p->sua, 1000.);
  EXPECT_DOUBLE_EQ(p->sub, 5.);
  EXPECT_DOUBLE_EQ(p->e_a, 0.00153);
  EXPECT_DOUBLE_EQ(p->e_b, 0.0204);
  EXPECT_DOUBLE_EQ(p->c_drag, 0.004);
  EXPECT_NEAR(p->tan_phi, 1 / std::sqrt(3.), 1e-15);  // tan 30 degrees
  EXPECT_DOUBLE_EQ(p->mu_water, 1.3e-6);
  EXPECT_EQ(p->flood_file, "floods.kvf");

  // The removal rate is divided by the fraction of the flow the grain occupies: a fraction of 0.5
  // doubles the first rate and 0.25 makes the second four times as large. The other lists are
  // carried over unchanged.
  Inflow_sediment_data *s = inflow_set_sediment_data(p);
  EXPECT_EQ(s->n_grains, 2);
  EXPECT_EQ(s->eq_diameter, p->eq_diameter);
  EXPECT_NEAR(s->lambda[0], 16.8 / 86400 / 0.5, 1e-18);
  EXPECT_NEAR(s->lambda[1], 3.2 / 86400 / 0.25, 1e-18);
  EXPECT_EQ(s->bulk_density, p->bulk_density);
  EXPECT_EQ(s->grain_density, p->grain_density);
  inflow_destroy_sediment_data(s);

  Inflow_const c = inflow_set_constant_data(p);
  EXPECT_EQ(c.e_a, p->e_a);
  EXPECT_EQ(c.e_b, p->e_b);
  EXPECT_EQ(c.sua, p->sua);
  EXPECT_EQ(c.sub, p->sub);
  EXPECT_EQ(c.c_drag, p->c_drag);
  EXPECT_EQ(c.tan_phi, p->tan_phi);
  EXPECT_EQ(c.mu_water, p->mu_water);
  EXPECT_EQ(c.rho_river_water, 1000.);
  EXPECT_EQ(c.rho_sea_water, 1028.);
  // The parameter group has no entry for the channel's width or length, so both are expected to be
  // 0 in the constants.
  EXPECT_EQ(c.channel_width, 0.);
  EXPECT_EQ(c.channel_len, 0.);
  EXPECT_EQ(c.dep_start, 200.);
  // The stand-alone bed: the bottom fractions, the amount as asked.
  double f[2] = {-1, -1};
  // The query carries position, spacing, depth asked for and the array for the fractions. The
  // fractions start at -1, a value the bed cannot give, so an entry the callback failed to write
  // would show.
  Inflow_phe_query q{100, 100, 0.25, f};
  ASSERT_EQ(c.get_phe, inflow_get_phe);
  c.get_phe(&q, c.get_phe_data);
  EXPECT_EQ(f[0], 0.2);
  EXPECT_EQ(f[1], 0.8);
  EXPECT_EQ(q.depth, 0.25);
  inflow_destroy_param(p);
}

TEST_F(InflowFiles, NamesEveryMissingEntry) {
  // One entry is left out by label and the other by position; a single error has to name both, so
  // a user can mend the file in one go.
  Entries e = with("sua", "");
  e.erase(e.begin());  // "Length of basin"
  EXPECT_EQ(scan(e), nullptr);
  ASSERT_NE(error_, nullptr);
  EXPECT_EQ(error_->domain, UTL_KEY_FILE_ERROR);
  EXPECT_EQ(error_->code, UTL_KEY_FILE_ERROR_MISSING_ENTRY);
  EXPECT_THAT(message(), HasSubstr("Missing required entry: Length of basin"));
  EXPECT_THAT(message(), HasSubstr("Missing required entry: sua"));
}

TEST_F(InflowFiles, WantsOneValuePerGrainInEveryList) {
  // Three densities stand against two grains. The fault is reported in the key file's error
  // domain, not as a failed model check of INFLOW_ERROR.
  EXPECT_EQ(scan(with("Bulk density", "1800, 1700, 1600")), nullptr);
  ASSERT_NE(error_, nullptr);
  EXPECT_EQ(error_->domain, UTL_KEY_FILE_ERROR);
  EXPECT_EQ(error_->code, UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH);
}

// One changed entry and the checks it fails.
struct Bad_entry {
  // The text in failed leaves out the leading "FAILED: ", which the test adds. Where one value
  // breaks two checks, the string itself holds the line break and the second "FAILED: ".
  const char *label, *value, *failed;
};

// GoogleTest finds this overload by the argument's type and prints the label and value of a
// failing case instead of its raw bytes.
void PrintTo(const Bad_entry &t, std::ostream *os) { *os << t.label << " : " << t.value; }

// The case's number and its label, in letters, digits and underscores.
std::string bad_entry_name(const ::testing::TestParamInfo<Bad_entry> &p) {
  // Several cases share a label, and GoogleTest needs unique names, so the index comes first: the
  // second case becomes "1_Bin_spacing".
  std::string name = std::to_string(p.index) + "_" + p.param.label;
  for (char &ch : name)
    if (!g_ascii_isalnum(ch)) ch = '_';
  return name;
}

// Joins the temporary directory and scan() of InflowFiles with the parameter of the case, so
// GetParam() and error_ are both at hand.
class ParameterChecks : public InflowFiles, public ::testing::WithParamInterface<Bad_entry> {};

TEST_P(ParameterChecks, FailWithTheirOwnText) {
  const Bad_entry &t = GetParam();
  EXPECT_EQ(scan(with(t.label, t.value)), nullptr);
  ASSERT_NE(error_, nullptr);
  EXPECT_EQ(error_->domain, INFLOW_ERROR);
  EXPECT_EQ(error_->code, INFLOW_ERROR_BAD_PARAM);
  // The whole message is compared, not a part of it, so a value that trips a further check makes
  // the case fail too.
  EXPECT_EQ(message(), std::string("FAILED: ") + t.failed);
}

// Many values sit on a limit to show that equality is refused: a spacing of 50000 m equals the 50
// km basin, and leaves one node besides, so it fails two checks. In the lists just one grain is
// spoiled, as in "16.8, -1", which shows that a single bad grain is enough. Component diameter 20
// fails against the second equivalent diameter, 15, while 100 still passes against 120.
INSTANTIATE_TEST_SUITE_P(
    Inflow, ParameterChecks,
    ::testing::Values(
        // 400 m of basin at 100 m make only 4 nodes.
        Bad_entry{"Length of basin", "0.4", "Not enough nodes"},
        Bad_entry{"Bin spacing", "-1", "Spacing positive\nFAILED: Not enough nodes"},
        Bad_entry{"Bin spacing", "50000", "Spacing less than basin_length\nFAILED: Not enough nodes"},
        Bad_entry{"Density of sea water", "990", "Sea water density greater than river water"},
        Bad_entry{"Density of river water", "999",
                  "River water density greater than 1000 kg/m^3."},
        Bad_entry{"Removal rate constant", "16.8, -1", "Removal rates positive"},
        Bad_entry{"Component grain diameter", "100, 20",
                  "Equivalent diameters >= component diameters"},
        Bad_entry{"Fraction of flow occupied by each grain", "0.5, 1.5", "Fraction of flow <= 1."},
        Bad_entry{"Fraction of flow occupied by each grain", "-0.5, 1", "Fraction of flow >= 0."},
        Bad_entry{"Bulk density", "1800, 1000", "Bulk density greater than sea water"},
        Bad_entry{"Grain density", "2650, 1650", "Grain density greater than bulk density"},
        Bad_entry{"Distance from river to start deposition", "-1",
                  "Start of deposition greater than zero"},
        Bad_entry{"Distance from river to start deposition", "50",
                  "Start of deposition less than basin length"},
        Bad_entry{"Average grain size of bottom sediments", "0",
                  "Grain size of bottom sediments greater than zero"},
        Bad_entry{"Average bulk density of bottom sediments", "1028",
                  "Bulk density of bottom sediments >= Density of sea water"},
        Bad_entry{"Fraction of each grain size in bottom sediments", "-0.2, 0.8",
                  "Fraction of bottom sediment >= 0."},
        Bad_entry{"Fraction of each grain size in bottom sediments", "0.2, 1.8",
                  "Fraction of bottom sediment <= 1."},
        Bad_entry{"sua", "0", "sua positive"},
        Bad_entry{"sub", "0", "sub positive"},
        Bad_entry{"Entrainment constant, Ea", "0", "Ea positive"},
        Bad_entry{"Entrainment constant, Eb", "0", "Eb positve"},
        Bad_entry{"Coefficient of drag", "0", "Drag coefficient positive"},
        Bad_entry{"Angle of internal friction", "0", "Internal friction angle positive"},
        Bad_entry{"Angle of internal friction", "90", "Internal friction angle < 90 degrees"},
        Bad_entry{"Kinematic viscosity of clear water", "0", "Viscosity of water > 0"}),
    bad_entry_name);

TEST_F(InflowFiles, RaisesEveryFailedCheckInOrder) {
  Entries e = with("sua", "0");
  // A spacing of 0 fails the sign check alone, whereas -1 in the cases above fails the node count
  // as well. The messages follow the order of the checks, joined by line breaks.
  for (auto &kv : e)
    if (kv.first == "Bin spacing" || kv.first == "Entrainment constant, Eb") kv.second = "0";
  EXPECT_EQ(scan(e), nullptr);
  EXPECT_EQ(message(), "FAILED: Spacing positive\nFAILED: sua positive\nFAILED: Eb positve");
}

TEST_F(InflowFiles, ReadsTheDefaultFilesOfTheDataDirectory) {
  varrow_test::Capture_log log;
  // Whether the default file can be read is left open: the test looks at the logged path and not
  // at the result, so it does not depend on what the data directory holds.
  inflow_destroy_param(inflow_scan_parameter_file(NULL, &error_));
  EXPECT_THAT(log.text(), HasSubstr("message: Reading parameter from default file: " VARROW_DATA_DIR
                                    "/inflow_param.kvf\n"));
  // The bathymetry reader needs the basin length and the spacing to lay out its nodes, so these
  // are set by hand instead of relying on the parameter file above.
  Inflow_param p;
  p.basin_length = 1000;
  p.dx = 100;
  // The scan before may have failed and set the error, so the slot is emptied before it is used
  // again.
  clear();
  inflow_destroy_bathy_data(inflow_scan_bathy_file(NULL, &p, &error_));
  EXPECT_THAT(log.text(), HasSubstr("message: Reading bathymetry from default file: " VARROW_DATA_DIR
                                    "/inflow_bathy.csv\n"));
  clear();
  inflow_destroy_flood_array(inflow_scan_flood_file(NULL, &p, &error_));
  EXPECT_THAT(log.text(), HasSubstr("message: Reading flood data from default file: " VARROW_DATA_DIR
                                    "/inflow_flood.kvf\n"));
}

// The bundled default files make a valid run's input together.
TEST_F(InflowFiles, BundlesConsistentDefaultFiles) {
  // These are the files of the source tree, not those under VARROW_DATA_DIR that the readers open
  // by default.
  const std::string data = std::string(VARROW_SOURCE_DIR) + "/data/";
  Inflow_param *p = inflow_scan_parameter_file((data + "inflow_param.kvf").c_str(), &error_);
  ASSERT_NE(p, nullptr) << message();
  Inflow_bathy_data *b = inflow_scan_bathy_file((data + "inflow_bathy.csv").c_str(), p, &error_);
  ASSERT_NE(b, nullptr) << message();
  EXPECT_EQ(b->len, 500);
  // The parameter group gives the flood file as a bare name, so the directory is put in front of
  // it here.
  Inflow_flood_data **f = inflow_scan_flood_file((data + p->flood_file).c_str(), p, &error_);
  ASSERT_NE(f, nullptr) << message();
  EXPECT_GT(f[0]->rho_flow, 1.01 * p->rho_sea_water);  // it plunges
  inflow_destroy_flood_array(f);
  inflow_destroy_bathy_data(b);
  inflow_destroy_param(p);
}

// ---- Bathymetry ---------------------------------------------------------------------

TEST_F(InflowFiles, ResamplesTheBathymetryOntoTheNodes) {
  // The table mixes commas and a semicolon and opens with a "#" line, so the reader must accept
  // both separators and skip the comment.
  varrow_test::write_file(path("bathy.csv"),
                          "# x, height, width\n1000, -10, 100\n1200, -30; 300\n1500, -60, 300\n");
  Inflow_param p;
  p.basin_length = 450;  // nodes from 1000 m every 150 m
  p.dx = 150;
  Inflow_bathy_data *b = inflow_scan_bathy_file(path("bathy.csv").c_str(), &p, &error_);
  ASSERT_NE(b, nullptr) << message();
  ASSERT_EQ(b->len, 3);  // 450 / 150 = 3: the end point is never a node
  // Positions count from the table's first point: 1000 m in the file is node 0.
  EXPECT_EQ(b->x, (std::vector<double>{0, 150, 300}));
  // 1150 m is three quarters of the way from 1000 to 1200, so the height is -10 - 0.75 * 20 = -25
  // and the width 100 + 0.75 * 200 = 250.
  EXPECT_NEAR(b->depth[1], -25, 1e-12);  // 1150 m, between -10 and -30
  EXPECT_NEAR(b->depth[2], -40, 1e-12);  // 1300 m, a third of the way to -60
  EXPECT_NEAR(b->width[1], 250, 1e-12);
  // A slope is the angle to the next node: from -10 to -25 over 150 m, then from -25 to -40. The
  // last node has no next one and repeats the slope before it.
  EXPECT_NEAR(b->slope[0], std::atan(-15. / 150), 1e-15);
  EXPECT_NEAR(b->slope[1], std::atan(-15. / 150), 1e-15);
  EXPECT_EQ(b->slope[2], b->slope[1]);
  inflow_destroy_bathy_data(b);
}

TEST_F(InflowFiles, RefusesABathymetryThatMakesNoProfile) {
  // 400 / 100 gives four nodes, the last at 300 m. A table must reach that node but need not reach
  // the full 400 m.
  Inflow_param p;
  p.basin_length = 400;
  p.dx = 100;
  struct Case {
    const char *text, *message;
    GQuark domain;
  };
  // The table's own faults are the channel reader's, in the words the
  // ondrel model gives for them too.
  const Case cases[] = {
      {"", ": no bathymetry point in the file (one a line: position, elevation, width)",
       UTL_STR_ERROR},
      {"0, -10, 100, 1\n500, -20, 100, 1\n", ":1: 4 values where a bathymetry point has 3",
       UTL_STR_ERROR},
      {"0, -10\n500, -20\n", ":1: 2 values where a bathymetry point has 3", UTL_STR_ERROR},
      {"0, -10, 100\n500, -20, 100\n400, -30, 100\n",
       ":3: position 400 does not follow 500: positions must increase", UTL_STR_ERROR},
      {"0, -10, 100\n250, -20, 100\n",
       ": the table ends at 250 m, before the last node at 300 m", INFLOW_ERROR},
  };
  for (const Case &c : cases) {
    varrow_test::write_file(path("bathy.csv"), c.text);
    // Without this the error of the case before would still fill the slot, and its text could be
    // mistaken for this one's.
    clear();
    EXPECT_EQ(inflow_scan_bathy_file(path("bathy.csv").c_str(), &p, &error_), nullptr) << c.text;
    ASSERT_NE(error_, nullptr) << c.text;
    EXPECT_EQ(error_->domain, c.domain) << c.text;
    EXPECT_THAT(message(), HasSubstr(path("bathy.csv") + c.message));
  }
  // A spacing that leaves one node.
  varrow_test::write_file(path("bathy.csv"), "0, -10, 100\n500, -20, 100\n");
  // 400 / 300 is cut down to one node, although the table itself is long enough and well formed.
  p.dx = 300;
  clear();
  EXPECT_EQ(inflow_scan_bathy_file(path("bathy.csv").c_str(), &p, &error_), nullptr);
  EXPECT_THAT(message(), HasSubstr("gives 1 nodes; a profile needs 2"));
  clear();
  EXPECT_EQ(inflow_scan_bathy_file(path("none.csv").c_str(), &p, &error_), nullptr);
  ASSERT_NE(error_, nullptr);
  // A file that cannot be opened keeps GLib's own file error domain, which sets it apart from a
  // file with bad contents.
  EXPECT_EQ(error_->domain, G_FILE_ERROR);
}

TEST(InflowProfile, BuildsNodesInsideTheLength) {
  // The rows are position, height and width, in that order, with one column per point of the
  // table.
  double x[] = {0, 1000}, h[] = {0, -100}, w[] = {100, 200};
  double *rows[] = {x, h, w};
  Inflow_bathy_data *b = inflow_set_bathy_data(rows, 2, 300, 1200);
  ASSERT_NE(b, nullptr);
  // 1200 / 300 gives nodes at 0, 300, 600 and 900 m. At 900 the height is nine tenths of the way
  // to -100, that is -90.
  ASSERT_EQ(b->len, 4);
  EXPECT_EQ(b->x[3], 900.);
  EXPECT_NEAR(b->depth[3], -90, 1e-12);
  inflow_destroy_bathy_data(b);
  // Beyond the table a node has no height; fewer than 2 nodes is no profile.
  b = inflow_set_bathy_data(rows, 2, 300, 1500);
  // 1500 / 300 gives five nodes and the fifth, at 1200 m, lies past the table's end at 1000 m.
  // This builder still returns the profile with NaN there, so its caller must check the range; the
  // file reader turns such a table into an error.
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(std::isnan(b->depth[4]));
  inflow_destroy_bathy_data(b);
  // Here 500 / 300 leaves one node, which is refused with NULL, as is a negative spacing.
  EXPECT_EQ(inflow_set_bathy_data(rows, 2, 300, 500), nullptr);
  EXPECT_EQ(inflow_set_bathy_data(rows, 2, -300, 500), nullptr);
  // Both points now stand at 0, and positions that do not increase cannot be interpolated.
  x[1] = 0;
  EXPECT_EQ(inflow_set_bathy_data(rows, 2, 300, 1200), nullptr);
}

TEST(InflowProfile, TakesARunsDepositsAndErosion) {
  double x[] = {0, 200}, h[] = {-10, -30}, w[] = {100, 100};
  double *rows[] = {x, h, w};
  Inflow_bathy_data *b = inflow_set_bathy_data(rows, 2, 100, 300);
  double d0[] = {1, 0, 0.5}, d1[] = {0, 2, 0}, e0[] = {0, -0.5, 0}, e1[] = {-0.25, 0, 0};
  double *deposit[] = {d0, d1}, *erosion[] = {e0, e1};
  // With a grain count of 0 neither array adds anything, and the heights stay as they were.
  inflow_update_bathy_data(b, deposit, erosion, 0);
  EXPECT_EQ(b->depth, (std::vector<double>{-10, -20, -30}));
  inflow_update_bathy_data(b, deposit, erosion, 2);
  // Erosion comes as negative numbers and is added like the deposits, summed over the grains: -10
  // + 1 - 0.25 = -9.25, -20 + 2 - 0.5 = -18.5 and -30 + 0.5 = -29.5. These sums are exact in
  // binary, which allows the comparison without a tolerance.
  EXPECT_EQ(b->depth, (std::vector<double>{-9.25, -18.5, -29.5}));
  // The slopes must be worked out again from the new heights: -18.5 + 9.25 = -9.25 over the first
  // 100 m, and -29.5 + 18.5 = -11 over the second.
  EXPECT_NEAR(b->slope[0], std::atan(-9.25 / 100), 1e-15);
  EXPECT_NEAR(b->slope[1], std::atan(-11. / 100), 1e-15);
  EXPECT_EQ(b->slope[2], b->slope[1]);
  inflow_destroy_bathy_data(b);
}

// ---- Floods ------------------------------------------------------------------------------

const char *const kFloods =
    "[ 'Flood 1' ]\nDuration (y): 2d\nBedload (kg/s): 5\n"
    "Suspended load concentration (kg/m^3): 10, 30\nVelocity (m/s): 2\nWidth (m): 100\n"
    "Depth (m): 4\n"
    "[ 'Flood 2' ]\nDuration (y): 1d\nBedload (kg/s): 0\n"
    "Suspended load concentration (kg/m^3): 0, 0\nVelocity (m/s): 1\nWidth (m): 50\n"
    "Depth (m): 2\n";

TEST_F(InflowFiles, MakesOneFloodPerRiverRecord) {
  varrow_test::write_file(path("floods.kvf"), kFloods);
  // The flood reader needs the water density for the flow's density and the number of grains to
  // check the concentrations against.
  Inflow_param p;
  p.rho_river_water = 1000;
  p.n_grains = 2;
  Inflow_flood_data **f = inflow_scan_flood_file(path("floods.kvf").c_str(), &p, &error_);
  ASSERT_NE(f, nullptr) << message();
  ASSERT_NE(f[0], nullptr);
  ASSERT_NE(f[1], nullptr);
  // The array ends with a NULL pointer, which is how its length is known.
  EXPECT_EQ(f[2], nullptr);
  EXPECT_NEAR(f[0]->duration, 2 * 86400., 1e-6);
  EXPECT_EQ(f[0]->width, 100.);
  EXPECT_EQ(f[0]->depth, 4.);
  EXPECT_EQ(f[0]->velocity, 2.);
  // The discharge is velocity times width times depth, 2 * 100 * 4 = 800.
  EXPECT_EQ(f[0]->q, 800.);
  // The fractions are shares of the suspended load of 10 + 30 = 40 kg/m^3, and that load is added
  // to the water's 1000 to give 1040. The bedload of 5 kg/s enters neither value.
  EXPECT_EQ(f[0]->fraction, (std::vector<double>{0.25, 0.75}));
  EXPECT_EQ(f[0]->rho_flow, 1040.);
  EXPECT_EQ(f[0]->n_grains, 1);
  // Clear water: no load to share, the density of the water.
  EXPECT_EQ(f[1]->fraction, (std::vector<double>{0, 0}));
  EXPECT_EQ(f[1]->rho_flow, 1000.);
  inflow_destroy_flood_array(f);

  // The file is unchanged, but the parameters now ask for three grains, so the first record,
  // counted from 1 in the message, is refused along with the whole file.
  p.n_grains = 3;
  EXPECT_EQ(inflow_scan_flood_file(path("floods.kvf").c_str(), &p, &error_), nullptr);
  ASSERT_NE(error_, nullptr);
  EXPECT_EQ(error_->domain, INFLOW_ERROR);
  EXPECT_EQ(error_->code, INFLOW_ERROR_BAD_FLOOD);
  EXPECT_EQ(message(), path("floods.kvf") +
                           " (Record 1): 2 suspended concentrations where the parameters give 3 "
                           "grain classes");
  clear();
  EXPECT_EQ(inflow_scan_flood_file(path("none.kvf").c_str(), &p, &error_), nullptr);
  EXPECT_NE(error_, nullptr);
  EXPECT_EQ(inflow_set_flood_data(NULL, 1000), nullptr);
}

// ---- Output ------------------------------------------------------------------------------

TEST_F(InflowFiles, WritesTheProfileWithTheSummedValues) {
  double x[] = {0, 100}, h[] = {-10, -20}, w[] = {100, 150};
  double *rows[] = {x, h, w};
  // 200 / 100 gives two nodes, so the profile's heights are those of the table.
  Inflow_bathy_data *b = inflow_set_bathy_data(rows, 2, 100, 200);
  double v0[] = {0.5, 0}, v1[] = {0.25, 1};
  double *values[] = {v0, v1};
  const std::string header =
      "# Inflow input/output bathymetry file.\n# Columns are :\n"
      "#    Position (m), Water Depth (m), Width (m)\n";
  // The values of both arrays are added to the height at each node: -10 + 0.5 + 0.25 = -9.25 and
  // -20 + 0 + 1 = -19. The profile b itself is not changed, as the second write shows.
  std::string expected = header + "0.000000 -9.250000 100.000000\n100.000000 -19.000000 150.000000\n";
  // The return value is the number of bytes written, header included.
  EXPECT_EQ(inflow_write_output(path("out.txt").c_str(), b, values, 2),
            static_cast<gint>(expected.size()));
  EXPECT_EQ(varrow_test::read_file(path("out.txt")), expected);
  expected = header + "0.000000 -10.000000 100.000000\n100.000000 -20.000000 150.000000\n";
  // A count of 0 leaves the values out and writes the plain heights. The file is replaced and not
  // appended to, so the comparison below sees just this table.
  EXPECT_EQ(inflow_write_output(path("out.txt").c_str(), b, values, 0),
            static_cast<gint>(expected.size()));
  EXPECT_EQ(varrow_test::read_file(path("out.txt")), expected);
  {
    // The capture lives in its own block, so logging is back to normal before the clean-up below.
    varrow_test::Capture_log log;
    // A file that cannot be created gives -1 and a log entry with its path, since this function
    // has no GError to report through.
    EXPECT_EQ(inflow_write_output(path("no/such/dir/out.txt").c_str(), b, values, 0), -1);
    EXPECT_THAT(log.text(), HasSubstr("no/such/dir/out.txt"));
  }
  inflow_destroy_bathy_data(b);
}

}  // namespace
