/*
 * Implements a binary tree of rivers whose nodes own their record, hinge and branches through
 * smart pointers. Angle and limit setters pass through one helper that wraps and clamps against
 * the hinge, so the limits must be stored before an angle is fitted to them. Splitting builds each
 * new branch from a copy of the node alone, halves its flow, turns it and only then attaches it.
 * Traversals differ in how they treat a node with a single branch: counting and listing branches
 * enter it, while the leaf functions stop there.
 */
#include "bsn_river.h"

#include <algorithm>
#include <vector>

#include "bsn_constants.h"
#include "utl_error.h"
#include "utl_num.h"
#include "utl_units.h"

namespace {

constexpr double kPi = G_PI;
constexpr double kTwoPi = 2. * G_PI;
// pi nudged by this much stays pi instead of wrapping to -pi.
constexpr double kPiNudge = 1e-12;

// The angle a as the hinge holds it: reduced to one turn, lifted by a turn
// when the allowed arc crosses pi and a lies below it, clamped to the arc.
double fit_angle(const Bsn_river_hinge *h, double a) {
  // This must come before the reduction, which would turn pi into -pi, the opposite end of the
  // range.
  if (utl_compare_dbl(a, kPi, kPiNudge)) a -= kPiNudge;
  a = utl_reduce_angle(a);
  // With limits 3pi/4 and 5pi/4, an angle of -3pi/4 is below the minimum and is lifted to 5pi/4,
  // the same direction expressed inside the arc. With the limits of a new hinge, -pi and pi, no
  // reduced angle is below the minimum, so nothing is lifted.
  if (h->max_angle >= kPi && a < h->min_angle) a += kTwoPi;
  if (a < h->min_angle) return h->min_angle;
  if (a > h->max_angle) return h->max_angle;
  return a;
}

// Copies the node's own fields of src into dest, leaving dest's branches.
void copy_node(Bsn_river *dest, const Bsn_river *src) {
  // An existing record is overwritten in place, so pointers to dest's record stay valid; it is
  // freed only when src has none.
  dest->mouth = src->mouth;
  if (!src->hydro) {
    dest->hydro.reset();
  } else if (dest->hydro) {
    bsn_hydro_copy(dest->hydro.get(), src->hydro.get());
  } else {
    dest->hydro.reset(bsn_hydro_dup(src->hydro.get()));
  }
  if (!src->hinge) {
    dest->hinge.reset();
  } else {
    // A node made with plain new has no hinge, so one is created before the fields are assigned.
    if (!dest->hinge) dest->hinge = std::make_unique<Bsn_river_hinge>();
    *dest->hinge = *src->hinge;
  }
  dest->name = src->name;
}

// A river with src's own fields and no branches (caller's).
Bsn_river *node_dup(const Bsn_river *src) {
  Bsn_river *r = new Bsn_river;
  copy_node(r, src);
  return r;
}

// Children are pushed before their parent, and a lone branch is visited too.
void collect_branches(Bsn_river *r, std::vector<Bsn_river *> &out) {
  if (!r) return;
  collect_branches(r->left.get(), out);
  collect_branches(r->right.get(), out);
  out.push_back(r);
}

void collect_leaves(Bsn_river *r, std::vector<Bsn_river *> &out) {
  // A node with one branch is itself pushed and its branch is not entered. r must not be NULL,
  // since a NULL would be pushed as a leaf; bsn_river_leaves checks this first.
  if (bsn_river_has_children(r)) {
    collect_leaves(r->left.get(), out);
    collect_leaves(r->right.get(), out);
  } else {
    out.push_back(r);
  }
}

Bsn_river **to_null_terminated(const std::vector<Bsn_river *> &v) {
  // The zeroed extra slot is the terminator. The entries are borrowed from the tree and become
  // stale when their rivers are destroyed.
  Bsn_river **a = g_new0(Bsn_river *, v.size() + 1);
  std::copy(v.begin(), v.end(), a);
  return a;
}

}  // namespace

