// Cell classes, the shoreline walk, shore edges and normals, and the line
// paths of rivers on small mapped cubes.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "capture.h"
#include "cube_map.h"
#include "sediment_test.h"

using cube_map::cells;
using cube_map::take_cells;
using sediment_test::EnvSediment;
using Cells = std::vector<std::pair<int, int>>;

namespace {

class Shore : public EnvSediment {};

const std::string kNoWaterEdgeFailure =
    "requirement failed : (shore_edge | (S_NORTH_EDGE & S_EAST_EDGE& S_SOUTH_EDGE & "
    "S_WEST_EDGE))";

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Records messages logged without a domain.
struct MessageLog {
  std::vector<std::string> messages;
  guint id;
  MessageLog() {
    id = g_log_set_handler(
        NULL, G_LOG_LEVEL_MESSAGE,
        [](const char *, GLogLevelFlags, const char *m, gpointer self) {
          static_cast<MessageLog *>(self)->messages.push_back(m);
        },
        this);
  }
  ~MessageLog() { g_log_remove_handler(NULL, id); }
};

// ---- Cell classes ------------------------------------------------------------------

TEST_F(Shore, CellClassesAgainstSeaLevel) {
  // (0, 2) lies exactly at sea level: neither land nor ocean, but both a
  // shore and a coast cell; (2, 1) is half a millimetre under water.
  Bsn_cube *c = cube_map::make({"##=.", "#...", "#,##"});
  struct Class {
    const char *name;
    gboolean (*ij)(const Bsn_cube *, gint32, gint32);
    gboolean (*id)(const Bsn_cube *, gint32);
    std::vector<std::string> mask;
  } classes[] = {
      {"land", is_land_cell, is_land_cell_id, {"xx..", "x...", "x.xx"}},
      {"ocean", is_ocean_cell, is_ocean_cell_id, {"...x", ".xxx", ".x.."}},
      {"shore", is_shore_cell, is_shore_cell_id, {".xx.", "x...", "x.xx"}},
      {"coast", is_coast_cell, is_coast_cell_id, {"..x.", ".xxx", ".x.."}},
      {"boundary", NULL, is_boundary_cell_id, {"xxxx", "x..x", "xxxx"}},
  };
  for (const Class &k : classes) {
    for (gint32 i = 0; i < 3; i++)
      for (gint32 j = 0; j < 4; j++) {
        const gboolean want = k.mask[static_cast<size_t>(i)][static_cast<size_t>(j)] == 'x';
        if (k.ij) {
          EXPECT_EQ(k.ij(c, i, j), want) << k.name << " (" << i << ", " << j << ")";
        }
        EXPECT_EQ(k.id(c, i * 4 + j), want) << k.name << " id " << i * 4 + j;
      }
    if (k.ij) {
      EXPECT_FALSE(k.ij(c, 3, 0)) << k.name;
      EXPECT_FALSE(k.ij(c, 0, -1)) << k.name;
      EXPECT_FALSE(k.id(c, 12)) << k.name;
      EXPECT_FALSE(k.id(c, -1)) << k.name;
    }
  }
  bsn_cube_destroy(c);
}

// ---- The shoreline -------------------------------------------------------------------

TEST_F(Shore, FirstCrossingOnARowOrColumn) {
  Bsn_cube *c = cube_map::make({"##...", "##...", "#....", "...##"});
  struct Case {
    gint32 index;
    gboolean along_i;
    int i, j;  // -1: no crossing
  } cases[] = {
      {0, FALSE, 0, 1},   {2, FALSE, 2, 0},    {3, FALSE, 3, 3},  // water first: the land cell
      {0, TRUE, 2, 0},    {1, TRUE, 1, 1},     {2, TRUE, -1, -1}, {4, TRUE, 3, 4},
      {4, FALSE, -1, -1}, {-1, FALSE, -1, -1}, {5, TRUE, -1, -1},  // outside the grid
  };
  for (const Case &k : cases) {
    Utl_ind_2 *p = bsn_cube_find_shore(c, k.index, k.along_i);
    if (k.i < 0) {
      EXPECT_EQ(p, nullptr) << k.index << " " << k.along_i;
    } else {
      ASSERT_NE(p, nullptr) << k.index << " " << k.along_i;
      EXPECT_EQ(std::make_pair(p->i, p->j), std::make_pair(k.i, k.j));
    }
    g_free(p);
  }
  bsn_cube_destroy(c);

  c = cube_map::make({"#"});  // lines of one cell
  EXPECT_EQ(bsn_cube_find_shore(c, 0, FALSE), nullptr);
  EXPECT_EQ(bsn_cube_find_shore(c, 0, TRUE), nullptr);
  bsn_cube_destroy(c);
}

TEST_F(Shore, StraightCoastIsWalkedAndPrintedFromItsSeed) {
  Bsn_cube *c = cube_map::make({"##...", "##...", "##...", "##..."});
  {
    varrow_test::Capture_log log;
    bsn_cube_set_shore(c);
    EXPECT_EQ(log.text(), "other: shore : 0 , 1\nother: shore : 1 , 1\nother: shore : 2 , 1\n"
                          "other: shore : 3 , 1\n");
  }
  EXPECT_EQ(cells(c->shore), (Cells{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));

  // Rebuilding replaces the list (the old cells are freed with it).
  c->col[3][1]->z = -1;
  ::testing::internal::CaptureStderr();
  bsn_cube_set_shore(c);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cells(c->shore), (Cells{{0, 1}, {1, 1}, {2, 1}, {3, 0}}));
  bsn_cube_destroy(c);
}

TEST_F(Shore, BentCoastIsWalkedRoundTheCorner) {
  Bsn_cube *c = cube_map::make({"###..", "###..", "###..", "....."});
  ::testing::internal::CaptureStderr();
  bsn_cube_set_shore(c);
  ::testing::internal::GetCapturedStderr();
  // From the seed (0, 2) down to the corner (1, 2), where (2, 2) is found
  // after (2, 1) and so walked first; every cell joins after those walked
  // from it.
  EXPECT_EQ(cells(c->shore), (Cells{{0, 2}, {1, 2}, {2, 1}, {2, 0}, {2, 2}}));
  bsn_cube_destroy(c);
}

TEST_F(Shore, EveryShoreCellIsFoundOnce) {
  // (2, 3) is a neighbour of both (3, 2) and (1, 2), found from (2, 1);
  // once found on the first branch it is not found again on the second.
  Bsn_cube *c = cube_map::make({"#####", "#####", "##.##", "#####", "#####"});
  ::testing::internal::CaptureStderr();
  bsn_cube_set_shore(c);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cells(c->shore), (Cells{{2, 1}, {1, 2}, {3, 2}, {2, 3}}));
  bsn_cube_destroy(c);

