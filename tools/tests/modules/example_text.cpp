// A plug-in module of the tests: get_config_text gives a new two-line text
// for "config" (any case) and NULL for any other name.
#include <glib.h>
#include <gmodule.h>

extern "C" G_MODULE_EXPORT char *get_config_text(const char *name) {
  if (!name || g_ascii_strcasecmp(name, "config") != 0) return NULL;
  return g_strdup("first line: 1\nsecond line: 2");
}
