// "Align": the project's lines found in its recording automatically, in a worker thread, while
// the window stays usable. The inputs are copied when the button is pressed; the result goes
// into ItemTable in one step when the work ends.
#include <QApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "AlignLanguageBox.h"
#include "AlignProject.h"
#include "EditorState.h"
#include "ExceptionDialog.h"
#include "Language.h"
#include "LineRecords.h"
#include "Synthesis.h"
#include "TAddItemsForm.h"
#include "TAlignJob.h"
#include "TDesktop.h"
#include "TWordTimings.h"

namespace {

int LastJobId = 0;

QStringList MemoLines(const QPlainTextEdit& memo) {
    QStringList lines;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

QString FailureMessage(const TAlignResult& result) {
    switch (result.Status) {
        case TAlignStatus::NoRecording:
            return QStringLiteral("Open a project with a recording first.");
        case TAlignStatus::NoLines:
            return QStringLiteral("No line to align: every line is empty or has a segment.");
        case TAlignStatus::NoVoice:
            return QStringLiteral("No speech synthesizer voice for language \"%1\".")
                .arg(QString::fromStdString(result.Voice));
        case TAlignStatus::Failed:
            return QStringLiteral("The alignment failed: %1. Nothing was changed.")
                .arg(QString::fromStdString(result.Error));
        case TAlignStatus::Ok:
        case TAlignStatus::Cancelled:
            break;
    }
    return {};
}

// The lines of Memo1's selection when it spans several lines (0-based, inclusive); none otherwise.
// A selection that ends at the start of a line leaves that line out.
bool SelectedLines(const QPlainTextEdit& memo, int& first, int& last) {
    const QTextCursor c = memo.textCursor();
    if (!c.hasSelection()) return false;
    const QTextBlock a = memo.document()->findBlock(c.selectionStart());
    const QTextBlock b = memo.document()->findBlock(c.selectionEnd());
    first = a.blockNumber();
    last = b.blockNumber() - (c.selectionEnd() == b.position() && b.blockNumber() > first ? 1 : 0);
    return last > first;
}

// The selection to align: every line without a segment, or the lines selected in Memo1 (asking
// before segments that are set are replaced). False when the user cancels.
bool ChooseAlignSelection(TDesktop& desktop,
                          const QPlainTextEdit& memo,
                          const QStringList& lines,
                          TAlignSelection& selection) {
    if (!SelectedLines(memo, selection.First, selection.Last)) return true;
    selection.Last = std::min(selection.Last, ItemTableSize - 1);
    QStringList set;
    for (int i = selection.First; i <= selection.Last && i < int(lines.size()); ++i) {
        if (ItemTable[i].Flag != 0 && IsSpeakable(lines[i])) set << QString::number(i);
    }
    if (set.isEmpty()) return true;
    const QString question =
        (set.size() == 1 ? QStringLiteral("Line %1 of the selection has a segment. Replace it?")
                         : QStringLiteral("Lines %1 of the selection have segments. Replace them?"))
            .arg(set.join(QStringLiteral(", ")));
    const int answer = desktop.AskAlignQuestion(
        question + QStringLiteral("\n\nNo aligns only the lines without one."), true);
    if (answer == QMessageBox::Cancel) return false;
    selection.Overwrite = answer == QMessageBox::Yes;
    return true;
}

}  // namespace

void TAddItemsForm::SetUpAlign() {
    AlignBtn = new QPushButton(QStringLiteral("Align"), Panel7);
    AlignBtn->setObjectName(QStringLiteral("AlignBtn"));
    AlignBtn->setGeometry(360, 9, 73, 25);
    AlignBtn->show();
    // Right of "Align", in the room the panel leaves before its right end.
    auto* language = new TAlignLanguageBox(Panel7, [this] { return MemoLines(*Memo1); });
    language->setGeometry(440, 10, 180, 23);
    language->show();
    // The words on the waveform are found in the language chosen here too.
    connect(language, &QComboBox::currentIndexChanged, this, [this] {
        wordsVoice_.clear();
        if (!OverlayShown()) return;
        DrawWave();
        SoundView->update();
    });
    connect(Memo1->document(), &QTextDocument::contentsChanged, language,
            [language] { language->TextChanged(); });
    connect(AlignBtn, &QAbstractButton::clicked, this,
            [this] { RunHandler([&] { AlignBtnClick(AlignBtn); }); });
    // Escape stops a running alignment like "Cancel"; otherwise it is left to the focused widget.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("AlignEscape"));
    escape->setEnabled(false);
    connect(escape, &QShortcut::activated, this, [this] { RunHandler([&] { CancelAlign(); }); });
}

void TAddItemsForm::ShowAlignRunning(bool running) {
    AlignBtn->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Align"));
    if (auto* escape = findChild<QShortcut*>(QStringLiteral("AlignEscape"))) escape->setEnabled(running);
    if (running) {
        ProgressBar1->setRange(0, 1000);
        ProgressBar1->setValue(0);
    }
    ProgressBar1->setVisible(running);
}

void TAddItemsForm::AlignBtnClick(QObject*) {
    if (AlignJob) {
        CancelAlign();
        return;
    }
    if (!EditorState.Samples || EditorState.SampleCount <= 0) {
        desktop_->ShowAlignMessage(QStringLiteral("Open a project with a recording first."));
        return;
    }
    auto job = std::make_unique<TAlignJob>();
    job->Id = ++LastJobId;
    job->Samples.assign(EditorState.Samples, EditorState.Samples + EditorState.SampleCount);
    job->Text = MemoLines(*Memo1);
    job->Records = AllLineRecords();
    TAlignSelection selection;
    if (!ChooseAlignSelection(*desktop_, *Memo1, job->Text, selection)) return;
    const auto* language = findChild<TAlignLanguageBox*>(QStringLiteral("AlignLanguage"));
    job->Request = MakeProjectRequest(job->Text, ItemTable, job->Samples.data(), int32_t(job->Samples.size()),
                                      selection, language ? language->Chosen() : std::string());
    if (!SpeechCache) SpeechCache = std::make_shared<TSpeechCache>();
    job->Request.Speech = SpeechCache;
    bool any = false;
    for (const TAlignLine& line : job->Request.Lines) any = any || (line.Wanted && IsSpeakable(line.Text));
    if (!any) {
        desktop_->ShowAlignMessage(QStringLiteral("No line to align: every line is empty or has a segment."));
        return;
    }
    ShowAlignRunning(true);
    TAlignJob* running = job.get();
    const int id = job->Id;
    job->Worker = std::thread([this, running, id] {
        // Progress and the end reach the window through its event queue; events still queued
        // when the window goes are dropped with it.
        // Nothing may leave this thread: a failure (out of memory) is the result, shown as a
        // message, and the window with its unsaved work goes on.
        try {
            running->Result = AlignLines(
                running->Request,
                [this](int done, int) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, done] {
                            if (AlignJob) ProgressBar1->setValue(done);
                        },
                        Qt::QueuedConnection);
                },
                &running->Cancel);
        } catch (...) {
            running->Result = TAlignResult{};
            running->Result.Status = TAlignStatus::Failed;
            running->Result.Error = "out of memory";
        }
        try {
            QMetaObject::invokeMethod(
                this, [this, id] { FinishAlign(id); }, Qt::QueuedConnection);
        } catch (...) {
            // The window will not hear of the end: its Cancel or closing still joins this thread.
        }
    });
    AlignJob = std::move(job);
}