void Bsn_river::Hydro_free::operator()(Bsn_hydro *a) const { bsn_hydro_destroy(a); }
// Deleting a river releases its left and right pointers, which come back through here, so
// destruction recurses as deep as the tree.
void Bsn_river::River_free::operator()(Bsn_river *r) const { bsn_river_destroy(r); }

// The body runs before the members are released, so a parent's attachments are destroyed before
// those of its branches, while its record and branches still exist.
Bsn_river::~Bsn_river() {
  // Whatever other modules attached to this address (a suspended-sediment
  // grid, avulsion data) goes with the river.
  g_dataset_destroy(this);
}

// ---- Hinges ----

Bsn_river_hinge *bsn_river_hinge_new(void) { return new Bsn_river_hinge; }

Bsn_river_hinge *bsn_river_hinge_copy(Bsn_river_hinge *dest, const Bsn_river_hinge *src) {
  if (!src) return NULL;
  if (!dest) dest = bsn_river_hinge_new();
  *dest = *src;
  return dest;
}

Bsn_river_hinge *bsn_river_hinge_destroy(Bsn_river_hinge *hinge) {
  delete hinge;
  return NULL;
}

// ---- Rivers ----

Bsn_river *bsn_river_new(const char *name) {
  Bsn_river *r = new Bsn_river;
  // The struct starts without a hinge, and the angle setters silently do nothing without one, so
  // it is made here.
  r->hinge = std::make_unique<Bsn_river_hinge>();
  if (name) r->name = name;
  return r;
}

Bsn_river *bsn_river_copy(Bsn_river *dest, const Bsn_river *src) {
  if (!src) return NULL;
  if (dest == src) return dest;
  if (!dest) dest = bsn_river_new(src->name ? src->name->c_str() : NULL);
  copy_node(dest, src);
  if (src->left) {
    // When dest already has this branch, the call fills it and returns the same pointer; resetting
    // with that pointer would free the branch just filled. Only a newly made branch is stored.
    Bsn_river *left = bsn_river_copy(dest->left.get(), src->left.get());
    if (!dest->left) dest->left.reset(left);
  }
  if (src->right) {
    Bsn_river *right = bsn_river_copy(dest->right.get(), src->right.get());
    if (!dest->right) dest->right.reset(right);
  }
  return dest;
}

Bsn_river *bsn_river_dup(const Bsn_river *src) { return bsn_river_copy(NULL, src); }

Bsn_river *bsn_river_destroy(Bsn_river *river) {
  delete river;
  return NULL;
}

// ---- The river record ----

Bsn_river *bsn_river_set_hydro(Bsn_river *river, const Bsn_hydro *hydro) {
  // A NULL hydro leaves the present record alone, so this cannot be used to remove one.
  if (!river || !hydro) return river;
  if (river->hydro) {
    bsn_hydro_copy(river->hydro.get(), hydro);
  } else {
    river->hydro.reset(bsn_hydro_dup(hydro));
  }
  return river;
}

Bsn_river *bsn_river_set_width(Bsn_river *river, double w) {
  // The record may be NULL here and is passed on untested, as in the depth, velocity and bedload
  // setters below.
  if (river) bsn_hydro_set_width(river->hydro.get(), w);
  return river;
}

Bsn_river *bsn_river_set_depth(Bsn_river *river, double d) {
  if (river) bsn_hydro_set_depth(river->hydro.get(), d);
  return river;
}

Bsn_river *bsn_river_set_velocity(Bsn_river *river, double u) {
  if (river) bsn_hydro_set_velocity(river->hydro.get(), u);
  return river;
}

Bsn_river *bsn_river_set_bedload(Bsn_river *river, double q) {
  if (river) bsn_hydro_set_bedload(river->hydro.get(), q);
  return river;
}

Bsn_river *bsn_river_adjust_mass(Bsn_river *river, double f) {
  if (river && river->hydro) bsn_hydro_adjust_mass(river->hydro.get(), f);
  return river;
}

