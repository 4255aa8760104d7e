/*
 * Fixes the version string when the library is built, whatever version its callers compiled
 * against.
 */
#include "bsn_version.h"

#include "varrow_version.h"

extern "C" const char *bsn_version(void) { return VARROW_VERSION; }
