// read_daily_values: yearly records of daily values (discharge, stage,
// sediment load) in the USGS or the Canadian daily-values layout, converted
// to SI units and printed as a data record: a row of times and a row of
// values, labelled with the station of the first record.
//
// A record holds twelve months of 31 day slots each; the time of slot j of
// month i of a year is 372 year + 31 i + j - 706800 days (372-day years of
// 31-day months, 0 at the start of 1900), and slots that no calendar has
// (31 February) are printed like any other, usually holding the record's
// no-value marker.  A value above the marker (by more than 1e-5) is
// multiplied by scale and the unit's factor to SI; the others keep the
// marker.
//
// Layouts, every number in the byte order bo (big-endian by default),
// decoded into the host's order whatever the host:
//   usgs  1656 bytes: the parameter code (int32) at 32, the year (int16) at
//         36, the statistic code (int16) at 38, the no-value marker
//         (float32) at 40, 372 float32 values at 44, the station name
//         (48 characters) at 1540, the start month (int16) at 1610, the
//         site code (2), the latitude (6) and the longitude (7) at 1612,
//         1614 and 1620;
//   cdn   1870 bytes: the station identifier (7 characters), the parameter
//         code (a signed byte), the year (int16), 372 float32 values and a
//         flag byte per value (not kept); the other fields are 0.
// Character fields hold at most their width and need no terminator.
//
// Records to skip (start) are read and dropped, so that standard input
// ("-") works as well as a file; a Canadian record skipped is a whole
// record as read, 1870 bytes.  An input that ends early gives a warning and
// the records read so far; one without any record to read is an error, and
// so is an input that cannot be opened (status 1, the file and the
// system's reason named).  A record whose year no gauge keeps (a file of
// another layout or byte order reads as one) or that holds a no-value
// marker or a value that is not a finite number is refused, the record and
// the day named; so are counts below their least (nrecs 1, start 0) and a
// scale factor not above 0 or beyond any change of units.
#include <errno.h>
#include <glib.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tool_common.h"
#include "utl_data_record.h"
#include "utl_error.h"
#include "utl_log.h"
#include "utl_grid.h"
#include "utl_guard.h"

namespace {

const Tool_help &help() {
  static const Tool_help h({" read_daily_values - read a usgs daily values file.",
                            "",
                            " options:",
                            "  nrecs : the number of records to read  [10]",
                            "  start : start reading the data records at the",
                            "        : start-th record [365]",
                            "  del   : the character to delimit the output with [,]",
                            "  rm    : if yes the output will be written row by",
                            "        : row [no]",
                            "  head  : if yes, a header will be written before the",
                            "        : data [no]",
                            "  bo    : specify the byte order of the data [be]",
                            "        : possible values are:",
                            "        :  be - big endian",
                            "        :  le - little endian",
                            "  units : specify the units of the source data [none]",
                            "        : possible values are:",
                            "        :  o cfs  - cubic feet per second.  the",
                            "        :    equivalent si units are m^3/s.",
                            "        :  o ft   - feet.  the equivalent si units are",
                            "        :    meters.",
                            "        :  o tn   - tonnes per day.  the equivalent",
                            "        :    si units are kg/s.",
                            "        :  none - no units",
                            "        : these units will be converted to",
                            "        : corresponding the si units.",
                            "  scale : specify your own scale factor.  this is in",
                            "        : addition to any scaling that may be done in",
                            "        : converting to si units. [1.]",
                            "  fmt   : specify the format of the daily values.",
                            "        :  usgs - usgs daily value format. [default]",
                            "        :  cdn  - canadian daily value format.",
                            "  in    : name of the input file [stdin]",
                            "  v     : be verbose [no]",
                            ""},
                           54);
  return h;
}

// A factor beyond any change of units.
constexpr double kMaxScale = 1e12;

constexpr gint kHostOrder = G_BYTE_ORDER == G_LITTLE_ENDIAN ? 1234 : 4321;

constexpr gint kMonths = 12;
constexpr gint kSlots = 31;
constexpr gint kValues = kMonths * kSlots;

constexpr size_t kUsgsSize = 1656;
constexpr size_t kCdnSize = 7 + 1 + 2 + 4 * kValues + kValues;  // 1870

// Factors to SI by the index of the units word: none, cubic feet per second
// to m^3/s, feet to metres, tonnes per day to kg/s.
constexpr double kFoot = 0.3048;
const double kUnitFactors[] = {1., kFoot * kFoot * kFoot, kFoot, 0.01052188552188552};

// One yearly record, decoded.
struct Daily_record {
  gint32 parameter = 0;
  gint16 year = 0;
  gint16 statistic = 0;
  float no_value = 0.f;
  float values[kValues] = {};
  char station[48 + 1] = "";
  gint16 start_month = 0;
  char site[2 + 1] = "";
  char latitude[6 + 1] = "";
  char longitude[7 + 1] = "";
};

// Numbers of the file at p, swapped when the file's order is not the host's.
struct Decoder {
  gboolean swap;

