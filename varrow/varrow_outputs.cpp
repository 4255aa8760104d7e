#include "varrow_outputs.h"

#include <algorithm>
#include <map>

#include "utl_guard.h"
#include "varrow_error.h"

namespace {

struct Station_file {
  std::string header;  // what tells the header apart
  bool begun = false;  // the header and a first record are written
};

struct Run_outputs {
  std::map<std::string, gint32> last_number;  // by absolute file name pattern
  std::map<std::string, Station_file> stations;  // by absolute path
};

Run_outputs &run() {
  static Run_outputs outputs;
  return outputs;
}

std::string absolute(const char *path) {
  Utl_owned_str abs(g_canonicalize_filename(path && *path ? path : ".", NULL));
  return abs.get();
}

}  // namespace

void varrow_outputs_reset(void) { run() = Run_outputs(); }

gint32 varrow_outputs_next_number(const char *prefix, const std::vector<std::string> &suffixes) {
  // The key of a name is its prefix made absolute (a trailing "/", left by a
  // basin without a name, kept) and its suffix.
  const std::string base = absolute(prefix) + (prefix && g_str_has_suffix(prefix, "/") ? "/" : "");
  std::vector<std::string> keys;
  gint32 last = 0;
  for (const std::string &suffix : suffixes) {
    keys.push_back(base + '\n' + suffix);
    const auto at = run().last_number.find(keys.back());
    if (at != run().last_number.end()) last = std::max(last, at->second);
  }
  const gint32 next = last + 1;
  for (const std::string &key : keys) run().last_number[key] = next;
  return next;
}

gboolean varrow_outputs_claim_station(const char *file, const char *header, GError **error) {
  const std::string path = absolute(file);
  const auto [at, is_new] = run().stations.try_emplace(path, Station_file{header, false});
  if (is_new || at->second.header == header) return TRUE;
  g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM,
              "%s: a station of this run writes this file with another header (%s), which "
              "this one would not write (%s): give it a file of its own",
              file, at->second.header.c_str(), header);
  return FALSE;
}

gboolean varrow_outputs_begin_station(const char *file) {
  Station_file &station = run().stations[absolute(file)];
  const bool begun = station.begun;
  station.begun = true;
  return begun;
}
