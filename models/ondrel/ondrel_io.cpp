/*
 * Turns parameter, bathymetry and flood files into the records the solver takes, runs a flood over
 * a stand-alone bed, and writes beds and deposits as text. The parameters come first: the
 * bathymetry is resampled at their spacing, the floods are checked against their grain count, and
 * the constant record takes its bed callbacks from here. These callbacks share one datum that
 * points at the bathymetry, so the bed has to outlive the constants built on it. Scanners report
 * failure through a GError and NULL, while bad arguments are reported as failed requirements. The
 * wrapper checks the assembled records against each other before it calls the solver.
 */
#include "ondrel_io.h"

#include <math.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bsn_channel.h"
#include "bsn_constants.h"
#include "bsn_sediment_props.h"
#include "utl_data_file.h"
#include "utl_dbl_array.h"
#include "utl_error.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "utl_key_file.h"
#include "utl_mem.h"
#include "utl_num_special.h"
#include "utl_units.h"

// clang-format off
G_DEFINE_QUARK(ondrel-error-quark, ondrel_error)
// clang-format on

namespace {

// Written deposit values are divided by this.
constexpr double kDepositScale = 3000000.;

// The file to read: the one given, or the default of the data directory,
// named in the log ("Reading <what> from default file: <path>").
std::string file_or_default(const char *file, const char *default_name, const char *what) {
  if (file) return file;
  const char *name = utl_data_file(default_name);
  g_message("Reading %s from default file: %s", what, name);
  return name;
}

double **new_rows(int n_rows, int n_cols) {
  return reinterpret_cast<double **>(
      utl_alloc_2(static_cast<gsize>(n_rows), static_cast<gsize>(n_cols), sizeof(double)));
}

// Takes over an array the key file scan allocated: its values are copied into a vector and the
// array is freed in either case. A NULL array or a count below 1 gives an empty vector, so this
// can be called on whatever a failed scan left behind.
std::vector<double> take_array(double *a, gint32 n) {
  std::vector<double> v;
  if (a && n > 0) v.assign(a, a + n);
  g_free(a);
  return v;
}

// slope[i] = atan of the bed gradient towards the next node, the last
// repeated.
void set_slopes(Ondrel_bathy_data *b) {
  // The gradient is a rise over a run, so a bed falling from -10 m to -11 m over 100 m gets
  // atan(-0.01), about -0.01 rad. The solver's own slope, ondrel_get_sin_slope, has the opposite
  // sign. The positions must differ from node to node, or the division fails.
  for (int i = 0; i + 1 < b->len; ++i)
    b->slope[i] = atan((b->depth[i + 1] - b->depth[i]) / (b->x[i + 1] - b->x[i]));
  // The last node has no next one to take a gradient from. A bed of one node keeps the slope it
  // has.
  if (b->len > 1) b->slope[b->len - 1] = b->slope[b->len - 2];
}

// The position x on a stand-alone bed in spacings from its first node.
// Node positions are sums of dx, so a node's own position may fall a
// rounding short of its index: within a millionth of a spacing it counts as
// the node itself.
double node_quotient(const Ondrel_bathy_data *b, double x) {
  // With x[0] = 0 and dx = 0.1, the position 0.3 divides to 2.9999999999999996, which plain
  // truncation would put on node 2; the snap makes it 3. A quotient such as 2.7 is far from a
  // whole number and is returned unchanged.
  const double q = (x - b->x[0]) / b->dx;
  const double nearest = floor(q + 0.5);
  return fabs(q - nearest) < 1e-6 ? nearest : q;
}

// The node of a stand-alone bed that holds position x, truncated toward
// zero, or -1 (reported) outside its grid.
int node_of(const Ondrel_bathy_data *b, double x) {
  // A position belongs to the node at or before it: a quotient of 2.7 gives node 2. Half a spacing
  // before the first node, -0.5, still truncates to node 0. A quotient that is not a number fails
  // the first comparison and is reported like a position outside the grid.
  const double q = node_quotient(b, x);
  // Truncated toward zero, q is a node from -1 (exclusive) to len.
  if (!utl_check_requirement_text(q > -1, "ind >= 0")) return -1;
  if (!utl_check_requirement_text(q < b->len, "ind < len")) return -1;
  return static_cast<int>(q);
}

// The bed of a stand-alone callback's datum, or NULL (reported).
Ondrel_bathy_data *bed_of(gpointer data) {
  auto *d = static_cast<Ondrel_phe_data *>(data);
  if (!utl_check_requirement_text(d != NULL, "data")) return NULL;
  if (!utl_check_requirement_text(d->b != NULL, "depth")) return NULL;
  return d->b;
}

// node_of for the bed of the datum data, remembering the last node found:
// the solver takes from and lays on one node grain class after grain class.
int node_at(gpointer data, const Ondrel_bathy_data *b, double x) {
  // The key holds everything node_of reads: the position, the first node, the spacing and the
  // length. The bed's address alone would not do, since the bed behind it may have been given
  // another grid. If node_of ever comes to depend on something else, it must join this key.
  Ondrel_phe_data::Last_node &last = static_cast<Ondrel_phe_data *>(data)->last;
  if (last.b == b && last.x == x && last.x0 == b->x[0] && last.dx == b->dx && last.len == b->len)
    return last.node;
  const int i = node_of(b, x);
  // Only a node that was found is remembered, so a position outside the grid is looked up, and
  // reported, on every call.
  if (i >= 0) last = {b, x, b->x[0], b->dx, b->len, i};
  return i;
}

// The grain index picks a row of the deposit table, so the add and remove callbacks test it before
// they touch the bed.
bool grain_ok(const Ondrel_bathy_data *b, int grain) {
  return utl_check_requirement_text(grain >= 0 && grain < b->n_grains,
                                    "request->grain < b->n_grains");
}

// An unknown label, or one given twice, in the group of the parameter
// file: one warning each, whatever the verbosity.
void warn_labels(const char *file, const char *group, const Utl_key_file_entry *entries) {
  // The label list ends with NULL, as the template itself does; the loop stops at the template's
  // closing entry without copying it.
  std::vector<const char *> labels;
  for (const Utl_key_file_entry *e = entries; e->label; ++e) labels.push_back(e->label);
  labels.push_back(NULL);
  utl_key_file_warn_labels(file, group, labels.data());
}

}  // namespace

