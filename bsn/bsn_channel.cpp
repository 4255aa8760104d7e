/*
 * Reads channel profiles by configuring the shared delimited-point reader.
 */
#include "bsn_channel.h"

#include "utl_dlm_file.h"

namespace {

constexpr const char *kDelimiters = ",;";
constexpr const char *kPoint = "bathymetry point";
// The order must match the BSN_CHANNEL_ row enum; NULL ends the list.
constexpr const char *const kValues[] = {"position", "elevation", "width", NULL};

}  // namespace

double **bsn_channel_read(const char *file, gint *n_points, GError **error) {
  return utl_dlm_read_points(file, kDelimiters, kPoint, kValues, n_points, error);
}
