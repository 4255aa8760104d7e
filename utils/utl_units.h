// The units of time, angle and length that every module converts with, in
// one place.
//
// Pi is GLib's G_PI.  Some conversions (a rate per day in per second,
// degrees in radians) have always been made with a factor written to a
// fixed number of figures.  The last bit of every result they feed depends
// on those digits, so each such rounding keeps a name of its own, its figures
// in the name, beside the exact conversion, and is not exchanged for it.
// Gravity is a physical constant of the sediment library (bsn_constants.h).
#ifndef UTL_UNITS_H
#define UTL_UNITS_H

#include <glib.h>

// ---- Time --------------------------------------------------------------------------

constexpr double UTL_SECONDS_PER_MINUTE = 60.;
constexpr double UTL_SECONDS_PER_HOUR = 3600.;
constexpr double UTL_SECONDS_PER_DAY = 86400.;
// The simulator's year: the calendar year of 365 days, no leap days.  The
// cube's clock, the daily river records and the model-interface table all
// count it so.
constexpr double UTL_DAYS_PER_YEAR = 365.;
constexpr double UTL_SECONDS_PER_YEAR = UTL_DAYS_PER_YEAR * UTL_SECONDS_PER_DAY;  // 31536000

// A rate per day in per second: 1 / 86400 written to 16 figures, two units in
// the last place below 1. / UTL_SECONDS_PER_DAY.  The removal rates of the
// grain types and of the plume and inflow parameter files are turned by it.
constexpr double UTL_PER_DAY_IN_PER_SECOND_16 = 1.157407407407407e-5;

// ---- Angle -------------------------------------------------------------------------

// Degrees in radians as deg * pi / 180, in that order: the angles of the
// inflow and ondrel parameter files and the hyperpycnal tools' spreading.
constexpr double utl_deg_to_rad(double deg) { return deg * G_PI / 180.; }

// The radians of a degree and the degrees of a radian written to 15 figures
// (one unit in the last place above pi / 180 and three below 180 / pi): the
// factors of the river angle, the avulsion angles, the failure and inflow
// runners' friction angles and the plume's coast normal.
constexpr double UTL_RAD_PER_DEG_15 = 0.0174532925199433;
constexpr double UTL_DEG_PER_RAD_15 = 57.2957795130823;
// The same to 10 figures: the plume's jet direction and Coriolis latitude.
constexpr double UTL_RAD_PER_DEG_10 = 0.01745329252;
constexpr double UTL_DEG_PER_RAD_10 = 57.29577951;

// Pi to 12 figures: the divisor of the deviate 2 asin(u) / pi of utl_cosdev.
constexpr double UTL_PI_12 = 3.14159265359;

// ---- Length ------------------------------------------------------------------------

constexpr double UTL_METRES_PER_KM = 1000.;

#endif
