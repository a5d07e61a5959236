#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "ProjectFiles.h"
#include "TestSupport.h"

namespace {

// CompanionName of a text file's name and an extension, as plain text for readable failures.
std::string Companion(const char* text, const char* extension) {
    return CompanionName(QString::fromUtf8(text), QString::fromUtf8(extension)).toStdString();
}

}  // namespace

TEST(CompanionName, ReplacesTheLastThreeCharacters) {
    EXPECT_EQ(Companion("lesson1.txt", "txr"), "lesson1.txr");
    EXPECT_EQ(Companion("lesson1.txt", "mp3"), "lesson1.mp3");
    EXPECT_EQ(Companion("lesson1.txt", "pos"), "lesson1.pos");
    EXPECT_EQ(Companion("lesson1.txt", "ims"), "lesson1.ims");
    EXPECT_EQ(Companion("/home/u/a b/lesson1.txt", "pos"), "/home/u/a b/lesson1.pos");
}

TEST(CompanionName, DoesNotLookAtTheExtension) {
    EXPECT_EQ(Companion("notes.text", "txr"), "notes.ttxr");
    EXPECT_EQ(Companion("notes.text", "mp3"), "notes.tmp3");
    EXPECT_EQ(Companion("notes.text", "pos"), "notes.tpos");
    EXPECT_EQ(Companion("notes.text", "ims"), "notes.tims");
}

TEST(CompanionName, ThreeCharactersOrFewerGiveAnEmptyStem) {
    EXPECT_EQ(Companion("abc", "pos"), "pos");
    EXPECT_EQ(Companion("ab", "pos"), "pos");
    EXPECT_EQ(CompanionName(QString(), QStringLiteral("txr")), QStringLiteral("txr"));
    EXPECT_EQ(Companion("abcd", "pos"), "apos");
}

TEST(FileExists, OnlyFilesCount) {
    QTemporaryDir dir;
    WriteAll(dir.filePath(QStringLiteral("f")), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d")));
    EXPECT_TRUE(FileExists(dir.filePath(QStringLiteral("f"))));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("d"))));
    EXPECT_FALSE(FileExists(dir.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(FileExists(QString()));
}
