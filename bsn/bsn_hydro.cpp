#include "bsn_hydro.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "bsn_constants.h"
#include "bsn_sediment.h"
#include "utl_io.h"
#include "utl_key_file.h"
#include "utl_num.h"

G_DEFINE_QUARK(bsn-hydro-error-quark, bsn_hydro_error)

namespace {

constexpr double seconds_per_day = 86400.;
constexpr double days_per_year = 365.;
constexpr gint host_order = 1234;

constexpr const char *default_file = VARROW_DATA_DIR "/po_river.kvf";
constexpr const char *text_buffer_name = "Text Buffer";
constexpr const char *default_record_name = "Hydro Record";

// The labels of a river-record group, all required.
constexpr const char *label_duration = "Duration";
constexpr const char *label_bedload = "Bedload";
constexpr const char *label_conc = "Suspended load concentration";
constexpr const char *label_velocity = "Velocity";
constexpr const char *label_width = "Width";
constexpr const char *label_depth = "Depth";
const char *const required_labels[] = {label_duration, label_bedload, label_conc, label_velocity,
                                       label_width,    label_depth,   NULL};

constexpr const char *class_mismatch =
    "Suspended load concentration: found %d values for %d suspended grain types";
constexpr const char *no_record = "%s: No river records found";
constexpr const char *record_prefix = "%s (Record %d):";

// The seasons of the default river-record text.
const char *const default_text_lines[] = {
    "[ 'Season 1' ]",
    "Duration (y): .25y",
    "Bedload (kg/s): 100.0",
    "Suspended load concentration (kg/m^3): 1.0, 2.5, 2.5, 2.5",
    "Velocity (m/s): 2.",
    "Width (m): 125.0",
    "Depth (m): 2.0",
    "[ 'Season 2' ]",
    "Duration (y): 3m",
    "Bedload (kg/s): 200.0",
    "Suspended load concentration (kg/m^3): 2.5, 2.5, 2.5, 2.5",
    "Velocity (m/s): 2.",
    "Width (m): 125.0",
    "Depth (m): 2.0",
    "[ 'Season 3' ]",
    "Duration (y): .25y",
    "Bedload (kg/s): 300.0",
    "Suspended load concentration (kg/m^3): 3.0, 2.5, 2.5, 2.5",
    "Velocity (m/s): 2.",
    "Width (m): 125.0",
    "Depth (m): 2.0",
    "[ 'Season 4' ]",
    "Duration (y): 3m",
    "Bedload (kg/s): 400.0",
    "Suspended load concentration (kg/m^3): 4.0, 2.5, 2.5, 2.5",
    "Velocity (m/s): 2.",
    "Width (m): 125.0",
    "Depth (m): 2.0",
    NULL,
};

// The older inline layout: label and value of each line.
const char *const inline_file_lines[][2] = {
    {"Number of grain sizes:", "5"},
    {"Event duration:", ".25y"},
    {"Bedload (kg/s):", "100.0"},
    {"Suspended load concentrations (kg/m^3):", "1.0, 1.0, 1.0, 1.0"},
    {"Velocity (m/s):", "1"},
    {"Width (m):", "100.0"},
    {"Depth (m):", "2.0"},
};

void set_size(Bsn_hydro *a, gint n) {
  a->conc.assign((size_t)std::max(n, 0), 0.);
  a->n = std::max(n, 0);
}

// The number of suspended grain types of the environment sediment, or -1
// when none is installed.
gint env_suspended_types() {
  return bsn_sediment_env_is_set() ? (gint)bsn_sediment_env_size() - 1 : -1;
}

// TRUE when a record of n classes fits the environment sediment (or none is
// installed to compare with).
bool fits_env(gint n) {
  const gint m = env_suspended_types();
  return m < 0 || n == m;
}

// Prints the concentrations "%f, " ... "%f\n"; returns the characters.
gint fprint_conc(FILE *fp, const Bsn_hydro *a) {
  gint n = 0;
  for (gint i = 0; i < a->n; ++i) n += fprintf(fp, i < a->n - 1 ? "%f, " : "%f", a->conc[i]);
  return n + fprintf(fp, "\n");
}

// Reads n doubles in host order; TRUE when all were read.
bool read_dbl(FILE *fp, double *x, size_t n = 1) { return fread(x, sizeof(double), n, fp) == n; }

// Adds (sign 1) or removes (sign -1) the sediment of a cell.
gboolean combine_cell(Bsn_hydro *a, const Bsn_cell *s, int sign) {
  if (!utl_check_requirement(a) || !utl_check_requirement(s)) return FALSE;
  const double t = bsn_cell_size(s);
  if (!(t > 0)) return TRUE;

  // Checks that keep every index inside the concentrations and the
  // environment sediment, and the period and flux that divide.
  bool ok = utl_check_requirement((bsn_hydro_size(a) + 1) == bsn_cell_n_types(s));
  ok = utl_check_requirement_text(bsn_sediment_env_size() == bsn_cell_n_types(s),
                                  "bsn_sediment_env_size() == bsn_cell_n_types(s)") &&
       ok;
  const double q = bsn_hydro_water_flux(a);
  const double T = bsn_hydro_duration_in_seconds(a);
  ok = utl_check_requirement(q > 0) && ok;
  ok = utl_check_requirement(T > 0) && ok;
  if (!ok) return FALSE;

  const Bsn_sediment *env = bsn_sediment_env();
  const double rho_0 = bsn_type_rho_sat(bsn_sediment_type(env, 0));
  a->bedload += sign * t * s->f[0] * rho_0 / T;
  if (sign < 0) a->bedload = std::max(a->bedload, 0.);
  for (gint k = 1; k <= a->n; ++k) {
    const double rho_k = bsn_type_rho_sat(bsn_sediment_type(env, k));
    double &c = a->conc[(size_t)k - 1];
    c += sign * t * s->f[(size_t)k] * rho_k / (T * q);
    if (sign < 0) c = std::max(c, 0.);
  }
  return TRUE;
}

// The groups of a key file as symbol tables (owned by the key file) in file
// order.  A name used by several groups has its instances kept newest first;
// the k-th use of the name in file order is therefore the (count - k)-th of
// them.
std::vector<Utl_symbol_table *> groups_in_file_order(const Utl_key_file *kf) {
  std::map<std::string, std::vector<Utl_symbol_table *>> instances;
  std::map<std::string, size_t> used;
  std::vector<Utl_symbol_table *> out;
  for (GList *l = kf->names; l; l = l->next) {
    const std::string name = static_cast<const char *>(l->data);
    auto it = instances.find(name);
    if (it == instances.end()) {
      Utl_symbol_table **tables = _utl_key_file_get_symbol_tables(kf, name.c_str());
      std::vector<Utl_symbol_table *> v;
      for (Utl_symbol_table **t = tables; t && *t; ++t) v.push_back(*t);
      g_free(tables);
      it = instances.emplace(name, std::move(v)).first;
    }
    const std::vector<Utl_symbol_table *> &v = it->second;
    const size_t k = used[name]++;
    if (k < v.size()) out.push_back(v[v.size() - 1 - k]);
  }
  return out;
}

// The records of a parsed key file; name stands for it in messages.
Bsn_hydro **records_of(Utl_key_file *kf, const char *name, gint n, GError **error) {
  std::vector<Utl_symbol_table *> groups = groups_in_file_order(kf);
  if (groups.empty()) {
    g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_NO_RECORD, no_record, name);
    return NULL;
  }
  const size_t count = n >= 0 ? std::min(groups.size(), (size_t)n) : groups.size();
  Bsn_hydro **records = g_new0(Bsn_hydro *, count + 1);
  GError *e = NULL;
  for (size_t i = 0; i < count && !e; ++i) {
    records[i] = bsn_hydro_new_from_table(groups[i], &e);
    if (records[i]) bsn_hydro_check(records[i], &e);
    if (e) g_prefix_error(&e, record_prefix, name, (int)i + 1);
  }
  if (e) {
    g_propagate_error(error, e);
    return bsn_hydro_array_destroy(records);
  }
  bsn_hydro_array_set_time(records, 0.);
  return records;
}

