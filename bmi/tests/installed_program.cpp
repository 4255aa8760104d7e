// Built against an installed varrow with pkg-config: uses the utility and
// sediment libraries, then loads every model-interface library named on
// the command line and checks that its component registers and names
// itself.  Prints "N passed, N failed".
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <varrow/bmi.h>
#include <varrow/bsn_sediment.h>
#include <varrow/utl_str.h>

int main(int argc, char **argv) {
  int passed = 0, failed = 0;
  auto check = [&](bool ok, const std::string &what) {
    ok ? ++passed : ++failed;
    if (!ok) fprintf(stderr, "FAILED: %s\n", what.c_str());
  };

  char *text = bsn_sediment_default_text();
  GError *error = NULL;
  Bsn_sediment *s = bsn_sediment_scan_text(text, &error);
  check(s && bsn_sediment_n_types(s) > 0, "the default sediment from libvarrow");
  bsn_sediment_destroy(s);
  g_free(text);

  // Each argument: <library path> <component>.
  for (int k = 1; k + 1 < argc; k += 2) {
    void *lib = dlopen(argv[k], RTLD_NOW | RTLD_LOCAL);
    check(lib != NULL, std::string("dlopen ") + argv[k] + ": " + (lib ? "" : dlerror()));
    if (!lib) continue;
    const std::string symbol = std::string("register_bmi_") + argv[k + 1];
    auto reg = (Bmi_register_function)dlsym(lib, symbol.c_str());
    check(reg != NULL, symbol);
    if (!reg) continue;
    Bmi_function_table table;
    memset(&table, 0, sizeof table);
    reg(&table);
    char name[BMI_MAX_TEXT];
    check(table.get_component_name && table.get_component_name(&table, name) == 0 &&
              strcmp(name, argv[k + 1]) == 0,
          symbol + " names its component");
    if (table.finalize) table.finalize(&table);
  }
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