  // A ragged shore: the walk finds exactly the shore cells, each once.
  c = cube_map::make({"####....", "###.#...", "####..#.", "##.###..", "#.####..", "######.#"});
  const Utl_ind_2 seed = utl_ind_2_create(0, 3);
  Cells line = take_cells(bsn_cube_find_shore_line(c, &seed));
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line[0], std::make_pair(0, 3));
  std::set<std::pair<int, int>> found(line.begin(), line.end());
  EXPECT_EQ(found.size(), line.size());
  std::set<std::pair<int, int>> shore;
  gint64 *ids = bsn_cube_shore_ids(c);
  for (gint64 *id = ids; *id >= 0; id++)
    shore.emplace(static_cast<int>(*id / 8), static_cast<int>(*id % 8));
  g_free(ids);
  // The islet (5, 7) touches no other shore cell.
  ASSERT_EQ(shore.erase({5, 7}), 1u);
  EXPECT_EQ(found, shore);
  bsn_cube_destroy(c);
}

TEST_F(Shore, NoShoreIsLoggedAndLeavesTheListEmpty) {
  Bsn_cube *c = cube_map::make({"###", "###"});
  MessageLog log;
  ::testing::internal::CaptureStderr();
  bsn_cube_set_shore(c);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "There are no shore cells in the domain");
  EXPECT_EQ(c->shore, nullptr);
  bsn_cube_destroy(c);
}

TEST_F(Shore, CellsOrderByIThenJ) {
  struct Case {
    Utl_ind_2 a, b;
    gint want;
  } cases[] = {
      {{1, 2}, {1, 2}, 0},  {{0, 5}, {1, 0}, -1}, {{2, 0}, {1, 5}, 1},
      {{1, 1}, {1, 2}, -1}, {{1, 3}, {1, 2}, 1},
  };
  for (const Case &k : cases) EXPECT_EQ(utl_compare_ind_2(&k.a, &k.b), k.want);

  Utl_ind_2 a = utl_ind_2_create(2, 1), b = utl_ind_2_create(0, 3);
  GList *list = g_list_append(g_list_append(NULL, &a), &b);
  GTree *tree = bsn_create_shore_tree(list);
  EXPECT_EQ(g_tree_nnodes(tree), 2);
  Utl_ind_2 probe = utl_ind_2_create(0, 3);
  EXPECT_EQ(g_tree_lookup(tree, &probe), &b);
  probe.j = 4;
  EXPECT_EQ(g_tree_lookup(tree, &probe), nullptr);
  g_tree_destroy(tree);
  g_list_free(list);
}

