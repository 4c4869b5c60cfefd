#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// Bytes that stand for a picture named nome: a few kilobytes that differ from name to name, with
// every byte value present, so that any change in storing them shows.
inline QByteArray imagemDeTeste(const QString& nome) {
    QByteArray bytes;
    QByteArray bloco = QCryptographicHash::hash(nome.toUtf8(), QCryptographicHash::Sha256);
    const int tamanho = 2000 + int(uchar(bloco[0])) * 16;
    while (bytes.size() < tamanho) {
        bytes += bloco;
        bloco = QCryptographicHash::hash(bloco, QCryptographicHash::Sha256);
    }
    bytes.resize(tamanho);
    return bytes;
}
