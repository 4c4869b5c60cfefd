/*
 * Drives the picture editor TImagesnEditar with synthesized mouse events on its main TImage and
 * checks the copied rectangle, the width and height labels, the outline repaint and how bad stored
 * texts and files are handled. Before each test the fixture connects a 200×150 test picture, the
 * main and copy images and two labels to an editor. The copy is compared both as shown and as
 * decoded from the JPEG bytes Recorte returns, with a mean difference under 3.0 leaving room for
 * JPEG loss.
 */
#include "Mouse.h"
#include "TestPictures.h"

#include "images/Imagens.Editar.h"
#include "platform/imaging/Base64.h"
#include "platform/widgets/Image.h"

#include "TempFolder.h"
#include <QLabel>

#include <gtest/gtest.h>

using platform::widgets::TImage;

class EditorTest : public ::testing::Test {
protected:
    // The controls are attached before Execute, and the picture is assigned after it.
    void SetUp() override {
        principal.AutoSize = true;
        editor.SetimagemPrincipal(&principal);
        editor.SetimageCopia(&copia);
        editor.Setlargura(&largura);
        editor.Setaltura(&altura);
        editor.Execute();
        editor.pAtribuirImagem(fonte);
    }
    // The copy decoded from the bytes it would store.
    QImage copiaGravada() const { return platform::imaging::decodeJpeg(editor.Recorte()); }

    QImage fonte = testPicture(200, 150);
    TImage principal, copia;
    QLabel largura, altura;
    TImagesnEditar editor;
};

// A drag from (120, 80) to (20, 30) is normalised to the rectangle at (20, 30) of 100×50;
// afterwards both corner fields hold the end point.
TEST_F(EditorTest, DraggingUpAndLeftCopiesTheRectangleFromItsTopLeftCorner) {
    mouseDrag(&principal, 120, 80, 20, 30);
    ASSERT_TRUE(copia.HasPicture());
    EXPECT_EQ(copia.Picture().size(), QSize(100, 50));
    EXPECT_LT(meanDifference(copiaGravada(), fonte.copy(20, 30, 100, 50)), 3.0);
    EXPECT_EQ(std::tie(editor.x0, editor.y0, editor.x1, editor.y1), std::make_tuple(20, 30, 20, 30));
    EXPECT_FALSE(editor.isMouseDown);
}

