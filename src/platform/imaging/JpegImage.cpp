/*
 * Turns picture bytes into upright Format_RGB32 images and compresses such images back into JPEG
 * bytes. JPEG data goes through one TurboJPEG handle per thread: the header is read, the size is
 * checked against MaxPixels before any pixel memory is taken, the picture is decoded at a chosen
 * scale, CMYK is converted and the EXIF orientation is applied. Other formats go through
 * QImageReader with an allocation limit and are flattened onto white. readPictureFile turns
 * file-reading failures into EInvalidGraphic texts that name the file. TJPEGImage holds the bitmap
 * plus a cached JPEG; each setter replaces or clears that cache together with the bitmap, and
 * SaveToBytes fills it on demand.
 */
#include "platform/imaging/JpegImage.h"

#include "platform/core/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::imaging {

namespace {

// One TurboJPEG handle of each kind per thread, made on first use.
class TjHandle {
public:
    // Either init call can yield a null handle; that is kept as is and only reported when get() is
    // called.
    explicit TjHandle(bool compress) : m_handle(compress ? tjInitCompress() : tjInitDecompress()) {}
    ~TjHandle() {
        if (m_handle)
            tjDestroy(m_handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
    tjhandle get() const {
        // A null handle becomes an EInvalidGraphic at the point of use, so a failed init or a
        // failed renew surfaces as an ordinary picture error.
        if (!m_handle)
            throw EInvalidGraphic(QStringLiteral("A biblioteca JPEG não pôde ser iniciada."));
        return m_handle;
    }
    // After a failure the handle is made anew: a stream abandoned half-way must not affect the next.
    void renew(bool compress) {
        if (m_handle)
            tjDestroy(m_handle);
        m_handle = compress ? tjInitCompress() : tjInitDecompress();
    }

private:
    tjhandle m_handle;
};

TjHandle& decompressorHandle() {
    // thread_local gives each thread its own decompressor, so decodes running on different threads
    // never share one handle's state; it is destroyed at thread exit.
    thread_local TjHandle handle(false);
    return handle;
}

TjHandle& compressorHandle() {
    thread_local TjHandle handle(true);
    return handle;
}

QString tjError(tjhandle h) {
    // Reads the message of the last error on this handle, so it must be called before renew()
    // destroys the handle.
    return QString::fromLocal8Bit(tjGetErrorStr2(h));
}

void checkSize(qint64 width, qint64 height) {
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic(QStringLiteral("A imagem não tem pixels."));
    // The product is taken in qint64, so 65000 x 65000 = 4 225 000 000 is compared without
    // overflow; the limit is shown in millions (120).
    if (width * height > MaxPixels)
        throw EInvalidGraphic(QStringLiteral("A imagem tem %1 x %2 pixels; o máximo aceito é de %3 milhões de pixels.")
                                  .arg(width)
                                  .arg(height)
                                  .arg(MaxPixels / 1'000'000));
}

QImage newImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // QImage comes back null when the pixel memory cannot be allocated; that is turned into an
    // error here instead of letting a null image reach the decoder.
    if (image.isNull())
        throw EInvalidGraphic(
            QStringLiteral("Memória insuficiente para uma imagem de %1 x %2 pixels.").arg(width).arg(height));
    return image;
}

// Adobe's CMYK JPEGs hold inverted inks: the colour is each ink times black.
void cmykToRgb(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<uchar*>(image.scanLine(y));
        auto* out = reinterpret_cast<QRgb*>(p);
        for (int x = 0; x < image.width(); ++x) {
            // All four ink bytes of a pixel are read before out[x] overwrites those same four
            // bytes, which is why the conversion can work in place. For example, c=255 with k=128
            // gives red 255*128/255 = 128.
            const uint c = p[4 * x], m = p[4 * x + 1], ye = p[4 * x + 2], k = p[4 * x + 3];
            out[x] = qRgb(int(c * k / 255), int(m * k / 255), int(ye * k / 255));
        }
    }
}

quint16 be16(const uchar* p) {
    return quint16((p[0] << 8) | p[1]);
}

// Values 2 to 8 mirror and/or rotate the picture; 1 and any other value return it unchanged.
// Values 5 to 8 include a quarter turn, so width and height swap.
QImage oriented(QImage image, int orientation) {
    QTransform t;
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(t.rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(t.rotate(90));
    case 7:
        return image.transformed(t.rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(t.rotate(270));
    default:
        return image;
    }
}

// Pixels of any format on white, Format_RGB32.
QImage onWhite(const QImage& image) {
    // RGB32 is returned as it is, without converting. Opaque formats are converted directly, and
    // formats with alpha are painted over white so that transparent parts come out white.
    if (image.format() == QImage::Format_RGB32)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage out = newImage(image.width(), image.height());
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, image);
    return out;
}

} // namespace

