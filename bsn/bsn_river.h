// Rivers with hinge points.
//
// A river is a river record placed on the basin grid: a hinge cell from
// which the river runs in a straight line at an angle (radians, from the i
// axis towards j), the limits within which the angle may swing, the mouth
// cell where the line meets the sea, and a name.  A river divides into
// branches: each river is a node of a binary tree whose left and right
// children are its branches, each with its own record, angle and mouth.  A
// node with both children is a branching point; any other node is a leaf.
// Destroying a river destroys its whole subtree.
//
// Angles are kept in [min_angle, max_angle].  The limits are stored reduced
// to [-pi, pi), except that max_angle goes up to min_angle + 2 pi when the
// allowed arc crosses the direction pi; an angle of pi itself is taken as
// pi - 1e-12 so that it stays at the upper end of the turn.
//
// Data that other modules keep for a branch (its suspended-sediment grid,
// its avulsion state) is attached to the branch's address as GLib keyed
// data (g_dataset_id_set_data_full).  Destroying a branch destroys what is
// attached to it, so nothing attached outlives its branch or passes to a
// later river made at the same address.  Copies carry no attachments.
#ifndef BSN_RIVER_H
#define BSN_RIVER_H

#include <glib.h>
#include <stdio.h>

#include <memory>
#include <optional>
#include <string>

#include "bsn_cell.h"
#include "bsn_hydro.h"
#include "utl_grid.h"

struct Bsn_river_hinge {
  double angle = 0;          // radians, within [min_angle, max_angle]
  Utl_ind_2 hinge_pos = {};  // the hinge cell, (0, 0) when new
  double min_angle = -G_PI;  // radians
  double max_angle = G_PI;   // radians, up to min_angle + 2 pi
};

struct Bsn_river {
  struct Hydro_free {
    void operator()(Bsn_hydro *a) const;
  };
  struct River_free {
    void operator()(Bsn_river *r) const;
  };

  Bsn_river() = default;
  // Destroys the data attached to the river's address, then the river.
  ~Bsn_river();
  Bsn_river(const Bsn_river &) = delete;
  Bsn_river &operator=(const Bsn_river &) = delete;

  std::unique_ptr<Bsn_hydro, Hydro_free> hydro;  // the river record, none when new
  std::unique_ptr<Bsn_river_hinge> hinge;        // always present in a new river
  Utl_ind_2 mouth = {};                          // the mouth cell, (0, 0) when new
  std::optional<std::string> name;               // may be missing
  std::unique_ptr<Bsn_river, River_free> left;   // branches, none when new
  std::unique_ptr<Bsn_river, River_free> right;
};

// ---- Hinges ----

// A new hinge (bsn_river_hinge_destroy): angle 0, cell (0, 0), limits -pi
// and pi.
Bsn_river_hinge *bsn_river_hinge_new(void);
// Copies every field of src into dest, or into a new hinge (caller's) when
// dest is NULL; returns dest.  NULL, with dest untouched, for a NULL src.
Bsn_river_hinge *bsn_river_hinge_copy(Bsn_river_hinge *dest, const Bsn_river_hinge *src);
// Frees the hinge; NULL is accepted.  Returns NULL.
Bsn_river_hinge *bsn_river_hinge_destroy(Bsn_river_hinge *hinge);

// ---- Rivers ----

// A new river (bsn_river_destroy) with no record, a new hinge, mouth (0, 0),
// a copy of name (which may be NULL) and no branches.
Bsn_river *bsn_river_new(const char *name);
// Copies src into dest, or into a new river (caller's) when dest is NULL,
// and returns dest; NULL for a NULL src.  dest takes src's mouth, a copy of
// its record (none when src has none), its hinge fields (no hinge when src
// has none) and its name; each branch of src is copied onto dest's branch
// on that side (made when dest has none); a branch of dest on a side where
// src has none stays.
Bsn_river *bsn_river_copy(Bsn_river *dest, const Bsn_river *src);
// A deep copy of the whole tree (caller's); NULL for NULL.
Bsn_river *bsn_river_dup(const Bsn_river *src);
// Frees the river, its subtree and what is attached to each of their
// addresses; NULL is accepted.  Returns NULL.
Bsn_river *bsn_river_destroy(Bsn_river *river);

// ---- The river record ----
// Each returns the river.  A NULL river, and for the field setters a river
// without a record, changes nothing.

// The record becomes a copy of hydro (no change for a NULL hydro).
Bsn_river *bsn_river_set_hydro(Bsn_river *river, const Bsn_hydro *hydro);
Bsn_river *bsn_river_set_width(Bsn_river *river, double w);     // m
Bsn_river *bsn_river_set_depth(Bsn_river *river, double d);     // m
Bsn_river *bsn_river_set_velocity(Bsn_river *river, double u);  // m/s
Bsn_river *bsn_river_set_bedload(Bsn_river *river, double q);   // kg/s
// Multiplies the bedload and every suspended concentration by f (a
// negative f counts as 0).
Bsn_river *bsn_river_adjust_mass(Bsn_river *river, double f);
// Adds the cell's sediment to the record's fluxes over the record's
// duration (bsn_hydro_add_cell), when both exist.
Bsn_river *bsn_river_add_cell(Bsn_river *river, const Bsn_cell *cell);

// ---- Angle and position ----
// The setters return the river and change nothing for a NULL river or one
// without a hinge.

