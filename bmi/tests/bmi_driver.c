/* Drives one component of a model-interface library as a coupling
 * framework in plain C would: loads the library named on the command line,
 * runs the component once as a framework would and checks that the run
 * wrote nothing on standard output or standard error, then registers it
 * into a table of 42 slots and checks what every component promises, then
 * the component's own oracles.
 *
 *     bmi_driver <library> <component> [<configuration file>]
 *
 * Exits 0 when every check holds and prints "N passed, N failed". */
#define _POSIX_C_SOURCE 200809L

#include <dirent.h>
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "bmi.h"

static int passed = 0, failed = 0;

#define CHECK(cond, ...)                                   \
  do {                                                     \
    if (cond) {                                            \
      ++passed;                                            \
    } else {                                               \
      ++failed;                                            \
      fprintf(stderr, "FAILED (line %d): ", __LINE__);     \
      fprintf(stderr, __VA_ARGS__);                        \
      fprintf(stderr, "\n");                               \
    }                                                      \
  } while (0)

/* Relative closeness for the oracles. */
static int near(double a, double b, double rel) {
  return fabs(a - b) <= rel * fmax(fabs(a), fabs(b)) + 1e-300;
}

static int sentinel(Bmi_function_table *t, int grid, int *out) {
  (void)t;
  (void)grid;
  (void)out;
  return 7;
}

static int sentinel_location(Bmi_function_table *t, const char *name, char *location) {
  (void)t;
  (void)name;
  (void)location;
  return 7;
}

static char **new_names(int n) {
  char **names = calloc((size_t)(n > 0 ? n : 1), sizeof(char *));
  for (int i = 0; i < n; ++i) names[i] = calloc(BMI_MAX_TEXT, 1);
  return names;
}

static void free_names(char **names, int n) {
  for (int i = 0; i < n; ++i) free(names[i]);
  free(names);
}


/* The descriptors the process holds open. */
static int open_descriptors(void) {
  DIR *dir = opendir("/proc/self/fd");
  int n = 0;
  if (!dir) return -1;
  while (readdir(dir)) ++n;
  closedir(dir);
  return n;
}

/* The bytes of a variable, or -1. */
static int nbytes_of(Bmi_function_table *t, const char *name) {
  int n = -1;
  return t->get_var_nbytes(t, name, &n) == BMI_SUCCESS ? n : -1;
}

/* A new buffer holding the variable, or NULL when get_value fails. */
static double *value_of(Bmi_function_table *t, const char *name) {
  const int n = nbytes_of(t, name);
  if (n <= 0) return NULL;
  double *v = calloc((size_t)n, 1);
  if (t->get_value(t, name, v) != BMI_SUCCESS) {
    free(v);
    return NULL;
  }
  return v;
}

static double scalar_of(Bmi_function_table *t, const char *name) {
  double *v = value_of(t, name);
  const double x = v ? v[0] : NAN;
  free(v);
  return x;
}

static double sum_of(Bmi_function_table *t, const char *name) {
  double *v = value_of(t, name);
  const int n = nbytes_of(t, name) / 8;
  double s = 0;
  for (int i = 0; v && i < n; ++i) s += v[i];
  if (!v) s = NAN;
  free(v);
  return s;
}

static double now(Bmi_function_table *t) {
  double x = NAN;
  t->get_current_time(t, &x);
  return x;
}

/* Every published name: type "double", nbytes = itemsize x grid size,
 * units and location answered. */
static void check_names(Bmi_function_table *t, char **names, int n) {
  char text[BMI_MAX_TEXT];
  for (int i = 0; i < n; ++i) {
    const char *name = names[i];
    CHECK(strlen(name) > 0, "name %d is empty", i);
    CHECK(t->get_var_type(t, name, text) == 0 && strcmp(text, "double") == 0,
          "%s: type %s", name, text);
    CHECK(t->get_var_units(t, name, text) == 0, "%s: no units", name);
    if (t->get_var_location) {
      CHECK(t->get_var_location(t, name, text) == 0 && strcmp(text, "node") == 0,
            "%s: location %s", name, text);
    }
    int grid = -9, size = -9, itemsize = -9, nbytes = -9;
    CHECK(t->get_var_grid(t, name, &grid) == 0 && grid >= 0, "%s: grid %d", name, grid);
    CHECK(t->get_grid_size(t, grid, &size) == 0 && size >= 1, "%s: size %d", name, size);
    CHECK(t->get_var_itemsize(t, name, &itemsize) == 0 && itemsize >= 8, "%s: itemsize %d",
          name, itemsize);
    CHECK(t->get_var_nbytes(t, name, &nbytes) == 0 && nbytes == itemsize * size,
          "%s: nbytes %d, itemsize %d, size %d", name, nbytes, itemsize, size);
    int rank = -9;
    CHECK(t->get_grid_rank(t, grid, &rank) == 0 && rank >= 0, "%s: rank %d", name, rank);
    CHECK(t->get_grid_type(t, grid, text) == 0 &&
              (strcmp(text, "uniform_rectilinear") == 0 || strcmp(text, "scalar") == 0 ||
               strcmp(text, "none") == 0),
          "%s: grid type %s", name, text);
  }
}