bool isJpeg(const QByteArray& bytes) {
    // A JPEG starts with the SOI marker FF D8, followed by the FF of the next marker.
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

int exifOrientation(const QByteArray& jpeg) {
    const auto* d = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (!isJpeg(jpeg))
        return 1;
    qsizetype pos = 2;
    // Each step needs the marker's two bytes and its two-byte length.
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF)
            return 1;
        const uchar marker = d[pos + 1];
        // A run of FF bytes before a marker is padding; each one moves the scan on by one byte.
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data: no more headers
            return 1;
        // The big-endian length counts its own two bytes but not the marker. For example, length
        // 16 at pos 2 gives 14 data bytes at offsets 6 to 19, and the next marker is at 20.
        const qsizetype length = be16(d + pos + 2);
        if (length < 2 || pos + 2 + length > size)
            return 1;
        const uchar* seg = d + pos + 4;
        const qsizetype segLen = length - 2;
        // The 14 bytes are the 6-byte "Exif\0\0" header plus the 8-byte TIFF header (byte order,
        // 42, first IFD offset).
        if (marker == 0xE1 && segLen >= 14 && std::memcmp(seg, "Exif\0\0", 6) == 0) {
            const uchar* tiff = seg + 6;
            const qsizetype tiffLen = segLen - 6;
            const bool little = tiff[0] == 'I' && tiff[1] == 'I';
            if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
                return 1;
            auto u16 = [&](qsizetype o) -> quint32 {
                return little ? quint32(tiff[o] | (tiff[o + 1] << 8)) : quint32((tiff[o] << 8) | tiff[o + 1]);
            };
            auto u32 = [&](qsizetype o) -> quint32 {
                return little ? quint32(u16(o) | (u16(o + 2) << 16)) : quint32((u16(o) << 16) | u16(o + 2));
            };
            if (u16(2) != 42)
                return 1;
            // The IFD offset counts from the TIFF header, so it must lie past that header's 8
            // bytes and leave room for the 2-byte entry count.
            const qsizetype ifd = u32(4);
            if (ifd < 8 || ifd + 2 > tiffLen)
                return 1;
            const quint32 count = u16(ifd);
            for (quint32 i = 0; i < count; ++i) {
                // Each IFD entry is 12 bytes: tag, type, count, then a 4-byte value field.
                const qsizetype e = ifd + 2 + qsizetype(i) * 12;
                if (e + 12 > tiffLen)
                    return 1;
                // Tag 0x0112 with type 3 (SHORT) holds its value in the first two bytes of the
                // value field, read in the file's byte order; a value outside 1 to 8 counts as 1.
                if (u16(e) == 0x0112 && u16(e + 2) == 3) {
                    const quint32 v = u16(e + 8);
                    return v >= 1 && v <= 8 ? int(v) : 1;
                }
            }
            return 1;
        }
        pos += 2 + length;
    }
    return 1;
}

