// The "storms" process (see run_storm.h).
#include "run_storm.h"

#include <math.h>

#include <algorithm>
#include <span>
#include <vector>

#include "bsn_constants.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "utl_error.h"
#include "utl_num_special.h"
#include "utl_rand.h"
#include "utl_units.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "storms";

constexpr const char *kWaveHeight = "wave height";
constexpr const char *kFraction = "fraction of events to model";
constexpr const char *kAverage = "average non-events?";
constexpr const char *kSeed = "seed for random number generator";

// The labels of a "storms" group.  Every daily size the wave height can
// take lies from calm to above the highest storm waves (30 m); the
// fraction of events is a share of the days (the process's own check, in
// init_storm); any seed: 0 for one from the run's.
constexpr Varrow_label kLabels[] = {
    varrow_input_value(kWaveHeight, "m", varrow_between(0, 30)),
    varrow_number(kFraction, "", varrow_any()),
    varrow_yes_no(kAverage),
    varrow_integer(kSeed, varrow_any()),
};

// Beaufort numbers 0 to 17 and the largest wave height (m) of each.
constexpr int kBeaufortLen = 18;
constexpr double kBeaufort[kBeaufortLen] = {0, 1, 2,  3,  4,  5,  6,  7,  8,
                                            9, 10, 11, 12, 13, 14, 15, 16, 17};
// Heights must stay in ascending order because this table is also the x axis when a height is
// turned back into a Beaufort number. Its last entry, 24 m, is the limit above which that lookup
// answers 17.
constexpr double kBeaufortHeight[kBeaufortLen] = {0, 0.1, 0.2, 0.6,  1,  2,  3,  4,  6,
                                                  7, 9,   11.5, 14, 16, 18, 20, 22, 24};
// Wind speed in knots of each Beaufort number, and the older height table.
constexpr double kBeaufortKnots[kBeaufortLen] = {0,  1,  4,  7,  11, 17, 22, 28,  34,
                                                 41, 48, 56, 64, 72, 81, 90, 100, 109};
constexpr double kBeaufortHeightOld[kBeaufortLen] = {0,  0.1,  0.3, 1,  1.5, 2.5, 4,  5.5, 7.5,
                                                     10, 12.5, 16,  18, 20,  22,  24, 26,  28};
constexpr double kMetresPerSecondPerKnot = 0.51444;

// The private state of `storm`'s utl_ran1 draws.
gint64 storm_state = 0;

// Looks up a single point, so both tables must hold kBeaufortLen entries. The result starts as
// NaN, so a lookup that writes nothing shows up as NaN and not as a plausible number.
double interpolated(const double *x, const double *y, double at) {
  double out = NAN;
  interpolate(x, y, kBeaufortLen, &at, &out, 1);
  return out;
}

double *new_wave(double *wave) { return wave ? wave : g_new0(double, 3); }

// Turns the three-way comparator into the yes/no "comes before" test that the standard sorts
// expect. NaN keeps its place after the numbers.
gboolean storm_is_less(const Bsn_ocean_storm *a, const Bsn_ocean_storm *b) {
  return cmp_storm_size(a, b) < 0;
}
gboolean storm_is_earlier(const Bsn_ocean_storm *a, const Bsn_ocean_storm *b) {
  return cmp_storm_time(a, b) < 0;
}

// The equivalent storm of a run of storms; NULL for none.
Bsn_ocean_storm *average_of(std::span<Bsn_ocean_storm *const> run) {
  // An empty run has no last element to take the index from and no total duration to divide by.
  if (run.empty()) return NULL;
  double duration = 0;
  for (const Bsn_ocean_storm *s : run) duration += s->duration;
  double sum = 0;
  // The 2.5 power gives large waves more weight than a plain mean would. Two one-day storms of 1 m
  // and 4 m give (1 + 32) / 2 = 16.5, and 16.5^0.4 is about 3.07 m, not 2.5 m.
  for (const Bsn_ocean_storm *s : run) sum += pow(s->value, 2.5) * s->duration / duration;
  Bsn_ocean_storm *out = bsn_ocean_storm_new();
  bsn_ocean_storm_set_val(out, pow(sum, 0.4));
  bsn_ocean_storm_set_duration(out, duration);
  bsn_ocean_storm_set_index(out, run.back()->index);
  return out;
}

