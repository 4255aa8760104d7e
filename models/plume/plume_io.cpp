/*
 * Reads plume input text, one value per line, into the records the model runs on, and writes
 * results as binary grid files and a text summary. Both readers go through Value_reader, gather
 * the values in locals and copy them to the caller's records after the last one has been read, so
 * a bad file leaves those records unchanged. plumeread takes the river, the grains and the
 * surroundings; plumeread2d takes the surroundings alone and remembers for the life of the process
 * that it has succeeded. plumeout1 and plumelog belong after the model run, since they use the
 * grid as they find it.
 */
#include "plume_io.h"

#include <ctype.h>
#include <glib/gstdio.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plume_scan.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_units.h"

namespace {

constexpr gint32 max_grains = 99;  // what "%2d" can hold
constexpr int skip_length = 120;   // the rest of a line: up to 119 characters

// The fixed coefficients the summary reports.
constexpr double albertson_constant = 0.109;
constexpr double critical_velocity = 1e-4;
constexpr double critical_conc = 0.01;
constexpr double plug_length = 5.17605;
// The summary prints this with %g, which rounds to six significant digits, so the log shows 14.
constexpr double spreading_angle = 13.999999999292333;
constexpr gint32 points_searched = 11;
constexpr double max_mass_error = 0.4;

// Reads one value per line in the fixed conversions, counting lines, and
// reports the first value that is missing or bad.
class Value_reader {
 public:
  // Keeps both pointers without copying the name or taking over the stream, so both must outlive
  // the reader. Closing the stream is left to the function that made the reader.
  Value_reader(FILE *fp, const char *name) : fp_(fp), name_(name ? name : "<stream>") {}

  // Reads into a local first, so *dest keeps its old value when the text is missing, malformed or
  // not finite.
  gboolean dbl(double *dest, const char *field, GError **error) {
    double v = 0;
    if (!scan("%lf", &v, field, error)) return FALSE;
    // The %lf conversion accepts words such as "inf" and "nan", which would otherwise pass as good
    // values.
    if (!std::isfinite(v)) return fail(field, "not a finite number", error);
    *dest = v;
    return TRUE;
  }

  // The width in the conversion limits the characters taken, a sign included: "%2d" reads "-5" as
  // -5, and "%1d" takes one digit. Whatever follows on the line is skipped by scan. The conversion
  // must be one that stores an int.
  gboolean integer(const char *conversion, gint32 *dest, const char *field, GError **error) {
    int v = 0;
    if (!scan(conversion, &v, field, error)) return FALSE;
    *dest = v;
    return TRUE;
  }

  gboolean fail(const char *field, const char *what, GError **error) {
    g_set_error(error, PLUME_ERROR, PLUME_ERROR_BAD_FILE, "%s: line %d: %s: %s", name_,
                value_line_, field, what);
    return FALSE;
  }

 private:
  // The value on the next line that holds anything, then the rest of that
  // line skipped.
  gboolean scan(const char *conversion, void *dest, const char *field, GError **error) {
    int c;
    // fscanf would skip this white space by itself, but without counting the newlines. Skipping it
    // here keeps line numbers right across blank lines.
    while ((c = fgetc(fp_)) != EOF && isspace(c))
      if (c == '\n') ++line_;
    value_line_ = line_;
    if (c == EOF) return fail(field, "missing value", error);
    ungetc(c, fp_);
    // Remembered for the error message; ftell gives -1 on a stream that cannot seek, such as a
    // pipe.
    const long start = ftell(fp_);
    // dest is untyped, so the compiler cannot check it against the conversion: %lf needs a double,
    // the %d forms an int.
    if (fscanf(fp_, conversion, dest) != 1) {
      // The text from the value's start where the stream can go back, else
      // what the conversion left of it.
      if (start >= 0) fseek(fp_, start, SEEK_SET);
      char text[skip_length] = "";
      if (!fgets(text, sizeof text, fp_)) text[0] = '\0';
      // Cuts the text at the line end so that the message stays on one line: a line "x5 note" is
      // reported as bad value "x5 note".
      text[strcspn(text, "\r\n")] = '\0';
      const Utl_owned_str what(g_strdup_printf("bad value \"%s\"", text));
      return fail(field, what.get(), error);
    }
    char rest[skip_length];
    // A value may be followed by a note, as in "250.5 discharge", which is dropped here. The line
    // count rises only when the newline was really consumed; a last line without one leaves it as
    // it is.
    if (fgets(rest, sizeof rest, fp_) && strchr(rest, '\n')) ++line_;
    return TRUE;
  }

