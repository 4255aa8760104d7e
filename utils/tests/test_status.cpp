/*
 * Tests the time renderer and the progress bar that a background thread writes to stderr. A bar
 * gets the addresses of a current and an end value; a test changes the current value, waits until
 * the captured output shows the effect, then destroys the bar and examines the text. That text is
 * a header, progress lines that each end in a carriage return, and a final elapsed-time line.
 * Waiting for output before the next change keeps the results independent of thread scheduling.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <string>
#include <vector>

#include "capture.h"
#include "utils.h"

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

const std::string kHeader = "\n Current        |   Elapsed   |     ETA     \n";

// The bar's thread reads this double while the test changes it, so a plain assignment would be a
// data race.
void store(double &value, double x) { std::atomic_ref<double>(value).store(x); }

// The progress lines between the header and the final line, split at the
// carriage returns that end them.
std::vector<std::string> progress_lines(const std::string &out) {
  std::vector<std::string> lines;
  size_t start = out.find(kHeader);
  if (start == std::string::npos) return lines;
  start += kHeader.size();
  // While the bar still runs there is no final line, so stop is npos and the loop ends when no
  // further carriage return is found. A line still being written has no carriage return yet and is
  // left out.
  const size_t stop = out.rfind("\nElapsed time: ");
  for (size_t cr; start < stop && (cr = out.find('\r', start)) < stop; start = cr + 1)
    lines.push_back(out.substr(start, cr - start));
  return lines;
}

// The number of progress lines written so far.
size_t n_lines(const std::string &out) { return progress_lines(out).size(); }

bool has_header(const std::string &out) { return out.find(kHeader) != std::string::npos; }

std::string render(double x) {
  char *s = utl_render_time_str(x);
  std::string r = s;
  g_free(s);
  return r;
}

}  // namespace

TEST(StatusBar, RendersTimeAsDaysHoursMinutesSeconds) {
  struct Case {
    double seconds;
    const char *text;
  } cases[] = {
      {93784, "01:02:03:04"},   {59.9, "00:00:00:59"},     {3600, "00:01:00:00"},
      {0, "00:00:00:00"},       {-0.0, "00:00:00:00"},     {86399.99, "00:23:59:59"},
      {864000, "10:00:00:00"},  {NAN, "--:--:--:--"},      {INFINITY, "--:--:--:--"},
      {-INFINITY, "--:--:--:--"}, {-1, "--:--:--:--"},     {1e300, "--:--:--:--"},
  };
  for (const Case &c : cases) EXPECT_EQ(render(c.seconds), c.text) << c.seconds;
}

// The bar's thread is watched through what it writes: every wait below is
// on a line appearing, never on time.

TEST(StatusBar, WaitsForProgressBeforePrintingLines) {
  // The bar keeps watching these variables by address, so they have to outlive it.
  double cur = 0, end = 10;
  varrow_test::Live_stderr err;
  Utl_status_bar *bar = utl_status_bar_new(&cur, &end);
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(utl_status_bar_is_stopped(bar));
  err.await(has_header);
  // The first line shows the first progress, never the 0 before it.
  store(cur, 5);
  err.await([](const std::string &out) { return n_lines(out) >= 1; });
  // The first 15 characters are the value, right-aligned in 8 columns, a blank and the percentage:
  // 5 of 10 gives 50%.
  EXPECT_EQ(progress_lines(err.text())[0].substr(0, 15), "       5 ( 50%)");
  EXPECT_EQ(utl_status_bar_stop(bar), bar);
  EXPECT_TRUE(utl_status_bar_is_stopped(bar));
  EXPECT_EQ(utl_status_bar_destroy(bar), nullptr);
  EXPECT_TRUE(err.text().ends_with("\nElapsed time: 00:00:00:00\n")) << err.text();
}

TEST(StatusBar, StoppedBeforeAnyProgressItPrintsNoLine) {
  double cur = 0, end = 10;
  varrow_test::Live_stderr err;
  Utl_status_bar *bar = utl_status_bar_new(&cur, &end);
  err.await(has_header);
  // Destroying a bar that was never stopped must still write the final line.
  utl_status_bar_destroy(bar);
  EXPECT_EQ(err.text(), kHeader + "\nElapsed time: 00:00:00:00\n");
}

TEST(StatusBar, CompletedValueShowsFullPercentageAndNoTimeLeft) {
  double cur = 10, end = 10;
  varrow_test::Live_stderr err;
  Utl_status_bar *bar = utl_status_bar_new(&cur, &end);
  // Five lines take the four-character spinner once round and back to its first character.
  err.await([](const std::string &out) { return n_lines(out) >= 5; });
  utl_status_bar_destroy(bar);
  const std::string out = err.text();

  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  ASSERT_EQ(out.rfind(kHeader, 0), 0u) << out;
  EXPECT_TRUE(out.ends_with("          \r\nElapsed time: 00:00:00:00\n")) << out;
  const std::vector<std::string> lines = progress_lines(out);
  ASSERT_GE(lines.size(), 4u) << out;
  const char *spinner[] = {".", "o", "0", "O"};
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], std::string("      10 (100%) | 00:00:00:00 | 00:00:00:00   (") +
                            spinner[i % 4] + ")          ");
}

TEST(StatusBar, FollowsTheWatchedValueWhileItChanges) {
  double cur = 1, end = 4;
  varrow_test::Live_stderr err;
  // Waits for a line that shows the head (value and percentage).
  auto await_head = [&err](const std::string &head) {
    err.await([&head](const std::string &out) {
      const std::vector<std::string> lines = progress_lines(out);
      return !lines.empty() && lines.back().rfind(head, 0) == 0;
    });
  };
  Utl_status_bar *bar = utl_status_bar_new(&cur, &end);
  // Each value must be seen in the output before the next store; otherwise the thread could miss
  // it and its head would be absent from the list below.
  await_head("       1 ( 25%)");
  store(cur, 2);
  await_head("       2 ( 50%)");
  // Falling back to nothing done leaves the time left unknown.
  store(cur, 0);
  await_head("       0 (  0%)");
  utl_status_bar_destroy(bar);
  const std::vector<std::string> lines = progress_lines(err.text());

  std::vector<std::string> heads;  // value and percentage, each once in order
  // How many lines the bar prints per value depends on timing, so runs of equal heads are merged
  // before comparing.
  for (const std::string &line : lines) {
    const std::string head = line.substr(0, 15);
    if (heads.empty() || heads.back() != head) heads.push_back(head);
  }
  EXPECT_EQ(heads, (std::vector<std::string>{"       1 ( 25%)", "       2 ( 50%)",
                                             "       0 (  0%)"}));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" | --:--:--:--   ("), std::string::npos)
      << lines.back();
}

TEST(StatusBar, PausedBarPrintsNothingUntilItsFinalLine) {
  double cur = 0, end = 10;
  varrow_test::Live_stderr err;
  Utl_status_bar *bar = utl_status_bar_new(&cur, &end);
  // The pause comes while the value is still 0, when even a running bar prints no line, so it does
  // not matter how far the thread has got by then.
  EXPECT_EQ(utl_status_bar_pause(bar), bar);
  EXPECT_FALSE(utl_status_bar_is_stopped(bar));
  err.await(has_header);
  // Progress while paused: a running bar prints its first line at once.
  store(cur, 5);
  utl_status_bar_destroy(bar);
  EXPECT_EQ(err.text(), kHeader + "\nElapsed time: 00:00:00:00\n");
}

TEST(StatusBar, MissingValuesMakeNoBar) {
  double x = 1;
  CaptureStderr();
  EXPECT_EQ(utl_status_bar_new(NULL, &x), nullptr);
  EXPECT_EQ(utl_status_bar_new(&x, NULL), nullptr);
  const std::string err = GetCapturedStderr();
  // The line number is left out of the match, so edits to the library source do not break it.
  EXPECT_NE(err.find("utl_status.cpp : line"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (current != NULL)"), std::string::npos) << err;
  EXPECT_NE(err.find("requirement failed : (end != NULL)"), std::string::npos) << err;
  EXPECT_EQ(utl_status_bar_destroy(NULL), nullptr);
  EXPECT_EQ(utl_status_bar_stop(NULL), nullptr);
  EXPECT_EQ(utl_status_bar_pause(NULL), nullptr);
  EXPECT_FALSE(utl_status_bar_is_stopped(NULL));
}