// ---- Parameters -------------------------------------------------------------------

Ondrel_param *ondrel_scan_parameter_file(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const std::string name = file_or_default(file, "ondrel_param.kvf", "parameter");

  auto p = std::make_unique<Ondrel_param>();
  double *lambda = NULL, *flow_fraction = NULL, *bulk = NULL, *grain = NULL, *phe = NULL;
  gint32 n = 0;
  double phi = 0.;
  // The scalar entries point straight into the new record, while the arrays land in local pointers
  // and are moved into vectors afterwards. The entry with a NULL label ends the template and must
  // stay last.
  Utl_key_file_entry entries[] = {
      {"Bin spacing", UTL_ARG_DBL_SCALAR, &p->dx, NULL},
      {"Time step", UTL_ARG_DBL_SCALAR, &p->dt, NULL},
      {"Density of sea water", UTL_ARG_DBL_SCALAR, &p->rho_sea_water, NULL},
      {"Density of river water", UTL_ARG_DBL_SCALAR, &p->rho_river_water, NULL},
      {"Removal rate constant", UTL_ARG_DBL_ARRAY, &lambda, &n},
      {"Fraction of flow occupied by each grain", UTL_ARG_DBL_ARRAY, &flow_fraction, &n},
      {"Bulk density", UTL_ARG_DBL_ARRAY, &bulk, &n},
      {"Grain density", UTL_ARG_DBL_ARRAY, &grain, &n},
      {"Distance from river to start deposition", UTL_ARG_DBL_SCALAR, &p->dep_start, NULL},
      {"Fraction of each grain size in bottom sediments", UTL_ARG_DBL_ARRAY, &phe, &n},
      {"sua", UTL_ARG_DBL_SCALAR, &p->sua, NULL},
      {"sub", UTL_ARG_DBL_SCALAR, &p->sub, NULL},
      {"Entrainment constant, Ea", UTL_ARG_DBL_SCALAR, &p->e_a, NULL},
      {"Entrainment constant, Eb", UTL_ARG_DBL_SCALAR, &p->e_b, NULL},
      {"Coefficient of drag", UTL_ARG_DBL_SCALAR, &p->c_drag, NULL},
      {"Angle of internal friction", UTL_ARG_DBL_SCALAR, &phi, NULL},
      {"Kinematic viscosity of clear water", UTL_ARG_DBL_SCALAR, &p->mu_water, NULL},
      {NULL, 0, NULL, NULL},
  };
  // Errors are collected in a local GError because the caller may pass NULL for error, and the
  // function could then not tell whether a step had failed.
  GError *tmp = NULL;
  warn_labels(name.c_str(), "ONDREL", entries);
  utl_key_file_scan_from_template(name.c_str(), "ONDREL", entries, &tmp);
  // The arrays are taken over before the error is looked at, so those read ahead of a failure are
  // freed as well.
  p->lambda = take_array(lambda, n);
  p->flow_fraction = take_array(flow_fraction, n);
  p->bulk_density = take_array(bulk, n);
  p->grain_density = take_array(grain, n);
  p->phe_bottom = take_array(phe, n);
  if (tmp) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  p->n_grains = n;

  // The file gives the viscosity in millionths of a m^2/s: a value of 1.3 is kept as 1.3e-6 m^2/s.
  p->mu_water *= 1e-6;
  // The angle is kept in degrees beside its tangent because the range check, above 0 and below 90,
  // is made on the degrees.
  p->phi_degrees = phi;
  p->tan_phi = tan(utl_deg_to_rad(phi));
  // The file gives this distance in kilometres and the removal rates per day; the solver works in
  // metres and seconds. The conversions come before the check and must run once only, as each
  // overwrites the value it reads.
  p->dep_start *= UTL_METRES_PER_KM;
  for (double &l : p->lambda) l /= UTL_SECONDS_PER_DAY;

  ondrel_check_params(p.get(), &tmp);
  if (tmp) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  // Ownership passes to the caller, who frees the record with ondrel_destroy_param. On the error
  // returns above, the unique_ptr deletes it.
  return p.release();
}

