// The "subsidence" process: moves the base of every column by rates read
// from a file, a sequence of rate grids (m/yr, positive raises the base),
// grid k in force from its time s_k to the next grid's time.  Each run
// integrates the rates from where the previous run's interval ended (the
// cube's age at the first run) to the end of the step it runs in, so that
// every step of the run subsides, the first and the last included, and an
// instance that runs every N years moves the bases by N years of rates.
//
// Over a run interval [t0, t1] every grid is applied for the part of the
// interval that falls in its window, at its rate interpolated linearly
// towards the next grid's at the start of that part (the later of t0 and
// s_k): a rate taken before its window opens would be extrapolated and
// could even have the wrong sign.  A file of one grid applies it at all
// times.  Intervals that reach before the first grid are not wholly
// covered, which the process warns about.
//
// In 3-D the file is a binary grid sequence of the basin's n_x by n_y
// columns; in 2-D a text sequence of profiles interpolated at the columns'
// y positions.  Every rate must be a number of at most 1 m/yr up or down.
// The file is read and checked at init when the basin of the run is known
// (varrow_basin), so that a fault ends the run before its first
// step, and read again at the first run; a file that cannot be read then
// ends the run with its error: the run never goes on without the
// subsidence the user asked for.
#include <math.h>

#include <memory>
#include <optional>
#include <string>

#include "bsn_bathy.h"
#include "bsn_cube_query.h"
#include "bsn_sediment.h"
#include "utl_file.h"
#include "utl_grid.h"
#include "utl_guard.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_sequence.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "subsidence";
constexpr const char *kFile = "subsidence file";
// The fastest a base may move, m/yr: a thousand times the fastest
// tectonic subsidence or uplift of any basin.
constexpr double kFastest = 1.;

// The label of a "subsidence" group: the rate file, inside the input
// directory unless absolute.
constexpr Varrow_label kLabels[] = {
    varrow_file(kFile),
};

void free_sequence(Utl_sequence *s) { utl_destroy_sequence(s, TRUE); }
using Sequence_ptr = Utl_owned<Utl_sequence, free_sequence>;

struct Subsidence_data {
  std::string file;       // inside the input directory unless absolute
  double last_time = 0;   // years, the cube's age when the process last ran
  Sequence_ptr sequence;  // the rate grids (m/yr), read at the first run
};

void destroy_grid(gpointer g) { utl_grid_destroy(static_cast<Utl_grid *>(g), TRUE); }

const Utl_dbl_grid *grid(const Utl_sequence *s, gint64 k) {
  return static_cast<const Utl_dbl_grid *>(s->data[(size_t)k]);
}

// Moves every base by dt times the rate of grid k, interpolated towards
// grid k + 1 at time t when there is one.  Returns the summed change (m).
double move_bases(Bsn_cube *cube, const Utl_sequence *s, gint64 k, double t, double dt) {
  const gint32 n_x = bsn_cube_n_x(cube), n_y = bsn_cube_n_y(cube);
  double **r_k = utl_dbl_grid_data(grid(s, k));
  double **r_k1 = k + 1 < s->len ? utl_dbl_grid_data(grid(s, k + 1)) : NULL;
  const double w = r_k1 ? (t - s->t[(size_t)k]) / (s->t[(size_t)k + 1] - s->t[(size_t)k]) : 0;
  double total = 0;
  for (gint32 i = 0; i < n_x; ++i)
    for (gint32 j = 0; j < n_y; ++j) {
      const double rate = r_k1 ? r_k[i][j] + w * (r_k1[i][j] - r_k[i][j]) : r_k[i][j];
      const double change = dt * rate;
      bsn_cube_adjust_base_height(cube, i, j, change);
      total += change;
    }
  return total;
}

// FALSE, with the error naming the file, the record and the column, when a
// rate of the sequence is no number within kFastest m/yr.
bool rates_are_bounded(const Utl_sequence *s, const char *file, GError **error) {
  for (gint64 k = 0; k < s->len; ++k) {
    const Utl_dbl_grid *g = grid(s, k);
    const gint n_x = utl_grid_n_x(g), n_y = utl_grid_n_y(g);
    double **r = utl_dbl_grid_data(g);
    for (gint i = 0; i < n_x; ++i)
      for (gint j = 0; j < n_y; ++j)
        if (!(fabs(r[i][j]) <= kFastest)) {
          g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM,
                      "%s: record %" G_GINT64_FORMAT " (time %g): the rate of column (%d, %d) "
                      "is %g m/yr: must be from %g to %g",
                      file, k, s->t[(size_t)k], i, j, r[i][j], -kFastest, kFastest);
          return false;
        }
  }
  return true;
}

// The rate sequence of the file for the cube, its rates checked; NULL with
// the error otherwise.
Utl_sequence *read_rates(const char *file, const Bsn_cube *cube, GError **error) {
  Sequence_ptr s(varrow_read_grid_sequence(file, cube, error));
  if (!s || !rates_are_bounded(s.get(), file, error)) return NULL;
  return s.release();
}

}  // namespace

gboolean init_subsidence(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Subsidence_data>(p);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;
  data->file = params.file(kFile);
  // Read to be checked, not kept: every epoch's instance is set up at the
  // start of the run, and the grids of each are read when it first runs.
  if (const Bsn_cube *basin = varrow_basin()) {
    GError *e = NULL;
    Sequence_ptr checked(read_rates(data->file.c_str(), basin, &e));
    if (e) {
      g_propagate_prefixed_error(error, e, "%s: ", kFile);
      return FALSE;
    }
  }
  return TRUE;
}

