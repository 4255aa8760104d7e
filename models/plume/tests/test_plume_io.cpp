// The stand-alone plume's input file, its binary grid files and its run
// summary in the plume log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "plume_io.h"
#include "plume_scan.h"
#include "plume_test.h"
#include "plume_util.h"
#include "utl_guard.h"
#include "varrow_test.h"

namespace {

using testing::HasSubstr;
using varrow_test::in_child;
using varrow_test::read_file;
using varrow_test::Temp_dir;
using varrow_test::write_file;

// The model tests' plume as an input file, one value and its comment per
// line.
const std::vector<std::string> input_lines = {
    "210        river discharge (m^3/s)",
    "1.0        velocity (m/s)",
    "1.5707963  shore normal (radians)",
    "105        width (m)",
    "0          angle (degrees)",
    "2          grains",
    "0.5        concentration",
    "9          removal rate (1/day)",
    "1750       bulk density",
    "1.0",
    "2.4",
    "1650",
    "0          cw",
    "0.05       vo",
    "0          v_dir",
    "0.9        cc",
    "1          so",
    "32.1       sw",
    "0          fjrd",
    "1          kwf",
    "49         lat",
    "7          ndy",
    "1          ndx",
    "-600       ymin",
    "600        ymax",
    "1          o1",
    "0          o2",
    "0          o3",
};

// The fields the lines fill, in order.
const char *const input_fields[] = {
    "river.q",  "river.u0", "river.rma_dir", "river.b0", "river.rma", "n_grains",
    "conc[0]",  "lambda[0]", "rho[0]",       "conc[1]",  "lambda[1]", "rho[1]",
    "ocean.cw", "ocean.vo", "ocean.v_dir",   "ocean.cc", "ocean.so",  "ocean.sw",
    "fjrd",     "kwf",      "lat",           "ndy",      "ndx",       "ymin",
    "ymax",     "o1",       "o2",            "o3",
};

// A line without a space makes find return npos, and substr then keeps it whole: "1.0" passes
// unchanged, while the first line is cut to "210".
std::string text_of(const std::vector<std::string> &lines, bool comments = true) {
  std::string t;
  for (const std::string &l : lines) t += (comments ? l : l.substr(0, l.find(' '))) + "\n";
  return t;
}

// Records for a reader to fill, set to values no file holds.
struct Records {
  // The initialisers go by position: conc, q, u0, rma_dir, b0, d0, rma.
  Plume_river river{NULL, -1, -1, -1, -1, -1, -1};
  Plume_ocean ocean{-1, -1, -1, -1, -1, -1};
  // inputs points at the river and ocean of this same object, so a reader given &inputs fills the
  // two members above.
  Plume_inputs inputs{&river, NULL, &ocean, -1, -1};
  Plume_grid grid;
  Plume_options options{-1, -1, -1, -1, -1, -1};
  Records() {
    // A successful read sets both to 0, so a 5 that survives shows the reader did not get as far
    // as storing the grid.
    grid.max_lx = grid.max_ly = 5;
    grid.ymin = grid.ymax = -1;
    grid.ndy = grid.ndx = -1;
  }
  ~Records() {
    // The reader allocates these two arrays and the caller owns them. After a failed read they are
    // still NULL, which g_free accepts.
    g_free(river.conc);
    g_free(inputs.sedload);
  }
  // A copy would free the same arrays twice, and its inputs would still point into the original.
  Records(const Records &) = delete;
  // Samples at least one field of each of the five records, enough to show that a failed read
  // stored nothing in any of them.
  bool untouched() const {
    return river.q == -1 && river.conc == NULL && inputs.sedload == NULL && inputs.n_grains == -1 &&
           ocean.cw == -1 && grid.ymin == -1 && grid.max_lx == 5 && options.o1 == -1;
  }
};

// Parses the text through a memory stream. The name "plume.in" is there for the error messages; no
// file of that name is opened. The const_cast is needed because fmemopen takes a non-const buffer,
// which mode "r" does not write to.
gint read_text(const std::string &text, Records *r, GError **error) {
  FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  return plumeread(fp, &r->inputs, &r->grid, &r->options, "plume.in", error);
}

TEST(PlumeRead, ReadsEveryValueWhetherLinesCarryCommentsOrNot) {
  for (bool comments : {true, false}) {
    Records r;
    GError *error = NULL;
    ASSERT_EQ(read_text(text_of(input_lines, comments), &r, &error), 0);
    // The message is streamed when the assertion fails, which is when error is not NULL, so the
    // dereference is sound on success too.
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_EQ(r.river.q, 210);
    EXPECT_EQ(r.river.u0, 1);
    EXPECT_EQ(r.river.rma_dir, 1.5707963);
    EXPECT_EQ(r.river.b0, 105);
    EXPECT_EQ(r.river.rma, 0);
    EXPECT_EQ(r.river.d0, -1);  // the model computes it
    ASSERT_EQ(r.inputs.n_grains, 2);
    // The values come grain by grain, not list by list: 0.5, 9 and 1750 belong to grain 0, then
    // 1.0, 2.4 and 1650 to grain 1.
    EXPECT_EQ(r.river.conc[0], 0.5);
    EXPECT_EQ(r.river.conc[1], 1.0);
    // The file gives the rate per day and the record holds it per second: 9 / 86400 is about
    // 1.04e-4. The point after 86400 matters, since an integer division would give 0.
    EXPECT_EQ(r.inputs.sedload[0].lambda, 9 / 86400.);
    EXPECT_EQ(r.inputs.sedload[1].lambda, 2.4 / 86400.);
    EXPECT_EQ(r.inputs.sedload[1].rho, 1650);
    // The file has no value for the grain size or the diffusion coefficient; the reader has to
    // leave them at 0 rather than uninitialised.
    EXPECT_EQ(r.inputs.sedload[1].grain_size, 0);
    EXPECT_EQ(r.inputs.sedload[1].diff_coef, 0);
    EXPECT_EQ(r.ocean.vo, 0.05);
    EXPECT_EQ(r.ocean.cc, 0.9);
    EXPECT_EQ(r.ocean.sw, 32.1);
    EXPECT_EQ(r.inputs.lat, 49);
    EXPECT_EQ(r.grid.ndy, 7);
    EXPECT_EQ(r.grid.ndx, 1);
    EXPECT_EQ(r.grid.ymin, -600);
    EXPECT_EQ(r.grid.ymax, 600);
    // Records starts both at 5, so these zeros are written by the reader.
    EXPECT_EQ(r.grid.max_lx, 0);
    EXPECT_EQ(r.grid.max_ly, 0);
    EXPECT_EQ(r.options.fjrd, 0);
    EXPECT_EQ(r.options.kwf, 1);
    EXPECT_EQ(r.options.strt, -1);  // not read
    EXPECT_EQ(r.options.o1, 1);
    EXPECT_EQ(r.options.o3, 0);
  }
}

TEST(PlumeRead, TheWidthsOfTheIntegerConversionsHold) {
  // "%1d" takes one digit and "%2d" two; what follows is the line's rest.
  std::vector<std::string> lines = input_lines;
  // Both digits are needed here: taking just the first would give 0, which is outside the accepted
  // 1 to 99.
  lines[5] = "02 grains";
  lines[18] = "01";  // fjrd: "0", the "1" skipped
  // Two digits give 73, and the 5 is dropped with the rest of the line instead of becoming the
  // value of ndx.
  lines[21] = "735";  // ndy: 73
  Records r;
  GError *error = NULL;
  ASSERT_EQ(read_text(text_of(lines), &r, &error), 0);
  EXPECT_EQ(r.inputs.n_grains, 2);
  EXPECT_EQ(r.options.fjrd, 0);
  EXPECT_EQ(r.grid.ndy, 73);
}

TEST(PlumeRead, ATruncatedFileNamesTheFirstMissingValueAndChangesNothing) {
  // k is the number of whole lines kept, so input_fields[k] is the first field without a value. It
  // runs from an empty text (k = 0, river.q missing) to a text that lacks just o3 (k = 27).
  for (size_t k = 0; k < input_lines.size(); ++k) {
    const std::vector<std::string> head(input_lines.begin(), input_lines.begin() + (long)k);
    Records r;
    GError *error = NULL;
    EXPECT_EQ(read_text(text_of(head), &r, &error), -1) << k;
    ASSERT_NE(error, nullptr) << k;
    EXPECT_TRUE(g_error_matches(error, PLUME_ERROR, PLUME_ERROR_BAD_FILE));
    // The leading ": " ties the match to the start of the field name, so a longer name that ends
    // in the same letters would not pass.
    EXPECT_THAT(error->message, HasSubstr(std::string(": ") + input_fields[k] + ": missing value"));
    EXPECT_THAT(error->message, testing::StartsWith("plume.in: line "));
    // This holds even at k = 27, where 27 values have been read. The reader must therefore keep
    // what it reads to itself until the last value is in.
    EXPECT_TRUE(r.untouched()) << k;
    g_clear_error(&error);
  }
}

TEST(PlumeRead, BadValuesAreRefusedWithTheirLineFieldAndText) {
  struct Case {
    size_t line;
    const char *text, *message;
  } cases[] = {
      {0, "lots", "plume.in: line 1: river.q: bad value \"lots\""},
      {3, "nan", "plume.in: line 4: river.b0: not a finite number"},
      {5, "0", "plume.in: line 6: n_grains: 0 is not between 1 and 99"},
      {5, "-3", "plume.in: line 6: n_grains: -3 is not between 1 and 99"},
      {5, "x2", "plume.in: line 6: n_grains: bad value \"x2\""},
      {10, "inf", "plume.in: line 11: lambda[1]: not a finite number"},
      {15, "  .x", "plume.in: line 16: ocean.cc: bad value \".x\""},
      {20, "north", "plume.in: line 21: lat: bad value \"north\""},
      {27, "- 1", "plume.in: line 28: o3: bad value \"- 1\""},
  };
  for (const Case &c : cases) {
    std::vector<std::string> lines = input_lines;
    // Replaces the whole line, comment included, so the quoted text in the message can hold
    // nothing but the bad value.
    lines[c.line] = c.text;
    Records r;
    GError *error = NULL;
    EXPECT_EQ(read_text(text_of(lines), &r, &error), -1) << c.text;
    ASSERT_NE(error, nullptr) << c.text;
    // The whole message is compared. The quoted text loses its leading blanks ("  .x" is reported
    // as ".x") but keeps inner ones ("- 1").
    EXPECT_STREQ(error->message, c.message);
    EXPECT_TRUE(r.untouched()) << c.text;
    g_clear_error(&error);
  }
  // A blank line is skipped like any white space, so the values move up
  // and the last one is missing.
  std::vector<std::string> lines = input_lines;
  lines.insert(lines.begin() + 2, "");
  Records r;
  GError *error = NULL;
  // The blank line costs no value: the read returns 0, and rma_dir still comes from the shore
  // normal's line, which is now the fourth.
  EXPECT_EQ(read_text(text_of(lines), &r, &error), 0);
  EXPECT_EQ(r.river.rma_dir, 1.5707963);
  g_clear_error(&error);
}

// The environment file: the ocean, the flags, lat, ndy and ndx, and the
// output flags.
std::string environment_text(double vo) {
  // std::to_string writes six decimals, so 0.25 goes into the file as "0.250000"; 0.25 and 0.75
  // both read back exactly.
  return "0\n" + std::to_string(vo) + "\n0\n0.5\n1\n32.1\n1\n0\n45\n9\n3\n1\n0\n0\n";
}

TEST(PlumeRead, TheEnvironmentIsReadOnceAProcess) {
  // The latch lasts as long as the process, so the reads are made in a child, where they do not
  // use it up for the other tests.
  in_child([] {
    Temp_dir dir;
    write_file("bad.in", "0\n0.5\nwest\n");
    write_file("a.in", environment_text(0.25));
    write_file("b.in", environment_text(0.75));
    Records r;
    GError *error = NULL;
    // A bad file fails and leaves the latch open.
    EXPECT_EQ(plumeread2d("bad.in", &r.inputs, &r.grid, &r.options, &error), -1);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, "bad.in: line 3: ocean.v_dir: bad value \"west\"");
    // The second line of bad.in held a good 0.5 for vo. It is not stored, because the third line
    // failed.
    EXPECT_EQ(r.ocean.vo, -1);
    g_clear_error(&error);

    EXPECT_EQ(plumeread2d("a.in", &r.inputs, &r.grid, &r.options, &error), 0);
    EXPECT_EQ(r.ocean.vo, 0.25);
    EXPECT_EQ(r.ocean.cc, 0.5);
    EXPECT_EQ(r.options.fjrd, 1);
    EXPECT_EQ(r.inputs.lat, 45);
    EXPECT_EQ(r.grid.ndy, 9);
    EXPECT_EQ(r.grid.ndx, 3);
    EXPECT_EQ(r.options.o1, 1);
    EXPECT_EQ(r.river.q, -1);  // no river in this file

    // Later calls read nothing, whatever file they name.
    Records s;
    // b.in would set vo to 0.75, and the next file does not exist, yet both calls return 0: the
    // latch is tested before the file is opened.
    EXPECT_EQ(plumeread2d("b.in", &s.inputs, &s.grid, &s.options, &error), 0);
    EXPECT_EQ(plumeread2d("no-such-file", &s.inputs, &s.grid, &s.options, &error), 0);
    EXPECT_EQ(s.ocean.vo, -1);
  });
}

