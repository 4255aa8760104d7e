// avulsion: the random walk of a river's direction, and a start-up test of
// the avulsion model interface.
//
// With --lite it prints n-times steps of the walk of one angle (degrees),
// one a line: the sector [min, max] is mapped onto a full circle, the
// angle moved there by the avulsion model's step of standard deviation
// std-dev (scaled likewise) and mapped back.  A standard deviation of 0 is
// a walk that stays at its start.
//
// Without --lite it writes the avulsion component's configuration file
// "avulsion_input.txt" (a grid of nx by ny cells of 1 m, the hinge at
// (nx / 2, 0), angle limits 60 and 120 degrees, variance 10, exponents 1
// and 1, 9 river mouths), installs the library's default sediment and
// initializes the component through its model-interface table; a failed
// initialize ends the run with status 1.  The component is then finalized,
// so that it leaves nothing behind.
//
// Every number must be finite and within what it stands for: angles
// within a full turn either way (a deviation, join and split angle not
// below 0), a start within [min, max], counts and grid sizes not below 1
// (n-times not below 0); the lite walk needs max above min.
//
// Angles are given in degrees and turned into radians with
// 0.0174532925199433, the factor this study has always used.  The command
// line is copied before it is parsed, for the header (--header).
//
// The study of many rivers on a basin (study_run and its helpers below) is
// kept for the day it is called: nothing calls it yet.
#include <glib.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "avulsion.h"
#include "bmi.h"
#include "bsn_bathy.h"
#include "bsn_cell.h"
#include "bsn_column.h"
#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_hydro.h"
#include "bsn_river.h"
#include "bsn_sediment.h"
#include "tool_common.h"
#include "utl_data_file.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_log.h"
#include "utl_mem.h"
#include "utl_status.h"
#include "utl_units.h"