Ondrel_param *ondrel_destroy_param(Ondrel_param *p) {
  delete p;
  return NULL;
}

// Tests every parameter and puts all that fail into one error, so that a user can mend a file in
// one go. The record is returned whether or not it passes: the verdict is in error alone, and a
// caller that passes NULL there learns nothing.
Ondrel_param *ondrel_check_params(Ondrel_param *p, GError **error) {
  utl_check_requirement_or_return_text(p != NULL, "p", NULL);
  // An empty list passes every one of these tests, so a missing array is not noticed here.
  auto all = [](const std::vector<double> &v, auto pass) {
    return std::all_of(v.begin(), v.end(), pass);
  };
  bool dense_grains = true;
  // Grain and bulk densities are compared class by class, as far as the shorter list reaches. A
  // grain as dense as its deposit passes.
  for (size_t k = 0; k < p->grain_density.size() && k < p->bulk_density.size(); ++k)
    dense_grains = dense_grains && p->grain_density[k] >= p->bulk_density[k];
  const double sea = p->rho_sea_water;

  char **failed = NULL;
  utl_check_to_s(p->dx > 0, "Spacing positive", &failed);
  utl_check_to_s(p->dt > 0, "Time step positive", &failed);
  utl_check_to_s(p->rho_sea_water >= p->rho_river_water,
                 "Sea water density greater than river water", &failed);
  utl_check_to_s(p->rho_river_water >= 1000, "River water density greater than 1000 kg/m^3.",
                 &failed);
  utl_check_to_s(all(p->lambda, [](double v) { return v >= 0; }), "Removal rates positive",
                 &failed);
  utl_check_to_s(all(p->flow_fraction, [](double v) { return v >= 0; }), "Fraction of flow >= 0.",
                 &failed);
  utl_check_to_s(all(p->flow_fraction, [](double v) { return v <= 1; }), "Fraction of flow <= 1.",
                 &failed);
  utl_check_to_s(all(p->bulk_density, [sea](double v) { return v >= sea; }),
                 "Bulk density greater than sea water", &failed);
  utl_check_to_s(dense_grains, "Grain density greater than bulk density", &failed);
  utl_check_to_s(p->dep_start >= 0, "Start of deposition greater than zero", &failed);
  utl_check_to_s(p->sua > 0, "sua positive", &failed);
  utl_check_to_s(p->sub > 0, "sub positive", &failed);
  utl_check_to_s(p->e_a > 0, "Ea positive", &failed);
  utl_check_to_s(p->e_b > 0, "Eb positve", &failed);
  utl_check_to_s(p->c_drag > 0, "Drag coefficient positive", &failed);
  utl_check_to_s(p->phi_degrees > 0, "Internal friction angle positive", &failed);
  utl_check_to_s(p->phi_degrees < 90, "Internal friction angle < 90 degrees", &failed);
  utl_check_to_s(p->mu_water > 0, "Viscosity of water > 0", &failed);
  utl_set_error_strv(error, ONDREL_ERROR, ONDREL_ERROR_BAD_PARAM, failed);
  g_strfreev(failed);
  return p;
}

// ---- Bathymetry -------------------------------------------------------------------

Ondrel_bathy_data::~Ondrel_bathy_data() { utl_free_void_2(reinterpret_cast<void **>(deposit)); }

// Counts the whole spacings between the two ends: 0 to 1000 m at 300 m gives floor(3.33) = 3. A
// spacing that is not positive, or ends out of order, gives 0.
int ondrel_bathy_len(double x_first, double x_last, double dx) {
  // The tests are written as negations so that a NaN, for which every comparison is false, also
  // ends up here.
  if (!(dx > 0) || !(x_last > x_first)) return 0;
  const double q = floor((x_last - x_first) / dx);
  // Converting a double beyond the range of int is undefined in C++, so the count is capped before
  // the cast.
  return q < G_MAXINT ? static_cast<int>(q) : G_MAXINT;
}

