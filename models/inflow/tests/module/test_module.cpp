// The plug-in module libinflow, loaded by name as the example-input printer
// loads it, gives the example input of the inflow process group.
#include <gmodule.h>
#include <gtest/gtest.h>

TEST(InflowModule, LoadsByNameAndGivesItsExampleInput) {
  char *path = g_module_build_path(INFLOW_MODULE_DIR, "inflow");
  GModule *module = g_module_open(path, G_MODULE_BIND_LOCAL);
  g_free(path);
  ASSERT_NE(module, nullptr) << g_module_error();
  gpointer fn = NULL;
  ASSERT_TRUE(g_module_symbol(module, "get_config_text", &fn));
  auto text_of = reinterpret_cast<char *(*)(const char *)>(fn);
  char *text = text_of("Config");
  EXPECT_STREQ(text,
               "sua\nsub\nentrainment constant, ea\nentrainment constant, eb\ndrag coefficient\n"
               "internal friction angle\nwidth of channel\nlength of channel");
  g_free(text);
  EXPECT_EQ(text_of("inflow"), nullptr);
  EXPECT_TRUE(g_module_close(module));
}
