#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "utils.h"
#include "varrow_test.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using varrow_test::read_file;
using varrow_test::write_file;

namespace {

class Project : public varrow_test::TempDir {};

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

std::string take(char *s) {
  std::string r = s ? s : "(null)";
  g_free(s);
  return r;
}

std::vector<std::string> list_of(Utl_project *p, const char *key) {
  char *group = construct_project_group_name(p);
  gsize n = 0;
  gchar **items = g_key_file_get_string_list(utl_project_info_file(p), group, key, &n, NULL);
  g_free(group);
  std::vector<std::string> r(items, items + n);
  g_strfreev(items);
  return r;
}

}  // namespace

TEST_F(Project, WritesStartEntriesInOrderIntoTheWorkingDirectory) {
  Utl_project *p = utl_create_project("basin");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(utl_project_dir_name(p), nullptr);
  EXPECT_EQ(utl_set_project_dir(p, "out"), p);
  EXPECT_TRUE(g_file_test("out", G_FILE_TEST_IS_DIR));
  EXPECT_STREQ(utl_project_dir_name(p), "out");
  EXPECT_NE(utl_project_dir(p), nullptr);
  EXPECT_EQ(take(utl_project_info_file_full_name(p)), "out/basin.info");
  EXPECT_EQ(take(construct_project_group_name(p)), "basin info entry");

  const int n = utl_write_project_info_file(p);
  const std::string text = read_file("out/basin.info");
  EXPECT_EQ(n, static_cast<int>(text.size()));
  const std::vector<std::string> lines = split_lines(text);
  ASSERT_EQ(lines.size(), 8u) << text;
  EXPECT_EQ(lines[0], "#Automatically generated file. Please do not edit.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "[basin info entry]");

  const time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  char today[16];
  strftime(today, sizeof today, "%d/%m/%Y", &local);
  EXPECT_EQ(lines[3], std::string("RUN START DATE=") + today);
  EXPECT_THAT(lines[4], ::testing::MatchesRegex(
                            "RUN START TIME=(0|[1-9][0-9]?):(0|[1-9][0-9]?):(0|[1-9][0-9]?)"));
  EXPECT_EQ(lines[5], std::string("USER=") + g_get_user_name());
  EXPECT_EQ(lines[6], std::string("HOST=") + g_get_host_name());
  EXPECT_EQ(lines[7], "RUN DIRECTORY=" + dir_);

  utl_set_project_current_time(p);
  EXPECT_EQ(take(utl_project_get_info_val(p, "CURRENT DATE")), today);
  EXPECT_NE(take(utl_project_get_info_val(p, "CURRENT TIME")), "(null)");
  utl_destroy_project(p);
  utl_destroy_project(NULL);
}

TEST_F(Project, SetsAndAppendsInformationValues) {
  Utl_project *p = utl_create_project("basin");
  EXPECT_EQ(utl_project_get_info_val(p, "MISSING"), nullptr);

  utl_project_add_info_val(p, "INPUT", "a");
  EXPECT_EQ(take(utl_project_get_info_val(p, "INPUT")), "a");
  utl_project_add_info_val(p, "INPUT", "b");
  EXPECT_EQ(take(utl_project_get_info_val(p, "INPUT")), "a;b;");
  EXPECT_EQ(list_of(p, "INPUT"), (std::vector<std::string>{"a", "b"}));
  utl_project_add_info_val(p, "INPUT", "c");
  EXPECT_EQ(list_of(p, "INPUT"), (std::vector<std::string>{"a", "b", "c"}));

  // A single value holding the separator stays one item.
  EXPECT_EQ(utl_project_set_info_val(p, "COMMAND", "varrow -i a;b"), p);
  EXPECT_EQ(take(utl_project_get_info_val(p, "COMMAND")), "varrow -i a;b");
  utl_project_add_info_val(p, "COMMAND", "x");
  EXPECT_EQ(list_of(p, "COMMAND"), (std::vector<std::string>{"varrow -i a;b", "x"}));
  EXPECT_EQ(take(utl_project_get_info_val(p, "COMMAND")), "varrow -i a\\;b;x;");
  utl_project_add_info_val(p, "COMMAND", "y");
  EXPECT_EQ(list_of(p, "COMMAND"), (std::vector<std::string>{"varrow -i a;b", "x", "y"}));

  // Setting replaces a list by a single value again.
  utl_project_set_info_val(p, "INPUT", "d;");
  utl_project_add_info_val(p, "INPUT", "e");
  EXPECT_EQ(list_of(p, "INPUT"), (std::vector<std::string>{"d;", "e"}));

  utl_write_project_info_file(p);
  const std::string text = read_file("basin.info");
  EXPECT_NE(text.find("\nINPUT=d\\;;e;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nCOMMAND=varrow -i a\\;b;x;y;\n"), std::string::npos) << text;

  CaptureStderr();
  utl_project_set_info_val(p, "K", NULL);
  utl_project_add_info_val(p, "K", NULL);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("requirement failed : (value != NULL)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (val != NULL)"), std::string::npos) << err;
  EXPECT_EQ(utl_project_get_info_val(p, "K"), nullptr);
  utl_destroy_project(p);
}

