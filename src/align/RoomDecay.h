#pragma once
// Boundary placement in a room: its tail told from a voice by how each band of it decays. A
// room's sound dies away in every band at a steady rate of its own (its reverberation time at that
// pitch), so after the voice stops each band falls from where it stood at that rate; a voice that
// goes on, however softly, holds or renews some band above what the decay of the blocks before it
// leaves there.

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// The energy of a few octave bands in the blocks of TEnergyTrack, dB of the block's mean square:
// one track per band, low to high. Empty when cancel (may be null) is set before they are done.
std::vector<std::vector<float>> MeasureRoomBands(const int16_t* samples,
                                                 int64_t count,
                                                 const std::atomic<bool>* cancel = nullptr);

// Each band's rate of decay (dB per block) and its noise. A band none of whose tails stands clear
// of its noise long enough has no rate: it tells nothing of a decay (not that it holds its level).
struct TBandDecay {
    std::vector<std::optional<double>> Fall;
    std::vector<float> Noise;
};

// The rates from the room's own tails: each band's fall over every tail from (from[i]) to its last
// block (to[i]), where it stands clear of its noise, the median over the tails. noise: the bands'
// levels in the pauses.
TBandDecay MeasureBandDecay(const std::vector<std::vector<float>>& bands,
                            const std::vector<float>& noise,
                            const std::vector<int64_t>& from,
                            const std::vector<int64_t>& to);

// The bands' noise: the median block of each inside the blocks listed.
std::vector<float> BandNoise(const std::vector<std::vector<float>>& bands, const std::vector<int64_t>& quiet);

// The last block in lo .. hi where the bands clear of their noise, of those with a rate, stand, on
// average, above what their decay from Lag blocks earlier leaves there: the voice renews its energy there,
// and a room's sound alone does not. lo when no block does.
int64_t LastRenewal(const std::vector<std::vector<float>>& bands,
                    const TBandDecay& decay,
                    int64_t lo,
                    int64_t hi);

// The last block in lo .. hi where the shape of the bands' spectrum changes (a phone giving way to
// the next, a voice's last phone to the room's sound, whose shape holds as it dies away); -1 when
// none does, or when the bands rise out of that change as a new sound sets in (told by the bands
// with a rate: with none, no change is ruled out, so callers need one).
int64_t LastChangeOfSound(const std::vector<std::vector<float>>& bands,
                          const TBandDecay& decay,
                          int64_t lo,
                          int64_t hi);
