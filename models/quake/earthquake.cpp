#include "earthquake.h"

#include <glib.h>

#include "utl_rand.h"

namespace {

// The generator state of every draw of the process.
gint64 quake_seed = 124232;

// The keys of an earthquake parameter file: the mean and the variance of
// the largest acceleration of a 100-year span, and the generator's seed.
const char *const kConfigLines[] = {
    "mean acceleration of 100 year quake",
    "variance of 100 year quake",
    "seed for random number generator",
    NULL,
};

}  // namespace

double earthquake(double a, double b) { return utl_maxpowdev(&quake_seed, a, b); }

char *get_config_text(const char *name) {
  if (!name || g_ascii_strcasecmp(name, "config") != 0) return NULL;
  return g_strjoinv("\n", const_cast<char **>(kConfigLines));
}