// A preset error is a fault of the caller: it is reported and nothing is
// read.
bool error_is_preset(GError **error) {
  return !utl_check_requirement_text(error == NULL || *error == NULL,
                                     "error == NULL || *error == NULL");
}

}  // namespace

// ---- Lifetime and copies ----

Bsn_hydro *bsn_hydro_new(gint n) {
  Bsn_hydro *a = new Bsn_hydro;
  set_size(a, n);
  return a;
}

Bsn_hydro *bsn_hydro_destroy(Bsn_hydro *a) {
  delete a;
  return NULL;
}

Bsn_hydro *bsn_hydro_copy(Bsn_hydro *dest, const Bsn_hydro *src) {
  if (!src) return NULL;
  if (!dest) dest = new Bsn_hydro;
  if (dest != src) *dest = *src;
  return dest;
}

Bsn_hydro *bsn_hydro_dup(const Bsn_hydro *a) { return bsn_hydro_copy(NULL, a); }

Bsn_hydro *bsn_hydro_resize(Bsn_hydro *a, gint n) {
  if (!a) return bsn_hydro_new(n);
  if (n < 1) return bsn_hydro_destroy(a);
  a->conc.resize((size_t)n, 0.);
  a->n = n;
  return a;
}

Bsn_hydro **bsn_hydro_array_dup(Bsn_hydro **a) {
  if (!a) return NULL;
  size_t len = 0;
  while (a[len]) ++len;
  Bsn_hydro **b = g_new0(Bsn_hydro *, len + 1);
  for (size_t i = 0; i < len; ++i) b[i] = bsn_hydro_dup(a[i]);
  return b;
}

