// The checks of the tools' input files that several tools share: the
// sediment file, the floor read from a bathymetry file, the records of a
// river-discharge file and the key-value parameter files of the model
// tools.  Each refusal ends the program with status 1 and names the file
// and the value, in the wording of tool_refuse (tool_common.h).
//
// The module names the sediment library's operations and links no form of
// it: every tool that uses it links the sediment library itself.
#ifndef TOOL_INPUT_H
#define TOOL_INPUT_H

#include <glib.h>

#include "bsn_hydro.h"
#include "bsn_sediment.h"

// The largest values of a river, with room to spare.
constexpr double kToolMaxRiverVelocity = 100.;  // m/s
constexpr double kToolMaxRiverWidth = 1e6;      // m
constexpr double kToolMaxRiverDepth = 1e4;      // m
constexpr double kToolMaxBedload = 1e9;         // kg/s

// Errors of the checks that hand their failure to the caller.
#define TOOL_INPUT_ERROR tool_input_error_quark()
GQuark tool_input_error_quark(void);
enum { TOOL_INPUT_ERROR_NO_GRAIN = 0 };

// A new sediment (bsn_sediment_destroy) scanned from the file, NULL for the
// library's default file.  NULL with the scanner's error when the file
// cannot be scanned, or with TOOL_INPUT_ERROR_NO_GRAIN ("<file>: holds no
// grain type") when it holds none: a file of anything but sediment records
// (an empty file, a binary file, a bathymetry given in its place) scans as
// a file without records, and a basin of no grain type holds nothing.
Bsn_sediment *tool_scan_sediment(const char *file, GError **error);

// The sediment of tool_scan_sediment installed as the environment
// sediment; a failure logs TOOL_MSG_SEDIMENT_SCAN with the file name and
// the error's message (status 1).
void tool_install_sediment(const char *file);

// The floor elevations z (m) of a bathymetry file read at the n positions x
// (m): each within kToolMaxHeight of sea level, else "<file>: elevation at
// <x> m: <z>: ...".  The floor reader refuses what is no number already.
void tool_check_floor(const char *file, const double *x, const double *z, gint64 n);

// Record `number` (from 1) of the river-discharge file: a duration above 0
// and at most kToolMaxDays, and a velocity, width, depth, bed load and
// suspended concentrations that are not negative and no larger than any
// river's ("<file>: record <k>: width (m): 1e+23: must be at most 1e+06").
// A file in the wrong byte order, or one that is not a river file at all,
// reads as records of such numbers.
void tool_check_river_record(const char *file, gint64 number, const Bsn_hydro *record);

// Every record of a key-value file of river records (bsn_hydro_scan),
// checked by tool_check_river_record.  A file that cannot be read passes:
// its reader reports it.
void tool_check_river_file(const char *file);

// The channel profile of the hyperpycnal tools, a delimited table of
// position, bed elevation and width (m), one point a line: every position
// within kToolMaxLength of the origin, every elevation within
// kToolMaxHeight of sea level and every width above 0 and no wider than
// any river ("<file>: point 3: width (m): 0: must be positive").  A NULL
// file (the reader's default), one that cannot be read and one of another
// shape pass: its reader reports them.
void tool_check_channel_file(const char *file);

// Looks at a key-value parameter file before its reader does: warns (at
// every verbosity) when the group is given more than once, the last being
// read, and refuses a value of the group that reads whole as a number but
// not as a finite one ("<file>: group 'ONDREL': label 'time step': inf:
// must be a finite number"), for each number of a comma-separated list.  A
// NULL file (the reader's default) or one that cannot be read passes: its
// reader reports it.  A syntax error ends the program with status 255, as
// the reader's own would.
void tool_check_parameter_file(const char *file, const char *group);

#endif
