// A progress status bar for long computations, and the rendering of a span
// of seconds as days:hours:minutes:seconds.
//
// The bar runs a thread of its own that, ten times a second, rewrites one
// line on standard error with the watched value, the percentage of the end
// value reached, the elapsed time, the estimated time left and a spinning
// symbol:
//     "      42 ( 42%) | 00:00:01:03 | 00:00:01:27   (o)          \r"
// The caller keeps updating the watched value while the bar runs; it must
// store it atomically (std::atomic_ref<double>(value).store(x)), as the bar
// loads it atomically.  The bar waits for the value to become positive
// before it prints its first line.  Should the value fall back to 0 or
// below afterwards, the bar keeps printing, with the estimate shown as
// unknown ("--:--:--:--").
#ifndef UTL_STATUS_H
#define UTL_STATUS_H

#include <glib.h>

struct Utl_status_bar {
  const double *current;  // the caller's progress value; only read
  const double *end;      // the caller's final value; only read
  GThread *thread;        // the printing thread (joinable)
  GTimer *timer;          // started when the bar is made
  GMutex mutex;           // guards state
  int state;              // 0 running, 1 paused, 2 stopped
};

// A running bar watching *current against *end; its thread has printed the
// header (or soon will).  NULL when either pointer is NULL.  Freed by
// utl_status_bar_destroy; both values must outlive the bar.
Utl_status_bar *utl_status_bar_new(const double *current, const double *end);

// Stops the printing of progress lines; the timer keeps running.  Nothing
// resumes a paused bar.  Returns bar.
Utl_status_bar *utl_status_bar_pause(Utl_status_bar *bar);

// Asks the thread to print the total elapsed time and end.  Returns bar.
Utl_status_bar *utl_status_bar_stop(Utl_status_bar *bar);

// TRUE when the bar has been stopped (FALSE for NULL).
gboolean utl_status_bar_is_stopped(Utl_status_bar *bar);

// Stops the bar, waits for its thread to end and frees it.  Accepts NULL;
// returns NULL.
Utl_status_bar *utl_status_bar_destroy(Utl_status_bar *bar);

// seconds as "%02d:%02d:%02d:%02d": whole days, hours within the day,
// minutes within the hour and seconds within the minute, each truncated
// toward zero (93784 gives "01:02:03:04").  A span that is not a number,
// infinite, negative, or too long to count in days gives "--:--:--:--".
// Caller frees (g_free).
char *utl_render_time_str(double seconds);

#endif
