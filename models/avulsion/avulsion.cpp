#include "avulsion.h"

#include <cmath>

#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_num.h"
#include "utl_rand.h"

namespace {

constexpr double kTwoPi = 2. * G_PI;

void destroy_notify(gpointer data) { avulsion_destroy(static_cast<Avulsion_data *>(data)); }

using Branches = Utl_owned<Bsn_river *, g_free>;

// New data for a child of a branch with data d: half its spread and a
// generator seeded by d's next number.
Avulsion_data *child_data(const Avulsion_data *d) {
  return avulsion_new(g_rand_new_with_seed(g_rand_int(d->rand)), d->std_dev / 2.);
}

// Gives child data of parent when it has none (TRUE), FALSE when it has
// its own, which is then to be walked in turn.
bool give_if_missing(Bsn_river *parent, Bsn_river *child) {
  if (bsn_river_avulsion_data(child)) return false;
  const Avulsion_data *d = bsn_river_avulsion_data(parent);
  if (utl_check_requirement_text(d, "data") && utl_check_requirement_text(d->rand, "data->rand"))
    bsn_river_set_avulsion_data(child, child_data(d));
  return true;
}

}  // namespace

G_DEFINE_QUARK(avulsion - data - struct - quark, avulsion_data_struct)

// ---- The data ------------------------------------------------------------------------

Avulsion_data *avulsion_new(GRand *rand, double std_dev) {
  auto *d = new Avulsion_data;
  d->own_rand.reset(rand);
  d->rand = rand;
  d->std_dev = std_dev;
  return d;
}

Avulsion_data *avulsion_dup(const Avulsion_data *data) {
  if (!data) return NULL;
  return avulsion_new(data->rand ? g_rand_copy(data->rand) : NULL, data->std_dev);
}

Avulsion_data *avulsion_destroy(Avulsion_data *data) {
  delete data;
  return NULL;
}

Avulsion_data *avulsion_lend_rand(Avulsion_data *data, GRand *rand) {
  if (data) data->rand = rand ? rand : data->own_rand.get();
  return data;
}

// ---- Data on a branch ----------------------------------------------------------------

Bsn_river *bsn_river_set_avulsion_data(Bsn_river *river, Avulsion_data *data) {
  if (!utl_check_requirement_text(river, "r")) {
    avulsion_destroy(data);
    return river;
  }
  g_dataset_id_set_data_full(river, avulsion_data_struct_quark(), data,
                             data ? destroy_notify : NULL);
  return river;
}

Avulsion_data *bsn_river_avulsion_data(const Bsn_river *river) {
  if (!river) return NULL;
  return static_cast<Avulsion_data *>(g_dataset_id_get_data(river, avulsion_data_struct_quark()));
}

Bsn_river *bsn_river_unset_avulsion_data(Bsn_river *river) {
  utl_check_requirement_or_return_text(river, "r", river);
  g_dataset_id_remove_data(river, avulsion_data_struct_quark());
  return river;
}

Bsn_river *bsn_river_impart_avulsion_data(Bsn_river *river) {
  // The left subtree is walked by recursion, the right one by the loop, so
  // that every subtree is reached and the depth of recursion is that of the
  // left spine only.
  for (Bsn_river *b = river; b;) {
    Bsn_river *left = bsn_river_left(b), *right = bsn_river_right(b);
    if (left && !give_if_missing(b, left)) bsn_river_impart_avulsion_data(left);
    if (!right || give_if_missing(b, right)) break;
    b = right;
  }
  return river;
}

// ---- Steps -----------------------------------------------------------------------------

Bsn_river *bsn_river_avulse(Bsn_river *river) {
  utl_check_requirement_or_return_text(river, "r", river);
  const Avulsion_data *d = bsn_river_avulsion_data(river);
  utl_check_requirement_or_return_text(d, "data", river);
  const double lo = bsn_river_min_angle(river), hi = bsn_river_max_angle(river);
  const double middle = (lo + hi) / 2., range = hi - lo;
  // A sector without width leaves the branch no room to swing.
  if (!(d->std_dev > 0) || !(range > 0)) return river;
  const double theta = (bsn_river_angle(river) - middle) * kTwoPi / range;
  const double sigma = kTwoPi * d->std_dev / range;
  const double step = avulsion(d->rand, theta, sigma);
  return bsn_river_set_angle(river, middle + range * step / kTwoPi);
}

Bsn_cube *bsn_cube_avulse_river(Bsn_cube *cube, Bsn_river *river) {
  if (!cube) return cube;
  utl_check_requirement_or_return_text(river, "r", cube);
  Branches branches(bsn_river_branches(river));
  for (Bsn_river **b = branches.get(); b && *b; ++b) {
    bsn_river_avulse(*b);
    bsn_cube_find_river_mouth(cube, *b);
  }
  return cube;
}

Bsn_cube *bsn_cube_avulse_all_rivers(Bsn_cube *cube) {
  Branches trunks(bsn_cube_all_trunks(cube));
  for (Bsn_river **t = trunks.get(); t && *t; ++t) bsn_cube_avulse_river(cube, *t);
  return cube;
}

double avulsion(GRand *rand, double angle, double std_dev) {
  double a = utl_rand_normal(rand, angle, get_std_dev_func(angle, std_dev));
  if (a > G_PI)
    a = kTwoPi - a;
  else if (a < -G_PI)
    a = -kTwoPi - a;
  return utl_reduce_angle(a);
}

double get_std_dev_func(double angle, double std_dev) {
  return std_dev * (1. - .25 * std::exp(-angle * angle));
}

double avulsion_scale_angle_up(double a, double min, double max) {
  return (a - (min + max) / 2.) * kTwoPi / (max - min);
}

double avulsion_scale_angle_down(double a, double min, double max) {
  return (min + max) / 2. + (max - min) * a / kTwoPi;
}

double avulsion_scale_std_dev_up(double s, double min, double max) {
  return kTwoPi * s / (max - min);
}
