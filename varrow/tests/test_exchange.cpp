// The value exchange of the simulation state: names, shapes and spacings,
// per-column values with their masks, "Erosion", "SeaFloor" and "Voxel"
// names, and the writers.  Each test runs in a child process (mode and
// environment sediment).
#include <fcntl.h>
#include <float.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bsn.h"
#include "child.h"
#include "runner_test.h"
#include "utils.h"
#include "varrow_exchange.h"
#include "varrow_state.h"

using varrow_test::read_file;

namespace {

class Exchange : public varrow_test::TempDir {};

// A state that holds a cube and nothing else.
Varrow_state *state_of(Bsn_cube *cube) {
  Varrow_state *s = varrow_new();
  // The state takes the cube over: the tests call varrow_destroy and never destroy the cube
  // themselves.
  s->p = cube;
  return s;
}

// A cross-section of five columns, tops at 5, 0.05, -0.05, -5 and -20 m.
Varrow_state *section() {
  // One row of five columns, 1000 m by 100 m, with 0.5 m cells. The tops lie on both sides of the
  // sea level at 0, two of them within 5 cm of it, to probe where land and ocean begin.
  Bsn_cube *cube = runner_test::basin(1, 5, 1000, 100, 0.5, {5, 0.05, -0.05, -5, -20});
  bsn_cube_set_sea_level(cube, 0);
  return state_of(cube);
}

// A pointer cannot become a double, so the braces pick the constructor that copies the range from
// v to v + n. The copy can be compared as a whole and outlives the raw array.
std::vector<double> values(const double *v, size_t n) { return {v, v + n}; }

std::vector<gint> ints(const gint *v, size_t n) { return {v, v + n}; }

// What f writes on standard error.
template <class F>
std::string stderr_of(F f) {
  // Text still buffered from before must reach the real standard error, not the file.
  fflush(stderr);
  const int saved = dup(2);
  const int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 2 now refers to the file, so fd itself can be closed. The real standard error
  // survives in saved.
  dup2(fd, 2);
  close(fd);
  f();
  // Flushing has to come before descriptor 2 is restored, or buffered output of f would miss the
  // file and the returned text would lack it.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  return read_file("stderr.txt");
}

// A 3 by 4 basin whose every row climbs from the sea to land: tops -10,
// -5, 2, 5 m, so that the shore columns are (i, 2): ids 2, 6 and 10.
Varrow_state *shelf(gint n_trunks) {
  std::vector<double> z;
  // Ids run along a row first: column (i, j) has id 4 * i + j, so (2, 2) is id 10.
  for (int i = 0; i < 3; ++i)
    for (double h : {-10., -5., 2., 5.}) z.push_back(h);
  Bsn_cube *cube = runner_test::basin(3, 4, 1000, 100, 0.5, z);
  bsn_cube_set_sea_level(cube, 0);
  bsn_cube_set_time_step(cube, 1);
  // r is destroyed as soon as it has been added, so tests must reach the trunks through the cube,
  // as with bsn_cube_borrow_nth_river.
  for (gint k = 0; k < n_trunks; ++k) {
    Bsn_river *r = bsn_river_new(k ? "second" : "first");
    bsn_cube_add_trunk(cube, r);
    bsn_river_destroy(r);
  }
  for (double *v : {&cube->external_river->velocity, &cube->external_river->width,
                    &cube->external_river->depth})
    *v = 1;
  return state_of(cube);
}

}  // namespace

TEST_F(Exchange, NamesAreTheMeasurementsAndTheCellProperties) {
  char **items = varrow_get_exchange_items();
  // g_strv_length counts up to the closing NULL, so the list has to be terminated. The caller
  // frees it with g_strfreev.
  EXPECT_EQ(g_strv_length(items), 18u);
  EXPECT_STREQ(items[1], "SeaFloorDEPTH");
  // The unit is looked up without regard to case or to the SeaFloor prefix, so both spellings give
  // the same text.
  char *unit = varrow_get_exchange_item_unit(items[1]);
  char *same = varrow_get_exchange_item_unit("depth");
  EXPECT_STREQ(unit, same);
  // Needed as well as the comparison above, which would also pass if both units were null.
  EXPECT_NE(unit, nullptr);
  g_free(unit);
  g_free(same);
  g_strfreev(items);
  char **cube_items = varrow_get_exchange_cube_items();
  EXPECT_EQ(g_strv_length(cube_items), 38u);
  g_strfreev(cube_items);
}

