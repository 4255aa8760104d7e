// Delimited text files of tables: the strict check and the readers.
#include "fuzz_support.h"
#include "utl_dlm_file.h"
#include "utl_mem.h"

VARROW_FUZZ_INIT

namespace {

// Frees all that one read handed back. The table list ends at a NULL, and NULL arguments are
// harmless, so a failed read needs no separate path.
void free_all(double ***tables, gint *rows, gint *cols, char **labels) {
  for (double ***t = tables; t && *t; ++t) utl_free_void_2(reinterpret_cast<void **>(*t));
  g_free(tables);
  g_free(rows);
  g_free(cols);
  g_strfreev(labels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *file = varrow_fuzz::as_file(data, size);
  GError *error = NULL;
  (void)utl_dlm_check_numbers(file, ";,", &error);
  varrow_fuzz::clear(&error);
  // Both readers go through the same walk and release; the pointers are reset each round so
  // nothing is freed twice.
  for (bool swap : {false, true}) {
    gint *rows = NULL, *cols = NULL;
    char **labels = NULL;
    double ***tables = swap ? utl_dlm_read_full_swap(file, ";,", &rows, &cols, &labels, -1, &error)
                            : utl_dlm_read_full(file, ",", &rows, &cols, &labels, -1, &error);
    varrow_fuzz::clear(&error);
    // Every element the counts promise must be there.
    double sum = 0;
    // Entry i of rows and cols gives the size of table i; reading each element lets a memory
    // checker notice a short table.
    for (gint i = 0; tables && tables[i]; ++i)
      for (gint r = 0; r < rows[i]; ++r)
        for (gint c = 0; c < cols[i]; ++c) sum += tables[i][r][c];
    (void)sum;
    free_all(tables, rows, cols, labels);
  }
  return 0;
}