  FILE *fp_;
  const char *name_;
  gint line_ = 1;        // the line the stream is on
  gint value_line_ = 1;  // the line of the last value asked for
};

// What both readers read after the river and the grains.
struct Environment {
  Plume_ocean ocean{};
  gint32 fjrd = 0, kwf = 0, lat = 0, ndy = 0, ndx = 0;
};

// The order of this chain is the order of the lines in the file, so moving a term changes the
// format. The first failure stops the chain, which keeps a second error from being set over the
// first.
gboolean read_ocean_and_flags(Value_reader &in, Environment *env, GError **error) {
  Plume_ocean &o = env->ocean;
  return in.dbl(&o.cw, "ocean.cw", error) && in.dbl(&o.vo, "ocean.vo", error) &&
         in.dbl(&o.v_dir, "ocean.v_dir", error) && in.dbl(&o.cc, "ocean.cc", error) &&
         in.dbl(&o.so, "ocean.so", error) && in.dbl(&o.sw, "ocean.sw", error) &&
         in.integer("%1d", &env->fjrd, "fjrd", error) &&
         in.integer("%1d", &env->kwf, "kwf", error) && in.integer("%d", &env->lat, "lat", error) &&
         in.integer("%2d", &env->ndy, "ndy", error) && in.integer("%2d", &env->ndx, "ndx", error);
}

gboolean read_output_flags(Value_reader &in, gint32 *o, GError **error) {
  return in.integer("%d", &o[0], "o1", error) && in.integer("%d", &o[1], "o2", error) &&
         in.integer("%d", &o[2], "o3", error);
}

// Called by both readers after their last successful read. The ocean record is replaced whole, and
// options->strt is left as the caller had it.
void set_environment(const Environment &env, const gint32 *o, Plume_inputs *inputs,
                     Plume_grid *grid, Plume_options *options) {
  *inputs->ocean = env.ocean;
  inputs->lat = env.lat;
  grid->ndy = env.ndy;
  grid->ndx = env.ndx;
  options->fjrd = env.fjrd;
  options->kwf = env.kwf;
  options->o1 = o[0];
  options->o2 = o[1];
  options->o3 = o[2];
}

// ---- Grid files ----

constexpr const char *open_failed = "  PlumeOut1 ERROR: Unable to open the output file. \n";
constexpr const char *write_failed = "  PlumeOut1 ERROR: Unable to write the output file. \n";

// One grid file: the header, then the data of the field (zeros where the
// grid does not hold it).  0, or -1 when it could not be written whole
// (the file is then removed).
gint write_grid_file(const std::string &name, const Plume_grid *grid, double d0, gint32 n_grains,
                     const std::vector<double> &data) {
  // Binary mode keeps the bytes from being altered by newline translation on platforms that do it.
  FILE *fp = g_fopen(name.c_str(), "wb");
  if (!fp) {
    fputs(open_failed, stderr);
    fprintf(stderr, "    fndata = %s \n", name.c_str());
    utl_exit(1);
  }
  // The layout is three gint32, one double, the lx and ly coordinates, then the data, in the
  // machine's own byte order and without padding. For lx = 3, ly = 2 and 2 grains that is 12 + 8 +
  // 24 + 16 + 96 = 156 bytes.
  const gint32 head[] = {grid->lx, grid->ly, n_grains};
  gboolean ok = fwrite(head, sizeof(gint32), 3, fp) == 3;
  ok = ok && fwrite(&d0, sizeof(double), 1, fp) == 1;
  ok = ok && fwrite(grid->xval, sizeof(double), (size_t)grid->lx, fp) == (size_t)grid->lx;
  ok = ok && fwrite(grid->yval, sizeof(double), (size_t)grid->ly, fp) == (size_t)grid->ly;
  ok = ok && fwrite(data.data(), sizeof(double), data.size(), fp) == data.size();
  // fclose comes first in the expression so that it runs even after a failed write. Its result
  // counts too, because buffered data may fail to reach the disk only at this point.
  ok = (fclose(fp) == 0) && ok;
  if (ok) return 0;
  g_remove(name.c_str());
  fputs(write_failed, stderr);
  fprintf(stderr, "    fndata = %s \n", name.c_str());
  return -1;
}

// Reorders t[x][y][grain] so that each grain forms one block, with y running fastest: the value
// lands at (g * lx + i) * ly + j. With lx = 3 and ly = 2, t[2][0][1] becomes element 10. A null
// field yields zeros of the full size, so the file keeps its length.
std::vector<double> three_index(double ***t, const Plume_grid *grid) {
  std::vector<double> out((size_t)grid->n_grains * grid->lx * grid->ly, 0.);
  if (!t) return out;
  size_t k = 0;
  for (gint g = 0; g < grid->n_grains; ++g)
    for (gint i = 0; i < grid->lx; ++i)
      for (gint j = 0; j < grid->ly; ++j) out[k++] = t[i][j][g];
  return out;
}

// The same for a field without grains: m[i][j] lands at i * ly + j, and a null field gives lx * ly
// zeros.
std::vector<double> two_index(double **m, const Plume_grid *grid) {
  std::vector<double> out((size_t)grid->lx * grid->ly, 0.);
  if (!m) return out;
  size_t k = 0;
  for (gint i = 0; i < grid->lx; ++i)
    for (gint j = 0; j < grid->ly; ++j) out[k++] = m[i][j];
  return out;
}

}  // namespace

