// The "erosion" process (see run_erosion.h).
#include "run_erosion.h"

#include <math.h>

#include "bsn_constants.h"
#include "bsn_cell_props.h"
#include "bsn_cube_query.h"
#include "bsn_cube_time.h"
#include "bsn_shore.h"
#include "diffusion.h"
#include "utl_error.h"
#include "utl_units.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"

namespace {

constexpr const char *kDomain = "erosion";
constexpr const char *kMethod = "method";
constexpr const char *kReach = "reach of highest order stream";
constexpr const char *kRelief = "relief of highest order stream";
// Excess heights below this are not cut, m.
constexpr double kSmallestCut = 1e-12;

// The labels of an "erosion" group.  The stream's reach and relief are
// not below 0 (the process's own checks, in init_erosion) and at most a
// continent's length (10,000 km) and a mountain's height (20 km).
constexpr Varrow_label kLabels[] = {
    varrow_text(kMethod),
    varrow_number(kReach, "m", varrow_at_most(1e7)),
    varrow_number(kRelief, "m", varrow_at_most(2e4)),
};

// Filled once by init_erosion and read by run_erosion at each step. Only method and slope reach
// the erosion code; reach and relief serve to derive the slope.
struct Erosion_data {
  gint32 method = 0;
  double reach = 0;   // m
  double relief = 0;  // m
  double slope = 0;   // relief / reach
};

}  // namespace

gboolean init_erosion(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *d = varrow_user_data_new<Erosion_data>(p);
  Varrow_params params(p, t, kLabels);
  if (const char *method = params.text(kMethod)) {
    // Stripping edits the text in place, so it works on a private copy. With the case-blind
    // comparison, " Slope " selects EROSION_SLOPE.
    g_autofree char *m = g_strstrip(g_strdup(method));
    if (g_ascii_strcasecmp(m, "DIFFUSION") == 0) {
      d->method = EROSION_DIFFUSION;
    } else if (g_ascii_strcasecmp(m, "SLOPE") == 0) {
      d->method = EROSION_SLOPE;
    } else {
      g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_ALGORITHM,
                  "Invalid erosion algorithm (diffusion or slope): %s", m);
      return FALSE;
    }
  }
  d->reach = params.number(kReach);
  d->relief = params.number(kRelief);
  params.check(d->reach >= 0, kReach, "Stream reach positive");
  params.check(d->relief >= 0, kRelief, "Stream relief positive");
  // A relief of 10 m over a reach of 10,000 m gives 0.001, a rise of 1 mm per metre inland.
  d->slope = d->relief / d->reach;
  return params.done(error);
}

Bsn_process_info run_erosion(Bsn_process *p, Bsn_cube *cube) {
  auto *d = varrow_user_data<Erosion_data>(p);
  if (!d) return {0, 0, 0};
  // One budget gathers all leaves, since erode_river_profile adds to it rather than overwriting
  // it.
  Erosion_budget budget;
  Bsn_river **leaves = bsn_cube_all_leaves(cube);
  for (Bsn_river **leaf = leaves; leaf && *leaf; ++leaf) {
    g_log(kDomain, G_LOG_LEVEL_MESSAGE, "Eroding along river %s", bsn_river_name_loc(*leaf));
    // The river's record has already taken the sediment by the time the cell comes back, so it is
    // dropped here.
    bsn_cell_destroy(erode_river_profile(cube, *leaf, d->method, d->slope, &budget));
  }
  g_free(leaves);
  return {budget.added, budget.lost, 0};
}

gboolean destroy_erosion(Bsn_process *p) { return varrow_user_data_destroy<Erosion_data>(p); }

