/*
 * Shows progress from a second thread that polls two doubles owned by the caller and redraws one
 * terminal line per tick. Requests reach that thread only through the state field: the pause and
 * stop calls write it under the mutex, and the printing loop reads it back between ticks. The time
 * renderer stands apart from the bar and serves both the progress line and the closing total.
 */
#include "utl_status.h"

#include <stdio.h>

#include <atomic>
#include <cmath>

#include "utl_error.h"
#include "utl_units.h"

namespace {

constexpr int kRunning = 0;
constexpr int kPaused = 1;
constexpr int kStopped = 2;

// One tick of the bar, in microseconds.
constexpr gulong kTickUs = 100000;

constexpr const char *kHeader = " Current        |   Elapsed   |     ETA     \n";
constexpr const char *kSpinner[] = {".", "o", "0", "O"};
constexpr const char *kUnknownTime = "--:--:--:--";

// The caller stores the watched values while the bar's thread reads them.
double load_watched(const double *value) {
  // atomic_ref takes a non-const object here, hence the cast; the value is only loaded.
  return std::atomic_ref<double>(*const_cast<double *>(value)).load();
}

int get_state(Utl_status_bar *bar) {
  g_mutex_lock(&bar->mutex);
  const int state = bar->state;
  g_mutex_unlock(&bar->mutex);
  return state;
}

void set_state(Utl_status_bar *bar, int state) {
  g_mutex_lock(&bar->mutex);
  bar->state = state;
  g_mutex_unlock(&bar->mutex);
}

// With 63 s elapsed at 42 of 100, eta is 63 / 42 * 58 = 87 s. A cur of 0 makes it non-finite and a
// cur beyond end makes it negative; utl_render_time_str shows both as unknown.
void print_line(double elapsed, double cur, double end, const char *spin) {
  // Time left, by the mean rate so far.
  const double eta = elapsed / cur * (end - cur);
  char *elapsed_str = utl_render_time_str(elapsed);
  char *eta_str = utl_render_time_str(eta);
  // One write per line, so that the line reaches the terminal whole; the
  // blanks and the carriage return let the next line overwrite this one.
  fprintf(stderr, " %7g (%3.0f%%) | %s | %s   (%s)          \r", cur, cur / end * 100.,
          elapsed_str, eta_str, spin);
  g_free(elapsed_str);
  g_free(eta_str);
}

gpointer print_status(gpointer data) {
  auto *bar = static_cast<Utl_status_bar *>(data);
  fprintf(stderr, "\n%s", kHeader);

  // Nothing to estimate from until the computation has made some progress.
  while (!(load_watched(bar->current) > 0) && get_state(bar) != kStopped) g_thread_yield();

  size_t spin = 0;
  while (get_state(bar) != kStopped) {
    const double elapsed = g_timer_elapsed(bar->timer, NULL);
    // A paused bar keeps ticking without drawing, so that it still notices a stop.
    if (get_state(bar) == kRunning)
      print_line(elapsed, load_watched(bar->current), load_watched(bar->end), kSpinner[spin]);
    g_usleep(kTickUs);
    spin = (spin + 1) % G_N_ELEMENTS(kSpinner);
  }

  char *total = utl_render_time_str(g_timer_elapsed(bar->timer, NULL));
  fprintf(stderr, "\nElapsed time: %s\n", total);
  g_free(total);
  return NULL;
}

}  // namespace

Utl_status_bar *utl_status_bar_new(const double *current, const double *end) {
  utl_check_requirement_or_return(current != NULL, NULL);
  utl_check_requirement_or_return(end != NULL, NULL);
  auto *bar = g_new0(Utl_status_bar, 1);
  bar->current = current;
  bar->end = end;
  bar->timer = g_timer_new();
  g_mutex_init(&bar->mutex);
  bar->state = kRunning;
  // Started last, because print_status uses the other fields at once.
  bar->thread = g_thread_new("utl-status-bar", print_status, bar);
  return bar;
}

Utl_status_bar *utl_status_bar_pause(Utl_status_bar *bar) {
  if (bar) set_state(bar, kPaused);
  return bar;
}

Utl_status_bar *utl_status_bar_stop(Utl_status_bar *bar) {
  if (bar) set_state(bar, kStopped);
  return bar;
}

gboolean utl_status_bar_is_stopped(Utl_status_bar *bar) {
  return bar && get_state(bar) == kStopped;
}

Utl_status_bar *utl_status_bar_destroy(Utl_status_bar *bar) {
  if (!bar) return NULL;
  set_state(bar, kStopped);
  // The thread uses the timer and the mutex until it returns, so neither may be released before
  // this join.
  g_thread_join(bar->thread);
  g_timer_destroy(bar->timer);
  g_mutex_clear(&bar->mutex);
  g_free(bar);
  return NULL;
}

char *utl_render_time_str(double seconds) {
  // The day count is printed as an int, so a longer span is turned away before the casts.
  if (!std::isfinite(seconds) || seconds < 0 || seconds / UTL_SECONDS_PER_DAY > G_MAXINT)
    return g_strdup(kUnknownTime);
  const gint64 s = static_cast<gint64>(seconds);  // truncates toward zero
  constexpr auto day = static_cast<gint64>(UTL_SECONDS_PER_DAY);
  constexpr auto hour = static_cast<gint64>(UTL_SECONDS_PER_HOUR);
  constexpr auto minute = static_cast<gint64>(UTL_SECONDS_PER_MINUTE);
  // For 93784, one day leaves 7384, which holds 2 hours; 93784 % 3600 = 184 holds 3 minutes, and
  // 93784 % 60 leaves 4 seconds.
  return g_strdup_printf("%02d:%02d:%02d:%02d", static_cast<int>(s / day),
                         static_cast<int>(s % day / hour), static_cast<int>(s % hour / minute),
                         static_cast<int>(s % minute));
}
