#pragma once
// How much of a stretch of sound lies in narrow spectral peaks: the notes and chords of a music
// bed, the lines of a hum. Speech pauses over noise (white, pink, brown, a room) have a smooth
// spectrum and score near 0; a bed of held or plucked notes scores near 1.

#include <cstdint>
#include <vector>

class TFftPlan;

// Frames of this many positions (46 ms: 21.5 Hz between bins, narrower than the gap between two
// notes a semitone apart above 370 Hz, and between a chord's notes) are averaged into the
// stretch's power spectrum; at most MaxTonalFrames of them from its middle, for speed.
inline constexpr int TonalFrame = 512;
inline constexpr int MaxTonalFrames = 4;

// The share (0 .. 1) of the power of samples from .. to (positions) between 60 Hz and 5 kHz that
// lies in bins standing 10 dB or more above the median of the bins around them; 0 for a stretch
// shorter than one frame or without power.
float TonalShare(const int16_t* samples, int64_t from, int64_t to);
// The same share, with the power (per frame, the windowed spectrum's power summed over its bins) of the
// stretch's sound that lies outside those peaks: over a bed, the coder's noise between its notes,
// and whatever a voice adds there.
struct TTonalParts {
    float Share = 0.0f;
    double Residual = 0.0;
};
TTonalParts TonalParts(const int16_t* samples, int64_t from, int64_t to);
// The mean power of samples from .. to (squared sample values).
double MeanPower(const int16_t* samples, int64_t from, int64_t to);

// A pause whose sound lies at least this share in narrow spectral peaks holds lines (a hum's with
// its noise scores about 0.7, a bed's notes 0.99 and more), not a broadband noise (noise of any
// colour, a room and silence score near 0): halfway between.
inline constexpr float LinesTonal = 0.5f;

// A stretch of a bed sounds alone where a window of 1.5 frames around it (70 ms: long enough
// for two frames, short enough to follow a line's last syllable) has at least this share in
// peaks: notes and chords alone score 0.99 and more, while a voice fading into them, with its
// gliding pitch, its noise and its formants, keeps the share at 0.97 and less until it is some
// 30 dB under the bed.
inline constexpr float BedAloneShare = 0.98f;
inline constexpr int BedAloneHalfWindow = TonalFrame * 3 / 4;
// A window more than this many times (10 dB) the mean power of the bed's pause is not the bed's alone,
// however much of it lies in peaks: a note's attack stands up to some 8 dB over the bed, a voice's held final
// nasal 20-24 dB (a line's end was cut 97 ms into its "n"). On the music draws the same ends move with 6 dB
// as with 16 dB.
inline constexpr double LouderThanBed = 10.0;
// Where the bed sounds alone before `from` (positions, the start of a quiet run over the bed, where
// the speech before it is over at the latest): walking back from `from` in 10 ms steps while the
// window around each step is the bed's alone, the last such step (`from` itself when its window
// is not); -1 when the bed goes on alone for more than a second (no speech near to follow). With
// bedPower (the mean power of the bed's pause; 0: none) the windows from `from` on that are all more
// than LouderThanBed times that are not the bed's alone: a voice's held final nasal, which the
// level's edge cut into, scores in peaks as a note does.
int64_t BedOnlyFrom(const int16_t* samples, int64_t count, int64_t from, double bedPower = 0.0);

// A voice's soft first sound under a bed (a glide, a "w", an "l") is itself harmonic and keeps the
// share in peaks at 0.98 and more, but it fills the gaps between the bed's notes: a window whose
// sound outside the peaks (TTonalParts::Residual) is more than this many times (6 dB) the pause's own
// (BedResidual) is not the bed's alone. On the tuning draws of the music set the bed's windows between
// its notes' attacks stay within 6 dB of that level at 95 in 100 (the rest are told by what follows
// them), the windows 15-60 ms into a line's speech stand 12 dB and more over it at 99 in 100; the
// soft first sounds the peaks miss stand 6-20 dB over it.
inline constexpr double SoftVoiceRise = 4.0;
// The level of the sound outside the peaks while the bed sounds alone in a quiet run (begin .. end,
// positions): the lower quarter of its 70 ms windows, so that a voice's soft edge or a note's attack
// inside the run moves it little; 0 when the run holds fewer than three windows.
double BedResidual(const int16_t* samples, int64_t count, int64_t begin, int64_t end);