// ---- Shore edges and the shore normal --------------------------------------------------

TEST_F(Shore, WaterEdgesAndTheShiftTowardsTheWater) {
  Bsn_cube *c = cube_map::make({"###", "#.#", "###"});
  struct Case {
    gint32 i, j, flags;
    int di, dj;  // the shift
  } cases[] = {
      // Row 0 has no neighbour towards i-1: only the water at (1, 1) counts.
      {0, 1, S_SOUTH_EDGE, 1, 0},
      {2, 1, S_NORTH_EDGE, -1, 0},
      {1, 0, S_WEST_EDGE, 0, 1},
      {1, 2, S_EAST_EDGE, 0, -1},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(bsn_cube_find_shore_edge(c, k.i, k.j), k.flags) << k.i << ", " << k.j;
    Utl_ind_2 *d = bsn_cube_shore_normal_shift(c, k.i, k.j);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::make_pair(d->i, d->j), std::make_pair(k.di, k.dj));
    g_free(d);
  }
  // Under water, outside the grid, or without a water edge: no flags.
  EXPECT_EQ(bsn_cube_find_shore_edge(c, 1, 1), 0);
  EXPECT_EQ(bsn_cube_find_shore_edge(c, 3, 1), 0);
  EXPECT_EQ(bsn_cube_find_shore_edge(c, 0, 0), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_shore_normal_shift(c, 0, 0), nullptr);
  EXPECT_EQ(bsn_cube_find_shore_edge(NULL, 0, 0), 0);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, kNoWaterEdgeFailure), 1u);
  EXPECT_NE(err.find("requirement failed : (s != NULL)"), std::string::npos);
  bsn_cube_destroy(c);

  // Water on opposite sides cancels; so does water all round an islet.
  c = cube_map::make({"...", "###", "...", ".#."});
  const struct {
    gint32 i, j, flags;
  } cancelling[] = {
      {1, 1, S_NORTH_EDGE | S_SOUTH_EDGE},
      {1, 0, S_NORTH_EDGE | S_SOUTH_EDGE},  // no neighbour towards j-1
      {3, 1, S_NORTH_EDGE | S_EAST_EDGE | S_WEST_EDGE},
  };
  for (const auto &k : cancelling) {
    EXPECT_EQ(bsn_cube_find_shore_edge(c, k.i, k.j), k.flags);
    Utl_ind_2 *d = bsn_cube_shore_normal_shift(c, k.i, k.j);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->i, k.i == 3 ? -1 : 0);
    EXPECT_EQ(d->j, 0);
    g_free(d);
  }
  bsn_cube_destroy(c);
}

