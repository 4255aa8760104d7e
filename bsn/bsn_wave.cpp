#include "bsn_wave.h"

#include <cmath>

#include "bsn_constants.h"
#include "utl_error.h"
#include "utl_num.h"
#include "utl_units.h"

namespace {

constexpr double kTwoPi = 2. * G_PI;
// A wave breaks at a steepness H / L of 1/7, that is at H k = 2 pi / 7.
constexpr double kBreakingSteepness = 1. / 7.;
constexpr double kTwoPiOverSeven = 2. * G_PI / 7.;
// Both root searches stop once a Newton or bisection step is below this.
constexpr double kRootAccuracy = 0.01;
constexpr double kMaxWaveNumber = 100.;     // 1/m
constexpr double kMinBreakingDepth = 1e-5;  // dimensionless k h
constexpr double kMaxBreakingDepth = 100.;  // dimensionless k h

// Height of a wave of wave number k and frequency w at the depth h that was
// a deep-water wave of height h0 and phase velocity c0: energy flux is kept,
// so H = H0 sqrt(c_g0 / c_g) with c_g0 = c0 / 2 and c_g = n c.
double shoaled_height(double h0, double c0, double k, double w, double h) {
  const double x = 2. * k * h;
  const double two_n = 1. + x / std::sinh(x);
  const double c = w / k;
  return h0 * std::sqrt((c0 / two_n) / c);
}

// The shoaling coefficient Ks(x) = sqrt((cosh 2x + 1) / (2x + sinh 2x)) of a
// wave of dimensionless depth x = k h, and its derivative.
double shoaling_coefficient(double x) {
  return std::sqrt((std::cosh(2. * x) + 1.) / (2. * x + std::sinh(2. * x)));
}
double shoaling_coefficient_derivative(double x) {
  const double num = std::cosh(2. * x) + 1.;
  const double den = 2. * x + std::sinh(2. * x);
  return (std::sinh(2. * x) * den - num * num) / (den * den * shoaling_coefficient(x));
}

}  // namespace

// ---- Waves ----

Bsn_wave *bsn_wave_new(double height, double wave_number, double frequency) {
  // Written so that NaN fails as a negative value does.
  if (!(height >= 0) || !(wave_number >= 0) || !(frequency >= 0)) return NULL;
  Bsn_wave *w = new Bsn_wave;
  w->height = height;
  w->wave_number = wave_number;
  w->frequency = frequency;
  return w;
}

Bsn_wave *bsn_wave_copy(Bsn_wave *dest, const Bsn_wave *src) {
  utl_check_requirement_or_return_text(src, "src", NULL);
  if (!dest) return bsn_wave_new(src->height, src->wave_number, src->frequency);
  dest->height = src->height;
  dest->wave_number = src->wave_number;
  dest->frequency = src->frequency;
  return dest;
}

Bsn_wave *bsn_wave_dup(const Bsn_wave *src) { return bsn_wave_copy(NULL, src); }

gboolean bsn_wave_is_same(const Bsn_wave *a, const Bsn_wave *b) {
  utl_check_requirement_or_return_text(a, "w_1", FALSE);
  utl_check_requirement_or_return_text(b, "w_2", FALSE);
  if (a == b) return TRUE;
  constexpr double eps = 1e-12;
  return std::fabs(a->height - b->height) < eps && std::fabs(a->frequency - b->frequency) < eps &&
         std::fabs(a->wave_number - b->wave_number) < eps;
}

Bsn_wave *bsn_wave_destroy(Bsn_wave *w) {
  delete w;
  return NULL;
}

double bsn_wave_height(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return w->height;
}

double bsn_wave_number(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return w->wave_number;
}

double bsn_wave_frequency(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return w->frequency;
}

double bsn_wave_length(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return kTwoPi / w->wave_number;
}

double bsn_wave_period(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return kTwoPi / w->frequency;
}

double bsn_wave_phase_velocity(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return w->frequency / w->wave_number;
}

