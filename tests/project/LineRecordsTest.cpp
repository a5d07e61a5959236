// How records follow their lines through an edit, and the records of lines from 500 on.
#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "LineDiff.h"
#include "LineRecords.h"
#include "TestSupport.h"

namespace {

// Lines written with "\n", as the editor holds them (U+2029 between lines).
QString T(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('\n'), QChar(QChar::ParagraphSeparator));
}

// Record i holds segment 100 i .. 100 i + 50 (line 0 too: Flag 1 tells them from empty ones).
std::vector<TItemRec> Numbered(int n) {
    std::vector<TItemRec> records(static_cast<size_t>(ItemTableSize));
    for (int i = 0; i < n; ++i) records[size_t(i)] = ItemRec(1, 100 * i, 100 * i + 50);
    return records;
}

// The Start of each of the first n records, -1 for an empty one.
std::vector<int> Starts(const std::vector<TItemRec>& records, int n) {
    std::vector<int> starts;
    for (int i = 0; i < n; ++i) {
        const TItemRec& r = records[size_t(i)];
        starts.push_back(IsEmptyRecord(r) ? -1 : r.Start);
    }
    return starts;
}

// The text after an edit and the change as the editor reports it; a report that does not fit is
// worked out from the two texts, as the window does.
std::vector<TItemRec> Follow(const std::vector<TItemRec>& records,
                             const char* before,
                             const char* after,
                             int from,
                             int removed,
                             int added) {
    TTrackedText text;
    text.Reset(T(before));
    const QString now = T(after);
    TTextEdit edit;
    if (!text.Replace(from, removed, QStringView(now).mid(from, added), &edit) || text.Text() != now) {
        text.Reset(T(before));
        edit = text.ReplaceAll(now);
    }
    return FollowTextEdit(records, now, edit);
}

struct TEditCase {
    const char* name;
    const char* before;
    const char* after;
    int from, removed, added;
    std::vector<int> starts;  // of the records of the lines after, and one more
};

}  // namespace

TEST(LineRecords, RecordsFollowWhatTheLinesSay) {
    const TEditCase cases[] = {
        // A split line keeps its record on the part with more of its text (the first on a tie).
        {"Enter inside a line", "abc\ndef", "ab\nc\ndef", 2, 0, 1, {0, -1, 100, -1}},
        {"Enter near a line's start", "abc\ndef", "a\nbc\ndef", 1, 0, 1, {-1, 0, 100, -1}},
        {"Enter at a line's start", "abc\ndef", "abc\n\ndef", 4, 0, 1, {0, -1, 100, -1}},
        {"Enter at a line's end", "abc\ndef", "abc\n\ndef", 3, 0, 1, {0, -1, 100, -1}},
        // Joined lines keep the record of the line with more text; the other is kept aside.
        {"Backspace at a line's start", "abc\ndef", "abcdef", 3, 1, 0, {0, -1}},
        {"join into the longer line", "ab\ncdef\nx", "abcdef\nx", 2, 1, 0, {100, 200, -1}},
        {"Delete on an empty line", "x\n\nabc", "x\nabc", 2, 1, 0, {0, 200, -1}},
        // Of two equal lines, the one the change went through is the one that went.
        {"first of two equal lines deleted", "a\na\nz", "a\nz", 0, 2, 0, {100, 200, -1}},
        {"second of two equal lines deleted", "a\na\nz", "a\nz", 1, 2, 0, {0, 200, -1}},
        {"paste over a selected line", "x\nz", "x\n\nz", 0, 1, 2, {0, -1, 100, -1}},
        {"paste of three lines", "ab\ncd", "ap\nq\nrb\ncd", 1, 0, 5, {0, -1, -1, 100, -1}},
        // A reported range wider than the change, or one that does not fit the texts.
        {"wide range", "abc\ndef", "ab\nc\ndef", 0, 7, 8, {0, -1, 100, -1}},
        {"range off", "abc\ndef\nghi", "abc\nghi", 0, 99, 1, {0, 200, -1}},
        // A select-all paste of the same text, and of the text with a line moved and one retyped.
        {"select-all paste", "one\ntwo\nthree", "one\ntwo\nthree", 0, 13, 13, {0, 100, 200, -1}},
        {"moved and retyped",
         "one\ntwo\nthree\nfour",
         "two\nthree\nfor\none",
         0,
         18,
         17,
         {100, 200, 300, 0, -1}},
        // k lines became m: records go by shared text, in order; a record whose text went
        // entirely goes to the line in its place, if there is one.
        {"block of three to four",
         "zero\none\ntwo\nthree\nend",
         "zero\nonce\nnew\ntwos\nthe three\nend",
         5,
         13,
         23,
         {0, 100, -1, 200, 300, 400, -1}},
        {"block of three to two",
         "zero\none\ntwo\nthree\nend",
         "zero\nXY\nthreeZ\nend",
         5,
         13,
         9,
         {0, 100, 300, 400, -1}},
        {"lines replaced by unrelated ones",
         "zero\none\ntwo",
         "zero\nA\nB\nC",
         5,
         7,
         5,
         {0, 100, 200, -1, -1}},
    };
    for (const TEditCase& c : cases) {
        const std::vector<TItemRec> r =
            Numbered(int(QString::fromUtf8(c.before).count(QLatin1Char('\n'))) + 1);
        EXPECT_EQ(Starts(Follow(r, c.before, c.after, c.from, c.removed, c.added), int(c.starts.size())),
                  c.starts)
            << c.name;
    }
}

