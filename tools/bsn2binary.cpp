// bsn2binary: does nothing yet; its main returns 0 at once.
//
// It keeps the help text of the converter of property output files into
// flat binary files that it is to become, which nothing prints yet.
#include "tool_common.h"

namespace {

[[maybe_unused]] const Tool_help &bsn2binary_help() {
  static const Tool_help h({"",
                            " bsn2binary [options] [parameters] [filein]",
                            "  convert a varrow property output file into flat binary format.",
                            "",
                            " Options",
                            "  -v          - be verbose. [off]",
                            "  -h          - print this help message.",
                            "  -hfile      - print a help message on the file formats.",
                            ""},
                           kToolHelpWidth);
  return h;
}

}  // namespace

int main(int, char *[]) { return 0; }
