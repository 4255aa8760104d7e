// The cube's discharge and bed-load grids, external river, river list,
// per-river accessors, rivers placed on the grid, clock and constants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "cube_map.h"
#include "sediment_test.h"
#include "varrow_test.h"

using sediment_test::EnvSediment;

namespace {

// Exercises a cube's river functions through a shared fixture whose helpers build a river, add it
// as a trunk and check its grids. A river or record handed to the cube is copied, so tests destroy
// their own and go on with the trunk pointer the cube returned. Branch grids belong to the cube's
// rivers, and plain copies come without them. Bad arguments are expected to print a "requirement
// failed" line on stderr and return a neutral value, so such calls sit between a stderr capture
// and a search of its text.
class CubeRiver : public EnvSediment {
 protected:
  // A named river with a record of 4 classes and the given bedload.
  static Bsn_river *river(const char *name, double bedload = 0) {
    // The river keeps its own copy of the record, which is why h can be destroyed before the river
    // is returned. The caller owns the river and must destroy it.
    Bsn_river *r = bsn_river_new(name);
    Bsn_hydro *h = bsn_hydro_new(4);
    bsn_hydro_set_bedload(h, bedload);
    bsn_river_set_hydro(r, h);
    bsn_hydro_destroy(h);
    return r;
  }
  // Adds a copy of a new river and returns the trunk.
  static Bsn_river *add(Bsn_cube *c, const char *name, double bedload = 0) {
    // The local river is only a template: the trunk returned lives in the cube's list and goes
    // with the cube, so a test must not destroy it while it is listed.
    Bsn_river *r = river(name, bedload);
    Bsn_river *trunk = bsn_cube_add_trunk(c, r);
    bsn_river_destroy(r);
    return trunk;
  }
  // Every branch of the trunk carries a grid of its own.
  static void expect_grids(const Bsn_cube *c, const Bsn_river *trunk) {
    // The array ends with a NULL entry and is the caller's to free. g_free releases the array
    // alone, since the branches still belong to the trunk. A NULL array would pass without any
    // check, so tests also compare the branch count.
    Bsn_river **branches = bsn_river_branches(trunk);
    for (Bsn_river **b = branches; b && *b; b++) EXPECT_NE(bsn_cube_in_suspension(c, *b), nullptr);
    g_free(branches);
  }
};

// Turns an index pair into a type that EXPECT_EQ can compare and print.
std::pair<int, int> pair_of(Utl_ind_2 p) { return {p.i, p.j}; }

// ---- Discharge and bed-load grids and the external river ------------------------

TEST_F(CubeRiver, GridsAreCopiedInIdOrder) {
  // Different sizes in i and j make a swapped index visible: with 3 columns, cell (1, 2) reads
  // entry 1 * 3 + 2 = 5.
  Bsn_cube *c = bsn_cube_new(2, 3);
  const double q[] = {0, 1, 2, 3, 4, 5};
  const double b[] = {10, 11, 12, 13, 14, 15};
  EXPECT_EQ(bsn_cube_set_discharge(c, q), c);
  EXPECT_EQ(bsn_cube_set_bed_load_flux(c, b), c);
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      EXPECT_EQ(c->discharge[i][j], q[i * 3 + j]);
      EXPECT_EQ(c->bed_load_flux[i][j], b[i * 3 + j]);
    }

