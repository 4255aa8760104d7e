// Linear surface gravity waves and ocean storms.
//
// A wave is a height H (m), a wave number k (1/m) and an angular frequency
// w (rad/s), tied at a water depth h (m) by the dispersion relation
// w^2 = g k tanh(k h), g the current gravity (bsn_gravity).  Its length is
// 2 pi / k, its period 2 pi / w and its phase velocity w / k.  A wave made
// in deep water keeps its frequency as it runs into shallower water; its
// wave number follows from the dispersion relation and its height from the
// conservation of energy flux (linear shoaling).  It breaks once its
// steepness H k / (2 pi) reaches 1/7.
//
// Roots of the dispersion relation and of the breaking condition are found
// by Newton steps safeguarded by bisection to an accuracy of 0.01 (in k,
// 1/m, and in the dimensionless depth k h); a failed search gives NaN, which
// bsn_wave_is_bad detects.
//
// A storm is a wave with a size value (storms are ranked by it), a duration
// in days and a time index.  A storm owns its wave.
//
// Waves and storms passed as NULL where a record is required print a
// requirement failure; the getters then give NaN (and a storm's index -1).
#ifndef BSN_WAVE_H
#define BSN_WAVE_H

#include <glib.h>
#include <stdio.h>

#include <memory>

struct Bsn_wave {
  double height = 0;       // H, m
  double wave_number = 0;  // k, 1/m
  double frequency = 0;    // angular frequency w, rad/s
};

struct Bsn_ocean_storm {
  std::unique_ptr<Bsn_wave> wave;  // the storm's wave, always present
  double value = 0;                // size measure; storms are ordered by it
  double duration = 0;             // days
  gint64 index = 0;                // time index
};

// ---- Waves ----

// A new wave (bsn_wave_destroy); NULL when any argument is negative or NaN.
Bsn_wave *bsn_wave_new(double height, double wave_number, double frequency);
// Copies src's three fields into dest, or into a new wave (caller's) when
// dest is NULL; returns dest.  A NULL src fails the requirement "src" and
// gives NULL.
Bsn_wave *bsn_wave_copy(Bsn_wave *dest, const Bsn_wave *src);
// A new copy (caller's); NULL for NULL.
Bsn_wave *bsn_wave_dup(const Bsn_wave *src);
// TRUE for the same wave, or when height, frequency and wave number each
// differ by less than 1e-12.  A NULL wave fails the requirement "w_1" or
// "w_2" and gives FALSE.
gboolean bsn_wave_is_same(const Bsn_wave *a, const Bsn_wave *b);
// Frees the wave; NULL is accepted.  Returns NULL.
Bsn_wave *bsn_wave_destroy(Bsn_wave *w);

double bsn_wave_height(const Bsn_wave *w);          // m
double bsn_wave_number(const Bsn_wave *w);          // 1/m
double bsn_wave_frequency(const Bsn_wave *w);       // rad/s
double bsn_wave_length(const Bsn_wave *w);          // 2 pi / k, m
double bsn_wave_period(const Bsn_wave *w);          // 2 pi / w, s
double bsn_wave_phase_velocity(const Bsn_wave *w);  // w / k, m/s

// TRUE when the product of height, frequency and wave number is NaN: when
// any of them is NaN (or an infinite one meets a zero); TRUE for NULL after
// the requirement failure "w".
gboolean bsn_wave_is_bad(const Bsn_wave *w);
// TRUE when the steepness H / (2 pi / k) is at least 1/7.
gboolean bsn_wave_is_breaking(const Bsn_wave *w);

// ---- Dispersion relation ----

// sqrt(g k tanh(k h)).  A depth that is not positive fails the requirement
// "water_depth > 0" and gives NaN.
double bsn_dispersion_relation_frequency(double water_depth, double wave_number);
// The wave number k in [0, 100] (1/m), to within 0.01, that solves the
// relation for the angular frequency at the depth; NaN when the search
// fails.  A depth that is not positive fails the requirement
// "water_depth > 0" and gives NaN.
double bsn_dispersion_relation_wave_number(double water_depth, double frequency);
// Sets w's frequency and its wave number for the depth h; the height is
// unchanged.  h <= 0 fails the requirement "h > 0" and leaves w unchanged.
// Returns w.
Bsn_wave *bsn_gravity_wave_set_frequency(Bsn_wave *w, double frequency, double h);
// Sets w's wave number and its frequency for the depth h; the height is
// unchanged.  h <= 0 fails the requirement "h > 0" and leaves w unchanged.
// Returns w.
Bsn_wave *bsn_gravity_wave_set_number(Bsn_wave *w, double wave_number, double h);

