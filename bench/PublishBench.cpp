// Publishing a 50-minute, 480-line project with 100 camera-sized pictures (4000 x 3000) as an
// EPUB book and as a web page, against a plain copy of the same bytes (the recording and the
// pictures read and written once) measured in the same run. Prints its figures, and those of the
// same web page and book with every word timed (--words), one run each: the synthesizer speaks
// every line (on a recording of tones: the words' cost, not their accuracy; bench_words measures
// that).
//
// Usage: publish_bench [--project DIR] [pictures] [distinct]
//   (defaults 100 and 100: fewer distinct pictures repeat in the archive; with --project the
//   generated project stays in DIR, for sorvelle-cli publish and epubcheck)
#include <time.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorState.h"
#include "JpegEncoder.h"
#include "ProjectFiles.h"
#include "Publish.h"
#include "TMyPlayer0802.h"

namespace {

constexpr int Width = 4000;
constexpr int Height = 3000;
constexpr int TextLines = 480;
constexpr double RecordingSeconds = 50 * 60;

// A photograph-like picture: smooth light, edges and fine grain, seeded per picture.
QByteArray CameraPicture(unsigned seed) {
    QImage image(Width, Height, QImage::Format_RGB888);
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < Height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < Width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state & 31) - 16;
            const int band = ((x / (97 + int(seed % 13)) + y / 89) & 1) * 40;
            row[3 * x] = uchar(std::clamp(x * 200 / Width + band + grain, 0, 255));
            row[3 * x + 1] = uchar(std::clamp(y * 180 / Height + 30 + grain, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(((x + y + int(seed) * 37) & 255) / 2 + grain, 0, 255));
        }
    }
    QString error;
    return EncodeJpeg(image, 88, &error);
}

