/*
 * Builds a GLib option parser whose results all land in one text table keyed by long option name.
 * A context is created, given its entries, then parsed; defaults are in the table before parsing
 * starts, so values from the command line replace them. GLib calls back into the context for each
 * option it meets, and the getters convert the stored text only when asked. A getter reports a
 * missing value with a marker of its own type, not an error.
 */
#include "utl_option.h"

#include <errno.h>
#include <string.h>

#include "utl_args.h"
#include "utl_error.h"
#include "utl_str.h"

namespace {

// GLib hands over an option as written: "--long-name" or "-x".  The value is
// kept under the long name either way.
gboolean store_value(const gchar *option_name, const gchar *value, gpointer data, GError **) {
  Utl_opt_context *c = (Utl_opt_context *)data;
  const char *label = option_name;
  if (g_str_has_prefix(option_name, "--")) {
    label = option_name + 2;
  } else if (option_name[0] == '-' && option_name[1] != '\0' && option_name[2] == '\0') {
    // A short name is translated through the pairs recorded when the entries were set: with the
    // pair ('n', "count"), "-n 5" is stored as count=5, just as "--count 5" is. An unknown letter
    // would keep its dash in the label.
    for (const auto &[short_name, long_name] : c->short_names)
      if (short_name == option_name[1]) {
        label = long_name.c_str();
        break;
      }
  }
  utl_symbol_table_replace(&c->values, label, value ? value : "");
  return TRUE;
}

// A copy kept by the context, for GLib's entries to point at; NULL stays NULL.
const char *keep(Utl_opt_context *c, const char *text) {
  if (!text) return NULL;
  // GLib's entries hold these raw pointers, so the container must not move its strings when later
  // ones are added.
  c->texts.emplace_back(text);
  return c->texts.back().c_str();
}

}  // namespace

// The texts may be NULL: GLib accepts a NULL parameter string, but a std::string must not be built
// from one, hence the empty fallbacks.
Utl_opt_context::Utl_opt_context(const char *name_, const char *description_,
                                 const char *help_description_)
    : context(g_option_context_new(description_)),
      name(name_ ? name_ : ""),
      description(description_ ? description_ : ""),
      help_description(help_description_ ? help_description_ : "") {}

// Also frees the groups added to the GLib context. This body runs before the members are
// destroyed, so the kept texts outlive the entries that point at them.
Utl_opt_context::~Utl_opt_context() { g_option_context_free(context); }

Utl_opt_context *utl_opt_create_context(const char *name, const char *description,
                                        const char *help_description) {
  return new Utl_opt_context(name, description, help_description);
}

// Returns NULL so that a caller can clear its pointer in the same statement; a NULL context is
// accepted.
Utl_opt_context *utl_destroy_context(Utl_opt_context *context) {
  delete context;
  return NULL;
}

Utl_opt_context *utl_opt_set_context(Utl_opt_context *context, const Utl_opt_entry *entries) {
  utl_check_requirement_or_return(context != NULL, context);
  utl_check_requirement_or_return(entries != NULL, context);

  // An entry without a default stays out of the table here, which is how the getters can later
  // tell that nothing was set.
  for (const Utl_opt_entry *e = entries; e->long_name; ++e)
    if (e->default_val) utl_symbol_table_replace(&context->values, e->long_name, e->default_val);

  // The home directory's file, then the current directory's, over the
  // entries' own defaults.
  Utl_symbol_table *defaults = utl_get_opt_defaults(context->name.c_str());
  utl_symbol_table_copy(&context->values, defaults);
  utl_symbol_table_destroy(defaults);

  // Zero-terminated, because GLib finds the end of the entries by a NULL long name.
  GArray *glib_entries = g_array_new(TRUE, TRUE, sizeof(GOptionEntry));
  for (const Utl_opt_entry *e = entries; e->long_name; ++e) {
    GOptionEntry g = {};
    g.long_name = keep(context, e->long_name);
    g.short_name = e->short_name;
    // With no flags a callback option requires an argument, so even a boolean is written with its
    // value, as in "--verbose true".
    g.flags = 0;
    g.arg = G_OPTION_ARG_CALLBACK;
    g.arg_data = reinterpret_cast<gpointer>(store_value);
    g.description = keep(context, e->description);
    g.arg_description = keep(context, e->arg_description);
    g_array_append_val(glib_entries, g);
    if (e->short_name) context->short_names.emplace_back(e->short_name, e->long_name);
  }

  GOptionGroup *group =
      g_option_group_new(context->name.c_str(), context->description.c_str(),
                         context->help_description.c_str(), context, NULL);
  g_option_group_add_entries(group, (const GOptionEntry *)glib_entries->data);
  // GLib has copied the entry structures but not their strings, which stay with the context.
  g_array_free(glib_entries, TRUE);
  // The GLib context takes ownership of the group, so it is not freed here.
  g_option_context_add_group(context->context, group);
  return context;
}

