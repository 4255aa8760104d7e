// The flags and the SIGINT action are process-wide: every test runs its
// body in a child process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "bsn.h"
#include "varrow_test.h"

namespace {

const std::string kMenu =
    "-----------------------------------------------\n"
    "  (1) End run after this time step.\n"
    "  (2) Dump results and continue.\n"
    "  (3) Continue (do nothing).\n"
    "  (4) Jump to next epoch.\n"
    "  (5) Quit immediatly (without saving).\n"
    "-----------------------------------------------\n"
    "   Your choice [3]? ";

// A body that returns normally ends its child with this status plus the
// pending flags.
constexpr int kReturned = 100;

int pending_flags() {
  int flags = 0;
  for (int f = 1; f <= 32; f <<= 1)
    if (bsn_signal_is_pending(f)) flags |= f;
  return flags;
}

bool write_fd(int fd, const std::string &s) {
  return write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
}

std::string read_fd(int fd) {
  std::string s;
  char buf[256];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Waits until the process pid is blocked in the read system call (the first
// field of /proc/<pid>/syscall is the number of the call it waits in).
void await_blocked_in_read(pid_t pid) {
  const std::string file = "/proc/" + std::to_string(pid) + "/syscall";
  const std::string read_call = std::to_string(SYS_read) + " ";
  while (varrow_test::read_file(file).rfind(read_call, 0) != 0) sched_yield();
}

// Waits until the file holds the text.
void await_text(const std::string &file, const std::string &text) {
  while (varrow_test::read_file(file).find(text) == std::string::npos) sched_yield();
}

struct Child {
  int status;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

class InterruptMenu : public varrow_test::TempDir {
 protected:
  // Runs body in a child whose standard input holds `input` and then ends,
  // and whose standard output and error go to files; `parent` runs while
  // the child does.
  Child run(const std::string &input, const std::function<int()> &body,
            const std::function<void(pid_t)> &parent = nullptr) {
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_TRUE(write_fd(in[1], input));
    close(in[1]);
    fflush(NULL);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      close(in[0]);
      const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      _exit(body());
    }
    close(in[0]);
    if (parent) parent(pid);
    int wstatus = 0;
    EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, varrow_test::read_file("out.txt"),
            varrow_test::read_file("err.txt")};
  }
};

// Installs the menu, interrupts itself, then shows what is left of its
// standard input after the menu read its answer.
int interrupt_then_show_rest(int pending_before) {
  bsn_signal_set(pending_before);
  if (bsn_signal_set_action() != 0) return 1;
  raise(SIGINT);
  write_fd(STDOUT_FILENO, "rest:" + read_fd(STDIN_FILENO));
  return kReturned + pending_flags();
}

}  // namespace

TEST_F(InterruptMenu, EachAnswerSetsItsFlagAndConfirms) {
  struct Case {
    const char *input;
    int pending_before;
    int flags;
    const char *confirmation;
    const char *rest;
  } cases[] = {
      {"1\nnext", 0, BSN_SIG_QUIT, "Quitting varrow...", "next"},
      {"2\n", 0, BSN_SIG_DUMP, "Dump output files at end of current time step...", ""},
      {"3\n", 0, 0, "Continuing...", ""},
      {"4\n", 0, BSN_SIG_NEXT, "Jumping to next epoch...", ""},
      {"\nnext", 0, 0, "Continuing...", "next"},      // bare Enter: the default
      {"9x\nnext", 0, 0, "Continuing...", "next"},    // unknown: rest of the line dropped
      {"42\n", 0, BSN_SIG_NEXT, "Jumping to next epoch...", ""},  // first character counts
      {"", 0, 0, "Continuing...", ""},                // end of input: the default
      {"2", 0, BSN_SIG_DUMP, "Dump output files at end of current time step...", ""},
      {"2\n", BSN_SIG_QUIT, BSN_SIG_QUIT | BSN_SIG_DUMP,  // pending flags stay
       "Dump output files at end of current time step...", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    Child child = run(c.input, [&] { return interrupt_then_show_rest(c.pending_before); });
    EXPECT_EQ(child.status, kReturned + c.flags);
    EXPECT_EQ(child.out, kMenu + "   " + c.confirmation + "\n" + "rest:" + c.rest);
    EXPECT_EQ(child.err, "");
  }
}

TEST_F(InterruptMenu, QuitImmediatelyExitsWithStatusZero) {
  Child child = run("5\n", [] { return interrupt_then_show_rest(0); });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.out, kMenu + "   Exiting varrow...\n");
  EXPECT_EQ(child.err, "Exiting program.  \n");
}

TEST_F(InterruptMenu, IgnoredInterruptStaysIgnored) {
  Child child = run("1\n", [] {
    signal(SIGINT, SIG_IGN);
    if (bsn_signal_set_action() != 0) return 1;
    raise(SIGINT);
    struct sigaction now;
    sigaction(SIGINT, NULL, &now);
    if (now.sa_handler != SIG_IGN) return 2;
    return kReturned + pending_flags();
  });
  EXPECT_EQ(child.status, kReturned);
  EXPECT_EQ(child.out, "");
}

TEST_F(InterruptMenu, InterruptedReadResumesAfterTheMenu) {
  int data[2], ready[2];
  ASSERT_EQ(pipe(data), 0);
  ASSERT_EQ(pipe(ready), 0);
  Child child = run(
      "3\n",
      [&] {
        close(data[1]);
        close(ready[0]);
        if (bsn_signal_set_action() != 0) return 1;
        FILE *river = fdopen(data[0], "r");
        write_fd(ready[1], "r");
        char line[64];
        // Blocks until the parent writes, with the interrupt in between.
        if (!fgets(line, sizeof line, river)) return 2;
        write_fd(STDOUT_FILENO, std::string("read:") + line);
        return kReturned + pending_flags();
      },
      [&](pid_t pid) {
        close(data[0]);
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        await_blocked_in_read(pid);
        kill(pid, SIGINT);
        // The menu has answered (the read goes on, or failed and the child
        // has gone).
        await_text("out.txt", "Continuing...\n");
        // A child whose read failed has gone: no SIGPIPE for the test.
        void (*old)(int) = signal(SIGPIPE, SIG_IGN);
        write_fd(data[1], "record 1\n");
        signal(SIGPIPE, old);
        close(data[1]);
        close(ready[0]);
      });
  EXPECT_EQ(child.status, kReturned);
  EXPECT_EQ(child.out, kMenu + "   Continuing...\nread:record 1\n");
}

TEST_F(InterruptMenu, FlagsAreSetClearedAndQueriedOneByOne) {
  Child child = run("", [] {
    if (pending_flags() != 0) return 1;
    bsn_signal_set(BSN_SIG_QUIT | BSN_SIG_DUMP);
    if (pending_flags() != 3) return 2;
    bsn_signal_reset(BSN_SIG_DUMP);
    if (pending_flags() != BSN_SIG_QUIT) return 3;
    bsn_signal_set(BSN_SIG_NEXT);
    // Only single flags are queried: combinations and other values are not.
    if (!bsn_signal_is_pending(16) || bsn_signal_is_pending(17) || bsn_signal_is_pending(0) ||
        bsn_signal_is_pending(-1) || bsn_signal_is_pending(64))
      return 4;
    bsn_signal_set(~0);
    if (pending_flags() != 63) return 5;
    bsn_signal_reset(BSN_SIG_CPR | BSN_SIG_USER | 64);
    if (pending_flags() != (63 & ~(BSN_SIG_CPR | BSN_SIG_USER))) return 6;
    bsn_signal_reset(~0);
    return kReturned + pending_flags();
  });
  EXPECT_EQ(child.status, kReturned);
}

TEST(ClearToEol, DropsTheRestOfTheLine) {
  struct Case {
    const char *text;
    int last;
    const char *left;
  } cases[] = {
      {"abc\ndef", '\n', "def"},
      {"\nx", '\n', "x"},
      {"no newline", EOF, ""},
      {"", EOF, ""},
  };
  for (const Case &c : cases) {
    FILE *fp = *c.text ? fmemopen(const_cast<char *>(c.text), strlen(c.text), "r")
                       : fopen("/dev/null", "r");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(clear_to_eol(fp), c.last) << c.text;
    char rest[32] = "";
    if (!fgets(rest, sizeof rest, fp)) rest[0] = '\0';
    EXPECT_STREQ(rest, c.left) << c.text;
    fclose(fp);
  }
}
