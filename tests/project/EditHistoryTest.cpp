// The records' undo history on plain text documents, without an editor: records follow an edit
// within its step, and a change of records is one step of its own.
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "TEditHistory.h"
#include "TestSupport.h"

namespace {

class EditHistoryTest : public FreshStateTest {
  protected:
    void SetUp() override {
        FreshStateTest::SetUp();
        text.setPlainText(QStringLiteral("one\ntwo\nthree"));
        text.clearUndoRedoStacks();
        history.Watch(&text, true);
        ItemTable[1] = Segment(200, 300);
        ItemTable[2] = Segment(400, 500);
    }
    static TItemRec Segment(int start, int finish) {
        TItemRec r;
        r.Flag = 1;
        r.Start = start;
        r.Finish = finish;
        return r;
    }

    QTextDocument text;
    TEditHistory history{nullptr};
};

TEST_F(EditHistoryTest, ALineTypedAboveMovesTheRecordsDownAndUndoPutsThemBack) {
    QTextCursor(&text).insertText(QStringLiteral("zero\n"));
    EXPECT_EQ(ItemTable[2], Segment(200, 300));
    EXPECT_EQ(ItemTable[3], Segment(400, 500));
    EXPECT_EQ(ItemTable[1], TItemRec());
    history.Undo();
    EXPECT_EQ(text.toPlainText(), QStringLiteral("one\ntwo\nthree"));
    EXPECT_EQ(ItemTable[1], Segment(200, 300));
    EXPECT_EQ(ItemTable[2], Segment(400, 500));
    history.Redo();
    EXPECT_EQ(ItemTable[3], Segment(400, 500));
}

TEST_F(EditHistoryTest, AChangeOfRecordsIsOneStepAndAChangeOfNothingIsNone) {
    history.RecordItemsChange(QStringLiteral("Set"), [] {
        ItemTable[0] = Segment(10, 20);
        ItemTable[2].Start = 410;
    });
    history.RecordItemsChange(QStringLiteral("Nothing"), [] { ItemTable[0].Start = 10; });
    EXPECT_EQ(history.Stack().count(), 1);
    history.Undo();
    EXPECT_EQ(ItemTable[0], TItemRec());
    EXPECT_EQ(ItemTable[2], Segment(400, 500));
    EXPECT_FALSE(history.CanUndo());
}

}  // namespace
