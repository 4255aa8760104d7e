#include "bsn_rivulon.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <glib/gstdio.h>

#include "utl_file.h"
#include "utl_guard.h"
#include "utl_io.h"

G_DEFINE_QUARK(bsn-rivlon-error-quark, bsn_rivulon_error)

namespace {

void free_header(Bsn_rivulon_header *h) { bsn_rivulon_header_destroy(h); }
using Header = Utl_owned<Bsn_rivulon_header, free_header>;

constexpr gint host_order = 1234;
constexpr gint big_endian_order = 4321;

// The bytes of a header other than the comment: its length and three counts.
constexpr gint64 header_counts_bytes = 16;
// The four values of a record before its concentrations.
constexpr gint64 record_head_values = 4;
// The longest header: the counts and the longest comment.
constexpr size_t max_header_bytes = header_counts_bytes + BSN_RIVULON_MAX_COMMENT;

constexpr const char *no_comment = "No comment";
constexpr const char *grains_mismatch =
    "Number of grain sizes in Rivulon files do not match (%d!=%d)";
constexpr const char *seasons_mismatch = "Number of seasons in Rivulon files do not match (%d!=%d)";

bool is_host(gint order) { return order == host_order; }

const char *host_order_name() {
  return G_BYTE_ORDER == G_LITTLE_ENDIAN ? "little-endian" : "big-endian";
}

// Moves n 4-byte items between the array and the stream in the file's byte
// order; returns the items moved.
guint64 read_items(void *x, guint64 n, FILE *fp, gint order) {
  return is_host(order) ? fread(x, 4, (size_t)n, fp) : utl_fread_int32_from_be(x, 4, n, fp);
}

guint64 write_items(const void *x, guint64 n, FILE *fp, gint order) {
  if (n == 0) return 0;
  return is_host(order) ? fwrite(x, 4, (size_t)n, fp) : utl_fwrite_int32_to_be(x, 4, n, fp);
}

void log_trouble() {
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Trouble reading rivulon header.");
  g_log(NULL, G_LOG_LEVEL_DEBUG, "Is the byte of the rivulon file the same as that");
  g_log(NULL, G_LOG_LEVEL_DEBUG, "on the machine you are running varrow?");
  g_log(NULL, G_LOG_LEVEL_DEBUG, "The byte order of your system is %s", host_order_name());
}

// The comment's bytes in their escaped form.  g_strescape stops at a NUL
// byte, so the pieces between NUL bytes are escaped one by one and each NUL
// is written in the same octal form as the other control bytes.
std::string escape_comment(const std::string &raw) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t nul = raw.find('\0', start);
    const std::string piece = raw.substr(start, nul == std::string::npos ? nul : nul - start);
    char *escaped = g_strescape(piece.c_str(), NULL);
    out += escaped;
    g_free(escaped);
    if (nul == std::string::npos) break;
    out += "\\000";
    start = nul + 1;
  }
  return out;
}

// The number of bytes an escaped comment stands for: a backslash and up to
// three octal digits are one byte, as are a backslash and any other
// character.
gint64 unescaped_length(const std::string &s) {
  gint64 len = 0;
  for (size_t i = 0; i < s.size(); ++len) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      ++i;
      continue;
    }
    ++i;
    if (s[i] >= '0' && s[i] <= '7') {
      for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) ++i;
    } else {
      ++i;
    }
  }
  return len;
}

gint64 record_size_of(gint64 n_grains) { return 4 * n_grains + header_counts_bytes; }

gint64 data_start_of(const Bsn_rivulon_header *h) {
  const gint64 len = h->comment_len >= 0 ? h->comment_len : unescaped_length(h->comment);
  return header_counts_bytes + len;
}

// The bytes of the stream's file from its position on, or -1 when the
// stream is not a regular file.
gint64 remaining_bytes(FILE *fp) {
  const gint64 size = utl_regular_file_bytes(fp);
  return size < 0 ? -1 : size - ftello(fp);
}

// TRUE when the header's comment, counts and records fill exactly the
// given number of bytes.
bool fits_size(const Bsn_rivulon_header *h, gint64 bytes) {
  const gint64 data = bytes - data_start_of(h);
  const gint64 size = record_size_of(h->n_grains);
  return data >= 0 && data % size == 0 && data / size == h->n_samples;
}

