/*
 * Moves big-endian items between arrays and streams, asks questions on the terminal, prints
 * messages and reads lines of items. The text functions rest on read_line: the questions trim its
 * result, while utl_scan_str strips the line end and feeds scan_items, whose words scan_array
 * converts with the parser it is given. Nothing is kept between calls except the stream's own
 * position. The line readers report failures through GError, and the binary ones through a count
 * that falls short of n.
 */
#include "utl_io.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "utl_error.h"
#include "utl_file.h"

G_DEFINE_QUARK(utl-io-error-quark, utl_io_error)

namespace {

// Moves n items of Item through convert, one at a time, stopping at the
// first that cannot be read whole.
template <class Item, Item (*convert)(Item)>
guint64 read_items(void *ptr, guint64 n, FILE *fp) {
  if (!ptr || !fp) return 0;
  Item *out = static_cast<Item *>(ptr);
  guint64 count = 0;
  for (guint64 i = 0; i < n; ++i) {
    Item raw;
    // The item goes into raw first, so a partial read does not touch the caller's array. With
    // 4-byte items, n = 4 and 10 bytes left, two items are stored, out[2] and out[3] keep their
    // contents and the result is 2.
    if (fread(&raw, sizeof raw, 1, fp) != 1) break;
    out[i] = convert(raw);
    ++count;
  }
  return count;
}

template <class Item, Item (*convert)(Item)>
guint64 write_items(const void *ptr, guint64 n, FILE *fp) {
  if (!ptr || !fp) return 0;
  const Item *in = static_cast<const Item *>(ptr);
  guint64 count = 0;
  for (guint64 i = 0; i < n; ++i) {
    // The converted copy leaves the caller's array in host order. The count is of items the stream
    // accepted; buffered ones may reach the file only at a flush or close.
    const Item raw = convert(in[i]);
    if (fwrite(&raw, sizeof raw, 1, fp) != 1) break;
    ++count;
  }
  return count;
}

// Swapping is its own inverse, so one function serves reading and writing. On a little-endian host
// 0x00000001 becomes 0x01000000; on a big-endian host nothing changes. Signed items pass through
// as unsigned bit patterns.
guint32 swap32(guint32 x) { return GUINT32_FROM_BE(x); }
guint64 swap64(guint64 x) { return GUINT64_FROM_BE(x); }

// One whole line of fp, its newline kept; FALSE at the end of input with
// nothing read.
bool read_line(FILE *fp, std::string *line) {
  // Clearing first lets utl_input_boolean reuse one string for repeated questions.
  line->clear();
  // An int, not a char, so that the byte 0xFF is not taken for EOF.
  int c;
  while ((c = getc(fp)) != EOF) {
    line->push_back((char)c);
    if (c == '\n') break;
  }
  // A blank line still holds its newline and so counts as read, as does a last line without one.
  return !line->empty();
}

char *trimmed_copy(const std::string &s) { return g_strstrip(g_strdup(s.c_str())); }

// The items of one line for the array readers; FALSE at the end of input or
// on an error (set).
bool scan_items(FILE *fp, std::vector<std::string> *items, GError **error) {
  char *line = utl_scan_str(fp, error);
  if (!line) return false;
  // Neighbouring separators produce empty pieces: "1, 2" splits into "1", "" and "2". Dropping the
  // empty ones leaves two items.
  char **words = g_strsplit_set(line, " \t,", -1);
  for (char **w = words; *w; ++w)
    if (**w) items->push_back(*w);
  g_strfreev(words);
  g_free(line);
  return true;
}

void set_bad_value(GError **error, const std::string &item, const char *kind) {
  g_set_error(error, UTL_IO_ERROR, UTL_IO_ERROR_BAD_VALUE, "%s: Not %s", item.c_str(), kind);
}

bool parse_int(const std::string &s, gint *v) {
  // errno must be cleared because a successful conversion does not reset it. It catches numbers
  // beyond 64 bits, while the range test catches 3000000000; "1.5" fails because the conversion
  // stops at the point. An empty text would pass as 0, but scan_items drops empty items.
  errno = 0;
  char *end;
  const gint64 x = g_ascii_strtoll(s.c_str(), &end, 10);
  if (*end || errno || x < G_MININT || x > G_MAXINT) return false;
  *v = (gint)x;
  return true;
}

bool parse_dbl(const std::string &s, double *v) {
  char *end;
  *v = g_ascii_strtod(s.c_str(), &end);
  return *end == '\0';
}

// Only whole words count, so "y" is refused here although utl_input_boolean accepts it.
bool parse_boolean(const std::string &s, gboolean *v) {
  static const char *const yes[] = {"YES", "ON", "TRUE", "OUI"};
  static const char *const no[] = {"NO", "OFF", "FALSE", "NON"};
  for (const char *w : yes)
    if (g_ascii_strcasecmp(s.c_str(), w) == 0) {
      *v = TRUE;
      return true;
    }
  for (const char *w : no)
    if (g_ascii_strcasecmp(s.c_str(), w) == 0) {
      *v = FALSE;
      return true;
    }
  return false;
}

// Reads one line of items into a new array of T (at least one element, so
// that a line without items is not mistaken for the end of input).
template <class T>
T *scan_array(FILE *fp, gint *len, GError **error, bool (*parse)(const std::string &, T *),
              const char *kind) {
  if (len) *len = 0;
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(fp != NULL, "fp", NULL);
  std::vector<std::string> items;
  if (!scan_items(fp, &items, error)) return NULL;
  T *out = g_new0(T, items.size() + 1);
  // One bad item discards the whole line, and *len is still 0 from the start of the function.
  for (gsize i = 0; i < items.size(); ++i)
    if (!parse(items[i], &out[i])) {
      set_bad_value(error, items[i], kind);
      g_free(out);
      return NULL;
    }
  if (len) *len = (gint)items.size();
  return out;
}

}  // namespace

