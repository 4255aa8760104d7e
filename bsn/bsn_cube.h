// The basin cube: a rectangular array of n_x by n_y sediment columns with the
// basin-wide state that every process reads and changes (clock, sea level,
// waves, storms, tides, earthquake value, rivers with their suspended
// sediment, discharge and bed-load grids, physical constants, two scratch
// cells), and the process-wide 2-D/3-D mode.
//
// Columns.  Column (i, j) is col[i][j]; the rows lie one after another in one
// block, so col[0][id] reaches every column by its linear id, id = i*n_y + j.
// A new column is placed at x = i, y = j (metres) until positions are set
// from a bathymetry grid.  Columns cover from their own position up to the
// next column's, so a position equal to a column's belongs to that column.
// A cube owns its columns, except one made by bsn_cube_cols, whose columns
// belong to another cube (free it with bsn_cube_free(cube, FALSE)).
//
// Column accessors given an index outside the grid print their requirement
// text and return NULL; they never index outside the column block.  The
// block test is on the linear id, so (0, id) addresses the column of that id
// in every mode: the value-exchange interfaces read cubes that way.
//
// Mode.  VARROW_MODE_3D is a full n_x by n_y grid; VARROW_MODE_2D a
// cross-section, n_x = 1, whose n_y columns run along y.  The mode is set
// once per process, before any cube is read from a file, and never reset.
//
// Rivers.  The river list holds trunks, the roots of river trees, owned by
// the cube.  Every branch of every trunk owns one suspended-sediment grid:
// 2 n_x by 2 n_y empty cells of the environment sediment with lower bounds
// (-n_x, -n_y), so that the cube's own cells are 0..n_x-1, 0..n_y-1 and the
// grid reaches one cube width beyond every side.  Its cells hold sediment per
// unit area.  The grid is attached to the branch under the key
// "bsn-cube-susp-grid-quark" and destroyed when it is replaced, detached or
// the river is removed from the cube.
//
// Column queries, derived grids, copies and masses are in bsn_cube_query.h.
//
// Errors are raised in the "bsn-cube-error-quark" domain (the codes of the
// file readers are in bsn_bathy.h); wrong arguments of the accessors are
// reported by requirement checks, which print and let the operation go on.
#ifndef BSN_CUBE_H
#define BSN_CUBE_H

#include <glib.h>

#include <string>
#include <vector>

#include "bsn_bathy.h"
#include "bsn_cell.h"
#include "bsn_cell_grid.h"
#include "bsn_column.h"
#include "bsn_hydro.h"
#include "bsn_river.h"
#include "bsn_wave.h"
#include "utl_grid.h"

// The process-wide mode.
typedef enum {
  VARROW_MODE_3D = 0,
  VARROW_MODE_2D = 1,
  VARROW_MODE_NONE = 2,  // unset
} Varrow_mode;

GQuark bsn_cube_error_quark(void);  // "bsn-cube-error-quark"
#define BSN_CUBE_ERROR bsn_cube_error_quark()

// Codes of the "bsn-cube-error-quark" domain raised by the cube itself; they
// follow the codes of the file readers (0 to 9).
typedef enum {
  // "%s: global: %s must be a number of metres above 0 and at most 100000
  // (found %s)" (file, label, value or "nothing"); the vertical resolution
  // "... within 0.0001 and 1000 ..."
  BSN_CUBE_ERROR_BAD_RESOLUTION = 10,
  // "%s: The 2-D/3-D mode is not set" (file)
  BSN_CUBE_ERROR_NO_MODE = 11,
  // "No initialization file given", or "%s: global: no bathymetry file
  // given" (initialization file)
  BSN_CUBE_ERROR_NO_FILE = 12,
  // "%s: Bathymetry file gives no columns (%d by %d)" (bathymetry file, its
  // rows and columns)
  BSN_CUBE_ERROR_NO_COLUMNS = 13,
  // "%s: Sediment file holds no grain types" (sediment file), when no
  // environment sediment is installed yet
  BSN_CUBE_ERROR_NO_GRAIN_TYPES = 14,
  // (15 and 16 are the file readers', bsn_bathy.h)
  // "%s: global: no margin name given (...)", or "%s: global: margin name
  // '%s' cannot name the output files: %s" (file, name, why)
  BSN_CUBE_ERROR_BAD_NAME = 17,
} Bsn_cube_setup_error;

