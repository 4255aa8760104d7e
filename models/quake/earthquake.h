// The earthquake draw of the earthquake tool, and the example configuration
// text of the earthquake model.
//
// The draw keeps one generator state of its own for the whole process,
// starting at 124232 and never reset: every process that makes the same
// calls draws the same series.  The state is positive at the first call,
// so the utility library's combined generator starts with its shuffle table
// at zeros, as it always has for this series.
//
// Nothing here may be called from two threads at once.
#ifndef QUAKE_EARTHQUAKE_H
#define QUAKE_EARTHQUAKE_H

// One draw of the largest of b deviates of base a: ln(1 - u^(1/b)) / ln a,
// u uniform on (0, 1) from the unit's generator (utl_maxpowdev).  With
// a = e^(-1/m) it is the largest of b independent exponential deviates of
// mean m, its distribution function P(x) = (1 - a^x)^b: the largest ground
// acceleration over b days when m is the typical day's (m/s^2).
double earthquake(double a, double b);

// The example input called name: for "config" (compared without regard to
// case) the three keys of an earthquake parameter file, one a line, with no
// newline after the last; NULL for any other name.  Caller frees (g_free).
char *get_config_text(const char *name);

#endif
