#include <gtest/gtest.h>

#include "utl_data_file.h"

namespace {

TEST(DataFile, IsTheNameInTheDataDirectory) {
  const char *path = utl_data_file("ondrel_param.kvf");
  EXPECT_STREQ(path, VARROW_DATA_DIR "/ondrel_param.kvf");
  // Interned: the same name gives the same string, which no caller frees.
  EXPECT_EQ(utl_data_file("ondrel_param.kvf"), path);
  EXPECT_STRNE(utl_data_file("po_river.kvf"), path);
  EXPECT_EQ(utl_data_file(NULL), nullptr);
}

}  // namespace