gint plumeread(FILE *fp, Plume_inputs *inputs, Plume_grid *grid, Plume_options *options,
               const char *name, GError **error) {
  // Takes over fp ahead of the checks, so every return below closes it; the caller must not close
  // or use it afterwards.
  const Utl_owned_file stream(fp);
  UTL_RETURN_IF_ERROR(error, -1);
  if (!utl_check_requirement(fp && inputs && inputs->river && inputs->ocean && grid && options))
    return -1;
  Value_reader in(fp, name);

  // Starts from the caller's river so that members the file does not supply, such as d0, survive
  // when the record is written back.
  Plume_river river = *inputs->river;
  if (!in.dbl(&river.q, "river.q", error) || !in.dbl(&river.u0, "river.u0", error) ||
      !in.dbl(&river.rma_dir, "river.rma_dir", error) || !in.dbl(&river.b0, "river.b0", error) ||
      !in.dbl(&river.rma, "river.rma", error))
    return -1;

  gint32 n_grains = 0;
  if (!in.integer("%2d", &n_grains, "n_grains", error)) return -1;
  // Must come before the vectors are sized: a negative count converted to size_t would ask for an
  // enormous allocation.
  if (n_grains < 1 || n_grains > max_grains) {
    const Utl_owned_str what(g_strdup_printf("%d is not between 1 and %d", n_grains, max_grains));
    in.fail("n_grains", what.get(), error);
    return -1;
  }
  std::vector<double> conc((size_t)n_grains);
  std::vector<Plume_sediment> sed((size_t)n_grains);
  for (gint g = 0; g < n_grains; ++g) {
    const Utl_owned_str cs(g_strdup_printf("conc[%d]", g)), lambda(g_strdup_printf("lambda[%d]", g)),
        rho(g_strdup_printf("rho[%d]", g));
    double per_day = 0;
    if (!in.dbl(&conc[g], cs.get(), error) || !in.dbl(&per_day, lambda.get(), error) ||
        !in.dbl(&sed[g].rho, rho.get(), error))
      return -1;
    // The file gives the rate per day, the record holds it per second: 8.64 becomes 1e-4. plumelog
    // multiplies by the same constant to print it per day again.
    sed[g].lambda = per_day / UTL_SECONDS_PER_DAY;
  }

  Environment env;
  double ymin = 0, ymax = 0;
  // Needs no starting values, as set_environment is reached only when all three have been read.
  gint32 o[3];
  if (!read_ocean_and_flags(in, &env, error) || !in.dbl(&ymin, "ymin", error) ||
      !in.dbl(&ymax, "ymax", error) || !read_output_flags(in, o, error))
    return -1;

  // Every value read: only now do the caller's records change.
  river.conc = g_new(double, n_grains);
  std::copy(conc.begin(), conc.end(), river.conc);
  *inputs->river = river;
  inputs->sedload = g_new(Plume_sediment, n_grains);
  std::copy(sed.begin(), sed.end(), inputs->sedload);
  inputs->n_grains = n_grains;
  set_environment(env, o, inputs, grid, options);
  grid->ymin = ymin;
  grid->ymax = ymax;
  grid->max_ly = 0;
  grid->max_lx = 0;
  return 0;
}

