// Helpers of the output-file tests: small cubes built in code, and readers
// that take the text frame and the run-length-encoded double stream of an
// output file apart byte by byte.
#ifndef OUTPUT_TEST_H
#define OUTPUT_TEST_H

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bsn.h"
#include "temp_dir.h"

namespace output_test {

// A fresh temporary directory for the scope of a block.
using ScratchDir = varrow_test::Temp_dir;

// One column of a test cube: its base and the ages of its cells, bottom
// first; every cell is z_res thick and of equal fractions.
struct Col {
  double base;
  std::vector<double> ages;
};

// A new n_x by n_y cube (caller frees) of resolutions dx, dy, dz, its
// columns at x0 + i dx, y0 + j dy, built from cols in id order.
inline Bsn_cube *make_cube(gint64 n_x, gint64 n_y, const std::vector<Col> &cols, double dx = 1,
                           double dy = 1, double dz = 1, double x0 = 0, double y0 = 0) {
  Bsn_cube *cube = bsn_cube_new(n_x, n_y);
  bsn_cube_set_x_res(cube, dx);
  bsn_cube_set_y_res(cube, dy);
  bsn_cube_set_z_res(cube, dz);
  for (gint64 id = 0; id < n_x * n_y; ++id) {
    Bsn_column *col = bsn_cube_col(cube, id);
    bsn_column_set_x_position(col, x0 + static_cast<double>(id / n_y) * dx);
    bsn_column_set_y_position(col, y0 + static_cast<double>(id % n_y) * dy);
    if (static_cast<size_t>(id) >= cols.size()) continue;
    bsn_column_set_base_height(col, cols[(size_t)id].base);
    for (double age : cols[(size_t)id].ages) {
      Bsn_cell *c = bsn_cell_new_env();
      bsn_cell_set_equal_fraction(c);
      bsn_cell_resize(c, dz);
      bsn_cell_set_age(c, age);
      bsn_column_add_cell(col, c);
      bsn_cell_destroy(c);
    }
  }
  return cube;
}

// The text header of a frame, its lines without line ends, the
// "Creation date" line masked to "Creation date: <date>".
struct Frame {
  std::vector<std::string> lines;
  size_t data = 0;  // offset of the first byte after "--- data ---\n"
};

// Reads the frame that starts at offset at; fails the test when the text
// does not start with "--- header ---" or never reaches "--- data ---".
inline Frame read_frame(const std::string &file, size_t at) {
  Frame f;
  EXPECT_EQ(file.compare(at, 15, "--- header ---\n"), 0) << "no header at byte " << at;
  while (at < file.size()) {
    const size_t end = file.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = file.substr(at, end - at);
    at = end + 1;
    if (line.rfind("Creation date: ", 0) == 0) line = "Creation date: <date>";
    f.lines.push_back(line);
    if (line == "--- data ---") {
      f.data = at;
      return f;
    }
  }
  ADD_FAILURE() << "no \"--- data ---\" line";
  f.data = file.size();
  return f;
}

// One block of the run-length-encoded double stream.
struct Block {
  gint32 bytes;
  gint32 copies;
  std::vector<double> payload;
};

// Decodes blocks from offset at until n doubles are read; *end receives the
// offset after the last block.  Fails the test on a block that no encoder
// writes (a run of more than one value, a literal of a repeat count other
// than 1, or a stream that ends early).
inline std::vector<Block> read_blocks(const std::string &file, size_t at, size_t n,
                                      size_t *end = NULL, std::vector<double> *values = NULL) {
  std::vector<Block> blocks;
  size_t count = 0;
  while (count < n) {
    if (at + 8 > file.size()) {
      ADD_FAILURE() << "the stream ends after " << count << " of " << n << " values";
      break;
    }
    Block b;
    memcpy(&b.bytes, file.data() + at, 4);
    memcpy(&b.copies, file.data() + at + 4, 4);
    at += 8;
    if (b.bytes < 8 || b.bytes % 8 != 0 || b.copies < 1 || (b.copies > 1 && b.bytes != 8) ||
        at + (size_t)b.bytes > file.size()) {
      ADD_FAILURE() << "bad block {" << b.bytes << ", " << b.copies << "} at byte " << at - 8;
      break;
    }
    b.payload.resize((size_t)b.bytes / 8);
    memcpy(b.payload.data(), file.data() + at, (size_t)b.bytes);
    at += (size_t)b.bytes;
    for (gint32 k = 0; k < b.copies; ++k)
      for (double v : b.payload) {
        if (values) values->push_back(v);
        count++;
      }
    blocks.push_back(b);
  }
  if (end) *end = at;
  return blocks;
}

// A double of a binary file, read in host order.
inline double dbl_at(const std::string &file, size_t at) {
  double v = 0;
  memcpy(&v, file.data() + at, sizeof v);
  return v;
}

inline gint32 int32_at(const std::string &file, size_t at) {
  gint32 v = 0;
  memcpy(&v, file.data() + at, sizeof v);
  return v;
}

inline gint64 int64_at(const std::string &file, size_t at) {
  gint64 v = 0;
  memcpy(&v, file.data() + at, sizeof v);
  return v;
}

}  // namespace output_test

#endif
