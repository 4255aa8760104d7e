// The "sea level" process: the sea level of every step from a curve of
// (time in years, sea level in m) points, interpolated linearly.  The
// curve's time axis counts from the process's first run, not from the
// cube's age: a curve from 0 to 1000 years used in a run that starts at
// 5000 years is read at 0, 1, 2 ... years after that start.  Past the end
// of the curve the sea level is held, with a warning at every step.  After
// a change of sea level the mouth of every river is traced again.
//
// A curve that cannot be read, or whose sea levels lie beyond what a
// basin holds (the reader's range), fails the init with the reader's
// error, which names the file and the line.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bsn_bathy.h"
#include "bsn_cube_query.h"
#include "bsn_cube_wide.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_mem.h"
#include "utl_num.h"
#include "utl_num_special.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "sea level";
constexpr const char *kFile = "sea level file";

// The label of a "sea level" group: the curve, read and checked at init.
constexpr Varrow_label kLabels[] = {varrow_file(kFile)};

void free_curve(double **c) { utl_free_void_2((void **)c); }

struct Sea_level_data {
  std::string file;  // the curve file, inside the input directory unless absolute
  double start = 0;  // years, the cube's age at the first run
  Utl_owned<double *, free_curve> curve;  // row 0 times (years), row 1 levels (m)
  gint32 len = 0;                                  // points of the curve
};

double **new_curve(const std::vector<double> &t, const std::vector<double> &z) {
  auto **c = reinterpret_cast<double **>(utl_alloc_2(2, t.size(), sizeof(double)));
  std::copy(t.begin(), t.end(), c[0]);
  std::copy(z.begin(), z.end(), c[1]);
  return c;
}

}  // namespace

gboolean init_sea_level(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "initializing sea level");
  auto *data = varrow_user_data_new<Sea_level_data>(p);
  Varrow_params params(p, t, kLabels);
  GError *e = NULL;
  if (params.done(&e)) {
    data->file = params.file(kFile);
    gint len = 0;
    data->curve.reset(bsn_scan_sea_level_curve(data->file.c_str(), &len, &e));
    data->len = len;
    if (e) {
      varrow_error_name_file(&e, data->file.c_str());
      g_prefix_error(&e, "%s: ", kFile);
    }
  }
  if (e) {
    g_propagate_error(error, e);
    return FALSE;
  }
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "done");
  return TRUE;
}

void init_sea_level_data(Bsn_process *p, Bsn_cube *cube) {
  if (auto *data = varrow_user_data<Sea_level_data>(p)) data->start = bsn_cube_age(cube);
}

double get_sea_level(double **curve, gint len, double time) {
  if (!curve || len < 1) return utl_nan();
  double z = utl_nan();
  interpolate(curve[0], curve[1], len, &time, &z, 1);
  return z;
}

Bsn_process_info run_sea_level(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Sea_level_data>(p);
  if (!data) return {0, 0, 0};
  if (bsn_process_run_count(p) == 0) init_sea_level_data(p, cube);

  const double z = get_sea_level(data->curve.get(), data->len, bsn_cube_age(cube) - data->start);
  if (utl_isnan(z)) {
    g_log(kDomain, G_LOG_LEVEL_WARNING, "The current time is out of range of the sea level curve.");
    g_log(kDomain, G_LOG_LEVEL_WARNING, "Sea level will be held constant.");
  } else {
    bsn_cube_set_sea_level(cube, z);
  }
  if (utl_isnan(bsn_cube_sea_level(cube))) return {0, 0, 0};

  bsn_cube_find_all_river_mouths(cube);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time      : %f", bsn_cube_age(cube));
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "sea level : %f", bsn_cube_sea_level(cube));
  return {0, 0, 0};
}

gboolean destroy_sea_level(Bsn_process *p) { return varrow_user_data_destroy<Sea_level_data>(p); }

gboolean dump_sea_level_data(const Bsn_process *p, FILE *fp) {
  const auto *data = varrow_user_data<Sea_level_data>(p);
  if (!data) return FALSE;
  std::vector<double> t, z;
  if (data->curve) {
    t.assign(data->curve.get()[0], data->curve.get()[0] + data->len);
    z.assign(data->curve.get()[1], data->curve.get()[1] + data->len);
  }
  return varrow_stream_put_str(fp, data->file.c_str()) &&
         varrow_stream_put_value(fp, data->start) && varrow_stream_put_dbls(fp, t) &&
         varrow_stream_put_dbls(fp, z);
}

gboolean load_sea_level_data(Bsn_process *p, FILE *fp) {
  std::optional<std::string> file;
  double start = 0;
  std::vector<double> t, z;
  if (!varrow_stream_get_str(fp, &file) || !varrow_stream_get_value(fp, &start) ||
      !varrow_stream_get_dbls(fp, &t) || !varrow_stream_get_dbls(fp, &z) || t.size() != z.size())
    return FALSE;
  auto *data = varrow_user_data<Sea_level_data>(p);
  if (!data) data = varrow_user_data_new<Sea_level_data>(p);
  if (!data) return FALSE;
  data->file = file.value_or("");
  data->start = start;
  data->curve.reset(t.empty() ? NULL : new_curve(t, z));
  data->len = (gint32)t.size();
  return TRUE;
}