TEST_F(Shore, ShoreNormalIsMeasuredFromTheJAxis) {
  struct Case {
    gint32 flags;
    double aspect, want;
  } cases[] = {
      {S_SOUTH_EDGE, 1, M_PI / 2},
      {S_NORTH_EDGE, 1, -M_PI / 2},
      {S_WEST_EDGE, 3, 0},
      {S_EAST_EDGE, 3, M_PI},
      {S_SOUTH_EDGE | S_WEST_EDGE, 2, std::atan2(1., 2.)},
  };
  for (const Case &k : cases) EXPECT_DOUBLE_EQ(bsn_shore_normal(k.flags, k.aspect), k.want);

  Bsn_cube *c = cube_map::make({"##", "#.", "##"}, 10, 20);
  EXPECT_DOUBLE_EQ(bsn_cube_shore_normal(c, 0, 1), M_PI / 2);
  EXPECT_DOUBLE_EQ(bsn_cube_shore_normal(c, 1, 0), 0);

  // Without a water edge there is no direction.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isnan(bsn_shore_normal(16, 1)));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count(err, kNoWaterEdgeFailure), 2u);
  EXPECT_NE(err.find("requirement failed : (shift)"), std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(std::isnan(bsn_cube_shore_normal(NULL, 0, 0)));
  EXPECT_EQ(bsn_shore_normal_shift(0), nullptr);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (s)"), std::string::npos);
  EXPECT_EQ(count(err, kNoWaterEdgeFailure), 1u);
  bsn_cube_destroy(c);
}

TEST_F(Shore, ShoreEdgesBetweenRows) {
  Bsn_cube *c = cube_map::make({"#", "#", ".", "."});
  const gboolean edge[] = {FALSE, FALSE, TRUE, FALSE, FALSE};  // i = 0..4
  for (gint32 i = 0; i < 5; i++) EXPECT_EQ(bsn_cube_is_shore_edge(c, i, 0), edge[i]) << i;
  EXPECT_FALSE(bsn_cube_is_shore_edge(c, 2, 1));
  EXPECT_FALSE(bsn_cube_is_shore_edge(NULL, 2, 0));

  struct Case {
    gint32 i;
    int want;  // row of the cell found, -1 for none
  } cases[] = {{2, 2}, {3, 2}, {1, -1}, {0, -1}, {4, -1}, {-1, -1}};
  for (const Case &k : cases) {
    Utl_ind_2 *p = bsn_cube_find_adjacent_shore_edge(c, k.i, 0);
    if (k.want < 0) {
      EXPECT_EQ(p, nullptr) << k.i;
    } else {
      ASSERT_NE(p, nullptr) << k.i;
      EXPECT_EQ(std::make_pair(p->i, p->j), std::make_pair(k.want, 0));
    }
    g_free(p);
  }
  bsn_cube_destroy(c);

  EXPECT_EQ(bsn_rotate_direction(S_NORTH_EDGE, 0), S_NORTH_EDGE);
  EXPECT_EQ(bsn_rotate_direction(S_NORTH_EDGE, 1), S_EAST_EDGE);
  EXPECT_EQ(bsn_rotate_direction(S_NORTH_EDGE, 3), S_WEST_EDGE);
  EXPECT_EQ(bsn_rotate_direction(S_NORTH_EDGE, 4), S_NORTH_EDGE);
  EXPECT_EQ(bsn_rotate_direction(S_SOUTH_EDGE, 3), 32);  // no wrap-around
  EXPECT_EQ(bsn_rotate_direction(S_NORTH_EDGE, -1), S_WEST_EDGE);
  const Utl_ind_2 over = bsn_shift_index_over_edge(3, 4);
  EXPECT_EQ(std::make_pair(over.i, over.j), std::make_pair(2, 4));
}

TEST_F(Shore, CrossShoreColumnsRunDownTheSlopeTo20Metres) {
  // Row 0 deepens along j: 1 m of land, then 5, 12, 19.5, 25 m of water.
  Bsn_cube *c = cube_map::make({"#####", "#####"});
  const double base[] = {1, -5, -12, -19.5, -25};
  for (gint32 j = 0; j < 5; j++) c->col[0][j]->z = base[j];
  GList *cols = bsn_cube_find_cross_shore_columns(c, 0, 0);
  ASSERT_EQ(g_list_length(cols), 4u);
  for (gint32 j = 0; j < 4; j++)
    EXPECT_EQ(g_list_nth_data(cols, static_cast<guint>(j)), c->col[0][j]);
  g_list_free(cols);
  EXPECT_EQ(bsn_cube_find_cross_shore_columns(c, 0, 4), nullptr);  // under 25 m
  EXPECT_EQ(bsn_cube_find_cross_shore_columns(c, 2, 0), nullptr);  // outside

  // Flat land runs to the edge of the grid; a hollow is not walked round.
  cols = bsn_cube_find_cross_shore_columns(c, 1, 2);
  EXPECT_EQ(g_list_length(cols), 3u);
  g_list_free(cols);
  c->col[1][1]->z = -1;
  cols = bsn_cube_find_cross_shore_columns(c, 1, 0);
  EXPECT_EQ(g_list_length(cols), 2u);  // (1, 0) and (1, 1), whose slope leads back
  g_list_free(cols);
  bsn_cube_destroy(c);
}

// ---- Exit sides and points -------------------------------------------------------------

TEST(RayExit, SideOfACellARayLeavesBy) {
  struct Case {
    double x, y, angle;
    gint side;
  } cases[] = {
      // From the centre of a 10 by 10 cell; a ray through a corner leaves by
      // the side before the corner.
      {5, 5, -M_PI, 0},
      {5, 5, -3 * M_PI / 4, 0},
      {5, 5, -M_PI / 2, 1},
      {5, 5, -M_PI / 4, 1},
      {5, 5, 0, 2},
      {5, 5, M_PI / 4, 2},
      {5, 5, M_PI / 2, 3},
      {5, 5, 3 * M_PI / 4, 3},
      {5, 5, M_PI - 1e-9, 0},
      // On the side y = 0 the corner (0, 0) lies level behind the point at
      // -pi: a ray back along -i and a little towards -j leaves by y = 0.
      {5, 0, -M_PI + 0.1, 1},
      {5, 10, M_PI - 0.1, 3},
      {0, 0, M_PI / 4, 2},  // from a corner, through the opposite one
  };
  for (const Case &k : cases)
    EXPECT_EQ(get_path_exit_side(k.x, k.y, k.angle, 10, 10), k.side)
        << k.x << " " << k.y << " " << k.angle;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(get_path_exit_side(5, 5, -M_PI - 0.1, 10, 10), -1);
  EXPECT_EQ(get_path_exit_side(5, 5, M_PI + 0.1, 10, 10), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (angle >= -M_PI)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (angle <= M_PI)"), std::string::npos);
}

TEST(RayExit, ExitPointStepAndEntryPoint) {
  struct Case {
    double x, y, angle;
    double ex, ey;  // exit point
    int di, dj;
    double nx, ny;  // entry point in the next cell
  } cases[] = {
      {50, 25, 0, 100, 25, 1, 0, 0, 25},
      {50, 25, M_PI / 2, 50, 50, 0, 1, 50, 0},
      {50, 25, -M_PI / 2, 50, 0, 0, -1, 50, 50},
      {50, 25, -M_PI, 0, 25, -1, 0, 100, 25},
      // Through the corners of a 100 by 50 cell: diagonal steps.
      {50, 25, std::atan2(50., 100.), 100, 50, 1, 1, 0, 0},
      {50, 25, std::atan2(-50., -100.), 0, 0, -1, -1, 100, 50},
      {50, 25, std::atan2(50., -100.), 0, 50, -1, 1, 100, 0},
      {50, 25, std::atan2(-50., 100.), 100, 0, 1, -1, 0, 50},
      {0, 0, std::atan2(50., 100.), 100, 50, 1, 1, 0, 0},
      {50, 25, std::atan2(1., 4.), 100, 25 + 50 * 0.25, 1, 0, 0, 25 + 50 * 0.25},
  };
  for (const Case &k : cases) {
    const Utl_pt_2 e = get_path_exit_pos(k.x, k.y, k.angle, 100, 50);
    EXPECT_NEAR(e.x, k.ex, 1e-9) << k.angle;
    EXPECT_NEAR(e.y, k.ey, 1e-9) << k.angle;
    const Utl_ind_2 d = get_shift_from_exit_pos(e.x, e.y, 100, 50);
    EXPECT_EQ(std::make_pair(d.i, d.j), std::make_pair(k.di, k.dj)) << k.angle;
    const Utl_pt_2 n = get_path_entrance_pos(e.x, e.y, 100, 50);
    EXPECT_NEAR(n.x, k.nx, 1e-9) << k.angle;
    EXPECT_NEAR(n.y, k.ny, 1e-9) << k.angle;
  }
  // Points within the tolerance of an edge count as on it, on either side.
  const Utl_ind_2 d = get_shift_from_exit_pos(-1e-14, 100 * (1 + 1e-13), 100, 100);
  EXPECT_EQ(std::make_pair(d.i, d.j), std::make_pair(-1, 1));
  const Utl_ind_2 none = get_shift_from_exit_pos(1e-6, 50, 100, 100);
  EXPECT_EQ(std::make_pair(none.i, none.j), std::make_pair(0, 0));
}

// ---- Line paths -------------------------------------------------------------------------

TEST_F(Shore, LinePathsAtTheAxesAndDiagonals) {
  const std::vector<std::string> land = {"#####", "#####", "#####", "#####", "#####"};
  struct Case {
    double angle, dx, dy;
    Cells path;
  } cases[] = {
      {0, 1, 1, {{4, 2}, {3, 2}, {2, 2}}},
      {M_PI / 2, 1, 1, {{2, 4}, {2, 3}, {2, 2}}},
      {-M_PI / 2, 1, 1, {{2, 0}, {2, 1}, {2, 2}}},
      {-M_PI, 1, 1, {{0, 2}, {1, 2}, {2, 2}}},
      {M_PI, 1, 1, {{0, 2}, {1, 2}, {2, 2}}},  // reduced to -pi
      {M_PI / 4, 1, 1, {{4, 4}, {3, 3}, {2, 2}}},
      {3 * M_PI / 4, 1, 1, {{0, 4}, {1, 3}, {2, 2}}},
      {-M_PI / 4, 1, 1, {{4, 0}, {3, 1}, {2, 2}}},
      {-3 * M_PI / 4, 1, 1, {{0, 0}, {1, 1}, {2, 2}}},
      {5 * M_PI / 4, 1, 1, {{0, 0}, {1, 1}, {2, 2}}},
      // Vertical rays on oblong cells stay in their column.
      {M_PI / 2, 30, 7, {{2, 4}, {2, 3}, {2, 2}}},
      {-M_PI / 2, 7, 30, {{2, 0}, {2, 1}, {2, 2}}},
      // Corners of oblong cells.
      {std::atan2(50., 100.), 100, 50, {{4, 4}, {3, 3}, {2, 2}}},
      {std::atan2(-50., -100.), 100, 50, {{0, 0}, {1, 1}, {2, 2}}},
      {std::atan2(50., -100.), 100, 50, {{0, 4}, {1, 3}, {2, 2}}},
      {std::atan2(-50., 100.), 100, 50, {{4, 0}, {3, 1}, {2, 2}}},
  };
  const Utl_ind_2 hinge = utl_ind_2_create(2, 2);
  for (const Case &k : cases) {
    Bsn_cube *c = cube_map::make(land, k.dx, k.dy);
    EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, k.angle)), k.path)
        << k.angle << " on " << k.dx << " by " << k.dy;
    bsn_cube_destroy(c);
  }
}

