#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Reads the whole of a small settings file without ever blocking or growing without bound:
// - only a regular file is read (a link to one is followed); a folder ("is a directory"), a pipe, a
//   socket or a device ("not a regular file") is refused without reading a byte, and the kind is
//   checked again on the opened file, so a name swapped in between changes nothing;
// - a file of more than maxSize bytes is refused, also when it grows while it is read;
// - nothing under the name (or a folder on the way that is missing) answers nullopt.
// Failures throw platform::Exception with the text failurePrefix + fileName + ": " + the reason.
std::optional<QByteArray> readRegularFile(const QString& fileName, qint64 maxSize, const QString& failurePrefix);

} // namespace platform
