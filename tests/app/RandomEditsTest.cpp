// Random sequences of edits typed into Memo1 (characters, Enter, Backspace and Delete, pastes of
// many lines, blocks replaced, deleted, cut and pasted elsewhere, undo and redo), checked after
// every step against a model of which line each record belongs to. Every character typed is new,
// so which old text a line holds is never in doubt.
#include <QClipboard>
#include <random>

#include "ReviewFixture.h"

namespace {

struct TLine {
    QString Text;
    int Rec = -1;  // the id of the line's record, -1 for none
    bool operator==(const TLine&) const = default;
};
using TState = std::vector<TLine>;

void PrintTo(const TState& s, std::ostream* os) {
    for (const TLine& line : s) *os << "\n  " << line.Rec << " \"" << line.Text.toStdString() << '"';
}

// Records past the last line, which no edit here reaches.
constexpr int Orphans[] = {300, 499};

TItemRec RecordOfId(int id) {
    TItemRec rec;
    rec.Flag = 1;
    rec.Start = 1000 * (id + 1);
    rec.Finish = rec.Start + 500;
    return rec;
}

int IdOf(const TItemRec& rec) { return IsEmptyRecord(rec) ? -1 : rec.Start / 1000 - 1; }

class RandomEditsTest : public ReviewTest {
  protected:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    QString Fresh(int n) {
        QString text;
        for (int i = 0; i < n; ++i) text += QChar(next++);
        return text;
    }

    TState Real() const {
        TState state;
        const std::vector<TItemRec> records = AllLineRecords();
        const QStringList lines = form->Memo1->toPlainText().split(QLatin1Char('\n'));
        for (int i = 0; i < int(lines.size()); ++i) {
            state.push_back({lines[i], i < int(records.size()) ? IdOf(records[size_t(i)]) : -1});
        }
        return state;
    }
    void ExpectOrphansInPlace() const {
        const std::vector<TItemRec> records = AllLineRecords();
        for (size_t i = size_t(form->Memo1->document()->blockCount()); i < records.size(); ++i) {
            const bool orphan = i == size_t(Orphans[0]) || i == size_t(Orphans[1]);
            EXPECT_EQ(IdOf(records[i]), orphan ? 900 + int(i) : -1) << "record " << i;
        }
    }
    int Pos(int line, int column) const {
        return form->Memo1->document()->findBlockByNumber(line).position() + column;
    }
    void Select(int line1, int column1, int line2, int column2) {
        QTextCursor c(form->Memo1->document());
        c.setPosition(Pos(line1, column1));
        c.setPosition(Pos(line2, column2), QTextCursor::KeepAnchor);
        form->Memo1->setTextCursor(c);
    }
    void Paste(const QString& text) {
        QApplication::clipboard()->setText(text);
        Key(form->Memo1, Qt::Key_V, Qt::ControlModifier);
    }
    void SetAside(std::vector<TLine> lines) {
        std::erase_if(lines, [](const TLine& l) { return l.Rec < 0 || l.Text.isEmpty(); });
        if (!lines.empty()) aside = std::move(lines);
    }
    // New lines of a text set aside before take its record back.
    void GiveBack(std::vector<TLine>& lines) {
        for (TLine& line : lines) {
            const auto found =
                std::find_if(aside.begin(), aside.end(), [&](const TLine& a) { return a.Text == line.Text; });
            if (line.Rec >= 0 || found == aside.end()) continue;
            line.Rec = found->Rec;
            aside.erase(found);
        }
    }

    // Each step edits the window and the model alike; false when it did not fit the text.
    bool Step(int kind, TState& s);
    void Commit(const TState& s) {
        history.resize(size_t(at) + 1);
        history.push_back(s);
        ++at;
    }

