#include "platform/widgets/FileDialogChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace platform::widgets {

FileChooser fileDialogChooser() {
    auto lastFolder = std::make_shared<QString>();
    return [lastFolder](const QString& title, const QString& filter) {
        const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, *lastFolder, filter);
        if (!chosen.isEmpty())
            *lastFolder = QFileInfo(chosen).absolutePath();
        return chosen;
    };
}

} // namespace platform::widgets