  // A cube made empty has no discharge or bed-load grid, so the setters must stop at their own
  // grid check instead of writing.
  Bsn_cube *none = bsn_cube_new_empty(0, 0);
  ::testing::internal::CaptureStderr();
  bsn_cube_set_discharge(c, NULL);
  bsn_cube_set_discharge(none, q);
  bsn_cube_set_bed_load_flux(none, b);
  EXPECT_EQ(bsn_cube_set_discharge(NULL, q), nullptr);
  // Taking the text also ends the capture. The four calls print into one string, so each kind of
  // report is searched for by its own condition.
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (data)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s->discharge)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s->bed_load_flux)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
  // The rejected NULL data left the earlier values in place.
  EXPECT_EQ(c->discharge[1][2], 5);
  bsn_cube_destroy(none);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, ExternalRiverFieldsAreSetInPlace) {
  Bsn_cube *c = bsn_cube_new(1, 2);
  // The record is attached by hand, and the accessor must then return this same pointer, not a
  // copy. The field checks below rely on that by reading through a.
  c->external_river = bsn_hydro_new(4);
  Bsn_hydro *a = bsn_cube_external_river(c);
  EXPECT_EQ(a, c->external_river);

  {
    // The three announcements are diagnostics: the debug log, not the
    // terminal.
    varrow_test::Capture_log log;
    ::testing::internal::CaptureStderr();
    bsn_cube_set_external_river_width(c, 3.5);
    bsn_cube_set_external_river_depth(c, 2);
    bsn_cube_set_external_river_velocity(c, 0.25);
    bsn_cube_set_external_river_bedload(c, 40);
    bsn_cube_set_external_river_suspended_load(c, 1.5);
    // Width, depth and velocity are announced in the log, with %f style decimals and in call
    // order. Bedload and suspended load add no line, and the exact comparison would fail if they
    // did.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(log.text(),
              "other: setting width to 3.500000\nother: setting depth to 2.000000\n"
              "other: setting velocity to 0.250000\n");
  }
  EXPECT_EQ(a->width, 3.5);
  EXPECT_EQ(a->depth, 2);
  EXPECT_EQ(a->velocity, 0.25);
  EXPECT_EQ(a->bedload, 40);
  // One suspended load is written to each of the 4 grain classes, not shared out among them.
  EXPECT_EQ(a->conc, (std::vector<double>{1.5, 1.5, 1.5, 1.5}));

  // A cube without a record, or none at all, changes nothing.
  bsn_hydro_destroy(c->external_river);
  // Cleared so that the next calls meet a cube without a record rather than a pointer to freed
  // memory.
  c->external_river = NULL;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_set_external_river_suspended_load(c, 1), c);
  EXPECT_EQ(bsn_cube_set_external_river_bedload(NULL, 1), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (s)"),
            std::string::npos);
  EXPECT_EQ(bsn_cube_external_river(NULL), nullptr);
  bsn_cube_destroy(c);
}

// ---- The river list --------------------------------------------------------------

