// The files of the turbidity current: the parameter group and its checks,
// the bathymetry and flood readers, the record builders, the stand-alone
// bed callbacks, the wrapper and the two writers.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "ondrel_io.h"
#include "ondrel_test.h"
#include "utl_error.h"
#include "utl_grid.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_str.h"
#include "varrow_test.h"

namespace {

using varrow_test::read_file;
using varrow_test::write_file;

// Bound for values that went through arithmetic. Values stored as they were read are compared with
// EXPECT_EQ instead, and a few results much larger or much smaller than 1 carry a bound of their
// own.
constexpr double kTol = 1e-12;

using Param = Utl_owned<Ondrel_param, ondrel_destroy_param>;
using Bathy = std::unique_ptr<Ondrel_bathy_data>;
using Deposit = Utl_owned_rows;
// A flood list with its records.
void destroy_floods(Ondrel_flood_data **f) {
  // The list ends in a NULL pointer, so the walk needs no count. The records go before the array,
  // which holds the pointers needed to reach them.
  for (Ondrel_flood_data **p = f; *p; ++p) ondrel_destroy_flood_data(*p);
  g_free(f);
}
using Floods = Utl_owned<Ondrel_flood_data *, destroy_floods>;
using Const = Utl_owned<Ondrel_const, ondrel_destroy_constant_data>;

// The labels and values of a good parameter group of two grain classes, in
// file order.
std::vector<std::pair<std::string, std::string>> good_params() {
  // These values pass every check together: river water 1000 < sea water 1028 < bulk densities
  // 1850 and 1650 < grain densities 2650 and 2450, class by class. The tests below change one
  // entry at a time, so a new value here must keep that order. The entries with two numbers are
  // what makes two grain classes.
  return {
      {"Bin spacing", "100"},
      {"Time step", "3"},
      {"Density of sea water", "1028"},
      {"Density of river water", "1000"},
      {"Removal rate constant", "16.8, 2.4"},
      {"Fraction of flow occupied by each grain", "0.5, 0.25"},
      {"Bulk density", "1850, 1650"},
      {"Grain density", "2650, 2450"},
      {"Distance from river to start deposition", "1.5"},
      {"Fraction of each grain size in bottom sediments", "0.4, 0.6"},
      {"sua", "2"},
      {"sub", "0.002"},
      {"Entrainment constant, Ea", "0.00153"},
      {"Entrainment constant, Eb", "0.0204"},
      {"Coefficient of drag", "0.004"},
      {"Angle of internal friction", "45"},
      {"Kinematic viscosity of clear water", "1.3"},
  };
}

// The group text with one label's value replaced ("" drops the label).
std::string param_text(const std::string &label = "", const std::string &value = "") {
  std::string text = "[ ONDREL ]\n";
  for (const auto &[l, v] : good_params()) {
    // The default empty label matches no entry, so a call without arguments gives the whole good
    // group.
    if (l == label && value.empty()) continue;
    text += l + ": " + (l == label ? value : v) + "\n";
  }
  return text;
}

// Fixture whose helpers write a text under a fixed name in the temporary directory and hand it to
// the reader. A second call in the same test overwrites the first file, while the records already
// read stay owned by their holders.
class OndrelIo : public varrow_test::TempDir {
 protected:
  // Writes the text to a file of the temporary directory and reads it.
  Param scan_params(const std::string &text, GError **error) {
    write_file(path("ondrel.kvf"), text);
    return Param(ondrel_scan_parameter_file(path("ondrel.kvf").c_str(), error));
  }
  // Only the spacing and the number of grain classes are set in the parameters passed on. The
  // spacing decides how many nodes come out of the table, the grain count how many deposit rows
  // the record has.
  Bathy scan_bathy(const std::string &text, double dx, GError **error) {
    write_file(path("bathy.csv"), text);
    Ondrel_param p;
    p.dx = dx;
    p.n_grains = 2;
    return Bathy(ondrel_scan_bathy_file(path("bathy.csv").c_str(), &p, error));
  }
};

TEST_F(OndrelIo, ParametersAreReadInTheirStoredUnits) {
  GError *error = NULL;
  Param p = scan_params(param_text(), &error);
  ASSERT_TRUE(p) << error->message;
  EXPECT_EQ(p->n_grains, 2);
  EXPECT_EQ(p->dx, 100);
  EXPECT_EQ(p->dt, 3);
  EXPECT_EQ(p->rho_sea_water, 1028);
  EXPECT_EQ(p->rho_river_water, 1000);
  // The file gives the rates per day and the record holds them per second: 16.8 / 86400 is about
  // 1.94e-4.
  EXPECT_NEAR(p->lambda[0], 16.8 / 86400, kTol);
  EXPECT_NEAR(p->lambda[1], 2.4 / 86400, kTol);
  EXPECT_EQ(p->flow_fraction, (std::vector<double>{0.5, 0.25}));
  EXPECT_EQ(p->bulk_density, (std::vector<double>{1850, 1650}));
  EXPECT_EQ(p->grain_density, (std::vector<double>{2650, 2450}));
  // Kilometres in the file, metres in the record: 1.5 becomes 1500, exactly.
  EXPECT_EQ(p->dep_start, 1500);
  EXPECT_EQ(p->phe_bottom, (std::vector<double>{0.4, 0.6}));
  EXPECT_EQ(p->sua, 2);
  EXPECT_EQ(p->sub, 0.002);
  EXPECT_EQ(p->e_a, 0.00153);
  EXPECT_EQ(p->e_b, 0.0204);
  EXPECT_EQ(p->c_drag, 0.004);
  // The angle is stored as its tangent, and tan 45 degrees is 1 only up to rounding.
  EXPECT_NEAR(p->tan_phi, 1, kTol);
  // The value is scaled by 1e-6, so kTol would let through an error of about one part in a
  // million. The bound of 1e-20 keeps the comparison meaningful at this size.
  EXPECT_NEAR(p->mu_water, 1.3e-6, 1e-20);
  // The group has no entry for the channel's width or length, so both stay at zero after reading.
  EXPECT_EQ(p->channel_width, 0);
  EXPECT_EQ(p->channel_len, 0);
}

TEST_F(OndrelIo, EveryFailedCheckIsListed) {
  // Each row breaks exactly one check, which is why the whole message can be compared. A river
  // water of 990 is still below the sea's 1028, so only the limit of 1000 fails; a bulk density of
  // 1020 is below 1028 but still below its grain density. Bad values stand in the first class in
  // some rows and in the second in others, so a check that looked at one class only would be found
  // out.
  const struct {
    const char *label, *value, *message;
  } cases[] = {
      {"Bin spacing", "0", "FAILED: Spacing positive"},
      {"Time step", "-3", "FAILED: Time step positive"},
      {"Density of sea water", "999", "FAILED: Sea water density greater than river water"},
      {"Density of river water", "990", "FAILED: River water density greater than 1000 kg/m^3."},
      {"Removal rate constant", "16.8, -1", "FAILED: Removal rates positive"},
      {"Fraction of flow occupied by each grain", "-0.1, 0.5", "FAILED: Fraction of flow >= 0."},
      {"Fraction of flow occupied by each grain", "1.1, 0.5", "FAILED: Fraction of flow <= 1."},
      {"Bulk density", "1020, 1650", "FAILED: Bulk density greater than sea water"},
      {"Grain density", "2650, 1600", "FAILED: Grain density greater than bulk density"},
      {"Distance from river to start deposition", "-1",
       "FAILED: Start of deposition greater than zero"},
      {"sua", "0", "FAILED: sua positive"},
      {"sub", "0", "FAILED: sub positive"},
      {"Entrainment constant, Ea", "0", "FAILED: Ea positive"},
      {"Entrainment constant, Eb", "-1", "FAILED: Eb positve"},
      {"Coefficient of drag", "0", "FAILED: Drag coefficient positive"},
      {"Angle of internal friction", "0", "FAILED: Internal friction angle positive"},
      {"Angle of internal friction", "95", "FAILED: Internal friction angle < 90 degrees"},
      {"Kinematic viscosity of clear water", "0", "FAILED: Viscosity of water > 0"},
  };
  for (const auto &c : cases) {
    // GLib wants the error pointer to be NULL before a call that may set it, so each case starts
    // with its own.
    GError *error = NULL;
    Param p = scan_params(param_text(c.label, c.value), &error);
    EXPECT_FALSE(p) << c.label;
    ASSERT_TRUE(error) << c.label;
    EXPECT_EQ(error->domain, ONDREL_ERROR) << c.label;
    EXPECT_EQ(error->code, ONDREL_ERROR_BAD_PARAM) << c.label;
    EXPECT_STREQ(error->message, c.message) << c.label;
    g_error_free(error);
  }

  // Several at once, in the order of the checks.
  Ondrel_param p;
  p.dx = 1;
  // A time step of zero fails, since the value must be strictly positive.
  p.dt = 0;
  // Equal densities pass, and so does river water of exactly 1000: neither appears in the message
  // expected below.
  p.rho_sea_water = p.rho_river_water = 1000;
  p.sua = p.sub = p.e_a = p.e_b = p.c_drag = p.mu_water = 1;
  // The upper limit is open: 90 degrees itself fails.
  p.phi_degrees = 90;
  GError *error = NULL;
  // The check hands back the record it was given even when checks fail. Callers must look at the
  // error, not at the returned pointer, to learn the outcome.
  EXPECT_EQ(ondrel_check_params(&p, &error), &p);
  ASSERT_TRUE(error);
  // The messages are joined by a newline with none after the last, in the order of the checks and
  // not in the order the fields were set.
  EXPECT_STREQ(error->message,
               "FAILED: Time step positive\nFAILED: Internal friction angle < 90 degrees");
  g_error_free(error);
}

TEST(OndrelError, Domain) { EXPECT_STREQ(g_quark_to_string(ONDREL_ERROR), "ondrel-error-quark"); }

TEST_F(OndrelIo, TheReadersErrorsArePassedOn) {
  GError *error = NULL;
  // With no value given, param_text leaves the "sub" line out altogether, so this is a missing
  // entry and not an empty one.
  EXPECT_FALSE(scan_params(param_text("sub"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, UTL_KEY_FILE_ERROR);
  EXPECT_EQ(error->code, UTL_KEY_FILE_ERROR_MISSING_ENTRY);
  EXPECT_NE(std::string(error->message).find("Missing required entry: sub"), std::string::npos)
      << error->message;
  // g_clear_error also sets the pointer back to NULL, which lets the same variable serve the next
  // call.
  g_clear_error(&error);

  // Three bulk densities against two values in the other lists. The mismatch is caught while
  // reading, so the domain is the key file's and not ONDREL_ERROR.
  EXPECT_FALSE(scan_params(param_text("Bulk density", "1850, 1650, 1600"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, UTL_KEY_FILE_ERROR);
  EXPECT_EQ(error->code, UTL_KEY_FILE_ERROR_ARRAY_LEN_MISMATCH);
  g_clear_error(&error);

  EXPECT_FALSE(Param(ondrel_scan_parameter_file(path("none.kvf").c_str(), &error)));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_clear_error(&error);

  // An error already set: nothing is read.
  g_set_error(&error, ONDREL_ERROR, 99, "earlier");
  // The text is a good one, so the empty result can come only from the error already set. That
  // error must survive untouched, hence the check for code 99.
  EXPECT_FALSE(scan_params(param_text(), &error));
  EXPECT_EQ(error->code, 99);
  g_clear_error(&error);
}

TEST_F(OndrelIo, DefaultFilesAreNamedInTheLog) {
  varrow_test::Capture_log log;
  GError *error = NULL;
  // A NULL name selects the default file. Whether the file can be read from the installed
  // directory is not asserted, only the logged path is, so the test also holds before an
  // installation. The error is cleared after each call, because one left set would stop the next
  // reader.
  Param p(ondrel_scan_parameter_file(NULL, &error));
  g_clear_error(&error);
  Ondrel_param q;
  q.dx = 100;
  q.n_grains = 4;
  Bathy b(ondrel_scan_bathy_file(NULL, &q, &error));
  g_clear_error(&error);
  Floods f(ondrel_scan_flood_file(NULL, &q, &error));
  g_clear_error(&error);
  const std::string dir = VARROW_DATA_DIR;
  EXPECT_NE(log.text().find("message: Reading parameter from default file: " + dir +
                            "/ondrel_param.kvf\n"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("message: Reading bathymetry from default file: " + dir +
                            "/ondrel_bathy.csv\n"),
            std::string::npos);
  EXPECT_NE(log.text().find("message: Reading flood data from default file: " + dir +
                            "/ondrel_flood.kvf\n"),
            std::string::npos);
}

// The data files installed as the defaults read, pass their checks and fit
// one another.
TEST_F(OndrelIo, TheDefaultDataFilesAreConsistent) {
  // Taken from the source tree and not from VARROW_DATA_DIR, so the files are tested as they are
  // before being installed.
  const std::string data = std::string(VARROW_SOURCE_DIR) + "/data/";
  GError *error = NULL;
  Param p(ondrel_scan_parameter_file((data + "ondrel_param.kvf").c_str(), &error));
  ASSERT_TRUE(p) << error->message;
  EXPECT_EQ(p->n_grains, 4);
  // The parameters just read supply the spacing and the grain count, so files that do not fit one
  // another fail here or at the floods.
  Bathy b(ondrel_scan_bathy_file((data + "ondrel_bathy.csv").c_str(), p.get(), &error));
  ASSERT_TRUE(b) << error->message;
  EXPECT_EQ(b->len, 300);
  // Depth is an elevation, negative below sea level, so strictly falling values mean the bed
  // deepens at every node.
  for (int i = 1; i < b->len; ++i) EXPECT_LT(b->depth[i], b->depth[i - 1]);
  Floods f(ondrel_scan_flood_file((data + "ondrel_flood.kvf").c_str(), p.get(), &error));
  ASSERT_TRUE(f) << error->message;
  // Exactly two floods: two records and then the NULL that ends the list. The loop below relies on
  // both being there.
  ASSERT_TRUE(f.get()[0] && f.get()[1]);
  EXPECT_FALSE(f.get()[2]);
  // Dense enough to plunge: river water and load outweigh the sea.
  for (int k = 0; k < 2; ++k) EXPECT_GT(1000 + f.get()[k]->rho_flow, 1028) << k;
}

TEST_F(OndrelIo, BathymetryIsResampledOnItsSpacing) {
  GError *error = NULL;
  // The text mixes commas and semicolons as separators and opens with a # line, and the reader has
  // to take all of it.
  Bathy b = scan_bathy("# x, z, w\n0, -10, 100\n500; -60; 200\n1000, -70, 200\n", 100, &error);
  ASSERT_TRUE(b) << error->message;
  // 0 .. 1000 every 100 m: 10 nodes, the last position not among them.
  ASSERT_EQ(b->len, 10);
  EXPECT_EQ(b->n_grains, 2);
  EXPECT_EQ(b->dx, 100);
  EXPECT_EQ(b->x[0], 0);
  EXPECT_NEAR(b->x[9], 900, 1e-9);
  // Linear between the points: at 300 m the depth is -10 - 50 x 300 / 500 = -40 and the width 100
  // + 100 x 300 / 500 = 160. At 700 m, in the second stretch, the depth is -60 - 10 x 200 / 500 =
  // -64.
  EXPECT_NEAR(b->depth[3], -40, 1e-9);
  EXPECT_NEAR(b->width[3], 160, 1e-9);
  EXPECT_NEAR(b->depth[7], -64, 1e-9);
  // Slopes are angles in radians, negative going down: -50 m over 500 m gives atan(-0.1), and -10
  // m over 500 m gives atan(-0.02).
  EXPECT_NEAR(b->slope[0], atan(-0.1), 1e-12);
  EXPECT_NEAR(b->slope[6], atan(-0.02), 1e-12);
  // A slope is taken towards the next node. The last node has none, so it repeats the slope before
  // it.
  EXPECT_EQ(b->slope[9], b->slope[8]);
  for (int n = 0; n < 2; ++n)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b->deposit[n][i], 0);
}

TEST_F(OndrelIo, BadBathymetryTablesFailNamingTheFile) {
  // The first four rows fail while the table is read, the last two when it is resampled. The
  // number of nodes is the length over the spacing, cut to a whole number: 150 m at 100 m gives 1,
  // and a single point gives 0. Where one line is to blame the message carries its number, counted
  // from 1.
  const struct {
    const char *text;
    double dx;
    GQuark domain;
    int code;
    const char *message;
  } cases[] = {
      {"", 100, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
       "bathy.csv: no bathymetry point in the file (one a line: position, elevation, width)"},
      {"0, -10\n1000, -70\n", 100, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
       "bathy.csv:1: 2 values where a bathymetry point has 3 (position, elevation, width)"},
      {"0, -10, 1, 5\n1000, -70, 1, 5\n", 100, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
       "bathy.csv:1: 4 values where a bathymetry point has 3 (position, elevation, width)"},
      {"0, -10, 1\n500, -20, 1\n400, -30, 1\n", 10, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
       "bathy.csv:3: position 400 does not follow 500: positions must increase"},
      {"0, -10, 1\n150, -70, 1\n", 100, ONDREL_ERROR, ONDREL_ERROR_BATHY_NODES,
       "bathy.csv: Bathymetry resamples onto 1 nodes at a spacing of 100 m (2 needed)"},
      {"0, -10, 1\n", 100, ONDREL_ERROR, ONDREL_ERROR_BATHY_NODES,
       "bathy.csv: Bathymetry resamples onto 0 nodes at a spacing of 100 m (2 needed)"},
  };
  for (const auto &c : cases) {
    GError *error = NULL;
    // Anything the reader prints to standard error is captured and dropped; the test looks at the
    // GError only.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(scan_bathy(c.text, c.dx, &error)) << c.text;
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(error) << c.text;
    EXPECT_EQ(error->domain, c.domain) << c.text;
    EXPECT_EQ(error->code, c.code) << c.text;
    const std::string message = error->message;
    // Each expected message begins with the file's name, so path() turns it into the full text by
    // putting the directory in front.
    EXPECT_EQ(message, path(c.message)) << c.text;
    g_error_free(error);
  }
  GError *error = NULL;
  Ondrel_param p;
  p.dx = 1;
  EXPECT_FALSE(Bathy(ondrel_scan_bathy_file(path("none.csv").c_str(), &p, &error)));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, G_FILE_ERROR);
  g_error_free(error);
}

TEST(OndrelBathy, RecordsAreBuiltCopiedUpdatedAndWidened) {
  double x[] = {0, 300}, z[] = {-10, -40}, w[] = {50, 50};
  double *table[] = {x, z, w};
  testing::internal::CaptureStderr();
  // Each of the three calls breaks one precondition: too few points, too few nodes (300 m at a
  // spacing of 200 m leaves one) and no grain class. They give no record and print the failed
  // condition to standard error. The condition's source text is what is searched for below, so
  // rewording it in the code changes this test.
  EXPECT_FALSE(Bathy(ondrel_set_bathy_data(table, 1, 2, 100)));
  EXPECT_FALSE(Bathy(ondrel_set_bathy_data(table, 2, 2, 200)));  // one node
  EXPECT_FALSE(Bathy(ondrel_set_bathy_data(table, 2, 0, 100)));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(len >= 2)"), std::string::npos);
  EXPECT_NE(err.find("(b->len > 1)"), std::string::npos);
  EXPECT_NE(err.find("(n_grains > 0.)"), std::string::npos);

  // 300 m at 100 m gives nodes at 0, 100 and 200 m with depths -10, -20 and -30, the starting
  // values for the update below.
  Bathy b(ondrel_set_bathy_data(table, 2, 2, 100));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->len, 3);
  b->deposit[1][2] = 0.5;
  // With no destination the copy allocates a record, which the caller then owns.
  Bathy c(ondrel_copy_bathy_data(NULL, b.get()));
  EXPECT_EQ(c->depth, b->depth);
  EXPECT_EQ(c->deposit[1][2], 0.5);
  // A record of another length is left as it is.
  Bathy other(ondrel_new_bathy_data(2, 4));
  // Four nodes against three: the copy is refused with a message and not cut to fit.
  testing::internal::CaptureStderr();
  ondrel_copy_bathy_data(other.get(), b.get());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(d->len == s->len)"), std::string::npos);
  EXPECT_EQ(other->x[1], 0);

  // Deposit minus erosion summed over grains, on every node but the last.
  double d0[] = {1, 1, 1}, d1[] = {0.5, 0, 3}, e0[] = {0, 2, 0}, e1[] = {0, 0, 0};
  double *dep[] = {d0, d1}, *ero[] = {e0, e1};
  ondrel_update_bathy_data(b.get(), dep, ero, 2);
  // Node 0 gains 1 + 0.5 = 1.5 m. Node 1 gains 1 m and loses 2 m, so it sinks by 1 m.
  EXPECT_NEAR(b->depth[0], -10 + 1.5, kTol);
  EXPECT_NEAR(b->depth[1], -20 - 1, kTol);
  // The rows hold 1 + 3 = 4 m for the last node, yet its depth stays at -30.
  EXPECT_NEAR(b->depth[2], -30, kTol);
  // The slopes follow the new depths: from -8.5 to -21 is -12.5 m over 100 m.
  EXPECT_NEAR(b->slope[0], atan(-12.5 / 100), kTol);

  ondrel_set_width(b.get(), 125, 0.25);
  EXPECT_EQ(b->width, (std::vector<double>{125, 125, 125}));
  EXPECT_EQ(ondrel_new_bathy_data(2, 0), nullptr);
}

TEST_F(OndrelIo, FloodsAreReadRecordByRecord) {
  write_file(path("floods.kvf"),
             "[ a ]\nDuration (y): 2d\nBedload (kg/s): 5\n"
             "Suspended load concentration (kg/m^3): 10, 30\n"
             "Velocity (m/s): 2\nWidth (m): 100\nDepth (m): 3\n"
             "[ b ]\nDuration (y): 1d\nBedload (kg/s): 0\n"
             "Suspended load concentration (kg/m^3): 0, 0\n"
             "Velocity (m/s): 1\nWidth (m): 50\nDepth (m): 2\n");
  Ondrel_param p;
  p.n_grains = 2;
  p.rho_river_water = 1000;
  GError *error = NULL;
  Floods f(ondrel_scan_flood_file(path("floods.kvf").c_str(), &p, &error));
  ASSERT_TRUE(f) << error->message;
  const Ondrel_flood_data *a = f.get()[0];
  const Ondrel_flood_data *b = f.get()[1];
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(f.get()[2]);
  // The unit written with the value wins over the one in the label: "2d" is two days, 172800 s,
  // although the label says years.
  EXPECT_NEAR(a->duration, 2 * 86400, 1e-6);
  EXPECT_EQ(a->velocity, 2);
  EXPECT_EQ(a->width, 100);
  EXPECT_EQ(a->depth, 3);
  // Discharge is velocity x width x depth: 2 x 100 x 3 = 600.
  EXPECT_EQ(a->q, 600);
  // The excess density is the sum of the suspended concentrations, 10 + 30 = 40. The bed load of 5
  // does not enter it.
  EXPECT_NEAR(a->rho_flow, 40, 1e-9);
  EXPECT_EQ(a->n_grains, 2);
  // A class's share is its concentration over that sum: 10 / 40 and 30 / 40.
  EXPECT_NEAR(a->fraction[0], 0.25, kTol);
  EXPECT_NEAR(a->fraction[1], 0.75, kTol);
  // No load: no excess density and no shares.
  EXPECT_EQ(b->rho_flow, 0);
  // With a sum of zero the shares are set to zero; dividing by it would give NaN, which compares
  // unequal to everything.
  EXPECT_EQ(b->fraction, (std::vector<double>{0, 0}));

  // A record whose classes are not the parameters' grains.
  p.n_grains = 3;
  // One record that does not fit fails the whole file, and no partial list is returned. Records
  // are numbered from 1 in the message.
  EXPECT_FALSE(Floods(ondrel_scan_flood_file(path("floods.kvf").c_str(), &p, &error)));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, ONDREL_ERROR);
  EXPECT_EQ(error->code, ONDREL_ERROR_GRAIN_COUNT);
  EXPECT_EQ(std::string(error->message),
            path("floods.kvf") + " (Record 1): Flood has 2 grain classes, the parameters 3");
  g_clear_error(&error);

  EXPECT_FALSE(Floods(ondrel_scan_flood_file(path("none.kvf").c_str(), &p, &error)));
  EXPECT_TRUE(error);
  g_clear_error(&error);
}

TEST(OndrelFlood, TheBasinsFloodGivesTheBedLoadTypeNoShare) {
  Utl_owned<Bsn_hydro, bsn_hydro_destroy> h(bsn_hydro_new(3));
  bsn_hydro_set_velocity(h.get(), 1.5);
  bsn_hydro_set_width(h.get(), 40);
  bsn_hydro_set_depth(h.get(), 2);
  bsn_hydro_set_duration(h.get(), 0.5);
  // Concentrations 10, 20 and 30, 60 in all. They differ so that a class landing in the wrong
  // place would show.
  for (int k = 0; k < 3; ++k) bsn_hydro_set_nth_concentration(h.get(), k, 10. * (k + 1));
  std::unique_ptr<Ondrel_flood_data> f(ondrel_bsn_set_flood_data(h.get(), 1000));
  ASSERT_TRUE(f);
  // Class k is grain type k + 1.
  EXPECT_EQ(f->n_grains, 4);
  ASSERT_EQ(f->fraction.size(), 4u);
  EXPECT_EQ(f->fraction[0], 0);
  EXPECT_NEAR(f->fraction[1], 10 / 60., kTol);
  EXPECT_NEAR(f->fraction[2], 20 / 60., kTol);
  EXPECT_NEAR(f->fraction[3], 30 / 60., kTol);
  // The basin's duration is in days: 0.5 x 86400 = 43200 s. The discharge is 1.5 x 40 x 2 = 120.
  EXPECT_NEAR(f->duration, 43200, 1e-9);
  EXPECT_EQ(f->q, 120);
  EXPECT_NEAR(f->rho_flow, 60, 1e-9);
  // Without a basin flood there is no record, and no crash either.
  EXPECT_FALSE(ondrel_bsn_set_flood_data(NULL, 1000));
}

TEST(OndrelRecords, SedimentAndConstants) {
  Ondrel_param p;
  p.n_grains = 2;
  p.lambda = {16.8 / 86400, 2.4 / 86400};
  p.flow_fraction = {0.5, 0.25};
  p.bulk_density = {1850, 1650};
  p.grain_density = {2650, 2450};
  p.phe_bottom = {0.3, 0.7};
  p.dt = 3;
  p.e_a = 1;
  p.e_b = 2;
  p.sua = 3;
  p.sub = 4;
  p.c_drag = 5;
  p.rho_river_water = 1000;
  p.rho_sea_water = 1028;
  p.tan_phi = 0.5;
  p.mu_water = 1e-6;
  p.dep_start = 250;
  varrow_test::Capture_log log;
  std::unique_ptr<Ondrel_sediment_data> s(ondrel_set_sediment_data(&p));
  ASSERT_TRUE(s);
  // lambda per share of the flow; the settling velocity 13.05 m per day per
  // unit of removal rate per day.
  EXPECT_NEAR(s->lambda[0], 33.6 / 86400, kTol);
  EXPECT_NEAR(s->lambda[1], 9.6 / 86400, kTol);
  EXPECT_NEAR(s->u_settling[0], 33.6 * 13.05 / 86400, kTol);
  EXPECT_EQ(s->grain_density, p.grain_density);
  EXPECT_EQ(s->bulk_density, p.bulk_density);
  char line[80];
  // The line is built with the same %f format the log uses. For the second class it reads 9.6 x
  // 13.05 / 86400 x 100, about 0.145 cm/s.
  snprintf(line, sizeof line, "message: Settling velocity (cm/s): %f\n", 9.6 * 13.05 / 86400 * 100);
  EXPECT_NE(log.text().find(line), std::string::npos) << log.text();

  Bathy b(ondrel_new_bathy_data(2, 3));
  Const c(ondrel_set_constant_data(&p, b.get()));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->dt, 3);
  EXPECT_EQ(c->e_a, 1);
  EXPECT_EQ(c->e_b, 2);
  EXPECT_EQ(c->sua, 3);
  EXPECT_EQ(c->sub, 4);
  EXPECT_EQ(c->c_drag, 5);
  EXPECT_EQ(c->rho_river_water, 1000);
  EXPECT_EQ(c->rho_sea_water, 1028);
  EXPECT_EQ(c->tan_phi, 0.5);
  EXPECT_EQ(c->mu_water, 1e-6);
  EXPECT_EQ(c->dep_start, 250);
  EXPECT_EQ(c->channel_width, 0);
  // A new constant record starts with the stand-alone callbacks; a caller that has another bed
  // replaces them afterwards, as the test with Forwarding_bed does.
  EXPECT_EQ(c->get_phe, ondrel_get_phe);
  EXPECT_EQ(c->add, ondrel_add);
  EXPECT_EQ(c->remove, ondrel_remove);
  EXPECT_EQ(c->get_depth, ondrel_get_depth);
  // All four callbacks share one data record, so what add lays down is what get_depth sees next.
  auto *bed = static_cast<Ondrel_phe_data *>(c->get_phe_data);
  EXPECT_EQ(c->add_data, bed);
  EXPECT_EQ(c->remove_data, bed);
  EXPECT_EQ(c->get_depth_data, bed);
  // The bed points at the caller's bathymetry and does not copy it. The caller keeps ownership, so
  // the bathymetry must outlive any use of these callbacks.
  EXPECT_EQ(bed->b, b.get());
  EXPECT_EQ(bed->phe_bottom, p.phe_bottom);
  EXPECT_EQ(c->data_ids, nullptr);
  EXPECT_EQ(c->out_file, nullptr);
  EXPECT_EQ(c->data_interval, 0);
}

TEST_F(OndrelIo, PerStepOutputNeedsAFileIdsAndAnInterval) {
  // Held by a plain pointer and released by ondrel_destroy_constant_data at the end of the test.
  Ondrel_const *c = new Ondrel_const;
  const int ids[] = {2, 3, -1};
  ondrel_set_constant_output_data(c, path("steps.txt").c_str(), ids, 5);
  ASSERT_TRUE(c->out_file);
  EXPECT_TRUE(g_file_test(path("steps.txt").c_str(), G_FILE_TEST_EXISTS));
  ASSERT_TRUE(c->data_ids);
  // The ids, ended by -1, are copied, so the caller's array need not outlive the call.
  EXPECT_NE(c->data_ids, ids);
  EXPECT_EQ(c->data_ids[0], 2);
  EXPECT_EQ(c->data_ids[1], 3);
  EXPECT_EQ(c->data_ids[2], -1);
  EXPECT_EQ(c->data_interval, 5);
  // An interval of zero or less turns the output off: file and ids are reset to NULL and the
  // interval becomes -1, even where an earlier call had set them.
  for (int interval : {0, -4}) {
    ondrel_set_constant_output_data(c, path("steps.txt").c_str(), ids, interval);
    EXPECT_EQ(c->out_file, nullptr);
    EXPECT_EQ(c->data_ids, nullptr);
    EXPECT_EQ(c->data_interval, -1);
  }
  // A missing file name turns it off as well, whatever the ids and the interval.
  ondrel_set_constant_output_data(c, NULL, ids, 3);
  EXPECT_EQ(c->out_file, nullptr);
  ondrel_destroy_constant_data(c);
}

// A bed of 3 nodes every 100 m, 50 m wide, 1 m, 0.5 m below and 2 m above
// sea level, with two grain classes.
struct Stand_alone_bed {
  Bathy b{ondrel_new_bathy_data(2, 3)};
  Ondrel_phe_data d;
  Stand_alone_bed() {
    // The grid starts at 1000 m, not at zero, so a lookup that forgot to subtract the first
    // position would miss the bed.
    b->x = {1000, 1100, 1200};
    b->depth = {-1, -0.5, 2};
    b->width = {50, 50, 50};
    b->dx = 100;
    // Only a pointer to the record that the member b owns; both live exactly as long as this
    // struct.
    d.b = b.get();
    d.phe_bottom = {0.3, 0.7};
    d.n_grains = 2;
  }
};

TEST(OndrelBed, DepositsStopAtSeaLevelAndErosionHasNoLimit) {
  Stand_alone_bed s;
  EXPECT_EQ(ondrel_get_depth(&s.d, 1100), -0.5);
  // A position belongs to the node at or before it, with no rounding to the nearest: 1199.99 is
  // still node 1.
  EXPECT_EQ(ondrel_get_depth(&s.d, 1199.99), -0.5);

  // Worth 2 m over dx x 30000 m at a node 1 m deep: 1 m is laid down.
  const Ondrel_bed_request two_m{1, 2. * 100 * 30000};
  // The return value is the volume really laid down, 3e6 of the 6e6 asked for. The caller needs it
  // to know how much stays in the flow.
  EXPECT_NEAR(ondrel_add(&s.d, &two_m, 1000), 100. * 30000, 1e-6);
  EXPECT_NEAR(s.b->depth[0], 0, kTol);
  EXPECT_NEAR(s.b->deposit[1][0], 1, kTol);
  // Above sea level nothing.
  EXPECT_EQ(ondrel_add(&s.d, &two_m, 1200), 0);
  EXPECT_EQ(s.b->depth[2], 2);
  // A small deposit spreads over 30 km, not over the channel.
  const Ondrel_bed_request small{0, 30000.};
  // 30000 / (100 x 30000) = 0.01 m. Over the channel's 50 m it would be 6 m, and the limit at sea
  // level would cut it.
  EXPECT_NEAR(ondrel_add(&s.d, &small, 1100), 30000, 1e-9);
  EXPECT_NEAR(s.b->deposit[0][1], 0.01, kTol);
  const Ondrel_bed_request none{0, -5};
  // A negative request is no hidden erosion: nothing is laid down and 0 is returned.
  EXPECT_EQ(ondrel_add(&s.d, &none, 1100), 0);

  // Removal over the node's own width, always all of it.
  const Ondrel_bed_request take{0, 5000};
  // 5000 / (100 x 50) = 1 m, six hundred times the effect the same volume has as a deposit,
  // because removal uses the channel's width.
  EXPECT_EQ(ondrel_remove(&s.d, &take, 1100), 5000);
  EXPECT_NEAR(s.b->depth[1], -0.5 + 0.01 - 1, kTol);
  // The deposit may go below zero. It is a net figure, so a negative value means the bed has lost
  // more of this class than it received.
  EXPECT_NEAR(s.b->deposit[0][1], 0.01 - 1, kTol);
  const Ondrel_bed_request deep{1, 5e6};
  // 5e6 / 5000 = 1000 m, taken in full: erosion stops at no floor, and the return value equals the
  // request.
  EXPECT_EQ(ondrel_remove(&s.d, &deep, 1100), 5e6);
  EXPECT_NEAR(s.b->depth[1], -1.49 - 1000, 1e-9);

  // Outside the grid: reported, nothing changes.
  testing::internal::CaptureStderr();
  // 900 m lies one node before the grid and 1300 m one past its end, so each call trips a
  // different bound. Both return 0.
  EXPECT_EQ(ondrel_add(&s.d, &small, 900), 0);
  EXPECT_EQ(ondrel_get_depth(&s.d, 1300), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(ind >= 0)"), std::string::npos);
  EXPECT_NE(err.find("(ind < len)"), std::string::npos);
}

TEST(OndrelBed, CompositionIsTheBedsOwn) {
  Stand_alone_bed s;
  double phe[2] = {9, 9};
  // The query carries the caller's buffer, its number of classes and a volume. The composition is
  // the same for any volume, which is left as it was.
  Ondrel_phe_query q{phe, 2, 12.5};
  ondrel_get_phe(&s.d, &q, 1000);
  EXPECT_EQ(phe[0], 0.3);
  EXPECT_EQ(phe[1], 0.7);
  EXPECT_EQ(q.volume, 12.5);
  // Given no buffer, the callback allocates one, and the caller must release it with g_free.
  Ondrel_phe_query fresh{NULL, 2, 1};
  ondrel_get_phe(&s.d, &fresh, 1000);
  ASSERT_TRUE(fresh.phe);
  EXPECT_EQ(fresh.phe[1], 0.7);
  g_free(fresh.phe);
  double one[1] = {0};
  // A buffer for one class against a bed of two: the call is refused before anything is written,
  // since two values would run past the array.
  Ondrel_phe_query wrong{one, 1, 1};
  testing::internal::CaptureStderr();
  ondrel_get_phe(&s.d, &wrong, 1000);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(n_grains == data->n_grains)"),
            std::string::npos);
  EXPECT_EQ(one[0], 0);
}

// A short channel on a stand-alone bed with the parameters of good_params.
struct Stand_alone_run {
  Param p;
  Bathy b;
  std::unique_ptr<Ondrel_sediment_data> s;
  Const c;
  Ondrel_flood_data f;
  // Builds the records in the order they depend on one another: the bathymetry and the sediment
  // need the parameters, and the constants hold a pointer to the bathymetry.
  explicit Stand_alone_run(const std::string &param_file) {
    GError *error = NULL;
    p.reset(ondrel_scan_parameter_file(param_file.c_str(), &error));
    // The fatal ASSERT macros return from the function and cannot be used in a constructor, so
    // this one only records the failure.
    EXPECT_TRUE(p);
    // Set before the constants are built, because they take a copy. The file's 1500 m would keep
    // the first half of the 3000 m channel free of deposits.
    p->dep_start = 0;
    double x[] = {0, 3000}, z[] = {-20, -80}, w[] = {100, 100};
    double *table[] = {x, z, w};
    b.reset(ondrel_set_bathy_data(table, 2, 2, 100));
    s.reset(ondrel_set_sediment_data(p.get()));
    c.reset(ondrel_set_constant_data(p.get(), b.get()));
    f.duration = 600;
    f.velocity = 1;
    f.depth = 2;
    f.width = 100;
    f.rho_flow = 40;
    f.fraction = {0.5, 0.5};
    f.n_grains = 2;
  }
};

TEST_F(OndrelIo, TheWrapperRunsOneFloodOnTheBed) {
  write_file(path("ondrel.kvf"), param_text());
  Stand_alone_run r(path("ondrel.kvf"));
  int n_grains = 0, len = 0;
  varrow_test::Capture_log debug(ONDREL_LOG_DOMAIN);
  // Returns one row per grain class with one value per node, and reports both sizes through the
  // last two arguments.
  Deposit d(ondrel_wrapper(r.b.get(), &r.f, r.s.get(), r.c.get(), &n_grains, &len));
  const std::string out = debug.text();
  ASSERT_TRUE(d);
  EXPECT_EQ(n_grains, 2);
  EXPECT_EQ(len, 30);
  EXPECT_EQ(ondrel_test::count_of(out, "ONDREL time: "), 401);
  // The bed took the deposit and gave up the erosion.
  double laid = 0, returned = 0;
  // Two separate accounts for class 1: what stays on the bed as a net deposit, and the rows
  // returned by the run.
  for (int i = 0; i < len; ++i) {
    laid += r.b->deposit[1][i];
    returned += d.get()[1][i];
  }
  // The net may have either sign, since erosion counts against it; zero would mean that the bed
  // was never touched.
  EXPECT_NE(laid, 0);
  EXPECT_GT(returned, 0);
  // The run left the constants as they were.
  EXPECT_EQ(r.c->sua, 2);
  EXPECT_EQ(r.c->dep_start, 0);

  // A flood of other grain classes than the sediment's does not run.
  r.f.fraction = {1};
  r.f.n_grains = 1;
  varrow_test::Capture_log log;
  EXPECT_FALSE(Deposit(ondrel_wrapper(r.b.get(), &r.f, r.s.get(), r.c.get(), &n_grains, &len)));
  // Compared whole, so the refusal must log this one warning and nothing else.
  EXPECT_EQ(log.text(), "warning: Flood has 1 grain classes, the sediment 2\n");
}

// The stand-alone callbacks behind calls the solver cannot see through,
// counted: a run on them takes the general path through the constant
// record's callbacks.
struct Forwarding_bed {
  // The counters are static because the callbacks are plain functions. They are shared by all runs
  // and have to be reset before each case.
  static inline int n_add = 0, n_remove = 0;
  static double depth(gpointer d, double x) { return ondrel_get_depth(d, x); }
  static void phe(gpointer d, Ondrel_phe_query *q, double x) { ondrel_get_phe(d, q, x); }
  static double add(gpointer d, const Ondrel_bed_request *r, double x) {
    ++n_add;
    return ondrel_add(d, r, x);
  }
  static double remove(gpointer d, const Ondrel_bed_request *r, double x) {
    ++n_remove;
    return ondrel_remove(d, r, x);
  }
};

// On a stand-alone bed whose nodes are the run's the solver does what the
// callbacks do without calling them: the same deposit and the same bed as a
// run through the callbacks, to the bit, for a flood that stays in the
// channel and for one that runs off its end, both eroding their bed.
TEST_F(OndrelIo, TheStandAloneBedIsWorkedOnAsItsCallbacksWould) {
  write_file(path("ondrel.kvf"), param_text());
  const struct {
    const char *what;
    double sub, duration;
  } cases[] = {
      {"a flood that stays in the channel", 0.0005, 600},
      {"one that runs off the end", 0.002, 3600},
  };
  for (const auto &k : cases) {
    // Each run reads the parameters anew and owns its bed, so neither can see what the other laid
    // down or eroded.
    Stand_alone_run direct(path("ondrel.kvf")), called(path("ondrel.kvf"));
    for (Stand_alone_run *r : {&direct, &called}) {
      r->p->sub = k.sub;
      // The constants hold a copy of sub, so changing the parameters alone would not reach the
      // run; the record is built again on the same bed.
      r->c.reset(ondrel_set_constant_data(r->p.get(), r->b.get()));
      r->f.duration = k.duration;
    }
    Ondrel_const *c = called.c.get();
    // Only the functions are exchanged. The data pointers still lead to this run's own bed, which
    // the forwarded calls work on.
    c->get_depth = Forwarding_bed::depth;
    c->get_phe = Forwarding_bed::phe;
    c->add = Forwarding_bed::add;
    c->remove = Forwarding_bed::remove;
    Forwarding_bed::n_add = Forwarding_bed::n_remove = 0;

    int n_grains = 0, len = 0;
    varrow_test::Capture_log log, debug(ONDREL_LOG_DOMAIN);
    testing::internal::CaptureStderr();
    Deposit a(ondrel_wrapper(direct.b.get(), &direct.f, direct.s.get(), direct.c.get(), &n_grains,
                             &len));
    Deposit b(ondrel_wrapper(called.b.get(), &called.f, called.s.get(), c, &n_grains, &len));
    // The callbacks report positions outside the grid on standard error, so silence shows that no
    // lookup left the bed, even for the flood that runs off the end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << k.what;
    ASSERT_TRUE(a && b) << k.what;
    // The direct run never looked a node up through the callbacks.
    const auto *d = static_cast<const Ondrel_phe_data *>(direct.c->add_data);
    // A lookup through the callbacks would leave its node in this record; -1 means there was none.
    EXPECT_EQ(d->last.node, -1) << k.what;
    EXPECT_GT(Forwarding_bed::n_add, 0) << k.what;

    int eroded = 0;
    for (int n = 0; n < n_grains; ++n)
      for (int i = 0; i < len; ++i) {
        // Exact equality is intended. A tolerance would hide a different order of the operations,
        // which is just what the direct path has to keep.
        EXPECT_EQ(a.get()[n][i], b.get()[n][i]) << k.what << " " << n << " " << i;
        EXPECT_EQ(direct.b->deposit[n][i], called.b->deposit[n][i])
            << k.what << " " << n << " " << i;
        // Counts the entries with a net loss. Without any, the comparison would say nothing about
        // how the two paths erode.
        eroded += direct.b->deposit[n][i] < 0;
      }
    for (int i = 0; i < len; ++i)
      EXPECT_EQ(direct.b->depth[i], called.b->depth[i]) << k.what << " " << i;
    EXPECT_GT(eroded, 0) << k.what;
    EXPECT_GT(Forwarding_bed::n_remove, 0) << k.what;
    // The log holds the summaries of both runs. A line with a loss of exactly 0 means the flood
    // ended inside the channel.
    const bool ran_off = debug.text().find("Mass lost (kg)           : 0\n") == std::string::npos;
    // The limit of 1000 s only tells the two cases apart, 600 s and 3600 s.
    EXPECT_EQ(ran_off, k.duration > 1000) << k.what;
  }
}

TEST_F(OndrelIo, BathymetryOutputAddsTheDeposits) {
  Stand_alone_bed s;
  double d0[] = {0.25, 0, 0}, d1[] = {0.5, 1, 0};
  double *dep[] = {d0, d1};
  const std::string head =
      "# Ondrel input/output bathymetry file.\n# Columns are :\n"
      "#    Position (m), Water Depth (m), Width (m)\n";
  // The deposits of all classes are added to the depth: -1 + 0.25 + 0.5 = -0.25 and -0.5 + 0 + 1 =
  // 0.5. The writer has no limit at sea level, unlike ondrel_add.
  const std::string with = head +
                           "1000.000000; -0.250000; 50.000000\n"
                           "1100.000000; 0.500000; 50.000000\n"
                           "1200.000000; 2.000000; 50.000000\n";
  const std::string without = head +
                              "1000.000000; -1.000000; 50.000000\n"
                              "1100.000000; -0.500000; 50.000000\n"
                              "1200.000000; 2.000000; 50.000000\n";
  // The return value is the number of bytes written.
  EXPECT_EQ(ondrel_write_output(path("b.csv").c_str(), s.b.get(), dep, 2), (gint)with.size());
  EXPECT_EQ(read_file(path("b.csv")), with);
  // Without deposits the grain count is ignored. The file is replaced, not appended to, and the
  // original depths show that the first call did not change the bed.
  ondrel_write_output(path("b.csv").c_str(), s.b.get(), NULL, 2);
  EXPECT_EQ(read_file(path("b.csv")), without);
  ondrel_write_output(path("b.csv").c_str(), s.b.get(), dep, 0);
  EXPECT_EQ(read_file(path("b.csv")), without);

  // To standard output, which stays open.
  testing::internal::CaptureStdout();
  ondrel_write_output(NULL, s.b.get(), NULL, 0);
  // This line reaches the captured output only if the writer left standard output open.
  printf("after\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), without + "after\n");
}

TEST_F(OndrelIo, DepositGridsAreAppendedScaled) {
  Utl_dbl_grid *g = utl_grid_malloc(2, 3, sizeof(double));
  double **v = utl_dbl_grid_data(g);
  v[0][0] = 3e6;
  v[0][1] = 1.5e6;
  v[0][2] = 0;
  v[1][0] = 6e6;
  v[1][1] = 3e3;
  v[1][2] = -3e6;
  // Values are divided by 3e6, so 3e3 becomes 0.001. Negative ones keep their sign. Each grid row
  // is one line.
  const std::string rows = "1.000000; 0.500000; 0.000000\n2.000000; 0.001000; -1.000000\n";
  EXPECT_EQ(ondrel_write_data(path("d.txt").c_str(), g), (gint)rows.size());
  ondrel_write_data(path("d.txt").c_str(), g);
  // Two calls give the rows twice: this writer appends, so repeated runs with one file name add
  // up.
  EXPECT_EQ(read_file(path("d.txt")), rows + rows);
  utl_grid_destroy(g, TRUE);

  Utl_dbl_grid *column = utl_grid_malloc(2, 1, sizeof(double));
  utl_dbl_grid_data(column)[1][0] = 3e6;
  ondrel_write_data(path("c.txt").c_str(), column);
  // A single column has no separator at all. The first cell was never set, so the expected
  // 0.000000 relies on utl_grid_malloc giving zeroed cells.
  EXPECT_EQ(read_file(path("c.txt")), "0.000000\n1.000000\n");
  EXPECT_EQ(ondrel_write_data(NULL, column), 0);
  utl_grid_destroy(column, TRUE);
  testing::internal::CaptureStderr();
  // A missing grid is reported on standard error and counts as zero bytes written.
  EXPECT_EQ(ondrel_write_data(path("e.txt").c_str(), NULL), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(deposit)"), std::string::npos);
}

TEST(OndrelFormulas, ReynoldsNumberAndFixedSettlingVelocity) {
  // sqrt(1e-12 x 2 x 9.81) / 1e-6.
  EXPECT_NEAR(ondrel_reynolds_number(2000, 1e-4, 1000, 1e-6), sqrt(2 * 9.81), 1e-12);
  varrow_test::Capture_log debug(ONDREL_LOG_DOMAIN);
  // Compared exactly, since the function returns a fixed 0.005 m/s, logged as 0.5 cm/s.
  EXPECT_EQ(ondrel_settling_velocity(2650, 1e-4, 1000, 1e-6), 0.005);
  const std::string err = debug.text();
  // One call logs two such lines; only the one with the fixed value has its number checked.
  EXPECT_EQ(ondrel_test::count_of(err, "u * 100 = "), 2) << err;
  EXPECT_NE(err.find("u * 100 = 0.500000"), std::string::npos) << err;
}

}  // namespace
