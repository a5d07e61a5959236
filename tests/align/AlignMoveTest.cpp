// An alignment's result moved to the lines as they stand when it ends: lines typed or deleted
// while it ran, and segments the user changed meanwhile.
#include <gtest/gtest.h>

#include "AlignProject.h"
#include "TestSupport.h"

namespace {

TLineSegment Found(int32_t start, int32_t finish) {
    TLineSegment s;
    s.HasSegment = true;
    s.Start = start;
    s.Finish = finish;
    s.Confidence = 0.9f;
    return s;
}

TEST(AlignMoveTest, SegmentsFollowTheirLinesAndLeaveWhatTheUserChanged) {
    const QStringList then = {"alpha", "beta", "gamma", "delta"};
    TAlignResult result;
    result.Lines = {Found(100, 200), Found(200, 300), Found(300, 400), Found(400, 500)};
    const std::vector<TItemRec> recordsThen(4);

    // "beta" deleted, a new first line typed, and "delta" given a segment by hand meanwhile;
    // "gamma" got a picture, which is no change of its segment.
    const QStringList now = {"new", "alpha", "gamma", "delta"};
    const std::vector<TItemRec> recordsNow = {TItemRec(), TItemRec(), ItemRec(0, 0, 0, 1), ItemRec(1, 7, 9)};
    const TAlignResult moved = MoveAlignResult(result, then, recordsThen, now, recordsNow);

    ASSERT_EQ(moved.Lines.size(), 4u);
    EXPECT_FALSE(moved.Lines[0].HasSegment) << "a line typed meanwhile was not aligned";
    EXPECT_EQ(moved.Lines[1].Start, 100);
    EXPECT_EQ(moved.Lines[1].Finish, 200);
    EXPECT_EQ(moved.Lines[2].Start, 300);
    EXPECT_EQ(moved.Lines[2].Finish, 400);
    EXPECT_FALSE(moved.Lines[3].HasSegment) << "the segment stored by hand stays";
    EXPECT_EQ(moved.Status, result.Status);
}

TEST(AlignMoveTest, LinesBeyondTheRecordsNowGetNothing) {
    TAlignResult result;
    result.Lines = {Found(1, 2), Found(3, 4)};
    const TAlignResult moved =
        MoveAlignResult(result, {"a", "b"}, std::vector<TItemRec>(2), {"a", "b"}, std::vector<TItemRec>(1));
    ASSERT_EQ(moved.Lines.size(), 2u);
    EXPECT_TRUE(moved.Lines[0].HasSegment);
    EXPECT_FALSE(moved.Lines[1].HasSegment);
}

}  // namespace