TEST(LineRecords, RecordsPastTheLastLineStayWhereTheyAre) {
    std::vector<TItemRec> r = Numbered(3);
    r[6] = ItemRec(1, 600, 650);
    // A line inserted above moves the lines' records, not the one of line 6 of a 3-line text.
    EXPECT_EQ(Starts(Follow(r, "a\nb\nc", "x\na\nb\nc", 0, 0, 2), 8),
              (std::vector<int>{-1, 0, 100, 200, -1, -1, 600, -1}));
    // Lines that come to stand at its number: an empty one takes it, one with a record keeps its own.
    EXPECT_EQ(Starts(Follow(r, "a\nb\nc", "a\nb\nc\nd\ne\nf\ng", 5, 0, 8), 8),
              (std::vector<int>{0, 100, 200, -1, -1, -1, 600, -1}));
    EXPECT_EQ(Starts(Follow(r, "a\nb\nc", "1\n2\n3\n4\na\nb\nc", 0, 0, 8), 8),
              (std::vector<int>{-1, -1, -1, -1, 0, 100, 200, -1}));
}

TEST(LineRecords, CommonLinesAreALongestCommonSubsequence) {
    // Against the textbook table on small random texts over few distinct lines.
    std::mt19937 random(7);
    const QString words[] = {"a", "b", "c", ""};
    for (int round = 0; round < 200; ++round) {
        std::vector<QStringView> a(random() % 12);
        std::vector<QStringView> b(random() % 12);
        for (QStringView& line : a) line = words[random() % 4];
        for (QStringView& line : b) line = words[random() % 4];
        std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
        for (size_t i = a.size(); i-- > 0;) {
            for (size_t j = b.size(); j-- > 0;) {
                lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
            }
        }
        const std::vector<TLineMatch> matches = CommonLines(a, b);
        ASSERT_EQ(int(matches.size()), lcs[0][0]) << "round " << round;
        for (size_t p = 0; p < matches.size(); ++p) {
            EXPECT_EQ(a[size_t(matches[p].Old)], b[size_t(matches[p].New)]);
            if (p > 0) {
                EXPECT_TRUE(matches[p].Old > matches[p - 1].Old && matches[p].New > matches[p - 1].New);
            }
        }
    }
    // Two texts too different for the bounded search: the lines that occur once still match.
    std::vector<QString> own;
    for (int i = 0; i < 6000; ++i) own.push_back(QString::number(random()));
    std::vector<QStringView> a(own.begin(), own.begin() + 3000);
    std::vector<QStringView> b(own.begin() + 3000, own.end());
    b.insert(b.begin() + 1500, a[10]);
    b.push_back(a[2000]);
    EXPECT_EQ(CommonLines(a, b), (std::vector<TLineMatch>{{10, 1500}, {2000, 3001}}));
}

