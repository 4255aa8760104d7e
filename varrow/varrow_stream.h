// The byte stream of a runner's user data, written by its dump_ function
// and read back by its load_ function.  Items are in host byte order, with
// no padding: a number as its bytes, a string as its 32-bit length and its
// bytes (length -1 for none), an array of doubles as its 64-bit length and
// its values.  Every put returns FALSE once a write has failed; every get
// returns FALSE once a read has failed or the stream ended early, and then
// leaves its destination unchanged.
#ifndef VARROW_STREAM_H
#define VARROW_STREAM_H

#include <glib.h>
#include <stdio.h>

#include <optional>
#include <string>
#include <vector>

gboolean varrow_stream_put(FILE *fp, const void *item, size_t size);
gboolean varrow_stream_get(FILE *fp, void *item, size_t size);

template <class T>
gboolean varrow_stream_put_value(FILE *fp, const T &value) {
  return varrow_stream_put(fp, &value, sizeof value);
}
template <class T>
gboolean varrow_stream_get_value(FILE *fp, T *value) {
  T v;
  if (!varrow_stream_get(fp, &v, sizeof v)) return FALSE;
  *value = v;
  return TRUE;
}

gboolean varrow_stream_put_str(FILE *fp, const char *s);
gboolean varrow_stream_get_str(FILE *fp, std::optional<std::string> *s);

gboolean varrow_stream_put_dbls(FILE *fp, const std::vector<double> &values);
gboolean varrow_stream_get_dbls(FILE *fp, std::vector<double> *values);

#endif
