/*
 * Tests for the platform imaging code. They check the Base64 coder against fixed test vectors and
 * against Qt's own coder. They check that a crop is written out as a baseline colour JFIF at
 * quality 90. They also check which kinds of JPEG open, that EXIF orientation is applied, that
 * scaled decoding picks the right scale, and that bad bytes or unusual file names are refused with
 * a Portuguese message while the picture loaded before stays. `marcadores` reads a written file's
 * segments so its headers can be checked. `arquivo` puts bytes into a temporary file so
 * `LoadFromFile` can be tried on them.
 */
#include "TestPictures.h"

#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"

#include "TempFolder.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::imaging::EInvalidGraphic;
using platform::imaging::TJPEGImage;

TEST(Base64, Rfc4648VectorsAndEveryByteValue) {
    const std::pair<const char*, const char*> vetores[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    // Each pair is checked both ways, so the empty string must encode to empty and decode to an
    // empty array rather than to no value.
    for (const auto& [claro, codificado] : vetores) {
        EXPECT_EQ(platform::imaging::base64Encode(QByteArray(claro)), QByteArray(codificado));
        EXPECT_EQ(platform::imaging::base64Decode(QByteArray(codificado)), QByteArray(claro));
    }
    // Three passes over all 256 byte values give 768 bytes, so every value appears in every
    // position of a three-byte group.
    QByteArray todos;
    for (int rodada = 0; rodada < 3; ++rodada)
        for (int i = 0; i < 256; ++i)
            todos += char(i);
    // Trimming 0 to 9 bytes gives lengths 768 down to 759, which covers remainders 0, 2 and 1
    // modulo 3, and so both padding forms and none.
    for (int n = 0; n < 10; ++n) {
        const QByteArray parte = todos.left(todos.size() - n);
        EXPECT_EQ(platform::imaging::base64Encode(parte), parte.toBase64());
        EXPECT_EQ(platform::imaging::base64Decode(parte.toBase64()), parte);
    }
}

TEST(Base64, TextsThatAreNotWholeBase64AreRefused) {
    // Each case breaks a different rule. The cases are a length that is not a multiple of four, a
    // character outside the alphabet, padding followed by more data, an inner space, padding
    // alone, padding before a data character, the URL-safe alphabet, a non-ASCII byte, and a line
    // break in fourth place that leaves only three data characters.
    for (const char* ruim : {"Zg=", "Z!==", "Zg==Zg==", "Zm9v Zm9v", "====", "Zm=v", "-_-_", "Zm9\xC3", "Zm9\n"}) {
        SCOPED_TRACE(ruim);
        EXPECT_FALSE(platform::imaging::base64Decode(QByteArray(ruim)).has_value());
    }
    // Line breaks, as other programs of the suite may write them, are skipped.
    EXPECT_EQ(platform::imaging::base64Decode(QByteArray("Zm9v\r\nYmFy\n")), QByteArray("foobar"));
}

// Every length around the sizes the coders take at a time, and a bad character at every place of a
// text long enough for the wide path: the same answers as Qt's own coder.
TEST(Base64, EveryLengthAndEveryPlaceOfABadCharacter) {
    QByteArray bytes;
    // 73 is odd, so (i * 73 + 19) & 0xFF runs through all 256 values once over the first 256
    // indices, in a scrambled order, before it repeats.
    for (int i = 0; i < 300; ++i)
        bytes += char((i * 73 + 19) & 0xFF);
    // Every length from 0 to 300 is tried, and the first mismatch stops the test with its length.
    for (int n = 0; n <= bytes.size(); ++n) {
        const QByteArray parte = bytes.left(n);
        ASSERT_EQ(platform::imaging::base64Encode(parte), parte.toBase64()) << n;
        ASSERT_EQ(platform::imaging::base64Decode(parte.toBase64()), parte) << n;
    }
    // 120 bytes are a whole number of three-byte groups, so this text has 160 characters and no
    // padding.
    const QByteArray texto = bytes.left(120).toBase64();
    for (const char ruim : {'!', '=', '\0', '\x80', '-', '_', ' ', '.', ':', '@', '[', '`', '{', '\xFF'}) {
        for (int at = 0; at < texto.size(); ++at) {
            // A '=' in either of the last two places forms a well-formed padded end, so only those
            // placements are skipped.
            if (ruim == '=' && at >= texto.size() - 2)
                continue; // padding where padding may stand
            QByteArray estragado = texto;
            estragado[at] = ruim;
            ASSERT_FALSE(platform::imaging::base64Decode(estragado).has_value())
                << "byte " << int(ruim) << " at " << at;
        }
    }
}

namespace {

// The markers of a JPEG file up to its scan: (marker, segment bytes).
std::vector<std::pair<int, QByteArray>> marcadores(const QByteArray& jpeg) {
    std::vector<std::pair<int, QByteArray>> r;
    // Position 2 skips the start-of-image marker, which carries no length.
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && uchar(jpeg[pos]) == 0xFF) {
        const int m = uchar(jpeg[pos + 1]);
        // The big-endian length counts its own two bytes, so the segment's data is len - 2 bytes
        // long and the next marker starts 2 + len bytes on.
        const int len = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        r.emplace_back(m, jpeg.mid(pos + 4, len - 2));
        // Entropy-coded data follows the start-of-scan segment with no length of its own, so the
        // walk stops there.
        if (m == 0xDA)
            break;
        pos += 2 + len;
    }
    return r;
}

// The result of open and write is not checked, so a failed write shows up only as a wrong load
// result in the test that uses the path.
QString arquivo(const TempFolder& dir, const char* nome, const QByteArray& bytes) {
    const QString caminho = dir.filePath(QString::fromLatin1(nome));
    QFile f(caminho);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return caminho;
}

} // namespace

