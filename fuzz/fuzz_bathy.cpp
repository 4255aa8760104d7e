// Bathymetry, sea-level and floor files: the first byte chooses the reader,
// the rest is the file.
#include <algorithm>

#include "bsn_bathy.h"
#include "fuzz_support.h"
#include "utl_mem.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const char *file = varrow_fuzz::as_file(data + 1, size - 1);
  GError *error = NULL;
  switch (data[0] % 7) {
    case 0:
      // As a run reads it: with the column limit of the machine's memory,
      // here a small one (the profile's grid is made and interpolated).
      utl_grid_destroy(
          bsn_bathy_grid_scan_1d_ascii_at_most(file, 100, 10, 1000000, "fuzzing", &error), TRUE);
      break;
    case 1:
      utl_grid_destroy(bsn_bathy_grid_scan_2d_ascii(file, 100, 10, &error), TRUE);
      break;
    case 2:
      utl_grid_destroy(bsn_bathy_grid_scan_2d_binary(file, 100, 10, &error), TRUE);
      break;
    case 3: {
      gint n = 0;
      utl_free_void_2(reinterpret_cast<void **>(bsn_scan_sea_level_curve(file, &n, &error)));
      break;
    }
    case 4: {
      const double y[] = {0, 10, 20, 30};
      utl_destroy_sequence(bsn_get_floor_sequence_2(file, y, 4, &error), TRUE);
      break;
    }
    case 5:
      utl_destroy_sequence(bsn_get_floor_sequence_3(file, 100, 10, &error), TRUE);
      break;
    default: {
      double y[] = {0, 10, 20, 30}, z[4];
      (void)bsn_get_floor_vec(file, y, 4, z, &error);
      break;
    }
  }
  varrow_fuzz::clear(&error);
  return 0;
}
