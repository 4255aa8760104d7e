// The plume model on its own: its plain input file, its binary grid files
// and its run summary in the plume log (fidlog, plume.h).
//
// Input file.  One value per line, read with the C conversion shown; after
// a value the rest of its line, up to 119 characters, is skipped, so a
// line may carry a comment after its value.  (Blank lines are skipped like
// any white space before a value.)  In order:
//   river:  q (m^3/s) "%lf", u0 (m/s) "%lf", rma_dir (shore normal,
//           radians) "%lf", b0 (m) "%lf", rma (degrees) "%lf"
//           (d0 is not read: the model computes it);
//   n_grains "%2d", 1 to 99;
//   per grain three lines "%lf": river concentration (kg/m^3), removal
//           rate (per day; stored per second), bulk density (kg/m^3);
//   ocean:  cw, vo, v_dir, cc, so, sw, "%lf" each;
//   fjrd "%1d", kwf "%1d", lat "%d", ndy "%2d", ndx "%2d";
//   grid:   ymin "%lf", ymax "%lf";
//   o1, o2, o3, "%d" each.
// The environment file of plumeread2d holds the same without the river,
// the grains and ymin / ymax.  Every value is checked: a missing one, one
// that does not convert, a double that is not finite or a grain count
// outside 1 .. 99 fails the read with PLUME_ERROR_BAD_FILE (plume_scan.h),
// "<file>: line <n>: <field>: ..." naming the value, and the caller's
// records are left as they were.
//
// Grid files.  Five files named by appending ".ccnc", ".ncnc", ".deps",
// ".sln" and ".ualb" to a base name, each in the host's byte order: a
// 32-bit int lx, a 32-bit int ly, a 32-bit int (n_grains for the first
// three, 0 for the last two), the river depth d0 as a double, lx doubles
// xval, ly doubles yval, then the data as doubles: for the three-index
// fields grain by grain, within a grain x node by x node, within an x node
// y node by y node (value [x][y][grain]); for the two-index fields x node
// by x node and y node by y node.  A field the grid does not hold (the
// tracer field without o1) is written as zeros.
#ifndef PLUME_IO_H
#define PLUME_IO_H

#include <glib.h>
#include <stdio.h>

#include "plume.h"

// Reads the input file from the open stream fp (named name in messages)
// into the inputs' river, ocean, n_grains and lat, the grid's ndy, ndx,
// ymin and ymax (and max_lx, max_ly := 0, so that the next run allocates
// afresh) and the options' flags but strt, which the model sets.  Makes
// the river's concentrations (n_grains doubles) and inputs->sedload
// (n_grains records, grain size and diffusion coefficient 0), both new
// GLib memory (g_free) that the caller owns.  inputs->river and
// inputs->ocean must point to the caller's records.  Closes the stream.
// 0; -1, with nothing changed or made and the error set, when a value is
// missing or bad.
gint plumeread(FILE *fp, Plume_inputs *inputs, Plume_grid *grid, Plume_options *options,
               const char *name, GError **error);

// On its first successful call in the process reads the environment file
// at path into the inputs' ocean record and lat, the grid's ndy and ndx
// and the options' fjrd, kwf, o1, o2 and o3; later calls read nothing and
// return 0.  A file that cannot be opened writes "  PlumeRead ERROR:
// Unable to open the input file: <path> \n" on standard error and ends the
// program with status 1.  0; -1, with nothing changed and the error set,
// when a value is missing or bad (a later call tries again).
gint plumeread2d(const char *path, Plume_inputs *inputs, Plume_grid *grid, Plume_options *options,
                 GError **error);

// Writes the five grid files of a finished plume.  A file that cannot be
// opened writes "  PlumeOut1 ERROR: Unable to open the output file. \n"
// and "    fndata = <file> \n" on standard error and ends the program with
// status 1; one that cannot be written whole is removed, with "  PlumeOut1
// ERROR: Unable to write the output file. \n" and the fndata line, and -1
// returned.  0 otherwise.
gint plumeout1(const char *base, Plume_inputs *inputs, Plume_grid *grid);

// Writes the run summary to the plume log while it is open: the model's
// coefficients, the inputs, the grid, the mass balance and the local time
// of the end of the run (ctime).  Always 0.
gint plumelog(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options,
              Plume_mass_bal *mass_bal);

#endif
