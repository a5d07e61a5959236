#include "LineRecords.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <map>

#include "LineDiff.h"

// In static storage beside ItemTable, for the whole run.
std::vector<TItemRec> LateRecords;

namespace {

const QChar LineBreak(QChar::ParagraphSeparator);

// A block of changed lines is paired by the text its lines share only while it stays this small
// (lines with a record times new lines, and characters); beyond, its records go by place.
constexpr int64_t MaxPairCells = int64_t(1) << 19;
constexpr int64_t MaxPairChars = int64_t(1) << 18;

int LineBreaks(QStringView text, qsizetype from, qsizetype to) {
    return int(std::count(text.begin() + from, text.begin() + to, LineBreak));
}

const TItemRec& RecordOf(const std::vector<TItemRec>& records, qsizetype i) {
    static const TItemRec empty;
    return i >= 0 && i < qsizetype(records.size()) ? records[size_t(i)] : empty;
}

// Characters two texts share at their start; compared a block at a time, as a text of 16 Mi
// characters pasted over itself must be.
qsizetype CommonHead(QStringView a, QStringView b) {
    constexpr qsizetype Block = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i + Block <= n && std::memcmp(a.data() + i, b.data() + i, Block * sizeof(QChar)) == 0) i += Block;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

qsizetype CommonTail(QStringView a, QStringView b) {
    constexpr qsizetype Block = 4096;
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i + Block <= n && std::memcmp(a.data() + a.size() - i - Block, b.data() + b.size() - i - Block,
                                         Block * sizeof(QChar)) == 0) {
        i += Block;
    }
    while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

QString Joined(std::initializer_list<QStringView> parts) {
    QString text;
    for (QStringView part : parts) text.append(part);
    return text;
}

std::vector<QStringView> SplitLines(QStringView text) {
    std::vector<QStringView> lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != LineBreak) continue;
        lines.push_back(text.mid(from, i - from));
        from = i + 1;
    }
    lines.push_back(text.mid(from));
    return lines;
}

// What a pairing of old lines with new lines is worth: the characters pairs keep, then the
// records that keep their place in the block, then the fewer pairs.
struct TPairScore {
    int64_t Shared = 0;
    int InPlace = 0;
    int Pairs = 0;
    bool operator==(const TPairScore&) const = default;
    bool BetterThan(const TPairScore& o) const {
        if (Shared != o.Shared) return Shared > o.Shared;
        if (InPlace != o.InPlace) return InPlace > o.InPlace;
        return Pairs < o.Pairs;
    }
};

// Pairs the block's r records (old lines o0 + offsets[p]) with its m new lines in order, the
// pairing that keeps most shared characters (shared[p * m + j]) and then most records in place.
void PairInOrder(const std::vector<int64_t>& shared,
                 const std::vector<int>& offsets,
                 const std::vector<QStringView>& newLines,
                 int o0,
                 int n0,
                 int m,
                 std::vector<int>& source) {
    const int r = int(offsets.size());
    // best[p][j]: the best pairing of the first p records with the first j new lines, in order.
    const size_t columns = size_t(m) + 1;
    std::vector<TPairScore> best(size_t(r + 1) * columns);
    const auto at = [&](int p, int j) -> TPairScore& { return best[size_t(p) * columns + size_t(j)]; };
    const auto paired = [&](int p, int j) {
        TPairScore s = at(p - 1, j - 1);
        s.Shared += shared[size_t(p - 1) * size_t(m) + size_t(j - 1)];
        // An empty line left in a record's place holds none of its text: no record goes there.
        s.InPlace += offsets[size_t(p - 1)] == j - 1 && !newLines[size_t(n0 + j - 1)].isEmpty() ? 1 : 0;
        s.Pairs += 1;
        return s;
    };
    for (int p = 1; p <= r; ++p) {
        for (int j = 1; j <= m; ++j) {
            TPairScore s = at(p, j - 1);
            if (at(p - 1, j).BetterThan(s)) s = at(p - 1, j);
            const TPairScore pair = paired(p, j);
            if (pair.BetterThan(s)) s = pair;
            at(p, j) = s;
        }
    }
    // Back from the end; of equal choices a record takes the earliest line.
    int p = r;
    int j = m;
    while (p > 0 && j > 0) {
        if (at(p, j - 1) == at(p, j)) {
            --j;
        } else if (at(p - 1, j) == at(p, j)) {
            --p;
        } else {
            source[size_t(n0 + j - 1)] = o0 + offsets[size_t(p - 1)];
            --p;
            --j;
        }
    }
}

