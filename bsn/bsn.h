// The whole sediment library.
#ifndef BSN_H
#define BSN_H

#include "bsn_bathy.h"
#include "bsn_cell.h"
#include "bsn_cell_grid.h"
#include "bsn_cell_props.h"
#include "bsn_channel.h"
#include "bsn_column.h"
#include "bsn_constants.h"
#include "bsn_cube.h"
#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_cube_time.h"
#include "bsn_cube_wide.h"
#include "bsn_diag.h"
#include "bsn_epoch.h"
#include "bsn_hydro.h"
#include "bsn_image.h"
#include "bsn_process.h"
#include "bsn_process_queue.h"
#include "bsn_property_file.h"
#include "bsn_property_table.h"
#include "bsn_river.h"
#include "bsn_rivulon.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "bsn_shore.h"
#include "bsn_signal.h"
#include "bsn_tripod.h"
#include "bsn_version.h"
#include "bsn_wave.h"
#include "utils.h"


#endif
