#pragma once
// Text to speech through the eSpeak NG library, into memory. The library is one state per
// process: every use goes through the one owner here, which serialises callers with a mutex. A
// text spoken with a voice at a rate always gives the same speech, whatever was spoken before.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "TimelineUnits.h"

// A language the synthesizer speaks: the code to ask for it by ("it", "pt-br") and its name as
// the synthesizer gives it ("Italian", "Portuguese (Brazil)").
struct TSynthLanguage {
    std::string Code;
    std::string Name;
};

// A word as the synthesizer spoke it, positions into the speech Speak returns (the timeline's,
// from its first kept position): where the synthesizer began the word (a stop's silent closure
// included), and where its sound starts and ends. Text positions count code points of the UTF-8
// text. A number or an abbreviation that is spoken as several words may give several of these for
// one word of the text.
struct TSynthWord {
    int64_t Start = 0;
    int64_t SoundStart = 0;  // Start <= SoundStart <= SoundEnd; all three equal for a silent word
    int64_t SoundEnd = 0;
    int TextFrom = 0;  // code points from the start of the text
    int TextLength = 0;
    std::vector<int64_t> Phonemes;  // where its sounding phonemes start, ascending, within its span
};

// What the library gives for one utterance, as it reports it: samples at its own rate, its word
// events (milliseconds into the speech, first code point from 1, length) and the milliseconds where
// each sounding phoneme starts.
struct TSynthOutput {
    struct TWordEvent {
        int Milliseconds;
        int TextPosition;
        int Length;
    };
    std::vector<int16_t> Samples;
    std::vector<TWordEvent> Words;
    std::vector<int> Phonemes;
};

class TSpeechSynth {
  public:
    // The process's one synthesizer, initialised on first use.
    static TSpeechSynth& Instance();

    // False when the library or its data could not be initialised.
    bool Available();
    // True when a voice of that name (a language such as "en", "ru", or a voice such as "en-us")
    // exists.
    bool HasVoice(const std::string& voice);
    // Every language it has a voice for, each code once, by name; empty when not Available.
    std::vector<TSynthLanguage> Languages();
    // Speaks UTF-8 text with the voice at `rate` words per minute; the speech on the timeline
    // (PositionsPerSecond), silence at both ends removed. False when the voice is missing, the
    // library fails or cancel is set. words, when given, receives where each word starts in the
    // speech, positions, ascending.
    bool Speak(const std::string& voice,
               int rate,
               const std::string& utf8Text,
               std::vector<int16_t>& speech,
               const std::atomic<bool>* cancel = nullptr,
               std::vector<int64_t>* words = nullptr);

    // As Speak, and the words of the text in the order they are spoken (none when it fails).
    bool SpeakWords(const std::string& voice,
                    int rate,
                    const std::string& utf8Text,
                    std::vector<int16_t>& speech,
                    std::vector<TSynthWord>& words,
                    const std::atomic<bool>* cancel = nullptr);

    // As SpeakWords for each text, several at a time: each(i, ok, speech, words) follows for each
    // text in order, on the calling thread. False when cancel was set before the last.
    using TEach =
        std::function<void(size_t i, bool ok, std::vector<int16_t>& speech, std::vector<TSynthWord>& words)>;
    bool SpeakAll(const std::string& voice,
                  int rate,
                  const std::vector<std::string>& utf8Texts,
                  const TEach& each,
                  const std::atomic<bool>* cancel = nullptr);

    TSpeechSynth(const TSpeechSynth&) = delete;
    TSpeechSynth& operator=(const TSpeechSynth&) = delete;

  private:
    TSpeechSynth();
    ~TSpeechSynth();
    bool SelectVoice(const std::string& voice);
    // What the library gives for the text; false when it fails or cancel is set.
    bool Synthesize(const std::string& voice,
                    int rate,
                    const std::string& utf8Text,
                    TSynthOutput& out,
                    const std::atomic<bool>* cancel);
    struct THelper {
        int Pid = -1;  // -1 while none runs
        int Channel = -1;
    };
    bool StartHelper(THelper& helper);
    void StopHelpers();

    std::mutex mutex_;  // the library in this process
    // Held while speaking, for the helpers' order of requests and answers; the library's mutex
    // only for moments, so that asking for voices never waits for a whole alignment's speech.
    std::mutex speaking_;
    bool initialised_ = false;
    int sampleRate_ = 0;
    std::string currentVoice_;
    // The helper processes that speak each utterance in a fresh copy of the library (see
    // SpeechSynth.cpp), two so that two lines are spoken at once; after one failed to start, or
    // helpers started again failed on a line that a child of this process then spoke, children are
    // forked from this process.
    std::array<THelper, 2> helpers_;
    bool helperFailed_ = false;
};

// Where the sound of each word lies, from the words' starts: the first and last 2 ms block between
// one word's start and the next one's (or the end of the speech) whose level is within 40 dB of the
// speech's loudest block.
void FindWordSounds(const std::vector<int16_t>& speech, std::vector<TSynthWord>& words);

// Where each word starts, positions, ascending, a word the library told twice counted once.
std::vector<int64_t> WordStarts(const std::vector<TSynthWord>& words);

// Halves a 22050-per-second signal to the timeline's 11025 through a low-pass filter; other rates
// are resampled linearly after the filter. Kept apart so that tests can check it without the
// library.
std::vector<int16_t> ResampleToTimeline(const std::vector<int16_t>& in, int inRate);
