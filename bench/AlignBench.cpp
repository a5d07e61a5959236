// Aligns the narrations made by scripts/make-align-bench.sh and prints time, real-time factor,
// peak memory and accuracy against the true start and end of every line's speech.
// Usage: bench_align [FOLDER ...]   (default: build/bench/align/espeak, other-*, robust, real,
// then other-short's text ten times over on its narration)
// A folder without p.txt is a family of sets (one condition each, in its subfolders): each is
// aligned and the family is printed as a table, one row per condition and one for all of them.
// A line the narrator skipped counts as clean when it gets no segment; speech that no line holds
// counts as a neighbour's speech.
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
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
#include "ProjectFiles.h"
#include "Synthesis.h"
#include "TMyPlayer0802.h"
#include "Timeline.h"

namespace {

// One set's accuracy.
struct TFigures {
    int Lines = 0;
    int Clean = 0;
    std::vector<double> Errors;     // seconds, two per line with a segment
    std::vector<double> StartBias;  // seconds, segment start minus speech start
    std::vector<double> EndBias;    // seconds, segment finish minus speech end
    double Wall = 0.0;
    double Seconds = 0.0;
};

bool RunSet(const QString& folder, bool quiet, TFigures& figures) {
    const QString text = folder + QStringLiteral("/p.txt");
    if (!FileExists(text)) {
        std::fprintf(stderr, "%s: no p.txt (run scripts/make-align-bench.sh)\n", qPrintable(folder));
        return false;
    }
    QStringList lines = LoadTextFile(text).text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const TTruthTable truth = ReadTruth(folder + QStringLiteral("/truth.tsv"));

    auto player = std::make_unique<TMyPlayer0802>();
    ResetPeak();
    player->FileName = folder + QStringLiteral("/p.mp3");
    if (!player->Open()) {
        std::fprintf(stderr, "%s: no stream in p.mp3\n", qPrintable(folder));
        return false;
    }
    int16_t* samples = nullptr;
    int32_t count = 0;
    const auto d0 = std::chrono::steady_clock::now();
    player->Decode(&samples, nullptr, &count);
    const double decodeWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - d0).count();
    const long decodedMiB = PeakMiB();
    const TSamplesOwner owner(samples);
    const int delay = MeasureDelay(samples, count, folder + QStringLiteral("/ref.raw"));

    TItemRec records[ItemTableSize];
    TAlignRequest request = MakeProjectRequest(lines, records, samples, count, TAlignSelection{}, "");
    // One cache for the whole run, as the editor keeps one for its.
    static const auto speech = std::make_shared<TSpeechCache>();
    request.Speech = speech;
    const auto t0 = std::chrono::steady_clock::now();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const TAlignResult result = AlignLines(request);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto cpu = [](const rusage& r) {
        return double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) * 1e-6 + double(r.ru_stime.tv_sec) +
               double(r.ru_stime.tv_usec) * 1e-6;
    };
    if (result.Status != TAlignStatus::Ok) {
        std::fprintf(stderr, "%s: alignment failed (%d)\n", qPrintable(folder), int(result.Status));
        return false;
    }

    const bool verbose = qEnvironmentVariableIsSet("ALIGN_BENCH_VERBOSE");
    const QString name = QFileInfo(folder).fileName();
    std::vector<double> errors, startBias, endBias;
    int clean = 0, scored = 0, low = 0;
    const double tol = 0.030;
    const double lag = PositionsToSeconds(delay);
    for (size_t i = 0; i < truth.Lines.size() && i < result.Lines.size(); ++i) {
        const TLineSegment& seg = result.Lines[i];
        ++scored;
        if (!truth.Lines[i].Spoken) {
            clean += !seg.HasSegment;
            if (verbose && seg.HasSegment)
                std::printf("  %s line %zu: not spoken, has a segment\n", qPrintable(name), i);
            continue;
        }
        if (!seg.HasSegment) {
            if (verbose) std::printf("  %s line %zu: no segment\n", qPrintable(name), i);
            continue;
        }
        const double ts = truth.Lines[i].Start + lag, te = truth.Lines[i].End + lag;
        // The speech around the line's: its neighbours' and any that no line holds.
        double prevEnd = -1e9, nextStart = 1e9;
        for (const TTruth& t : truth.Speech) {
            if (t.End + lag <= ts) prevEnd = std::max(prevEnd, t.End + lag);
            if (t.Start + lag >= te) nextStart = std::min(nextStart, t.Start + lag);
        }
        const double s = PositionsToSeconds(seg.Start), e = PositionsToSeconds(seg.Finish);
        errors.push_back(std::abs(s - ts));
        errors.push_back(std::abs(e - te));
        startBias.push_back(s - ts);
        endBias.push_back(e - te);
        const bool ok = s <= ts + tol && e >= te - tol && s >= prevEnd - tol && e <= nextStart + tol;
        clean += ok;
        low += seg.Confidence < LowConfidence;
        if (verbose && (!ok || seg.Confidence < LowConfidence)) {
            // With the pauses before and after the line, so that a start or finish in a
            // neighbour's speech shows.
            std::printf(
                "  %s line %zu: %s start %+.0f ms (pause %.0f), end %+.0f ms (pause %.0f), confidence %.2f\n",
                qPrintable(name), i, ok ? "clean" : "NOT CLEAN", (s - ts) * 1000, (ts - prevEnd) * 1000,
                (e - te) * 1000, (nextStart - te) * 1000, double(seg.Confidence));
        }
    }
    const double seconds = PositionsToSeconds(count);
    figures = TFigures{scored, clean, errors, startBias, endBias, wall, seconds};
    if (quiet) return true;
    std::printf("%s: %d lines, %.0f s of recording, voice %s\n", qPrintable(folder), scored, seconds,
                result.Voice.c_str());
    std::printf("  wall %.2f s (cpu %.2f s), real-time factor %.0f, peak memory %ld MiB\n", wall,
                cpu(after) - cpu(before), seconds / wall, PeakMiB());
    std::printf(
        "  baseline: Decode of the recording %.2f s (alignment / decode %.1f), peak memory after it %ld "
        "MiB\n",
        decodeWall, wall / std::max(1e-6, decodeWall), decodedMiB);
    std::printf(
        "  clean lines %d of %d (%.1f %%), boundary error median %.0f ms, 95th percentile %.0f ms, "
        "low confidence %d\n",
        clean, scored, 100.0 * clean / std::max(1, scored), 1000 * Percentile(errors, 0.5),
        1000 * Percentile(errors, 0.95), low);
    return true;
}