TEST_F(Shore, LinePathAtAnOddSlopeCrossesEveryCellOnTheLine) {
  Bsn_cube *c =
      cube_map::make({"####", "####", "####", "####", "####", "####", "####", "####"}, 100, 100);
  const Utl_ind_2 hinge = utl_ind_2_create(0, 0);
  EXPECT_EQ(
      take_cells(bsn_cube_find_line_path(c, &hinge, std::atan2(1., 2.))),
      (Cells{
          {7, 3}, {6, 3}, {5, 3}, {5, 2}, {4, 2}, {3, 2}, {3, 1}, {2, 1}, {1, 1}, {1, 0}, {0, 0}}));
  bsn_cube_destroy(c);
}

TEST_F(Shore, TheRayOfALinePathHoldsItsPathAtEverySeaLevel) {
  // Along +i over a shelf that deepens by 0.5 m a cell from 1 m above sea
  // level; at the odd slope, the cells of the earlier test.  At every sea
  // level the path runs along the ray to its first cell 1 mm under water,
  // or to the edge, and the hinge alone is the path when it is below sea
  // level.
  Bsn_cube *c = cube_map::make({"#", "#", "#", "#", "#", "#"});
  for (gint32 i = 0; i < 6; ++i) c->col[i][0]->z = 1 - 0.5 * i;
  Utl_ind_2 ray[8];
  Utl_ind_2 hinge = utl_ind_2_create(0, 0);
  ASSERT_EQ(bsn_cube_line_path_cells(c, &hinge, 0, ray, 8), 6);
  for (gint32 k = 0; k < 6; ++k) EXPECT_TRUE(ray[k].i == k && ray[k].j == 0) << k;
  for (double z : {-3., -1.5, 0., 0.0005, 0.001, 0.2, 1.0, 1.0005, 2.}) {
    SCOPED_TRACE(z);
    bsn_cube_set_sea_level(c, z);
    size_t end = 0;
    if (!bsn_column_is_below(c->col[0][0], z))
      while (end + 1 < 6 && !bsn_column_is_mouth_deep(c->col[ray[end].i][0], z)) ++end;
    const Cells path = take_cells(bsn_cube_find_line_path(c, &hinge, 0));
    ASSERT_EQ(path.size(), end + 1);
    EXPECT_EQ(path.front(), std::make_pair(ray[end].i, 0));
  }
  // Backwards from (3, 0), with room for two cells only; a hinge outside
  // the grid has no ray.
  hinge = utl_ind_2_create(3, 0);
  ASSERT_EQ(bsn_cube_line_path_cells(c, &hinge, -M_PI, ray, 2), 4);
  EXPECT_TRUE(ray[0].i == 3 && ray[1].i == 2);
  EXPECT_EQ(bsn_cube_line_path_cells(c, &hinge, -M_PI, NULL, 0), 4);
  hinge = utl_ind_2_create(6, 0);
  EXPECT_EQ(bsn_cube_line_path_cells(c, &hinge, 0, ray, 8), 0);
  bsn_cube_destroy(c);

  c = cube_map::make({"####", "####", "####", "####", "####", "####", "####", "####"}, 100, 100);
  hinge = utl_ind_2_create(0, 0);
  ASSERT_EQ(bsn_cube_line_path_cells(c, &hinge, std::atan2(1., 2.), ray, 8), 11);
  Cells all(11);
  std::vector<Utl_ind_2> many(11);
  bsn_cube_line_path_cells(c, &hinge, std::atan2(1., 2.), many.data(), 11);
  for (size_t k = 0; k < 11; ++k) all[10 - k] = {many[k].i, many[k].j};
  EXPECT_EQ(all, take_cells(bsn_cube_find_line_path(c, &hinge, std::atan2(1., 2.))));
  bsn_cube_destroy(c);
}