TEST(Jpeg, TheCopyIsABaselineColourJfifAtQuality90) {
    const QImage figura = testPicture(300, 200);
    const TJPEGImage copia = platform::imaging::cropToJpeg(figura, QRect(10, 20, 120, 70));
    const QByteArray bytes = copia.SaveToBytes();
    ASSERT_TRUE(platform::imaging::isJpeg(bytes));
    const auto m = marcadores(bytes);
    ASSERT_FALSE(m.empty());
    // JFIF requires its APP0 segment to come first, right after the start-of-image marker.
    EXPECT_EQ(m[0].first, 0xE0);
    EXPECT_TRUE(m[0].second.startsWith(QByteArray("JFIF\0", 5)));
    bool baseline = false;
    for (const auto& [marcador, dados] : m) {
        EXPECT_NE(marcador, 0xC2) << "not progressive";
        if (marcador == 0xC0) {
            baseline = true;
            // In a frame header, byte 0 is the sample precision, bytes 1–2 are the height, bytes
            // 3–4 are the width and byte 5 is the number of components. Here that means 70 and 120
            // for the 120 x 70 crop.
            EXPECT_EQ((uchar(dados[1]) << 8) | uchar(dados[2]), 70);
            EXPECT_EQ((uchar(dados[3]) << 8) | uchar(dados[4]), 120);
            EXPECT_EQ(uchar(dados[5]), 3) << "colour: three components";
        }
    }
    EXPECT_TRUE(baseline);
    // Quality 90: the same pixels compressed by TurboJPEG at 90 give the same file.
    const QImage recorte = figura.copy(10, 20, 120, 70);
    // Byte-for-byte equality with an independent 4:2:0 encoding of the same crop at quality 90
    // pins both the quality and the subsampling.
    EXPECT_EQ(bytes, rawJpeg(recorte, TJSAMP_420, 0, 90));
    EXPECT_LT(meanDifference(platform::imaging::decodeJpeg(bytes), recorte), 3.0);
}