void PrintRow(const QString& name, const TFigures& f) {
    std::printf("  %-24s %4d %6.1f %% %7.0f %7.0f %+7.0f %+7.0f %7.2f\n", qPrintable(name), f.Lines,
                100.0 * f.Clean / std::max(1, f.Lines), 1000 * Percentile(f.Errors, 0.5),
                1000 * Percentile(f.Errors, 0.95), 1000 * Percentile(f.StartBias, 0.5),
                1000 * Percentile(f.EndBias, 0.5), f.Wall);
}

// Every subfolder with a p.txt is one condition.
bool RunFamily(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    std::printf("%s:\n  %-24s %4s %8s %7s %7s %7s %7s %7s\n", qPrintable(folder), "condition", "lines",
                "clean", "median", "p95", "start", "end", "wall s");
    TFigures all;
    bool ok = !names.isEmpty();
    for (const QString& name : names) {
        TFigures f;
        if (!RunSet(folder + QLatin1Char('/') + name, true, f)) {
            ok = false;
            continue;
        }
        PrintRow(name, f);
        all.Lines += f.Lines;
        all.Clean += f.Clean;
        all.Errors.insert(all.Errors.end(), f.Errors.begin(), f.Errors.end());
        all.StartBias.insert(all.StartBias.end(), f.StartBias.begin(), f.StartBias.end());
        all.EndBias.insert(all.EndBias.end(), f.EndBias.begin(), f.EndBias.end());
        all.Wall += f.Wall;
    }
    PrintRow(QStringLiteral("all"), all);
    std::printf(
        "  (median, p95: boundary error; start, end: median of segment minus speech; ms. Peak memory %ld "
        "MiB)\n",
        PeakMiB());
    return ok;
}

// A text ten times longer than its narration: the set's lines ten times over. The work is bound
// by the recording: the peak memory and the time stay near the set's own.
bool RunLongText(const QString& folder) {
    QStringList lines = LoadTextFile(folder + QStringLiteral("/p.txt")).text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    QStringList longText;
    for (int k = 0; k < 10; ++k) longText += lines;
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = folder + QStringLiteral("/p.mp3");
    if (lines.isEmpty() || !player->Open()) {
        std::fprintf(stderr, "%s: no set (run scripts/make-align-bench.sh)\n", qPrintable(folder));
        return false;
    }
    int16_t* samples = nullptr;
    int32_t count = 0;
    player->Decode(&samples, nullptr, &count);
    const TSamplesOwner owner(samples);
    TAlignRequest request;
    request.Samples = samples;
    request.SampleCount = count;
    for (const QString& line : longText) request.Lines.push_back(TAlignLine{line});
    ResetPeak();
    const long before = PeakMiB();
    const auto t0 = std::chrono::steady_clock::now();
    const TAlignResult result = AlignLines(request);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int found = 0;
    for (const TLineSegment& seg : result.Lines) found += seg.HasSegment;
    std::printf(
        "%s, its text ten times over: %lld lines on %.0f s, wall %.2f s, peak memory %ld MiB (%ld MiB before "
        "the alignment), %d lines with a segment\n",
        qPrintable(folder), static_cast<long long>(longText.size()), PositionsToSeconds(count), wall,
        PeakMiB(), before, found);
    return result.Status == TAlignStatus::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList sets;
    for (int i = 1; i < argc; ++i) sets << QString::fromLocal8Bit(argv[i]);
    if (sets.isEmpty()) {
        for (const char* s :
             {"espeak", "other-en", "other-hard", "other-short", "other-ru", "robust", "real"})
            sets << QStringLiteral(SORVELLE_SOURCE_DIR "/build/bench/align/") + QLatin1String(s);
    }
    bool ok = true;
    for (const QString& s : sets) {
        TFigures f;
        ok = (FileExists(s + QStringLiteral("/p.txt")) ? RunSet(s, false, f) : RunFamily(s)) && ok;
    }
    if (argc == 1)
        ok = RunLongText(QStringLiteral(SORVELLE_SOURCE_DIR "/build/bench/align/other-short")) && ok;
    return ok ? 0 : 1;
}