TEST_F(Shore, LinePathStopsAMillimetreUnderWater) {
  // Along +i: (2, 0) lies half a millimetre under water and is passed
  // through; (4, 0), two millimetres under, is the mouth.
  Bsn_cube *c = cube_map::make({"#", "#", ",", "#", "~", "."});
  Utl_ind_2 hinge = utl_ind_2_create(0, 0);
  EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, 0)),
            (Cells{{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}));
  Utl_ind_2 *mouth = bsn_find_river_mouth(c, &hinge, 0);
  ASSERT_NE(mouth, nullptr);
  EXPECT_EQ(std::make_pair(mouth->i, mouth->j), std::make_pair(4, 0));
  g_free(mouth);
  EXPECT_EQ(take_cells(bsn_cube_find_river_path(c, &hinge, 0)).size(), 5u);

  // A hinge under water is the whole path, even half a millimetre under; a
  // hinge at sea level is not under water.
  hinge = utl_ind_2_create(2, 0);
  EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, 0)), (Cells{{2, 0}}));
  hinge = utl_ind_2_create(5, 0);
  EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, -M_PI)), (Cells{{5, 0}}));
  c->col[3][0]->z = 0;
  hinge = utl_ind_2_create(3, 0);
  EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, 0)), (Cells{{4, 0}, {3, 0}}));
  // Leaving the grid first: the last cell inside heads the path.
  EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, -M_PI)),
            (Cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}}));

  // A hinge outside the grid is reported and kept alone; no hinge, no path.
  ::testing::internal::CaptureStderr();
  hinge = utl_ind_2_create(6, 0);
  EXPECT_EQ(take_cells(bsn_cube_find_line_path(c, &hinge, 0)), (Cells{{6, 0}}));
  EXPECT_EQ(bsn_cube_find_line_path(c, NULL, 0), nullptr);
  EXPECT_EQ(bsn_cube_find_line_path(NULL, &hinge, 0), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : "
                     "(utl_is_in_domain(c->n_x, c->n_y, hinge_pos->i, hinge_pos->j))"),
            std::string::npos);
  EXPECT_NE(err.find("requirement failed : (hinge_pos)"), std::string::npos);
  bsn_cube_destroy(c);
}

