// Records following their lines in a text of MemoCapacity (16 Mi) characters, 500 of whose lines
// hold a record: the work the window does after each edit (the copy of the text brought up to
// date, and the records moved by a diff of the lines), against a plain copy of the text measured
// in the same run. Edits: a key typed and Enter at the start, a select-all paste of the same text,
// of a revised text (one line in 500 retyped, some inserted and deleted), and of another text.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "BenchClock.h"
#include "LineRecords.h"
#include "TextFile.h"

namespace {

const QChar Break(QChar::ParagraphSeparator);

// Lines of 20 to 100 letters of a few words each, as far as `characters` reaches.
QString Lines(qsizetype characters, unsigned seed) {
    std::mt19937 random(seed);
    QString text;
    text.reserve(characters);
    while (true) {
        QString line;
        const int length = 20 + int(random() % 81);
        for (int i = 0; i < length; ++i)
            line += i % 7 == 6 ? QChar(u' ') : QChar(char16_t(u'а' + random() % 32));
        if (text.size() + line.size() + 1 > characters) break;
        if (!text.isEmpty()) text += Break;
        text += line;
    }
    return text;
}

// The text with one line in 500 retyped, one in 2000 deleted and one in 2000 doubled.
QString Revised(const QString& text) {
    QStringList lines = text.split(Break);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (i % 500 == 7) lines[i].replace(3, 4, QStringLiteral("ЗАМЕНА"));
        if (i % 2000 == 11) lines.removeAt(i);
        if (i % 2000 == 1311) lines.insert(i, lines[i]);
    }
    return lines.join(Break);
}

std::vector<TItemRec> Records() {
    std::vector<TItemRec> records(ItemTableSize);
    for (int i = 0; i < ItemTableSize; ++i) {
        records[size_t(i)].Flag = 1;
        records[size_t(i)].Start = 1000 * i;
        records[size_t(i)].Finish = 1000 * i + 900;
    }
    return records;
}

// Median milliseconds of the thread's CPU over five runs (the machine may be busy with other
// work); prepare runs before each, untimed.
double Median(const std::function<void()>& prepare, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        prepare();
        const double start = ThreadCpuSeconds();
        run();
        times.push_back((ThreadCpuSeconds() - start) * 1e3);
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

int Lines(const QString& text) { return int(text.count(Break)) + 1; }

}  // namespace

int main() {
    const QString text = Lines(MemoCapacity, 1);
    const QString revised = Revised(text);
    const QString other = Lines(MemoCapacity, 2);
    const std::vector<TItemRec> records = Records();

    volatile qsizetype sink = 0;
    const double copy = Median([] {},
                               [&] {
                                   const QString plain(text.constData(), text.size());
                                   sink = plain.size();
                               });

    TTrackedText tracked;
    std::vector<TItemRec> after;
    // The window's work for one change: the copy brought up to date, then the records moved.
    const auto edit = [&](qsizetype from, qsizetype removed, const QString& inserted, int lines) {
        return [&, from, removed, inserted, lines] {
            TTextEdit change;
            tracked.Replace(from, removed, inserted, &change);
            change.FromLine = 0;
            change.Lines = lines;
            after = FollowTextEdit(records, tracked.Text(), change);
        };
    };
    const auto fresh = [&] { tracked.Reset(QString(text.constData(), text.size())); };

    struct TRow {
        const char* name;
        double ms;
        int moved;
    };
    std::vector<TRow> rows;
    const auto measure = [&](const char* name, const std::function<void()>& run) {
        const double ms = Median(fresh, run);
        int moved = 0;
        for (size_t i = 0; i < records.size(); ++i) moved += after[i].Start != records[i].Start ? 1 : 0;
        rows.push_back({name, ms, moved});
    };
    const int lines = Lines(text);
    measure("a key typed at the start", edit(0, 0, QStringLiteral("x"), lines));
    measure("Enter at the start", edit(0, 0, QString(Break), lines + 1));
    measure("select-all paste, same text", edit(0, text.size(), text, lines));
    measure("select-all paste, revised", edit(0, text.size(), revised, Lines(revised)));
    measure("select-all paste, other text", edit(0, text.size(), other, Lines(other)));

    const double cpu = ThreadCpuSeconds();
    std::printf("text: %lld characters, %d lines; 500 records\n", static_cast<long long>(text.size()), lines);
    std::printf("baseline, a plain copy of the text: %.2f ms of CPU\n\n", copy);
    std::printf("%-32s %10s %12s %14s\n", "edit", "CPU ms", "/ copy", "records moved");
    for (const TRow& row : rows) {
        std::printf("%-32s %10.2f %12.2f %14d\n", row.name, row.ms, row.ms / copy, row.moved);
    }
    std::printf("\nthread CPU for the whole run: %.1f s\n", cpu);
    return sink == 0 ? 1 : 0;
}