/* What every component does: registration, names, unknown names and grids,
 * the set_value / get_value round trip of every input that reads back. */
static void check_common(Bmi_function_table *t) {
  char text[BMI_MAX_TEXT];
  CHECK(t->get_component_name(t, text) == 0 && strlen(text) > 0, "component name");
  CHECK(t->get_time_units(t, text) == 0 && strcmp(text, "d") == 0, "time units %s", text);

  int n_in = -1, n_out = -1;
  CHECK(t->get_input_item_count(t, &n_in) == 0 && n_in > 0, "input count %d", n_in);
  CHECK(t->get_output_item_count(t, &n_out) == 0 && n_out > 0, "output count %d", n_out);
  char **in = new_names(n_in), **out = new_names(n_out);
  CHECK(t->get_input_var_names(t, in) == 0, "input names");
  CHECK(t->get_output_var_names(t, out) == 0, "output names");
  check_names(t, in, n_in);
  check_names(t, out, n_out);

  /* An unknown name fails cleanly. */
  const char *unknown = "no_such__variable";
  memset(text, 'x', sizeof text);
  CHECK(t->get_var_units(t, unknown, text) == 1 && text[0] == '\0', "unknown units");
  CHECK(t->get_var_type(t, unknown, text) == 1 && text[0] == '\0', "unknown type");
  int i = 5;
  CHECK(t->get_var_itemsize(t, unknown, &i) == 1 && i == 0, "unknown itemsize %d", i);
  CHECK(t->get_var_grid(t, unknown, &i) == 1, "unknown grid");
  CHECK(t->get_var_nbytes(t, unknown, &i) == 1, "unknown nbytes");
  double d[4] = {1, 2, 3, 4};
  CHECK(t->get_value(t, unknown, d) == 1 && d[0] == 1, "unknown get_value");
  CHECK(t->set_value(t, unknown, d) == 1, "unknown set_value");
  i = 5;
  CHECK(t->get_grid_rank(t, -1, &i) == 1 && i == -1, "rank of grid -1: %d", i);
  CHECK(t->get_grid_rank(t, 99, &i) == 1 && i == -1, "rank of grid 99: %d", i);
  CHECK(t->get_grid_type(t, 99, text) == 1 && text[0] == '\0', "type of grid 99");
  int shape[3];
  CHECK(t->get_grid_shape(t, 99, shape) == 1, "shape of grid 99");

  /* set_value then get_value round trip. */
  for (int k = 0; k < n_in; ++k) {
    const char *name = in[k];
    double *v = value_of(t, name);
    if (!v) continue;
    const int n = nbytes_of(t, name) / 8;
    for (int j = 0; j < n; ++j) v[j] += 0.5 + j;
    CHECK(t->set_value(t, name, v) == 0, "%s: set_value", name);
    double *back = value_of(t, name);
    CHECK(back && memcmp(back, v, (size_t)n * 8) == 0, "%s: round trip", name);
    /* Elements of itemsize bytes: a block handed over as one item (the
     * avulsion component's per-mouth arrays) has the one index 0. */
    int itemsize = 8;
    t->get_var_itemsize(t, name, &itemsize);
    const int items = itemsize > 0 ? n * 8 / itemsize : 0;
    if (t->get_value_at_indices && items > 1) {
      int inds[2] = {items - 1, 0};
      double two[2] = {0, 0};
      CHECK(t->get_value_at_indices(t, name, two, inds, 2) == 0 && two[0] == v[items - 1] &&
                two[1] == v[0],
            "%s: get_value_at_indices", name);
      CHECK(t->get_value_at_indices(t, name, two, inds, 0) == 0, "%s: count 0", name);
    } else if (t->get_value_at_indices && items == 1) {
      int first = 0;
      double *one = calloc((size_t)n, 8);
      CHECK(t->get_value_at_indices(t, name, one, &first, 1) == 0 &&
                memcmp(one, v, (size_t)n * 8) == 0,
            "%s: get_value_at_indices of the one item", name);
      free(one);
    }
    free(back);
    free(v);
  }
  free_names(in, n_in);
  free_names(out, n_out);
}

/* ---- A valid run is quiet ------------------------------------------------ */

/* How far the valid run of each component goes, in days: to the end of
 * the simulation's and the bare cube's ten years, a month of the avulsion's
 * daily steps, the plume's one day, and the flexure, which keeps no clock. */