Bsn_hydro **bsn_hydro_array_destroy(Bsn_hydro **a) {
  if (!a) return NULL;
  for (Bsn_hydro **p = a; *p; ++p) bsn_hydro_destroy(*p);
  g_free(a);
  return NULL;
}

gboolean bsn_hydro_is_same(const Bsn_hydro *a, const Bsn_hydro *b) {
  constexpr double eps = 1e-12;
  return a && b && a->n == b->n && utl_compare_dbl(a->bedload, b->bedload, eps) &&
         utl_compare_dbl(a->width, b->width, eps) && utl_compare_dbl(a->depth, b->depth, eps) &&
         utl_compare_dbl(a->velocity, b->velocity, eps) &&
         utl_compare_dbl(a->duration, b->duration, eps);
}

// ---- Access ----

double bsn_hydro_velocity(const Bsn_hydro *a) { return a ? a->velocity : 0.; }
double bsn_hydro_width(const Bsn_hydro *a) { return a ? a->width : 0.; }
double bsn_hydro_depth(const Bsn_hydro *a) { return a ? a->depth : 0.; }
double bsn_hydro_bedload(const Bsn_hydro *a) { return a ? a->bedload : 0.; }
double bsn_hydro_duration(const Bsn_hydro *a) { return a ? a->duration : 0.; }

double bsn_hydro_time(const Bsn_hydro *a) {
  return utl_check_requirement(a) ? a->time : 0.;
}

gint bsn_hydro_size(const Bsn_hydro *a) { return utl_check_requirement(a) ? a->n : 0; }

Bsn_hydro *bsn_hydro_set_velocity(Bsn_hydro *a, double velocity) {
  if (a) a->velocity = velocity;
  return a;
}

Bsn_hydro *bsn_hydro_set_width(Bsn_hydro *a, double width) {
  if (a) a->width = width;
  return a;
}

Bsn_hydro *bsn_hydro_set_depth(Bsn_hydro *a, double depth) {
  if (a) a->depth = depth;
  return a;
}

Bsn_hydro *bsn_hydro_set_bedload(Bsn_hydro *a, double bedload) {
  if (a) a->bedload = bedload;
  return a;
}

Bsn_hydro *bsn_hydro_set_duration(Bsn_hydro *a, double duration) {
  if (utl_check_requirement(a)) a->duration = duration;
  return a;
}

Bsn_hydro *bsn_hydro_set_time(Bsn_hydro *a, double time) {
  if (utl_check_requirement(a)) a->time = time;
  return a;
}

double bsn_hydro_nth_concentration(const Bsn_hydro *a, gint i) {
  return a && i >= 0 && i < a->n ? a->conc[(size_t)i] : 0.;
}