TEST(LineRecords, RecordsPushedPastTheTableComeBack) {
    ResetTestWorld();
    std::vector<TItemRec> r = Numbered(ItemTableSize);
    r[499].PicCount = 2;
    SetAllLineRecords(r);
    QByteArray lines;
    for (int i = 0; i < ItemTableSize; ++i) lines += "line " + QByteArray::number(i) + "\n";
    const QByteArray longer = "\n\n" + lines;
    // Two lines inserted at the top: records 498 and 499 now belong to lines 500 and 501.
    SetAllLineRecords(Follow(AllLineRecords(), lines.constData(), longer.constData(), 0, 0, 2));
    ASSERT_EQ(LateRecords.size(), 2u);
    EXPECT_EQ(LateRecords[1].Start, 49900);
    EXPECT_EQ(LateRecords[1].PicCount, 2);
    EXPECT_EQ(LateRecordCount(502), 2);
    // Only lines that exist count.
    EXPECT_EQ(LateRecordCount(501), 1);
    EXPECT_EQ(ItemTable[2].Flag, 1);
    EXPECT_EQ(ItemTable[2].Start, 0);
    EXPECT_TRUE(IsEmptyRecord(ItemTable[1]));
    EXPECT_EQ(ItemTable[499].Start, 49700);
    // Deleting the two lines again brings them back into the table.
    SetAllLineRecords(Follow(AllLineRecords(), longer.constData(), lines.constData(), 0, 2, 0));
    EXPECT_TRUE(LateRecords.empty());
    EXPECT_EQ(ItemTable[499].Start, 49900);
    EXPECT_EQ(ItemTable[499].PicCount, 2);
    EXPECT_EQ(ItemTable[0].Start, 0);
    EXPECT_EQ(ItemTable[1].Start, 100);

    // An empty record pushed past the table is not kept, and not counted.
    ItemTable[499] = TItemRec();
    SetAllLineRecords(Follow(AllLineRecords(), lines.constData(), ("\n" + lines).constData(), 0, 0, 1));
    EXPECT_EQ(LateRecords.size(), 0u);
    EXPECT_EQ(LateRecordCount(501), 0);
    ResetTestWorld();
}

TEST(LineRecords, ChangesMergeAndApplyBothWays) {
    ResetTestWorld();
    const std::vector<TItemRec> start = AllLineRecords();
    std::vector<TItemRec> middle = start;
    middle[3] = ItemRec(1, 10, 20);
    middle.push_back(ItemRec(1, 5, 6));  // line 500
    TRecordChanges changes = DiffRecords(start, middle);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].Index, 500);
    std::vector<TItemRec> end = middle;
    end[3] = ItemRec(1, 30, 40);
    MergeRecordChanges(changes, DiffRecords(middle, end));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(IsEmptyRecord(changes[0].Before));
    EXPECT_EQ(changes[0].After.Start, 30);

    ApplyRecordChanges(changes, true);
    EXPECT_EQ(ItemTable[3].Start, 30);
    ASSERT_EQ(LateRecords.size(), 1u);
    EXPECT_EQ(LateRecords[0].Finish, 6);
    ApplyRecordChanges(changes, false);
    EXPECT_TRUE(IsEmptyRecord(ItemTable[3]));
    EXPECT_TRUE(LateRecords.empty());
}

TEST(LineRecords, LineMapByTextFindsTheAlignedLinesAfterEdits) {
    const QStringList before{"a", "b", "c", "d", "e"};
    // "b" retyped with two lines inserted after it, "e" deleted: which of the three new lines was
    // "b" cannot be told, so it maps nowhere; a retyped line between unchanged ones keeps its place.
    EXPECT_EQ(LineMapByText(before, {"a", "B", "x", "y", "c", "d"}), (std::vector<int>{0, -1, 4, 5, -1}));
    EXPECT_EQ(LineMapByText(before, {"a", "B", "c", "x", "d", "e"}), (std::vector<int>{0, 1, 2, 4, 5}));
    // Duplicated (empty) lines map in order, not all to the first.
    EXPECT_EQ(LineMapByText({"", "a", ""}, {"z", "", "a", ""}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(LineMapByText(before, {}), (std::vector<int>(5, -1)));
}
