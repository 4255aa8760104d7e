#include "bsn_hydro.h"

#include <errno.h>
#include <float.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_rivulon.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "utl_data_file.h"
#include "utl_file.h"
#include "utl_io.h"
#include "utl_key_file.h"
#include "utl_num.h"
#include "utl_rand.h"
#include "utl_str.h"
#include "utl_units.h"

G_DEFINE_QUARK(bsn-hydro-error-quark, bsn_hydro_error)

namespace {

constexpr gint host_order = 1234;

constexpr const char *default_file_name = "po_river.kvf";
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

  // The river carries kilograms of sediment: the cell's grains, which its
  // uncompacted thickness holds at each type's dry density.
  const Bsn_sediment *env = bsn_sediment_env();
  const double t_0 = bsn_cell_size_0(s);
  const double rho_0 = bsn_type_rho_dry(bsn_sediment_type(env, 0));
  a->bedload += sign * t_0 * s->f[0] * rho_0 / T;
  if (sign < 0) a->bedload = std::max(a->bedload, 0.);
  for (gint k = 1; k <= a->n; ++k) {
    const double rho_k = bsn_type_rho_dry(bsn_sediment_type(env, k));
    double &c = a->conc[(size_t)k - 1];
    c += sign * t_0 * s->f[(size_t)k] * rho_k / (T * q);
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

// The checks of a record, in order: the label of the value each looks at
// and the text its failure adds.
struct Record_check {
  const char *label;
  const char *text;
  bool (*ok)(const Bsn_hydro *a);
};
const Record_check record_checks[] = {
    {label_width, "River width > 0", [](const Bsn_hydro *a) { return a->width >= 0; }},
    {label_depth, "River depth > 0", [](const Bsn_hydro *a) { return a->depth >= 0; }},
    {label_velocity, "River velocity > 0", [](const Bsn_hydro *a) { return a->velocity >= 0; }},
    {label_bedload, "Bedload flux > 0", [](const Bsn_hydro *a) { return a->bedload >= 0; }},
    {label_duration, "Duration > 0", [](const Bsn_hydro *a) { return a->duration > 0; }},
    {label_conc, "Suspended load concentration > 0",
     [](const Bsn_hydro *a) {
       return std::all_of(a->conc.begin(), a->conc.end(), [](double c) { return c >= 0; });
     }},
};

// bsn_hydro_check, each failure followed by the label and its value as the
// group t gives it: "FAILED: River width > 0 (Width: -1)".
gboolean check_as_written(const Bsn_hydro *a, const Utl_symbol_table *t, GError **error) {
  char **failed = NULL;
  for (const Record_check &c : record_checks) {
    if (c.ok(a)) continue;
    const char *value = utl_symbol_table_lookup(t, c.label);
    utl_strv_append(&failed,
                    g_strdup_printf("FAILED: %s (%s: %s)", c.text, c.label, value ? value : ""));
  }
  const gboolean ok = failed == NULL;
  if (!ok) utl_set_error_strv(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_VALUE, failed);
  g_strfreev(failed);
  return ok;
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
    if (records[i]) check_as_written(records[i], groups[i], &e);
    if (e) g_prefix_error(&e, record_prefix, name, (int)i + 1);
  }
  if (e) {
    g_propagate_error(error, e);
    return bsn_hydro_array_destroy(records);
  }
  bsn_hydro_array_set_time(records, 0.);
  return records;
}

// Outside input is never read as 0 where it is not a number: every value
// of a record is one (the duration a time with its unit).
bool values_are_numbers(const Utl_symbol_table *t, GError **error) {
  for (const char *label : {label_bedload, label_velocity, label_width, label_depth}) {
    const char *text = utl_symbol_table_lookup(t, label);
    if (utl_str_is_number(text, NULL)) continue;
    g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_VALUE, "%s: Not a number: '%s'", label,
                text);
    return false;
  }
  const char *conc = utl_symbol_table_lookup(t, label_conc);
  char **pieces = g_strsplit_set(conc, ",;", -1);
  bool ok = true;
  for (char **p = pieces; *p && ok; ++p) {
    ok = utl_str_is_number(*p, NULL);
    if (!ok)
      g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_VALUE, "%s: Not a number: '%s'",
                  label_conc, *p);
  }
  g_strfreev(pieces);
  if (!ok) return false;
  GError *e = NULL;
  utl_str_to_time_in_years(utl_symbol_table_lookup(t, label_duration), &e);
  if (e) {
    g_propagate_prefixed_error(error, e, "%s: ", label_duration);
    return false;
  }
  return true;
}