// A day count within 1e-6 of a whole number is that number; so is an event
// count within rounding of one (0.7 * 10 is 7.000000000000001).
double whole_if_near(double x, double eps) {
  const double r = round(x);
  return fabs(x - r) < eps ? r : x;
}

// Times are built by adding up durations, not from the storms' indices. When calm days have been
// dropped, the events are therefore logged back to back: kept days 3 and 9 appear at t0 and one
// day later.
void log_storms(GSList *list, double t0) {
  const guint n = g_slist_length(list);
  double t = t0;
  gint k = 0;
  for (GSList *l = list; l; l = l->next) {
    const auto *s = static_cast<const Bsn_ocean_storm *>(l->data);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time        : %f", t);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "time step   : %f", bsn_ocean_storm_duration(s));
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "storm number: %d", k);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "total number: %d", n);
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "wave height : %f", bsn_ocean_storm_wave_height(s));
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "wave period : %f", bsn_ocean_storm_wave_period(s));
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "wave length : %f", bsn_ocean_storm_wave_length(s));
    t += bsn_ocean_storm_duration(s) * STORM_YEARS_PER_DAY;
    ++k;
  }
}

}  // namespace

// ---- The storm sequence -----------------------------------------------------------

GSList *get_equivalent_storm(Storm_func draw, gpointer draw_data, gboolean average_non_events,
                             double n_days, double fraction, GRand *rand) {
  // Without this, 7.0000000001 days would pass the loop test below for i = 7 and add an eighth
  // storm of almost no length.
  n_days = whole_if_near(n_days, 1e-6);
  // The sign of the fraction plays no part in the count; it only picks the sort direction further
  // down.
  const double e = whole_if_near(fabs(fraction) * n_days, 1e-9);
  const double w = trunc(e);
  // The number is drawn even when e is whole, and before any size is drawn, so each call takes
  // exactly one number here. For 0.25 of 10 days, e is 2.5 and w is 2, and a draw below 0.5 makes
  // it 3 events, which averages 2.5.
  const double r = g_rand_double(rand ? rand : utl_rand_run());
  const double n_ev = r < e - w ? w + 1 : w;

  // One storm a day, the last one as long as what is left of the interval,
  // latest day first.
  std::vector<Bsn_ocean_storm *> days;
  // The bound is fractional: 3.4 days give i = 0 to 3, and the last storm lasts 0.4 day. Zero or
  // negative day counts give no storms.
  for (gint64 i = 0; i < n_days; ++i) {
    double size = 0;
    draw(&size, draw_data);
    Bsn_ocean_storm *s = bsn_ocean_storm_new();
    bsn_ocean_storm_set_index(s, i);
    bsn_ocean_storm_set_duration(s, std::min(1., n_days - static_cast<double>(i)));
    // A NaN size fails the comparison and is stored as NaN; the partition below deals with it.
    bsn_ocean_storm_set_val(s, size < 0 ? 0 : size);
    days.push_back(s);
  }
  // This prepares the tie-break. The stable ascending sort keeps later days ahead of earlier ones
  // of equal size, and the second reversal then puts the earlier day first. A negative fraction
  // skips that second reversal, so there the later day wins a tie.
  std::reverse(days.begin(), days.end());

  // Largest first, the earlier day first among equals; smallest first for a
  // negative fraction.  Days of no number (NaN) come after all others.
  const auto numbers = std::stable_partition(days.begin(), days.end(), [](const Bsn_ocean_storm *s) {
    return !isnan(s->value);
  });
  std::stable_sort(days.begin(), numbers, storm_is_less);
  // Only the part holding numbers is reversed. Reversing the whole vector would bring the NaN days
  // to the front and make them the first events.
  if (fraction >= 0) std::reverse(days.begin(), numbers);

  // The cap keeps the iterators below within the vector when |fraction| is above 1.
  const auto n_events = static_cast<std::ptrdiff_t>(std::min<double>(n_ev, days.size()));
  // From here each storm has one owner: those in result go on into the returned list, those in
  // calm are freed below.
  std::vector<Bsn_ocean_storm *> result(days.begin(), days.begin() + n_events);
  std::vector<Bsn_ocean_storm *> calm(days.begin() + n_events, days.end());

  if (average_non_events) {
    std::stable_sort(calm.begin(), calm.end(), storm_is_earlier);
    std::size_t start = 0;
    for (std::size_t i = 0; i < calm.size(); ++i) {
      // A run ends at the last calm day or where the next index is not consecutive; the size test
      // comes first so that calm[i + 1] is not read past the end. Calm days 0, 1, 2, 5, 6 give two
      // storms, of 3 days with index 2 and of 2 days with index 6.
      const bool run_ends = i + 1 == calm.size() || calm[i]->index + 1 != calm[i + 1]->index;
      if (!run_ends) continue;
      result.push_back(average_of(std::span(calm).subspan(start, i + 1 - start)));
      start = i + 1;
    }
  }
  // The merged storms are new objects, so the calm days themselves are freed whether they were
  // merged or dropped.
  std::for_each(calm.begin(), calm.end(), free_link_data);

  // A merged storm carries the index of its run's last day, so sorting by index places it just
  // before the event that ended the run.
  std::stable_sort(result.begin(), result.end(), storm_is_earlier);
  GSList *list = NULL;
  // Walking backwards and prepending gives a list in ascending order without searching for its
  // tail at each step.
  for (auto it = result.rbegin(); it != result.rend(); ++it) {
    set_ocean_storm_wave(*it);
    list = g_slist_prepend(list, *it);
  }
  return list;
}

