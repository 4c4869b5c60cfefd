/*
 * Finds the box around a picture's subject and shrinks pictures in stages. trimBorder takes the
 * background to be the per-channel median of sampled edge pixels, then binds that colour and a
 * clamped tolerance into a Differs test. A coarse pass over a grid finds an approximate box, and a
 * fine pass searches real pixels in the one-step band outside each side of it. reduceToLargestSide
 * works out the target size, halves the picture while both sides are more than twice the target,
 * then scales once to the exact size.
 */
#include "platform/imaging/PictureTools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace platform::imaging {

namespace {

// The side of the coarse grid's longest row of samples.
constexpr int CoarseSamples = 512;

// Partially orders the vector in place so that index size/2 holds what a full sort would put
// there. For an even count that is the upper middle value: {10,20,30,40} gives 30. Callers pass at
// least one value.
int channelMedian(std::vector<int>& values) {
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Samples all four edges with a stride of a 256th of each side, at least 1, so a 1000-pixel-wide
// picture takes every 3rd pixel of its top and bottom rows. Corners are sampled more than once.
// Expects a 32-bit image of at least 1×1, which trimBorder ensures.
QRgb borderColour(const QImage& img) {
    const int w = img.width(), h = img.height();
    std::array<std::vector<int>, 3> channels;
    const int stepX = std::max(1, w / 256), stepY = std::max(1, h / 256);
    auto take = [&](int x, int y) {
        // The scan line is read directly as QRgb values, which holds only because the image has
        // 32-bit pixels.
        const QRgb c = reinterpret_cast<const QRgb*>(img.constScanLine(y))[x];
        channels[0].push_back(qRed(c));
        channels[1].push_back(qGreen(c));
        channels[2].push_back(qBlue(c));
    };
    for (int x = 0; x < w; x += stepX) {
        take(x, 0);
        take(x, h - 1);
    }
    for (int y = 0; y < h; y += stepY) {
        take(0, y);
        take(w - 1, y);
    }
    return qRgb(channelMedian(channels[0]), channelMedian(channels[1]), channelMedian(channels[2]));
}

// A colour differs when any single channel is more than tolerance from the background; alpha is
// ignored. With background (200,200,200) and tolerance 10, (200,211,200) differs but (190,210,190)
// does not.
class Differs {
public:
    Differs(QRgb background, int tolerance)
        : m_r(qRed(background)), m_g(qGreen(background)), m_b(qBlue(background)), m_tolerance(tolerance) {}
    bool operator()(QRgb c) const {
        return std::abs(qRed(c) - m_r) > m_tolerance || std::abs(qGreen(c) - m_g) > m_tolerance ||
               std::abs(qBlue(c) - m_b) > m_tolerance;
    }

private:
    int m_r, m_g, m_b, m_tolerance;
};

} // namespace

QRect trimBorder(const QImage& picture, int tolerance) {
    if (picture.isNull())
        return {};
    const QImage img = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    const int w = img.width(), h = img.height();
    // Clamping makes a negative tolerance act as 0, where any change counts, and 255 means no
    // pixel can differ.
    const Differs differs(borderColour(img), std::clamp(tolerance, 0, 255));
    auto at = [&img](int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]; };

    // Coarse: every step-th pixel of every step-th row.
    const int step = std::max(1, (std::max(w, h) + CoarseSamples - 1) / CoarseSamples);
    // step is the longest side divided by 512, rounded up: a 2000-pixel side gives step 4. The box
    // starts inverted so that the first differing sample sets all four sides; right still at -1
    // means nothing on the grid differed.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; y += step) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; x += step)
            if (differs(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    // With no differing sample the whole rectangle is returned, not an empty one.
    if (right < 0)
        return img.rect();

    // Fine: the true edge lies within one step outside the coarse one. Each side is searched in that band,
    // across the box widened by a step on both ends.
    const int x0 = std::max(0, left - step), x1 = std::min(w - 1, right + step);
    const int y0 = std::max(0, top - step), y1 = std::min(h - 1, bottom + step);
    // Scans row y from 'from' to 'to' inclusive and stops at the first differing pixel.
    auto rowDiffers = [&](int y, int from, int to) {
        for (int x = from; x <= to; ++x)
            if (differs(at(x, y)))
                return true;
        return false;
    };
    auto columnDiffers = [&](int x, int from, int to) {
        for (int y = from; y <= to; ++y)
            if (differs(at(x, y)))
                return true;
        return false;
    };
    // Each side can only move outward. The search runs from the band's outer edge toward the
    // coarse edge and keeps the first hit, which is the outermost one. With no hit the coarse
    // value stays. With coarse top 40 and step 4, rows 36..39 are tried.
    int newTop = top;
    for (int y = y0; y < top; ++y)
        if (rowDiffers(y, x0, x1)) {
            newTop = y;
            break;
        }
    int newBottom = bottom;
    for (int y = y1; y > bottom; --y)
        if (rowDiffers(y, x0, x1)) {
            newBottom = y;
            break;
        }
    int newLeft = left;
    for (int x = x0; x < left; ++x)
        if (columnDiffers(x, y0, y1)) {
            newLeft = x;
            break;
        }
    int newRight = right;
    for (int x = x1; x > right; --x)
        if (columnDiffers(x, y0, y1)) {
            newRight = x;
            break;
        }
    // A QRect built from two corner points is inclusive, so its width is newRight - newLeft + 1.
    return QRect(QPoint(newLeft, newTop), QPoint(newRight, newBottom));
}

// For 3000×2000 and largestSide 800 the target is 800×533, since 2000·800/3000 = 533.3 rounds to
// 533. The loop halves once to 1500×1000 and stops, because 1500 is not above 1600. The final
// smooth scale then gives 800×533.
QImage reduceToLargestSide(const QImage& picture, int largestSide) {
    const int w = picture.width(), h = picture.height();
    if (picture.isNull() || largestSide <= 0 || std::max(w, h) <= largestSide)
        return picture;
    QSize target;
    if (w >= h)
        target = QSize(largestSide, std::max(1, int(std::lround(double(h) * largestSide / w))));
    else
        target = QSize(std::max(1, int(std::lround(double(w) * largestSide / h))), largestSide);
    QImage current = picture;
    while (current.width() > 2 * target.width() && current.height() > 2 * target.height())
        current = current.scaled((current.width() + 1) / 2, (current.height() + 1) / 2, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    return current.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace platform::imaging