static const struct {
  const char *component;
  double until;
} quiet_runs[] = {
    {"varrow2d", 3650}, {"varrow3d", 3650}, {"bsngrid", 3650},
    {"avulsion", 30},   {"plume", 1},       {"subside", 100},
};

/* A standard stream sent to a temporary file while it is taken. */
typedef struct {
  FILE *stream;
  int saved;
  FILE *file;
} Taken;

static Taken take(FILE *stream) {
  Taken t = {stream, -1, tmpfile()};
  fflush(stream);
  if (t.file) {
    t.saved = dup(fileno(stream));
    dup2(fileno(t.file), fileno(stream));
  }
  return t;
}

/* Gives the stream back; the bytes written meanwhile, their first ones in
 * text (zero-ended), or -1 when the stream could not be taken. */
static long give_back(Taken t, char *text, size_t n) {
  text[0] = '\0';
  if (!t.file || t.saved < 0) return -1;
  fflush(t.stream);
  dup2(t.saved, fileno(t.stream));
  close(t.saved);
  const long size = (long)lseek(fileno(t.file), 0, SEEK_END);
  const ssize_t got = pread(fileno(t.file), text, n - 1, 0);
  text[got > 0 ? got : 0] = '\0';
  fclose(t.file);
  return size;
}

/* Initializes, updates, runs to `until`, reads every output (varrow2d has
 * two that fail by design), writes back every input that reads, and
 * finalizes; 0 when every slot but the readings succeeded, else the number
 * of those that failed. */
static int valid_run(Bmi_register_function reg, const char *config, double until) {
  Bmi_function_table *t = calloc(1, sizeof *t);
  int failures = 0;
  reg(t);
  failures += t->initialize(t, config) != 0;
  if (failures == 0) {
    failures += t->update(t) != 0;
    failures += t->update_until(t, until) != 0;
    int n_in = 0, n_out = 0;
    t->get_input_item_count(t, &n_in);
    t->get_output_item_count(t, &n_out);
    char **in = new_names(n_in), **out = new_names(n_out);
    failures += t->get_input_var_names(t, in) != 0;
    failures += t->get_output_var_names(t, out) != 0;
    for (int k = 0; k < n_out; ++k) free(value_of(t, out[k]));
    for (int k = 0; k < n_in; ++k) {
      double *v = value_of(t, in[k]);
      if (v) failures += t->set_value(t, in[k], v) != 0;
      free(v);
    }
    free_names(in, n_in);
    free_names(out, n_out);
  }
  failures += t->finalize(t) != 0;
  free(t);
  return failures;
}

static void check_quiet(Bmi_register_function reg, const char *component, const char *config) {
  for (size_t k = 0; k < sizeof quiet_runs / sizeof *quiet_runs; ++k) {
    if (strcmp(quiet_runs[k].component, component) != 0) continue;
    char out_text[256], err_text[256];
    Taken out = take(stdout), err = take(stderr);
    const int failures = valid_run(reg, config, quiet_runs[k].until);
    const long err_bytes = give_back(err, err_text, sizeof err_text);
    const long out_bytes = give_back(out, out_text, sizeof out_text);
    CHECK(failures == 0, "%s: %d slots of the valid run failed", component, failures);
    CHECK(out_bytes == 0, "%s: the valid run wrote %ld bytes on standard output: %s", component,
          out_bytes, out_text);
    CHECK(err_bytes == 0, "%s: the valid run wrote %ld bytes on standard error: %s", component,
          err_bytes, err_text);
    return;
  }
  CHECK(0, "%s: no valid run", component);
}

/* ---- The components' own oracles ---------------------------------------- */

