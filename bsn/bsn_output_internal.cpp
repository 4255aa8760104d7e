/*
 * Builds the two header texts as strings that own their characters.
 */
#include "bsn_output_internal.h"

#include <glib.h>
#include <time.h>

#include "varrow_version.h"

namespace {

constexpr const char *kDateFormat = "%A %e %B %Y %T %Z";
constexpr gsize kTextBufferSize = 2048;

}  // namespace

// Literal joining needs VARROW_VERSION to be a string literal.
std::string bsn_output_version_text() { return "varrow " VARROW_VERSION; }

std::string bsn_output_creation_date() {
  // A calendar date: its time-of-day fields print as midnight.
  GDate *date = g_date_new();
  g_date_set_time_t(date, time(NULL));
  char buf[kTextBufferSize];
  const gsize n = g_date_strftime(buf, sizeof buf, kDateFormat, date);
  g_date_free(date);
  // n excludes the terminator; text too long for buf gives 0, hence an empty string.
  return std::string(buf, n);
}
