#include "Publish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "ArchiveScan.h"
#include "BookPictures.h"
#include "EpubDocuments.h"
#include "JpegDecoder.h"
#include "Markup.h"
#include "NumberRuns.h"
#include "OutputPlace.h"
#include "ProjectFiles.h"
#include "ReadAlong.h"
#include "StreamLead.h"
#include "TMyPlayer0802.h"
#include "Timeline.h"
#include "WebPage.h"
#include "Words.h"
#include "WorkerThreads.h"
#include "ZipWriter.h"

namespace {

// Progress in steps of 1/100 of a unit: one unit for the recording, one per picture, one for
// writing, and those given for the words.
class TProgressCounter {
  public:
    TProgressCounter(const TPublishProgress& report, int pictures, int wordUnits)
        : report_(report), total_((pictures + 2 + wordUnits) * 100) {}
    void Add(int hundredths) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = std::min(total_, done_ + hundredths);
        if (report_) report_(done_, total_);
    }
    // The writing unit, from 0 to 1.
    void Writing(double fraction) {
        std::lock_guard<std::mutex> lock(mutex_);
        const int done = std::min(total_, writingFrom_ + int(fraction * 100.0));
        if (done <= done_) return;
        done_ = done;
        if (report_) report_(done_, total_);
    }
    void StartWriting() {
        std::lock_guard<std::mutex> lock(mutex_);
        writingFrom_ = done_;
    }

  private:
    const TPublishProgress& report_;
    std::mutex mutex_;
    int total_;
    int done_ = 0;
    int writingFrom_ = 0;
};

// A thread that is waited for however its scope is left.
struct TJoinedThread {
    std::thread thread;
    void Join() {
        if (thread.joinable()) thread.join();
    }
    ~TJoinedThread() { Join(); }
};

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Writes a new file whole; false with the reason in *error.
bool WriteNewFile(const QByteArray& path, const char* data, qint64 size, QString* error) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(DisplayName(path), SystemError(errno));
        return false;
    }
    qint64 written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size_t(std::min<qint64>(size - written, 1 << 30)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = QStringLiteral("Cannot write %1: %2")
                         .arg(DisplayName(path), SystemError(n < 0 ? errno : ENOSPC));
            ::close(fd);
            return false;
        }
        written += n;
    }
    if (::close(fd) != 0) {
        *error = QStringLiteral("Cannot write %1: %2").arg(DisplayName(path), SystemError(errno));
        return false;
    }
    return true;
}

// The recording, held in memory as the editor reads it, and where a player's clock begins.
struct TRecording {
    std::unique_ptr<TMyPlayer0802> Player;  // about 9 MiB of fixed buffers: never on the stack
    TAudioTiming Timing;
    const char* Data() const { return reinterpret_cast<const char*>(Player->FileData); }
    qint64 Size() const { return Player->DataSize(); }
};

TRecording ReadRecording(const QString& path, QStringList& warnings, bool needed) {
    TRecording recording;
    if (path.isEmpty() || !FileExists(path)) {
        if (needed) warnings << QStringLiteral("No recording: the lines are published without sound.");
        return recording;
    }
    recording.Player = std::make_unique<TMyPlayer0802>();
    recording.Player->FileName = path;
    TMyPlayer0802& player = *recording.Player;
    if (!player.Open() || player.FrameCount <= 0) {
        if (needed) {
            warnings << (player.ReadFailed()
                             ? QStringLiteral(
                                   "Cannot read the recording %1: the lines are published without sound.")
                             : QStringLiteral(
                                   "No MPEG audio stream in %1: the lines are published without sound."))
                            .arg(path);
        }
        recording.Player.reset();
        return recording;
    }
    const int64_t first = player.FrameOffsets[0];
    const TStreamLead lead = ReadStreamLead(player.FileData + first, player.DataSize() - first);
    recording.Timing.Present = true;
    recording.Timing.LeadSeconds = lead.LeadSeconds();
    // The frame table holds the frames that have a successor: the last one is not in it.
    recording.Timing.PlayableSeconds = lead.PlayableSeconds(int64_t(player.FrameCount) + 1);
    return recording;
}

