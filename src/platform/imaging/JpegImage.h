#pragma once

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// JPEG pictures through libjpeg-turbo, and the other picture formats by their signature.
//
// Pixels are held as QImage::Format_RGB32 (0xffRRGGBB), upright: a JPEG's EXIF orientation is applied
// when it is decoded. Pictures larger than MaxPixels are refused before any pixel memory is taken, so a
// file that declares 65000 x 65000 pixels costs nothing. Failures raise EInvalidGraphic with a text for
// the operator; the object that was loading keeps what it held.
namespace platform::imaging {

class EInvalidGraphic : public platform::Exception {
public:
    using platform::Exception::Exception;
};

// The largest picture accepted (a 24-megapixel photo is about a fifth of it).
constexpr qint64 MaxPixels = 120'000'000;
// The longest side a JPEG file holds (libjpeg's limit).
constexpr int MaxJpegSide = 65500;
// The largest picture file read (a JPEG of MaxPixels at the highest quality is well below it).
constexpr qint64 MaxFileBytes = 256LL * 1024 * 1024;

// The bytes of a picture file: regular files only (a folder, a device or a pipe is refused without being
// read), at most MaxFileBytes, and with jpegOnly the JPEG signature checked before anything more is read.
// Raises EInvalidGraphic with a text that names the file.
QByteArray readPictureFile(const QString& path, bool jpegOnly);

// How a JPEG's bytes are judged when decoding.
enum class Damaged {
    Refuse, // a truncated or corrupt stream is an error (a file the operator opens); harmless warnings pass
    Accept  // whatever could be decoded is shown (a stored picture being viewed)
};

// Decodes a JPEG file's bytes; raises EInvalidGraphic.
QImage decodeJpeg(const QByteArray& bytes, Damaged damaged = Damaged::Refuse);
// Decodes a JPEG file's bytes at the smallest of the decoder's scales (1/8 to 1, in eighths) at which the
// upright picture is at least atLeast wide and high (a dimension of 0 asks nothing); at full size when
// no smaller scale reaches it. Costs a fraction of decodeJpeg for a small view of a large photo. Refuses what
// decodeJpeg refuses, MaxPixels counted on the full size; raises EInvalidGraphic.
QImage decodeJpegScaled(const QByteArray& jpeg, QSize atLeast, Damaged damaged = Damaged::Refuse);
// Compresses pixels (Format_RGB32 rows of stride bytes) as a baseline colour JFIF at quality.
QByteArray encodeJpeg(const uchar* bits, int width, int height, qsizetype stride, int quality);
// The EXIF orientation (1 to 8) of a JPEG file, 1 when it has none.
int exifOrientation(const QByteArray& jpeg);
// Whether the bytes start with a JPEG's signature.
bool isJpeg(const QByteArray& bytes);
// Loads a picture of any known format, chosen by the bytes' signature (JPEG, PNG, BMP, GIF, ...).
// Raises EInvalidGraphic when the bytes are not a picture this program reads.
QImage loadPicture(const QByteArray& bytes, Damaged damaged = Damaged::Refuse);

// The rectangle r of a picture, unscaled, as a new image of r's size; what lies outside the picture is
// white.
QImage copyRect(const QImage& picture, const QRect& r);

// A JPEG picture: the pixels and, once written, the JPEG file. Made from a file or from a bitmap; a
// bitmap is compressed at CompressionQuality when the image is first written out.
class TJPEGImage {
public:
    int CompressionQuality = 90;

    bool Empty() const { return m_bitmap.isNull(); }
    int Width() const { return m_bitmap.width(); }
    int Height() const { return m_bitmap.height(); }

    // Reads a JPEG file. The file must be a whole JPEG picture.
    void LoadFromFile(const QString& path);
    // Reads a JPEG file's bytes.
    void LoadFromBytes(const QByteArray& bytes, Damaged damaged = Damaged::Refuse);
    // Takes a bitmap's pixels (any format; converted to Format_RGB32).
    void Assign(const QImage& bitmap);
    // Takes pixels already compressed (the bytes are the JPEG file of exactly these pixels).
    void Assign(const QImage& bitmap, const QByteArray& jpeg);
    void Clear();

    // The pixels, upright, Format_RGB32.
    const QImage& Bitmap() const { return m_bitmap; }
    // The JPEG file: as read, or the bitmap compressed. Empty for an empty image.
    QByteArray SaveToBytes() const;

private:
    QImage m_bitmap;
    mutable QByteArray m_jpeg;
};

// The JPEG of the rectangle r of a picture at quality; outside the picture is white. Empty when r
// has no width or height. A rectangle with a side past MaxJpegSide, or of more than MaxPixels, raises
// EInvalidGraphic before anything is copied.
TJPEGImage cropToJpeg(const QImage& picture, const QRect& r, int quality = 90);

} // namespace platform::imaging
