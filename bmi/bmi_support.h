// What every model interface of varrow does the same way: the failure
// guard around each slot, bounded text copies, the byte counts asked
// through the table, the byte copies of the components that expose their
// storage, the one update_until and its cap on steps, the logger installed
// once, and the slots that a component's description answers (its names,
// variables, grids and times): each component describes itself and writes
// only the slots that are its own.
//
// Each slot of a component is a few lines: its body runs inside bmi_call,
// which arms the exit trap of the utility library (a simulation that would
// end the program throws instead, utl_error.h), turns any exception into
// the failure result 1 and never lets one leave the slot.
//
// Nothing here writes to standard output.  Failures that the caller must
// hear of are logged at UTL_LOG_LEVEL_FAILURE in the default domain
// (bmi_fail); a component's diagnostics go to the debug level of its own
// domain, its name, where the host's handler decides whether they show.
#ifndef BMI_SUPPORT_H
#define BMI_SUPPORT_H

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bmi.h"
#include "utl_error.h"

// The one visibility of what a model-interface library exports.
#define BMI_EXPORT extern "C" __attribute__((visibility("default")))

// Thrown inside a slot body to fail it (1) without a message of its own.
struct Bmi_failure {};

// Logs the text of an exception that is not a trapped exit at
// UTL_LOG_LEVEL_FAILURE (a trapped exit logged its message already).
void bmi_log_exception(void) noexcept;

// Fills slots 0 to 34 of table from the component's slots (slot 0 and the
// node-coordinate slots as they stand there: empty), except the slots
// listed in `left`, and leaves those and the seven unstructured-grid slots
// as the caller supplied them.
void bmi_register(Bmi_function_table *table, const Bmi_function_table &slots,
                  std::initializer_list<int> left = {});

// Runs body() (which returns the slot's result) with the exits trapped;
// every exception gives 1.
template <class F>
int bmi_call(F &&body) noexcept {
  try {
    Utl_exit_trap trap;
    return body();
  } catch (const Bmi_failure &) {
    return BMI_FAILURE;
  } catch (...) {
    bmi_log_exception();
    return BMI_FAILURE;
  }
}

// The state in slot 0; Bmi_failure when the table or the state is missing.
template <class T>
T &bmi_self(Bmi_function_table *table) {
  if (!table || !table->self) throw Bmi_failure{};
  return *static_cast<T *>(table->self);
}

// Bmi_failure unless ok.
inline void bmi_require(bool ok) {
  if (!ok) throw Bmi_failure{};
}

// Writes text (cut to BMI_MAX_TEXT - 1 characters) and zeros up to
// BMI_MAX_TEXT bytes; 0, or 1 without a buffer.
int bmi_text(char *dest, std::string_view text);
// The failure of a text slot: an empty text where a buffer is given; 1.
int bmi_no_text(char *dest);
// Writes names one per buffer, each as bmi_text; 1 without the array or a
// buffer.
int bmi_names(char **dest, std::span<const char *const> names);
// Writes value when dest is given; 0, or 1 without dest.
template <class T>
int bmi_put(T *dest, T value) {
  if (!dest) return BMI_FAILURE;
  *dest = value;
  return BMI_SUCCESS;
}

// itemsize times the size of the variable's grid, each asked through the
// table in the order grid, size, itemsize; the first that fails fails.  A
// product beyond the range of int fails too.
int bmi_var_nbytes(Bmi_function_table *table, const char *name, int *nbytes);
// 1 for a rank-0 grid, else the product of the rank entries of the grid's
// shape, both asked through the table.
int bmi_grid_size(Bmi_function_table *table, int grid, int *size);

// The copies of the components that expose their storage through
// get_value_ptr: nbytes from or to the storage, or itemsize bytes per index
// at the offset index times itemsize.  A failed address or size query
// copies nothing and fails; a count of 0 or below copies nothing and
// succeeds.  Indices are the caller's to keep inside the variable.
int bmi_get_value_copy(Bmi_function_table *table, const char *name, void *dest);
int bmi_set_value_copy(Bmi_function_table *table, const char *name, const void *src);
int bmi_get_value_at_indices_copy(Bmi_function_table *table, const char *name, void *dest,
                                  const int *inds, int count);
int bmi_set_value_at_indices_copy(Bmi_function_table *table, const char *name, const int *inds,
                                  int count, const void *src);

