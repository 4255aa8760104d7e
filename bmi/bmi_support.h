// What every model interface of varrow does the same way: the failure
// guard around each slot, bounded text copies, the name lists, the byte
// counts asked through the table, the byte copies of the components that
// expose their storage, and the logger installed once.
//
// Each slot of a component is a few lines: its body runs inside bmi_call,
// which arms the exit trap of the utility library (a simulation that would
// end the program throws instead, utl_error.h), turns any exception into
// the failure result 1 and never lets one leave the slot.
#ifndef BMI_SUPPORT_H
#define BMI_SUPPORT_H

#include <glib.h>

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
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

// The table of a component that offers every slot from initialize to
// get_grid_origin, each a function of the slot's own name in scope: slot 0
// and the node-coordinate slots empty, the unstructured-grid slots left to
// bmi_register.
#define BMI_SLOTS_OF_OWN_NAMES                                                              \
  {                                                                                         \
    .self = NULL, .initialize = initialize, .update = update, .update_until = update_until,  \
    .finalize = finalize, .get_component_name = get_component_name,                         \
    .get_input_item_count = get_input_item_count,                                           \
    .get_output_item_count = get_output_item_count,                                         \
    .get_input_var_names = get_input_var_names, .get_output_var_names = get_output_var_names, \
    .get_var_grid = get_var_grid, .get_var_type = get_var_type,                             \
    .get_var_units = get_var_units, .get_var_itemsize = get_var_itemsize,                   \
    .get_var_nbytes = get_var_nbytes, .get_var_location = get_var_location,                 \
    .get_current_time = get_current_time, .get_start_time = get_start_time,                 \
    .get_end_time = get_end_time, .get_time_units = get_time_units,                         \
    .get_time_step = get_time_step, .get_value = get_value, .get_value_ptr = get_value_ptr, \
    .get_value_at_indices = get_value_at_indices, .set_value = set_value,                   \
    .set_value_at_indices = set_value_at_indices, .get_grid_rank = get_grid_rank,           \
    .get_grid_size = get_grid_size, .get_grid_type = get_grid_type,                         \
    .get_grid_shape = get_grid_shape, .get_grid_spacing = get_grid_spacing,                 \
    .get_grid_origin = get_grid_origin, .get_grid_x = NULL, .get_grid_y = NULL,             \
    .get_grid_z = NULL, .get_grid_node_count = NULL, .get_grid_edge_count = NULL,           \
    .get_grid_face_count = NULL, .get_grid_edge_nodes = NULL, .get_grid_face_edges = NULL,  \
    .get_grid_face_nodes = NULL, .get_grid_nodes_per_face = NULL                            \
  }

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

// One exchange variable of a component's table.
struct Bmi_var {
  const char *name;
  int grid;
  const char *units;
};

// The row of name, or NULL.
const Bmi_var *bmi_find_var(std::span<const Bmi_var> vars, const char *name);

// The variable-information slots over a table of variables (unknown names
// follow the shared rules: an empty text, grid -1, itemsize 0, and 1).
int bmi_var_grid(std::span<const Bmi_var> vars, const char *name, int *grid);
int bmi_var_units(std::span<const Bmi_var> vars, const char *name, char *units);
int bmi_var_type(std::span<const Bmi_var> vars, const char *name, char *type);
int bmi_var_itemsize(std::span<const Bmi_var> vars, const char *name, int *size);

#endif
