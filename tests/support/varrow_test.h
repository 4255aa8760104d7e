// The shared support of every test suite, one header per concern:
//   temp_dir.h  a fresh temporary directory per test (TempDir, Temp_dir),
//               whole-file reads and writes, the suite's data fixtures;
//   child.h     a check that runs in a child process (in_child), for
//               process-wide state;
//   capture.h   what a print function writes (printed), the default log
//               domain's messages (Capture_log), standard error while a
//               thread writes it (Live_stderr), error-level exits;
//   home.h      a child process with HOME of its own (HomeChild).
// This header brings in the first three; a suite includes home.h itself.
// varrow_test_suite() in cmake/VarrowLibrary.cmake puts this folder on the
// include path of every suite.
#ifndef VARROW_TEST_H
#define VARROW_TEST_H

#include "capture.h"
#include "child.h"
#include "temp_dir.h"

#endif
