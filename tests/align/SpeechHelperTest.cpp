// The speech helpers failing as they can (killed between lines or in the middle of one, unable to
// start, answering nonsense): every line still comes out sample for sample as a working helper
// speaks it, and nothing waits on a helper that went away. One that stays and says nothing is given
// up after a minute of silence (shortened here).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SpeechChannel.h"
#include "SpeechSynth.h"

namespace {

// In a helper's environment, makes this program answer requests as the value says (below) instead
// of speaking them.
constexpr const char* BrokenVariable = "SORVELLE_TEST_BROKEN_HELPER";
// A file each broken helper adds a byte to as it starts.
constexpr const char* StartsVariable = "SORVELLE_TEST_HELPER_STARTS";

void Answer(const std::string& bytes) {
    if (write(0, bytes.data(), bytes.size()) != ssize_t(bytes.size())) _exit(1);
}

std::string Record(char kind, uint32_t length, size_t sent = 0) {
    std::string r(1, kind);
    r.append(reinterpret_cast<const char*>(&length), sizeof length);
    return r + std::string(sent, '\1');
}

// Runs before the speech host would start: "garbage" answers each request with a record of no known
// kind, "no-end" with samples and Spoken but no End, each then waiting for the next request as a
// helper does; "huge" starts samples of a length no line has and dies.
[[gnu::constructor(101)]] void ActAsABrokenHelper() {
    const char* how = std::getenv(BrokenVariable);
    if (!how || !std::getenv("SORVELLE_SPEECH_HOST")) return;
    const std::string kind = how;
    if (const char* starts = std::getenv(StartsVariable)) {
        const int counter = open(starts, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (counter < 0 || write(counter, "+", 1) != 1) _exit(1);
        close(counter);
    }
    char request[1 << 16];
    while (read(0, request, sizeof request) > 0) {
        if (kind == "garbage") Answer(Record('Z', 0));
        if (kind == "no-end") Answer(Record('S', 8, 8) + Record('W', 0) + Record('P', 0) + Record('K', 0));
        if (kind == "huge") {
            Answer(Record('S', 0x40000000u, 64));
            break;
        }
    }
    _exit(0);
}

// The pids of the processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == parent) out.push_back(pid_t(std::stoi(name)));
    }
    return out;
}

void KillHelpers() {
    for (pid_t helper : ChildrenOf(getpid())) kill(-helper, SIGKILL);
}

std::vector<std::vector<int16_t>> SpeakAll(const std::vector<std::string>& texts) {
    std::vector<std::vector<int16_t>> all;
    TSpeechSynth::Instance().SpeakAll(
        "en", 200, texts, [&](size_t i, bool ok, std::vector<int16_t>& speech, std::vector<TSynthWord>&) {
            EXPECT_TRUE(ok) << "line " << i;
            all.push_back(speech);
        });
    return all;
}

std::vector<int16_t> Speak(const std::string& text) {
    std::vector<int16_t> speech;
    EXPECT_TRUE(TSpeechSynth::Instance().Speak("en", 200, text, speech));
    return speech;
}

const std::string Short = "Lesson four!";

std::string Lengthy() {
    std::string lengthy;
    for (int i = 0; i < 20; ++i) lengthy += "The quick brown fox jumps over the lazy dog. ";
    return lengthy;
}

}  // namespace

