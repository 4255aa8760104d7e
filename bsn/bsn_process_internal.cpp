/*
 * Reads a time value or range as years, trying a plain number first and the string layer's
 * duration reader second.
 */
#include "bsn_process_internal.h"

#include <string.h>

#include <memory>

#include "utl_error.h"
#include "utl_guard.h"
#include "utl_num.h"
#include "utl_str.h"

namespace {

using Strv = Utl_owned_strv;
using Str = Utl_owned_str;

}  // namespace

double bsn_process_str_to_years(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  utl_check_requirement_or_return(s, utl_nan());

  Str text(utl_str_remove_white_space(g_strdup(s)));
  char *end = NULL;
  const double x = g_ascii_strtod(text.get(), &end);
  // An empty text ends where it starts and "1y6m" stops at its "y", so both go on to the duration
  // reader.
  if (end != text.get() && *end == '\0') return x;
  return utl_str_to_time_in_years(text.get(), error);
}

double *bsn_process_str_to_year_range(const char *s, GError **error) {
  return utl_str_to_range_by(s, bsn_process_str_to_years, error);
}
