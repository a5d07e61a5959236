#pragma once
// What the parts of word timing share (Words.cpp; the text's words: WordText.cpp).

#include "SpeechSynth.h"

// Whether the synthesizer gave the word any sound of its own.
inline bool HasSound(const TSynthWord& w) { return w.SoundEnd > w.SoundStart; }
