// The start shared by the hyperpycnal flow tools (ondrel, inflow) once
// their options are parsed: the version and debug entries, the verbosity,
// the spreading angle by the name the tool is started under, and the
// report of the settings.
#ifndef TOOL_HYPERPYCNAL_H
#define TOOL_HYPERPYCNAL_H

#include <glib.h>
#include <math.h>

#include "tool_common.h"
#include "tool_input.h"
#include "utl_log.h"
#include "utl_units.h"

// The checks of the three input files before their readers see them: the
// parameter file of the group, the flood file's river records and the
// channel profile (tool_input.h).  NULL names the reader's default file,
// which is the installation's and passes.
inline void tool_hyperpycnal_check_inputs(const char *parameter_file, const char *group,
                                          const char *flood_file, const char *bathy_file) {
  tool_check_parameter_file(parameter_file, group);
  tool_check_river_file(flood_file);
  tool_check_channel_file(bathy_file);
}

struct Tool_hyperpycnal_start {
  gboolean version;
  const Tool_version *version_text;
  gboolean debug;
  const char *debug_variable;  // set to "TRUE" by the debug entry
  gint verbose;
  const char *argv0;
  const char *flat_name;  // started under this name the flow does not spread
  double angle;           // degrees
  double flow_days;       // the flow duration, reported only
};

// A spreading angle (degrees) of 90 or more would widen the channel
// without end.
constexpr double kToolMaxSpreading = 89.;

// Handles the entries (the version entry ends the program) and gives the
// tangent of the spreading angle, 0 under the flat name.  An angle that is
// not finite or out of 0 to kToolMaxSpreading is refused whatever the
// name.
inline double tool_hyperpycnal_start(const Tool_hyperpycnal_start &s) {
  tool_handle_version(s.version, s.version_text);
  tool_handle_debug(s.debug, s.debug_variable);
  utl_set_verbosity_level(s.verbose);
  tool_check_range("--angle", s.angle, 0., kToolMaxSpreading);
  const double angle = tool_invoked_as(s.argv0, s.flat_name) ? 0. : s.angle;
  if (s.verbose != 0) {
    g_log(NULL, G_LOG_LEVEL_INFO, "Operating in 1D mode (ignoring width information).");
    g_log(NULL, G_LOG_LEVEL_INFO, "Duration of flow (days)   : %f", s.flow_days);
    g_log(NULL, G_LOG_LEVEL_INFO, "Spreading angle (degrees) : %f", angle);
  }
  return tan(utl_deg_to_rad(angle));
}

#endif
