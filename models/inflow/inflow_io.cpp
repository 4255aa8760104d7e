/*
 * Reads the parameter, bathymetry and flood files of the stand-alone inflow model, turns them into
 * the records the march takes, and writes profiles back out as text. The parameters come first,
 * because the profile's length and spacing, the check of the floods' grain classes, and the
 * sediment and constant records are drawn from them. After a flood, its deposit and erosion can be
 * added to the profile so that the next one runs over the changed bed. Errors in the input files
 * reach the caller as a GError with a NULL result, and the records are released by the destroy
 * functions here.
 */
#include "inflow_io.h"

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "bsn_channel.h"
#include "utl_data_file.h"
#include "utl_guard.h"
#include "utl_mem.h"
#include "utl_key_file.h"
#include "utl_num_special.h"
#include "utl_units.h"

G_DEFINE_QUARK(inflow-error-quark, inflow_error)

namespace {

constexpr const char *kGroup = "INFLOW";
constexpr const char *kDefaultParam = "inflow_param.kvf";
constexpr const char *kDefaultBathy = "inflow_bathy.csv";
constexpr const char *kDefaultFlood = "inflow_flood.kvf";

constexpr double kMicron = 1e-6;
constexpr double kViscosity = 1e-6;  // mm^2/s in m^2/s
constexpr double kLeastRiverWater = 1000.;
constexpr double kFewestNodes = 5.;
constexpr double kRightAngle = 90.;
// Node counts are the integer part of length / dx; this much of a node more
// keeps a length of a whole number of spacings from losing its last node to
// rounding (0.3 / 0.1 is 2.9999999999999996).
constexpr double kWholeNodes = 1e-9;

void free_table(double **t) { utl_free_void_2(reinterpret_cast<void **>(t)); }
using Table = Utl_owned<double *, free_table>;
using Hydro_array = Utl_owned<Bsn_hydro *, bsn_hydro_array_destroy>;

// The file, or the default file of the data directory after the message.
std::string input_file(const char *file, const char *default_name, const char *what) {
  if (file) return file;
  const char *path = utl_data_file(default_name);
  g_message("Reading %s from default file: %s", what, path);
  return path;
}

// The array is owned from here on, so it is freed on either return; the caller gets a copy and
// must not use values again.
std::vector<double> taken(double *values, gint32 n) {
  Utl_owned<double, g_free> own(values);
  if (!values || n < 1) return {};
  return std::vector<double>(values, values + n);
}

template <class P>
bool every(const std::vector<double> &v, P pred) {
  return std::all_of(v.begin(), v.end(), pred);
}

// Compares only as far as the shorter array. The negated >= makes a NaN on either side fail, which
// a plain < would let through.
bool every_ge(const std::vector<double> &a, const std::vector<double> &b) {
  for (size_t k = 0; k < a.size() && k < b.size(); ++k)
    if (!(a[k] >= b[k])) return false;
  return true;
}

// Each slope looks ahead to the next node, so the last one has none of its own and takes its
// neighbour's. From -10 m to -12 m over 100 m gives atan(-0.02), about -0.02: negative means
// falling seaward. Run it again whenever depth changes.
void set_slopes(Inflow_bathy_data *b) {
  const gint32 n = b->len;
  for (gint32 i = 0; i + 1 < n; ++i)
    b->slope[i] = std::atan((b->depth[i + 1] - b->depth[i]) / (b->x[i + 1] - b->x[i]));
  if (n > 1) b->slope[n - 1] = b->slope[n - 2];
}

// The number of nodes of a profile of the length with spacing dx; 0 when
// that is no count of nodes an array can hold.
gint32 node_count(double length, double dx) {
  const double n = std::floor(length / dx + kWholeNodes);
  // Written as !(n >= 0) so that a NaN, as from 0 / 0, is caught as well; the upper bound keeps
  // the cast from overflowing and also stops the infinity of a zero spacing.
  if (!(n >= 0) || n > G_MAXINT32) return 0;
  return static_cast<gint32>(n);
}

}  // namespace

// ---- Parameters ---------------------------------------------------------------------

