#pragma once
// The words of lines with a segment as the window shows them, found in the background and kept.
// The GUI thread asks (Known, Request) and is told when words arrive (OnFound, on the GUI
// thread); one worker thread at a time does the work. A line's words are kept until its text, its
// segment or the voice changes; the recording's analysis, which every line needs, is made once
// (or taken from an alignment's) and kept until Reset.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Words.h"

class TSpeechCache;

class TWordTimings : public QObject {
    Q_OBJECT
  public:
    explicit TWordTimings(QObject* parent = nullptr);
    ~TWordTimings() override;  // stops the work and waits for its thread

    // A new recording (or none): the work stops, and everything kept is dropped.
    void Reset();
    // The lines spoken by the window's alignments, so that words reuse them.
    void UseSpeech(std::shared_ptr<TSpeechCache> speech) { speech_ = std::move(speech); }
    // The recording as an alignment analysed it, so that words need not do it again.
    void UseAnalysis(std::shared_ptr<const TAnalysedRecording> analysis);

    // The words of a line, when they are known (Found false: it has none); null otherwise.
    const TLineWords* Known(const QString& text,
                            int32_t start,
                            int32_t finish,
                            const std::string& voice) const;
    // Starts finding them unless they are known or being found. Only the last request waits while
    // another line is worked on. The worker reads samples until the recording's analysis is made:
    // they must stay as they are until Reset (the window's Open calls it before it releases them).
    void Request(const QString& text,
                 int32_t start,
                 int32_t finish,
                 const std::string& voice,
                 const int16_t* samples,
                 int32_t sampleCount);

    // Called on the GUI thread when a line's words have been found.
    std::function<void()> OnFound;

  private:
    struct TJob {
        QString Text;
        int32_t Start = 0;
        int32_t Finish = 0;
        std::string Voice;
        std::string Key;
    };
    static std::string Key(const QString& text, int32_t start, int32_t finish, const std::string& voice);
    void Start(TJob job);
    void Finished(const std::string& key, const TLineWords& words);
    void Stop();

    std::map<std::string, TLineWords> known_;
    std::shared_ptr<TSpeechCache> speech_;
    std::shared_ptr<const TWordsRecording> recording_;
    const int16_t* samples_ = nullptr;  // what the analysis reads, until it is made
    int32_t sampleCount_ = 0;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
    std::string runningKey_;
    bool pending_ = false;
    TJob next_;
    int jobId_ = 0;
};