TEST_F(Project, LoadsAProjectFromItsInformationFile) {
  ASSERT_EQ(g_mkdir("x", 0755), 0);
  write_file("x/run.1.info",
             "#Automatically generated file. Please do not edit.\n\n"
             "[run.1 info entry]\nUSER=someone\nINPUT=a;b;\nCOMMAND=c;d\n");
  Utl_project *p = utl_load_project("x/run.1.info");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(utl_project_name(p), "run.1");
  EXPECT_EQ(utl_project_dir_name(p), nullptr);
  EXPECT_EQ(utl_project_dir(p), nullptr);
  EXPECT_EQ(take(utl_project_get_info_val(p, "USER")), "someone");
  EXPECT_EQ(utl_project_get_info_val(p, "RUN START DATE"), nullptr);  // the file's, not new ones
  // A list written by an earlier run goes on growing; a single value does not split.
  utl_project_add_info_val(p, "INPUT", "c");
  EXPECT_EQ(list_of(p, "INPUT"), (std::vector<std::string>{"a", "b", "c"}));
  utl_project_add_info_val(p, "COMMAND", "e");
  EXPECT_EQ(list_of(p, "COMMAND"), (std::vector<std::string>{"c;d", "e"}));
  utl_destroy_project(p);

  EXPECT_EQ(utl_load_project("x/missing.info"), nullptr);
  write_file("bad.info", "[unclosed\nkey\n");
  EXPECT_EQ(utl_load_project("bad.info"), nullptr);

  write_file("plain", "[plain info entry]\nA=1\n");
  p = utl_load_project("plain");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(utl_project_name(p), "plain");
  utl_destroy_project(p);

  write_file(".info", "[ info entry]\n");
  CaptureStderr();
  EXPECT_EQ(utl_load_project(".info"), nullptr);
  EXPECT_THAT(GetCapturedStderr(),
              ::testing::HasSubstr("requirement failed : (project_name)"));
}

TEST_F(Project, RereadsItsInformationFileOrKeepsWhatItHas) {
  Utl_project *p = utl_create_project("basin");
  utl_set_project_dir(p, NULL);
  EXPECT_STREQ(utl_project_dir_name(p), ".");
  EXPECT_EQ(take(utl_project_info_file_full_name(p)), "./basin.info");

  EXPECT_FALSE(utl_read_project_info_file(p));  // not written yet
  EXPECT_NE(take(utl_project_get_info_val(p, "USER")), "(null)");

  utl_project_set_info_val(p, "A", "1");
  ASSERT_GT(utl_write_project_info_file(p), 0);
  utl_project_set_info_val(p, "A", "2");
  EXPECT_TRUE(utl_read_project_info_file(p));
  EXPECT_EQ(take(utl_project_get_info_val(p, "A")), "1");

  write_file("basin.info", "not a key file\n");
  EXPECT_FALSE(utl_read_project_info_file(p));
  EXPECT_EQ(take(utl_project_get_info_val(p, "A")), "1");

  // Rewriting keeps the comment that the file was read with.
  utl_write_project_info_file(p);
  EXPECT_TRUE(utl_read_project_info_file(p));
  utl_write_project_info_file(p);
  EXPECT_EQ(read_file("basin.info").rfind("#Automatically generated file. Please do not edit.\n",
                                          0),
            0u);
  utl_destroy_project(p);
}

