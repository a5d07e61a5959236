// Checking an alignment's result: the lines to check one key apart, a segment's edge dragged or
// nudged in place, the view kept on the work, and the title naming the project and its state.
#include <QCursor>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

#include "EditorState.h"
#include "ExceptionDialog.h"
#include "LineBinding.h"
#include "ProjectBaseline.h"
#include "ProjectRecovery.h"
#include "SoundMain.h"
#include "SoundOutput.h"
#include "TAddItemsForm.h"
#include "TimelineUnits.h"

namespace {

const QRgb SegmentBandColour = qRgb(204, 229, 255);
const QRgb DoubtfulBandColour = qRgb(255, 214, 153);
const QRgb CaretBandColour = qRgb(204, 255, 204);
// How near an edge of the caret line's band the pointer grabs it.
constexpr int EdgeGrabPixels = 3;
// What a nudge or a drag plays of the changed end of the segment.
constexpr int EdgeListenMs = 1500;
// The share of the view left of a position the view scrolls to, and the middle part it keeps.
constexpr float FollowLead = 0.1f;
// The margin around a segment that F4 zooms to, a share of its length and at least this long.
constexpr float ZoomMarginShare = 0.1f;
constexpr int ZoomMarginMinMs = 200;
// How often the title looks for unsaved work that came in by a way it is not told of.
constexpr int TitleIntervalMs = 300;

// Calls a function for the events of one object.
class TEventHook : public QObject {
  public:
    TEventHook(QObject* parent, std::function<bool(QEvent*)> hook)
        : QObject(parent), hook_(std::move(hook)) {}
    bool eventFilter(QObject*, QEvent* event) override { return hook_(event); }

  private:
    std::function<bool(QEvent*)> hook_;
};

QStringList LinesOf(const QPlainTextEdit& memo) {
    QStringList lines;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
}

bool HasSegment(const TItemRec& rec) { return rec.Flag != 0 && rec.Finish > rec.Start; }

const char* EdgeName(TSegmentEdge edge) { return edge == TSegmentEdge::Start ? "start" : "end"; }

}  // namespace

void TAddItemsForm::SetUpChecking() {
    auto key = [this](const QKeySequence& sequence, std::function<void()> command) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [command] { RunHandler(command); });
    };
    key(QKeySequence(Qt::Key_F7), [this] { GoToLineToCheck(1); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F7), [this] { GoToLineToCheck(-1); });
    key(QKeySequence(Qt::Key_F3), [this] { ShowWholeRecording(); });
    key(QKeySequence(Qt::Key_F4), [this] { ZoomToCaretLineSegment(); });
    const struct {
        Qt::Key key;
        TSegmentEdge edge;
        int sign;
    } nudges[] = {{Qt::Key_F9, TSegmentEdge::Start, -1},
                  {Qt::Key_F10, TSegmentEdge::Start, 1},
                  {Qt::Key_F11, TSegmentEdge::Finish, -1},
                  {Qt::Key_F12, TSegmentEdge::Finish, 1}};
    for (const auto& n : nudges) {
        key(QKeySequence(n.key), [this, n] { NudgeEdge(n.edge, 10 * n.sign); });
        key(QKeySequence(Qt::SHIFT | n.key), [this, n] { NudgeEdge(n.edge, 100 * n.sign); });
    }

    SoundView->setMouseTracking(true);
    SoundView->installEventFilter(new TEventHook(this, [this](QEvent* e) {
        // Events of the view while the window is taken down reach no part of it.
        if (AddItemsForm != this) return false;
        bool eaten = false;
        ShowExceptionsOf([&] { eaten = SoundViewEdgeEvent(e); });
        return eaten;
    }));

    SpeedButton8->setToolTip(
        QStringLiteral("Show the stored segments and the playback cursor; drag an end of the caret line's "
                       "band to move it (F9/F10 the start, F11/F12 the end, Shift for 100 ms). F7 and "
                       "Shift+F7 go to the lines to check (orange)"));
    SqzImg->setToolTip(
        QStringLiteral("Drag to zoom; F3 shows the whole recording, F4 the caret line's segment"));
    PosImg->setToolTip(QStringLiteral("Drag to move along the recording; the wheel over the waveform too"));
    BitBtn3->setToolTip(QStringLiteral(
        "Store the selection for the caret line (F8 also goes on to the next line); either confirms a "
        "line to check"));
    AlignBtn->setToolTip(QStringLiteral(
        "Find the unmarked lines' segments in the recording; F7 then goes to the lines to check"));

    for (TMemo* memo : {Memo1, Memo2}) {
        connect(memo->document(), &QTextDocument::contentsChanged, &titleTimer_, [this] {
            ++titleTextChanges_;
            if (AddItemsForm == this) titleTimer_.start(0);
        });
    }
    // Records change by many ways (keys, undo, an alignment, a recovery): the title looks.
    titleTimer_.setSingleShot(true);
    connect(&titleTimer_, &QTimer::timeout, this, [this] {
        ShowExceptionsOf([this] { RefreshTitle(); });
        titleTimer_.start(TitleIntervalMs);
    });
    titleTimer_.start(0);
}

