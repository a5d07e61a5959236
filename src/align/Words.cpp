#include "Words.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "FailureResult.h"
#include "Features.h"
#include "Levels.h"
#include "SynthSilences.h"
#include "Warp.h"
#include "WordEdges.h"
#include "WordParts.h"

using WordParts::GapDrop;
using WordParts::HasSound;
using WordParts::MinPause;
using WordParts::OneSyllable;
using WordParts::RussianJoins;
using WordParts::SynthClosures;
using WordParts::SynthHeads;
using WordParts::SynthMurmurs;
using WordParts::SynthTails;
using WordParts::TBoundary;
using WordParts::TGap;
using WordParts::TJoin;
using WordParts::TMappedWord;
using WordParts::TWordQuery;

namespace {
// A silence frame before and after the synthesized speech, so that the quiet at the ends of the
// segment has something to match (the warp gives it as many frames as there are). One, so that a
// segment that starts or ends right in the speech loses no frame of it to the silence.
constexpr int PadFrames = 1;
// A silence inside the synthesized speech keeps this many frames. The recording may pause longer
// anywhere (the warp gives one frame as many of its frames as it needs), but the warp never takes
// the recording at more than twice the synthesized pace, so a long synthesized pause where the
// reader made none would pull the words around it apart.
constexpr int KeptSilenceFrames = 3;
// The warp: the full matrix up to this many cells, coarser first when there are more; then a band
// this many frames either side of the path at each finer resolution. At the coarsest resolution a
// line's short words are a frame or two, and its path can run a whole word (up to 130 ms in
// running speech) off: the band must hold that, or the finer warps keep the error.
constexpr int64_t CoarseCells = 10'000;
constexpr int BandRadius = 13;
// A diagonal step of the warp weighs twice a step aside, so that no shape of the path is cheaper
// than another for its own sake: two voices' frames lie about as far apart as speech and silence
// do, and a warp that favours its diagonal (as the line alignment's, on long stretches, rightly
// does) keeps the synthesizer's rhythm inside a line, running the words on through a reader's
// pause and leaving a drawn-out word's end to the words after it.
constexpr double DiagonalWeight = 2.0;
// Skipping a recording frame at the segment's ends costs this share of matching unrelated frames.
constexpr double SkipShare = 0.75;
// Frame pairs that measure what matching unrelated frames costs, once per resolution of the warp:
// their median lies within a few percent of the whole's (all a skip cost needs), and more pairs
// took as long as the warp's band at each resolution.
constexpr int64_t WarpPairs = 1001;
// The pauses that tell the recording's noise (as the alignment finds them).
constexpr int64_t NoisePause = 12 * TEnergyTrack::Step;
// The reader's pace against the synthesizer's, as far as it stretches the synthesized speech and
// the silence at a word's head.
constexpr double MaxPace = 2.0;
// The cepstra's slopes weigh this share of what they weigh in the line alignment: inside a line
// the narrator's transitions and the synthesizer's differ more than their sounds do, and the words'
// warp, on features of two voices, errs less when it follows the sounds.
constexpr float SlopeShare = 0.25f;
// A point of the synthesized speech goes where the warp's path runs through this many query
// frames either side of it on average: one frame's step of the path is no measure of the
// reader's timing, and a word boundary read from it alone lands a step off now and then. Not
// across a jump of the path of more than PathJump frames (a pause the reader made), which would
// pull the words beside it into the pause.
constexpr int64_t PathSmoothing = 3;
constexpr int64_t PathJump = 8;
// The synthesizer's word events come this long after the word's sound has begun (measured
// against the true times of other synthesizers' speech, in English and Russian and at every pace
// of the benchmark); a boundary in running speech is taken from there.
constexpr int64_t EventLag = MillisecondsToPositions(8);

// The frames at `factor` times as many, each interpolated between its two nearest.
TSequence Stretched(const TSequence& s, double factor) {
    TSequence out;
    out.Dim = s.Dim;
    out.Count = std::max<int64_t>(1, int64_t(double(s.Count) * factor));
    out.Values.resize(size_t(out.Count * out.Dim));
    for (int64_t j = 0; j < out.Count; ++j) {
        const double u = std::min(double(j) / factor, double(s.Count - 1));
        const auto a = int64_t(u);
        const int64_t b = std::min(a + 1, s.Count - 1);
        const auto t = float(u - double(a));
        for (int d = 0; d < out.Dim; ++d)
            out.Values[size_t(j * out.Dim + d)] = (1.0f - t) * s.Frame(a)[d] + t * s.Frame(b)[d];
    }
    return out;
}

TWordQuery MakeQuery(const TSpokenLine& spoken, const std::vector<TSynthWord>& words) {
    const TFeatures& f = spoken.Features;
    const int64_t speech = std::min(spoken.SpeechFrames, f.Count);
    TNormalization n = Normalization({&f});
    // Speech as the recording's is counted: not far below the loud speech of the line.
    const float loud = Percentile(std::vector<float>(f.Energy.begin(), f.Energy.begin() + speech), 0.9);
    n.Threshold = std::max(n.Threshold, loud - GapDrop);
    TSequence all;
    all.Values.reserve(size_t(f.Count * NormalizedDim));
    AppendNormalized(f, n, all, SlopeShare);
    TWordQuery q;
    q.Threshold = n.Threshold;
    q.Loud = loud;
    q.Frames.Dim = NormalizedDim;
    q.Frames.Values.reserve(size_t((speech + 2 * PadFrames) * NormalizedDim));
    auto silence = [&q] {
        q.Frames.Values.insert(q.Frames.Values.end(), size_t(NormalizedDim), 0.0f);
        ++q.Frames.Count;
    };
    for (int i = 0; i < PadFrames; ++i) silence();
    q.QueryOf.resize(size_t(speech + 1));
    // A reader may pause between any two words: a frame of silence before each word that the
    // synthesizer ran into the one before, for the recording's pause to match.
    std::vector<bool> pauseBefore(size_t(speech), false);
    for (size_t k = 1; k < words.size(); ++k) {
        const int64_t at = TFeatures::FrameAt(words[k].Start);
        if (at > 0 && at < speech) pauseBefore[size_t(at)] = true;
    }
    int64_t run = 0;
    for (int64_t i = 0; i < speech; ++i) {
        const bool quiet = f.Energy[size_t(i)] < n.Threshold;
        if (pauseBefore[size_t(i)] && !quiet && run == 0) silence();
        run = quiet ? run + 1 : 0;
        q.SpeechFrames += !quiet;
        q.QueryOf[size_t(i)] = q.Frames.Count;
        if (run > KeptSilenceFrames) continue;
        q.Frames.Values.insert(q.Frames.Values.end(), all.Frame(i), all.Frame(i) + NormalizedDim);
        ++q.Frames.Count;
    }
    q.QueryOf[size_t(speech)] = q.Frames.Count;
    for (int i = 0; i < PadFrames; ++i) silence();
    return q;
}

// Frames f0 .. f1 - 1 of f.
TFeatures FeatureFrames(const TFeatures& f, int64_t f0, int64_t f1) {
    TFeatures part;
    part.Count = f1 - f0;
    const auto cepstra = std::ptrdiff_t(TFeatures::Cepstra);
    part.Cepstrum.assign(f.Cepstrum.begin() + f0 * cepstra, f.Cepstrum.begin() + f1 * cepstra);
    part.Delta.assign(f.Delta.begin() + f0 * cepstra, f.Delta.begin() + f1 * cepstra);
    part.Energy.assign(f.Energy.begin() + f0, f.Energy.begin() + f1);
    return part;
}

// The segment's frames of the recording's features as the warp reads them (frame F0 + j is
// reference frame j), and how far the query is stretched to the reader's pace.
struct TReference {
    int64_t F0 = 0;
    TSequence Frames;
    double Stretch = 1.0;
};

// False when the segment holds too few frames to warp.
bool SegmentReference(const TWordsRecording& recording,
                      int64_t from,
                      int64_t to,
                      const TWordQuery& query,
                      TReference& reference) {
    const TFeatures& all = recording.Analysis->Features;
    const int64_t f0 = std::min(TFeatures::FrameAt(from), all.Count);
    const int64_t f1 = std::clamp(TFeatures::FramesCovering(to), f0, all.Count);
    if (f1 - f0 < 4) return false;
    const TFeatures rf = FeatureFrames(all, f0, f1);
    TNormalization rn = Normalization({&rf});
    // Speech as the gaps see it: above the recording's noise and not far below the line's loud
    // speech, so that a pause that holds a faint hum or breath matches the synthesizer's silence.
    rn.Threshold = std::max(recording.SpeechThreshold, Percentile(rf.Energy, 0.9) - GapDrop);
    reference.F0 = f0;
    reference.Frames.Values.reserve(size_t(rf.Count * NormalizedDim));
    AppendNormalized(rf, rn, reference.Frames, SlopeShare);
    // The query brought to the reader's overall pace (the speech in the segment against the
    // synthesized speech), so that the warp's path runs near its diagonal: the recording is taken
    // faster than the query at most twice, slower freely, and a path far from the diagonal leaves
    // its boundaries to whichever side its long runs fall on.
    int64_t readSpeech = 0;
    for (int64_t i = 0; i < rf.Count; ++i) readSpeech += rf.Energy[size_t(i)] >= rn.Threshold;
    reference.Stretch =
        query.SpeechFrames > 0 && readSpeech > 0
            ? std::clamp(double(readSpeech) / double(query.SpeechFrames), 1.0 / MaxPace, MaxPace)
            : 1.0;
    return true;
}

// The warp of the query, brought to the reader's pace, onto the segment.
std::vector<TWarpRow> WarpQuery(const TWordQuery& query, const TReference& reference) {
    const TSequence stretched = Stretched(query.Frames, reference.Stretch);
    TWarpOptions options;
    options.CoarseCells = CoarseCells;
    options.Radius = BandRadius;
    options.Pairs = WarpPairs;
    const float typical = TypicalDistance(stretched, reference.Frames, options.Pairs);
    options.DiagonalWeight = DiagonalWeight;
    // A frame skipped at the segment's ends is set against a frame matched on the diagonal.
    options.SkipCost = DiagonalWeight * SkipShare * typical;
    options.Typical = std::max(1e-6f, typical);  // the warp's own measure of it, not taken again
    return WarpSubsequence(stretched, reference.Frames, options);
}

// Where the warp puts each word within from .. to.
std::vector<TMappedWord> MapWords(const std::vector<TSynthWord>& words,
                                  const TWordQuery& query,
                                  int64_t speechFrames,
                                  const TReference& reference,
                                  const std::vector<TWarpRow>& rows,
                                  int64_t from,
                                  int64_t to,
                                  std::vector<int64_t>& closures) {
    const double stretch = reference.Stretch;
    const int64_t f0 = reference.F0;
    // A synthesized position on the recording: the first (or last) recording frame its frame
    // matched, and as far into it as it lies into its own.
    auto map = [&](int64_t p, bool last) {
        const int64_t f = std::clamp<int64_t>(TFeatures::FrameAt(p), 0, speechFrames - 1);
        const double within = double(std::clamp<int64_t>(p - TFeatures::FirstPosition(f), 0, TFeatures::Hop));
        const double v = (double(query.QueryOf[size_t(f)]) + within / TFeatures::Hop) * stretch;
        const auto j = std::clamp<int64_t>(int64_t(v), 0, int64_t(rows.size()) - 1);
        const auto into = int64_t((v - double(j)) * TFeatures::Hop);
        auto at = [&](int64_t i) { return last ? rows[size_t(i)].Last : rows[size_t(i)].First; };
        int64_t k = 0;
        while (k < std::min({PathSmoothing, j, int64_t(rows.size()) - 1 - j}) &&
               at(j - k) - at(j - k - 1) <= PathJump && at(j + k + 1) - at(j + k) <= PathJump)
            ++k;
        double frame = 0.0;
        for (int64_t i = j - k; i <= j + k; ++i) frame += double(at(i));
        frame /= double(2 * k + 1);
        return std::clamp(TFeatures::FirstPosition(f0) + int64_t(frame * TFeatures::Hop) + into, from, to);
    };
    for (int64_t& p : closures) p = map(p, false);
    std::vector<TMappedWord> mapped(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const TSynthWord& w = words[i];
        mapped[i].Begin = map(w.Start, false);
        mapped[i].Lead =
            i > 0 ? map(std::max(words[i - 1].SoundStart, w.Start - EventLag), false) : mapped[i].Begin;
        mapped[i].Onset = HasSound(w) ? map(w.SoundStart, false) : mapped[i].Begin;
        mapped[i].End = HasSound(w) ? map(w.SoundEnd - 1, true) + 1 : mapped[i].Onset;
        mapped[i].End = std::max(mapped[i].End, mapped[i].Onset);
    }
    return mapped;
}

// The silence each word holds at its head (or a stretch of the synthesized speech of each word),
// at the reader's pace against the synthesizer's over the line's sound.
std::vector<int64_t> ReadHeads(const std::vector<TSynthWord>& words,
                               const std::vector<int64_t>& synthHeads,
                               const std::vector<TMappedWord>& mapped) {
    const double synthLength = double(words.back().SoundEnd - words.front().SoundStart);
    const double readLength = double(mapped.back().End - mapped.front().Onset);
    const double pace =
        synthLength > 0.0 ? std::clamp(readLength / synthLength, 1.0 / MaxPace, MaxPace) : 1.0;
    std::vector<int64_t> heads(words.size());
    for (size_t i = 0; i < words.size(); ++i) heads[i] = int64_t(pace * double(synthHeads[i]));
    return heads;
}

// The boundaries the warp gives: b before word b, k after the last word.
std::vector<TBoundary> WarpBoundaries(const std::vector<TMappedWord>& mapped,
                                      const std::vector<int64_t>& heads,
                                      const std::vector<int64_t>& tails) {
    constexpr int64_t Far = std::numeric_limits<int64_t>::max() / 4;
    const size_t k = mapped.size();
    std::vector<TBoundary> boundaries(k + 1);
    boundaries[0] = {mapped[0].Onset, mapped[0].Onset, -Far, mapped[0].End, heads[0]};
    for (size_t i = 1; i < k; ++i) {
        const TMappedWord& a = mapped[i - 1];
        const TMappedWord& b = mapped[i];
        boundaries[i] = {std::min(a.End, b.Begin), std::max(a.End, b.Onset), a.Onset,
                         std::max(b.End, b.Onset + 1), heads[i] + tails[i]};
    }
    boundaries[k] = {mapped[k - 1].End, mapped[k - 1].End, mapped[k - 1].Onset, Far, 0};
    return boundaries;
}

struct TWordEnds {
    std::vector<int64_t> Starts;
    std::vector<int64_t> Finishes;
};

// At a pause the word before ends where its sound fades and the word after starts where its
// sound rises; elsewhere a boundary is the warp's, moved to the energy's nearest dip or onset.
// A word after a pause keeps the silence of its head (PauseHead).
TWordEnds WordEnds(const std::vector<TMappedWord>& mapped,
                   const std::vector<TJoin>& joins,
                   const std::vector<TGap>& gaps,
                   const std::vector<int>& pause,
                   const std::vector<int64_t>& closures,
                   const TWordsRecording& recording,
                   int64_t from) {
    const TPauseAnalysis& quiet = recording.Analysis->Quiet;
    const size_t k = mapped.size();
    TWordEnds ends{std::vector<int64_t>(k), std::vector<int64_t>(k)};
    std::vector<int64_t>& starts = ends.Starts;
    std::vector<int64_t>& finishes = ends.Finishes;
    auto startAt = [&](const TGap& g, size_t i) {
        return std::max(g.SpeechEnd, g.SpeechStart - joins[i].PauseHead);
    };
    starts[0] = pause[0] >= 0 ? startAt(gaps[size_t(pause[0])], 0)
                              : SnapToEnergy(quiet, mapped[0].Begin, from, mapped[0].End);
    int64_t carry = 0;  // how far the word before was moved out of a closure past its warped end
    for (size_t i = 1; i < k; ++i) {
        const TMappedWord& a = mapped[i - 1];
        const TMappedWord& b = mapped[i];
        if (pause[i] >= 0) {
            // A word moved past a closure may reach into the gap: it ends no earlier than it starts.
            finishes[i - 1] = std::max(gaps[size_t(pause[i])].FadeEnd, starts[i - 1]);
            starts[i] = startAt(gaps[size_t(pause[i])], i);
            carry = 0;
        } else {
            // After a word moved past a closure, the boundary lies past that word's start.
            const int64_t lo = carry > 0 ? std::max(a.Onset, starts[i - 1]) : a.Onset;
            const int64_t m = std::clamp(b.Lead + carry, lo, std::max(lo, b.End));
            const int64_t snapped = SnapToEnergy(quiet, m, lo + 1, std::max(lo + 1, b.End));
            int64_t p = snapped;
            // The word before ends in a stop and the word after opens with a vowel: the closure
            // there is the word before's, however long the reader held it. The word after keeps
            // some of the next word's stretch at most.
            const int64_t reach = i + 1 < k ? std::max(b.End, mapped[i + 1].End - 1) : b.End;
            const TJoin& join = joins[i];
            if (join.VowelAfter && join.Head == 0) {
                p = PastStopClosure(quiet, p, lo, reach);
                // Or the warp put it just before that closure, in the word before's vowel.
                if (p == snapped) p = AheadOfStopClosure(quiet, p, lo, reach, closures);
            }
            if (p == snapped && join.VoicedAfter) p = PastMurmur(recording.Analysis->Features, p, lo);
            if (p == snapped && join.VoicedAhead) p = AheadOfVoicedClosure(quiet, p, lo, reach);
            if (p == snapped && join.OpenBefore) p = PastShortVowel(quiet, p, lo, reach);
            // A Russian reader breaks between a nasal and a vowel, or two vowels (a glottal onset;
            // after a nasal 20 to 25 dB down for 80 to 100 ms), where the synthesizer runs on:
            // the break is taken as a stop's closure is, and the word after starts in its middle
            // (past it "холодным утром" came 37 to 48 ms late, at its start 72 to 78 early). Without the
            // guard for the synthesizer's closures in the word after: it has no break there, so a
            // closure of its own ("утром") tells nothing of where the reader's lies (with the guard
            // the rule held back where it was right, Russian p95 up to 4 ms worse).
            if (p == snapped && join.BreakAhead) p = AheadOfStopClosure(quiet, p, lo, reach, {}, true);
            // Or inside the break already: in its middle too.
            if (p == snapped && join.BreakAhead) p = MiddleOfBreak(quiet, p, lo, reach);
            if (p == snapped && join.SharedAhead) p = AheadOfSharedClosure(quiet, p, lo, reach);
            if (p == snapped && join.StopAhead) p = AheadOfFinalStop(quiet, p, lo, reach, closures);
            if (p == snapped && join.ClosureBehind) p = BackToVoicedClosure(quiet, p, lo);
            if (p == snapped && join.HeldClosure) p = MiddleOfHeldClosure(quiet, p, lo, reach);
            // The warp put the word after inside that closure too: it keeps the length it gave it.
            carry = p > b.End ? p - snapped : 0;
            finishes[i - 1] = starts[i] = p;
        }
    }
    finishes[k - 1] = pause[k] >= 0 ? gaps[size_t(pause[k])].FadeEnd : mapped[k - 1].End;
    return ends;
}

}  // namespace

