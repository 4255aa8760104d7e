// A plug-in module of the tests without get_config_text.
#include <glib.h>
#include <gmodule.h>

extern "C" G_MODULE_EXPORT int no_text_module_version(void) { return 1; }
