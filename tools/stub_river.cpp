// stub-river: does nothing yet; its main returns 0 at once.
//
// It keeps a builder of river records of a given water discharge that no
// program calls yet.
#include <math.h>

#include "bsn_hydro.h"

namespace {

// A new river record (bsn_hydro_destroy) of one suspended grain class
// carrying q m^3/s: velocity (m/s), width (m) and depth (m) each q^(1/3),
// no bed load and no suspended sediment.
[[maybe_unused]] Bsn_hydro *hydro_of_discharge(double q) {
  const double side = cbrt(q);
  Bsn_hydro *h = bsn_hydro_new(1);
  bsn_hydro_set_velocity(h, side);
  bsn_hydro_set_width(h, side);
  bsn_hydro_set_depth(h, side);
  bsn_hydro_set_bedload(h, 0.);
  bsn_hydro_set_nth_concentration(h, 0, 0.);
  return h;
}

}  // namespace

int main(int, char *[]) { return 0; }
