// Shared helpers of the test suites: a fresh temporary directory per test
// and whole-file reads.
#ifndef VARROW_TEST_H
#define VARROW_TEST_H

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace varrow_test {

// Makes a fresh temporary directory and enters it; leaves and removes it
// when the test ends.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char *cwd = g_get_current_dir();
    old_dir_ = cwd;
    g_free(cwd);
    GError *error = NULL;
    char *dir = g_dir_make_tmp("varrow-test-XXXXXX", &error);
    ASSERT_NE(dir, nullptr) << (error ? error->message : "");
    dir_ = dir;
    g_free(dir);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    if (chdir(old_dir_.c_str()) != 0) ADD_FAILURE() << "cannot leave " << dir_;
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::string old_dir_;
};

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string data_path(const std::string &name) {
  return std::string(VARROW_TEST_DATA) + "/" + name;
}

// What print(FILE *) writes, as a string.
template <typename F>
std::string printed(F print) {
  char *buf = NULL;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  print(fp);
  fclose(fp);
  std::string out(buf, len);
  free(buf);
  return out;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace varrow_test

#endif
