// The "measuring station" process: appends one record of a sea-floor
// measurement to a measuring-station file at every run.
//
// "position of station" selects the measured columns: "all" measures every
// column in id order; otherwise the listed positions do, each measuring the
// column that holds it.  In 2-D a position is one number, a distance along
// y; in 3-D two numbers, x and y, make one position.  With "position wrt
// river mouth" the positions are counted from the mouth of the basin's
// first river (taken anew at every run, as the mouth moves with the sea
// level), otherwise in the basin's own coordinates (those of the bathymetry
// file).  A position outside the basin ends the run at the first record
// with the position in the message; one that a moving mouth carries outside
// later reads NaN.  Every record holds as many values as the header's
// station count says.
//
// A station file is one series for the whole run (varrow_outputs.h): the
// first station of the run to write it begins it, and every later one, of
// the same epoch or a later one, appends its records under the header
// already written; a station whose header would differ (another parameter
// or number of stations, or the other origin) is refused at set-up.
//
// A station file that cannot be opened or written, or a record that it
// cannot hold (an infinite value, an age that is not finite), ends the run
// with an error naming it, the records written before kept whole.
#include <fcntl.h>
#include <math.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_river.h"
#include "bsn_sediment.h"
#include "bsn_tripod.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_str.h"
#include "varrow_error.h"
#include "varrow_outputs.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "measuring station";
constexpr const char *kParameter = "parameter to measure";
constexpr const char *kWrtMouth = "position wrt river mouth";
constexpr const char *kPosition = "position of station";
constexpr const char *kFile = "filename";

// The labels of a "measuring station" group, each checked by the runner
// but the flag: the measurement's name, the stations ("all", or positions
// in metres that lie in the basin), the station file (made with its
// directory at init).
constexpr Varrow_label kLabels[] = {
    varrow_text(kParameter),
    varrow_yes_no(kWrtMouth),
    varrow_text(kPosition),
    varrow_text(kFile),
};

struct Met_station_data {
  std::string parameter;
  Utl_owned<Bsn_measurement, bsn_measurement_destroy> measurement;
  gint32 wrt_mouth = 0;
  // m; one a station in 2-D (y), two in 3-D (x, y); empty for "all"
  std::vector<double> positions;
  std::string file;  // relative to the working directory unless absolute
  Utl_owned<Bsn_tripod, bsn_tripod_destroy> tripod;  // made at the first run
};

// Where the listed stations lie in the basin's coordinates, FALSE when they
// are counted from a river mouth and the basin has no river.
bool station_points(const Met_station_data *d, const Bsn_cube *cube,
                    std::vector<Utl_pt_2> *points) {
  const bool pairs = bsn_mode_is_3d();
  Utl_pt_2 origin = {0, 0};
  if (d->wrt_mouth) {
    const Bsn_river *river =
        bsn_cube_n_rivers(cube) > 0 ? bsn_cube_borrow_nth_river(cube, 0) : NULL;
    const Utl_ind_2 mouth = bsn_river_mouth(river);
    if (!river || !bsn_cube_is_in_domain(cube, mouth.i, mouth.j)) return false;
    origin = {bsn_cube_col_x_ij(cube, mouth.i, mouth.j), bsn_cube_col_y_ij(cube, mouth.i, mouth.j)};
  }
  points->clear();
  const double x0 = bsn_cube_col_x(cube, 0);
  for (size_t k = 0; k < d->positions.size(); k += pairs ? 2 : 1) {
    if (pairs)
      points->push_back({origin.x + d->positions[k], origin.y + d->positions[k + 1]});
    else
      points->push_back({d->wrt_mouth ? origin.x : x0, origin.y + d->positions[k]});
  }
  return true;
}

// The column that holds the point, as the station file's writer finds it.
bool in_basin(const Bsn_cube *cube, Utl_pt_2 pt) {
  const double i = floor((pt.x - bsn_cube_col_x(cube, 0)) / bsn_cube_x_res(cube));
  const double j = floor((pt.y - bsn_cube_col_y(cube, 0)) / bsn_cube_y_res(cube));
  return i >= 0 && i < bsn_cube_n_x(cube) && j >= 0 && j < bsn_cube_n_y(cube);
}

void set_positions(Met_station_data *d, const Bsn_cube *cube, bool first) {
  if (d->positions.empty()) return;
  std::vector<Utl_pt_2> points;
  if (!station_points(d, cube, &points)) {
    if (first)
      varrow_run_fails(kDomain,
                       "%s: the stations are counted from a river mouth but the basin "
                       "has no river",
                       d->file.c_str());
    return;  // the stations stay where they were
  }
  for (size_t k = 0; first && k < points.size(); ++k)
    if (!in_basin(cube, points[k])) {
      if (bsn_mode_is_3d())
        varrow_run_fails(kDomain, "%s: the station at (%g, %g) m lies outside the basin", kPosition,
                         points[k].x, points[k].y);
      varrow_run_fails(kDomain, "%s: the station at %g m lies outside the basin", kPosition,
                       d->positions[k]);
    }
  d->tripod->header->positions = std::move(points);
}

