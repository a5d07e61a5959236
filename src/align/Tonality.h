#pragma once
// How much of a stretch of sound lies in narrow spectral peaks: the notes and chords of a music
// bed, the lines of a hum. Speech pauses over noise (white, pink, brown, a room) have a smooth
// spectrum and score near 0; a bed of held or plucked notes scores near 1.

#include <cstdint>

// Frames of this many positions (46 ms: 21.5 Hz between bins, narrower than the gap between two
// notes a semitone apart above 370 Hz, and between a chord's notes) are averaged into the
// stretch's power spectrum; at most MaxTonalFrames of them from its middle, for speed.
inline constexpr int TonalFrame = 512;
inline constexpr int MaxTonalFrames = 4;

// The share (0 .. 1) of the power of samples from .. to (positions) between 60 Hz and 5 kHz that
// lies in bins standing 10 dB or more above the median of the bins around them; 0 for a stretch
// shorter than one frame or without power.
float TonalShare(const int16_t* samples, int64_t from, int64_t to);
