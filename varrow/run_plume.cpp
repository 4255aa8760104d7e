// The "plume" process.
// The plume of every river mouth: each leaf river is lent for one run to
// the child that fits it, the hyperpycnal child (inflow or ondrel) when the
// river water with its load is denser than sea water and that child exists,
// the hypopycnal child otherwise.
#include <string>

#include "bsn_cube_query.h"
#include "bsn_river.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "varrow_params.h"
#include "varrow_runners.h"

G_DEFINE_QUARK(plume - hydro - data - quark, plume_hydro_data)

namespace {

constexpr const char *hyper_label = "Hyperpycnal plume model";
constexpr const char *hypo_label = "Hypopycnal plume model";

// The labels of a "plume" group: the names of the children that take the
// dense and the light rivers.  Each must name a child of its kind (any
// case, with or without blanks), checked in init_plume: a name of no child
// would send every dense river to the hypopycnal plume unnoticed.  A child
// named whose group the process file leaves out is no error: its rivers go
// to the hypopycnal plume.
constexpr Varrow_label kLabels[] = {varrow_text(hyper_label), varrow_text(hypo_label)};
const char *const kHyperChildren[] = {"inflow", "ondrel"};
const char *const kHypoChildren[] = {"hypopycnal plume"};

// A name without its blanks, in lower case: the key-value syntax drops the
// blanks of an unquoted value, so "hypopycnal plume" arrives as
// "hypopycnalplume" unless quoted.
std::string name_key(const std::string &name) {
  std::string key;
  for (char c : name)
    if (!g_ascii_isspace(c)) key += g_ascii_tolower(c);
  return key;
}

// The first child whose name is name, without regard to case or blanks.
Bsn_process *child_named(const Bsn_process *p, const std::string &name) {
  const std::string key = name_key(name);
  for (Bsn_process *c : p->children)
    if (name_key(c->name) == key) return c;
  return NULL;
}

// Checks that the label names one of the children, without regard to case
// or blanks: "must be one of inflow, ondrel", "must be 'hypopycnal plume'".
template <size_t N>
void check_child(Varrow_params *params, const char *label, const char *const (&children)[N]) {
  const char *name = params->text(label);
  if (!name) return;
  std::string rule = N == 1 ? "must be '" : "must be one of ";
  bool named = false;
  for (size_t k = 0; k < N; ++k) {
    named = named || name_key(name) == name_key(children[k]);
    rule += (k > 0 ? ", " : "") + std::string(children[k]);
  }
  if (N == 1) rule += "'";
  params->check(named, label, rule.c_str());
}

void find_children(Bsn_process *p, Plume_data *data) {
  data->hyper_child = child_named(p, data->hyper_name);
  data->hypo_child = child_named(p, data->hypo_name);
}

}  // namespace

gboolean init_plume(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  Plume_data *data = varrow_user_data_new<Plume_data>(p);
  Varrow_params params(p, t, kLabels);
  if (const char *name = params.text(hyper_label)) data->hyper_name = name;
  if (const char *name = params.text(hypo_label)) data->hypo_name = name;
  check_child(&params, hyper_label, kHyperChildren);
  check_child(&params, hypo_label, kHypoChildren);
  return params.done(error);
}

gboolean init_plume_data(Bsn_process *p) {
  if (Plume_data *data = varrow_user_data<Plume_data>(p)) find_children(p, data);
  return TRUE;
}

Bsn_process_info run_plume(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info{0, 0, 0};
  Plume_data *data = varrow_user_data<Plume_data>(p);
  if (!data) return info;
  if (bsn_process_run_count(p) == 0) find_children(p, data);

  const Utl_owned<Bsn_river *, g_free> leaves(bsn_cube_all_leaves(cube));
  if (!leaves) return info;

  const char *domain = p->name.c_str();
  const GQuark key = plume_hydro_data_quark();
  for (Bsn_river **r = leaves.get(); *r; ++r) {
    Bsn_river *river = *r;
    const char *name = bsn_river_name_loc(river);
    const gboolean hyper = bsn_river_is_hyperpycnal(river);
    g_log(domain, G_LOG_LEVEL_DEBUG, "The current time is %f years", bsn_cube_age_in_years(cube));
    g_log(domain, G_LOG_LEVEL_DEBUG, "Running plume for river %s", name ? name : "(null)");
    g_log(domain, G_LOG_LEVEL_DEBUG, "River concentration is %f", bsn_river_concentration(river));
    g_log(domain, G_LOG_LEVEL_DEBUG, hyper ? "Plume is hyperpycnal" : "Plume is hypopycnal");

    // The children report what they move; the parent adds nothing of its
    // own, so that the run summary adds up to the basin's change.
    if (data->hyper_child) bsn_process_provide(data->hyper_child, key, river);
    if (data->hypo_child) bsn_process_provide(data->hypo_child, key, river);
    Bsn_process *child = hyper && data->hyper_child ? data->hyper_child : data->hypo_child;
    if (child) bsn_process_run_now(child, cube);
    if (data->hyper_child) bsn_process_withhold(data->hyper_child, key);
    if (data->hypo_child) bsn_process_withhold(data->hypo_child, key);
  }
  return info;
}

gboolean destroy_plume(Bsn_process *p) { return varrow_user_data_destroy<Plume_data>(p); }

gboolean dump_plume_data(const Plume_data *data, FILE *stream) {
  if (!data || !stream) return TRUE;
  fprintf(stream, "%s : %s (%s)\n", hyper_label, data->hyper_name.c_str(),
          data->hyper_child ? "found" : "not found");
  fprintf(stream, "%s  : %s (%s)\n", hypo_label, data->hypo_name.c_str(),
          data->hypo_child ? "found" : "not found");
  return TRUE;
}