static void check_subside(Bmi_function_table *t) {
  int shape[2] = {0, 0};
  double spacing[2] = {0, 0}, origin[2] = {9, 9};
  CHECK(t->get_grid_shape(t, 0, shape) == 0 && shape[0] == 21 && shape[1] == 21, "shape");
  CHECK(t->get_grid_spacing(t, 0, spacing) == 0 && spacing[0] == 10000 && spacing[1] == 10000,
        "spacing");
  CHECK(t->get_grid_origin(t, 0, origin) == 0 && origin[0] == 0 && origin[1] == 0, "origin");
  CHECK(now(t) == -1, "the component keeps no clock");

  const int n = shape[0] * shape[1], centre = 10 * shape[1] + 10;
  double *load = calloc((size_t)n, sizeof(double));
  const double p = 1e6; /* Pa on the centre node */
  load[centre] = p;
  CHECK(t->set_value(t, "earth_material_load__pressure", load) == 0, "set load");
  double *zero = calloc((size_t)n, sizeof(double));
  /* The round trip of check_common left a deflection of 0: start afresh. */
  double *w0 = value_of(t, "lithosphere__increment_of_elevation");
  CHECK(t->update(t) == 0, "update");
  double *w1 = value_of(t, "lithosphere__increment_of_elevation");
  CHECK(t->update_until(t, 100) == 0, "update_until");
  double *w2 = value_of(t, "lithosphere__increment_of_elevation");
  /* Every target runs the flexure once, one behind the clock's -1 too. */
  CHECK(t->update_until(t, -5) == 0, "update_until behind the clock");
  double *w3 = value_of(t, "lithosphere__increment_of_elevation");

  /* Plate: D = E h^3 / (12 (1 - nu^2)), alpha = (D / (rho_m g))^(1/4), and
   * under a point force F the deflection F / (8 alpha^2 rho_m g). */
  const double E = 7e10, h = 20000, nu = 0.25, rho_m = 3300, g = 9.81;
  const double D = E * h * h * h / (12 * (1 - nu * nu));
  const double alpha = pow(D / (rho_m * g), 0.25);
  const double F = p * 10000 * 10000;
  const double expected = F / (8 * alpha * alpha * rho_m * g);
  const double dw1 = w1[centre] - w0[centre], dw2 = w2[centre] - w0[centre];
  CHECK(near(dw1, expected, 1e-6), "centre deflection %.9g, expected %.9g", dw1, expected);
  CHECK(near(dw2, 2 * expected, 1e-6), "second run %.9g, expected %.9g", dw2, 2 * expected);
  CHECK(near(w3[centre] - w0[centre], 3 * expected, 1e-6), "third run %.9g, expected %.9g",
        w3[centre] - w0[centre], 3 * expected);
  /* The flexure is symmetric about the load. */
  CHECK(near(w1[centre - 1] - w0[centre - 1], w1[centre + 1] - w0[centre + 1], 1e-9),
        "symmetry");
  free(zero);
  free(load);
  free(w0);
  free(w1);
  free(w2);
  free(w3);
}

/* The configuration: 40 by 30 columns of 10 by 20 m, the hinge at (20, 0),
 * nine mouths. */
static void check_avulsion(Bmi_function_table *t) {
  const int n_x = 40, n_y = 30, n_mouths = 9;
  const double dx = 10, dy = 20;
  int shape[2] = {0, 0};
  double pair[2] = {7, 7};
  CHECK(t->get_grid_shape(t, 2, shape) == 0 && shape[0] == n_x && shape[1] == n_y,
        "shape %d %d", shape[0], shape[1]);
  CHECK(t->get_grid_spacing(t, 2, pair) == 0 && pair[0] == dx && pair[1] == dy, "spacing");
  pair[0] = pair[1] = 7;
  CHECK(t->get_grid_spacing(t, 0, pair) == 0 && pair[0] == 7 && pair[1] == 7,
        "spacing of the single values");
  CHECK(t->get_grid_spacing(t, 3, pair) == 1 && pair[0] == -1 && pair[1] == -1,
        "spacing of grid 3");
  CHECK(t->get_grid_origin(t, 2, pair) == 0 && pair[0] == 0 && pair[1] == 0, "origin");
  CHECK(nbytes_of(t, "channel_outflow_end_water__discharge") == 8 * n_mouths, "mouth bytes");
  CHECK(nbytes_of(t, "surface__elevation") == 8 * n_x * n_y, "column bytes");
  CHECK(nbytes_of(t, "channel_inflow_end_water__discharge") == 8, "single value bytes");

  /* Land on the rows j < 10, sea beyond: every mouth lies on row 10. */
  double *z = calloc((size_t)(n_x * n_y), sizeof(double));
  for (int i = 0; i < n_x; ++i)
    for (int j = 0; j < n_y; ++j) z[i * n_y + j] = j < 10 ? 5 : -5;
  CHECK(t->set_value(t, "surface__elevation", z) == 0, "set the elevation");
  free(z);
  const double q = 1000, b = 250, p_q = 2, p_b = 1;
  CHECK(t->set_value(t, "channel_inflow_end_water__discharge", (void *)&q) == 0, "discharge");
  CHECK(t->set_value(t, "channel_inflow_end_bed_load_sediment__mass_flow_rate", (void *)&b) ==
            0,
        "bed load");
  CHECK(t->set_value(t, "avulsion_model__water_discharge_exponent", (void *)&p_q) == 0,
        "discharge exponent");
  CHECK(t->set_value(t, "avulsion_model__sediment_bed_load_exponent", (void *)&p_b) == 0,
        "bed-load exponent");
  double one = 1;
  CHECK(t->set_value(t, "surface_bed_load_sediment__mass_flow_rate", &one) == 1,
        "an output alone is not set");

  CHECK(now(t) == 0, "start %g", now(t));
  CHECK(t->update_until(t, 3.5) == 0 && now(t) == 3, "update_until(3.5): %g", now(t));
  CHECK(t->update(t) == 0 && now(t) == 4, "update: %g", now(t));

  /* What enters at the hinge leaves through the mouths. */
  CHECK(near(sum_of(t, "channel_outflow_end_water__discharge"), q, 1e-12), "discharge %.15g",
        sum_of(t, "channel_outflow_end_water__discharge"));
  CHECK(near(sum_of(t, "channel_outflow_end_bed_load_sediment__mass_flow_rate"), b, 1e-12),
        "mouth bed load %.15g", sum_of(t, "channel_outflow_end_bed_load_sediment__mass_flow_rate"));
  CHECK(near(sum_of(t, "surface_bed_load_sediment__mass_flow_rate"), b, 1e-12),
        "sea-floor bed load %.15g", sum_of(t, "surface_bed_load_sediment__mass_flow_rate"));

  /* Shares by length L from the hinge (200 m, 0 m): Q ~ L^-2, B ~ Q / L. */
  double *x = value_of(t, "channel_outflow_end__location_model_x_component");
  double *y = value_of(t, "channel_outflow_end__location_model_y_component");
  double *qk = value_of(t, "channel_outflow_end_water__discharge");
  double *bk = value_of(t, "channel_outflow_end_bed_load_sediment__mass_flow_rate");
  if (x && y && qk && bk) {
    const double l0 = hypot(x[0] - 20 * dx, y[0]);
    for (int k = 0; k < n_mouths; ++k) {
      const double l = hypot(x[k] - 20 * dx, y[k]);
      CHECK(y[k] == 10 * dy, "mouth %d on row %g", k, y[k] / dy);
      CHECK(near(qk[k] * l * l, qk[0] * l0 * l0, 1e-9), "mouth %d: discharge %g at %g m", k,
            qk[k], l);
      CHECK(near(bk[k] * l / qk[k], bk[0] * l0 / qk[0], 1e-9), "mouth %d: bed load %g", k,
            bk[k]);
    }
  }
  free(x);
  free(y);
  free(qk);
  free(bk);
}

