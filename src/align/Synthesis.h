#pragma once
// Stage: synthesis. In: the lines' texts (UTF-8) and a voice. Out: each line spoken by the
// speech synthesizer (SpeechSynth.h) and turned into features (TSpokenLine: its speech followed
// by GapFrames of silence), and, for a run of lines, the query the warp matches against the
// recording (SpokenQuery). Lines an earlier alignment spoke come from the speech cache the
// caller passes in.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Features.h"
#include "Sequence.h"
#include "SpeechSynth.h"

// Speaking rate of the synthesized speech, words per minute. Faster than most narrators: the
// warp stretches it, and shorter speech is quicker to make and to warp.
inline constexpr int SynthRate = 200;
// Silence after each synthesized line, frames, so that the pause between two lines has a
// counterpart; the query starts with as much.
inline constexpr int GapFrames = 25;

// One line's synthesized speech as features.
struct TSpokenLine {
    TFeatures Features;               // the speech, then GapFrames frames of silence
    int64_t SpeechFrames = 0;         // frames of speech at the start of Features; 0 for none
    std::vector<int64_t> WordFrames;  // the frame where each word starts, ascending; may be empty
    std::vector<TSynthWord> Words;    // the words in the order spoken, positions into the speech
};
using TSpokenLinePtr = std::shared_ptr<const TSpokenLine>;

// The speech of the last alignment's lines, by voice and text, so that aligning them again does not
// speak them again (a line sounds the same each time it is spoken, so what the cache holds is
// what the synthesizer would give). Safe to use from any thread; the editor keeps one for the
// whole run, sorvelle-cli none.
class TSpeechCache {
  public:
    // Frames kept at most (about 60 MiB, two hours of speech); past that only the last alignment's.
    static constexpr int64_t DefaultKeptFrames = 600'000;

    explicit TSpeechCache(int64_t keptFrames = DefaultKeptFrames) : keptFrames_(keptFrames) {}

    using TLines = std::unordered_map<std::string, TSpokenLinePtr>;
    static std::string Key(const std::string& voice, const std::string& utf8Text);
    // The line kept under that key; null when none is.
    TSpokenLinePtr Find(const std::string& key) const;
    // Keeps the lines of the alignment that just ended, then earlier ones while the frames fit.
    void Keep(TLines lines);

  private:
    mutable std::mutex mutex_;
    const int64_t keptFrames_;
    TLines lines_;
};

// A line of synthesized speech (on the timeline) as features: padded with silence to whole frames
// and GapFrames more; words: the positions where its words start, as the synthesizer tells them.
TSpokenLine SpokenLineOf(std::vector<int16_t> speech, const std::vector<int64_t>& words = {});

// Speaks each text in order with the voice; a text the synthesizer fails on becomes a line without
// speech. Lines the cache holds are taken from it, and when it is given it keeps this call's
// lines afterwards (not those that failed). progress(done) follows each line, on the calling thread. When
// cancel is set the lines not spoken yet stay null and the cache is left as it was.
std::vector<TSpokenLinePtr> SpeakLines(const std::vector<std::string>& utf8Texts,
                                       const std::string& voice,
                                       TSpeechCache* cache,
                                       const std::function<void(size_t done)>& progress,
                                       const std::atomic<bool>* cancel);

// The query for a run of lines: GapFrames of silence, so that the quiet before the first line
// costs nothing, then each line's frames (its speech and its gap), all normalised with n. A line
// without speech still holds one frame of it.
TQuery SpokenQuery(const std::vector<const TSpokenLine*>& lines, const TNormalization& n);
