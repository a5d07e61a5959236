#pragma once
// What the parts of word timing share (Words.cpp; the text's words: WordText.cpp; the quiet gaps
// and the pauses between words: WordEdges.h; the synthesized speech's silences: SynthSilences.h).

#include <QString>
#include <cstdint>
#include <vector>

#include "Pauses.h"
#include "Sequence.h"
#include "SpeechSynth.h"

// In a namespace of their own: other stages hold names such as MinPause with other values.
namespace WordParts {

// Whether a word of the text has one syllable: one run of vowel letters (Latin or Cyrillic).
bool OneSyllable(const QString& word);
// Whether it is one syllable that ends in its vowel after a consonant ("за", "на", "по"; not "а",
// "у", "ей").
bool OpenSyllable(const QString& word);
// Whether a word opens with a vowel letter (Latin or Cyrillic), quotes aside; "я", "е", "ё", "ю"
// too: their glide runs on from a vowel before as a vowel does.
bool OpensWithVowel(const QString& word);
// Whether a Russian word opens with a voiceless fricative ("старый", "шум"; not "тихий", "весёлый").
bool OpensWithHiss(const QString& word);
// Whether a Russian word that ends in a nasal ("м", "н") comes before one that opens with a vowel
// ("холодным утром"; not "я", "е", which open with a glide).
bool NasalThenVowel(const QString& before, const QString& after);
// Whether a Russian word of two letters or more that ends in a vowel ("сестра", "окно"; not "а", "и")
// comes before one that opens with a vowel ("отвечает", "идёт"; not "я", "е", which open with a
// glide).
bool VowelThenVowel(const QString& before, const QString& after);
// Whether a Russian word that ends in a soft sign ("лошадь", "учитель") comes before one that opens
// with a voiceless stop or affricate ("читает", "пишет").
bool SoftThenStop(const QString& before, const QString& after);
// Whether a Russian word of two letters or more that ends in a vowel ("окно", "собака"; not "а", "и")
// comes before one that opens with a voiceless stop or affricate ("пишет", "читает").
bool VowelThenStop(const QString& before, const QString& after);
// Whether a Russian word that ends in "т" comes before one that opens with "в", a nasal or a plain
// vowel ("поёт в", "спит на", "поёт у"; not "ждёт за", "идёт ему").
bool StopThenVoiced(const QString& before, const QString& after);
// Whether a Russian word that ends in a vowel or "й" comes before one that opens with a voiced stop
// ("усталый брат", "долгого дня", "а брат"; not "молодой река", "мать думает").
bool VowelThenVoicedStop(const QString& before, const QString& after);
// Whether a Russian word that ends in a stop comes before one that opens with the same stop ("перед
// дождём", "сад думает"; not "брат думает").
bool SameStop(const QString& before, const QString& after);
// Whether the Russian "а" comes before a word that opens with a consonant other than a nasal or "л"
// ("а река", "а птица"; not "а мать", "а лес", "а окно").
bool LoneAThenConsonant(const QString& before, const QString& after);

// Whether the synthesizer gave the word any sound of its own.
inline bool HasSound(const TSynthWord& w) { return w.SoundEnd > w.SoundStart; }

// A gap between words is where the level falls this far below the line's loud speech, or into
// the recording's noise, whichever is higher; a word's sound begins and ends at that level too.
constexpr float GapDrop = 30.0f;
// Shortest quiet gap looked at; a gap this long or longer is a pause between two words, where the
// one before ends as its sound fades and the one after starts as its sound rises. A shorter gap
// (a stop's closure, a breath between syllables) is read through the warp like running speech.
constexpr int64_t MinGap = 4 * TEnergyTrack::Step;
constexpr int64_t MinPause = MillisecondsToPositions(80);

// A stretch of the recording's quiet between two sounds, positions.
struct TGap {
    int64_t SpeechEnd = 0;
    int64_t SpeechStart = 0;
    bool AtEdge = false;  // it reaches the segment's start or end
    // Where the sound before it would have faded to the line's quiet had the noise not covered
    // the end of its fade (FadeEnd); SpeechEnd in a quiet recording.
    int64_t FadeEnd = 0;
};

// Where the warp put a boundary between two words (or before the first, or after the last): the
// stretch lo .. hi it may lie in, and the sound of the words either side (a pause there must
// begin after the word before has begun and end before the word after has ended).
struct TBoundary {
    int64_t Lo = 0;
    int64_t Hi = 0;
    int64_t After = 0;
    int64_t Before = 0;
    // The silence that the word after holds at its head (a stop's closure), and the closure and
    // release that end the word before, at the reader's pace: a gap is a pause only when it is
    // MinPause longer.
    int64_t Head = 0;
};

// Where the warp put a word: where it begins (a stop's closure included), and its sound's onset
// and end, positions on the timeline.
struct TMappedWord {
    int64_t Begin = 0;
    int64_t Lead = 0;  // Begin less the lag of the synthesizer's word event
    int64_t Onset = 0;
    int64_t End = 0;
};

// The boundary before a word, as the text and the synthesized speech either side of it tell: the
// silence the word holds at its head, and which rules may move the boundary in running speech.
struct TJoin {
    int64_t Head = 0;       // at the reader's pace
    int64_t PauseHead = 0;  // the head the word keeps after a pause
    bool VowelAfter = false;
    bool VoicedAfter = false;
    // Russian only.
    bool VoicedAhead = false;
    bool OpenBefore = false;
    bool BreakAhead = false;
    bool SharedAhead = false;
    bool StopAhead = false;
    bool ClosureBehind = false;
    bool HeldClosure = false;
};

// The Russian rules of each boundary between words of text (joins[i] before words[i]), and the head
// a word keeps after a pause, from the words either side and the synthesizer's silences at their
// heads (synthHeads), its voiced closures there (murmurs) and the closures and releases that end
// them (tails), as SynthSilences.h finds them.
void RussianJoins(const QString& text,
                  const std::vector<TSynthWord>& words,
                  const std::vector<int64_t>& synthHeads,
                  const std::vector<int64_t>& murmurs,
                  const std::vector<int64_t>& tails,
                  std::vector<TJoin>& joins);

// The synthesized speech as the warp's query: silence, the speech with its inner silences cut
// to KeptSilenceFrames, silence. QueryOf[f] is the query frame of speech frame f (a frame cut
// out gives the next one kept).
struct TWordQuery {
    TSequence Frames;
    std::vector<int64_t> QueryOf;
    int64_t SpeechFrames = 0;  // frames above the speech threshold
    float Threshold = 0.0f;    // the level of a speech frame, dB
    float Loud = 0.0f;         // the line's loud speech, dB
};

}  // namespace WordParts
