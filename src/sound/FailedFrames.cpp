#include "FailedFrames.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Mp3Decoder.h"
#include "TMyPlayer0802.h"

namespace {

// The header fields the Layer III side information depends on.
struct THeader {
    bool mpeg1 = false;
    int layer = 0;
    bool crc = false;
    int channels = 1;

    int SideInfoBytes() const { return mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17); }
    int Granules() const { return mpeg1 ? 2 : 1; }
    // Bits before the first granule's fields: main_data_begin, private bits, scfsi.
    int FieldsStart() const {
        return mpeg1 ? 9 + (channels == 1 ? 5 : 3) + 4 * channels : 8 + (channels == 1 ? 1 : 2);
    }
    // Bits of one granule's fields for one channel.
    int FieldBits() const { return mpeg1 ? 59 : 63; }
    int ScalefacCompressBits() const { return mpeg1 ? 4 : 9; }
    int SideInfoOffset() const { return 4 + (crc ? 2 : 0); }
};

THeader HeaderAt(const unsigned char* frame) {
    THeader h;
    h.mpeg1 = ((frame[1] >> 3) & 3) == 3;
    h.layer = 4 - ((frame[1] >> 1) & 3);
    h.crc = (frame[1] & 1) == 0;
    h.channels = (frame[3] >> 6) == 3 ? 1 : 2;
    return h;
}

uint32_t GetBits(const unsigned char* data, int at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++at)
        value = (value << 1) | uint32_t((data[at >> 3] >> (7 - (at & 7))) & 1);
    return value;
}

void PutBits(unsigned char* data, int at, int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i, ++at) {
        const auto mask = static_cast<unsigned char>(1 << (7 - (at & 7)));
        if ((value >> i) & 1)
            data[at >> 3] |= mask;
        else
            data[at >> 3] &= static_cast<unsigned char>(~mask);
    }
}

// One granule's fields for one channel, in side information that starts at `side`.
struct TGranule {
    uint32_t part23 = 0;
    uint32_t bigValues = 0;
    uint32_t scalefacCompress = 0;
    bool refused = false;  // window switching with block type 0: the decoder refuses the frame

    // Carries no data: no bits, no values, no scale factors. Such a granule cannot fail.
    bool Empty() const { return part23 == 0 && bigValues == 0 && scalefacCompress == 0; }
};

TGranule GranuleAt(const unsigned char* side, const THeader& h, int gr, int ch) {
    const int at = h.FieldsStart() + (gr * h.channels + ch) * h.FieldBits();
    TGranule g;
    g.part23 = GetBits(side, at, 12);
    g.bigValues = GetBits(side, at + 12, 9);
    const int sfc = at + 12 + 9 + 8;
    g.scalefacCompress = GetBits(side, sfc, h.ScalefacCompressBits());
    const int ws = sfc + h.ScalefacCompressBits();
    g.refused = GetBits(side, ws, 1) == 1 && GetBits(side, ws + 1, 2) == 0;
    return g;
}

// Makes a granule decode a loud spectrum from `bits` bits of main data that cannot fail: no big
// values and no scale factors, count1 quadruples of table B (four bits each, every pattern a
// value), long blocks at unit gain. Its length stays within the frame's main data.
void MakeLoud(unsigned char* side, const THeader& h, int gr, int ch, uint32_t bits) {
    const int at = h.FieldsStart() + (gr * h.channels + ch) * h.FieldBits();
    PutBits(side, at, 12, bits);
    PutBits(side, at + 12, 9, 0);    // big_values
    PutBits(side, at + 21, 8, 210);  // global_gain: unit scale
    const int sfc = at + 29;
    PutBits(side, sfc, h.ScalefacCompressBits(), 0);
    const int ws = sfc + h.ScalefacCompressBits();
    PutBits(side, ws, 1 + 22, 0);  // no window switching, table and region fields 0
    const int tail = ws + 23;
    if (h.mpeg1) {
        PutBits(side, tail, 3, 1);  // preflag 0, scalefac_scale 0, count1table_select 1
    } else {
        PutBits(side, tail, 2, 1);
    }
}

// Bytes a frame adds to the bit reservoir: all behind its header, CRC and side information.
int32_t MainDataBytes(const TMyPlayer0802& player, int32_t frame) {
    const int32_t length = player.FrameOffsets[frame + 1] - player.FrameOffsets[frame];
    const THeader h = HeaderAt(player.FileData + player.FrameOffsets[frame]);
    if (h.layer != 3) return 0;
    return std::max(0, length - h.SideInfoOffset() - h.SideInfoBytes());
}

bool AllZero(const unsigned char* pcm, int32_t bytes) {
    return std::all_of(pcm, pcm + bytes, [](unsigned char b) { return b == 0; });
}

// Looks at a granule decoded again this often per decoder at most; past that every silent granule
// with data counts as a failure (a long silence encoded with bits).
constexpr int MaxProbes = 256;

}  // namespace

TFailedFrameScan::TFailedFrameScan(const TMyPlayer0802& player, int32_t start, bool fresh)
    : player_(player), start_(start), fresh_(fresh) {
    const bool lsf = player.MpegVersion != 1;
    const int32_t samples = player.Layer == 1 ? 384 : (player.Layer == 3 && lsf ? 576 : 1152);
    frameBytes_ = samples * player.Channels * 2;
    granules_ = player.Layer == 3 && !lsf ? 2 : 1;
    reservoir_ = fresh ? 0 : std::numeric_limits<int32_t>::max();
}

