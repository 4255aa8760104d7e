#include "bsn_sediment.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "bsn_constants.h"
#include "bsn_sediment_props.h"
#include "utl_data_file.h"
#include "utl_error.h"
#include "utl_key_file.h"
#include "utl_log.h"
#include "utl_str.h"

namespace {

// The environment sediment: a private copy owned by the library.
Bsn_sediment *bsn_env = NULL;
guint8 bsn_env_is_set = 0;

// The per-type table of the environment sediment; n = 0 while none is made.
Bsn_type_table env_table;

// Fields of two types closer than this are the same.
constexpr double kSameEps = 1e-12;

// Weights at or below this mark a type as absent.
constexpr double kPresentEps = BSN_SEDIMENT_ABSENT;

// Width to which bsn_sediment_fprint_default pads each line.
constexpr int kDefaultLineWidth = 76;

// The built-in default sediment file: five grain types, from the bed-load
// sand to a clay.  Each value (but the consolidation coefficient's, whose
// label is longer) starts in column 29.  The plastic index lines are part of
// the text, though the reader does not take them.
const char *const default_sediment_file[] = {
    "--- 'Grain 1 (bedload)' ---",
    "grain size (microns):       200",
    "grain density (kg/m^3):     2625",
    "saturated density (kg/m^3): 1850",
    "minimum void ratio (-):     .30",
    "plastic index (-):          .1",
    "diffusion coefficient (-):  .25",
    "removal rate (1/day):       50",
    "consolidation coefficient (m^2/yr): 100000",
    "compaction coefficient (-): 0.0000000368",
    "--- 'Grain 2' ---",
    "grain size (microns):       100",
    "grain density (kg/m^3):     2600",
    "saturated density (kg/m^3): 1800",
    "minimum void ratio (-):     .2",
    "plastic index (-):          .2",
    "diffusion coefficient (-):  .25",
    "removal rate (1/day):       16.8",
    "consolidation coefficient (m^2/yr): 10000",
    "compaction coefficient (-): 0.00000005",
    "--- 'Grain 3' ---",
    "grain size (microns):       40",
    "grain density (kg/m^3):     2550",
    "saturated density (kg/m^3): 1750",
    "minimum void ratio (-):     .15",
    "plastic index (-):          .3",
    "diffusion coefficient (-):  .5",
    "removal rate (1/day):       9",
    "consolidation coefficient (m^2/yr): 1000",
    "compaction coefficient (-): 0.00000007",
    "--- 'Grain 4' ---",
    "grain size (microns):       10",
    "grain density (kg/m^3):     2500",
    "saturated density (kg/m^3): 1700",
    "minimum void ratio (-):     .1",
    "plastic index (-):          .4",
    "diffusion coefficient (-):  .75",
    "removal rate (1/day):       3.2",
    "consolidation coefficient (m^2/yr): 100",
    "compaction coefficient (-): 0.00000008",
    "--- 'Grain 5' ---",
    "grain size (microns):       1",
    "grain density (kg/m^3):     2450",
    "saturated density (kg/m^3): 1650",
    "minimum void ratio (-):     .05",
    "plastic index (-):          .5",
    "diffusion coefficient (-):  1.",
    "removal rate (1/day):       2.4",
    "consolidation coefficient (m^2/yr): 10",
    "compaction coefficient (-): 0.000000368",
    NULL,
};

bool near(double a, double b) { return std::fabs(a - b) < kSameEps; }

const Bsn_sediment *real_sediment(const Bsn_sediment *s) { return s ? s : bsn_env; }

// The sediment file read when none is named.
constexpr const char *kDefaultSedimentFile = "sample_sediment.kvf";

// The properties of a grain type as the sediment file gives them, and the
// values a basin's sediment may take: a grain from the finest clay to the
// coarsest boulder (4.096 m); grains that sink in sea water and are no
// denser than the heaviest ore minerals; a saturated bulk, grains and sea
// water, that lies between the two; a densest packing of no more than ten
// times as much pore space as grain; a diffusion coefficient (a fraction)
// within 0 and 1; a settling velocity (13.05 times the removal rate, m/day)
// below 15 m/s, faster than any grain falls in water; consolidation
// coefficients past those of clean gravel; and a compressibility under which
// a metre of sediment (about 10 kPa) squeezes no pore space shut by itself.
// The densities' bounds that depend on other values are checked apart.
struct Property {
  const char *label;
  const char *unit;  // as the messages write it after a value
  double low;        // the least possible value
  bool low_is_open;  // the value must lie above low
  double high;       // the most
};
constexpr Property kProperties[] = {
    {"grain size", " microns", 0, true, 4.096e6},
    {"grain density", " kg/m^3", 0, true, 1e4},
    {"saturated density", " kg/m^3", 0, true, 1e4},
    {"minimum void ratio", "", 0, false, 10},
    {"diffusion coefficient", "", 0, false, 1},
    {"removal rate", " per day", 0, false, 1e5},
    {"consolidation coefficient", " m^2/yr", 0, false, 1e12},
    {"compaction coefficient", " per Pa", 0, false, 1e-4},
};
constexpr size_t kGrainDensity = 1, kSaturatedDensity = 2;

// One property's value out of its range: the error names the file, the
// group, the label, the range and the value as written.
bool out_of_range(const char *file, const char *name, const char *label, const char *range,
                  const char *text, GError **error) {
  g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING, "%s: group '%s': %s: %s (found %s)",
              file, name, label, range, text);
  return false;
}

