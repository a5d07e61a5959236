#pragma once
// Part of word timing: the recording's quiet gaps in a line's segment, the pauses between words
// among them, and where a boundary in running speech moves to in the energy.

#include <cstdint>
#include <vector>

#include "Features.h"
#include "Pauses.h"
#include "WordParts.h"

// The segment's quiet gaps of MinGap or more, with the recording's levels brought up to the line's
// own loud speech.
std::vector<WordParts::TGap> SegmentGaps(const TPauseAnalysis& quiet, int64_t from, int64_t to);

// The pause each boundary lies at, -1 for none: every pause (a gap of MinPause or more beyond the
// head of the word after it, or one at the segment's ends) goes to the boundary nearest to it, if that lies
// within GapReach or, for a longer pause, within its own length (a reader pauses between words, not inside
// one, so a long pause draws a boundary from further away than the warp errs); a boundary given several keeps
// the nearest (of two as near, the longer), and the pauses stay in the order of the boundaries. A gap
// shorter than ClosureMax that holds one of the synthesizer's closures inside a word (closures, as
// the warp put them) is that closure, not a pause.
std::vector<int> AssignPauses(const std::vector<WordParts::TGap>& gaps,
                              const std::vector<WordParts::TBoundary>& boundaries,
                              const std::vector<int64_t>& closures);

// The nearest dip or onset of the energy within SnapReach of m and within lo .. hi; m when none.
// The energy of a block is how far it stands above the noise floor, in the plain signal or in its
// first difference, whichever more: hum hides dips in one, hiss in the other.
int64_t SnapToEnergy(const TPauseAnalysis& quiet, int64_t m, int64_t lo, int64_t hi);

// Where the warp put a boundary p inside the closure of a stop that ends the word before, before a
// vowel (the plain level more than ClosureRise below the vowel before it; a reader closes for 60 to
// 170 ms, the synthesizer for 30 to 45), the word after starts where its vowel rises past the
// closure and the stop's burst, within ClosureReach and hi; p elsewhere.
int64_t PastStopClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi);

// Where the warp put that boundary p still inside the vowel before the closure, within
// ClosureAhead of it, the same (PastStopClosure from the closure's start), unless one of the
// synthesizer's closures inside a word (closures, as the warp put them) lies there: the closure is
// then the word after's own. p elsewhere. With middle, the middle of the closure and what rises past
// it: a break between two words rather than a closure of the word before.
int64_t AheadOfStopClosure(const TPauseAnalysis& quiet,
                           int64_t p,
                           int64_t lo,
                           int64_t hi,
                           const std::vector<int64_t>& closures,
                           bool middle = false);

// Where the warp put a boundary p in running speech inside the vowel before the stop that ends the
// word before (the plain level within ClosureRise of the loudest of the ClosureLook before, all
// through it), AheadOfStopClosure's (no middle); p elsewhere. A closure already in the ClosureLook
// before p was the word before's: the one ahead opens a word further on.
int64_t AheadOfFinalStop(
    const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi, const std::vector<int64_t>& closures);

// Where the warp put a boundary p in running speech inside a break (the plain level more than
// ClosureRise below the loudest of the ClosureLook before), the middle of that break: from where
// the level fell below that (not before lo) to where the sound after rises past it
// (PastStopClosure); p where nothing rises in reach.
int64_t MiddleOfBreak(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi);

// Where the warp put a boundary p in running speech inside a closure (the plain level
// VoicedClosureDrop or more below the loudest of the ClosureLook before), the middle of that
// closure: from where the level fell below that (always after that loudest block) to where it rises
// back (within ClosureReach and hi); p where the rise lies out of reach.
int64_t MiddleOfHeldClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi);

// Where the warp put a boundary p in running speech inside the voiced closure that opens the word
// after (the plain level VoicedClosureDrop or more below the loudest of the ClosureLook before, and
// never VoicedClosureFloor below it), the word after starts where the level fell below that (always
// after that loudest block); p elsewhere.
int64_t BackToVoicedClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo);

// Where the warp put a boundary p in running speech inside a vowel that ends the word before (the
// plain level within ClosureRise of the loudest of the ClosureLook before), and the level falls
// ClosureRise below that VoicedAheadMin to VoicedAheadReach on (within hi), the word after starts
// there: the reader's closure of the voiced stop that opens it, after a vowel the reader drew out
// longer than the synthesizer. p elsewhere.
int64_t AheadOfVoicedClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi);

// Where the warp put a boundary p in running speech in loud sound or just before it (the plain
// level reaches ClosureRise below the loudest of the ClosureLook before within SharedRise of p:
// anywhere in a vowel, not only at its onset), the word after starts where that level next falls
// below it, within SharedReach and hi: the closure the reader holds from the word before's soft
// consonant into the stop after. Asked only there (a soft sign before a voiceless stop): a boundary
// already at a closure shallower than ClosureRise would move on to the next deeper one. p elsewhere.
int64_t AheadOfSharedClosure(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi);

// Where the warp put a boundary p in running speech inside the vowel that ends the word before
// (the plain level within ShortVowelDrop of the loudest of the ClosureLook before), the word after
// starts where that level falls ShortVowelDrop below it, within ShortVowelReach and hi; p elsewhere.
int64_t PastShortVowel(const TPauseAnalysis& quiet, int64_t p, int64_t lo, int64_t hi);

// Where the warp put a boundary p in running speech, after a word of one syllable that ends in a
// stop, past a reader's voiced closure of that stop (a murmur: a steady stretch ReaderMurmurDrop or
// more below the loudest since lo, right after a louder frame, the weight of its spectrum in the voice's
// lowest harmonics, MurmurMin or longer, within MurmurReach before p and after lo), the word after starts
// where the murmur ends and its own sound (a glide, a vowel) begins; p elsewhere, and where the level falls
// below the murmur's between it and p (a closure of its own: the murmur was a nasal before it).
int64_t PastMurmur(const TFeatures& features, int64_t p, int64_t lo);

// The segment's quiet start and end hold no word's sound: where the warp ran its path on into
// the quiet after the line's last sound (or began it in the quiet before its first), matching the
// last word's sound there, that sound ends with the line's last (begins with its first), and the
// quiet goes to the last (first) word's end (start), not to a boundary between two words.
void KeepInSound(const std::vector<WordParts::TGap>& gaps,
                 int64_t from,
                 int64_t to,
                 std::vector<WordParts::TMappedWord>& mapped);

// The segment's quiet start goes to the line's first word, and its quiet end to the last, however
// far from them the warp put the words' sound, when no other quiet lies between: the sound from
// there on is the word's own (a reader's first word drawn out, a faint onset the warp matched late).
void EdgePauses(const std::vector<WordParts::TGap>& gaps,
                const std::vector<WordParts::TMappedWord>& mapped,
                int64_t from,
                int64_t to,
                std::vector<int>& pause);
