/*
 * Parses and checks a writer's command line, then opens, fills and closes its output stream.
 * tool_grid_start opens nothing, so calling it first means that a refused option leaves an
 * existing file untouched. The stream from tool_open_output then passes through the write calls to
 * tool_close_output, with a NULL name standing for standard output.
 */
#include "tool_grid_file.h"

#include <errno.h>

#include <string>

#include "tool_common.h"
#include "utl_file.h"
#include "utl_io.h"
#include "utl_log.h"

namespace {

const char *output_name(const char *file) { return file ? file : "standard output"; }

// errno is read here, so call this directly after the failed write, before another library call
// can change it.
G_NORETURN void write_failed(const char *file) {
  tool_fail("%s: cannot write the grid: %s", output_name(file), g_strerror(errno));
}

}  // namespace

// The entries point into options, so its fields hold the given values only after
// tool_parse_options; a copy made at the call would keep the defaults.
void tool_grid_start(const char *summary, const GOptionEntry *entries, int *argc, char ***argv,
                     const Tool_grid_options &options, const Tool_version *version,
                     const char *debug_variable) {
  tool_start();
  tool_parse_options(summary, entries, argc, argv);
  tool_handle_version(options.version, version);
  tool_handle_debug(options.debug, debug_variable);
  utl_set_verbosity_level(options.verbosity);
  if (options.big_endian && options.little_endian) tool_fail(TOOL_MSG_BYTE_ORDER);
  tool_check_count("--nx", options.nx, 1, G_MAXINT32);
  tool_check_count("--ny", options.ny, 1, G_MAXINT32);
  // The product is taken in double: 100000 by 100000 cells is 1e10, beyond a 32-bit int. Exactly
  // 1e9 cells still pass.
  if ((double)options.nx * options.ny > kToolMaxGridCells)
    tool_refuse("--ny", std::to_string(options.ny).c_str(),
                "a grid of --nx=%d by %d cells holds more than %s", options.nx, options.ny,
                tool_number_text(kToolMaxGridCells).c_str());
}

FILE *tool_open_output(const char *file, const char *mode) {
  if (!file) return stdout;
  GError *error = NULL;
  FILE *fp = utl_fopen_error(file, mode, &error);
  if (!fp) tool_fail(TOOL_MSG_OPEN_FILE, error ? error->message : file);
  return fp;
}

void tool_write_int32(FILE *fp, const gint32 *v, gint64 n, gboolean big_endian,
                      const char *file) {
  const guint64 written = big_endian ? utl_fwrite_int32_to_be(v, 4, (guint64)n, fp)
                                     : fwrite(v, 4, (size_t)n, fp);
  if (written != (guint64)n) write_failed(file);
}

void tool_write_doubles(FILE *fp, const double *v, gint64 n, gboolean big_endian,
                        const char *file) {
  const guint64 written = big_endian ? utl_fwrite_int64_to_be(v, 8, (guint64)n, fp)
                                     : fwrite(v, 8, (size_t)n, fp);
  if (written != (guint64)n) write_failed(file);
}

void tool_close_output(FILE *fp, const char *file) {
  // fclose flushes what is still buffered, so a full disk may show only here.
  if (fclose(fp) != 0) write_failed(file);
}
