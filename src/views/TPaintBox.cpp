#include "TPaintBox.h"

#include <QPaintEvent>
#include <QWheelEvent>

TPaintBox::TPaintBox(QWidget* parent, const QColor& color)
    : QWidget(parent), Color(color.isValid() ? color : palette().color(QPalette::Window)) {}

void TPaintBox::paintEvent(QPaintEvent* e) {
    (void)e;
    if (!OnPaint) return;
    QPainter painter(this);
    canvas_ = &painter;
    // A handler's exception must not leave a dangling canvas behind.
    struct Reset {
        QPainter*& c;
        ~Reset() { c = nullptr; }
    } reset{canvas_};
    OnPaint(this);
}

void TPaintBox::mousePressEvent(QMouseEvent* e) { ReportMouse(OnMouseDown, this, e); }

void TPaintBox::mouseReleaseEvent(QMouseEvent* e) { ReportMouse(OnMouseUp, this, e); }

void TPaintBox::wheelEvent(QWheelEvent* e) {
    if (!OnMouseWheel) {
        QWidget::wheelEvent(e);
        return;
    }
    const QPoint turn = e->angleDelta().isNull() ? e->pixelDelta() : e->angleDelta();
    const QPoint p = e->position().toPoint();
    OnMouseWheel(this, ModifierStateOf(e->modifiers()), turn.x(), turn.y(), p.x(), p.y());
    e->accept();
}
