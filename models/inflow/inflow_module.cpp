/*
 * Serves the model's label list as one newline-joined text.
 */
#include "inflow_module.h"

#include "inflow.h"

char *get_config_text(const char *name) {
  if (!name || g_ascii_strcasecmp(name, "config") != 0) return NULL;
  // The cast only fits g_strjoinv's signature; it reads up to a NULL entry.
  return g_strjoinv("\n", const_cast<char **>(inflow_labels));
}