// The physical-constants block of a cube: eight doubles, written by the
// constants process.
struct Bsn_constants {
  double gravity = 0;          // m/s^2
  double rho_sea_water = 0;    // kg/m^3
  double rho_fresh_water = 0;  // kg/m^3
  double spare_1 = 0;
  double spare_2 = 0;
  double salinity = 0;    // parts per thousand
  double rho_quartz = 0;  // kg/m^3
  double rho_mantle = 0;  // kg/m^3
};

struct Bsn_cube {
  std::string name = "( null )";
  double age = 0;          // model time, years
  double time_step = 0;    // years
  double storm = 1;        // storm value of the current time step
  double quake = 0;        // ground acceleration of the current step's earthquake
  double tidal_range = 0;  // m
  double tidal_period = 3.4028234663852886e38;  // largest single-precision float
  double wave_height = 1;                       // m
  double wave_period = 1;                       // s
  double wave_length = 1;                       // m
  GSList *storm_list = nullptr;                 // owned Bsn_ocean_storm records, ordered by index
  Bsn_cell *to_add = nullptr;     // owned scratch cell: sediment to add to the river record
  Bsn_cell *to_remove = nullptr;  // owned scratch cell: sediment to take out of it
  // n_x row pointers into one block of n_x * n_y column pointers (the
  // storage is `rows` and `block`); NULL when n_x is 0.
  Bsn_column ***col = nullptr;
  gint32 n_x = 0;
  gint32 n_y = 0;
  gint64 spare = 0;        // read and set by no operation
  double x_res = 1;        // column spacing along x, m
  double y_res = 1;        // column spacing along y, m
  double sea_level = 0;    // m above datum
  GList *river = nullptr;  // owned Bsn_river trunks, the newest first
  GList *shore = nullptr;  // g_new Utl_ind_2 cells of the shoreline
  double z_res = 1;        // cell height of the columns, m
  Bsn_constants constants;
  double **discharge = nullptr;         // n_x by n_y (utl_alloc_2); NULL for no columns
  double **bed_load_flux = nullptr;     // n_x by n_y (utl_alloc_2); NULL for no columns
  Bsn_hydro *external_river = nullptr;  // owned

  std::vector<Bsn_column **> rows;  // storage of col
  std::vector<Bsn_column *> block;  // storage of the column pointers
};

// ---- Keys ----------------------------------------------------------------------

// The quark of "bsn-cube-susp-grid-quark", the key of a river's
// suspended-sediment grid.
GQuark bsn_cube_susp_grid_quark(void);

// ---- Mode ----------------------------------------------------------------------

// Stores VARROW_MODE_3D or VARROW_MODE_2D while the mode is still unset;
// any later call, and any other value, changes nothing.
void bsn_mode_set(Varrow_mode mode);
// TRUE when the mode equals mode; is_2d / is_3d are both FALSE while unset.
gboolean bsn_mode_is(Varrow_mode mode);
gboolean bsn_mode_is_2d(void);
gboolean bsn_mode_is_3d(void);

// ---- Construction and destruction -------------------------------------------

// A cube with the defaults of the record, n_x row pointers, a zeroed block
// of n_x * n_y column pointers (none when that is below 1), two empty cells
// of the environment sediment and zeroed discharge and bed-load grids.  NULL
// when a count is negative or the cube would hold more than G_MAXINT32
// columns.  Caller frees (bsn_cube_destroy).
Bsn_cube *bsn_cube_new_empty(gint64 n_x, gint64 n_y);

// bsn_cube_new_empty with a new 16-cell column at position (i, j) at every
// (i, j).  Caller frees.
Bsn_cube *bsn_cube_new(gint64 n_x, gint64 n_y);