// A preset error is a fault of the caller: it is reported and nothing is
// read.
bool error_is_preset(GError **error) {
  return !utl_check_requirement_text(error == NULL || *error == NULL,
                                     "error == NULL || *error == NULL");
}

// The records of a river-record text; name stands for it in messages.  A
// look at a text (try) meets a syntax error as an error, not as the end of
// the program.
Bsn_hydro **scan_text_named(const std::string &text, const char *name, gint n, GError **error,
                            bool try_only = false) {
  Utl_key_file *kf = try_only ? utl_key_file_try_scan_text(text.c_str(), error)
                              : utl_key_file_scan_text(text.c_str(), error);
  if (!kf) return NULL;
  Bsn_hydro **records = records_of(kf, name, n, error);
  utl_key_file_destroy(kf);
  return records;
}

// ---- Eventizing ----

// The number of entries before the first NULL among the first n.
gint leading_records(Bsn_hydro **records, gint n) {
  gint m = 0;
  while (records && m < n && records[m]) ++m;
  return m;
}

// A candidate event: a record's suspended flux and its index (-1 for a
// slot never filled).
struct Event_slot {
  double val;
  gint ind;
};

int cmp_hydro_sort_vals(const void *a, const void *b) {
  const double x = static_cast<const Event_slot *>(a)->val;
  const double y = static_cast<const Event_slot *>(b)->val;
  return (x > y) - (x < y);
}

int cmp_hydro_sort_inds(const void *a, const void *b) {
  const gint x = static_cast<const Event_slot *>(a)->ind;
  const gint y = static_cast<const Event_slot *>(b)->ind;
  return (x > y) - (x < y);
}

// The indices of the n_events records of largest positive suspended flux
// among the first m, ascending.  The slots stay ordered by flux; a record
// enters only above the smallest slot and goes before slots of equal flux,
// so that of equal fluxes the earlier record is kept.
std::vector<gint> select_events(Bsn_hydro **records, gint m, gint n_events) {
  std::vector<Event_slot> slots((size_t)std::min(n_events, m), Event_slot{DBL_MIN, -1});
  for (gint i = 0; i < m && !slots.empty(); ++i) {
    const Event_slot slot{bsn_hydro_suspended_flux(records[i]), i};
    if (!(slot.val > slots.front().val)) continue;
    auto pos = std::lower_bound(
        slots.begin(), slots.end(), slot,
        [](const Event_slot &x, const Event_slot &y) { return cmp_hydro_sort_vals(&x, &y) < 0; });
    slots.insert(pos, slot);
    slots.erase(slots.begin());
  }
  std::erase_if(slots, [](const Event_slot &x) { return x.ind < 0; });
  if (!slots.empty()) qsort(slots.data(), slots.size(), sizeof(Event_slot), cmp_hydro_sort_inds);
  std::vector<gint> events;
  for (const Event_slot &x : slots) events.push_back(x.ind);
  return events;
}

Bsn_hydro **to_hydro_array(const std::vector<Bsn_hydro *> &v) {
  Bsn_hydro **a = g_new0(Bsn_hydro *, v.size() + 1);
  std::copy(v.begin(), v.end(), a);
  return a;
}

gint array_length(Bsn_hydro **a) {
  gint n = 0;
  while (a && a[n]) ++n;
  return n;
}