guint64 utl_fread_int32_from_be(void *ptr, guint64 size, guint64 n, FILE *fp) {
  utl_check_requirement_text(size == sizeof(gint32), "size == sizeof(gint32)");
  return read_items<guint32, swap32>(ptr, n, fp);
}

guint64 utl_fread_int64_from_be(void *ptr, guint64 size, guint64 n, FILE *fp) {
  utl_check_requirement_text(size == sizeof(gint64), "size == sizeof(gint64)");
  return read_items<guint64, swap64>(ptr, n, fp);
}

guint64 utl_fwrite_int32_to_be(const void *ptr, guint64 size, guint64 n, FILE *fp) {
  utl_check_requirement_text(size == sizeof(gint32), "size == sizeof(gint32)");
  return write_items<guint32, swap32>(ptr, n, fp);
}

guint64 utl_fwrite_int64_to_be(const void *ptr, guint64 size, guint64 n, FILE *fp) {
  utl_check_requirement_text(size == sizeof(gint64), "size == sizeof(gint64)");
  return write_items<guint64, swap64>(ptr, n, fp);
}

char *utl_input_str(const char *prompt, const char *default_str) {
  return utl_get_input_val(stdin, prompt, default_str);
}

char *utl_get_input_val(FILE *fp, const char *prompt, const char *default_str) {
  fprintf(stderr, "%s ", prompt ? prompt : "");
  if (default_str) fprintf(stderr, "[%s] ", default_str);
  fprintf(stderr, ": ");
  fflush(stderr);

  std::string line;
  if (!fp || !read_line(fp, &line)) return g_strdup("");
  // Tested before trimming, so only a bare newline selects the default; a line of blanks gives "".
  // Each return is a fresh copy, so the caller frees them all alike.
  if (default_str && line == "\n") return g_strdup(default_str);
  return trimmed_copy(line);
}

gboolean utl_input_boolean(const char *prompt, gboolean default_val) {
  std::string line;
  for (;;) {
    fprintf(stderr, "%s [%s]: ", prompt ? prompt : "", default_val ? "yes" : "no");
    fflush(stderr);
    // Without this return the loop would ask for ever once the input has ended.
    if (!read_line(stdin, &line)) return default_val;
    char *answer = trimmed_copy(line);
    const char first = answer[0];
    g_free(answer);
    // The answer is already trimmed, so a line of blanks selects the default too. "nope" counts as
    // no, while "maybe" asks again.
    if (first == '\0') return default_val;
    if (first == 'y' || first == 'Y') return TRUE;
    if (first == 'n' || first == 'N') return FALSE;
  }
}

void utl_print_msg(int kind, const char *label, char *text) {
  if (text) g_strchomp(text);
  const char *l = label ? label : "";
  const char *t = text ? text : "";
  if (kind == 1) {
    fprintf(stderr, "%s: %s: %s\n", "warning", l, t);
    fflush(stderr);
  } else if (kind == 2) {
    fprintf(stderr, "%s: %s: %s\n", "error", l, t);
    fprintf(stderr, "quitting...\n");
    fflush(stderr);
    utl_exit(-1);
  }
}

char *utl_scan_str(FILE *fp, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(fp != NULL, "fp", NULL);
  std::string line;
  // Cleared so that an old errno is not reported as the cause; a stream error that sets none
  // becomes EIO.
  errno = 0;
  if (!read_line(fp, &line)) {
    if (ferror(fp)) utl_set_file_error_from_errno(error, NULL, errno ? errno : EIO);
    return NULL;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return g_strdup(line.c_str());
}

char **utl_scan_str_array(FILE *fp, gint *len, GError **error) {
  if (len) *len = 0;
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(fp != NULL, "fp", NULL);
  std::vector<std::string> items;
  if (!scan_items(fp, &items, error)) return NULL;
  // The extra zeroed element is the NULL end that g_strfreev needs.
  char **out = g_new0(char *, items.size() + 1);
  for (gsize i = 0; i < items.size(); ++i) out[i] = g_strdup(items[i].c_str());
  if (len) *len = (gint)items.size();
  return out;
}

gint *utl_scan_int_array(FILE *fp, gint *len, GError **error) {
  return scan_array<gint>(fp, len, error, parse_int, "an integer");
}

double *utl_scan_dbl_array(FILE *fp, gint *len, GError **error) {
  return scan_array<double>(fp, len, error, parse_dbl, "a number");
}

gboolean *utl_scan_boolean_array(FILE *fp, gint *len, GError **error) {
  // gboolean is a typedef of gint, so this shares its instantiation with the integer reader; only
  // the parser passed in tells them apart.
  return scan_array<gboolean>(fp, len, error, parse_boolean, "a yes/no word");
}
