/*
 * Supplies the common working parts of the model-interface components: filling the table,
 * answering text and size queries, copying values, reading configuration lines and stepping to a
 * target time. The size and value helpers hold no state and ask the component through its own
 * table slots, so a slot they depend on has to be filled first. Two ways of failing exist side by
 * side: the query and copy helpers return BMI_FAILURE, while the configuration and stepping code
 * logs and throws, which the calling slot has to catch. Log messages of a model run are held back
 * until its outcome is known.
 */
#include "bmi_support.h"

#include <stdarg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>
#include <climits>
#include <cstddef>
#include <exception>
#include <mutex>

#include "utl_log.h"
#include "utl_misc.h"

// Call it only inside a catch block: the bare throw rethrows the exception in flight to sort it by
// type, and with none in flight it would end the program.
void bmi_log_exception(void) noexcept {
  try {
    throw;
  } catch (const Utl_exit_trapped &) {
  } catch (const std::exception &e) {
    g_log(NULL, UTL_LOG_LEVEL_FAILURE, "%s", e.what());
  } catch (...) {
    g_log(NULL, UTL_LOG_LEVEL_FAILURE, "unknown failure");
  }
}

// Treats both tables as arrays of pointers and copies slot by slot; the numbers in left are slot
// indices, and those slots keep what the table already holds.
void bmi_register(Bmi_function_table *table, const Bmi_function_table &slots,
                  std::initializer_list<int> left) {
  if (!table) return;
  // The bound comes to 35, so slots 0 to 34 are copied, empty ones included: a NULL in slots
  // clears the table's entry. Slots 35 to 41 are not touched.
  constexpr size_t n = offsetof(Bmi_function_table, get_grid_node_count) / sizeof(void *);
  void **dest = reinterpret_cast<void **>(table);
  void *const *src = reinterpret_cast<void *const *>(&slots);
  for (size_t k = 0; k < n; ++k)
    if (std::find(left.begin(), left.end(), (int)k) == left.end()) dest[k] = src[k];
}

// Writes exactly BMI_MAX_TEXT bytes whatever the length of the text: "double" becomes 6 bytes and
// 2042 zeros. Longer texts are cut at 2047 bytes, which leaves room for the terminating zero.
int bmi_text(char *dest, std::string_view text) {
  if (!dest) return BMI_FAILURE;
  const size_t n = std::min(text.size(), size_t(BMI_MAX_TEXT - 1));
  std::memcpy(dest, text.data(), n);
  std::memset(dest + n, 0, BMI_MAX_TEXT - n);
  return BMI_SUCCESS;
}

// Fails in every case, but leaves an empty string so that a caller who ignores the result does not
// read an unset buffer.
int bmi_no_text(char *dest) {
  if (dest) dest[0] = '\0';
  return BMI_FAILURE;
}

// A NULL buffer stops the copying, with the names before it already written.
int bmi_names(char **dest, std::span<const char *const> names) {
  if (!dest) return BMI_FAILURE;
  for (size_t i = 0; i < names.size(); ++i)
    if (bmi_text(dest[i], names[i]) != BMI_SUCCESS) return BMI_FAILURE;
  return BMI_SUCCESS;
}

// Goes from variable to grid to grid size, then multiplies by the item size. *nbytes is written
// only on success.
int bmi_var_nbytes(Bmi_function_table *table, const char *name, int *nbytes) {
  if (!table || !nbytes || !table->get_var_grid || !table->get_grid_size ||
      !table->get_var_itemsize)
    return BMI_FAILURE;
  int grid = -1, size = 0, itemsize = 0;
  if (table->get_var_grid(table, name, &grid) != BMI_SUCCESS) return BMI_FAILURE;
  if (table->get_grid_size(table, grid, &size) != BMI_SUCCESS) return BMI_FAILURE;
  if (table->get_var_itemsize(table, name, &itemsize) != BMI_SUCCESS) return BMI_FAILURE;
  // Widened before multiplying: 300,000,000 items of 8 bytes make 2,400,000,000, which an int
  // cannot hold and the next line refuses.
  const long long bytes = (long long)itemsize * size;
  if (bytes < 0 || bytes > INT_MAX) return BMI_FAILURE;
  *nbytes = (int)bytes;
  return BMI_SUCCESS;
}

// Uses only the rank and shape slots, so it can itself serve as the get_grid_size slot. Rank 0
// counts as one value and needs no shape.
int bmi_grid_size(Bmi_function_table *table, int grid, int *size) {
  if (!table || !size || !table->get_grid_rank) return BMI_FAILURE;
  int rank = -1;
  if (table->get_grid_rank(table, grid, &rank) != BMI_SUCCESS || rank < 0) return BMI_FAILURE;
  if (rank == 0) {
    *size = 1;
    return BMI_SUCCESS;
  }
  if (!table->get_grid_shape) return BMI_FAILURE;
  std::vector<int> shape((size_t)rank, 0);
  if (table->get_grid_shape(table, grid, shape.data()) != BMI_SUCCESS) return BMI_FAILURE;
  long long n = 1;
  for (int extent : shape) {
    // Checking after every factor keeps n within int range before the next multiplication, so the
    // long long product cannot overflow. An extent of 0 gives size 0.
    n *= extent;
    if (n < 0 || n > INT_MAX) return BMI_FAILURE;
  }
  *size = (int)n;
  return BMI_SUCCESS;
}

