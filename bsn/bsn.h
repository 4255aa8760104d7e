// The whole sediment library.
#ifndef BSN_H
#define BSN_H

#include "bsn_bathy.h"
#include "bsn_cell.h"
#include "bsn_cell_props.h"
#include "bsn_constants.h"
#include "bsn_hydro.h"
#include "bsn_property_table.h"
#include "bsn_rivulon.h"
#include "bsn_sediment.h"
#include "bsn_sediment_props.h"
#include "bsn_signal.h"
#include "utils.h"


#endif
