#pragma once

#include <QByteArray>

#include <optional>

// Base64 of RFC 4648: the standard alphabet (A-Z, a-z, 0-9, "+", "/"), "=" padding to a multiple of
// four characters, one line without breaks. Table-driven, so that a picture of several megabytes
// costs about as much as a few copies of it.
namespace platform::imaging {

// The Base64 text of size bytes from data (ASCII, one byte per character).
QByteArray base64Encode(const char* data, qsizetype size);
inline QByteArray base64Encode(const QByteArray& bytes) {
    return base64Encode(bytes.constData(), bytes.size());
}

// The bytes a Base64 text encodes. The text must be whole: a length that is a multiple of four,
// alphabet characters only, "=" only as the last one or two characters; line breaks (which this system
// never writes, but other programs may) are skipped. Anything else answers nothing.
std::optional<QByteArray> base64Decode(const char* text, qsizetype size);
inline std::optional<QByteArray> base64Decode(const QByteArray& text) {
    return base64Decode(text.constData(), text.size());
}

} // namespace platform::imaging
