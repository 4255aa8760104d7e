/*
 * Turns a property name into an operation that can be applied to a cell. A lookup scans a constant
 * table and returns a heap record holding its own copies of the strings, so a caller can change or
 * free it without touching the table. Measuring then calls the function pointer stored in that
 * record. Small adapters give operations of different signatures one shape, which makes
 * measurement a single indirect call with no branch on the argument count.
 */
#include "bsn_property_table.h"

#include <string.h>

#include <cmath>

#include "bsn_cell_props.h"
#include "utl_error.h"

namespace {

// n_args is not consulted when measuring; it only tells callers whether the extra double matters,
// so it has to agree with the operation put in f.
struct Row {
  const char *name;
  const char *ext;
  Bsn_property_func f;
  gint64 n_args;
};

// One-argument operations measured through the common signature.
template <double (*op)(const Bsn_cell *)>
double unary(const Bsn_cell *c, double) {
  // The operation is a template argument, so each one yields a separate plain function whose
  // address fits in the table.
  return op(c);
}

// The return converts the facies to double; unary accepts only operations that themselves return
// double.
double facies(const Bsn_cell *c, double) { return bsn_cell_facies(c); }

// The grain-type index arrives as a double and is truncated; a value that
// names no index is handed on as -1, which the fraction refuses.
double fraction(const Bsn_cell *c, double x) {
  // The range is tested before the cast because converting a double outside the gint64 range is
  // undefined; 9.0e18 lies just under 2^63, about 9.22e18. So 2.7 gives 2, -0.5 gives 0, and NaN
  // or 1e19 gives -1.
  const gint64 i = std::isfinite(x) && std::fabs(x) < 9.0e18 ? static_cast<gint64>(x) : -1;
  return bsn_cell_fraction(c, i);
}

// The row with a NULL name ends the lookup loop and is left out of the name list, so new rows go
// before it. Extensions need not be unique: "grain" and "grain_in_meters" share one.
const Row all_properties[] = {
    {"age", "age", unary<bsn_cell_age>, 1},
    {"facies", "facies", facies, 1},
    {"pressure", "press", unary<bsn_cell_pressure>, 1},
    {"density", "bulk", unary<bsn_cell_density>, 1},
    {"grain_density", "rhograin", unary<bsn_cell_grain_density>, 1},
    {"max_density", "rho_max", unary<bsn_cell_max_density>, 1},
    {"grain", "grain", unary<bsn_cell_grain_size_in_phi>, 1},
    {"grain_in_meters", "grain", unary<bsn_cell_grain_size>, 1},
    {"sand", "sand", unary<bsn_cell_sand_fraction>, 1},
    {"silt", "silt", unary<bsn_cell_silt_fraction>, 1},
    {"clay", "clay", unary<bsn_cell_clay_fraction>, 1},
    {"mud", "mud", unary<bsn_cell_mud_fraction>, 1},
    {"velocity", "vel", unary<bsn_cell_velocity>, 1},
    {"viscosity", "visc", unary<bsn_cell_viscosity>, 1},
    {"relative_density", "dr", unary<bsn_cell_relative_density>, 1},
    {"porosity", "por", unary<bsn_cell_porosity>, 1},
    {"porosity_min", "pormin", unary<bsn_cell_porosity_min>, 1},
    {"porosity_max", "pormax", unary<bsn_cell_porosity_max>, 1},
    {"pi", "pi", unary<bsn_cell_plastic_index>, 1},
    {"permeability", "perm", unary<bsn_cell_permeability>, 1},
    {"void_ratio", "void", unary<bsn_cell_void_ratio>, 1},
    {"void_ratio_min", "emin", unary<bsn_cell_void_ratio_min>, 1},
    {"void_ratio_max", "emax", unary<bsn_cell_void_ratio_max>, 1},
    {"friction_angle", "angle", unary<bsn_cell_friction_angle>, 1},
    {"consolidation", "cc", unary<bsn_cell_cc>, 1},
    {"yield_strength", "yield", unary<bsn_cell_yield_strength>, 1},
    {"dynamic_viscosity", "nu", unary<bsn_cell_dynamic_viscosity>, 1},
    {"mv", "mv", unary<bsn_cell_compressibility>, 1},
    {"cv", "cv", unary<bsn_cell_cv>, 1},
    {"cv", "cv", unary<bsn_cell_bulk_cv>, 1},
    {"hydraulic_con", "hydro", unary<bsn_cell_bulk_hydraulic_conductivity>, 1},
    {"shear_strength", "sheer", bsn_cell_shear_strength, 2},
    {"cohesion", "cohesion", bsn_cell_cohesion, 2},
    {"consolidation", "con", bsn_cell_consolidation, 2},
    {"consolidation_rate", "du", bsn_cell_consolidation_rate, 2},
    {"excess_pressure", "excess", bsn_cell_excess_pressure, 2},
    {"relative_pressure", "rel", bsn_cell_relative_pressure, 2},
    {"fraction", "fraction", fraction, 2},
    {NULL, NULL, NULL, 0},
};

}  // namespace