// Compares two entries by a key, with the requirement failures of empty
// entries, which compare as equal.
template <class Key>
gint compare_entries(gconstpointer a, gconstpointer b, Key key, bool descending) {
  const Bsn_hydro *const *pa = static_cast<const Bsn_hydro *const *>(a);
  const Bsn_hydro *const *pb = static_cast<const Bsn_hydro *const *>(b);
  bool ok = utl_check_requirement_text(pa && *pa, "a && *a");
  ok = utl_check_requirement_text(pb && *pb, "b && *b") && ok;
  if (!ok) return 0;
  const double x = key(*pa);
  const double y = key(*pb);
  return descending ? (x < y) - (x > y) : (x > y) - (x < y);
}

// ---- River-record files ----

constexpr gint guess_bytes = 1000;
constexpr gint guess_records = 10;
constexpr gint default_buf_len = 365;
constexpr gint default_sig_values = 10;
constexpr const char *end_of_file = "Encountered end of file";
constexpr const char *end_of_the_file = "Encountered end of the file";
constexpr const char *type_names[] = {"Inline", "Rivulon", "Rivulon (big-endian)",
                                      "Rivulon (little-endian)", "Unknown"};

const char *host_order_name() {
  return G_BYTE_ORDER == G_LITTLE_ENDIAN ? "little-endian" : "big-endian";
}

bool is_stdin_name(const char *file) { return strcmp(file, "-") == 0; }

// The rest of a stream.
std::string read_rest(FILE *fp) {
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  return text;
}

// Text as the type guess sees it: ASCII graphic characters and white space,
// and the bytes of non-ASCII characters (a degree sign or a superscript in
// a comment).  A binary river-discharge file always has NUL bytes in its
// header counts.
bool looks_like_text(const std::string &bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) {
    const unsigned char u = (unsigned char)c;
    return u >= 0x80 || g_ascii_isgraph(c) || g_ascii_isspace(c);
  });
}

// The type code of a river-discharge file from the stream's position on,
// 5 when it is none.  The position is restored.
gint guess_binary_type(FILE *fp) {
  const gint64 start = ftello(fp);
  const gint order = bsn_rivulon_stream_byte_order(fp);
  if (!order) return BSN_HYDRO_FILE_UNKNOWN;
  Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(fp, order);
  gint n = 0;
  for (gint i = 0; h && i < std::min(guess_records, h->n_samples); ++i, ++n) {
    Bsn_hydro *a = bsn_rivulon_read_next_rec_from_byte_order(fp, h->n_grains, order);
    if (!a) break;
    bsn_hydro_destroy(a);
  }
  bsn_rivulon_header_destroy(h);
  clearerr(fp);
  fseeko(fp, start, SEEK_SET);
  if (n == 0) return BSN_HYDRO_FILE_UNKNOWN;
  const bool big = order != host_order || G_BYTE_ORDER == G_BIG_ENDIAN;
  return big ? BSN_HYDRO_FILE_RIVULON_BIG_ENDIAN : BSN_HYDRO_FILE_RIVULON_LITTLE_ENDIAN;
}

// The next daily record of a binary reader.  At the end of the data a
// wrapping reader starts again at the first record; the record read at the
// end is discarded.  The end without wrapping, a read error, input that
// cannot be rewound and data without any record are fatal: error-level
// messages end the program.
Bsn_hydro *next_daily_record(Bsn_hydro_file *f, const char *end_text) {
  const gint n_grains = f->header->n_grains;
  Bsn_hydro *a = bsn_rivulon_read_next_rec(f->fp, n_grains);
  if (a && !feof(f->fp)) return a;
  bsn_hydro_destroy(a);
  const char *name = f->name.c_str();
  if (ferror(f->fp)) {
    g_log(NULL, G_LOG_LEVEL_ERROR, "%s: Cannot read a river record: %s", name, g_strerror(errno));
    return NULL;
  }
  if (!f->wrap) {
    g_log(NULL, G_LOG_LEVEL_ERROR, "%s", end_text);
    return NULL;
  }
  clearerr(f->fp);
  if (f->data_pos < 0) {
    g_log(NULL, G_LOG_LEVEL_ERROR,
          "%s: Cannot start again at the first river record of input that cannot be rewound", name);
    return NULL;
  }
  if (fseeko(f->fp, f->data_pos, SEEK_SET) != 0) {
    g_log(NULL, G_LOG_LEVEL_ERROR, "%s: Cannot start again at the first river record: %s", name,
          g_strerror(errno));
    return NULL;
  }
  a = bsn_rivulon_read_next_rec(f->fp, n_grains);
  if (a && !feof(f->fp)) return a;
  bsn_hydro_destroy(a);
  g_log(NULL, G_LOG_LEVEL_ERROR, "%s: No river record to read after the header", name);
  return NULL;
}

