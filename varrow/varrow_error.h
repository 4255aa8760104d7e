// The error domain of the simulation program, "varrow-error-quark", and its
// codes.
#ifndef VARROW_ERROR_H
#define VARROW_ERROR_H

#include <glib.h>

GQuark varrow_error_quark(void);  // "varrow-error-quark"
#define VARROW_ERROR varrow_error_quark()

// Codes of VARROW_ERROR.
typedef enum {
  // Failed parameter checks of a runner's init (one error listing every
  // "FAILED: " line); an invalid river type keyword.
  VARROW_ERROR_BAD_PARAM = 0,
  VARROW_ERROR_BAD_FILE_TYPE = 1,   // a river file whose type cannot be determined
  VARROW_ERROR_TYPE_MISMATCH = 2,   // a river file whose byte order or type does not match
  VARROW_ERROR_BAD_ALGORITHM = 3,   // an invalid algorithm keyword
  VARROW_ERROR_MODE = 6,            // "Mode must be either 2D or 3D"
} Varrow_error;

#endif
