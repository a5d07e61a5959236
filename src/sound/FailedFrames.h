#pragma once
// Where libmpg123 may have failed on a frame. A frame it cannot decode (side information it
// refuses, Huffman data that runs past its granule) still comes out in full length: the granules
// from the failed one on are filled with zeros, without going through the synthesis filter. The
// filter's window turns with every block it synthesizes, and its rounding depends on where the
// window stands; from a failure on, a decoder that failed there rounds a few samples in a
// thousand otherwise than one that did not, for the rest of the stream. A decoder that starts
// after the failure (a range of Decode's main pass) is then no longer the single pass's twin,
// whatever its warm-up, and only the output tells where a failure was: a failed granule comes out
// as exact zeros. So does silence, and so does sound too quiet for 16 bits, or a granule whose
// data are all zero values; they are told apart:
//   - a granule whose side information carries no data (no bits, no values, no scale factors)
//     cannot fail;
//   - nor can a frame whose bit reservoir reaches back beyond what the decoder has seen: the
//     decoder then empties its side information and synthesizes silence;
//   - any other silent granule is decoded again into floating-point samples, from far enough back
//     for the same reservoir, with the granule before it made to decode loud: a granule that went
//     through the synthesis filter then carries that sound on, a failed one stays exact zeros.
// In Layers I and II a failure leaves the zeros from where it happened to the frame's end, and a
// frame that ends in silence counts as failed.
// A chunk whose output is not exactly its frames' length (a frame dropped or merged while
// resynchronising) counts as a failure too.

#include <cstdint>

class TMyPlayer0802;

class TFailedFrameScan {
  public:
    // For a decoder about to decode the player's frames in order from frame start. fresh: from a
    // reset state (no bit reservoir); otherwise it decoded other frames before (the main pass
    // after the measuring pass), which are taken to have filled its reservoir.
    TFailedFrameScan(const TMyPlayer0802& player, int32_t start, bool fresh);

    // Frames first .. first + frames - 1 of the player's table, decoded as one chunk into pcm
    // (bytes). Every chunk the decoder decodes must come here, in order. True when the chunk may
    // hold a frame the decoder failed on.
    bool Chunk(int32_t first, int32_t frames, const unsigned char* pcm, int32_t bytes);

  private:
    struct TFrame {
        bool silenced = false;      // the reservoir fell short: decoded as silence
        bool emptyGranule[2] = {};  // carries no data: cannot fail
    };
    TFrame Look(int32_t frame);
    // Granule g of frame stays exact zeros when decoded again after a loud granule (or cannot be
    // decoded again as this decoder decoded it): it may have failed.
    bool SilentWhenExcited(int32_t frame, int32_t g);

    const TMyPlayer0802& player_;
    const int32_t start_;
    const bool fresh_;
    int32_t frameBytes_ = 0;  // PCM bytes of one frame
    int32_t granules_ = 1;    // synthesis granules of one frame told apart here
    int32_t reservoir_ = 0;   // bytes of main data the decoder holds, never fewer than it has
    int probes_ = 0;          // granules decoded again so far
};
