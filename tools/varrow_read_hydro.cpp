// varrow-read-hydro: reports on, joins, cuts and converts binary
// river-discharge files of the outside river model.
//
// The inputs (--in-file or --join, a comma-separated list; standard input
// without either) are read in the source byte order (--from) one after the
// other, --n-recs records of each from record --start-rec on (all that
// remain for --n-recs below 1), --buffer records at a time.  The output on
// standard output is chosen by --out-type:
//   rivulon      one river-discharge file in the destination byte order
//                (--to): the records as read, under a header that counts
//                exactly the records written, so that a converted file
//                reads back to the same records;
//   ascii        the water discharge (m^3/s) once a day, of every buffer
//                grouped into flood events (the days of flow density above
//                1045 kg/m^3, the stretches between them averaged);
//   hyperpycnal  the events that sink below sea water, as river records;
//   hypopycnal   the events that do not.
// With --info the joined header is reported instead and nothing is
// written.  Input is always read as a binary river-discharge file: the
// input type (--in-type) is checked and changes nothing.
//
// A buffer of fewer than one record would never advance, and a negative
// first record, or one past the end of a file, is no record: all are
// refused, as are a number that is not finite, a fraction outside 0 to 1
// and a record that holds what no river does (tool_input.h: a file read
// in the wrong byte order reads as such records), the file and record
// named.  Standard input may be a
// pipe: it is read whole into a scratch file first.
#include <errno.h>
#include <glib.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bsn_hydro.h"
#include "bsn_rivulon.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_log.h"
#include "utl_units.h"

namespace {

const Tool_version kVersion = {"varrow-read-hydro", 0, 1, 0, TRUE};
constexpr const char *kContext = "varrow-read-hydro";

// The flow density (kg/m^3) above which a day is a flood event.
constexpr double kEventDensity = 1045.;

enum Out_type { OUT_RIVULON = 0, OUT_ASCII = 1, OUT_HYPERPYCNAL = 2, OUT_HYPOPYCNAL = 3 };

constexpr gint kLittleEndian = 1234;
constexpr gint kBigEndian = 4321;

// What the callbacks of the command line set.
struct Callback_options {
  std::vector<std::string> files;
  gint out_type = OUT_RIVULON;
  gint to = kLittleEndian;
  gint from = kLittleEndian;
};
Callback_options opts;

gboolean is_option(const char *name, std::initializer_list<const char *> names) {
  return std::any_of(names.begin(), names.end(),
                     [name](const char *n) { return g_strcmp0(name, n) == 0; });
}

gboolean invalid_option(const char *name, GError **error) {
  g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_FAILED, "Invalid option name (%s)", name);
  return FALSE;
}

gboolean on_files(const char *name, const char *value, gpointer, GError **error) {
  if (!value) return FALSE;
  if (!is_option(name, {"-i", "--in-file", "--join"})) return invalid_option(name, error);
  char **list = g_strsplit(value, ",", -1);
  if (!list) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_FAILED,
                "Failed to parse comma-separated list of files to concatenate");
    return FALSE;
  }
  opts.files.assign(list, list + g_strv_length(list));
  g_strfreev(list);
  return TRUE;
}

gboolean on_type(const char *name, const char *value, gpointer, GError **error) {
  if (!value) return FALSE;
  if (!is_option(name, {"--in-type", "--out-type"})) return invalid_option(name, error);
  static const char *const types[] = {"rivulon", "ascii", "hyperpycnal", "hypopycnal"};
  gint type = -1;
  for (gint k = 0; k < 4; ++k)
    if (g_ascii_strcasecmp(value, types[k]) == 0) type = k;
  if (type < 0) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
                "Unknown file format (%s): must be either RIVULON or ASCII", value);
    return FALSE;
  }
  if (g_strcmp0(name, "--out-type") == 0) opts.out_type = type;
  return TRUE;
}

