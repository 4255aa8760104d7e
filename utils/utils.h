// The whole utility library.
#ifndef UTILS_H
#define UTILS_H

#include "utl_error.h"
#include "utl_file.h"
#include "utl_key_file.h"
#include "utl_log.h"
#include "utl_misc.h"
#include "utl_num.h"
#include "utl_scanner.h"
#include "utl_str.h"
#include "utl_symbol_table.h"

#endif