TEST_F(CubeRiver, NthRiversCountFromTheNewest) {
  // New trunks go to the front of the list: after adding A and then B, index 0 is B and index 1 is
  // A. Adding another river would shift both.
  Bsn_cube *c = bsn_cube_new(3, 3);
  Bsn_river *a = add(c, "A", 1);
  Bsn_river *b = add(c, "B", 2);
  EXPECT_EQ(bsn_cube_borrow_nth_river(c, 0), b);
  EXPECT_EQ(bsn_cube_borrow_nth_river(c, 1), a);
  bsn_river_set_angle(a, 0.5);
  EXPECT_DOUBLE_EQ(bsn_cube_nth_river_angle(c, 1), 0.5);
  bsn_river_set_mouth(b, 2, 1);
  EXPECT_EQ(pair_of(bsn_cube_nth_river_mouth(c, 0)), std::make_pair(2, 1));

  // Unlike the borrow call, this one returns a separate river that the caller must destroy.
  Bsn_river *copy = bsn_cube_nth_river(c, 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_STREQ(bsn_river_name_loc(copy), "A");
  EXPECT_EQ(bsn_river_get_susp_grid(copy), nullptr);  // copies carry no grids
  bsn_river_destroy(copy);

  ::testing::internal::CaptureStderr();
  // With two rivers, index 2 is the first past the end and -1 lies before the start. Pointers fall
  // back to NULL, the angle to 0 and the mouth to (-1, -1), which is no cell of the grid.
  EXPECT_EQ(bsn_cube_borrow_nth_river(c, 2), nullptr);
  EXPECT_EQ(bsn_cube_nth_river(c, -1), nullptr);
  EXPECT_EQ(bsn_cube_nth_river_angle(c, 2), 0);
  EXPECT_EQ(pair_of(bsn_cube_nth_river_mouth(c, 2)), std::make_pair(-1, -1));
  EXPECT_EQ(bsn_cube_borrow_nth_river(NULL, 0), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (r)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, SettingTheNthRiverCopiesItWithGridsForNewBranches) {
  Bsn_cube *c = bsn_cube_new(3, 3);
  add(c, "A");
  Bsn_river *b = add(c, "B");
  // Remembered so that the test can tell a kept grid from one that was freed and replaced.
  Bsn_cell_grid *grid = bsn_cube_in_suspension(c, b);

  Bsn_river *src = river("C", 7);
  // The split gives the source a trunk and two branches. The cube's river B has only a trunk, so
  // copying must create two branches and give both a grid.
  bsn_river_split(src);
  EXPECT_EQ(bsn_cube_set_nth_river(c, 0, src), c);
  bsn_river_destroy(src);
  // The contents are copied into the existing trunk. Pointers to it stay valid, though its name,
  // load and branches are now those of the source.
  EXPECT_EQ(bsn_cube_borrow_nth_river(c, 0), b);
  EXPECT_STREQ(bsn_river_name_loc(b), "C");
  EXPECT_EQ(bsn_river_bedload(b), 7);
  EXPECT_EQ(bsn_river_n_branches(b), 3);
  EXPECT_EQ(bsn_cube_in_suspension(c, b), grid);  // the trunk keeps its own
  expect_grids(c, b);

  ::testing::internal::CaptureStderr();
  // There is no third river to overwrite, so the call reports the lack of a list node and still
  // returns the cube. Only the NULL cube makes it return NULL.
  EXPECT_EQ(bsn_cube_set_nth_river(c, 2, b), c);
  EXPECT_EQ(bsn_cube_set_nth_river(NULL, 0, b), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (node)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, SplittingATrunkGivesItsNewBranchesGrids) {
  Bsn_cube *c = bsn_cube_new(3, 3);
  Bsn_river *t = add(c, "Delta", 8);
  Bsn_cell_grid *grid = bsn_cube_in_suspension(c, t);
  EXPECT_EQ(bsn_cube_split_river(c, "DELTA"), c);  // names match without case
  EXPECT_EQ(bsn_cube_n_branches(c), 3);
  EXPECT_EQ(bsn_cube_in_suspension(c, t), grid);
  expect_grids(c, t);
  // Siblings must not share a grid, or sediment put in one would show up in the other.
  EXPECT_NE(bsn_cube_in_suspension(c, bsn_river_left(t)),
            bsn_cube_in_suspension(c, bsn_river_right(t)));
  // The trunk's load of 8 is halved between the two new branches.
  EXPECT_EQ(bsn_river_bedload(bsn_river_left(t)), 4);

  // Splitting again by the trunk's name works on a leaf and adds two more branches, so the count
  // goes from 3 to 5.
  bsn_cube_split_river(c, "delta");  // the left leaf now
  EXPECT_EQ(bsn_cube_n_branches(c), 5);
  expect_grids(c, t);
  // An unknown name and a NULL name leave the branches as they are.
  bsn_cube_split_river(c, "nile");
  bsn_cube_split_river(c, NULL);
  EXPECT_EQ(bsn_cube_n_branches(c), 5);
  EXPECT_EQ(bsn_cube_split_river(NULL, "delta"), nullptr);

  bsn_cube_remove_river(c, t);  // every grid goes with its branch
  EXPECT_EQ(bsn_cube_n_rivers(c), 0);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, ReplacingTheListHandsTheOldOneBack) {
  Bsn_cube *c = bsn_cube_new(2, 2);
  Bsn_river *a = add(c, "A");
  // The old list has to be fetched before the swap, since the setter returns the cube and not the
  // list it replaced.
  GList *old = bsn_cube_river_list(c);
  // The cube takes over this list and its river, so neither is freed here.
  GList *list = g_list_prepend(NULL, bsn_river_new("X"));
  EXPECT_EQ(bsn_cube_set_river_list(c, list), c);
  EXPECT_EQ(bsn_cube_river_list(c), list);
  ASSERT_EQ(g_list_length(old), 1u);
  EXPECT_EQ(old->data, a);
  EXPECT_NE(bsn_river_get_susp_grid(a), nullptr);  // the old trunk keeps its grid
  // Whoever replaces the list must free the old one, both its nodes and its rivers. After this the
  // pointer a is no longer valid.
  g_list_free_full(old, [](gpointer r) { bsn_river_destroy(static_cast<Bsn_river *>(r)); });
  EXPECT_EQ(bsn_cube_set_river_list(NULL, NULL), nullptr);
  bsn_cube_destroy(c);
}

// ---- Per-river accessors -------------------------------------------------------------

TEST_F(CubeRiver, AccessorsReachOnlyTheCubesTrunks) {
  Bsn_cube *c = bsn_cube_new(4, 4);
  Bsn_river *t = add(c, "T", 12);
  bsn_river_set_hinge(t, 1, 2);
  bsn_river_set_mouth(t, 3, 2);
  bsn_river_set_angle(t, 0.25);
  EXPECT_DOUBLE_EQ(bsn_cube_river_angle(c, t), 0.25);
  EXPECT_EQ(bsn_cube_river_bedload(c, t), 12);
  EXPECT_EQ(pair_of(bsn_cube_river_hinge(c, t)), std::make_pair(1, 2));
  EXPECT_EQ(pair_of(bsn_cube_river_mouth(c, t)), std::make_pair(3, 2));
  // The record returned is a copy owned by the caller. Changing its bedload to 30 does not reach
  // the river until it is set back, and setting copies it once more, so h still has to be
  // destroyed.
  Bsn_hydro *h = bsn_cube_river_hydro(c, t);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, t->hydro.get());
  EXPECT_EQ(h->bedload, 12);
  h->bedload = 30;
  EXPECT_EQ(bsn_cube_river_set_hydro(c, t, h), c);
  EXPECT_EQ(bsn_river_bedload(t), 30);
  EXPECT_NE(t->hydro.get(), h);

  // A river that is not a trunk of the cube is reported and not touched.
  Bsn_river *stray = river("S", 5);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_river_angle(c, stray), 0);
  EXPECT_EQ(bsn_cube_river_bedload(c, stray), 0);
  EXPECT_EQ(bsn_cube_river_hydro(c, stray), nullptr);
  EXPECT_EQ(pair_of(bsn_cube_river_mouth(c, stray)), std::make_pair(-1, -1));
  EXPECT_EQ(pair_of(bsn_cube_river_hinge(NULL, t)), std::make_pair(-1, -1));
  bsn_cube_river_set_hydro(c, stray, h);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Counts the matches, starting each search one character past the last hit. The six calls above
  // give six reports. The one with a NULL cube is among them: it finds no trunk and so reports
  // (r).
  size_t n = 0;
  for (size_t at = err.find("requirement failed : (r)"); at != std::string::npos;
       at = err.find("requirement failed : (r)", at + 1))
    n++;
  EXPECT_EQ(n, 6u);
  // The attempt to set a record with bedload 30 did not reach the stray river.
  EXPECT_EQ(bsn_river_bedload(stray), 5);
  bsn_hydro_destroy(h);
  bsn_river_destroy(stray);
  bsn_cube_destroy(c);
}

// ---- Placing a river on the grid --------------------------------------------------------

TEST_F(CubeRiver, PathEndsGiveTheAngleOnTheGrid) {
  // Land but for row 6 and column 6.
  Bsn_cube *c = cube_map::make(
      {"######.", "######.", "######.", "######.", "######.", "######.", "......."}, 100, 100);
  // One river serves for each case, because setting the path ends overwrites its hinge, mouth and
  // angle.
  Bsn_river *r = bsn_river_new("r");
  const Utl_ind_2 start = utl_ind_2_create(5, 5);
  // The angle is taken in metres, not in cells: atan2(dj * dy, di * dx). From (5, 5) to (4, 6)
  // with cells of 100 by 50 this is atan2(50, -100), about 2.68, where counting cells would give 3
  // * pi / 4, about 2.36.
  struct Case {
    int i, j;
    double dx, dy, angle;
  } cases[] = {
      {6, 5, 100, 100, 0},
      {5, 6, 100, 100, M_PI / 2},
      {5, 6, 100, 50, M_PI / 2},
      {4, 6, 100, 50, std::atan2(50., -100.)},
  };
  ::testing::internal::CaptureStderr();
  for (const Case &k : cases) {
    bsn_cube_set_x_res(c, k.dx);
    bsn_cube_set_y_res(c, k.dy);
    const Utl_ind_2 end = utl_ind_2_create(k.i, k.j);
    EXPECT_EQ(bsn_cube_set_river_path_ends(r, c, &start, &end), r);
    EXPECT_DOUBLE_EQ(bsn_river_angle(r), k.angle) << k.i << ", " << k.j;
    EXPECT_EQ(pair_of(bsn_river_hinge(r)), std::make_pair(5, 5));
    EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(k.i, k.j));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // every end was a coast cell

  // The angle is set last, within the river's limits; ends that are not
  // land and coast are reported, and the river is placed all the same.
  bsn_river_set_angle_limit(r, -0.5, 0.5);
  // Cell (6, 6) touches only water, so it is no coast, and (6, 5) is itself water, so it is no
  // land start. The direction between them is pi / 2, which the limit cuts to 0.5.
  const Utl_ind_2 deep = utl_ind_2_create(6, 6), wet = utl_ind_2_create(6, 5);
  ::testing::internal::CaptureStderr();
  bsn_cube_set_river_path_ends(r, c, &wet, &deep);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (is_coast_cell(s, end[0], end[1]))"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (is_land_cell(s, start[0], start[1]))"),
            std::string::npos);
  EXPECT_DOUBLE_EQ(bsn_river_angle(r), 0.5);
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(6, 6));
  bsn_river_destroy(r);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, RayPlacesTheMouthWhereThePathReachesTheSea) {
  Bsn_cube *c = cube_map::make({"#####", "#####", "#####", "#~...", "....."}, 100, 100);
  Bsn_river *r = bsn_river_new("r");
  // Angle 0 runs towards higher i at a fixed j, so from (0, 1) the ray crosses (1, 1) and (2, 1)
  // and stops at (3, 1).
  const Utl_ind_2 hinge = utl_ind_2_create(0, 1);
  EXPECT_EQ(bsn_cube_set_river_path_ray(r, c, &hinge, 0), r);
  EXPECT_EQ(pair_of(bsn_river_hinge(r)), std::make_pair(0, 1));
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(3, 1));
  // The full turn is dropped first. At 45 degrees on square cells the ray goes through (1, 2) and
  // (2, 3) and meets the water at (3, 4).
  bsn_cube_set_river_path_ray(r, c, &hinge, 2 * M_PI + M_PI / 4);  // reduced to 45 degrees
  EXPECT_NEAR(bsn_river_angle(r), M_PI / 4, 1e-12);
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(3, 4));

  // A higher sea floods the hinge: the mouth is the hinge.
  bsn_cube_set_sea_level(c, 2);
  // The mouth is not updated by the change of sea level alone. This call walks the ray again from
  // the stored hinge and angle.
  EXPECT_EQ(bsn_cube_find_river_mouth(c, r), r);
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(0, 1));

  ::testing::internal::CaptureStderr();
  bsn_cube_set_river_path_ray(r, c, NULL, 1);
  bsn_cube_set_river_path_ray(r, NULL, &hinge, 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (hinge_pos)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
  // Both rejected calls asked for an angle of 1, and neither changed the river.
  EXPECT_NEAR(bsn_river_angle(r), M_PI / 4, 1e-12);
  EXPECT_EQ(bsn_cube_find_river_mouth(NULL, r), r);
  bsn_river_destroy(r);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, MouthPositionIsWhereTheRayLeavesTheMouthCell) {
  // The ray starts at the centre of the hinge cell: (2.5 * dx, 2.5 * dy). With cells of 30 by 70
  // and an angle of pi / 2, x stays at 2.5 * 30 = 75 and y ends at the grid's edge, 5 * 70 = 350.
  struct Case {
    double angle, dx, dy;
    double x, y;  // m
  } cases[] = {
      {0, 100, 100, 500, 250},
      {M_PI / 2, 100, 100, 250, 500},
      {-M_PI / 2, 100, 100, 250, 0},
      {-M_PI, 100, 100, 0, 250},
      {M_PI / 2, 30, 70, 75, 350},
      // Through the mouth cell's far corner.
      {M_PI / 4, 100, 100, 500, 500},
      {3 * M_PI / 4, 100, 100, 0, 500},
      {-M_PI / 4, 100, 100, 500, 0},
      {-3 * M_PI / 4, 100, 100, 0, 0},
      {std::atan2(50., 100.), 100, 50, 500, 250},
      {std::atan2(-50., -100.), 100, 50, 0, 0},
  };
  // With no sea on the map the ray runs to the last cell inside the grid, so the expected points
  // lie on the grid's outer edge.
  const std::vector<std::string> land = {"#####", "#####", "#####", "#####", "#####"};
  const Utl_ind_2 hinge = utl_ind_2_create(2, 2);
  for (const Case &k : cases) {
    Bsn_cube *c = cube_map::make(land, k.dx, k.dy);
    Bsn_river *r = bsn_river_new("r");
    bsn_cube_set_river_path_ray(r, c, &hinge, k.angle);
    // The point is allocated for the caller, who frees it with g_free.
    Utl_pt_2 *p = bsn_cube_river_mouth_position(c, r);
    ASSERT_NE(p, nullptr) << k.angle;
    EXPECT_NEAR(p->x, k.x, 1e-9) << k.angle;
    EXPECT_NEAR(p->y, k.y, 1e-9) << k.angle;
    g_free(p);
    bsn_river_destroy(r);
    bsn_cube_destroy(c);
  }

  // A hinge under water is its own mouth: the ray leaves the hinge cell.
  Bsn_cube *c = cube_map::make({"...", "...", "..."}, 10, 10);
  Bsn_river *r = bsn_river_new("r");
  const Utl_ind_2 centre = utl_ind_2_create(1, 1);
  bsn_cube_set_river_path_ray(r, c, &centre, 0);
  Utl_pt_2 *p = bsn_cube_river_mouth_position(c, r);
  ASSERT_NE(p, nullptr);
  // The centre of cell (1, 1) is (15, 15) and its far edge in i is at x = 20.
  EXPECT_NEAR(p->x, 20, 1e-12);
  EXPECT_NEAR(p->y, 15, 1e-12);
  g_free(p);

  // A mouth off the ray has no such point.
  bsn_river_set_mouth(r, 0, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_river_mouth_position(c, r), nullptr);
  EXPECT_EQ(bsn_cube_river_mouth_position(c, NULL), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" : should not be reached\n"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (this_river)"), std::string::npos);
  bsn_river_destroy(r);
  bsn_cube_destroy(c);
}

TEST_F(CubeRiver, RiverMouthsAreAddedAtShoreCells) {
  Bsn_cube *c = cube_map::make({"#####", "#####", "....."}, 100, 100);
  // The same record is used for several rivers and cubes below. That works because each river
  // takes a copy, and it is destroyed once at the end.
  Bsn_hydro *h = bsn_hydro_new(4);
  h->bedload = 9;
  Bsn_river *old = add(c, "old");

  ::testing::internal::CaptureStderr();
  // Ids count along j first: with 5 columns, 7 = 1 * 5 + 2. The shore cell becomes the hinge, and
  // its water neighbour (2, 2) becomes the mouth, which gives angle 0.
  Bsn_river *r = bsn_cube_add_river_mouth(c, 7, h);  // (1, 2)
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(bsn_cube_borrow_nth_river(c, 0), r);
  EXPECT_EQ(bsn_cube_borrow_nth_river(c, 1), old);
  // A river added this way has no name, so it is reached by its pointer or its place in the list.
  EXPECT_EQ(bsn_river_name_loc(r), nullptr);
  EXPECT_NE(bsn_cube_in_suspension(c, r), nullptr);
  EXPECT_EQ(bsn_river_bedload(r), 9);
  EXPECT_NE(r->hydro.get(), h);
  EXPECT_EQ(pair_of(bsn_river_hinge(r)), std::make_pair(1, 2));
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(2, 2));
  EXPECT_EQ(bsn_river_angle(r), 0);
  bsn_cube_destroy(c);

  // Id 0 is a cell like any other; a spit with water on both sides sends its
  // river towards i-1.
  c = cube_map::make({"#....", "#####", "....."}, 100, 100);
  // Cell (0, 0) has land at (1, 0) and water at (0, 1), so the river points along j, at pi / 2.
  r = bsn_cube_add_river_mouth(c, 0, h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(0, 1));
  EXPECT_DOUBLE_EQ(bsn_river_angle(r), M_PI / 2);
  // Cell (1, 2) has water at both (0, 2) and (2, 2). The choice of (0, 2) turns the river to pi.
  r = bsn_cube_add_river_mouth(c, 7, h);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(0, 2));
  EXPECT_NEAR(bsn_river_angle(r), M_PI, 1e-9);

  EXPECT_EQ(bsn_cube_n_rivers(c), 2);
  bsn_cube_destroy(c);

  // Cells that cannot hold a mouth add no river.
  c = cube_map::make({"###", "###", "..."}, 100, 100);
  ::testing::internal::CaptureStderr();
  // Id 9 is the first past a grid of 3 * 3 cells. Id 4 is (1, 1), a proper shore cell, so the
  // calls using it fail only for the NULL record or the NULL cube.
  EXPECT_EQ(bsn_cube_add_river_mouth(c, 1, h), nullptr);  // (0, 1): no water next to it
  EXPECT_EQ(bsn_cube_add_river_mouth(c, 7, h), nullptr);  // under water
  EXPECT_EQ(bsn_cube_add_river_mouth(c, -1, h), nullptr);
  EXPECT_EQ(bsn_cube_add_river_mouth(c, 9, h), nullptr);
  EXPECT_EQ(bsn_cube_add_river_mouth(c, 4, NULL), nullptr);
  EXPECT_EQ(bsn_cube_add_river_mouth(NULL, 4, h), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  for (const char *text :
       {"(is_shore_cell(s, i, j))", "(id >= 0)", "(id < bsn_cube_size(s))", "(hydro)", "(s)"})
    EXPECT_NE(err.find(std::string("requirement failed : ") + text), std::string::npos) << text;
  // The check comes after the whole batch: a refused call must not leave a half-made river in the
  // list.
  EXPECT_EQ(bsn_cube_n_rivers(c), 0);
  bsn_cube_destroy(c);

  // A hinge exactly at sea level is no land and its water neighbour no
  // coast: both are reported and the river is placed.
  c = cube_map::make({"=", "."}, 100, 100);
  ::testing::internal::CaptureStderr();
  // The shore check lets this cell through although the stricter land check does not, so a river
  // is returned together with the two reports.
  r = bsn_cube_add_river_mouth(c, 0, h);
  err = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pair_of(bsn_river_mouth(r)), std::make_pair(1, 0));
  EXPECT_NE(err.find("(is_coast_cell(s, end[0], end[1]))"), std::string::npos);
  EXPECT_NE(err.find("(is_land_cell(s, start[0], start[1]))"), std::string::npos);
  bsn_cube_destroy(c);
  bsn_hydro_destroy(h);
}