namespace {

// The storage address and byte count of a variable, through the table.
bool storage(Bmi_function_table *table, const char *name, char **ptr, int *nbytes) {
  if (!table || !table->get_value_ptr || !table->get_var_nbytes) return false;
  void *p = NULL;
  if (table->get_value_ptr(table, name, &p) != BMI_SUCCESS || !p) return false;
  if (table->get_var_nbytes(table, name, nbytes) != BMI_SUCCESS) return false;
  *ptr = static_cast<char *>(p);
  return true;
}

// The storage address and item size of a variable, through the table.
bool storage_items(Bmi_function_table *table, const char *name, char **ptr, int *itemsize) {
  if (!table || !table->get_value_ptr || !table->get_var_itemsize) return false;
  void *p = NULL;
  if (table->get_value_ptr(table, name, &p) != BMI_SUCCESS || !p) return false;
  if (table->get_var_itemsize(table, name, itemsize) != BMI_SUCCESS) return false;
  *ptr = static_cast<char *>(p);
  return true;
}

}  // namespace

int bmi_get_value_copy(Bmi_function_table *table, const char *name, void *dest) {
  char *ptr = NULL;
  int nbytes = 0;
  if (!dest || !storage(table, name, &ptr, &nbytes)) return BMI_FAILURE;
  std::memcpy(dest, ptr, (size_t)nbytes);
  return BMI_SUCCESS;
}

int bmi_set_value_copy(Bmi_function_table *table, const char *name, const void *src) {
  char *ptr = NULL;
  int nbytes = 0;
  if (!src || !storage(table, name, &ptr, &nbytes)) return BMI_FAILURE;
  // memmove, because src may overlap the component's storage, for instance when the caller passes
  // back the address from get_value_ptr.
  std::memmove(ptr, src, (size_t)nbytes);
  return BMI_SUCCESS;
}

// Gathers items in the order of inds: with 8-byte items and inds {3, 0}, bytes 24 to 31 land first
// in dest, then bytes 0 to 7. An unknown variable fails even when count is 0; a count of 0 or less
// otherwise succeeds without looking at dest or inds.
int bmi_get_value_at_indices_copy(Bmi_function_table *table, const char *name, void *dest,
                                  const int *inds, int count) {
  char *ptr = NULL;
  int itemsize = 0;
  if (!storage_items(table, name, &ptr, &itemsize)) return BMI_FAILURE;
  if (count <= 0) return BMI_SUCCESS;
  if (!dest || !inds) return BMI_FAILURE;
  char *out = static_cast<char *>(dest);
  for (int k = 0; k < count; ++k)
    std::memcpy(out + (size_t)k * itemsize, ptr + (size_t)inds[k] * itemsize, (size_t)itemsize);
  return BMI_SUCCESS;
}

// The scatter counterpart: item k of src goes to position inds[k]. When an index occurs twice, the
// later item wins.
int bmi_set_value_at_indices_copy(Bmi_function_table *table, const char *name, const int *inds,
                                  int count, const void *src) {
  char *ptr = NULL;
  int itemsize = 0;
  if (!storage_items(table, name, &ptr, &itemsize)) return BMI_FAILURE;
  if (count <= 0) return BMI_SUCCESS;
  if (!src || !inds) return BMI_FAILURE;
  const char *in = static_cast<const char *>(src);
  for (int k = 0; k < count; ++k)
    std::memcpy(ptr + (size_t)inds[k] * itemsize, in + (size_t)k * itemsize, (size_t)itemsize);
  return BMI_SUCCESS;
}

// Never returns, so callers need no return statement after it.
void bmi_fail(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = g_strdup_vprintf(format, args);
  va_end(args);
  g_log(NULL, UTL_LOG_LEVEL_FAILURE, "%s", text);
  // Freed before the throw, which would skip anything after it.
  g_free(text);
  throw Bmi_failure{};
}

