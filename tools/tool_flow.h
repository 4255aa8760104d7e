// The options and help text shared by the consolidation tools flow1d,
// flow2d and flow3d, which march the excess-pore-pressure equation on a
// fixed test configuration of N = 2^n + 1 nodes per axis.
#ifndef TOOL_FLOW_H
#define TOOL_FLOW_H

#include <glib.h>

#include <functional>

struct Flow_tool_options {
  double r;     // sedimentation rate (m/s): read, not used
  double d;     // depth of the sediment (m)
  double u0;    // excess pressure at the base
  double umin;  // excess pressure at the top
  double dz;    // read, not used: the spacing is d / (N - 1)
  double dx;    // horizontal node spacing (m)
  double dt;    // time step (s)
  double end;   // end time (s)
  gint n;       // grid exponent
  gint size;    // N
};

// Reads the key=value options (tool_kv_start with the help text, whose
// line on u0 spells the base as base_word), prints them with v=yes and
// returns them.  Every number must be finite; the depth, dz, dx (read by
// the tools of more than one dimension) and time step above 0, the end
// time not below 0 and at most a thousand million steps away; the grid
// exponent must lie between 2 and 30 (the solvers need at least 5 nodes
// per axis, and N must be an integer), and the tool's grid of N^dims
// nodes, with the dozen doubles a node its solver and output take, must
// fit in the machine's memory: any other value ends the program with
// status 1.
Flow_tool_options flow_tool_start(int argc, char *argv[], gint default_n, const char *base_word,
                                  int dims);

// When there is time to march (end > 0): steps of dt until the time
// reaches end, at least one: step(dz) with the vertical node spacing
// d / (N - 1), then write(t) with the time reached.  A step that gives
// FALSE ends the program (status 1).
void flow_tool_march(const Flow_tool_options &o, const std::function<gboolean(double dz)> &step,
                     const std::function<void(double t)> &write);

#endif
