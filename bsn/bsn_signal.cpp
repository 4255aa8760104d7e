#include "bsn_signal.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "utl_error.h"

namespace {

// Written by the menu inside the signal handler, read and cleared by the
// run between steps.
volatile sig_atomic_t quit_signal = 0;
volatile sig_atomic_t dump_signal = 0;
volatile sig_atomic_t cpr_signal = 0;
volatile sig_atomic_t user_signal = 0;
volatile sig_atomic_t next_signal = 0;
volatile sig_atomic_t exit_signal = 0;

struct Flag {
  int value;
  volatile sig_atomic_t *flag;
};

const Flag kFlags[] = {
    {BSN_SIG_QUIT, &quit_signal}, {BSN_SIG_DUMP, &dump_signal}, {BSN_SIG_CPR, &cpr_signal},
    {BSN_SIG_USER, &user_signal}, {BSN_SIG_NEXT, &next_signal}, {BSN_SIG_EXIT, &exit_signal},
};

#define BSN_MENU_RULE "-----------------------------------------------"
constexpr char kMenu[] = BSN_MENU_RULE "\n"
                         "  (1) End run after this time step.\n"
                         "  (2) Dump results and continue.\n"
                         "  (3) Continue (do nothing).\n"
                         "  (4) Jump to next epoch.\n"
                         "  (5) Quit immediatly (without saving).\n"
                         BSN_MENU_RULE "\n"
                         "   Your choice [3]? ";
#undef BSN_MENU_RULE

// What each choice sets, by the first character of the answer; anything
// else, an empty answer included, is choice 3.
int choice_flags(char c) {
  switch (c) {
    case '1': return BSN_SIG_QUIT;
    case '2': return BSN_SIG_DUMP;
    case '4': return BSN_SIG_NEXT;
    case '5': return BSN_SIG_EXIT;
    default: return 0;
  }
}

// The confirmation of a choice, printed as "   %s\n".
const char *confirmation(int flags) {
  switch (flags) {
    case BSN_SIG_QUIT: return "   Quitting varrow...\n";
    case BSN_SIG_DUMP: return "   Dump output files at end of current time step...\n";
    case BSN_SIG_NEXT: return "   Jumping to next epoch...\n";
    case BSN_SIG_EXIT: return "   Exiting varrow...\n";
    default: return "   Continuing...\n";
  }
}

// The text of the library's program exit; written here directly because
// the standard streams are not safe inside the handler.
constexpr char kExitText[] = "Exiting program.  \n";

// Only async-signal-safe calls below: write, read and _exit.
void write_text(int fd, const char *text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show the menu; the answer still counts
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// FALSE at the end of input or on a read error.
bool read_char(int fd, char *c) {
  for (;;) {
    const ssize_t n = read(fd, c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

void drop_rest_of_line(int fd) {
  char c;
  while (read_char(fd, &c) && c != '\n') {
  }
}

void run_interrupt_menu(int) {
  const int saved_errno = errno;
  write_text(STDOUT_FILENO, kMenu);
  char c = '\n';
  int flags = 0;
  if (read_char(STDIN_FILENO, &c)) {
    flags = choice_flags(c);
    if (c != '\n') drop_rest_of_line(STDIN_FILENO);
  }
  bsn_signal_set(flags);
  write_text(STDOUT_FILENO, confirmation(flags));
  if (exit_signal) {
    write_text(STDERR_FILENO, kExitText);
    _exit(0);
  }
  errno = saved_errno;
}

}  // namespace

int bsn_signal_set_action(void) {
  struct sigaction current;
  const int rc = sigaction(SIGINT, NULL, &current);
  if (rc != 0) return rc;
  if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return rc;

  struct sigaction menu;
  memset(&menu, 0, sizeof menu);
  menu.sa_handler = run_interrupt_menu;
  sigemptyset(&menu.sa_mask);
  // The run resumes where it was interrupted, inside a read included.
  menu.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &menu, NULL);
}

gboolean bsn_signal_is_pending(int flag) {
  for (const Flag &f : kFlags)
    if (f.value == flag) return *f.flag != 0;
  return FALSE;
}

void bsn_signal_reset(int flags) {
  for (const Flag &f : kFlags)
    if (flags & f.value) *f.flag = 0;
}

void bsn_signal_set(int flags) {
  for (const Flag &f : kFlags)
    if (flags & f.value) *f.flag = 1;
}

int clear_to_eol(FILE *fp) {
  utl_check_requirement_or_return(fp != NULL, EOF);
  int c;
  while ((c = fgetc(fp)) != EOF && c != '\n') {
  }
  return c;
}
