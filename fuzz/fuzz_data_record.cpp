// Data-record files: labelled headers and rows of delimited numbers, read
// loosely and strictly, with and without headers.
#include "fuzz_support.h"
#include "utl_data_record.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *file = varrow_fuzz::as_file(data, size);
  for (int k = 0; k < 4; ++k) {
    GError *error = NULL;
    const gboolean header = k % 2;
    Utl_data_record **records =
        k < 2 ? utl_data_record_scan_file(file, ",", 1, header, &error)
              : utl_data_record_scan_file_checked(file, ";", 0, header, &error);
    varrow_fuzz::clear(&error);
    for (Utl_data_record **r = records; r && *r; ++r) {
      for (gint i = 0; i < utl_data_record_size(*r, 0); ++i) g_free(utl_data_record_dup_row(*r, i));
      utl_data_record_destroy(*r);
    }
    g_free(records);
  }
  return 0;
}
