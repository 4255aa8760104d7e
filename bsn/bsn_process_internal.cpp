#include "bsn_process_internal.h"

#include <string.h>

#include <memory>

#include "utl_error.h"
#include "utl_num.h"
#include "utl_str.h"

namespace {

struct Strv_deleter {
  void operator()(char **v) const { g_strfreev(v); }
};
using Strv = std::unique_ptr<char *, Strv_deleter>;

struct Str_deleter {
  void operator()(char *s) const { g_free(s); }
};
using Str = std::unique_ptr<char, Str_deleter>;

}  // namespace

double bsn_process_str_to_years(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, utl_nan());
  utl_check_requirement_or_return(s, utl_nan());

  Str text(utl_str_remove_white_space(g_strdup(s)));
  char *end = NULL;
  const double x = g_ascii_strtod(text.get(), &end);
  if (end != text.get() && *end == '\0') return x;
  return utl_str_to_time_in_years(text.get(), error);
}

double *bsn_process_str_to_year_range(const char *s, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(s, NULL);

  Strv pieces(g_strsplit(s, "->", -1));
  const guint n = g_strv_length(pieces.get());
  if (n < 2) {
    g_set_error_literal(error, UTL_STR_ERROR, UTL_STR_ERROR_NO_DELIMIT,
                        "Range specifier ('->') not found");
    return NULL;
  }

  GError *tmp = NULL;
  const double low = bsn_process_str_to_years(pieces.get()[0], &tmp);
  const double high = tmp ? utl_nan() : bsn_process_str_to_years(pieces.get()[n - 1], &tmp);
  if (tmp) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  if (low > high) {
    g_set_error_literal(error, UTL_STR_ERROR, UTL_STR_ERROR_BAD_RANGE,
                        "Upper bound not greater than lower bound");
    return NULL;
  }
  double *range = g_new(double, 2);
  range[0] = low;
  range[1] = high;
  return range;
}