Inflow_param *inflow_scan_parameter_file(const char *file, GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  const std::string path = input_file(file, kDefaultParam, "parameter");

  // Held by the unique_ptr so that each early return frees it; release hands it to the caller
  // after the last check.
  auto p = std::make_unique<Inflow_param>();
  double angle = 0;
  double *lambda = NULL, *eq = NULL, *comp = NULL, *river = NULL, *flow = NULL, *bulk = NULL,
         *grain = NULL, *bottom = NULL;
  char *flood_file = NULL;
  gint32 n = 0;
  // Scalars go straight into the record; arrays and the file name land in plain pointers first and
  // are copied after the scan. Values arrive in the file's units and are converted further down.
  Utl_key_file_entry entries[] = {
      {"Length of basin", UTL_ARG_DBL_SCALAR, &p->basin_length, NULL},
      {"Bin spacing", UTL_ARG_DBL_SCALAR, &p->dx, NULL},
      {"Density of sea water", UTL_ARG_DBL_SCALAR, &p->rho_sea_water, NULL},
      {"Density of river water", UTL_ARG_DBL_SCALAR, &p->rho_river_water, NULL},
      {"Removal rate constant", UTL_ARG_DBL_ARRAY, &lambda, &n},
      {"Equivalent grain diameter", UTL_ARG_DBL_ARRAY, &eq, &n},
      {"Component grain diameter", UTL_ARG_DBL_ARRAY, &comp, &n},
      {"Fraction of each grain in river", UTL_ARG_DBL_ARRAY, &river, &n},
      {"Fraction of flow occupied by each grain", UTL_ARG_DBL_ARRAY, &flow, &n},
      {"Bulk density", UTL_ARG_DBL_ARRAY, &bulk, &n},
      {"Grain density", UTL_ARG_DBL_ARRAY, &grain, &n},
      {"Distance from river to start deposition", UTL_ARG_DBL_SCALAR, &p->dep_start, NULL},
      {"Average grain size of bottom sediments", UTL_ARG_DBL_SCALAR, &p->bottom_grain_size, NULL},
      {"Average bulk density of bottom sediments", UTL_ARG_DBL_SCALAR, &p->bottom_bulk_density,
       NULL},
      {"Fraction of each grain size in bottom sediments", UTL_ARG_DBL_ARRAY, &bottom, &n},
      {"sua", UTL_ARG_DBL_SCALAR, &p->sua, NULL},
      {"sub", UTL_ARG_DBL_SCALAR, &p->sub, NULL},
      {"Entrainment constant, Ea", UTL_ARG_DBL_SCALAR, &p->e_a, NULL},
      {"Entrainment constant, Eb", UTL_ARG_DBL_SCALAR, &p->e_b, NULL},
      {"Coefficient of drag", UTL_ARG_DBL_SCALAR, &p->c_drag, NULL},
      {"Angle of internal friction", UTL_ARG_DBL_SCALAR, &angle, NULL},
      {"Kinematic viscosity of clear water", UTL_ARG_DBL_SCALAR, &p->mu_water, NULL},
      {"Flood data file", UTL_ARG_FILENAME, &flood_file, NULL},
      {NULL, 0, NULL, NULL},
  };
  GError *e = NULL;
  // An unknown label, or one given twice: one warning each, whatever the
  // verbosity.
  std::vector<const char *> labels;
  for (const Utl_key_file_entry *entry = entries; entry->label; ++entry)
    labels.push_back(entry->label);
  labels.push_back(NULL);
  utl_key_file_warn_labels(path.c_str(), kGroup, labels.data());
  utl_key_file_scan_from_template(path.c_str(), kGroup, entries, &e);
  // Done before the error is looked at, so that arrays read ahead of a failure are freed too.
  p->lambda = taken(lambda, n);
  p->eq_diameter = taken(eq, n);
  p->comp_diameter = taken(comp, n);
  p->river_fraction = taken(river, n);
  p->flow_fraction = taken(flow, n);
  p->bulk_density = taken(bulk, n);
  p->grain_density = taken(grain, n);
  p->bottom_fraction = taken(bottom, n);
  Utl_owned_str own_flood_file(flood_file);
  if (e) {
    g_propagate_error(error, e);
    return NULL;
  }
  p->n_grains = static_cast<gint32>(p->lambda.size());
  if (flood_file) p->flood_file = flood_file;

  // The conversions come before the checks, which compare lengths in metres: 100 km becomes 100000
  // m and can then be held against dx. They scale in place, so they must run once only.
  p->basin_length *= UTL_METRES_PER_KM;
  for (double &x : p->lambda) x *= UTL_PER_DAY_IN_PER_SECOND_16;
  for (double &x : p->eq_diameter) x *= kMicron;
  for (double &x : p->comp_diameter) x *= kMicron;
  p->dep_start *= UTL_METRES_PER_KM;
  p->tan_phi = std::tan(utl_deg_to_rad(angle));
  p->mu_water *= kViscosity;

  const double rho_sea = p->rho_sea_water;
  // Each check that does not hold adds its text to failed, so one error can report all of them
  // together; failed stays NULL when all hold.
  char **failed = NULL;
  utl_check_to_s(p->basin_length > 0, "Basin length positive", &failed);
  utl_check_to_s(p->dx > 0, "Spacing positive", &failed);
  utl_check_to_s(p->dx < p->basin_length, "Spacing less than basin_length", &failed);
  // More than five spacings are needed: 600 m at 100 m passes, 500 m gives exactly 5 and does not.
  utl_check_to_s(p->basin_length / p->dx > kFewestNodes, "Not enough nodes", &failed);
  utl_check_to_s(p->rho_sea_water >= p->rho_river_water,
                 "Sea water density greater than river water", &failed);
  utl_check_to_s(p->rho_river_water >= kLeastRiverWater,
                 "River water density greater than 1000 kg/m^3.", &failed);
  utl_check_to_s(every(p->lambda, [](double x) { return x >= 0; }), "Removal rates positive",
                 &failed);
  utl_check_to_s(every_ge(p->eq_diameter, p->comp_diameter),
                 "Equivalent diameters >= component diameters", &failed);
  utl_check_to_s(every(p->flow_fraction, [](double x) { return x >= 0; }),
                 "Fraction of flow >= 0.", &failed);
  utl_check_to_s(every(p->flow_fraction, [](double x) { return x <= 1; }),
                 "Fraction of flow <= 1.", &failed);
  utl_check_to_s(every(p->bulk_density, [rho_sea](double x) { return x >= rho_sea; }),
                 "Bulk density greater than sea water", &failed);
  utl_check_to_s(every_ge(p->grain_density, p->bulk_density),
                 "Grain density greater than bulk density", &failed);
  utl_check_to_s(p->dep_start >= 0, "Start of deposition greater than zero", &failed);
  utl_check_to_s(p->dep_start < p->basin_length, "Start of deposition less than basin length",
                 &failed);
  utl_check_to_s(p->bottom_grain_size > 0, "Grain size of bottom sediments greater than zero",
                 &failed);
  utl_check_to_s(p->bottom_bulk_density > rho_sea,
                 "Bulk density of bottom sediments >= Density of sea water", &failed);
  utl_check_to_s(every(p->bottom_fraction, [](double x) { return x >= 0; }),
                 "Fraction of bottom sediment >= 0.", &failed);
  utl_check_to_s(every(p->bottom_fraction, [](double x) { return x <= 1; }),
                 "Fraction of bottom sediment <= 1.", &failed);
  utl_check_to_s(p->sua > 0, "sua positive", &failed);
  utl_check_to_s(p->sub > 0, "sub positive", &failed);
  utl_check_to_s(p->e_a > 0, "Ea positive", &failed);
  utl_check_to_s(p->e_b > 0, "Eb positve", &failed);
  utl_check_to_s(p->c_drag > 0, "Drag coefficient positive", &failed);
  // Checked on the angle in degrees, not on tan_phi, because the tangent repeats every 180
  // degrees: 190 degrees would look like 10.
  utl_check_to_s(angle > 0, "Internal friction angle positive", &failed);
  utl_check_to_s(angle < kRightAngle, "Internal friction angle < 90 degrees", &failed);
  utl_check_to_s(p->mu_water > 0, "Viscosity of water > 0", &failed);
  if (failed) {
    utl_set_error_strv(error, INFLOW_ERROR, INFLOW_ERROR_BAD_PARAM, failed);
    g_strfreev(failed);
    return NULL;
  }
  return p.release();
}

