// River-record files (key-value records of a river's discharge) and the
// guess of a river file's kind.
#include "bsn_hydro.h"
#include "fuzz_support.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = varrow_fuzz::as_text(data, size);
  GError *error = NULL;
  bsn_hydro_array_destroy(bsn_hydro_scan_text(text.c_str(), &error));
  varrow_fuzz::clear(&error);
  (void)bsn_hydro_file_guess_type(varrow_fuzz::as_file(data, size), &error);
  varrow_fuzz::clear(&error);
  return 0;
}
