// The whole utility library.
#ifndef UTILS_H
#define UTILS_H

#include "utl_args.h"
#include "utl_data_file.h"
#include "utl_data_record.h"
#include "utl_dbl_array.h"
#include "utl_dbl_grid.h"
#include "utl_dlm_file.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_geometry.h"
#include "utl_grid.h"
#include "utl_input_val.h"
#include "utl_io.h"
#include "utl_key_file.h"
#include "utl_log.h"
#include "utl_mem.h"
#include "utl_misc.h"
#include "utl_ndgrid.h"
#include "utl_num.h"
#include "utl_num_array.h"
#include "utl_option.h"
#include "utl_project.h"
#include "utl_rand.h"
#include "utl_scanner.h"
#include "utl_sequence.h"
#include "utl_status.h"
#include "utl_str.h"
#include "utl_symbol_table.h"
#include "utl_thread_pool.h"

#endif
