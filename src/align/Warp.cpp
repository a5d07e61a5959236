#include "Warp.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <unordered_map>

#include "Features.h"
#include "WorkerThreads.h"

namespace {

// A vertical step (the query taken faster than the recording) costs this share of the skip cost
// on top of its local cost: narrators rarely speak faster than the synthesizer does, and a line
// squeezed into less speech than it needs is more likely matched to the wrong speech (a line the
// narrator skipped warped onto its neighbours' speech).
constexpr double VerticalShare = 0.5;
// Allowed reference frames of each query row, inclusive; both ends non-decreasing.
struct TBand {
    std::vector<int64_t> Lo;
    std::vector<int64_t> Hi;
};

struct TCell {
    int64_t i = 0;
    int64_t j = 0;
};

// Pairs of frames averaged into one.
TSequence Halve(const TSequence& s) {
    TSequence h;
    h.Dim = s.Dim;
    h.Count = (s.Count + 1) / 2;
    h.Values.assign(size_t(h.Count * h.Dim), 0.0f);
    for (int64_t i = 0; i < h.Count; ++i) {
        const float* a = s.Frame(2 * i);
        const float* b = 2 * i + 1 < s.Count ? s.Frame(2 * i + 1) : a;
        float* out = h.Values.data() + i * h.Dim;
        for (int d = 0; d < h.Dim; ++d) out[d] = 0.5f * (a[d] + b[d]);
    }
    return h;
}

float Distance(const float* a, const float* b, int dim) {
    float acc = 0.0f;
    for (int d = 0; d < dim; ++d) {
        const float x = a[d] - b[d];
        acc += x * x;
    }
    return std::sqrt(acc);
}

// Distance of four pairs at once, each summed in the same order as Distance (the same values):
// four independent sums keep the processor busy where one waits on each addition.
void Distances4(const float* const a[4], const float* const b[4], int dim, float* out) {
    float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int d = 0; d < dim; ++d) {
        for (int k = 0; k < 4; ++k) {
            const float x = a[k][d] - b[k][d];
            acc[k] += x * x;
        }
    }
    for (int k = 0; k < 4; ++k) out[k] = std::sqrt(acc[k]);
}

// How a cell was reached: by a vertical step (the query advances alone), which may not follow
// another one, so the recording is never taken faster than half the query's pace; or otherwise.
// A line left out is passed by a diagonal step from the row before it to the row after it.
enum : uint8_t {
    FromStart = 0,
    DiagonalFromFree = 1,
    DiagonalFromVertical = 2,
    LeftFromFree = 3,
    LeftFromVertical = 4,
    SkipFromFree = 5,
    SkipFromVertical = 6
};

// The query's lines at one resolution: for each, the row before it and the row after it, which a
// skip joins, and its cost; and which rows lie between lines (where frames may be passed over).
struct TLineRows {
    struct TSkip {
        int64_t Source = 0;
        int64_t Target = 0;
        double Cost = 0.0;
    };
    std::vector<TSkip> Skips;  // ascending by Source
    std::vector<uint8_t> Gap;  // per row; empty: no row passes frames over
};

TLineRows LevelLines(const std::vector<TQueryLine>& lines, int level, int64_t rows, double rowCost) {
    TLineRows out;
    if (lines.empty()) return out;
    std::vector<uint8_t> gap(size_t(rows << level), 1);
    for (const TQueryLine& l : lines) {
        for (int64_t i = l.From; i < l.To && i < int64_t(gap.size()); ++i) gap[size_t(i)] = 0;
        const int64_t from = l.From >> level, to = ((l.To - 1) >> level) + 1;
        const int64_t source = from - 1, target = std::min(to, rows - 1);
        if (source >= 0 && target >= source + 2)
            out.Skips.push_back({source, target, rowCost * double(to - from)});
    }
    // A coarse row passes frames over when any of its finer rows does.
    out.Gap.assign(size_t(rows), 0);
    for (size_t i = 0; i < gap.size(); ++i) out.Gap[i >> level] |= gap[i];
    return out;
}

// Cell offsets of the band's rows in a flat array: row i starts at offset[i]; offset[n] cells in all.
std::vector<int64_t> BandOffsets(const TBand& band, int64_t n) {
    std::vector<int64_t> offset(size_t(n + 1), 0);
    for (int64_t i = 0; i < n; ++i)
        offset[size_t(i + 1)] = offset[size_t(i)] + band.Hi[size_t(i)] - band.Lo[size_t(i)] + 1;
    return offset;
}