void TAddItemsForm::RefreshTitle() {
    if (TextName.isEmpty()) {
        setWindowTitle(QStringLiteral("Sorvelle"));
        setWindowModified(false);
        return;
    }
    QString title = QFileInfo(TextName).fileName();
    if (Recovery().ReadOnly()) title += QStringLiteral(" (read-only)");
    // The program's name last, as window lists show it; a plain hyphen, so that window managers
    // that read only the Latin-1 name see the same title.
    setWindowTitle(title + QStringLiteral("[*] - Sorvelle"));
    // Looked at every 300 ms: the texts (up to 16 Mi characters each) are compared again only
    // after they or the baseline changed.
    const std::pair<qint64, int> textsKey(titleTextChanges_, BaselineGeneration());
    if (textsKey != titleTextsKey_) {
        titleTextsKey_ = textsKey;
        titleTextsChanged_ = TextsChanged(*Memo1, *Memo2);
    }
    setWindowModified(titleTextsChanged_ || RecordsChanged());
}

void TAddItemsForm::ProjectSaved() {
    RefreshTitle();
    ShowNotice(QStringLiteral("Saved %1.").arg(QFileInfo(TextName).fileName()));
}

std::vector<TWaveBand> TAddItemsForm::ReviewBands(int caretLine) const {
    std::vector<TWaveBand> bands;
    for (int line = 0; line < ItemTableSize; ++line) {
        const TItemRec& rec = ItemTable[line];
        if (rec.Flag != 1 || line == caretLine) continue;
        bands.push_back({rec.Start, rec.Finish, Doubtful.Holds(rec) ? DoubtfulBandColour : SegmentBandColour,
                         QString::number(line)});
    }
    if (caretLine >= 0 && caretLine < ItemTableSize && ItemTable[caretLine].Flag == 1) {
        TItemRec rec = ItemTable[caretLine];
        if (edgeDrag_.Line == caretLine) {
            (edgeDrag_.Edge == TSegmentEdge::Start ? rec.Start : rec.Finish) = edgeDrag_.Position;
        }
        bands.push_back({rec.Start, rec.Finish, CaretBandColour, QString::number(caretLine)});
    }
    return bands;
}

void TAddItemsForm::GoToLineToCheck(int direction) {
    const int from = CaretLine(Memo1);
    const int line = NextLineToCheck(LinesOf(*Memo1), ItemTable, Doubtful, from, direction);
    if (line < 0) {
        ShowNotice(QStringLiteral("F7: no line to check."));
        return;
    }
    Memo1->setTextCursor(QTextCursor(Memo1->document()->findBlockByNumber(line)));
    Memo1->ensureCursorVisible();
    const TItemRec& rec = ItemTable[line];
    if (HasSegment(rec)) {
        ShowNotice(QStringLiteral("Line %1: low confidence. F8 or \"SetText\" confirms it.").arg(line));
        ShowLineSegment(line);
        PlayRange(rec.Start, rec.Finish);
        return;
    }
    // No segment: the gap where the line belongs, between its neighbours' segments, so that one
    // click at its end and F8 store it.
    int32_t from32 = 0;
    int32_t to32 = EditorState.SampleCount;
    for (int i = line - 1; i >= 0; --i) {
        if (HasSegment(ItemTable[i])) {
            from32 = ItemTable[i].Finish;
            break;
        }
    }
    for (int i = line + 1; i < ItemTableSize; ++i) {
        if (HasSegment(ItemTable[i])) {
            to32 = ItemTable[i].Start;
            break;
        }
    }
    if (to32 < from32) to32 = from32;
    ShowNotice(QStringLiteral("Line %1: no segment. Click where it ends, then F8.").arg(line));
    EditorState.SelStart = from32;
    EditorState.SelEnd = to32;
    EditorState.MarkA = from32;
    EditorState.MarkB = to32;
    EditorState.ViewStart = LeadInViewStart(from32, to32);
    ViewChanged();
    if (to32 > from32) PlayRange(from32, to32);
}

