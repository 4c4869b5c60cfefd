#pragma once

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Reads the whole of a small settings file without ever blocking or growing without bound:
// - only a regular file is read (a link to one is followed); a folder ("is a directory"), a pipe, a
//   socket or a device ("not a regular file") is refused without reading a byte, and the kind is
//   checked again on the opened file, so a name swapped in between changes nothing;
// - a file of more than maxSize bytes is refused, also when it grows while it is read;
// - nothing under the name (or a folder on the way that is missing) answers nullopt.
// - with checkHead, the first headSize bytes (fewer in a shorter file) are handed to it before anything
//   more is read; it throws to refuse the file (a signature that is not the one expected, say).
// Failures throw ERegularFile (a platform::Exception) with the text failurePrefix + fileName + ": " + the
// reason, and what the problem was, for callers that word the refusal themselves.
enum class RegularFileProblem { Directory, NotRegular, TooLarge, System };

class ERegularFile : public Exception {
public:
    ERegularFile(const QString& message, RegularFileProblem problem) : Exception(message), m_problem(problem) {}
    RegularFileProblem problem() const { return m_problem; }

private:
    RegularFileProblem m_problem;
};

std::optional<QByteArray> readRegularFile(const QString& fileName, qint64 maxSize, const QString& failurePrefix,
                                          qsizetype headSize = 0,
                                          const std::function<void(const QByteArray& head)>& checkHead = {});

} // namespace platform