gboolean bsn_wave_is_bad(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, TRUE);
  return utl_isnan(w->height * w->frequency * w->wave_number);
}

gboolean bsn_wave_is_breaking(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, FALSE);
  return w->height / (kTwoPi / w->wave_number) >= kBreakingSteepness;
}

// ---- Dispersion relation ----

double bsn_dispersion_relation_frequency(double water_depth, double wave_number) {
  utl_check_requirement_or_return(water_depth > 0, utl_nan());
  return std::sqrt(bsn_gravity() * wave_number * std::tanh(wave_number * water_depth));
}

void bsn_dispersion_relation_wave_number_helper(double k, double *fx, double *dfx, gpointer data) {
  const double *p = static_cast<const double *>(data);
  const double h = p[0];
  const double w = p[1];
  const double g = bsn_gravity();
  const double kh = k * h;
  const double cosh_kh = std::cosh(kh);
  *fx = g * k * std::tanh(kh) - w * w;
  // In deep water cosh overflows to infinity and the second term to 0.
  *dfx = g * (std::tanh(kh) + kh / (cosh_kh * cosh_kh));
}

double bsn_dispersion_relation_wave_number(double water_depth, double frequency) {
  utl_check_requirement_or_return(water_depth > 0, utl_nan());
  double data[2] = {water_depth, frequency};
  return rtsafe(bsn_dispersion_relation_wave_number_helper, data, 0., kMaxWaveNumber,
                kRootAccuracy);
}

Bsn_wave *bsn_gravity_wave_set_frequency(Bsn_wave *w, double frequency, double h) {
  utl_check_requirement_or_return(w, w);
  utl_check_requirement_or_return(h > 0, w);
  w->frequency = frequency;
  w->wave_number = bsn_dispersion_relation_wave_number(h, frequency);
  return w;
}

Bsn_wave *bsn_gravity_wave_set_number(Bsn_wave *w, double wave_number, double h) {
  utl_check_requirement_or_return(w, w);
  utl_check_requirement_or_return(h > 0, w);
  w->wave_number = wave_number;
  w->frequency = bsn_dispersion_relation_frequency(h, wave_number);
  return w;
}

void bsn_wave_break_depth_helper(double x, double *fx, double *dfx, gpointer data) {
  const double *p = static_cast<const double *>(data);
  const double h0 = p[0];
  const double w = p[1];
  const double a = kTwoPiOverSeven * bsn_gravity() / (h0 * w * w);
  const double cosh_x = std::cosh(x);
  *fx = a * std::tanh(x) - shoaling_coefficient(x);
  *dfx = a / (cosh_x * cosh_x) - shoaling_coefficient_derivative(x);
}

// ---- Waves between depths ----

Bsn_wave *bsn_gravity_wave_new(const Bsn_wave *deep, Bsn_wave *dest, double h) {
  utl_check_requirement_or_return(deep, dest);
  // Read before writing: dest may be deep itself.
  const double h0 = deep->height;
  const double c0 = deep->frequency / deep->wave_number;
  if (!dest) dest = new Bsn_wave;
  dest->frequency = deep->frequency;
  if (utl_check_requirement(h > 0)) {
    dest->wave_number = bsn_dispersion_relation_wave_number(h, dest->frequency);
    dest->height = shoaled_height(h0, c0, dest->wave_number, dest->frequency, h);
  } else {
    // No depth: the wave has no height there.
    dest->height = utl_nan();
  }
  return dest;
}

Bsn_wave *bsn_gravity_wave_set_height(Bsn_wave *w, const Bsn_wave *deep, double h) {
  utl_check_requirement_or_return(w, w);
  utl_check_requirement_or_return(deep, w);
  utl_check_requirement_or_return(h > 0, w);
  w->height = shoaled_height(deep->height, deep->frequency / deep->wave_number, w->wave_number,
                             w->frequency, h);
  return w;
}

