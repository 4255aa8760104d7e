/*
 * Exercises a growing list that pairs item pointers with times, from creation through adding to
 * destruction. A flag given at destruction decides whether the items go too, through a destroyer
 * function held in the list itself. The tests share no list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

TEST(Sequence, AppendsItemsWithTheirTimesInOrder) {
  int items[3] = {1, 2, 3};
  Utl_sequence *s = utl_create_sequence();
  EXPECT_EQ(s->len, 0);
  EXPECT_TRUE(s->t.empty());
  EXPECT_EQ(utl_add_to_sequence(s, &items[0], 10.), s);
  utl_add_to_sequence(s, &items[1], 5.);
  utl_add_to_sequence(s, &items[2], 20.);
  EXPECT_EQ(s->len, 3);
  // The times 10, 5, 20 come back as added, not sorted.
  EXPECT_THAT(s->t, ElementsAre(10., 5., 20.));
  EXPECT_THAT(s->data, ElementsAre(&items[0], &items[1], &items[2]));
  // Without free_items the items stay the caller's.
  utl_destroy_sequence(s, FALSE);
  EXPECT_EQ(items[1], 2);
  utl_destroy_sequence(NULL, TRUE);
}

int destroyed = 0;

TEST(Sequence, FreesItsItemsOnlyWhenAsked) {
  Utl_sequence *s = utl_create_sequence();
  utl_add_to_sequence(s, g_strdup("a"), 0.);
  utl_add_to_sequence(s, g_strdup("b"), 1.);
  utl_destroy_sequence(s, TRUE);

  // A sequence of other items frees them with its own destroyer.
  s = utl_create_sequence();
  // A lambda without captures converts to a plain function pointer, so its count has to live
  // outside it. Adding the same address twice must give 2 calls, one per entry.
  s->free_item = [](gpointer) { ++destroyed; };
  int item = 0;
  utl_add_to_sequence(s, &item, 0.);
  utl_add_to_sequence(s, &item, 1.);
  utl_destroy_sequence(s, TRUE);
  EXPECT_EQ(destroyed, 2);
}

TEST(Sequence, ANullSequenceIsARequirementFailure) {
  CaptureStderr();
  EXPECT_EQ(utl_add_to_sequence(NULL, NULL, 0.), nullptr);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("requirement failed : (s != NULL)"));
}

}  // namespace
