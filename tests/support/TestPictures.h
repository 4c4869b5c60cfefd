#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <turbojpeg.h>

// Pictures made by the tests themselves.

// A picture with a smooth pattern and a distinct colour in each quarter, easy to compare after JPEG.
inline QImage testPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, lower = y >= height / 2;
            const int r = right ? 220 : 30, g = lower ? 200 : 40;
            const int b = 60 + (x * 120 / std::max(1, width)) + (y * 60 / std::max(1, height));
            line[x] = qRgb(r, g, b);
        }
    }
    return img;
}

// A JPEG of a picture made with TurboJPEG directly: subsampling, flags and the pixel format as given.
inline QByteArray rawJpeg(const QImage& picture, int subsamp = TJSAMP_420, int flags = 0, int quality = 95,
                          bool cmyk = false) {
    tjhandle h = tjInitCompress();
    QByteArray source;
    int pf = TJPF_BGRX;
    int pitch = int(picture.bytesPerLine());
    const unsigned char* bits = picture.constBits();
    if (cmyk) {
        // Adobe's convention: inverted inks.
        source.resize(qsizetype(picture.width()) * picture.height() * 4);
        auto* o = reinterpret_cast<unsigned char*>(source.data());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb c = picture.pixel(x, y);
                *o++ = uchar(qRed(c));
                *o++ = uchar(qGreen(c));
                *o++ = uchar(qBlue(c));
                *o++ = 255;
            }
        pf = TJPF_CMYK;
        pitch = picture.width() * 4;
        bits = reinterpret_cast<const unsigned char*>(source.constData());
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, bits, picture.width(), pitch, picture.height(), pf, &out, &size, subsamp, quality, flags);
    QByteArray r(reinterpret_cast<const char*>(out), qsizetype(size));
    tjFree(out);
    tjDestroy(h);
    return r;
}

// The same JPEG with an EXIF block that gives its orientation (1 to 8).
inline QByteArray withOrientation(const QByteArray& jpeg, int orientation) {
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                     // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8);             // Orientation, SHORT, 1
    tiff += char(0) + QByteArray(1, char(orientation)) + QByteArray(2, 0); // value
    tiff += QByteArray(4, 0);                                              // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int len = int(app1.size()) + 2;
    QByteArray seg("\xFF\xE1", 2);
    seg += char(len >> 8);
    seg += char(len & 0xFF);
    seg += app1;
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// Largest difference of any colour channel between two pictures of the same size; 255 otherwise.
inline int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// Mean absolute difference per colour channel; 255 for pictures of different sizes.
inline double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}