double bsn_gravity_wave_deep_water_height(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  // r = tanh(k h) for a wave that obeys the dispersion relation.
  const double r = w->frequency * w->frequency / (bsn_gravity() * w->wave_number);
  // A ratio above 1 belongs to no finite depth: it is a deep-water wave
  // whose wave number the root search left a little short.
  if (std::fabs(r - 1.) < 1e-5 || (r > 1. && std::isfinite(r))) return w->height;
  const double x = 2. * std::atanh(r);
  return w->height / std::sqrt((std::cosh(x) + 1.) / (x + std::sinh(x)));
}

double bsn_gravity_wave_deep_water_wave_number(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  return w->frequency * w->frequency / bsn_gravity();
}

double bsn_wave_break_depth(const Bsn_wave *w) {
  utl_check_requirement_or_return(w, utl_nan());
  const double g = bsn_gravity();
  double data[2] = {bsn_gravity_wave_deep_water_height(w), w->frequency};
  const double x = rtsafe(bsn_wave_break_depth_helper, data, kMinBreakingDepth, kMaxBreakingDepth,
                          kRootAccuracy);
  // The depth is k h divided by the wave number at that depth.
  return x * g * std::tanh(x) / (w->frequency * w->frequency);
}

// ---- Ocean storms ----

Bsn_ocean_storm *bsn_ocean_storm_new(void) {
  Bsn_ocean_storm *s = new Bsn_ocean_storm;
  s->wave = std::make_unique<Bsn_wave>();
  return s;
}

Bsn_ocean_storm *bsn_ocean_storm_destroy(Bsn_ocean_storm *s) {
  delete s;
  return NULL;
}

double bsn_ocean_storm_duration(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return s->duration;
}

double bsn_ocean_storm_duration_in_seconds(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return s->duration * UTL_SECONDS_PER_DAY;
}

gint64 bsn_ocean_storm_index(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, -1);
  return s->index;
}

double bsn_ocean_storm_val(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return s->value;
}

double bsn_ocean_storm_wave_height(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return bsn_wave_height(s->wave.get());
}

double bsn_ocean_storm_wave_number(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return bsn_wave_number(s->wave.get());
}

double bsn_ocean_storm_wave_length(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return bsn_wave_length(s->wave.get());
}

double bsn_ocean_storm_wave_freq(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return bsn_wave_frequency(s->wave.get());
}

double bsn_ocean_storm_wave_period(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return bsn_wave_period(s->wave.get());
}

double bsn_ocean_storm_phase_velocity(const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(s, utl_nan());
  return bsn_wave_phase_velocity(s->wave.get());
}

Bsn_ocean_storm *bsn_ocean_storm_set_index(Bsn_ocean_storm *s, gint64 index) {
  if (s) s->index = index;
  return s;
}

Bsn_ocean_storm *bsn_ocean_storm_set_duration(Bsn_ocean_storm *s, double duration) {
  if (s) s->duration = duration;
  return s;
}

Bsn_ocean_storm *bsn_ocean_storm_set_val(Bsn_ocean_storm *s, double value) {
  if (s) s->value = value;
  return s;
}

Bsn_ocean_storm *bsn_ocean_storm_set_wave(Bsn_ocean_storm *s, const Bsn_wave *w) {
  utl_check_requirement(w);
  // A missing wave is refused again, as "src", by the copy.
  if (s) bsn_wave_copy(s->wave.get(), w);
  return s;
}

gint bsn_ocean_storm_fprint(FILE *fp, const Bsn_ocean_storm *s) {
  utl_check_requirement_or_return(fp, 0);
  utl_check_requirement_or_return(s, 0);
  gint n = 0;
  n += fprintf(fp, "Time index      : %d", (int)s->index);
  n += fprintf(fp, "Value           : %f", s->value);
  n += fprintf(fp, "Duration (days) : %f", s->duration);
  n += fprintf(fp, "Wave height (m) : %f", s->wave->height);
  n += fprintf(fp, "Wave length (m) : %f", kTwoPi / s->wave->wave_number);
  n += fprintf(fp, "Wave period (m) : %f", kTwoPi / s->wave->frequency);
  return n;
}