// Logs the formatted message at UTL_LOG_LEVEL_FAILURE and throws
// Bmi_failure: a failure of the component that the caller must hear of.
[[noreturn]] void bmi_fail(const char *format, ...) G_GNUC_PRINTF(1, 2);

// The lines of a small configuration file, without their line ends;
// bmi_fail naming the file when it cannot be opened.
std::vector<std::string> bmi_read_lines(const char *path);

// The configuration line `line` (counted from 1) of lines, read as n
// numbers separated by a comma with any blanks around it, and nothing
// after: TRUE with the values; FALSE, leaving the values, when the line
// is absent or blank (the caller keeps its defaults); bmi_fail naming
// file, line and text for anything else.
bool bmi_scan_ints(const std::vector<std::string> &lines, size_t line, const char *path,
                   std::span<int> values);
bool bmi_scan_doubles(const std::vector<std::string> &lines, size_t line, const char *path,
                      std::span<double> values);

// Installs utl_logger for every level of the default log domain, once per
// process (of this library).
void bmi_install_logger_once(void);

// While one lives, the messages below warning of the default log domain,
// the diagnostics of a model that a component runs, are held; when it ends
// they are logged in order at debug level in the component's domain, their
// words unchanged, where the host decides whether they show, or, after
// failed(), as they came (the model's account of a failure stays in
// sight).  Warnings, errors and failures pass as they come.  (A log handler
// cannot log again itself: the messages wait for the end.)  One thread.
class Bmi_model_diagnostics {
 public:
  explicit Bmi_model_diagnostics(const char *component);
  ~Bmi_model_diagnostics();
  Bmi_model_diagnostics(const Bmi_model_diagnostics &) = delete;
  Bmi_model_diagnostics &operator=(const Bmi_model_diagnostics &) = delete;
  void failed() { failed_ = true; }

 private:
  static void hold(const char *domain, GLogLevelFlags level, const char *message, gpointer self);
  const char *component_;
  guint handler_;
  bool failed_ = false;
  std::vector<std::pair<GLogLevelFlags, std::string>> held_;
};

// ---- What a component is made of ------------------------------------------------
// A component describes itself once, as a constant Bmi_component, and
// bmi_table<component>() fills the table's slots from that description:
// names, variables, grids, times, update_until, finalize and, for a
// component that exposes its storage, the value copies.  The component
// writes the slots that are its own (initialize, update, and any the
// description cannot answer) and replaces those it answers otherwise.

// The lists a variable stands in: the input list, the output list, both,
// or neither (0: served by every slot but listed by no name list).
enum Bmi_lists : unsigned { BMI_UNLISTED = 0, BMI_INPUT = 1, BMI_OUTPUT = 2, BMI_INOUT = 3 };

// One exchange variable of a component.  A component that keeps more of a
// variable (its storage, its setter) derives its rows from this.
struct Bmi_var {
  const char *name;
  int grid;
  const char *units;
  unsigned lists = BMI_UNLISTED;
};

// One grid of a component; the grid of id k is the k-th.
struct Bmi_grid {
  int rank;
  const char *type;  // "uniform_rectilinear", "scalar" or "none"
};

// A grid's extents, node spacings and first node, along its rank axes
// (slowest-varying first).
struct Bmi_geometry {
  int shape[3] = {0, 0, 0};
  double spacing[3] = {0, 0, 0};
  double origin[3] = {0, 0, 0};
};

// The most steps one update_until takes through the table's update: ten
// million, 27,000 years of daily steps or ten million years of yearly ones,
// more than any coupling interval and more than a stand-alone study of a
// river asks of one call (the avulsion takes about a third of a millisecond
// a day on its default basin: the cap is an hour of it).  A target that
// would take more fails at once, before any step, with a message that names
// the target, the steps it needs and this cap (the caller asks again in
// parts); a run to a far time, such as an end time of the largest double,
// therefore comes back at once instead of hanging or stopping short in
// silence.  Components that run themselves to a time (the simulation, whose
// epochs bound their own steps; the bare cube and the plume, each one
// computation) take no steps through update, nor does the flexure, which
// keeps no clock.
constexpr double BMI_MAX_STEPS = 1e7;

