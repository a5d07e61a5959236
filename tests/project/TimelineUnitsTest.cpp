// The timeline's conversions, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "TimelineUnits.h"

TEST(TimelineUnits, ConvertSecondsMillisecondsAndPositions) {
    EXPECT_EQ(PositionsPerSecond, 11025);
    EXPECT_DOUBLE_EQ(PositionsToSeconds(22050), 2.0);
    // 30 ms is 330.75 positions, 1.5 s 16537.5: the nearest, halves up.
    EXPECT_EQ(MillisecondsToPositions(30), 331);
    EXPECT_EQ(MillisecondsToPositions(1500), 16538);
    EXPECT_EQ(MillisecondsToPositions(10), 110);
    // 1 position is 0.0907 ms, 441 are exactly 40 ms, 6 are 0.544 ms.
    EXPECT_EQ(PositionsToMilliseconds(1), 0);
    EXPECT_EQ(PositionsToMilliseconds(441), 40);
    EXPECT_EQ(PositionsToMilliseconds(6), 1);
    int32_t p = -1;
    ASSERT_TRUE(SecondsToPosition(1.5, p));
    EXPECT_EQ(p, 16538);
    ASSERT_TRUE(SecondsToPosition(0.0, p));
    EXPECT_EQ(p, 0);
    // 2^31 positions are 194783.2 s.
    ASSERT_TRUE(SecondsToPosition(194783.0, p));
    EXPECT_EQ(p, 2147482575);
    EXPECT_FALSE(SecondsToPosition(194784.0, p));
    EXPECT_FALSE(SecondsToPosition(-0.1, p));
    EXPECT_FALSE(SecondsToPosition(std::nan(""), p));
}
