#pragma once

#include <QString>

namespace platform {

// Reader and writer of Windows-style initialisation files ("[section]" lines followed by
// "key=value" lines), behaving like the Windows profile-file routines:
// - sections and keys match without regard to ASCII case; blanks around names and values are ignored;
// - only the first section of a given name is looked at, and the first key of a given name in it;
// - a value enclosed in matching single or double quotes is answered without them;
// - a value is answered up to 2047 characters and cut there;
// - a missing file, section or key answers the default (with its trailing blanks removed);
// - comment lines (';'), blank lines and lines that mean nothing are skipped on reading and kept
//   byte for byte on writing, as are the file's line endings (CRLF or LF) and its encoding.
// Files may be UTF-8 (with or without BOM), UTF-16 with BOM, or Windows-1252 as older installations
// wrote them. Any file that is not valid UTF-8 and has no UTF-16 BOM is read as Windows-1252.
//
// Every call opens the file afresh; nothing is cached.
// A file that exists but cannot be read (a folder, a pipe or a device is not read at all, nor a file of
// more than kProfileFileMaxSize bytes), or cannot be written, throws platform::Exception naming the file
// and the reason.

inline constexpr int kProfileValueMaxLength = 2047;
inline constexpr qint64 kProfileFileMaxSize = 1024 * 1024;

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue,
                                const QString& fileName);

// Creates the file (with CRLF line endings), the section (appended right after the last line) or the key
// (added at the end of its section) as needed, or replaces the key's value in place. The file is
// replaced atomically.
void WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName);

} // namespace platform