TEST(PlumeRead, AnEnvironmentFileThatCannotBeOpenedEndsTheProgram) {
  Records r;
  // EXPECT_EXIT runs the call in a process of its own, so the exit does not end the tests. The
  // latch must still be open here; after a successful read in this process the call would return 0
  // without trying the file.
  EXPECT_EXIT(plumeread2d("no/such/file", &r.inputs, &r.grid, &r.options, NULL),
              testing::ExitedWithCode(1),
              "^  PlumeRead ERROR: Unable to open the input file: no/such/file \nExiting program.  \n$");
}

// ---- Grid files ----

// A finished plume (plume_test.h) of a river 2.5 m deep.
struct Tiny : plume_test::Tiny_plume {
  // Just the depth, 2.5, is set, the one river value that the grid files carry in their header.
  Plume_river river{NULL, 0, 0, 0, 0, 2.5, 0};
  // Points at this object's own river, with two grains and latitude 49. The sediment and the ocean
  // are NULL, so a test that needs them must set them, as the log test does.
  Plume_inputs inputs{&river, NULL, NULL, 2, 49};
  explicit Tiny(bool with_sln = true) : Tiny_plume(with_sln) {}
};
using plume_test::Tiny_plume;

template <class T>
void put(std::string *s, T v) {
  // Appends the value's bytes in the machine's own order, without padding. Callers name the type
  // where a literal would otherwise give the wrong width.
  s->append(reinterpret_cast<const char *>(&v), sizeof v);
}