// What the station file's header will say, but for its date and the
// basin's size, which are the run's: the parameter as given, the number of
// stations and the origin.
std::string header_of(const Met_station_data *d) {
  const std::string stations =
      d->positions.empty() ? "every column"
                           : std::to_string(d->positions.size() / (bsn_mode_is_3d() ? 2 : 1));
  return "Property: " + d->parameter + ", stations: " + stations +
         ", origin: " + (d->wrt_mouth ? "RIVER MOUTH" : "GRID");
}

// The writer of a station file, in append mode: every write of any station
// of the run on the file goes to its end, where an earlier station may have
// written since.  A file that a station of the run began has its header;
// one that none began is emptied.  NULL with the error when it cannot be
// opened.
Bsn_tripod *open_tripod(const char *file, const Bsn_measurement *m, bool begun, GError **error) {
  if (!begun) {
    FILE *empty = utl_fopen_error(file, "wb", error);
    if (!empty) return NULL;
    fclose(empty);
  }
  FILE *fp = utl_fopen_error(file, "ab", error);
  if (!fp) return NULL;
  auto *t = new Bsn_tripod;
  t->fp = fp;
  t->file = file;
  t->x = bsn_measurement_dup(m);
  t->header = bsn_tripod_header_new(m);
  t->attr = bsn_tripod_attr_new();
  t->attr->f = m->f;
  t->header_is_written = begun ? 1 : 0;
  return t;
}

// The length of the file under the stream, -1 when it cannot be had.
long file_length(FILE *fp) {
  struct stat st;
  if (fflush(fp) != 0 || fstat(fileno(fp), &st) != 0) return -1;
  return (long)st.st_size;
}

// The positions of the text: empty for "all", otherwise every number of
// the comma-separated list; FALSE when an item is no finite number.
bool read_positions(const char *text, std::vector<double> *positions) {
  if (g_ascii_strcasecmp(text, "all") == 0) return true;
  char **items = g_strsplit(text, ",", -1);
  bool ok = true;
  for (char **item = items; *item && ok; ++item) {
    char *end = NULL;
    const char *at = g_strstrip(*item);
    const double x = g_ascii_strtod(at, &end);
    ok = end != at && *end == '\0' && std::isfinite(x);
    positions->push_back(x);
  }
  g_strfreev(items);
  return ok;
}

// The listed stations against the basin of the run: each must lie in it,
// or, counted from a river mouth, lie in it for some mouth of the basin.
// One line of params for the first that does not.
void check_in_basin(const Met_station_data *d, const Bsn_cube *basin, Varrow_params &params) {
  const bool pairs = bsn_mode_is_3d();
  if (d->wrt_mouth) {
    const double x_extent = bsn_cube_n_x(basin) * bsn_cube_x_res(basin);
    const double y_extent = bsn_cube_n_y(basin) * bsn_cube_y_res(basin);
    for (size_t k = 0; k < d->positions.size(); k += pairs ? 2 : 1) {
      const double x = pairs ? d->positions[k] : 0, y = d->positions[k + (pairs ? 1 : 0)];
      if (fabs(x) < x_extent && fabs(y) < y_extent) continue;
      char *line = pairs ? g_strdup_printf("%s: the station at (%g, %g) m from the river mouth "
                                           "lies outside the basin wherever the mouth is",
                                           kPosition, x, y)
                         : g_strdup_printf("%s: the station at %g m from the river mouth lies "
                                           "outside the basin wherever the mouth is",
                                           kPosition, y);
      params.check(false, line);
      g_free(line);
      return;
    }
    return;
  }
  std::vector<Utl_pt_2> points;
  station_points(d, basin, &points);
  for (size_t k = 0; k < points.size(); ++k)
    if (!in_basin(basin, points[k])) {
      char *line = pairs ? g_strdup_printf("%s: the station at (%g, %g) m lies outside the basin",
                                           kPosition, points[k].x, points[k].y)
                         : g_strdup_printf("%s: the station at %g m lies outside the basin",
                                           kPosition, d->positions[k]);
      params.check(false, line);
      g_free(line);
      return;
    }
}

}  // namespace