Bsn_river *bsn_river_add_cell(Bsn_river *river, const Bsn_cell *cell) {
  if (river && river->hydro && cell) bsn_hydro_add_cell(river->hydro.get(), cell);
  return river;
}

// ---- Angle and position ----

Bsn_river *bsn_river_set_angle(Bsn_river *river, double a) {
  if (river && river->hinge) river->hinge->angle = fit_angle(river->hinge.get(), a);
  return river;
}

Bsn_river *bsn_river_increment_angle(Bsn_river *river, double da) {
  // A step past a limit stops at it: 0.4 plus 0.3 with a maximum of 0.5 gives 0.5. With the limits
  // of a new hinge the angle wraps instead: 3.1 plus 0.1 gives about -3.08.
  if (river && river->hinge) bsn_river_set_angle(river, river->hinge->angle + da);
  return river;
}

Bsn_river *bsn_river_set_angle_limit(Bsn_river *river, double a_min, double a_max) {
  if (!river || !river->hinge) return river;
  // For limits 0 and pi, this keeps the maximum just under pi, so fit_angle does not lift and -0.1
  // clamps to 0. Unnudged, pi would reduce to -pi and be lifted back to pi; -0.1 would then be
  // lifted a turn and clamp to the maximum.
  if (utl_compare_dbl(a_max, kPi, kPiNudge)) a_max -= kPiNudge;
  // The order is checked on the raw values because reduction can reverse it legitimately: 3 and 4
  // become 3 and about -2.28, and the lift below restores 4.
  utl_check_requirement(a_min <= a_max);
  a_min = utl_reduce_angle(a_min);
  a_max = utl_reduce_angle(a_max);
  // The arc runs anticlockwise from a_min and may cross pi.
  if (a_max < a_min) a_max += kTwoPi;
  // Both limits lie within one turn after reduction, so adding a turn to the smaller a_max puts it
  // above a_min.
  if (a_min > a_max) utl_mark_unreachable();
  Bsn_river_hinge *h = river->hinge.get();
  h->min_angle = a_min;
  h->max_angle = a_max;
  // The old angle may lie outside the new arc or carry a turn from the old one; fitting it again,
  // after the limits are stored, restores the invariant.
  h->angle = fit_angle(h, h->angle);
  return river;
}

double bsn_river_angle(const Bsn_river *river) {
  return river && river->hinge ? river->hinge->angle : 0.;
}

double bsn_river_min_angle(const Bsn_river *river) {
  return river && river->hinge ? river->hinge->min_angle : 0.;
}

double bsn_river_max_angle(const Bsn_river *river) {
  return river && river->hinge ? river->hinge->max_angle : 0.;
}

double bsn_river_angle_to_deg(const Bsn_river *river) {
  return bsn_river_angle(river) * UTL_DEG_PER_RAD_15;
}

Bsn_river *bsn_river_set_hinge(Bsn_river *river, gint32 i, gint32 j) {
  if (river && river->hinge) river->hinge->hinge_pos = utl_ind_2_create(i, j);
  return river;
}

Bsn_river *bsn_river_set_mouth(Bsn_river *river, gint32 i, gint32 j) {
  if (river) river->mouth = utl_ind_2_create(i, j);
  return river;
}

Utl_ind_2 bsn_river_hinge(const Bsn_river *river) {
  // (-1, -1) tells a missing hinge apart from a new one, which sits at (0, 0).
  if (!river || !river->hinge) return utl_ind_2_create(-1, -1);
  return river->hinge->hinge_pos;
}

Utl_ind_2 bsn_river_mouth(const Bsn_river *river) {
  if (!river) return utl_ind_2_create(-1, -1);
  return river->mouth;
}

gboolean bsn_river_mouth_is(const Bsn_river *river, gint32 i, gint32 j) {
  return river && river->mouth.i == i && river->mouth.j == j;
}

