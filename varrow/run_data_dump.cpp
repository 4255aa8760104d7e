// The "data dump" process: at every run one property file per requested
// cell property, the whole basin at the cube's own resolution, named
// <output directory>/<cube name><NNNN>.<property extension> with NNNN the
// number of the dump ("%04d", 0001 first).  The numbers are the run's
// (varrow_outputs.h): a dump takes one above the highest number any dump of
// the run gave one of its files, so that the dumps of a later epoch follow
// those before, and two instances with the same directory never write the
// same file.  The resolutions and limits of the group are read, checked,
// stored and logged; they do not change what is written.
//
// A property file that cannot be opened or written, or a basin that a
// property file cannot hold (a height that is not finite, more rows than it
// counts), ends the run with an error naming the file: the files written
// before stay whole, and the half written one is removed.
#include <float.h>
#include <glib/gstdio.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_property_file.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "varrow_error.h"
#include "varrow_outputs.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "data dump";
constexpr const char *kDir = "output directory";
constexpr const char *kVRes = "vertical resolution";
constexpr const char *kHRes = "horizontal resolution";
constexpr const char *kVLimits = "vertical limits";
constexpr const char *kHLimits = "horizontal limits";
constexpr const char *kProperty = "property";

// The labels of a "data dump" group, each read by the runner: a resolution
// is "full" or a length (m; 0, as "full", is the cube's own), limits "tight" or "lower,upper" (m),
// the properties a comma-separated list of cell-property names, and the
// output directory is made with its parents at init.
constexpr Varrow_label kLabels[] = {
    varrow_text(kDir),     varrow_text(kVRes),     varrow_text(kHRes),
    varrow_text(kVLimits), varrow_text(kHLimits), varrow_text(kProperty),
};

constexpr const char *kResolutionRule = "must be \"full\" or a number at least 0";
constexpr const char *kLimitsRule =
    "must be \"tight\" or two numbers \"lower,upper\" with the lower below the upper";

using Property_ptr = Utl_owned<Bsn_property, bsn_property_destroy>;

struct Data_dump_data {
  double v_res = -1;                         // m, -1 for "full"
  double h_res = -1;                         // m, -1 for "full"
  double v_limits[2] = {-DBL_MAX, DBL_MAX};  // lower, upper; the extremes for "tight"
  double h_limits[2] = {-DBL_MAX, DBL_MAX};
  std::string dir;                       // relative to the working directory unless absolute
  std::vector<Property_ptr> properties;  // in the order of the "property" list
  gint32 count = 0;                      // the number of the last dump, 0 before the first
};

// The whole text as a finite number.
bool finite_number(const char *text, double *x) {
  char *end = NULL;
  *x = g_ascii_strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(*x);
}

// "full" in any case gives -1, otherwise a number at least 0; FALSE for
// another text.
bool read_resolution(const char *text, double *res) {
  if (g_ascii_strcasecmp(text, "full") == 0) {
    *res = -1;
    return true;
  }
  return finite_number(text, res) && *res >= 0;
}

// "tight" in any case gives the whole range of doubles, otherwise two
// numbers "lower,upper" with the lower below the upper; FALSE for another
// text.
bool read_limits(const char *text, double limits[2]) {
  if (g_ascii_strcasecmp(text, "tight") == 0) {
    limits[0] = -DBL_MAX;
    limits[1] = DBL_MAX;
    return true;
  }
  char **items = g_strsplit(text, ",", -1);
  double lower = 0, upper = 0;
  const bool ok = g_strv_length(items) == 2 && finite_number(g_strstrip(items[0]), &lower) &&
                  finite_number(g_strstrip(items[1]), &upper) && lower < upper;
  g_strfreev(items);
  if (ok) {
    limits[0] = lower;
    limits[1] = upper;
  }
  return ok;
}

// One property per name of the comma-separated list.  "fraction" measures
// one grain type, which a property file cannot say, and is refused; each
// refused name is one line of params.
bool read_properties(const char *text, std::vector<Property_ptr> *properties,
                     Varrow_params &params) {
  char **names = g_strsplit(text, ",", -1);
  bool ok = true;
  for (char **name = names; *name; ++name) {
    Property_ptr p(bsn_property_new(*name));
    if (!p || bsn_property_is_named(p.get(), "fraction")) {
      const std::string line =
          std::string(kProperty) + ": " + *name + ": not a cell property that a property file can hold";
      ok = params.check(false, line.c_str());
      continue;
    }
    properties->push_back(std::move(p));
  }
  g_strfreev(names);
  return ok;
}

// Writes the property file of one property, or ends the run: a file that
// cannot be opened or written, or a basin that a property file cannot hold,
// ends it with the file's name, the file removed.
void write_property_file(const Bsn_property *property, const char *file, const Bsn_cube *cube) {
  GError *e = NULL;
  FILE *probe = utl_fopen_error(file, "wb", &e);
  if (!probe) varrow_run_fails(kDomain, "%s", e->message);
  fclose(probe);

  Bsn_property_file *pf = bsn_property_file_new(file, bsn_property_dup(property), NULL);
  if (!pf) {
    g_remove(file);
    varrow_run_fails(kDomain, "%s: could not open the property file", file);
  }
  bsn_property_file_write(pf, cube, &e);
  if (!e && ferror(pf->fp))
    e = g_error_new(BSN_PROPERTY_FILE_ERROR, BSN_PROPERTY_FILE_ERROR_WRITE,
                    "%s: could not write the property file", file);
  bsn_property_file_destroy(pf);
  if (e) {
    g_remove(file);
    varrow_error_name_file(&e, file);
    const std::string message = e->message;
    g_error_free(e);
    varrow_run_fails(kDomain, "%s", message.c_str());
  }
}

}  // namespace

