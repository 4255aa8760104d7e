// The error domains of the two libraries and the program: the text of every
// domain is the one its header promises.  The expected texts are read from
// the headers themselves (the "GQuark <getter>(void);  // "<text>"" lines),
// so that a domain declared later is checked too, as soon as its getter is
// added to the table below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "bsn.h"
#include "utils.h"
#include "varrow_error.h"

namespace {

// Every getter of the tree by the name its header declares it with.
const std::map<std::string, GQuark (*)(void)> &getters() {
  static const std::map<std::string, GQuark (*)(void)> table = {
      {"utl_str_error_quark", utl_str_error_quark},
      {"utl_symbol_table_error_quark", utl_symbol_table_error_quark},
      {"utl_key_file_error_quark", utl_key_file_error_quark},
      {"utl_input_val_error_quark", utl_input_val_error_quark},
      {"utl_io_error_quark", utl_io_error_quark},
      {"bsn_cube_error_quark", bsn_cube_error_quark},
      {"bsn_hydro_error_quark", bsn_hydro_error_quark},
      {"bsn_rivulon_error_quark", bsn_rivulon_error_quark},
      {"bsn_process_error_quark", bsn_process_error_quark},
      {"bsn_epoch_error_quark", bsn_epoch_error_quark},
      {"bsn_image_error_quark", bsn_image_error_quark},
      {"bsn_property_file_error_quark", bsn_property_file_error_quark},
      {"bsn_tripod_error_quark", bsn_tripod_error_quark},
      {"varrow_error_quark", varrow_error_quark},
  };
  return table;
}

// getter name -> domain text, from every header of the three folders.
std::map<std::string, std::string> declared_domains() {
  static const std::regex decl(R"re(GQuark\s+(\w+_error_quark)\s*\(void\);\s*//\s*"([^"]+)")re");
  std::map<std::string, std::string> out;
  for (const char *folder : {"utils", "bsn", "varrow"}) {
    const std::filesystem::path dir = std::filesystem::path(VARROW_SOURCE_DIR) / folder;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().extension() != ".h") continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, decl)) out[m[1]] = m[2];
      }
    }
  }
  return out;
}

}  // namespace

TEST(ErrorDomains, EveryDomainHasTheTextItsHeaderGives) {
  const auto declared = declared_domains();
  // Both libraries and the program declare their domains.
  ASSERT_GE(declared.size(), getters().size());
  for (const auto &[getter, text] : declared) {
    const auto it = getters().find(getter);
    if (it == getters().end()) {
      ADD_FAILURE() << getter << " is declared but not in this test's table";
      continue;
    }
    EXPECT_STREQ(g_quark_to_string(it->second()), text.c_str()) << getter;
  }
  for (const auto &[getter, fn] : getters())
    EXPECT_TRUE(declared.count(getter)) << getter << " has no declaration with its text";
}
