#include "SpeechSynth.h"

#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <tuple>

#include "SpeechChannel.h"

extern char** environ;

namespace {

// The library keeps state from one utterance to the next (the phase of its pitch flutter, the count
// of glottal cycles its voice roughness follows, its gain), and has no call to reset it: the same
// text spoken twice in one process comes out differently, after whatever was spoken before. So
// each utterance is spoken in a child forked for it from a process whose library has been
// initialised and given voices but has never spoken: every line starts from the same state and
// sounds the same in the editor, in sorvelle-cli and from the cache. Forking copies the memory
// map, slow for an editor holding an hour of recording, so the children are forked by small
// helper processes, this same program started again with HostVariable set; each serves requests
// on its standard input until that closes, and its children send their speech straight to the
// requester.
constexpr const char* HostVariable = "SORVELLE_SPEECH_HOST";

// Longer than any line of text: a helper refuses a longer request, so the requester does not send it.
constexpr size_t LongestText = size_t(1) << 24;
// A request this short fits in the channel's buffer even while the helper's child is still
// sending: one that is longer waits until the helper has answered, or the requester would block
// writing it while the child blocks writing samples nobody reads.
constexpr size_t ShortRequest = size_t(16) << 10;

// What travels from a speaking child to the requester: records of a kind and a length. The
// child sends samples as the library makes them, then the events and End; the helper adds Spoken
// or Failed once the child has exited.
enum class TRecord : char {
    Samples = 'S',
    Words = 'W',
    Phonemes = 'P',
    End = 'E',
    Spoken = 'K',
    Failed = 'F'
};

bool SendRecord(int fd, TRecord kind, const void* data, size_t bytes) {
    char header[1 + sizeof(uint32_t)];
    header[0] = char(kind);
    const auto length = uint32_t(bytes);
    std::memcpy(header + 1, &length, sizeof length);
    return SendAll(fd, header, sizeof header) && SendAll(fd, data, bytes);
}

// Grown as the values arrive: a length that a broken helper made up takes no memory.
template <class T>
bool ReceiveVector(int fd, size_t bytes, std::vector<T>& v, const std::atomic<bool>* cancel) {
    if (bytes % sizeof(T) != 0) return false;
    constexpr size_t Chunk = sizeof(T) << 16;
    for (size_t part = 0; bytes > 0; bytes -= part) {
        part = std::min(bytes, Chunk);
        const size_t had = v.size();
        v.resize(had + part / sizeof(T));
        if (!ReceiveAll(fd, v.data() + had, part, cancel, true)) return false;
    }
    return true;
}

// Reads one utterance's records into `out` until one of the kind `last`, or `also` (Spoken or
// Failed from a helper); returns that kind, or a zero kind when the stream broke, was cancelled or
// made no sense (a Spoken that no End came before: a child exits well only once all is sent).
TRecord ReceiveSpeech(
    int fd, TSynthOutput& out, TRecord last, TRecord also, const std::atomic<bool>* cancel) {
    out = TSynthOutput();
    bool ended = false;
    for (;;) {
        char header[1 + sizeof(uint32_t)];
        uint32_t bytes = 0;
        if (!ReceiveAll(fd, header, sizeof header, cancel, true)) return TRecord(0);
        std::memcpy(&bytes, header + 1, sizeof bytes);
        const auto kind = TRecord(header[0]);
        bool ok = true;
        if (kind == TRecord::Samples)
            ok = ReceiveVector(fd, bytes, out.Samples, cancel);
        else if (kind == TRecord::Words)
            ok = ReceiveVector(fd, bytes, out.Words, cancel);
        else if (kind == TRecord::Phonemes)
            ok = ReceiveVector(fd, bytes, out.Phonemes, cancel);
        else if (kind == TRecord::End && bytes == 0 && last != TRecord::End)
            ended = true;
        else if ((kind == last || kind == also) && bytes == 0 && (kind != TRecord::Spoken || ended))
            return kind;
        else
            ok = false;
        if (!ok) return TRecord(0);
    }
}

// Where the callback sends the samples of the utterance in progress, and keeps its events; the
// library keeps no per-call context for the callback. Only set in a child speaking one utterance.
int CurrentChannel = -1;
std::vector<TSynthOutput::TWordEvent>* CurrentWords = nullptr;
// Milliseconds where each sounding phoneme (not a pause) starts.
std::vector<int>* CurrentPhonemes = nullptr;

int SynthCallback(short* wav, int numsamples, espeak_EVENT* events) {
    // 1 stops the synthesis: the requester went away.
    if (wav && numsamples > 0 &&
        !SendRecord(CurrentChannel, TRecord::Samples, wav, size_t(numsamples) * sizeof(short)))
        return 1;
    for (const espeak_EVENT* e = events; CurrentWords && e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        // A word of no length marks no text (the library sends one after some numbers).
        if (e->type == espeakEVENT_WORD && e->length > 0)
            CurrentWords->push_back({e->audio_position, e->text_position, e->length});
        // The library names pauses with an underscore.
        if (e->type == espeakEVENT_PHONEME && CurrentPhonemes && e->id.string[0] != '_')
            CurrentPhonemes->push_back(e->audio_position);
    }
    return 0;
}

// In a child forked to speak one text with the voice the library has selected: sends the speech to
// the channel and ends the child.
[[noreturn]] void SpeakAndExit(int channel, int rate, const std::string& utf8Text) {
    std::vector<TSynthOutput::TWordEvent> words;
    std::vector<int> phonemes;
    CurrentChannel = channel;
    CurrentWords = &words;
    CurrentPhonemes = &phonemes;
    // The library draws the noise of breathy voices from rand().
    std::srand(1);
    const bool ok = espeak_SetParameter(espeakRATE, rate, 0) == EE_OK &&
                    espeak_Synth(utf8Text.c_str(), utf8Text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                 nullptr, nullptr) == EE_OK &&
                    espeak_Synchronize() == EE_OK &&
                    SendRecord(channel, TRecord::Words, words.data(), words.size() * sizeof(words[0])) &&
                    SendRecord(channel, TRecord::Phonemes, phonemes.data(), phonemes.size() * sizeof(int)) &&
                    SendRecord(channel, TRecord::End, nullptr, 0);
    _exit(ok ? 0 : 1);
}

// Samples this close to zero at the ends count as silence.
constexpr int SilenceLevel = 16;

// Removes the silence at both ends; returns how many samples went from the front.
int64_t TrimSilence(std::vector<int16_t>& s) {
    auto loud = [](int16_t v) { return std::abs(int(v)) > SilenceLevel; };
    const auto first = std::find_if(s.begin(), s.end(), loud);
    if (first == s.end()) {
        const auto all = int64_t(s.size());
        s.clear();
        return all;
    }
    const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
    const auto lead = int64_t(first - s.begin());
    s = std::vector<int16_t>(first, last);
    return lead;
}

// Speaks text at `rate` with the voice the library has selected, in a child forked from this
// process, whose library then never speaks itself.
bool SpeakInChild(int rate, const std::string& utf8Text, TSynthOutput& out, const std::atomic<bool>* cancel) {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        SpeakAndExit(channel[1], rate, utf8Text);
    }
    close(channel[1]);
    const bool received =
        child > 0 && ReceiveSpeech(channel[0], out, TRecord::End, TRecord::End, cancel) == TRecord::End;
    close(channel[0]);
    if (child < 0) return false;
    if (!received) kill(child, SIGKILL);
    int status = -1;
    pid_t waited = -1;
    while ((waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return received && waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A request to a helper: the voice, the rate and the text, each with its length before it.
bool SendRequest(int fd,
                 const std::string& voice,
                 int rate,
                 const std::string& utf8Text,
                 const std::atomic<bool>* cancel) {
    const auto voiceBytes = uint32_t(voice.size()), textBytes = uint32_t(utf8Text.size());
    return SendAll(fd, &voiceBytes, sizeof voiceBytes, cancel, true) &&
           SendAll(fd, voice.data(), voice.size(), cancel, true) &&
           SendAll(fd, &rate, sizeof rate, cancel, true) &&
           SendAll(fd, &textBytes, sizeof textBytes, cancel, true) &&
           SendAll(fd, utf8Text.data(), utf8Text.size(), cancel, true);
}

bool ReceiveRequest(int fd, std::string& voice, int& rate, std::string& utf8Text) {
    constexpr auto Longest = uint32_t(LongestText);
    uint32_t voiceBytes = 0, textBytes = 0;
    if (!ReceiveAll(fd, &voiceBytes, sizeof voiceBytes, nullptr) || voiceBytes > Longest) return false;
    voice.resize(voiceBytes);
    if (!ReceiveAll(fd, voice.data(), voiceBytes, nullptr) || !ReceiveAll(fd, &rate, sizeof rate, nullptr) ||
        !ReceiveAll(fd, &textBytes, sizeof textBytes, nullptr) || textBytes > Longest)
        return false;
    utf8Text.resize(textBytes);
    return ReceiveAll(fd, utf8Text.data(), textBytes, nullptr);
}

// The helper: speaks each request in a child of its own until its channel closes.
[[noreturn]] void ServeSpeech(int channel) {
    const int sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                             espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
    if (sampleRate > 0) espeak_SetSynthCallback(SynthCallback);
    std::string selected, voice, text;
    int rate = 0;
    while (sampleRate > 0 && ReceiveRequest(channel, voice, rate, text)) {
        bool ok = voice == selected || (!voice.empty() && espeak_SetVoiceByName(voice.c_str()) == EE_OK);
        selected = ok ? voice : std::string();
        const pid_t self = getpid();
        const pid_t child = ok ? fork() : -1;
        if (child == 0) {
            // Not left speaking when the helper is killed (the helper has one thread, so this
            // follows the process). It may have died before the signal was asked for.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != self) _exit(1);
            SpeakAndExit(channel, rate, text);
        }
        int status = -1;
        pid_t waited = -1;
        while (child > 0 && (waited = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
        // A child that was killed may have left a record half sent, and one that could not be
        // waited for may still be sending: the requester must start anew.
        if (child > 0 && (waited != child || !WIFEXITED(status))) break;
        ok = child > 0 && WEXITSTATUS(status) == 0;
        if (!SendRecord(channel, ok ? TRecord::Spoken : TRecord::Failed, nullptr, 0)) break;
    }
    _exit(0);
}

// The speech on the timeline and its words from what the library gave: as Speak describes them.
void Unpack(const TSynthOutput& raw,
            int sampleRate,
            std::vector<int16_t>& speech,
            std::vector<TSynthWord>& words) {
    speech = ResampleToTimeline(raw.Samples, sampleRate);
    const int64_t lead = TrimSilence(speech);
    const auto length = int64_t(speech.size());
    auto position = [&](int milliseconds) {
        return std::clamp(int64_t(milliseconds) * PositionsPerSecond / 1000 - lead, int64_t(0), length);
    };
    words.clear();
    for (const TSynthOutput::TWordEvent& e : raw.Words) {
        TSynthWord w;
        w.Start = position(e.Milliseconds);
        w.TextFrom = std::max(0, e.TextPosition - 1);
        w.TextLength = e.Length;
        words.push_back(w);
    }
    // In the order spoken; the library sends them so, but a word must never start before the last.
    for (size_t i = 1; i < words.size(); ++i) words[i].Start = std::max(words[i].Start, words[i - 1].Start);
    for (const int ms : raw.Phonemes) {
        const int64_t p = position(ms);
        auto after = std::upper_bound(words.begin(), words.end(), p,
                                      [](int64_t x, const TSynthWord& w) { return x < w.Start; });
        if (after != words.begin()) std::prev(after)->Phonemes.push_back(p);
    }
    FindWordSounds(speech, words);
}

// Runs before main: in a helper, serve and never return to the program.
[[gnu::constructor]] void ServeSpeechIfAsked() {
    const char* asked = std::getenv(HostVariable);
    if (!asked) return;
    const bool host = std::strcmp(asked, "1") == 0;
    // Not handed on to what this process starts, whatever it turns out to be.
    unsetenv(HostVariable);
    // The channel arrives as standard input, a socket; the variable alone, leaked into a user's
    // environment, must not turn the editor into a helper reading the terminal.
    int type = 0;
    socklen_t size = sizeof type;
    if (!host || getsockopt(0, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return;
    // Moved above the standard descriptors first; nothing else may read or write it.
    const int channel = fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int nothing = open("/dev/null", O_RDWR);
    if (channel < 0 || nothing < 0) _exit(1);
    dup2(nothing, 0);
    dup2(nothing, 1);
    if (nothing > 2) close(nothing);
    ServeSpeech(channel);
}

}  // namespace

std::vector<int16_t> ResampleToTimeline(const std::vector<int16_t>& in, int inRate) {
    if (inRate == PositionsPerSecond || in.empty()) return in;
    // Windowed-sinc low-pass below the lower of the two Nyquist rates.
    const double cutoff = 0.45 * std::min(inRate, PositionsPerSecond) / inRate;  // cycles per input sample
    constexpr int Half = 24;
    std::vector<double> taps(2 * Half + 1);
    double sum = 0.0;
    for (int k = -Half; k <= Half; ++k) {
        const double x = 2.0 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double window = 0.54 + 0.46 * std::cos(std::numbers::pi * k / Half);
        taps[size_t(k + Half)] = 2.0 * cutoff * sinc * window;
        sum += taps[size_t(k + Half)];
    }
    for (double& t : taps) t /= sum;
    // Away from the ends the taps pair up (they are symmetric), half the multiplications; this runs
    // over every synthesized line.
    const std::vector<double> x(in.begin(), in.end());
    const auto last = int64_t(in.size()) - 1;
    auto filtered = [&](int64_t i) {
        double acc = 0.0;
        if (i >= Half && i + Half <= last) {
            const double* centre = x.data() + i;
            acc = taps[size_t(Half)] * centre[0];
            for (int k = 1; k <= Half; ++k) acc += taps[size_t(Half + k)] * (centre[k] + centre[-k]);
            return acc;
        }
        for (int k = -Half; k <= Half; ++k) {
            const int64_t j = i + k;
            if (j >= 0 && j <= last) acc += taps[size_t(k + Half)] * x[size_t(j)];
        }
        return acc;
    };
    const double step = double(inRate) / PositionsPerSecond;
    const auto outCount = int64_t(double(in.size()) / step);
    std::vector<int16_t> out(size_t(std::max<int64_t>(outCount, 0)));
    for (int64_t n = 0; n < outCount; ++n) {
        const double pos = double(n) * step;
        const auto i = int64_t(pos);
        const double frac = pos - double(i);
        double v = filtered(i);
        if (frac > 1e-9) v += frac * (filtered(i + 1) - v);
        out[size_t(n)] = int16_t(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return out;
}

TSpeechSynth& TSpeechSynth::Instance() {
    // Lives until the process ends; the library's own state does too.
    static TSpeechSynth synth;
    return synth;
}

TSpeechSynth::TSpeechSynth() {
    // The data path is the library's default; DONT_EXIT keeps a missing data folder from ending
    // the process. Phoneme events tell where words that the library speaks as one divide.
    sampleRate_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                    espeakINITIALIZE_DONT_EXIT | espeakINITIALIZE_PHONEME_EVENTS);
    initialised_ = sampleRate_ > 0;
    if (initialised_) espeak_SetSynthCallback(SynthCallback);
}

TSpeechSynth::~TSpeechSynth() {
    StopHelpers();
    if (initialised_) espeak_Terminate();
}

bool TSpeechSynth::StartHelper(THelper& helper) {
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 0);
    std::vector<char*> environment;
    const std::string asked = std::string(HostVariable) + "=1";
    for (char** e = environ; e && *e; ++e) {
        if (std::strncmp(*e, HostVariable, std::strlen(HostVariable)) != 0) environment.push_back(*e);
    }
    environment.push_back(const_cast<char*>(asked.c_str()));
    environment.push_back(nullptr);
    char name[] = "sorvelle-speech";
    char* arguments[] = {name, nullptr};
    // A group of its own, so that stopping it stops the child speaking for it too; signals as a
    // fresh process has them, whatever this process blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGCHLD);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    pid_t pid = -1;
    // posix_spawn does not copy this process's memory map, however large.
    const int failed = channel[1] == 0 ? EBADF
                                       : posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, arguments,
                                                     environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (failed != 0) {
        close(channel[0]);
        return false;
    }
    helper.Pid = pid;
    helper.Channel = channel[0];
    return true;
}

void TSpeechSynth::StopHelpers() {
    for (THelper& helper : helpers_) {
        if (helper.Pid < 0) continue;
        close(helper.Channel);
        // Its group: the helper and the child speaking for it.
        kill(-helper.Pid, SIGKILL);
        int status = 0;
        while (waitpid(helper.Pid, &status, 0) < 0 && errno == EINTR) {
        }
        helper.Pid = helper.Channel = -1;
    }
}

bool TSpeechSynth::Synthesize(const std::string& voice,
                              int rate,
                              const std::string& utf8Text,
                              TSynthOutput& out,
                              const std::atomic<bool>* cancel) {
    // A helper that went away or answered nonsense is started again once; when that one goes away
    // or answers nonsense too, the text is spoken as when no helper starts: in a child forked from
    // this process, as reproducible but slower (a helper that cannot speak at all must not fail
    // every line). A helper's own Failed answer fails the line.
    if (utf8Text.size() > LongestText || voice.size() > LongestText) return false;
    THelper& helper = helpers_[0];
    for (int attempt = 0; attempt < 2 && !helperFailed_; ++attempt) {
        if (helper.Pid < 0 && !StartHelper(helper)) {
            helperFailed_ = true;
            break;
        }
        const TRecord got = SendRequest(helper.Channel, voice, rate, utf8Text, cancel)
                                ? ReceiveSpeech(helper.Channel, out, TRecord::Spoken, TRecord::Failed, cancel)
                                : TRecord(0);
        if (got != TRecord(0)) return got == TRecord::Spoken;
        StopHelpers();
        if (cancel && cancel->load()) return false;
    }
    // The child inherits the library with the voice selected.
    std::lock_guard lock(mutex_);
    const bool spoken = SelectVoice(voice) && SpeakInChild(rate, utf8Text, out, cancel);
    // Helpers that failed on a text a child of this process speaks are to blame: later texts go
    // straight to such a child instead of starting two more helpers each. A text that child cannot
    // speak either is to blame itself, and the next text goes to a helper again.
    if (spoken) helperFailed_ = true;
    return spoken;
}

bool TSpeechSynth::Available() {
    std::lock_guard lock(mutex_);
    return initialised_;
}

bool TSpeechSynth::SelectVoice(const std::string& voice) {
    if (voice == currentVoice_) return true;
    if (voice.empty() || espeak_SetVoiceByName(voice.c_str()) != EE_OK) return false;
    currentVoice_ = voice;
    return true;
}

bool TSpeechSynth::HasVoice(const std::string& voice) {
    std::lock_guard lock(mutex_);
    return initialised_ && SelectVoice(voice);
}

bool TSpeechSynth::Speak(const std::string& voice,
                         int rate,
                         const std::string& utf8Text,
                         std::vector<int16_t>& speech,
                         const std::atomic<bool>* cancel,
                         std::vector<int64_t>* words) {
    std::vector<TSynthWord> spoken;
    const bool ok = SpeakWords(voice, rate, utf8Text, speech, spoken, cancel);
    if (words) *words = WordStarts(spoken);
    return ok;
}

std::vector<int64_t> WordStarts(const std::vector<TSynthWord>& words) {
    // No word is shorter than this: the library now and then tells a word twice, a few
    // milliseconds apart.
    constexpr int64_t MinWordLength = MillisecondsToPositions(50);
    std::vector<int64_t> starts;
    for (const TSynthWord& w : words) {
        if (starts.empty() || w.Start >= starts.back() + MinWordLength) starts.push_back(w.Start);
    }
    return starts;
}

std::vector<TSynthLanguage> TSpeechSynth::Languages() {
    std::lock_guard lock(mutex_);
    std::vector<TSynthLanguage> out;
    if (!initialised_) return out;
    const espeak_VOICE** voices = espeak_ListVoices(nullptr);
    for (; voices && *voices; ++voices) {
        const espeak_VOICE* v = *voices;
        // languages: a priority byte, then the language's name, for each; the first is the voice's.
        if (!v->languages || !v->languages[0] || !v->name) continue;
        std::string code = v->languages + 1;
        // A few voices answer only to their base language ("en-gb" as "en").
        if (!SelectVoice(code)) code = code.substr(0, code.find('-'));
        if (code.empty() || !SelectVoice(code)) continue;
        if (std::none_of(out.begin(), out.end(), [&](const TSynthLanguage& l) { return l.Code == code; }))
            out.push_back({code, v->name});
    }
    std::sort(out.begin(), out.end(), [](const TSynthLanguage& a, const TSynthLanguage& b) {
        return std::tie(a.Name, a.Code) < std::tie(b.Name, b.Code);
    });
    return out;
}

bool TSpeechSynth::SpeakWords(const std::string& voice,
                              int rate,
                              const std::string& utf8Text,
                              std::vector<int16_t>& speech,
                              std::vector<TSynthWord>& words,
                              const std::atomic<bool>* cancel) {
    std::lock_guard speaking(speaking_);
    speech.clear();
    words.clear();
    if (!HasVoice(voice)) return false;
    TSynthOutput out;
    if (!Synthesize(voice, rate, utf8Text, out, cancel)) return false;
    if (cancel && cancel->load()) return false;
    Unpack(out, sampleRate_, speech, words);
    return true;
}

bool TSpeechSynth::SpeakAll(const std::string& voice,
                            int rate,
                            const std::vector<std::string>& utf8Texts,
                            const TEach& each,
                            const std::atomic<bool>* cancel) {
    auto cancelled = [cancel] { return cancel && cancel->load(); };
    std::lock_guard speaking(speaking_);
    std::vector<int16_t> speech;
    std::vector<TSynthWord> words;
    const bool voiced = HasVoice(voice);
    // Each helper has one text in hand and the next one waiting, so that it never idles while this
    // thread handles what came back.
    const size_t window = 2 * helpers_.size();
    auto tooLong = [&](size_t i) { return utf8Texts[i].size() > LongestText || voice.size() > LongestText; };
    bool ahead = voiced && !helperFailed_;
    size_t sent = 0, answered = 0;
    // Answers left on their way, by cancel or by each throwing, would be taken for the next call's.
    struct TUnanswered {
        TSpeechSynth& synth;
        const size_t &sent, &answered;
        ~TUnanswered() {
            if (sent > answered) synth.StopHelpers();
        }
    } unanswered{*this, sent, answered};
    for (size_t done = 0; done < utf8Texts.size(); ++done) {
        if (cancelled()) break;
        bool lost = false;
        for (; ahead && sent < utf8Texts.size() && sent < done + window; ++sent) {
            // Never sent; fails where it is answered.
            if (tooLong(sent)) continue;
            // The helper has the text before it in hand: only a short request goes ahead of its answer.
            if (sent >= done + helpers_.size() && !tooLong(sent - helpers_.size()) &&
                utf8Texts[sent].size() + voice.size() > ShortRequest)
                break;
            THelper& helper = helpers_[sent % helpers_.size()];
            if (helper.Pid < 0 && !StartHelper(helper)) helperFailed_ = true;
            lost = helperFailed_ || !SendRequest(helper.Channel, voice, rate, utf8Texts[sent], cancel);
            if (lost) break;
        }
        TSynthOutput out;
        bool ok = false;
        if (!lost && done < sent && !tooLong(done)) {
            const TRecord got = ReceiveSpeech(helpers_[done % helpers_.size()].Channel, out, TRecord::Spoken,
                                              TRecord::Failed, cancel);
            lost = got == TRecord(0);
            ok = got == TRecord::Spoken;
        }
        answered = done + 1;
        if (lost) {
            // Cancelled, or a helper went away: this text is spoken alone, what else was sent and
            // not answered is asked for again.
            StopHelpers();
            ahead = false;
            sent = done;
            if (cancelled()) break;
        }
        if (done >= sent) ok = voiced && Synthesize(voice, rate, utf8Texts[done], out, cancel);
        if (cancelled()) break;
        speech.clear();
        words.clear();
        if (ok) Unpack(out, sampleRate_, speech, words);
        each(done, ok, speech, words);
        // After a text spoken alone, the next ones go to the helpers together again.
        ahead = voiced && !helperFailed_;
    }
    return !cancelled();
}

void FindWordSounds(const std::vector<int16_t>& speech, std::vector<TSynthWord>& words) {
    constexpr int64_t Block = MillisecondsToPositions(2);
    constexpr double RangeDb = 40.0;
    const auto n = int64_t(speech.size());
    const int64_t blocks = (n + Block - 1) / Block;
    std::vector<double> power(size_t(blocks), 0.0);
    double loudest = 0.0;
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t from = b * Block, to = std::min(n, from + Block);
        double e = 0.0;
        for (int64_t p = from; p < to; ++p) e += double(speech[size_t(p)]) * speech[size_t(p)];
        power[size_t(b)] = e / double(to - from);
        loudest = std::max(loudest, power[size_t(b)]);
    }
    const double level =
        std::max(loudest * std::pow(10.0, -RangeDb / 10.0), double(SilenceLevel * SilenceLevel));
    for (size_t i = 0; i < words.size(); ++i) {
        TSynthWord& w = words[i];
        const int64_t end = i + 1 < words.size() ? words[i + 1].Start : n;
        w.SoundStart = w.SoundEnd = w.Start;
        int64_t first = -1, last = -1;
        for (int64_t b = w.Start / Block; b * Block < end && b < blocks; ++b) {
            if (power[size_t(b)] < level) continue;
            if (first < 0) first = b;
            last = b;
        }
        if (first < 0) continue;
        w.SoundStart = std::clamp(first * Block, w.Start, end);
        w.SoundEnd = std::clamp((last + 1) * Block, w.SoundStart, end);
    }
}