// The header of the stream's file read from its start in the given order,
// the position after it in *data_start; the stream's position is restored.
// NULL with an error when the stream cannot seek or the header is invalid.
Bsn_rivulon_header *file_header(FILE *fp, gint order, gint64 *data_start, GError **error) {
  const gint64 pos = ftello(fp);
  if (pos < 0 || fseeko(fp, 0, SEEK_SET) != 0) {
    g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_NO_SEEK,
                "Cannot move within the river-discharge stream: %s", g_strerror(errno));
    return NULL;
  }
  Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(fp, order);
  if (data_start) *data_start = ftello(fp);
  clearerr(fp);
  fseeko(fp, pos, SEEK_SET);
  if (!h)
    g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_BAD_HEADER,
                "Cannot read the header of the river-discharge file");
  return h;
}

// The file's header (or the given one) for the position queries, or NULL
// after the requirement failure "h".
const Bsn_rivulon_header *header_for(FILE *fp, gint order, const Bsn_rivulon_header *h,
                                     Bsn_rivulon_header **owned) {
  *owned = NULL;
  if (h) return h;
  *owned = file_header(fp, order, NULL, NULL);
  utl_check_requirement(*owned);
  return *owned;
}

// Reads up to n records (all to the end for n < 0) in the given order,
// stopping at the first that cannot be read whole.
std::vector<Bsn_hydro *> read_sequence(FILE *fp, gint n_grains, gint64 n, gint order) {
  std::vector<Bsn_hydro *> out;
  for (gint64 i = 0; n < 0 || i < n; ++i) {
    Bsn_hydro *a = bsn_rivulon_read_next_rec_from_byte_order(fp, n_grains, order);
    if (!a) break;
    out.push_back(a);
  }
  return out;
}

// A new NULL-terminated array of the records.
Bsn_hydro **to_array(const std::vector<Bsn_hydro *> &v) {
  Bsn_hydro **a = g_new0(Bsn_hydro *, v.size() + 1);
  std::copy(v.begin(), v.end(), a);
  return a;
}

}  // namespace

// ---- Headers ----

Bsn_rivulon_header *bsn_rivulon_read_header(FILE *fp) {
  return bsn_rivulon_read_header_from_byte_order(fp, host_order);
}

Bsn_rivulon_header *bsn_rivulon_read_header_from_byte_order(FILE *fp, gint order) {
  if (!fp) return NULL;
  gint32 len = 0;
  gint32 counts[3] = {0, 0, 0};
  std::string raw;
  bool ok = read_items(&len, 1, fp, order) == 1 && (guint32)len <= (guint32)BSN_RIVULON_MAX_COMMENT;
  if (ok) {
    raw.assign((size_t)len, '\0');
    ok = len == 0 || fread(raw.data(), 1, (size_t)len, fp) == (size_t)len;
  }
  for (gint32 &c : counts) ok = ok && read_items(&c, 1, fp, order) == 1 && c > 0;
  if (!ok) {
    log_trouble();
    return NULL;
  }
  Bsn_rivulon_header *h = new Bsn_rivulon_header;
  h->n_grains = counts[0];
  h->n_seasons = counts[1];
  h->n_samples = counts[2];
  h->comment = escape_comment(raw);
  h->comment_len = len;
  return h;
}

Bsn_rivulon_header *bsn_rivulon_header_destroy(Bsn_rivulon_header *h) {
  delete h;
  return NULL;
}

Bsn_rivulon_header *bsn_rivulon_join_header_from_byte_order(FILE **fp_list, gint order,
                                                            GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!fp_list || !fp_list[0]) return NULL;
  Bsn_rivulon_header *joined = bsn_rivulon_read_header_from_byte_order(fp_list[0], order);
  rewind(fp_list[0]);
  if (!joined) {
    g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_BAD_HEADER,
                "Cannot read the header of the first Rivulon file");
    return NULL;
  }
  // The joined comment stands for the comments of all the files.
  joined->comment_len = -1;
  GError *e = NULL;
  for (FILE **fp = fp_list + 1; *fp && !e; ++fp) {
    Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(*fp, order);
    rewind(*fp);
    if (!h) continue;
    const gint64 n_samples = (gint64)joined->n_samples + h->n_samples;
    if (h->n_grains != joined->n_grains)
      g_set_error(&e, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_MISMATCH, grains_mismatch,
                  joined->n_grains, h->n_grains);
    else if (h->n_seasons != joined->n_seasons)
      g_set_error(&e, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_MISMATCH, seasons_mismatch,
                  joined->n_seasons, h->n_seasons);
    else if (n_samples > G_MAXINT32)
      g_set_error(&e, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_BAD_RECORDS,
                  "Too many records in Rivulon files to join (%lld)", (long long)n_samples);
    else {
      joined->comment += ";" + h->comment;
      joined->n_samples = (gint32)n_samples;
    }
    bsn_rivulon_header_destroy(h);
  }
  if (e) {
    g_propagate_error(error, e);
    return bsn_rivulon_header_destroy(joined);
  }
  return joined;
}