Ondrel_bathy_data *ondrel_scan_bathy_file(const char *file, const Ondrel_param *param,
                                          GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(param != NULL, "p", NULL);
  const std::string name = file_or_default(file, "ondrel_bathy.csv", "bathymetry");

  gint n_cols = 0;
  // The guard owns the rows that were read. Nothing of them is kept in the bed, whose values are
  // copied or interpolated into its own arrays.
  Utl_owned_rows table(bsn_channel_read(name.c_str(), &n_cols, error));
  if (!table) return NULL;
  const double *x = table.get()[BSN_CHANNEL_POSITION];
  const int len = ondrel_bathy_len(x[0], x[n_cols - 1], param->dx);
  // Tested here, ahead of the resampling, so that the error can name the file, the node count and
  // the spacing. The solver cannot run on fewer than two nodes.
  if (len < 2) {
    g_set_error(error, ONDREL_ERROR, ONDREL_ERROR_BATHY_NODES,
                "%s: Bathymetry resamples onto %d nodes at a spacing of %g m (2 needed)",
                name.c_str(), len, param->dx);
    return NULL;
  }
  return ondrel_set_bathy_data(table.get(), n_cols, param->n_grains, param->dx);
}

// Resamples a table of positions, elevations and widths (rows 0, 1 and 2, n columns) onto a
// uniform grid. The table stays the caller's. Any unmet requirement is reported and gives NULL,
// with no bed made.
Ondrel_bathy_data *ondrel_set_bathy_data(double **bathy, int n, int n_grains, double dx) {
  utl_check_requirement_or_return_text(bathy != NULL, "bathy", NULL);
  utl_check_requirement_or_return_text(bathy[0] != NULL, "bathy[0]", NULL);
  utl_check_requirement_or_return_text(bathy[1] != NULL, "bathy[1]", NULL);
  utl_check_requirement_or_return_text(bathy[2] != NULL, "bathy[2]", NULL);
  utl_check_requirement_or_return_text(n >= 2, "len >= 2", NULL);
  utl_check_requirement_or_return_text(dx > 0, "dx > 0.", NULL);
  utl_check_requirement_or_return_text(n_grains > 0, "n_grains > 0.", NULL);
  // Positions must increase strictly: two equal ones would leave a zero distance to interpolate
  // over.
  for (int k = 1; k < n; ++k)
    utl_check_requirement_or_return_text(bathy[0][k] > bathy[0][k - 1], "bathy[0] increasing",
                                         NULL);

  int len = 0;
  double *x = utl_uniform_array(bathy[0][0], bathy[0][n - 1], dx, &len);
  if (!utl_check_requirement_text(len > 1, "b->len > 1")) {
    g_free(x);
    return NULL;
  }
  Ondrel_bathy_data *b = ondrel_new_bathy_data(n_grains, len);
  std::copy(x, x + len, b->x.begin());
  g_free(x);
  // Elevations and widths are interpolated at the new positions, so these have to be in place
  // first; the slopes in turn need both positions and elevations.
  interpolate(bathy[0], bathy[1], n, b->x.data(), b->depth.data(), len);
  interpolate(bathy[0], bathy[2], n, b->x.data(), b->width.data(), len);
  set_slopes(b);
  // ondrel_new_bathy_data leaves the spacing unset. Whoever builds a bed by hand must set it too,
  // since finding a node divides by it.
  b->dx = dx;
  return b;
}

// Makes a bed with positions, elevations, widths and slopes at zero. A negative grain count is
// taken as 0, and then no deposit table is made. The caller frees the bed with
// ondrel_destroy_bathy_data.
Ondrel_bathy_data *ondrel_new_bathy_data(int n_grains, int len) {
  if (len < 1) return NULL;
  if (n_grains < 0) n_grains = 0;
  Ondrel_bathy_data *b = new Ondrel_bathy_data;
  const size_t n = static_cast<size_t>(len);
  b->x.assign(n, 0.);
  b->depth.assign(n, 0.);
  b->width.assign(n, 0.);
  b->slope.assign(n, 0.);
  if (n_grains > 0) b->deposit = new_rows(n_grains, len);
  b->n_grains = n_grains;
  b->len = len;
  return b;
}

// Copies a bed into dest, or into a new one when dest is NULL. A dest of another length or grain
// count is reported and returned unchanged, as its deposit table could not hold the rows.
Ondrel_bathy_data *ondrel_copy_bathy_data(Ondrel_bathy_data *dest, const Ondrel_bathy_data *src) {
  utl_check_requirement_or_return_text(src != NULL, "s", dest);
  if (!dest) dest = ondrel_new_bathy_data(src->n_grains, src->len);
  if (dest == src) return dest;
  utl_check_requirement_or_return_text(dest->len == src->len, "d->len == s->len", dest);
  utl_check_requirement_or_return_text(dest->n_grains == src->n_grains,
                                       "d->n_grains == s->n_grains", dest);
  dest->x = src->x;
  dest->depth = src->depth;
  dest->width = src->width;
  dest->slope = src->slope;
  // The values are copied row by row, never the table's pointer: each bed frees its own table in
  // the destructor, and a shared one would be freed twice.
  for (int n = 0; n < src->n_grains; ++n)
    std::copy(src->deposit[n], src->deposit[n] + src->len, dest->deposit[n]);
  dest->dx = src->dx;
  return dest;
}

