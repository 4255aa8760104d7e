// Key-value files (initialization, epoch, process, sediment, river-record
// and model-parameter files): the reader and its getters.
#include "fuzz_support.h"
#include "utl_key_file.h"

VARROW_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text = varrow_fuzz::as_text(data, size);
  GError *error = NULL;
  Utl_key_file *kf = utl_key_file_try_scan_text(text.c_str(), &error);
  varrow_fuzz::clear(&error);
  if (kf) {
    char **groups = utl_key_file_get_groups(kf);
    for (char **g = groups; g && *g; ++g) {
      char **keys = utl_key_file_get_keys(kf, *g);
      for (char **k = keys; k && *k; ++k) {
        g_free(utl_key_file_get_value(kf, *g, *k));
        (void)utl_key_file_get_dbl_value(kf, *g, *k);
        (void)utl_key_file_get_int_value(kf, *g, *k);
        gint len = 0;
        g_free(utl_key_file_get_dbl_array(kf, *g, *k, &len));
        g_free(utl_key_file_get_dbl_values(kf, *g, *k));
      }
      g_strfreev(keys);
    }
    g_strfreev(groups);
    while (Utl_symbol_table *t = utl_key_file_pop_group(kf)) utl_symbol_table_destroy(t);
    utl_key_file_destroy(kf);
  }
  // The file path too: the scanner reads a file through its descriptor; and
  // the look at the labels as written that the program gives its warnings by.
  const char *file = varrow_fuzz::as_file(data, size);
  Utl_key_file *from_file = utl_key_file_try_scan(file, &error);
  varrow_fuzz::clear(&error);
  utl_key_file_destroy(from_file);
  const char *const known[] = {"active", "time step", "process file", NULL};
  (void)utl_key_file_warn_labels(file, "epoch", known);
  return 0;
}