gint bsn_rivulon_write_header_to_byte_order(FILE *fp, gint n_grains, gint n_seasons, gint n_samples,
                                            const char *comment, gint order) {
  if (!fp) return 0;
  if (!comment) comment = no_comment;
  const gint32 len = (gint32)std::min(strlen(comment), (size_t)BSN_RIVULON_MAX_COMMENT);
  const gint32 counts[3] = {n_grains, n_seasons, n_samples};
  guint64 n = write_items(&len, 1, fp, order);
  if (len > 0) n += fwrite(comment, 1, (size_t)len, fp);
  n += write_items(counts, 3, fp, order);
  return (gint)n;
}

gint bsn_rivulon_write_header(FILE *fp, gint n_grains, gint n_seasons, gint n_samples,
                              const char *comment) {
  return bsn_rivulon_write_header_to_byte_order(fp, n_grains, n_seasons, n_samples, comment,
                                                host_order);
}

// ---- Byte order ----

gint bsn_rivulon_stream_byte_order(FILE *fp) {
  if (!fp) return 0;
  const gint64 start = ftello(fp);
  const gint64 bytes = remaining_bytes(fp);

  // The header is read once and tested in both orders from memory, so that
  // standard input that cannot be rewound is read only once: the comment
  // length in either order, then as many bytes as the longer of the two
  // headers it announces.
  std::vector<char> buf(max_header_bytes);
  size_t got = fread(buf.data(), 1, 4, fp);
  if (got == 4) {
    gint32 len_host, len_be;
    memcpy(&len_host, buf.data(), 4);
    len_be = (gint32)GUINT32_FROM_BE((guint32)len_host);
    gint64 need = 0;
    for (gint32 len : {len_host, len_be})
      if ((guint32)len <= (guint32)BSN_RIVULON_MAX_COMMENT) need = std::max<gint64>(need, len + 12);
    got += fread(buf.data() + 4, 1, (size_t)need, fp);
  }
  if (start >= 0) {
    clearerr(fp);
    fseeko(fp, start, SEEK_SET);
  }
  auto fits = [&](gint order) {
    if (got == 0) return false;
    Utl_owned_file mem(fmemopen(buf.data(), got, "rb"));
    if (!mem) return false;
    Header h(bsn_rivulon_read_header_from_byte_order(mem.get(), order));
    return h && (bytes < 0 || fits_size(h.get(), bytes));
  };
  if (bytes >= 0) {
    if (fits(host_order)) return host_order;
    return fits(big_endian_order) ? big_endian_order : 0;
  }
  if (fits(big_endian_order)) return big_endian_order;
  return fits(host_order) ? host_order : 0;
}

gint bsn_rivulon_byte_order(const char *file, GError **error) {
  utl_check_requirement_text(error == NULL || *error == NULL, "error == NULL || *error == NULL");
  if (!file) return 0;
  const bool is_stdin = strcmp(file, "-") == 0;
  FILE *fp = is_stdin ? stdin : fopen(file, "rb");
  if (!fp) return 0;
  const gint order = bsn_rivulon_stream_byte_order(fp);
  if (!is_stdin) fclose(fp);
  return order ? order : host_order;
}

gint bsn_rivulon_guess_byte_order(FILE *fp) {
  if (!fp) return -1;
  char bytes[4];
  if (fread(bytes, 1, sizeof bytes, fp) != sizeof bytes) clearerr(fp);
  rewind(fp);
  return host_order;
}

// ---- Records ----

Bsn_hydro *bsn_rivulon_read_next_rec(FILE *fp, gint n_grains) {
  return bsn_rivulon_read_next_rec_from_byte_order(fp, n_grains, host_order);
}