// Every property of one group is given, a whole finite number and possible;
// otherwise the error names the file, the group and the label.
bool check_group(const Utl_symbol_table *group, const char *file, const char *name,
                 GError **error) {
  double x[std::size(kProperties)] = {};
  for (size_t i = 0; i < std::size(kProperties); ++i) {
    const Property &p = kProperties[i];
    const char *text = utl_symbol_table_lookup(group, p.label);
    if (!text) {
      g_set_error(error, UTL_SYMBOL_TABLE_ERROR, 0, "%s: group '%s': %s: Label not found", file,
                  name, p.label);
      return false;
    }
    if (!utl_str_is_number(text, &x[i])) {
      g_set_error(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_STRING,
                  "%s: group '%s': %s: Not a number: '%s'", file, name, p.label, text);
      return false;
    }
  }
  for (size_t i = 0; i < std::size(kProperties); ++i) {
    const Property &p = kProperties[i];
    const char *text = utl_symbol_table_lookup(group, p.label);
    if (x[i] < p.low || (p.low_is_open && x[i] == p.low) || x[i] > p.high) {
      char *range = g_strdup_printf(p.low_is_open ? "Must lie above %g and at most %g%s"
                                                  : "Must lie within %g and %g%s",
                                    p.low, p.high, p.unit);
      out_of_range(file, name, p.label, range, text, error);
      g_free(range);
      return false;
    }
  }
  // A saturated sediment is its grains and sea water, so its density lies
  // between theirs: above the water's (which would leave no grain) and not
  // above the grains' (which would leave no pore).
  const double rho_w = bsn_rho_sea_water();
  const double rho_g = x[kGrainDensity], rho_s = x[kSaturatedDensity];
  if (!(rho_g > rho_w) || !(rho_s > rho_w) || rho_s > rho_g) {
    const size_t i = rho_g > rho_w ? kSaturatedDensity : kGrainDensity;
    char *range =
        i == kGrainDensity
            ? g_strdup_printf("Must lie above the density of sea water (%g kg/m^3)", rho_w)
            : g_strdup_printf("Must lie above the density of sea water (%g kg/m^3) and not above "
                              "the grain density (%g kg/m^3)",
                              rho_w, rho_g);
    out_of_range(file, name, kProperties[i].label, range,
                 utl_symbol_table_lookup(group, kProperties[i].label), error);
    g_free(range);
    return false;
  }
  return true;
}

// The labels a sediment file's groups may carry: those read, and the
// plastic index, which the built-in default file gives and nothing reads.
const char *const kKnownLabels[] = {"grain size",
                                    "grain density",
                                    "saturated density",
                                    "minimum void ratio",
                                    "diffusion coefficient",
                                    "removal rate",
                                    "consolidation coefficient",
                                    "compaction coefficient",
                                    "plastic index",
                                    NULL};