// The local costs of rows blockStart .. blockEnd - 1 into cost, from the block's first cell on;
// with threads, split in two at half of its cells. The block's reference frames are read value
// by value (each value of consecutive frames side by side), so that a row's cells are summed
// together, each in the same order as Distance sums it (the same costs, sooner).
void FillBlockCosts(const TSequence& q,
                    const TSequence& r,
                    const TBand& band,
                    const std::vector<int64_t>& offset,
                    int64_t blockStart,
                    int64_t blockEnd,
                    int threads,
                    std::vector<float>& cost,
                    std::vector<float>& columns) {
    const int64_t base = offset[size_t(blockStart)];
    const int64_t cells = offset[size_t(blockEnd)] - base;
    cost.resize(size_t(cells));
    const int64_t c0 = band.Lo[size_t(blockStart)];
    const int64_t width = std::max<int64_t>(0, band.Hi[size_t(blockEnd - 1)] - c0 + 1);
    columns.resize(size_t(width * q.Dim));
    for (int64_t j = 0; j < width; ++j) {
        const float* f = r.Frame(c0 + j);
        for (int d = 0; d < q.Dim; ++d) columns[size_t(d * width + j)] = f[d];
    }
    auto fill = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            const float* a = q.Frame(i);
            float* out = cost.data() + (offset[size_t(i)] - base);
            const int64_t lo = band.Lo[size_t(i)] - c0, n = band.Hi[size_t(i)] - band.Lo[size_t(i)] + 1;
            std::fill(out, out + n, 0.0f);
            for (int d = 0; d < q.Dim; ++d) {
                const float v = a[d];
                const float* column = columns.data() + d * width + lo;
                for (int64_t k = 0; k < n; ++k) {
                    const float x = v - column[k];
                    out[k] += x * x;
                }
            }
            for (int64_t k = 0; k < n; ++k) out[k] = std::sqrt(out[k]);
        }
    };
    if (threads > 1 && cells > 20000) {
        int64_t mid = blockStart;
        while (mid < blockEnd && offset[size_t(mid)] - base < cells / 2) ++mid;
        // The two halves on two threads; each cell's cost stands alone.
        std::atomic<int> next{0};
        RunOnThreads(1, [&] {
            for (int half; (half = next.fetch_add(1)) < 2;) {
                if (half == 0)
                    fill(blockStart, mid);
                else
                    fill(mid, blockEnd);
            }
        });
    } else {
        fill(blockStart, blockEnd);
    }
}

// The accumulated costs of the row before and of the row being filled, in its free and its
// vertical state (see the enum above), from the row's first band cell on.
struct TRowCosts {
    std::vector<double> PrevFree, PrevVert, CurFree, CurVert;
};

// A row's accumulated costs kept for the skips that start there.
struct TSavedRow {
    int64_t Lo = 0;
    std::vector<double> Free, Vert;
};

// Ways into a row besides its neighbours: skips of lines that end there, from their saved rows.
struct TSkipIn {
    const TSavedRow* Row = nullptr;
    double Cost = 0.0;
};

constexpr double Inf = std::numeric_limits<double>::infinity();

// How row i may be reached: passCost caps a left step's local cost (a row between lines), and
// skips come in from rows before (their indices stored in skipFrom, per cell).
struct TRowWays {
    double PassCost = Inf;
    double DiagonalExtra = 0.0;  // TWarpOptions::DiagonalWeight less the one local cost every step adds
    std::vector<TSkipIn> Skips;
    std::vector<int32_t>* SkipFrom = nullptr;
};

