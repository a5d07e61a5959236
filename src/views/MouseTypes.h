#pragma once
// Mouse button and shift state as the handlers take them: the button that changed, and the
// modifier keys and buttons held at the moment of the event.

#include <QMouseEvent>
#include <cstdint>
#include <functional>

// mbOther: side buttons, which no handler acts on.
enum TMouseButton { mbLeft, mbRight, mbMiddle, mbOther };

enum TShiftFlag : uint32_t {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
    ssDouble = 1u << 6,
};
using TShiftState = uint32_t;

// A press's or a release's handler: the control, the button, the shift state, and x and y in the
// control's pixels.
using TMouseEventHandler = std::function<void(QObject*, TMouseButton, TShiftState, int, int)>;

inline TMouseButton MouseButtonOf(const QMouseEvent* e) {
    switch (e->button()) {
        case Qt::RightButton:
            return mbRight;
        case Qt::MiddleButton:
            return mbMiddle;
        case Qt::LeftButton:
            return mbLeft;
        default:
            return mbOther;
    }
}

// The modifier keys held.
inline TShiftState ModifierStateOf(Qt::KeyboardModifiers m) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

// For a press the pressed button is among the buttons held; for a release it is not.
inline TShiftState ShiftStateOf(const QMouseEvent* e) {
    TShiftState s = ModifierStateOf(e->modifiers());
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    if (e->type() == QEvent::MouseButtonDblClick) s |= ssDouble;
    return s;
}

// Calls handler, when one is set, with the event's button and shift state and the point p.
inline void ReportMouse(const TMouseEventHandler& handler, QObject* sender, const QMouseEvent* e, QPoint p) {
    if (handler) handler(sender, MouseButtonOf(e), ShiftStateOf(e), p.x(), p.y());
}
inline void ReportMouse(const TMouseEventHandler& handler, QObject* sender, const QMouseEvent* e) {
    ReportMouse(handler, sender, e, e->position().toPoint());
}
