// The "river" process.
// The rivers of the basin: every run takes the next river record from the
// instance's river file (or the cube's external river), cuts it to the time
// step, folds in the sediment that other processes marked on the cube for
// the river, and sets it on the instance's trunk river.  Later processes of
// the step (plume, bed-load dumping, bottom boundary layer) deliver the
// river's water and sediment to the basin; the river itself adds nothing to
// the cube and reports no mass.
//
// Time step.  Text records and flood events of a binary file last what
// they last: a record longer than the cube's current step is cut to it, a
// shorter one makes its length the step.  That holds for this step alone:
// the process queue starts every step from the epoch's step again, so the
// records after a short one keep their own lengths.  Daily records of a
// binary file and the external river leave the step as it is, the
// record's fluxes standing for the whole step.
//
// The river file is read and checked at init without creating anything:
// every record of a text file (kept for the run), the header and the
// first record of a binary one.  A binary reader that cannot be opened at
// the first run, after the check, ends the program with its error
// (status 1).
//
// Trunk.  At its first run the instance takes the cube's trunk of its
// river's name, or adds one; the river of a later epoch's instance thus
// continues the earlier epoch's river, hinge, course and mouth, instead of
// running beside it.  The trunk leaves the cube with the last instance that
// feeds it: when that instance is destroyed, or when it is found to run no
// more (below).
//
// Rivers that run no more.  An epoch that has ended keeps its process
// instances until the run ends, and their trunks would go on delivering
// their last records beside the rivers of the epochs after it.  The queues
// build and run their instances in one order, epoch after epoch, so at a
// run every river instance made before this one has run at this age if it
// is still part of the run and due now.  One that is due but has not run,
// or whose window has closed without its queue destroying it, belongs to
// an epoch that has ended (or was switched off): it lets go of its trunk,
// which leaves the cube unless another instance feeds it, and what the
// trunk's suspended-sediment grids still held is reported lost.  The
// renamed river of a later epoch thus delivers alone from that epoch's
// first step.
#include <glib.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bsn_cube_query.h"
#include "bsn_cube_river.h"
#include "bsn_cube_time.h"
#include "bsn_hydro.h"
#include "utl_error.h"
#include "utl_guard.h"
#include "utl_units.h"
#include "varrow_error.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "river";

// The labels of a "river" group.  The keyword is SEASON or INLINE (text
// records), RIVULON (a binary river-discharge file), EVENT or BUFFER (the
// same read as flood events) or EXTERNAL (the cube's external river, no
// file), in any case; the river file is checked against it.
constexpr Varrow_label kLabels[] = {
    varrow_text("river values"),
    varrow_text("river file"),
    varrow_text("river name"),
};

using Hydro_ptr = Utl_owned<Bsn_hydro, bsn_hydro_destroy>;
void free_records(Bsn_hydro **a) { bsn_hydro_array_destroy(a); }
using Records = Utl_owned<Bsn_hydro *, free_records>;

struct River_data {
  Bsn_process *process = NULL;                               // the instance itself
  double last_run = -G_MAXDOUBLE;                            // years, the age of its last run
  Bsn_cube *cube = NULL;                                     // remembered at the first run
  Utl_owned<Bsn_hydro_file, bsn_hydro_file_destroy> reader;  // binary: opened at the first run
  Records records;                                           // text: every record, read at init
  size_t next = 0;            // text: the index of the next record; they wrap
  std::string file;           // inside the input directory unless absolute
  gint32 type = 0;            // BSN_HYDRO_FILE_INLINE, _RIVULON or _EXTERNAL
  gint32 event = 0;           // 1: the binary file is read as flood events
  double added_to_basin = 0;  // kg, sediment the records delivered over the steps
  double added_to_river = 0;  // kg, total load of the records
  Bsn_river *trunk = NULL;    // the cube's copy of the river, from the first run
  std::string river_name;
};

// The byte order of a binary river file that the reader can read.
constexpr gint kHostOrder = G_BYTE_ORDER == G_LITTLE_ENDIAN ? BSN_HYDRO_FILE_RIVULON_LITTLE_ENDIAN
                                                            : BSN_HYDRO_FILE_RIVULON_BIG_ENDIAN;

const char *order_name(gint kind) {
  return kind == BSN_HYDRO_FILE_RIVULON_BIG_ENDIAN ? "big-endian" : "little-endian";
}

