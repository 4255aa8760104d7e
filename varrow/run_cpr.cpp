// The "cpr" process: a checkpoint of the whole cube at every run, in the
// sediment library's cube image layout (bsn_cube_write, read back by
// bsn_cube_read), named <output directory>/<cube name><NNNN>.cpr with NNNN
// counting the checkpoints of the whole run into that directory from 0001
// (varrow_outputs.h): the checkpoints of a later epoch, or of a second
// instance, follow those before and never replace them.  The directory
// must exist when the run starts, and files must be allowed in it.
//
// A checkpoint that cannot be opened or written, or of a basin that holds
// a number that is not finite (bsn_cube_write refuses it), ends the run
// with an error naming it: the checkpoints written before stay whole, and
// the half written one is removed.
#include <errno.h>
#include <glib/gstdio.h>

#include <memory>
#include <string>

#include "bsn_cube.h"
#include "bsn_image.h"
#include "utl_file.h"
#include "utl_guard.h"
#include "varrow_outputs.h"
#include "varrow_params.h"
#include "varrow_runners.h"
#include "varrow_stream.h"

namespace {

constexpr const char *kDomain = "cpr";
constexpr const char *kDir = "output directory";

// The label of a "cpr" group: a directory that exists and can be written.
constexpr Varrow_label kLabels[] = {
    varrow_text(kDir),
};

struct Cpr_data {
  Utl_owned<Utl_file_list, utl_destroy_file_list> files;  // made at the first run
  std::string dir;  // relative to the working directory unless absolute
};

}  // namespace

gboolean init_cpr(Bsn_process *p, Utl_symbol_table *t, GError **error) {
  UTL_RETURN_IF_ERROR(error, FALSE);
  auto *data = varrow_user_data_new<Cpr_data>(p);
  Varrow_params params(p, t, kLabels);
  if (!params.done(error)) return FALSE;
  data->dir = params.text(kDir);
  // A file error naming the directory, as it comes.
  return varrow_output_dir(data->dir.c_str(), FALSE, error);
}

void init_cpr_data(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Cpr_data>(p);
  if (!data) return;
  // The names are "<dir>/<cube name>" + "%04d" + ".cpr".  The list is made
  // from the bare "#" pattern and given its prefix after, so that a "#" in
  // the directory or the basin's name is part of the name.
  data->files.reset(utl_create_file_list("#.cpr"));
  char *name = bsn_cube_name(cube);
  g_free(data->files->prefix);
  data->files->prefix = g_strconcat(data->dir.c_str(), "/", name, NULL);
  g_free(name);
}

Bsn_process_info run_cpr(Bsn_process *p, Bsn_cube *cube) {
  auto *data = varrow_user_data<Cpr_data>(p);
  if (!data) return {0, 0, 0};
  if (!data->files) init_cpr_data(p, cube);

  data->files->count = varrow_outputs_next_number(data->files->prefix, {".cpr"}) - 1;
  char *file = utl_get_next_file(data->files.get());
  GError *e = NULL;
  FILE *fp = utl_fopen_error(file, "wb", &e);
  if (!fp) varrow_run_fails(kDomain, "%s", e->message);
  bsn_cube_write(fp, cube, &e);
  if (fclose(fp) != 0 && !e)
    e = g_error_new(G_FILE_ERROR, G_FILE_ERROR_IO, "%s", g_strerror(errno));
  if (e) {
    g_remove(file);
    varrow_error_name_file(&e, file);
    varrow_run_fails(kDomain, "%s", e->message);
  }
  g_free(file);
  return {0, 0, 0};
}

gboolean destroy_cpr(Bsn_process *p) { return varrow_user_data_destroy<Cpr_data>(p); }

gboolean dump_cpr_data(const Bsn_process *p, FILE *fp) {
  const auto *data = varrow_user_data<Cpr_data>(p);
  if (!data) return FALSE;
  const gint32 has_files = data->files ? 1 : 0;
  return varrow_stream_put_str(fp, data->dir.c_str()) && varrow_stream_put_value(fp, has_files) &&
         (!has_files || utl_dump_file_list(fp, data->files.get()));
}

gboolean load_cpr_data(Bsn_process *p, FILE *fp) {
  std::optional<std::string> dir;
  gint32 has_files = 0;
  if (!varrow_stream_get_str(fp, &dir) || !dir || !varrow_stream_get_value(fp, &has_files))
    return FALSE;
  Utl_owned<Utl_file_list, utl_destroy_file_list> files(has_files ? utl_load_file_list(fp)
                                                                    : NULL);
  if (has_files && !files) return FALSE;
  auto *data = varrow_user_data<Cpr_data>(p);
  if (!data) data = varrow_user_data_new<Cpr_data>(p);
  if (!data) return FALSE;
  data->dir = *dir;
  data->files = std::move(files);
  return TRUE;
}
