#include "ReviewRules.h"

#include <algorithm>
#include <limits>

#include "TimelineUnits.h"

namespace {

bool HasSegment(const TItemRec& rec) { return rec.Flag != 0 && rec.Finish > rec.Start; }

}  // namespace

bool LineToCheck(const QString& text, const TItemRec& rec, const TDoubtfulSegments& doubtful) {
    if (doubtful.Holds(rec)) return true;
    return !HasSegment(rec) && !text.trimmed().isEmpty();
}

int NextLineToCheck(const QStringList& lines,
                    const TItemRec* records,
                    const TDoubtfulSegments& doubtful,
                    int from,
                    int direction) {
    const int n = std::min(int(lines.size()), ItemTableSize);
    if (n <= 0) return -1;
    const int step = direction < 0 ? -1 : 1;
    // A caret on no line of the table (past its end) starts from the first line forwards, from
    // the last backwards.
    int at = from;
    if (from < 0 || from >= n) at = step > 0 ? n - 1 : 0;
    for (int k = 0; k < n; ++k) {
        at = ((at + step) % n + n) % n;
        if (LineToCheck(lines[at], records[at], doubtful)) return at;
    }
    return -1;
}

int32_t AllowedEdge(
    const TItemRec* records, int count, int line, TSegmentEdge edge, int64_t wanted, int32_t sampleCount) {
    const TItemRec& own = records[line];
    int64_t low = 0;
    int64_t high = std::max<int32_t>(sampleCount, 0);
    if (edge == TSegmentEdge::Start) {
        high = std::min<int64_t>(high, int64_t(own.Finish) - 1);
        for (int i = 0; i < count; ++i) {
            const TItemRec& r = records[i];
            if (i == line || !HasSegment(r)) continue;
            // A neighbour before: it ends at or before this start.
            if (r.Finish <= own.Start) low = std::max<int64_t>(low, r.Finish);
        }
    } else {
        low = std::max<int64_t>(low, int64_t(own.Start) + 1);
        for (int i = 0; i < count; ++i) {
            const TItemRec& r = records[i];
            if (i == line || !HasSegment(r)) continue;
            if (r.Start >= own.Finish) high = std::min<int64_t>(high, r.Start);
        }
    }
    // The edge never moves away from where it stands when its room is already gone (segments
    // that overlap from before): the current position stays allowed.
    const int64_t current = edge == TSegmentEdge::Start ? own.Start : own.Finish;
    low = std::min(low, current);
    high = std::max(high, current);
    return int32_t(std::clamp(wanted, low, high));
}

QString PositionTimeText(int32_t position) {
    const int64_t ms = PositionsToMilliseconds(position);
    const QString sign = ms < 0 ? QStringLiteral("-") : QString();
    const int64_t a = ms < 0 ? -ms : ms;
    return QStringLiteral("%1%2:%3:%4.%5")
        .arg(sign)
        .arg(a / 3600000)
        .arg(a / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(a / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(a % 1000, 3, 10, QLatin1Char('0'));
}
