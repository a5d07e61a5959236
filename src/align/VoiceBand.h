#pragma once
// Part of boundary placement: a voiced ending or onset (a vowel or a nasal fading out or setting
// in) keeps most of its power at its fundamental and first formant, 80 Hz to 1 kHz, where white
// noise holds a sixth of its power and pink noise less than half. Under such noise a faint edge
// that the whole band hides stands out in this band; under noise that lies there (a hum, a music
// bed) it does not. So faint edges are followed in this band too, where the recording's speech
// stands clearer of its noise in it than in the whole band.

#include <atomic>
#include <cstdint>
#include <vector>

#include "Pauses.h"

// The energy of the voice band in the blocks of TEnergyTrack, dB of the block's mean square. Empty
// when cancel (may be null) is set before it is done: JudgeVoiceBand then leaves the band unused.
std::vector<float> MeasureVoiceBand(const int16_t* samples,
                                    int64_t count,
                                    const std::atomic<bool>* cancel = nullptr);

// What the voice band tells of a recording, from its loud speech and the noise inside its pauses.
struct TVoiceBandUse {
    // The speech stands clearly higher over the noise in the band (voiceDb) than in the whole band.
    bool Clearer = false;
    // The band's noise lies so near the loud speech that a voice's fade, 45 dB below its peak,
    // ends under it: what the band shows of a tail is not all of it.
    bool FadeHidden = false;
};

TVoiceBandUse JudgeVoiceBand(const TEnergyTrack& track,
                             const std::vector<float>& voiceDb,
                             const std::vector<TPause>& pauses);
