#pragma once
// Shared test helpers of every layer: one reset of the editing state, a fixture that starts and
// ends every test with it, the X server launcher, and small file utilities. The window's tests
// reset the window's world on top of it (tests/app/WindowTest.h).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "EditorState.h"

// Puts the editing state back to a fresh start: EditorState, ItemTable, PictureTable and the file
// names (an open archive is closed), the pictures' decode size and memory budget; no record of a
// line from 500 on is left.
void ResetTestWorld();

class FreshStateTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetTestWorld(); }
    void TearDown() override { ResetTestWorld(); }
};

// The same, with a temporary folder of its own for every test.
class FreshFolderTest : public FreshStateTest {
  protected:
    void SetUp() override {
        FreshStateTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

// A line's record: its Flag, segment and picture count (no picture numbers).
inline TItemRec ItemRec(int32_t flag, int32_t start, int32_t finish, int16_t pictures = 0) {
    TItemRec r;
    r.Flag = flag;
    r.Start = start;
    r.Finish = finish;
    r.PicCount = pictures;
    return r;
}

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);
QString FixturePath(const QString& name);
// Every entry of a folder, hidden ones included (a temporary file left behind shows), by name.
QStringList FolderEntries(const QString& folder);
// value / step applied n times, each quotient rounded to a float (as zooming in n steps does).
float DividedNTimes(float value, float step, int n);

// Runs program with arguments under an X server of its own (tests/support/with-xvfb.sh), with
// the environment of the test plus `environment` ("NAME=value"), and waits for it to end.
// Returns the exit code, or -1 when it did not start or end normally; output gets its stdout,
// errors its stderr.
int RunUnderXvfb(const QString& program,
                 const QStringList& arguments,
                 const QStringList& environment,
                 QString* output,
                 QString* errors);
