// The whole utility library.
#ifndef UTILS_H
#define UTILS_H

#include "utl_error.h"
#include "utl_file.h"
#include "utl_log.h"
#include "utl_misc.h"
#include "utl_dbl_array.h"
#include "utl_num.h"
#include "utl_mem.h"
#include "utl_io.h"
#include "utl_rand.h"

#endif