// ---- Cells ---------------------------------------------------------------------------

TEST_F(CubeRiver, CoastLandAndIndices) {
  Bsn_cube *c = cube_map::make({"#.=", "..."});
  // The expected maps mark with x where each test holds. Cell (1, 1) touches land only at a corner
  // and is no coast, and (1, 2) lies beside the cell at sea level, which does not count as land.
  const std::vector<std::string> coast = {".x.", "x.."}, land = {"x..", "..."};
  for (gint32 i = 0; i < 2; i++)
    for (gint32 j = 0; j < 3; j++) {
      EXPECT_EQ(is_coast_cell(c, i, j), coast[i][j] == 'x') << i << ", " << j;
      EXPECT_EQ(is_land_cell(c, i, j), land[i][j] == 'x') << i << ", " << j;
    }
  // Cells outside the grid answer false, so callers can test neighbours at the border without
  // checking the range first.
  EXPECT_FALSE(is_coast_cell(c, 2, 0));
  EXPECT_FALSE(is_land_cell(c, 0, 3));
  EXPECT_FALSE(is_land_cell(NULL, 0, 0));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(is_coast_cell(NULL, 0, 0));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (s != NULL)"),
            std::string::npos);

  // The inverse of the id rule: with 3 columns, 5 gives i = 5 / 3 = 1 and j = 5 % 3 = 2.
  EXPECT_EQ(pair_of(bsn_cube_sub(c, 5)), std::make_pair(1, 2));
  EXPECT_EQ(pair_of(bsn_cube_sub(c, 0)), std::make_pair(0, 0));
  EXPECT_EQ(pair_of(bsn_cube_sub(NULL, 5)), std::make_pair(-1, -1));
  EXPECT_TRUE(bsn_cube_is_in_domain(c, 1, 2));
  EXPECT_FALSE(bsn_cube_is_in_domain(c, 2, 0));
  EXPECT_FALSE(bsn_cube_is_in_domain(c, 0, -1));
  EXPECT_FALSE(bsn_cube_is_in_domain(NULL, 0, 0));
  bsn_cube_destroy(c);
}