Bsn_hydro *bsn_rivulon_read_next_rec_from_byte_order(FILE *fp, gint n_grains, gint order) {
  if (!fp || n_grains < 0) return NULL;
  float head[record_head_values];
  if (read_items(head, record_head_values, fp, order) != record_head_values) return NULL;
  // The concentrations in pieces: a damaged grain count meets the end of
  // the file before it costs memory.
  constexpr gint chunk = 1024;
  std::vector<double> conc;
  float values[chunk];
  for (gint done = 0; done < n_grains;) {
    const gint m = std::min(chunk, n_grains - done);
    if (read_items(values, (guint64)m, fp, order) != (guint64)m) return NULL;
    conc.insert(conc.end(), values, values + m);
    done += m;
  }
  Bsn_hydro *a = bsn_hydro_new(0);
  a->velocity = head[0];
  a->width = head[1];
  a->depth = head[2];
  a->bedload = head[3];
  a->conc = std::move(conc);
  a->n = n_grains;
  a->duration = 1;
  a->time = 0;
  return a;
}

gint bsn_rivulon_read_next_n_recs(FILE *fp, Bsn_hydro **records, gint n_grains, gint n) {
  if (!records) return 0;
  gint count = 0;
  for (gint i = 0; i < std::max(n, 1); ++i) {
    records[i] = bsn_rivulon_read_next_rec(fp, n_grains);
    if (!records[i]) break;
    ++count;
  }
  return count;
}

Bsn_hydro **bsn_rivulon_read_recs(FILE *fp, gint64 rec_0, gint64 n, gint order, GError **error) {
  if (!fp) return NULL;
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!utl_check_requirement(rec_0 >= 0)) return NULL;
  gint64 data_start = 0;
  Bsn_rivulon_header *h = file_header(fp, order, &data_start, error);
  if (!h) return NULL;
  const gint n_grains = h->n_grains;
  bsn_rivulon_header_destroy(h);

  const gint64 bytes = utl_regular_file_bytes(fp);
  if (bytes < 0) {
    g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_NO_SEEK,
                "Cannot find the size of the river-discharge stream");
    return NULL;
  }
  const gint64 size = record_size_of(n_grains);
  const gint64 total = std::max<gint64>((bytes - data_start) / size, 0);
  // A start past the end reads nothing, and its offset cannot overflow.
  rec_0 = std::min(rec_0, total);
  if (fseeko(fp, data_start + rec_0 * size, SEEK_SET) != 0) {
    g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_NO_SEEK,
                "Cannot move within the river-discharge stream: %s", g_strerror(errno));
    return NULL;
  }
  const gint64 left = total - (ftello(fp) - data_start) / size;
  if (n < 0 || n > left) n = left;
  return to_array(read_sequence(fp, n_grains, n, order));
}

Bsn_hydro **bsn_rivulon_read_n_recs(const char *file, gint64 n, gint order, gint *n_seasons,
                                    GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (!file || n == 0) return NULL;
  Utl_owned_file fp(utl_fopen_error(file, "rb", error));
  if (!fp) return NULL;
  Header h(bsn_rivulon_read_header_from_byte_order(fp.get(), order));
  if (!h) return NULL;
  if (n_seasons) *n_seasons = h->n_seasons;
  const gint64 count = n >= 0 ? std::min<gint64>(h->n_samples, n) : h->n_samples;
  // The records follow the header directly.
  std::vector<Bsn_hydro *> records = read_sequence(fp.get(), h->n_grains, count, order);
  if ((gint64)records.size() < count) {
    g_log(NULL, G_LOG_LEVEL_WARNING,
          "Number of items read does not match number of items in header");
    g_log(NULL, G_LOG_LEVEL_DEBUG, "Number of items in header : %d", (int)count);
    g_log(NULL, G_LOG_LEVEL_DEBUG, "Number of items read      : %d", (int)records.size());
  }
  return to_array(records);
}

Bsn_hydro **bsn_rivulon_read(const char *file, gint order, gint *n_seasons, GError **error) {
  return bsn_rivulon_read_n_recs(file, -1, order, n_seasons, error);
}

gint bsn_rivulon_write_record(FILE *fp, const Bsn_hydro *a) {
  return bsn_rivulon_write_record_to_byte_order(fp, a, host_order);
}

gint bsn_rivulon_write_record_to_byte_order(FILE *fp, const Bsn_hydro *a, gint order) {
  if (!fp || !a) return 0;
  std::vector<float> values = {(float)a->velocity, (float)a->width, (float)a->depth,
                               (float)a->bedload};
  for (double c : a->conc) values.push_back((float)c);
  return (gint)write_items(values.data(), values.size(), fp, order);
}