/* The configuration: the first river record of plume_river.kvf; the first
 * grain 1800 kg/m^3, removed at 40 a day; an output of 2 x 100 cells of
 * 100 m alongshore by 2 x 200 cells of 50 m offshore. */
static void check_plume(Bmi_function_table *t) {
  const char *out = "sea_bottom_sediment__deposition_rate";
  const int n_x = 200, n_y = 400;
  const double cell = 100 * 50, rho = 1800;
  int shape[2] = {0, 0};
  double pair[2] = {0, 0}, end = 0;
  CHECK(t->get_grid_shape(t, 1, shape) == 0 && shape[0] == n_x && shape[1] == n_y,
        "shape %d %d", shape[0], shape[1]);
  CHECK(t->get_grid_spacing(t, 1, pair) == 0 && pair[0] == 100 && pair[1] == 50, "spacing");
  /* The mouth's cell (100, 200) lies at (0, 0). */
  CHECK(t->get_grid_origin(t, 1, pair) == 0 && pair[0] == -10000 && pair[1] == -10000,
        "origin %g %g", pair[0], pair[1]);
  CHECK(t->get_grid_shape(t, 0, shape) == 1, "shape of the single values");
  CHECK(nbytes_of(t, out) == 8 * n_x * n_y, "deposit bytes");
  CHECK(t->get_end_time(t, &end) == 0 && end == 1 && now(t) == 0, "times");

  void *before = NULL, *after = NULL;
  CHECK(t->get_value_ptr(t, out, &before) == 0 && before, "deposit storage");
  CHECK(t->update(t) == 0 && now(t) == 1, "update: %g", now(t));
  CHECK(t->update(t) == 0 && now(t) == 1, "a second update: %g", now(t));
  CHECK(t->get_value_ptr(t, out, &after) == 0 && after == before, "the storage stays");

  /* The deposit is the suspended load of the first grain, q Cs kg a
   * second (q the mouth's velocity x width x depth), but for what falls
   * behind the shore or beyond the output's 10 km: here under 1 %. */
  const double q = scalar_of(t, "channel_outflow_end_water__speed") *
                   scalar_of(t, "channel_outflow_end__bankfull_width") *
                   scalar_of(t, "channel_outflow_end_water__depth");
  const double cs =
      scalar_of(t, "channel_outflow_end_suspended_load_sediment__volume_concentration");
  double *rate = value_of(t, out);
  double mass = 0;
  int land = 0;
  for (int k = 0; rate && k < n_x * n_y; ++k) {
    if (rate[k] > 0) mass += rate[k] * cell * rho;
    if (rate[k] == -1 && k % n_y < n_y / 2) ++land;
  }
  CHECK(near(mass, q * cs * 86400, 1e-2) && mass <= q * cs * 86400 * (1 + 1e-9), "deposit %.9g kg/d, expected %.9g", mass,
        q * cs * 86400);
  CHECK(land == n_x * n_y / 2, "land cells %d", land);

  /* Without a new input the plume is not run again: a mark in the deposit
   * stays; a new depth (the width as it was) runs it again. */
  const int offshore = (n_x / 2) * n_y + n_y / 2 + 3;
  if (rate) {
    rate[offshore] = 12345;
    CHECK(t->set_value(t, out, rate) == 0, "mark the deposit");
  }
  CHECK(t->update_until(t, 0.5) == 0 && now(t) == 0.5, "update_until(0.5): %g", now(t));
  double *marked = value_of(t, out);
  CHECK(marked && marked[offshore] == 12345, "no new plume without a new input");
  const double width = scalar_of(t, "channel_outflow_end__bankfull_width");
  const double depth = 2 * scalar_of(t, "channel_outflow_end_water__depth");
  CHECK(t->set_value(t, "channel_outflow_end_water__depth", (void *)&depth) == 0, "depth");
  CHECK(scalar_of(t, "channel_outflow_end__bankfull_width") == width, "the width stays");
  CHECK(t->update(t) == 0, "update after a new depth");
  double *rerun = value_of(t, out);
  CHECK(rerun && rerun[offshore] != 12345, "the plume runs again");
  CHECK(t->get_value_ptr(t, out, &after) == 0 && after == before, "in the same storage");

  /* A plume the model refuses (a mouth narrower than 1 m) fails the update
   * and leaves the deposit where it is. */
  const double narrow = 0.5;
  CHECK(t->set_value(t, "channel_outflow_end__bankfull_width", (void *)&narrow) == 0, "width");
  CHECK(t->update(t) == 1, "a refused plume fails the update");
  CHECK(t->get_value_ptr(t, out, &after) == 0 && after == before, "the deposit stays");
  CHECK(t->set_value(t, "channel_outflow_end__bankfull_width", (void *)&width) == 0 &&
            t->update(t) == 0,
        "and the next plume runs");
  free(rate);
  free(marked);
  free(rerun);
}

