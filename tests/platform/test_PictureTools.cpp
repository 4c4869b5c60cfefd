/*
 * Tests of border trimming, proportional reduction and scaled JPEG decoding. productOnWhite builds
 * a seeded, noisy near-white sheet with a red box and a yellow label inside. within then checks
 * that trimBorder finds that box to within a few pixels on each edge. The reduction tests check
 * the output sizes, including the lower limits on the target side, and that pixels are averaged
 * rather than sampled.
 */
#include "TestPictures.h"

#include "platform/imaging/JpegImage.h"
#include "platform/imaging/PictureTools.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

using platform::imaging::reduceToLargestSide;
using platform::imaging::trimBorder;

namespace {

// A product photographed on a white sheet: slightly uneven white around a textured box at `product`,
// with a darker shadow-less label inside.
QImage productOnWhite(QSize size, QRect product, QRgb sheet = qRgb(246, 246, 244)) {
    QImage img(size, QImage::Format_RGB32);
    // A fixed seed makes the ±4 noise the same on every run, so a border found at the edge of
    // tolerance stays repeatable.
    QRandomGenerator noise(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(noise.bounded(9)) - 4;
            line[x] = qRgb(std::clamp(qRed(sheet) + n, 0, 255), std::clamp(qGreen(sheet) + n, 0, 255),
                           std::clamp(qBlue(sheet) + n, 0, 255));
        }
    }
    QPainter p(&img);
    p.fillRect(product, QColor(180, 40, 50));
    // The label is inset by a fifth of the width and a quarter of the height on each side. For a
    // 500 x 400 product that is 100 and 100 pixels, leaving a 300 x 200 label.
    p.fillRect(product.adjusted(product.width() / 5, product.height() / 4, -product.width() / 5, -product.height() / 4),
               QColor(240, 220, 90));
    return img;
}

bool within(const QRect& found, const QRect& expected, int pixels) {
    // QRect's right() and bottom() are the last pixel inside the rectangle, so all four edges are
    // compared as inclusive coordinates.
    return std::abs(found.left() - expected.left()) <= pixels && std::abs(found.top() - expected.top()) <= pixels &&
           std::abs(found.right() - expected.right()) <= pixels &&
           std::abs(found.bottom() - expected.bottom()) <= pixels;
}

} // namespace

// The box of the product, wherever it stands and whatever the picture's size.
TEST(TrimBorder, FindsTheProductOnAPlainSheet) {
    struct Case {
        const char* what;
        QSize size;
        QRect product;
    };
    const Case cases[] = {
        {"centred, small picture", QSize(320, 240), QRect(101, 57, 97, 120)},
        {"odd position on a 12-megapixel photo", QSize(4000, 3000), QRect(1237, 611, 1503, 1777)},
        {"touching the left and top edges", QSize(1200, 900), QRect(0, 0, 700, 500)},
        {"touching the right edge", QSize(1200, 900), QRect(900, 200, 300, 301)},
        {"a pen, a little wider than the coarse grid's step", QSize(4000, 3000), QRect(2001, 400, 9, 2000)},
        {"portrait photo", QSize(2000, 3000), QRect(333, 777, 1000, 1501)},
    };
    for (const Case& c : cases) {
        // 30 is the colour tolerance. The sheet's noise of at most 4 stays inside it, while the
        // red box differs far more.
        const QRect found = trimBorder(productOnWhite(c.size, c.product), 30);
        EXPECT_TRUE(within(found, c.product, 2))
            << c.what << ": found " << found.x() << "," << found.y() << " " << found.width() << "x" << found.height();
    }
}

TEST(TrimBorder, APictureWithoutABorderStaysWhole) {
    const QImage full = testPicture(800, 600);
    EXPECT_EQ(trimBorder(full, 30), full.rect()) << "colour up to every edge";
    QImage plain(640, 480, QImage::Format_RGB32);
    plain.fill(Qt::white);
    EXPECT_EQ(trimBorder(plain, 30), plain.rect()) << "nothing but the sheet";
    // An empty image gives an empty rectangle, while an all-sheet image gives its whole rectangle.
    EXPECT_TRUE(trimBorder(QImage(), 30).isEmpty());
}

