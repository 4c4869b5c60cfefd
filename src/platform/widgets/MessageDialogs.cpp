#include "MessageDialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace platform::widgets {

namespace {
QString title() {
    return QApplication::applicationName();
}
} // namespace

void DialogMessageService::ShowMessage(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), title(), text);
}

bool DialogMessageService::Msg(MsgStyle style, const QString& text) {
    QWidget* parent = QApplication::activeWindow();
    switch (style) {
    case MsgStyle::Error:
        QMessageBox::critical(parent, title(), text);
        return true;
    case MsgStyle::Warning:
        QMessageBox::warning(parent, title(), text);
        return true;
    case MsgStyle::Information:
        QMessageBox::information(parent, title(), text);
        return true;
    case MsgStyle::Confirmation:
        return QMessageBox::question(parent, title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    return true;
}

} // namespace platform::widgets
