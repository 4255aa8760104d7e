/*
 * Turns a file name into a path under a process's prefix directory.
 */
#include "varrow_runner_util.h"

std::string varrow_process_file(const Bsn_process *p, const char *name) {
  if (!name) name = "";
  if (g_path_is_absolute(name)) return name;
  const char *dir = p && p->prefix ? p->prefix->c_str() : ".";
  char *path = g_build_filename(dir, name, NULL);
  // The copy outlives GLib's buffer, which must be freed here.
  std::string out = path;
  g_free(path);
  return out;
}