Ondrel_bathy_data *ondrel_destroy_bathy_data(Ondrel_bathy_data *b) {
  delete b;
  return NULL;
}

Ondrel_bathy_data *ondrel_update_bathy_data(Ondrel_bathy_data *b, double **deposit,
                                            double **erosion, int n_grains) {
  utl_check_requirement_or_return_text(b != NULL, "b", b);
  for (int i = 0; i + 1 < b->len; ++i)
    for (int n = 0; n < n_grains; ++n)
      b->depth[i] += (deposit ? deposit[n][i] : 0.) - (erosion ? erosion[n][i] : 0.);
  // The slopes are derived from the elevations and would be stale without this.
  set_slopes(b);
  return b;
}

Ondrel_bathy_data *ondrel_set_width(Ondrel_bathy_data *b, double width, double spreading_tan) {
  (void)spreading_tan;
  if (b) std::fill(b->width.begin(), b->width.end(), width);
  return b;
}

// ---- Floods -----------------------------------------------------------------------

Ondrel_flood_data **ondrel_scan_flood_file(const char *file, const Ondrel_param *param,
                                           GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return_text(param != NULL, "p", NULL);
  const std::string name = file_or_default(file, "ondrel_flood.kvf", "flood data");
  GError *tmp = NULL;
  Bsn_hydro **records = bsn_hydro_scan(name.c_str(), &tmp);
  // A failed scan returns NULL, and its error is handed on to the caller.
  if (!records) {
    g_propagate_error(error, tmp);
    return NULL;
  }
  gint n = 0;
  // The record list ends with NULL, so this loop both counts the floods and checks them. One flood
  // with the wrong number of classes rejects the whole file; the message counts records from 1.
  for (; records[n]; ++n)
    if (records[n]->n != param->n_grains) {
      g_set_error(error, ONDREL_ERROR, ONDREL_ERROR_GRAIN_COUNT,
                  "%s (Record %d): Flood has %d grain classes, the parameters %d", name.c_str(),
                  n + 1, records[n]->n, param->n_grains);
      bsn_hydro_array_destroy(records);
      return NULL;
    }
  // The extra zeroed slot is the closing NULL by which callers find the end of the list.
  Ondrel_flood_data **floods = g_new0(Ondrel_flood_data *, n + 1);
  for (gint k = 0; k < n; ++k)
    floods[k] = ondrel_set_flood_data(records[k], param->rho_river_water);
  // Each flood holds its own values, so the river records can go.
  bsn_hydro_array_destroy(records);
  return floods;
}

namespace {

// The fields a flood takes from a river record whatever its grain list.
Ondrel_flood_data *new_flood(const Bsn_hydro *h, double rho_river_water, int n_grains) {
  // Leaves every fraction at zero with the size already set; the two callers differ only in how
  // many classes they ask for and how they fill them.
  Ondrel_flood_data *f = new Ondrel_flood_data;
  f->duration = bsn_hydro_duration(h) * UTL_SECONDS_PER_DAY;
  f->width = bsn_hydro_width(h);
  f->depth = bsn_hydro_depth(h);
  f->velocity = bsn_hydro_velocity(h);
  // Discharge in m^3/s: 2 m/s through a channel 100 m wide and 5 m deep is 1000.
  f->q = f->velocity * f->width * f->depth;
  // The river's density cancels, which leaves the suspended concentration in kg/m^3: with 1000 and
  // 30 the result is 30. The wrapper passes it to the solver as the river's concentration. Adding
  // and subtracting rounds the last digits, so shortening the expression can change results
  // slightly.
  f->rho_flow = (rho_river_water + bsn_hydro_suspended_concentration(h)) - rho_river_water;
  f->n_grains = n_grains;
  f->fraction.assign(static_cast<size_t>(n_grains), 0.);
  return f;
}

}  // namespace

Ondrel_flood_data *ondrel_set_flood_data(const Bsn_hydro *h, double rho_river_water) {
  if (!h) return NULL;
  Ondrel_flood_data *f = new_flood(h, rho_river_water, bsn_hydro_size(h));
  for (gint k = 0; k < f->n_grains; ++k) f->fraction[k] = bsn_hydro_nth_fraction(h, k);
  return f;
}

Ondrel_flood_data *ondrel_bsn_set_flood_data(const Bsn_hydro *h, double rho_river_water) {
  if (!h) return NULL;
  // This variant has one class more than the river record lists, and the fractions are filled for
  // that larger count. The sediment the flood is run with must have the same number of classes, or
  // ondrel_wrapper refuses it.
  const gint n_types = bsn_hydro_size(h) + 1;
  Ondrel_flood_data *f = new_flood(h, rho_river_water, n_types);
  bsn_hydro_type_fractions(h, f->fraction.data(), n_types);
  return f;
}

