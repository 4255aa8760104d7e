// The shared sediment library as a program that loads it at run time sees
// it: it loads with the utility library it needs and reports the version of
// the project.  A test executable of its own, so that no statically linked
// copy of the library stands beside the loaded one.
#include <gmodule.h>
#include <gtest/gtest.h>

#include "varrow_version.h"

TEST(Library, TheSharedLibraryLoadsAndReportsItsVersion) {
  GModule *module = g_module_open(VARROW_BSN_SHARED_LIBRARY, G_MODULE_BIND_LOCAL);
  ASSERT_NE(module, nullptr) << g_module_error();
  gpointer symbol = NULL;
  ASSERT_TRUE(g_module_symbol(module, "bsn_version", &symbol)) << g_module_error();
  const auto version = reinterpret_cast<const char *(*)(void)>(symbol);
  EXPECT_STREQ(version(), VARROW_VERSION);
  // The version is the shared object's own: its file name carries it too.
  EXPECT_TRUE(g_str_has_suffix(VARROW_BSN_SHARED_LIBRARY, ".so." VARROW_VERSION))
      << VARROW_BSN_SHARED_LIBRARY;
  EXPECT_TRUE(g_module_close(module));
}
