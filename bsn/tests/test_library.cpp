/*
 * Calls one utility function, so a missing library fails at linking.
 */
#include <gtest/gtest.h>

#include "bsn.h"

TEST(Library, LinksTheUtilityLibrary) { EXPECT_TRUE(utl_compare_dbl(1, 1, 1e-12)); }