static void check_varrow(Bmi_function_table *t, int is_2d) {
  double step = -1, end = -1;
  CHECK(t->get_time_step(t, &step) == 0 && step == 365, "time step %g", step);
  CHECK(t->get_end_time(t, &end) == 0 && end == 3650, "end time %g", end);
  CHECK(t->update_until(t, 730) == 0 && now(t) == 730, "update_until(730): %g", now(t));
  CHECK(t->update(t) == 0 && now(t) == 1095, "update: %g", now(t));

  /* The land column reads -9999 under the sea-floor mask, its elevation
   * without. */
  const int n = nbytes_of(t, "sea_bottom_surface__elevation") / 8;
  CHECK(is_2d ? n >= 2 : n == 6, "columns %d", n);
  double *sea = value_of(t, "sea_bottom_surface__elevation");
  double *all = value_of(t, "land-or-seabed_sediment_surface__elevation");
  CHECK(sea && all, "surface values");
  if (sea && all) {
    CHECK(sea[0] == -9999 && all[0] > 0.1, "land column %g, %g", sea[0], all[0]);
    CHECK(sea[1] == all[1] && all[1] < -0.1, "sea column %g, %g", sea[1], all[1]);
  }
  free(sea);
  free(all);

  int shape[3] = {0, 0, 0};
  CHECK(t->get_grid_shape(t, 2, shape) == 1, "shape of the scalar grid");
  CHECK(t->get_grid_shape(t, 0, shape) == 0 &&
            (is_2d ? shape[0] == n : (shape[0] == 2 && shape[1] == 3)),
        "shape of grid 0");
  /* The per-cell names varrow3d serves without listing them: a grid of
   * every cell, whose bytes are exactly what get_value writes. */
  static const char *cells[] = {"sediment_grain__mean_diameter",
                                "sediment__mean_of_deposition_age", "sediment__porosity",
                                "sediment__bulk_mass-per-volume_density",
                                "sediment__permeability"};
  for (size_t k = 0; !is_2d && k < sizeof cells / sizeof *cells; ++k) {
    int grid = -1, rank = -1, itemsize = 0, nbytes = 0;
    int cube[3] = {0, 0, 0};
    char type[BMI_MAX_TEXT] = "";
    CHECK(t->get_var_grid(t, cells[k], &grid) == 0 && grid == 1, "%s: grid %d", cells[k], grid);
    CHECK(t->get_grid_rank(t, grid, &rank) == 0 && rank == 3, "%s: rank %d", cells[k], rank);
    CHECK(t->get_grid_type(t, grid, type) == 0 && strcmp(type, "uniform_rectilinear") == 0,
          "%s: grid type %s", cells[k], type);
    CHECK(t->get_grid_shape(t, grid, cube) == 0 && cube[0] == 2 && cube[1] == 3 && cube[2] >= 1,
          "%s: shape %d %d %d", cells[k], cube[0], cube[1], cube[2]);
    CHECK(t->get_var_type(t, cells[k], type) == 0 && strcmp(type, "double") == 0,
          "%s: type %s", cells[k], type);
    CHECK(t->get_var_itemsize(t, cells[k], &itemsize) == 0 && itemsize == 8, "%s: itemsize %d",
          cells[k], itemsize);
    CHECK(t->get_var_nbytes(t, cells[k], &nbytes) == 0 &&
              nbytes == 8 * cube[0] * cube[1] * cube[2],
          "%s: nbytes %d", cells[k], nbytes);
    /* A guard value after the buffer: get_value writes nbytes and no more. */
    const int n_cells = nbytes / 8;
    double *buffer = malloc(((size_t)n_cells + 1) * sizeof(double));
    for (int i = 0; i <= n_cells; ++i) buffer[i] = -12345;
    CHECK(t->get_value(t, cells[k], buffer) == 0, "%s: get_value", cells[k]);
    CHECK(buffer[n_cells] == -12345, "%s: written past nbytes", cells[k]);
    int written = 0;
    for (int i = 0; i < n_cells; ++i) written += buffer[i] != -12345;
    CHECK(written == n_cells, "%s: %d of %d values written", cells[k], written, n_cells);
    free(buffer);
  }

  double one = 2.5;
  CHECK(t->set_value(t, "sea_water_surface__elevation", &one) == (is_2d ? 0 : 1),
        "sea level");
  CHECK(t->update_until(t, 3650) == 0 && now(t) == 3650, "to the end: %g", now(t));
  /* Beyond the end the run cannot go: the slot fails, not a silent stop. */
  CHECK(t->update_until(t, 4000) == 1 && now(t) == 3650, "beyond the end: %g", now(t));
}

