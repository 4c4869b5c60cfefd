#pragma once

#include <QString>

#include <functional>

namespace platform {

// Asks the operator for a file to open: answers its path, or an empty text when the choice was cancelled. The
// GUI installs a file dialog; without one nothing is ever chosen.
using FileChooser = std::function<QString(const QString& title, const QString& filter)>;

// Installs the chooser (an empty one removes it) and answers the previous one so it can be put back.
FileChooser installFileChooser(FileChooser chooser);

// The file dialog a data module owns: Execute asks through the installed chooser and keeps the path chosen.
class TOpenDialog {
public:
    QString Title;
    QString Filter;
    QString FileName;
    // True when a file was chosen (FileName holds it); false when the operator cancelled.
    bool Execute();
};

} // namespace platform
