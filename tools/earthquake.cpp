// earthquake: a random series of earthquake accelerations, one a line.
//
// Each quake is the largest ground acceleration over dt days whose typical
// day has the acceleration mag (given in the output units): with a the
// typical acceleration in m/s^2 and base e^(-1/a), one draw of the
// earthquake draw with exponent dt, printed in the output units: m/s^2
// (si), the Modified Mercalli intensity, the Omori seismic scale or
// multiples of g.
//
// Started as quakeconvert_to or quakeconvert_from (links to this program),
// it converts the numbers of standard input instead: from m/s^2 to the
// units, or back.
//
// A dt or a typical acceleration that is not positive would draw no quake
// (a zero, a negative or a NaN printed as a result): the tool refuses it,
// as it refuses a number that is not finite, a negative count and a
// typical quake beyond ten times gravity.  A word of standard input that
// is no number, is not finite or converts to no finite value ends a
// conversion with an error naming it; the end of the input ends it
// normally.
#include <glib.h>
#include <math.h>
#include <stdio.h>

#include <string>

#include "earthquake.h"
#include "bsn_constants.h"
#include "tool_common.h"
#include "utl_error.h"
#include "utl_guard.h"

namespace {

const Tool_help &help() {
  static const Tool_help h(
      {"",
       " earthquake [options] [parameters]",
       "  generate a random series of earthquakes.",
       "",
       " Options",
       "  v=yes          : toggle verbose mode. [off]",
       "  help=yes       : print this help message.",
       "  info=mercalli  : print info on the Modified Mercalli Intensity Scale.",
       "  info=omori     : print info on the Omori Seismic Scale.",
       "",
       " Parameters",
       "  n=value        : generate value earthquakes. [100]",
       "  dt=value       : find the biggest quake of over value days. [1]",
       "  mag=value      : magnitude of the median quake is value. [1]",
       "  units=mercalli : output will be from the Modified Mercalli Intensity Scale.",
       "  units=omori    : output will be from the Omori Seismic Scale.",
       "  units=si       : output will be in units of m/s^2. [default]",
       "  units=g        : output will be in units of g (here on earth).",
       "",
       " Generate a random series of earthquakes based on the probability density",
       " function:",
       "    p(x) = -log(a) a^x , with a^2 < 1",
       " a is determined by the median quake over the given time step.  a is found",
       " by:",
       "    a = 2^(-1/median_quake)",
       " or if the mean quake is given,",
       "    a = e^(-1/mean_quake)",
       " If a time step other than 1 is given, the maximum quake over this number of",
       " time steps is returned.  This is done using the distribution function:",
       "    P(x) = (1-a^x)^n",
       " where n is the number of time steps."},
      kToolHelpWidth);
  return h;
}

// What the twelve levels of the Modified Mercalli Intensity Scale mean.
const Tool_help &mercalli_info() {
  static const Tool_help h(
      {"",
       " The Modified Mercalli Intensity Scale",
       "",
       " The intensity grades what people feel and what damage they see at one",
       " place; one earthquake has many intensities, falling away from its source.",
       "",
       "  I     Not felt, except by a very few people at rest in good conditions.",
       "  II    Felt only by a few people at rest, mostly on the upper floors of",
       "        buildings.  Objects hung from threads may swing.",
       "  III   Felt plainly indoors, above all on upper floors, though many do not",
       "        take it for an earthquake.  Parked cars may rock a little; the",
       "        shaking is like that of a passing lorry.",
       "  IV    Felt indoors by many in the daytime, outdoors by few; some wake at",
       "        night.  Dishes, windows and doors rattle, walls creak, parked cars",
       "        rock noticeably.",
       "  V     Felt by nearly everyone; many wake.  Some dishes and windows break,",
       "        things that stand badly fall over, pendulum clocks may stop.",
       "  VI    Felt by all; many are frightened and go outdoors.  Heavy furniture",
       "        shifts, some plaster falls, a few chimneys are damaged.  Damage is",
       "        slight.",
       "  VII   Everyone goes outdoors.  Buildings of good design and build suffer",
       "        next to nothing, ordinary well-built ones slight to moderate damage,",
       "        poorly built ones considerable damage; some chimneys break.  Felt by",
       "        people driving cars.",
       "  VIII  Slight damage to buildings designed to resist earthquakes,",
       "        considerable damage with partial collapse to ordinary solid",
       "        buildings, great damage to poorly built ones.  Chimneys, factory",
       "        stacks, columns, monuments and walls fall; heavy furniture turns",
       "        over.  Some sand and mud are thrown up; well levels change.",
       "  IX    Considerable damage even to buildings designed to resist",
       "        earthquakes; framed buildings are thrown out of plumb, solid",
       "        buildings partly collapse, and buildings are shifted off their",
       "        foundations.  The ground cracks visibly; buried pipes break.",
       "  X     Some well-built timber buildings are destroyed, most masonry and",
       "        framed buildings are destroyed with their foundations.  The ground",
       "        is badly cracked, rails are bent, river banks and steep slopes",
       "        slide, and water slops over the banks of rivers and lakes.",
       "  XI    Few if any masonry buildings stay standing; bridges are destroyed.",
       "        Wide fissures open in the ground, buried pipelines are put wholly",
       "        out of use, soft ground slumps and slides, rails are bent far.",
       "  XII   Damage is total.  Waves are seen travelling over the ground, lines",
       "        of sight and levels are distorted, and objects are thrown into the",
       "        air.",
       "",
       " Intensities are written as roman numerals; they are no measure of the",
       " energy set free at the source.",
       ""},
      kToolHelpWidth);
  return h;
}

// What the seven levels of the Omori seismic scale mean, each by its
// largest ground acceleration.
const Tool_help &omori_info() {
  static const Tool_help h(
      {"",
       " The Omori Seismic Scale",
       "",
       " Each level of the scale is bounded by the largest acceleration of the",
       " ground (in mm per second per second) and told by what it does to people,",
       " to buildings and to the ground.",
       "",
       " Level I    (up to 300 mm/s^2)",
       "     Felt by nearly everyone, strongly enough that many run outdoors.",
       "     Doors and windows rattle hard, hanging lamps swing, pendulum clocks",
       "     stop and water spills from full vessels.",
       "     Loose plaster may drop from old walls; buildings take no real",
       "     damage.",
       "     This level corresponds to intensity VI of the Modified Mercalli",
       "     Intensity Scale.",
       "",
       " Level II   (up to 900 mm/s^2)",
       "     Furniture moves and light things fall from shelves.",
       "     Plaster cracks and falls from walls; tiles slide from roofs.",
       "     Weak old buildings of brick or stone are slightly damaged, and a",
       "     few badly built chimneys crack.",
       "     The ground is not yet broken.",
       "",
       " Level III  (up to 1200 mm/s^2)",
       "     Walls of ordinary brick houses crack; old chimneys and garden walls",
       "     fall.",
       "     Stone lanterns and grave stones are overturned.",
       "     Timber houses lean a little but stand.",
       "     Small cracks open in soft ground and on road embankments.",
       "",
       " Level IV   (up to 2000 mm/s^2)",
       "     Brick buildings are badly damaged and some of them partly fall.",
       "     Timber houses are damaged: their joints open and some lean far.",
       "     Cracks open in the ground; embankments of roads and railways",
       "     settle and slide.",
       "     Water and sand are thrown up from soft ground.",
       "",
       " Level V    (up to 2500 mm/s^2)",
       "     Most brick buildings are destroyed.",
       "     Many timber houses collapse in part, some wholly.",
       "     Railway lines are bent and bridges of masonry are damaged.",
       "     Landslides come down steep slopes; wide cracks open in soft ground.",
       "     Wells change their levels and springs their flow.",
       "",
       " Level VI   (up to 4000 mm/s^2)",
       "     Nearly all brick and stone buildings are destroyed.",
       "     Most timber houses collapse; only the strongest stand.",
       "     Bridges fall, rails are twisted, and buried pipes break.",
       "     Large landslides and fissures; the ground slumps and spreads.",
       "     River banks give way.",
       "",
       " Level VII  (much more than 4000 mm/s^2)",
       "     Every building falls but a few timber houses.",
       "     The ground is torn by faults and fissures and moves up and down",
       "     in places.",
       "     Whole hillsides slide; rivers are dammed and change their course.",
       "     Objects are thrown into the air.",
       "",
       " The levels were drawn up from the damage of earthquakes in Japan, whose",
       " buildings of timber, brick and stone they describe.",
       "",
       " To compare an Omori level with the accelerations of this tool, which are",
       " in m/s^2: level I ends at 0.3 m/s^2, level II at 0.9 m/s^2, level III at",
       " 1.2 m/s^2, level IV at 2 m/s^2, level V at 2.5 m/s^2 and level VI at",
       " 4 m/s^2.",
       "",
       " A level is read from the worst of the effects seen at one place.",
       ""},
      kToolHelpWidth);
  return h;
}

void print_lines(const Tool_help &text) {
  for (const char *const *line = text.lines(); *line; ++line) fprintf(stderr, "%s\n", *line);
}

constexpr double kGravity = BSN_EARTH_GRAVITY;  // m/s^2, for the unit g
// A typical quake beyond ten times gravity shakes no ground.
constexpr double kMaxAcceleration = 100.;  // m/s^2

double si_to_si(double a) { return a; }

double si_to_mercalli(double a) { return 3. * (log10(a) + 2.5); }
double mercalli_to_si(double intensity) { return pow(10., intensity / 3. - 2.5); }

// The largest acceleration (m/s^2) of each Omori level but the last.
constexpr double kOmoriTop[] = {0.3, 0.9, 1.2, 2., 2.5, 4.};

double si_to_omori(double a) {
  for (int level = 0; level < 6; ++level)
    if (a <= kOmoriTop[level]) return level + 1;
  return 7;
}

// A level as its largest acceleration; level 6, 7 and anything that is no
// level at all as 4 m/s^2.
double omori_to_si(double level) {
  for (int l = 1; l <= 5; ++l)
    if (level == l) return kOmoriTop[l - 1];
  return 4.;
}

double si_to_g(double a) { return a / kGravity; }
double g_to_si(double value) { return value * kGravity; }

struct Conversion {
  double (*to_units)(double a);
  double (*from_units)(double value);
};

// By the index of the units keyword: si, mercalli, omori, g.
constexpr Conversion kConversions[] = {
    {si_to_si, si_to_si},
    {si_to_mercalli, mercalli_to_si},
    {si_to_omori, omori_to_si},
    {si_to_g, g_to_si},
};

// Converts every number of standard input and prints it, until the input
// ends; a word that is no number, a number that is not finite, a negative
// acceleration (to_units) and a number that converts to no finite value
// end the program with status 1.
void convert_input(double (*convert)(double), const char *program, bool to_units) {
  const Utl_owned_str what(g_strdup_printf("%s: standard input", program));
  for (;;) {
    double x;
    const int got = scanf("%lf", &x);
    if (got == EOF) return;
    if (got != 1) {
      char word[64] = "";
      if (scanf("%63s", word) != 1) return;
      tool_fail("%s: not a number on standard input: '%s'", program, word);
    }
    if (to_units)
      tool_check_range(what.get(), x, 0., G_MAXDOUBLE);
    else
      tool_check_finite(what.get(), x);
    const double y = convert(x);
    if (!isfinite(y))
      tool_refuse(what.get(), tool_number_text(x).c_str(), "converts to no finite value");
    printf("%f\n", y);
  }
}

}  // namespace

