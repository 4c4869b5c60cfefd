#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <array>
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

// A VS_VERSIONINFO block holding only its fixed part (no string or variable tables), as a Windows
// resource compiler writes it: file and product version both major.minor.release.build.
using TVersionInfoBlock = std::array<unsigned char, 92>;
constexpr TVersionInfoBlock MakeVersionInfo(quint16 major, quint16 minor, quint16 release, quint16 build) {
    TVersionInfoBlock b{};
    auto put16 = [&b](size_t at, quint32 v) {
        b[at] = (unsigned char)(v & 0xFF);
        b[at + 1] = (unsigned char)((v >> 8) & 0xFF);
    };
    auto put32 = [&](size_t at, quint32 v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put16(0, quint32(b.size())); // wLength
    put16(2, 52);                // wValueLength: the fixed part
    put16(4, 0);                 // wType: binary
    const char key[] = "VS_VERSION_INFO";
    for (size_t i = 0; i < sizeof(key); ++i)
        put16(6 + 2 * i, quint32((unsigned char)key[i]));
    const size_t fixed = 40; // after the key, aligned to four bytes
    const quint32 ms = (quint32(major) << 16) | minor;
    const quint32 ls = (quint32(release) << 16) | build;
    put32(fixed, 0xFEEF04BD);     // dwSignature
    put32(fixed + 4, 0x00010000); // dwStrucVersion
    put32(fixed + 8, ms);
    put32(fixed + 12, ls);
    put32(fixed + 16, ms);
    put32(fixed + 20, ls);
    put32(fixed + 24, 0x3F); // dwFileFlagsMask
    put32(fixed + 36, 1);    // dwFileType: an application
    return b;
}

// The ELF section that carries a program's VS_VERSIONINFO block on Linux.
inline constexpr char versionInfoSectionName[] = ".versioninfo";

// Reads the fixed version information of an executable or library. A Windows file (PE, 32 or 64 bits):
// the DOS header leads to the PE header, its resource directory to the RT_VERSION resource (first
// name, first language) and that to VS_VERSIONINFO and its VS_FIXEDFILEINFO. A Linux file (ELF, 32 or
// 64 bits, little-endian): the section named versionInfoSectionName holds the same VS_VERSIONINFO
// block. The bytes are untrusted: every offset and length is checked against the file, and anything
// missing, truncated or malformed answers nothing.
std::optional<TFixedFileInfo> ParseFixedFileInfo(QByteArrayView image);

// The same for a file on disk; nothing for a missing or unreadable file, a folder or a device.
std::optional<TFixedFileInfo> ReadFixedFileInfo(const QString& path);

} // namespace platform::system