// The root functions of the two searches, in the shape rtsafe calls: the
// function value and its derivative at x.  data points to two doubles:
// (h, w) for f(k) = g k tanh(k h) - w^2, and (H0, w) for the breaking
// condition in the dimensionless depth x = k h,
// f(x) = (2 pi / 7) g tanh(x) / (H0 w^2) - Ks(x) with the shoaling
// coefficient Ks(x) = sqrt((cosh 2x + 1) / (2x + sinh 2x)).
void bsn_dispersion_relation_wave_number_helper(double k, double *fx, double *dfx, gpointer data);
void bsn_wave_break_depth_helper(double x, double *fx, double *dfx, gpointer data);

// ---- Waves between depths ----

// The wave that the deep-water wave `deep` becomes at the depth h: deep's
// frequency, the wave number of the dispersion relation and the shoaled
// height H0 sqrt(c0 / (2 n c)).  Written into dest (which may be deep
// itself), or into a new wave (caller's) when dest is NULL; returns dest.
// h <= 0 fails the requirement "h > 0": the frequency is copied, the wave
// number left as dest had it and the height set to NaN.  A NULL deep fails the requirement "deep"
// and returns dest unchanged.
Bsn_wave *bsn_gravity_wave_new(const Bsn_wave *deep, Bsn_wave *dest, double h);
// Sets w's height to deep's height shoaled to the depth h, with w's own wave
// number and frequency (those of the depth h).  h <= 0 fails the requirement
// "h > 0" and leaves w unchanged.  Returns w.
Bsn_wave *bsn_gravity_wave_set_height(Bsn_wave *w, const Bsn_wave *deep, double h);
// The height w, a wave at some depth, has in deep water.  A wave whose
// w^2 / (g k) is within 1e-5 of 1 (or above it: no finite depth gives such
// a wave number, so it is taken for a deep-water wave) keeps its height.
double bsn_gravity_wave_deep_water_height(const Bsn_wave *w);
// w^2 / g, 1/m.
double bsn_gravity_wave_deep_water_wave_number(const Bsn_wave *w);
// The water depth (m) at which the wave breaks as it shoals; NaN when the
// search fails (a wave already too steep in deep water among them).
double bsn_wave_break_depth(const Bsn_wave *w);

// ---- Ocean storms ----

// A new storm (bsn_ocean_storm_destroy) with a zero wave, value, duration
// and index.
Bsn_ocean_storm *bsn_ocean_storm_new(void);
// Frees the storm and its wave; NULL is accepted.  Returns NULL.
Bsn_ocean_storm *bsn_ocean_storm_destroy(Bsn_ocean_storm *s);

double bsn_ocean_storm_duration(const Bsn_ocean_storm *s);             // days
double bsn_ocean_storm_duration_in_seconds(const Bsn_ocean_storm *s);  // days * 86400
gint64 bsn_ocean_storm_index(const Bsn_ocean_storm *s);
double bsn_ocean_storm_val(const Bsn_ocean_storm *s);
double bsn_ocean_storm_wave_height(const Bsn_ocean_storm *s);     // m
double bsn_ocean_storm_wave_number(const Bsn_ocean_storm *s);     // 1/m
double bsn_ocean_storm_wave_length(const Bsn_ocean_storm *s);     // m
double bsn_ocean_storm_wave_freq(const Bsn_ocean_storm *s);       // rad/s
double bsn_ocean_storm_wave_period(const Bsn_ocean_storm *s);     // s
double bsn_ocean_storm_phase_velocity(const Bsn_ocean_storm *s);  // m/s

// Setters return the storm and do nothing for NULL.
Bsn_ocean_storm *bsn_ocean_storm_set_index(Bsn_ocean_storm *s, gint64 index);
Bsn_ocean_storm *bsn_ocean_storm_set_duration(Bsn_ocean_storm *s, double duration);
Bsn_ocean_storm *bsn_ocean_storm_set_val(Bsn_ocean_storm *s, double value);
// Copies w's three fields into the storm's wave.  A NULL w fails the
// requirement "w" (and, for a storm, the requirement "src" of the copy) and
// leaves the storm unchanged.
Bsn_ocean_storm *bsn_ocean_storm_set_wave(Bsn_ocean_storm *s, const Bsn_wave *w);

// Writes "Time index      : %d", "Value           : %f",
// "Duration (days) : %f", "Wave height (m) : %f", "Wave length (m) : %f" and
// "Wave period (m) : %f" one after another, with no separators and no final
// line feed.  Returns the characters written; 0 after the requirement
// failure "fp" or "s".
gint bsn_ocean_storm_fprint(FILE *fp, const Bsn_ocean_storm *s);

#endif
