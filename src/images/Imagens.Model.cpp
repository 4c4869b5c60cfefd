#include "images/Imagens.Model.h"

#include "platform/imaging/Base64.h"

TImagens::TImagens() {
    Fimg.open(QIODevice::ReadWrite);
}

TImagens::~TImagens() = default;

void TImagens::Setimg(const QByteArray& bytes) {
    Fimg.close();
    Fimg.setData(bytes);
    Fimg.open(QIODevice::ReadWrite);
}

QByteArray TImagens::FConverteBase64(QBuffer& vStream) const {
    vStream.seek(0);
    const QByteArray& bytes = vStream.buffer();
    QByteArray text = platform::imaging::base64Encode(bytes);
    vStream.seek(bytes.size());
    return text;
}
