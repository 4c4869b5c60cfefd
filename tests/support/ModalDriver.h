#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Acts on the next modal window once its loop runs, from a zero-delay timer, so
// a test never waits on a dialog. A window still open after a while is closed,
// so a test that goes wrong fails instead of hanging.
inline void whenModal(std::function<void(QWidget*)> action, int attempts = 200) {
    QTimer::singleShot(0, [action = std::move(action), attempts]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (attempts > 0)
                QTimer::singleShot(10, [action = std::move(action), attempts]() mutable {
                    whenModal(std::move(action), attempts - 1);
                });
            return;
        }
        action(w);
        QTimer::singleShot(20000, [w = QPointer<QWidget>(w)] {
            if (w && w->isVisible())
                if (auto* d = qobject_cast<QDialog*>(w.data()))
                    d->reject();
        });
    });
}