// The cube of an initialization file's "global" group: "margin name",
// "vertical resolution", "x resolution", "y resolution", "bathymetry file"
// and "sediment file".  file is taken inside the directory prefix (NULL for
// none) unless it is absolute, and so are the bathymetry and sediment files.
// The sediment is installed as the environment sediment when none is yet
// (a missing "sediment file" means the library's default file), once the
// bathymetry has been read too.  The columns stand on the bathymetry:
// positions from the grid's coordinates, base heights from its values, cell
// height the vertical resolution.  The margin name, which the output files
// are named after, must be given, not empty, without a '/' and of at most
// 200 characters.  The external river record has one class per suspended
// grain type; the time step stays 0 and the constants block zero until the
// epoch queue and the constants process set them.  The x and y resolutions
// must be numbers above 0 and at most 100000 m, the vertical resolution one
// within 0.0001 and 1000 m.  NULL with the error set when the mode is unset,
// file is NULL, or the key file, the resolutions, the margin name, the
// sediment file or the bathymetry file fail;
// nothing of a half-built cube survives and a failed cube installs no
// sediment.  Caller frees (bsn_cube_destroy).
Bsn_cube *bsn_cube_new_from_file(const char *file, const char *prefix, GError **error);

// The bathymetry grid of a file by the reader the mode chooses: 3-D the text
// grid (spacing dx by dy), 2-D the text profile resampled at dy.  NULL at
// once when the error is set; with the mode unset "should not be reached" is
// printed and NULL returned with BSN_CUBE_ERROR_NO_MODE.  Caller frees
// (utl_grid_destroy(g, TRUE)).
Utl_dbl_grid *bsn_bathy_grid_scan(const char *file, double dx, double dy, GError **error);

// Frees the cube: its columns when free_cols is TRUE (FALSE for a cube of
// bsn_cube_cols), the column block, discharge and bed-load grids, external
// river record, every trunk with its grids, scratch cells, storms, shore
// list and name.  NULL does nothing.  Returns NULL.
Bsn_cube *bsn_cube_free(Bsn_cube *cube, gboolean free_cols);
// bsn_cube_free(cube, TRUE).
Bsn_cube *bsn_cube_destroy(Bsn_cube *cube);

// Removes every trunk as bsn_cube_remove_river does, so that each tree and
// every grid on it is destroyed once.  Returns the cube.
Bsn_cube *bsn_cube_remove_all_trunks(Bsn_cube *cube);
// Destroys every trunk and empties the list.  The grids of the trees are
// destroyed with them, so that none outlives its river.  Returns the cube.
Bsn_cube *bsn_cube_free_river(Bsn_cube *cube);
// Destroys every storm and frees the list; the field becomes NULL.
void bsn_cube_destroy_storm_list(Bsn_cube *cube);

// A new suspended-sediment grid sized for the cube (see above); NULL for a
// NULL cube.  Free with bsn_cube_destroy_in_suspension.
Bsn_cell_grid *bsn_cube_create_in_suspension(const Bsn_cube *cube);
// Frees the grid's cells, then the grid with its data.  NULL does nothing.
// Returns NULL.
Bsn_cell_grid *bsn_cube_destroy_in_suspension(Bsn_cell_grid *grid);

// ---- Copying the cube-wide data ------------------------------------------------

// Gives dest (made as bsn_cube_new(src n_x, src n_y) when NULL) a copy of
// src's name, age, time step, storm, quake, tides, waves, sea level and the
// three resolutions.  Constants, rivers, grids and columns are not copied.
// Returns dest (NULL after the requirement "src" for a NULL src).
Bsn_cube *bsn_cube_copy_scalar_data(Bsn_cube *dest, const Bsn_cube *src);
// Gives dest (made likewise when NULL) copies of src's scratch cells and of
// its storms, which dest owns, so that destroying either cube never frees
// the other's.  Returns dest.
Bsn_cube *bsn_cube_copy_pointer_data(Bsn_cube *dest, const Bsn_cube *src);

// ---- Rivers and their suspended-sediment grids ---------------------------------

