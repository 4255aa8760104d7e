// Small helpers of the utility library: grid-domain tests, a calendar span
// in years, the sea-water density, a command-line renderer, the version
// banner and a check-function runner.
#ifndef UTL_MISC_H
#define UTL_MISC_H

#include <glib.h>
#include <stdio.h>


// A calendar span, as the duration parser fills it.
typedef struct {
  double day;
  double month;
  double year;
} Utl_date;

// Initialisation hook of the library's GLib use; call it first.
void utl_init_glib(void);

// The first argc words of argv joined by single blanks.  NULL for argc < 1
// or a NULL argv.  Caller frees (g_free).
char *utl_render_command_str(int argc, char **argv);

// Prints "<name> <major>.<minor>.<micro>", the author and the licence
// notice; returns the number of characters written (0 for a NULL stream).
int utl_fprint_version_info(FILE *fp, const char *name, int major, int minor, int micro);

// Writes every text of the NULL-terminated array followed by a newline;
// returns the number of characters written.
int utl_print_message(FILE *stream, char **lines);

gboolean utl_is_in_domain(gssize n_i, gssize n_j, gssize i, gssize j);
gboolean utl_is_boundary_id(int n_i, int n_j, int id);

// year + month/12 + day/365.
double utl_date_to_years(const Utl_date *d);

// Sea-water density (kg/m^3) of salinity s, temperature t (degrees Celsius)
// and pressure p (bars) by the international equation of state of sea
// water of 1980, plus 1000 - 999.842594.
double sigma(double s, double t, double p);

// Runs one named self-check and reports "ok." or "FAIL." on standard output.
void utl_test_function(const char *name, gboolean (*check)(void));


#endif
