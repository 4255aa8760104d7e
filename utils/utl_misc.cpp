/*
 * Gathers small helpers that share no state and need no order of calls, from text output and grid
 * index tests to the sea-water density. The longest, sigma, works out the density at one
 * atmosphere, then the secant bulk modulus at the given pressure, and combines the two. The
 * version banner prints its notice through utl_print_message.
 */
#include "utl_misc.h"

#include <cmath>

#include "utl_error.h"
#include "utl_units.h"

void utl_init_glib(void) {}

char *utl_render_command_str(int argc, char **argv) {
  utl_check_requirement_or_return_text(argv != NULL, "argv != NULL", NULL);
  if (argc < 1) return NULL;
  GString *s = g_string_new(argv[0]);
  for (int i = 1; i < argc; ++i) {
    g_string_append_c(s, ' ');
    // Arguments are joined without quoting, so one that contains blanks cannot be told apart from
    // several.
    g_string_append(s, argv[i]);
  }
  return g_string_free(s, FALSE);
}

int utl_print_message(FILE *stream, char **lines) {
  if (!stream || !lines) return 0;
  int n = 0;
  for (char **line = lines; *line; ++line) n += fprintf(stream, "%s\n", *line);
  return n;
}

int utl_fprint_version_info(FILE *fp, const char *name, int major, int minor, int micro) {
  if (!fp) return 0;
  static const char *notice[] = {
      "Written by the varrow developers.",
      "",
      "This is free software; see the source for copying conditions.  There is",
      "NO warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR",
      "PURPOSE.",
      NULL};
  int n = fprintf(fp, "%s %d.%d.%d\n", name ? name : "", major, minor, micro);
  return n + utl_print_message(fp, const_cast<char **>(notice));
}

// Valid subscripts run from 0 to one below each size, so a size of 0 admits none.
gboolean utl_is_in_domain(gssize n_i, gssize n_j, gssize i, gssize j) {
  return i >= 0 && i < n_i && j >= 0 && j < n_j;
}

// Ids run row by row: a 3 by 4 grid has 0 to 11, and its interior is 5 and 6. With n_j = 0 one of
// the first two tests holds, so the modulo is not reached.
gboolean utl_is_boundary_id(int n_i, int n_j, int id) {
  // Ids outside the grid fall under the row tests.
  return id < n_j || id >= (n_i - 1) * n_j || id % n_j == 0 || (id + 1) % n_j == 0;
}

double utl_date_to_years(const Utl_date *d) {
  utl_check_requirement_text(d != NULL, "d");
  // 1 year, 6 months and 73 days give 1 + 0.5 + 0.2 = 1.7.
  return d->year + d->month / 12. + d->day / UTL_DAYS_PER_YEAR;
}

double sigma(double s, double t, double p) {
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
  // The square root needs s >= 0; a negative salinity gives NaN.
  const double s15 = s * std::sqrt(s), s2 = s * s;

  // Pure water and sea water at one atmosphere.
  const double rho_w = 999.842594 + 6.793952e-2 * t - 9.095290e-3 * t2 + 1.001685e-4 * t3 -
                       1.120083e-6 * t4 + 6.536332e-9 * t5;
  const double rho_0 = rho_w +
                       s * (0.824493 - 4.0899e-3 * t + 7.6438e-5 * t2 - 8.2467e-7 * t3 +
                            5.3875e-9 * t4) +
                       s15 * (-5.72466e-3 + 1.0227e-4 * t - 1.6546e-6 * t2) + 4.8314e-4 * s2;

  // Secant bulk modulus.
  const double k_w = 19652.21 + 148.4206 * t - 2.327105 * t2 + 1.360477e-2 * t3 - 5.155288e-5 * t4;
  const double k_0 = k_w + s * (54.6746 - 0.603459 * t + 1.09987e-2 * t2 - 6.1670e-5 * t3) +
                     s15 * (7.944e-2 + 1.6483e-2 * t - 5.3009e-4 * t2);
  const double a = 3.239908 + 1.43713e-3 * t + 1.16092e-4 * t2 - 5.77905e-7 * t3 +
                   s * (2.2838e-3 - 1.0981e-5 * t - 1.6078e-6 * t2) + 1.91075e-4 * s15;
  const double b = 8.50935e-5 - 6.12293e-6 * t + 5.2787e-8 * t2 +
                   s * (-9.9348e-7 + 2.0816e-8 * t + 9.1697e-10 * t2);
  const double k = k_0 + a * p + b * p * p;

  // Equals rho_0 / (1 - p / k) + 0.157406, a full density rather than an excess over 1000: s = t =
  // p = 0 gives 1000.
  return 1000. + (rho_0 - 999.842594 + 999.842594 * p / k) / (1. - p / k);
}

void utl_test_function(const char *name, gboolean (*check)(void)) {
  fprintf(stdout, "Testing %s ... ", name);
  fflush(stdout);
  gboolean ok = check();
  fprintf(stdout, "\nDONE.\n");
  // A check has to return exactly 1 to pass; another non-zero value prints FAIL.
  fprintf(stdout, ok == 1 ? "ok.\n" : "FAIL.\n");
  fflush(stdout);
}
