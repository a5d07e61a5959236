// Word timings against the true start and end of every word, on the narrations of the words family
// made by scripts/make-align-bench.sh (festival reports where each word it speaks starts and ends).
// Each condition is aligned, then the words of its lines are found from the aligned segments, and
// again from segments as a hand marks them (the line's speech with up to 150 ms of its pauses
// either side). Per condition: words of the text, words found, the median and the 95th percentile
// of the word-boundary error (every word's start and end), in ms. Then the 50-minute, 480-line set:
// the time to find the words of all its lines against the time its alignment takes, in the same run
// (with the speech the alignment made, as the editor has it after "Align", and from nothing, as
// sorvelle-cli words).
// Usage: bench_words [WORDS-FAMILY [LONG-SET]]   (default: build/bench/align/words and .../espeak)
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AlignProject.h"
#include "AlignSets.h"
#include "Aligner.h"
#include "EditorState.h"
#include "Synthesis.h"
#include "Words.h"

namespace {

struct TTruthWord {
    int Line = 0;
    QString Text;
    double Start = 0.0;  // seconds in the recording before encoding
    double End = 0.0;
};

std::vector<TTruthWord> ReadTruthWords(const QString& path) {
    std::vector<TTruthWord> words;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return words;
    for (const QByteArray& row : f.readAll().split('\n')) {
        const QList<QByteArray> c = row.split('\t');
        if (c.size() < 5) continue;
        words.push_back({c[0].toInt(), QString::fromUtf8(c[2]), c[3].toDouble(), c[4].toDouble()});
    }
    return words;
}

// Letters and digits only, in lower case: how both synthesizers' words are compared.
QString Bare(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c.isLetterOrNumber()) out += c.toLower();
    }
    return out;
}

// Pairs (truth index, found index) of the longest common run of equal words, in order.
std::vector<std::pair<int, int>> MatchWords(const QStringList& truth, const QStringList& found) {
    const int n = int(truth.size()), m = int(found.size());
    std::vector<std::vector<int>> l(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (int i = n - 1; i >= 0; --i) {
        for (int j = m - 1; j >= 0; --j) {
            l[size_t(i)][size_t(j)] =
                truth[i] == found[j] ? l[size_t(i + 1)][size_t(j + 1)] + 1
                                     : std::max(l[size_t(i + 1)][size_t(j)], l[size_t(i)][size_t(j + 1)]);
        }
    }
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0, j = 0; i < n && j < m;) {
        if (truth[i] == found[j]) {
            pairs.emplace_back(i++, j++);
        } else if (l[size_t(i + 1)][size_t(j)] >= l[size_t(i)][size_t(j + 1)]) {
            ++i;
        } else {
            ++j;
        }
    }
    return pairs;
}

// Every word found, for a closer look: WORDS_BENCH_DUMP=FILE.
FILE* Dump() {
    static FILE* file = qEnvironmentVariableIsSet("WORDS_BENCH_DUMP")
                            ? std::fopen(qgetenv("WORDS_BENCH_DUMP").constData(), "w")
                            : nullptr;
    return file;
}

struct TScore {
    int Words = 0;
    int Found = 0;
    std::vector<double> Errors;              // seconds, two per word found
    std::vector<double> StartBias, EndBias;  // seconds, found minus true
};

void Score(const QStringList& lines,
           const std::vector<TWordLine>& segments,
           const std::vector<TTruthWord>& truth,
           const TWordsResult& result,
           double lag,
           bool verbose,
           const char* what,
           TScore& score) {
    score.Words += int(truth.size());
    for (int line = 0; line < int(lines.size()) && line < int(result.Lines.size()); ++line) {
        QStringList t, f;
        std::vector<const TTruthWord*> tw;
        for (const TTruthWord& w : truth) {
            if (w.Line != line) continue;
            t << Bare(w.Text);
            tw.push_back(&w);
        }
        const TLineWords& found = result.Lines[size_t(line)];
        if (!found.Found) continue;
        for (const TTimedWord& w : found.Words) f << Bare(lines[line].mid(w.TextFrom, w.TextLength));
        const std::vector<std::pair<int, int>> pairs = MatchWords(t, f);
        if (verbose && pairs.size() < size_t(t.size())) {
            std::printf("    %s line %d: %lld of %lld words matched: [%s] against [%s]\n", what, line,
                        (long long)pairs.size(), (long long)t.size(), qPrintable(t.join(u' ')),
                        qPrintable(f.join(u' ')));
        }
        for (const auto& [i, j] : pairs) {
            const TTimedWord& w = found.Words[size_t(j)];
            const double s = PositionsToSeconds(w.Start) - lag, e = PositionsToSeconds(w.Finish) - lag;
            const double es = s - tw[size_t(i)]->Start, ee = e - tw[size_t(i)]->End;
            if (FILE* dump = Dump()) {
                std::fprintf(dump, "%s\t%d\t%d\t%s\t%.4f\t%.4f\t%.4f\t%.4f\t%d\t%.4f\t%d\n", what, line, i,
                             qPrintable(t[i]), tw[size_t(i)]->Start, tw[size_t(i)]->End, s, e, j, lag,
                             segments[size_t(line)].Start);
            }
            ++score.Found;
            score.Errors.push_back(std::abs(es));
            score.Errors.push_back(std::abs(ee));
            score.StartBias.push_back(es);
            score.EndBias.push_back(ee);
            if (verbose && (std::abs(es) > 0.05 || std::abs(ee) > 0.05)) {
                std::printf("    %s line %d word %d %-12s start %+5.0f end %+5.0f ms\n", what, line, i,
                            qPrintable(t[i]), es * 1000, ee * 1000);
            }
        }
    }
}