// The time is that of the data, not of the day, so all draws made with one Storm_user_data
// evaluate the input value at the same moment.
void storm_func_user(double *out, gpointer data) {
  auto *d = static_cast<Storm_user_data *>(data);
  *out = utl_input_val_eval(d->val, d->time);
}

void storm_func_weibull(double *out, gpointer data) {
  auto *d = static_cast<Storm_weibull_data *>(data);
  *out = utl_rand_max_weibull(d->rand, d->b, d->a, 1. / UTL_DAYS_PER_YEAR);
}

// The list and its storms are only read; the caller still has to free them.
Bsn_ocean_storm *average_storms(GSList *storms) {
  std::vector<Bsn_ocean_storm *> run;
  for (GSList *l = storms; l; l = l->next) run.push_back(static_cast<Bsn_ocean_storm *>(l->data));
  return average_of(run);
}

gint cmp_storm_size(gconstpointer a, gconstpointer b) {
  const double x = static_cast<const Bsn_ocean_storm *>(a)->value;
  const double y = static_cast<const Bsn_ocean_storm *>(b)->value;
  // Plain comparisons would make NaN equal to every number, which is not a consistent order, and
  // the standard sorts need one.
  if (isnan(x) || isnan(y)) return isnan(x) == isnan(y) ? 0 : isnan(x) ? 1 : -1;
  return x < y ? -1 : x > y ? 1 : 0;
}

gint cmp_storm_time(gconstpointer a, gconstpointer b) {
  const gint64 x = static_cast<const Bsn_ocean_storm *>(a)->index;
  const gint64 y = static_cast<const Bsn_ocean_storm *>(b)->index;
  // The indices are compared, not subtracted, because a 64-bit difference could change sign when
  // narrowed to gint.
  return x < y ? -1 : x > y ? 1 : 0;
}