TEST_F(Exchange, ShapesAndSpacingsFollowTheNameAndTheDimension) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    for (gint n_x : {1, 3}) {
      Varrow_state *s = state_of(runner_test::basin(n_x, 4, 1000, 100, 0.5));
      const gint r = varrow_get_nz(s);
      const bool flat = n_x == 1;
      // shape and spacing put the slowest dimension first and drop x when n_x is 1: VoxelDensity
      // gives {3, 4, r} on the wide basin and {4, r} on the cross-section. dimen and res keep
      // three entries in either case, with -1 standing for the vertical extent of voxels and 1
      // filling the unused place of Depth. Note that the order of res differs between the two
      // names.
      const struct {
        const char *name;
        std::vector<gint> shape;
        std::vector<double> spacing;
        std::vector<gint> dimen;
        std::vector<double> res;
      } cases[] = {
          {"VoxelDensity",
           flat ? std::vector<gint>{4, r} : std::vector<gint>{3, 4, r},
           flat ? std::vector<double>{100, 0.5} : std::vector<double>{1000, 100, 0.5},
           {-1, 4, n_x},
           {0.5, 100, 1000}},
          {"Depth",
           flat ? std::vector<gint>{4} : std::vector<gint>{3, 4},
           flat ? std::vector<double>{100} : std::vector<double>{1000, 100},
           {4, n_x, 1},
           {1000, 100, 0.5}},
      };
      for (const auto &k : cases) {
        const std::string what = std::string(k.name) + (flat ? " 2-D" : " 3-D");
        gint n = 0;
        gint *shape = varrow_get_value_shape(s, k.name, &n);
        // The integers are widened to double so that str can print them. Comparing the printed
        // lists checks the number of entries along with their values.
        EXPECT_EQ((runner_test::str(std::vector<double>(shape, shape + n))), (runner_test::str(std::vector<double>(k.shape.begin(), k.shape.end())))) << ((what + " shape").c_str());
        g_free(shape);
        gint m = 0;
        double *spacing = varrow_get_value_spacing(s, k.name, &m);
        EXPECT_EQ((runner_test::str(values(spacing, (size_t)m))), runner_test::str(k.spacing)) << ((what + " spacing").c_str());
        g_free(spacing);
        // dimen and res are filled in arrays of three that the caller provides, unlike shape and
        // spacing, which are allocated and must be freed.
        gint dimen[3];
        varrow_get_value_dimen(s, k.name, dimen);
        EXPECT_EQ(ints(dimen, 3), k.dimen) << ((what + " dimen").c_str());
        double res[3];
        varrow_get_value_res(s, k.name, res);
        EXPECT_EQ(values(res, 3), k.res) << ((what + " res").c_str());
      }
      varrow_destroy(s);
    }
  });
}

TEST_F(Exchange, MasksHideLandOceanOrBoth) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Varrow_state *s = section();
    const double x = VARROW_NO_VALUE;
    // The masks are bit flags that can be combined. Columns within 5 cm of sea level survive both
    // of them: MASK_LAND hides the top at 5 m but not the one at 0.05 m, and MASK_OCEAN hides -5
    // and -20 m but not -0.05 m.
    const struct {
      gint mask;
      std::vector<double> expected;
    } cases[] = {
        {0, {5, 0.05, -0.05, -5, -20}},
        {MASK_LAND, {x, 0.05, -0.05, -5, -20}},
        {MASK_OCEAN, {5, 0.05, -0.05, x, x}},
        {MASK_LAND | MASK_OCEAN, {x, 0.05, -0.05, x, x}},
    };
    for (const auto &k : cases) {
      double v[5];
      EXPECT_TRUE((varrow_get_surface_value(s, "elevation", v, k.mask) == v)) << ("the caller's array");
      EXPECT_TRUE((runner_test::near(values(v, 5), k.expected, 1e-12))) << (runner_test::str(values(v, 5)).c_str());
    }
    gint shape[3] = {0, 0, 0};
    // Depth is sea level minus elevation, so land comes out negative: the top at 5 m has a depth
    // of -5. The array returned belongs to the caller.
    double *depth = varrow_get_value(s, "DEPTH", shape);
    EXPECT_EQ(shape[0], 5) << ("one dimension of n_y");
    EXPECT_TRUE((runner_test::near(values(depth, 5), {-5, -0.05, 0.05, 5, 20}, 1e-12))) << ("depths");
    g_free(depth);
    EXPECT_TRUE((varrow_get_value(s, "HEIGHT", NULL) == NULL)) << ("an unknown measurement");
    varrow_destroy(s);
  });
}