void TAddItemsForm::SegmentConfirmed(int line) {
    if (!HasRecord(line) || !Doubtful.Holds(ItemTable[line])) return;
    Doubtful.Confirm(ItemTable[line]);
    if (OverlayShown()) {
        DrawWave();
        SoundView->repaint();
    }
}

void TAddItemsForm::NudgeEdge(TSegmentEdge edge, int ms) {
    const int line = CaretLine(Memo1);
    if (!HasRecord(line) || !HasSegment(ItemTable[line])) {
        ShowNotice(QStringLiteral("The caret line has no segment to move."));
        return;
    }
    const int32_t now = edge == TSegmentEdge::Start ? ItemTable[line].Start : ItemTable[line].Finish;
    const int64_t step = (ms < 0 ? -1 : 1) * MillisecondsToPositions(std::abs(ms));
    const int32_t to =
        AllowedEdge(ItemTable, ItemTableSize, line, edge, int64_t(now) + step, EditorState.SampleCount);
    if (to == now) {
        ShowNotice(
            QStringLiteral("The %1 of line %2 cannot move further that way.").arg(EdgeName(edge)).arg(line));
        return;
    }
    SetEdge(line, edge, to, QStringLiteral("Move the %1 of line %2").arg(EdgeName(edge)).arg(line));
}

void TAddItemsForm::SetEdge(int line, TSegmentEdge edge, int32_t position, const QString& step) {
    EditSegments(
        step,
        [line, edge, position] {
            TItemRec& rec = ItemTable[line];
            (edge == TSegmentEdge::Start ? rec.Start : rec.Finish) = position;
            // The line's segment stays the selection, so that F8 or "SetText" keep it.
            EditorState.SelStart = rec.Start;
            EditorState.SelEnd = rec.Finish;
            EditorState.MarkA = rec.Start;
            EditorState.MarkB = rec.Finish;
        },
        true);
    DrawWave();
    SoundView->repaint();
    KeepInView(position);
    const TItemRec& rec = ItemTable[line];
    const int32_t listen = int32_t(MillisecondsToPositions(EdgeListenMs));
    if (edge == TSegmentEdge::Start) {
        PlayRange(rec.Start, rec.Finish - rec.Start > listen ? rec.Start + listen : rec.Finish);
    } else {
        PlayRange(rec.Finish - rec.Start > listen ? rec.Finish - listen : rec.Start, rec.Finish);
    }
}

void TAddItemsForm::PlayRange(int32_t from, int32_t to) {
    // The new sound replaces the one that plays: the user asked to hear this one now.
    Player.Output().Stop();
    const int32_t selStart = EditorState.SelStart;
    const int32_t selEnd = EditorState.SelEnd;
    EditorState.SelStart = from;
    EditorState.SelEnd = to;
    BitBtn1Click(BitBtn1);
    EditorState.SelStart = selStart;
    EditorState.SelEnd = selEnd;
}

void TAddItemsForm::KeepInView(int64_t position) {
    const float span = EditorState.ViewSpan;
    const float at = float(position) - EditorState.ViewStart;
    // Work goes forward: a position in the view's first tenth has just come into view (a segment
    // shown with its lead-in, a sound that starts there) and stays where it is.
    if (at >= 0.0f && at <= (1.0f - FollowLead) * span) return;
    EditorState.ViewStart = float(position) - FollowLead * span;
    ViewChanged();
}

void TAddItemsForm::KeepSoundInView(int64_t at) {
    const float shown = float(lastPlayAt_) - EditorState.ViewStart;
    const bool wasInView = lastPlayAt_ < 0 || (shown >= 0.0f && shown <= EditorState.ViewSpan);
    lastPlayAt_ = at;
    if (at >= 0 && wasInView) KeepInView(at);
}

void TAddItemsForm::ShowWholeRecording() {
    EditorState.ViewStart = 0.0f;
    EditorState.ViewSpan = float(std::max<int32_t>(EditorState.SampleCount, 1));
    ViewChanged();
}

void TAddItemsForm::ZoomToCaretLineSegment() {
    const int line = CaretLine(Memo1);
    if (!HasRecord(line) || !HasSegment(ItemTable[line])) {
        ShowNotice(QStringLiteral("F4: the caret line has no segment."));
        return;
    }
    const TItemRec& rec = ItemTable[line];
    const float length = float(rec.Finish - rec.Start);
    const float margin = std::max(length * ZoomMarginShare, float(MillisecondsToPositions(ZoomMarginMinMs)));
    EditorState.ViewStart = float(rec.Start) - margin;
    EditorState.ViewSpan = length + 2.0f * margin;
    ViewChanged();
}

