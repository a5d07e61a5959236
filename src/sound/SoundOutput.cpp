#include "SoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// One sound on the device. The sink is pushed the image's PCM: the first bytes at once, when the
// sound starts, the rest by the feed timer while the device has room (a sink that pulls from a
// source first reads it on a timer of its own, a period after the press).
class TSound : public QObject {
  public:
    TSound(const QAudioDevice& device,
           const QAudioFormat& format,
           const TWaveImageFormat& wave,
           QObject* parent)
        : QObject(parent), sink(new QAudioSink(device, format, this)), pcm(wave.Data), size(wave.DataSize) {
        durationMs = qint64(wave.DataSize) / format.bytesPerFrame() * 1000 / format.sampleRate();
    }

    QAudioSink* sink;
    QIODevice* device = nullptr;  // the sink's input, while it plays
    const unsigned char* pcm;     // the image's PCM; not read once finished
    qint64 size;
    qint64 written = 0;  // bytes of pcm the device has taken
    qint64 durationMs = 0;
    bool finished = false;  // detached from the player; its sink is stopped and deleted next
    QElapsedTimer started;
    QTimer feed;      // hands the device more bytes while some are left
    QTimer watchdog;  // ends a sound that never reaches its end (a device that stopped taking bytes)
    QTimer tail;      // from the last byte taken to the end of what the device still holds
};

// The one sound of the program. Lives on the GUI thread, deleted with the application.
//
// A sink's teardown may run the event loop (PulseAudio's sink does in its destructor), and with it
// a queued Play press. So the player's state never refers to a sound being torn down: a sound is
// detached first, and its sink is stopped and deleted later, from the event loop, never from
// within a call that the event loop can re-enter. A new sound never touches an old one.
//
// PulseAudio's backend in Qt 6.4 tears its server connection down at exit, after main, without
// holding its own thread's lock: a server answer that thread takes in at that moment uses the
// freed connection (an abort in libpulse's packet dispatch). A stream's teardown is answered a
// fraction of a millisecond later, so the player, going with the application, tears its sounds
// down itself and gives those answers time to be taken in before the backend goes.
class TSinkPlayer : public QObject {
  public:
    explicit TSinkPlayer(QObject* owner) : QObject(owner) {}
    ~TSinkPlayer() override {
        // From here on a sound's queued teardown does nothing: the loop below deletes every sound,
        // and a teardown run by a sink's destructor could otherwise reach a sound being deleted.
        closing_ = true;
        Stop();
        // Deleting a sink runs the event loop, which may delete the next sound itself: found anew
        // after each one.
        while (TSound* sound = AnySound()) {
            sound->sink->stop();
            lastTeardown_.start();
            delete sound;
        }
        if (lastTeardown_.isValid()) {
            const qint64 left = TeardownSettleMs - lastTeardown_.elapsed();
            if (left > 0) QThread::msleep(static_cast<unsigned long>(left));
        }
    }

    bool Play(const TWaveImageFormat& wave) {
        if (current_ || closing_) return false;
        // Rates the device could be asked for but no recording has; a "1 Hz" image from a stray
        // header would otherwise hold the output for hours.
        if (wave.SampleRate < MinPlayableSampleRate || wave.SampleRate > MaxPlayableSampleRate) return false;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return false;
        QAudioFormat format;
        format.setSampleRate(wave.SampleRate);
        format.setChannelCount(wave.Channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) return false;

        TSound* sound = new TSound(device, format, wave, this);
        // Room for a quarter of a second asked: the GUI thread may be busy that long between feeds.
        // A server may grant less (PulseAudio gives a low-latency client about 145 ms); nothing
        // times itself on the figure asked: the tail measures the sink's own bufferSize().
        sound->sink->setBufferSize(format.bytesForDuration(DeviceBufferUs));
        // State changes may come from the device's own thread; they are handled here, queued.
        QObject::connect(sound->sink, &QAudioSink::stateChanged, sound,
                         [this, sound](QAudio::State state) { StateChanged(sound, state); });
        sound->feed.setInterval(FeedIntervalMs);
        QObject::connect(&sound->feed, &QTimer::timeout, sound, [this, sound] { Feed(sound); });
        sound->watchdog.setSingleShot(true);
        QObject::connect(&sound->watchdog, &QTimer::timeout, sound, [this, sound] { Finish(sound); });
        sound->tail.setSingleShot(true);
        QObject::connect(&sound->tail, &QTimer::timeout, sound, [this, sound] { Finish(sound); });

        current_ = sound;
        sound->started.start();
        sound->device = sound->sink->start();
        if (current_ != sound || !sound->device || sound->sink->error() != QAudio::NoError ||
            sound->sink->state() == QAudio::StoppedState) {
            Finish(sound);
            return false;
        }
        sound->watchdog.start(int(std::min<qint64>(sound->durationMs + sound->durationMs / 4 + StallLimitMs,
                                                   std::numeric_limits<int>::max())));
        sound->feed.start();
        // The first bytes now, while the press is being handled; the observer may stop the sound,
        // which has played all the same.
        Feed(sound);
        return true;
    }

    bool IsPlaying() const { return current_ != nullptr; }

    int64_t PlayedUSecs() const { return current_ ? current_->sink->processedUSecs() : -1; }

    void Stop() {
        if (current_) Finish(current_);
    }

