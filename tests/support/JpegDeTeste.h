#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <turbojpeg.h>

// Pictures made by the tests themselves.

// A picture with a smooth pattern and a distinct colour in each quarter, easy to compare after JPEG.
inline QImage figuraDeTeste(int largura, int altura) {
    QImage img(largura, altura, QImage::Format_RGB32);
    for (int y = 0; y < altura; ++y) {
        auto* linha = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < largura; ++x) {
            const bool direita = x >= largura / 2, baixo = y >= altura / 2;
            const int r = direita ? 220 : 30, g = baixo ? 200 : 40;
            const int b = 60 + (x * 120 / std::max(1, largura)) + (y * 60 / std::max(1, altura));
            linha[x] = qRgb(r, g, b);
        }
    }
    return img;
}

// A JPEG of a picture made with TurboJPEG directly: subsampling, flags and the pixel format as given.
inline QByteArray jpegBruto(const QImage& figura, int subsamp = TJSAMP_420, int flags = 0, int qualidade = 95,
                            bool cmyk = false) {
    tjhandle h = tjInitCompress();
    QByteArray fonte;
    int pf = TJPF_BGRX;
    int pitch = int(figura.bytesPerLine());
    const unsigned char* bits = figura.constBits();
    if (cmyk) {
        // Adobe's convention: inverted inks.
        fonte.resize(qsizetype(figura.width()) * figura.height() * 4);
        auto* o = reinterpret_cast<unsigned char*>(fonte.data());
        for (int y = 0; y < figura.height(); ++y)
            for (int x = 0; x < figura.width(); ++x) {
                const QRgb c = figura.pixel(x, y);
                *o++ = uchar(qRed(c));
                *o++ = uchar(qGreen(c));
                *o++ = uchar(qBlue(c));
                *o++ = 255;
            }
        pf = TJPF_CMYK;
        pitch = figura.width() * 4;
        bits = reinterpret_cast<const unsigned char*>(fonte.constData());
    }
    unsigned char* out = nullptr;
    unsigned long tamanho = 0;
    tjCompress2(h, bits, figura.width(), pitch, figura.height(), pf, &out, &tamanho, subsamp, qualidade, flags);
    QByteArray r(reinterpret_cast<const char*>(out), qsizetype(tamanho));
    tjFree(out);
    tjDestroy(h);
    return r;
}

// The same JPEG with an EXIF block that gives its orientation (1 to 8).
inline QByteArray comOrientacao(const QByteArray& jpeg, int orientacao) {
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                    // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);            // Orientation, SHORT, 1
    tiff += char(0) + QByteArray(1, char(orientacao)) + QByteArray(2, 0); // value
    tiff += QByteArray(4, 0);                                             // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int len = int(app1.size()) + 2;
    QByteArray seg("\xFF\xE1", 2);
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += app1;
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// Largest difference of any colour channel between two pictures of the same size; 255 otherwise.
inline int diferencaMaxima(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 255;
    int maior = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            maior = std::max(
                {maior, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return maior;
}

// Mean absolute difference per colour channel; 255 for pictures of different sizes.
inline double diferencaMedia(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    double soma = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            soma += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return soma / (3.0 * a.width() * a.height());
}