TFailedFrameScan::TFrame TFailedFrameScan::Look(int32_t frame) {
    TFrame seen;
    const int32_t length = player_.FrameOffsets[frame + 1] - player_.FrameOffsets[frame];
    const unsigned char* bytes = player_.FileData + player_.FrameOffsets[frame];
    const THeader h = HeaderAt(bytes);
    if (h.layer != 3 || length < h.SideInfoOffset() + h.SideInfoBytes()) return seen;
    const unsigned char* side = bytes + h.SideInfoOffset();
    const uint32_t mainDataBegin = GetBits(side, 0, h.mpeg1 ? 9 : 8);
    // The decoder's count of reservoir bytes goes up by every frame's main data; counted here
    // from the table's frame lengths, which are never shorter than the headers' own, so that a
    // shortfall is only ever seen where the decoder sees one too.
    seen.silenced = int64_t(mainDataBegin) > reservoir_;
    const int32_t cap = h.mpeg1 ? 511 : 255;
    reservoir_ =
        int32_t(std::min<int64_t>(cap, int64_t(std::min(reservoir_, cap)) + MainDataBytes(player_, frame)));
    if (seen.silenced) return seen;
    bool empty[2] = {true, true};
    for (int gr = 0; gr < h.Granules(); ++gr) {
        for (int ch = 0; ch < h.channels; ++ch) {
            const TGranule g = GranuleAt(side, h, gr, ch);
            if (g.refused) return seen;  // the whole frame fails
            empty[gr] = empty[gr] && g.Empty();
        }
    }
    seen.emptyGranule[0] = empty[0];
    seen.emptyGranule[1] = h.Granules() == 2 && empty[1];
    return seen;
}

bool TFailedFrameScan::SilentWhenExcited(int32_t frame, int32_t g) {
    // A granule that decodes to silence still goes through the synthesis filter, while a failed
    // one does not: decoded again with the granule before it made loud (which changes neither
    // its bits nor its reservoir), the first rings on in the second, in floating point.
    if (probes_ >= MaxProbes || frame - 1 < start_) return true;
    ++probes_;
    const THeader h = HeaderAt(player_.FileData + player_.FrameOffsets[frame]);
    const THeader before = HeaderAt(player_.FileData + player_.FrameOffsets[frame - 1]);
    if (h.layer != 3 || before.layer != 3 || before.mpeg1 != h.mpeg1) return true;
    // Back far enough for the whole reservoir (511 bytes, 255 at the lower rates) to come from
    // frames decoded again, or to where this decoder started from a reset state.
    const int32_t reservoir = h.mpeg1 ? 511 : 255;
    int32_t from = frame - 1;
    int32_t mainData = MainDataBytes(player_, from);
    constexpr int32_t MaxFramesBack = 128;
    while (from > start_ && mainData < reservoir && frame - from < MaxFramesBack) {
        --from;
        mainData += MainDataBytes(player_, from);
    }
    if (mainData < reservoir && !(from == start_ && fresh_)) return true;

    const int32_t begin = player_.FrameOffsets[from];
    std::vector<unsigned char> bytes(player_.FileData + begin,
                                     player_.FileData + player_.FrameOffsets[frame + 1]);
    const int32_t beforeAt = player_.FrameOffsets[frame - 1] - begin;
    const int32_t beforeLength = player_.FrameOffsets[frame] - player_.FrameOffsets[frame - 1];
    if (beforeLength < before.SideInfoOffset() + before.SideInfoBytes()) return true;
    unsigned char* side = bytes.data() + beforeAt + before.SideInfoOffset();
    // The granule before's main data: what its frame's main data holds from where the frame's
    // granules start (main_data_begin bytes back) after the granules ahead of it.
    const int last = before.Granules() - 1;
    int64_t bits = 8 * (int64_t(GetBits(side, 0, before.mpeg1 ? 9 : 8)) + MainDataBytes(player_, frame - 1));
    for (int gr = 0; gr < last; ++gr) {
        for (int ch = 0; ch < before.channels; ++ch) bits -= GranuleAt(side, before, gr, ch).part23;
    }
    const int64_t perChannel = std::min<int64_t>(256, bits / before.channels);
    if (perChannel < 16) return true;
    for (int ch = 0; ch < before.channels; ++ch) MakeLoud(side, before, last, ch, uint32_t(perChannel));

    const std::vector<std::vector<float>> decoded = DecodeFramesAsFloat(bytes.data(), bytes.size());
    if (decoded.size() != size_t(frame - from + 1)) return true;
    const std::vector<float>& samples = decoded.back();
    const size_t granule = samples.size() / size_t(granules_);
    const auto first = samples.begin() + ptrdiff_t(granule * size_t(g));
    return std::all_of(first, first + ptrdiff_t(granule), [](float v) { return v == 0.0f; });
}

bool TFailedFrameScan::Chunk(int32_t first, int32_t frames, const unsigned char* pcm, int32_t bytes) {
    bool failed = bytes != frames * frameBytes_;
    const int32_t granuleBytes = frameBytes_ / granules_;
    for (int32_t i = 0; i < frames; ++i) {
        if (player_.Layer != 3) {
            // Layers I and II fail between two blocks of the synthesis filter, which leaves the
            // frame's last block (32 samples of every channel) zeros; so does silence, which is
            // not told apart here.
            const int32_t block = 32 * player_.Channels * 2;
            failed = failed || AllZero(pcm + int64_t(i + 1) * frameBytes_ - block, block);
            continue;
        }
        const TFrame frame = Look(first + i);
        for (int32_t g = 0; g < granules_ && !failed; ++g) {
            if (frame.silenced || frame.emptyGranule[g]) continue;
            failed = AllZero(pcm + int64_t(i) * frameBytes_ + int64_t(g) * granuleBytes, granuleBytes) &&
                     SilentWhenExcited(first + i, g);
        }
    }
    return failed;
}