// ---- Time, waves, storm, earthquake and constants ---------------------------------------

TEST_F(CubeRiver, ClockWavesStormQuakeAndConstants) {
  Bsn_cube *c = bsn_cube_new(1, 1);
  c->age = 10;
  // The argument is a step added to the age, not a new age, and may be negative: 10 + 0.5 - 2 =
  // 8.5.
  EXPECT_EQ(bsn_cube_adjust_age(c, 0.5), c);
  EXPECT_EQ(bsn_cube_age(c), 10.5);
  bsn_cube_adjust_age(c, -2);
  EXPECT_EQ(bsn_cube_age(c), 8.5);

  bsn_cube_set_wave_height(c, 2);
  bsn_cube_set_wave_period(c, 8);
  bsn_cube_set_wave_length(c, 90);
  bsn_cube_set_storm(c, 3);
  EXPECT_EQ(bsn_cube_set_quake(c, 0.2), c);
  EXPECT_EQ(bsn_cube_wave_height(c), 2);
  EXPECT_EQ(bsn_cube_wave_period(c), 8);
  EXPECT_EQ(bsn_cube_wave_length(c), 90);
  EXPECT_EQ(bsn_cube_storm(c), 3);
  EXPECT_EQ(bsn_cube_quake(c), 0.2);

  // The fields get distinct values so that two swapped ones would show. The comparison below is by
  // bytes, so a field added to the struct needs a value here too.
  Bsn_constants k;
  k.gravity = 9.8;
  k.rho_sea_water = 1025;
  k.rho_fresh_water = 999;
  k.spare_1 = 1;
  k.spare_2 = 2;
  k.salinity = 34;
  k.rho_quartz = 2640;
  k.rho_mantle = 3310;
  EXPECT_EQ(set_cube_set_constants(c, k), c);
  const Bsn_constants got = bsn_cube_constants(c);
  EXPECT_EQ(memcmp(&got, &k, sizeof k), 0);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_set_quake(NULL, 1), nullptr);
  EXPECT_EQ(set_cube_set_constants(NULL, k), nullptr);
  EXPECT_EQ(bsn_cube_adjust_age(NULL, 1), nullptr);
  EXPECT_EQ(bsn_cube_set_storm(NULL, 1), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Each of the four calls returns NULL, yet only two reports are expected in all: a NULL cube is
  // not announced by each setter.
  size_t n = 0;
  for (size_t at = err.find("requirement failed : (s)"); at != std::string::npos;
       at = err.find("requirement failed : (s)", at + 1))
    n++;
  EXPECT_EQ(n, 2u);
  bsn_cube_destroy(c);
}

}  // namespace