namespace {

// Decodes at the smallest of TurboJPEG's scales that still gives at least atLeast (upright), at full
// size when none does.
QImage decodeJpegAt(const QByteArray& bytes, QSize atLeast, Damaged damaged) {
    if (bytes.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Não há dados de imagem."));
    if (!isJpeg(bytes))
        throw EInvalidGraphic(QStringLiteral("Os dados não são uma imagem JPEG."));
    TjHandle& handle = decompressorHandle();
    tjhandle d = handle.get();
    // Raises after renewing the handle. The library's own (English) text goes to the log only.
    auto falha = [&](const QString& texto) {
        qWarning("libjpeg-turbo: %s", qUtf8Printable(tjError(d)));
        handle.renew(false);
        throw EInvalidGraphic(texto);
    };
    const auto* buf = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<unsigned long>(bytes.size());
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    // A nonzero result that is only a warning is accepted as long as the dimensions were read.
    if (tjDecompressHeader3(d, buf, size, &width, &height, &subsamp, &colorspace) != 0 &&
        (tjGetErrorCode(d) != TJERR_WARNING || width <= 0 || height <= 0))
        falha(QStringLiteral("A imagem JPEG está danificada."));
    // Refuses oversized pictures from the header alone, before any pixel buffer exists.
    checkSize(width, height);
    const int orientation = exifOrientation(bytes);
    // The file's rows lie across the upright picture when it is turned a quarter.
    if (orientation >= 5)
        atLeast.transpose();
    int scaledWidth = width, scaledHeight = height;
    int factors = 0;
    if (const tjscalingfactor* f = tjGetScalingFactors(&factors)) {
        for (int i = 0; i < factors; ++i) {
            // Scales above 1 would enlarge the picture and are never chosen.
            if (f[i].num > f[i].denom)
                continue;
            // TJSCALED rounds up, so 4000 x 3000 at 1/8 gives 500 x 375. Starting from the full
            // size, the smallest area that still reaches atLeast wins.
            const int w = TJSCALED(width, f[i]), h = TJSCALED(height, f[i]);
            if (w >= atLeast.width() && h >= atLeast.height() && qint64(w) * h < qint64(scaledWidth) * scaledHeight) {
                scaledWidth = w;
                scaledHeight = h;
            }
        }
    }
    QImage image = newImage(scaledWidth, scaledHeight);
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    // TJPF_BGRA bytes lie in memory as the 0xffRRGGBB words of Format_RGB32 on a little-endian
    // machine; CMYK output reuses the same 4-byte pixels until cmykToRgb converts them.
    if (tjDecompress2(d, buf, size, image.bits(), scaledWidth, int(image.bytesPerLine()), scaledHeight,
                      cmyk ? TJPF_CMYK : TJPF_BGRA, 0) != 0) {
        // Warnings such as stray bytes between markers are common in camera files and harmless; a
        // stream that ends early is not, unless whatever decoded is only being looked at.
        const bool aviso = tjGetErrorCode(d) == TJERR_WARNING;
        // Truncation is told apart from other warnings only by the library's message text.
        const bool truncada = tjError(d).contains(QLatin1String("Premature end"), Qt::CaseInsensitive);
        // Errors always fail. Warnings fail only when the stream is cut short and damage is
        // refused.
        if (!aviso || (truncada && damaged == Damaged::Refuse))
            falha(QStringLiteral("A imagem JPEG está incompleta ou danificada."));
    }
    if (cmyk)
        cmykToRgb(image);
    return oriented(std::move(image), exifOrientation(bytes));
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, Damaged damaged) {
    // No decoder scale reaches INT_MAX, so this always decodes at full size.
    return decodeJpegAt(bytes, QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()), damaged);
}

QImage decodeJpegScaled(const QByteArray& jpeg, QSize atLeast, Damaged damaged) {
    // Negative dimensions are raised to 0, which asks nothing of that side.
    return decodeJpegAt(jpeg, atLeast.expandedTo(QSize(0, 0)), damaged);
}

QByteArray encodeJpeg(const uchar* bits, int width, int height, qsizetype stride, int quality) {
    TjHandle& handle = compressorHandle();
    tjhandle c = handle.get();
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // With out set to nullptr the library allocates the buffer. TJPF_BGRX ignores the fourth byte
    // of each pixel, and TJSAMP_420 halves the chroma resolution both ways.
    const int rc = tjCompress2(c, bits, width, int(stride), height, TJPF_BGRX, &out, &outSize, TJSAMP_420, quality, 0);
    if (rc != 0) {
        qWarning("libjpeg-turbo: %s", qUtf8Printable(tjError(c)));
        tjFree(out);
        handle.renew(true);
        throw EInvalidGraphic(QStringLiteral("Não foi possível gerar a imagem JPEG."));
    }
    // The library's buffer is copied into the QByteArray and then released with tjFree.
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(outSize));
    tjFree(out);
    return result;
}

