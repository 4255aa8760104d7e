/*
 * Tests the two-dimensional allocator and the checking allocator, whose blocks carry a header in
 * front, a trailer word behind and a place in a ring of live blocks. Cases allocate, damage a
 * header or trailer on purpose, and see that verification, resizing, freeing and the heap walk
 * react; damage is undone before the block is freed. Cases that share the process compare
 * utl_mem_in_use with an earlier reading, while those needing exact totals or an empty ring use
 * in_child.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "capture.h"
#include "utils.h"
#include "varrow_test.h"

// The ring, the counters and the profile of the checking allocator belong to
// the whole process: cases that depend on their absolute state run in a
// child process.

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Runs f in a freshly started child process (not a fork, which would inherit
// the counters of earlier cases) that must pass; stderr_regex is matched
// against what the child writes on standard error.
template <class F>
void in_child(F f, const char *stderr_regex = "") {
  // This style re-executes the test binary instead of continuing from a fork, so the counters and
  // the ring start afresh in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  varrow_test::in_child(f, stderr_regex);
}

// What a walk of the heap logs, one "walk: ..." line a block.
std::string walked() {
  // Keeps the order of the walk and drops each line's prefix up to its first ": ", so patterns can
  // start at "walk:".
  varrow_test::Capture_log log;
  utl_walk_heap();
  std::string out;
  for (const std::string &l : varrow_test::lines_of(log.text()))
    out += l.substr(l.find(": ") + 2) + "\n";
  return out;
}

std::string profile_text() {
  return varrow_test::printed(utl_mem_profile_fprint);
}

}  // namespace

TEST(Alloc2, RowsOfOneZeroedBlock) {
  void **rows = utl_alloc_2(3, 4, 8);
  ASSERT_NE(rows, nullptr);
  // Four elements of 8 bytes put the rows 32 bytes apart, 96 bytes in all. Element [2][3] is
  // therefore item 2 * 4 + 3 = 11 counted from rows[0].
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ((char *)rows[i] - (char *)rows[0], 32 * i);
  const char zeros[96] = {};
  EXPECT_EQ(memcmp(rows[0], zeros, 96), 0);
  double **d = (double **)rows;
  d[2][3] = 7;  // the last element of the block
  EXPECT_EQ(((double *)rows[0])[11], 7);
  utl_free_void_2(rows);

  // A zero in any of the three sizes gives NULL, and NULL may be passed to the free function.
  EXPECT_EQ(utl_alloc_2(0, 4, 8), nullptr);
  EXPECT_EQ(utl_alloc_2(3, 0, 8), nullptr);
  EXPECT_EQ(utl_alloc_2(3, 4, 0), nullptr);
  utl_free_void_2(NULL);
}

// The byte count, 32 times half of G_MAXSIZE, does not fit in a size. The request must end in an
// error, not wrap round to a small block.
TEST(Alloc2, ImpossibleSizeEndsTheProgram) {
  VARROW_EXPECT_ERROR_EXIT(utl_alloc_2(G_MAXSIZE / 2, 4, 8),
                           "^Error: Failed to allocate [0-9]+ bytes\n");
}

TEST(CheckingAllocator, BlocksAreZeroedAlignedAndChecked) {
  const gint64 before = utl_mem_in_use();
  char *p = (char *)utl_malloc(13, "cells", "here.c", 7);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(utl_is_ptr_ok(p));
  // Sizes are rounded up to a multiple of 8, so 13 counts as 16, and the padding is zeroed too.
  EXPECT_EQ(utl_mem_in_use() - before, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_TRUE(verify_heap_pointer(p));

  // One byte past the rounded area lands on the trailer word.
  const char saved = p[16];
  // Flipping bits with xor is sure to change the byte, whatever the trailer holds.
  p[16] ^= 0x5a;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(verify_heap_pointer(p));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              MatchesRegex("\\(0x[0-9a-f]+: 0x[0-9a-f]+\\) Pointer overwrite\n"));
  p[16] = saved;

  // The header occupies the 64 bytes before the data. Its data field must point back to p; any
  // other value is reported as an underwrite.
  Utl_mem_header *h = (Utl_mem_header *)(p - 64);
  EXPECT_EQ(h->line, 7);
  EXPECT_STREQ(h->file, "here.c");
  void *data = h->data;
  h->data = p + 8;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(verify_heap_pointer(p));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(") Pointer underwrite\n"));
  // A damaged block is neither resized nor released.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(utl_realloc(p, 64, "here.c", 9), nullptr);
  EXPECT_EQ(utl_realloc_c_style(p, 0), nullptr);
  ::testing::internal::GetCapturedStderr();
  // The refused calls must leave the count alone. The header is then repaired, or the real release
  // further down would be refused as well.
  EXPECT_EQ(utl_mem_in_use() - before, 16);
  h->data = data;

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(verify_heap_pointer(p + 1));
  // NULL fails without a message: the pattern has to match the whole output, which is the one line
  // for p + 1.
  EXPECT_FALSE(verify_heap_pointer(NULL));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              MatchesRegex("\\(0x[0-9a-f]+\\) Pointer is not aligned\n"));

  // Resizing to 0 is the way to free a block, and it returns NULL just as a refusal does, so the
  // byte count is what tells them apart.
  EXPECT_EQ(utl_realloc_c_style(p, 0), nullptr);
  EXPECT_EQ(utl_mem_in_use(), before);
  EXPECT_EQ(utl_malloc(0, NULL, NULL, 0), nullptr);
  EXPECT_FALSE(utl_is_ptr_ok(NULL));
}

TEST(CheckingAllocator, ReallocKeepsContentsAndCountsSizes) {
  in_child([] {
    char *p = (char *)utl_realloc(NULL, 13, "grid.c", 3);  // an allocation of 16
    ASSERT_NE(p, nullptr);
    memcpy(p, "sediment", 9);
    EXPECT_EQ(utl_mem_in_use(), 16);
    char *q = (char *)utl_realloc(p, 40, "other.c", 5);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(verify_heap_pointer(q));
    EXPECT_STREQ(q, "sediment");
    EXPECT_EQ(utl_mem_in_use(), 40);
    Utl_mem_header *h = (Utl_mem_header *)(q - 64);
    EXPECT_STREQ(h->file, "grid.c");  // the site of the first allocation stays
    EXPECT_EQ(h->line, 3);

    void *big = utl_malloc_c_style(50000);
    // Three ints take 12 bytes, rounded to 16, so this block shares the 16-byte row of the profile
    // with the first one.
    int *zeros = (int *)utl_calloc_c_style(3, sizeof(int));
    EXPECT_EQ(zeros[0] + zeros[1] + zeros[2], 0);
    EXPECT_EQ(utl_realloc_c_style(big, 0), nullptr);

    const std::string text = profile_text();
    EXPECT_THAT(text, HasSubstr(" Block Size | N Mallocs | N Reallocs | N Frees    | Remaining\n"
                                " (in bytes) |           |            |            | (in bytes)\n"));
    // Moving p to 40 bytes counts as a free in the 16-byte row and as a reallocation in the
    // 40-byte row.
    EXPECT_THAT(text, HasSubstr("\n         16 |         2 |          0 |          1 |         16\n"));
    EXPECT_THAT(text, HasSubstr("\n         40 |         0 |          1 |          0 |         40\n"));
    // Every block above 40959 bytes shares the last entry.
    EXPECT_THAT(text, HasSubstr("\n      40960 |         1 |          0 |          1 |          0\n"));
    // Allocated is 16 + 50000 + 16 = 50032 and freed is 16 + 50000 = 50016. The percentages are
    // taken of 50032 + 40 = 50072, which leaves 56 bytes, or 0.111839%, in use.
    EXPECT_THAT(text, HasSubstr("Bytes allocated    :        50032\n"
                                "Bytes re-allocated :           40\n"
                                "Bytes freed        :        50016 (99.888161%)\n"
                                "Bytes in use       :           56 (0.111839%)\n"));
    EXPECT_EQ(utl_mem_in_use(), 56);
  });
}

TEST(CheckingAllocator, WalkPrintsTheRingNewestFirst) {
  in_child([] {
    EXPECT_EQ(walked(), "");

    void *a = utl_malloc(8, "cells", "a.c", 1);
    void *b = utl_malloc(24, NULL, NULL, 2);
    const std::string out = walked();
    EXPECT_THAT(out, MatchesRegex("walk: 0x[0-9a-f]+\\(unknown file\\): line 2: 24 bytes allocated "
                                  "but not yet freed\\.\\(unknown type\\)\n"
                                  "walk: 0x[0-9a-f]+a\\.c: line 1: 8 bytes allocated of type cells\n"));

    // The walk stops at the first damaged block.
    ((char *)a)[8] ^= 1;
    // Byte 8 of a is the start of its trailer. The newer block b is still printed before the walk
    // reaches a and stops.
    EXPECT_THAT(walked(), MatchesRegex("walk: [^\n]*24 bytes[^\n]*\n"));
    ((char *)a)[8] ^= 1;

    // The trailer is whole again, so both frees succeed quietly; the child's standard error may
    // hold a single overwrite message.
    utl_realloc_c_style(b, 0);
    utl_realloc_c_style(a, 0);
    EXPECT_EQ(walked(), "");
  }, "^\\(0x[0-9a-f]+: 0x[0-9a-f]+\\) Pointer overwrite\n$");
}

TEST(CheckingAllocator, RenderDescCutsToTheBuffer) {
  void *p = utl_malloc(5, "grain", "column.c", 12);
  const Utl_mem_header *h = (const Utl_mem_header *)((char *)p - 64);
  char buf[256];
  // The return value is the rounded block size, 5 to 8, not the length of the text.
  EXPECT_EQ(render_desc(h, buf, sizeof buf), 8);
  EXPECT_THAT(buf, MatchesRegex("0x[0-9a-f]+column\\.c: line 12: 8 bytes allocated of type grain"));
  char small[6];
  render_desc(h, small, sizeof small);
  // Five characters and the terminator fill the six bytes.
  EXPECT_EQ(strlen(small), 5u);

  // Working on a copy leaves the real header intact, so p can still be freed.
  Utl_mem_header copy = *h;
  copy.data = NULL;
  EXPECT_EQ(render_desc(&copy, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "(bad)");
  utl_realloc_c_style(p, 0);
}

TEST(CheckingAllocator, RingLinksAfterTheNewest) {
  in_child([] {
    // These headers live on the stack and own no data, so all three must leave the ring before the
    // walk and before the lambda returns.
    Utl_mem_header a = {}, b = {}, c = {};
    add_to_linked_list(&a);
    EXPECT_EQ(a.next, &a);
    EXPECT_EQ(a.prev, &a);
    add_to_linked_list(&b);
    add_to_linked_list(&c);
    EXPECT_EQ(c.prev, &b);
    EXPECT_EQ(b.prev, &a);
    // The prev links run from newest to oldest, and the oldest wraps round to the newest: a.prev
    // is c now, and b once c is removed.
    EXPECT_EQ(a.prev, &c);
    remove_from_linked_list(&c);  // the newest: its predecessor becomes the newest
    EXPECT_EQ(b.prev, &a);
    EXPECT_EQ(a.prev, &b);
    add_to_linked_list(&c);
    EXPECT_EQ(c.prev, &b);
    remove_from_linked_list(&b);
    remove_from_linked_list(&c);
    remove_from_linked_list(&a);
    EXPECT_EQ(walked(), "");
  });
}

class AllocFailure : public varrow_test::TempDir {};

TEST_F(AllocFailure, ReportsAndWaitsForEnter) {
  // The empty first line stands for pressing Enter. The second must still be unread afterwards,
  // which shows that the prompt consumes one line and no more.
  varrow_test::write_file("enter.txt", "\nnext line\n");
  EXPECT_EXIT({
    if (!freopen("enter.txt", "r", stdin)) exit(2);
    ::testing::internal::CaptureStdout();
    void *p = utl_malloc(G_MAXSIZE - 8, NULL, "x.c", 1);
    const std::string out = ::testing::internal::GetCapturedStdout();
    char rest[32] = "";
    if (!fgets(rest, sizeof rest, stdin)) exit(3);
    exit(p == NULL && out.empty() && strcmp(rest, "next line\n") == 0 ? 0 : 4);
  }, ::testing::ExitedWithCode(0), "^win_assert: utl_mem.cpp-1 \\(Press Enter\\) ");

  // Here the same failure is logged as an error and ends the program, so exit(0) is not reached.
  // G_MAXSIZE - 8 printed as a signed number is -9, the size asked for before rounding.
  EXPECT_EXIT({
    if (!freopen("enter.txt", "r", stdin)) exit(2);
    g_log_set_handler(NULL, UTL_LOG_ALL_LEVELS, utl_logger, NULL);
    utl_malloc_c_style(G_MAXSIZE - 8);
    exit(0);
  }, ::testing::ExitedWithCode(1), "Error: Could not allocate -9 bytes\\.");
}