Bsn_hydro *_hydro_read_inline_record(Bsn_hydro_file *fp) {
  if (!utl_check_requirement(fp)) return NULL;
  if (!fp->buf_set) {
    GError *e = NULL;
    // Standard input is read from the stream that is open on it; a file by
    // its name, from its start.
    fp->buf_set = is_stdin_name(fp->name.c_str())
                      ? scan_text_named(read_rest(fp->fp), fp->name.c_str(), -1, &e)
                      : bsn_hydro_scan_n_records(fp->name.c_str(), -1, &e);
    utl_exit_on_error(e, "_hydro_read_inline_record");
    fp->cursor = fp->buf_set;
  }
  if (!utl_check_requirement(fp->buf_set)) return NULL;
  if (!fp->cursor || !*fp->cursor) return NULL;
  Bsn_hydro *a = bsn_hydro_dup(*fp->cursor);
  ++fp->cursor;
  if (!*fp->cursor) fp->cursor = fp->wrap ? fp->buf_set : NULL;
  return a;
}

Bsn_hydro *_hydro_read_rivulon_record(Bsn_hydro_file *fp) {
  return next_daily_record(fp, end_of_file);
}

Bsn_hydro *_hydro_read_rivulon_record_buffer(Bsn_hydro_file *fp) {
  if (!fp->cursor || !*fp->cursor) bsn_hydro_file_fill_buffer(fp);
  if (!fp->cursor || !*fp->cursor) return NULL;
  return bsn_hydro_dup(*fp->cursor++);
}

