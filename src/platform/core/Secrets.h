#pragma once

#include <QString>

namespace platform {

// Protected storage of a password in a text setting.
//
// The protected form is the marker "ENC1:" followed by the Base64 of a random nonce and the
// password's UTF-8 bytes sealed with XSalsa20-Poly1305 (libsodium's crypto_secretbox). The key is a
// random 32-byte key kept in keyFile (Base64 text; 32 raw bytes are accepted too), created on first
// use with permissions 0600; a key file that others may read has its permissions narrowed to 0600.
// Like config.ini, the key file is read only when it is a regular file of a few bytes (at most 4 KiB): a
// pipe, a device or a larger file is refused with an error, never waited on or read to its end.

// Answers the protected form of plain; creates the key file when it does not exist yet.
// Throws platform::Exception when the key file cannot be read or created.
QString protectSecret(const QString& plain, const QString& keyFile);

// Answers the password inside a protected value; a value without the marker is a plain password
// from an older file and is answered unchanged. Throws platform::Exception ("the stored password
// cannot be read: ...") for a damaged value, a missing or damaged key file or a different key.
QString revealSecret(const QString& stored, const QString& keyFile);

// True when stored carries the marker of the protected form.
bool isProtectedSecret(const QString& stored);

} // namespace platform
