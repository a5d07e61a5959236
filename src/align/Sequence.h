#pragma once
// The frames the warp matches: fixed-dimension vectors, one per 10 ms frame of the features
// (TFeatures::Hop positions), for the recording and for the synthesized speech alike. Plain data
// handed from the features and the synthesis to the warp.

#include <cstdint>
#include <vector>

// Frames of fixed dimension, frame by frame: in Values, or in another sequence's values that
// View points into (which must outlive this one).
struct TSequence {
    int Dim = 0;
    int64_t Count = 0;
    std::vector<float> Values;
    const float* View = nullptr;
    const float* Frame(int64_t i) const { return (View ? View : Values.data()) + i * Dim; }
    // Frames from .. from + count - 1 of this one, as a view into it.
    TSequence Slice(int64_t from, int64_t count) const { return {Dim, count, {}, Frame(from)}; }
};

// Where one line's synthesized speech lies in a query: frames From .. To - 1 (To > From).
struct TQueryLine {
    int64_t From = 0;
    int64_t To = 0;
    std::vector<int64_t> Words = {};  // the frames where its words start, From <= frame < To, ascending
};

// The synthesized side of a stretch of lines, as the warp takes it: their frames in order (with
// the silence around them) and where each line's speech lies.
struct TQuery {
    TSequence Frames;
    std::vector<TQueryLine> Lines;
};
