#include "platform/widgets/MessageDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace platform::widgets {

namespace {

QString title() {
    return QApplication::applicationName();
}

// The shared message component's boxes: message and buttons in Arial, 12 pixels.
QFont fonteMensagem() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

int mostrar(QMessageBox::Icon icone, const QString& text, QMessageBox::StandardButtons botoes,
            QMessageBox::StandardButton padrao) {
    QMessageBox box(icone, title(), text, botoes, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msg"));
    box.setDefaultButton(padrao);
    box.setFont(fonteMensagem());
    for (QAbstractButton* b : box.buttons())
        b->setFont(fonteMensagem());
    return box.exec();
}

} // namespace

void DialogMessageService::ShowMessage(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), title(), text);
}

bool DialogMessageService::Msg(MsgStyle style, const QString& text) {
    switch (style) {
    case MsgStyle::Error:
        mostrar(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case MsgStyle::Warning:
        mostrar(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case MsgStyle::Information:
        mostrar(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case MsgStyle::Confirmation:
        return mostrar(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    return true;
}

} // namespace platform::widgets
