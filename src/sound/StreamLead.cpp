#include "StreamLead.h"

#include <algorithm>

namespace {

uint32_t BigEndian32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

constexpr int32_t Mpeg1SampleRates[3] = {44100, 48000, 32000};

// The Xing/Info tag's fields, as players read them: the tag lies behind the side information,
// whose length depends on the version and on mono or not (not on the layer or a CRC).
void ReadXingTag(const unsigned char* frame, int64_t size, bool lowRate, bool mono, TStreamLead& lead) {
    const int64_t at = 4 + (lowRate ? (mono ? 9 : 17) : (mono ? 17 : 32));
    if (at + 8 > size) return;
    const unsigned char* tag = frame + at;
    if (BigEndian32(tag) != BigEndian32(reinterpret_cast<const unsigned char*>("Xing")) &&
        BigEndian32(tag) != BigEndian32(reinterpret_cast<const unsigned char*>("Info")))
        return;
    const uint32_t flags = BigEndian32(tag + 4);
    int64_t p = at + 8;
    uint32_t frames = 0;
    uint32_t bytes = 0;
    if (flags & 1) {
        if (p + 4 > size) return;
        frames = BigEndian32(frame + p);
        p += 4;
    }
    if (flags & 2) {
        if (p + 4 > size) return;
        bytes = BigEndian32(frame + p);
        p += 4;
    }
    if (flags & 4) p += 100;  // table of contents
    if (flags & 8) p += 4;    // quality
    // A tag that counts neither frames nor bytes says nothing: the frame is played as sound.
    lead.HeaderFrame = frames != 0 || bytes != 0;
    lead.TagFrames = frames;
    // LAME tag: a 9-byte encoder name, then 12 bytes of fields, then delay and padding in 24 bits.
    if (p + 24 > size) return;
    const unsigned char* version = frame + p;
    const bool known = std::equal(version, version + 4, "LAME") || std::equal(version, version + 4, "Lavf") ||
                       std::equal(version, version + 4, "Lavc");
    if (!known) return;
    const unsigned char* d = version + 21;
    lead.EncoderDelays = true;
    lead.EncoderDelay = int32_t((uint32_t{d[0]} << 4) | (d[1] >> 4));
    lead.EncoderPadding = int32_t(((uint32_t{d[1]} & 15) << 8) | d[2]);
}

// The Fraunhofer header: fixed place, version 1 only.
void ReadVbriTag(const unsigned char* frame, int64_t size, TStreamLead& lead) {
    constexpr int64_t at = 4 + 32;
    if (at + 18 > size ||
        BigEndian32(frame + at) != BigEndian32(reinterpret_cast<const unsigned char*>("VBRI")))
        return;
    if (((frame[at + 4] << 8) | frame[at + 5]) != 1) return;
    lead.TagFrames = BigEndian32(frame + at + 14);
    if (BigEndian32(frame + at + 10) != 0 || lead.TagFrames != 0) lead.HeaderFrame = true;
}

}  // namespace

int64_t TStreamLead::SkippedSamples() const {
    int64_t skipped = HeaderFrame ? SamplesPerFrame : 0;
    if (EncoderDelays) skipped += EncoderDelay + DecoderDelaySamples;
    return skipped;
}

double TStreamLead::LeadSeconds() const {
    return SampleRate > 0 ? double(SkippedSamples()) / SampleRate : 0.0;
}

double TStreamLead::PlayableSeconds(int64_t frameCount) const {
    if (SampleRate <= 0) return 0.0;
    const int64_t frames =
        TagFrames != 0 ? int64_t(TagFrames) : std::max<int64_t>(0, frameCount - (HeaderFrame ? 1 : 0));
    int64_t samples = frames * SamplesPerFrame;
    if (EncoderDelays) samples -= EncoderDelay + EncoderPadding;
    return double(std::max<int64_t>(0, samples)) / SampleRate;
}

TStreamLead ReadStreamLead(const unsigned char* frame, int64_t size) {
    TStreamLead lead;
    if (frame == nullptr || size < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return lead;
    const int versionCode = (frame[1] >> 3) & 3;  // 0: MPEG-2.5, 2: MPEG-2, 3: MPEG-1
    const int layerCode = (frame[1] >> 1) & 3;    // 1: III, 2: II, 3: I
    const int rateCode = (frame[2] >> 2) & 3;
    if (versionCode == 1 || layerCode == 0 || rateCode == 3) return lead;
    const bool lowRate = versionCode != 3;
    lead.SampleRate = Mpeg1SampleRates[rateCode] / (versionCode == 3 ? 1 : versionCode == 2 ? 2 : 4);
    lead.SamplesPerFrame = layerCode == 3 ? 384 : (layerCode == 1 && lowRate) ? 576 : 1152;
    const bool mono = (frame[3] >> 6) == 3;
    ReadXingTag(frame, size, lowRate, mono, lead);
    if (!lead.HeaderFrame) ReadVbriTag(frame, size, lead);
    return lead;
}