TEST_F(Exchange, SeaFloorNamesAreMaskedOverLandAndVoxelNamesAreTheCellGrid) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Varrow_state *s = section();
    // One metre on column 3 raises its top from -5 to -4 m. That gives the depth of 4 expected
    // below and, at 0.5 m a cell, two cells of sediment in the voxel grid.
    bsn_cube_col_deposit_equal_amounts(s->p, 3, 1.0);
    gint n_dim = 0;
    gint *shape = NULL;
    // The prefix is recognised in any case and applies the land mask: the column at 5 m has no
    // value, while the one at 0.05 m is still reported.
    double *depth = varrow_get_double(s, "seafloorDepth", &n_dim, &shape);
    EXPECT_EQ(n_dim, 1) << ("dimensions");
    EXPECT_EQ(shape[0], 5) << ("extent");
    EXPECT_TRUE((runner_test::near(values(depth, 5), {VARROW_NO_VALUE, -0.05, 0.05, 4, 20}, 1e-12))) << (runner_test::str(values(depth, 5)).c_str());
    g_free(depth);
    g_free(shape);

    double *voxels = varrow_get_double(s, "VoxelDensity", &n_dim, &shape);
    const gint r = varrow_get_nz(s);
    EXPECT_EQ(n_dim, 2) << ("voxel dimensions of a cross-section");
    // The shape has three entries even though n_dim is 2; the last is the single row in x.
    EXPECT_EQ(ints(shape, 3), (std::vector<gint>{r, 5, 1})) << ("extents, fastest first");
    // The vertical index runs fastest, so column id fills the r values from id * r on.
    std::vector<double> grid(voxels, voxels + 5 * r);
    // The copy is sized beforehand because varrow_get_sediment_value writes into the caller's
    // buffer and returns that same pointer.
    std::vector<double> copy(grid.size());
    EXPECT_TRUE((varrow_get_sediment_value(s, "density", copy.data()) == copy.data())) << ("copy");
    EXPECT_EQ(copy, grid) << ("the same grid");
    // Each profile runs from the top down: water over the land column's
    // surface at 5 m, rock under the deepest base at -20 m.
    EXPECT_EQ(grid.front(), -DBL_MAX) << ("water at the top of the first column");
    EXPECT_EQ(grid.back(), DBL_MAX) << ("rock at the foot of the last column");
    // The range from 3r to 4r is the profile of column 3. The test on v leaves out water, marked
    // -DBL_MAX, and rock, marked DBL_MAX.
    EXPECT_TRUE((std::count_if(grid.begin() + 3 * r, grid.begin() + 4 * r,
                            [](double v) { return v > 0 && v < DBL_MAX; }) == 2)) << ("two cells of sediment on the fourth column");
    g_free(voxels);
    g_free(shape);
    varrow_destroy(s);
  });
}

TEST_F(Exchange, ErosionIsTheChangeOfThicknessSinceTheSnapshot) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Varrow_state *s = section();
    for (gint64 id = 0; id < 5; ++id) bsn_cube_col_deposit_equal_amounts(s->p, id, 1.0);
    // The snapshot must follow the deposits; taken earlier, it would make the metre just laid down
    // count as a change.
    _varrow_save_time_variables(s);
    double *e = varrow_get_value_data(s, "Erosion", NULL);
    EXPECT_TRUE((runner_test::near(values(e, 5), {0, 0, 0, 0, 0}, 0))) << ("0 right after the snapshot");
    g_free(e);
    // Land loses 0.3 m as well, so the zeros expected for the first three columns come from
    // masking and not from unchanged thickness. Erosion masks with 0, where the SeaFloor names use
    // VARROW_NO_VALUE.
    for (gint64 id = 0; id < 5; ++id) bsn_column_remove_top(bsn_cube_col(s->p, id), 0.3);
    gint n_dim = 0;
    gint *shape = NULL;
    e = varrow_get_double(s, "EROSION", &n_dim, &shape);
    // Tops now 5.7, 0.75, 0.65, -4.3, -19.3: the first three are land.
    EXPECT_TRUE((runner_test::near(values(e, 5), {0, 0, 0, -0.3, -0.3}, 1e-12))) << (runner_test::str(values(e, 5)).c_str());
    EXPECT_EQ(n_dim, 1) << ("dimensions");
    g_free(e);
    g_free(shape);
    varrow_destroy(s);
  });
}