int main(int argc, char *argv[]) {
  Utl_args *args = tool_kv_start(argc, argv, NULL, help().lines());

  static const char *const units_keys[] = {"si", "mercalli", "omori", "g", NULL};
  static const char *const info_keys[] = {"mercalli", "omori", NULL};
  const gint n = tool_get_opt_int(args, "n", 100);
  const double dt = tool_get_opt_dbl(args, "dt", 1.);
  const double mag = tool_get_opt_dbl(args, "mag", 1.);
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  const gint units = utl_get_opt_key(args, "units", 0, units_keys);
  const gint info = utl_get_opt_key(args, "info", -1, info_keys);
  utl_destroy_args(args);

  if (info == 0 || info == 1) {
    print_lines(info == 0 ? mercalli_info() : omori_info());
    utl_exit(0);
  }

  if (verbose) {
    fprintf(stderr, "Magnitude : %f\n", mag);
    fprintf(stderr, "Dt        : %f\n", dt);
    fprintf(stderr, "n         : %d\n", n);
  }

  const Conversion &c = kConversions[units >= 1 && units <= 3 ? units : 0];

  if (tool_invoked_as(argv[0], "quakeconvert_to")) {
    convert_input(c.to_units, "quakeconvert_to", true);
  } else if (tool_invoked_as(argv[0], "quakeconvert_from")) {
    convert_input(c.from_units, "quakeconvert_from", false);
  } else {
    tool_check_count("n", n, 0, G_MAXINT32);
    tool_check_positive("dt", dt, kToolMaxDays);
    tool_check_finite("mag", mag);
    const double typical = c.from_units(mag);
    const std::string why = tool_positive_reason(typical, kMaxAcceleration);
    if (!why.empty())
      tool_refuse("mag", tool_number_text(mag).c_str(), "the typical quake of %s m/s^2 %s",
                  tool_number_text(typical).c_str(), why.c_str());
    if (n >= 1) {
      const double base = exp(-1. / typical);
      for (gint k = 0; k < n; ++k) printf("%f\n", c.to_units(earthquake(base, dt)));
    }
  }
  return 0;
}