void inflow_destroy_param(Inflow_param *p) { delete p; }

// ---- Profile --------------------------------------------------------------------------

Inflow_bathy_data *inflow_scan_bathy_file(const char *file, const Inflow_param *p,
                                          GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(p, NULL);
  const std::string path = input_file(file, kDefaultBathy, "bathymetry");
  const char *name = path.c_str();

  gint n_cols = 0;
  Table rows(bsn_channel_read(name, &n_cols, error));
  if (!rows) return NULL;
  const double *x = rows.get()[BSN_CHANNEL_POSITION];
  const gint32 nodes = node_count(p->basin_length, p->dx);
  // Tested here so that the caller gets an error with the file's name and sizes;
  // inflow_set_bathy_data has only a requirement check for it.
  if (nodes < 2) {
    g_set_error(error, INFLOW_ERROR, INFLOW_ERROR_BAD_BATHY,
                "%s: a basin of %g m with a spacing of %g m gives %d nodes; a profile needs 2",
                name, p->basin_length, p->dx, nodes);
    return NULL;
  }
  // The nodes start at the table's first position and the last lies one spacing short of the full
  // length: 1000 m at 100 m gives 10 nodes, the last 900 m on. The table has to reach that far,
  // since past its end there is nothing to interpolate between.
  const double last = x[0] + (nodes - 1) * p->dx;
  if (last > x[n_cols - 1]) {
    g_set_error(error, INFLOW_ERROR, INFLOW_ERROR_BAD_BATHY,
                "%s: the table ends at %g m, before the last node at %g m of a basin of %g m",
                name, x[n_cols - 1], last, p->basin_length);
    return NULL;
  }
  return inflow_set_bathy_data(rows.get(), n_cols, p->dx, p->basin_length);
}