namespace {

// A "river" row that takes 0.1 m off every column at every step.
Bsn_process_info run_eroder(Bsn_process *, Bsn_cube *cube) {
  const double before = bsn_cube_mass(cube);
  for (gint64 id = 0; id < bsn_cube_size(cube); ++id)
    bsn_column_remove_top(bsn_cube_col(cube, id), 0.1);
  // The mass removed is measured and reported, so that the tracked run has a figure to balance
  // against what left the cube.
  return {0, before - bsn_cube_mass(cube), 0};
}

// The row of NULLs ends the table.
const Bsn_process_def kEroder[] = {{"river", NULL, run_eroder, NULL}, {NULL, NULL, NULL, NULL}};

}  // namespace

TEST_F(Exchange, ErosionAfterARunCallIsWhatTheCallEroded) {
  varrow_test::in_child([] {
    bsn_mode_set(VARROW_MODE_2D);
    setenv("BSN_TRACK_MASS", "1", 1);
    GError *error = NULL;
    Varrow_state *s = varrow_new();
    s->p = bsn_cube_new_from_file("basin_2d.init", VARROW_TEST_DATA, &error);
    if (!s->p) {
        ADD_FAILURE() << (error->message);
        return;
      }
    s->q = bsn_epoch_queue_new_full("basin_2d.init", VARROW_TEST_DATA, kEroder, NULL, NULL, &error);
    if (!s->q) {
        ADD_FAILURE() << (error->message);
        return;
      }
    const gint n = bsn_cube_size(s->p);
    // The eroder takes 0.1 m in each of three yearly steps, 0.3 m in all, so a metre of sediment
    // leaves it enough to remove to the end.
    for (gint id = 0; id < n; ++id) bsn_cube_col_deposit_equal_amounts(s->p, id, 1.0);
    // Without this snapshot after the deposits, the first reading would show the added metre
    // instead of 0.
    _varrow_save_time_variables(s);
    double *e = varrow_get_value_data(s, "Erosion", NULL);
    EXPECT_EQ(e[n - 1], 0.0) << ("0 after set-up");
    g_free(e);

    varrow_run_until(s, 2);  // two steps of a year
    e = varrow_get_value_data(s, "Erosion", NULL);
    EXPECT_NEAR(e[n - 1], -0.2, 1e-12) << ("two steps of 0.1 m");
    EXPECT_EQ(e[0], 0.0) << ("the land column");
    g_free(e);
    // One more step gives -0.1 and not -0.3, which shows that varrow_run_until takes a new
    // snapshot on each call. Erosion does not add up over calls.
    varrow_run_until(s, 3);
    e = varrow_get_value_data(s, "Erosion", NULL);
    EXPECT_NEAR(e[n - 1], -0.1, 1e-12) << ("only the last call");
    g_free(e);
    varrow_destroy(s);
  });
}