// Blank lines are kept, so that element k - 1 is line k of the file, the numbering scan_line
// relies on.
std::vector<std::string> bmi_read_lines(const char *path) {
  if (!path) bmi_fail("No configuration file");
  std::ifstream in(path);
  if (!in) bmi_fail("%s: Cannot open the configuration file", path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

namespace {

// Reads n numbers of one configuration line with the reader `number`
// (which parses at p, advances p, and says whether it read one).
template <class T, class Read>
bool scan_line(const std::vector<std::string> &lines, size_t line, const char *path,
               std::span<T> values, Read number) {
  // Line numbers start at 1. A missing or blank line returns false with values unchanged, so the
  // caller can keep its defaults; a malformed line throws instead.
  if (line < 1 || line > lines.size()) return false;
  const std::string &text = lines[line - 1];
  if (text.find_first_not_of(" \t") == std::string::npos) return false;
  // Numbers gather here first, so a line that fails halfway leaves values untouched.
  std::vector<T> read(values.size());
  const char *p = text.c_str();
  bool ok = true;
  // For two values, "10, 20" reads 10, steps over the comma and reads 20. "10 20" stops at the
  // missing comma, and "10, 20, 30" fails below because text remains.
  for (size_t k = 0; ok && k < values.size(); ++k) {
    while (*p == ' ' || *p == '\t') ++p;
    if (k > 0) {
      ok = *p == ',';
      if (!ok) break;
      ++p;
      while (*p == ' ' || *p == '\t') ++p;
    }
    ok = number(p, read[k]);
  }
  while (ok && (*p == ' ' || *p == '\t')) ++p;
  if (!ok || *p != '\0')
    bmi_fail("%s: line %zu: Expected %zu number%s separated by commas: %s", path, line,
             values.size(), values.size() == 1 ? "" : "s", text.c_str());
  std::copy(read.begin(), read.end(), values.begin());
  return true;
}

}  // namespace

bool bmi_scan_ints(const std::vector<std::string> &lines, size_t line, const char *path,
                   std::span<int> values) {
  return scan_line(lines, line, path, values, [](const char *&p, int &v) {
    char *end = NULL;
    // strtol sets errno on overflow but does not clear it, so a stale ERANGE would reject a good
    // number.
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    // "2.5" passes here as 2, but the ".5" left at p makes scan_line reject the line.
    if (end == p || errno == ERANGE || n < INT_MIN || n > INT_MAX) return false;
    v = (int)n;
    p = end;
    return true;
  });
}

bool bmi_scan_doubles(const std::vector<std::string> &lines, size_t line, const char *path,
                      std::span<double> values) {
  return scan_line(lines, line, path, values, [](const char *&p, double &v) {
    char *end = NULL;
    // Reads a decimal point whatever the locale. Overflow yields an infinity, and "inf" or "nan"
    // parse too; the finiteness test refuses them all.
    v = g_ascii_strtod(p, &end);
    if (end == p || !std::isfinite(v)) return false;
    p = end;
    return true;
  });
}

void bmi_install_logger_once(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    utl_init_glib();
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
  });
}

// The handler receives this object's address and component_ keeps the caller's pointer, so the
// object must not move and the name must outlive it.
Bmi_model_diagnostics::Bmi_model_diagnostics(const char *component)
    : component_(component),
      handler_(g_log_set_handler(
          NULL, (GLogLevelFlags)(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
          hold, this)) {}

Bmi_model_diagnostics::~Bmi_model_diagnostics() {
  // Removed before the replay: after a failure the messages go to the default domain again, and
  // hold would append to held_ while the loop walks it.
  g_log_remove_handler(NULL, handler_);
  for (const auto &[level, message] : held_)
    g_log(failed_ ? NULL : component_, failed_ ? level : G_LOG_LEVEL_DEBUG, "%s",
          message.c_str());
}

void Bmi_model_diagnostics::hold(const char *, GLogLevelFlags level, const char *message,
                                 gpointer self) {
  // Only the level's own bit: the flags of the call (recursion) are not
  // the message's.
  const GLogLevelFlags bits = (GLogLevelFlags)(utl_log_level_bits(&level) & G_LOG_LEVEL_MASK);
  static_cast<Bmi_model_diagnostics *>(self)->held_.emplace_back(bits, message ? message : "");
}

int bmi_update_until(Bmi_function_table *t, double then, const char *component,
                     const Bmi_clock &clock) {
  // A NaN target would pass the comparisons below as false and end in success without a step.
  if (!std::isfinite(then))
    bmi_fail("%s: update_until(%g d): The target is not a finite number of days", component,
             then);
  if (clock.steps_through_update) {
    const double now = clock.current(t), step = clock.step(t);
    // Whole steps only: from day 10 with a step of 1, a target of 12.5 gives 2 updates, and the
    // remaining half day is left to run_to if there is one. A target in the past gives no updates.
    const double steps = step > 0 ? std::floor((then - now) / step) : 0;
    if (steps > BMI_MAX_STEPS)
      bmi_fail("%s: update_until(%g d): The target lies %.15g steps of %g d ahead of %g d, more "
               "than the %.0f steps one call may take; ask for it in parts",
               component, then, steps, step, now, BMI_MAX_STEPS);
    for (double k = 0; k < steps; ++k) {
      const double before = clock.current(t);
      if (t->update(t) != BMI_SUCCESS) throw Bmi_failure{};
      // Written as a negated comparison so that a clock turned NaN also counts as no progress.
      if (!(clock.current(t) > before))
        bmi_fail("%s: update_until(%g d): An update made no progress at %g d", component, then,
                 before);
    }
  }
  if (clock.run_to) clock.run_to(t, then);
  return BMI_SUCCESS;
}