// Frees the records of a buffer and empties it.
void clear_buffer(Bsn_hydro **buf) {
  for (Bsn_hydro **p = buf; p && *p; ++p) *p = bsn_hydro_destroy(*p);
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
  return a ? a->duration * UTL_SECONDS_PER_DAY : 0.;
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

// ---- Suspended classes and grain types ----

gint bsn_hydro_class_to_type(gint k) { return k + 1; }

namespace {

// A record and an array of n_types values that agree: one class per grain
// type but the bed-load type.
bool classes_match_types(const Bsn_hydro *a, const double *f, gint n_types) {
  if (!a || !f) return false;
  return utl_check_requirement_text(bsn_hydro_size(a) == n_types - 1,
                                    "bsn_hydro_size(a) == n_types - 1");
}

}  // namespace

gboolean bsn_hydro_type_fractions(const Bsn_hydro *a, double *f, gint n_types) {
  if (!classes_match_types(a, f, n_types)) return FALSE;
  f[0] = 0.;
  for (gint k = 0; k < a->n; ++k) f[bsn_hydro_class_to_type(k)] = bsn_hydro_nth_fraction(a, k);
  return TRUE;
}

gboolean bsn_hydro_set_type_concentrations(Bsn_hydro *a, const double *f, gint n_types,
                                           double scale) {
  if (!classes_match_types(a, f, n_types)) return FALSE;
  for (gint k = 0; k < a->n; ++k) a->conc[(size_t)k] = scale * f[bsn_hydro_class_to_type(k)];
  return TRUE;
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
  if (!file) file = utl_data_file(default_file_name);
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

gint bsn_hydro_warn_labels(const char *file) {
  return file ? utl_key_file_warn_labels(file, NULL, required_labels) : 0;
}

Bsn_hydro *bsn_hydro_new_from_table(const Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!utl_symbol_table_require_labels(t, required_labels, error)) return NULL;
  if (!values_are_numbers(t, error)) return NULL;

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
  a->duration = utl_symbol_table_time_value(t, label_duration) * UTL_DAYS_PER_YEAR;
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
  for (const Record_check &c : record_checks) utl_check_to_s(c.ok(a), c.text, &failed);
  const gboolean ok = failed == NULL;
  if (!ok) utl_set_error_strv(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_VALUE, failed);
  g_strfreev(failed);
  return ok;
}

// ---- Averaging and eventizing ----

Bsn_hydro *bsn_hydro_average_records(Bsn_hydro **records, gint n) {
  if (!records || n <= 0 || !records[0]) return NULL;
  const gint m = leading_records(records, n);
  if (m == 1) return bsn_hydro_dup(records[0]);

  Bsn_hydro *avg = bsn_hydro_new(records[0]->n);
  double sum_t = 0, sum_v = 0, sum_d = 0, sum_b = 0, sum_bt = 0, sum_qt = 0;
  std::vector<double> sum_cqt(avg->conc.size(), 0.);
  for (gint k = 0; k < m; ++k) {
    const Bsn_hydro *a = records[k];
    const double t = a->duration;
    const double qt = bsn_hydro_water_flux(a) * t;
    sum_t += t;
    sum_v += a->velocity;
    sum_d += a->depth;
    sum_b += a->bedload;
    sum_bt += a->bedload * t;
    sum_qt += qt;
    for (size_t j = 0; j < std::min(sum_cqt.size(), a->conc.size()); ++j)
      sum_cqt[j] += a->conc[j] * qt;
  }
  avg->duration = sum_t;
  avg->velocity = sum_v / m;
  avg->depth = sum_d / m;
  // The bed-load flux weighted by duration keeps the mass of bed load.
  avg->bedload = sum_t > 0 ? sum_bt / sum_t : sum_b / m;
  // Without water there is no channel to fill and no concentration.
  const double vd = avg->velocity * avg->depth;
  const bool wet = sum_qt > 0 && sum_t > 0 && vd > 0;
  avg->width = wet ? sum_qt / sum_t / vd : 0.;
  for (size_t j = 0; j < sum_cqt.size(); ++j) avg->conc[j] = wet ? sum_cqt[j] / sum_qt : 0.;
  avg->time = 0;
  return avg;
}

double bsn_hydro_sum_durations(Bsn_hydro **records, gint n) {
  double sum = 0;
  for (gint k = 0; k < leading_records(records, n); ++k) sum += records[k]->duration;
  return sum;
}

Bsn_hydro **bsn_hydro_process_records(Bsn_hydro **records, gint n, gint n_events,
                                      gboolean average) {
  if (!records || !records[0]) return NULL;
  if (!utl_check_requirement(n_events >= 0)) return NULL;
  const gint m = leading_records(records, n);
  std::vector<Bsn_hydro *> out;
  gint next = 0;  // the first record not yet in the result
  for (gint e : select_events(records, m, n_events)) {
    if (average && e > next) out.push_back(bsn_hydro_average_records(records + next, e - next));
    out.push_back(bsn_hydro_dup(records[e]));
    next = e + 1;
  }
  if (average && next < m) out.push_back(bsn_hydro_average_records(records + next, m - next));
  return to_hydro_array(out);
}

Bsn_hydro **bsn_hydro_array_eventize_number(Bsn_hydro **records, gint n_events) {
  if (!records || n_events < 0) return NULL;
  return bsn_hydro_process_records(records, array_length(records), n_events, TRUE);
}

Bsn_hydro **bsn_hydro_array_eventize_fraction(Bsn_hydro **records, double f) {
  const gint len = array_length(records);
  if (len == 0 || !(f > 0 && f <= 1)) return NULL;
  const double x = len * f;
  const double whole = std::floor(x);
  gint n_events = (gint)whole;
  // A fractional count is rounded up with the probability of its fraction,
  // drawn from the run's generator so that a run repeats.
  if (g_rand_double(utl_rand_run()) < x - whole) ++n_events;
  return bsn_hydro_process_records(records, len, n_events, TRUE);
}

Bsn_hydro **bsn_hydro_array_eventize_conc(Bsn_hydro **records, double rho) {
  const gint len = array_length(records);
  if (len == 0 || rho < 0) return NULL;
  const double rho_w = bsn_rho_fresh_water();
  const gint n_events = (gint)std::count_if(records, records + len, [&](const Bsn_hydro *a) {
    return bsn_hydro_flow_density(a, rho_w) > rho;
  });
  return bsn_hydro_process_records(records, len, n_events, TRUE);
}

Bsn_hydro **bsn_hydro_array_eventize(Bsn_hydro **records, double fraction, gboolean average) {
  const gint len = array_length(records);
  if (len == 0) return NULL;
  if (utl_compare_dbl(fraction, 1., 1e-12)) return bsn_hydro_array_dup(records);
  if (!(fraction > 0)) return NULL;

  const double target = fraction * bsn_hydro_array_suspended_load(records);
  Bsn_hydro **sorted_a = bsn_hydro_array_sort_by_suspended_load(records);
  if (!utl_check_requirement(sorted_a)) return NULL;
  // The fewest records of largest load that reach the target; all of them
  // when even they fall short.
  gint n_events = 0;
  if (target > 0) {
    double sum = 0;
    while (n_events < len && sum < target) sum += bsn_hydro_suspended_load(sorted_a[n_events++]);
  }
  g_free(sorted_a);
  return bsn_hydro_process_records(records, len, n_events, average);
}

Bsn_hydro **bsn_hydro_array_sort(Bsn_hydro **records, GCompareFunc compare) {
  if (!records) return NULL;
  const gint len = array_length(records);
  Bsn_hydro **sorted = g_new0(Bsn_hydro *, (size_t)len + 1);
  std::copy(records, records + len, sorted);
  std::stable_sort(sorted, sorted + len,
                   [compare](Bsn_hydro *a, Bsn_hydro *b) { return compare(&a, &b) < 0; });
  return sorted;
}

Bsn_hydro **bsn_hydro_array_sort_by_suspended_load(Bsn_hydro **records) {
  return bsn_hydro_array_sort(records, bsn_hydro_cmp_suspended_load);
}

Bsn_hydro **bsn_hydro_array_sort_by_total_load(Bsn_hydro **records) {
  return bsn_hydro_array_sort(records, bsn_hydro_cmp_total_load);
}

Bsn_hydro **bsn_hydro_array_sort_by_time(Bsn_hydro **records) {
  return bsn_hydro_array_sort(records, bsn_hydro_cmp_time);
}

gint bsn_hydro_cmp_suspended_load(gconstpointer a, gconstpointer b) {
  return compare_entries(a, b, bsn_hydro_suspended_load, true);
}

gint bsn_hydro_cmp_total_load(gconstpointer a, gconstpointer b) {
  return compare_entries(a, b, bsn_hydro_total_load, true);
}

gint bsn_hydro_cmp_time(gconstpointer a, gconstpointer b) {
  return compare_entries(
      a, b, [](const Bsn_hydro *x) { return x->time; }, false);
}

// ---- River-record files ----

Bsn_hydro_file *bsn_hydro_file_new(const char *file, gint type, gboolean buffered, gboolean wrap,
                                   GError **error) {
  if (error_is_preset(error)) return NULL;
  if (!file) return NULL;
  Bsn_hydro_file *f = new Bsn_hydro_file;
  f->name = file;
  f->type = type;
  f->wrap = wrap ? TRUE : FALSE;
  // The external river has no file.
  if (type == BSN_HYDRO_FILE_EXTERNAL) return f;

  const bool is_stdin = is_stdin_name(file);
  f->fp = is_stdin ? stdin : utl_fopen_error(file, type ? "rb" : "r", error);
  if (!f->fp) return bsn_hydro_file_destroy(f);

  switch (type) {
    case BSN_HYDRO_FILE_INLINE:
      f->read_record = _hydro_read_inline_record;
      f->header_pos = f->data_pos = ftello(f->fp);
      break;
    case BSN_HYDRO_FILE_RIVULON:
    case BSN_HYDRO_FILE_RIVULON_BIG_ENDIAN:
    case BSN_HYDRO_FILE_RIVULON_LITTLE_ENDIAN: {
      f->type = BSN_HYDRO_FILE_RIVULON;
      if (buffered) {
        f->buf_len = default_buf_len;
        f->n_sig_values = default_sig_values;
        f->buf_set = g_new0(Bsn_hydro *, (size_t)f->buf_len + 1);
        f->cursor = f->buf_set;
        f->read_record = _hydro_read_rivulon_record_buffer;
      } else {
        f->read_record = _hydro_read_rivulon_record;
      }
      f->read_header = bsn_rivulon_read_header;
      f->header_pos = ftello(f->fp);
      f->header = f->read_header(f->fp);
      f->data_pos = ftello(f->fp);
      // Every read needs the header's grain count: a file without a
      // readable header, or whose first record would pass its end (the
      // counts of a file of the other byte order), is refused here.
      const gint64 size = utl_regular_file_bytes(f->fp);
      const gint64 record_size = f->header ? bsn_rivulon_record_size(f->fp, host_order, f->header) : 0;
      if (!f->header)
        g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_HEADER,
                    "%s: Cannot read the header of the river-discharge file in the byte order "
                    "of this machine (%s)",
                    file, host_order_name());
      else if (size >= 0 && f->data_pos >= 0 && f->data_pos + record_size > size)
        g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_BAD_HEADER,
                    "%s: No whole river record of %d grain classes follows the header of the "
                    "river-discharge file in the byte order of this machine (%s)",
                    file, (int)f->header->n_grains, host_order_name());
      if (error && *error) {
        // Standard input stays open for the caller.
        if (is_stdin) f->fp = NULL;
        return bsn_hydro_file_destroy(f);
      }
      break;
    }
    default:
      utl_mark_unreachable();
      break;
  }
  return f;
}

