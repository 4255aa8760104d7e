// The plume's own inputs: the stand-alone input file and the PLUME
// parameter file.
#include <stdio.h>

#include "fuzz_support.h"
#include "plume_io.h"
#include "plume_scan.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GError *error = NULL;
  const char *path = varrow_fuzz::as_file(data, size);
  Plume_river river{};
  Plume_ocean ocean{};
  // Holds pointers to river and ocean, so results stored through inputs show up in those locals.
  Plume_inputs inputs{&river, NULL, &ocean, 0, 0};
  Plume_grid grid;
  Plume_options options{};
  // Only a zero return leaves conc and sedload for the caller to free.
  if (plumeread(fopen(path, "r"), &inputs, &grid, &options, path, &error) == 0) {
    g_free(river.conc);
    g_free(inputs.sedload);
  }
  // Emptied first, since GLib expects no earlier error in the pointer.
  varrow_fuzz::clear(&error);
  plume_param_destroy(plume_scan_parameter_file(path, &error));
  varrow_fuzz::clear(&error);
  return 0;
}
