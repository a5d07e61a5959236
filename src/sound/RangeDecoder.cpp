#include "RangeDecoder.h"

#include <algorithm>
#include <new>
#include <utility>

#include "FailedFrames.h"
#include "TMyPlayer0802.h"

void TDecodeProgress::ChunkDone() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++chunks_;
    }
    changed_.notify_one();
}

void TDecodeProgress::RangeStarting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
}

void TDecodeProgress::RangeEnded() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    changed_.notify_one();
}

int32_t TDecodeProgress::ChunksDone() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return chunks_;
}

int32_t TDecodeProgress::WaitBeyond(int32_t seen, bool& running) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return chunks_ > seen || running_ == 0; });
    running = running_ > 0;
    return chunks_;
}

TRangeDecoder::TRangeDecoder(const TMyPlayer0802& player,
                             int16_t* samples,
                             int32_t sampleCount,
                             int32_t first,
                             int32_t end,
                             int32_t warmupFrames,
                             std::function<void()> onStart)
    : player_(player),
      first_(first),
      end_(end),
      warmupFrames_(warmupFrames),
      onStart_(std::move(onStart)),
      mapper_(samples, sampleCount, player.Channels, player.FrameDuration) {}

void TRangeDecoder::Run(const std::atomic<bool>& stop, TDecodeProgress& progress) noexcept {
    try {
        DecodeRange(stop, progress);
    } catch (...) {
        // Not completed: the range is decoded again in order.
        completed_ = false;
    }
    progress.RangeEnded();
}

void TRangeDecoder::DecodeRange(const std::atomic<bool>& stop, TDecodeProgress& progress) {
    if (onStart_) onStart_();
    InitMP3(&decoder_);
    pcm_.reset(new unsigned char[TMyPlayer0802::WaveImageSize]);
    unsigned char* pcm = pcm_.get();
    TFailedFrameScan scan(player_, first_ - warmupFrames_, true);
    // Whole chunks, as the main pass feeds them: a frame left in the queue at the end of one
    // chunk is then decoded with the next, as it would be there. The warm-up's own failures
    // (its first frames lack their reservoir) are the single pass's too, where it matters: past
    // its first frames the decoder reads the same bytes the single pass reads.
    for (int32_t chunk = first_ - warmupFrames_; chunk < first_; chunk += 10) {
        const int32_t bytes = player_.DecodeFramesWith(decoder_, chunk, chunk + 10, pcm);
        scan.Chunk(chunk, 10, pcm, bytes);
        if (chunk + 10 >= first_) warmupTail_.assign(pcm, pcm + bytes);
    }
    for (int32_t chunk = first_; chunk < end_; chunk += 10) {
        if (stop.load(std::memory_order_relaxed)) return;
        const int32_t framesInChunk = FramesInChunk(chunk, player_.FrameCount);
        const int32_t bytes = player_.DecodeFramesWith(decoder_, chunk, chunk + framesInChunk, pcm);
        if (scan.Chunk(chunk, framesInChunk, pcm, bytes)) mayHaveFailed_ = true;
        mapper_.Map(pcm, chunk, framesInChunk, bytes);
        if (chunk + 10 >= end_) lastChunk_.assign(pcm, pcm + bytes);
        progress.ChunkDone();
    }
    completed_ = true;
}
