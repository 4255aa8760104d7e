// The names of a run's output files, kept for the whole run so that no
// output file is written twice within it.
//
// Checkpoints and data dumps write numbered sets of files,
// <prefix><NNNN><suffix>.  Each epoch has instances of its own, so the
// numbers are not theirs to count: a set takes the next number of the run
// for its names, one above the highest number any earlier set of the run
// gave one of them.  The checkpoints of two epochs into one directory are
// thus 0001, 0002, 0003, ..., and two dumps into one directory never share
// a file.
//
// A measuring-station file is one series of records.  The first station of
// the run to write it begins it (header and first record); every later one
// of the run, in the same epoch or a later one, appends its records to it.
// That is sound only when they would write the same header: a station whose
// header would differ (another measurement, another number of stations,
// another origin) is refused when its instance is set up.
//
// Files are told apart by their absolute paths, so that "out", "./out" and
// "out/" are one directory.  The run is the program's: varrow_initialize
// starts a new one with varrow_outputs_reset.  Not for use from two threads.
#ifndef VARROW_OUTPUTS_H
#define VARROW_OUTPUTS_H

#include <glib.h>

#include <string>
#include <vector>

// Forgets every file of the run before: the next run numbers from 0001 and
// begins its station files anew.
void varrow_outputs_reset(void);

// The number of the next set of files <prefix><NNNN><suffix>, one for each
// suffix: one above the highest number that any set of the run gave one of
// these names (1 for names new to the run).  The number is taken.
gint32 varrow_outputs_next_number(const char *prefix, const std::vector<std::string> &suffixes);

// Claims a measuring-station file for a station whose header is described
// by `header` (a text that tells headers apart).  TRUE when the file is new
// to the run or was claimed with the same description; otherwise FALSE with
// an error of VARROW_ERROR that names the file and both descriptions.
gboolean varrow_outputs_claim_station(const char *file, const char *header, GError **error);

// Marks the station file begun and tells whether a station of the run had
// begun it before: TRUE means append to it, FALSE write it from its start.
gboolean varrow_outputs_begin_station(const char *file);

#endif
