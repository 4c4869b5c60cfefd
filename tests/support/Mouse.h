#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events sent straight to a widget, at widget coordinates, with the left button.
inline void sendMouseEvent(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local);
    const Qt::MouseButtons state = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, state, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag from (xa, ya) through (xb, yb), released there.
inline void mouseDrag(QWidget* w, int xa, int ya, int xb, int yb) {
    sendMouseEvent(w, QEvent::MouseButtonPress, xa, ya);
    sendMouseEvent(w, QEvent::MouseMove, (xa + xb) / 2, (ya + yb) / 2);
    sendMouseEvent(w, QEvent::MouseMove, xb, yb);
    sendMouseEvent(w, QEvent::MouseButtonRelease, xb, yb);
}
