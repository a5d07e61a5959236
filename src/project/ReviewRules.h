#pragma once
// Rules of reviewing an aligned project: which lines still want a look, how far an edge of a
// segment may move, and how a position reads as a time. No widgets: the window and its tests
// share them.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <set>
#include <utility>

#include "EditorState.h"

// Segments the last alignment was unsure of, as they were stored. A segment is known by its ends,
// not by its line, so that it stays doubtful while lines are typed or deleted above it, stops
// being doubtful once it is changed, and is doubtful again when an undo brings it back. Kept for
// the session only.
class TDoubtfulSegments {
  public:
    void Add(const TItemRec& rec) { segments_.insert({rec.Start, rec.Finish}); }
    // The user has looked at it: it no longer asks for a look, whatever line holds it.
    void Confirm(const TItemRec& rec) { segments_.erase({rec.Start, rec.Finish}); }
    bool Holds(const TItemRec& rec) const {
        return rec.Flag == 1 && rec.Finish > rec.Start && segments_.count({rec.Start, rec.Finish}) != 0;
    }
    void Clear() { segments_.clear(); }
    bool Empty() const { return segments_.empty(); }

  private:
    std::set<std::pair<int32_t, int32_t>> segments_;
};

// A line wants a look when its segment is doubtful, or when it has text and no segment (never
// marked, or looked for and not found). Lines without a record (from ItemTableSize on) are not
// counted: nothing can be stored for them.
bool LineToCheck(const QString& text, const TItemRec& rec, const TDoubtfulSegments& doubtful);

// The next line to check after `from` (direction +1) or before it (-1), going round the text's
// end; `from` itself comes last. -1 when no line wants a look.
int NextLineToCheck(const QStringList& lines,
                    const TItemRec* records,
                    const TDoubtfulSegments& doubtful,
                    int from,
                    int direction);

enum class TSegmentEdge { Start, Finish };

// Where the given edge of records[line]'s segment may go when the user asks for `wanted`: inside
// the recording [0, sampleCount], never across the other edge (a segment keeps at least one
// position) and never across the nearest edge of another stored segment that lies wholly on that
// side of it. records holds `count` records.
int32_t AllowedEdge(
    const TItemRec* records, int count, int line, TSegmentEdge edge, int64_t wanted, int32_t sampleCount);

// A position as a time of the recording, "h:mm:ss.mmm" (to the nearest millisecond).
QString PositionTimeText(int32_t position);
