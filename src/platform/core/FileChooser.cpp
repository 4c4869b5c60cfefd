#include "platform/core/FileChooser.h"

#include <utility>

namespace platform {

namespace {
FileChooser& installed() {
    static FileChooser chooser;
    return chooser;
}
} // namespace

FileChooser installFileChooser(FileChooser chooser) {
    return std::exchange(installed(), std::move(chooser));
}

bool TOpenDialog::Execute() {
    const QString chosen = installed() ? installed()(Title, Filter) : QString();
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

} // namespace platform
