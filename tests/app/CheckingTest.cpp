// Checking an alignment's result through the window: F7 over the lines to check, edges dragged
// and nudged, the view following the work, and the title.
#include <QFile>
#include <QHelpEvent>
#include <QToolTip>

#include "AlignProject.h"
#include "LineBinding.h"
#include "ReviewFixture.h"
#include "WaveRenderer.h"

namespace {

class CheckingTest : public ReviewTest {
  protected:
    QRgb PixelAt(int x) const { return EditorState.WaveBitmap->pixel(x, 78) & 0xffffffu; }
    void Drag(int from, int to) {
        QTest::mousePress(form->SoundView, Qt::LeftButton, {}, QPoint(from, 40));
        QTest::mouseMove(form->SoundView, QPoint((from + to) / 2, 40));
        QTest::mouseMove(form->SoundView, QPoint(to, 40));
        QTest::mouseRelease(form->SoundView, Qt::LeftButton, {}, QPoint(to, 40));
    }
};

TLineSegment Found(int start, int finish, float confidence) {
    return {true, start, finish, confidence, false};
}

TEST_F(CheckingTest, F7GoesRoundTheDoubtfulAndMissingLinesUntilTheyAreConfirmed) {
    LoadRecording();
    Text(QStringLiteral("one\ntwo\nthree\n\nfive\nsix"));
    SetRecord(4, 1, 40000, 50000);  // marked by hand
    TAlignResult result;
    result.Lines = {Found(1000, 10000, 0.9f), Found(10000, 20000, 0.3f), {}, {}, {},
                    Found(50000, 60000, 0.2f)};
    result.Lines[2].NotFound = true;
    form->ApplyAlignResult(result);
    CaretAt(0);

    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(CaretLine(form->Memo1), 1);
    EXPECT_EQ(Selection(), TSpan(10000, 20000));
    EXPECT_EQ(output.plays, 1);
    // Not found: the gap between its neighbours' segments is selected and played, the next
    // click selecting from the previous line's end.
    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(CaretLine(form->Memo1), 2);
    EXPECT_EQ(Selection(), TSpan(20000, 40000));
    EXPECT_EQ(EditorState.MarkA, 20000);
    EXPECT_EQ(output.plays, 2);
    Key(form->Memo1, Qt::Key_F7);  // the empty line and the line marked by hand are skipped
    EXPECT_EQ(CaretLine(form->Memo1), 5);
    Key(form->Memo1, Qt::Key_F7);  // round the end
    EXPECT_EQ(CaretLine(form->Memo1), 1);
    Key(form->Memo1, Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_EQ(CaretLine(form->Memo1), 5);
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("one\ntwo\nthree\n\nfive\nsix"));

    // The overlay shows line 1's band (column 102) orange until F8 confirms it as shown.
    EditorState.ViewStart = 0.0f;
    Click(form->SpeedButton8);
    EXPECT_EQ(PixelAt(102), qRgb(255, 214, 153) & 0xffffffu);
    EXPECT_EQ(PixelAt(30), qRgb(204, 229, 255) & 0xffffffu);  // line 0, confident
    Key(form->Memo1, Qt::Key_F7);
    ASSERT_EQ(CaretLine(form->Memo1), 1);
    Key(form->Memo1, Qt::Key_F8);
    EXPECT_EQ(CaretLine(form->Memo1), 2);
    EditorState.ViewStart = 0.0f;
    ViewChanged();
    EXPECT_EQ(PixelAt(102), qRgb(204, 229, 255) & 0xffffffu);
    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(CaretLine(form->Memo1), 5);
    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(CaretLine(form->Memo1), 2);

    // A changed segment no longer asks for a look; its undo brings the doubt back.
    CaretAt(5);
    Key(form->Memo1, Qt::Key_F11);
    EXPECT_EQ(ItemTable[5].Finish, 59890);
    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(CaretLine(form->Memo1), 2);
    Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    CaretAt(3);
    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(CaretLine(form->Memo1), 5);

    // No line to check: nothing to go to, and the window says so.
    Text(QString());
    Key(form->Memo1, Qt::Key_F7);
    EXPECT_EQ(form->NoticeLabel->text(), QStringLiteral("F7: no line to check."));
}

TEST_F(CheckingTest, KeysAndDragsMoveAnEdgeUpToItsNeighboursOneUndoStepEach) {
    LoadRecording();  // 2 s: 77 frames of 288 positions
    EditorState.ViewSpan = 25000.0f;
    Text(QStringLiteral("one\ntwo\nthree"));
    SetRecord(0, 1, 0, 1000);
    SetRecord(1, 1, 1500, 20000);
    SetRecord(2, 1, 20500, 21500);
    CaretAt(1);

    // 10 ms earlier, and the first 1.5 s of the segment (16538 positions) is played.
    Key(form->Memo1, Qt::Key_F9);
    EXPECT_EQ(ItemTable[1].Start, 1390);
    EXPECT_EQ(output.plays, 1);
    EXPECT_EQ(PlayedFrames(), TSpan(1390 / 288, (1390 + 16538) / 288));
    // By 100 ms, up to line 0's end and no further.
    for (int i = 0; i < 3; ++i) Key(form->Memo1, Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(ItemTable[1].Start, 1000);
    EXPECT_EQ(form->NoticeLabel->text(), QStringLiteral("The start of line 1 cannot move further that way."));
    Key(form->Memo1, Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(ItemTable[1].Finish, 20500);              // line 2's start
    EXPECT_EQ(Player.PlayFrom, (20500 - 16538) / 288);  // the last 1.5 s
    EXPECT_EQ(Player.PlayTo, 20500 / 288);
    Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ItemTable[1].Finish, 20000);
    Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ItemTable[1].Start, 1390);

    // Dragging needs the overlay; the pointer shows the edge (column 685 for 20000).
    Drag(685, 750);
    EXPECT_EQ(ItemTable[1].Finish, 20000);  // the Part's click pair instead
    Click(form->SpeedButton8);
    QTest::mouseMove(form->SoundView, QPoint(686, 40));
    EXPECT_EQ(form->SoundView->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(form->SoundView, QPoint(670, 40));
    EXPECT_EQ(form->SoundView->cursor().shape(), Qt::ArrowCursor);
    ClickView(685);  // a click on an edge, without a move, is a click
    EXPECT_EQ(EditorState.MarkA, 19982);
    Drag(685, 750);
    EXPECT_EQ(ItemTable[1].Finish, 20500);  // line 2's start
    Drag(702, 600);
    EXPECT_EQ(ItemTable[1].Finish, 17502);
    // The release set no click mark: the line's segment is the selection.
    EXPECT_EQ(Selection(), TSpan(1390, 17502));
    Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ItemTable[1].Finish, 20500);
    Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ItemTable[1].Finish, 20000);