TEST(SpeechHelperTest, AHelperKilledBetweenLinesOrWhileSpeakingOneIsStartedAgain) {
    const std::vector<std::string> texts = {Short, Lengthy(), Short, Lengthy()};
    const auto expected = SpeakAll(texts);
    ASSERT_EQ(expected.size(), texts.size());
    ASSERT_FALSE(expected[0].empty());
    KillHelpers();
    EXPECT_TRUE(Speak(Short) == expected[0]);
    // Started again, not given up for a child of this process.
    EXPECT_FALSE(ChildrenOf(getpid()).empty());
    KillHelpers();
    EXPECT_TRUE(SpeakAll(texts) == expected);
    EXPECT_FALSE(ChildrenOf(getpid()).empty());
    // Killed in the middle of a line: the helper's child speaking it is found and its group ended.
    std::atomic<bool> killed = false, done = false;
    std::thread killer([&] {
        while (!done && !killed) {
            for (pid_t helper : ChildrenOf(getpid())) {
                if (!ChildrenOf(helper).empty() && kill(-helper, SIGKILL) == 0) killed = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto again = SpeakAll(texts);
    done = true;
    killer.join();
    EXPECT_TRUE(killed);
    EXPECT_TRUE(again == expected);
    EXPECT_FALSE(ChildrenOf(getpid()).empty());
}

TEST(SpeechHelperTest, HelpersThatCannotStartOrAnswerNonsenseLeaveTheSpeechAsItWas) {
    // Each in a process of its own: the synthesizer gives up on helpers for good.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> texts = {Short, "The quick brown fox jumps over the lazy dog. It rests.",
                                            Short};
    const auto expected = SpeakAll(texts);
    ASSERT_EQ(expected.size(), texts.size());
    for (const std::string how : {"garbage", "no-end", "huge", "none"}) {
        EXPECT_EXIT(
            {
                // Whatever hangs ends the process with the signal, and the test with it.
                alarm(120);
                const std::string starts = testing::TempDir() + "helper-starts-" + std::to_string(getpid());
                setenv(StartsVariable, starts.c_str(), 1);
                auto started = [&] {
                    return std::filesystem::exists(starts) ? std::filesystem::file_size(starts) : 0;
                };
                // No helper starts: an environment variable longer than any one may be makes every
                // exec fail, not a fork.
                if (how == "none")
                    setenv("SORVELLE_TEST_TOO_LONG", std::string(size_t(1) << 18, 'x').c_str(), 1);
                else
                    setenv(BrokenVariable, how.c_str(), 1);
                rusage before{};
                getrusage(RUSAGE_SELF, &before);
                KillHelpers();
                if (!(Speak(Short) == expected[0])) _exit(10);
                const auto once = started();
                if ((how == "none") != (once == 0)) _exit(11);
                KillHelpers();
                if (!(SpeakAll(texts) == expected)) _exit(12);
                // Helpers that failed on a line spoken without them are not started for every line after.
                if (started() != once) _exit(13);
                std::filesystem::remove(starts);
                // Spoken in children forked from this process, none left behind.
                if (!ChildrenOf(getpid()).empty()) _exit(14);
                // A length that a broken helper claimed took no memory before its samples came.
                rusage after{};
                getrusage(RUSAGE_SELF, &after);
                _exit(after.ru_maxrss - before.ru_maxrss < 256 * 1024 ? 0 : 15);
            },
            testing::ExitedWithCode(0), "")
            << how;
    }
}

TEST(SpeechHelperTest, ARequesterGivesUpOnAPeerThatStaysQuietButNotOnOneThatTrickles) {
    using std::chrono::milliseconds;
    // Twenty times the trickle's gaps: a loaded machine that runs the sanitized build late must not
    // pass for a quiet peer.
    const milliseconds limit(1000);
    int channel[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    // Whether the transfer ended on its own within 20 s; the peer then goes away, which ends it in
    // any case.
    auto endsAlone = [&](std::future<bool>& transfer) {
        const bool ended = transfer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        shutdown(channel[1], SHUT_RDWR);
        return ended;
    };
    // A byte every 50 ms for 1.5 s: never quiet for the limit, so all of it arrives.
    const char sent[30] = {};
    char bytes[30];
    std::thread trickle([&] {
        for (const char& b : sent) {
            std::this_thread::sleep_for(milliseconds(50));
            if (send(channel[1], &b, 1, MSG_NOSIGNAL) != 1) return;
        }
    });
    EXPECT_TRUE(ReceiveAll(channel[0], bytes, sizeof bytes, nullptr, true, limit));
    trickle.join();
    // Nothing comes: the read gives up.
    auto receive = std::async(std::launch::async, [&] {
        return ReceiveAll(channel[0], bytes, sizeof bytes, nullptr, true, limit);
    });
    EXPECT_TRUE(endsAlone(receive));
    EXPECT_FALSE(receive.get());
    close(channel[0]);
    close(channel[1]);
    // Nothing is read: a write larger than the socket's buffers gives up.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel), 0);
    const std::vector<char> large(size_t(16) << 20);
    auto write = std::async(std::launch::async, [&] {
        return SendAll(channel[0], large.data(), large.size(), nullptr, true, limit);
    });
    EXPECT_TRUE(endsAlone(write));
    EXPECT_FALSE(write.get());
    close(channel[0]);
    close(channel[1]);
}