// ---- Fluxes and loads ----
// The record getters give 0 for a missing record.

double bsn_river_water_flux(const Bsn_river *river) {
  return river ? bsn_hydro_water_flux(river->hydro.get()) : 0.;
}

double bsn_river_sediment_load(const Bsn_river *river) {
  return river ? bsn_hydro_total_load(river->hydro.get()) : 0.;
}

double bsn_river_suspended_load(const Bsn_river *river) {
  return river ? bsn_hydro_suspended_load(river->hydro.get()) : 0.;
}

double bsn_river_width(const Bsn_river *river) {
  return river ? bsn_hydro_width(river->hydro.get()) : 0.;
}

double bsn_river_depth(const Bsn_river *river) {
  return river ? bsn_hydro_depth(river->hydro.get()) : 0.;
}

double bsn_river_velocity(const Bsn_river *river) {
  return river ? bsn_hydro_velocity(river->hydro.get()) : 0.;
}

double bsn_river_bedload(const Bsn_river *river) {
  return river ? bsn_hydro_bedload(river->hydro.get()) : 0.;
}

Bsn_hydro *bsn_river_hydro(const Bsn_river *river) {
  return river ? bsn_hydro_dup(river->hydro.get()) : NULL;
}

gboolean bsn_river_is_hyperpycnal(const Bsn_river *river) {
  utl_check_requirement_or_return_text(river, "s", FALSE);
  // Without a record there is no water to compare, so the answer is FALSE and no requirement
  // fails.
  if (!river->hydro) return FALSE;
  return bsn_hydro_is_hyperpycnal(river->hydro.get());
}

double bsn_river_concentration(const Bsn_river *river) {
  utl_check_requirement_or_return_text(river, "s", 0.);
  return bsn_hydro_flow_density(river->hydro.get(), bsn_rho_fresh_water());
}

// ---- Names ----

char *bsn_river_name(const Bsn_river *river) { return g_strdup(bsn_river_name_loc(river)); }

// The pointer is borrowed: copying another river into this one, or destroying it, can invalidate
// it. Use bsn_river_name for a string that must outlive that.
const char *bsn_river_name_loc(const Bsn_river *river) {
  return river && river->name ? river->name->c_str() : NULL;
}

gboolean bsn_river_name_is(const Bsn_river *river, const char *name) {
  const char *own = bsn_river_name_loc(river);
  // Two missing names do not count as equal.
  return own && name && g_ascii_strcasecmp(own, name) == 0;
}

gint bsn_river_name_cmp(const Bsn_river *river, const char *name) {
  const char *own = bsn_river_name_loc(river);
  // The river's own name is tested first, so when both are missing the result is -1, not 0.
  if (!own) return -1;
  if (!name) return 1;
  return g_ascii_strcasecmp(own, name);
}

// ---- The tree ----

Bsn_river *bsn_river_left(const Bsn_river *river) { return river ? river->left.get() : NULL; }

Bsn_river *bsn_river_right(const Bsn_river *river) { return river ? river->right.get() : NULL; }

gboolean bsn_river_has_children(const Bsn_river *river) {
  return river && river->left && river->right;
}

gint bsn_river_n_branches(const Bsn_river *river) {
  if (!river) return 0;
  // A lone branch is counted: a node with only a left leaf gives 2 here but 1 from
  // bsn_river_n_leaves.
  return 1 + bsn_river_n_branches(river->left.get()) + bsn_river_n_branches(river->right.get());
}

gint bsn_river_n_leaves(const Bsn_river *river) {
  if (!river) return 0;
  if (!bsn_river_has_children(river)) return 1;
  return bsn_river_n_leaves(river->left.get()) + bsn_river_n_leaves(river->right.get());
}

Bsn_river **bsn_river_branches(const Bsn_river *river) {
  if (!river) return NULL;
  std::vector<Bsn_river *> v;
  // The collected pointers are handed out as modifiable, so the const is dropped here; the
  // traversal itself changes nothing.
  collect_branches(const_cast<Bsn_river *>(river), v);
  return to_null_terminated(v);
}

