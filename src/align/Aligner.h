#pragma once
// Automatic alignment of a text with its narration: every line is spoken by the speech
// synthesizer, the synthesized speech is warped onto the recording, and each line's boundaries
// are then placed in the recording's own pauses. Plain data in, plain data out: no globals.
//
// AlignLines only calls the stages in order, each in files of its own with plain data between
// them: synthesis (Synthesis.h, through SpeechSynth.h), features with their normalisation
// (Features.h), warping (Warp.h), pause finding (Pauses.h) and boundary placement with its
// confidence (Boundaries.h). It splits the lines at the fixed segments into chunks, and runs the
// chunks and the recording's analysis on the threads asked for.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Features.h"
#include "Pauses.h"

class TSpeechCache;

struct TAlignLine {
    QString Text;
    bool Wanted = true;  // a segment is asked for; other lines only help to find the wanted ones
    bool Fixed = false;  // its segment is known and stays: the alignment is split at it
    int32_t Start = 0;   // the fixed segment, positions on the 11025-per-second timeline
    int32_t Finish = 0;
};

struct TAlignRequest {
    const int16_t* Samples = nullptr;  // the recording on the timeline; read only, not kept
    int32_t SampleCount = 0;
    std::vector<TAlignLine> Lines;
    std::string Voice;  // a synthesizer voice or language; empty: chosen from the text
    int Threads = 2;
    // Lines spoken by earlier alignments (Synthesis.h), shared with them; null: none kept.
    std::shared_ptr<TSpeechCache> Speech;
};

struct TLineSegment {
    bool HasSegment = false;  // false for a line with nothing to speak, a fixed line, or no room
    int32_t Start = 0;        // Start < Finish when HasSegment
    int32_t Finish = 0;
    float Confidence = 0.0f;  // 0 .. 1
    // A wanted line that was looked for and not found in the recording (not spoken there, or past
    // the end of its speech): it has no segment and is to be checked.
    bool NotFound = false;
};

// Failed: the work itself failed (out of memory); Error says how.
enum class TAlignStatus { Ok, NoRecording, NoLines, NoVoice, Cancelled, Failed };

// The recording as an alignment analysed it: the stages that follow on the same recording (word
// timing) start from it instead of doing it again.
struct TAnalysedRecording {
    TFeatures Features;  // of the whole recording
    TPauseAnalysis Quiet;
};

struct TAlignResult {
    TAlignStatus Status = TAlignStatus::Ok;
    std::string Voice;                // the voice that spoke the text
    std::vector<TLineSegment> Lines;  // one per request line
    std::string Error;                // with Failed: "out of memory", or what failed
    // The recording's analysis when the alignment ran to its end (Status Ok); null otherwise.
    std::shared_ptr<const TAnalysedRecording> Recording;
};

// done out of total; called from the calling thread. An exception it throws ends the alignment as
// Failed, as any other.
using TAlignProgress = std::function<void(int done, int total)>;

// Below this a line is reported for checking.
inline constexpr float LowConfidence = 0.5f;

// The language guessed from the text among those the synthesizer speaks (Language.h).
std::string DetectLanguage(const std::vector<TAlignLine>& lines);
// True when the line has a letter or a digit to speak.
bool IsSpeakable(const QString& text);

// Never throws: a failure of any of its threads (out of memory) comes back as Failed.
TAlignResult AlignLines(const TAlignRequest& request,
                        const TAlignProgress& progress = {},
                        const std::atomic<bool>* cancel = nullptr);