Bsn_property *bsn_property_new(const char *name) {
  utl_check_requirement_or_return(name, NULL);
  const char *eq = strchr(name, '=');
  // "Grain=3" is looked up as "Grain" and the "=3" is ignored here; "=3" leaves an empty key,
  // which matches no row.
  const std::string key =
      eq ? std::string(name, static_cast<size_t>(eq - name)) : std::string(name);
  // The record gets the table's spelling, not the caller's: asking for "AGE" gives a property
  // named "age".
  for (const Row *row = all_properties; row->name; ++row)
    if (g_ascii_strcasecmp(row->name, key.c_str()) == 0)
      return bsn_property_new_full(row->name, row->ext, row->f, row->n_args);
  // The caller reports the unknown name in its own context (the process
  // file that asked for it).
  g_log(NULL, G_LOG_LEVEL_WARNING, "unknown property name: %s", key.c_str());
  return NULL;
}

Bsn_property *bsn_property_new_full(const char *name, const char *ext, Bsn_property_func f,
                                    gint64 n_args) {
  // NULL strings become empty ones because a std::string cannot be built from NULL. A NULL f is
  // stored as it is and is refused only when measuring.
  Bsn_property *p = new Bsn_property();
  p->name = name ? name : "";
  p->ext = ext ? ext : "";
  p->f = f;
  p->n_args = n_args;
  return p;
}

Bsn_property *bsn_property_copy(Bsn_property *dest, const Bsn_property *src) {
  utl_check_requirement_or_return(src, NULL);
  if (!dest) dest = new Bsn_property();
  if (dest != src) *dest = *src;
  return dest;
}

Bsn_property *bsn_property_dup(const Bsn_property *p) { return bsn_property_copy(NULL, p); }

Bsn_property *bsn_property_destroy(Bsn_property *p) {
  // Deleting NULL does nothing, and the NULL result lets a caller clear its pointer in the same
  // statement.
  delete p;
  return NULL;
}

gboolean bsn_property_is_named(const Bsn_property *p, const char *name) {
  if (!p || !name) return FALSE;
  return g_ascii_strcasecmp(p->name.c_str(), name) == 0;
}

char *bsn_property_name(const Bsn_property *p) { return p ? g_strdup(p->name.c_str()) : NULL; }

char *bsn_property_extension(const Bsn_property *p) { return p ? g_strdup(p->ext.c_str()) : NULL; }

gint64 bsn_property_n_args(const Bsn_property *p) { return p ? p->n_args : 0; }

double bsn_property_measure(const Bsn_property *p, const Bsn_cell *c, double x) {
  utl_check_requirement_or_return(p, 0.);
  utl_check_requirement_or_return(c, 0.);
  // A default-constructed record has no operation; this gives 0 instead of calling through NULL.
  utl_check_requirement_or_return(p->f, 0.);
  return p->f(c, x);
}

char **bsn_property_all_names(void) {
  // The table has 39 entries with its terminator, so n is 38. The zeroed extra slot is the NULL
  // that g_strfreev stops at.
  constexpr size_t n = G_N_ELEMENTS(all_properties) - 1;
  char **names = g_new0(char *, n + 1);
  for (size_t i = 0; i < n; ++i) names[i] = g_strdup(all_properties[i].name);
  return names;
}