// A component's clock, in days, and how update_until moves it.  Each
// function may throw (bmi_self without a state, bmi_fail).
struct Bmi_clock {
  double (*current)(Bmi_function_table *t);
  double (*end)(Bmi_function_table *t);
  // The length of one update; NULL for a component without a step of its
  // own (get_time_step then writes -1 and fails).
  double (*step)(Bmi_function_table *t);
  // update_until takes whole steps through the table's update.
  bool steps_through_update;
  // What update_until does last, with the target: the rest of a step, or
  // the whole run for a component that runs itself to a time; NULL for
  // nothing.  Fails by throwing (bmi_fail).
  void (*run_to)(Bmi_function_table *t, double then);
};

// update_until of every component, the target `then` in days:
// 1. then must be a finite number, else the slot fails with a message;
// 2. with steps_through_update: as many updates through the table as whole
//    steps of the current length fit between the clock and then, none when
//    the step is not above 0 or then lies behind the clock; more than
//    BMI_MAX_STEPS fail at once; an update that fails fails the slot, one
//    that does not move the clock fails it with a message;
// 3. run_to(t, then) when given.
// Returns BMI_SUCCESS; failures throw as bmi_fail does.
int bmi_update_until(Bmi_function_table *t, double then, const char *component,
                     const Bmi_clock &clock);

template <class Var>
struct Bmi_component {
  const char *name;  // the component name, also the domain of its diagnostics
  std::span<const Var> vars;
  std::span<const Bmi_grid> grids;
  Bmi_clock clock;
  // Releases the state of slot 0 (not NULL).
  void (*destroy)(void *state);
  // The geometry of a grid: FALSE for a grid without one (its shape,
  // spacing and origin fail).  NULL: the component writes those slots.
  bool (*geometry)(Bmi_function_table *t, int grid, Bmi_geometry *g) = NULL;
  // The storage of a variable (NULL for another name), for the components
  // that expose it: get_value_ptr and the four copies come from it.  NULL:
  // the component writes get_value and set_value itself and offers neither
  // get_value_ptr nor the copies at indices.
  double *(*storage)(Bmi_function_table *t, const char *name) = NULL;
  // set_value and set_value_at_indices write only listed inputs.
  bool inputs_only = false;
  // What a value written into the storage changes beyond it (after
  // set_value, and after set_value_at_indices of a count above 0); NULL:
  // nothing.
  void (*after_set)(Bmi_function_table *t, const char *name) = NULL;
};

// Whether a function of a description is given (a test that the compiler
// does not take for one on a known address).  Tables are therefore filled
// when the library is loaded, not at compile time: with the sanitizers a
// function's address is no constant that can be compared with NULL.
template <class F>
constexpr bool bmi_given(F *f) {
  return f != nullptr;
}

// The row of name, or NULL.
template <class Var>
const Var *bmi_find_var(std::span<const Var> vars, const char *name) {
  if (!name) return NULL;
  for (const Var &v : vars)
    if (std::strcmp(v.name, name) == 0) return &v;
  return NULL;
}

template <class Var, size_t N>
const Var *bmi_find_var(const Var (&vars)[N], const char *name) {
  return bmi_find_var(std::span<const Var>(vars), name);
}

// TRUE when name stands in the list (BMI_INPUT or BMI_OUTPUT).
template <class Var>
bool bmi_is_listed(std::span<const Var> vars, const char *name, unsigned list) {
  if (!name) return false;
  return std::any_of(vars.begin(), vars.end(), [&](const Var &v) {
    return (v.lists & list) && std::strcmp(v.name, name) == 0;
  });
}

template <class Var, size_t N>
bool bmi_is_listed(const Var (&vars)[N], const char *name, unsigned list) {
  return bmi_is_listed(std::span<const Var>(vars), name, list);
}

// The variables of a list, counted, and their names written one per
// buffer in the rows' order (as bmi_text; 1 without the array or a buffer).
template <class Var>
int bmi_count(std::span<const Var> vars, unsigned list) {
  return (int)std::count_if(vars.begin(), vars.end(),
                            [&](const Var &v) { return (v.lists & list) != 0; });
}
template <class Var>
int bmi_list_names(char **dest, std::span<const Var> vars, unsigned list) {
  if (!dest) return BMI_FAILURE;
  for (const Var &v : vars)
    if ((v.lists & list) && bmi_text(*dest++, v.name) != BMI_SUCCESS) return BMI_FAILURE;
  return BMI_SUCCESS;
}

