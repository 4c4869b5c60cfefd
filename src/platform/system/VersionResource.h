#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform::system {

// The fixed part of a version resource: each version is two 32-bit words, the most significant one
// holding major (high half) and minor (low half), the least significant one release and build.
struct TFixedFileInfo {
    quint32 FileVersionMS = 0;
    quint32 FileVersionLS = 0;
    quint32 ProductVersionMS = 0;
    quint32 ProductVersionLS = 0;
};

// Reads the fixed version information of a Windows executable or library (a PE file, 32 or 64 bits):
// the DOS header leads to the PE header, its resource directory to the RT_VERSION resource (first
// name, first language) and that to VS_VERSIONINFO and its VS_FIXEDFILEINFO. The bytes are untrusted:
// every offset and length is checked against the file, and anything missing, truncated or malformed
// answers nothing.
std::optional<TFixedFileInfo> ParseFixedFileInfo(QByteArrayView image);

// The same for a file on disk; nothing for a missing or unreadable file, a folder or a device.
std::optional<TFixedFileInfo> ReadFixedFileInfo(const QString& path);

} // namespace platform::system