Inflow_bathy_data *inflow_set_bathy_data(double **rows, gint32 count, double dx, double length) {
  utl_check_requirement_or_return(rows && rows[0] && rows[1] && rows[2] && count > 0, NULL);
  const double *x = rows[0];
  for (gint32 k = 0; k + 1 < count; ++k)
    utl_check_requirement_or_return_text(x[k] < x[k + 1], "x increasing", NULL);

  auto b = std::make_unique<Inflow_bathy_data>();
  b->len = node_count(length, dx);
  utl_check_requirement_or_return(b->len > 1, NULL);
  const auto n = static_cast<size_t>(b->len);
  b->x.resize(n);
  b->depth.resize(n);
  b->width.resize(n);
  b->slope.resize(n);
  // Each node is computed from its index rather than by adding dx again and again, which would
  // pile up rounding.
  for (size_t i = 0; i < n; ++i) b->x[i] = x[0] + static_cast<double>(i) * dx;
  interpolate(x, rows[1], count, b->x.data(), b->depth.data(), b->len);
  interpolate(x, rows[2], count, b->x.data(), b->width.data(), b->len);
  set_slopes(b.get());
  // The shift to a first node at 0 waits until the interpolation is over, as that needs the
  // table's coordinates. x0 is a copy because the loop sets x[0] to 0 first.
  const double x0 = b->x[0];
  for (double &v : b->x) v -= x0;
  return b.release();
}

Inflow_bathy_data *inflow_update_bathy_data(Inflow_bathy_data *bathy, double **deposit,
                                            double **erosion, gint32 n_grains) {
  utl_check_requirement_or_return(bathy, bathy);
  if (n_grains < 1) return bathy;
  utl_check_requirement_or_return(deposit && erosion, bathy);
  // Erosion is zero or negative, so both are added: 0.020 m laid down and -0.005 m eroded raise
  // the bed by 0.015 m. The slopes depend on the heights and are renewed afterwards.
  for (gint32 i = 0; i < bathy->len; ++i)
    for (gint32 k = 0; k < n_grains; ++k) bathy->depth[i] += deposit[k][i] + erosion[k][i];
  set_slopes(bathy);
  return bathy;
}

void inflow_destroy_bathy_data(Inflow_bathy_data *bathy) { delete bathy; }

// ---- Floods -------------------------------------------------------------------------

Inflow_flood_data **inflow_scan_flood_file(const char *file, const Inflow_param *p,
                                           GError **error) {
  UTL_RETURN_IF_ERROR(error, NULL);
  utl_check_requirement_or_return(p, NULL);
  const std::string path = input_file(file, kDefaultFlood, "flood data");

  GError *e = NULL;
  Hydro_array records(bsn_hydro_scan(path.c_str(), &e));
  if (e) {
    g_propagate_error(error, e);
    return NULL;
  }
  gint n = 0;
  while (records && records.get()[n]) ++n;
  // All records are checked before the first flood is made, so a mismatch leaves nothing half
  // built to free.
  for (gint k = 0; k < n; ++k) {
    const gint classes = bsn_hydro_size(records.get()[k]);
    if (classes != p->n_grains) {
      g_set_error(error, INFLOW_ERROR, INFLOW_ERROR_BAD_FLOOD,
                  "%s (Record %d): %d suspended concentrations where the parameters give %d "
                  "grain classes",
                  path.c_str(), k + 1, classes, p->n_grains);
      return NULL;
    }
  }
  // One entry more than the records, zeroed, gives the NULL that inflow_destroy_flood_array stops
  // at; a file without records yields an array holding only that.
  auto **floods = g_new0(Inflow_flood_data *, static_cast<size_t>(n) + 1);
  for (gint k = 0; k < n; ++k)
    floods[k] = inflow_set_flood_data(records.get()[k], p->rho_river_water);
  return floods;
}

