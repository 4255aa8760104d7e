// The environment sediment of the benchmarks: the built-in default grain
// types, installed once for the whole benchmark run.
#ifndef BENCH_SEDIMENT_H
#define BENCH_SEDIMENT_H

#include "bsn.h"

inline void bench_ensure_sediment() {
  if (bsn_sediment_env_is_set()) return;
  char *text = bsn_sediment_default_text();
  GError *error = NULL;
  Bsn_sediment *s = bsn_sediment_scan_text(text, &error);
  g_free(text);
  if (s) bsn_sediment_set_env(s);
  bsn_sediment_destroy(s);
  g_clear_error(&error);
}

#endif