// A block of k changed old lines that became m new lines (old lines o0 .. o1 - 1, new n0 ..
// n1 - 1): which new line takes which old line's record, written into source.
void PairBlock(const std::vector<QStringView>& oldLines,
               const std::vector<QStringView>& newLines,
               const std::vector<bool>& hasRecord,
               int o0,
               int o1,
               int n0,
               int n1,
               std::vector<int>& source) {
    const int k = o1 - o0;
    const int m = n1 - n0;
    if (k == 0 || m == 0) return;
    if (k == m) {
        for (int t = 0; t < k; ++t) source[size_t(n0 + t)] = o0 + t;
        return;
    }
    // Lines without a record give nothing to anyone.
    std::vector<int> offsets;
    std::vector<int> candidate(size_t(k), -1);
    for (int t = 0; t < k; ++t) {
        if (!hasRecord[size_t(o0 + t)]) continue;
        candidate[size_t(t)] = int(offsets.size());
        offsets.push_back(t);
    }
    const int r = int(offsets.size());
    if (r == 0) return;
    int64_t chars = 0;
    for (int t = o0; t < o1; ++t) chars += oldLines[size_t(t)].size() + 1;
    for (int j = n0; j < n1; ++j) chars += newLines[size_t(j)].size() + 1;
    if (int64_t(r + 1) * (m + 1) > MaxPairCells || chars > MaxPairChars) {
        for (int t : offsets) {
            if (t < m && !newLines[size_t(n0 + t)].isEmpty()) source[size_t(n0 + t)] = o0 + t;
        }
        return;
    }
    // The block's characters, old against new, each knowing its line; line breaks match nothing.
    const auto characters = [](const std::vector<QStringView>& lines, int from, int to, int breakId,
                               std::vector<int>& text, std::vector<int>& lineOf) {
        for (int t = from; t < to; ++t) {
            if (t > from) {
                text.push_back(breakId - t);
                lineOf.push_back(-1);
            }
            for (QChar c : lines[size_t(t)]) {
                text.push_back(c.unicode());
                lineOf.push_back(t - from);
            }
        }
    };
    std::vector<int> oldText;
    std::vector<int> oldLineOf;
    std::vector<int> newText;
    std::vector<int> newLineOf;
    characters(oldLines, o0, o1, -1, oldText, oldLineOf);
    characters(newLines, n0, n1, -(1 << 30), newText, newLineOf);
    std::vector<int64_t> shared(size_t(r) * size_t(m), 0);
    for (const TLineMatch& match : CommonSubsequence(oldText, newText)) {
        const int from = oldLineOf[size_t(match.Old)];
        const int to = newLineOf[size_t(match.New)];
        if (from < 0 || to < 0 || candidate[size_t(from)] < 0) continue;
        ++shared[size_t(candidate[size_t(from)]) * size_t(m) + size_t(to)];
    }
    PairInOrder(shared, offsets, newLines, o0, n0, m, source);
}

// For each new line of a changed block, the old line whose record it takes, or -1. With sameLast
// the last lines of both sides are one and the same line (the text behind the change).
std::vector<int> SourceLines(const std::vector<QStringView>& oldLines,
                             const std::vector<QStringView>& newLines,
                             const std::vector<bool>& hasRecord,
                             bool sameLast) {
    std::vector<int> source(newLines.size(), -1);
    std::vector<TLineMatch> matches;
    if (sameLast) {
        matches = CommonLines({oldLines.begin(), oldLines.end() - 1}, {newLines.begin(), newLines.end() - 1});
        matches.push_back({int(oldLines.size()) - 1, int(newLines.size()) - 1});
    } else {
        matches = CommonLines(oldLines, newLines);
    }
    int oldAt = 0;
    int newAt = 0;
    for (const TLineMatch& match : matches) {
        PairBlock(oldLines, newLines, hasRecord, oldAt, match.Old, newAt, match.New, source);
        source[size_t(match.New)] = match.Old;
        oldAt = match.Old + 1;
        newAt = match.New + 1;
    }
    PairBlock(oldLines, newLines, hasRecord, oldAt, int(oldLines.size()), newAt, int(newLines.size()),
              source);

    // A line moved elsewhere unchanged (a select-all paste of a reordered text) keeps its record
    // too: a record still without a line goes to a line of the same text that took none, when
    // only one such line has that text.
    std::vector<bool> placed(oldLines.size(), false);
    for (int s : source) {
        if (s >= 0) placed[size_t(s)] = true;
    }
    QHash<QStringView, int> unplaced;  // text of a new line that took no record -> line, -1 if several
    for (size_t j = 0; j < newLines.size(); ++j) {
        if (source[j] >= 0) continue;
        const auto found = unplaced.find(newLines[j]);
        if (found == unplaced.end()) {
            unplaced.insert(newLines[j], int(j));
        } else {
            *found = -1;
        }
    }
    if (unplaced.isEmpty()) return source;
    for (size_t i = 0; i < oldLines.size(); ++i) {
        if (!hasRecord[i] || placed[i]) continue;
        const auto found = unplaced.find(oldLines[i]);
        if (found == unplaced.end() || *found < 0) continue;
        source[size_t(*found)] = int(i);
        *found = -1;
    }
    return source;
}

}  // namespace