Ondrel_flood_data *ondrel_destroy_flood_data(Ondrel_flood_data *f) {
  delete f;
  return NULL;
}

// ---- Sediment and constants -------------------------------------------------------

Ondrel_sediment_data *ondrel_set_sediment_data(const Ondrel_param *param) {
  // Derives the settling velocities from the removal rates. The rates and flow fractions must hold
  // at least n_grains values each, as they are read by index.
  if (!param) return NULL;
  Ondrel_sediment_data *s = new Ondrel_sediment_data;
  const int n = param->n_grains;
  s->n_grains = n;
  s->lambda.resize(static_cast<size_t>(n));
  s->u_settling.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // A rate is divided by the share of the flow its class occupies, so a rate of 3 per day at a
    // fraction of 0.5 becomes 6 per day.
    s->lambda[k] = param->lambda[k] / param->flow_fraction[k];
    // The conversion works per day on both sides: the rate goes in per day, and the velocity that
    // comes out is divided back to m/s. The log line shows it in cm/s.
    s->u_settling[k] = bsn_removal_rate_to_settling_velocity(s->lambda[k] * UTL_SECONDS_PER_DAY) /
                       UTL_SECONDS_PER_DAY;
    g_message("Settling velocity (cm/s): %f", s->u_settling[k] * 100.);
  }
  s->bulk_density = param->bulk_density;
  s->grain_density = param->grain_density;
  return s;
}

Ondrel_sediment_data *ondrel_destroy_sediment_data(Ondrel_sediment_data *s) {
  delete s;
  return NULL;
}

// Builds the solver's constants from the parameters and ties them to bed b. The pointer is stored
// and the bed is not copied, so b must stay alive while the record is in use. Per-step output is
// off until ondrel_set_constant_output_data turns it on.
Ondrel_const *ondrel_set_constant_data(const Ondrel_param *param, Ondrel_bathy_data *b) {
  if (!param) return NULL;
  Ondrel_const *c = new Ondrel_const;
  c->dt = param->dt;
  c->e_a = param->e_a;
  c->e_b = param->e_b;
  c->sua = param->sua;
  c->sub = param->sub;
  c->c_drag = param->c_drag;
  c->rho_river_water = param->rho_river_water;
  c->rho_sea_water = param->rho_sea_water;
  c->tan_phi = param->tan_phi;
  c->mu_water = param->mu_water;
  c->channel_width = 0.;
  c->channel_len = 0.;
  c->dep_start = param->dep_start;

  // One datum serves all four callbacks. Besides the bed and its composition it carries the last
  // node found, which adding and removing share.
  auto bed = std::make_shared<Ondrel_phe_data>();
  bed->b = b;
  bed->phe_bottom = param->phe_bottom;
  bed->n_grains = param->n_grains;
  c->get_phe = ondrel_get_phe;
  c->add = ondrel_add;
  c->remove = ondrel_remove;
  c->get_depth = ondrel_get_depth;
  c->get_phe_data = c->add_data = c->remove_data = c->get_depth_data = bed.get();
  // The callbacks hold plain pointers to the datum; this shared pointer keeps it alive and frees
  // it with the record.
  c->owned_bed = bed;

  c->data_ids = NULL;
  c->out_file = NULL;
  c->data_interval = 0;
  return c;
}

Ondrel_const *ondrel_destroy_constant_data(Ondrel_const *c) {
  // The file is closed only when the record opened it itself; a stream the caller put there is
  // left open.
  if (c && c->owns_out_file && c->out_file) fclose(c->out_file);
  delete c;
  return NULL;
}

// Starts per-step output to a file, or stops it when file or ids is absent or the interval is
// below 1. It can be called again: earlier output is ended first. The ids must end with -1.
Ondrel_const *ondrel_set_constant_output_data(Ondrel_const *c, const char *file, const int *ids,
                                              int interval) {
  utl_check_requirement_or_return_text(c != NULL, "c", c);
  // The old file is closed before its pointer is overwritten, and the ownership flag is cleared so
  // that it cannot be closed a second time.
  if (c->owns_out_file && c->out_file) fclose(c->out_file);
  c->out_file = NULL;
  c->owns_out_file = FALSE;
  c->owned_ids.clear();
  if (file && ids && interval >= 1) {
    c->out_file = utl_fopen(file, "w");
    c->owns_out_file = TRUE;
    // The ids are copied because the record does not own data_ids, and the caller's array may be
    // gone by the time of the run.
    for (const int *id = ids; *id != -1; ++id) c->owned_ids.push_back(*id);
    c->owned_ids.push_back(-1);
    // Taken after the last push_back, since a growing vector may move its storage and leave an
    // earlier pointer dangling.
    c->data_ids = c->owned_ids.data();
    c->data_interval = interval;
  } else {
    c->data_ids = NULL;
    c->data_interval = -1;
  }
  return c;
}