Bsn_hydro_file *bsn_hydro_file_destroy(Bsn_hydro_file *f) {
  if (!f) return NULL;
  if (f->fp) fclose(f->fp);
  clear_buffer(f->buf_set);
  g_free(f->buf_set);
  bsn_rivulon_header_destroy(f->header);
  delete f;
  return NULL;
}

gint bsn_hydro_file_guess_type(const char *file, GError **error) {
  if (error_is_preset(error)) return BSN_HYDRO_FILE_UNKNOWN;
  if (!file) return BSN_HYDRO_FILE_UNKNOWN;
  const bool is_stdin = is_stdin_name(file);
  FILE *fp = is_stdin ? stdin : utl_fopen_error(file, "rb", error);
  if (!fp) return BSN_HYDRO_FILE_UNKNOWN;
  // Standard input is looked at and then left where it was, for the reader
  // that follows.
  const gint64 start = ftello(fp);
  if (is_stdin && (start < 0 || fseeko(fp, start, SEEK_SET) != 0)) {
    g_set_error(error, BSN_HYDRO_ERROR, BSN_HYDRO_ERROR_NO_REWIND,
                "%s: Cannot guess the type of standard input that cannot be rewound", file);
    return BSN_HYDRO_FILE_UNKNOWN;
  }
  std::string head((size_t)guess_bytes, '\0');
  head.resize(fread(head.data(), 1, head.size(), fp));
  clearerr(fp);
  fseeko(fp, start, SEEK_SET);

  gint type = BSN_HYDRO_FILE_UNKNOWN;
  if (looks_like_text(head)) {
    GError *e = NULL;
    Bsn_hydro **records = NULL;
    // A guess never ends the program: a syntax error leaves the kind
    // undetermined.
    if (is_stdin) {
      records = scan_text_named(read_rest(fp), file, guess_records, &e, true);
      clearerr(fp);
      fseeko(fp, start, SEEK_SET);
    } else if (Utl_key_file *kf = utl_key_file_try_scan(file, &e)) {
      records = records_of(kf, file, guess_records, &e);
      utl_key_file_destroy(kf);
    }
    if (records) type = BSN_HYDRO_FILE_INLINE;
    bsn_hydro_array_destroy(records);
    if (e) g_propagate_error(error, e);
  } else {
    type = guess_binary_type(fp);
  }
  if (!is_stdin) fclose(fp);
  return type;
}