gboolean init_data_dump(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Data_dump_data>(p);
  Varrow_params params(p, t, kLabels);
  bool ok = true;
  for (const Varrow_label &l : kLabels) ok = params.has(l.label) && ok;
  if (!ok) return params.done(error);
  ok = params.check(read_resolution(params.text(kVRes), &data->v_res), kVRes, kResolutionRule);
  ok = params.check(read_resolution(params.text(kHRes), &data->h_res), kHRes, kResolutionRule) &&
       ok;
  ok = params.check(read_limits(params.text(kVLimits), data->v_limits), kVLimits, kLimitsRule) &&
       ok;
  ok = params.check(read_limits(params.text(kHLimits), data->h_limits), kHLimits, kLimitsRule) &&
       ok;
  ok = read_properties(params.text(kProperty), &data->properties, params) && ok;
  data->dir = params.text(kDir);
  // The directory is made only for a group that is otherwise sound.
  GError *e = NULL;
  if (ok && !varrow_output_dir(data->dir.c_str(), TRUE, &e)) {
    params.check(false, (std::string(kDir) + ": " + e->message).c_str());
    g_error_free(e);
  }
  return params.done(error);
}

Bsn_process_info run_data_dump(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Data_dump_data>(p);
  if (!data) return {0, 0, 0};
  char *name = bsn_cube_name(cube);
  std::vector<std::string> suffixes;
  for (const Property_ptr &property : data->properties) {
    Utl_owned_str ext(bsn_property_extension(property.get()));
    suffixes.push_back(std::string(".") + ext.get());
  }
  Utl_owned_str prefix(g_strdup_printf("%s/%s", data->dir.c_str(), name));
  data->count = varrow_outputs_next_number(prefix.get(), suffixes);
  for (const Property_ptr &property : data->properties) {
    char *ext = bsn_property_extension(property.get());
    char *file = g_strdup_printf("%s/%s%04d.%s", data->dir.c_str(), name, data->count, ext);

    Bsn_property_file_attr *attr = bsn_property_file_attr_new();
    g_log(kDomain, G_LOG_LEVEL_WARNING, "property file attributes are not being used.");
    bsn_property_file_attr_destroy(attr);

    write_property_file(property.get(), file, cube);

    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time                           : %f", bsn_cube_age(cube));
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "filename                       : %s", file);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "vertical resolution (0=full)   : %f", data->v_res);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "horizontal resolution (0=full) : %f", data->h_res);
    g_free(file);
    g_free(ext);
  }
  g_free(name);
  return {0, 0, 0};
}

gboolean destroy_data_dump(Bsn_process *p) { return varrow_user_data_destroy<Data_dump_data>(p); }

gboolean dump_data_dump_data(const Bsn_process *p, FILE *fp) {
  const auto *data = varrow_user_data<Data_dump_data>(p);
  if (!data) return FALSE;
  const std::vector<double> frame = {data->v_res,       data->h_res,       data->v_limits[0],
                                     data->v_limits[1], data->h_limits[0], data->h_limits[1]};
  gboolean ok = varrow_stream_put_dbls(fp, frame) && varrow_stream_put_str(fp, data->dir.c_str()) &&
                varrow_stream_put_value(fp, data->count) &&
                varrow_stream_put_value(fp, (gint32)data->properties.size());
  for (const Property_ptr &property : data->properties)
    ok = ok && varrow_stream_put_str(fp, property->name.c_str());
  return ok;
}

gboolean load_data_dump_data(Bsn_process *p, FILE *fp) {
  std::vector<double> frame;
  std::optional<std::string> dir;
  gint32 count = 0, n = 0;
  if (!varrow_stream_get_dbls(fp, &frame) || frame.size() != 6 ||
      !varrow_stream_get_str(fp, &dir) || !varrow_stream_get_value(fp, &count) ||
      !varrow_stream_get_value(fp, &n) || n < 0)
    return FALSE;
  std::vector<Property_ptr> properties;
  for (gint32 k = 0; k < n; ++k) {
    std::optional<std::string> name;
    if (!varrow_stream_get_str(fp, &name) || !name) return FALSE;
    Property_ptr property(bsn_property_new(name->c_str()));
    if (!property) return FALSE;
    properties.push_back(std::move(property));
  }
  auto *data = varrow_user_data<Data_dump_data>(p);
  if (!data) data = varrow_user_data_new<Data_dump_data>(p);
  if (!data) return FALSE;
  data->v_res = frame[0];
  data->h_res = frame[1];
  data->v_limits[0] = frame[2];
  data->v_limits[1] = frame[3];
  data->h_limits[0] = frame[4];
  data->h_limits[1] = frame[5];
  data->dir = dir.value_or(".");
  data->count = count;
  data->properties = std::move(properties);
  return TRUE;
}