QImage loadPicture(const QByteArray& bytes, Damaged damaged) {
    // JPEGs take the TurboJPEG path so they get EXIF orientation and the damage policy; empty
    // bytes fail isJpeg and are caught just below.
    if (isJpeg(bytes))
        return decodeJpeg(bytes, damaged);
    if (bytes.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Não há dados de imagem."));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The limit is in megabytes: 120 000 000 * 4 / 1 048 576 is 457 after integer division, so 458
    // MB, enough for MaxPixels at 4 bytes each.
    reader.setAllocationLimit(int(MaxPixels * 4 / (1024 * 1024)) + 1);
    if (!reader.canRead())
        throw EInvalidGraphic(QStringLiteral("Os dados não são uma imagem conhecida."));
    // The size declared in the header is checked before read() allocates pixels.
    const QSize declared = reader.size();
    if (declared.isValid())
        checkSize(declared.width(), declared.height());
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning("Qt image reader: %s", qUtf8Printable(reader.errorString()));
        throw EInvalidGraphic(QStringLiteral("A imagem não pôde ser lida."));
    }
    return onWhite(image);
}

QImage copyRect(const QImage& source, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    // Checked before onWhite or newImage take any memory.
    checkSize(r.width(), r.height());
    const QImage picture = onWhite(source);
    if (picture.rect().contains(r))
        return picture.copy(r);
    QImage out = newImage(r.width(), r.height());
    out.fill(Qt::white);
    const QRect overlap = picture.rect() & r;
    // onWhite guarantees 4 bytes per pixel. For example, a 100 x 100 picture with r at (-10,-10)
    // of size 50 x 50 overlaps (0,0,40,40), and picture row 0 lands on output row 10 at byte 40.
    // With no overlap the loop does not run and the result is all white.
    for (int y = overlap.top(); y <= overlap.bottom(); ++y)
        std::memcpy(out.scanLine(y - r.y()) + (overlap.x() - r.x()) * 4, picture.constScanLine(y) + overlap.x() * 4,
                    size_t(overlap.width()) * 4);
    return out;
}

TJPEGImage cropToJpeg(const QImage& picture, const QRect& r, int quality) {
    TJPEGImage result;
    result.CompressionQuality = quality;
    // An empty rectangle yields an empty image that still carries the requested quality.
    if (r.width() <= 0 || r.height() <= 0)
        return result;
    if (r.width() > MaxJpegSide || r.height() > MaxJpegSide)
        throw EInvalidGraphic(
            QStringLiteral("O recorte tem %1 x %2 pixels; uma imagem JPEG tem no máximo %3 pixels de lado.")
                .arg(r.width())
                .arg(r.height())
                .arg(MaxJpegSide));
    const QImage copy = copyRect(picture, r);
    // Handing over the compressed bytes lets SaveToBytes return them without compressing a second
    // time.
    result.Assign(copy, encodeJpeg(copy.constBits(), copy.width(), copy.height(), copy.bytesPerLine(), quality));
    return result;
}