TEST_F(Project, WorkingDirectoryThatCannotBeMadeIsFatal) {
  write_file("file", "x");
  Utl_project *p = utl_create_project("basin");
  auto die = [p] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_set_project_dir(p, "file/out");
  };
  EXPECT_EXIT(die(), ::testing::ExitedWithCode(1),
              "Error: Unable to open project: Not a directory\n\nExiting program.  ");
  // Only one level is created.
  auto deep = [p] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_set_project_dir(p, "a/b");
  };
  EXPECT_EXIT(deep(), ::testing::ExitedWithCode(1),
              "Error: Unable to open project: No such file or directory\n");
  // A second directory replaces the first.
  utl_set_project_dir(p, "one");
  utl_set_project_dir(p, "two");
  EXPECT_STREQ(utl_project_dir_name(p), "two");
  EXPECT_EQ(take(utl_project_info_file_full_name(p)), "two/basin.info");
  utl_destroy_project(p);
}

TEST_F(Project, RegistersAndClosesFilesOfTheWorkingDirectory) {
  Utl_project *p = utl_create_project("basin");
  CaptureStderr();
  EXPECT_EQ(utl_open_project_file(NULL, "a.txt", "w"), nullptr);
  EXPECT_EQ(utl_open_project_file(p, "a.txt", "w"), nullptr);  // no working directory
  utl_set_project_dir(p, "out");
  EXPECT_EQ(utl_open_project_file(p, NULL, "w"), nullptr);
  EXPECT_EQ(utl_open_project_file(p, "a.txt", NULL), nullptr);
  const std::string err = GetCapturedStderr();
  for (const char *text : {"(proj)", "(proj->working_dir_name)", "(file)", "(mode)"})
    EXPECT_THAT(err, ::testing::HasSubstr(std::string("requirement failed : ") + text));

  FILE *a = utl_open_project_file(p, "a.txt", "w");
  FILE *b = utl_open_project_file(p, "b.txt", "w");
  FILE *c = utl_open_project_file(p, "c.txt", "w");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(p->open_files.size(), 3u);
  EXPECT_EQ(p->open_files[b], "b.txt");
  fputs("first", a);
  fputs("second", b);
  fputs("third", c);
  EXPECT_TRUE(utl_close_project_file(p, a));
  EXPECT_EQ(read_file("out/a.txt"), "first");
  EXPECT_FALSE(utl_close_project_file(p, a));
  EXPECT_FALSE(utl_close_project_file(p, stdout));
  utl_close_project_file_all(p);
  EXPECT_TRUE(p->open_files.empty());
  EXPECT_EQ(read_file("out/b.txt"), "second");
  EXPECT_EQ(read_file("out/c.txt"), "third");

  auto die = [p] {
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_open_project_file(p, "missing/x.txt", "r");
  };
  EXPECT_EXIT(die(), ::testing::ExitedWithCode(1),
              "Error: Unable to open file: missing/x.txt\n\nExiting program.  ");
  utl_destroy_project(p);
}

TEST(ProjectRegistry, OrdersStreamsByAddress) {
  int v[2] = {0, 0};
  EXPECT_EQ(utl_sort_ptr(&v[0], &v[1]), -1);
  EXPECT_EQ(utl_sort_ptr(&v[1], &v[0]), 1);
  EXPECT_EQ(utl_sort_ptr(&v[1], &v[1]), 0);
  EXPECT_EQ(utl_sort_ptr(NULL, &v[0]), -1);
}
