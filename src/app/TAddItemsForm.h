#pragma once
// The one window of Sorvelle. Its fields are its components; the editing state lives in the
// globals of EditorState.h. Every user action is a handler method that runs to its end.

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MouseTypes.h"
#include "ReviewRules.h"
#include "TImage.h"
#include "TImageList.h"
#include "TListBox.h"
#include "TMemo.h"
#include "TOpenDialog.h"
#include "TPaintBox.h"
#include "TRichEdit.h"
#include "TSplitter.h"
#include "ViewWheel.h"
#include "WaveRenderer.h"
#include "WaveWords.h"

class TDesktop;
class TEditHistory;
class TWordTimings;
struct TEditPlace;

struct TAlignJob;
struct TAlignOutcome;
struct TAlignResult;
class TSpeechCache;

class TProjectDiskWatch;
class TProjectRecovery;
class TRecoveryHost;

class TAddItemsForm : public QWidget {
    Q_OBJECT
  public:
    // desktop: where the window's dialogs show and its keys go; it outlives the window. The
    // system's (MakeSystemDesktop) when null.
    explicit TAddItemsForm(QWidget* owner = nullptr, TDesktop* desktop = nullptr);
    // With the recovery's surroundings given too (tests give their own folder and answers); the
    // program's (TRecoveryHost) when null.
    TAddItemsForm(std::unique_ptr<TRecoveryHost> recoveryHost, TDesktop* desktop, QWidget* owner = nullptr);
    ~TAddItemsForm() override;

    // Components, in declaration order; all owned by their Qt parents except the three below.
    std::unique_ptr<TOpenDialog> OD2;
    std::unique_ptr<TImageList> IL;
    std::unique_ptr<TOpenDialog> OpenPictureDialog1;
    QFrame* Panel1;
    QFrame* Panel2;
    TListBox* ListBox1;
    QFrame* Panel3;
    QFrame* Panel4;
    QToolButton* ImsToLeft_SB;
    QToolButton* ImsToRightSB;
    QToolButton* SpeedButton1;
    TPaintBox* ImsView;
    QFrame* Panel5;
    TPaintBox* SoundView;
    TImage* SqzImg;
    TImage* PosImg;
    QPushButton* BitBtn3;
    TPaintBox* SntImsView;
    QFrame* Panel6;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    TMemo* Memo2;
    TSplitter* Splitter1;
    TSplitter* Splitter2;
    QFrame* Panel7;
    QPushButton* SaveBtn;
    QPushButton* OpenBtn;
    QToolButton* SpeedButton6;
    QFrame* Panel8;
    TRichEdit* RichEdit1;
    QToolButton* SpeedButton7;
    QPushButton* BitBtn1;
    TMemo* Memo1;
    QCheckBox* CheckBox1;
    QProgressBar* ProgressBar1;
    QPushButton* AlignBtn;    // on Panel7; created by SetUpAlign
    QPushButton* PublishBtn;  // "Publish…" on Panel7; created by SetUpPublish
    // The segment overlay: stored segments and the playback cursor on the waveform.
    QToolButton* SpeedButton8;
    // Right of "SetText": says briefly why a key did nothing, without a dialog to dismiss.
    QLabel* NoticeLabel;

