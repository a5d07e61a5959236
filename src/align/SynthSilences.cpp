#include "SynthSilences.h"

#include <algorithm>
#include <optional>

namespace WordParts {

namespace {

// The run of frames of the synthesized speech where `quiet` holds met first when walking from frame
// `from` by `step` (+1 or -1) over other frames while `reach` holds, all within lo .. hi - 1: its
// first and last frame in the order walked, or nothing when the walk leaves lo .. hi - 1 or `reach`
// ends before such a frame.
struct TQuietRun {
    int64_t Near = 0;
    int64_t Far = 0;
};
template <class Quiet, class Reach>
std::optional<TQuietRun> QuietRunFrom(
    Quiet quiet, int64_t lo, int64_t hi, int64_t from, int64_t step, Reach reach) {
    auto inside = [&](int64_t k) { return k >= lo && k < hi; };
    int64_t k = from;
    while (inside(k) && !quiet(k) && reach(k)) k += step;
    if (!inside(k) || !quiet(k) || !reach(k)) return std::nullopt;
    int64_t far = k;
    while (inside(far + step) && quiet(far + step)) far += step;
    return TQuietRun{k, far};
}

}  // namespace

std::vector<int64_t> SynthHeads(const TSpokenLine& spoken,
                                const TWordQuery& query,
                                const std::vector<TSynthWord>& words) {
    const TFeatures& f = spoken.Features;
    const int64_t speech = std::min(spoken.SpeechFrames, f.Count);
    auto quiet = [&](int64_t k) { return f.Energy[size_t(k)] < query.Threshold; };
    std::vector<int64_t> heads(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const TSynthWord& w = words[i];
        heads[i] = w.SoundStart - w.Start;
        if (i == 0 || !HasSound(w)) continue;
        const auto run = QuietRunFrom(quiet, 0, speech, TFeatures::FrameAt(w.Start), 1, [&](int64_t q) {
            return TFeatures::FirstPosition(q) - w.Start < HeadSlack + TFeatures::Hop;
        });
        if (!run) continue;
        heads[i] = std::max(heads[i], std::min(TFeatures::FirstPosition(run->Far + 1), w.SoundEnd) - w.Start);
    }
    return heads;
}

std::vector<int64_t> SynthMurmurs(const TSpokenLine& spoken,
                                  const TWordQuery& query,
                                  const std::vector<TSynthWord>& words) {
    const TFeatures& f = spoken.Features;
    const int64_t speech = std::min(spoken.SpeechFrames, f.Count);
    auto low = [&](int64_t k) {
        return f.Energy[size_t(k)] < query.Loud - MurmurDrop && f.Frame(k)[0] >= MurmurTilt;
    };
    std::vector<int64_t> murmurs(words.size(), 0);
    for (size_t i = 1; i < words.size(); ++i) {
        const TSynthWord& w = words[i];
        if (!HasSound(w)) continue;
        const auto run = QuietRunFrom(low, 0, speech, TFeatures::FrameAt(w.Start), 1, [&](int64_t q) {
            return TFeatures::FirstPosition(q) - w.Start < HeadSlack + TFeatures::Hop;
        });
        if (!run) continue;
        murmurs[i] =
            std::max<int64_t>(0, std::min(TFeatures::FirstPosition(run->Far + 1), w.SoundEnd) - w.Start);
    }
    return murmurs;
}

// The word after opens with a vowel: the synthesizer's vowels rise to within 2 dB of the line's
// loud speech in its first VowelReach, its "r", "w" and a weak vowel to 5 dB below, its "н", "в",
// "з" stay 11 dB or more below; VowelDrop lies between.
constexpr int64_t VowelReach = MillisecondsToPositions(20);
constexpr float VowelDrop = 3.5f;

std::vector<int64_t> SynthTails(const TSpokenLine& spoken,
                                const TWordQuery& query,
                                const std::vector<TSynthWord>& words,
                                std::vector<bool>& vowelAfter) {
    const TFeatures& f = spoken.Features;
    const int64_t speech = std::min(spoken.SpeechFrames, f.Count);
    auto quiet = [&](int64_t k) { return f.Energy[size_t(k)] < query.Threshold; };
    auto opensLoud = [&](int64_t event) {
        const int64_t q = TFeatures::FrameAt(event);
        for (int64_t j = q; j < std::min(q + VowelReach / TFeatures::Hop, speech); ++j)
            if (f.Energy[size_t(j)] >= query.Loud - VowelDrop) return true;
        return false;
    };
    std::vector<int64_t> tails(words.size(), 0);
    vowelAfter.assign(words.size(), false);
    for (size_t i = 1; i < words.size(); ++i) {
        const int64_t event = words[i].Start;
        const int64_t first = TFeatures::FrameAt(words[i - 1].SoundStart) + 1;
        const int64_t from = std::min(TFeatures::FrameAt(event) - 1, speech - 1);
        const auto run = QuietRunFrom(quiet, first, speech, from, -1, [&](int64_t k) {
            return event - TFeatures::FirstPosition(k + 1) <= TailReach;
        });
        if (!run) continue;
        if (TFeatures::FirstPosition(run->Near + 1) - TFeatures::FirstPosition(run->Far) < MinPause) {
            tails[i] = event - TFeatures::FirstPosition(run->Far);
            vowelAfter[i] = opensLoud(event);
        }
    }
    return tails;
}

std::vector<int64_t> SynthClosures(const TSpokenLine& spoken,
                                   const TWordQuery& query,
                                   const std::vector<TSynthWord>& words) {
    const TFeatures& f = spoken.Features;
    const int64_t speech = std::min(spoken.SpeechFrames, f.Count);
    auto quiet = [&](int64_t k) { return f.Energy[size_t(k)] < query.Threshold; };
    std::vector<int64_t> closures;
    for (const TSynthWord& w : words) {
        if (!HasSound(w)) continue;
        const int64_t last = std::min(TFeatures::FrameAt(w.SoundEnd - TailReach), speech);
        for (int64_t k = TFeatures::FramesCovering(w.Start); k < last; ++k) {
            if (!quiet(k)) continue;
            int64_t e = k;
            while (e < speech && quiet(e)) ++e;
            if (e < last && TFeatures::FirstPosition(e - k) < MinPause)
                closures.push_back((TFeatures::FirstPosition(k) + TFeatures::FirstPosition(e)) / 2);
            k = e;
        }
    }
    return closures;
}

}  // namespace WordParts
