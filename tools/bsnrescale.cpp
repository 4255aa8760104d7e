// bsnrescale: does nothing yet; its main returns 0 at once.
//
// It keeps the usage text of the rescaler of property output it is to
// become, which nothing prints yet.
#include <glib.h>
#include <stdio.h>

namespace {

// The usage line on standard error; with full, the options, parameters and
// input files after it.
[[maybe_unused]] void bsnrescale_usage(gboolean full) {
  fprintf(stderr, "Usage: bsnrescale [help] [options] [parameters] [filein]\n");
  if (!full) return;
  fprintf(stderr, "Options:\n");
  fprintf(stderr, "\t-o FILENAME -- Write ouput to the file, FILENAME. [ stdout ]\n");
  fprintf(stderr, "Parameters:\n");
  fprintf(stderr, "\tlow=      -- Lower limit for scaling. [ 0 ]\n");
  fprintf(stderr, "\thigh=     -- Upper limit for scaling. [ 1 ]\n");
  fprintf(stderr, "Input Files:\n");
  fprintf(stderr, "\tfilein      -- File of varrow output data. [ stdin ]\n");
}

}  // namespace

int main(int, char *[]) { return 0; }