TEST_F(Shore, RiverPathIdsFromEitherEnd) {
  Bsn_cube *c = cube_map::make({"###", "###", "#.#"}, 10, 10);
  Bsn_river *r = bsn_river_new("r");
  bsn_river_set_hinge(r, 0, 1);
  bsn_river_set_angle(r, 0);
  EXPECT_EQ(take_cells(bsn_cube_river_path(c, r)), (Cells{{2, 1}, {1, 1}, {0, 1}}));

  gint64 *ids = bsn_cube_river_path_id(c, r, TRUE);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(std::vector<gint64>(ids, ids + 4), (std::vector<gint64>{1, 4, 7, -1}));
  g_free(ids);
  ids = bsn_cube_river_path_id(c, r, FALSE);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(std::vector<gint64>(ids, ids + 4), (std::vector<gint64>{7, 4, 1, -1}));
  g_free(ids);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_river_path_id(NULL, r, TRUE), nullptr);
  EXPECT_EQ(bsn_cube_river_path_id(c, NULL, TRUE), nullptr);
  bsn_river_set_hinge(r, 5, 5);  // no column of the path lies in the grid
  EXPECT_EQ(bsn_cube_river_path_id(c, r, TRUE), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (c)"), std::string::npos);
  EXPECT_NE(err.find("requirement failed : (river)"), std::string::npos);
  EXPECT_EQ(bsn_cube_river_path(c, NULL), nullptr);
  bsn_river_destroy(r);
  bsn_cube_destroy(c);
}

// ---- Directions and the river line -------------------------------------------------------

