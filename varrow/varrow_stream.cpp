/*
 * Stores strings and double arrays as a length followed by the payload, on top of two raw byte
 * routines. Each such reader takes the length first, rejects one that is out of range or runs past
 * the stream's end, and only then allocates. Items carry no tags, so reads must follow the order
 * of the writes.
 */
#include "varrow_stream.h"

#include <string.h>

namespace {

// A length read from a stream is trusted only as far as the stream reaches:
// a corrupt length must not make a read allocate without bound.
bool fits_in_stream(FILE *fp, gint64 bytes) {
  const long here = ftell(fp);
  if (here < 0 || fseek(fp, 0, SEEK_END) != 0) return false;
  const long end = ftell(fp);
  // Seeking back matters: the caller's next read must start at the payload.
  const bool fits = fseek(fp, here, SEEK_SET) == 0 && end >= here && bytes <= end - here;
  return fits;
}

}  // namespace

gboolean varrow_stream_put(FILE *fp, const void *item, size_t size) {
  // fwrite returns 0 for a zero size, so an empty item must succeed without it.
  return fp && (size == 0 || fwrite(item, size, 1, fp) == 1);
}

gboolean varrow_stream_get(FILE *fp, void *item, size_t size) {
  return fp && (size == 0 || fread(item, size, 1, fp) == 1);
}

gboolean varrow_stream_put_str(FILE *fp, const char *s) {
  const gint32 len = s ? (gint32)strlen(s) : -1;
  return varrow_stream_put_value(fp, len) && (!s || varrow_stream_put(fp, s, (size_t)len));
}

gboolean varrow_stream_get_str(FILE *fp, std::optional<std::string> *s) {
  gint32 len = 0;
  if (!varrow_stream_get_value(fp, &len) || len < -1) return FALSE;
  if (len == -1) {
    s->reset();
    return TRUE;
  }
  if (!fits_in_stream(fp, len)) return FALSE;
  std::string text((size_t)len, '\0');
  if (!varrow_stream_get(fp, text.data(), (size_t)len)) return FALSE;
  *s = std::move(text);
  return TRUE;
}

gboolean varrow_stream_put_dbls(FILE *fp, const std::vector<double> &values) {
  const gint64 n = (gint64)values.size();
  return varrow_stream_put_value(fp, n) &&
         varrow_stream_put(fp, values.data(), values.size() * sizeof(double));
}

gboolean varrow_stream_get_dbls(FILE *fp, std::vector<double> *values) {
  gint64 n = 0;
  // The upper bound keeps the byte count n * 8 from overflowing gint64.
  if (!varrow_stream_get_value(fp, &n) || n < 0 || n > G_MAXINT64 / 8) return FALSE;
  if (!fits_in_stream(fp, n * (gint64)sizeof(double))) return FALSE;
  // Filled locally, so a short read leaves *values as it was.
  std::vector<double> v((size_t)n);
  if (!varrow_stream_get(fp, v.data(), v.size() * sizeof(double))) return FALSE;
  *values = std::move(v);
  return TRUE;
}