bool TAddItemsForm::EdgeUnder(int x, int& line, TSegmentEdge& edge) const {
    if (!OverlayShown() || !EditorState.Samples) return false;
    line = CaretLine(Memo1);
    if (!HasRecord(line) || ItemTable[line].Flag != 1 || !HasSegment(ItemTable[line])) return false;
    const int W = SoundView->width();
    const int32_t first = FirstSample(EditorState.ViewStart);
    const int64_t a = ColumnAt(ItemTable[line].Start, first, W, EditorState.ViewSpan);
    const int64_t z = ColumnAt(ItemTable[line].Finish, first, W, EditorState.ViewSpan);
    const int64_t da = std::abs(x - a);
    const int64_t dz = std::abs(x - z);
    if (std::min(da, dz) > EdgeGrabPixels) return false;
    // Both ends under the pointer (a short segment far out): the nearer, the end on a tie from
    // the right, so that the segment can always grow.
    edge = da < dz || (da == dz && x < a) ? TSegmentEdge::Start : TSegmentEdge::Finish;
    return true;
}

bool TAddItemsForm::SoundViewEdgeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* m = static_cast<QMouseEvent*>(event);
            int line = -1;
            TSegmentEdge edge{};
            if (m->button() != Qt::LeftButton || m->modifiers() != Qt::NoModifier ||
                !EdgeUnder(m->position().toPoint().x(), line, edge)) {
                return false;
            }
            edgeDrag_ = {line, edge,
                         edge == TSegmentEdge::Start ? ItemTable[line].Start : ItemTable[line].Finish};
            return true;
        }
        case QEvent::MouseMove: {
            const auto* m = static_cast<QMouseEvent*>(event);
            const int x = m->position().toPoint().x();
            if (edgeDrag_.Line < 0) {
                int line = -1;
                TSegmentEdge edge{};
                if (EdgeUnder(x, line, edge)) {
                    SoundView->setCursor(Qt::SizeHorCursor);
                } else {
                    SoundView->unsetCursor();
                }
                return false;
            }
            const int32_t wanted =
                PositionAt(x, SoundView->width(), EditorState.ViewSpan, EditorState.ViewStart);
            edgeDrag_.Position = AllowedEdge(ItemTable, ItemTableSize, edgeDrag_.Line, edgeDrag_.Edge, wanted,
                                             EditorState.SampleCount);
            DrawWave();
            SoundView->repaint();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (edgeDrag_.Line < 0) return false;
            const TEdgeDrag drag = edgeDrag_;
            edgeDrag_ = TEdgeDrag();
            const int32_t now =
                drag.Edge == TSegmentEdge::Start ? ItemTable[drag.Line].Start : ItemTable[drag.Line].Finish;
            // The records may have changed under the drag (an alignment's result): it ends unused.
            if (HasRecord(drag.Line) && drag.Position != now && HasSegment(ItemTable[drag.Line])) {
                RunHandler([&] {
                    SetEdge(drag.Line, drag.Edge, drag.Position,
                            QStringLiteral("Drag the %1 of line %2").arg(EdgeName(drag.Edge)).arg(drag.Line));
                });
                return true;
            }
            // Nothing moved: the press and release were a click, which sets a mark as anywhere.
            DrawWave();
            SoundView->repaint();
            return false;
        }
        case QEvent::ToolTip: {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString tip = BandToolTip(help->pos().x());
            if (tip.isEmpty()) {
                QToolTip::hideText();
            } else {
                QToolTip::showText(help->globalPos(), tip, SoundView);
            }
            return true;
        }
        default:
            return false;
    }
}

QString TAddItemsForm::BandToolTip(int x) const {
    if (!OverlayShown() || !EditorState.Samples) return {};
    const int32_t at = PositionAt(x, SoundView->width(), EditorState.ViewSpan, EditorState.ViewStart);
    const int caret = CaretLine(Memo1);
    auto covers = [at](const TItemRec& rec) { return rec.Flag == 1 && at >= rec.Start && at <= rec.Finish; };
    // The caret line's band lies on top.
    int line = HasRecord(caret) && covers(ItemTable[caret]) ? caret : -1;
    for (int i = 0; line < 0 && i < ItemTableSize; ++i) {
        if (covers(ItemTable[i])) line = i;
    }
    if (line < 0) return {};
    const TItemRec& rec = ItemTable[line];
    QString tip = QStringLiteral("Line %1: %2 – %3")
                      .arg(line)
                      .arg(PositionTimeText(rec.Start), PositionTimeText(rec.Finish));
    if (Doubtful.Holds(rec)) tip += QStringLiteral(", to check (F8 confirms)");
    if (line == caret) tip += QStringLiteral("\nDrag an end to move it; F9/F10 the start, F11/F12 the end");
    return tip;
}