// Expects a file without river, grains, ymin or ymax. A file that cannot be opened goes to
// utl_exit, while a bad value sets error and returns -1.
gint plumeread2d(const char *path, Plume_inputs *inputs, Plume_grid *grid, Plume_options *options,
                 GError **error) {
  static gboolean done = FALSE;
  UTL_RETURN_IF_ERROR(error, -1);
  // After one success, later calls return 0 without reading path or writing to their arguments, so
  // the caller must keep the records filled the first time. A failed read leaves the mark unset,
  // and the next call reads again.
  if (done) return 0;
  if (!utl_check_requirement(path && inputs && inputs->ocean && grid && options)) return -1;
  const Utl_owned_file fp(g_fopen(path, "r"));
  if (!fp) {
    fprintf(stderr, "  PlumeRead ERROR: Unable to open the input file: %s \n", path);
    utl_exit(1);
  }
  Value_reader in(fp.get(), path);
  Environment env;
  gint32 o[3];
  if (!read_ocean_and_flags(in, &env, error) || !read_output_flags(in, o, error)) return -1;
  set_environment(env, o, inputs, grid, options);
  done = TRUE;
  return 0;
}

// Writes five files named base plus a suffix. Each field is copied into a temporary that is gone
// before the next one is made, so one copy at a time is held in memory.
gint plumeout1(const char *base, Plume_inputs *inputs, Plume_grid *grid) {
  if (!utl_check_requirement(base && inputs && inputs->river && grid)) return -1;
  const std::string b(base);
  const double d0 = inputs->river->d0;
  gint result = 0;
  // Combining with |= lets the remaining files be written when one fails; any -1 makes the final
  // result -1.
  result |= write_grid_file(b + ".ccnc", grid, d0, grid->n_grains, three_index(grid->ccnc, grid));
  result |= write_grid_file(b + ".ncnc", grid, d0, grid->n_grains, three_index(grid->ncnc, grid));
  result |= write_grid_file(b + ".deps", grid, d0, grid->n_grains, three_index(grid->deps, grid));
  // A grain count of 0 in the header marks a field with a single lx by ly block.
  result |= write_grid_file(b + ".sln", grid, d0, 0, two_index(grid->sln, grid));
  result |= write_grid_file(b + ".ualb", grid, d0, 0, two_index(grid->ualb, grid));
  return result ? -1 : 0;
}