// The storm's value must be set before this call. A height of 2 m gives a period of about 3.92 s
// and an angular frequency of about 1.60 per second; with g near 9.81 the wave number is about
// 0.26 per metre, a wave some 24 m long.
void set_ocean_storm_wave(Bsn_ocean_storm *storm) {
  const double h = bsn_ocean_storm_val(storm);
  const double period = get_wave_period_from_height(h);
  const double omega = 2. * G_PI / period;
  const Bsn_wave wave{h, omega * omega / bsn_gravity(), omega};
  bsn_ocean_storm_set_wave(storm, &wave);
}

void free_link_data(gpointer data) { bsn_ocean_storm_destroy(static_cast<Bsn_ocean_storm *>(data)); }

// ---- Beaufort scale -----------------------------------------------------------------

double get_beaufort_scale_from_height(double height) {
  utl_check_requirement_text(height >= 0, "wave_height >= 0");
  if (height > kBeaufortHeight[kBeaufortLen - 1]) return kBeaufort[kBeaufortLen - 1];
  return interpolated(kBeaufortHeight, kBeaufort, height);
}

double get_height_from_beaufort_scale(double b) {
  utl_check_requirement_text(b >= 0, "beaufort_storm >= 0");
  utl_check_requirement_text(b <= 17, "beaufort_storm <= 17");
  return interpolated(kBeaufort, kBeaufortHeight, b);
}

// The length here is 7 times the height, not the deep-water length that set_ocean_storm_wave
// implies: 14 m against about 24 m for a 2 m wave.
double *get_wave_from_beaufort_scale(double *wave, double b) {
  wave = new_wave(wave);
  wave[0] = get_height_from_beaufort_scale(b);
  wave[1] = get_wave_period_from_height(wave[0]);
  wave[2] = get_wave_length_from_height(wave[0]);
  return wave;
}

double get_wind_from_beaufort_scale(double b) {
  return kMetresPerSecondPerKnot * interpolated(kBeaufort, kBeaufortKnots, b);
}

// All three values come from the wind, so the height differs from the table's. Beaufort 8 is 34
// knots or 17.49 m/s, giving about 5.7 m, 9.6 s and 98 m, where the table has 6 m.
double *get_wave_from_beaufort_scale_power_law(double *wave, double b) {
  wave = new_wave(wave);
  const double u = get_wind_from_beaufort_scale(b);
  wave[0] = get_wave_height_from_wind(u);
  wave[1] = get_wave_period_from_wind(u);
  wave[2] = get_wave_length_from_wind(u);
  return wave;
}

// Beaufort 10 gives 12.5 m, 10 s and 312.5 m.
double *get_wave_from_beaufort_scale_old(double *wave, double b) {
  utl_check_requirement_text(b > 0, "beaufort_storm > 0");
  utl_check_requirement_text(b <= 17, "beaufort_storm <= 17");
  wave = new_wave(wave);
  wave[0] = interpolated(kBeaufort, kBeaufortHeightOld, b);
  wave[1] = pow(10., b / 10.);
  wave[2] = 25. * wave[0];
  return wave;
}

double get_wave_height_from_wind(double u) { return 0.004449 * pow(u, 2.5); }
double get_wave_period_from_wind(double u) { return 0.5481 * u; }
double get_wave_length_from_wind(double u) { return 0.3203 * u * u; }
double get_wave_period_from_height(double height) { return 0.245 * pow(height / 0.00195, 0.4); }
double get_wave_length_from_height(double height) { return 7. * height; }

double storm(GRand *rand, double n, double mean, double deviation, double calm) {
  // Whether a storm occurs is drawn from storm_state, and its size from rand. Reseeding rand alone
  // therefore does not repeat the sequence, and rand is not used on calm calls.
  if (utl_ran1(&storm_state) < 1. / n)
    return utl_max_log_normal(rand, mean, deviation, 1. / UTL_DAYS_PER_YEAR);
  return calm;
}