// The second corner comes from the previous drag's end, or (0, 0) in a fresh editor: after a drag
// ending at (90, 100), a click at (50, 60) copies 90 − 50 by 100 − 60, i.e. 40×40.
TEST_F(EditorTest, ClicksCopyFromTheCornerWhereThePreviousDragEnded) {
    struct Caso {
        const char* nome;
        QPoint antes, depois; // a drag before the click, or none when equal
        QPoint clique;
        QSize tamanho;
        QPoint origem;
    } casos[] = {
        {"fresh editor", {}, {}, {10, 10}, {10, 10}, {0, 0}},
        {"after a drag", {30, 40}, {90, 100}, {50, 60}, {40, 40}, {50, 60}},
        {"where the last drag ended", {30, 40}, {90, 100}, {90, 100}, {0, 0}, {}},
        {"same column", {30, 40}, {90, 100}, {90, 20}, {0, 80}, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Fresh controls per case keep one case's drag from setting the corner of the next; no
        // labels are attached here.
        TImage p, k;
        p.AutoSize = true;
        TImagesnEditar e;
        e.SetimagemPrincipal(&p);
        e.SetimageCopia(&k);
        e.Execute();
        e.pAtribuirImagem(fonte);
        if (c.antes != c.depois)
            mouseDrag(&p, c.antes.x(), c.antes.y(), c.depois.x(), c.depois.y());
        sendMouseEvent(&p, QEvent::MouseButtonPress, c.clique.x(), c.clique.y());
        sendMouseEvent(&p, QEvent::MouseButtonRelease, c.clique.x(), c.clique.y());
        // A size with zero width or height, (0, 0) or (0, 80) here, expects no copy and no stored
        // bytes.
        if (c.tamanho.isEmpty()) {
            EXPECT_FALSE(k.HasPicture()) << "a copy without width or height holds no picture";
            EXPECT_TRUE(e.Recorte().isEmpty());
            continue;
        }
        ASSERT_TRUE(k.HasPicture());
        EXPECT_EQ(k.Picture().size(), c.tamanho);
        EXPECT_LT(meanDifference(platform::imaging::decodeJpeg(e.Recorte()), fonte.copy(QRect(c.origem, c.tamanho))),
                  3.0);
    }
}

// The press at (150, 100) and the pointer at (260, 190) lie beyond the 200×150 picture, so the
// copy is 110×90 and only its top-left 50×50 comes from the picture.
TEST_F(EditorTest, ASelectionBeyondThePictureKeepsItsFullSize) {
    sendMouseEvent(&principal, QEvent::MouseButtonPress, 150, 100);
    sendMouseEvent(&principal, QEvent::MouseMove, 260, 190);
    EXPECT_EQ(largura.text(), QStringLiteral("260"));
    EXPECT_EQ(altura.text(), QStringLiteral("190"));
    // The release happens outside the picture: no click, no copy.
    sendMouseEvent(&principal, QEvent::MouseButtonRelease, 260, 190);
    EXPECT_FALSE(copia.HasPicture());
    EXPECT_TRUE(editor.Recorte().isEmpty());
    // A click inside copies from (150, 100) to the corner beyond the picture.
    sendMouseEvent(&principal, QEvent::MouseButtonPress, 150, 100);
    sendMouseEvent(&principal, QEvent::MouseButtonRelease, 150, 100);
    ASSERT_TRUE(copia.HasPicture());
    EXPECT_EQ(copia.Picture().size(), QSize(110, 90));
    const QImage gravada = copiaGravada();
    EXPECT_LT(meanDifference(gravada.copy(0, 0, 50, 50), fonte.copy(150, 100, 50, 50)), 3.0);
    EXPECT_GT(qRed(gravada.pixel(100, 80)), 245) << "white outside the picture";
}

TEST_F(EditorTest, LabelsShowThePointerAndTheOutlineRepaintsOnlyThinBands) {
    sendMouseEvent(&principal, QEvent::MouseButtonPress, 50, 50);
    sendMouseEvent(&principal, QEvent::MouseMove, 80, 90);
    EXPECT_EQ(largura.text(), QStringLiteral("80"));
    EXPECT_EQ(altura.text(), QStringLiteral("90"));
    // The outline runs from the press point to the pointer: (50, 50) to (80, 90) gives 30×40.
    EXPECT_EQ(principal.Outline(), QRect(50, 50, 30, 40));
    sendMouseEvent(&principal, QEvent::MouseMove, 150, 140);
    // Old and new outline: four edges each, three pixels thick.
    EXPECT_GT(principal.LastOutlineUpdateArea(), 0);
    // With the new outline 100×90, the bound is 3 × 2 × 388 = 2328 pixels, far below repainting
    // either rectangle.
    EXPECT_LT(principal.LastOutlineUpdateArea(), 3 * 2 * (2 * 102 + 2 * 92));
    // An equal cache key shows the displayed picture was not replaced while the outline moved.
    EXPECT_EQ(principal.Picture().cacheKey(), editor.Fonte().Bitmap().cacheKey()) << "the source is not redrawn";
    // Moves without the button do nothing.
    sendMouseEvent(&principal, QEvent::MouseButtonRelease, 150, 140);
    sendMouseEvent(&principal, QEvent::MouseMove, 10, 10);
    EXPECT_EQ(largura.text(), QStringLiteral("150"));
}

// A text that is not Base64 raises EInvalidGraphic, while Base64 of bytes that decode to no
// picture leaves the control as it was.
TEST_F(EditorTest, StoredTextsThatAreNotBase64RaiseAndBytesThatAreNoPictureAreIgnored) {
    TImage* alvo = &copia;
    const QByteArray jpeg = platform::imaging::encodeJpeg(fonte.constBits(), 200, 150, fonte.bytesPerLine(), 90);
    editor.pDecodeImg(alvo, platform::imaging::base64Encode(jpeg));
    ASSERT_EQ(copia.Picture().size(), QSize(200, 150));
    const qint64 mostrada = copia.Picture().cacheKey();
    EXPECT_THROW(editor.pDecodeImg(alvo, "isto não é base64"), platform::imaging::EInvalidGraphic);
    editor.pDecodeImg(alvo, platform::imaging::base64Encode(QByteArray("garbage bytes, not a picture")));
    editor.pDecodeImg(alvo, platform::imaging::base64Encode(QByteArray("\xFF\xD8\xFF\xE0 broken", 11)));
    EXPECT_EQ(copia.Picture().cacheKey(), mostrada) << "the control keeps what it showed";
}

// The failed load must leave both the editor's source and the shown picture unchanged, as their
// cache keys show.
TEST_F(EditorTest, AFileThatFailsToOpenKeepsTheSource) {
    TempFolder dir;
    const QString ruim = dir.filePath("ruim.jpg");
    QFile f(ruim);
    f.open(QIODevice::WriteOnly);
    f.write("não é jpeg");
    f.close();
    const qint64 antes = editor.Fonte().Bitmap().cacheKey();
    EXPECT_THROW(editor.pCarregarArquivo(ruim), platform::imaging::EInvalidGraphic);
    EXPECT_EQ(editor.Fonte().Bitmap().cacheKey(), antes);
    EXPECT_EQ(principal.Picture().cacheKey(), antes);
}