// Every record of a text river file, each checked; the header and the
// first record of a binary one.
gboolean read_river_file(River_data *d, GError **error) {
  if (d->type == BSN_HYDRO_FILE_INLINE) {
    d->records.reset(bsn_hydro_scan_n_records(d->file.c_str(), -1, error));
    d->next = 0;
    return d->records != nullptr;
  }
  Utl_owned<Bsn_hydro_file, bsn_hydro_file_destroy> reader(
      bsn_hydro_file_new(d->file.c_str(), d->type, d->event, TRUE, error));
  return reader != nullptr;
}

// The next text record (caller's), the first again after the last.
Bsn_hydro *next_record(River_data *d) {
  Bsn_hydro **a = d->records.get();
  if (!a || !a[0]) return NULL;
  if (!a[d->next]) d->next = 0;
  return bsn_hydro_dup(a[d->next++]);
}

// The river file opens read-only and reads as the kind the group names;
// then it is read (read_river_file).
gboolean check_river_file(River_data *d, GError **error) {
  const char *file = d->file.c_str();
  if (!varrow_input_readable(file, error)) return FALSE;

  GError *why = NULL;
  gint kind = bsn_hydro_file_guess_type(file, &why);
  if (kind == BSN_HYDRO_FILE_RIVULON_BIG_ENDIAN || kind == BSN_HYDRO_FILE_RIVULON_LITTLE_ENDIAN) {
    if (kind != kHostOrder) {
      g_clear_error(&why);
      g_set_error(error, VARROW_ERROR, VARROW_ERROR_TYPE_MISMATCH,
                  "Byte-order of river file type doesn't match machine's: Machine is %s but file "
                  "is %s",
                  order_name(kHostOrder), order_name(kind));
      return FALSE;
    }
    kind = BSN_HYDRO_FILE_RIVULON;
  }
  if (kind == d->type) {
    g_clear_error(&why);
    return read_river_file(d, error);
  }
  if (kind == BSN_HYDRO_FILE_UNKNOWN) {
    // The reason the guess gave up (a record that does not scan, say)
    // follows on a line of its own.
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_FILE_TYPE,
                "Could not determine file type of river file: %s%s%s", file, why ? "\n" : "",
                why ? why->message : "");
  } else {
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_TYPE_MISMATCH,
                "River file type doesn't match the specified type: Specified type is %s but file "
                "is type %s",
                bsn_hydro_type_to_s(d->type), bsn_hydro_type_to_s(kind));
  }
  g_clear_error(&why);
  return FALSE;
}

// Every river instance that has been inited and not destroyed, in the
// order of their inits.  Nothing here may be called from two threads.
std::vector<River_data *> &instances() {
  static std::vector<River_data *> all;
  return all;
}

void forget(const River_data *d) {
  std::vector<River_data *> &all = instances();
  all.erase(std::remove(all.begin(), all.end(), d), all.end());
}

// Another instance that feeds the same trunk of the same cube.
bool shared(const River_data *d) {
  return std::any_of(instances().begin(), instances().end(), [d](const River_data *o) {
    return o != d && o->cube == d->cube && o->trunk == d->trunk;
  });
}

// The instance lets go of its trunk; the last to feed it takes it out of
// the cube.  Returns the mass that leaves suspension with it, kg.
double release_trunk(River_data *d) {
  double lost = 0;
  if (d->cube && d->trunk && bsn_cube_river_id(d->cube, d->trunk) >= 0 && !shared(d)) {
    const double before = bsn_cube_mass_in_suspension(d->cube);
    g_log(kDomain, G_LOG_LEVEL_DEBUG, "River %s is fed no more; it leaves the basin",
          d->river_name.c_str());
    bsn_cube_remove_river(d->cube, d->trunk);
    lost = before - bsn_cube_mass_in_suspension(d->cube);
  }
  d->trunk = NULL;
  return lost;
}

// An instance that has not run at age t runs no more: its queue, if it
// still ran, would have run it by now (it is due: "always", or periodic
// and its next event come) or destroyed it (its window has closed), or it
// has been switched off.  At-end instances and children run on schedules
// of their own and are left alone.
bool runs_no_more(const Bsn_process *p, double t) {
  if (bsn_process_interval_is_at_end(p) || !bsn_process_is_parent(p)) return false;
  if (!bsn_process_is_active(p) || p->stop < t) return true;
  if (p->start > t) return false;
  return bsn_process_interval_is_always(p) || bsn_process_next_event(p) <= t;
}

// The instances made before d that hold a trunk of d's cube and run no
// more let go of their trunks.  Returns the mass that left suspension with
// them, kg.
double release_stale_trunks(const River_data *d, double age) {
  double lost = 0;
  for (River_data *o : std::vector<River_data *>(instances())) {
    if (o == d) break;
    if (o->cube == d->cube && o->trunk && o->last_run < age && runs_no_more(o->process, age))
      lost += release_trunk(o);
  }
  return lost;
}

