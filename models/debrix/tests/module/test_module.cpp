// The plug-in module libdebrix, loaded by name as the example-input printer
// loads it.  This executable links none of the libraries itself, so that the
// module brings the only copies of the utility and sediment libraries.
#include <gmodule.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "debrix.h"

namespace {

const char *const kConfig =
    "yield strength (Pa): 100\nkinematic viscosity: 0.083\nartificial viscosity: 0.5\n"
    "time step (s): 0.02\nmaximum run time (min): 240";

// n points from x0 every dx with y = a + b x, in the caller's arrays.
Pos_vec line(std::vector<double> &x, std::vector<double> &y, int n, double x0, double dx, double a,
             double b) {
  x.resize(n);
  y.resize(n);
  for (int i = 0; i < n; ++i) {
    x[i] = x0 + i * dx;
    y[i] = a + b * x[i];
  }
  return Pos_vec{x.data(), y.data(), n};
}

}  // namespace

TEST(DebrixModule, LoadsByNameAndRunsTheModel) {
  char *path = g_module_build_path(DEBRIX_MODULE_DIR, "debrix");
  GModule *module = g_module_open(path, G_MODULE_BIND_LOCAL);
  g_free(path);
  ASSERT_NE(module, nullptr) << g_module_error();

  gpointer text_fn = NULL, run_fn = NULL, lines = NULL;
  ASSERT_TRUE(g_module_symbol(module, "get_config_text", &text_fn));
  ASSERT_TRUE(g_module_symbol(module, "debrix", &run_fn));
  ASSERT_TRUE(g_module_symbol(module, "_DEFAULT_DEBRIX_CONFIG", &lines));

  char *text = reinterpret_cast<char *(*)(const char *)>(text_fn)("Config");
  EXPECT_STREQ(text, kConfig);
  g_free(text);
  EXPECT_STREQ(static_cast<const char **>(lines)[0], "yield strength (Pa): 100");

  std::vector<double> bx, by, fx, fy;
  const Pos_vec bathy = line(bx, by, 11, 0., 10., 10., 1.);
  const Pos_vec flow = line(fx, fy, 3, 20., 10., 1., 0.);
  const Debrix_const k = {100., 0.083, 0.5, 1800., 0.02, 0.};
  std::vector<double> deposit(11);
  auto run = reinterpret_cast<double *(*)(const Pos_vec *, const Pos_vec *, const Debrix_const *,
                                          double *)>(run_fn);
  EXPECT_EQ(run(&bathy, &flow, &k, deposit.data()), deposit.data());
  EXPECT_EQ(deposit[0], -99.);
  EXPECT_EQ(deposit[3], 0.);
  EXPECT_TRUE(g_module_close(module));
}

TEST(DebrixModule, ExportsExactlyThreeNames) {
  std::string cmd = std::string("nm -D --defined-only '") + DEBRIX_MODULE_FILE + "' 2>/dev/null";
  FILE *pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char address[64], kind[8], name[256];
  while (fscanf(pipe, "%63s %7s %255s", address, kind, name) == 3) names.insert(name);
  const int status = pclose(pipe);
  if (status != 0 && names.empty()) GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(names, (std::set<std::string>{"debrix", "get_config_text", "_DEFAULT_DEBRIX_CONFIG"}));
}