bool IsEmptyRecord(const TItemRec& rec) { return rec == TItemRec(); }

std::vector<TItemRec> AllLineRecords() {
    std::vector<TItemRec> all(std::begin(ItemTable), std::end(ItemTable));
    all.insert(all.end(), LateRecords.begin(), LateRecords.end());
    return all;
}

void SetAllLineRecords(const std::vector<TItemRec>& records) {
    for (int i = 0; i < ItemTableSize; ++i) ItemTable[i] = RecordOf(records, i);
    if (records.size() > size_t(ItemTableSize)) {
        LateRecords.assign(records.begin() + ItemTableSize, records.end());
    } else {
        LateRecords.clear();
    }
    while (!LateRecords.empty() && IsEmptyRecord(LateRecords.back())) LateRecords.pop_back();
}

int LateRecordCount(int lines) {
    int count = 0;
    for (int i = 0; i < int(LateRecords.size()) && ItemTableSize + i < lines; ++i) {
        if (!IsEmptyRecord(LateRecords[size_t(i)])) ++count;
    }
    return count;
}

bool TTrackedText::Replace(qsizetype from, qsizetype removed, QStringView inserted, TTextEdit* edit) {
    if (from < 0 || removed < 0 || from > text_.size() || removed > text_.size() - from) return false;
    edit->From = from;
    edit->Removed = text_.mid(from, removed);
    edit->Added = inserted.size();
    edit->FromLine = -1;
    edit->Lines = -1;
    text_.replace(from, removed, inserted.data(), inserted.size());
    return true;
}

TTextEdit TTrackedText::ReplaceAll(QString text) {
    const qsizetype head = CommonHead(text_, text);
    const qsizetype tail = CommonTail(QStringView(text_).mid(head), QStringView(text).mid(head));
    TTextEdit edit;
    edit.From = head;
    edit.Removed = text_.mid(head, text_.size() - head - tail);
    edit.Added = text.size() - head - tail;
    text_ = std::move(text);
    return edit;
}