TEST(Jpeg, ASelectionBeyondThePictureKeepsItsSizeWithTheSourceInPlaceAndWhiteAround) {
    QImage figura(40, 30, QImage::Format_RGB32);
    figura.fill(qRgb(10, 120, 200));
    // The rectangle covers x from -10 to 49 and y from 20 to 49 of a 40 x 30 picture. Source pixel
    // (0, 20) lands at (10, 0), and the source fills only copy columns 10 to 49 and rows 0 to 9.
    const QImage copia = platform::imaging::copyRect(figura, QRect(-10, 20, 60, 30));
    ASSERT_EQ(copia.size(), QSize(60, 30));
    EXPECT_EQ(copia.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(copia.pixel(10, 0), qRgb(10, 120, 200));
    // (49, 9) is source pixel (39, 29), the last pixel of the source. (50, 0) lies past its width,
    // and (20, 10) lies at source row 30, past its height.
    EXPECT_EQ(copia.pixel(49, 9), qRgb(10, 120, 200));
    EXPECT_EQ(copia.pixel(50, 0), qRgb(255, 255, 255));
    EXPECT_EQ(copia.pixel(20, 10), qRgb(255, 255, 255));
    // A zero width or height gives a null image from copyRect and an empty JPEG from cropToJpeg,
    // not an exception.
    EXPECT_TRUE(platform::imaging::copyRect(figura, QRect(5, 5, 0, 10)).isNull());
    EXPECT_TRUE(platform::imaging::cropToJpeg(figura, QRect(5, 5, 10, 0)).Empty());
}

// A selection longer than a JPEG can hold is refused with its size, before its pixels are copied; the longest one
// is copied.
TEST(Jpeg, ASelectionPastTheLongestSideOfAJpegIsRefusedWithItsSize) {
    QImage figura(4, 3, QImage::Format_RGB32);
    figura.fill(qRgb(10, 120, 200));
    using platform::imaging::MaxJpegSide;
    // The first rectangle is one pixel too tall and the second three pixels too wide. Both are
    // refused even though only a few source pixels fall inside them.
    for (const QRect& r : {QRect(-1, 0, 2, MaxJpegSide + 1), QRect(0, -5, MaxJpegSide + 3, 1)}) {
        try {
            (void)platform::imaging::cropToJpeg(figura, r);
            ADD_FAILURE() << r.width() << " x " << r.height() << " was copied";
        } catch (const platform::imaging::EInvalidGraphic& e) {
            EXPECT_EQ(e.Message().toStdString(),
                      QStringLiteral("O recorte tem %1 x %2 pixels; uma imagem JPEG tem no máximo 65500 "
                                     "pixels de lado.")
                          .arg(r.width())
                          .arg(r.height())
                          .toStdString());
        }
    }
    // A side of exactly MaxJpegSide is accepted, which fixes the limit as inclusive.
    EXPECT_EQ(platform::imaging::cropToJpeg(figura, QRect(0, 0, 1, MaxJpegSide)).Height(), MaxJpegSide);
}

TEST(Jpeg, KindsOfJpegThatOpen) {
    const QImage figura = testPicture(64, 48);
    struct Caso {
        const char* nome;
        QByteArray bytes;
        // The mean difference allowed against the source, which differs for each kind because of
        // chroma subsampling and CMYK conversion.
        double tolerancia;
    } casos[] = {
        {"baseline 4:2:0", rawJpeg(figura), 4},
        {"progressive", rawJpeg(figura, TJSAMP_444, TJFLAG_PROGRESSIVE), 3},
        {"CMYK", rawJpeg(figura, TJSAMP_444, 0, 95, true), 4},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TJPEGImage img;
        img.LoadFromBytes(c.bytes);
        EXPECT_EQ(img.Bitmap().size(), figura.size());
        EXPECT_EQ(img.Bitmap().format(), QImage::Format_RGB32);
        EXPECT_LT(meanDifference(img.Bitmap(), figura), c.tolerancia);
    }
    // Stray bytes before a marker, common in camera files, only make the decoder warn.
    QByteArray sujo = rawJpeg(figura);
    // Three bytes are inserted right before the start-of-scan marker, so the decoder meets bytes
    // that are not a marker where it expects one.
    sujo.insert(sujo.indexOf(QByteArray("\xFF\xDA", 2)), QByteArray("\x00\x11\x22", 3));
    TJPEGImage camera;
    camera.LoadFromBytes(sujo);
    EXPECT_LT(meanDifference(camera.Bitmap(), figura), 4.0);

    TJPEGImage cinza;
    cinza.LoadFromBytes(rawJpeg(figura, TJSAMP_GRAY));
    ASSERT_EQ(cinza.Bitmap().size(), figura.size());
    const QRgb p = cinza.Bitmap().pixel(5, 5);
    // A greyscale file must come out as RGB32 with equal channels.
    EXPECT_EQ(qRed(p), qGreen(p));
    EXPECT_EQ(qGreen(p), qBlue(p));
}

TEST(Jpeg, PhonePhotosAreTurnedUpright) {
    // 40 x 20, the top-left quarter dark, the rest bright.
    QImage figura(40, 20, QImage::Format_RGB32);
    figura.fill(qRgb(250, 250, 250));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            figura.setPixel(x, y, qRgb(5, 5, 5));
    const QByteArray jpeg = rawJpeg(figura, TJSAMP_444, 0, 100);
    struct Caso {
        int orientacao;
        QSize tamanho;
        QPoint escuro, claro;
    } casos[] = {
        {1, {40, 20}, {2, 2}, {37, 2}},  {2, {40, 20}, {37, 2}, {2, 2}}, {3, {40, 20}, {37, 17}, {2, 2}},
        {4, {40, 20}, {2, 17}, {2, 2}},  {5, {20, 40}, {2, 2}, {17, 2}}, {6, {20, 40}, {17, 2}, {2, 2}},
        {7, {20, 40}, {17, 37}, {2, 2}}, {8, {20, 40}, {2, 37}, {2, 2}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.orientacao);
        const QByteArray bytes = withOrientation(jpeg, c.orientacao);
        EXPECT_EQ(platform::imaging::exifOrientation(bytes), c.orientacao);
        TJPEGImage img;
        img.LoadFromBytes(bytes);
        ASSERT_EQ(img.Bitmap().size(), c.tamanho);
        EXPECT_LT(qRed(img.Bitmap().pixel(c.escuro)), 40);
        EXPECT_GT(qRed(img.Bitmap().pixel(c.claro)), 210);
        EXPECT_TRUE(platform::imaging::isJpeg(img.SaveToBytes()));
        // Decoding the saved copy again gives the upright size, so the turn is stored in the
        // pixels, not left to a tag.
        EXPECT_EQ(platform::imaging::decodeJpeg(img.SaveToBytes()).size(), c.tamanho) << "written out upright";
    }
}

TEST(Jpeg, BadFilesGiveAClearErrorAndKeepThePictureLoadedBefore) {
    TempFolder dir;
    const QByteArray bom = rawJpeg(testPicture(64, 48));
    const QByteArray grande = rawJpeg(testPicture(400, 300));
    QByteArray gigante = bom;
    // The frame header's height and width become 65000.
    const qsizetype sof = gigante.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    gigante[sof + 5] = char(0xFD);
    gigante[sof + 6] = char(0xE8);
    gigante[sof + 7] = char(0xFD);
    gigante[sof + 8] = char(0xE8);
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    QBuffer buf(&pngBytes);
    buf.open(QIODevice::WriteOnly);
    png.save(&buf, "PNG");

    struct Caso {
        const char* nome;
        QByteArray bytes;
        // Text expected in the message. An empty text matches any message, so that case checks
        // only the file name and the absence of English.
        const char* trecho;
    } casos[] = {
        {"texto.jpg", "isto não é uma imagem", "não é uma imagem JPEG"},
        {"png.jpg", pngBytes, "não é uma imagem JPEG"},
        {"vazio.jpg", QByteArray(), "está vazio"},
        {"cortado.jpg", grande.left(grande.size() / 2), "incompleta"},
        {"cabecalho.jpg", bom.left(200), ""},
        {"gigante.jpg", gigante, "65000 x 65000"},
    };
    TJPEGImage img;
    img.LoadFromBytes(bom);
    // The image's cache key changes when its pixels are replaced, so an unchanged key after each
    // failure shows the earlier picture was kept.
    const qint64 antes = img.Bitmap().cacheKey();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            img.LoadFromFile(arquivo(dir, c.nome, c.bytes));
            ADD_FAILURE() << "opened";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.trecho))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.nome))) << e.Message().toStdString();
            // The library's English reason goes to the log, not into the operator's message.
            static const QRegularExpression ingles(QStringLiteral("\\b(Premature|datastream|marker|Corrupt|Bogus|"
                                                                  "Unsupported|error|end of)\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
            EXPECT_FALSE(ingles.match(e.Message()).hasMatch()) << e.Message().toStdString();
        }
        EXPECT_EQ(img.Bitmap().cacheKey(), antes);
    }
    // A path that does not exist is also refused with EInvalidGraphic rather than some other
    // exception.
    EXPECT_THROW(img.LoadFromFile(dir.filePath("nao-existe.jpg")), EInvalidGraphic);
}

