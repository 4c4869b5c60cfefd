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
QFont messageFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

int showBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, title(), text, buttons, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msg"));
    box.setDefaultButton(defaultButton);
    box.setFont(messageFont());
    for (QAbstractButton* b : box.buttons())
        b->setFont(messageFont());
    return box.exec();
}

} // namespace

void DialogMessageService::ShowMessage(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), title(), text);
}

bool DialogMessageService::Msg(MsgStyle style, const QString& text) {
    switch (style) {
    case MsgStyle::Error:
        showBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case MsgStyle::Warning:
        showBox(QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case MsgStyle::Information:
        showBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok);
        return true;
    case MsgStyle::Confirmation:
        return showBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    return true;
}

} // namespace platform::widgets