Bsn_cell *erode_river_profile(Bsn_cube *cube, Bsn_river *branch, gint32 method, double slope,
                              Erosion_budget *budget) {
  g_autofree gint64 *ids = bsn_cube_river_path_id(cube, branch, TRUE);
  if (!utl_check_requirement_text(ids != NULL, "river_path")) return NULL;
  Bsn_cube *profile = bsn_cube_cols(cube, ids);
  if (!utl_check_requirement_text(profile != NULL, "river_profile")) return NULL;
  // A path over the grid can step along x or y, so its spacing is the mean of the two: 100 m and
  // 200 m give 150 m. The width of 1 also becomes the length that diffuse_profile hands to
  // get_paola_diffusion, so this must come before the erosion.
  if (bsn_mode_is_3d()) {
    bsn_cube_set_y_res(profile, (bsn_cube_x_res(cube) + bsn_cube_y_res(cube)) / 2);
    bsn_cube_set_x_res(profile, 1);
  }
  Bsn_hydro *record = bsn_river_hydro(branch);
  if (!utl_check_requirement_text(record != NULL, "river_data")) {
    bsn_cube_free(profile, FALSE);
    return NULL;
  }

  // The profile's columns are the cube's: each covers the cube's cell area.
  const double area = bsn_cube_x_res(cube) * bsn_cube_y_res(cube);
  Erosion_budget here;
  Bsn_cell *eroded = NULL;
  if (method == EROSION_SLOPE) {
    eroded = erode_profile(profile, slope, area);
    // The cell is already a volume here, so its sediment mass is in kg without a further factor of
    // area.
    here.lost = bsn_cell_sediment_mass(eroded);
    bsn_hydro_add_cell(record, eroded);
  } else if (method == EROSION_DIFFUSION) {
    eroded = diffuse_profile(profile, record, area, &here);
  } else {
    utl_mark_unreachable();
  }
  // The changed record goes back to the branch before it is destroyed below; otherwise the river
  // would not carry the eroded sediment.
  bsn_river_set_hydro(branch, record);
  if (budget) {
    budget->added += here.added;
    budget->lost += here.lost;
  }
  bsn_hydro_destroy(record);
  // FALSE because the columns still belong to the cube; only the profile around them is released.
  bsn_cube_free(profile, FALSE);
  return eroded;
}

Bsn_cell *diffuse_profile(Bsn_cube *profile, Bsn_hydro *record, double area,
                          Erosion_budget *budget) {
  const double k = get_paola_diffusion(record, 2, bsn_cube_x_res(profile), 1);
  // Written so that NaN fails too. A record without suspended sediment divides by zero in
  // get_paola_diffusion and ends here, before the columns or the record are touched.
  if (!(isfinite(k) && k > 0)) return NULL;
  // The coefficient comes per second but the time step is in days, hence the conversion.
  const double k_d = k * UTL_SECONDS_PER_DAY * bsn_cube_storm(profile);
  Bsn_cell **r = diffuse_sediment(profile, DIFFUSION_FILL | DIFFUSION_LAND, k_d, 0,
                                  bsn_cube_time_step_in_days(profile));
  if (!r) return NULL;
  // Out of the land: the bed load that left it at either end and the finer
  // grains set aside.  Into it: the bed load of the fill and of the copies
  // that keep its ends in pace.  The river carries off the one and brings
  // the other, so that it gains what the columns lost.
  const Diffusion_result out_of[] = {DIFFUSION_LOST_COAST, DIFFUSION_LOST_SEA, DIFFUSION_FINES};
  const Diffusion_result into[] = {DIFFUSION_FILLED, DIFFUSION_SUPPLIED};
  Bsn_cell *eroded = bsn_cell_new_env();
  Bsn_cell *brought = bsn_cell_new_env();
  for (Diffusion_result i : out_of) {
    bsn_cell_add(eroded, r[i]);
    // Taken while the cells are still thicknesses, so mass per m^2 times area gives kg. After the
    // resize below, area would count twice.
    if (budget) budget->lost += bsn_cell_sediment_mass(r[i]) * area;
  }
  for (Diffusion_result i : into) {
    bsn_cell_add(brought, r[i]);
    if (budget) budget->added += bsn_cell_sediment_mass(r[i]) * area;
  }
  // Thicknesses over the columns' area: the volumes the record takes.
  bsn_cell_resize(eroded, bsn_cell_size(eroded) * area);
  bsn_cell_resize(brought, bsn_cell_size(brought) * area);
  // Adding comes first so that the fill can draw on what the river has just gained. The returned
  // cell holds the gross gain, without the fill taken off.
  bsn_hydro_add_cell(record, eroded);
  bsn_hydro_subtract_cell(record, brought);
  bsn_cell_destroy(brought);
  bsn_cell_array_free(r);
  return eroded;
}

