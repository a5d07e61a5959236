#include "LineDiff.h"

#include <QHashFunctions>
#include <algorithm>
#include <cstdint>

namespace {

// One Myers search may take this many steps (diagonals tried and lines compared) per line of
// its two sides, on top of a fixed allowance: the common case, a few lines changed anywhere in a
// long text, stays far below it.
constexpr int64_t MyersWorkBase = int64_t(1) << 20;
constexpr int64_t MyersWorkPerLine = 64;
// The search path is kept for the walk back: (D + 1)^2 offsets for D lines that differ, 4 MiB
// at most. Beyond that the lines that occur once anchor the match.
constexpr int MaxEditDistance = 1024;
// Anchored parts inside anchored parts, at most this deep; deeper ones match no line.
constexpr int MaxAnchorDepth = 48;

// Items stand for their keys (a hash of a line's text, or a character); equal(i, j) tells
// whether item i of a and item j of b with equal keys are truly equal.
template <class TEqual>
class TDiff {
  public:
    TDiff(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, TEqual equal)
        : a_(a), b_(b), equal_(equal) {}

    std::vector<TLineMatch> Run() {
        Diff(0, int(a_.size()), 0, int(b_.size()), 0);
        return std::move(matches_);
    }

  private:
    bool Same(int i, int j) const { return a_[size_t(i)] == b_[size_t(j)] && equal_(i, j); }

    // Matches of a[a0, a1) and b[b0, b1), appended in order.
    void Diff(int a0, int a1, int b0, int b1, int depth) {
        while (a0 < a1 && b0 < b1 && Same(a0, b0)) matches_.push_back({a0++, b0++});
        int tail = 0;
        while (a1 - tail > a0 && b1 - tail > b0 && Same(a1 - tail - 1, b1 - tail - 1)) ++tail;
        if (a0 < a1 - tail && b0 < b1 - tail && !Myers(a0, a1 - tail, b0, b1 - tail)) {
            Anchored(a0, a1 - tail, b0, b1 - tail, depth);
        }
        for (int t = tail; t > 0; --t) matches_.push_back({a1 - t, b1 - t});
    }

    // The greedy forward search: v[k] is how far (in a) the path with d differences reaches on
    // diagonal k = x - y. False, with nothing appended, when it would cost more than allowed.
    bool Myers(int a0, int a1, int b0, int b1) {
        const int n = a1 - a0;
        const int m = b1 - b0;
        const int maxD = std::min(n + m, MaxEditDistance);
        const int64_t budget = MyersWorkBase + MyersWorkPerLine * int64_t(n + m);
        int64_t work = 0;
        const int offset = maxD + 1;
        std::vector<int> v(size_t(2 * maxD + 3), 0);
        std::vector<int> trace;  // v[-d .. d] after each round d, one after the other
        for (int d = 0; d <= maxD; ++d) {
            bool done = false;
            for (int k = -d; k <= d && !done; k += 2) {
                int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                            ? v[size_t(offset + k + 1)]
                            : v[size_t(offset + k - 1)] + 1;
                int y = x - k;
                const int x0 = x;
                while (x < n && y < m && Same(a0 + x, b0 + y)) {
                    ++x;
                    ++y;
                }
                work += 1 + (x - x0);
                v[size_t(offset + k)] = x;
                done = x >= n && y >= m;
            }
            trace.insert(trace.end(), v.begin() + (offset - d), v.begin() + (offset + d + 1));
            if (done) {
                WalkBack(trace, d, n, m, a0, b0);
                return true;
            }
            if (work > budget) return false;
        }
        return false;
    }

    void WalkBack(const std::vector<int>& trace, int maxD, int n, int m, int a0, int b0) {
        std::vector<TLineMatch> found;
        int x = n;
        int y = m;
        // Round d's values start at d * d in the trace.
        for (int d = maxD; d > 0; --d) {
            const int* prev = trace.data() + size_t(d - 1) * size_t(d - 1);
            const auto at = [&](int k) { return prev[k + d - 1]; };
            const int k = x - y;
            const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
            const int prevK = down ? k + 1 : k - 1;
            const int prevX = at(prevK);
            const int startX = down ? prevX : prevX + 1;
            while (x > startX) {
                --x;
                --y;
                found.push_back({a0 + x, b0 + y});
            }
            x = prevX;
            y = prevX - prevK;
        }
        while (x > 0 && y > 0) {
            --x;
            --y;
            found.push_back({a0 + x, b0 + y});
        }
        matches_.insert(matches_.end(), found.rbegin(), found.rend());
    }