// The trunk that carries the instance's records: the cube's trunk of the
// river's name, which a river process of an earlier epoch may have left
// with its course, or a new one.
//
// A section (2-D) has one way to the sea, down its columns (+y, the shore
// normal its plume takes too), so a new trunk there starts out that way; in
// a basin the river keeps its course until something (avulsion) sets one.
Bsn_river *trunk_of(const River_data *d, Bsn_cube *cube) {
  if (Bsn_river *r = bsn_cube_river_by_name(cube, d->river_name.c_str())) return r;
  Bsn_river *river = bsn_river_new(d->river_name.c_str());
  if (bsn_mode_is_2d()) bsn_river_set_angle(river, G_PI / 2);
  Bsn_river *trunk = bsn_cube_add_trunk(cube, river);
  bsn_river_destroy(river);
  return trunk;
}

// First run: the binary reader and the trunk.  The check at init read the
// file; should it have gone since, the run cannot go on without its river.
// The text records were read at init (or, for data loaded from a stream,
// are read now).
void set_up(River_data *d, Bsn_cube *cube) {
  d->cube = cube;
  d->added_to_basin = 0;
  d->added_to_river = 0;
  GError *error = NULL;
  if (d->type == BSN_HYDRO_FILE_RIVULON)
    d->reader.reset(bsn_hydro_file_new(d->file.c_str(), d->type, d->event, TRUE, &error));
  else if (d->type == BSN_HYDRO_FILE_INLINE && !d->records)
    read_river_file(d, &error);
  if (error) {
    varrow_error_name_file(&error, d->file.c_str());
    varrow_run_fails(kDomain, "%s", error->message);
  }
  d->trunk = trunk_of(d, cube);
}

void log_state(const Bsn_cube *cube, const Bsn_hydro *a, const River_data *d, double eroded,
               double change, double suspended, double bedload) {
  const GLogLevelFlags m = G_LOG_LEVEL_MESSAGE;
  g_log(kDomain, m, "time         : %f", bsn_cube_age(cube));
  g_log(kDomain, m, "duration     : %f", bsn_cube_time_step(cube));
  g_log(kDomain, m, "velocity     : %f", bsn_hydro_velocity(a));
  g_log(kDomain, m, "width        : %f", bsn_hydro_width(a));
  g_log(kDomain, m, "depth        : %f", bsn_hydro_depth(a));
  g_log(kDomain, m, "bedload      : %f", bsn_hydro_bedload(a));
  for (gint k = 0; k < bsn_hydro_size(a); ++k)
    g_log(kDomain, m, "conc[%d]      : %f", k, bsn_hydro_nth_concentration(a, k));
  g_log(kDomain, m, "eroded sediment added (m^3): %g", eroded);
  g_log(kDomain, m, "sediment removed (kg): %g", change);
  g_log(kDomain, m, "suspended mass (kg): %g", suspended);
  g_log(kDomain, m, "bedload mass (kg): %g", bedload);
  g_log(kDomain, m, "total sediment added to basin (kg): %g", d->added_to_basin);
  g_log(kDomain, m, "total sediment added to river (kg): %g", d->added_to_river);
}

// The scratch cell's thickness becomes its volume over one column (m^3),
// the form in which a river record takes sediment in.
double to_volume(const Bsn_cube *cube, Bsn_cell *c) {
  const double volume = bsn_cube_x_res(cube) * bsn_cube_y_res(cube) * bsn_cell_size(c);
  bsn_cell_resize(c, volume);
  return volume;
}

}  // namespace

gboolean init_river(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  River_data *d = varrow_user_data_new<River_data>(p);
  if (!d) return FALSE;
  d->process = p;
  instances().push_back(d);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;

  const char *keyword = params.text("river values");
  char *file = varrow_input_path(p, params.text("river file"));
  d->file = file;
  g_free(file);
  d->river_name = params.text("river name");
  d->type = bsn_hydro_str_to_type(keyword);
  if (d->type == BSN_HYDRO_FILE_EXTERNAL) return TRUE;
  if (d->type == BSN_HYDRO_FILE_RIVULON) {
    d->event =
        g_ascii_strcasecmp(keyword, "EVENT") == 0 || g_ascii_strcasecmp(keyword, "BUFFER") == 0;
  } else if (d->type != BSN_HYDRO_FILE_INLINE) {
    g_set_error(error, VARROW_ERROR, VARROW_ERROR_BAD_PARAM,
                "Invalid river type key (season, rivulon, or event): %s", keyword);
    return FALSE;
  }
  return check_river_file(d, error);
}

