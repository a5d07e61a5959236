#include "PublishDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "TDesktop.h"

TPublishDialog::TPublishDialog(QWidget* parent,
                               TDesktop& desktop,
                               const QString& textName,
                               bool hasTranslation,
                               std::function<TPublishSource()> source)
    : QDialog(parent),
      desktop_(desktop),
      textName_(textName),
      translationAvailable_(hasTranslation),
      source_(std::move(source)) {
    setWindowTitle(QStringLiteral("Publish"));
    setObjectName(QStringLiteral("PublishDialog"));
    Format = new QComboBox(this);
    Format->addItem(QStringLiteral("EPUB book with audio (.epub)"));
    Format->addItem(QStringLiteral("Web page (a folder with index.html)"));
    Title = new QLineEdit(this);
    Title->setPlaceholderText(QStringLiteral("the first line"));
    Author = new QLineEdit(this);
    Translation = new QCheckBox(QStringLiteral("the second text under each line"), this);
    Translation->setEnabled(hasTranslation);
    Translation->setChecked(hasTranslation);
    // Off by default: timing the words speaks every line with the synthesizer, far slower.
    Words = new QCheckBox(QStringLiteral("each word highlighted too (takes longer)"), this);
    Output = new QLineEdit(this);
    Browse = new QPushButton(QStringLiteral("Browse\u2026"), this);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 1);
    Progress->setValue(0);
    Progress->setTextVisible(false);
    Progress->hide();
    PublishButton = new QPushButton(QStringLiteral("Publish"), this);
    PublishButton->setDefault(true);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);

    auto* where = new QHBoxLayout;
    where->addWidget(Output, 1);
    where->addWidget(Browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Format:"), Format);
    form->addRow(QStringLiteral("Title:"), Title);
    form->addRow(QStringLiteral("Author:"), Author);
    form->addRow(QStringLiteral("Translation:"), Translation);
    form->addRow(QStringLiteral("Words:"), Words);
    form->addRow(QStringLiteral("Write to:"), where);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(PublishButton, QDialogButtonBox::AcceptRole);
    buttons->addButton(CloseButton, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Progress);
    layout->addWidget(buttons);
    setMinimumWidth(520);

    FormatChanged();
    connect(Format, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
    connect(Browse, &QPushButton::clicked, this, [this] { BrowseClicked(); });
    connect(PublishButton, &QPushButton::clicked, this, [this] { PublishClicked(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { reject(); });
}

TPublishDialog::~TPublishDialog() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

TPublishFormat TPublishDialog::ChosenFormat() const {
    return Format->currentIndex() == 1 ? TPublishFormat::WebPage : TPublishFormat::Epub;
}

QString TPublishDialog::DefaultOutput(TPublishFormat format) const {
    const QFileInfo text(textName_);
    const QString base = text.completeBaseName().isEmpty() ? QStringLiteral("book") : text.completeBaseName();
    return text.dir().filePath(format == TPublishFormat::Epub ? base + QStringLiteral(".epub")
                                                              : base + QStringLiteral("-web"));
}

void TPublishDialog::FormatChanged() {
    // The default follows the format; a name the user typed stays.
    if (Output->text().isEmpty() || Output->text() == outputShown_) {
        outputShown_ = DefaultOutput(ChosenFormat());
        Output->setText(outputShown_);
    }
}

void TPublishDialog::BrowseClicked() {
    const bool book = ChosenFormat() == TPublishFormat::Epub;
    const QString chosen = QFileDialog::getSaveFileName(
        this,
        book ? QStringLiteral("Publish the book as") : QStringLiteral("Publish the web page into the folder"),
        Output->text(), book ? QStringLiteral("EPUB books (*.epub)") : QString(), nullptr,
        book ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) Output->setText(chosen);
}

void TPublishDialog::ShowRunning(bool running) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{Format, Title, Author, Words, Output, Browse, PublishButton})
        w->setEnabled(!running);
    Translation->setEnabled(!running && translationAvailable_);
    CloseButton->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    Progress->setVisible(running);
}

void TPublishDialog::PublishClicked() {
    if (Running()) return;
    const QString output = Output->text().trimmed();
    if (output.isEmpty()) {
        desktop_.ShowPublishMessage(QStringLiteral("Choose where to write."), true);
        return;
    }
    TPublishOptions options;
    options.Format = ChosenFormat();
    options.Output = QFile::encodeName(QFileInfo(output).absoluteFilePath());
    options.Title = Title->text();
    options.Author = Author->text();
    options.WithTranslation = translationAvailable_ && Translation->isChecked();
    options.WithWords = Words->isChecked();
    const TPublishSource source = source_();
    cancel_ = false;
    Progress->setRange(0, 1);
    Progress->setValue(0);
    ShowRunning(true);
    worker_ = std::thread([this, source, options] {
        // Progress and the end reach the dialog through its event queue; the dialog waits for
        // this thread before it goes.
        result_ = Publish(
            source, options,
            [this](int done, int total) {
                QMetaObject::invokeMethod(
                    this,
                    [this, done, total] {
                        Progress->setRange(0, total);
                        Progress->setValue(done);
                    },
                    Qt::QueuedConnection);
            },
            &cancel_);
        QMetaObject::invokeMethod(
            this, [this] { Finished(); }, Qt::QueuedConnection);
    });
}

void TPublishDialog::Finished() {
    if (worker_.joinable()) worker_.join();
    ShowRunning(false);
    switch (result_.Status) {
        case TPublishStatus::Cancelled:
            return;
        case TPublishStatus::Failed:
            desktop_.ShowPublishMessage(QStringLiteral("Cannot publish: %1.").arg(result_.Error), true);
            return;
        case TPublishStatus::Done:
            break;
    }
    const QString words =
        Words->isChecked() ? QStringLiteral(" (%1 with their words)").arg(result_.TimedLines) : QString();
    QString message = QStringLiteral("Published %1: %2 lines, %3 of them with sound%4, and %5 pictures.")
                          .arg(Output->text().trimmed())
                          .arg(result_.Lines)
                          .arg(result_.Clips)
                          .arg(words)
                          .arg(result_.Pictures);
    for (const QString& warning : result_.Warnings) message += QLatin1Char('\n') + warning;
    desktop_.ShowPublishMessage(message, false);
    accept();
}

void TPublishDialog::reject() {
    if (Running()) {
        // "Cancel": the work stops at its next check and its temporary output goes.
        cancel_ = true;
        return;
    }
    QDialog::reject();
}