    // The band's times, h:mm:ss.mmm.
    const QPoint at(300, 40);
    QHelpEvent help(QEvent::ToolTip, at, form->SoundView->mapToGlobal(at));
    QApplication::sendEvent(form->SoundView, &help);
    EXPECT_TRUE(QToolTip::text().startsWith(QStringLiteral("Line 1: 0:00:00.126 – 0:00:01.814")))
        << QToolTip::text().toStdString();
    EXPECT_EQ(PositionTimeText(3723 * 11025 + 1103), QStringLiteral("1:02:03.100"));
}

TEST_F(CheckingTest, TheViewFollowsF8AndTheSoundAndZoomsToTheWholeOrTheLine) {
    LoadRecording();
    Text(QStringLiteral("one\ntwo\nthree"));
    CaretAt(0);
    ClickView(400);  // 0 .. 46674: the mark stays in the middle
    Key(form->Memo1, Qt::Key_F8);
    EXPECT_EQ(EditorState.ViewStart, 0.0f);
    ClickView(820);  // .. 95682, right of the middle 80 %: it moves to 10 % from the left
    Key(form->Memo1, Qt::Key_F8);
    EXPECT_EQ(EditorState.ViewStart, 95682.0f - 10000.0f);

    Key(form->Memo1, Qt::Key_F3);
    EXPECT_EQ(EditorState.ViewStart, 0.0f);
    EXPECT_EQ(EditorState.ViewSpan, float(EditorState.SampleCount));
    CaretAt(1);
    Key(form->Memo1, Qt::Key_F4);  // 46674 .. 95682 with a tenth of it either side
    EXPECT_NEAR(EditorState.ViewStart, 46674.0f - 4900.8f, 0.05f);
    EXPECT_NEAR(EditorState.ViewSpan, 49008.0f * 1.2f, 0.05f);

    // Playing from 0 with the view at 0 .. 100000: once the sound is 9.5 s in, the view follows.
    EditorState.ViewStart = 0.0f;
    EditorState.ViewSpan = 100000.0f;
    Select(0, EditorState.SampleCount);
    Key(form->Memo1, Qt::Key_F5);
    output.played = 5000000;
    QTest::qWait(100);
    EXPECT_EQ(EditorState.ViewStart, 0.0f);
    output.played = 9500000;
    QTRY_VERIFY(EditorState.ViewStart > 90000.0f);
    EXPECT_NEAR(EditorState.ViewStart, 9.5f * 11025.0f - 10000.0f, 300.0f);
    // Moved away by the user, the view stays where it was put.
    Wheel(QPoint(0, -120 * 5));
    const float put = EditorState.ViewStart;
    output.played = 25000000;  // past the view the user chose
    QTest::qWait(100);
    EXPECT_EQ(EditorState.ViewStart, put);
}

TEST_F(CheckingTest, TheTitleNamesTheTextFileAndMarksUnsavedWork) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sorvelle"));
    QFile file(Path(QStringLiteral("lesson.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one\r\ntwo\r\n");
    file.close();
    Open(Path(QStringLiteral("lesson.txt")));
    QTRY_COMPARE(form->windowTitle(), QStringLiteral("lesson.txt[*] - Sorvelle"));
    EXPECT_FALSE(form->isWindowModified());
    CaretAt(0);
    Key(form->Memo1, Qt::Key_X);
    QTRY_VERIFY(form->isWindowModified());
    Save();
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(form->NoticeLabel->text(), QStringLiteral("Saved lesson.txt."));
    // A record changed by a key counts too.
    ClickView(100);
    Key(form->Memo1, Qt::Key_F8);
    QTRY_VERIFY(form->isWindowModified());
    Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(!form->isWindowModified());
}

}  // namespace