// One type per group of the key file, which it empties; NULL with the error
// of the first group that does not describe a grain type (file names the
// key file in it).  A group equal in every property to an earlier one adds
// no type, and says so: the grain types of a sediment are distinct, and the
// river records and every cell count them.
Bsn_sediment *sediment_from_key_file(Utl_key_file *kf, const char *file, GError **error) {
  Bsn_sediment *s = bsn_sediment_new();
  for (;;) {
    // The group that pops next is the first of the names list.
    std::string name = kf->names ? static_cast<const char *>(kf->names->data) : "";
    Utl_symbol_table *group = utl_key_file_pop_group(kf);
    if (!group) break;
    const bool ok = check_group(group, file, name.c_str(), error);
    if (ok) {
      Bsn_type *t = bsn_type_init(group);
      const gint64 before = bsn_sediment_n_types(s);
      bsn_sediment_add_type(s, t);
      if (bsn_sediment_n_types(s) == before)
        g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING,
              "%s: group '%s': the same grain type as an earlier group (read once)", file,
              name.c_str());
      bsn_type_destroy(t);
    }
    utl_symbol_table_destroy(group);
    if (!ok) return bsn_sediment_destroy(s);
  }
  return s;
}

}  // namespace

// ---- Grain types ------------------------------------------------------------

Bsn_type *bsn_type_new(void) { return new Bsn_type(); }

Bsn_type *bsn_type_destroy(Bsn_type *t) {
  delete t;
  return NULL;
}

Bsn_type *bsn_type_copy(Bsn_type *dest, const Bsn_type *src) {
  utl_check_requirement_or_return_text(src != NULL, "src", dest);
  if (!dest) dest = bsn_type_new();
  *dest = *src;
  return dest;
}

Bsn_type *bsn_type_dup(const Bsn_type *t) {
  utl_check_requirement_or_return_text(t != NULL, "src", NULL);
  return bsn_type_copy(NULL, t);
}

gboolean bsn_type_is_same(const Bsn_type *a, const Bsn_type *b) {
  utl_check_requirement_or_return_text(a != NULL, "t_1", FALSE);
  utl_check_requirement_or_return_text(b != NULL, "t_2", FALSE);
  if (a == b) return TRUE;
  return near(a->rho_sat, b->rho_sat) && near(a->rho_grain, b->rho_grain) &&
         near(a->grain_size, b->grain_size) && near(a->plastic_index, b->plastic_index) &&
         near(a->void_min, b->void_min) && near(a->diff_coef, b->diff_coef) &&
         near(a->lambda, b->lambda) && near(a->c_consolidation, b->c_consolidation) &&
         near(a->compressibility, b->compressibility) && near(a->w_s, b->w_s);
}

gboolean bsn_type_is_same_size(const Bsn_type *a, const Bsn_type *b) {
  utl_check_requirement_or_return_text(a != NULL, "t_1", FALSE);
  utl_check_requirement_or_return_text(b != NULL, "t_2", FALSE);
  return a == b || near(a->grain_size, b->grain_size);
}

double bsn_type_rho_sat(const Bsn_type *t) { return t ? t->rho_sat : 0.; }

Bsn_type *bsn_type_init(const Utl_symbol_table *group) {
  utl_check_requirement_or_return(group, NULL);
  Bsn_type *s = bsn_type_new();
  s->grain_size = utl_symbol_table_dbl_value(group, "grain size");
  s->rho_grain = utl_symbol_table_dbl_value(group, "grain density");
  s->rho_sat = utl_symbol_table_dbl_value(group, "saturated density");
  s->void_min = utl_symbol_table_dbl_value(group, "minimum void ratio");
  s->diff_coef = utl_symbol_table_dbl_value(group, "diffusion coefficient");
  s->lambda = utl_symbol_table_dbl_value(group, "removal rate");
  s->c_consolidation = utl_symbol_table_dbl_value(group, "consolidation coefficient");
  s->compressibility = utl_symbol_table_dbl_value(group, "compaction coefficient");
  s->w_s = bsn_removal_rate_to_settling_velocity(s->lambda);

  // Out-of-range values are reported and kept; a NaN fails every check it
  // takes part in.
  utl_check_requirement(s->rho_grain >= bsn_rho_sea_water());
  utl_check_requirement(s->rho_grain <= bsn_rho_quartz());
  utl_check_requirement(s->rho_sat >= bsn_rho_sea_water());
  utl_check_requirement(s->rho_sat <= bsn_rho_quartz());
  utl_check_requirement(s->rho_sat <= s->rho_grain);
  utl_check_requirement(s->void_min >= 0.);
  utl_check_requirement(s->diff_coef >= 0.);
  utl_check_requirement(s->diff_coef <= 1.);
  return s;
}