std::vector<TWordLine> WordLines(const QStringList& lines, const std::vector<TLineSegment>& segments) {
    std::vector<TWordLine> out;
    for (int i = 0; i < int(lines.size()); ++i) {
        const TLineSegment seg = i < int(segments.size()) ? segments[size_t(i)] : TLineSegment{};
        out.push_back({lines[i], seg.HasSegment ? seg.Start : 0, seg.HasSegment ? seg.Finish : 0});
    }
    return out;
}

// Segments as a hand marks them: the speech, and up to 150 ms of the pause either side (half of
// it at most, so that two lines do not meet).
std::vector<TLineSegment> HandSegments(const std::vector<TTruth>& truth, double lag) {
    constexpr double Margin = 0.150;
    std::vector<TLineSegment> out;
    for (size_t i = 0; i < truth.size(); ++i) {
        const double before = i > 0 ? (truth[i].Start - truth[i - 1].End) / 2 : Margin;
        const double after = i + 1 < truth.size() ? (truth[i + 1].Start - truth[i].End) / 2 : Margin;
        const double s = std::max(0.0, truth[i].Start - std::min(Margin, before) + lag);
        const double e = truth[i].End + std::min(Margin, after) + lag;
        int32_t start = 0, finish = 0;
        SecondsToPosition(s, start);
        SecondsToPosition(e, finish);
        out.push_back({true, start, finish, 1.0f});
    }
    return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool RunCondition(const QString& folder, TScore& aligned, TScore& hand) {
    const QStringList lines = SetLines(folder);
    const std::vector<TTruthWord> truth = ReadTruthWords(folder + QStringLiteral("/words.tsv"));
    const std::vector<TTruth> lineTruth = ReadTruth(folder + QStringLiteral("/truth.tsv")).Lines;
    TSetRecording rec;
    if (lines.isEmpty() || truth.empty() || !DecodeSet(folder, rec)) {
        std::fprintf(stderr, "%s: no p.txt, words.tsv or p.mp3 (run scripts/make-align-bench.sh words)\n",
                     qPrintable(folder));
        return false;
    }
    const double lag =
        PositionsToSeconds(MeasureDelay(rec.Samples, rec.Count, folder + QStringLiteral("/ref.raw")));
    TItemRec records[ItemTableSize];
    TAlignRequest align = MakeProjectRequest(lines, records, rec.Samples, rec.Count, TAlignSelection{}, "");
    align.Speech = std::make_shared<TSpeechCache>();
    const TAlignResult lineResult = AlignLines(align);
    if (lineResult.Status != TAlignStatus::Ok) {
        std::fprintf(stderr, "%s: alignment failed (%d)\n", qPrintable(folder), int(lineResult.Status));
        return false;
    }
    const bool verbose = qEnvironmentVariableIsSet("WORDS_BENCH_VERBOSE");
    TWordsRequest request;
    request.Samples = rec.Samples;
    request.SampleCount = rec.Count;
    request.Speech = align.Speech;
    request.Recording = WordsRecordingOf(lineResult.Recording);
    request.Lines = WordLines(lines, lineResult.Lines);
    Score(lines, request.Lines, truth, FindWords(request), lag, verbose, "aligned", aligned);
    request.Lines = WordLines(lines, HandSegments(lineTruth, lag));
    Score(lines, request.Lines, truth, FindWords(request), lag, verbose, "hand", hand);
    return true;
}

void PrintRow(const QString& name, const TScore& a, const TScore& h) {
    std::printf("  %-16s %6d %6d %7.0f %7.0f %+6.0f %+6.0f   %6d %7.0f %7.0f\n", qPrintable(name), a.Words,
                a.Found, 1000 * Percentile(a.Errors, 0.5), 1000 * Percentile(a.Errors, 0.95),
                1000 * Percentile(a.StartBias, 0.5), 1000 * Percentile(a.EndBias, 0.5), h.Found,
                1000 * Percentile(h.Errors, 0.5), 1000 * Percentile(h.Errors, 0.95));
}

bool RunFamily(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::printf("%s:\n  %-16s %6s %6s %7s %7s %6s %6s   %6s %7s %7s\n", qPrintable(folder), "condition",
                "words", "found", "median", "p95", "start", "end", "found", "median", "p95");
    std::printf("  %-16s %6s %43s   %s\n", "", "", "(aligned segments)", "(segments marked by hand)");
    TScore allA, allH;
    bool ok = !names.isEmpty();
    for (const QString& name : names) {
        TScore a, h;
        if (!RunCondition(folder + QLatin1Char('/') + name, a, h)) {
            ok = false;
            continue;
        }
        PrintRow(name, a, h);
        for (auto [from, to] : {std::pair{&a, &allA}, std::pair{&h, &allH}}) {
            to->Words += from->Words;
            to->Found += from->Found;
            to->Errors.insert(to->Errors.end(), from->Errors.begin(), from->Errors.end());
            to->StartBias.insert(to->StartBias.end(), from->StartBias.begin(), from->StartBias.end());
            to->EndBias.insert(to->EndBias.end(), from->EndBias.begin(), from->EndBias.end());
        }
    }
    PrintRow(QStringLiteral("all"), allA, allH);
    std::printf("  (median, p95: word-boundary error; start, end: median of found minus true; ms)\n");
    return ok;
}

// The time of the words against the time of the alignment, on one long set.
bool RunTiming(const QString& folder) {
    const QStringList lines = SetLines(folder);
    TSetRecording rec;
    if (lines.isEmpty() || !DecodeSet(folder, rec)) {
        std::fprintf(stderr, "%s: no p.txt or p.mp3 (run scripts/make-align-bench.sh espeak)\n",
                     qPrintable(folder));
        return false;
    }
    TItemRec records[ItemTableSize];
    TAlignRequest align = MakeProjectRequest(lines, records, rec.Samples, rec.Count, TAlignSelection{}, "");
    align.Speech = std::make_shared<TSpeechCache>();
    auto t0 = std::chrono::steady_clock::now();
    const TAlignResult lineResult = AlignLines(align);
    const double alignWall = Seconds(t0);
    if (lineResult.Status != TAlignStatus::Ok) return false;
    TWordsRequest request;
    request.Samples = rec.Samples;
    request.SampleCount = rec.Count;
    request.Lines = WordLines(lines, lineResult.Lines);
    request.Speech = align.Speech;
    t0 = std::chrono::steady_clock::now();
    request.Recording = WordsRecordingOf(lineResult.Recording);
    const TWordsResult cached = FindWords(request);
    const double cachedWall = Seconds(t0);
    request.Speech = nullptr;
    request.Recording = nullptr;
    t0 = std::chrono::steady_clock::now();
    const TWordsResult fresh = FindWords(request);
    const double freshWall = Seconds(t0);
    int found = 0, words = 0;
    for (const TLineWords& l : cached.Lines) {
        found += l.Found;
        words += int(l.Words.size());
    }
    std::printf("%s: %d lines, %.0f s of recording; %d lines with words, %d words\n", qPrintable(folder),
                int(lines.size()), PositionsToSeconds(rec.Count), found, words);
    std::printf(
        "  alignment %.2f s; words after it (its speech and analysis of the recording) %.2f s (%.1f %% "
        "of it); words from nothing %.2f s (%.1f %%); peak memory %ld MiB\n",
        alignWall, cachedWall, 100.0 * cachedWall / alignWall, freshWall, 100.0 * freshWall / alignWall,
        PeakMiB());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const QString base = QStringLiteral(SORVELLE_SOURCE_DIR "/build/bench/align/");
    const QString family = argc > 1 ? QString::fromLocal8Bit(argv[1]) : base + QStringLiteral("words");
    const QString longSet = argc > 2 ? QString::fromLocal8Bit(argv[2]) : base + QStringLiteral("espeak");
    bool ok = RunFamily(family);
    if (!qEnvironmentVariableIsSet("WORDS_BENCH_NO_TIMING")) ok = RunTiming(longSet) && ok;
    return ok ? 0 : 1;
}