    std::mt19937 random;
    char16_t next = 0x4E00;
    std::vector<TLine> aside;  // records the last deletion set aside
    std::vector<TState> history;
    int at = 0;  // where in history the window stands
};

bool RandomEditsTest::Step(int kind, TState& s) {
    const int n = int(s.size());
    const int i = Pick(0, n - 1);
    const int length = int(s[size_t(i)].Text.size());
    switch (kind) {
        case 0: {  // typing inside a line
            const int c = Pick(0, length);
            const QString typed = Fresh(Pick(1, 3));
            CaretAt(i, c);
            form->Memo1->setFocus();
            for (QChar ch : typed)
                QTest::sendKeyEvent(QTest::Click, form->Memo1, Qt::Key_unknown, QString(ch), {});
            s[size_t(i)].Text.insert(c, typed);
            return true;
        }
        case 1: {  // Enter: the record goes with the larger part (the first of equal ones; the
                   // second when the line is empty, as it is the line behind the break)
            const int c = Pick(0, length);
            CaretAt(i, c);
            Key(form->Memo1, Qt::Key_Return);
            const TLine old = s[size_t(i)];
            const bool first = length > 0 && c >= length - c;
            // A part that is a line joined in before takes its record back.
            std::vector<TLine> parts{{old.Text.left(c), first ? old.Rec : -1},
                                     {old.Text.mid(c), first ? -1 : old.Rec}};
            GiveBack(parts);
            s[size_t(i)] = parts[0];
            s.insert(s.begin() + i + 1, parts[1]);
            return true;
        }
        case 2: {  // a join, by Backspace or Delete: the line with more text keeps its record
            if (i == 0) return false;
            if (Pick(0, 1)) {
                CaretAt(i, 0);
                Key(form->Memo1, Qt::Key_Backspace);
            } else {
                CaretAt(i - 1, int(s[size_t(i - 1)].Text.size()));
                Key(form->Memo1, Qt::Key_Delete);
            }
            const TLine a = s[size_t(i - 1)];
            const TLine b = s[size_t(i)];
            // An empty line is the one that goes; of two empty lines, the first.
            const bool keepA = a.Text.isEmpty() ? false
                               : b.Text.isEmpty()
                                   ? true
                                   : a.Rec >= 0 && (b.Rec < 0 || a.Text.size() >= b.Text.size());
            s[size_t(i - 1)] = {a.Text + b.Text, keepA ? a.Rec : b.Rec};
            s.erase(s.begin() + i);
            SetAside({keepA ? b : a});
            return true;
        }
        case 3: {  // lines pasted into a line: its record goes with the larger part
            const int c = Pick(0, length);
            QStringList parts;
            for (int p = Pick(3, 5); p > 0; --p) parts << Fresh(Pick(1, 3));
            CaretAt(i, c);
            Paste(parts.join(QLatin1Char('\n')));
            const TLine old = s[size_t(i)];
            const bool first = c >= length - c;
            std::vector<TLine> lines;
            for (const QString& part : parts) lines.push_back({part, -1});
            lines.front() = {old.Text.left(c) + parts.front(), first ? old.Rec : -1};
            lines.back() = {parts.back() + old.Text.mid(c), first ? -1 : old.Rec};
            s.erase(s.begin() + i);
            s.insert(s.begin() + i, lines.begin(), lines.end());
            return true;
        }
        case 4: {  // lines i .. j, from column c1 of i to column c2 of j, replaced by pasted lines
            if (i == n - 1) return false;
            const int j = Pick(i + 1, std::min(n - 1, i + 4));
            const int c1 = Pick(0, length);
            const int c2 = Pick(0, int(s[size_t(j)].Text.size()));
            QStringList parts;
            for (int p = Pick(1, 4); p > 0; --p) parts << Fresh(Pick(1, 3));
            Select(i, c1, j, c2);
            Paste(parts.join(QLatin1Char('\n')));
            const int k = j - i + 1;
            const int m = int(parts.size());
            std::vector<TLine> lines;
            for (const QString& part : parts) lines.push_back({part, -1});
            lines.front().Text.prepend(s[size_t(i)].Text.left(c1));
            lines.back().Text.append(s[size_t(j)].Text.mid(c2));
            // Characters a line keeps in each new line; a record whose text went entirely goes
            // to the line in its place. The best assignment, tried exhaustively.
            const auto shared = [&](int t, int line) {
                return (t == 0 && line == 0 ? c1 : 0) +
                       (t == k - 1 && line == m - 1 ? int(s[size_t(j)].Text.size()) - c2 : 0);
            };
            std::vector<int> best(size_t(k), -1);
            std::vector<int> tried(size_t(k), -1);
            std::array<int, 3> bestScore{-1, 0, 0};
            int ties = 0;
            const std::function<void(int, int, std::array<int, 3>)> search = [&](int t, int from,
                                                                                 std::array<int, 3> score) {
                if (t == k) {
                    if (score > bestScore) {
                        bestScore = score;
                        best = tried;
                        ties = 0;
                    } else if (score == bestScore) {
                        ++ties;
                    }
                    return;
                }
                tried[size_t(t)] = -1;
                search(t + 1, from, score);
                if (s[size_t(i + t)].Rec < 0) return;
                for (int line = from; line < m; ++line) {
                    tried[size_t(t)] = line;
                    search(t + 1, line + 1,
                           {score[0] + shared(t, line), score[1] + (t == line), score[2] - 1});
                }
                tried[size_t(t)] = -1;
            };
            if (k == m) {
                for (int t = 0; t < k; ++t) best[size_t(t)] = t;
            } else {
                search(0, 0, {0, 0, 0});
                EXPECT_EQ(ties, 0) << "the model's rule does not decide this block";
            }
            std::vector<TLine> gone;
            for (int t = 0; t < k; ++t) {
                if (best[size_t(t)] >= 0) {
                    lines[size_t(best[size_t(t)])].Rec = s[size_t(i + t)].Rec;
                } else {
                    gone.push_back(s[size_t(i + t)]);
                }
            }
            s.erase(s.begin() + i, s.begin() + j + 1);
            s.insert(s.begin() + i, lines.begin(), lines.end());
            SetAside(gone);
            return true;
        }
        case 5:    // whole lines deleted
        case 6: {  // whole lines cut, and pasted at the start of another line
            if (i == n - 1) return false;
            const int j = Pick(i + 1, std::min(n - 1, i + 3));
            Select(i, 0, j, 0);
            Key(form->Memo1, kind == 5 ? Qt::Key_Delete : Qt::Key_X,
                kind == 5 ? Qt::NoModifier : Qt::ControlModifier);
            std::vector<TLine> cut(s.begin() + i, s.begin() + j);
            s.erase(s.begin() + i, s.begin() + j);
            SetAside(cut);
            if (kind == 5) return true;
            Commit(s);
            const int p = Pick(0, int(s.size()) - 1);
            CaretAt(p, 0);
            Key(form->Memo1, Qt::Key_V, Qt::ControlModifier);
            for (TLine& line : cut) line.Rec = -1;
            GiveBack(cut);
            s.insert(s.begin() + p, cut.begin(), cut.end());
            return true;
        }
        case 7: {                                     // everything cut and pasted back
            if (n == 1 && length == 0) return false;  // nothing to cut: the clipboard would stay
            Key(form->Memo1, Qt::Key_A, Qt::ControlModifier);
            Key(form->Memo1, Qt::Key_X, Qt::ControlModifier);
            if (n == 1) {
                // One line emptied: it keeps its record, for the text that comes back.
                Commit({{QString(), s.front().Rec}});
                Key(form->Memo1, Qt::Key_V, Qt::ControlModifier);
                return true;
            }
            // An empty last line is the line behind the cut: it stays, with its record.
            const int kept = s.back().Text.isEmpty() ? s.back().Rec : -1;
            SetAside(s);
            Commit({{QString(), kept}});
            Key(form->Memo1, Qt::Key_V, Qt::ControlModifier);
            for (TLine& line : s) line.Rec = -1;
            GiveBack(s);
            s.back().Rec = s.back().Text.isEmpty() ? kept : s.back().Rec;
            return true;
        }
    }
    return false;
}

TEST_F(RandomEditsTest, EveryRecordStaysWithItsTextAndUndoingEverythingBringsAllBack) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        random.seed(seed);
        next = 0x4E00;  // CJK ideographs, all printable
        TState s;
        QStringList texts;
        for (int line = 0; line < 8; ++line) {
            s.push_back({Fresh(Pick(0, 6)), -1});
            texts << s.back().Text;
        }
        Text(texts.join(QLatin1Char('\n')));
        form->History().Clear();
        SetAllLineRecords({});
        for (int line = 0; line < 8; ++line) {
            if (!s[size_t(line)].Text.isEmpty() && Pick(0, 3) > 0) {
                s[size_t(line)].Rec = line;
                ItemTable[line] = RecordOfId(line);
            }
        }
        for (int orphan : Orphans) ItemTable[orphan] = RecordOfId(900 + orphan);
        history = {s};
        at = 0;
        aside.clear();
        for (int step = 0; step < 40; ++step) {
            const int kind = Pick(0, 10);
            if (kind >= 8) {
                // Undo or redo: back or on to a state made before (the editor merges typing).
                const bool undo = kind < 10;
                if (undo ? at == 0 : at == int(history.size()) - 1) continue;
                Key(form->Memo1, undo ? Qt::Key_Z : Qt::Key_Y, Qt::ControlModifier);
                aside.clear();
                const TState now = Real();
                int found = -1;
                for (int h = undo ? at - 1 : at + 1; found < 0 && h >= 0 && h < int(history.size());
                     h += undo ? -1 : 1) {
                    if (history[size_t(h)] == now) found = h;
                }
                ASSERT_GE(found, 0) << "step " << step << (undo ? ": undo" : ": redo") << " gave"
                                    << ::testing::PrintToString(now);
                at = found;
                s = now;
                continue;
            }
            if (!Step(kind, s)) continue;
            Commit(s);
            ASSERT_EQ(Real(), s) << "step " << step << ", kind " << kind;
            ExpectOrphansInPlace();
        }
        // Undoing everything brings every record back; redoing everything, the last state.
        while (form->History().CanUndo()) Key(form->Memo1, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Real(), history.front());
        while (form->History().CanRedo()) Key(form->Memo1, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(Real(), history.back());
        ExpectOrphansInPlace();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral("; ")).toStdString();
}

}  // namespace