int bsn_type_fprint(FILE *fp, const Bsn_type *t) {
  if (!t) return fprintf(fp, "( null )\n");
  int n = 0;
  n += fprintf(fp, "Saturated density (kg/m^3) : %f\n", t->rho_sat);
  n += fprintf(fp, "Grain density (kg/m^3)     : %f\n", t->rho_grain);
  n += fprintf(fp, "Grain size (um)            : %f\n", t->grain_size);
  n += fprintf(fp, "Plastic incex (-)          : %f\n", t->plastic_index);
  n += fprintf(fp, "Minimum void ratio (-)     : %f\n", t->void_min);
  n += fprintf(fp, "Diffusion coefficient (-)  : %f\n", t->diff_coef);
  n += fprintf(fp, "Removal rate (1/day)       : %f\n", t->lambda);
  n += fprintf(fp, "Consolidation (?)          : %f\n", t->c_consolidation);
  n += fprintf(fp, "Compressibility (?)        : %f\n", t->compressibility);
  n += fprintf(fp, "Settling velocity (m/day)  : %f\n", t->w_s);
  return n;
}

// ---- Sediments --------------------------------------------------------------

Bsn_sediment *bsn_sediment_new(void) { return new Bsn_sediment(); }

Bsn_sediment *bsn_sediment_new_sized(gint64 n) {
  if (n < 0) return NULL;
  if (n == 0) return bsn_sediment_new();
  return bsn_sediment_resize(NULL, n);
}

Bsn_sediment *bsn_sediment_resize(Bsn_sediment *s, gint64 n) {
  if (n <= 0) return bsn_sediment_destroy(s);
  if (!s) s = bsn_sediment_new();
  s->l.resize(static_cast<size_t>(n));
  s->len = n;
  return s;
}

Bsn_sediment *bsn_sediment_append(Bsn_sediment *s, const Bsn_type *t) {
  utl_check_requirement_or_return(s, NULL);
  utl_check_requirement_or_return(t, NULL);
  utl_check_requirement_or_return_text(s->len > 0 && !s->l[s->len - 1], "s->l[s->len - 1] == NULL",
                                       NULL);
  s->l[s->len - 1].reset(bsn_type_dup(t));
  return s;
}

Bsn_sediment *bsn_sediment_insert_sorted(Bsn_sediment *s, const Bsn_type *t) {
  utl_check_requirement_or_return(s, NULL);
  utl_check_requirement_or_return(t, s);
  utl_check_requirement_or_return_text(s->len > 0 && !s->l[s->len - 1], "s->l[s->len - 1] == NULL",
                                       s);
  // Walk from the back, moving every smaller type (or empty slot) one slot
  // back, until a type at least as coarse as t is met.
  gint64 i = s->len - 2;
  for (; i >= 0; --i) {
    const Bsn_type *here = s->l[i].get();
    if (here && here->grain_size >= t->grain_size) break;
    s->l[i + 1] = std::move(s->l[i]);
  }
  s->l[i + 1].reset(bsn_type_dup(t));
  return s;
}

Bsn_sediment *bsn_sediment_destroy(Bsn_sediment *s) {
  delete s;
  return NULL;
}

Bsn_sediment *bsn_sediment_copy(Bsn_sediment *dest, const Bsn_sediment *src) {
  utl_check_requirement_or_return(src, NULL);
  // Build the new list first: dest may be src.
  std::vector<std::unique_ptr<Bsn_type>> l;
  l.reserve(src->l.size());
  for (const auto &t : src->l) l.emplace_back(t ? bsn_type_dup(t.get()) : nullptr);
  if (!dest) dest = bsn_sediment_new();
  dest->l = std::move(l);
  dest->len = static_cast<gint64>(dest->l.size());
  return dest;
}

Bsn_sediment *bsn_sediment_dup(const Bsn_sediment *s) { return bsn_sediment_copy(NULL, s); }

gint64 bsn_sediment_n_types(const Bsn_sediment *s) {
  const Bsn_sediment *real_s = real_sediment(s);
  return real_s ? real_s->len : 0;
}

Bsn_sediment *bsn_sediment_add_type(Bsn_sediment *s, const Bsn_type *t) {
  utl_check_requirement_or_return_text(s != NULL, "bsn", NULL);
  utl_check_requirement_or_return_text(t != NULL, "new_type", s);
  for (const auto &have : s->l)
    if (have && bsn_type_is_same(have.get(), t)) return s;
  s->l.emplace_back(bsn_type_dup(t));
  s->len = static_cast<gint64>(s->l.size());
  return s;
}

