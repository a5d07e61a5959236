#pragma once
// Stage: pause finding. In: the recording on the timeline (16-bit samples). Out: its energy in
// 5 ms blocks, the levels of its noise floor and speech, and its pauses (TPauseAnalysis), where
// the energy stays near the recording's own noise floor; plus two measures on the energy that
// boundary placement asks for (HiddenTail, QuietestPosition). The thresholds adapt to each
// recording, so that noise, another voice or another microphone move them with it. Nothing here
// knows the text, the synthesized speech or the warp.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Levels.h"
#include "TimelineUnits.h"

// Energy in blocks of Step positions (5 ms), dB of the block's mean square: of the signal, and of
// its first difference, which weighs the high frequencies where fricatives and bursts lie and
// where hum and pink noise are weak.
struct TEnergyTrack {
    static constexpr int Step = int(MillisecondsToPositions(5));
    std::vector<float> Db;
    std::vector<float> HighDb;
    int64_t Blocks() const { return int64_t(Db.size()); }
};

// A run of quiet blocks. Begin .. End are the positions of the quiet run; SpeechEnd is where the
// speech before it fades into the noise floor, SpeechStart where the speech after it rises out
// of it (SpeechEnd <= SpeechStart, both inside Begin .. End).
struct TPause {
    int64_t Begin = 0;
    int64_t End = 0;
    int64_t SpeechEnd = 0;
    int64_t SpeechStart = 0;
    // The share of the quiet run's sound in narrow spectral peaks (TonalShare): near 1 over a bed
    // of music or a hum, near 0 over noise or silence.
    float Tonal = 0.0f;
    // Over a bed of music by the recording's pauses: most of them are a bed's (MarkBedPauses), so
    // this one is too, though a note's attack may have lowered its own share below BedTonal.
    // OverBed (BedEdges.h) tells either.
    bool Bed = false;
    // Over a bed of music: where the bed sounds alone before the quiet run (BedOnlyFrom, no window
    // far louder than the pause), so where the speech before it has gone under the bed; -1
    // elsewhere.
    int64_t BedFrom = -1;
    // Over a bed of music: where the bed sounds alone after the quiet run (BedOnlyUntil), so
    // where the speech after it has begun at the latest; -1 elsewhere.
    int64_t BedUntil = -1;
    // Over a bed of music whose quiet run does not begin with the bed alone (a line's soft last
    // sound under the bed's level): the first step in the run where the bed sounds alone; -1 when it
    // does begin so (BedAloneInRun).
    int64_t RunAloneFrom = -1;
    // Over a bed of music whose quiet run does not end with the bed alone (a line's soft first sound
    // under the bed's level): the last step in the run where the bed sounds alone; -1 when it does
    // end so.
    int64_t RunAloneUntil = -1;
    // Over a bed of music: the sound in the bed's gaps (SoundInBedGaps) around the quiet run's
    // end, against the bed of the run's first half, one share per 10 ms step from LowVoiceFrom:
    // where a line's soft first sound lies under the bed. Empty elsewhere and for a run too short
    // to hold the bed's spectrum.
    int64_t LowVoiceFrom = 0;
    std::vector<float> LowVoice = {};
    // Over a bed of music: the same around the quiet run's beginning (MarkTailVoice), one share per
    // 10 ms step from TailVoiceFrom while the windows end before the first note struck and within
    // the walk's reach: where a line's soft last sound lies under the bed. Empty elsewhere and where the bed
    // after it is too short to read.
    int64_t TailVoiceFrom = 0;
    std::vector<float> TailVoice = {};
    int64_t Length() const { return SpeechStart - SpeechEnd; }
};

// Everything the boundaries need of the recording's quiet: its energy, the levels fitted to its
// noise (of the energy and of its first difference), and its pauses in order.
struct TPauseAnalysis {
    TEnergyTrack Track;
    TLevels Levels;
    TLevels HighLevels;
    std::vector<TPause> Pauses;
    // The energy in the voice band (VoiceBand.h), in Db only, when the speech stands clearer of the
    // noise there than in the whole band; empty otherwise.
    TEnergyTrack VoiceTrack;
    // Whether a voice's fade ends under the voice band's noise (TVoiceBandUse::FadeHidden).
    bool VoiceFadeHidden = false;
    // A few octave bands' energy (RoomDecay.h), for line edges only; empty otherwise, and in the
    // analysis an alignment hands on, once its lines are placed.
    std::vector<std::vector<float>> Bands;
};