// Adds a deep copy of river at the front of the list, with a fresh
// suspended-sediment grid on every branch of the copy.  Returns the copy,
// which the cube owns; NULL after a requirement message for a NULL cube or
// river.
Bsn_river *bsn_cube_add_trunk(Bsn_cube *cube, const Bsn_river *river);
// Takes the trunk out of the list without destroying it or its grids; the
// caller then owns the tree.  Requirements "s" and "trunk_id" (a river that
// is not a trunk of the cube).  Returns the cube.
Bsn_cube *bsn_cube_remove_trunk(Bsn_cube *cube, Bsn_river *river);
// Destroys the grids of the trunk and of all its branches (the trunk first,
// then depth first, left before right), takes it out of the list and
// destroys the tree once.  A NULL river does nothing; a river that is not a
// trunk of the cube fails the requirement "trunk_id" and is left alone.
// Returns the cube.
Bsn_cube *bsn_cube_remove_river(Bsn_cube *cube, Bsn_river *river);
// Attaches grid (taken over) to the river under the key; a grid attached
// before is destroyed.  Requirement "r" for a NULL river (the grid is then
// destroyed).
void bsn_river_attach_susp_grid(Bsn_river *river, Bsn_cell_grid *grid);
// Destroys the grid attached to the river and removes the attachment.
void bsn_river_detach_susp_grid(Bsn_river *river);

// ---- Shape and lookup ----------------------------------------------------------

// The counts, 0 for NULL; size is n_x * n_y.
gint32 bsn_cube_n_x(const Bsn_cube *cube);
gint32 bsn_cube_n_y(const Bsn_cube *cube);
gint32 bsn_cube_size(const Bsn_cube *cube);
// i * n_y + j (in 64 bits, so that a wild index cannot wrap into the grid).
gint64 bsn_cube_id(const Bsn_cube *cube, gint64 i, gint64 j);

// Column (i, j), the cube's own.  NULL for a NULL cube, and after the
// requirements "i >= 0", "j >= 0", "i < bsn_cube_n_x(s)" and
// "bsn_cube_id(s, i, j) < bsn_cube_size(s)" for an index outside.
Bsn_column *bsn_cube_col_ij(const Bsn_cube *cube, gint64 i, gint64 j);
// Column of linear id; NULL for a NULL cube and after "ind >= 0" and
// "ind < bsn_cube_size(s)" for an id outside.
Bsn_column *bsn_cube_col(const Bsn_cube *cube, gint64 id);

// Id of the column that contains the position (x, y), or -1 outside the
// cube's extent or for NaN; x is not looked at when n_x is 1.  Requirement
// "c" for a NULL cube.
gint64 bsn_cube_column_id(const Bsn_cube *cube, double x, double y);
// That column (the cube's own), NULL outside.
Bsn_column *bsn_cube_col_pos(const Bsn_cube *cube, double x, double y);

// A new copy of the name (g_free); NULL for NULL.
char *bsn_cube_name(const Bsn_cube *cube);
// Sea level, m; 0 for NULL.
double bsn_cube_sea_level(const Bsn_cube *cube);
// The storm list itself (the cube's); NULL for NULL.
GSList *bsn_cube_storm_list(const Bsn_cube *cube);

// ---- Setters (each returns the cube; a NULL cube prints "s") ------------------

Bsn_cube *bsn_cube_set_x_res(Bsn_cube *cube, double dx);
Bsn_cube *bsn_cube_set_y_res(Bsn_cube *cube, double dy);
// Every column's cell height, then the cube's z_res.
Bsn_cube *bsn_cube_set_z_res(Bsn_cube *cube, double dz);
// The cube's z_res, then every column's cell height; NULL silently for NULL.
Bsn_cube *bsn_cube_set_dz(Bsn_cube *cube, double dz);
// Stores a copy of name ("( null )" for NULL).
Bsn_cube *bsn_cube_set_name(Bsn_cube *cube, const char *name);
// Destroys the old storms and list and stores list, which the cube takes
// over.  Passing the list the cube already holds changes nothing.  A NULL
// cube does nothing (and returns NULL).
Bsn_cube *bsn_cube_set_storm_list(Bsn_cube *cube, GSList *list);
// Base heights from the grid's elements.  A NULL grid returns the cube
// unchanged; a NULL cube is first made as bsn_cube_new(grid n_x, grid n_y).
// A grid of another shape fails "utl_grid_n_x(g) == c->n_x" or
// "utl_grid_n_y(g) == c->n_y" and nothing is set.
Bsn_cube *bsn_cube_set_bathy(Bsn_cube *cube, const Utl_dbl_grid *grid);
// The base of column id k becomes z[k], k = 0..n_x*n_y-1.  NULL cube:
// requirement "c", NULL; NULL z: requirement "z", cube unchanged.
Bsn_cube *bsn_cube_set_bathy_data(Bsn_cube *cube, const double *z);

#endif
