// The plume model's own helpers: the allocators of its two- and
// three-index work arrays, a decimal writer and its rounding rule.
//
// Arrays of doubles (the ones the model uses):
//   new_dmatrix(n_rows, n_cols) gives m[i][j]: n_rows row pointers into one
//   zeroed block of n_rows * n_cols doubles laid out row after row.
//   new_d3tensor(ni, nj, nk) gives t[i][j][k]: ni pointers to nj row pointers
//   each, into one zeroed block of ni * nj * nk doubles (k fastest), so that
//   t[0][0] is the first element of the whole block.
//   Both belong to the caller and are freed with free_dmatrix / free_d3tensor,
//   which accept NULL.  A count below 1 fails the requirement "n_rows > 0",
//   "n_cols > 0" (or "ni > 0", "nj > 0", "nk > 0") and gives NULL.
//
// Offset-indexed arrays of 4-byte floats (nothing in the model uses them):
//   matrix(nrl, nrh, ncl, nch) gives m[nrl..nrh][ncl..nch] and
//   f3tensor(nrl, nrh, ncl, nch, ndl, ndh) t[nrl..nrh][ncl..nch][ndl..ndh],
//   zeroed, one block each.  Bounds whose span is not positive fail the
//   requirement "nrh - nrl > 0" ("nch - ncl > 0", "ndh - ndl > 0") and the
//   array is made all the same while it holds at least one element (NULL
//   otherwise).  A failed allocation logs "allocation failure 1 in
//   matrix()" .. at error level, which ends the program.  free_matrix and
//   free_f3tensor take the same bounds and accept NULL.
#ifndef PLUME_UTIL_H
#define PLUME_UTIL_H

#include <glib.h>

double **new_dmatrix(gint n_rows, gint n_cols);
double ***new_d3tensor(gint ni, gint nj, gint nk);
void free_dmatrix(double **m);
void free_d3tensor(double ***t);

float **matrix(glong nrl, glong nrh, glong ncl, glong nch);
float ***f3tensor(glong nrl, glong nrh, glong ncl, glong nch, glong ndl, glong ndh);
void free_matrix(float **m, glong nrl, glong nrh, glong ncl, glong nch);
void free_f3tensor(float ***t, glong nrl, glong nrh, glong ncl, glong nch, glong ndl, glong ndh);

// Writes the decimal digits of value, with a leading "-" when it is
// negative, and a terminating NUL into text (at least 12 bytes); returns the
// number of characters written before the NUL.
gint itoa(gint value, char *text);

// The model's rounding: v truncated toward zero, plus one when the
// remainder fmod(v, 1) exceeds 0.5.  So 2.5 gives 2, 2.6 gives 3 and -2.6
// gives -2 (a negative remainder never exceeds 0.5).
double plume_rounded(double v);

#endif
