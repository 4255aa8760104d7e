// River avulsion: a random walk of the direction of every branch of a river.
//
// Each branch carries avulsion data, a random generator and the standard
// deviation (radians) of one step.  A step maps the branch's allowed sector
// [min_angle, max_angle] onto a full circle [-pi, pi), moves the angle there
// by a normal deviate whose spread is the full standard deviation near the
// ends of the circle and three quarters of it at the centre, folds a step
// that passes +-pi back from that end, and maps the result back onto the
// sector: so a branch swings about the middle of its sector and a step that
// would leave the sector past one limit is reflected at that limit.  After
// the step the branch's mouth is found again where its new line meets the
// sea.
//
// Ownership.  The data is attached to the branch as GLib keyed data under
// "avulsion-data-struct-quark": attaching new data or removing it destroys
// the old data, and destroying the branch destroys its data.  Data owns its
// generator when it was made with one (avulsion_new, avulsion_dup, the data
// that bsn_river_impart_avulsion_data makes for new branches); a generator
// lent to it (avulsion_lend_rand) stays its lender's and is never freed by
// the data.
//
// Random streams.  Steps draw with utl_rand_normal, which keeps one spare
// deviate for the whole process whatever generator the next call names: a
// sequence of steps is repeatable when everything that draws normal
// deviates is seeded and called in the same order.
//
// Requirement checks print their text and the operation goes on with the
// next branch, as each comment says.
#ifndef AVULSION_H
#define AVULSION_H

#include <glib.h>

#include "bsn_cube.h"
#include "bsn_river.h"
#include "utl_guard.h"

struct Avulsion_data {
  GRand *rand = nullptr;  // source of the steps of this branch: own_rand's, or a lent one
  double std_dev = 0;     // standard deviation of one step, radians
  Utl_owned<GRand, g_rand_free> own_rand;  // the data's own generator, if it has one
};

// The quark of "avulsion-data-struct-quark", the key of a branch's data.
GQuark avulsion_data_struct_quark(void);

// ---- The data ----------------------------------------------------------------------

// New data (avulsion_destroy) that takes over rand (which may be NULL: no
// generator yet) and draws steps of std_dev radians.
Avulsion_data *avulsion_new(GRand *rand, double std_dev);
// A copy (avulsion_destroy) with its own copy of the generator in the same
// state, so that both draw the same numbers; NULL for NULL.
Avulsion_data *avulsion_dup(const Avulsion_data *data);
// Frees the data and the generator it owns (never a lent one); NULL is
// accepted.  Returns NULL.
Avulsion_data *avulsion_destroy(Avulsion_data *data);
// Lends rand to the data: its steps draw from rand, which the data never
// frees, until the loan ends by lending NULL, after which they draw from the
// data's own generator again (none when it has none).  Returns the data;
// nothing for NULL data.
Avulsion_data *avulsion_lend_rand(Avulsion_data *data, GRand *rand);

// ---- Data on a branch --------------------------------------------------------------
// Each returns the river; a NULL river changes nothing (the requirement "r"
// is printed, and data handed to the setter is destroyed).

// Attaches data (taken over), destroying any data attached before; NULL
// data removes the attachment.
Bsn_river *bsn_river_set_avulsion_data(Bsn_river *river, Avulsion_data *data);
// The attached data (the branch's, not a copy); NULL for a NULL river or one
// without data.
Avulsion_data *bsn_river_avulsion_data(const Bsn_river *river);
// Removes the attached data, which destroys it.
Bsn_river *bsn_river_unset_avulsion_data(Bsn_river *river);
// Gives data to the branches below river that have none, walking the tree
// from river: for a branch b with data D, a left child without data gets new
// data with D's standard deviation halved and a generator of its own
// seeded by the next g_rand_int of D's generator, and a left child with data
// is walked in turn; then the right child gets new data the same way (drawn
// after the left child's) or, when it has data, is walked in turn.  A
// branch whose child lacks data while it has none itself, or has no
// generator to seed from, fails the requirement "data" or "data->rand" and
// gives that child nothing.  Imparting twice gives no new data the second
// time.
Bsn_river *bsn_river_impart_avulsion_data(Bsn_river *river);

// ---- Steps -------------------------------------------------------------------------

// One step of the branch's walk within its limits (avulsion on the sector
// mapped onto [-pi, pi), above), set with bsn_river_set_angle.  A branch
// without data fails the requirement "data" and keeps its angle, and so does
// one whose data has a standard deviation that is not positive.  Returns the
// branch.
Bsn_river *bsn_river_avulse(Bsn_river *river);
// For every branch of river, children before parents (bsn_river_branches):
// one step (bsn_river_avulse), then its mouth found again on the cube
// (bsn_cube_find_river_mouth).  Nothing without a cube; the requirement
// "r" for a NULL river.  Returns the cube.
Bsn_cube *bsn_cube_avulse_river(Bsn_cube *cube, Bsn_river *river);
// bsn_cube_avulse_river for every trunk of the cube.  Returns the cube.
Bsn_cube *bsn_cube_avulse_all_rivers(Bsn_cube *cube);

// One step of the walk on [-pi, pi): angle + N(0, get_std_dev_func(angle,
// std_dev)) drawn from rand (NULL: the run's generator, utl_rand.h), folded back
// from +-pi (a > pi gives 2 pi - a, a < -pi gives -2 pi - a) and reduced
// into [-pi, pi).  A std_dev that is not positive fails the normal
// deviate's requirement "sigma > 0".
double avulsion(GRand *rand, double angle, double std_dev);
// The spread of a step at angle: std_dev (1 - 0.25 exp(-angle^2)).
double get_std_dev_func(double angle, double std_dev);

// The mapping between a sector [min, max] and [-pi, pi], radians:
// (a - (min + max) / 2) 2 pi / (max - min), its inverse (min + max) / 2 +
// (max - min) a / 2 pi, and a standard deviation s on the sector as one on
// the circle, 2 pi s / (max - min).  bsn_river_avulse computes the same.
double avulsion_scale_angle_up(double a, double min, double max);
double avulsion_scale_angle_down(double a, double min, double max);
double avulsion_scale_std_dev_up(double s, double min, double max);

#endif