unsigned Cores() { return std::max(1u, std::min(8u, std::thread::hardware_concurrency())); }

// The words of every line with a segment, timed by the editor's word-timing stage on the
// recording decoded as the editor decodes it; none, with a warning, when they cannot be had (the
// lines are then highlighted as wholes).
std::vector<TLineWords> FindLineWords(const TPublishSource& source,
                                      const TPublishOptions& options,
                                      TMyPlayer0802& player,
                                      int units,
                                      TProgressCounter& progress,
                                      QStringList& warnings,
                                      const std::atomic<bool>* cancel) {
    const QString linesOnly = QStringLiteral(": the lines are highlighted, not their words.");
    int16_t* samples = nullptr;
    int32_t count = 0;
    try {
        player.Decode(&samples, nullptr, &count);
    } catch (const std::bad_alloc&) {
        warnings << QStringLiteral("Out of memory for decoding the recording") + linesOnly;
        return {};
    }
    const TSamplesOwner owner(samples);
    TWordsRequest request;
    request.Samples = samples;
    request.SampleCount = count;
    // The synthesizer's voice for the language's primary subtag ("en" of "en-GB"); none given:
    // chosen from the text as the book's language is.
    request.Voice = options.Language.section(QLatin1Char('-'), 0, 0).toLower().toStdString();
    request.Threads = int(Cores());
    for (int i = 0; i < source.Lines.size(); ++i) {
        TWordLine line{source.Lines[i], 0, 0};
        if (size_t(i) < source.Records.size() && HasSegment(source.Records[size_t(i)])) {
            line.Start = source.Records[size_t(i)].Start;
            line.Finish = source.Records[size_t(i)].Finish;
        }
        request.Lines.push_back(line);
    }
    int reported = 0;
    const TWordsResult result = FindWords(
        request,
        [&](int done, int total) {
            const int now = total > 0 ? int(int64_t(units) * 100 * done / total) : 0;
            if (now > reported) progress.Add(now - reported);
            reported = std::max(reported, now);
        },
        cancel);
    progress.Add(units * 100 - reported);
    switch (result.Status) {
        case TAlignStatus::Ok:
            return result.Lines;
        case TAlignStatus::NoVoice:
            warnings << QStringLiteral("No speech synthesizer voice for the language \"%1\"")
                                .arg(QString::fromStdString(result.Voice)) +
                            linesOnly;
            break;
        case TAlignStatus::Failed:
            warnings
                << QStringLiteral("Timing the words failed (%1)").arg(QString::fromStdString(result.Error)) +
                       linesOnly;
            break;
        case TAlignStatus::NoRecording:
            warnings << QStringLiteral("The recording holds no sound to time the words in") + linesOnly;
            break;
        case TAlignStatus::NoLines:
        case TAlignStatus::Cancelled:
            break;
    }
    return {};
}

// A picture of the archive as the publication shows it.
struct TPicture {
    int32_t Number = 0;
    QByteArray Bytes;  // empty when it could not be read or decoded
    bool Scaled = false;
};

// Reads the pictures a publication shows; for a book also scales those larger than a page needs,
// on every core. Pictures that cannot be read stay empty.
std::vector<TPicture> ReadPictures(const QString& archivePath,
                                   const TArchiveHeader& header,
                                   const std::vector<int32_t>& numbers,
                                   bool forBook,
                                   TProgressCounter& progress,
                                   const std::atomic<bool>* cancel) {
    std::vector<TPicture> pictures(numbers.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < pictures.size(); i = next++) {
            if (Cancelled(cancel)) return;
            TPicture& picture = pictures[i];
            picture.Number = numbers[i];
            try {
                QByteArray bytes;
                TPictureFault fault = TPictureFault::None;
                if (ReadArchivePicture(archivePath, header, picture.Number, &bytes, &fault)) {
                    if (forBook) {
                        TBookPicture book = BookPicture(bytes);
                        picture.Bytes = std::move(book.Jpeg);
                        picture.Scaled = book.Scaled;
                    } else if (ScaledJpegSize(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                              size_t(bytes.size()), QSize())
                                   .isValid()) {
                        // A browser shows the picture as it is, turned by its orientation.
                        picture.Bytes = std::move(bytes);
                    }
                }
            } catch (const std::bad_alloc&) {
                picture.Bytes.clear();  // no memory for it: left out like a damaged picture
            }
            progress.Add(100);
        }
    };
    RunOnThreads(forBook ? Cores() - 1 : 0, work);
    return pictures;
}

