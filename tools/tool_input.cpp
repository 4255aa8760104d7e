/*
 * Checks input values and ends the program at the first one out of bounds. Range checks go through
 * check_named, which refuses when it gets a reason to; parameter values go through check_word,
 * which looks only for numbers that are not finite. The river, channel and parameter checks read
 * the file themselves, drop a returned read error and pass. tool_scan_sediment instead hands its
 * failure back, and tool_install_sediment turns that into the end of the program.
 */
#include "tool_input.h"

#include <math.h>
#include <stdarg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_common.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_log.h"

G_DEFINE_QUARK(tool-input-error-quark, tool_input_error)

namespace {

struct Label_value {
  std::string label;
  std::string value;
};

// Called for the labels of a table by utl_symbol_table_foreach; data must point to a vector of
// Label_value. The strings are copied, so the entries outlive the table.
void collect(gpointer label, gpointer value, gpointer data) {
  static_cast<std::vector<Label_value> *>(data)->push_back(
      {static_cast<const char *>(label), static_cast<const char *>(value)});
}

// Refuses a word that reads whole as a number and is not finite.
void check_word(const char *what, char *word) {
  // Strips in place, so the word must be writable; a blank list item becomes empty and passes.
  g_strstrip(word);
  if (!*word) return;
  char *end = NULL;
  const double x = g_ascii_strtod(word, &end);
  // A word that is not wholly a number passes: "12abc" stops at the 'a'. "inf" reads whole and
  // "1e999" overflows to infinity, so both are refused below.
  if (end == word || *end != '\0') return;
  if (!isfinite(x)) tool_refuse(what, word, "must be a finite number");
}

// Refuses a value outside min to max (above 0 when positive) with the
// shared wording, the name of the value formatted only when it fails: the
// checks run over every point and record of a file.
void check_named(double value, double min, double max, bool positive, const char *format, ...)
    G_GNUC_PRINTF(5, 6);
void check_named(double value, double min, double max, bool positive, const char *format, ...) {
  // With positive set, min is not used, as the lower bound is then 0 itself, excluded. An empty
  // reason means that the value passes.
  const std::string why =
      positive ? tool_positive_reason(value, max) : tool_range_reason(value, min, max);
  if (why.empty()) return;
  va_list args;
  va_start(args, format);
  const Utl_owned_str what(g_strdup_vprintf(format, args));
  va_end(args);
  tool_refuse(what.get(), tool_number_text(value).c_str(), "%s", why.c_str());
}

}  // namespace

Bsn_sediment *tool_scan_sediment(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  Bsn_sediment *s = bsn_sediment_scan(file, error);
  if (!s) return NULL;
  // tool_profile_basin divides by the number of types, so a sediment without any is destroyed and
  // reported as an error here.
  if (bsn_sediment_n_types(s) < 1) {
    g_set_error(error, TOOL_INPUT_ERROR, TOOL_INPUT_ERROR_NO_GRAIN, "%s: holds no grain type",
                file ? file : "the default sediment file");
    return bsn_sediment_destroy(s);
  }
  return s;
}

void tool_install_sediment(const char *file) {
  GError *error = NULL;
  Bsn_sediment *s = tool_scan_sediment(file, &error);
  if (!s) tool_fail(TOOL_MSG_SEDIMENT_SCAN, file ? file : "(default)", error->message);
  bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
}

// x and z run in parallel, z[i] being the elevation at x[i]; x only names the place in the
// message.
void tool_check_floor(const char *file, const double *x, const double *z, gint64 n) {
  for (gint64 i = 0; i < n; ++i)
    check_named(z[i], -kToolMaxHeight, kToolMaxHeight, false, "%s: elevation at %s m", file,
                tool_number_text(x[i]).c_str());
}