gboolean on_byte_order(const char *name, const char *value, gpointer, GError **error) {
  if (!value) return FALSE;
  if (g_strcmp0(name, "--swap") == 0) {
    opts.from = kLittleEndian;
    opts.to = kBigEndian;
    return TRUE;
  }
  if (!is_option(name, {"--to", "--from"})) return invalid_option(name, error);
  gint order = 0;
  if (g_ascii_strcasecmp(value, "BIG") == 0 || g_ascii_strcasecmp(value, "BIG-ENDIAN") == 0)
    order = kBigEndian;
  else if (g_ascii_strcasecmp(value, "LITTLE") == 0 ||
           g_ascii_strcasecmp(value, "LITTLE-ENDIAN") == 0)
    order = kLittleEndian;
  if (order == 0) {
    g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
                "Unknown byte order (%s): must be either BIG-ENDIAN or LITTLE-ENDIAN", value);
    return FALSE;
  }
  (g_strcmp0(name, "--to") == 0 ? opts.to : opts.from) = order;
  return TRUE;
}

const char *order_name(gint order) {
  return order == kBigEndian ? "big endian" : "little endian";
}

// The debugging lines of the run, under the names the reader knows them by.
#define debug_int(label, x) \
  utl_debug_print_int(kContext, label, (long long)(x), __FILE__, __LINE__)
#define debug_ptr(label, x) \
  utl_debug_print_ptr(kContext, label, (const void *)(x), __FILE__, __LINE__)

gint count(Bsn_hydro **records) {
  gint n = 0;
  for (Bsn_hydro **r = records; r && *r; ++r) ++n;
  return n;
}

// Writes the events of one buffer as the text output types ask.
void write_events(Bsn_hydro **events, gint out_type) {
  for (Bsn_hydro **e = events; e && *e; ++e) {
    switch (out_type) {
      case OUT_ASCII: {
        const double q = bsn_hydro_water_flux(*e);
        for (gint day = 0; day < bsn_hydro_duration(*e); ++day) printf("%f\n", q);
        break;
      }
      case OUT_HYPERPYCNAL:
        if (bsn_hydro_is_hyperpycnal(*e)) bsn_hydro_fprint_rec(stdout, *e, NULL);
        break;
      case OUT_HYPOPYCNAL:
        if (!bsn_hydro_is_hyperpycnal(*e)) bsn_hydro_fprint_rec(stdout, *e, NULL);
        break;
      default:
        utl_mark_unreachable();
    }
  }
}

void copy_stream(FILE *from, FILE *to) {
  rewind(from);
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, from)) > 0;)
    if (fwrite(buf, 1, n, to) != n) break;
}

// The stream itself when it can go back (the headers are read twice, the
// records found by their place), else a scratch file holding all of it: a
// pipe into standard input.
FILE *seekable_input(FILE *fp) {
  if (fseeko(fp, 0, SEEK_CUR) == 0) return fp;
  FILE *copy = tmpfile();
  if (!copy) tool_fail("%s: cannot make a scratch file: %s", kContext, g_strerror(errno));
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;)
    if (fwrite(buf, 1, n, copy) != n) break;
  if (ferror(fp) || ferror(copy) || fflush(copy) != 0)
    tool_fail("%s: cannot read standard input: %s", kContext, g_strerror(errno));
  rewind(copy);
  return copy;
}

}  // namespace

