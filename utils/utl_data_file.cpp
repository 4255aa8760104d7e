/*
 * Builds a data file's path, interned to outlive its temporary buffer.
 */
#include "utl_data_file.h"

const char *utl_data_file(const char *name) {
  if (!name) return NULL;
  g_autofree char *path = g_build_filename(VARROW_DATA_DIR, name, NULL);
  return g_intern_string(path);
}
