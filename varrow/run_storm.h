// The "storms" process: the ocean storms of the time that has passed since
// its previous run, one storm size a day drawn from the "wave height" input
// value.  The largest "fraction of events to model" of the days are kept as
// storm events; each run of consecutive calm days is merged into one
// equivalent storm (or dropped); every storm gets a deep-water wave; the
// result replaces the cube's storm list.  The cube's storm value becomes the
// Beaufort number, with a fraction, of the largest wave height.
//
// Storms carry their size as their value (the wave height, m), their
// duration in days and, as their index, the number of their day counted
// from the start of the interval.
//
// Choices of this simulator:
// - The day count of an interval within 1e-6 of a whole number is that
//   number, and a fractional last day is a storm of that fractional length,
//   so that daily steps give exactly one storm a day.
// - "seed for random number generator" governs every draw of the process:
//   at its first run it seeds the process's generator (0: a seed drawn from
//   the run's generator, utl_rand.h), which in turn seeds the wave-height
//   input value's own generator and draws the rounding of a fractional
//   event count.  The same seed gives the same storms in every run.
// - A drawn height below 0 (a normal distribution can give one) counts as a
//   calm day of height 0.  NaN heights sort after every number, so that days
//   of no number become events only when there are more events than days
//   with one.
//
// Operations that the process does not call (the Beaufort conversions,
// storm, storm_func_weibull, print_ocean_storm_list, init_storm_data) are
// kept for the tools.  Waves given as {height, period, length} are arrays of
// three doubles; a NULL wave makes a new g_new0 array (caller frees, g_free).
#ifndef RUN_STORM_H
#define RUN_STORM_H

#include <glib.h>

#include "bsn_cube.h"
#include "bsn_process.h"
#include "bsn_wave.h"
#include "utl_input_val.h"

// Years per day by which the storms of a list are dated, one after
// another, as the run's clock has always counted them.
constexpr double STORM_YEARS_PER_DAY = 0.0027397260274;

// The user data of a "storms" instance (the instance owns it).
struct Storm_data {
  double last_time = 0;                  // cube age (years) at the previous run
  double fraction = 0;                   // share of the days that become events, 0 to 1
  gboolean average_non_events = FALSE;   // merge calm days (TRUE) or drop them
  GRand *rand = NULL;                    // made at the first run from seed; owned
  Utl_input_val *wave_height = NULL;     // daily storm size, m; owned
  gint32 seed = 0;                       // 0: drawn from the run's generator

  Storm_data() = default;
  ~Storm_data();
  Storm_data(const Storm_data &) = delete;
  Storm_data &operator=(const Storm_data &) = delete;
};

// One storm size: writes it to *out.
typedef void (*Storm_func)(double *out, gpointer data);

// The data of storm_func_user: the input value and the time (years) at
// which it is evaluated.
struct Storm_user_data {
  Utl_input_val *val;
  double time;
};

// The data of storm_func_weibull.
struct Storm_weibull_data {
  double a;
  double b;
  GRand *rand;
};

// The sequence of storms of n_days days (a new GSList of new storms, ordered
// by index; the caller owns both, the cube once it is set on it): one draw
// a day, the largest |fraction| * n_days of them the events (the smallest
// when fraction < 0; a fractional count rounded up with the probability of
// its fraction, drawn from rand, the run's generator for NULL),
// the calm days merged run by run into equivalent storms when
// average_non_events, else dropped; every storm with its deep-water wave.
// NULL for no days.
GSList *get_equivalent_storm(Storm_func draw, gpointer draw_data, gboolean average_non_events,
                             double n_days, double fraction, GRand *rand);

// *out = utl_input_val_eval(val, time) of a Storm_user_data.
void storm_func_user(double *out, gpointer data);
// *out = the largest of 1/365 Weibull deviates with parameters b and a of a
// Storm_weibull_data.
void storm_func_weibull(double *out, gpointer data);

// The equivalent storm of a list of storms (a new storm, caller's): their
// summed duration, the 2.5-power mean of their sizes weighted by duration
// and the index of the last one.  NULL for an empty list.
Bsn_ocean_storm *average_storms(GSList *storms);

// List comparators: -1, 0, 1 on the size (NaN after every number) and on
// the index, ascending.
gint cmp_storm_size(gconstpointer a, gconstpointer b);
gint cmp_storm_time(gconstpointer a, gconstpointer b);

// The storm's deep-water wave from its size H: period 0.245 (H / 0.00195)^0.4
// s, angular frequency 2 pi / T, wave number w^2 / g.
void set_ocean_storm_wave(Bsn_ocean_storm *storm);

// Frees one list element's storm (GDestroyNotify shape).
void free_link_data(gpointer data);

// ---- Beaufort scale, 0 to 17 ----

// The Beaufort number of a wave height (m): 17 above 24 m, else the table
// interpolated ("wave_height >= 0" is required).
double get_beaufort_scale_from_height(double height);
// The wave height (m) at Beaufort number b ("beaufort_storm >= 0",
// "beaufort_storm <= 17").
double get_height_from_beaufort_scale(double b);
// {height(b), its period, 7 height}.
double *get_wave_from_beaufort_scale(double *wave, double b);
// Wind speed (m/s) at Beaufort number b.
double get_wind_from_beaufort_scale(double b);
// {height, period, length} from the wind speed of Beaufort number b.
double *get_wave_from_beaufort_scale_power_law(double *wave, double b);
// The older table: height interpolated, period 10^(b/10), length 25 height
// ("beaufort_storm > 0", "beaufort_storm <= 17").
double *get_wave_from_beaufort_scale_old(double *wave, double b);

// Fully developed sea for a wind speed U (m/s): 0.004449 U^2.5 m,
// 0.5481 U s, 0.3203 U^2 m.
double get_wave_height_from_wind(double u);
double get_wave_period_from_wind(double u);
double get_wave_length_from_wind(double u);
// 0.245 (H / 0.00195)^0.4 s and 7 H m.
double get_wave_period_from_height(double height);
double get_wave_length_from_height(double height);

// With probability 1/n (a utl_ran1 draw from a state of this module) the
// largest of 1/365 log-normal deviates of (mean, deviation) from rand,
// otherwise calm.
double storm(GRand *rand, double n, double mean, double deviation, double calm);

// Logs every storm of the list at debug level in the process's domain, one
// a message.
void print_ocean_storm_list(GSList *list);

// The first-run set-up of a "storms" instance on its own: the generator
// and the start time.  TRUE.
gboolean init_storm_data(Bsn_process *p, Bsn_cube *cube);

#endif
