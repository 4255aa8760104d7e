// Checkpoint images: a cube, a column, a cell or a sediment, the first byte
// choosing which, read from a stream of the rest.
#include "bsn_cube.h"
#include "bsn_image.h"
#include "fuzz_support.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  FILE *fp = fmemopen(const_cast<uint8_t *>(data + 1), size - 1, "rb");
  if (!fp) return 0;
  GError *error = NULL;
  switch (data[0] % 4) {
    case 0:
      bsn_cube_destroy(bsn_cube_read(fp, &error));
      break;
    case 1:
      bsn_column_destroy(bsn_column_read(fp, &error));
      break;
    case 2:
      bsn_cell_destroy(bsn_cell_read(fp, &error));
      break;
    default:
      bsn_sediment_destroy(bsn_sediment_read(fp, &error));
      break;
  }
  varrow_fuzz::clear(&error);
  fclose(fp);
  return 0;
}