TEST(Jpeg, StoredPicturesOfOtherFormatsOpenByTheirSignature) {
    QImage figura(12, 9, QImage::Format_RGB32);
    figura.fill(qRgb(0, 128, 255));
    for (const char* formato : {"PNG", "BMP"}) {
        SCOPED_TRACE(formato);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(figura.save(&buf, formato));
        // loadPicture is given only bytes, with no file name, so the format has to be found from
        // the data itself.
        const QImage lida = platform::imaging::loadPicture(bytes);
        ASSERT_EQ(lida.size(), figura.size());
        EXPECT_LT(meanDifference(lida, figura), 2.0);
    }
    EXPECT_THROW(platform::imaging::loadPicture(QByteArray("lixo lixo lixo lixo")), EInvalidGraphic);
    // A truncated stored JPEG is shown as far as it goes.
    const QByteArray bom = rawJpeg(testPicture(64, 48));
    // With Damaged::Accept, a file cut at two thirds still gives the full 64 x 48 picture rather
    // than an exception.
    EXPECT_EQ(platform::imaging::loadPicture(bom.left(bom.size() * 2 / 3), platform::imaging::Damaged::Accept).size(),
              QSize(64, 48));
}

TEST(Jpeg, AScaledDecodeTakesTheSmallestScaleThatStillGivesTheSizeAsked) {
    const QImage fonte = testPicture(800, 600);
    const QByteArray jpeg = rawJpeg(fonte, TJSAMP_444, 0, 95);
    struct Caso {
        QSize pedido;
        int orientacao;
        QSize esperado;
    } casos[] = {
        {{0, 64}, 1, {100, 75}},                               // 1/8
        {{0, 75}, 1, {100, 75}},                               // exactly 1/8
        {{0, 76}, 1, {200, 150}},                              // 2/8
        {{101, 0}, 1, {200, 150}},                             // width alone
        {{0, 0}, 1, {100, 75}},                                // nothing asked: the smallest
        {{301, 64}, 1, {400, 300}}, {{0, 601}, 1, {800, 600}}, // more than the picture: as it is
        {{0, 64}, 6, {75, 100}},                               // upright, turned a quarter
        {{0, 76}, 6, {75, 100}},    {{76, 0}, 8, {150, 200}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.pedido.width() << "x" << c.pedido.height() << " o" << c.orientacao);
        const QByteArray bytes = c.orientacao == 1 ? jpeg : withOrientation(jpeg, c.orientacao);
        const QImage reduzida = platform::imaging::decodeJpegScaled(bytes, c.pedido);
        ASSERT_EQ(reduzida.size(), c.esperado);
        EXPECT_EQ(reduzida.format(), QImage::Format_RGB32);
        // The same pixels as the whole picture, scaled down.
        const QImage inteira = platform::imaging::decodeJpeg(bytes);
        // The scaled result is compared with a smooth reduction of the whole decode, so a scale
        // taken from the wrong region or a missed turn would exceed the tolerance.
        EXPECT_LT(meanDifference(reduzida, inteira.scaled(c.esperado, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                  4.0);
    }
}

TEST(Jpeg, AScaledDecodeRefusesWhatTheWholeDecodeRefuses) {
    QByteArray gigante = rawJpeg(testPicture(64, 48));
    const qsizetype sof = gigante.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    gigante[sof + 5] = char(0xFD);
    gigante[sof + 6] = char(0xE8);
    gigante[sof + 7] = char(0xFD);
    gigante[sof + 8] = char(0xE8);
    const QByteArray grande = rawJpeg(testPicture(400, 300));
    const QByteArray cortada = grande.left(grande.size() / 2);
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    QBuffer buf(&pngBytes);
    buf.open(QIODevice::WriteOnly);
    png.save(&buf, "PNG");
    // The too-large header, the half file, a PNG and empty bytes are all refused by default, as
    // the whole decode refuses them.
    for (const QByteArray& ruim : {gigante, cortada, pngBytes, QByteArray()})
        EXPECT_THROW(platform::imaging::decodeJpegScaled(ruim, QSize(0, 64)), EInvalidGraphic);
    try {
        platform::imaging::decodeJpegScaled(gigante, QSize(0, 64));
    } catch (const EInvalidGraphic& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("65000 x 65000"))) << e.Message().toStdString();
    }
    // A stored picture being looked at shows what could be decoded.
    EXPECT_EQ(platform::imaging::decodeJpegScaled(cortada, QSize(0, 64), platform::imaging::Damaged::Accept).size(),
              QSize(100, 75));
}

