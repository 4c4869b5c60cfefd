#pragma once
// BEGIN old support names: kept for the picture and lookup tests until they use the new ones
#include "TestPictures.h"

inline QImage figuraDeTeste(int width, int height) {
    return testPicture(width, height);
}
inline QByteArray jpegBruto(const QImage& picture, int subsamp = TJSAMP_420, int flags = 0, int quality = 95,
                            bool cmyk = false) {
    return rawJpeg(picture, subsamp, flags, quality, cmyk);
}
inline QByteArray comOrientacao(const QByteArray& jpeg, int orientation) {
    return withOrientation(jpeg, orientation);
}
inline int diferencaMaxima(const QImage& a, const QImage& b) {
    return maxDifference(a, b);
}
inline double diferencaMedia(const QImage& a, const QImage& b) {
    return meanDifference(a, b);
}
// END old support names