// The bytes of a grid file: lx, ly, the third integer, d0, xval, yval,
// then the data from f(i, j, g), grain by grain, x by x, y by y.
template <class F>
std::string expected_file(gint32 third, gint n_grains, F f) {
  std::string s;
  put<gint32>(&s, 3);
  put<gint32>(&s, 2);
  put<gint32>(&s, third);
  put<double>(&s, 2.5);
  for (double x : {0., 15., 30.}) put(&s, x);
  for (double y : {-7.5, 7.5}) put(&s, y);
  // The grain is the outermost loop and y the innermost, whereas the model's array is indexed
  // [x][y][grain]. A plain dump of memory in index order would not match.
  for (gint g = 0; g < n_grains; ++g)
    for (gint i = 0; i < 3; ++i)
      for (gint j = 0; j < 2; ++j) put<double>(&s, f(i, j, g));
  return s;
}

TEST(PlumeOut, TheFiveGridFilesHoldTheirFieldsByteForByte) {
  Temp_dir dir;
  Tiny t;
  ASSERT_EQ(plumeout1("run", &t.inputs, &t.grid), 0);
  const std::string deps = read_file("run.deps");
  // Three 4-byte integers, the 8-byte depth, 3 x and 2 y coordinates of 8 bytes each, and 3 * 2 *
  // 2 values of 8 bytes: 156 bytes in all.
  EXPECT_EQ(deps.size(), 12u + 8 + 24 + 16 + 96);
  // Each field has its own offset (3000 here, 1000, 2000, 0 and 50 below), so a field written to
  // the wrong file shows up. The third integer is the number of grains.
  EXPECT_EQ(deps, expected_file(2, 2, [](gint i, gint j, gint g) {
              return 3000 + Tiny_plume::value(i, j, g);
            }));
  EXPECT_EQ(read_file("run.ccnc"), expected_file(2, 2, [](gint i, gint j, gint g) {
              return 1000 + Tiny_plume::value(i, j, g);
            }));
  EXPECT_EQ(read_file("run.ncnc"), expected_file(2, 2, [](gint i, gint j, gint g) {
              return 2000 + Tiny_plume::value(i, j, g);
            }));
  // A field without grains has 0 as its third integer, although one block of data follows.
  EXPECT_EQ(read_file("run.ualb"),
            expected_file(0, 1, [](gint i, gint j, gint) { return Tiny_plume::value(i, j, 0); }));
  EXPECT_EQ(read_file("run.sln"), expected_file(0, 1, [](gint i, gint j, gint) {
              return 50 + Tiny_plume::value(i, j, 0);
            }));

  // Without the tracer field its file holds zeros.
  Tiny no_sln(false);
  ASSERT_EQ(plumeout1("dry", &no_sln.inputs, &no_sln.grid), 0);
  EXPECT_EQ(read_file("dry.sln"), expected_file(0, 1, [](gint, gint, gint) { return 0.; }));
}