void TAddItemsForm::CancelAlign() {
    if (!AlignJob) return;
    // Waits for the worker, which stops at its next check of the flag; its result is dropped.
    AlignJob.reset();
    ShowAlignRunning(false);
}

void TAddItemsForm::FinishAlign(int id) {
    if (!AlignJob || AlignJob->Id != id) return;
    // The result changes ItemTable: it waits until no other handler runs (a dialog of one, or a
    // command in progress), so that no handler sees the records change under it.
    if (HandlerRunning()) {
        QTimer::singleShot(20, this, [this, id] { FinishAlign(id); });
        return;
    }
    RunHandler([this] { AlignFinished(); });
}

void TAddItemsForm::AlignFinished() {
    std::unique_ptr<TAlignJob> job = std::move(AlignJob);
    if (job->Worker.joinable()) job->Worker.join();
    ShowAlignRunning(false);
    if (job->Result.Status != TAlignStatus::Ok) {
        if (job->Result.Status != TAlignStatus::Cancelled)
            desktop_->ShowAlignMessage(FailureMessage(job->Result));
        return;
    }
    // "Automatic" names the language it chose.
    auto* language = findChild<TAlignLanguageBox*>(QStringLiteral("AlignLanguage"));
    if (language && job->Request.Voice.empty()) language->ShowGuess(job->Result.Voice);
    // The recording it analysed is the one in the window: Open stops an alignment.
    wordTimings_->UseAnalysis(job->Result.Recording);
    // Lines typed or deleted while it ran: the segments go to the lines that were aligned.
    const TAlignResult moved =
        MoveAlignResult(job->Result, job->Text, job->Records, MemoLines(*Memo1), AllLineRecords());
    // A result that found little of the text is not taken without asking.
    const QString warning = NotFoundWarning(job->Result);
    if (!warning.isEmpty() &&
        desktop_->AskAlignQuestion(
            warning + QStringLiteral(" Is it the right recording?\n\nStore the lines found anyway?"),
            false) != QMessageBox::Yes) {
        desktop_->ShowAlignMessage(QStringLiteral("Nothing was changed."));
        return;
    }
    const TAlignOutcome outcome = ApplyAlignResult(moved);
    // Nothing to answer: a word right of "SetText" rather than a box to click away.
    QString summary =
        AlignSummary(outcome) + QStringLiteral(" Language: %1.").arg(LanguageName(job->Result.Voice));
    if (!outcome.LowConfidence.empty() || !outcome.NotFound.empty())
        summary += QStringLiteral(" F7 goes to them.");
    ShowNotice(summary);
}

TAlignOutcome TAddItemsForm::ApplyAlignResult(const TAlignResult& result) {
    // The whole result is one step of the undo history.
    TAlignOutcome outcome;
    EditSegments(QStringLiteral("Align"), [&] { outcome = ApplyAlignment(result, ItemTable); });
    // Kept for the session: F7 goes to them, the overlay shows them, until changed or confirmed.
    for (const int line : outcome.LowConfidence) {
        if (line >= 0 && line < ItemTableSize) Doubtful.Add(ItemTable[line]);
    }
    if (OverlayShown()) {
        DrawWave();
        SoundView->repaint();
    }
    return outcome;
}
