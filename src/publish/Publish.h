#pragma once
// Publishing a project as read-along material: an EPUB 3 book with Media Overlays, or an offline
// web page. The stages run in order on plain data: the recording's lead (StreamLead), the
// read-along model (ReadAlong), the pictures (BookPictures), the documents (EpubDocuments or
// WebPage), and the output, written under a temporary name and renamed when complete
// (OutputPlace), so that a failure or a cancel leaves nothing half-written.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "PublishSource.h"

enum class TPublishStatus { Done, Failed, Cancelled };

struct TPublishResult {
    TPublishStatus Status = TPublishStatus::Failed;
    QString Error;         // why it failed
    QStringList Warnings;  // what was left out of a publication that was written
    int Sections = 0;
    int Lines = 0;       // lines with text
    int Clips = 0;       // lines with sound
    int TimedLines = 0;  // lines with sound whose words are highlighted (options.WithWords)
    int Pictures = 0;
    int ScaledPictures = 0;
};

// done out of total; called from the publishing threads, one call at a time.
using TPublishProgress = std::function<void(int done, int total)>;

// Writes options.Output. Takes the time of a copy of the recording and the pictures, and of
// decoding and encoding the pictures of a book that are larger than a page needs, on every core.
TPublishResult Publish(const TPublishSource& source,
                       const TPublishOptions& options,
                       const TPublishProgress& progress = {},
                       const std::atomic<bool>* cancel = nullptr);