bool WriteBook(const QByteArray& path,
               const TReadAlong& book,
               const TEpubMeta& meta,
               const TRecording& recording,
               const std::vector<TPicture>& pictures,
               TProgressCounter& progress,
               const std::atomic<bool>* cancel,
               QString* error) {
    TZipWriter zip(path);
    if (!zip.IsOpen()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(DisplayName(path), zip.Error());
        return false;
    }
    static const QByteArray mimetype = QByteArrayLiteral("application/epub+zip");
    const std::vector<TEpubDocument> docs = EpubDocuments(book, meta);
    bool added = zip.Add(QStringLiteral("mimetype"), mimetype.constData(), mimetype.size(),
                         TZipWriter::TMethod::Store);
    for (const TEpubDocument& doc : docs)
        added =
            added && zip.Add(doc.Name, doc.Bytes.constData(), doc.Bytes.size(), TZipWriter::TMethod::Deflate);
    // Sound and pictures are compressed already.
    if (book.HasClips()) {
        added = added && zip.Add(QLatin1String(EpubRecordingName), recording.Data(), recording.Size(),
                                 TZipWriter::TMethod::Store);
    }
    for (const TPicture& picture : pictures) {
        if (picture.Bytes.isEmpty()) continue;
        added = added && zip.Add(EpubPictureName(picture.Number), picture.Bytes.constData(),
                                 picture.Bytes.size(), TZipWriter::TMethod::Store);
    }
    if (!added || !zip.Close([&progress](double done) { progress.Writing(done); }, cancel)) {
        if (!Cancelled(cancel))
            *error = QStringLiteral("Cannot write %1: %2").arg(DisplayName(path), zip.Error());
        return false;
    }
    return true;
}

bool WriteWebPage(const QByteArray& folder,
                  const TReadAlong& book,
                  const TRecording& recording,
                  const std::vector<TPicture>& pictures,
                  TProgressCounter& progress,
                  const std::atomic<bool>* cancel,
                  QString* error) {
    const QByteArray index = WebPageIndex(book);
    const QByteArray script = WebPageScript();
    const QByteArray style = WebPageStylesheet();
    if (script.isEmpty() || style.isEmpty()) {
        *error = QStringLiteral("The web page's script or stylesheet is missing from this program");
        return false;
    }
    if (!WriteNewFile(folder + "/index.html", index.constData(), index.size(), error) ||
        !WriteNewFile(folder + "/script.js", script.constData(), script.size(), error) ||
        !WriteNewFile(folder + "/style.css", style.constData(), style.size(), error))
        return false;
    if (book.HasClips() &&
        !WriteNewFile(folder + '/' + WebRecordingName, recording.Data(), recording.Size(), error))
        return false;
    progress.Writing(0.5);
    const QByteArray pictureFolder = folder + '/' + WebPictureFolder;
    bool folderMade = false;
    for (const TPicture& picture : pictures) {
        if (Cancelled(cancel)) return false;
        if (picture.Bytes.isEmpty()) continue;
        if (!folderMade && ::mkdir(pictureFolder.constData(), 0777) != 0) {
            *error =
                QStringLiteral("Cannot write %1: %2").arg(DisplayName(pictureFolder), SystemError(errno));
            return false;
        }
        folderMade = true;
        const QByteArray name = pictureFolder + '/' + PictureFileName(picture.Number).toLatin1();
        if (!WriteNewFile(name, picture.Bytes.constData(), picture.Bytes.size(), error)) return false;
    }
    progress.Writing(1.0);
    return true;
}

// Empty when the options' language tags are well formed, otherwise the error.
QString LanguageTagError(const TPublishOptions& options) {
    for (const QString& tag : {options.Language, options.TranslationLanguage}) {
        if (!tag.isEmpty() && !IsLanguageTag(tag))
            return QStringLiteral("\"%1\" is not a language tag (such as en, ru or en-GB)").arg(tag);
    }
    return QString();
}