  private:
    static constexpr qint64 DeviceBufferUs = 250000;
    static constexpr qint64 StallLimitMs = 2000;
    static constexpr int TailMarginMs = 50;
    static constexpr int FeedIntervalMs = 10;
    // Far beyond a server's answer to a stream's teardown (under a millisecond on an idle machine).
    static constexpr qint64 TeardownSettleMs = 200;

    // A sound still among the player's children. TSound has no meta-object of its own, so
    // findChild would take any child for one.
    TSound* AnySound() const {
        for (QObject* child : children())
            if (auto* sound = dynamic_cast<TSound*>(child)) return sound;
        return nullptr;
    }

    // Hands the device what it has room for; once every byte is with it, the sound ends when what
    // the device holds has been heard.
    void Feed(TSound* sound) {
        if (sound->finished || sound != current_) return;
        const qint64 room = std::min<qint64>(sound->sink->bytesFree(), sound->size - sound->written);
        if (room > 0) {
            const qint64 n =
                sound->device->write(reinterpret_cast<const char*>(sound->pcm + sound->written), room);
            if (n > 0) {
                const bool first = sound->written == 0;
                sound->written += n;
                if (first) {
                    if (const auto& observer = DeviceSoundOutput().OnFirstBuffer) observer();
                    if (sound->finished) return;
                }
            }
        }
        if (sound->written < sound->size || sound->tail.isActive()) return;
        sound->feed.stop();
        const qint64 held = sound->sink->bufferSize() - sound->sink->bytesFree();
        const qint64 heldMs =
            sound->sink->format().durationForBytes(qint32(std::max<qint64>(0, held))) / 1000;
        const qint64 left = std::max<qint64>(0, sound->durationMs - sound->started.elapsed());
        sound->tail.start(int(std::max(left, heldMs) + TailMarginMs));
    }

    void StateChanged(TSound* sound, QAudio::State state) {
        // The device gave up (lost server, device error): the sound is over.
        if (sound == current_ && state == QAudio::StoppedState && sound->sink->error() != QAudio::NoError)
            Finish(sound);
    }

    // Ends a sound: from here on it is not the player's, and its image is not read. Its sink is
    // stopped and deleted from the event loop.
    void Finish(TSound* sound) {
        if (sound->finished) return;
        sound->finished = true;
        if (sound == current_) current_ = nullptr;
        sound->pcm = nullptr;
        sound->feed.stop();
        sound->watchdog.stop();
        sound->tail.stop();
        sound->sink->disconnect(sound);
        QMetaObject::invokeMethod(
            sound,
            [this, sound] {
                if (closing_) return;
                sound->sink->stop();
                lastTeardown_.start();
                sound->deleteLater();
            },
            Qt::QueuedConnection);
    }

    QPointer<TSound> current_;    // the sound that plays; null when none does
    QElapsedTimer lastTeardown_;  // since the last stream was handed back to the server
    bool closing_ = false;        // going with the application: plays nothing more
};

QPointer<TSinkPlayer> sinkPlayer;

TSinkPlayer* SinkPlayer() {
    if (!sinkPlayer && QCoreApplication::instance())
        sinkPlayer = new TSinkPlayer(QCoreApplication::instance());
    return sinkPlayer;
}

}  // namespace

bool ParseWaveImage(const unsigned char* image, TWaveImageFormat& format) {
    if (!image || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
    // The walk through the chunks stays within the bytes the RIFF size declares.
    const uint64_t end = uint64_t(qFromLittleEndian<quint32>(image + 4)) + 8;
    uint64_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= end) {
        const unsigned char* chunk = image + at;
        const uint32_t size = qFromLittleEndian<quint32>(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || at + 8 + 16 > end) return false;
            const unsigned char* f = chunk + 8;
            const uint16_t tag = qFromLittleEndian<quint16>(f);
            const uint16_t channels = qFromLittleEndian<quint16>(f + 2);
            const uint32_t rate = qFromLittleEndian<quint32>(f + 4);
            const uint16_t bits = qFromLittleEndian<quint16>(f + 14);
            if (tag != 1 || bits != 16 || channels == 0 || channels > 8 || rate == 0 || rate > 384000)
                return false;
            format.Channels = channels;
            format.SampleRate = int(rate);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return false;
            const uint64_t available = end - (at + 8);
            const uint64_t bytes = std::min<uint64_t>(size, available);
            const uint32_t frame = uint32_t(format.Channels) * 2;
            format.Data = chunk + 8;
            format.DataSize = uint32_t(bytes / frame * frame);
            return true;
        }
        at += 8 + uint64_t(size) + (size & 1);
    }
    return false;
}

TDeviceSoundOutput& DeviceSoundOutput() {
    // For the whole run; the sound itself lives in TSinkPlayer, which goes with the application.
    static TDeviceSoundOutput output;
    return output;
}

bool TDeviceSoundOutput::Play(const unsigned char* image) {
    TSinkPlayer* player = SinkPlayer();
    if (!player || player->IsPlaying()) return false;
    TWaveImageFormat wave;
    if (!ParseWaveImage(image, wave) || wave.DataSize == 0) return false;
    return player->Play(wave);
}

bool TDeviceSoundOutput::IsPlaying() { return sinkPlayer && sinkPlayer->IsPlaying(); }

void TDeviceSoundOutput::Stop() {
    if (sinkPlayer) sinkPlayer->Stop();
}

int64_t TDeviceSoundOutput::PlayedUSecs() { return sinkPlayer ? sinkPlayer->PlayedUSecs() : -1; }
