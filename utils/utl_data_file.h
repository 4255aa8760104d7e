// The data files installed with the simulator: the default parameter,
// bathymetry, flood, river and sediment files that a reader falls back to
// when it is given no file.  They stand in the data directory chosen when
// the simulator was built (VARROW_DATA_DIR).
#ifndef UTL_DATA_FILE_H
#define UTL_DATA_FILE_H

#include <glib.h>

// The path of the data file of the name ("ondrel_param.kvf"): the data
// directory and the name.  An interned string (GLib's, never freed), the
// same pointer for the same name; NULL for NULL.
const char *utl_data_file(const char *name);

#endif