TEST(PlumeOut, AFileThatCannotBeOpenedEndsTheProgram) {
  Tiny t;
  // The message names run.ccnc, so that is the file at which the program stops, before any of the
  // others is reported.
  EXPECT_EXIT(plumeout1("no/such/dir/run", &t.inputs, &t.grid), testing::ExitedWithCode(1),
              "^  PlumeOut1 ERROR: Unable to open the output file. \n"
              "    fndata = no/such/dir/run.ccnc \nExiting program.  \n$");
}

TEST(PlumeOut, AFileReadFromTheInputRunsAndWritesItsPlume) {
  Temp_dir dir;
  Records r;
  GError *error = NULL;
  ASSERT_EQ(read_text(text_of(input_lines), &r, &error), 0);
  // The input file has no field for max_len or strt, and the reader leaves strt at -1, so both
  // must be set before the model runs.
  r.grid.max_len = 3000;
  r.options.strt = 0;
  ASSERT_EQ(plume_test::stderr_of([&] { EXPECT_EQ(plume(&r.inputs, &r.grid, &r.options), 0); }),
            "");
  ASSERT_EQ(plumeout1("river", &r.inputs, &r.grid), 0);
  const std::string deps = read_file("river.deps");
  // The cast comes first so that the product is formed in size_t, not in gint.
  const size_t n = (size_t)r.grid.lx * r.grid.ly;
  ASSERT_EQ(deps.size(), 12 + 8 + 8 * (r.grid.lx + r.grid.ly) + 8 * 2 * n);
  gint32 head[3];
  memcpy(head, deps.data(), sizeof head);
  EXPECT_EQ(head[0], r.grid.lx);
  EXPECT_EQ(head[1], r.grid.ly);
  EXPECT_EQ(head[2], 2);
  // Grain 1 at node (5, zy): after the header, grain 0's block and 5 x nodes.
  double v = 0;
  // The header takes 12 + 8 = 20 bytes, so the doubles do not start at a multiple of 8. memcpy
  // reads them without needing alignment.
  memcpy(&v, deps.data() + 20 + 8 * (r.grid.lx + r.grid.ly) + 8 * (n + 5 * r.grid.ly + r.grid.zy),
         sizeof v);
  EXPECT_EQ(v, r.grid.deps[5][r.grid.zy][1]);
  // Keeps the comparison above from passing on two zeros.
  EXPECT_GT(v, 0);
}

