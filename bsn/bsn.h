// The whole sediment library.
#ifndef BSN_H
#define BSN_H

#include "utils.h"

#include "bsn_signal.h"

#endif
