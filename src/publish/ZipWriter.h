#pragma once
// An EPUB container written with libzip: entries in the order they are added, each stored or
// deflated, nothing but names, sizes and times in their headers. Everything is written when the
// writer closes; until then no file exists.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

struct zip;

class TZipWriter {
  public:
    enum class TMethod { Store, Deflate };

    // Creates the archive `path` (the bytes of its name), which must not exist yet.
    explicit TZipWriter(const QByteArray& path);
    ~TZipWriter();  // discards an archive that was not closed
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    bool IsOpen() const { return zip_ != nullptr; }
    // Adds `size` bytes at `data`, which must stay unchanged until Close returns.
    bool Add(const QString& name, const void* data, qint64 size, TMethod method);
    // Writes the archive; `progress` gets 0 .. 1 as the entries are written, and a set `cancel`
    // stops it. False, with nothing written, on failure or when cancelled.
    bool Close(const std::function<void(double)>& progress, const std::atomic<bool>* cancel);
    // What failed last.
    QString Error() const { return error_; }

  private:
    void TakeError();

    zip* zip_ = nullptr;
    QString error_;
    std::function<void(double)> progress_;
    const std::atomic<bool>* cancel_ = nullptr;
};