// The slots that every component answers the same way from its
// description C (a constant Bmi_component); unknown names and grid ids
// follow the shared rules: an empty text, grid -1, itemsize 0, rank -1,
// and 1.
template <const auto &C>
struct Bmi_shared {
  static int get_component_name(Bmi_function_table *, char *name) {
    return bmi_text(name, C.name);
  }
  static int get_input_item_count(Bmi_function_table *, int *n) {
    return bmi_put(n, bmi_count(C.vars, BMI_INPUT));
  }
  static int get_output_item_count(Bmi_function_table *, int *n) {
    return bmi_put(n, bmi_count(C.vars, BMI_OUTPUT));
  }
  static int get_input_var_names(Bmi_function_table *, char **names) {
    return bmi_list_names(names, C.vars, BMI_INPUT);
  }
  static int get_output_var_names(Bmi_function_table *, char **names) {
    return bmi_list_names(names, C.vars, BMI_OUTPUT);
  }

  static int get_var_grid(Bmi_function_table *, const char *name, int *grid) {
    const auto *v = bmi_find_var(C.vars, name);
    return bmi_put(grid, v ? v->grid : -1) || !v;
  }
  static int get_var_type(Bmi_function_table *, const char *name, char *type) {
    return bmi_find_var(C.vars, name) ? bmi_text(type, "double") : bmi_no_text(type);
  }
  static int get_var_units(Bmi_function_table *, const char *name, char *units) {
    const auto *v = bmi_find_var(C.vars, name);
    return v ? bmi_text(units, v->units) : bmi_no_text(units);
  }
  static int get_var_itemsize(Bmi_function_table *, const char *name, int *size) {
    const auto *v = bmi_find_var(C.vars, name);
    return bmi_put(size, v ? (int)sizeof(double) : 0) || !v;
  }
  static int get_var_nbytes(Bmi_function_table *t, const char *name, int *nbytes) {
    return bmi_call([&] { return bmi_var_nbytes(t, name, nbytes); });
  }
  static int get_var_location(Bmi_function_table *, const char *, char *location) {
    return bmi_text(location, "node");
  }

  static int get_current_time(Bmi_function_table *t, double *time) {
    return bmi_call([&] { return bmi_put(time, C.clock.current(t)); });
  }
  static int get_start_time(Bmi_function_table *, double *time) { return bmi_put(time, 0.); }
  static int get_end_time(Bmi_function_table *t, double *time) {
    return bmi_call([&] { return bmi_put(time, C.clock.end(t)); });
  }
  static int get_time_units(Bmi_function_table *, char *units) { return bmi_text(units, "d"); }
  static int get_time_step(Bmi_function_table *t, double *step) {
    if (!bmi_given(C.clock.step)) {
      bmi_put(step, -1.);
      return BMI_FAILURE;
    }
    return bmi_call([&] { return bmi_put(step, C.clock.step(t)); });
  }
  static int update_until(Bmi_function_table *t, double then) {
    return bmi_call([&] { return bmi_update_until(t, then, C.name, C.clock); });
  }
  static int finalize(Bmi_function_table *t) {
    return bmi_call([&] {
      if (t && t->self) {
        void *state = t->self;
        t->self = NULL;
        C.destroy(state);
      }
      return BMI_SUCCESS;
    });
  }

  static int get_grid_rank(Bmi_function_table *, int grid, int *rank) {
    const Bmi_grid *g = grid_of(grid);
    return bmi_put(rank, g ? g->rank : -1) || !g;
  }
  static int get_grid_size(Bmi_function_table *t, int grid, int *size) {
    return bmi_call([&] { return bmi_grid_size(t, grid, size); });
  }
  static int get_grid_type(Bmi_function_table *, int grid, char *type) {
    const Bmi_grid *g = grid_of(grid);
    return g ? bmi_text(type, g->type) : bmi_no_text(type);
  }
  static int get_grid_shape(Bmi_function_table *t, int grid, int *shape) {
    return put_geometry(t, grid, shape, &Bmi_geometry::shape);
  }
  static int get_grid_spacing(Bmi_function_table *t, int grid, double *spacing) {
    return put_geometry(t, grid, spacing, &Bmi_geometry::spacing);
  }
  static int get_grid_origin(Bmi_function_table *t, int grid, double *origin) {
    return put_geometry(t, grid, origin, &Bmi_geometry::origin);
  }

