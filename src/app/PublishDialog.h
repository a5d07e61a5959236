#pragma once
// "Publish…": a small dialog that publishes the project in the window as an EPUB book or an
// offline web page. The work runs on a thread of its own with a progress bar while the dialog
// stays responsive; "Cancel" stops it, and a failure is shown as a message with nothing written.

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "Publish.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TDesktop;

class TPublishDialog : public QDialog {
    Q_OBJECT
  public:
    // source is asked for the project when "Publish" is pressed; textName gives the default
    // names of the book and the web page beside the project. Its messages go to desktop, which
    // outlives it.
    TPublishDialog(QWidget* parent,
                   TDesktop& desktop,
                   const QString& textName,
                   bool hasTranslation,
                   std::function<TPublishSource()> source);
    ~TPublishDialog() override;  // cancels a running publication and waits for it

    QComboBox* Format;
    QLineEdit* Title;
    QLineEdit* Author;
    QCheckBox* Translation;
    QCheckBox* Words;
    QLineEdit* Output;
    QPushButton* Browse;
    QProgressBar* Progress;
    QPushButton* PublishButton;
    QPushButton* CloseButton;

    bool Running() const { return worker_.joinable(); }
    // The default place of a format: beside the project, named after it.
    QString DefaultOutput(TPublishFormat format) const;

  protected:
    void reject() override;

  private:
    TPublishFormat ChosenFormat() const;
    void FormatChanged();
    void BrowseClicked();
    void PublishClicked();
    void Finished();
    void ShowRunning(bool running);

    TDesktop& desktop_;
    QString textName_;
    bool translationAvailable_;
    std::function<TPublishSource()> source_;
    QString outputShown_;  // the default last put into Output; a name typed over it stays
    std::atomic<bool> cancel_{false};
    TPublishResult result_;
    std::thread worker_;
};