// Whether a line of the text has a segment (only such lines need the recording).
bool AnySegment(const TPublishSource& source) {
    bool segments = false;
    for (size_t i = 0; i < source.Records.size() && i < size_t(source.Lines.size()); ++i)
        segments = segments || HasSegment(source.Records[i]);
    return segments;
}

// Whether a line of the text has pictures attached.
bool AnyAttachedPicture(const TPublishSource& source) {
    bool attached = false;
    for (size_t i = 0; i < source.Records.size() && i < size_t(source.Lines.size()); ++i)
        attached = attached || source.Records[i].PicCount > 0;
    return attached;
}

// What a publication is made of, read from the project's files.
struct TMaterial {
    TRecording Recording;
    std::vector<TPicture> Pictures;
};

// The pictures do not depend on the recording: they are made while it is read. The recording's
// warnings go to warnings after those already there.
TMaterial ReadMaterial(const TPublishSource& source,
                       const TArchiveHeader& archive,
                       const std::vector<int32_t>& pictureNumbers,
                       bool book,
                       bool segments,
                       TProgressCounter& progress,
                       QStringList& warnings,
                       const std::atomic<bool>* cancel) {
    TMaterial material;
    QStringList recordingWarnings;
    auto read = [&] {
        try {
            material.Recording = ReadRecording(source.RecordingPath, recordingWarnings, segments);
        } catch (const std::bad_alloc&) {
            material.Recording = TRecording();
            recordingWarnings << QStringLiteral(
                "Out of memory for the recording: the lines are published "
                "without sound.");
        }
        progress.Add(100);
    };
    TJoinedThread reader;
    try {
        reader.thread = std::thread(read);
    } catch (const std::system_error&) {
        read();  // no thread to be had: one after the other
    }
    material.Pictures = ReadPictures(source.ArchivePath, archive, pictureNumbers, book, progress, cancel);
    reader.Join();
    warnings << recordingWarnings;
    return material;
}

// The warnings about lines that are published with less than they were marked with: as wholes
// where their words were sought, or without sound.
QStringList LineWarnings(const TReadAlong& model, bool withWords) {
    QStringList warnings;
    if (withWords) {
        // Lines with sound and something to speak whose words could not be followed.
        std::vector<int> whole;
        for (const TReadAlongSection& section : model.Sections) {
            for (const TReadAlongLine& line : section.Lines) {
                const bool speakable = std::any_of(line.Text.begin(), line.Text.end(),
                                                   [](QChar c) { return c.isLetterOrNumber(); });
                if (line.HasClip && line.Words.empty() && speakable) whole.push_back(line.Number);
            }
        }
        if (!whole.empty()) {
            warnings << QStringLiteral(
                            "These lines are highlighted as a whole, their words could not be "
                            "followed: %1.")
                            .arg(NumberRuns(whole));
        }
    }
    if (!model.LinesOutsideRecording.empty()) {
        warnings << QStringLiteral(
                        "These lines are published without sound: their segments lie outside "
                        "the recording: %1.")
                        .arg(NumberRuns(model.LinesOutsideRecording));
    }
    return warnings;
}

// Takes the pictures that could not be read out of the model, with a warning that names them.
void DropUnreadPictures(TReadAlong& model, const std::vector<TPicture>& pictures, QStringList& warnings) {
    std::set<int32_t> dropped;
    std::vector<int> droppedList;
    for (const TPicture& picture : pictures) {
        if (!picture.Bytes.isEmpty()) continue;
        dropped.insert(picture.Number);
        droppedList.push_back(picture.Number);
    }
    if (!dropped.empty()) {
        warnings << QStringLiteral("These pictures are left out, damaged or not JPEG data: %1.")
                        .arg(NumberRuns(droppedList));
        DropPictures(model, dropped);
    }
}

