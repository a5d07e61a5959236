#pragma once
// What the alignment benchmarks share about a generated set (scripts/make-align-bench.sh): its
// lines, its recording decoded as the editor decodes it, the encoder's delay against the audio
// before encoding, and the figures they print.
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "ProjectFiles.h"
#include "TMyPlayer0802.h"
#include "Timeline.h"

// A line's speech in the set's recording before encoding (truth.tsv).
struct TTruth {
    double Start = 0.0;  // seconds in the recording before encoding
    double End = 0.0;
    bool Spoken = true;
};

// The lines' truth, and every stretch of speech (lines and speech that no line holds) in order.
struct TTruthTable {
    std::vector<TTruth> Lines;
    std::vector<TTruth> Speech;
};

inline TTruthTable ReadTruth(const QString& path) {
    TTruthTable truth;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return truth;
    for (const QByteArray& row : f.readAll().split('\n')) {
        const QList<QByteArray> cols = row.split('\t');
        if (cols.size() < 3) continue;
        const TTruth t{cols[1].toDouble(), cols[2].toDouble(), cols[1].toDouble() >= 0.0};
        if (cols[0] != "x") truth.Lines.push_back(t);
        if (t.Spoken) truth.Speech.push_back(t);
    }
    return truth;
}

// The encoder's and decoder's delay: the lag, in positions, at which the decoded timeline best
// matches the recording before encoding.
inline int MeasureDelay(const int16_t* samples, int32_t count, const QString& refPath) {
    QFile f(refPath);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = f.readAll();
    const auto* ref = reinterpret_cast<const int16_t*>(bytes.constData());
    const int64_t n = std::min<int64_t>(bytes.size() / 2, count) - 4000;
    int best = 0;
    double bestScore = -1e300;
    for (int lag = 0; lag < 4000; ++lag) {
        double acc = 0.0;
        for (int64_t i = 0; i < n; i += 2) acc += double(ref[i]) * samples[i + lag];
        if (acc > bestScore) {
            bestScore = acc;
            best = lag;
        }
    }
    return best;
}

inline double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

// The process's peak resident memory since the last ResetPeak (VmHWM).
inline long PeakMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& row : f.readAll().split('\n')) {
        if (row.startsWith("VmHWM:")) return row.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

inline void ResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The set's text as the editor's lines.
inline QStringList SetLines(const QString& folder) {
    QStringList lines = LoadTextFile(folder + QStringLiteral("/p.txt")).text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The set's p.mp3 on the timeline, as Decode left it.
struct TSetRecording {
    TSamplesOwner Owner;
    const int16_t* Samples = nullptr;
    int32_t Count = 0;
    double DecodeWall = 0.0;  // seconds
};

inline bool DecodeSet(const QString& folder, TSetRecording& out) {
    auto player = std::make_unique<TMyPlayer0802>();
    player->FileName = folder + QStringLiteral("/p.mp3");
    if (!player->Open()) return false;
    int16_t* samples = nullptr;
    int32_t count = 0;
    const auto t0 = std::chrono::steady_clock::now();
    player->Decode(&samples, nullptr, &count);
    out.DecodeWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    out.Owner = TSamplesOwner(samples);
    out.Samples = samples;
    out.Count = count;
    return samples && count > 0;
}
