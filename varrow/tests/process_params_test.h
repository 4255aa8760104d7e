// The shared fixture of the tables of process parameters: a process file
// built from groups, read as a run reads it (the program's process table
// and family table, the input directory as every group's prefix, every
// init run), and the error that comes of it, in a child process with the
// mode and the test sediment set.
//
//   const Param_case cases[] = {
//       {"debris flow", kDebris, {"yield strength", "-5"}, "yield strength: -5 Pa: must be above 0"},
//   };
//   for (const Param_case &c : cases) expect_params(c);
//
// A case names the process of its base group, the base group's labels
// (without active, logging and repeat interval, which every group gets),
// one edit (the label and its new value; an empty value removes the label,
// an empty label changes nothing) and the words the error must hold (""
// when the group must be read without an error).  Files that the group
// names are written beside the process file first.
#ifndef PROCESS_PARAMS_TEST_H
#define PROCESS_PARAMS_TEST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bsn.h"
#include "runner_test.h"
#include "utils.h"
#include "varrow_processes.h"
#include "varrow_test.h"

namespace process_params_test {

using Group = std::vector<std::pair<std::string, std::string>>;
using Files = std::vector<std::pair<std::string, std::string>>;

struct Param_case {
  const char *process;
  Group labels;
  std::pair<std::string, std::string> edit;
  std::string words;
  Files files = {};
  bool is_2d = true;
  // Further groups of the file (a parent that the process needs, say),
  // as process-file text.
  std::string others = "";
};

// The group's text: its process's name, the three labels every group has,
// the labels with the edit made.
inline std::string group_text(const Param_case &c) {
  std::string text = "--- '" + std::string(c.process) + "' ---\n" +
                     "active: yes\nlogging: no\nrepeat interval: always\n";
  bool edited = false;
  for (const auto &[label, value] : c.labels) {
    if (label == c.edit.first) {
      edited = true;
      if (!c.edit.second.empty()) text += label + ": " + c.edit.second + "\n";
    } else {
      text += label + ": " + value + "\n";
    }
  }
  if (!edited && !c.edit.first.empty()) text += c.edit.first + ": " + c.edit.second + "\n";
  return text;
}

// The message of building the queue, "" when it was built.
inline std::string queue_message(const std::string &dir, const std::string &text) {
  const std::string file = dir + "/process.kvf";
  varrow_test::write_file(file, text);
  GError *error = NULL;
  Bsn_process_queue q =
      bsn_process_queue_init(file.c_str(), dir.c_str(), my_proc_defs, my_proc_family, NULL, &error);
  bsn_process_queue_destroy(q);
  std::string message = error ? error->message : "";
  if (error) g_error_free(error);
  return message;
}

// Builds the case's process file in a fresh directory and checks its error.
inline void expect_params(const Param_case &c) {
  SCOPED_TRACE(std::string(c.process) + ": " + c.edit.first + " = '" + c.edit.second + "'");
  varrow_test::Temp_dir dir;
  for (const auto &[name, text] : c.files) varrow_test::write_file(dir.path(name), text);
  varrow_test::in_child([&] {
    runner_test::child_setup(c.is_2d);
    const std::string message = queue_message(dir.dir(), c.others + group_text(c));
    if (c.words.empty())
      EXPECT_EQ(message, "");
    else
      EXPECT_THAT(message, ::testing::HasSubstr(c.words));
  });
}

}  // namespace process_params_test

#endif