gboolean init_met_station(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Met_station_data>(p);
  Varrow_params params(p, t, kLabels);
  bool ok = true;
  for (const Varrow_label &l : kLabels) ok = params.has(l.label) && ok;
  if (!ok) return params.done(error);

  data->parameter = params.text(kParameter);
  data->measurement.reset(bsn_measurement_new(data->parameter.c_str()));
  ok = params.check(data->measurement != nullptr, kParameter, "not a sea-floor measurement");
  data->wrt_mouth = params.yes_no(kWrtMouth);
  ok = utl_str_is_boolean(params.text(kWrtMouth)) && ok;  // params has the line
  const char *positions = params.text(kPosition);
  if (!params.check(read_positions(positions, &data->positions), kPosition,
                    "must be \"all\" or numbers separated by commas"))
    ok = false;
  else if (!params.check(!bsn_mode_is_3d() || data->positions.size() % 2 == 0, kPosition,
                         "a 3-D basin takes every station as a pair of numbers x,y"))
    ok = false;
  else if (const Bsn_cube *basin = varrow_basin())
    check_in_basin(data, basin, params);
  data->file = params.text(kFile);

  // The file is made (and its directory) only for a group that is
  // otherwise sound.
  GError *e = NULL;
  if (ok && utl_touch_file(data->file.c_str(), O_WRONLY | O_CREAT, &e))
    varrow_outputs_claim_station(data->file.c_str(), header_of(data).c_str(), &e);
  if (e) {
    varrow_error_name_file(&e, data->file.c_str());
    params.check(false, (std::string(kFile) + ": " + e->message).c_str());
    g_error_free(e);
  }
  return params.done(error);
}

void init_met_station_data(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Met_station_data>(p);
  if (!data) return;
  GError *e = NULL;
  const bool begun = varrow_outputs_begin_station(data->file.c_str());
  data->tripod.reset(open_tripod(data->file.c_str(), data->measurement.get(), begun, &e));
  if (!data->tripod) varrow_run_fails(kDomain, "%s", e->message);
  const gint64 n_stations = data->positions.empty()
                                ? bsn_cube_size(cube)
                                : (gint64)data->positions.size() / (bsn_mode_is_3d() ? 2 : 1);
  bsn_tripod_set_len(data->tripod.get(), n_stations);
  bsn_tripod_set_n_x(data->tripod.get(), bsn_cube_n_x(cube));
  bsn_tripod_set_n_y(data->tripod.get(), bsn_cube_n_y(cube));
  data->tripod->header->origin = data->wrt_mouth;
  set_positions(data, cube, true);
}

Bsn_process_info run_met_station(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Met_station_data>(p);
  if (!data) return {0, 0, 0};
  if (!data->tripod)
    init_met_station_data(p, cube);
  else if (data->wrt_mouth)
    set_positions(data, cube, false);

  FILE *fp = data->tripod->fp;
  const long before = file_length(fp);
  GError *e = NULL;
  bsn_tripod_write(data->tripod.get(), cube, &e);
  if (!e && ferror(fp))
    e = g_error_new(BSN_TRIPOD_ERROR, BSN_TRIPOD_ERROR_WRITE,
                    "%s: could not write the measuring-station record", data->file.c_str());
  if (e) {
    // Close the writer before cutting the file back to its last whole
    // record, so that nothing of the failed record is flushed at exit.
    data->tripod.reset();
    if (before >= 0) (void)!truncate(data->file.c_str(), before);
    varrow_error_name_file(&e, data->file.c_str());
    const std::string message = e->message;
    g_error_free(e);
    varrow_run_fails(kDomain, "%s", message.c_str());
  }
  return {0, 0, 0};
}

gboolean destroy_met_station(Bsn_process *p) {
  return varrow_user_data_destroy<Met_station_data>(p);
}

gboolean dump_measuring_station_data(const Bsn_process *p, FILE *fp) {
  const auto *data = varrow_user_data<Met_station_data>(p);
  if (!data) return FALSE;
  return varrow_stream_put_str(fp, data->parameter.c_str()) &&
         varrow_stream_put_value(fp, data->wrt_mouth) &&
         varrow_stream_put_dbls(fp, data->positions) &&
         varrow_stream_put_str(fp, data->file.c_str());
}

// The writer is not part of the stream: the next run opens the file anew.
gboolean load_measuring_station_data(Bsn_process *p, FILE *fp) {
  std::optional<std::string> parameter, file;
  gint32 wrt_mouth = 0;
  std::vector<double> positions;
  if (!varrow_stream_get_str(fp, &parameter) || !parameter ||
      !varrow_stream_get_value(fp, &wrt_mouth) || !varrow_stream_get_dbls(fp, &positions) ||
      !varrow_stream_get_str(fp, &file) || !file)
    return FALSE;
  Utl_owned<Bsn_measurement, bsn_measurement_destroy> m(bsn_measurement_new(parameter->c_str()));
  if (!m) return FALSE;
  auto *data = varrow_user_data<Met_station_data>(p);
  if (!data) data = varrow_user_data_new<Met_station_data>(p);
  if (!data) return FALSE;
  data->parameter = *parameter;
  data->measurement = std::move(m);
  data->wrt_mouth = wrt_mouth;
  data->positions = std::move(positions);
  data->file = *file;
  data->tripod.reset();
  return TRUE;
}