// A JPEG's ringing around the product stays within a sensible tolerance; the tolerance decides what is sheet.
TEST(TrimBorder, ToleranceSeparatesSheetFromProductAfterJpeg) {
    const QRect product(300, 200, 500, 400);
    QImage faint = productOnWhite(QSize(1200, 900), product);
    // The stain at 215 differs from the sheet at about 246 by roughly 31. At tolerance 45 it
    // counts as sheet, and at 16 it becomes part of what is kept.
    QPainter(&faint).fillRect(QRect(100, 100, 50, 50), QColor(215, 215, 213)); // a faint stain on the sheet
    const QImage decoded = platform::imaging::decodeJpeg(rawJpeg(faint, TJSAMP_420, 0, 90));
    EXPECT_TRUE(within(trimBorder(decoded, 45), product, 2)) << "the stain is sheet at tolerance 45";
    EXPECT_TRUE(within(trimBorder(decoded, 16), product.united(QRect(100, 100, 50, 50)), 3))
        << "and product at tolerance 16";
}

TEST(ReduceToLargestSide, KeepsProportionsAndLeavesSmallPicturesAlone) {
    struct Case {
        QSize source;
        int largest;
        QSize expected;
    };
    const Case cases[] = {
        {QSize(4000, 3000), 1000, QSize(1000, 750)}, {QSize(3000, 4000), 1000, QSize(750, 1000)},
        {QSize(1001, 10), 1000, QSize(1000, 10)},    {QSize(5000, 3), 100, QSize(100, 1)},
        {QSize(800, 600), 1000, QSize(800, 600)},    {QSize(800, 600), 800, QSize(800, 600)},
        {QSize(800, 600), 0, QSize(800, 600)},       {QSize(800, 600), -5, QSize(800, 600)},
    };
    for (const Case& c : cases) {
        const QImage out = reduceToLargestSide(testPicture(c.source.width(), c.source.height()), c.largest);
        EXPECT_EQ(out.size(), c.expected) << c.source.width() << "x" << c.source.height() << " to " << c.largest;
    }
}

// A fine black-and-white pattern must average to grey: a nearest-pixel reduction gives black or white.
TEST(ReduceToLargestSide, AveragesThePixelsItCovers) {
    QImage stripes(3000, 2000, QImage::Format_RGB32);
    for (int y = 0; y < stripes.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(stripes.scanLine(y));
        for (int x = 0; x < stripes.width(); ++x)
            line[x] = ((x + y) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    const QImage out = reduceToLargestSide(stripes, 700);
    // 2000 * 700 / 3000 is 466.67, which gives 467.
    ASSERT_EQ(out.size(), QSize(700, 467));
    int worst = 0;
    // Sampling every seventh pixel, two pixels in from the edges, avoids the border pixels, whose
    // average may cover fewer source pixels.
    for (int y = 2; y < out.height() - 2; y += 7)
        for (int x = 2; x < out.width() - 2; x += 7)
            worst = std::max(worst, std::abs(qGray(out.pixel(x, y)) - 128));
    EXPECT_LE(worst, 20);
}

TEST(DecodeJpegScaled, ReducesByTheLargestFactorThatKeepsTheSideAndTurnsUpright) {
    const QByteArray jpeg = rawJpeg(testPicture(1600, 1200));
    // 1600 / 8 is exactly 200, so 1/8 is enough. 201 is not met at 1/8 and is met at 2/8, giving
    // 400 x 300.
    EXPECT_EQ(platform::imaging::decodeJpegScaled(jpeg, QSize(200, 0)).size(), QSize(200, 150));
    EXPECT_EQ(platform::imaging::decodeJpegScaled(jpeg, QSize(201, 0)).size(), QSize(400, 300));
    EXPECT_EQ(platform::imaging::decodeJpegScaled(jpeg, QSize(5000, 0)).size(), QSize(1600, 1200));
    // Orientation 6 makes the upright picture 1200 x 1600, so a height of 200 is met at 1/8,
    // giving 150 x 200.
    EXPECT_EQ(platform::imaging::decodeJpegScaled(withOrientation(jpeg, 6), QSize(0, 200)).size(), QSize(150, 200));
    EXPECT_THROW(platform::imaging::decodeJpegScaled(QByteArray("not a picture"), QSize(200, 0)),
                 platform::imaging::EInvalidGraphic);
}
