// Binary river-discharge files: the header in either byte order, the
// records, the reader of a whole file.
#include "bsn_hydro.h"
#include "bsn_rivulon.h"
#include "fuzz_support.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *file = varrow_fuzz::as_file(data, size);
  GError *error = NULL;
  (void)bsn_rivulon_byte_order(file, &error);
  varrow_fuzz::clear(&error);
  FILE *fp = fopen(file, "rb");
  if (!fp) return 0;
  const gint order = bsn_rivulon_stream_byte_order(fp);
  rewind(fp);
  if (Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(fp, order ? order : 1234)) {
    for (int i = 0; i < 64; ++i) {
      Bsn_hydro *a = bsn_rivulon_read_next_rec_from_byte_order(fp, h->n_grains, order ? order : 1234);
      if (!a) break;
      bsn_hydro_destroy(a);
    }
    bsn_rivulon_header_destroy(h);
  }
  fclose(fp);
  // The unbuffered reader of the file, as a run opens it.
  bsn_hydro_file_destroy(bsn_hydro_file_new(file, 1, FALSE, FALSE, &error));
  varrow_fuzz::clear(&error);
  return 0;
}
