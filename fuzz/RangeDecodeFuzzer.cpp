// Decode's main pass split into ranges against one pass, on any bytes as the recording: the
// samples must be the same, bit for bit, with 2 and with 8 ranges. libFuzzer's mutations of the
// seed recordings are damaged recordings: frames it cannot decode, a reservoir that points into
// garbage, headers that make the decoder resynchronise.

#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "FuzzSupport.h"
#include "TMyPlayer0802.h"
#include "Timeline.h"

namespace {

// 32 MiB of samples per decode; a stray header can stretch the timeline far beyond that.
constexpr int64_t MaxDecodedPositions = 16 * 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = ScratchPath("ranges.mp3");
    // 9 MiB of fixed buffers: one player for the whole run, as in the program.
    static const std::unique_ptr<TMyPlayer0802> player = std::make_unique<TMyPlayer0802>();
    WriteScratch(path, data, size);

    std::vector<int16_t> single;
    for (const int32_t ranges : {1, 2, 8}) {
        player->Release();
        player->FileName = path;
        if (!player->Open()) return 0;
        if (ranges == 1) {
            const int64_t length = player->MeasureTimeline();
            if (length > MaxDecodedPositions) {
                player->Release();
                return 0;
            }
            // Decoded from a fresh decoder, as the ranged decodes are.
            player->Release();
            player->FileName = path;
            FUZZ_CHECK(player->Open());
        }
        player->DecodeOverride.Ranges = ranges;
        int16_t* samples = nullptr;
        int32_t count = 0;
        try {
            player->Decode(&samples, nullptr, &count);
        } catch (const std::bad_alloc&) {
            player->Release();
            return 0;
        }
        const std::vector<int16_t> decoded(samples, samples + count);
        ReleaseSamples(samples);
        if (ranges == 1) {
            single = decoded;
        } else {
            FUZZ_CHECK(decoded == single);
        }
    }
    player->Release();
    return 0;
}