static void check_bsngrid(Bmi_function_table *t) {
  int shape[3] = {0, 0, 0}, size = 0;
  double spacing[3] = {0, 0, 0}, step = 0;
  CHECK(t->get_grid_shape(t, 0, shape) == 0 && shape[0] == 4 && shape[1] == 5, "shape");
  CHECK(t->get_grid_spacing(t, 0, spacing) == 0 && spacing[0] == 100 && spacing[1] == 200,
        "spacing %g %g", spacing[0], spacing[1]);
  CHECK(t->get_grid_spacing(t, 1, spacing) == 0 && spacing[2] == 0.5, "z spacing %g",
        spacing[2]);
  CHECK(t->get_grid_shape(t, 1, shape) == 0 && shape[2] >= 1, "cell rows %d", shape[2]);
  CHECK(t->get_grid_shape(t, 2, shape) == 1, "shape of the scalar grid");
  CHECK(t->get_grid_size(t, 2, &size) == 0 && size == 1, "size of the scalar grid");
  CHECK(t->get_time_step(t, &step) == 1 && step == -1, "no time step");
  CHECK(t->update_until(t, 3650) == 0 && now(t) == 3650, "update_until(3650): %g", now(t));

  CHECK(!value_of(t, "bedrock_surface__increment_of_elevation"), "an input only reads");
  double v[20];
  for (int i = 0; i < 20; ++i) v[i] = 0;
  CHECK(t->set_value(t, "bedrock_surface__elevation", v) == 0, "flat basement");
  CHECK(t->set_value(t, "sea_water__depth", v) == 1, "an output only is set");
  /* Deposition to 1 m above the datum everywhere: 20 columns of 1 m. */
  for (int i = 0; i < 20; ++i) v[i] = 1;
  CHECK(t->set_value(t, "sea_bottom_sediment__increment_of_thickness", v) == 0, "deposit");
  CHECK(near(sum_of(t, "sea_bottom_surface__elevation"), 20, 1e-9), "deposited %g",
        sum_of(t, "sea_bottom_surface__elevation"));
  /* Uplift by 2 m: the basement and the surface rise. */
  for (int i = 0; i < 20; ++i) v[i] = 2;
  CHECK(t->set_value(t, "bedrock_surface__increment_of_elevation", v) == 0, "uplift");
  CHECK(near(scalar_of(t, "bedrock_surface__elevation"), 2, 1e-12), "basement %g",
        scalar_of(t, "bedrock_surface__elevation"));
  CHECK(near(scalar_of(t, "sea_bottom_surface__elevation"), 3, 1e-9), "surface %g",
        scalar_of(t, "sea_bottom_surface__elevation"));
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s <library> <component> [<configuration file>]\n", argv[0]);
    return 2;
  }
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  char symbol[256];
  snprintf(symbol, sizeof symbol, "register_bmi_%s", argv[2]);
  Bmi_register_function reg = (Bmi_register_function)dlsym(lib, symbol);
  if (!reg) {
    fprintf(stderr, "%s: no %s\n", argv[1], symbol);
    return 2;
  }
  const char *component = argv[2];
  const char *config = argc > 3 ? argv[3] : NULL;
  check_quiet(reg, component, config);

  Bmi_function_table *t = calloc(1, sizeof *t);
  t->get_grid_node_count = sentinel;
  t->get_grid_edge_count = sentinel;
  t->get_grid_face_count = sentinel;
  t->get_grid_edge_nodes = sentinel;
  t->get_grid_face_edges = sentinel;
  t->get_grid_face_nodes = sentinel;
  t->get_grid_nodes_per_face = sentinel;
  /* The location slot: varrow2d and bsngrid leave it as supplied. */
  t->get_var_location = sentinel_location;
  const int keeps_location = strcmp(component, "varrow2d") == 0 || strcmp(component, "bsngrid") == 0;
  reg(t);
  CHECK((t->get_var_location == sentinel_location) == keeps_location, "slot 15");
  if (keeps_location) t->get_var_location = NULL;
  void **slots = (void **)t;
  for (int s = 35; s <= 41; ++s) CHECK(slots[s] == (void *)sentinel, "slot %d replaced", s);
  for (int s = 32; s <= 34; ++s) CHECK(slots[s] == NULL, "slot %d not empty", s);
  for (int s = 1; s <= 14; ++s) CHECK(slots[s] != NULL, "slot %d empty", s);

  /* Failures of set-up come back as 1, and the host goes on. */
  CHECK(t->initialize(t, "no such file.txt") == 1, "initialize with a missing file");
  if (strcmp(component, "varrow2d") == 0 || strcmp(component, "varrow3d") == 0) {
    CHECK(t->initialize(t, NULL) == 1, "initialize without a path");
    CHECK(t->initialize(t, "bad epoch.init") == 1, "initialize with a bad epoch");
    /* A failed initialize keeps no file open, however often it is tried. */
    const int before = open_descriptors();
    for (int k = 0; k < 3; ++k) {
      CHECK(t->initialize(t, "bad syntax.init") == 1, "initialize with a syntax error");
      CHECK(t->initialize(t, "bad epoch.init") == 1, "initialize with a bad epoch");
    }
    CHECK(open_descriptors() == before, "descriptors %d after the retries, %d before",
          open_descriptors(), before);
  }
  if (strcmp(component, "bsngrid") == 0) {
    CHECK(t->initialize(t, NULL) == 1, "initialize without a path");
    CHECK(t->initialize(t, "bsngrid_bad.kvf") == 1, "initialize with a bad shape");
  }
  if (strcmp(component, "subside") == 0)
    CHECK(t->initialize(t, "subside_bad.txt") == 1, "initialize with a bad size");
  if (strcmp(component, "plume") == 0)
    CHECK(t->initialize(t, "plume_bad.txt") == 1, "initialize with a bad parameter file");
  if (strcmp(component, "avulsion") == 0) {
    CHECK(t->self != NULL, "the avulsion state exists from registration on");
    CHECK(t->initialize(t, "avulsion_bad.txt") == 1, "initialize with the hinge outside");
  }

  CHECK(t->initialize(t, config) == 0, "initialize(%s)", config ? config : "NULL");
  if (failed == 0) {
    check_common(t);
    if (strcmp(component, "subside") == 0) check_subside(t);
    if (strcmp(component, "varrow2d") == 0) check_varrow(t, 1);
    if (strcmp(component, "varrow3d") == 0) check_varrow(t, 0);
    if (strcmp(component, "bsngrid") == 0) check_bsngrid(t);
    if (strcmp(component, "avulsion") == 0) check_avulsion(t);
    if (strcmp(component, "plume") == 0) check_plume(t);
  }
  CHECK(t->finalize(t) == 0, "finalize");
  free(t);

  if (strcmp(component, "plume") == 0) {
    /* Without a file: the defaults, and the deposit made at once on 600 by
     * 600 cells. */
    Bmi_function_table *d = calloc(1, sizeof *d);
    reg(d);
    void *p = NULL;
    double end = 0;
    CHECK(d->initialize(d, "") == 0, "initialize with the defaults");
    CHECK(d->get_value_ptr(d, "sea_bottom_sediment__deposition_rate", &p) == 0 && p,
          "the default deposit");
    CHECK(nbytes_of(d, "sea_bottom_sediment__deposition_rate") == 8 * 600 * 600,
          "the default deposit's bytes");
    CHECK(now(d) == 0 && d->get_end_time(d, &end) == 0 && end == 1, "the default times");
    CHECK(d->finalize(d) == 0, "finalize the defaults");
    free(d);
  }

  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