  guint32 u32(const unsigned char *p) const {
    guint32 v;
    memcpy(&v, p, 4);
    return swap ? GUINT32_SWAP_LE_BE(v) : v;
  }
  gint32 i32(const unsigned char *p) const { return (gint32)u32(p); }
  gint16 i16(const unsigned char *p) const {
    guint16 v;
    memcpy(&v, p, 2);
    return (gint16)(swap ? GUINT16_SWAP_LE_BE(v) : v);
  }
  float f32(const unsigned char *p) const {
    const guint32 bits = u32(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
  }
  void floats(const unsigned char *p, float *dest, gint n) const {
    for (gint k = 0; k < n; ++k) dest[k] = f32(p + 4 * k);
  }
};

// A character field of at most width bytes, terminated.
template <size_t N>
void copy_text(char (&dest)[N], const unsigned char *p, size_t width) {
  static_assert(N >= 1);
  const size_t n = width < N - 1 ? width : N - 1;
  memcpy(dest, p, n);
  dest[n] = '\0';
}

void decode_usgs(const unsigned char *b, const Decoder &d, Daily_record *r) {
  r->parameter = d.i32(b + 32);
  r->year = d.i16(b + 36);
  r->statistic = d.i16(b + 38);
  r->no_value = d.f32(b + 40);
  d.floats(b + 44, r->values, kValues);
  copy_text(r->station, b + 1540, 48);
  r->start_month = d.i16(b + 1610);
  copy_text(r->site, b + 1612, 2);
  copy_text(r->latitude, b + 1614, 6);
  copy_text(r->longitude, b + 1620, 7);
}

void decode_cdn(const unsigned char *b, const Decoder &d, Daily_record *r) {
  copy_text(r->station, b, 7);
  r->parameter = (gint8)b[7];
  r->year = d.i16(b + 8);
  d.floats(b + 10, r->values, kValues);
}

// The years of daily-value records: gauges keep no older ones, and a
// record of another layout or byte order reads as years far outside.
constexpr gint kFirstYear = 1700;
constexpr gint kLastYear = 2300;

// Refuses a record that holds no year of a gauge's records, or a no-value
// marker or a day's value that is not a finite number (number from 1).
void check_record(const char *file, gint number, const Daily_record &r) {
  const Utl_owned_str year(g_strdup_printf("%s: record %d: year", file, number));
  tool_check_range(year.get(), r.year, kFirstYear, kLastYear);
  const Utl_owned_str marker(g_strdup_printf("%s: record %d: no-value marker", file, number));
  tool_check_finite(marker.get(), r.no_value);
  for (gint i = 0; i < kMonths; ++i)
    for (gint j = 0; j < kSlots; ++j)
      if (!isfinite(r.values[i * kSlots + j])) {
        const Utl_owned_str day(
            g_strdup_printf("%s: record %d: month %d, day %d", file, number, i + 1, j + 1));
        tool_check_finite(day.get(), r.values[i * kSlots + j]);
      }
}

// Reads the next record into bytes; FALSE when the input ends before a
// whole record.
gboolean read_record(FILE *fp, std::vector<unsigned char> &bytes) {
  return fread(bytes.data(), 1, bytes.size(), fp) == bytes.size();
}

void add_label(Utl_data_record *record, const char *label, const char *format, ...)
    G_GNUC_PRINTF(3, 4);
void add_label(Utl_data_record *record, const char *label, const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *value = g_strdup_vprintf(format, args);
  va_end(args);
  utl_data_record_add_label(record, label, value);
  g_free(value);
}

}  // namespace

int main(int argc, char *argv[]) {
  Utl_args *args = tool_kv_start(argc, argv, NULL, help().lines());
  // No verbosity option: the readers' informational and debugging
  // messages stay hidden, their messages, warnings and errors are shown.
  utl_set_verbosity_level(4);
  static const char *const order_keys[] = {"be", "le", NULL};
  static const char *const format_keys[] = {"usgs", "cdn", NULL};
  static const char *const unit_keys[] = {"none", "cfs", "ft", "tn", NULL};
  const gint n_recs = tool_get_opt_int(args, "nrecs", G_MAXINT32);
  const gint start = tool_get_opt_int(args, "start", 0);
  const double scale = tool_get_opt_dbl(args, "scale", 1.);
  char *delimiter = utl_get_opt_str(args, "del", ",");
  char *in = utl_get_opt_str(args, "in", "-");
  const gboolean row_major = utl_get_opt_bool(args, "rm", FALSE);
  const gboolean header = utl_get_opt_bool(args, "head", FALSE);
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  const gint order = utl_get_opt_key(args, "bo", 0, order_keys) == 0 ? 4321 : 1234;
  const gboolean cdn = utl_get_opt_key(args, "fmt", 0, format_keys) == 1;
  const gint units = utl_get_opt_key(args, "units", 0, unit_keys);
  utl_destroy_args(args);

  tool_check_count("nrecs", n_recs, 1, G_MAXINT32);
  tool_check_count("start", start, 0, G_MAXINT32);
  tool_check_positive("scale", scale, kMaxScale);

  const gboolean from_stdin = g_strcmp0(in, "-") == 0;
  const char *in_name = from_stdin ? "standard input" : in;
  FILE *fp = stdin;
  if (!from_stdin) {
    fp = fopen(in, "rb");
    if (!fp) tool_fail("%s: %s", in, g_strerror(errno));
  }

  if (verbose) {
    fprintf(stderr, "host byte order   : %d\n", kHostOrder);
    fprintf(stderr, "source byte order : %d\n", order);
    fprintf(stderr, "source units      : %s\n", unit_keys[units]);
  }

  const Decoder decoder = {order != kHostOrder};
  std::vector<unsigned char> bytes(cdn ? kCdnSize : kUsgsSize);
  gint skipped = 0;
  while (skipped < start && read_record(fp, bytes)) ++skipped;

  const double factor = scale * kUnitFactors[units];
  std::vector<double> times, values;
  Daily_record first;
  gint n_read = 0;
  if (skipped == start) {
    for (; n_read < n_recs; ++n_read) {
      if (!read_record(fp, bytes)) {
        fprintf(stderr, "warning : reached and of file after only %d records.\n", n_read);
        break;
      }
      Daily_record r;
      (cdn ? decode_cdn : decode_usgs)(bytes.data(), decoder, &r);
      check_record(in_name, skipped + n_read + 1, r);
      for (gint i = 0; i < kMonths; ++i)
        for (gint j = 0; j < kSlots; ++j) {
          double v = r.values[i * kSlots + j];
          if (v > r.no_value + 1e-5) v *= factor;
          times.push_back(372. * r.year + 31. * i + j - 706800.);
          values.push_back(v);
        }
      if (n_read == 0) first = r;
    }
  }
  if (fp != stdin) fclose(fp);
  if (n_read == 0)
    tool_fail("%s: no record of daily values to read after %d skipped", in_name, skipped);

  Utl_data_record *record = utl_data_record_new();
  add_label(record, "station", "%s", first.station);
  add_label(record, "site code", "%s", first.site);
  add_label(record, "latitude", "%s", first.latitude);
  add_label(record, "longitude", "%s", first.longitude);
  add_label(record, "parameter", "%d", first.parameter);
  add_label(record, "statistic", "%d", first.statistic);
  add_label(record, "no value", "%f", first.no_value);
  add_label(record, "start month", "%d", first.start_month);
  add_label(record, "start year", "%d", first.year);
  add_label(record, "number of years", "%d", n_read);
  utl_grid_resize(record->g, 0, (gint64)times.size());
  utl_data_record_add_row(record, times.data());
  utl_data_record_add_row(record, values.data());

  char *name = g_path_get_basename(argv[0]);
  utl_data_record_print(record, name, delimiter, row_major, header, stdout);
  g_free(name);
  utl_data_record_destroy(record);
  g_free(delimiter);
  g_free(in);
  return 0;
}
