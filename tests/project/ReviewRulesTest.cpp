// The rules of reviewing: which line F7 goes to, how far an edge may move, times as h:mm:ss.mmm.
#include <gtest/gtest.h>

#include <vector>

#include "ReviewRules.h"
#include "TestSupport.h"

namespace {

TEST(ReviewRulesTest, NextLineToCheckGoesRoundAndStartsAtAnEndForACaretOffTheTable) {
    std::vector<TItemRec> recs(ItemTableSize);
    recs[0] = ItemRec(1, 0, 100);  // confident
    recs[2] = ItemRec(1, 200, 300);
    recs[4] = ItemRec(1, 400, 500);
    TDoubtfulSegments doubtful;
    doubtful.Add(recs[2]);
    const QStringList lines{"a", "b", "c", " ", "e"};  // 1: no segment; 3: only a blank
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 0, 1), 1);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 1, 1), 2);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 2, 1), 1);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 1, -1), 2);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 7, 1), 1);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 7, -1), 2);
    // A confirmed segment no longer counts; a segment of no length is no segment.
    doubtful.Confirm(recs[2]);
    recs[1] = ItemRec(1, 150, 150);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 1, 1), 1);
    recs[1] = ItemRec(1, 150, 160);
    EXPECT_EQ(NextLineToCheck(lines, recs.data(), doubtful, 1, 1), -1);
}

TEST(ReviewRulesTest, AnEdgeStopsAtItsNeighboursTheRecordingAndTheOtherEdge) {
    std::vector<TItemRec> recs(5);
    recs[0] = ItemRec(1, 100, 1000);
    recs[1] = ItemRec(1, 1200, 2000);
    recs[2] = ItemRec(0, 2100, 2500);  // erased: no neighbour
    recs[3] = ItemRec(1, 3000, 4000);
    recs[4] = ItemRec(1, 3500, 3900);  // overlaps line 3 from before
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 1, TSegmentEdge::Start, 500, 9000), 1000);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 1, TSegmentEdge::Start, 5000, 9000), 1999);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 1, TSegmentEdge::Finish, 2800, 9000), 2800);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 1, TSegmentEdge::Finish, 3300, 9000), 3000);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 1, TSegmentEdge::Finish, 1000, 9000), 1201);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 0, TSegmentEdge::Start, -50, 9000), 0);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 3, TSegmentEdge::Finish, 9500, 9000), 9000);
    // Only segments wholly on an edge's side hold it: line 3, which holds line 4, does not.
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 4, TSegmentEdge::Start, 3400, 9000), 3400);
    EXPECT_EQ(AllowedEdge(recs.data(), 5, 4, TSegmentEdge::Start, 2000, 9000), 2000);
}

TEST(ReviewRulesTest, TimesReadAsHoursMinutesSecondsAndMilliseconds) {
    EXPECT_EQ(PositionTimeText(0), QStringLiteral("0:00:00.000"));
    EXPECT_EQ(PositionTimeText(11025 * 61 + 6), QStringLiteral("0:01:01.001"));  // 0.544 ms
    EXPECT_EQ(PositionTimeText(11025 * 36000), QStringLiteral("10:00:00.000"));
    EXPECT_EQ(PositionTimeText(-11025), QStringLiteral("-0:00:01.000"));
}

}  // namespace