const char *bsn_hydro_type_to_s(gint type) {
  return type >= 0 && type < 4 ? type_names[type] : type_names[4];
}

gint bsn_hydro_str_to_type(const char *word) {
  if (!word) return BSN_HYDRO_FILE_UNKNOWN;
  static const struct {
    const char *word;
    gint type;
  } words[] = {
      {"SEASON", BSN_HYDRO_FILE_INLINE},   {"INLINE", BSN_HYDRO_FILE_INLINE},
      {"RIVULON", BSN_HYDRO_FILE_RIVULON}, {"EVENT", BSN_HYDRO_FILE_RIVULON},
      {"BUFFER", BSN_HYDRO_FILE_RIVULON},  {"EXTERNAL", BSN_HYDRO_FILE_EXTERNAL},
  };
  for (const auto &w : words)
    if (g_ascii_strcasecmp(word, w.word) == 0) return w.type;
  return BSN_HYDRO_FILE_UNKNOWN;
}

Bsn_hydro *bsn_hydro_file_read_record(Bsn_hydro_file *f) {
  if (!utl_check_requirement(f)) return NULL;
  return f->read_record ? f->read_record(f) : NULL;
}

Bsn_hydro_file *bsn_hydro_file_set_wrap(Bsn_hydro_file *f, gboolean wrap) {
  if (f) f->wrap = wrap ? TRUE : FALSE;
  return f;
}

