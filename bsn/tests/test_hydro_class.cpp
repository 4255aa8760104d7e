// The one mapping between a river record's suspended classes and the grain
// types of the sediment: class k is grain type k + 1, type 0 the bed load.
#include <gtest/gtest.h>

#include <vector>

#include "bsn.h"

TEST(HydroClass, SuspendedClassKIsGrainTypeKPlusOne) {
  EXPECT_EQ(bsn_hydro_class_to_type(0), 1);
  EXPECT_EQ(bsn_hydro_class_to_type(3), 4);
  EXPECT_EQ(bsn_hydro_type_to_class(1), 0);
  EXPECT_EQ(bsn_hydro_type_to_class(0), -1);  // the bed load has no class
}

TEST(HydroClass, SharesTheLoadByGrainType) {
  Bsn_hydro *h = bsn_hydro_new(3);
  bsn_hydro_set_nth_concentration(h, 0, 1);
  bsn_hydro_set_nth_concentration(h, 2, 3);
  std::vector<double> f(4, -1);
  EXPECT_TRUE(bsn_hydro_type_fractions(h, f.data(), 4));
  EXPECT_EQ(f, (std::vector<double>{0, 0.25, 0, 0.75}));

  // A record of other classes than the sediment's suspended types.
  f.assign(4, -1);
  EXPECT_FALSE(bsn_hydro_type_fractions(h, f.data(), 3));
  EXPECT_FALSE(bsn_hydro_type_fractions(h, f.data(), 5));
  EXPECT_EQ(f, (std::vector<double>(4, -1)));
  EXPECT_FALSE(bsn_hydro_type_fractions(NULL, f.data(), 4));

  // Clear water carries nothing of any type.
  Bsn_hydro *clear = bsn_hydro_new(3);
  EXPECT_TRUE(bsn_hydro_type_fractions(clear, f.data(), 4));
  EXPECT_EQ(f, (std::vector<double>(4, 0)));
  bsn_hydro_destroy(clear);
  bsn_hydro_destroy(h);
}
