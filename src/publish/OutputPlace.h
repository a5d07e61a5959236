#pragma once
// Where a publication is written: under a hidden temporary name beside its final name, and given
// that name in one rename once it is complete. A failure or a cancel at any point before leaves
// the final name as it was (absent, or the previous publication) and removes the temporary one.
//
// A book replaces a file of its name. A web page is a folder: it goes where no file or folder is,
// into an empty folder, or over a previous web page (a folder whose index.html this program
// wrote); any other folder is refused, so that publishing never deletes a folder of files.

#include <QByteArray>
#include <QString>

class TOutputPlace {
  public:
    enum class TKind { File, Folder };

    // Checks the final name and reserves a temporary one; Ready() tells whether it could.
    TOutputPlace(const QByteArray& finalPath, TKind kind);
    ~TOutputPlace();  // removes the temporary file or folder unless committed
    TOutputPlace(const TOutputPlace&) = delete;
    TOutputPlace& operator=(const TOutputPlace&) = delete;

    bool Ready() const { return error_.isEmpty(); }
    QString Error() const { return error_; }
    // The name to write to. A file does not exist yet; a folder exists and is empty.
    const QByteArray& TemporaryPath() const { return temporary_; }
    // Gives the temporary file or folder its final name; false, with the final name untouched,
    // when that fails.
    bool Commit();

  private:
    QByteArray final_;
    QByteArray temporary_;
    TKind kind_;
    bool committed_ = false;
    QString error_;
};

// Removes a file, or a folder with all it holds (links are removed, not followed).
void RemoveTree(const QByteArray& path);

// A line of index.html that marks it as a web page this program wrote.
inline constexpr const char* WebPageGeneratorMark =
    "<meta name=\"generator\" content=\"Sorvelle read-along\">";

// The name of a file for messages: its bytes as they are (invalid UTF-8 shown as U+FFFD).
QString DisplayName(const QByteArray& path);
