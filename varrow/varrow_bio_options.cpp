/*
 * Builds the bioturbation option group for the command line; parsing writes each value through the
 * address held in its entry, into a double of this file.
 */
#include "varrow_bio_options.h"

namespace {

// The values given on the command line (0 when none was).
double bio_k = 0;
double bio_r = 0;
double bio_depth = 0;

}  // namespace

GOptionGroup *bio_get_option_group(void) {
  // The entry of NULLs ends the table; without it GLib would read past the array.
  static const GOptionEntry entries[] = {
      {"bio-k", 0, 0, G_OPTION_ARG_DOUBLE, &bio_k,
       "Set bioturbation diffusion coefficient (cm^2/y)", "VAL"},
      {"bio-r", 0, 0, G_OPTION_ARG_DOUBLE, &bio_r, "Set bioturbation conveyor rate (cm/d)",
       "VAL"},
      {"bio-depth", 0, 0, G_OPTION_ARG_DOUBLE, &bio_depth, "Set depth of bioturbation (m)",
       "VAL"},
      {NULL, 0, 0, G_OPTION_ARG_NONE, NULL, NULL, NULL},
  };
  GOptionGroup *group =
      g_option_group_new("bioturbation", "Bioturbation options", "Show Bioturbation options",
                         NULL, NULL);
  g_option_group_add_entries(group, entries);
  return group;
}