Bsn_hydro *bsn_hydro_set_nth_concentration(Bsn_hydro *a, gint i, double c) {
  if (a && i >= 0 && i < a->n) a->conc[(size_t)i] = c;
  return a;
}

double *bsn_hydro_copy_concentration(double *dest, const Bsn_hydro *a) {
  if (!a) return dest;
  if (!dest) dest = g_new0(double, a->n);
  std::copy(a->conc.begin(), a->conc.end(), dest);
  return dest;
}

void bsn_hydro_array_set_time(Bsn_hydro **a, double t0) {
  for (Bsn_hydro **p = a; p && *p; ++p) {
    (*p)->time = t0;
    t0 += (*p)->duration;
  }
}

// ---- Derived quantities ----

double bsn_hydro_suspended_concentration(const Bsn_hydro *a) {
  return a ? std::accumulate(a->conc.begin(), a->conc.end(), 0.) : 0.;
}

double bsn_hydro_flow_density(const Bsn_hydro *a, double rho) {
  return a ? rho + bsn_hydro_suspended_concentration(a) : 0.;
}

double *bsn_hydro_fraction(const Bsn_hydro *a) {
  if (!a) return NULL;
  double *f = g_new0(double, a->n);
  const double total = bsn_hydro_suspended_concentration(a);
  if (total > 0)
    for (gint i = 0; i < a->n; ++i) f[i] = a->conc[(size_t)i] / total;
  return f;
}

double bsn_hydro_nth_fraction(const Bsn_hydro *a, gint i) {
  if (!a || i < 0 || i >= a->n) return 0.;
  const double total = bsn_hydro_suspended_concentration(a);
  return total != 0 ? a->conc[(size_t)i] / total : 0.;
}

double bsn_hydro_water_flux(const Bsn_hydro *a) {
  return a ? a->velocity * a->width * a->depth : 0.;
}

double bsn_hydro_suspended_flux(const Bsn_hydro *a) {
  return bsn_hydro_suspended_concentration(a) * bsn_hydro_water_flux(a);
}

double bsn_hydro_suspended_volume_flux(const Bsn_hydro *a) {
  if (!a) return 0.;
  if (!utl_check_requirement_text(bsn_sediment_env_size() == a->n + 1,
                                  "bsn_sediment_env_size() == bsn_hydro_size(a) + 1"))
    return 0.;
  const Bsn_sediment *env = bsn_sediment_env();
  double volume = 0;
  for (gint i = 0; i < a->n; ++i)
    volume += a->conc[(size_t)i] / bsn_type_rho_sat(bsn_sediment_type(env, i + 1));
  return bsn_hydro_water_flux(a) * volume;
}

double bsn_hydro_duration_in_seconds(const Bsn_hydro *a) {
  return a ? a->duration * seconds_per_day : 0.;
}

double bsn_hydro_suspended_load(const Bsn_hydro *a) {
  return bsn_hydro_suspended_flux(a) * bsn_hydro_duration_in_seconds(a);
}

double bsn_hydro_total_load(const Bsn_hydro *a) {
  return a ? bsn_hydro_suspended_load(a) + a->bedload * bsn_hydro_duration_in_seconds(a) : 0.;
}

double bsn_hydro_array_suspended_load(Bsn_hydro **a) {
  double load = 0;
  for (Bsn_hydro **p = a; p && *p; ++p) load += bsn_hydro_suspended_load(*p);
  return load;
}

double bsn_hydro_array_total_load(Bsn_hydro **a) {
  double load = 0;
  for (Bsn_hydro **p = a; p && *p; ++p) load += bsn_hydro_total_load(*p);
  return load;
}

gboolean bsn_hydro_is_hyperpycnal(const Bsn_hydro *a) {
  utl_check_requirement(a);
  return bsn_rho_fresh_water() + bsn_hydro_suspended_concentration(a) >
         1.01 * bsn_rho_sea_water();
}

// ---- Changes of load ----

Bsn_hydro *bsn_hydro_adjust_mass(Bsn_hydro *a, double f) {
  if (!a) return NULL;
  if (!(f > 0)) f = 0;
  a->bedload *= f;
  for (double &c : a->conc) c *= f;
  return a;
}