  static int get_value_ptr(Bmi_function_table *t, const char *name, void **dest) {
    return bmi_call([&] {
      bmi_require(dest != NULL);
      *dest = C.storage(t, name);
      return *dest ? BMI_SUCCESS : BMI_FAILURE;
    });
  }
  static int get_value(Bmi_function_table *t, const char *name, void *dest) {
    return bmi_call([&] { return bmi_get_value_copy(t, name, dest); });
  }
  static int get_value_at_indices(Bmi_function_table *t, const char *name, void *dest, int *inds,
                                  int count) {
    return bmi_call([&] { return bmi_get_value_at_indices_copy(t, name, dest, inds, count); });
  }
  static int set_value(Bmi_function_table *t, const char *name, void *src) {
    return bmi_call([&] {
      bmi_require(!C.inputs_only || bmi_is_listed(C.vars, name, BMI_INPUT));
      if (bmi_set_value_copy(t, name, src) != BMI_SUCCESS) return BMI_FAILURE;
      if (bmi_given(C.after_set)) C.after_set(t, name);
      return BMI_SUCCESS;
    });
  }
  static int set_value_at_indices(Bmi_function_table *t, const char *name, int *inds, int count,
                                  void *src) {
    return bmi_call([&] {
      bmi_require(!C.inputs_only || bmi_is_listed(C.vars, name, BMI_INPUT));
      if (bmi_set_value_at_indices_copy(t, name, inds, count, src) != BMI_SUCCESS)
        return BMI_FAILURE;
      if (bmi_given(C.after_set) && count > 0) C.after_set(t, name);
      return BMI_SUCCESS;
    });
  }

 private:
  static const Bmi_grid *grid_of(int grid) {
    return grid >= 0 && (size_t)grid < C.grids.size() ? &C.grids[(size_t)grid] : NULL;
  }
  // Writes the rank entries of one member of the grid's geometry.
  template <class T>
  static int put_geometry(Bmi_function_table *t, int grid, T *dest, T (Bmi_geometry::*part)[3]) {
    return bmi_call([&] {
      Bmi_geometry g;
      const Bmi_grid *known = grid_of(grid);
      bmi_require(dest != NULL && known && C.geometry(t, grid, &g));
      std::copy_n(g.*part, known->rank, dest);
      return BMI_SUCCESS;
    });
  }
};

// The table of a component: its initialize and update, and every slot that
// its description C answers (the geometry only with `geometry`, the value
// slots only with `storage`); the rest, the node-coordinate slots among
// them, empty, for the component to fill or leave so; the unstructured-grid
// slots left to bmi_register.
template <const auto &C>
constexpr Bmi_function_table bmi_table(int (*initialize)(Bmi_function_table *, const char *),
                                       int (*update)(Bmi_function_table *)) {
  using S = Bmi_shared<C>;
  Bmi_function_table t = {};
  t.initialize = initialize;
  t.update = update;
  t.update_until = S::update_until;
  t.finalize = S::finalize;
  t.get_component_name = S::get_component_name;
  t.get_input_item_count = S::get_input_item_count;
  t.get_output_item_count = S::get_output_item_count;
  t.get_input_var_names = S::get_input_var_names;
  t.get_output_var_names = S::get_output_var_names;
  t.get_var_grid = S::get_var_grid;
  t.get_var_type = S::get_var_type;
  t.get_var_units = S::get_var_units;
  t.get_var_itemsize = S::get_var_itemsize;
  t.get_var_nbytes = S::get_var_nbytes;
  t.get_var_location = S::get_var_location;
  t.get_current_time = S::get_current_time;
  t.get_start_time = S::get_start_time;
  t.get_end_time = S::get_end_time;
  t.get_time_units = S::get_time_units;
  t.get_time_step = S::get_time_step;
  t.get_grid_rank = S::get_grid_rank;
  t.get_grid_size = S::get_grid_size;
  t.get_grid_type = S::get_grid_type;
  if (bmi_given(C.geometry)) {
    t.get_grid_shape = S::get_grid_shape;
    t.get_grid_spacing = S::get_grid_spacing;
    t.get_grid_origin = S::get_grid_origin;
  }
  if (bmi_given(C.storage)) {
    t.get_value = S::get_value;
    t.get_value_ptr = S::get_value_ptr;
    t.get_value_at_indices = S::get_value_at_indices;
    t.set_value = S::set_value;
    t.set_value_at_indices = S::set_value_at_indices;
  }
  return t;
}

#endif