// The counts a finished publication reports.
void CountPublished(const TReadAlong& model, const std::vector<TPicture>& pictures, TPublishResult& result) {
    result.Sections = int(model.Sections.size());
    for (const TReadAlongSection& section : model.Sections) {
        result.Lines += int(section.Lines.size());
        for (const TReadAlongLine& line : section.Lines) {
            result.Clips += line.HasClip ? 1 : 0;
            result.TimedLines += line.Words.empty() ? 0 : 1;
        }
    }
    result.Pictures = int(model.Pictures.size());
    for (const TPicture& picture : pictures) result.ScaledPictures += picture.Scaled ? 1 : 0;
}

TPublishResult PublishUnguarded(const TPublishSource& source,
                                const TPublishOptions& options,
                                const TPublishProgress& report,
                                const std::atomic<bool>* cancel) {
    TPublishResult result;
    result.Error = LanguageTagError(options);
    if (!result.Error.isEmpty()) return result;
    const bool book = options.Format == TPublishFormat::Epub;
    TOutputPlace place(options.Output, book ? TOutputPlace::TKind::File : TOutputPlace::TKind::Folder);
    if (!place.Ready()) {
        result.Error = place.Error();
        return result;
    }

    const bool segments = AnySegment(source);
    TArchiveScan archive;
    if (!source.ArchivePath.isEmpty()) archive = ScanArchive(source.ArchivePath);
    const int32_t pictureCount =
        archive.State == TArchiveScan::TState::Read && archive.Complete() ? archive.TableCount() : 0;
    const TReadAlong outline = BuildReadAlong(source, options, TAudioTiming{}, pictureCount);
    if (outline.Sections.empty()) {
        result.Error = QStringLiteral("Nothing to publish: the text has no line with text");
        return result;
    }
    if (pictureCount == 0 && AnyAttachedPicture(source)) {
        result.Warnings << QStringLiteral(
            "The lines' pictures are left out: the picture archive is missing, unreadable or empty.");
    }
    // Timing the words costs about as much as several pictures a line.
    const int wordUnits = options.WithWords && segments ? 4 * (int(outline.Pictures.size()) + 2) : 0;
    TProgressCounter progress(report, int(outline.Pictures.size()), wordUnits);
    const TMaterial material =
        ReadMaterial(source, archive, outline.Pictures, book, segments, progress, result.Warnings, cancel);
    const TRecording& recording = material.Recording;
    const std::vector<TPicture>& pictures = material.Pictures;
    if (Cancelled(cancel)) {
        result.Status = TPublishStatus::Cancelled;
        return result;
    }
    std::vector<TLineWords> words;
    if (wordUnits > 0 && recording.Player) {
        words =
            FindLineWords(source, options, *recording.Player, wordUnits, progress, result.Warnings, cancel);
        if (Cancelled(cancel)) {
            result.Status = TPublishStatus::Cancelled;
            return result;
        }
    }
    TReadAlong model =
        BuildReadAlong(source, options, recording.Timing, pictureCount, words.empty() ? nullptr : &words);
    result.Warnings << LineWarnings(model, !words.empty());
    DropUnreadPictures(model, pictures, result.Warnings);

    progress.StartWriting();
    QString error;
    const bool written =
        book ? WriteBook(place.TemporaryPath(), model,
                         TEpubMeta{BookIdentifier(source.TextName), QDateTime::currentDateTimeUtc()},
                         recording, pictures, progress, cancel, &error)
             : WriteWebPage(place.TemporaryPath(), model, recording, pictures, progress, cancel, &error);
    if (Cancelled(cancel)) {
        result.Status = TPublishStatus::Cancelled;
        return result;
    }
    if (!written || !place.Commit()) {
        result.Error = written ? place.Error() : error;
        return result;
    }
    result.Status = TPublishStatus::Done;
    CountPublished(model, pictures, result);
    return result;
}

}  // namespace

TPublishResult Publish(const TPublishSource& source,
                       const TPublishOptions& options,
                       const TPublishProgress& report,
                       const std::atomic<bool>* cancel) {
    // The output place removes its temporary file or folder as the failure unwinds.
    try {
        return PublishUnguarded(source, options, report, cancel);
    } catch (const std::bad_alloc&) {
        TPublishResult result;
        result.Error = QStringLiteral("Out of memory");
        return result;
    }
}