gboolean bsn_hydro_add_cell(Bsn_hydro *a, const Bsn_cell *s) { return combine_cell(a, s, 1); }

gboolean bsn_hydro_subtract_cell(Bsn_hydro *a, const Bsn_cell *s) {
  return combine_cell(a, s, -1);
}

// ---- Text ----

gint bsn_hydro_fprint(FILE *fp, const Bsn_hydro *a) {
  if (!fp || !a) return 0;
  gint n = 0;
  n += fprintf(fp, "duration (day)         : %f\n", a->duration);
  n += fprintf(fp, "time                   : %f\n", a->time);
  n += fprintf(fp, "velocity (m/s)         : %f\n", a->velocity);
  n += fprintf(fp, "width (m)              : %f\n", a->width);
  n += fprintf(fp, "depth (m)              : %f\n", a->depth);
  n += fprintf(fp, "bedload (kg/s)         : %f\n", a->bedload);
  n += fprintf(fp, "concentration (kg/m^3) : ");
  return n + fprint_conc(fp, a);
}

gint bsn_hydro_array_fprint(FILE *fp, Bsn_hydro **a) {
  if (!fp) return 0;
  gint n = 0;
  for (gint i = 0; a && a[i]; ++i) {
    n += fprintf(fp, "[ Record %d ]\n", i);
    n += bsn_hydro_fprint(fp, a[i]);
  }
  return n;
}

gint bsn_hydro_fprint_rec(FILE *fp, const Bsn_hydro *a, const char *name) {
  if (!a) return 0;
  if (!fp) fp = stdout;
  if (!name) name = default_record_name;
  gint n = 0;
  n += fprintf(fp, "[ %s ]\n", name);
  // The duration in days with its unit, so that it reads back as one.
  n += fprintf(fp, "Duration                              : %fd\n", a->duration);
  n += fprintf(fp, "Bedload (kg/s)                        : %f\n", a->bedload);
  n += fprintf(fp, "Suspended load concentration (kg/m^3) : ");
  n += fprint_conc(fp, a);
  n += fprintf(fp, "Width (m)                             : %f\n", a->width);
  n += fprintf(fp, "Depth (m)                             : %f\n", a->depth);
  n += fprintf(fp, "Velocity (m/s)                        : %f\n", a->velocity);
  return n;
}

gint bsn_hydro_fprint_default_inline_file(FILE *fp) {
  if (!fp) return 0;
  gint n = 0;
  // The label from column 1, the value from column 43, blanks to column 76.
  for (const auto &line : inline_file_lines) n = fprintf(fp, "%-42s%-34s\n", line[0], line[1]);
  return n;
}

char *bsn_hydro_default_text(void) {
  return g_strjoinv("\n", const_cast<char **>(default_text_lines));
}

// ---- Binary ----

gint bsn_hydro_write_to_byte_order(FILE *fp, const Bsn_hydro *a, gint order) {
  if (!fp || !a) return 0;
  const bool host = order == host_order;
  auto write_dbl = [&](const double *x, guint64 n) -> guint64 {
    if (n == 0) return 0;
    return host ? fwrite(x, sizeof(double), (size_t)n, fp)
                : utl_fwrite_int64_to_be(x, sizeof(double), n, fp);
  };
  const double head[] = {a->velocity, a->width, a->depth, a->bedload};
  const double tail[] = {a->duration, a->time};
  guint64 n = write_dbl(head, 4);
  n += host ? fwrite(&a->n, sizeof(gint32), 1, fp)
            : utl_fwrite_int32_to_be(&a->n, sizeof(gint32), 1, fp);
  n += write_dbl(a->conc.data(), a->conc.size());
  n += write_dbl(tail, 2);
  return (gint)n;
}

gint bsn_hydro_write(FILE *fp, const Bsn_hydro *a) {
  return bsn_hydro_write_to_byte_order(fp, a, host_order);
}

