#include "Synthesis.h"

#include <algorithm>

#include "SpeechSynth.h"

std::string TSpeechCache::Key(const std::string& voice, const std::string& utf8Text) {
    return voice + '\n' + utf8Text;
}

TSpokenLinePtr TSpeechCache::Find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = lines_.find(key);
    return it == lines_.end() ? nullptr : it->second;
}

void TSpeechCache::Keep(TLines lines) {
    std::lock_guard lock(mutex_);
    int64_t frames = 0;
    for (const auto& entry : lines) frames += entry.second->Features.Count;
    // Earlier lines stay as long as there is room.
    for (const auto& [key, line] : lines_) {
        if (lines.count(key)) continue;
        frames += line->Features.Count;
        if (frames > keptFrames_) break;
        lines.emplace(key, line);
    }
    lines_ = std::move(lines);
}

TSpokenLine SpokenLineOf(std::vector<int16_t> speech, const std::vector<int64_t>& words) {
    TSpokenLine line;
    line.SpeechFrames = TFeatures::FramesCovering(int64_t(speech.size()));
    for (int64_t w : words) {
        const int64_t frame = TFeatures::FrameAt(w);
        if (frame < line.SpeechFrames && (line.WordFrames.empty() || frame > line.WordFrames.back()))
            line.WordFrames.push_back(frame);
    }
    speech.resize(size_t(line.SpeechFrames + GapFrames) * TFeatures::Hop, 0);
    line.Features = ComputeFeatures(speech.data(), int64_t(speech.size()));
    return line;
}

std::vector<TSpokenLinePtr> SpeakLines(const std::vector<std::string>& utf8Texts,
                                       const std::string& voice,
                                       TSpeechCache* cache,
                                       const std::function<void(size_t done)>& progress,
                                       const std::atomic<bool>* cancel) {
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    std::vector<TSpokenLinePtr> spoken(utf8Texts.size());
    TSpeechCache::TLines current;
    size_t done = 0;
    // The lines the cache does not hold are spoken together, several at a time.
    std::vector<size_t> unknown;
    std::vector<std::string> texts;
    for (size_t i = 0; i < utf8Texts.size(); ++i) {
        const std::string key = TSpeechCache::Key(voice, utf8Texts[i]);
        if (auto known = cache ? cache->Find(key) : nullptr) {
            spoken[i] = known;
            current[key] = known;
            if (progress) progress(++done);
        } else {
            unknown.push_back(i);
            texts.push_back(utf8Texts[i]);
        }
    }
    TSpeechSynth::Instance().SpeakAll(
        voice, SynthRate, texts,
        [&](size_t n, bool ok, std::vector<int16_t>& speech, std::vector<TSynthWord>& words) {
            auto line = std::make_shared<TSpokenLine>(SpokenLineOf(speech, WordStarts(words)));
            line->Words = std::move(words);
            spoken[unknown[n]] = line;
            // A line that failed is empty for this alignment only: the failure may pass.
            if (ok) current[TSpeechCache::Key(voice, texts[n])] = std::move(line);
            if (progress) progress(++done);
        },
        cancel);
    if (cache && !cancelled()) cache->Keep(std::move(current));
    return spoken;
}

TQuery SpokenQuery(const std::vector<const TSpokenLine*>& lines, const TNormalization& n) {
    TQuery query;
    int64_t frames = GapFrames;
    for (const TSpokenLine* line : lines) frames += line->Features.Count;
    query.Frames.Values.reserve(size_t(frames * NormalizedDim));
    const std::vector<int16_t> quiet(size_t(GapFrames) * TFeatures::Hop, 0);
    AppendNormalized(ComputeFeatures(quiet.data(), int64_t(quiet.size())), n, query.Frames);
    for (const TSpokenLine* line : lines) {
        const int64_t from = query.Frames.Count;
        TQueryLine q{from, from + std::max<int64_t>(1, line->SpeechFrames), {}};
        for (int64_t w : line->WordFrames) q.Words.push_back(from + w);
        query.Lines.push_back(std::move(q));
        AppendNormalized(line->Features, n, query.Frames);
    }
    return query;
}