void print_ocean_storm_list(GSList *list) {
  for (GSList *l = list; l; l = l->next) {
    char *text = NULL;
    size_t len = 0;
    FILE *fp = open_memstream(&text, &len);
    if (!fp) continue;
    bsn_ocean_storm_fprint(fp, static_cast<const Bsn_ocean_storm *>(l->data));
    // Closing the stream flushes it and makes text and len final, so it must come before the text
    // is logged. The buffer comes from malloc, hence free and not g_free.
    fclose(fp);
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "%s", text);
    free(text);
  }
}

// ---- The runner ---------------------------------------------------------------------

gboolean init_storm_data(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Storm_data>(p);
  if (!d) return TRUE;
  // Lets the set-up be called again on the same instance without leaking the earlier generator.
  if (d->rand) g_rand_free(d->rand);
  // Seed 0: a seed from the next number of the run's generator, so that a
  // run repeats all the same.
  d->rand = d->seed != 0 ? g_rand_new_with_seed(static_cast<guint32>(d->seed))
                         : utl_rand_new_from_run();
  // The daily sizes come from the input value's own generator: the seed
  // governs them too.  A spare normal deviate of an earlier draw would not.
  if (d->wave_height && d->wave_height->rand)
    g_rand_set_seed(d->wave_height->rand, g_rand_int(d->rand));
  utl_rand_normal_reset();
  d->last_time = bsn_cube_age_in_years(cube);
  return TRUE;
}

Storm_data::~Storm_data() {
  // The generator is still NULL in an instance that was never set up for a run, and g_rand_free
  // does not accept NULL.
  if (rand) g_rand_free(rand);
  utl_input_val_destroy(wave_height);
}

gboolean init_storm(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Storm_data>(p);
  Varrow_params params(p, t, kLabels);
  d->wave_height = params.input_value(kWaveHeight);
  d->fraction = params.number(kFraction);
  d->average_non_events = params.yes_no(kAverage);
  d->seed = params.integer(kSeed);
  // The label accepts any number, so the range is enforced here; the check has to precede
  // params.done, whose result is returned.
  params.check(d->fraction >= 0 && d->fraction <= 1, kFraction, "Event fraction between 0 and 1");
  return params.done(error);
}

Bsn_process_info run_storm(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Storm_data>(p);
  if (!d) return {0, 0, 0};
  // The set-up makes the cube's present age the start time, so dt is 0 on this first run: it
  // returns early and leaves the cube's storms as they were.
  if (bsn_process_run_count(p) == 0) init_storm_data(p, cube);

  const double t0 = d->last_time;
  const double dt = bsn_cube_age_in_years(cube) - t0;
  // Updated before the early return, so an interval too short to model is not added to the next
  // one.
  d->last_time = bsn_cube_age_in_years(cube);
  if (dt <= 1e-6) return {0, 0, 0};

  // The input value is lent, not copied, and is evaluated at the start of the interval for every
  // day in it.
  Storm_user_data draw{d->wave_height, t0};
  GSList *list = get_equivalent_storm(storm_func_user, &draw, d->average_non_events,
                                      dt * UTL_DAYS_PER_YEAR, d->fraction, d->rand);
  // The cube takes over the list here; the logging and the search for the largest wave below only
  // read it.
  bsn_cube_set_storm_list(cube, list);
  log_storms(list, t0);

  // The search starts above 0: a list of calm days of height 0 has a
  // storm value of Beaufort 0 all the same.
  double h_max = G_MINDOUBLE;
  for (GSList *l = list; l; l = l->next)
    h_max = std::max(h_max, bsn_ocean_storm_wave_height(static_cast<Bsn_ocean_storm *>(l->data)));
  // The list is NULL when no day became an event and calm days are dropped; the storm value is
  // then 0.
  bsn_cube_set_storm(cube, list ? get_beaufort_scale_from_height(h_max) : 0.);
  g_log(kDomain, G_LOG_LEVEL_MESSAGE, "storm value : %f", bsn_cube_storm(cube));
  return {0, 0, 0};
}

gboolean destroy_storm(Bsn_process *p) { return varrow_user_data_destroy<Storm_data>(p); }
