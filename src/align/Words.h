#pragma once
// Stage: word timing. In: lines whose segment in the recording is known (stored by hand or by an
// alignment), the recording, and a voice. Out: the start and finish of every word of each line
// (TLineWords), through FindWords.
//
// Each line is spoken by the speech synthesizer, which says where each of its words begins (the
// synthesis stage keeps that with the speech, TSpokenLine::Words); the synthesized speech is warped
// onto the line's segment (the warping stage); the words' ends go through the warp's path; then
// each boundary moves to what the recording itself shows near it (its energy and quiet, from the
// pause stage): a quiet gap between two words that is longer than the synthesizer's own closure
// there (a pause) ends the word before it where its sound fades and starts the word after it where
// its sound rises, less the silence that the synthesizer itself put at the head of that word; a
// gap that is a stop's closure drawn out, and any boundary in running speech, goes where the warp
// put it, moved to the nearest dip or onset of the energy. So a word is never stretched across a
// pause.
//
// A line's words lie within its segment, in the order of the text, and never overlap. Lines are
// independent of each other: a line's words depend on its text, its segment, the recording and the
// voice (and, by a few milliseconds, on what the synthesizer spoke before, whose filters carry on;
// a speech cache kept by the caller gives the same words again).

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Aligner.h"
#include "Pauses.h"
#include "SpeechSynth.h"
#include "Synthesis.h"

struct TWordLine {
    QString Text;
    int32_t Start = 0;  // the line's segment on the timeline; none when Finish <= Start
    int32_t Finish = 0;
};

// A word of a line's text: its characters (QString units, with the punctuation that clings to
// it), and where it is spoken.
struct TTimedWord {
    int TextFrom = 0;
    int TextLength = 0;
    int32_t Start = 0;
    int32_t Finish = 0;
};

struct TLineWords {
    // False for a line without a segment, without anything to speak, or that the synthesizer or
    // the warp could not follow.
    bool Found = false;
    std::vector<TTimedWord> Words;  // in the order of the text; Start <= Finish <= the next Start
};

// What every line of one recording shares: its features, energy and quiet (as an alignment
// analyses it), and the level above which its feature frames count as speech. Made once per
// recording, or from an alignment's analysis of it.
struct TWordsRecording {
    std::shared_ptr<const TAnalysedRecording> Analysis;
    float SpeechThreshold = 0.0f;  // dB, as TNormalization::Threshold
};
std::shared_ptr<const TWordsRecording> WordsRecordingOf(std::shared_ptr<const TAnalysedRecording> analysis);
// The analysis made here, on `threads` threads; null when cancel is set on the way.
std::shared_ptr<const TWordsRecording> AnalyseWordsRecording(const int16_t* samples,
                                                             int64_t count,
                                                             int threads = 2,
                                                             const std::atomic<bool>* cancel = nullptr);

struct TWordsRequest {
    // The recording on the timeline; read only, not kept, and not read at all when Recording is
    // given (then it may be null; SampleCount still tells its length).
    const int16_t* Samples = nullptr;
    int32_t SampleCount = 0;
    std::vector<TWordLine> Lines;
    std::string Voice;  // a synthesizer voice or language; empty: chosen from the text as Align does
    int Threads = 2;
    // Lines spoken before, by an alignment or earlier words (Synthesis.h); null: none kept.
    std::shared_ptr<TSpeechCache> Speech;
    // The recording's analysis when the caller keeps one (made by AnalyseWordsRecording, or from an
    // alignment's); null: made here.
    std::shared_ptr<const TWordsRecording> Recording;
};

struct TWordsResult {
    TAlignStatus Status = TAlignStatus::Ok;  // NoRecording, NoLines, NoVoice, Cancelled, Failed: no words
    std::string Voice;                       // the voice that spoke the lines
    std::vector<TLineWords> Lines;           // one per request line
    std::string Error;                       // with Failed: "out of memory", or what failed
};

// done out of total, on the calling thread. Deterministic for any thread count. Never throws: a
// failure of any of its threads (out of memory) comes back as Failed.
TWordsResult FindWords(const TWordsRequest& request,
                       const TAlignProgress& progress = {},
                       const std::atomic<bool>* cancel = nullptr);

// The words of a text (runs between spaces that hold a letter or a digit), each with the
// synthesizer's timing of it: the synthesizer's words that begin inside one word of the text (the
// parts of a number or an abbreviation it expands) are merged into it; words of the text that it
// spoke as one with the word before them share that word's sound by their letters, divided where
// its phonemes begin. Each word's text runs from its own first character to the next word's, spaces
// trimmed, the first word's from the start of the line: every character of the line belongs to a
// word. Text positions in QString units.
std::vector<TSynthWord> TextWords(const QString& text, const std::vector<TSynthWord>& spoken);

// One line's words, from its synthesized speech in voice, in a recording of sampleCount positions;
// Found false when it has none.
TLineWords LineWords(const TWordLine& line,
                     const TSpokenLine& spoken,
                     int32_t sampleCount,
                     const TWordsRecording& recording,
                     const std::string& voice);

// Whether a synthesizer voice speaks Russian ("ru", "ru-...", "ru+...", "Russian", in any case): some of the
// words' rules hold for its readers and the synthesizer's Russian pronunciation only.
bool RussianVoice(const std::string& voice);
