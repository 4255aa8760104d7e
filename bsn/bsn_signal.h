// The interrupt menu and the pending-signal flags of a run.
//
// Once installed, the interrupt key (SIGINT) no longer kills a run but
// shows a menu on standard output and reads the answer from standard input:
//     (1) end the run after this time step      -> BSN_SIG_QUIT
//     (2) dump results and continue              -> BSN_SIG_DUMP
//     (3) continue, the default                  -> nothing
//     (4) jump to the next epoch                 -> BSN_SIG_NEXT
//     (5) quit at once, without saving           -> BSN_SIG_EXIT
// The choice only sets a process-wide flag, which the process queue and
// the epoch queue read between time steps and between epochs; choice 5
// ends the program with status 0 from inside the menu.
//
// The menu runs inside the signal handler, while the run is suspended
// wherever it was, possibly inside the standard streams: it reads and
// writes the descriptors 0, 1 and 2 directly and touches nothing but the
// flags.  It is installed so that a read it interrupted (a river file, a
// prompt) resumes afterwards instead of failing.
#ifndef BSN_SIGNAL_H
#define BSN_SIGNAL_H

#include <glib.h>
#include <stdio.h>

// The pending-signal flags, one bit each.
typedef enum {
  BSN_SIG_QUIT = 1 << 0,  // end the run after the current time step
  BSN_SIG_DUMP = 1 << 1,  // run the data-dump processes after this step
  BSN_SIG_CPR = 1 << 2,   // reserved
  BSN_SIG_USER = 1 << 3,  // reserved
  BSN_SIG_NEXT = 1 << 4,  // jump to the next epoch
  BSN_SIG_EXIT = 1 << 5,  // exit at once
} Bsn_signal_flag;

// Installs the interrupt menu as the SIGINT action, unless SIGINT is being
// ignored (a run in the background), which is then left so.  Returns the
// result of the system call: 0, or -1 with errno set.
int bsn_signal_set_action(void);

// TRUE when flag is exactly one of the six flags and it is pending; FALSE
// for any other value, combinations of flags included.
gboolean bsn_signal_is_pending(int flag);

// Clears every flag among the bits of flags.
void bsn_signal_reset(int flags);

// Sets every flag among the bits of flags.
void bsn_signal_set(int flags);

// Reads and drops the characters of fp up to and including the next
// newline, or to the end of input.  Returns the last character read
// ('\n', or EOF).
int clear_to_eol(FILE *fp);

#endif
