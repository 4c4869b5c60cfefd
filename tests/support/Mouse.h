#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events sent straight to a widget, at widget coordinates, with the left button.
inline void mouseEvento(QWidget* w, QEvent::Type tipo, int x, int y, Qt::MouseButton botao = Qt::LeftButton) {
    const QPointF local(x, y);
    const QPointF global = w->mapToGlobal(local);
    const Qt::MouseButtons estado = tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(botao);
    QMouseEvent e(tipo, local, local, global, tipo == QEvent::MouseMove ? Qt::NoButton : botao, estado, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag from (xa, ya) through (xb, yb), released there.
inline void arrastar(QWidget* w, int xa, int ya, int xb, int yb) {
    mouseEvento(w, QEvent::MouseButtonPress, xa, ya);
    mouseEvento(w, QEvent::MouseMove, (xa + xb) / 2, (ya + yb) / 2);
    mouseEvento(w, QEvent::MouseMove, xb, yb);
    mouseEvento(w, QEvent::MouseButtonRelease, xb, yb);
}