// ---- The run summary ----

// The summary of a plume, with the grid of Tiny and a mass balance, with
// the stop line and its rule left out.
std::string expected_summary(bool straight) {
  // The values must agree with those the log test sets, in the units of the summary: a lambda
  // stored as 9 / 86400 per second is printed as 9 per day. The grid spacings are printed with six
  // decimals, the other numbers in a shorter form.
  std::string s =
      " Model Coefficients:\n\n"
      " Albertson Constant \t = 0.109 \t C1 \t (-) \n"
      " Critical Velocity \t = 0.0001 \t ucrit \t (m/s) \n"
      " Critical Conc. \t = 0.01 \t pcrit \t (kg/m^3) \n"
      " Length of Plug Flow \t = 5.17605 \t plg \t (river widths) \n"
      " Plume spreading angle \t = 14 \t\t sprd \t (deg) \n"
      " #Pts searched in PlumeCent = 11 \t\t npts \t (-) \n"
      " Max. Mass Balance Error = 0.4 \t\t mberr \t (%) \n\n"
      " --- Plume Inputs --- \n\n"
      " River:\t Discharge \t = 210 \t river.Q \t (m^3/s) \n"
      " \t Velocity \t = 1 \t\t river.u0 \t (m/s) \n"
      " \t Width \t\t = 105 \t river.b0 \t (m) \n"
      " \t Depth \t\t = 2 \t river.d0 \t (m) \n"
      " \t Angle \t\t = 10 \t\t river.rma \t (deg) \n\n"
      " Sediment Load: ngrains = 2 \n"
      " \t Grain# \t Lambda (1/day)\t Rho (kg/m^3)\t Cs (kg/m^3) \n"
      " \t 0 \t\t 9 \t\t 1750 \t 0.5 \n"
      " \t 1 \t\t 2.4 \t\t 1650 \t 1 \n"
      "\n Ocean:\t Conc. \t\t\t = 0 \t ocean.Cw \t (kg/m^3) \n"
      " \t Valong \t\t = 0.05 \t\t ocean.vo \t (m/s) \n"
      " \t River Tracer Conc. \t = 1 \t\t ocean.So \t (-) \n"
      " \t Ocean Tracer Conc. \t = 32.1 \t ocean.Sw \t (-) \n"
      " \t Coast Current Width \t = 0.9 \t\t ocean.cc \t (% Li) \n\n"
      " Other Parameters:\n\n"
      " Straight Centerline Flag \t = " +
      std::string(straight ? "1" : "0") +
      " \t\t strt \t (-) \n"
      " Fjord Flag \t\t\t = 0 \t\t fjrd \t (-) \n"
      " Kelvin Wave Flag \t\t = 1 \t\t kwf \t (-) \n"
      " Latitude \t\t\t = 49 \t lat \t (deg. N) \n\n"
      " --- Spatial Array --- \n\n"
      " Points in the River mouth \t = 7 \t ndy \n"
      " X points per Y points \t\t = 1 \t ndx \n\n"
      " Ygrid: # of Y points \t = 2 \t\t ly \t (-) \n"
      " \t grid spacing \t = 15.000000 \t\t dy \t (m) \n"
      " \t Minimum \t = -7.5 \t ymin \t (m) \n"
      " \t Maximum \t = 7.5 \t ymax \t (m) \n"
      " \t Y=0 index \t = 1 \t\t zy \t (-) \n"
      " \t yval[zy] \t = 7.5 \t\t\t (m) \n\n"
      " Xgrid: # of X points \t = 3 \t\t lx \t (-) \n"
      " \t grid spacing \t = 15.000000 \t\t dx \t (m) \n"
      " \t Minimum \t = 0 \t\t xmin \t (m) \n"
      " \t Maximum \t = 30 \t xmax \t (m) \n"
      " \t X=0 index \t = 0 \t\t zx \t (-) \n"
      " \t xval[zx] \t = 0 \t\t\t (m) \n\n"
      " --- Mass Balance Summary --- \n\n"
      "Sediment Balance (kg/day):\n"
      "\t Qs discharging from river \t = 1.8144e+07 \t Tsr \n"
      "\t Initial seafloor Deposit \t = 1.7e+07 \t Tsd[0] \n"
      "\t Percent error \t\t\t = 0.25 \t merr \n"
      "\t Modified seafloor Deposit\t = 1.8e+07 \t Tsd[1] \n\n";
  // The flux balance appears just for a straight plume; otherwise the summary goes from the mass
  // balance straight to the stop line.
  if (straight)
    s += "Sediment Flux Balance (kg/s):\n"
         "\t Qs (river) = 210 \t Qsr      \n"
         "\t Qs ( 5 km) = 100 \t Qsw[0]   \n"
         "\t Qs (10 km) = 50 \t Qsw[1]   \n"
         "\t Qs (20 km) = 25 \t Qsw[2]   \n"
         "\t Qs (40 km) = 12.5 \t Qsw[3] \n\n";
  return s;
}