int main(int argc, char *argv[]) {
  double dt = UTL_DAYS_PER_YEAR;
  double fraction = 1.;
  gint n_recs = -1;
  gint buf_len = 365;
  gint n_events = 5;
  gint start = 0;
  gboolean just_events = FALSE;
  gint verbosity = 5;
  gboolean version = FALSE;
  gboolean debug = FALSE;
  gboolean info = FALSE;
  const GOptionEntry entries[] = {
      {"in-file", 'i', 0, G_OPTION_ARG_CALLBACK, (gpointer)on_files, "Input file", "<file>"},
      {"in-type", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer)on_type, "Input file type", "TYPE"},
      {"out-type", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer)on_type, "Output file type", "TYPE"},
      {"dt", 'T', 0, G_OPTION_ARG_DOUBLE, &dt, "Duration (days)", "TIME"},
      {"fraction", 'f', 0, G_OPTION_ARG_DOUBLE, &fraction, "Fraction of sediment", "FRAC"},
      {"n-recs", 'N', 0, G_OPTION_ARG_INT, &n_recs, "Number of records", "N"},
      {"buffer", 'l', 0, G_OPTION_ARG_INT, &buf_len, "Buffer length", "LEN"},
      {"events", 'n', 0, G_OPTION_ARG_INT, &n_events, "Number of events", "N"},
      {"start-rec", 's', 0, G_OPTION_ARG_INT, &start, "Start record", "N"},
      {"just-events", 'e', 0, G_OPTION_ARG_NONE, &just_events, "Don't include non-floods", NULL},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &verbosity, "Verbosity level", "n"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {"debug", 'd', 0, G_OPTION_ARG_NONE, &debug, "Write debug messages", NULL},
      {"info", 0, 0, G_OPTION_ARG_NONE, &info, "Print file info", NULL},
      {"swap", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer)on_byte_order, "Swap byte order", NULL},
      {"to", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer)on_byte_order, "Destination byte order",
       "[big|little]"},
      {"from", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer)on_byte_order, "Source byte order",
       "[big|little]"},
      {"join", 0, 0, G_OPTION_ARG_CALLBACK, (gpointer)on_files, "Files to join",
       "file1[,file2[,file3]]"},
      {},
  };

  tool_start();
  tool_parse_options("Read a Rivulon river file", entries, &argc, &argv);
  tool_handle_version(version, &kVersion);
  tool_handle_debug(debug, "VARROW_READ_RIVER");
  utl_set_verbosity_level(verbosity);
  (void)dt;
  (void)n_events;
  (void)just_events;

  tool_check_positive("--dt", dt, kToolMaxDays);
  tool_check_range("--fraction", fraction, 0., 1.);
  tool_check_count("--buffer", buf_len, 1, G_MAXINT32);
  tool_check_count("--events", n_events, 0, G_MAXINT32);
  tool_check_count("--start-rec", start, 0, G_MAXINT32);

  // The inputs, NULL-terminated for the header reader.
  std::vector<FILE *> fps;
  std::vector<std::string> names = opts.files;
  for (const std::string &name : names) {
    GError *error = NULL;
    FILE *fp = utl_fopen_error(name.c_str(), "rb", &error);
    utl_exit_on_error(error, "%s", kContext);
    fps.push_back(fp);
  }
  if (fps.empty()) {
    fps.push_back(seekable_input(stdin));
    names.push_back("stdin");
  }
  fps.push_back(NULL);

  GError *error = NULL;
  Bsn_rivulon_header *joined =
      bsn_rivulon_join_header_from_byte_order(fps.data(), opts.from, &error);
  utl_exit_on_error(error, "%s", kContext);
  if (!joined) tool_fail("%s: no river-discharge header to read", names[0].c_str());

  if (info) {
    char *all_names = g_strdup(names[0].c_str());
    for (size_t k = 1; k < names.size(); ++k) {
      char *more = g_strconcat(all_names, ";", names[k].c_str(), NULL);
      g_free(all_names);
      all_names = more;
    }
    g_info("File name             : %s", all_names);
    g_info("Number of grain sizes : %d", joined->n_grains);
    g_info("Number of seasons     : %d", joined->n_seasons);
    g_info("Number of records     : %d", joined->n_samples);
    g_info("Number of years       : %f", (double)joined->n_samples / joined->n_seasons);
    g_info("Comment               : %s", joined->comment.c_str());
    g_info("Byte order            : %s", order_name(opts.from));
    g_free(all_names);
    bsn_rivulon_header_destroy(joined);
    for (FILE *fp : fps)
      if (fp && fp != stdin) fclose(fp);
    return 0;
  }

  g_info("First record           : %d", start);
  g_info("Number of records      : %d", n_recs);
  g_info("Buffer length          : %d", buf_len);
  g_info("Fraction of load       : %f", fraction);
  g_info("Source byte order      : %s", order_name(opts.from));
  g_info("Destination byte order : %s", order_name(opts.to));

  debug_int("out_type", opts.out_type);
  debug_ptr("h", joined);
  debug_int("tot_recs", n_recs >= 1 ? n_recs : joined->n_samples - start);

  // The records of a river-discharge file wait in a scratch file until
  // their number is known for the header.
  FILE *records_out = NULL;
  gint64 n_written = 0;
  if (opts.out_type == OUT_RIVULON) {
    records_out = tmpfile();
    if (!records_out) tool_fail("%s: cannot make a scratch file: %s", kContext, g_strerror(errno));
  }

  for (size_t k = 0; fps[k]; ++k) {
    FILE *fp = fps[k];
    Bsn_rivulon_header *h = bsn_rivulon_read_header_from_byte_order(fp, opts.from);
    if (!h)
      tool_fail("%s: not a river-discharge file in %s byte order", names[k].c_str(),
                order_name(opts.from));
    debug_ptr("fp", fp);
    debug_int("h->n_grains", h->n_grains);
    debug_int("h->n_seasons", h->n_seasons);
    debug_int("h->n_samples", h->n_samples);
    utl_debug_print_str(kContext, "h->comment", h->comment.c_str(), __FILE__, __LINE__);
    if (start > 0 && start >= h->n_samples)
      tool_refuse("--start-rec", std::to_string(start).c_str(), "%s holds %d records",
                  names[k].c_str(), h->n_samples);
    const gint64 total = n_recs >= 1 ? n_recs : (gint64)h->n_samples - start;
    const gint64 top = start + total;
    bsn_rivulon_header_destroy(h);
    debug_int("top_rec", top);
    debug_int("buf_len", buf_len);
    debug_int("start", start);
    debug_int("top_block", (top + 1) / buf_len);

    for (gint64 i = start; i < top; i += buf_len) {
      debug_int("i", i);
      Bsn_hydro **recs =
          bsn_rivulon_read_recs(fp, i, std::min<gint64>(buf_len, top - i), opts.from, &error);
      utl_exit_on_error(error, "%s: %s", kContext, names[k].c_str());
      const gint all_recs = count(recs);
      for (gint r = 0; r < all_recs; ++r)
        tool_check_river_record(names[k].c_str(), i + r + 1, recs[r]);
      if (all_recs == 0) {
        bsn_hydro_array_destroy(recs);
        break;
      }
      if (records_out) {
        bsn_hydro_array_write_rivulon_records_to_byte_order(records_out, recs, opts.to);
        n_written += all_recs;
        debug_int("all_recs", all_recs);
      } else {
        Bsn_hydro **events = bsn_hydro_array_eventize_conc(recs, kEventDensity);
        debug_int("all_recs", all_recs);
        debug_int("big_recs", count(events));
        write_events(events, opts.out_type);
        bsn_hydro_array_destroy(events);
      }
      bsn_hydro_array_destroy(recs);
    }
    if (fp != stdin) fclose(fp);
  }

  if (records_out) {
    if (ferror(records_out) || n_written > G_MAXINT32)
      tool_fail("%s: cannot hold the records to write", kContext);
    char *comment = g_strcompress(joined->comment.c_str());
    bsn_rivulon_write_header_to_byte_order(stdout, joined->n_grains, joined->n_seasons,
                                           (gint)n_written, comment, opts.to);
    g_free(comment);
    copy_stream(records_out, stdout);
    fclose(records_out);
  }
  bsn_rivulon_header_destroy(joined);

  if (fflush(stdout) != 0 || ferror(stdout))
    tool_fail("%s: cannot write standard output: %s", kContext, g_strerror(errno));
  fclose(stdout);
  return 0;
}