// The stage in one call: the pauses of at least minLength positions, found once with levels of
// the whole recording, then again with edges fitted to the noise inside those pauses. The voice
// band is measured only for line edges (withVoiceBand): the words do not use it. cancel (may be
// null) stops the measuring of the room's bands (RoomDecay.h) and of the voice band: the caller
// then uses nothing here.
TPauseAnalysis FindRecordingPauses(const int16_t* samples,
                                   int64_t count,
                                   int64_t minLength,
                                   bool withVoiceBand = true,
                                   const std::atomic<bool>* cancel = nullptr);

// Marks TPause::Bed: where more than half of the pauses of two tonal frames or longer lie over a bed
// of music (Tonal >= BedTonal), the bed plays on under the whole recording, and every pause whose
// sound is at least half in peaks (LinesTonal) is taken for the bed's too: a note's attack, the
// bed's own noise or the voice's faint edge in the frames measured lowers a bed pause's share (to
// 0.6-0.9 on the bench's beds), while a hum's with its noise scores about 0.7 in every pause and
// noise near 0, so neither makes a majority of beds.
void MarkBedPauses(std::vector<TPause>& pauses);

// Fills TPause::LowVoice of a pause over a bed: the sound in the bed's gaps (SoundInBedGaps) from
// 400 ms inside its quiet run (at most from its start) to 600 ms past its end (as far as a line's start may
// have gone late: the run may end at a note struck before the voice), against the bed's spectrum in the run's
// first half; nothing for a run shorter than three tonal frames.
void MarkLowVoice(const int16_t* samples, int64_t count, TPause& p);
// Fills TPause::TailVoice of a pause over a bed: from 100 ms before its quiet run up to the first
// note struck under 400 Hz after the run's beginning (FirstAttackInGaps), and no further than the
// walk from a line's end may read (about 550 ms into the run), against the bed's spectrum from
// 200 ms into the run (past a voice's soft last sound) up to the next note struck or 600 ms past
// the run's end (a melody note may end the run while the chord holds); nothing where that is
// shorter than one and a half tonal frames. After a short run what is read may hold the next
// line's voice, unless that voice strikes a note under 400 Hz.
void MarkTailVoice(const int16_t* samples, int64_t count, TPause& p);

TEnergyTrack MeasureEnergy(const int16_t* samples, int64_t count);
// Quiet runs of at least minLength positions, in order; a run at the very start or end of the
// recording counts too. A block is quiet when both of its energies are below their thresholds
// (levels of Db, high of HighDb).
std::vector<TPause> FindPauses(const TEnergyTrack& track,
                               const TLevels& levels,
                               const TLevels& high,
                               int64_t minLength);
// Raises the edges (and thresholds, to at least the edges) of levels and high to the upper
// fluctuations of the noise inside the pauses found with them, so that a pause's speech edges are
// where the speech stands out of this recording's noise, not where the noise itself flickers (brown
// noise and hum wander several dB from block to block). Unchanged when the pauses hold too little.
void FitEdgesToNoise(const TEnergyTrack& track,
                     const std::vector<TPause>& pauses,
                     TLevels& levels,
                     TLevels& high);
// How far a line's speech goes on under the noise after lastSpeech, positions: its fading level
// just before lastSpeech, carried on at the same slope, from the edge down to tailDb below the
// line's loudest block (from firstSpeech on). 0 where the edge lies tailDb or more below that
// block: the tail was followed to its end.
int64_t HiddenTail(
    const TEnergyTrack& track, float edge, int64_t firstSpeech, int64_t lastSpeech, float tailDb);
// The same on any series of blocks (Db or HighDb of a track).
int64_t HiddenTail(
    const std::vector<float>& db, float edge, int64_t firstSpeech, int64_t lastSpeech, float tailDb);
// The quietest position within from .. to (smoothed over 15 ms), for a boundary where no pause is.
int64_t QuietestPosition(const TEnergyTrack& track, int64_t from, int64_t to);
