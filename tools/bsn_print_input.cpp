// bsn-print-input: prints an example input file that a model's plug-in
// module supplies.
//
// The module --module=NAME is the shared library libNAME.so of the module
// directory, a setting of the build (VARROW_MODULE_DIR: the installed
// library directory, or the tests' own directory for the copy the tests
// run).  Only that directory is searched, so no name given on the command
// line loads code from anywhere else: a name holding a "/" is refused.
// The module is asked, through its get_config_text, for the input file
// --file=FILE ("config" for every module) and the text is printed on
// standard output with a newline.  Without --module nothing is printed.
//
// Every module's get_config_text hands its caller a new string (g_free):
// the text is copied and the module's string freed before the module is
// closed, so nothing of the module is used after it is gone and nothing
// leaks.
#include <glib.h>
#include <gmodule.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tool_common.h"
#include "utl_error.h"

#ifndef VARROW_MODULE_DIR
#error "VARROW_MODULE_DIR must name the directory of the plug-in modules"
#endif

namespace {

const Tool_version kVersion = {"bsn-print-input", 0, 1, 0, FALSE};
constexpr const char *kProgram = "bsn-print-input";
constexpr const char *kSymbol = "get_config_text";

GQuark bsn_print_error_quark(void) { return g_quark_from_static_string("bsn-print-error-quark"); }
#define BSN_PRINT_ERROR bsn_print_error_quark()

enum {
  BSN_PRINT_ERROR_OPEN = 0,      // the module cannot be opened
  BSN_PRINT_ERROR_NO_SYMBOL = 1, // it has no get_config_text
  BSN_PRINT_ERROR_NULL = 2,      // its get_config_text is NULL
  BSN_PRINT_ERROR_NO_FILE = 3,   // it has no input file of the name
};

using Get_config_text = char *(*)(const char *name);

// The example input file `file` of the module: a new string (g_free), or
// NULL with the error.  The module is closed again in every case.
char *load_input_text(const char *module, const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  if (strchr(module, '/')) {
    g_set_error(error, BSN_PRINT_ERROR, BSN_PRINT_ERROR_OPEN,
                "%s: a module is named, not given by a path", module);
    return NULL;
  }
  char *path = g_module_build_path(VARROW_MODULE_DIR, module);
  GModule *m = g_module_open(path, G_MODULE_BIND_LAZY);
  g_free(path);
  if (!m) {
    g_set_error(error, BSN_PRINT_ERROR, BSN_PRINT_ERROR_OPEN, "%s", g_module_error());
    return NULL;
  }

  char *text = NULL;
  gpointer symbol = NULL;
  if (!g_module_symbol(m, kSymbol, &symbol)) {
    g_set_error(error, BSN_PRINT_ERROR, BSN_PRINT_ERROR_NO_SYMBOL, "%s: %s", module,
                g_module_error());
  } else if (!symbol) {
    g_set_error(error, BSN_PRINT_ERROR, BSN_PRINT_ERROR_NULL, "symbol %s is NULL", kSymbol);
  } else {
    char *module_text = reinterpret_cast<Get_config_text>(symbol)(file);
    if (!module_text)
      g_set_error(error, BSN_PRINT_ERROR, BSN_PRINT_ERROR_NO_FILE,
                  "module %s does not have input file %s", module, file ? file : "(null)");
    text = g_strdup(module_text);
    g_free(module_text);
  }
  if (!g_module_close(m)) g_warning("%s: %s", module, g_module_error());
  return text;
}

// The program's own example inputs, which nothing asks for: an
// initialization file ("config"), profile and grid bathymetry ("bathy-1d",
// "bathy-2d"), four river seasons ("hydro") and five grain types
// ("sediment", also given for "process").  A new string (g_free), or NULL
// for any other name; names compared without regard to case.
[[maybe_unused]] char *builtin_input_text(const char *name) {
  static const char *const config[] = {
      "[ global ]",
      "margin name:            Earth",
      "vertical resolution:    .5",
      "x resolution:           150",
      "y resolution:           150",
      "bathymetry file:        mars_bathy_150m.csv",
      "sediment file:          earth_sediment.kvf",
      "",
      "[ epoch ]",
      "number:           1",
      "duration:         200y",
      "time step:        1y",
      "process file:     earth_epoch.kvf",
      NULL,
  };
  static const char *const bathy_1d[] = {
      "# First column is cross-shore distance (m)",
      "# Second column is elevation (m)",
      "0; 0",
      "100000; -180",
      NULL,
  };
  static const struct {
    const char *record, *duration, *bedload, *concentration;
  } seasons[] = {
      {"Season 1", ".25y", "100.0", "1.0, 2.5, 2.5, 2.5"},
      {"Season 2", "3m", "200.0", "2.5, 2.5, 2.5, 2.5"},
      {"Season 3", ".25y", "300.0", "3.0, 2.5, 2.5, 2.5"},
      {"Season 4", "3m", "400.0", "4.0, 2.5, 2.5, 2.5"},
  };
  static const struct {
    const char *record, *values[9];
  } grains[] = {
      {"Grain 1 (bedload)",
       {"200", "2625", "1850", ".30", ".1", ".25", "50", "100000", "0.0000000368"}},
      {"Grain 2", {"100", "2600", "1800", ".2", ".2", ".25", "16.8", "10000", "0.00000005"}},
      {"Grain 3", {"40", "2550", "1750", ".15", ".3", ".5", "9", "1000", "0.00000007"}},
      {"Grain 4", {"10", "2500", "1700", ".1", ".4", ".75", "3.2", "100", "0.00000008"}},
      {"Grain 5", {"1", "2450", "1650", ".05", ".5", "1.", "2.4", "10", "0.000000368"}},
  };
  static const char *const grain_labels[9] = {
      "grain size (microns):",       "grain density (kg/m^3):",
      "saturated density (kg/m^3):", "minimum void ratio (-):",
      "plastic index (-):",          "diffusion coefficient (-):",
      "removal rate (1/day):",       "consolidation coefficient (m^2/yr):",
      "compaction coefficient (-):",
  };

  if (!name) return NULL;
  std::vector<std::string> lines;
  if (g_ascii_strcasecmp(name, "config") == 0) {
    lines.assign(config, config + G_N_ELEMENTS(config) - 1);
  } else if (g_ascii_strcasecmp(name, "bathy-1d") == 0) {
    lines.assign(bathy_1d, bathy_1d + G_N_ELEMENTS(bathy_1d) - 1);
  } else if (g_ascii_strcasecmp(name, "bathy-2d") == 0) {
    lines = {"# Elevations are in meters. ", "# Rows are constant x", "# Columns are constant y"};
    lines.insert(lines.end(), 15, "0; -20; -40; -60; -80; -100; -120; -140; -160; -180");
  } else if (g_ascii_strcasecmp(name, "hydro") == 0) {
    for (const auto &s : seasons) {
      if (!lines.empty()) lines.emplace_back("");
      lines.push_back(std::string("[ '") + s.record + "' ]");
      lines.push_back(std::string("Duration (y): ") + s.duration);
      lines.push_back(std::string("Bedload (kg/s): ") + s.bedload);
      lines.push_back(std::string("Suspended load concentration (kg/m^3): ") + s.concentration);
      lines.emplace_back("Velocity (m/s): 2.");
      lines.emplace_back("Width (m): 125.0");
      lines.emplace_back("Depth (m): 2.0");
    }
  } else if (g_ascii_strcasecmp(name, "sediment") == 0 || g_ascii_strcasecmp(name, "process") == 0) {
    for (const auto &g : grains) {
      if (!lines.empty()) lines.emplace_back("");
      lines.push_back(std::string("--- '") + g.record + "' ---");
      for (int k = 0; k < 9; ++k) lines.push_back(std::string(grain_labels[k]) + " " + g.values[k]);
    }
  } else {
    return NULL;
  }
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k];
  return g_strdup(text.c_str());
}

}  // namespace

int main(int argc, char *argv[]) {
  char *file = NULL;
  char *module = NULL;
  gint verbosity = 0;
  gboolean version = FALSE;
  const GOptionEntry entries[] = {
      {"file", 'f', G_OPTION_FLAG_IN_MAIN, G_OPTION_ARG_STRING, &file, "Input file to print",
       "FILE"},
      {"module", 'm', G_OPTION_FLAG_IN_MAIN, G_OPTION_ARG_STRING, &module, "Input file module",
       "MODULE"},
      {"verbose", 'V', 0, G_OPTION_ARG_INT, &verbosity, "Verbosity level", "N"},
      {"version", 'v', 0, G_OPTION_ARG_NONE, &version, "Version number", NULL},
      {},
  };

  tool_start();
  GError *error = NULL;
  if (!tool_try_parse_options("Print example varrow input files.", entries, &argc, &argv, &error))
    utl_print_on_error(error, "%s", kProgram);
  tool_handle_version(version, &kVersion);
  (void)verbosity;

  if (module) {
    char *text = load_input_text(module, file, &error);
    if (!text) utl_print_on_error(error, "%s", kProgram);
    printf("%s\n", text);
    g_free(text);
  }
  g_free(file);
  g_free(module);
  return 0;
}