// Returns 0 in every case, and does nothing without an open log. The coefficients it prints are
// the constants above, which no calculation here reads, so editing them changes the summary alone.
gint plumelog(Plume_inputs *inputs, Plume_grid *grid, Plume_options *options,
              Plume_mass_bal *mass_bal) {
  FILE *log = fidlog;
  if (!log) return 0;
  if (!utl_check_requirement(inputs && inputs->river && inputs->ocean && grid && options &&
                             mass_bal))
    return 0;
  const Plume_river *r = inputs->river;
  const Plume_ocean *o = inputs->ocean;

  fputs(" Model Coefficients:\n\n", log);
  fprintf(log, " Albertson Constant \t = %g \t C1 \t (-) \n", albertson_constant);
  fprintf(log, " Critical Velocity \t = %g \t ucrit \t (m/s) \n", critical_velocity);
  fprintf(log, " Critical Conc. \t = %g \t pcrit \t (kg/m^3) \n", critical_conc);
  fprintf(log, " Length of Plug Flow \t = %g \t plg \t (river widths) \n", plug_length);
  fprintf(log, " Plume spreading angle \t = %g \t\t sprd \t (deg) \n", spreading_angle);
  fprintf(log, " #Pts searched in PlumeCent = %d \t\t npts \t (-) \n", points_searched);
  fprintf(log, " Max. Mass Balance Error = %g \t\t mberr \t (%%) \n\n", max_mass_error);

  fputs(" --- Plume Inputs --- \n\n", log);
  fprintf(log, " River:\t Discharge \t = %g \t river.Q \t (m^3/s) \n", r->q);
  fprintf(log, " \t Velocity \t = %g \t\t river.u0 \t (m/s) \n", r->u0);
  fprintf(log, " \t Width \t\t = %g \t river.b0 \t (m) \n", r->b0);
  fprintf(log, " \t Depth \t\t = %g \t river.d0 \t (m) \n", r->d0);
  fprintf(log, " \t Angle \t\t = %g \t\t river.rma \t (deg) \n\n", r->rma);

  fprintf(log, " Sediment Load: ngrains = %d \n", inputs->n_grains);
  fputs(" \t Grain# \t Lambda (1/day)\t Rho (kg/m^3)\t Cs (kg/m^3) \n", log);
  for (gint g = 0; g < inputs->n_grains; ++g)
    fprintf(log, " \t %d \t\t %g \t\t %g \t %g \n", g,
            inputs->sedload[g].lambda * UTL_SECONDS_PER_DAY, inputs->sedload[g].rho, r->conc[g]);

  fprintf(log, "\n Ocean:\t Conc. \t\t\t = %g \t ocean.Cw \t (kg/m^3) \n", o->cw);
  fprintf(log, " \t Valong \t\t = %g \t\t ocean.vo \t (m/s) \n", o->vo);
  fprintf(log, " \t River Tracer Conc. \t = %g \t\t ocean.So \t (-) \n", o->so);
  fprintf(log, " \t Ocean Tracer Conc. \t = %g \t ocean.Sw \t (-) \n", o->sw);
  fprintf(log, " \t Coast Current Width \t = %g \t\t ocean.cc \t (%% Li) \n\n", o->cc);

  fputs(" Other Parameters:\n\n", log);
  fprintf(log, " Straight Centerline Flag \t = %d \t\t strt \t (-) \n", options->strt);
  fprintf(log, " Fjord Flag \t\t\t = %d \t\t fjrd \t (-) \n", options->fjrd);
  fprintf(log, " Kelvin Wave Flag \t\t = %d \t\t kwf \t (-) \n", options->kwf);
  fprintf(log, " Latitude \t\t\t = %d \t lat \t (deg. N) \n\n", inputs->lat);

  fputs(" --- Spatial Array --- \n\n", log);
  fprintf(log, " Points in the River mouth \t = %d \t ndy \n", grid->ndy);
  fprintf(log, " X points per Y points \t\t = %d \t ndx \n\n", grid->ndx);
  fprintf(log, " Ygrid: # of Y points \t = %d \t\t ly \t (-) \n", grid->ly);
  fprintf(log, " \t grid spacing \t = %f \t\t dy \t (m) \n", grid->dy);
  fprintf(log, " \t Minimum \t = %g \t ymin \t (m) \n", grid->ymin);
  fprintf(log, " \t Maximum \t = %g \t ymax \t (m) \n", grid->ymax);
  fprintf(log, " \t Y=0 index \t = %d \t\t zy \t (-) \n", grid->zy);
  // Prints 0 when the coordinates are absent or zy is outside 0 to ly - 1, instead of reading
  // beyond the array. The x grid gets the same guard below.
  fprintf(log, " \t yval[zy] \t = %g \t\t\t (m) \n\n",
          grid->yval && grid->zy >= 0 && grid->zy < grid->ly ? grid->yval[grid->zy] : 0.);
  fprintf(log, " Xgrid: # of X points \t = %d \t\t lx \t (-) \n", grid->lx);
  fprintf(log, " \t grid spacing \t = %f \t\t dx \t (m) \n", grid->dx);
  fprintf(log, " \t Minimum \t = %g \t\t xmin \t (m) \n", grid->xmin);
  fprintf(log, " \t Maximum \t = %g \t xmax \t (m) \n", grid->xmax);
  fprintf(log, " \t X=0 index \t = %d \t\t zx \t (-) \n", grid->zx);
  fprintf(log, " \t xval[zx] \t = %g \t\t\t (m) \n\n",
          grid->xval && grid->zx >= 0 && grid->zx < grid->lx ? grid->xval[grid->zx] : 0.);

  fputs(" --- Mass Balance Summary --- \n\n", log);
  fputs("Sediment Balance (kg/day):\n", log);
  fprintf(log, "\t Qs discharging from river \t = %g \t Tsr \n", mass_bal->tsr);
  fprintf(log, "\t Initial seafloor Deposit \t = %g \t Tsd[0] \n", mass_bal->tsd[0]);
  fprintf(log, "\t Percent error \t\t\t = %g \t merr \n", mass_bal->merr);
  fprintf(log, "\t Modified seafloor Deposit\t = %g \t Tsd[1] \n\n", mass_bal->tsd[1]);

  // The flux table appears only for a straight centerline; neither reader sets strt, so it must
  // already be set in options.
  if (options->strt) {
    fputs("Sediment Flux Balance (kg/s):\n", log);
    fprintf(log, "\t Qs (river) = %g \t Qsr      \n", mass_bal->qsr);
    fprintf(log, "\t Qs ( 5 km) = %g \t Qsw[0]   \n", mass_bal->qsw[0]);
    fprintf(log, "\t Qs (10 km) = %g \t Qsw[1]   \n", mass_bal->qsw[1]);
    fprintf(log, "\t Qs (20 km) = %g \t Qsw[2]   \n", mass_bal->qsw[2]);
    fprintf(log, "\t Qs (40 km) = %g \t Qsw[3] \n\n", mass_bal->qsw[3]);
  }

  const time_t now = time(NULL);
  // ctime ends its text with a newline of its own, so a blank line follows the time.
  fprintf(log, "\n Stop: %s\n", ctime(&now));
  fputs(" ------------------------- \n\n", log);
  return 0;
}