// Where the bed sounds alone after `from` (positions, the end of a quiet run over a bed), walking
// on as BedOnlyFrom walks back (a note's attack at the quiet run's end is the bed's): the last
// step whose window is the bed's alone; -1 when the bed goes on alone for more than a second.
// With bedResidual (BedResidual of the run; 0: none) a window is not the bed's alone either whose
// sound between the peaks stands SoftVoiceRise over the run's; past a note struck (the peaks break
// and hold again) over the lowest of the next three windows' instead, the new notes' own. Such
// windows alone (the peaks holding) do not count towards a note's attack: a voice's soft first
// sound, or the coder's pre-echo just before an attack, is told by what follows it.
int64_t BedOnlyUntil(const int16_t* samples, int64_t count, int64_t from, double bedResidual = 0.0);

// Inside a quiet run over a bed (begin .. end, positions) the bed may not sound alone at its edge: a
// line's soft last or first sound (a diphthong's fading glide, an "l" or a "w") lies under the
// bed's level there, so the run holds it. Walking into the run from the window that lies wholly
// inside it at its start (dir 1) or its end (dir -1) in 10 ms steps, the first step whose window
// the bed has alone; -1 when the edge's own window is the bed's alone (nothing of the speech in the
// run), when none in the run's first second from that edge is, or when what kept the bed from sounding alone
// there, followed on past the run's edge, lasts no longer than a note's attack does (a window's length: a
// note struck just as the run ends). The answer is the first step from which the bed sounds alone
// for a few steps in a row; fewer (a window or two between a voice's soft sounds may score as the
// bed's) count as the voice's, in the walk on past the edge too. Only where that step reads as a
// note's attack, or none in the run's first second is such a step, is the answer the first of
// those brief windows instead, where it passes the attack test itself (else -1).
// With bedResidual (BedResidual of the run; 0: none) a window is the bed's alone only where the
// sound between its peaks stays within SoftVoiceRise of the run's too, up to where the peaks break
// (past a note struck that level no longer holds); windows that fail by that sound alone do not
// count towards the attack's length past the run's edge. Followed back past the run's edge, that
// level holds across breaks in the peaks (a voice's soft last sound breaks them now and then) up to
// a note struck: the power after the break twice that before it or more.
int64_t BedAloneInRun(
    const int16_t* samples, int64_t count, int64_t begin, int64_t end, int64_t dir, double bedResidual = 0.0);

// The spectrum of a bed sounding alone in from .. to (positions): per bin the most power any of its
// frames (TonalFrame, half a frame apart) has there; all zero for a stretch shorter than a frame.
struct TBedSpectrum {
    std::vector<float> Power;
    // The bins of the bed's notes (standing 10 dB over the bins around them) and their skirts.
    std::vector<char> Note;
};
TBedSpectrum BedSpectrum(const int16_t* samples, int64_t count, int64_t from, int64_t to);
// The sound in the gaps of a bed (`bed`, its BedSpectrum) in the window around t (positions,
// BedAloneHalfWindow either side): the power under 400 Hz, away from the bed's notes, by which the
// window's bins stand over 6 dB above the bed's own there, as a share of the bed's power in that
// band; 0 for a window past the recording's ends. A voice's soft first sound ("l", "y", a vowel)
// 10-25 dB under the bed keeps the share in peaks of a bed alone (its harmonics are peaks too),
// but sounds where the bed has none. fft: a plan for TonalFrame, made once for many windows.
double SoundInBedGaps(
    TFftPlan& fft, const int16_t* samples, int64_t count, int64_t t, const TBedSpectrum& bed);
// A window whose sound in the bed's gaps is this share (-45 dB) or more holds a voice's: over the
// bed alone the gaps hold the coder's noise, 50-60 dB under the bed. A voice's soft first sound
// stands 20-45 dB under the bed there (WeakInGaps and less), a new chord's notes, which the bed's
// spectrum from before them does not hold, within 13 dB of it (over WeakInGaps).
inline constexpr double HeardInGaps = 3.2e-5;
inline constexpr double WeakInGaps = 0.05;
// The first frame (TonalFrame, half a frame apart) from `from` to `to` (positions) in which a
// narrow peak under 400 Hz stands 10 dB over its power a frame's length before, within 20 dB of the
// band's loudest bin there: a note struck (a new chord, a voice's rise); -1 for none. A frame of
// digital silence strikes nothing.
int64_t FirstAttackInGaps(const int16_t* samples, int64_t count, int64_t from, int64_t to);
