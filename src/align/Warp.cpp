#include "Warp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "Features.h"

namespace {

// Skipping a recording frame that no line speaks costs this share of matching unrelated frames:
// less than matching unrelated speech, more than matching the right one.
constexpr double SkipCostShare = 0.75;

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

// How a cell was reached: by a vertical step (the query advances alone), which may not follow
// another one, so the recording is never taken faster than half the query's pace; or otherwise.
enum : uint8_t {
    FromStart = 0,
    DiagonalFromFree = 1,
    DiagonalFromVertical = 2,
    LeftFromFree = 3,
    LeftFromVertical = 4
};

// Cell offsets of the band's rows in a flat array: row i starts at offset[i]; offset[n] cells in all.
std::vector<int64_t> BandOffsets(const TBand& band, int64_t n) {
    std::vector<int64_t> offset(size_t(n + 1), 0);
    for (int64_t i = 0; i < n; ++i)
        offset[size_t(i + 1)] = offset[size_t(i)] + band.Hi[size_t(i)] - band.Lo[size_t(i)] + 1;
    return offset;
}

// The local costs of rows blockStart .. blockEnd - 1 into cost, from the block's first cell on;
// with threads, split in two at half of its cells.
void FillBlockCosts(const TSequence& q,
                    const TSequence& r,
                    const TBand& band,
                    const std::vector<int64_t>& offset,
                    int64_t blockStart,
                    int64_t blockEnd,
                    int threads,
                    std::vector<float>& cost) {
    const int64_t base = offset[size_t(blockStart)];
    const int64_t cells = offset[size_t(blockEnd)] - base;
    cost.resize(size_t(cells));
    auto fill = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            const float* a = q.Frame(i);
            float* out = cost.data() + (offset[size_t(i)] - base);
            for (int64_t j = band.Lo[size_t(i)]; j <= band.Hi[size_t(i)]; ++j)
                out[j - band.Lo[size_t(i)]] = Distance(a, r.Frame(j), q.Dim);
        }
    };
    if (threads > 1 && cells > 20000) {
        int64_t mid = blockStart;
        while (mid < blockEnd && offset[size_t(mid)] - base < cells / 2) ++mid;
        std::thread worker([&] { fill(mid, blockEnd); });
        fill(blockStart, mid);
        worker.join();
    } else {
        fill(blockStart, blockEnd);
    }
}

// The accumulated costs of the row before and of the row being filled, in its free and its
// vertical state (see the enum above), from the row's first band cell on.
struct TRowCosts {
    std::vector<double> PrevFree, PrevVert, CurFree, CurVert;
};

constexpr double Inf = std::numeric_limits<double>::infinity();

// Fills row i from the row before: c holds its local costs, f receives how each cell was reached.
// Row 0 starts anywhere, each reference frame before the start skipped at skipCost.
void StepRow(int64_t i, const TBand& band, const float* c, uint8_t* f, double skipCost, TRowCosts& rc) {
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
            consider(rc.PrevFree[y], DiagonalFromFree);
            consider(rc.PrevVert[y], DiagonalFromVertical);
        }
        if (j > lo) {
            consider(rc.CurFree[x - 1], LeftFromFree);
            consider(rc.CurVert[x - 1], LeftFromVertical);
        }
        rc.CurFree[x] = best + c[x];
        f[x] = dir;
        if (i > 0 && j >= plo && j <= phi) rc.CurVert[x] = rc.PrevFree[size_t(j - plo)] + c[x];
    }
    rc.PrevFree.swap(rc.CurFree);
    rc.PrevVert.swap(rc.CurVert);
}

