#include "platform/widgets/FileDialogChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace platform::widgets {

FileChooser fileDialogChooser() {
    auto ultimaPasta = std::make_shared<QString>();
    return [ultimaPasta](const QString& title, const QString& filter) {
        const QString escolhido =
            QFileDialog::getOpenFileName(QApplication::activeWindow(), title, *ultimaPasta, filter);
        if (!escolhido.isEmpty())
            *ultimaPasta = QFileInfo(escolhido).absolutePath();
        return escolhido;
    };
}

} // namespace platform::widgets
