#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// Bytes that stand for a picture of the given name: a few kilobytes that differ from name to name, with
// every byte value present, so that any change in storing them shows.
inline QByteArray pictureBytes(const QString& name) {
    QByteArray bytes;
    QByteArray block = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256);
    const int size = 2000 + int(uchar(block[0])) * 16;
    while (bytes.size() < size) {
        bytes += block;
        block = QCryptographicHash::hash(block, QCryptographicHash::Sha256);
    }
    bytes.resize(size);
    return bytes;
}