Inflow_flood_data *inflow_set_flood_data(const Bsn_hydro *record, double rho) {
  if (!record) return NULL;
  auto *f = new Inflow_flood_data;
  f->duration = bsn_hydro_duration_in_seconds(record);
  f->width = bsn_hydro_width(record);
  f->depth = bsn_hydro_depth(record);
  f->velocity = bsn_hydro_velocity(record);
  f->q = f->velocity * f->width * f->depth;
  const gint n = bsn_hydro_size(record);
  f->fraction.resize(static_cast<size_t>(std::max(n, 0)));
  for (gint k = 0; k < n; ++k) f->fraction[k] = bsn_hydro_nth_fraction(record, k);
  f->rho_flow = bsn_hydro_flow_density(record, rho);
  f->n_grains = n - 1;
  return f;
}

void inflow_destroy_flood_data(Inflow_flood_data *flood) { delete flood; }

// Each flood was made with new and the array with g_new0, hence the two ways of freeing. A NULL
// array is accepted.
void inflow_destroy_flood_array(Inflow_flood_data **floods) {
  for (Inflow_flood_data **f = floods; f && *f; ++f) inflow_destroy_flood_data(*f);
  g_free(floods);
}

// ---- Sediment, constants and the bed ------------------------------------------------------

Inflow_sediment_data *inflow_set_sediment_data(const Inflow_param *p) {
  utl_check_requirement_or_return(p, NULL);
  auto *s = new Inflow_sediment_data;
  s->n_grains = p->n_grains;
  s->eq_diameter = p->eq_diameter;
  s->lambda.resize(p->lambda.size());
  // The rate is raised for a class that fills only part of the flow: 2e-5 per second at a fraction
  // of 0.5 becomes 4e-5. p keeps the undivided rates, so it can be used again.
  for (size_t k = 0; k < p->lambda.size(); ++k) s->lambda[k] = p->lambda[k] / p->flow_fraction[k];
  s->bulk_density = p->bulk_density;
  s->grain_density = p->grain_density;
  return s;
}

void inflow_destroy_sediment_data(Inflow_sediment_data *s) { delete s; }

Inflow_const inflow_set_constant_data(const Inflow_param *p) {
  Inflow_const c;
  if (!utl_check_requirement(p)) return c;
  c.e_a = p->e_a;
  c.e_b = p->e_b;
  c.sua = p->sua;
  c.sub = p->sub;
  c.c_drag = p->c_drag;
  c.tan_phi = p->tan_phi;
  c.mu_water = p->mu_water;
  c.rho_river_water = p->rho_river_water;
  c.rho_sea_water = p->rho_sea_water;
  c.channel_width = 0;
  c.channel_len = 0;
  c.dep_start = p->dep_start;
  c.get_phe = inflow_get_phe;
  // Only the pointer is kept, so p must outlive the constants. The const is cast away just to fit
  // gpointer; inflow_get_phe restores it and does not write to p.
  c.get_phe_data = const_cast<Inflow_param *>(p);
  return c;
}

// The depth is left as it was asked, so this bed yields whatever the flow could erode, with the
// same mixture at every node. The array fractions needs room for all of bottom_fraction.
void inflow_get_phe(Inflow_phe_query *query, gpointer data) {
  const auto *p = static_cast<const Inflow_param *>(data);
  if (!query || !p || !query->fractions) return;
  std::copy(p->bottom_fraction.begin(), p->bottom_fraction.end(), query->fractions);
}

// ---- Output -----------------------------------------------------------------------------

gint inflow_write_output(const char *file, const Inflow_bathy_data *bathy, double **values,
                         gint32 n) {
  utl_check_requirement_or_return(bathy, -1);
  FILE *fp = file ? fopen(file, "w") : stdout;
  if (!fp) {
    g_warning("%s: cannot write the bathymetry: %s", file, g_strerror(errno));
    return -1;
  }
  gint written = fprintf(fp, "# Inflow input/output bathymetry file.\n");
  written += fprintf(fp, "# Columns are :\n");
  written += fprintf(fp, "#    Position (m), Water Depth (m), Width (m)\n");
  for (gint32 i = 0; i < bathy->len; ++i) {
    double height = bathy->depth[i];
    // With values NULL the profile is written as it stands; otherwise the rows are summed onto a
    // local height and bathy is unchanged.
    for (gint32 k = 0; k < n && values; ++k) height += values[k][i];
    written += fprintf(fp, "%f %f %f\n", bathy->x[i], height, bathy->width[i]);
  }
  // Output is buffered, so a full disk may show only when it is flushed; the result of the close
  // is therefore checked. Standard output is flushed but left open for the caller.
  const bool failed = file ? fclose(fp) != 0 : fflush(fp) != 0;
  if (failed) {
    g_warning("%s: cannot write the bathymetry: %s", file ? file : "(stdout)", g_strerror(errno));
    return -1;
  }
  return written;
}