// The path back from the cheapest end of the last row, each reference frame after the end skipped
// at skipCost, as its cells in order.
std::vector<TCell> TracePath(const TBand& band,
                             const std::vector<int64_t>& offset,
                             const std::vector<uint8_t>& from,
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
        if (dir == DiagonalFromFree || dir == DiagonalFromVertical) {
            --i;
            --j;
        } else {
            --j;
        }
        vertical = dir == DiagonalFromVertical || dir == LeftFromVertical;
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
                            double skipCost,
                            int threads,
                            const std::atomic<bool>* cancel) {
    const int64_t n = q.Count;
    const std::vector<int64_t> offset = BandOffsets(band, n);
    // Per cell: how the free state was reached (the vertical state always comes from the free
    // state above).
    std::vector<uint8_t> from(size_t(offset[size_t(n)]));
    // Local costs of a block of rows, computed in parallel; the recursion then runs over them.
    constexpr int64_t BlockRows = 64;
    std::vector<float> cost;
    TRowCosts rows;
    for (int64_t blockStart = 0; blockStart < n; blockStart += BlockRows) {
        if (cancel && cancel->load(std::memory_order_relaxed)) return {};
        const int64_t blockEnd = std::min(n, blockStart + BlockRows);
        FillBlockCosts(q, r, band, offset, blockStart, blockEnd, threads, cost);
        const int64_t base = offset[size_t(blockStart)];
        for (int64_t i = blockStart; i < blockEnd; ++i)
            StepRow(i, band, cost.data() + (offset[size_t(i)] - base), from.data() + offset[size_t(i)],
                    skipCost, rows);
    }
    return TracePath(band, offset, from, rows, n, r.Count, skipCost);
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

}  // namespace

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
    for (size_t level = levels; level-- > 0;) {
        TBand band;
        if (level + 1 == levels) {
            band.Lo.assign(size_t(q(level).Count), 0);
            band.Hi.assign(size_t(q(level).Count), r(level).Count - 1);
        } else {
            band = Project(path, q(level).Count, r(level).Count, options.Radius);
        }
        path = BandPath(q(level), r(level), band, options.SkipCost, options.Threads, cancel);
        if (path.empty()) return {};
    }
    std::vector<TWarpRow> rows(size_t(query.Count));
    std::vector<int> counts(size_t(query.Count), 0);
    for (const TCell& c : path) {
        TWarpRow& row = rows[size_t(c.i)];
        if (counts[size_t(c.i)]++ == 0) row.First = c.j;
        row.Last = c.j;
        row.Cost += Distance(query.Frame(c.i), reference.Frame(c.j), query.Dim);
    }
    for (size_t i = 0; i < rows.size(); ++i) rows[i].Cost /= float(std::max(1, counts[i]));
    return rows;
}

float TypicalDistance(const TSequence& a, const TSequence& b) {
    constexpr int64_t Pairs = 4001;
    std::vector<float> d;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int64_t k = 0; k < Pairs; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const int64_t i = int64_t((state >> 33) % uint64_t(a.Count));
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const int64_t j = int64_t((state >> 33) % uint64_t(b.Count));
        float acc = 0.0f;
        for (int x = 0; x < a.Dim; ++x) {
            const float v = a.Frame(i)[x] - b.Frame(j)[x];
            acc += v * v;
        }
        d.push_back(std::sqrt(acc));
    }
    std::nth_element(d.begin(), d.begin() + Pairs / 2, d.end());
    return d[Pairs / 2];
}

std::vector<TWarpedLine> WarpLines(const TQuery& query,
                                   const TSequence& recording,
                                   int64_t begin,
                                   int64_t end,
                                   int threads,
                                   const std::atomic<bool>* cancel) {
    const int64_t f0 = TFeatures::FrameAt(begin);
    const int64_t f1 = std::min(recording.Count, TFeatures::FramesCovering(end));
    if (f1 - f0 < 4) return {};
    TSequence reference;
    reference.Dim = recording.Dim;
    reference.Count = f1 - f0;
    reference.View = recording.Frame(f0);
    TWarpOptions options;
    options.Threads = threads;
    options.SkipCost = SkipCostShare * TypicalDistance(query.Frames, reference);
    const std::vector<TWarpRow> rows = WarpSubsequence(query.Frames, reference, options, cancel);
    if (rows.empty()) return {};

    std::vector<TWarpedLine> warped(query.Lines.size());
    for (size_t i = 0; i < warped.size(); ++i) {
        const int64_t a = query.Lines[i].From,
                      b = std::min<int64_t>(query.Lines[i].To, query.Frames.Count) - 1;
        warped[i].Start = std::clamp(TFeatures::FirstPosition(f0 + rows[size_t(a)].First), begin, end);
        warped[i].Finish = std::clamp(TFeatures::FirstPosition(f0 + rows[size_t(b)].Last + 1), begin, end);
        double cost = 0.0;
        for (int64_t r = a; r <= b; ++r) cost += rows[size_t(r)].Cost;
        warped[i].Cost = float(cost / double(b - a + 1));
        warped[i].SpokenFrames = query.Lines[i].To - query.Lines[i].From;
    }
    return warped;
}
