/*
 * Defines the function that returns the program's GError domain quark.
 */
#include "varrow_error.h"

G_DEFINE_QUARK(varrow-error-quark, varrow_error)
