#include "Aligner.h"

#include <algorithm>
#include <thread>

#include "Boundaries.h"
#include "Features.h"
#include "Pauses.h"
#include "SpeechSynth.h"
#include "Synthesis.h"
#include "Warp.h"

namespace {

// Shortest quiet run taken as a pause, positions: 12 energy blocks (60 ms).
constexpr int64_t MinPause = 12 * TEnergyTrack::Step;

constexpr int ProgressTotal = 1000;
constexpr int SynthShare = 700;
constexpr int WarpShare = 280;

bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The recording's side, computed once: its frames for the warp, normalised on its own speech, and
// its pauses; the features and pauses are handed on with the result (TAlignResult::Recording).
struct TRecordingAnalysis {
    TSequence Frames;
    std::shared_ptr<TAnalysedRecording> Kept = std::make_shared<TAnalysedRecording>();
    const TPauseAnalysis& Quiet() const { return Kept->Quiet; }
};

void AnalyseRecording(const int16_t* samples,
                      int64_t count,
                      const std::atomic<bool>* cancel,
                      TRecordingAnalysis& a) {
    const TFeatures& features = a.Kept->Features = ComputeFeatures(samples, count, 1, cancel);
    if (Cancelled(cancel)) return;
    a.Frames.Values.reserve(size_t(features.Count * NormalizedDim));
    AppendNormalized(features, Normalization({&features}), a.Frames);
    a.Kept->Quiet = FindRecordingPauses(samples, count, MinPause);
}

// The lines between two fixed segments and the stretch of the recording between them.
struct TChunk {
    int64_t Begin = 0;  // positions
    int64_t End = 0;
    std::vector<int> Lines;  // request lines, in order
};

std::vector<TChunk> SplitAtFixedLines(const TAlignRequest& request, const std::vector<bool>& speak) {
    std::vector<TChunk> chunks(1);
    chunks[0].Begin = 0;
    int64_t lastFinish = 0;
    for (size_t i = 0; i < request.Lines.size(); ++i) {
        const TAlignLine& line = request.Lines[i];
        if (line.Fixed) {
            // A fixed segment out of order or off the timeline does not split anything.
            if (line.Start >= lastFinish && line.Start <= line.Finish && line.Finish <= request.SampleCount) {
                chunks.back().End = line.Start;
                lastFinish = line.Finish;
                chunks.push_back(TChunk{line.Finish, 0, {}});
            }
            continue;
        }
        if (speak[i]) chunks.back().Lines.push_back(int(i));
    }
    chunks.back().End = request.SampleCount;
    return chunks;
}

// The lines to speak in order: those of every chunk.
std::vector<int> SpokenOrder(const std::vector<TChunk>& chunks) {
    std::vector<int> order;
    for (const TChunk& c : chunks) order.insert(order.end(), c.Lines.begin(), c.Lines.end());
    return order;
}

// Speaks the lines in order into spoken (by request line) while the recording is analysed, on a
// second thread when there are threads to spare.
void SpeakAndAnalyse(const TAlignRequest& request,
                     const std::vector<int>& order,
                     const std::string& voice,
                     int threads,
                     const std::function<void(int)>& report,
                     const std::atomic<bool>* cancel,
                     std::vector<TSpokenLinePtr>& spoken,
                     TRecordingAnalysis& rec) {
    std::thread analysis;
    if (threads > 1) {
        analysis = std::thread([&] { AnalyseRecording(request.Samples, request.SampleCount, cancel, rec); });
    } else {
        AnalyseRecording(request.Samples, request.SampleCount, cancel, rec);
    }
    struct TJoin {
        std::thread& t;
        ~TJoin() {
            if (t.joinable()) t.join();
        }
    } join{analysis};
    std::vector<std::string> texts;
    for (int i : order) texts.push_back(request.Lines[size_t(i)].Text.toUtf8().toStdString());
    const std::vector<TSpokenLinePtr> lines = SpeakLines(
        texts, voice, request.Speech.get(),
        [&](size_t done) { report(int(int64_t(SynthShare) * int64_t(done) / int64_t(order.size()))); },
        cancel);
    for (size_t n = 0; n < order.size(); ++n) spoken[size_t(order[n])] = lines[n];
}

// One chunk through the warp and the boundaries, into the segments of its lines.
void AlignChunk(const TChunk& chunk,
                const std::vector<TSpokenLinePtr>& spoken,
                const TNormalization& synthNorm,
                const TRecordingAnalysis& rec,
                int threads,
                const std::atomic<bool>* cancel,
                std::vector<TLineSegment>& out) {
    if (chunk.Lines.empty() || chunk.End - chunk.Begin < TFeatures::Hop * 4) return;
    std::vector<const TSpokenLine*> lines;
    for (int line : chunk.Lines) lines.push_back(spoken[size_t(line)].get());
    const TQuery query = SpokenQuery(lines, synthNorm);
    const std::vector<TWarpedLine> warped =
        WarpLines(query, rec.Frames, chunk.Begin, chunk.End, threads, cancel);
    if (warped.empty()) return;
    const std::vector<TPlacedLine> placed = PlaceLines(warped, rec.Quiet(), chunk.Begin, chunk.End);
    for (size_t i = 0; i < placed.size(); ++i) {
        TLineSegment& seg = out[size_t(chunk.Lines[i])];
        seg.HasSegment = true;
        seg.Start = int32_t(placed[i].Start);
        seg.Finish = int32_t(placed[i].Finish);
        seg.Confidence = placed[i].Confidence;
    }
}

// Chunks are independent: with several, each thread takes whole chunks; with one, the warp itself
// uses the threads. Every chunk writes only its own lines.
void AlignChunks(const std::vector<TChunk>& chunks,
                 const std::vector<TSpokenLinePtr>& spoken,
                 const TNormalization& synthNorm,
                 const TRecordingAnalysis& rec,
                 int threads,
                 const std::function<void(int)>& report,
                 const std::atomic<bool>* cancel,
                 std::vector<TLineSegment>& out) {
    std::vector<size_t> work;
    for (size_t c = 0; c < chunks.size(); ++c) {
        if (!chunks[c].Lines.empty()) work.push_back(c);
    }
    std::atomic<size_t> next{0};
    std::atomic<int> finished{0};
    const int warpThreads = work.size() == 1 ? threads : 1;
    auto worker = [&] {
        for (size_t w; (w = next.fetch_add(1)) < work.size();) {
            if (Cancelled(cancel)) return;
            AlignChunk(chunks[work[w]], spoken, synthNorm, rec, warpThreads, cancel, out);
            ++finished;
        }
    };
    std::vector<std::thread> helpers;
    if (work.size() > 1) {
        for (int t = 1; t < threads; ++t) helpers.emplace_back(worker);
    }
    // This thread works too, and reports between its chunks.
    for (size_t w; (w = next.fetch_add(1)) < work.size();) {
        if (Cancelled(cancel)) break;
        AlignChunk(chunks[work[w]], spoken, synthNorm, rec, warpThreads, cancel, out);
        ++finished;
        report(SynthShare + int(int64_t(WarpShare) * finished.load() / int64_t(work.size())));
    }
    for (std::thread& t : helpers) t.join();
}

}  // namespace

