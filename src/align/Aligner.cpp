#include "Aligner.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <new>

#include "Boundaries.h"
#include "FailureResult.h"
#include "Features.h"
#include "Language.h"
#include "LeftOutLines.h"
#include "Pauses.h"
#include "SpeechActivity.h"
#include "SpeechSynth.h"
#include "Synthesis.h"
#include "TimelineUnits.h"
#include "Unscripted.h"
#include "Warp.h"
#include "WorkerThreads.h"

namespace {

// Shortest quiet run taken as a pause, positions: 12 energy blocks (60 ms).
constexpr int64_t MinPause = 12 * TEnergyTrack::Step;

// No narrator speaks more than this many letters and digits a second (300 words a minute): the
// lines past what a stretch of the recording can hold are not looked for in it, so that the work
// is bound by the recording, not by the text.
constexpr double MaxLettersPerSecond = 25.0;
// The confidence of a line next to a line not found, or to speech that no line holds, is scaled by
// this: the place is doubtful, and review goes there, so even a line that matched fully (1.0)
// falls below LowConfidence and is named.
constexpr float NeighbourDoubt = 0.45f;

constexpr int ProgressTotal = 1000;
constexpr int SynthShare = 700;
constexpr int WarpShare = 280;

// The recording's side, computed once: its frames for the warp, normalised on its own speech, and
// its pauses; the features and pauses are handed on with the result (TAlignResult::Recording).
struct TRecordingAnalysis {
    TSequence Frames;
    std::shared_ptr<TAnalysedRecording> Kept = std::make_shared<TAnalysedRecording>();
    const TPauseAnalysis& Quiet() const { return Kept->Quiet; }
    bool HoldsSpeech = false;
};

void AnalyseRecording(const int16_t* samples,
                      int64_t count,
                      const std::atomic<bool>* cancel,
                      TRecordingAnalysis& a) {
    const TFeatures& features = a.Kept->Features = ComputeFeatures(samples, count, 1, cancel);
    if (Cancelled(cancel)) return;
    a.Frames.Values.reserve(size_t(features.Count * NormalizedDim));
    AppendNormalized(features, TrackedNormalization(features), a.Frames);
    a.Kept->Quiet = FindRecordingPauses(samples, count, MinPause, /*withVoiceBand=*/true, cancel);
    a.HoldsSpeech = HoldsSpeech(a.Kept->Quiet.Track.Db);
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
    auto analyse = [&] { AnalyseRecording(request.Samples, request.SampleCount, cancel, rec); };
    TWorkerThreads helper;
    // Without a thread to spare, the analysis comes first, on this thread.
    if (threads < 2 || !helper.Start(analyse)) analyse();
    std::vector<std::string> texts;
    for (int i : order) texts.push_back(request.Lines[size_t(i)].Text.toUtf8().toStdString());
    const std::vector<TSpokenLinePtr> lines = SpeakLines(
        texts, voice, request.Speech.get(),
        [&](size_t done) { report(int(int64_t(SynthShare) * int64_t(done) / int64_t(order.size()))); },
        cancel);
    for (size_t n = 0; n < order.size(); ++n) spoken[size_t(order[n])] = lines[n];
    helper.Join();
}

// The chunk's lines up to what its stretch of the recording can hold; the others are left out.
void KeepWhatFits(const TAlignRequest& request, TChunk& chunk, std::vector<int>& leftOut) {
    const double budget = MaxLettersPerSecond * PositionsToSeconds(chunk.End - chunk.Begin);
    double letters = 0.0;
    for (size_t n = 0; n < chunk.Lines.size(); ++n) {
        for (QChar c : request.Lines[size_t(chunk.Lines[n])].Text)
            letters += c.isLetterOrNumber() ? 1.0 : 0.0;
        if (letters > budget) {
            leftOut.insert(leftOut.end(), chunk.Lines.begin() + std::ptrdiff_t(n), chunk.Lines.end());
            chunk.Lines.resize(n);
            return;
        }
    }
}

// The found lines placed in the chunk, beside the speech that no line holds (Unscripted.h).
void PlaceFound(const TChunk& chunk,
                const std::vector<TWarpedLine>& warped,
                const TRecordingAnalysis& rec,
                std::vector<TLineSegment>& out) {
    std::vector<TWarpedLine> found;
    std::vector<int> foundLines;
    for (size_t i = 0; i < warped.size(); ++i) {
        if (!warped[i].Found) {
            out[size_t(chunk.Lines[i])].NotFound = true;
            continue;
        }
        found.push_back(warped[i]);
        foundLines.push_back(chunk.Lines[i]);
    }
    if (found.empty()) return;
    const std::vector<TPlacedLine> placed = PlaceBesideUnscripted(found, rec.Quiet(), chunk.Begin, chunk.End);
    for (size_t i = 0; i < placed.size(); ++i) {
        TLineSegment& seg = out[size_t(foundLines[i])];
        seg.Start = int32_t(placed[i].Start);
        seg.Finish = int32_t(placed[i].Finish);
        seg.Confidence = placed[i].Confidence;
        // A segment of no length holds nothing: the line was not found.
        seg.HasSegment = seg.Finish > seg.Start;
        seg.NotFound = !seg.HasSegment;
    }
}

// Lines next to a line not found or to speech that no line holds are doubtful.
void DoubtNeighbours(const TChunk& chunk,
                     const std::vector<TWarpedLine>& warped,
                     std::vector<TLineSegment>& out) {
    auto doubt = [&](size_t i) {
        if (i < warped.size()) out[size_t(chunk.Lines[i])].Confidence *= NeighbourDoubt;
    };
    for (size_t i = 0; i < warped.size(); ++i) {
        if (!warped[i].Found) {
            if (i > 0) doubt(i - 1);
            doubt(i + 1);
        } else if (warped[i].UnscriptedTo > warped[i].UnscriptedFrom) {
            doubt(i);
            doubt(i + 1);
        }
    }
}

// One chunk through the warp and the boundaries, into the segments of its lines.
void AlignChunk(const TChunk& chunk,
                const std::vector<TSpokenLinePtr>& spoken,
                const TNormalization& synthNorm,
                const TRecordingAnalysis& rec,
                int threads,
                const std::atomic<bool>* cancel,
                std::vector<TLineSegment>& out) {
    if (chunk.Lines.empty()) return;
    if (chunk.End - chunk.Begin < TFeatures::Hop * 4 || !rec.HoldsSpeech) {
        for (int line : chunk.Lines) out[size_t(line)].NotFound = true;
        return;
    }
    std::vector<const TSpokenLine*> lines;
    for (int line : chunk.Lines) lines.push_back(spoken[size_t(line)].get());
    const TQuery query = SpokenQuery(lines, synthNorm);
    std::vector<TWarpedLine> warped = WarpLines(query, rec.Frames, chunk.Begin, chunk.End, threads, cancel);
    if (warped.empty()) return;
    MoveLeftOutLines(query, rec.Frames, rec.Quiet(), cancel, warped);
    LeaveOutShiftedLines(query, rec.Frames, rec.Quiet(), cancel, warped);
    LeaveOutLinesInsideNeighbours(query, rec.Frames, rec.Quiet(), warped);
    FindLeftOutOpenings(query, rec.Frames, rec.Quiet(), warped);
    SplitUnscriptedOpenings(query, rec.Frames, rec.Quiet(), warped);
    PlaceFound(chunk, warped, rec, out);
    DoubtNeighbours(chunk, warped, out);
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
    // A helper's failure ends the others' work and is the caller's once they have ended.
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto worker = [&] {
        try {
            for (size_t w; (w = next.fetch_add(1)) < work.size();) {
                if (Cancelled(cancel)) return;
                AlignChunk(chunks[work[w]], spoken, synthNorm, rec, warpThreads, cancel, out);
                ++finished;
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure) failure = std::current_exception();
            next = work.size();
        }
    };
    TWorkerThreads helpers;
    for (int t = 1; t < threads && work.size() > 1; ++t) {
        if (!helpers.Start(worker)) break;
    }
    // This thread works too, and reports between its chunks.
    try {
        for (size_t w; (w = next.fetch_add(1)) < work.size();) {
            if (Cancelled(cancel)) break;
            AlignChunk(chunks[work[w]], spoken, synthNorm, rec, warpThreads, cancel, out);
            ++finished;
            report(SynthShare + int(int64_t(WarpShare) * finished.load() / int64_t(work.size())));
        }
    } catch (...) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next = work.size();
    }
    helpers.Join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

bool IsSpeakable(const QString& text) {
    for (QChar c : text) {
        if (c.isLetterOrNumber()) return true;
    }
    return false;
}

std::string DetectLanguage(const std::vector<TAlignLine>& lines) {
    std::vector<QString> texts;
    for (const TAlignLine& line : lines) texts.push_back(line.Text);
    return GuessLanguage(texts,
                         [](const std::string& code) { return TSpeechSynth::Instance().HasVoice(code); });
}

namespace {

TAlignResult AlignOrFail(const TAlignRequest& request,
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

    std::vector<TChunk> chunks = SplitAtFixedLines(request, speak);
    std::vector<int> leftOut;
    for (TChunk& chunk : chunks) KeepWhatFits(request, chunk, leftOut);
    for (int line : leftOut) result.Lines[size_t(line)].NotFound = true;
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
    // The room's bands serve the lines' ends alone (RoomDecay.h): the word timing that starts from
    // the kept analysis does not read them, and they hold 14 MB an hour.
    rec.Kept->Quiet.Bands = std::vector<std::vector<float>>();
    // Only the wanted lines are answered.
    for (size_t i = 0; i < request.Lines.size(); ++i) {
        if (!request.Lines[i].Wanted || !speak[i]) result.Lines[i] = TLineSegment{};
    }
    result.Recording = std::move(rec.Kept);
    report(ProgressTotal);
    return result;
}

}  // namespace

TAlignResult AlignLines(const TAlignRequest& request,
                        const TAlignProgress& progress,
                        const std::atomic<bool>* cancel) {
    return ResultOrFailure<TAlignResult>(request.Lines.size(),
                                         [&] { return AlignOrFail(request, progress, cancel); });
}