// Fills row i from the row before: c holds its local costs, f receives how each cell was reached.
// Row 0 starts anywhere, each reference frame before the start skipped at skipCost.
void StepRow(int64_t i,
             const TBand& band,
             const float* c,
             uint8_t* f,
             double skipCost,
             const TRowWays& ways,
             TRowCosts& rc) {
    const int64_t lo = band.Lo[size_t(i)], hi = band.Hi[size_t(i)];
    rc.CurFree.assign(size_t(hi - lo + 1), Inf);
    rc.CurVert.assign(size_t(hi - lo + 1), Inf);
    const int64_t plo = i > 0 ? band.Lo[size_t(i - 1)] : 0, phi = i > 0 ? band.Hi[size_t(i - 1)] : -1;
    for (int64_t j = lo; j <= hi; ++j) {
        const size_t x = size_t(j - lo);
        double best = Inf;
        uint8_t dir = FromStart;
        if (i == 0) best = skipCost * double(j);
        auto consider = [&](double v, uint8_t d) {
            if (v < best) {
                best = v;
                dir = d;
            }
        };
        if (i > 0 && j - 1 >= plo && j - 1 <= phi) {
            const size_t y = size_t(j - 1 - plo);
            const double extra = ways.DiagonalExtra * double(c[x]);
            consider(rc.PrevFree[y] + extra, DiagonalFromFree);
            consider(rc.PrevVert[y] + extra, DiagonalFromVertical);
        }
        for (size_t s = 0; s < ways.Skips.size(); ++s) {
            const TSavedRow& r = *ways.Skips[s].Row;
            const int64_t y = j - 1 - r.Lo;
            if (y < 0 || y >= int64_t(r.Free.size())) continue;
            const double before = best;
            consider(r.Free[size_t(y)] + ways.Skips[s].Cost, SkipFromFree);
            consider(r.Vert[size_t(y)] + ways.Skips[s].Cost, SkipFromVertical);
            if (best < before) (*ways.SkipFrom)[x] = int32_t(s);
        }
        // A left step between lines passes the frame over at no more than passCost.
        const double pass = std::min(double(c[x]), ways.PassCost) - double(c[x]);
        if (j > lo) {
            consider(rc.CurFree[x - 1] + pass, LeftFromFree);
            consider(rc.CurVert[x - 1] + pass, LeftFromVertical);
        }
        rc.CurFree[x] = best + c[x];
        f[x] = dir;
        if (i > 0 && j >= plo && j <= phi)
            rc.CurVert[x] = rc.PrevFree[size_t(j - plo)] + c[x] + VerticalShare * skipCost;
    }
    rc.PrevFree.swap(rc.CurFree);
    rc.PrevVert.swap(rc.CurVert);
}

// Per row that skips come into: the rows they start from, and per cell the one taken.
struct TRowSkips {
    std::vector<int64_t> Sources;
    std::vector<int32_t> From;
};
using TSkipTable = std::unordered_map<int64_t, TRowSkips>;