// ---- Stand-alone bed callbacks ----------------------------------------------------

double ondrel_get_depth(gpointer data, double x) {
  // Reads the elevation of the node that holds x, without interpolating between nodes. A missing
  // bed or a position outside the grid is reported and gives 0, which is also a valid elevation.
  const Ondrel_bathy_data *b = bed_of(data);
  if (!b) return 0.;
  const int i = node_of(b, x);
  return i < 0 ? 0. : b->depth[i];
}

// Fills in the same composition at every position and leaves the query's volume as asked, so this
// callback sets no limit on the supply of sediment. When a check fails the query is not touched,
// and fractions that were zeroed beforehand then erode nothing.
void ondrel_get_phe(gpointer data, Ondrel_phe_query *query, double x) {
  (void)x;
  auto *d = static_cast<Ondrel_phe_data *>(data);
  if (!utl_check_requirement_text(d != NULL, "data")) return;
  if (!utl_check_requirement_text(query != NULL, "phe_data")) return;
  if (!utl_check_requirement_text(!d->phe_bottom.empty(), "phe_bottom")) return;
  if (!utl_check_requirement_text(query->n_grains > 0, "n_grains > 0")) return;
  if (!utl_check_requirement_text(query->n_grains == d->n_grains, "n_grains == data->n_grains"))
    return;
  // An array made here belongs to the caller, who has to g_free it.
  if (!query->phe) query->phe = g_new0(double, query->n_grains);
  std::copy(d->phe_bottom.begin(), d->phe_bottom.begin() + query->n_grains, query->phe);
}

double ondrel_add(gpointer data, const Ondrel_bed_request *request, double x) {
  // A volume of zero, below zero or not a number moves nothing and is not reported, as a class
  // with nothing to lay down is an ordinary case.
  if (!request || !(request->volume > 0)) return 0.;
  Ondrel_bathy_data *b = bed_of(data);
  if (!b || !grain_ok(b, request->grain)) return 0.;
  const int i = node_at(data, b, x);
  if (i < 0) return 0.;
  return ondrel_bathy_add_at(b, request->grain, i, request->volume);
}

// The counterpart of ondrel_add, with the same checks and the same remembered node. The caller
// must use the returned volume, not the requested one, as what was taken.
double ondrel_remove(gpointer data, const Ondrel_bed_request *request, double x) {
  if (!request || !(request->volume > 0)) return 0.;
  Ondrel_bathy_data *b = bed_of(data);
  if (!b || !grain_ok(b, request->grain)) return 0.;
  const int i = node_at(data, b, x);
  if (i < 0) return 0.;
  return ondrel_bathy_remove_at(b, request->grain, i, request->volume);
}

// Finds a node by the same rule as node_of, but gives -1 without reporting anything. The two must
// stay in step, or a caller could work on another node than the callbacks do.
int ondrel_bathy_node(const Ondrel_bathy_data *b, double x) {
  const double q = node_quotient(b, x);
  if (!(q > -1) || !(q < b->len)) return -1;
  return static_cast<int>(q);
}

// ---- Running and writing ----------------------------------------------------------

double **ondrel_wrapper(Ondrel_bathy_data *b, const Ondrel_flood_data *f,
                        const Ondrel_sediment_data *s, Ondrel_const *c, int *n_grains, int *len) {
  // The results are joined with &=, which does not stop at the first failure, so every missing
  // argument is reported in one call.
  gboolean ok = TRUE;
  ok &= utl_check_requirement_text(b != NULL, "b");
  ok &= utl_check_requirement_text(f != NULL, "f");
  ok &= utl_check_requirement_text(s != NULL, "s");
  ok &= utl_check_requirement_text(c != NULL, "c");
  ok &= utl_check_requirement_text(n_grains != NULL, "n_grains");
  ok &= utl_check_requirement_text(len != NULL, "len");
  // Returns before the second group of checks, which looks inside the records.
  if (!ok) return NULL;
  ok &= utl_check_requirement_text(!b->x.empty(), "b->x");
  ok &= utl_check_requirement_text(!b->depth.empty(), "b->depth");
  ok &= utl_check_requirement_text(!b->width.empty(), "b->width");
  ok &= utl_check_requirement_text(!s->lambda.empty(), "s->lambda");
  ok &= utl_check_requirement_text(!s->u_settling.empty(), "s->u_settling");
  ok &= utl_check_requirement_text(!s->grain_density.empty(), "s->grain_density");
  ok &= utl_check_requirement_text(!s->bulk_density.empty(), "s->bulk_density");
  ok &= utl_check_requirement_text(!f->fraction.empty(), "f->fraction");
  if (!ok) return NULL;
  // The solver reads one fraction for each of the sediment's classes, so a shorter list would be
  // read past its end.
  if (f->n_grains != s->n_grains || static_cast<int>(f->fraction.size()) < s->n_grains) {
    g_warning("Flood has %d grain classes, the sediment %d", f->n_grains, s->n_grains);
    return NULL;
  }
  *n_grains = s->n_grains;
  *len = b->len;
  // The clock runs on c->dt, the same step the solver's operators take. The elevations passed here
  // serve only the input dump; the slopes come from the record's get_depth, so c should have been
  // built on this same bed. The caller frees the returned deposit with utl_free_void_2.
  return ondrel(f->fraction.data(), b->x.data(), b->depth.data(), b->width.data(), b->len,
                s->grain_density.data(), s->bulk_density.data(), s->u_settling.data(), f->velocity,
                f->rho_flow, f->depth, c->dt, f->duration, s->n_grains, c);
}