TEST_F(Exchange, TheFiveSetNamesInAnyCase) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Varrow_state *s = section();
    const std::vector<double> base = {1, 2, 3, 4, 5};
    for (const char *name : {"Basement", "BASEMENT", "basement"}) {
      // Raising the bases by 1 first makes each spelling prove itself: without it, the second and
      // third names would pass on the values the first had left.
      varrow_set_double(s, "Uplift", std::vector<double>(5, 1).data());
      varrow_set_double(s, name, base.data());
      EXPECT_EQ(runner_test::bases(s->p), base) << (name);
    }
    // Uplift adds to the bases 1 to 5 set above. The first goes to 1.5, the next two are skipped,
    // -998 is still a real value and takes 4 to -994, and 0 leaves 5 as it is.
    varrow_set_double(s, "uPLIFT", std::vector<double>{0.5, -999, -1000, -998, 0}.data());
    // Values of -999 and below leave their column alone.
    EXPECT_TRUE((runner_test::near(runner_test::bases(s->p), {1.5, 2, 3, -994, 5}, 1e-12))) << (runner_test::str(runner_test::bases(s->p)).c_str());

    varrow_set_double(s, "Basement", std::vector<double>{-10, -10, -10, -10, -10}.data());
    // The values are target elevations, not thicknesses: over bases at -10 m they ask for 2, 0,
    // 0.5, 3 and 0 m of sediment.
    varrow_set_double(s, "depositiontoelevation",
                      std::vector<double>{-8, -10, -9.5, -7, -10}.data());
    double top[5];
    varrow_get_surface_value(s, "Elevation", top, 0);
    EXPECT_TRUE((runner_test::near(values(top, 5), {-8, -10, -9.5, -7, -10}, 1e-9))) << (runner_test::str(values(top, 5)).c_str());

    varrow_set_double(s, "WaterDISCHARGE", std::vector<double>{1, 2, 3, 4, 5}.data());
    // Discharge is indexed by row and then column, so [0][3] holds the fourth value.
    EXPECT_EQ(s->p->discharge[0][3], 4.0) << ("discharge");

    EXPECT_EQ((stderr_of([&] { varrow_set_double(s, "Height", base.data()); })), std::string("varrow_set_double: Height: Unknown value string\n")) << ("unknown name");
    // The tops are read again because the unknown name must leave the cube as it was, besides
    // printing its message.
    varrow_get_surface_value(s, "Elevation", top, 0);
    EXPECT_TRUE((runner_test::near(values(top, 5), {-8, -10, -9.5, -7, -10}, 1e-9))) << ("unchanged");
    varrow_destroy(s);
  });
}

TEST_F(Exchange, BedLoadFluxGoesToTheRiversAtTheShore) {
  // Only the shore ids 2, 6 and 10 count, and only with positive flux: the 5s and 9s of the first
  // case lie on other columns and carry nothing. With 1, 3 and 3 at the shore the total is 7. The
  // first trunk goes to the column with the largest flux and the second to the next one.
  const struct {
    const char *what;
    gint trunks;
    std::vector<double> flux;  // at ids 0 .. 11
    std::vector<gint> hinges;  // ids the trunks' hinges move to, -1 for none
    double carried;            // kg/s of shore flux handed on in all
  } cases[] = {
      {"inland and ocean columns only", 1, {5, 5, 0, 5, 0, 0, 0, 9, 0, 0, 0, 9}, {-1}, 0},
      // The tie between ids 6 and 10 goes to the larger id.
      {"one trunk takes the whole shore", 1, {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 3, 0}, {10}, 7},
      {"two trunks share it", 2, {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 3, 0}, {10, 6}, 7},
      {"no positive flux", 1, {0, 0, -1, 0, 0, 0, 0, 0, 0, 0, -2, 0}, {-1}, 0},
  };
  for (const auto &k : cases) {
    // Each case gets its own child, so hinges moved by one cannot affect the next.
    varrow_test::in_child([&] {
      runner_test::child_setup(false);
      Varrow_state *s = shelf(k.trunks);
      varrow_set_double(s, "BedLoadFlux", k.flux.data());
      for (gint t = 0; t < k.trunks; ++t) {
        const Utl_ind_2 h = bsn_river_hinge(bsn_cube_borrow_nth_river(s->p, t));
        // Id 10 is (10 / 4, 10 % 4) = (2, 2). A trunk that is not moved stays at (0, 0).
        const gint id = k.hinges[(size_t)t];
        const bool moved = id >= 0;
        EXPECT_TRUE(moved ? (h.i == id / 4 && h.j == id % 4) : (h.i == 0 && h.j == 0)) << (k.what);
      }
      // The flux becomes dt / (dx dy) * flux * 10 m^3 of equal parts sand
      // and clay, spread over the day of the record: the grains of its sand
      // (2625 kg/m^3, saturated 1850 in sea water of 1030) are bed load.
      const double sand = 2625. * (1850 - 1030) / (2625 - 1030);
      // With 7 carried, 7 * 10 / 100000 is 7e-4 m^3, half of it sand. At about 1349.5 kg of grains
      // per m^3 that makes 0.472 kg, or about 5.47e-6 kg/s over the day.
      const double bedload = 1. / (1000 * 100) * k.carried * 10 * 0.5 * sand / 86400;
      // Where nothing is carried the tolerance is 0 too, so the bed load must be exactly 0.
      EXPECT_NEAR(s->p->external_river->bedload, bedload, 1e-9 * bedload) << (k.what);
      varrow_destroy(s);
    });
  }
}