Bsn_river **bsn_river_leaves(const Bsn_river *river) {
  if (!river) return NULL;
  std::vector<Bsn_river *> v;
  collect_leaves(const_cast<Bsn_river *>(river), v);
  return to_null_terminated(v);
}

Bsn_river *bsn_river_split(Bsn_river *river) {
  if (!river || bsn_river_has_children(river)) return river;
  // Each branch carries half the channel and half the bed load of the
  // river; the river itself keeps its record, angle and mouth.
  const Bsn_river_hinge *h = river->hinge.get();
  const double angle = h ? h->angle : 0.;
  // A node with one branch counts as a leaf; its lone branch is kept, with
  // what is attached to it (its suspended sediment), and only the missing
  // one is made.
  if (!river->left) {
    // node_dup is used because bsn_river_dup would also copy a branch the river already has,
    // giving the new branch a subtree of its own.
    Bsn_river *left = bsn_river_split_discharge(node_dup(river));
    // The new branch inherits the limits, so repeated splits narrow in on them. Angle 0 with
    // limits -1 and 1 gives 0.5 on the left and -0.5 on the right; splitting the left one gives
    // 0.75 and -0.25.
    bsn_river_set_angle(left, (angle + (h ? h->max_angle : 0.)) / 2.);
    river->left.reset(left);
  }
  if (!river->right) {
    // The river's record is still whole at this point, so this branch also gets half of the
    // original: a width of 100 gives 50 on each side.
    Bsn_river *right = bsn_river_split_discharge(node_dup(river));
    bsn_river_set_angle(right, (angle + (h ? h->min_angle : 0.)) / 2.);
    river->right.reset(right);
  }
  return river;
}

Bsn_river *bsn_river_split_discharge(Bsn_river *river) {
  if (river && river->hydro) {
    Bsn_hydro *a = river->hydro.get();
    // Only these two fields change, and each call halves them again, so a split applies it once to
    // each new copy.
    a->width *= .5;
    a->bedload *= .5;
  }
  return river;
}

Bsn_river *bsn_river_longest_branch(Bsn_river *river) {
  // Starting from a single river and splitting the result each time, the second split takes the
  // left branch on a tie at 1 node each; the left then has 3 nodes against 1, so the third split
  // takes the right. A NULL river skips the loop and is returned.
  while (bsn_river_has_children(river)) {
    const gint n_left = bsn_river_n_branches(river->left.get());
    const gint n_right = bsn_river_n_branches(river->right.get());
    river = n_right < n_left ? river->right.get() : river->left.get();
  }
  return river;
}

gint bsn_river_fprint(FILE *fp, const Bsn_river *river) {
  // The river is tested before the stream, so a NULL river returns quietly even when fp is NULL
  // too.
  if (!river) return 0;
  utl_check_requirement_or_return(fp, 0);
  const Bsn_river_hinge *h = river->hinge.get();
  const Utl_ind_2 hinge = bsn_river_hinge(river);
  const char *name = bsn_river_name_loc(river);
  gint n = bsn_hydro_fprint(fp, river->hydro.get());
  // Passing NULL to %s is undefined, so the placeholder text is supplied explicitly.
  n += fprintf(fp, "Name : %s\n", name ? name : "(null)");
  n += fprintf(fp, "River mouth position : %d, %d\n", river->mouth.i, river->mouth.j);
  n += fprintf(fp, "River hinge position : %d, %d\n", hinge.i, hinge.j);
  n += fprintf(fp, "River angle (degs)   : %f\n", h ? h->angle / UTL_RAD_PER_DEG_15 : 0.);
  n += fprintf(fp, "River angle limits (degs) : %f, %f\n",
               h ? h->min_angle / UTL_RAD_PER_DEG_15 : 0.,
               h ? h->max_angle / UTL_RAD_PER_DEG_15 : 0.);
  return n;
}