TEST(PlumeLog, TheSummaryIsWrittenToThePlumeLogWhenItIsOpen) {
  in_child([] {
    // The stop line is local time: fix the zone.
    setenv("TZ", "UTC", 1);
    tzset();
    for (bool straight : {false, true}) {
      Tiny t;
      double conc[] = {0.5, 1.0};
      Plume_sediment sed[] = {{9. / 86400, 1750, 0, 0}, {2.4 / 86400, 1650, 0, 0}};
      Plume_ocean ocean{0, 0.05, 0, 0.9, 1, 32.1};
      t.river = {conc, 210, 1, 0, 105, 2, 10};
      // sed, conc and ocean are locals that inputs merely points to, so they have to live until
      // plumelog returns. The grain count 2 matches the length of both arrays.
      t.inputs = {&t.river, sed, &ocean, 2, 49};
      t.grid.ndy = 7;
      t.grid.ndx = 1;
      t.grid.dx = t.grid.dy = 15;
      t.grid.ymin = -7.5;
      t.grid.ymax = 7.5;
      t.grid.xmax = 30;
      t.grid.zy = 1;
      Plume_options options{0, 1, straight ? 1 : 0, 1, 0, 0};
      // The river's daily supply agrees with its flux: 210 kg/s * 86400 s = 1.8144e7 kg.
      Plume_mass_bal mass{210, {100, 50, 25, 12.5}, 1.8144e7, {1.7e7, 1.8e7}, 0.25};

      char *text = NULL;
      size_t size = 0;
      // plumelog writes to the global fidlog, so a memory stream put there catches the summary.
      fidlog = open_memstream(&text, &size);
      const time_t before = time(NULL);
      EXPECT_EQ(plumelog(&t.inputs, &t.grid, &options, &mass), 0);
      const time_t after = time(NULL);
      // text and size are sure to be current once the stream is flushed or closed, so the close
      // has to come before they are read. The buffer is then the caller's to free.
      fclose(fidlog);
      // The stream is gone, and the closed-log check after the loop relies on fidlog being NULL.
      fidlog = NULL;
      const std::string log(text, size);
      free(text);

      const std::string head = expected_summary(straight);
      // Guards the second substr below, which throws if the log is shorter than the expected head.
      ASSERT_GE(log.size(), head.size());
      EXPECT_EQ(log.substr(0, head.size()), head);
      const std::string tail = log.substr(head.size());
      const std::string rule = " ------------------------- \n\n";
      // The clock may tick during the call, so the time taken just before or just after it is
      // accepted. ctime ends its text with a newline of its own and reuses one buffer, so each
      // result is copied into a string at once.
      EXPECT_TRUE(tail == "\n Stop: " + std::string(ctime(&before)) + "\n" + rule ||
                  tail == "\n Stop: " + std::string(ctime(&after)) + "\n" + rule)
          << tail;
    }
    // A closed log takes nothing.
    Tiny t;
    Plume_options options{};
    Plume_mass_bal mass{};
    // With fidlog NULL the call still succeeds, even though t.inputs has neither sediment nor
    // ocean here.
    EXPECT_EQ(plumelog(&t.inputs, &t.grid, &options, &mass), 0);
  });
}

}  // namespace