bool RussianVoice(const std::string& voice) {
    // The language's code or the synthesizer's name for it, as --language takes either, in any case.
    const QString v = QString::fromStdString(voice).trimmed().toLower();
    for (const QString& name : {QStringLiteral("ru"), QStringLiteral("russian")})
        if (v == name || v.startsWith(name + u'-') || v.startsWith(name + u'+')) return true;
    return false;
}

std::shared_ptr<const TWordsRecording> WordsRecordingOf(std::shared_ptr<const TAnalysedRecording> analysis) {
    auto r = std::make_shared<TWordsRecording>();
    // As the alignment's features count speech: above the threshold of the whole recording's levels.
    r->SpeechThreshold = EstimateLevels(analysis->Quiet.Track.Db).Threshold;
    r->Analysis = std::move(analysis);
    return r;
}

std::shared_ptr<const TWordsRecording> AnalyseWordsRecording(const int16_t* samples,
                                                             int64_t count,
                                                             int threads,
                                                             const std::atomic<bool>* cancel) {
    auto a = std::make_shared<TAnalysedRecording>();
    a->Features = ComputeFeatures(samples, count, threads, cancel);
    if (Cancelled(cancel)) return nullptr;
    a->Quiet = FindRecordingPauses(samples, count, NoisePause, /*withVoiceBand=*/false);
    return WordsRecordingOf(std::move(a));
}