namespace {

// The lines an edit changed, old and new, with the unchanged start of the first and end of the
// last line on both sides.
struct TChangedBlock {
    std::vector<QStringView> OldLines;
    std::vector<QStringView> NewLines;
    QString FirstOld;  // the old lines' own text where it is not in `after`
    QString LastOld;
    bool SameLast = false;  // the last lines of both sides are the line behind the change
    int First = 0;          // index of the first line of the block
    int LinesBefore = 0;    // lines of the text before the edit
};

// False when the edit changed nothing or changed one line in place: no record moves.
bool FindChangedBlock(QStringView after, const TTextEdit& edit, TChangedBlock& block) {
    // What really changed: the reported range may be wider (a select-all paste reports all).
    const QStringView removed(edit.Removed);
    const QStringView added = after.mid(edit.From, edit.Added);
    const qsizetype head = CommonHead(removed, added);
    const qsizetype tail = CommonTail(removed.mid(head), added.mid(head));
    if (head == removed.size() && head == added.size()) return false;
    const qsizetype start = edit.From + head;
    const QStringView oldMiddle = removed.mid(head, removed.size() - head - tail);
    const qsizetype newEnd = start + (added.size() - head - tail);

    // The whole lines around it, on both sides.
    qsizetype lineStart = start;
    while (lineStart > 0 && after[lineStart - 1] != LineBreak) --lineStart;
    qsizetype lineEnd = newEnd;
    while (lineEnd < after.size() && after[lineEnd] != LineBreak) ++lineEnd;
    block.NewLines = SplitLines(after.mid(lineStart, lineEnd - lineStart));
    std::vector<QStringView>& oldLines = block.OldLines;
    oldLines = SplitLines(oldMiddle);
    const int k = int(oldLines.size());
    const int m = int(block.NewLines.size());
    if (k == 1 && m == 1) return false;

    // The old lines are the old middle with the unchanged start of its first line and end of its
    // last line around it; only those two lines need text of their own.
    const QStringView newMiddle = after.mid(start, newEnd - start);
    const QStringView before = after.mid(lineStart, start - lineStart);
    const QStringView behind = after.mid(newEnd, lineEnd - newEnd);
    // When the change ends at the start of a line on both sides (whole lines deleted or
    // inserted), the line behind it is one line, also where its text equals a changed one's
    // (a repeated line): the diff must not take the other for it.
    const auto lastIsBehind = [&](QStringView middle, size_t lines, QStringView lastPart) {
        return lines > 1 ? lastPart.isEmpty() : before.isEmpty() && middle.isEmpty();
    };
    block.SameLast = lastIsBehind(oldMiddle, oldLines.size(), oldLines.back()) &&
                     lastIsBehind(newMiddle, block.NewLines.size(), SplitLines(newMiddle).back());
    if (oldLines.size() == 1) {
        block.FirstOld = Joined({before, oldLines.front(), behind});
        oldLines.front() = block.FirstOld;
    } else {
        block.FirstOld = Joined({before, oldLines.front()});
        block.LastOld = Joined({oldLines.back(), behind});
        oldLines.front() = block.FirstOld;
        oldLines.back() = block.LastOld;
    }

    if (edit.FromLine < 0) {
        block.First = LineBreaks(after, 0, lineStart);
    } else {
        block.First = edit.FromLine + (lineStart > edit.From ? LineBreaks(after, edit.From, lineStart) : 0);
    }
    const int linesAfter = edit.Lines >= 0 ? edit.Lines : 1 + LineBreaks(after, 0, after.size());
    block.LinesBefore = linesAfter - m + k;
    return true;
}

// New lines that bring back the text of records set aside (the paste after a cut) take them;
// the block's deleted lines' records are set aside in their place.
std::vector<TItemRec> ExchangeSetAside(const std::vector<TItemRec>& records,
                                       const TChangedBlock& block,
                                       const std::vector<int>& source,
                                       const std::vector<int>& target,
                                       const std::vector<bool>& hasRecord,
                                       TSetAside* setAside) {
    const int k = int(block.OldLines.size());
    const int m = int(block.NewLines.size());
    std::vector<TItemRec> returned(static_cast<size_t>(m));
    if (!setAside) return returned;
    auto& aside = setAside->Records;
    for (int j = 0; j < m && !aside.empty(); ++j) {
        if (source[size_t(j)] >= 0 || block.NewLines[size_t(j)].isEmpty()) continue;
        const auto found = std::find_if(aside.begin(), aside.end(), [&](const TSetAsideRecord& r) {
            return r.Text == block.NewLines[size_t(j)];
        });
        if (found == aside.end()) continue;
        returned[size_t(j)] = found->Record;
        aside.erase(found);
    }
    std::vector<TSetAsideRecord> deleted;
    for (int i = 0; i < k; ++i) {
        if (hasRecord[size_t(i)] && target[size_t(i)] < 0 && !block.OldLines[size_t(i)].isEmpty())
            deleted.push_back({block.OldLines[size_t(i)].toString(), RecordOf(records, block.First + i)});
    }
    if (!deleted.empty()) aside = std::move(deleted);
    return returned;
}

// The records after the edit: those before the block stay, the block's go to the new lines that
// took them, those behind it move by the change in line count.
std::vector<TItemRec> PlaceRecords(const std::vector<TItemRec>& records,
                                   const TChangedBlock& block,
                                   const std::vector<int>& target,
                                   const std::vector<TItemRec>& returned) {
    const int a = block.First;
    const int k = int(block.OldLines.size());
    const int m = int(block.NewLines.size());
    // Only records that hold something are placed; the rest of the table is empty.
    std::vector<TItemRec> out(std::max(records.size(), size_t(ItemTableSize)));
    const auto put = [&out](int index, const TItemRec& rec) {
        if (size_t(index) >= out.size()) out.resize(size_t(index) + 1);
        out[size_t(index)] = rec;
    };
    for (int i = 0; i < int(records.size()) && i < block.LinesBefore; ++i) {
        const TItemRec& rec = records[size_t(i)];
        if (IsEmptyRecord(rec)) continue;
        if (i < a) {
            put(i, rec);
        } else if (i < a + k) {
            // A deleted line's record leaves the table.
            if (target[size_t(i - a)] >= 0) put(a + target[size_t(i - a)], rec);
        } else {
            put(i + m - k, rec);
        }
    }
    for (int j = 0; j < m; ++j) {
        if (!IsEmptyRecord(returned[size_t(j)])) put(a + j, returned[size_t(j)]);
    }
    // Records past the last line stay; a line that now stands there takes one if it has none.
    for (size_t i = size_t(std::max(block.LinesBefore, 0)); i < records.size(); ++i) {
        if (!IsEmptyRecord(records[i]) && (i >= out.size() || IsEmptyRecord(out[i]))) put(int(i), records[i]);
    }
    while (out.size() > size_t(ItemTableSize) && IsEmptyRecord(out.back())) out.pop_back();
    return out;
}

}  // namespace