void tool_check_river_record(const char *file, gint64 number, const Bsn_hydro *record) {
  // The lower bound is 0 throughout, but only the duration is checked as positive: a depth of 0
  // passes, a duration of 0 is refused.
  const auto check = [&](const char *name, double value, double max, bool positive) {
    check_named(value, 0., max, positive, "%s: record %" G_GINT64_FORMAT ": %s", file, number,
                name);
  };
  check("duration (days)", bsn_hydro_duration(record), kToolMaxDays, true);
  check("velocity (m/s)", bsn_hydro_velocity(record), kToolMaxRiverVelocity, false);
  check("width (m)", bsn_hydro_width(record), kToolMaxRiverWidth, false);
  check("depth (m)", bsn_hydro_depth(record), kToolMaxRiverDepth, false);
  check("bed load (kg/s)", bsn_hydro_bedload(record), kToolMaxBedload, false);
  for (gint k = 0; k < bsn_hydro_size(record); ++k)
    check_named(bsn_hydro_nth_concentration(record, k), 0., kToolMaxDensity, false,
                "%s: record %" G_GINT64_FORMAT ": concentration %d (kg/m^3)", file, number, k + 1);
}

void tool_check_river_file(const char *file) {
  if (!file) return;
  GError *error = NULL;
  Bsn_hydro **records = bsn_hydro_scan(file, &error);
  g_clear_error(&error);
  // The array ends with a NULL entry and may itself be NULL after a failed scan, which skips the
  // loop. Records are numbered from 1 in messages.
  for (gint64 k = 0; records && records[k]; ++k) tool_check_river_record(file, k + 1, records[k]);
  bsn_hydro_array_destroy(records);
}

void tool_check_channel_file(const char *file) {
  if (!file) return;
  gint n_rows = 0, n_cols = 0;
  GError *error = NULL;
  // The swapped table has a row for each column of the file: a profile of 50 points arrives as 3
  // rows of 50, and table[f][k] is field f of point k.
  double **table = utl_dlm_read_swap(file, ",;", &n_rows, &n_cols, &error);
  g_clear_error(&error);
  const Utl_owned_rows rows(table);
  if (!table || n_rows != 3) return;
  struct Field {
    const char *name;
    double min, max;
    bool positive;
  };
  // Kept in the order of the file's columns, since f picks both the limits and the table row.
  const Field fields[] = {{"position (m)", -kToolMaxLength, kToolMaxLength, false},
                          {"elevation (m)", -kToolMaxHeight, kToolMaxHeight, false},
                          {"width (m)", 0., kToolMaxRiverWidth, true}};
  for (gint k = 0; k < n_cols; ++k)
    for (gint f = 0; f < 3; ++f)
      check_named(table[f][k], fields[f].min, fields[f].max, fields[f].positive,
                  "%s: point %d: %s", file, k + 1, fields[f].name);
}

void tool_check_parameter_file(const char *file, const char *group) {
  if (!file || !group) return;
  GError *error = NULL;
  Utl_key_file *kf = utl_key_file_scan(file, &error);
  g_clear_error(&error);
  if (!kf) return;

  const gint instances = utl_key_file_group_size(kf, group);
  if (instances > 1)
    g_log(NULL, UTL_LOG_LEVEL_INPUT_WARNING, "%s: group '%s' given %d times (the last is read)",
          file, group, instances);

  Utl_symbol_table **tables = utl_key_file_get_symbol_tables(kf, group);
  utl_key_file_destroy(kf);
  if (!tables) return;
  // The instance that is read is the last; the others are warned about.
  std::vector<Label_value> entries;
  utl_symbol_table_foreach(tables[0], collect, &entries);
  for (Utl_symbol_table **t = tables; *t; ++t) utl_symbol_table_destroy(*t);
  g_free(tables);
  // Sorted by label so that, with several bad values, the one refused does not depend on the order
  // in which the table is walked.
  std::sort(entries.begin(), entries.end(),
            [](const Label_value &a, const Label_value &b) { return a.label < b.label; });

  for (const Label_value &e : entries) {
    const Utl_owned_str what(
        g_strdup_printf("%s: group '%s': label '%s'", file, group, e.label.c_str()));
    // The -1 sets no limit on the pieces: "1, 2, inf" gives three words, and the third is refused.
    const Utl_owned_strv words(g_strsplit(e.value.c_str(), ",", -1));
    for (char **w = words.get(); *w; ++w) check_word(what.get(), *w);
  }
}
