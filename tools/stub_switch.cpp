// stub-switch: does nothing yet; its main returns 0 at once.
//
// It keeps three routines of a switch on a type code (0, 1 or 2) over
// three values a, b and c that no program calls yet; what the codes and
// the values stand for is not fixed by any caller.  Any other code prints
// the "should not be reached" message and gives 0.
#include "utl_error.h"

namespace {

// 1 when a - c < 1e-5 (type 0), the type itself for types 1 and 2.
[[maybe_unused]] int switch_first(int type, double a, double b, double c) {
  (void)b;
  switch (type) {
    case 0:
      return a - c < 1e-5 ? 1 : 0;
    case 1:
      return 1;
    case 2:
      return 2;
    default:
      utl_mark_unreachable();
      return 0;
  }
}

// c - a for type 0, b - a for types 1 and 2.
[[maybe_unused]] double switch_second(int type, double a, double b, double c) {
  switch (type) {
    case 0:
      return c - a;
    case 1:
    case 2:
      return b - a;
    default:
      utl_mark_unreachable();
      return 0.;
  }
}

// c for type 0, b for types 1 and 2.
[[maybe_unused]] double switch_third(int type, double a, double b, double c) {
  (void)a;
  switch (type) {
    case 0:
      return c;
    case 1:
    case 2:
      return b;
    default:
      utl_mark_unreachable();
      return 0.;
  }
}

}  // namespace

int main(int, char *[]) { return 0; }