gboolean utl_opt_parse_context(Utl_opt_context *context, gint *argc, char ***argv,
                               GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  utl_check_requirement_or_return(context != NULL, FALSE);
  // Recognised options are removed from argv. On failure, values stored before the bad option
  // remain in the table.
  return g_option_context_parse(context->context, argc, argv, error);
}

// ---- Getters by long name ----

const char *utl_opt_value(const Utl_opt_context *context, const char *label) {
  utl_check_requirement_or_return(context != NULL, NULL);
  return utl_symbol_table_lookup(&context->values, label);
}

// The caller owns the copy and frees it with g_free; NULL when there is no value.
char *utl_opt_str_value(const Utl_opt_context *context, const char *label) {
  return g_strdup(utl_opt_value(context, label));
}

gboolean utl_opt_bool_value(const Utl_opt_context *context, const char *label) {
  const char *value = utl_opt_value(context, label);
  return value ? utl_str_to_boolean(value, NULL) : FALSE;
}

gint utl_opt_int_value(const Utl_opt_context *context, const char *label) {
  const char *value = utl_opt_value(context, label);
  if (!value) return G_MININT;
  const char *s = value;
  while (g_ascii_isspace(*s)) ++s;
  char *end = NULL;
  // A successful conversion leaves errno alone, so a stale ERANGE would reject a good number.
  errno = 0;
  const gint64 x = g_ascii_strtoll(s, &end, 10);
  // Text without digits or beyond gint gives the marker G_MININT: "3000000000" fails the range
  // test. Trailing text is ignored, so "12abc" gives 12.
  if (end == s || errno == ERANGE || x < G_MININT || x > G_MAXINT) return G_MININT;
  return (gint)x;
}

double utl_opt_dbl_value(const Utl_opt_context *context, const char *label) {
  const char *value = utl_opt_value(context, label);
  // G_MINDOUBLE is the smallest positive normal double, not a large negative one, so callers must
  // test for equality with it.
  if (!value) return G_MINDOUBLE;
  char *end = NULL;
  const double x = g_ascii_strtod(value, &end);
  return end == value ? G_MINDOUBLE : x;
}

gint utl_opt_key_value(const Utl_opt_context *context, const char *label,
                       const char *const *keys) {
  const char *value = utl_opt_value(context, label);
  if (!value) return -1;
  return _utl_opt_key_index(label, value, keys);
}

// ---- Printing ----

void utl_opt_print_label_value(const Utl_opt_context *context, const char *label) {
  const char *value = utl_opt_value(context, label);
  fprintf(stderr, "%s=%s", label ? label : "", value ? value : "");
}

namespace {

void print_entry(gpointer label, gpointer value, gpointer stream) {
  fprintf((FILE *)stream, "%s=%s\n", (const char *)label, (const char *)value);
}

}  // namespace

void utl_opt_print_key_file(const Utl_opt_context *context, FILE *stream) {
  utl_check_requirement_or_return(context != NULL, );
  utl_check_requirement_or_return(stream != NULL, );
  fprintf(stream, "[ %s ]\n", context->name.c_str());
  utl_symbol_table_foreach(&context->values, print_entry, stream);
}

void utl_opt_print_all_opts(const Utl_opt_context *context, FILE *stream) {
  utl_check_requirement_or_return(context != NULL, );
  if (stream) fprintf(stream, "--- %s ---\n", context->name.c_str());
  _utl_print_opt_lines(&context->values, NULL);
}
