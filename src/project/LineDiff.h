#pragma once
// The lines two versions of a text have in common, as `diff` finds them: a longest common
// subsequence of lines (Myers' algorithm, O((N + M) D) for D lines that differ). Its work is
// bounded: where the two sides differ too much for that (a whole other text pasted over this
// one), lines that occur once on either side anchor the match, as `diff --patience` does, and the
// parts between anchors are diffed on their own. Plain data in and out.

#include <QStringView>
#include <vector>

struct TLineMatch {
    int Old = 0;  // line of the text before
    int New = 0;  // line of the text after, of the same text
    bool operator==(const TLineMatch&) const = default;
};

// Pairs of equal lines, ascending on both sides; every line is in at most one pair.
std::vector<TLineMatch> CommonLines(const std::vector<QStringView>& before,
                                    const std::vector<QStringView>& after);
// The same for sequences of numbers, equal numbers standing for equal items (characters, say).
std::vector<TLineMatch> CommonSubsequence(const std::vector<int>& before, const std::vector<int>& after);