gboolean init_subsidence_data(Bsn_process *p, Bsn_cube *cube, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data<Subsidence_data>(p);
  if (!data) return FALSE;
  data->last_time = bsn_cube_age(cube);

  data->sequence.reset(read_rates(data->file.c_str(), cube, error));
  return data->sequence != nullptr;
}

double *get_tectonics(const Utl_sequence *rates, double time, gint64 n, double *out) {
  if (!utl_check_requirement(rates && rates->len > 0 && out)) return out;
  const gint64 last = rates->len - 1;
  gint64 k = 0;
  double w = 0;
  if (time > rates->t[(size_t)last]) {
    g_log(kDomain, G_LOG_LEVEL_WARNING, "current time is outside of bounds in subsidence file");
    g_log(kDomain, G_LOG_LEVEL_WARNING, "using the rates from the last subsidence record");
    k = last;
  } else if (time < rates->t[0]) {
    g_log(kDomain, G_LOG_LEVEL_WARNING, "current time is outside of bounds in subsidence file");
    g_log(kDomain, G_LOG_LEVEL_WARNING, "using the rates from the first subsidence record");
  } else {
    while (k < last && rates->t[(size_t)k + 1] < time) ++k;
    if (k < last)
      w = (time - rates->t[(size_t)k]) / (rates->t[(size_t)k + 1] - rates->t[(size_t)k]);
  }
  const double *a = utl_dbl_grid_data_start(grid(rates, k));
  const double *b = k < last ? utl_dbl_grid_data_start(grid(rates, k + 1)) : a;
  for (gint64 c = 0; c < n; ++c) out[c] = a[c] + w * (b[c] - a[c]);
  return out;
}

Bsn_process_info run_subsidence(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Subsidence_data>(p);
  if (!data) return {0, 0, 0};
  if (!data->sequence) {
    GError *e = NULL;
    if (!init_subsidence_data(p, cube, &e))
      varrow_run_fails(kDomain, "%s", e ? e->message : data->file.c_str());
  }
  const Utl_sequence *s = data->sequence.get();

  const double t0 = data->last_time;
  const double t1 = bsn_cube_age(cube) + bsn_cube_time_step(cube);
  data->last_time = t1;
  const double dt = t1 - t0;
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "subsidence time step (years): %f", dt);

  double total = 0;
  if (dt > 1e-6 && s->len == 1) {
    total = move_bases(cube, s, 0, t0, dt);
  } else if (dt > 1e-6) {
    double total_time = 0;
    for (gint64 k = 0; k < s->len; ++k) {
      const double s_k = s->t[(size_t)k];
      const double s_k1 = k + 1 < s->len ? s->t[(size_t)k + 1] : G_MAXDOUBLE;
      if (!(t0 < s_k1)) continue;
      const double overlap = varrow_interval_overlap(t0, t1, s_k, s_k1);
      if (!(overlap > 0)) continue;
      total += move_bases(cube, s, k, MAX(t0, s_k), overlap);
      total_time += overlap;
    }
    if (fabs(total_time - dt) > 1e-5) {
      g_log(kDomain, G_LOG_LEVEL_WARNING,
            "The current time interval is not completely contained  within the subsidence "
            "curve.");
      g_log(kDomain, G_LOG_LEVEL_WARNING, "Start of this time interval: %f", t0);
      g_log(kDomain, G_LOG_LEVEL_WARNING, "End of this time interval: %f", t1);
      g_log(kDomain, G_LOG_LEVEL_WARNING, "Total time: %f", total_time);
    }
  }

  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "Time: %f", t1);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "Total subsidence (m): %f", total);
  return {0, 0, 0};
}

gboolean destroy_subsidence(Bsn_process *p) { return varrow_user_data_destroy<Subsidence_data>(p); }

gboolean dump_subsidence_data(const Bsn_process *p, FILE *fp) {
  const auto *data = varrow_user_data<Subsidence_data>(p);
  if (!data) return FALSE;
  const Utl_sequence *s = data->sequence.get();
  const gint64 len = s ? s->len : 0;
  gboolean ok = varrow_stream_put_str(fp, data->file.c_str()) &&
                varrow_stream_put_value(fp, data->last_time) && varrow_stream_put_value(fp, len);
  for (gint64 k = 0; ok && k < len; ++k)
    ok = varrow_stream_put_value(fp, s->t[(size_t)k]) && utl_grid_dump(fp, grid(s, k)) >= 0 &&
         !ferror(fp);
  return ok;
}

gboolean load_subsidence_data(Bsn_process *p, FILE *fp) {
  std::optional<std::string> file;
  double last_time = 0;
  gint64 len = 0;
  if (!varrow_stream_get_str(fp, &file) || !varrow_stream_get_value(fp, &last_time) ||
      !varrow_stream_get_value(fp, &len) || len < 0)
    return FALSE;
  Sequence_ptr s(utl_create_sequence());
  s->free_item = destroy_grid;
  for (gint64 k = 0; k < len; ++k) {
    double t = 0;
    if (!varrow_stream_get_value(fp, &t)) return FALSE;
    Utl_grid *g = utl_grid_load(fp);
    if (!g) return FALSE;
    utl_add_to_sequence(s.get(), g, t);
  }
  auto *data = varrow_user_data<Subsidence_data>(p);
  if (!data) data = varrow_user_data_new<Subsidence_data>(p);
  if (!data) return FALSE;
  data->file = file.value_or("");
  data->last_time = last_time;
  data->sequence = len > 0 ? std::move(s) : nullptr;
  return TRUE;
}