// The path back from the cheapest end of the last row, each reference frame after the end skipped
// at skipCost, as its cells in order.
std::vector<TCell> TracePath(const TBand& band,
                             const std::vector<int64_t>& offset,
                             const std::vector<uint8_t>& from,
                             const TSkipTable& skips,
                             const TRowCosts& last,
                             int64_t rows,
                             int64_t referenceCount,
                             double skipCost) {
    const int64_t lo = band.Lo[size_t(rows - 1)];
    int64_t j = lo;
    bool vertical = false;
    double best = Inf;
    for (int64_t k = lo; k <= band.Hi[size_t(rows - 1)]; ++k) {
        const double tail = skipCost * double(referenceCount - 1 - k);
        if (last.PrevFree[size_t(k - lo)] + tail < best) {
            best = last.PrevFree[size_t(k - lo)] + tail;
            j = k;
            vertical = false;
        }
        if (last.PrevVert[size_t(k - lo)] + tail < best) {
            best = last.PrevVert[size_t(k - lo)] + tail;
            j = k;
            vertical = true;
        }
    }
    std::vector<TCell> path;
    int64_t i = rows - 1;
    while (true) {
        path.push_back({i, j});
        if (vertical) {
            --i;
            vertical = false;
            continue;
        }
        const uint8_t dir = from[size_t(offset[size_t(i)] + j - band.Lo[size_t(i)])];
        if (dir == FromStart) break;
        if (dir == SkipFromFree || dir == SkipFromVertical) {
            const TRowSkips& in = skips.at(i);
            i = in.Sources[size_t(in.From[size_t(j - band.Lo[size_t(i)])])];
            --j;
        } else if (dir == DiagonalFromFree || dir == DiagonalFromVertical) {
            --i;
            --j;
        } else {
            --j;
        }
        vertical = dir == DiagonalFromVertical || dir == LeftFromVertical || dir == SkipFromVertical;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// The cheapest path through the band from row 0 to the last row, as its cells in order. Reference
// frames before the path's first cell and after its last cost skipCost each. Empty when
// cancelled.
std::vector<TCell> BandPath(const TSequence& q,
                            const TSequence& r,
                            const TBand& band,
                            const TLineRows& lines,
                            double skipCost,
                            int threads,
                            const std::atomic<bool>* cancel,
                            double diagonalExtra = 0.0) {
    const int64_t n = q.Count;
    const std::vector<int64_t> offset = BandOffsets(band, n);
    // Per cell: how the free state was reached (the vertical state always comes from the free
    // state above).
    std::vector<uint8_t> from(size_t(offset[size_t(n)]));
    // Local costs of a block of rows, computed in parallel; the recursion then runs over them.
    constexpr int64_t BlockRows = 64;
    std::vector<float> cost, columns;
    TRowCosts rows;
    // Rows kept for the skips that start there, by skip; dropped once the skip's target is done.
    std::unordered_map<size_t, TSavedRow> saved;
    TSkipTable skips;
    std::vector<size_t> byTarget(lines.Skips.size());
    for (size_t k = 0; k < byTarget.size(); ++k) byTarget[k] = k;
    std::stable_sort(byTarget.begin(), byTarget.end(),
                     [&](size_t a, size_t b) { return lines.Skips[a].Target < lines.Skips[b].Target; });
    size_t nextSource = 0, nextTarget = 0;
    for (int64_t blockStart = 0; blockStart < n; blockStart += BlockRows) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return {};
        const int64_t blockEnd = std::min(n, blockStart + BlockRows);
        FillBlockCosts(q, r, band, offset, blockStart, blockEnd, threads, cost, columns);
        const int64_t base = offset[size_t(blockStart)];
        for (int64_t i = blockStart; i < blockEnd; ++i) {
            TRowWays ways;
            if (!lines.Gap.empty() && lines.Gap[size_t(i)]) ways.PassCost = skipCost;
            ways.DiagonalExtra = diagonalExtra;
            std::vector<size_t> done;
            for (; nextTarget < byTarget.size() && lines.Skips[byTarget[nextTarget]].Target == i;
                 ++nextTarget) {
                const size_t k = byTarget[nextTarget];
                auto it = saved.find(k);
                if (it == saved.end()) continue;
                TRowSkips& in = skips[i];
                in.Sources.push_back(lines.Skips[k].Source);
                ways.Skips.push_back({&it->second, lines.Skips[k].Cost});
                done.push_back(k);
            }
            if (!ways.Skips.empty()) {
                TRowSkips& in = skips[i];
                in.From.assign(size_t(band.Hi[size_t(i)] - band.Lo[size_t(i)] + 1), -1);
                ways.SkipFrom = &in.From;
            }
            StepRow(i, band, cost.data() + (offset[size_t(i)] - base), from.data() + offset[size_t(i)],
                    skipCost, ways, rows);
            for (size_t k : done) saved.erase(k);
            for (; nextSource < lines.Skips.size() && lines.Skips[nextSource].Source == i; ++nextSource)
                saved[nextSource] = TSavedRow{band.Lo[size_t(i)], rows.PrevFree, rows.PrevVert};
        }
    }
    return TracePath(band, offset, from, skips, rows, n, r.Count, skipCost);
}

// The band at twice the resolution around a path: every finer cell under a path cell, widened by
// radius frames in both directions.
TBand Project(const std::vector<TCell>& path, int64_t rows, int64_t cols, int radius) {
    TBand b;
    b.Lo.assign(size_t(rows), std::numeric_limits<int64_t>::max());
    b.Hi.assign(size_t(rows), -1);
    for (const TCell& c : path) {
        for (int64_t i = 2 * c.i; i <= 2 * c.i + 1 && i < rows; ++i) {
            b.Lo[size_t(i)] = std::min(b.Lo[size_t(i)], 2 * c.j);
            b.Hi[size_t(i)] = std::max(b.Hi[size_t(i)], std::min(cols - 1, 2 * c.j + 1));
        }
    }
    // Rows under no path cell (none when the path covers every coarse row) take the row above.
    for (int64_t i = 0; i < rows; ++i) {
        if (b.Hi[size_t(i)] < 0) {
            b.Lo[size_t(i)] = i > 0 ? b.Lo[size_t(i - 1)] : 0;
            b.Hi[size_t(i)] = i > 0 ? b.Hi[size_t(i - 1)] : cols - 1;
        }
    }
    // Widen across rows (a sliding minimum and maximum would be faster; radius is small).
    TBand w = b;
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t from = std::max<int64_t>(0, i - radius), to = std::min(rows - 1, i + radius);
        int64_t lo = b.Lo[size_t(i)], hi = b.Hi[size_t(i)];
        for (int64_t k = from; k <= to; ++k) {
            lo = std::min(lo, b.Lo[size_t(k)]);
            hi = std::max(hi, b.Hi[size_t(k)]);
        }
        w.Lo[size_t(i)] = std::max<int64_t>(0, lo - radius);
        w.Hi[size_t(i)] = std::min(cols - 1, hi + radius);
    }
    for (int64_t i = rows - 2; i >= 0; --i) w.Lo[size_t(i)] = std::min(w.Lo[size_t(i)], w.Lo[size_t(i + 1)]);
    for (int64_t i = 1; i < rows; ++i) w.Hi[size_t(i)] = std::max(w.Hi[size_t(i)], w.Hi[size_t(i - 1)]);
    return w;
}