namespace {

const Tool_version kVersion = {"avulsion", 1, 0, 0, TRUE};

constexpr double kFullTurn = 360.;  // degrees

// The sample sediment file that the library's default sediment text is.
const char *const kSampleSediment = utl_data_file("sample_sediment.kvf");
constexpr const char *kInputFile = "avulsion_input.txt";

enum Out_type { OUT_ANGLE = 0, OUT_DEPTH = 1 };

struct Study {
  gint n_times = 100;
  double std_dev = 1.;  // radians, from here on
  double min = 0.;
  double max = 180.;
  double start = 90.;
  gint seed = 0;
  double eps = 5.;
  double alpha = 45.;
  gint nx = 40;
  gint ny = 30;
  gint n_rivers = 1;
  const char *river_file = NULL;
  gint out_type = OUT_ANGLE;
};

// A generator of the seed, or seeded from the system for 0 (caller's,
// g_rand_free).
GRand *new_generator(gint seed) {
  return seed == 0 ? g_rand_new() : g_rand_new_with_seed((guint32)seed);
}

// The walk of one angle on [min, max] (radians, max above min), printed in
// degrees.
void lite_walk(const Study &s) {
  GRand *rand = new_generator(s.seed);
  const double mid = (s.min + s.max) / 2.;
  const double c = 2. * G_PI / (s.max - s.min);
  const double sigma = s.std_dev * c;
  double angle = (s.start - mid) * c;
  for (gint k = 0; k < s.n_times; ++k) {
    if (sigma > 0.) angle = avulsion(rand, angle, sigma);
    printf("%f\n", (angle / c + mid) * UTL_DEG_PER_RAD_15);
  }
  g_rand_free(rand);
}

// The component's configuration; FALSE when the file cannot be written.
gboolean write_input_file(gint nx, gint ny) {
  FILE *fp = fopen(kInputFile, "w");
  if (!fp) return FALSE;
  fprintf(fp, "%d, %d\n", nx, ny);
  fprintf(fp, "%lf, %lf\n", 1., 1.);
  fprintf(fp, "%d, %d\n", nx / 2, 0);
  fprintf(fp, "%lf, %lf\n", 60., 120.);
  fprintf(fp, "%lf\n", 10.);
  fprintf(fp, "%lf\n", 1.);
  fprintf(fp, "%lf\n", 1.);
  fprintf(fp, "%d\n", 9);
  return fclose(fp) == 0;
}

void interface_start(const Study &s) {
  Bmi_function_table table = {};
  register_bmi_avulsion(&table);

  g_message("Read sediment file");
  char *text = bsn_sediment_default_text();
  GError *error = NULL;
  Bsn_sediment *sediment = bsn_sediment_scan_text(text, &error);
  g_free(text);
  if (!sediment) tool_fail(TOOL_MSG_SEDIMENT_READ, kSampleSediment, error->message);
  bsn_sediment_set_env(sediment);
  bsn_sediment_destroy(sediment);

  g_message("Set avulsion data");
  if (!write_input_file(s.nx, s.ny)) g_warning("%s: cannot be written", kInputFile);

  const int status = table.initialize(&table, kInputFile);
  if (table.finalize) table.finalize(&table);
  bsn_sediment_unset_env();
  if (status != 0)
    tool_fail("%s: the avulsion component could not be initialized (%d)", kInputFile, status);
}

// ---- The study of many rivers, which nothing calls yet -----------------------------

// Orders two trunks (Bsn_river *) by angle or by water discharge.
[[maybe_unused]] gint cmp_river_angle(gconstpointer a, gconstpointer b) {
  const double x = bsn_river_angle((const Bsn_river *)a);
  const double y = bsn_river_angle((const Bsn_river *)b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
[[maybe_unused]] gint cmp_river_discharge(gconstpointer a, gconstpointer b) {
  const double x = bsn_river_water_flux((const Bsn_river *)a);
  const double y = bsn_river_water_flux((const Bsn_river *)b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// One metre of sediment at the river's mouth, when the mouth lies in the
// basin, cut to the water depth when that is less: the first grain type a
// random share u of it, the others (1 - u) / (n - 1) each.
[[maybe_unused]] void deposit_at_mouth(Bsn_cube *cube, Bsn_river *river, GRand *rand) {
  const Utl_ind_2 mouth = bsn_river_mouth(river);
  if (!bsn_cube_is_in_domain(cube, mouth.i, mouth.j)) return;
  const gint64 n = bsn_sediment_env_n_types();
  std::vector<double> f((size_t)n, 1.);
  const double u = g_rand_double(rand);
  if (n > 1) std::fill(f.begin() + 1, f.end(), (1. - u) / (double)(n - 1));
  f[0] = n > 1 ? u : 1.;
  const double depth = bsn_cube_water_depth(cube, mouth.i, mouth.j);
  Bsn_cell *cell = bsn_cell_new_sized(n, f.data(), std::min(1., std::max(depth, 0.)));
  bsn_column_add_cell(bsn_cube_col_ij(cube, mouth.i, mouth.j), cell);
  bsn_cell_destroy(cell);
}

// The trunks of the cube in order of angle (a new list of the cube's own
// rivers; g_list_free).
[[maybe_unused]] GList *rivers_by_angle(const Bsn_cube *cube) {
  return g_list_sort(g_list_copy(cube->river), cmp_river_angle);
}

// Joins every pair of neighbouring rivers closer than eps (radians): the one
// of the larger discharge takes the other's water, widening to carry it, and
// the other is removed.
[[maybe_unused]] void merge_rivers(Bsn_cube *cube, double eps) {
  GList *list = rivers_by_angle(cube);
  for (GList *l = list; l && l->next;) {
    Bsn_river *a = (Bsn_river *)l->data;
    Bsn_river *b = (Bsn_river *)l->next->data;
    if (bsn_river_angle(b) - bsn_river_angle(a) >= eps) {
      l = l->next;
      continue;
    }
    Bsn_river *big = cmp_river_discharge(a, b) >= 0 ? a : b;
    Bsn_river *small = big == a ? b : a;
    const double q = bsn_river_water_flux(a) + bsn_river_water_flux(b);
    bsn_river_set_width(big, q / (bsn_river_velocity(big) * bsn_river_depth(big)));
    list = g_list_remove(list, small);
    bsn_cube_remove_river(cube, small);
    l = g_list_find(list, big);
  }
  g_list_free(list);
}

// Opens a river between every pair of neighbours further apart than alpha
// (radians), counting the sector's ends (0 and pi) as neighbours too: at
// the mean angle, with the pair's mean velocity, depth and bed load and a
// width that carries a quarter of their water, their own widths cut to
// three quarters.
[[maybe_unused]] void split_rivers(Bsn_cube *cube, double alpha) {
  GList *list = rivers_by_angle(cube);
  if (!list) return;
  // The guards, copies of the outermost rivers at the sector's ends.
  Bsn_river *low = bsn_river_dup((Bsn_river *)g_list_first(list)->data);
  Bsn_river *high = bsn_river_dup((Bsn_river *)g_list_last(list)->data);
  bsn_river_set_angle(low, 0.);
  bsn_river_set_angle(high, G_PI);
  list = g_list_append(g_list_prepend(list, low), high);
  for (GList *l = list; l && l->next; l = l->next) {
    Bsn_river *a = (Bsn_river *)l->data;
    Bsn_river *b = (Bsn_river *)l->next->data;
    if (bsn_river_angle(b) - bsn_river_angle(a) <= alpha) continue;
    Bsn_river *river = bsn_river_dup(a);
    const double v = (bsn_river_velocity(a) + bsn_river_velocity(b)) / 2.;
    const double d = (bsn_river_depth(a) + bsn_river_depth(b)) / 2.;
    const double q = (bsn_river_water_flux(a) + bsn_river_water_flux(b)) / 4.;
    bsn_river_set_angle(river, (bsn_river_angle(a) + bsn_river_angle(b)) / 2.);
    bsn_river_set_velocity(river, v);
    bsn_river_set_depth(river, d);
    bsn_river_set_bedload(river, (bsn_river_bedload(a) + bsn_river_bedload(b)) / 2.);
    bsn_river_set_width(river, q / (v * d));
    bsn_river_set_width(a, 0.75 * bsn_river_width(a));
    bsn_river_set_width(b, 0.75 * bsn_river_width(b));
    bsn_cube_add_trunk(cube, river);
    bsn_river_destroy(river);
  }
  bsn_river_destroy(low);
  bsn_river_destroy(high);
  g_list_free(list);
}

// Rivers of a basin of nx by ny columns on the library's sloping default
// floor, each walking within its own sector from the hinge (nx / 2, 0) and
// dropping sediment at its mouth every step; the angles printed every step,
// or the water depths at the end.
[[maybe_unused]] void study_run(const Study &s) {
  Utl_dbl_grid *floor = bsn_get_floor_3_default(1, s.nx, s.ny);
  Bsn_cube *cube = bsn_cube_set_bathy(NULL, floor);
  utl_grid_destroy(floor, TRUE);
  bsn_cube_set_z_res(cube, 1.);

  char *text = bsn_hydro_default_text();
  Bsn_hydro **records = bsn_hydro_scan_text(text, NULL);
  g_free(text);

  // One river per row of the river file (minimum, maximum and standard
  // deviation, degrees), or n-rivers of the whole sector.
  std::vector<std::vector<double>> sectors;
  if (s.river_file) {
    gint n_rows = 0, n_cols = 0;
    double **rows = utl_dlm_read(s.river_file, ";,", &n_rows, &n_cols, NULL);
    if (utl_check_requirement(n_cols == 3))
      for (gint k = 0; k < n_rows; ++k)
        sectors.push_back({rows[k][0] * UTL_RAD_PER_DEG_15, rows[k][1] * UTL_RAD_PER_DEG_15,
                           rows[k][2] * UTL_RAD_PER_DEG_15});
    utl_free_void_2((void **)rows);
  } else {
    for (gint k = 0; k < s.n_rivers; ++k)
      sectors.push_back({0., 90. * UTL_RAD_PER_DEG_15, s.std_dev});
  }
  std::vector<GRand *> generators;
  for (const std::vector<double> &sector : sectors) {
    Bsn_river *river = bsn_river_new(NULL);
    bsn_river_set_hydro(river, records ? records[0] : NULL);
    bsn_river_set_angle_limit(river, sector[0], sector[1]);
    bsn_river_set_angle(river, (sector[0] + sector[1]) / 2.);
    bsn_river_set_hinge(river, s.nx / 2, 0);
    Bsn_river *trunk = bsn_cube_add_trunk(cube, river);
    bsn_river_destroy(river);
    bsn_river_set_avulsion_data(trunk, avulsion_new(new_generator(s.seed), sector[2]));
    generators.push_back(new_generator(s.seed));
  }
  bsn_hydro_array_destroy(records);

  double step = 0.;
  const double end = s.n_times;
  Utl_status_bar *bar = utl_status_bar_new(&step, &end);
  for (; step < end; step += 1.) {
    bsn_cube_avulse_all_rivers(cube);
    gint k = 0;
    for (GList *l = cube->river; l; l = l->next, ++k) {
      Bsn_river *river = (Bsn_river *)l->data;
      if (s.out_type == OUT_ANGLE) printf("%f ", bsn_river_angle(river));
      deposit_at_mouth(cube, river, generators[(size_t)k % generators.size()]);
    }
    if (s.out_type == OUT_ANGLE) printf("\n");
  }
  utl_status_bar_destroy(bar);

  if (s.out_type == OUT_DEPTH)
    for (gint i = 0; i < s.nx; ++i) {
      for (gint j = 0; j < s.ny; ++j) printf("%f ", bsn_cube_water_depth(cube, i, j));
      printf("\n");
    }
  for (GRand *g : generators) g_rand_free(g);
  bsn_cube_destroy(cube);
}

}  // namespace

int main(int argc, char *argv[]) {
  Study s;
  gint verbosity = 0;
  gboolean version = FALSE;
  gboolean header = FALSE;
  gboolean lite = FALSE;
  char *river_file = NULL;
  char *out_type = NULL;
  const GOptionEntry entries[] = {
      {"n-times", 'n', 0, G_OPTION_ARG_INT, &s.n_times, "Number of iterations", "N"},
      {"std-dev", 's', 0, G_OPTION_ARG_DOUBLE, &s.std_dev, "Standard deviation (degs)", "SIGMA"},
      {"min", 'l', 0, G_OPTION_ARG_DOUBLE, &s.min, "Minimum angle (degs)", "MIN"},
      {"max", 'h', 0, G_OPTION_ARG_DOUBLE, &s.max, "Maximum angle (degs)", "MAX"},
      {"start", 'i', 0, G_OPTION_ARG_DOUBLE, &s.start, "Starting angle (degs)", "ANGLE"},
      {"seed", 'd', 0, G_OPTION_ARG_INT, &s.seed, "Seed for RNG", "SEED"},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &verbosity, "Verbosity level", "N"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {"header", 'H', 0, G_OPTION_ARG_NONE, &header, "Print a header", NULL},
      {"lite", 'L', 0, G_OPTION_ARG_NONE, &lite, "Run the lite version", NULL},
      {"eps", 'e', 0, G_OPTION_ARG_DOUBLE, &s.eps, "River join angle (degs)", "ANGLE"},
      {"alpha", 'a', 0, G_OPTION_ARG_DOUBLE, &s.alpha, "River split angle (degs)", "ANGLE"},
      {"nx", 'x', 0, G_OPTION_ARG_INT, &s.nx, "Number of rows", "N"},
      {"ny", 'y', 0, G_OPTION_ARG_INT, &s.ny, "Number of columns", "N"},
      {"n-rivers", 'r', 0, G_OPTION_ARG_INT, &s.n_rivers, "Number of rivers", "N"},
      {"river-file", 'f', 0, G_OPTION_ARG_FILENAME, &river_file, "River file", "<file>"},
      {"out-type", 't', 0, G_OPTION_ARG_STRING, &out_type, "Type of output file", "<out-key>"},
      {},
  };

  tool_start();
  // The words as given, before the parser takes the options out of argv.
  char **words = g_strdupv(argv + 1);
  tool_parse_options("Run random walk avulsion model", entries, &argc, &argv);
  tool_handle_version(version, &kVersion);
  utl_set_verbosity_level(verbosity);

  tool_check_count("--n-times", s.n_times, 0, G_MAXINT32);
  tool_check_range("--std-dev", s.std_dev, 0., kFullTurn);
  tool_check_range("--min", s.min, -kFullTurn, kFullTurn);
  tool_check_range("--max", s.max, -kFullTurn, kFullTurn);
  // The walk maps the sector onto a full turn: it must hold the start.
  if (lite && !(s.max > s.min))
    tool_refuse("--max", tool_number_text(s.max).c_str(), "must be above --min=%s",
                tool_number_text(s.min).c_str());
  if (s.max > s.min) tool_check_range("--start", s.start, s.min, s.max);
  tool_check_range("--eps", s.eps, 0., kFullTurn / 2.);
  tool_check_range("--alpha", s.alpha, 0., kFullTurn / 2.);
  tool_check_count("--nx", s.nx, 1, G_MAXINT32);
  tool_check_count("--ny", s.ny, 1, G_MAXINT32);
  tool_check_count("--n-rivers", s.n_rivers, 1, G_MAXINT32);

  const double min_deg = s.min, max_deg = s.max, std_dev_deg = s.std_dev;
  for (double *angle : {&s.std_dev, &s.min, &s.max, &s.start, &s.eps, &s.alpha})
    *angle *= UTL_RAD_PER_DEG_15;
  s.river_file = river_file;
  if (out_type && g_ascii_strcasecmp(out_type, "DEPTH") == 0)
    s.out_type = OUT_DEPTH;
  else if (out_type && g_ascii_strcasecmp(out_type, "ANGLE") != 0)
    utl_mark_unreachable();

  if (header) {
    char *command_line = g_strjoinv(" ", words);
    printf("# Minimum angle      = %f\n", min_deg);
    printf("# Maximum angle      = %f\n", max_deg);
    printf("# Standard deviation = %f\n", std_dev_deg);
    printf("# Command line       = %s\n", command_line);
    g_free(command_line);
  }

  if (lite)
    lite_walk(s);
  else
    interface_start(s);

  g_strfreev(words);
  g_free(river_file);
  g_free(out_type);
  return 0;
}
