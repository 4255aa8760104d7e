/* The model-interface table: how a coupling framework written in plain C
 * drives one component of varrow (the whole simulation in 2-D or 3-D, a
 * bare basin cube, the avulsion, plume and subsidence components).
 *
 * The table is 42 pointer-sized slots.  Slot 0 is the component's state,
 * owned by the component; every other slot is a function whose first
 * argument is the table itself and whose result is BMI_SUCCESS (0) or
 * BMI_FAILURE (1), the only failure report.  No slot ends the calling
 * program: a failure inside a component is caught at the slot and returned
 * as 1, with its message logged.
 *
 * Use: allocate the table as one zeroed block, call the component's
 * registration function (it cannot fail), then initialize once, any mix of
 * the other slots, and finalize once (finalize is accepted also after a
 * failed initialize).  A slot left empty (NULL) is an operation the
 * component does not offer: check before calling.  The registration sets
 * the three node-coordinate slots empty and leaves the seven
 * unstructured-grid slots as the caller supplied them.
 *
 * update_until(then) takes, for a component that steps through its own
 * update (the avulsion's days), at most ten million steps in one call: a
 * farther target, such as an end time of the largest double, fails at once
 * (1, with its message logged) and nothing runs; ask for it in parts.  A
 * target that is no finite number fails; the whole simulation fails a
 * target beyond the end of its run once it has run to that end.
 *
 * Quiet: a valid run writes nothing on standard output or standard error.
 * A component's diagnostics go to the GLib log at debug level in its own
 * domain (its component name), the whole simulation's run summaries too,
 * so that the host's handler of that domain decides what shows; failures
 * are logged in the default domain.
 *
 * Texts: every text buffer handed in (component name, each variable-name
 * buffer, type, units, location, grid type) holds at least BMI_MAX_TEXT
 * bytes; texts are written with their terminating zero, most padded with
 * zeros to BMI_MAX_TEXT bytes.  Times are in days ("d"), 365 to a year.
 * Every variable is of type "double".  Grids are small non-negative ids of
 * type "uniform_rectilinear", "scalar" or "none"; shapes list the slowest-
 * varying dimension first.
 *
 * This header is plain C11 and needs nothing but itself. */
#ifndef VARROW_BMI_H
#define VARROW_BMI_H

#ifdef __cplusplus
extern "C" {
#endif

#define BMI_SUCCESS 0
#define BMI_FAILURE 1

/* Bytes of every text buffer a caller hands in. */
#define BMI_MAX_TEXT 2048

typedef struct Bmi_function_table Bmi_function_table;

struct Bmi_function_table {
  void *self; /* slot 0: the component state */

  int (*initialize)(Bmi_function_table *table, const char *config_file);
  int (*update)(Bmi_function_table *table);
  int (*update_until)(Bmi_function_table *table, double then);
  int (*finalize)(Bmi_function_table *table);

  int (*get_component_name)(Bmi_function_table *table, char *name);
  int (*get_input_item_count)(Bmi_function_table *table, int *count);
  int (*get_output_item_count)(Bmi_function_table *table, int *count);
  int (*get_input_var_names)(Bmi_function_table *table, char **names);
  int (*get_output_var_names)(Bmi_function_table *table, char **names);

  int (*get_var_grid)(Bmi_function_table *table, const char *name, int *grid);
  int (*get_var_type)(Bmi_function_table *table, const char *name, char *type);
  int (*get_var_units)(Bmi_function_table *table, const char *name, char *units);
  int (*get_var_itemsize)(Bmi_function_table *table, const char *name, int *size);
  int (*get_var_nbytes)(Bmi_function_table *table, const char *name, int *nbytes);
  int (*get_var_location)(Bmi_function_table *table, const char *name, char *location);

  int (*get_current_time)(Bmi_function_table *table, double *time);
  int (*get_start_time)(Bmi_function_table *table, double *time);
  int (*get_end_time)(Bmi_function_table *table, double *time);
  int (*get_time_units)(Bmi_function_table *table, char *units);
  int (*get_time_step)(Bmi_function_table *table, double *step);

  int (*get_value)(Bmi_function_table *table, const char *name, void *dest);
  int (*get_value_ptr)(Bmi_function_table *table, const char *name, void **dest_ptr);
  int (*get_value_at_indices)(Bmi_function_table *table, const char *name, void *dest,
                              int *inds, int count);
  int (*set_value)(Bmi_function_table *table, const char *name, void *src);
  int (*set_value_at_indices)(Bmi_function_table *table, const char *name, int *inds,
                              int count, void *src);

  int (*get_grid_rank)(Bmi_function_table *table, int grid, int *rank);
  int (*get_grid_size)(Bmi_function_table *table, int grid, int *size);
  int (*get_grid_type)(Bmi_function_table *table, int grid, char *type);
  int (*get_grid_shape)(Bmi_function_table *table, int grid, int *shape);
  int (*get_grid_spacing)(Bmi_function_table *table, int grid, double *spacing);
  int (*get_grid_origin)(Bmi_function_table *table, int grid, double *origin);

  /* Node coordinates: empty in every component. */
  int (*get_grid_x)(Bmi_function_table *table, int grid, double *x);
  int (*get_grid_y)(Bmi_function_table *table, int grid, double *y);
  int (*get_grid_z)(Bmi_function_table *table, int grid, double *z);

  /* Unstructured grids: left as the caller supplied them. */
  int (*get_grid_node_count)(Bmi_function_table *table, int grid, int *count);
  int (*get_grid_edge_count)(Bmi_function_table *table, int grid, int *count);
  int (*get_grid_face_count)(Bmi_function_table *table, int grid, int *count);
  int (*get_grid_edge_nodes)(Bmi_function_table *table, int grid, int *edge_nodes);
  int (*get_grid_face_edges)(Bmi_function_table *table, int grid, int *face_edges);
  int (*get_grid_face_nodes)(Bmi_function_table *table, int grid, int *face_nodes);
  int (*get_grid_nodes_per_face)(Bmi_function_table *table, int grid, int *nodes_per_face);
};

#ifdef __cplusplus
static_assert(sizeof(Bmi_function_table) == 42 * sizeof(void *),
              "the table is 42 pointer-sized slots");
#else
_Static_assert(sizeof(Bmi_function_table) == 42 * sizeof(void *),
               "the table is 42 pointer-sized slots");
#endif

/* A registration function: fills the table's slots with the component's
 * operations.  Looked up by name in the component's library. */
typedef void (*Bmi_register_function)(Bmi_function_table *table);

/* libbmi_varrow: the whole simulation in 2-D and in 3-D, and a bare cube. */
void register_bmi_varrow2d(Bmi_function_table *table);
void register_bmi_varrow3d(Bmi_function_table *table);
void register_bmi_bsngrid(Bmi_function_table *table);
/* libbmi_avulsion, libbmi_plume, libbmi_subside. */
void register_bmi_avulsion(Bmi_function_table *table);
void register_bmi_plume(Bmi_function_table *table);
void register_bmi_subside(Bmi_function_table *table);

#ifdef __cplusplus
}
#endif

#endif