std::vector<TItemRec> FollowTextEdit(const std::vector<TItemRec>& records,
                                     QStringView after,
                                     const TTextEdit& edit,
                                     TSetAside* setAside) {
    if (edit.From < 0 || edit.Added < 0 || edit.From > after.size() || edit.Added > after.size() - edit.From)
        return records;
    TChangedBlock block;
    if (!FindChangedBlock(after, edit, block)) return records;
    const int k = int(block.OldLines.size());
    const int m = int(block.NewLines.size());

    std::vector<bool> hasRecord(static_cast<size_t>(k));
    bool recordInBlock = false;
    for (int i = 0; i < k; ++i) {
        hasRecord[size_t(i)] = !IsEmptyRecord(RecordOf(records, block.First + i));
        recordInBlock = recordInBlock || hasRecord[size_t(i)];
    }
    // Lines without a record replaced by as many: nothing moves.
    const bool anyAside = setAside != nullptr && !setAside->Records.empty();
    if (k == m && !recordInBlock && !anyAside) return records;
    const std::vector<int> source = SourceLines(block.OldLines, block.NewLines, hasRecord, block.SameLast);
    std::vector<int> target(size_t(k), -1);
    for (int j = 0; j < m; ++j) {
        if (source[size_t(j)] >= 0) target[size_t(source[size_t(j)])] = j;
    }
    const std::vector<TItemRec> returned =
        ExchangeSetAside(records, block, source, target, hasRecord, setAside);
    return PlaceRecords(records, block, target, returned);
}

TRecordChanges DiffRecords(const std::vector<TItemRec>& before, const std::vector<TItemRec>& after) {
    TRecordChanges changes;
    const size_t n = std::max(before.size(), after.size());
    for (size_t i = 0; i < n; ++i) {
        const TItemRec& b = RecordOf(before, qsizetype(i));
        const TItemRec& a = RecordOf(after, qsizetype(i));
        if (a != b) changes.push_back({int(i), b, a});
    }
    return changes;
}

void MergeRecordChanges(TRecordChanges& into, const TRecordChanges& later) {
    std::map<int, size_t> at;
    for (size_t i = 0; i < into.size(); ++i) at[into[i].Index] = i;
    for (const TRecordChange& change : later) {
        const auto found = at.find(change.Index);
        if (found == at.end()) {
            at[change.Index] = into.size();
            into.push_back(change);
        } else {
            into[found->second].After = change.After;
        }
    }
}

void ApplyRecordChanges(const TRecordChanges& changes, bool after) {
    if (changes.empty()) return;
    std::vector<TItemRec> all = AllLineRecords();
    for (const TRecordChange& change : changes) {
        if (change.Index < 0) continue;
        if (size_t(change.Index) >= all.size()) all.resize(size_t(change.Index) + 1);
        all[size_t(change.Index)] = after ? change.After : change.Before;
    }
    SetAllLineRecords(all);
}

std::vector<int> LineMapByText(const QStringList& before, const QStringList& after) {
    const std::vector<QStringView> oldLines(before.begin(), before.end());
    const std::vector<QStringView> newLines(after.begin(), after.end());
    std::vector<int> map(oldLines.size(), -1);
    // A run of changed lines between two common ones maps one to one when it kept its length.
    const auto mapRun = [&map](int oldFrom, int oldTo, int newFrom, int newTo) {
        if (oldTo - oldFrom != newTo - newFrom) return;
        for (int i = 0; i < oldTo - oldFrom; ++i) map[size_t(oldFrom + i)] = newFrom + i;
    };
    int oldAt = 0;
    int newAt = 0;
    for (const TLineMatch& match : CommonLines(oldLines, newLines)) {
        mapRun(oldAt, match.Old, newAt, match.New);
        map[size_t(match.Old)] = match.New;
        oldAt = match.Old + 1;
        newAt = match.New + 1;
    }
    mapRun(oldAt, int(oldLines.size()), newAt, int(newLines.size()));
    return map;
}
