// What the process, process-queue and epoch modules share and nothing else
// uses: time values of process files and epoch groups, and a quiet copy of
// a process.  Not part of the library's public header.
//
// Time values: a bare number counts as years ("100", "-1", "0.5"); a
// duration with units y, m and d reads as the string layer reads it ("1y6m",
// "10d").  A range is "a->b" with such values as its bounds.
#ifndef BSN_PROCESS_INTERNAL_H
#define BSN_PROCESS_INTERNAL_H

#include <glib.h>

struct Bsn_process;

// The value in years; NaN with the string layer's error when it is neither a
// number nor a duration.
double bsn_process_str_to_years(const char *s, GError **error);

// A new range {low, high} in years (g_free); NULL with the error of
// utl_str_to_time_range when there is no "->", the low bound lies above the
// high bound or a bound does not read.
double *bsn_process_str_to_year_range(const char *s, GError **error);

// Copies every setting and the bookkeeping of src into dest: what
// bsn_process_copy copies but the user data and the family links (is_child
// is copied).  dest keeps its name and callbacks.  Returns dest.
Bsn_process *bsn_process_copy_settings(Bsn_process *dest, const Bsn_process *src);

#endif
