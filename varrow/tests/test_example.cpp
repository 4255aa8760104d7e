// The bundled example basin: a whole run writes its property files and a
// checkpoint into the working directory, and the checkpoint reads back to
// the basin the run ended with.  The set-up fixes process-wide state, so
// the run happens in a child process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bsn.h"
#include "child_checks.h"
#include "varrow_state.h"
#include "varrow_test.h"

using varrow_test::Child_checks;
using varrow_test::read_file;

namespace {

class Example : public varrow_test::TempDir {};

// Turns the words into an argc and argv pair and starts the program with them. Standard output
// goes to /dev/null for the rest of the process, so this has to be called in a child.
Varrow_state *initialize(std::vector<std::string> words) {
  if (!freopen("/dev/null", "w", stdout)) return nullptr;
  // The program name goes in before any pointer is taken: inserting moves the strings, which could
  // leave earlier data() pointers dangling.
  words.insert(words.begin(), "varrow");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return varrow_initialize((int)words.size(), argv.data());
}

}  // namespace

TEST_F(Example, TheExampleWritesItsPropertiesAndACheckpointThatReadsBack) {
  const std::string run = dir_ + "/run";
  EXPECT_CHILD_CHECKS([&](Child_checks &c) {
    setenv("BSN_TRACK_MASS", "1", 1);
    Varrow_state *s =
        initialize({"-2", "-i", "basin.init", "-I", std::string(VARROW_SOURCE_DIR) + "/examples",
                    "-d", run, "--no-signals"});
    varrow_run_until(s, varrow_get_end_time(s));
    c.eq(varrow_get_current_time(s), 500.0, "the run ended");
    for (const char *ext : {"grain", "bulk", "age"}) {
      const std::string text = read_file(run + "/shelf2d0001." + ext);
      c.is_true(text.rfind("--- header ---\n", 0) == 0, ext);
    }
    // Output sets are numbered from 0001, so a missing 0002 shows that the run wrote just one.
    c.is_true(!g_file_test((run + "/shelf2d0002.bulk").c_str(), G_FILE_TEST_EXISTS),
              "one set, at the end");

    FILE *fp = fopen((run + "/shelf2d0001.cpr").c_str(), "rb");
    if (!fp) return c.fail("no checkpoint");
    GError *error = NULL;
    Bsn_cube *back = bsn_cube_read(fp, &error);
    fclose(fp);
    if (!back) return c.fail(error ? error->message : "unreadable checkpoint");
    // Borrowed from the state, so it is valid only until varrow_destroy below.
    const Bsn_cube *end = s->p;
    c.eq(bsn_cube_n_x(back), bsn_cube_n_x(end), "n_x");
    c.eq(bsn_cube_n_y(back), bsn_cube_n_y(end), "n_y");
    c.eq(bsn_cube_age(back), bsn_cube_age(end), "age");
    for (gint64 id = 0; id < bsn_cube_size(end); ++id) {
      const Bsn_column *a = bsn_cube_col(end, id), *b = bsn_cube_col(back, id);
      c.eq(bsn_column_len(b), bsn_column_len(a), "cells");
      c.eq(bsn_column_base_height(b), bsn_column_base_height(a), "base");
      // Mass is compared within a relative 1e-9, whereas the cell count and base height must match
      // exactly. With <= instead of <, a column without mass passes too.
      c.is_true(std::abs(bsn_column_mass(b) - bsn_column_mass(a)) <= 1e-9 * bsn_column_mass(a),
                "mass");
    }
    bsn_cube_destroy(back);
    varrow_destroy(s);
  });
}