    // Handlers.
    void FormClose(QObject* Sender);
    void OpenBtnClick(QObject* Sender);
    // What "Open" does once the dialog has given the text's path; also the project named at start.
    void OpenProject(const QString& chosen);
    void SaveBtnClick(QObject* Sender);
    void SoundViewPaint(QObject* Sender);
    void SoundViewMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Panel5Resize(QObject* Sender);
    void BitBtn1Click(QObject* Sender);
    void BitBtn3Click(QObject* Sender);
    void Memo1MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Memo2MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void RichEdit1MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ImsViewPaint(QObject* Sender);
    void ImsViewMouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SntImsViewPaint(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void ImsToLeft_SBClick(QObject* Sender);
    void ImsToRightSBClick(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void SpeedButton7Click(QObject* Sender);
    void CheckBox1Click(QObject* Sender);
    // "Align" starts an alignment of the loaded project in a worker thread; while it runs the
    // button (caption "Cancel") and Escape cancel it.
    void AlignBtnClick(QObject* Sender);
    // Stops a running alignment and waits for its thread; nothing changes. No-op when none runs.
    void CancelAlign();
    // The result of an alignment into ItemTable as one step (records before -> after), the list
    // rebuilt.
    TAlignOutcome ApplyAlignResult(const TAlignResult& result);

    // "Publish…" opens the publishing dialog for the project in the window (Ctrl+P).
    void PublishBtnClick(QObject* Sender);

    // Review: keys, the wheel, the overlay, the list's double click, one undo history.
    void SpeedButton8Click(QObject* Sender);
    void SoundViewMouseWheel(QObject* Sender, TShiftState Shift, int DeltaX, int DeltaY, int X, int Y);
    void ListBox1DblClick(QObject* Sender);
    // F6: shows the caret line's segment, as a Shift and left click on the line does, and plays it.
    void PlayCaretLineSegment();
    // F8: "SetText", then the caret to the next line and both marks to the stored end.
    void StoreSelectionAndGoToNextLine();
    void UndoStep();
    void RedoStep();
    // Runs apply, which may change any number of item records, as one step of the undo history.
    // With keepPlace, its undo and redo also put back the selection, the click marks and Memo1's
    // caret as they were before and after it.
    void RecordItemsChange(const QString& text, const std::function<void()>& apply, bool keepPlace = false);
    // The same for the commands that edit segments beyond "SetText" and the erase (F8, an
    // alignment's result, and any later ones): the list then shows the new records at once.
    void EditSegments(const QString& text, const std::function<void()>& apply, bool keepPlace = false);
    // ListBox1 as a click on the caret line lists it: the lines in view, the caret line starred.
    void RefreshList();
    // Shows text in NoticeLabel for a few seconds.
    void ShowNotice(const QString& text);
    TEditHistory& History() { return *history_; }
    TDesktop& Desktop() { return *desktop_; }

    // Checking an alignment's result (TAddItemsFormCheck.cpp).
    // F7 / Shift+F7: the caret to the next / previous line to check, its segment (or the gap
    // where it belongs) shown and played.
    void GoToLineToCheck(int direction);
    // F9..F12: the caret line's start or end moved by ms (negative: earlier), one undo step.
    void NudgeEdge(TSegmentEdge edge, int ms);
    // F3: the whole recording; F4: the caret line's segment with a small margin.
    void ShowWholeRecording();
    void ZoomToCaretLineSegment();
    // "SetText" or F8 stored line's segment as it was shown: it no longer asks for a look.
    void SegmentConfirmed(int line);
    // The title names the project's text file and marks unsaved work.
    void RefreshTitle();
    // Save ended well: the title and a short word right of "SetText".
    void ProjectSaved();
    // Segments the alignments of this session were unsure of.
    TDoubtfulSegments Doubtful;

    // Renders the waveform, its time grid and the selection into WaveBitmap; never repaints.
    void DrawWave();

    // Asked before the project in the window is dropped (close, Open of another project): true
    // when it may go.
    bool CanDiscardChanges();
    // The project's files as another program may change them while the window holds it.
    TProjectDiskWatch& DiskWatch() { return *diskWatch_; }
    // Snapshots of the unsaved work, and the project's lock.
    TProjectRecovery& Recovery() { return *recovery_; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateComponents();
    // CreateComponents' parts, in the order the components are made (which is their focus order).
    void CreateToolbar();
    void CreateWaveArea();
    void CreateArchiveStrip();
    void CreateTextArea();
    void CreateLineStrip();
    // Every component carries its layout name as its object name.
    void NameComponents();
    // Empties WaveBitmap to white at the size of SoundView.
    void ClearWave();
    void WireEvents();
    void SetUpAlign();
    void SetUpPublish();
    void ShowAlignRunning(bool running);
    void FinishAlign(int id);
    void AlignFinished();

    std::unique_ptr<TAlignJob> AlignJob;  // the running alignment, if any
    // Lines spoken by this window's alignments, so that the same lines align alike again; made by
    // the first, shared with a running job.
    std::shared_ptr<TSpeechCache> SpeechCache;
    void WireReview();
    // Selection, marks and view on a line's segment, redrawn: what a Shift click on the line shows.
    void ShowLineSegment(int line);
    // After Open has loaded the new text: no step of the previous project can be undone.
    void ForgetEditHistory();
    // Before a save: false when records of lines from 500 on would be lost and the user cancels.
    bool MaySaveWithoutLateRecords();
    // The caret line moved or records changed: highlight, bands and line strip follow.
    void CaretMoved();
    void RecordsChangedOutsideHandlers();
    bool OverlayShown() const;
    // The place that F8's undo and redo put back.
    TEditPlace Place() const;
    void PutPlace(const TEditPlace& place);
    // The caret line's words, with the overlay down (TAddItemsFormWords.cpp).
    void SetUpWords();
    const std::string& WordsVoice();
    // The caret line's words when they are known; otherwise asks for them and gives none.
    bool CaretWords(std::vector<TWaveWord>& words);
    // A left click at (X, Y) of SoundView on one of them selects and plays it: true when it did.
    bool PlayWordAt(int X, int Y);
    // The memos' own undo keys go to the window's history.
    bool MemoUndoKey(QObject* watched, QEvent* event);
    // Moves the playback cursor to where the sound is, or removes it once the sound has ended.
    void PlayCursorTick();
    // After a sound was started: the playback cursor follows it.
    void FollowSound();
    void SetUpChecking();
    // The overlay's bands: stored segments, doubtful ones in their own colour, the caret line's
    // (as dragged, during a drag) on top.
    std::vector<TWaveBand> ReviewBands(int caretLine) const;
    // Scrolls the view when position lies past 90 % of its width or before it, to 10 % from its
    // left edge.
    void KeepInView(int64_t position);
    // KeepInView for the sound at `at` (-1: it ended), unless the user has moved the view away
    // from where it last was.
    void KeepSoundInView(int64_t at);
    int64_t lastPlayAt_ = -1;
    // An edge of the caret line's band under the mouse, dragged with it.
    bool SoundViewEdgeEvent(QEvent* event);
    bool EdgeUnder(int x, int& line, TSegmentEdge& edge) const;
    // The changed edge's surroundings, and the line's segment as the selection.
    void SetEdge(int line, TSegmentEdge edge, int32_t position, const QString& step);
    void PlayRange(int32_t from, int32_t to);
    QString BandToolTip(int x) const;
    struct TEdgeDrag {
        int Line = -1;  // -1: no drag
        TSegmentEdge Edge = TSegmentEdge::Start;
        int32_t Position = 0;
    } edgeDrag_;
    QTimer titleTimer_;
    qint64 titleTextChanges_ = 0;                   // changes of either text since the window was built
    std::pair<qint64, int> titleTextsKey_{-1, -1};  // (changes, baseline) titleTextsChanged_ answers
    bool titleTextsChanged_ = false;

    std::unique_ptr<TDesktop> systemDesktop_;  // the desktop when none was given
    TDesktop* desktop_ = nullptr;              // never null once constructed
    TEditHistory* history_ = nullptr;          // owned by the window (Qt parent)
    TProjectDiskWatch* diskWatch_ = nullptr;   // owned by the window (Qt parent)
    TProjectRecovery* recovery_ = nullptr;     // owned by the window (Qt parent)
    TWheelNotches panNotches_;
    TWheelNotches zoomNotches_;
    QTimer playCursorTimer_;
    QTimer noticeTimer_;
    int playCursorX_ = -1;  // column of the playback cursor in SoundView; -1 when none is shown
    int caretLine_ = 0;     // Memo1's caret line as last highlighted
    TWordTimings* wordTimings_ = nullptr;  // owned by the window (Qt parent)
    std::string wordsVoice_;               // the text's voice; empty until asked after a change
};

// The project's baseline (ProjectBaseline.h) of the window's two texts and ItemTable.
void TakeProjectBaseline(const TAddItemsForm& form);
bool ProjectChanged(const TAddItemsForm& form);

// The one window, set when the application creates it.
extern TAddItemsForm* AddItemsForm;

// The single notification of a changed view: clamps ViewStart at 0, redraws and repaints.
void ViewChanged();
