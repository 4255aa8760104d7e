// Running a built tool as a child process, the way a modeller runs it from
// the shell, in the current directory (a test's fresh temporary directory)
// with HOME pointing at that directory, so that no option-default file of
// the user's leaks in.
//
//   class Squall : public tool_test::ToolTest {};
//   TEST_F(Squall, ...) {
//     const tool_test::Outcome r = tool_test::run_tool("squall", {"in=a.csv"});
//     EXPECT_EQ(r.status, 0) << r.err;
//   }
//
// A tool is named by its program name (found in the build's tools folder,
// VARROW_TOOLS_DIR) or by a path containing "/".  Its standard input reads
// the given text through a pipe (a stream that cannot rewind); standard
// output and standard error are collected whole.
#ifndef TOOL_TEST_H
#define TOOL_TEST_H

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "varrow_test.h"

namespace tool_test {

struct Outcome {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// The path of a tool of the build, or name itself when it holds a "/".
inline std::string tool_path(const std::string &name) {
  if (name.find('/') != std::string::npos) return name;
  return std::string(VARROW_TOOLS_DIR) + "/" + name;
}

// TRUE when the build made the tool (the interface drivers are built only
// where their libraries are).
inline bool built(const std::string &name) {
  return g_file_test(tool_path(name).c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

namespace detail {

inline std::string read_all(FILE *fp) {
  std::string s;
  rewind(fp);
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;) s.append(buf, n);
  return s;
}

}  // namespace detail

// Runs the tool with args after the program name.  argv0 (when not empty)
// is the name the tool is started under, as a link would give it; env
// holds extra "NAME=value" entries of its environment.
inline Outcome run_tool(const std::string &name, const std::vector<std::string> &args,
                        const std::string &input = "", const std::string &argv0 = "",
                        const std::vector<std::string> &env = {}) {
  const std::string program = tool_path(name);
  char *cwd = g_get_current_dir();
  char **envp = g_get_environ();
  envp = g_environ_setenv(envp, "HOME", cwd, TRUE);
  g_free(cwd);
  for (const std::string &e : env) {
    const size_t eq = e.find('=');
    envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
  }
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(argv0.empty() ? program.c_str() : argv0.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  FILE *out = tmpfile();
  FILE *err = tmpfile();
  int in[2];
  if (!out || !err || pipe(in) != 0) return {-1, "", "cannot make the child's streams"};
  fflush(NULL);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    execve(program.c_str(), argv.data(), envp);
    _exit(127);
  }
  g_strfreev(envp);
  close(in[0]);
  // The tool may end without reading all it is given: a write to a closed
  // pipe then fails instead of raising SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  std::thread feed([fd = in[1], &input] {
    for (size_t done = 0; done < input.size();) {
      const ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  int status = 0;
  waitpid(pid, &status, 0);
  feed.join();
  Outcome r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = detail::read_all(out);
  r.err = detail::read_all(err);
  fclose(out);
  fclose(err);
  return r;
}

// A fixture whose every test runs in a fresh temporary directory.
class ToolTest : public varrow_test::TempDir {};

// The text the utility library prints before it ends a program.
inline const char *kExitLine = "Exiting program.  \n";
// What follows the version line of a parser-style tool's --version.
inline const char *kVersionNotice =
    "Written by the varrow developers.\n"
    "\n"
    "This is free software; see the source for copying conditions.  There is\n"
    "NO warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR\n"
    "PURPOSE.\n";

// The help lines as a tool prints them: each padded to width, a newline
// after each.
inline std::string padded(const std::vector<std::string> &lines, size_t width) {
  std::string s;
  for (std::string line : lines) {
    if (line.size() < width) line.append(width - line.size(), ' ');
    s += line + "\n";
  }
  return s;
}

// Values of type T read one after the other from a binary text.
class Binary_reader {
 public:
  explicit Binary_reader(std::string bytes) : bytes_(std::move(bytes)) {}
  template <typename T>
  T next() {
    T v{};
    if (at_ + sizeof(T) <= bytes_.size()) std::memcpy(&v, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  template <typename T>
  std::vector<T> next(size_t n) {
    std::vector<T> v;
    for (size_t k = 0; k < n; ++k) v.push_back(next<T>());
    return v;
  }
  size_t left() const { return at_ <= bytes_.size() ? bytes_.size() - at_ : 0; }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

// The numbers of a line of text separated by any of the delimiters.
inline std::vector<double> numbers_of(const std::string &line, const char *delimiters = " ,;") {
  std::vector<double> v;
  char **words = g_strsplit_set(line.c_str(), delimiters, -1);
  for (char **w = words; *w; ++w) {
    if (**w == '\0') continue;
    v.push_back(g_ascii_strtod(*w, NULL));
  }
  g_strfreev(words);
  return v;
}

}  // namespace tool_test

#endif