Bsn_hydro_file *bsn_hydro_file_set_sig_values(Bsn_hydro_file *f, gint n) {
  if (f && utl_check_requirement(n >= 0)) f->n_sig_values = n;
  return f;
}

Bsn_hydro_file *bsn_hydro_file_set_buffer_length(Bsn_hydro_file *f, gint n) {
  if (!f || !utl_check_requirement(n >= 1)) return f;
  f->buf_len = n;
  // Only a buffered binary reader's buffer follows its length; a text
  // reader's holds the whole file.
  if (f->read_record != _hydro_read_rivulon_record_buffer || !f->buf_set) return f;
  const gint held = array_length(f->buf_set);
  const gint index = f->cursor ? (gint)(f->cursor - f->buf_set) : held;
  // Records not yet read stay until the next fill.
  Bsn_hydro **buf = g_new0(Bsn_hydro *, (size_t)std::max(n, held) + 1);
  std::copy(f->buf_set, f->buf_set + held, buf);
  g_free(f->buf_set);
  f->buf_set = buf;
  f->cursor = buf + std::min(index, held);
  return f;
}

Bsn_rivulon_header *bsn_hydro_file_header(Bsn_hydro_file *f) { return f ? f->header : NULL; }

Bsn_hydro **bsn_hydro_file_fill_buffer(Bsn_hydro_file *f) {
  if (!utl_check_requirement(f)) return NULL;
  if (!utl_check_requirement_text(f->header && f->fp, "fp->header")) return f->buf_set;
  clear_buffer(f->buf_set);
  g_free(f->buf_set);
  f->buf_set = g_new0(Bsn_hydro *, (size_t)f->buf_len + 1);

  std::vector<Bsn_hydro *> days((size_t)f->buf_len + 1, NULL);
  for (gint i = 0; i < f->buf_len; ++i) days[(size_t)i] = next_daily_record(f, end_of_the_file);
  Bsn_hydro **events = bsn_hydro_process_records(days.data(), f->buf_len, f->n_sig_values, TRUE);
  // The floods and the stretches between them never outnumber the days.
  const gint n = array_length(events);
  utl_check_requirement(n <= f->buf_len);
  std::copy(events, events + std::min(n, f->buf_len), f->buf_set);
  for (gint i = f->buf_len; i < n; ++i) bsn_hydro_destroy(events[i]);
  g_free(events);
  for (Bsn_hydro *a : days) bsn_hydro_destroy(a);
  f->cursor = f->buf_set;
  return f->buf_set;
}
