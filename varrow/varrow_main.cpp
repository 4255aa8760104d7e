// varrow: fills a sedimentary basin over geological time, epoch by epoch,
// from an initialization file.  Ends with status 0 at the end of the last
// epoch (and after --version), 1 after an unrecoverable error.
#include <glib.h>

#include <new>

#include "bsn_cube_query.h"
#include "bsn_epoch.h"
#include "bsn_signal.h"
#include "utl_error.h"
#include "utl_log.h"
#include "utl_misc.h"
#include "varrow_state.h"

namespace {

// The run stops early, short of the end of the last epoch, when no epoch
// holds the cube's age (epochs that start after 0, or leave a gap): the
// queue has nothing to run from there.  That is a bad initialization file,
// not a finished run.
void exit_if_stalled(Varrow_state *state, double end) {
  const double age = varrow_get_current_time(state);
  if (bsn_signal_is_pending(BSN_SIG_QUIT)) return;
  if (age >= end - 1e-6 || bsn_epoch_queue_find(state->q, age) != NULL) return;
  const bool has_epochs = bsn_epoch_queue_length(state->q) > 0;
  char *file = g_strdup(varrow_init_file(state));
  varrow_finalize(state);
  varrow_destroy(state);
  if (has_epochs)
    g_log(NULL, G_LOG_LEVEL_ERROR,
          "%s: No epoch holds the time %g years: the epochs must follow one another from "
          "time 0 to the end of the run (%g years)",
          file, age, end);
  else
    g_log(NULL, G_LOG_LEVEL_ERROR, "%s: The initialization file holds no epoch", file);
  // Not reached: an error-level message ends the program with status 1.
  g_free(file);
  utl_exit(1);
}

// The run itself; main only guards it.
void run(int argc, char *argv[]) {
  Varrow_state *state = varrow_initialize(argc, argv);
  if (state) {
    const double end = varrow_get_end_time(state);
    varrow_run_until(state, end);
    exit_if_stalled(state, end);
  }
  varrow_finalize(state);
  varrow_destroy(state);
}

}  // namespace

int main(int argc, char *argv[]) {
  utl_init_glib();
  // Every message of the program goes through the utility logger, which
  // obeys the verbosity: those of the default domain, and those of any
  // other domain before a process has installed its own handler.
  g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
  g_log_set_default_handler(utl_logger, NULL);
  // Storage that cannot be had is an error of the run, not a crash.
  try {
    run(argc, argv);
  } catch (const std::bad_alloc &) {
    g_log(NULL, G_LOG_LEVEL_ERROR,
          "Out of memory: the run needs more storage than the machine can give (try a coarser "
          "resolution or a smaller basin)");
  }
  utl_exit(0);
}