gboolean bsn_sediment_has_type(const Bsn_sediment *s, const Bsn_type *t) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!t || !real_s) return FALSE;
  for (const auto &have : real_s->l)
    if (have && bsn_type_is_same(have.get(), t)) return TRUE;
  return FALSE;
}

Bsn_type *bsn_sediment_type(const Bsn_sediment *s, gint64 id) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!real_s) return NULL;
  utl_check_requirement_or_return(id >= 0, NULL);
  utl_check_requirement_or_return(id < real_s->len, NULL);
  return real_s->l[id].get();
}

Bsn_type *bsn_sediment_bedload(const Bsn_sediment *s) {
  if (!s || s->len < 1) return NULL;
  return s->l[0].get();
}

double bsn_sediment_bedload_rho(const Bsn_sediment *s) {
  return bsn_type_rho_sat(bsn_sediment_bedload(s));
}

void bsn_sediment_foreach(Bsn_sediment *s, Bsn_type_foreach_func fn, gpointer data) {
  utl_check_requirement_or_return(s, );
  for (auto &t : s->l)
    if (t) fn(t.get(), data);
}

int bsn_sediment_fprint(FILE *fp, const Bsn_sediment *s) {
  if (!s) {
    fprintf(fp, "( null )\n");
    return 0;
  }
  int n = 0;
  for (gint64 i = 0; i < s->len; ++i) {
    fprintf(fp, "Sediment type id: %d\n", static_cast<int>(i));
    n += bsn_type_fprint(fp, s->l[i].get());
  }
  return n;
}

// ---- The environment sediment -----------------------------------------------

Bsn_sediment *bsn_sediment_set_env(const Bsn_sediment *s) {
  if (bsn_env_is_set) return bsn_env;
  bsn_env = bsn_sediment_copy(NULL, s);
  bsn_env_is_set = bsn_env ? 1 : 0;
  return bsn_env;
}

void bsn_sediment_unset_env(void) {
  bsn_env = bsn_sediment_destroy(bsn_env);
  env_table.n = 0;
  bsn_env_is_set = 0;
}

Bsn_sediment *bsn_sediment_env(void) { return bsn_env; }

gboolean bsn_sediment_env_is_set(void) { return bsn_env_is_set ? TRUE : FALSE; }

gint64 bsn_sediment_env_size(void) { return bsn_env ? bsn_env->len : 0; }

int bsn_sediment_env_n_types(void) { return bsn_env ? static_cast<int>(bsn_env->len) : 0; }

// ---- Weighted properties over a sediment ------------------------------------

double *bsn_sediment_property(const Bsn_sediment *s, Bsn_type_func fn) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!real_s || real_s->len < 1) return NULL;
  utl_check_requirement_or_return(fn, NULL);
  double *p = g_new0(double, real_s->len);
  for (gint64 i = 0; i < real_s->len; ++i)
    if (real_s->l[i]) p[i] = fn(real_s->l[i].get());
  return p;
}

double bsn_sediment_property_avg(const Bsn_sediment *s, const double *f, Bsn_type_func fn) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!real_s) return 0.;
  utl_check_requirement_or_return(f, 0.);
  utl_check_requirement_or_return(fn, 0.);
  double sum = 0.;
  for (gint64 i = 0; i < real_s->len; ++i)
    if (real_s->l[i]) sum += f[i] * fn(real_s->l[i].get());
  return sum;
}

double bsn_sediment_property_avg_1(const Bsn_sediment *s, const double *f, Bsn_type_func_1 fn,
                                   double x) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!real_s) return 0.;
  utl_check_requirement_or_return(f, 0.);
  utl_check_requirement_or_return(fn, 0.);
  double sum = 0.;
  for (gint64 i = 0; i < real_s->len; ++i)
    if (real_s->l[i]) sum += f[i] * fn(real_s->l[i].get(), x);
  return sum;
}

double bsn_sediment_property_avg_2(const Bsn_sediment *s, const double *f, Bsn_type_func_2 fn,
                                   double x, double y) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!real_s) return 0.;
  utl_check_requirement_or_return(f, 0.);
  utl_check_requirement_or_return(fn, 0.);
  double sum = 0.;
  for (gint64 i = 0; i < real_s->len; ++i)
    if (real_s->l[i]) sum += f[i] * fn(real_s->l[i].get(), x, y);
  return sum;
}