TEST(RiverLine, OffsetAFavouredDirectionStepsBy) {
  struct Case {
    double angle, aspect;
    int si, sj;
  } cases[] = {
      {0, 1, 1, 0},
      {M_PI / 4, 1, 1, 1},  // at 45 degrees on square cells both steps count
      {3 * M_PI / 4, 1, -1, 1},
      {-M_PI / 2, 1, 0, -1},
      {M_PI / 2 - 0.1, 1, 0, 1},
      {-M_PI, 1, -1, 0},
      {0.3, 3, 1, 0},  // a = atan 3: a shallow ray on long cells goes along i
      {1.3, 3, 0, 1},
      {std::atan(3.), 3, 1, 1},
      {0, 1e-300, 1, -1},  // an exact zero sine counts as the sign -1
  };
  for (const Case &k : cases) {
    const Utl_ind_2 d = get_offset_from_angle(k.angle, k.aspect);
    EXPECT_EQ(std::make_pair(d.i, d.j), std::make_pair(k.si, k.sj)) << k.angle << " " << k.aspect;
  }
  ::testing::internal::CaptureStderr();
  get_offset_from_angle(0, 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("requirement failed : (aspect > 0)"),
            std::string::npos);
}

TEST(RiverLine, SideOfTheRiverLine) {
  Bsn_river_hinge h;
  h.hinge_pos = utl_ind_2_create(2, 2);
  struct Case {
    double angle;
    int i, j;
    gint want;
  } cases[] = {
      {M_PI / 4, 4, 4, 0},
      {M_PI / 4, 5, 4, -1},
      {M_PI / 4, 3, 4, 1},
      {M_PI / 2, 2, 9, 0},
      {M_PI / 2, 3, 9, -1},
      {-M_PI / 2, 1, -5, 1},
      // Along i (tan 0): on the line the i decides; off it, the side.
      {0, 2, 2, 0},
      {0, 7, 2, -1},
      {0, 0, 2, 1},
      {0, 9, 3, 1},
      {0, -9, 1, -1},
      {-0., 9, 3, -1},
      {-0., -9, 1, 1},
  };
  for (const Case &k : cases) {
    h.angle = k.angle;
    const Utl_ind_2 cell = utl_ind_2_create(k.i, k.j);
    EXPECT_EQ(is_river_mouth(&cell, &h), k.want) << k.angle << " (" << k.i << ", " << k.j << ")";
  }
  EXPECT_EQ(is_river_mouth(NULL, &h), 0);
}

// ---- Custom walks ------------------------------------------------------------------------

TEST_F(Shore, CustomWalksFollowTheirDirectionUntilTheyStop) {
  Bsn_cube *c = cube_map::make({"####", "####", "##.#", "####"}, 10, 10);
  auto wet = [](const Bsn_cube *s, gint32 i, gint32 j, gpointer) { return is_ocean_cell(s, i, j); };
  auto along_i = [](const Bsn_cube *, gint32, gint32, gpointer) { return 0.; };
  auto diagonal = [](const Bsn_cube *, gint32, gint32, gpointer data) {
    return *static_cast<double *>(data);
  };
  auto back_and_forth = [](const Bsn_cube *, gint32 i, gint32, gpointer) {
    return i % 2 ? M_PI : 0.;
  };

  GList *cols = bsn_cube_find_columns_custom(c, 0, 2, NULL, wet, along_i);
  ASSERT_EQ(g_list_length(cols), 2u);  // stops before the water at (2, 2)
  EXPECT_EQ(g_list_nth_data(cols, 0), c->col[0][2]);
  EXPECT_EQ(g_list_nth_data(cols, 1), c->col[1][2]);
  g_list_free(cols);

  double angle = M_PI / 4;
  cols = bsn_cube_find_columns_custom(c, 0, 0, &angle, wet, diagonal);
  ASSERT_EQ(g_list_length(cols), 2u);  // (0, 0), (1, 1), then (2, 2) is water
  EXPECT_EQ(g_list_nth_data(cols, 1), c->col[1][1]);
  g_list_free(cols);

  cols = bsn_cube_find_columns_custom(c, 0, 0, NULL, wet, along_i);
  EXPECT_EQ(g_list_length(cols), 4u);  // to the edge of the grid
  g_list_free(cols);
  cols = bsn_cube_find_columns_custom(c, 0, 0, NULL, wet, back_and_forth);
  EXPECT_EQ(g_list_length(cols), 2u);  // never walks back over a column
  g_list_free(cols);
  EXPECT_EQ(bsn_cube_find_columns_custom(c, 2, 2, NULL, wet, along_i), nullptr);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(bsn_cube_find_columns_custom(c, 4, 0, NULL, wet, along_i), nullptr);
  EXPECT_EQ(bsn_cube_find_columns_custom(c, 0, 0, NULL, NULL, along_i), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(utl_is_in_domain(s->n_x, s->n_y, i, j))"), std::string::npos);
  EXPECT_NE(err.find("(stop)"), std::string::npos);
  bsn_cube_destroy(c);
}

}  // namespace