gint bsn_hydro_array_write_rivulon_records(FILE *fp, Bsn_hydro **a) {
  return bsn_hydro_array_write_rivulon_records_to_byte_order(fp, a, host_order);
}

gint bsn_hydro_array_write_rivulon_records_to_byte_order(FILE *fp, Bsn_hydro **a, gint order) {
  for (Bsn_hydro **p = a; p && *p; ++p) bsn_rivulon_write_record_to_byte_order(fp, *p, order);
  return 0;
}

gint bsn_rivulon_write(const char *file, Bsn_hydro **records, gint n_seasons, const char *comment,
                       GError **error) {
  UTL_RETURN_IF_ERROR(error, 0);
  if (!utl_check_requirement(n_seasons > 0)) return 0;
  if (!file || !records || !records[0]) return 0;

  // Every record must have the size the header gives them.
  const gint n_grains = records[0]->n;
  gint64 n_samples = 0;
  for (Bsn_hydro **p = records; *p; ++p, ++n_samples) {
    if ((*p)->n < 1 || (*p)->n != n_grains) {
      g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_BAD_RECORDS,
                  "%s: record %d has %d grain classes where a river-discharge file needs %d "
                  "(at least one)",
                  file, (int)n_samples, (int)(*p)->n, (int)std::max(n_grains, 1));
      return 0;
    }
  }
  if (n_samples > G_MAXINT32) {
    g_set_error(error, BSN_RIVULON_ERROR, BSN_RIVULON_ERROR_BAD_RECORDS,
                "%s: %lld records are more than a river-discharge file holds", file,
                (long long)n_samples);
    return 0;
  }

  FILE *fp = utl_fopen_error(file, "wb", error);
  if (!fp) return 0;
  const gint32 len =
      (gint32)std::min(strlen(comment ? comment : no_comment), (size_t)BSN_RIVULON_MAX_COMMENT);
  bool ok = bsn_rivulon_write_header(fp, n_grains, n_seasons, (gint)n_samples, comment) == 4 + len;
  for (Bsn_hydro **p = records; ok && *p; ++p)
    ok = bsn_rivulon_write_record(fp, *p) == record_head_values + n_grains;
  const int write_errno = errno;
  if (fclose(fp) != 0 && ok) {
    ok = false;
    utl_set_file_error_from_errno(error, file, errno);
  } else if (!ok) {
    utl_set_file_error_from_errno(error, file, write_errno ? write_errno : EIO);
  }
  // What was written of a file is of no use; a device is left alone.
  if (!ok && g_file_test(file, G_FILE_TEST_IS_REGULAR)) g_remove(file);
  return 0;
}

// ---- Positions ----

gint64 bsn_rivulon_record_size(FILE *fp, gint order, const Bsn_rivulon_header *h) {
  if (!fp) return 0;
  Bsn_rivulon_header *owned;
  const Bsn_rivulon_header *use = header_for(fp, order, h, &owned);
  const Header guard(owned);
  return use ? record_size_of(use->n_grains) : 0;
}

gint64 bsn_rivulon_data_start(FILE *fp, gint order, const Bsn_rivulon_header *h) {
  if (!fp) return 0;
  Bsn_rivulon_header *owned;
  const Bsn_rivulon_header *use = header_for(fp, order, h, &owned);
  const Header guard(owned);
  return use ? data_start_of(use) : 0;
}

gint bsn_rivulon_n_grains(FILE *fp, gint order, const Bsn_rivulon_header *h) {
  if (!fp) return 0;
  Bsn_rivulon_header *owned;
  const Bsn_rivulon_header *use = header_for(fp, order, h, &owned);
  const Header guard(owned);
  return use ? use->n_grains : 0;
}

gint64 bsn_rivulon_fseek(FILE *fp, gint64 rec, int whence, gint order) {
  if (!fp) return -1;
  Bsn_rivulon_header *h = file_header(fp, order, NULL, NULL);
  if (!utl_check_requirement(h)) return -1;
  const gint64 start = data_start_of(h);
  const gint64 size = record_size_of(h->n_grains);
  bsn_rivulon_header_destroy(h);
  const gint64 offset = whence == SEEK_SET ? start + rec * size : rec * size;
  if (fseeko(fp, offset, whence) != 0) return -1;
  return (ftello(fp) - start) / size;
}
