#include "TWordTimings.h"

#include "Synthesis.h"

namespace {

// Lines kept at most; past that the oldest session's words are found again when asked for.
constexpr size_t KeptLines = 2000;

}  // namespace

TWordTimings::TWordTimings(QObject* parent) : QObject(parent) {}

TWordTimings::~TWordTimings() { Stop(); }

std::string TWordTimings::Key(const QString& text, int32_t start, int32_t finish, const std::string& voice) {
    return voice + '\n' + std::to_string(start) + '\n' + std::to_string(finish) + '\n' + text.toStdString();
}

void TWordTimings::Stop() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
    cancel_ = false;
    running_ = false;
    pending_ = false;
    // A notice of the stopped work still queued finds another id.
    ++jobId_;
}

void TWordTimings::Reset() {
    Stop();
    known_.clear();
    recording_.reset();
    samples_ = nullptr;
    sampleCount_ = 0;
}

void TWordTimings::UseAnalysis(std::shared_ptr<const TAnalysedRecording> analysis) {
    if (!analysis || recording_) return;
    recording_ = WordsRecordingOf(std::move(analysis));
}

const TLineWords* TWordTimings::Known(const QString& text,
                                      int32_t start,
                                      int32_t finish,
                                      const std::string& voice) const {
    const auto it = known_.find(Key(text, start, finish, voice));
    return it == known_.end() ? nullptr : &it->second;
}

void TWordTimings::Request(const QString& text,
                           int32_t start,
                           int32_t finish,
                           const std::string& voice,
                           const int16_t* samples,
                           int32_t sampleCount) {
    TJob job{text, start, finish, voice, Key(text, start, finish, voice)};
    if (known_.count(job.Key) || (running_ && runningKey_ == job.Key)) return;
    if (sampleCount <= 0 || (!recording_ && !samples)) return;
    samples_ = samples;
    sampleCount_ = sampleCount;
    if (running_) {
        next_ = std::move(job);
        pending_ = true;
        return;
    }
    Start(std::move(job));
}

void TWordTimings::Start(TJob job) {
    running_ = true;
    runningKey_ = job.Key;
    const int id = ++jobId_;
    auto work = [this, id, job, recording = recording_, samples = samples_, speech = speech_,
                 count = sampleCount_] {
        std::shared_ptr<const TWordsRecording> analysed = recording;
        if (!analysed && samples) analysed = AnalyseWordsRecording(samples, count, 2, &cancel_);
        TLineWords words;
        TAlignStatus status = TAlignStatus::Cancelled;
        if (analysed) {
            TWordsRequest request;
            request.SampleCount = count;
            request.Lines = {{job.Text, job.Start, job.Finish}};
            request.Voice = job.Voice;
            request.Threads = 1;
            request.Speech = speech;
            request.Recording = analysed;
            TWordsResult result = FindWords(request, {}, &cancel_);
            status = result.Status;
            if (!result.Lines.empty()) words = std::move(result.Lines[0]);
        }
        QMetaObject::invokeMethod(
            this,
            [this, id, key = job.Key, words, status, analysed] {
                if (id != jobId_) return;
                if (!recording_ && analysed) recording_ = analysed;
                // Stopped work tells nothing; any other outcome (no voice, nothing to speak) is
                // kept, so that it is not tried again and again.
                Finished(status == TAlignStatus::Cancelled ? std::string() : key, words);
            },
            Qt::QueuedConnection);
    };
    worker_ = std::thread(work);
}

void TWordTimings::Finished(const std::string& key, const TLineWords& words) {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    if (!key.empty()) {
        if (known_.size() >= KeptLines) known_.clear();
        known_[key] = words;
    }
    if (pending_) {
        pending_ = false;
        Start(std::move(next_));
    }
    if (OnFound) OnFound();
}