bool IsSpeakable(const QString& text) {
    for (QChar c : text) {
        if (c.isLetterOrNumber()) return true;
    }
    return false;
}

std::string DetectLanguage(const std::vector<TAlignLine>& lines) {
    for (const TAlignLine& line : lines) {
        for (QChar c : line.Text) {
            if (c.script() == QChar::Script_Cyrillic && c.isLetter()) return "ru";
        }
    }
    return "en";
}

TAlignResult AlignLines(const TAlignRequest& request,
                        const TAlignProgress& progress,
                        const std::atomic<bool>* cancel) {
    TAlignResult result;
    result.Lines.resize(request.Lines.size());
    if (!request.Samples || request.SampleCount <= 0) {
        result.Status = TAlignStatus::NoRecording;
        return result;
    }
    std::vector<bool> speak(request.Lines.size());
    bool anyWanted = false;
    for (size_t i = 0; i < request.Lines.size(); ++i) {
        speak[i] = !request.Lines[i].Fixed && IsSpeakable(request.Lines[i].Text);
        anyWanted = anyWanted || (speak[i] && request.Lines[i].Wanted);
    }
    if (!anyWanted) {
        result.Status = TAlignStatus::NoLines;
        return result;
    }
    result.Voice = request.Voice.empty() ? DetectLanguage(request.Lines) : request.Voice;
    if (!TSpeechSynth::Instance().HasVoice(result.Voice)) {
        result.Status = TAlignStatus::NoVoice;
        return result;
    }
    const std::function<void(int)> report = [&](int done) {
        if (progress) progress(done, ProgressTotal);
    };
    report(0);
    const int threads = std::max(1, request.Threads);

    const std::vector<TChunk> chunks = SplitAtFixedLines(request, speak);
    const std::vector<int> order = SpokenOrder(chunks);
    std::vector<TSpokenLinePtr> spoken(request.Lines.size());
    TRecordingAnalysis rec;
    SpeakAndAnalyse(request, order, result.Voice, threads, report, cancel, spoken, rec);
    if (Cancelled(cancel)) {
        result.Status = TAlignStatus::Cancelled;
        return result;
    }
    std::vector<const TFeatures*> parts;
    for (int i : order) parts.push_back(&spoken[size_t(i)]->Features);
    const TNormalization synthNorm = Normalization(parts);

    AlignChunks(chunks, spoken, synthNorm, rec, threads, report, cancel, result.Lines);
    if (Cancelled(cancel)) {
        result.Status = TAlignStatus::Cancelled;
        result.Lines.assign(request.Lines.size(), TLineSegment{});
        return result;
    }
    // Only the wanted lines are answered.
    for (size_t i = 0; i < request.Lines.size(); ++i) {
        if (!request.Lines[i].Wanted || !speak[i]) result.Lines[i] = TLineSegment{};
    }
    result.Recording = std::move(rec.Kept);
    report(ProgressTotal);
    return result;
}