QByteArray readPictureFile(const QString& path, bool jpegOnly) {
    std::optional<QByteArray> bytes;
    try {
        // The callback sees the file's first bytes before the rest is read, so a wrong or empty
        // file is refused early.
        bytes = platform::readRegularFile(path, MaxFileBytes, QString(), 3, [&](const QByteArray& inicio) {
            if (inicio.isEmpty())
                throw EInvalidGraphic(QStringLiteral("O arquivo \"%1\" está vazio.").arg(path));
            if (jpegOnly && !isJpeg(inicio))
                throw EInvalidGraphic(QStringLiteral("O arquivo \"%1\" não é uma imagem JPEG.").arg(path));
        });
    } catch (const platform::ERegularFile& e) {
        switch (e.problem()) {
        case platform::RegularFileProblem::Directory:
            throw EInvalidGraphic(QStringLiteral("\"%1\" é uma pasta, não um arquivo de imagem.").arg(path));
        case platform::RegularFileProblem::NotRegular:
            throw EInvalidGraphic(QStringLiteral("\"%1\" não é um arquivo comum.").arg(path));
        case platform::RegularFileProblem::TooLarge:
            throw EInvalidGraphic(
                QStringLiteral("O arquivo \"%1\" é grande demais para uma imagem; o máximo é de %2 MB.")
                    .arg(path)
                    .arg(MaxFileBytes / (1024 * 1024)));
        // Only System problems fall through: their detail goes to the log and the operator gets a
        // generic text.
        case platform::RegularFileProblem::System:
            break;
        }
        qWarning("%s", qUtf8Printable(e.Message()));
        throw EInvalidGraphic(QStringLiteral("Não foi possível abrir o arquivo \"%1\".").arg(path));
    }
    // An empty result from readRegularFile is reported as a missing file.
    if (!bytes)
        throw EInvalidGraphic(QStringLiteral("O arquivo \"%1\" não existe.").arg(path));
    return *bytes;
}

void TJPEGImage::LoadFromFile(const QString& path) {
    const QByteArray bytes = readPictureFile(path, true);
    // Only decode errors are rewrapped with the path; errors from readPictureFile already name the
    // file.
    try {
        LoadFromBytes(bytes);
    } catch (const EInvalidGraphic& e) {
        throw EInvalidGraphic(QStringLiteral("O arquivo \"%1\" não pôde ser aberto: %2").arg(path, e.Message()));
    }
}

void TJPEGImage::LoadFromBytes(const QByteArray& bytes, Damaged damaged) {
    // Decoding into a local first means a failure leaves both the bitmap and the cached JPEG
    // untouched.
    QImage image = decodeJpeg(bytes, damaged);
    m_bitmap = std::move(image);
    // Turned upright, the pixels no longer match the file's own orientation: write them out anew.
    m_jpeg = exifOrientation(bytes) == 1 ? bytes : QByteArray();
}

void TJPEGImage::Assign(const QImage& bitmap) {
    m_bitmap = onWhite(bitmap);
    m_jpeg.clear();
}

void TJPEGImage::Assign(const QImage& bitmap, const QByteArray& jpeg) {
    m_bitmap = onWhite(bitmap);
    m_jpeg = jpeg;
}

void TJPEGImage::Clear() {
    m_bitmap = QImage();
    m_jpeg.clear();
}

QByteArray TJPEGImage::SaveToBytes() const {
    if (m_bitmap.isNull())
        return {};
    // Compresses at the CompressionQuality in force at the first call; a later change of quality
    // has no effect until the bitmap is replaced.
    if (m_jpeg.isEmpty())
        m_jpeg = encodeJpeg(m_bitmap.constBits(), m_bitmap.width(), m_bitmap.height(), m_bitmap.bytesPerLine(),
                            CompressionQuality);
    return m_jpeg;
}

} // namespace platform::imaging
