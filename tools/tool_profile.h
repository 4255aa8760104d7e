// The profile basin of the storm and mud tools: a sediment cube of one row
// of columns along a bathymetry profile, each column already holding one
// cell of evenly mixed sediment, and the grain-size files they write.
#ifndef TOOL_PROFILE_H
#define TOOL_PROFILE_H

#include "bsn_cube.h"
#include "utl_file.h"

// Reads the floor of the bathymetry file (tool_input_path: "-" and "stdin"
// read standard input) at the positions 0, dx, 2 dx ... below len, keeping
// those the file covers (n of them), and installs the sediment of the
// sediment file as the environment sediment.  Returns a new cube of 1 by n
// columns (bsn_cube_destroy): column i at y position x_i on the base
// z_i - t, holding one cell of thickness t made of equal amounts of every
// grain type, so that its surface lies at the floor z_i.
//
// The caller has checked dx, len and t, which the messages name as "dx",
// "len" and "t".  An unreadable bathymetry or sediment file ends the
// program with the shared messages (status 1); so do positions beyond
// kToolMaxLength / 1 m of them, a floor beyond kToolMaxHeight, a sediment
// of no grain type and a profile of which the file covers fewer than
// min_columns positions.
Bsn_cube *tool_profile_basin(const char *bathy_file, const char *sediment_file, double dx,
                             double len, double t, gint min_columns);

// Writes the property "grain" of the whole cube to the property file
// `file`, as one block.  A file that cannot be opened ends the program.
void tool_write_grain(const Bsn_cube *cube, const char *file);

// tool_write_grain to the next name of the numbered file list.
void tool_write_next_grain(const Bsn_cube *cube, Utl_file_list *files);

#endif
