// What every fuzz target of the readers of outside input shares: a process
// set up once to outlive any input, and the input handed to a reader as a
// file or a NUL-terminated text.
#ifndef VARROW_FUZZ_SUPPORT_H
#define VARROW_FUZZ_SUPPORT_H

#include <glib.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "bsn_sediment.h"
#include "utl_scanner.h"

namespace varrow_fuzz {

inline void quiet(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

// Syntax errors of key-value files are met as the end of the input instead
// of the end of the program; messages below error level are dropped (an
// error-level message still ends the program, which the fuzzer reports);
// three grain types are installed as the environment sediment, which the
// readers of cells and river records size themselves by.
inline void set_up() {
  utl_scanner_set_syntax_errors_fatal(FALSE);
  g_log_set_default_handler(quiet, NULL);
  g_log_set_handler(NULL, (GLogLevelFlags)(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR), quiet, NULL);
  Bsn_sediment *s = bsn_sediment_scan_text(
      "[ sand ]\ngrain size: 200\ngrain density: 2625\nsaturated density: 1850\n"
      "minimum void ratio: 0.3\ndiffusion coefficient: 0.25\nremoval rate: 50\n"
      "consolidation coefficient: 100000\ncompaction coefficient: 0.0000000368\n"
      "[ silt ]\ngrain size: 40\ngrain density: 2550\nsaturated density: 1750\n"
      "minimum void ratio: 0.15\ndiffusion coefficient: 0.5\nremoval rate: 9\n"
      "consolidation coefficient: 1000\ncompaction coefficient: 0.00000007\n"
      "[ clay ]\ngrain size: 1\ngrain density: 2450\nsaturated density: 1650\n"
      "minimum void ratio: 0.05\ndiffusion coefficient: 1.0\nremoval rate: 2.4\n"
      "consolidation coefficient: 10\ncompaction coefficient: 0.000000368\n",
      NULL);
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
}

// The input as a file of this process, rewritten for every input.
inline const char *as_file(const uint8_t *data, size_t size) {
  static const std::string path = std::string(g_get_tmp_dir()) + "/varrow-fuzz-" +
                                  std::to_string((long)getpid()) + ".in";
  FILE *fp = fopen(path.c_str(), "wb");
  if (!fp) abort();
  if (size > 0 && fwrite(data, 1, size, fp) != size) abort();
  fclose(fp);
  return path.c_str();
}

inline std::string as_text(const uint8_t *data, size_t size) {
  std::string s(reinterpret_cast<const char *>(data), size);
  // The readers take NUL-terminated texts: the text ends at its first NUL.
  return s.substr(0, s.find('\0'));
}

inline void clear(GError **error) { g_clear_error(error); }

}  // namespace varrow_fuzz

#define VARROW_FUZZ_INIT                                                \
  extern "C" int LLVMFuzzerInitialize(int *, char ***) {              \
    varrow_fuzz::set_up();                                             \
    return 0;                                                          \
  }

#endif