double bsn_sediment_property_avg_with_data(const Bsn_sediment *s, const double *f,
                                           Bsn_type_func_with_data fn, gpointer data) {
  const Bsn_sediment *real_s = real_sediment(s);
  if (!real_s) return 0.;
  utl_check_requirement_or_return(f, 0.);
  utl_check_requirement_or_return(fn, 0.);
  double sum = 0.;
  for (gint64 i = 0; i < real_s->len; ++i)
    if (f[i] > kPresentEps && real_s->l[i]) sum += f[i] * fn(real_s->l[i].get(), data);
  return sum;
}

// ---- Per-type constants of the environment sediment -------------------------

namespace {

// The same bits: a NaN field stays equal to itself, so a table made from a
// type with a NaN field is not made again at every call.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The table holds the fields of the environment sediment's types as they
// are, at the current sea-water density.
bool table_is_current(const Bsn_sediment *env, double rho_w) {
  if (env_table.n != env->len || !same_bits(env_table.rho_w, rho_w)) return false;
  for (gint64 i = 0; i < env->len; ++i) {
    const Bsn_type *t = env->l[static_cast<size_t>(i)].get();
    if (!t || !same_bits(env_table.rho_sat[i], t->rho_sat) ||
        !same_bits(env_table.rho_grain[i], t->rho_grain) ||
        !same_bits(env_table.void_min[i], t->void_min) ||
        !same_bits(env_table.compressibility[i], t->compressibility))
      return false;
  }
  return true;
}

void make_table(const Bsn_sediment *env, double rho_w) {
  const size_t n = static_cast<size_t>(env->len);
  for (std::vector<double> *v :
       {&env_table.rho_sat, &env_table.rho_grain, &env_table.void_min, &env_table.compressibility,
        &env_table.void_ratio, &env_table.rho_dry, &env_table.rho_max})
    v->resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Bsn_type *t = env->l[i].get();
    env_table.rho_sat[i] = t->rho_sat;
    env_table.rho_grain[i] = t->rho_grain;
    env_table.void_min[i] = t->void_min;
    env_table.compressibility[i] = t->compressibility;
    env_table.void_ratio[i] = bsn_type_void_ratio(t);
    env_table.rho_dry[i] = bsn_type_rho_dry(t);
    env_table.rho_max[i] = bsn_type_rho_max(t);
  }
  env_table.n = env->len;
  env_table.rho_w = rho_w;
}

}  // namespace

const Bsn_type_table *bsn_sediment_env_table(void) {
  if (!bsn_env) return NULL;
  const double rho_w = bsn_rho_sea_water();
  if (table_is_current(bsn_env, rho_w)) return &env_table;
  for (const auto &t : bsn_env->l)
    if (!t) return NULL;
  make_table(bsn_env, rho_w);
  return &env_table;
}

// ---- Sediment files -----------------------------------------------------------

namespace {

// The sediment of a scanned key file, which it frees; the scan's error
// passed up when there is no key file.
Bsn_sediment *sediment_from_scanned(Utl_key_file *kf, const char *file, GError *scan_error,
                                    GError **error) {
  if (!kf) {
    g_propagate_error(error, scan_error);
    return NULL;
  }
  Bsn_sediment *s = sediment_from_key_file(kf, file, error);
  utl_key_file_destroy(kf);
  return s;
}

}  // namespace

Bsn_sediment *bsn_sediment_scan(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!file) file = utl_data_file(kDefaultSedimentFile);
  GError *tmp_err = NULL;
  Utl_key_file *kf = utl_key_file_scan(file, &tmp_err);
  Bsn_sediment *s = sediment_from_scanned(kf, file, tmp_err, error);
  // What the file says that is not read, once for the run's one reading.
  if (s) {
    utl_key_file_warn_labels(file, NULL, kKnownLabels);
    utl_key_file_warn_repeated_groups(file, "each group is a grain type");
  }
  return s;
}

Bsn_sediment *bsn_sediment_scan_text(const char *text, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(text != NULL, "buffer", NULL);
  GError *tmp_err = NULL;
  Utl_key_file *kf = utl_key_file_scan_text(text, &tmp_err);
  return sediment_from_scanned(kf, "Text Buffer", tmp_err, error);
}

// ---- The built-in default sediment file -------------------------------------

char *bsn_sediment_default_text(void) {
  return g_strjoinv("\n", const_cast<char **>(default_sediment_file));
}

void bsn_sediment_fprint_default(FILE *fp) {
  utl_check_requirement_or_return(fp, );
  for (const char *const *line = default_sediment_file; *line; ++line)
    fprintf(fp, "%-*s\n", kDefaultLineWidth, *line);
}