// What a name ending in .jpg may stand for besides a picture: each is refused with a Portuguese text naming
// it, without being read (a device, a pipe with no writer, a file past the limit) and the loaded picture stays.
TEST(Jpeg, NamesThatAreNotPictureFilesAreRefusedWithoutReadingThem) {
    TempFolder dir;
    const QString pasta = dir.filePath("pasta.jpg");
    QDir().mkpath(pasta);
    const QString zero = dir.filePath("zero.jpg");
    // A link to /dev/zero looks like a file by name, but reading it would never end.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString cano = dir.filePath("cano.jpg");
    // Opening a pipe with no writer for reading blocks, so this case would hang if the loader
    // opened it before checking its type.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cano).constData(), 0600), 0);
    const QString enorme = dir.filePath("enorme.jpg");
    {
        QFile f(enorme);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8\xFF");
        // The first three bytes look like a JPEG, so only the size can be what refuses this file.
        ASSERT_TRUE(f.resize(platform::imaging::MaxFileBytes + 1)); // sparse: nothing is written
    }
    const QString falso = dir.filePath("falso.jpg");
    {
        QFile f(falso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 100 MiB of zeros is under the size limit, so the refusal has to come from the signature
        // check.
        ASSERT_TRUE(f.resize(100 * 1024 * 1024)); // zeros, under the limit: refused by its first bytes
    }
    const struct {
        QString caminho;
        const char* trecho;
    } casos[] = {
        {pasta, "é uma pasta"},    {zero, "não é um arquivo comum"}, {cano, "não é um arquivo comum"},
        {enorme, "grande demais"}, {falso, "não é uma imagem JPEG"}, {dir.filePath("nada.jpg"), "não existe"},
    };
    TJPEGImage img;
    img.LoadFromBytes(rawJpeg(testPicture(40, 30)));
    const qint64 antes = img.Bitmap().cacheKey();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caminho.toStdString());
        try {
            img.LoadFromFile(c.caminho);
            ADD_FAILURE() << "opened";
        } catch (const EInvalidGraphic& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.trecho))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.caminho)) << e.Message().toStdString();
        }
        EXPECT_EQ(img.Bitmap().cacheKey(), antes);
    }
}
