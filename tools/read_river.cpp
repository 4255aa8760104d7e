// read_river: one property of a binary river-discharge file, one value a
// day, over dt days.
//
// The file (in; "-" for standard input) is read in the host's byte order
// from its first record, starting again at its first record when dt
// outlasts it, record by record or (buf=yes) through a buffer of len days
// reduced to its nsig largest floods with the stretches between them
// averaged.  The property's word heads the output; then the property of
// every record once per started day of it, the last record cut to end at
// dt.
//
// A buffer of fewer than one day would never advance and a negative number
// of events keeps none: both are refused, as are a span of time that is
// not finite or below 0, a buffer of more than a million days and a
// negative count.  A record that holds what no river does (tool_input.h:
// a file of the other byte order reads as such records) is refused, the
// record named; so is one of no positive duration, which would never
// bring the time forward.
#include <glib.h>
#include <stdio.h>

#include <vector>

#include "bsn_hydro.h"
#include "tool_common.h"
#include "tool_input.h"
#include "utl_error.h"
#include "utl_log.h"
#include "utl_units.h"

namespace {

const Tool_help &help() {
  static const Tool_help h({" read_river - read a rivulon output file.",
                            "",
                            " options:",
                            "  dt    : the number of days to print [365]",
                            "  nrecs : the number of records to read  [10]",
                            "  len   : the length of the buffer [365]",
                            "  nsig  : the number of significant events [10]",
                            "  start : indicate the record to start on [0]",
                            "  prop  : indicate the property to read [q]",
                            "        : q   = water flux",
                            "        : qs  = suspended sediment flux",
                            "        : v   = river velocity",
                            "        : w   = river width",
                            "        : d   = river depth",
                            "        : bed = bedload flux",
                            "  v     : be verbose [no]",
                            "  buf   : use a buffer to process the input file [no]",
                            "  in    : name of the input file [stdin]",
                            ""},
                           54);
  return h;
}

// A buffer of more days than three thousand years of a river.
constexpr gint kMaxBuffer = 1000000;

// The properties by the index of their word.
const char *const kPropWords[] = {"q", "qs", "v", "w", "d", "bed", NULL};
double (*const kProps[])(const Bsn_hydro *) = {
    bsn_hydro_water_flux, bsn_hydro_suspended_flux, bsn_hydro_velocity,
    bsn_hydro_width,      bsn_hydro_depth,          bsn_hydro_bedload,
};

}  // namespace

// Prints the property of the records of f, once per started day of each,
// until dt days have passed, the last record cut to end at dt; returns the
// records read (the caller's).
std::vector<Bsn_hydro *> read_river(Bsn_hydro_file *f, const char *name, double dt,
                                    double (*property)(const Bsn_hydro *)) {
  std::vector<Bsn_hydro *> kept;
  for (double elapsed = 0.; elapsed < dt;) {
    Bsn_hydro *r = bsn_hydro_file_read_record(f);
    if (!r) tool_fail("%s: no record to read", name);
    tool_check_river_record(name, (gint64)kept.size() + 1, r);
    if (elapsed + bsn_hydro_duration(r) > dt) bsn_hydro_set_duration(r, dt - elapsed);
    const double value = property(r);
    for (gint day = 1; day - 1 < bsn_hydro_duration(r); ++day) printf("%f\n", value);
    elapsed += bsn_hydro_duration(r);
    kept.push_back(r);
  }
  return kept;
}

int main(int argc, char *argv[]) {
  Utl_args *args = tool_kv_start(argc, argv, NULL, help().lines());
  // No verbosity option: the readers' informational and debugging
  // messages stay hidden, their messages, warnings and errors are shown.
  utl_set_verbosity_level(4);
  const double dt = tool_get_opt_dbl(args, "dt", UTL_DAYS_PER_YEAR);
  const gint n_recs = tool_get_opt_int(args, "nrecs", 10);
  const gint buf_len = tool_get_opt_int(args, "len", 365);
  const gint n_sig = tool_get_opt_int(args, "nsig", 5);
  const gint start = tool_get_opt_int(args, "start", 0);
  const gboolean verbose = utl_get_opt_bool(args, "v", FALSE);
  const gboolean buffered = utl_get_opt_bool(args, "buf", FALSE);
  char *in = utl_get_opt_str(args, "in", "-");
  const gint prop = utl_get_opt_key(args, "prop", 0, kPropWords);
  char *prop_word = utl_get_opt_str(args, "prop", "q");
  utl_destroy_args(args);

  if (verbose) {
    fprintf(stderr, "--- head ---\n");
    fprintf(stderr, "total time (days) : %f\n", dt);
    fprintf(stderr, "n records    : %d\n", n_recs);
    fprintf(stderr, "buf length   : %d\n", buf_len);
    fprintf(stderr, "n sig events : %d\n", n_sig);
    fprintf(stderr, "start        : %d\n", start);
    fprintf(stderr, "property     : %s\n", prop_word);
    fprintf(stderr, "buffer       : %d\n", buffered ? 1 : 0);
  }
  tool_check_range("dt", dt, 0., kToolMaxDays);
  tool_check_count("nrecs", n_recs, 0, G_MAXINT32);
  tool_check_count("len", buf_len, 1, kMaxBuffer);
  tool_check_count("nsig", n_sig, 0, G_MAXINT32);
  tool_check_count("start", start, 0, G_MAXINT32);

  GError *error = NULL;
  Bsn_hydro_file *f = bsn_hydro_file_new(in, BSN_HYDRO_FILE_RIVULON, buffered, TRUE, &error);
  // The reader's message names the file.
  if (!f && error) tool_fail("%s", error->message);
  if (!f) tool_fail("%s: cannot read the river file", in);
  bsn_hydro_file_set_sig_values(f, n_sig);
  bsn_hydro_file_set_buffer_length(f, buf_len);

  printf("%s\n", prop_word);
  std::vector<Bsn_hydro *> kept = read_river(f, in, dt, kProps[prop]);

  if (verbose) {
    double total = 0., total_qs = 0.;
    for (const Bsn_hydro *r : kept) {
      total += kProps[prop](r) * bsn_hydro_duration(r);
      total_qs += bsn_hydro_suspended_load(r);
    }
    fprintf(stderr, "--- tail ---\n");
    fprintf(stderr, "n events         : %d\n", (gint)kept.size());
    fprintf(stderr, "total            : %f\n", total);
    fprintf(stderr, "total qs         : %f\n", total_qs);
  }

  for (Bsn_hydro *r : kept) bsn_hydro_destroy(r);
  bsn_hydro_file_destroy(f);
  g_free(prop_word);
  g_free(in);
  return 0;
}