// Writes the bed as a table, to standard output when file is NULL, and returns the number of
// characters written. With a deposit table of n classes the elevations include the deposit; the
// bed itself is not changed.
gint ondrel_write_output(const char *file, const Ondrel_bathy_data *b, double **deposit, int n) {
  utl_check_requirement_or_return_text(b != NULL, "b", 0);
  FILE *fp = file ? utl_fopen(file, "w") : stdout;
  gint count = 0;
  count += fprintf(fp, "# Ondrel input/output bathymetry file.\n");
  count += fprintf(fp, "# Columns are :\n");
  count += fprintf(fp, "#    Position (m), Water Depth (m), Width (m)\n");
  for (int i = 0; i < b->len; ++i) {
    double z = b->depth[i];
    // All classes are summed onto the elevation: -20 with deposits of 0.5 and 0.25 is written as
    // -19.75.
    if (deposit)
      for (int k = 0; k < n; ++k) z += deposit[k][i];
    count += fprintf(fp, "%f; %f; %f\n", b->x[i], z, b->width[i]);
  }
  // Standard output stays open for whoever writes after us.
  if (file)
    fclose(fp);
  else
    fflush(fp);
  return count;
}

// Appends, so the grids of successive calls follow one another in one file; a caller that wants a
// fresh file must remove the old one. Without a file name nothing is written.
gint ondrel_write_data(const char *file, const Utl_dbl_grid *deposit) {
  if (!file) return 0;
  utl_check_requirement_or_return_text(deposit != NULL, "deposit", 0);
  FILE *fp = utl_fopen(file, "a");
  const gint count = ondrel_fprint_data(fp, deposit);
  fclose(fp);
  return count;
}

// Writes one line for each x index, with its n_y values separated by semicolons, and returns the
// number of characters. The stream remains the caller's: it is flushed but not closed.
gint ondrel_fprint_data(FILE *fp, const Utl_dbl_grid *deposit) {
  utl_check_requirement_or_return_text(fp != NULL, "fp", 0);
  utl_check_requirement_or_return_text(deposit != NULL, "deposit", 0);
  const gint n_x = utl_grid_n_x(deposit);
  const gint n_y = utl_grid_n_y(deposit);
  const double *v = utl_dbl_grid_data_start(deposit);
  gint count = 0;
  for (gint i = 0; i < n_x; ++i) {
    // The grid's values lie in one block, row after row, so row i starts at i times n_y. The
    // product is formed in gsize to keep a large grid from overflowing gint.
    const double *row = v + static_cast<gsize>(i) * static_cast<gsize>(n_y);
    // A stored value of 1500000 is printed as 0.500000 after the division by kDepositScale.
    for (gint j = 0; j < n_y; ++j)
      count += fprintf(fp, j == 0 ? "%f" : "; %f", row[j] / kDepositScale);
    count += fprintf(fp, "\n");
  }
  fflush(fp);
  return count;
}

// ---- Formulas that nothing uses ---------------------------------------------------

double ondrel_reynolds_number(double rho_grain, double d, double rho_water, double mu) {
  // With d in metres and mu as a kinematic viscosity in m^2/s the result has no unit. The
  // densities enter only as a ratio: 2.65, a 1 mm grain and 1e-6 m^2/s give about 161.
  return sqrt(d * d * d * (rho_grain / rho_water) * BSN_EARTH_GRAVITY) / mu;
}

double ondrel_settling_velocity(double rho_grain, double d, double rho_water, double mu) {
  const double l = log10((rho_grain / rho_water) * BSN_EARTH_GRAVITY * d * d * d / (mu * mu));
  const double w = pow(10., -3.76715 + 1.92944 * l - 0.09815 * l * l - 0.00575 * l * l * l +
                                0.00056 * l * l * l * l);
  const double u = pow((rho_grain / rho_water) * BSN_EARTH_GRAVITY * mu * w, 0.33333);
  utl_debug_print_dbl(ONDREL_LOG_DOMAIN, "u * 100", u * 100., __FILE__, __LINE__);
  utl_debug_print_dbl(ONDREL_LOG_DOMAIN, "u * 100", 0.5, __FILE__, __LINE__);
  return 0.005;
}