// The rows of a full-resolution path: the frames each row took, the mean local cost, the rows
// left out (placed where the path passed them), and the frames passed over between lines.
std::vector<TWarpRow> PathRows(const std::vector<TCell>& path,
                               const TSequence& query,
                               const TSequence& reference,
                               const TLineRows& lines,
                               double passCost) {
    std::vector<TWarpRow> rows(size_t(query.Count));
    std::vector<int> counts(size_t(query.Count), 0);
    for (const TCell& c : path) {
        TWarpRow& row = rows[size_t(c.i)];
        if (counts[size_t(c.i)]++ == 0) row.First = c.j;
        row.Last = c.j;
        const float d = Distance(query.Frame(c.i), reference.Frame(c.j), query.Dim);
        row.Cost += d;
        if (!lines.Gap.empty() && lines.Gap[size_t(c.i)] && d > passCost) {
            if (row.PassedFirst < 0) row.PassedFirst = c.j;
            row.PassedLast = c.j;
        }
    }
    // A row the path left out lies where the path went on after it.
    int64_t next = reference.Count;
    for (size_t i = rows.size(); i-- > 0;) {
        if (counts[i] == 0) {
            rows[i] = TWarpRow{next, next, 0.0f, true};
        } else {
            rows[i].Cost /= float(counts[i]);
            next = rows[i].First;
        }
    }
    return rows;
}

}  // namespace

// The median distance of frame pairs taken evenly over both sequences: what matching unrelated
// frames costs. The pairs are drawn in turn (first frame, second frame) and measured four at a time.
float TypicalDistance(const TSequence& a, const TSequence& b, int64_t pairs) {
    const int64_t n = std::max<int64_t>(1, pairs);
    std::vector<float> d(static_cast<size_t>(n));
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state](int64_t count) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int64_t((state >> 33) % uint64_t(count));
    };
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const float* x[4];
        const float* y[4];
        for (int p = 0; p < 4; ++p) {
            x[p] = a.Frame(next(a.Count));
            y[p] = b.Frame(next(b.Count));
        }
        Distances4(x, y, a.Dim, d.data() + k);
    }
    for (; k < n; ++k) {
        const float* x = a.Frame(next(a.Count));
        d[size_t(k)] = Distance(x, b.Frame(next(b.Count)), a.Dim);
    }
    std::nth_element(d.begin(), d.begin() + n / 2, d.end());
    return d[n / 2];
}

std::vector<TWarpRow> WarpSubsequence(const TSequence& query,
                                      const TSequence& reference,
                                      const TWarpOptions& options,
                                      const std::atomic<bool>* cancel) {
    if (query.Count == 0 || reference.Count == 0 || query.Dim != reference.Dim) return {};
    // Pyramid: level k holds sequences halved k times; level 0 is the caller's, not a copy.
    std::vector<TSequence> qs, rs;
    auto q = [&](size_t level) -> const TSequence& { return level == 0 ? query : qs[level - 1]; };
    auto r = [&](size_t level) -> const TSequence& { return level == 0 ? reference : rs[level - 1]; };
    size_t levels = 1;
    while (q(levels - 1).Count * r(levels - 1).Count > options.CoarseCells && q(levels - 1).Count > 1 &&
           r(levels - 1).Count > 1) {
        TSequence hq = Halve(q(levels - 1)), hr = Halve(r(levels - 1));
        qs.push_back(std::move(hq));
        rs.push_back(std::move(hr));
        ++levels;
    }
    std::vector<TCell> path;
    const double typical = levels == 1 ? 1.0
                           : options.Typical > 0
                               ? options.Typical
                               : std::max(1e-6f, TypicalDistance(query, reference, options.Pairs));
    for (size_t level = levels; level-- > 0;) {
        TBand band;
        if (level + 1 == levels) {
            band.Lo.assign(size_t(q(level).Count), 0);
            band.Hi.assign(size_t(q(level).Count), r(level).Count - 1);
        } else {
            band = Project(path, q(level).Count, r(level).Count, options.Radius);
        }
        // Averaged frames lie closer together than single ones: the costs of skipping keep their
        // share of what matching unrelated frames costs at this resolution.
        const double scale =
            level == 0 ? 1.0 : double(TypicalDistance(q(level), r(level), options.Pairs)) / typical;
        const TLineRows lines =
            LevelLines(options.Lines, int(level), q(level).Count, scale * options.LineSkipCost);
        path = BandPath(q(level), r(level), band, lines, scale * options.SkipCost, options.Threads, cancel,
                        options.DiagonalWeight - 1.0);
        if (path.empty()) return {};
    }
    return PathRows(path, query, reference, LevelLines(options.Lines, 0, query.Count, 0.0), options.SkipCost);
}
