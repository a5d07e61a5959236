// Words of a whole request: the lines that have a segment and something to speak, the voice, the
// lines spoken while the recording is analysed beside them, then each line's words (LineWords) on
// as many threads as the request allows, with the progress reported from this thread.
#include <algorithm>
#include <thread>

#include "FailureResult.h"
#include "Words.h"
#include "WorkerThreads.h"

namespace {

// Speaking takes most of the time of lines not spoken before; the rest is the warp.
constexpr int ProgressTotal = 1000;
constexpr int SpeakShare = 600;

void Report(const TAlignProgress& progress, int done) {
    if (progress) progress(done, ProgressTotal);
}

// The lines that have a segment and something to speak.
std::vector<size_t> WantedLines(const TWordsRequest& request) {
    std::vector<size_t> wanted;
    for (size_t i = 0; i < request.Lines.size(); ++i) {
        const TWordLine& line = request.Lines[i];
        if (line.Finish > line.Start && line.Start < request.SampleCount && IsSpeakable(line.Text))
            wanted.push_back(i);
    }
    return wanted;
}

std::string VoiceFor(const TWordsRequest& request) {
    if (!request.Voice.empty()) return request.Voice;
    std::vector<TAlignLine> lines;
    for (const TWordLine& line : request.Lines) lines.push_back(TAlignLine{line.Text});
    return DetectLanguage(lines);
}

// Speaks the wanted lines; the recording's analysis, unless the request brings it, runs beside
// the synthesizer, which runs on this thread.
std::vector<TSpokenLinePtr> SpeakAndAnalyse(const TWordsRequest& request,
                                            const std::vector<size_t>& wanted,
                                            const std::string& voice,
                                            const TAlignProgress& progress,
                                            const std::atomic<bool>* cancel,
                                            std::shared_ptr<const TWordsRecording>& recording) {
    const int threads = std::max(1, request.Threads);
    auto analyse = [&] {
        recording =
            AnalyseWordsRecording(request.Samples, request.SampleCount, std::max(1, threads - 1), cancel);
    };
    TWorkerThreads helper;
    if (!recording && (threads < 2 || !helper.Start(analyse))) analyse();
    std::vector<std::string> texts;
    for (size_t i : wanted) texts.push_back(request.Lines[i].Text.toUtf8().toStdString());
    std::vector<TSpokenLinePtr> spoken = SpeakLines(
        texts, voice, request.Speech.get(),
        [&](size_t done) {
            Report(progress, int(int64_t(SpeakShare) * int64_t(done) / int64_t(texts.size())));
        },
        cancel);
    helper.Join();
    return spoken;
}

// Lines are independent: each thread takes the next one; this thread reports.
void FindLinesWords(const TWordsRequest& request,
                    const std::vector<size_t>& wanted,
                    const std::vector<TSpokenLinePtr>& spoken,
                    const TWordsRecording& recording,
                    const std::string& voice,
                    const TAlignProgress& progress,
                    const std::atomic<bool>* cancel,
                    std::vector<TLineWords>& lines) {
    const int threads = std::max(1, request.Threads);
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    const std::thread::id caller = std::this_thread::get_id();
    RunOnThreads(size_t(std::min<int64_t>(threads - 1, int64_t(wanted.size()) - 1)), [&] {
        for (size_t n; (n = next.fetch_add(1)) < wanted.size();) {
            if (Cancelled(cancel)) return;
            const size_t line = wanted[n];
            if (spoken[n])
                lines[line] =
                    LineWords(request.Lines[line], *spoken[n], request.SampleCount, recording, voice);
            const size_t done = ++finished;
            if (std::this_thread::get_id() == caller)
                Report(progress, SpeakShare + int(int64_t(ProgressTotal - SpeakShare) * int64_t(done) /
                                                  int64_t(wanted.size())));
        }
    });
}

TWordsResult FindOrFail(const TWordsRequest& request,
                        const TAlignProgress& progress,
                        const std::atomic<bool>* cancel) {
    TWordsResult result;
    result.Lines.resize(request.Lines.size());
    if (request.SampleCount <= 0 || (!request.Samples && !request.Recording)) {
        result.Status = TAlignStatus::NoRecording;
        return result;
    }
    const std::vector<size_t> wanted = WantedLines(request);
    if (wanted.empty()) {
        result.Status = TAlignStatus::NoLines;
        return result;
    }
    result.Voice = VoiceFor(request);
    if (!TSpeechSynth::Instance().HasVoice(result.Voice)) {
        result.Status = TAlignStatus::NoVoice;
        return result;
    }
    Report(progress, 0);
    std::shared_ptr<const TWordsRecording> recording = request.Recording;
    const std::vector<TSpokenLinePtr> spoken =
        SpeakAndAnalyse(request, wanted, result.Voice, progress, cancel, recording);
    if (Cancelled(cancel) || !recording) {
        result.Status = TAlignStatus::Cancelled;
        return result;
    }
    FindLinesWords(request, wanted, spoken, *recording, result.Voice, progress, cancel, result.Lines);
    if (Cancelled(cancel)) {
        result.Status = TAlignStatus::Cancelled;
        result.Lines.assign(request.Lines.size(), TLineWords{});
        return result;
    }
    Report(progress, ProgressTotal);
    return result;
}

}  // namespace

TWordsResult FindWords(const TWordsRequest& request,
                       const TAlignProgress& progress,
                       const std::atomic<bool>* cancel) {
    return ResultOrFailure<TWordsResult>(request.Lines.size(),
                                         [&] { return FindOrFail(request, progress, cancel); });
}