// 128 kbit/s stereo at 44.1 kHz, as narrations are often kept: a short recording's frames
// repeated to the length wanted.
QByteArray LongRecording(double seconds) {
    QFile f(QStringLiteral(SORVELLE_SOURCE_DIR "/tests/fixtures/playback/tone-44100-stereo-128k.mp3"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray piece = f.readAll();
    const double pieceSeconds = double(piece.size()) * 8 / 128000;
    QByteArray all;
    all.reserve(qsizetype(piece.size() * (seconds / pieceSeconds + 1)));
    while (double(all.size()) * 8 / 128000 < seconds) all += piece;
    return all;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct TTiming {
    double seconds = 1e9;  // the best of the runs
    double cpu = 0;        // of all threads of the process in that run
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <typename Work>
TTiming Best(int runs, Work work) {
    TTiming best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        const double cpu = ProcessCpuSeconds();
        timer.start();
        if (!work()) return {};
        const double s = double(timer.nsecsElapsed()) / 1e9;
        if (s < best.seconds) best = {s, ProcessCpuSeconds() - cpu};
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    QString keep;
    if (args.size() >= 2 && args[0] == "--project") {
        keep = QString::fromStdString(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    const int count = !args.empty() ? std::clamp(std::atoi(args[0].c_str()), 1, 500) : 100;
    const int distinct = args.size() > 1 ? std::clamp(std::atoi(args[1].c_str()), 1, count) : count;
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "publish_bench: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    const QString stem = folder + QStringLiteral("/lesson.");

    std::printf("Generating a %.0f-minute recording, %d lines and %d pictures of %d x %d (%d distinct)...\n",
                RecordingSeconds / 60, TextLines, count, Width, Height, distinct);
    std::fflush(stdout);
    const QByteArray recording = LongRecording(RecordingSeconds);
    std::vector<QByteArray> distinctPictures;
    for (int i = 0; i < distinct; ++i) distinctPictures.push_back(CameraPicture(unsigned(i) + 1));
    QByteArray header(2008, '\0');
    qToLittleEndian<int32_t>(1, header.data());
    qToLittleEndian<int32_t>(count, header.data() + 4);
    QByteArray pictureBytes;
    for (int i = 0; i < count; ++i) {
        const QByteArray& p = distinctPictures[size_t(i % distinct)];
        qToLittleEndian<int32_t>(int32_t(p.size()), header.data() + 8 + 4 * i);
        pictureBytes += p;
    }
    // Paragraphs of 24 lines (499 lines in all, each with its record); every line has its segment, and
    // the pictures are spread over them.
    QStringList text;
    ResetEditorState();
    const double perLine = RecordingSeconds / TextLines;
    for (int i = 0; i < TextLines; ++i) {
        if (i > 0 && i % 24 == 0) text << QString();
        const int line = int(text.size());
        text
            << QStringLiteral("Sentence %1 of the long narration, with a few more words to read.").arg(i + 1);
        TItemRec& rec = ItemTable[line];
        rec.Flag = 1;
        rec.Start = int32_t((i * perLine + 0.2) * 11025);
        rec.Finish = int32_t(((i + 1) * perLine - 0.3) * 11025);
        rec.PicCount = 1;
        rec.Pics[0] = int16_t(i * count / TextLines);
    }
    if (!Write(stem + QStringLiteral("txt"), text.join(QStringLiteral("\r\n")).toUtf8()) ||
        !Write(stem + QStringLiteral("mp3"), recording) ||
        !Write(stem + QStringLiteral("ims"), header + pictureBytes) ||
        !WritePosFile(stem + QStringLiteral("pos"))) {
        std::fprintf(stderr, "publish_bench: cannot write the project in %s\n", qPrintable(folder));
        return 1;
    }
    {
        auto probe = std::make_unique<TMyPlayer0802>();  // about 9 MiB: not on the stack
        probe->FileName = stem + QStringLiteral("mp3");
        probe->Open();
        std::printf(
            "recording: %.1f MiB, %d frames (%.1f min); pictures: %.1f MiB, %.2f MiB each on average\n",
            double(recording.size()) / (1 << 20), probe->FrameCount, probe->FrameCount * 1152.0 / 44100 / 60,
            double(pictureBytes.size()) / (1 << 20), double(pictureBytes.size()) / count / (1 << 20));
    }

    TPublishSource source;
    source.TextName = stem + QStringLiteral("txt");
    source.Lines = text;
    source.Records.assign(ItemTable, ItemTable + ItemTableSize);
    source.RecordingPath = stem + QStringLiteral("mp3");
    source.ArchivePath = stem + QStringLiteral("ims");
    const QString out = folder + QStringLiteral("/out");
    QDir().mkpath(out);

    // The baseline: the same bytes read from the project and written once, as a copy would.
    const TTiming copy = Best(3, [&] {
        QFile mp3(source.RecordingPath);
        QFile ims(source.ArchivePath);
        QFile target(out + QStringLiteral("/copy"));
        if (!mp3.open(QIODevice::ReadOnly) || !ims.open(QIODevice::ReadOnly) ||
            !target.open(QIODevice::WriteOnly))
            return false;
        target.write(mp3.readAll());
        ims.seek(2008);
        target.write(ims.readAll());
        return true;
    });
    QFile::remove(out + QStringLiteral("/copy"));
    TPublishResult last;
    const TTiming book = Best(3, [&] {
        TPublishOptions options;
        options.Format = TPublishFormat::Epub;
        options.Output = QFile::encodeName(out + QStringLiteral("/lesson.epub"));
        last = Publish(source, options);
        return last.Status == TPublishStatus::Done;
    });
    const TPublishResult bookResult = last;
    // The same book without its pictures: what reading the recording and writing the container cost.
    const TTiming sound = Best(3, [&] {
        TPublishSource withoutPictures = source;
        withoutPictures.ArchivePath.clear();
        TPublishOptions options;
        options.Format = TPublishFormat::Epub;
        options.Output = QFile::encodeName(out + QStringLiteral("/sound.epub"));
        return Publish(withoutPictures, options).Status == TPublishStatus::Done;
    });
    const TTiming page = Best(3, [&] {
        TPublishOptions options;
        options.Format = TPublishFormat::WebPage;
        options.Output = QFile::encodeName(out + QStringLiteral("/web"));
        last = Publish(source, options);
        return last.Status == TPublishStatus::Done;
    });
    TPublishResult wordsResult;
    const TTiming pageWords = Best(1, [&] {
        TPublishOptions options;
        options.Format = TPublishFormat::WebPage;
        options.Output = QFile::encodeName(out + QStringLiteral("/web-words"));
        options.WithWords = true;
        wordsResult = Publish(source, options);
        return wordsResult.Status == TPublishStatus::Done;
    });
    const TTiming bookWords = Best(1, [&] {
        TPublishOptions options;
        options.Format = TPublishFormat::Epub;
        options.Output = QFile::encodeName(out + QStringLiteral("/words.epub"));
        options.WithWords = true;
        return Publish(source, options).Status == TPublishStatus::Done;
    });
    if (book.seconds > 1e8 || page.seconds > 1e8 || pageWords.seconds > 1e8 || bookWords.seconds > 1e8) {
        std::fprintf(stderr, "publish_bench: publishing failed: %s\n", qPrintable(last.Error));
        return 1;
    }
    const double bookMiB = double(QFile(out + QStringLiteral("/lesson.epub")).size()) / (1 << 20);
    std::printf("cores: %u; best of 3 runs each\n", std::thread::hardware_concurrency());
    std::printf("plain copy of the recording and pictures: %6.2f s\n", copy.seconds);
    std::printf(
        "EPUB book   (%d lines, %d sections, %d pictures, %d scaled; %.1f MiB): %6.2f s (%.1f x the copy; "
        "%.2f s CPU in all)\n",
        bookResult.Lines, bookResult.Sections, bookResult.Pictures, bookResult.ScaledPictures, bookMiB,
        book.seconds, book.seconds / copy.seconds, book.cpu);
    std::printf("the book without its pictures: %6.2f s (%.2f s CPU in all)\n", sound.seconds, sound.cpu);
    std::printf(
        "web page    (pictures as they are):                         %6.2f s (%.1f x the copy; %.2f s "
        "CPU in all)\n",
        page.seconds, page.seconds / copy.seconds, page.cpu);
    std::printf(
        "with --words (one run; %d of %d lines with timed words): web page %6.2f s (%.1f x the page without; "
        "%.2f s CPU), book %6.2f s (%.1f x the book without)\n",
        wordsResult.TimedLines, wordsResult.Clips, pageWords.seconds, pageWords.seconds / page.seconds,
        pageWords.cpu, bookWords.seconds, bookWords.seconds / book.seconds);
    std::printf("targets: book <= 3 s, web page <= 2 s on 2 cores (without --words)\n");
    return 0;
}