// Sets the angle (radians): reduced to [-pi, pi) (pi itself taken as
// pi - 1e-12), moved up a turn when the allowed arc crosses pi and the angle
// lies below min_angle, then clamped to the limits.
Bsn_river *bsn_river_set_angle(Bsn_river *river, double a);
// bsn_river_set_angle with the current angle + da.
Bsn_river *bsn_river_increment_angle(Bsn_river *river, double da);
// Sets the limits (radians) and sets the current angle again within them.
// a_max below a_min fails the requirement "a_min <= a_max" (and goes on).
// Both are reduced to [-pi, pi) (a_max of pi taken as pi - 1e-12); a_max
// below a_min after that is moved up a turn, so the arc runs from a_min
// anticlockwise to a_max.
Bsn_river *bsn_river_set_angle_limit(Bsn_river *river, double a_min, double a_max);
// Radians; 0 for a NULL river or one without a hinge.
double bsn_river_angle(const Bsn_river *river);
double bsn_river_min_angle(const Bsn_river *river);
double bsn_river_max_angle(const Bsn_river *river);
// The angle * 57.2957795130823.
double bsn_river_angle_to_deg(const Bsn_river *river);
// Store the hinge cell (nothing without a hinge) and the mouth cell.
Bsn_river *bsn_river_set_hinge(Bsn_river *river, gint32 i, gint32 j);
Bsn_river *bsn_river_set_mouth(Bsn_river *river, gint32 i, gint32 j);
// The cells; (-1, -1) for a NULL river (and for the hinge, for a river
// without a hinge).
Utl_ind_2 bsn_river_hinge(const Bsn_river *river);
Utl_ind_2 bsn_river_mouth(const Bsn_river *river);
// TRUE when the mouth is (i, j); FALSE for a NULL river.
gboolean bsn_river_mouth_is(const Bsn_river *river, gint32 i, gint32 j);

// ---- Fluxes and loads (0 for a NULL river or one without a record) ----

double bsn_river_water_flux(const Bsn_river *river);      // m^3/s
double bsn_river_sediment_load(const Bsn_river *river);   // kg over the record's duration
double bsn_river_suspended_load(const Bsn_river *river);  // kg over the record's duration
double bsn_river_width(const Bsn_river *river);           // m
double bsn_river_depth(const Bsn_river *river);           // m
double bsn_river_velocity(const Bsn_river *river);        // m/s
double bsn_river_bedload(const Bsn_river *river);         // kg/s
// A copy of the record (caller's, bsn_hydro_destroy); NULL when there is
// none.
Bsn_hydro *bsn_river_hydro(const Bsn_river *river);
// Whether the river water with its suspended load is denser than sea water
// (bsn_hydro_is_hyperpycnal).  A NULL river fails the requirement "s".
gboolean bsn_river_is_hyperpycnal(const Bsn_river *river);
// Density of the river water with its suspended load, kg/m^3, from the
// fresh-water density.  A NULL river fails the requirement "s".
double bsn_river_concentration(const Bsn_river *river);

// ---- Names ----

// A new copy of the name (g_free); NULL for a NULL river or a missing name.
char *bsn_river_name(const Bsn_river *river);
// The river's own name (not copied); NULL when missing.
const char *bsn_river_name_loc(const Bsn_river *river);
// TRUE when both names exist and are equal ignoring ASCII case.
gboolean bsn_river_name_is(const Bsn_river *river, const char *name);
// The river's name compared with name ignoring ASCII case (below, equal to
// or above 0); -1 when the river or its name is missing, 1 when name is
// NULL.
gint bsn_river_name_cmp(const Bsn_river *river, const char *name);

// ---- The tree ----

// The branches; NULL for a NULL river.
Bsn_river *bsn_river_left(const Bsn_river *river);
Bsn_river *bsn_river_right(const Bsn_river *river);
// TRUE when both branches exist.
gboolean bsn_river_has_children(const Bsn_river *river);
// Nodes of the tree (0 for NULL).
gint bsn_river_n_branches(const Bsn_river *river);
// Leaves of the tree: nodes without both children, found descending only
// into nodes with both (0 for NULL).
gint bsn_river_n_leaves(const Bsn_river *river);
// New NULL-terminated arrays (g_free) of the tree's rivers, which stay the
// tree's: every node in post-order (left subtree, right subtree, node), and
// the leaves from left to right.  NULL for a NULL river.
Bsn_river **bsn_river_branches(const Bsn_river *river);
Bsn_river **bsn_river_leaves(const Bsn_river *river);
// Gives a leaf two branches, each a copy of the river without its branches
// and with half its width and bedload, the left one turned to
// (angle + max_angle) / 2 and the right one to (angle + min_angle) / 2; the
// river keeps its own record, angle and mouth.  A river with one branch
// keeps it as it is (with what is attached to it) and gets the other.  A
// NULL river or one with both branches is returned unchanged.  Returns the
// river.
Bsn_river *bsn_river_split(Bsn_river *river);
// Halves the width and the bedload of the river's own record.  Returns the
// river.
Bsn_river *bsn_river_split_discharge(Bsn_river *river);
// The leaf reached from river by going, at every branching point, to the
// branch with fewer nodes (the left one on a tie); NULL for NULL.  Splitting
// it keeps the tree balanced.
Bsn_river *bsn_river_longest_branch(Bsn_river *river);

// Writes the record (bsn_hydro_fprint), then
//     Name : <name, or (null)>
//     River mouth position : <i>, <j>
//     River hinge position : <i>, <j>
//     River angle (degs)   : <angle>
//     River angle limits (degs) : <min>, <max>
// (angles 0 without a hinge).  Returns the characters written; 0 for a NULL
// river, and after the requirement failure "fp" for a NULL stream.
gint bsn_river_fprint(FILE *fp, const Bsn_river *river);

#endif