TLineWords LineWords(const TWordLine& line,
                     const TSpokenLine& spoken,
                     int32_t sampleCount,
                     const TWordsRecording& recording,
                     const std::string& voice) {
    TLineWords out;
    const int64_t from = std::clamp<int64_t>(line.Start, 0, sampleCount);
    const int64_t to = std::clamp<int64_t>(line.Finish, from, sampleCount);
    const std::vector<TSynthWord> words = TextWords(line.Text, spoken.Words);
    const int64_t speechFrames = std::min(spoken.SpeechFrames, spoken.Features.Count);
    if (words.empty() || speechFrames <= 0 || to - from < 4 * TFeatures::Hop) return out;

    const TWordQuery query = MakeQuery(spoken, words);
    TReference reference;
    if (!SegmentReference(recording, from, to, query, reference)) return out;
    const std::vector<TWarpRow> rows = WarpQuery(query, reference);
    if (rows.empty()) return out;

    std::vector<int64_t> closures = SynthClosures(spoken, query, words);
    std::vector<TMappedWord> mapped =
        MapWords(words, query, speechFrames, reference, rows, from, to, closures);
    const TPauseAnalysis& quiet = recording.Analysis->Quiet;
    const std::vector<TGap> gaps = SegmentGaps(quiet, from, to);
    // The heads at the pace the warp took the line at.
    const std::vector<int64_t> synthHeads = SynthHeads(spoken, query, words);
    const std::vector<int64_t> heads = ReadHeads(words, synthHeads, mapped);
    KeepInSound(gaps, from, to, mapped);
    std::vector<bool> vowelAfter;
    const std::vector<int64_t> tails = ReadHeads(words, SynthTails(spoken, query, words, vowelAfter), mapped);
    // A gap is a pause only beyond a closure, silent or voiced, at the head of the word after it.
    const std::vector<int64_t> murmurs = SynthMurmurs(spoken, query, words);
    std::vector<int64_t> closed = murmurs;
    for (size_t i = 0; i < closed.size(); ++i) closed[i] = std::max(closed[i], synthHeads[i]);
    std::vector<int> pause =
        AssignPauses(gaps, WarpBoundaries(mapped, ReadHeads(words, closed, mapped), tails), closures);
    EdgePauses(gaps, mapped, from, to, pause);
    std::vector<TJoin> joins(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        joins[i].Head = joins[i].PauseHead = heads[i];
        joins[i].VowelAfter = vowelAfter[i];
        // A short word the synthesizer ends in a stop, before a word that opens with its own sound.
        joins[i].VoicedAfter = i > 0 && tails[i] > 0 && closed[i] == 0 &&
                               OneSyllable(line.Text.mid(words[i - 1].TextFrom, words[i - 1].TextLength));
    }
    if (RussianVoice(voice)) RussianJoins(line.Text, words, synthHeads, murmurs, tails, joins);
    const TWordEnds ends = WordEnds(mapped, joins, gaps, pause, closures, recording, from);
    // In order within the segment, each word after the one before.
    out.Found = true;
    int64_t previous = from;
    for (size_t i = 0; i < words.size(); ++i) {
        const int64_t start = std::clamp(ends.Starts[i], previous, to);
        const int64_t finish = std::clamp(ends.Finishes[i], start, to);
        previous = finish;
        out.Words.push_back({words[i].TextFrom, words[i].TextLength, int32_t(start), int32_t(finish)});
    }
    return out;
}
