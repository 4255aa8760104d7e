// Sediment files: one grain type per group.
#include "fuzz_support.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  GError *error = NULL;
  bsn_sediment_destroy(bsn_sediment_scan(varrow_fuzz::as_file(data, size), &error));
  varrow_fuzz::clear(&error);
  return 0;
}