TEST_F(Exchange, ValuesAtListedColumnsAndTheChannel) {
  varrow_test::in_child([] {
    runner_test::child_setup(true);
    Varrow_state *s = section();
    const std::vector<double> v = {7, 9};
    // The list ends at -1. Its order matters: column 3 takes the 7 and column 1 the 9.
    const gint ids[] = {3, 1, -1};
    // Names other than the basement are ignored, yet the call still returns 0, so the return value
    // does not show whether anything was set.
    EXPECT_EQ((varrow_set_val_at(s->p, "Uplift", ids, v.data())), 0) << ("another name");
    EXPECT_EQ(runner_test::bases(s->p), (std::vector<double>{5, 0.05, -0.05, -5, -20})) << ("unchanged");
    EXPECT_EQ((varrow_set_val_at(s->p, "basement", ids, v.data())), 0) << ("listed");
    EXPECT_EQ(runner_test::bases(s->p), (std::vector<double>{5, 9, -0.05, 7, -20})) << ("the k-th listed column takes the k-th value");
    // Five columns have ids 0 to 4, so 5 is outside. Column 2 comes first in the list and is
    // valid, but keeps its base: a bad id stops the whole call from taking effect.
    const gint outside[] = {2, 5, -1};
    EXPECT_EQ((varrow_set_val_at(s->p, "BASEMENT", outside, v.data())), 1) << ("an id outside");
    EXPECT_EQ((bsn_column_base_height(bsn_cube_col(s->p, 2))), -0.05) << ("nothing set");
    const std::vector<double> all = {1, 2, 3, 4, 5};
    // Without a list, there must be one value for every column, in id order.
    varrow_set_val_at(s->p, "BASEMENT", NULL, all.data());
    EXPECT_EQ(runner_test::bases(s->p), all) << ("no list");

    const double width = 12, depth = 3, velocity = 1.5, conc = 0.4, bedload = 80, sea = -2;
    // The setters take their value by pointer. Bed load and sea level are read back through the
    // cube below, which shows that the setters reach the cube held by the state.
    varrow_set_channel_width(s, &width);
    varrow_set_channel_depth(s, &depth);
    varrow_set_channel_velocity(s, &velocity);
    varrow_set_channel_suspended_load(s, &conc);
    varrow_set_channel_bedload(s, &bedload);
    varrow_set_sea_level(s, &sea);
    EXPECT_EQ(varrow_get_channel_width(s), 12.0) << ("width");
    EXPECT_EQ(varrow_get_channel_depth(s), 3.0) << ("depth");
    EXPECT_EQ(varrow_get_channel_velocity(s), 1.5) << ("velocity");
    EXPECT_EQ(varrow_get_channel_suspended_load(s), 0.4) << ("concentration");
    EXPECT_EQ(bsn_hydro_bedload(bsn_cube_external_river(s->p)), 80.0) << ("bed load");
    EXPECT_EQ(bsn_cube_sea_level(s->p), -2.0) << ("sea level");
    varrow_destroy(s);
  });
}

TEST_F(Exchange, ASurfaceValuePrintsAsABrick) {
  varrow_test::in_child([] {
    runner_test::child_setup(false);
    Varrow_state *s = shelf(0);
    EXPECT_TRUE((varrow_print_surface_value(s, "top", "ELEVATION"))) << ("printed");
    // The prefix yields two files, a text header top.bov and the raw values in top.dat. The header
    // gives the fastest dimension first, so the 3 by 4 basin reads 4 3 1.
    EXPECT_TRUE(read_file("top.bov").find("DATA_SIZE: 4 3 1\n") != std::string::npos) << ("size");
    const std::string dat = read_file("top.dat");
    EXPECT_EQ(dat.size(), 12 * sizeof(double)) << ("twelve values");
    std::vector<double> z(12);
    memcpy(z.data(), dat.data(), dat.size());
    // z[3] tells the two possible orders apart: it is 5, the end of the first row, when ids run
    // along y, but would be -5 if x ran fastest.
    EXPECT_TRUE(z[0] == -10 && z[3] == 5 && z[11] == 5) << ("in column-id order");
    EXPECT_TRUE((!varrow_print_surface_value(s, NULL, "ELEVATION"))) << ("no prefix");
    varrow_destroy(s);
  });
}