    // Lines that occur exactly once on each side, the longest run of them in the same order on
    // both, and the parts between them diffed on their own.
    void Anchored(int a0, int a1, int b0, int b1, int depth) {
        if (depth >= MaxAnchorDepth) return;
        // Each side's items sorted by value: a value on its own in both runs is unique on both.
        const auto sorted = [](const std::vector<uint64_t>& items, int from, int to) {
            std::vector<std::pair<uint64_t, int>> byValue;  // key, position
            byValue.reserve(size_t(to - from));
            for (int i = from; i < to; ++i) byValue.emplace_back(items[size_t(i)], i);
            std::sort(byValue.begin(), byValue.end());
            return byValue;
        };
        const std::vector<std::pair<uint64_t, int>> inA = sorted(a_, a0, a1);
        const std::vector<std::pair<uint64_t, int>> inB = sorted(b_, b0, b1);
        const auto single = [](const std::vector<std::pair<uint64_t, int>>& v, size_t p) {
            return (p == 0 || v[p - 1].first != v[p].first) &&
                   (p + 1 == v.size() || v[p + 1].first != v[p].first);
        };
        std::vector<TLineMatch> unique;
        for (size_t p = 0, q = 0; p < inA.size() && q < inB.size();) {
            if (inA[p].first < inB[q].first) {
                ++p;
            } else if (inB[q].first < inA[p].first) {
                ++q;
            } else {
                // Keys that agree by chance on different texts anchor nothing.
                if (single(inA, p) && single(inB, q) && Same(inA[p].second, inB[q].second)) {
                    unique.push_back({inA[p].second, inB[q].second});
                }
                const uint64_t value = inA[p].first;
                while (p < inA.size() && inA[p].first == value) ++p;
                while (q < inB.size() && inB[q].first == value) ++q;
            }
        }
        std::sort(unique.begin(), unique.end(),
                  [](const TLineMatch& l, const TLineMatch& r) { return l.Old < r.Old; });
        // Longest increasing run of New, by patience sorting: tops[h] ends the best run of
        // length h + 1, and each pair remembers the one before it.
        std::vector<int> tops;
        std::vector<int> before(unique.size(), -1);
        for (int p = 0; p < int(unique.size()); ++p) {
            const auto place = std::lower_bound(tops.begin(), tops.end(), p, [&](int q, int value) {
                return unique[size_t(q)].New < unique[size_t(value)].New;
            });
            if (place != tops.begin()) before[size_t(p)] = *(place - 1);
            if (place == tops.end()) {
                tops.push_back(p);
            } else {
                *place = p;
            }
        }
        if (tops.empty()) return;
        std::vector<TLineMatch> anchors;
        for (int p = tops.back(); p >= 0; p = before[size_t(p)]) anchors.push_back(unique[size_t(p)]);
        std::reverse(anchors.begin(), anchors.end());
        int pa = a0;
        int pb = b0;
        for (const TLineMatch& anchor : anchors) {
            Diff(pa, anchor.Old, pb, anchor.New, depth + 1);
            matches_.push_back(anchor);
            pa = anchor.Old + 1;
            pb = anchor.New + 1;
        }
        Diff(pa, a1, pb, b1, depth + 1);
    }

    const std::vector<uint64_t>& a_;
    const std::vector<uint64_t>& b_;
    TEqual equal_;
    std::vector<TLineMatch> matches_;
};

}  // namespace

std::vector<TLineMatch> CommonSubsequence(const std::vector<int>& before, const std::vector<int>& after) {
    const std::vector<uint64_t> a(before.begin(), before.end());
    const std::vector<uint64_t> b(after.begin(), after.end());
    return TDiff(a, b, [](int, int) { return true; }).Run();
}

std::vector<TLineMatch> CommonLines(const std::vector<QStringView>& before,
                                    const std::vector<QStringView>& after) {
    // Lines compare by the hash of their text first, and by the text where the hashes agree.
    const auto hashes = [](const std::vector<QStringView>& lines) {
        std::vector<uint64_t> keys;
        keys.reserve(lines.size());
        for (QStringView line : lines) keys.push_back(qHash(line));
        return keys;
    };
    const std::vector<uint64_t> a = hashes(before);
    const std::vector<uint64_t> b = hashes(after);
    return TDiff(a, b, [&](int i, int j) { return before[size_t(i)] == after[size_t(j)]; }).Run();
}
