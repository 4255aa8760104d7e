// Writes the binary seeds of the fuzz targets into the corpus folders given
// on the command line (fuzz_make_seeds <corpus dir>): river-discharge files
// and checkpoint images as the library writes them, and the bathymetry
// reader's choice byte in front of the text fixtures' binary cousins.
#include <string>

#include "bsn_cube.h"
#include "bsn_hydro.h"
#include "bsn_image.h"
#include "bsn_rivulon.h"
#include "fuzz_support.h"

namespace {

void write_stream(const std::string &path, char kind, void (*write)(FILE *)) {
  FILE *fp = fopen(path.c_str(), "wb");
  if (!fp) abort();
  fputc(kind, fp);
  write(fp);
  fclose(fp);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  varrow_fuzz::set_up();
  const std::string dir = argv[1];

  // Two records of two suspended classes and a bed load.
  Bsn_hydro *records[3] = {bsn_hydro_new(2), bsn_hydro_new(2), NULL};
  for (int i = 0; i < 2; ++i) {
    bsn_hydro_set_velocity(records[i], 1 + i);
    bsn_hydro_set_width(records[i], 100);
    bsn_hydro_set_depth(records[i], 2);
    bsn_hydro_set_bedload(records[i], 10);
    bsn_hydro_set_nth_concentration(records[i], 0, 0.1);
    bsn_hydro_set_nth_concentration(records[i], 1, 0.2);
  }
  GError *error = NULL;
  bsn_rivulon_write((dir + "/discharge/two_records.bin").c_str(), records, 1, "seed", &error);
  bsn_rivulon_write((dir + "/river_record/two_records.bin").c_str(), records, 1, "seed", &error);
  g_clear_error(&error);
  bsn_hydro_destroy(records[0]);
  bsn_hydro_destroy(records[1]);

  const std::string image = dir + "/image/";
  write_stream(image + "cube", 0, [](FILE *fp) {
    Bsn_cube *c = bsn_cube_new(2, 3);
    bsn_cube_write(fp, c);
    bsn_cube_destroy(c);
  });
  write_stream(image + "column", 1, [](FILE *fp) {
    Bsn_column *c = bsn_column_new(1);
    bsn_column_write(fp, c);
    bsn_column_destroy(c);
  });
  write_stream(image + "cell", 2, [](FILE *fp) {
    Bsn_cell *c = bsn_cell_new_env();
    bsn_cell_write(fp, c);
    bsn_cell_destroy(c);
  });
  write_stream(image + "sediment", 3, [](FILE *fp) { bsn_sediment_write(fp, bsn_sediment_env()); });

  // Binary bathymetry (n_y, then the rows) and a binary floor sequence (n_y,
  // n_x, then time and grid per record), behind their choice bytes.
  write_stream(dir + "/bathy/grid.bin", 2, [](FILE *fp) {
    const gint32 n_y = 3;
    const double z[6] = {1, 0, -1, 2, 0, -2};
    fwrite(&n_y, sizeof n_y, 1, fp);
    fwrite(z, sizeof z[0], 6, fp);
  });
  write_stream(dir + "/bathy/sequence.bin", 5, [](FILE *fp) {
    const gint32 dims[2] = {2, 2};
    const double rec[2][5] = {{0, 1, 2, 3, 4}, {10, 4, 3, 2, 1}};
    fwrite(dims, sizeof dims[0], 2, fp);
    fwrite(rec, sizeof rec[0][0], 10, fp);
  });
  return 0;
}
