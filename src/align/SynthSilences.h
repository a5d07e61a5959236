#pragma once
// What the synthesized speech of a line says about the silences at and inside its words (a stop's
// closure at a word's head or at the end of the word before, a voiced closure's murmur), from its
// frames and the synthesizer's word events: the word warp (Words.cpp) reads a reader's gaps
// through them.

#include <cstdint>
#include <vector>

#include "Synthesis.h"
#include "WordParts.h"

namespace WordParts {

// The silence that each word of the synthesized speech holds at its head (a stop's closure),
// positions: from its event to its first sound, or to the end of a quiet run of the speech's
// frames that begins within HeadSlack after its event (the word before may still sound for a few
// milliseconds past the event, which the first measure takes for the word's own sound). The run
// may begin in the frame after the last one that begins within HeadSlack.
constexpr int64_t HeadSlack = MillisecondsToPositions(20);
std::vector<int64_t> SynthHeads(const TSpokenLine& spoken,
                                const TWordQuery& query,
                                const std::vector<TSynthWord>& words);

// The voiced closure that each word of the synthesized speech holds at its head ("bag", "girl"),
// positions: a run of frames MurmurDrop or more below the line's loud speech, with the weight of
// their spectrum in the voice's lowest harmonics (the first cepstrum MurmurTilt or more), that
// begins within HeadSlack after its event (or in the frame after the last one that does); 0 where
// the word begins otherwise. The synthesizer's
// murmur is not silent, but a reader's, at a low bitrate or under hum, sinks below the gaps' level
// and leaves a gap as long as a short pause. The synthesizer's murmurs after a vowel lie 12 to 18 dB
// below the loud speech (its vowels within 10 dB) with a first cepstrum of 22 to 26; the other
// quiet heads of words have it at -2 to -8 ("the") or -20 to -45 ("s", "n") and stay out.
constexpr float MurmurDrop = 12.0f;
constexpr float MurmurTilt = 15.0f;
std::vector<int64_t> SynthMurmurs(const TSpokenLine& spoken,
                                  const TWordQuery& query,
                                  const std::vector<TSynthWord>& words);

// The synthesizer's closure of a stop that ends the word before each word, and the release after
// it up to the word's event, positions; 0 where the word before ends otherwise. A reader's gap
// there is that closure (drawn out, as readers close longer than the synthesizer), inside the word
// before, not a pause between the two. The closure ends within TailReach of the event (a burst and
// its aspiration, not a syllable after it) and is shorter than MinPause (not a pause of the
// synthesizer's own). vowelAfter: whether the word after such a closure opens with a vowel.
constexpr int64_t TailReach = MillisecondsToPositions(60);
std::vector<int64_t> SynthTails(const TSpokenLine& spoken,
                                const TWordQuery& query,
                                const std::vector<TSynthWord>& words,
                                std::vector<bool>& vowelAfter);

// The middle of each short silence (a stop's closure, shorter than MinPause) of the synthesized
// speech inside a word, from its event on (the closure at its head too) and ending at least
// TailReach before its sound ends (a closure that ends a word is the next boundary's, SynthTails),
// positions.
std::vector<int64_t> SynthClosures(const TSpokenLine& spoken,
                                   const TWordQuery& query,
                                   const std::vector<TSynthWord>& words);

}  // namespace WordParts
