// The inflow model as a plug-in module: libinflow, which the example-input
// printer loads by name, offers the example input of the model's process
// group through get_config_text (C linkage).
//
// The function lives in a unit of its own, so that a program linking the
// static model library does not take it in beside another module's
// get_config_text.
#ifndef INFLOW_MODULE_H
#define INFLOW_MODULE_H

#include <glib.h>

extern "C" {

// For the name "config" (without regard to case) a new string (g_free) of
// the labels of the inflow process group (inflow_labels), joined by "\n",
// with no newline after the last; NULL for any other name and for NULL.
char *get_config_text(const char *name);

}  // extern "C"

#endif
