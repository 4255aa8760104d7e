// A fresh temporary directory for the files a test writes, and whole-file
// reads and writes.
//
//   class MyFiles : public varrow_test::TempDir {};      // a fixture: each
//   TEST_F(MyFiles, ...) { write_file("a.kvf", ...); }   //   test runs in a
//                                                        //   new directory
//   varrow_test::Temp_dir dir;                           // the same, for the
//                                                        //   scope of a block
// Both enter the directory and, when they end, leave it and remove it with
// everything in it.  path(name) is the full name of a file inside it;
// data_path(name) one of the suite's fixtures in <folder>/tests/data/.
#ifndef VARROW_TEST_TEMP_DIR_H
#define VARROW_TEST_TEMP_DIR_H

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace varrow_test {

// Makes a fresh temporary directory and enters it; leaves and removes it
// when destroyed.
class Temp_dir {
 public:
  Temp_dir() {
    char *cwd = g_get_current_dir();
    old_dir_ = cwd;
    g_free(cwd);
    GError *error = NULL;
    char *dir = g_dir_make_tmp("varrow-test-XXXXXX", &error);
    EXPECT_NE(dir, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    dir_ = dir ? dir : "";
    g_free(dir);
    if (!dir_.empty()) {
      EXPECT_EQ(chdir(dir_.c_str()), 0);
    }
  }
  ~Temp_dir() {
    if (chdir(old_dir_.c_str()) != 0) ADD_FAILURE() << "cannot leave " << dir_;
    if (dir_.empty()) return;
    const std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
  }
  Temp_dir(const Temp_dir &) = delete;
  Temp_dir &operator=(const Temp_dir &) = delete;

  const std::string &dir() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string old_dir_;
};

// A fixture whose every test runs in a fresh temporary directory.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<Temp_dir>();
    dir_ = tmp_->dir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { tmp_.reset(); }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }

  std::string dir_;

 private:
  std::unique_ptr<Temp_dir> tmp_;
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

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace varrow_test

#endif