Bsn_hydro *bsn_hydro_read(FILE *fp) {
  if (!fp) return NULL;
  double head[4];
  gint32 n = 0;
  if (!read_dbl(fp, head, 4) || fread(&n, sizeof n, 1, fp) != 1) return NULL;
  // A count below 1 stands for a record without concentrations, whose image
  // has none.
  if (n < 0) n = 0;
  if (!utl_check_requirement_text(fits_env(n), "bsn_hydro_size(a) + 1 == bsn_sediment_env_size()"))
    return NULL;
  Bsn_hydro *a = new Bsn_hydro;
  a->velocity = head[0];
  a->width = head[1];
  a->depth = head[2];
  a->bedload = head[3];
  // One value at a time: a damaged count meets the end of the stream
  // before it costs memory.
  for (gint32 i = 0; i < n; ++i) {
    double c;
    if (!read_dbl(fp, &c)) return bsn_hydro_destroy(a);
    a->conc.push_back(c);
  }
  a->n = n;
  if (!read_dbl(fp, &a->duration) || !read_dbl(fp, &a->time)) return bsn_hydro_destroy(a);
  return a;
}

// ---- Key files ----

Bsn_hydro **bsn_hydro_scan(const char *file, GError **error) {
  return bsn_hydro_scan_n_records(file, -1, error);
}

Bsn_hydro **bsn_hydro_scan_text(const char *text, GError **error) {
  return bsn_hydro_scan_text_n_records(text, -1, error);
}

Bsn_hydro **bsn_hydro_scan_n_records(const char *file, gint n, GError **error) {
  if (error_is_preset(error)) return NULL;
  if (n == 0) return NULL;
  if (!file) file = default_file;
  Utl_key_file *kf = utl_key_file_scan(file, error);
  if (!kf) return NULL;
  Bsn_hydro **records = records_of(kf, file, n, error);
  utl_key_file_destroy(kf);
  return records;
}

Bsn_hydro **bsn_hydro_scan_text_n_records(const char *text, gint n, GError **error) {
  if (error_is_preset(error)) return NULL;
  if (!utl_check_requirement_text(text, "buffer")) return NULL;
  if (n == 0) return NULL;
  Utl_key_file *kf = utl_key_file_scan_text(text, error);
  if (!kf) return NULL;
  Bsn_hydro **records = records_of(kf, text_buffer_name, n, error);
  utl_key_file_destroy(kf);
  return records;
}

Bsn_hydro *bsn_hydro_new_from_table(const Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!utl_symbol_table_require_labels(t, required_labels, error)) return NULL;

  gint n = 0;
  double *conc = utl_symbol_table_dbl_array_value(t, label_conc, &n, NULL);
  if (!fits_env(n)) {
    g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_CLASS_MISMATCH, class_mismatch, n,
                env_suspended_types());
    g_free(conc);
    return NULL;
  }
  Bsn_hydro *a = bsn_hydro_new(n);
  if (conc) std::copy(conc, conc + n, a->conc.begin());
  g_free(conc);
  a->duration = utl_symbol_table_time_value(t, label_duration) * days_per_year;
  a->bedload = utl_symbol_table_dbl_value(t, label_bedload);
  a->velocity = utl_symbol_table_dbl_value(t, label_velocity);
  a->width = utl_symbol_table_dbl_value(t, label_width);
  a->depth = utl_symbol_table_dbl_value(t, label_depth);
  a->time = 0;
  return a;
}

gboolean bsn_hydro_check(const Bsn_hydro *a, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  if (!a) return TRUE;
  char **failed = NULL;
  utl_check_to_s(a->width >= 0, "River width > 0", &failed);
  utl_check_to_s(a->depth >= 0, "River depth > 0", &failed);
  utl_check_to_s(a->velocity >= 0, "River velocity > 0", &failed);
  utl_check_to_s(a->bedload >= 0, "Bedload flux > 0", &failed);
  utl_check_to_s(a->duration > 0, "Duration > 0", &failed);
  utl_check_to_s(std::all_of(a->conc.begin(), a->conc.end(), [](double c) { return c >= 0; }),
                 "Suspended load concentration > 0", &failed);
  const gboolean ok = failed == NULL;
  if (!ok) utl_set_error_strv(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_VALUE, failed);
  g_strfreev(failed);
  return ok;
}
