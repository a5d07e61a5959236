#pragma once
// Part of boundary placement: a voiced ending or onset (a vowel or a nasal fading out or setting
// in) keeps most of its power at its fundamental and first formant, 80 Hz to 1 kHz, where white
// noise holds a sixth of its power and pink noise less than half. Under such noise a faint edge
// that the whole band hides stands out in this band; under noise that lies there (a hum, a music
// bed) it does not. So faint edges are followed in this band too, where the recording's speech
// stands clearer of its noise in it than in the whole band.

#include <cstdint>
#include <vector>

#include "Pauses.h"

// The energy of the voice band in the blocks of TEnergyTrack, dB of the block's mean square.
std::vector<float> MeasureVoiceBand(const int16_t* samples, int64_t count);

// Whether the recording's loud speech stands clearly higher over the noise inside its pauses in
// the voice band (voiceDb) than in the whole band (track.Db).
bool VoiceBandClearer(const TEnergyTrack& track,
                      const std::vector<float>& voiceDb,
                      const std::vector<TPause>& pauses);