Bsn_process_info run_river(Bsn_process *p, Bsn_cube *cube) {
  Bsn_process_info info = {0, 0, 0};
  River_data *d = varrow_user_data<River_data>(p);
  if (!utl_check_requirement(d) || !utl_check_requirement(cube)) return {0, 0, 1};
  if (bsn_process_run_count(p) == 0) set_up(d, cube);
  const double age = bsn_cube_age(cube);
  d->last_run = age;
  info.mass_lost = release_stale_trunks(d, age);

  Hydro_ptr a(d->type == BSN_HYDRO_FILE_EXTERNAL ? bsn_hydro_dup(bsn_cube_external_river(cube))
              : d->type == BSN_HYDRO_FILE_INLINE ? next_record(d)
                                                 : bsn_hydro_file_read_record(d->reader.get()));
  if (!a) {
    // Wrapping records never run out; the step goes on without the river,
    // and the run says it failed.
    utl_mark_unreachable();
    info.error = 1;
    return info;
  }

  if (d->type == BSN_HYDRO_FILE_INLINE || d->event) {
    const double step = bsn_cube_time_step(cube);
    if (bsn_hydro_duration_in_seconds(a.get()) / UTL_SECONDS_PER_YEAR > step)
      bsn_hydro_set_duration(a.get(), step * UTL_DAYS_PER_YEAR);
    bsn_cube_set_time_step(cube, bsn_hydro_duration_in_seconds(a.get()) / UTL_SECONDS_PER_YEAR);
  }

  // The sediment over the step, kg: the record's fluxes times the step.
  const double dt = bsn_cube_time_step_in_seconds(cube);
  d->added_to_river += bsn_hydro_total_load(a.get());
  const double before = dt * bsn_hydro_suspended_flux(a.get()) + dt * bsn_hydro_bedload(a.get());

  Bsn_cell *to_add = bsn_cube_to_add(cube);
  const double eroded = to_volume(cube, to_add);
  bsn_hydro_add_cell(a.get(), to_add);
  bsn_cell_clear(to_add);
  Bsn_cell *to_remove = bsn_cube_to_remove(cube);
  to_volume(cube, to_remove);
  bsn_hydro_subtract_cell(a.get(), to_remove);
  bsn_cell_clear(to_remove);

  const double suspended = dt * bsn_hydro_suspended_flux(a.get());
  const double bedload = dt * bsn_hydro_bedload(a.get());
  d->added_to_basin += suspended + bedload;
  const double change = suspended + bedload - before;

  // An instance that shared the trunk and has been destroyed took it along.
  if (bsn_cube_river_id(cube, d->trunk) < 0) d->trunk = trunk_of(d, cube);
  bsn_cube_river_set_hydro(cube, d->trunk, a.get());
  log_state(cube, a.get(), d, eroded, change, suspended, bedload);
  return info;
}

gboolean destroy_river(Bsn_process *p) {
  River_data *d = varrow_user_data<River_data>(p);
  // The trunk goes with the last instance that feeds it; the cube outlives
  // its processes.
  if (d) {
    release_trunk(d);
    forget(d);
  }
  return varrow_user_data_destroy<River_data>(p);
}

gboolean dump_river_data(const Bsn_process *p, FILE *fp) {
  const River_data *d = varrow_user_data<River_data>(p);
  if (!d) return FALSE;
  return varrow_stream_put_value(fp, d->type) && varrow_stream_put_value(fp, d->event) &&
         varrow_stream_put_value(fp, d->added_to_basin) &&
         varrow_stream_put_value(fp, d->added_to_river) &&
         varrow_stream_put_str(fp, d->file.c_str()) &&
         varrow_stream_put_str(fp, d->river_name.c_str());
}

gboolean load_river_data(Bsn_process *p, FILE *fp) {
  gint32 type = 0, event = 0;
  double to_basin = 0, to_river = 0;
  std::optional<std::string> file, name;
  if (!varrow_stream_get_value(fp, &type) || !varrow_stream_get_value(fp, &event) ||
      !varrow_stream_get_value(fp, &to_basin) || !varrow_stream_get_value(fp, &to_river) ||
      !varrow_stream_get_str(fp, &file) || !varrow_stream_get_str(fp, &name))
    return FALSE;
  River_data *d = varrow_user_data<River_data>(p);
  if (!d) d = varrow_user_data_new<River_data>(p);
  if (!d) return FALSE;
  d->type = type;
  d->event = event;
  d->added_to_basin = to_basin;
  d->added_to_river = to_river;
  d->file = file.value_or("");
  d->river_name = name.value_or("");
  return TRUE;
}
