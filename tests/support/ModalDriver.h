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
inline void quandoModal(std::function<void(QWidget*)> acao, int tentativas = 200) {
    QTimer::singleShot(0, [acao = std::move(acao), tentativas]() mutable {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            if (tentativas > 0)
                QTimer::singleShot(10, [acao = std::move(acao), tentativas]() mutable {
                    quandoModal(std::move(acao), tentativas - 1);
                });
            return;
        }
        acao(w);
        QTimer::singleShot(20000, [w = QPointer<QWidget>(w)] {
            if (w && w->isVisible())
                if (auto* d = qobject_cast<QDialog*>(w.data()))
                    d->reject();
        });
    });
}