Bsn_cell *erode_profile(Bsn_cube *profile, double slope, double area) {
  Bsn_cell *eroded = bsn_cell_new_env();
  const gint32 m = bsn_cube_river_mouth_1d(profile);
  // Without a land column there is no height to grade from, and the caller gets an empty cell
  // rather than NULL.
  if (m < 1) return eroded;
  const double dy = bsn_cube_y_res(profile);
  const double z_0 = bsn_cube_top_height(profile, 0, m - 1);
  Bsn_cell *cut = bsn_cell_new_env();
  for (gint32 k = m - 2; k >= 0; --k) {
    // The line starts at the last land column, m - 1, which is itself not cut, and rises inland.
    // With m = 5, dy = 100 m and slope 0.001, column 3 may stand 0.1 m above z_0 and column 0 0.4
    // m.
    const double z_line = z_0 + (m - 1 - k) * dy * slope;
    const double excess = bsn_cube_top_height(profile, 0, k) - z_line;
    // Columns on or below the line are left as they are, so this method cuts but does not fill. A
    // NaN excess is skipped as well.
    if (!(excess > kSmallestCut)) continue;
    bsn_column_extract_top(bsn_cube_col_ij(profile, 0, k), excess, cut);
    bsn_cell_add(eroded, cut);
  }
  bsn_cell_destroy(cut);
  bsn_cell_resize(eroded, bsn_cell_size(eroded) * area);
  return eroded;
}

double get_paola_diffusion(const Bsn_hydro *record, gint32 kind, double length, double factor) {
  double f = 1;
  if (kind == 2)
    f = 0.15272070966424253;
  else if (kind != 1)
    utl_mark_unreachable();
  const double q = bsn_hydro_water_flux(record);
  const double w = bsn_hydro_width(record);
  const double c_s = bsn_hydro_suspended_concentration(record);
  // The coefficient grows with discharge per unit width and falls as the suspended concentration
  // rises: doubling the width halves it.
  return 8 * 0.1 * f * (q * factor / w / length) /
         (c_s * (bsn_rho_quartz() / bsn_rho_sea_water() - 1));
}

gpointer erosion_get_linear_constants(gpointer data) { return data; }
gpointer erosion_get_exp_constants(gpointer data) { return data; }
double erosion_get_linear_height(double x, double s) { return -s * x; }
// Starts at 0 for x = 0 and, for positive k, levels off towards -h: h = 50, k = 0.01 and x = 100
// give about -31.6.
double erosion_get_exp_profile(double x, double k, double h) { return h * (exp(-k * x) - 1); }

Erosion_log_constants *erosion_get_log_constants(double n, double a, double h) {
  auto *c = g_new0(Erosion_log_constants, 1);
  double sum = 0;
  // Adds 1 + 1/2 + 1/4 and so on, one term per whole unit of n; n = 3 gives 1.75, so x_0 = -1.75
  // h, z_0 = 3 a and l = h / 4. An n below 1 adds nothing.
  for (gint64 i = 0; n >= 1 && i < static_cast<gint64>(floor(n)); ++i) sum += pow(2., -static_cast<double>(i));
  c->x_0 = -h * sum;
  c->z_0 = n * a;
  c->a = a;
  c->base = 2;
  c->l = h / pow(2., n - 1);
  return c;
}

double eroion_get_log_height(const Erosion_log_constants *c, double x) {
  // For a whole n the curve passes through 0 at x = 0 and gains a at each halved step back: with n
  // = 3 it is a at -h, 2 a at -1.5 h and 3 a at x_0. The floor of 1e-4 keeps the logarithm finite
  // further back.
  return c->z_0 - c->a * log(fmax((x - c->x_0) / c->l + 1, 1e-4)) / log(c->base);
}
