/*
 * Tests picture thumbnails. Gerar fits a stored Base64 picture into a small box, and fLerImagens
 * reads the texts of many rows in one call. A TMiniaturas object takes rows through Pedir, decodes
 * them on workers, and caches the results within a cost limit. It drops rows named by Esquecer or
 * left out of ManterSomente. The main window's search grid asks it only for rows in view. Tests
 * wait through esperarMiniaturas, then count reads with Leituras and inspect cached thumbnails and
 * painted pixels.
 */
#include "FindControl.h"
#include "MainWindowFixture.h"
#include "TestPictures.h"

#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Miniaturas.Grade.h"
#include "images/Imagens.Miniaturas.h"
#include "images/Imagens.View.h"
#include "platform/imaging/Base64.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/Image.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using platform::imaging::base64Encode;

namespace {

QImage solida(int largura, int altura, QRgb cor) {
    QImage img(largura, altura, QImage::Format_RGB32);
    img.fill(cor);
    return img;
}

QByteArray textoJpeg(const QImage& img) {
    return base64Encode(rawJpeg(img, TJSAMP_444, 0, 95));
}

bool perto(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 12 && std::abs(qGreen(a) - qGreen(b)) < 12 &&
           std::abs(qBlue(a) - qBlue(b)) < 12;
}

// The colour of picture id: every one different from its neighbours and from the grid's white.
QRgb corDe(int id) {
    // Channels stay within 40 to 219, 30 to 189 and 20 to 219, never near white. Id 1 gives (93,
    // 127, 51) and id 2 gives (146, 64, 82).
    return qRgb(40 + (id * 53) % 180, 30 + (id * 97) % 160, 20 + (id * 31) % 200);
}

// Until nothing asked is waiting to be read or decoded (the decoding runs on workers).
void esperarMiniaturas(const TMiniaturas& miniaturas) {
    // The first event rounds let queued requests start, and qWaitFor then allows up to ten seconds
    // for Pendentes to empty. A last round lets finished results be handled.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return miniaturas.Pendentes().isEmpty(); }, 10000));
    QApplication::processEvents();
}

} // namespace

// The box is 96 x 64, as traced: 1600 x 1200 gives 85 x 64, 1200 x 200 gives 96 x 16, and the 300
// x 100 PNG gives 96 x 32. A smaller picture is not enlarged. Orientation 6 turns 800 x 600 into
// 48 x 64. Empty, non-Base64, non-picture or cut-off text yields a null image.
TEST(Miniaturas, AThumbnailFitsTheBoxKeepingItsProportionsOrIsEmpty) {
    QImage png = solida(300, 100, qRgb(200, 30, 30));
    QByteArray pngBytes;
    QBuffer buf(&pngBytes);
    buf.open(QIODevice::WriteOnly);
    png.save(&buf, "PNG");
    struct Caso {
        const char* nome;
        QByteArray texto;
        QSize tamanho; // empty: no thumbnail
    } casos[] = {
        {"photo 4:3", textoJpeg(testPicture(1600, 1200)), {85, 64}},
        {"portrait", textoJpeg(testPicture(600, 1200)), {32, 64}},
        {"panorama", textoJpeg(testPicture(1200, 200)), {96, 16}},
        {"smaller than the box", textoJpeg(testPicture(40, 30)), {40, 30}},
        {"turned a quarter", base64Encode(withOrientation(rawJpeg(testPicture(800, 600)), 6)), {48, 64}},
        {"PNG", base64Encode(pngBytes), {96, 32}},
        {"no text", QByteArray(), {}},
        {"not Base64", "%%%%", {}},
        {"Base64 of no picture", "bGl4bw==", {}},
        {"half a JPEG", base64Encode(rawJpeg(testPicture(400, 300)).left(300)), {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QImage m = TMiniaturas::Gerar(c.texto);
        if (c.tamanho.isEmpty()) {
            EXPECT_TRUE(m.isNull());
            continue;
        }
        EXPECT_EQ(m.size(), c.tamanho);
        EXPECT_EQ(m.format(), QImage::Format_RGB32);
    }
    // The pixels are the picture's, scaled.
    const QImage fonte = testPicture(1600, 1200);
    EXPECT_LT(meanDifference(TMiniaturas::Gerar(textoJpeg(fonte)),
                             fonte.scaled(85, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              6.0);
}

class LerImagensTest : public ImagesFixture {};

// Row 2 stores empty text, row 3 a null, row 4 is not asked and 99 does not exist. Empty and null
// both come back present and empty, and the missing row is absent.
TEST_F(LerImagensTest, ReadsTheTextsOfTheRowsAskedInOneGo) {
    insertPicture(1, QStringLiteral("um"), QStringLiteral("PR"), "AAAA");
    insertPicture(2, QStringLiteral("dois"), QStringLiteral("PR"), "");
    insertPicture(3, QStringLiteral("tres"), QStringLiteral("GP"), "BBBB");
    db.exec(QStringLiteral("update IMG set IMG = null where ID = 3"));
    insertPicture(4, QStringLiteral("quatro"), QStringLiteral("CG"), "CCCC");
    TImagensDao dao;
    const QHash<int, QByteArray> textos = dao.fLerImagens({1, 2, 3, 99});
    EXPECT_EQ(textos.size(), 3) << "a row that is gone is absent";
    EXPECT_EQ(textos.value(1), QByteArray("AAAA"));
    EXPECT_TRUE(textos.contains(2) && textos.value(2).isEmpty());
    EXPECT_TRUE(textos.contains(3) && textos.value(3).isEmpty());
    EXPECT_FALSE(textos.contains(4)) << "not asked";
    EXPECT_TRUE(dao.fLerImagens({}).isEmpty());
    EXPECT_FALSE(dmImagens->cdsImg.Active()) << "the module's datasets stay as they were";
}

TEST_F(LerImagensTest, AFailedReadLeavesTheThumbnailsForTheNextRequestAndShowsNoBox) {
    insertPicture(1, QStringLiteral("um"), QStringLiteral("PR"), textoJpeg(solida(40, 30, qRgb(200, 10, 10))));
    TImagensDao dao;
    TMiniaturas miniaturas(&dao);
    // The picture column under another name: the read fails.
    db.exec(QStringLiteral("alter table IMG alter column IMG to FOTO"));
    miniaturas.Pedir({1});
    esperarMiniaturas(miniaturas);
    EXPECT_EQ(miniaturas.Miniatura(1), nullptr);
    EXPECT_TRUE(miniaturas.Pendentes().isEmpty());
    EXPECT_FALSE(miniaturas.UltimoErro().isEmpty());
    EXPECT_TRUE(messages->entries.empty());

    db.exec(QStringLiteral("alter table IMG alter column FOTO to IMG"));
    miniaturas.Pedir({1});
    esperarMiniaturas(miniaturas);
    ASSERT_NE(miniaturas.Miniatura(1), nullptr);
    EXPECT_EQ(miniaturas.Miniatura(1)->size(), QSize(40, 30));
    EXPECT_TRUE(miniaturas.UltimoErro().isEmpty());
    EXPECT_EQ(miniaturas.Leituras(), 1);
}

TEST_F(LerImagensTest, AThumbnailDecodedAfterItsRowWasForgottenIsDropped) {
    for (int id = 1; id <= 3; ++id)
        insertPicture(id, QStringLiteral("foto"), QStringLiteral("PR"), textoJpeg(solida(1600, 1200, corDe(id))));
    TImagensDao dao;
    TMiniaturas miniaturas(&dao);
    // Read, and still being decoded, when the rows are forgotten (deleted, or a new search).
    miniaturas.Pedir({1, 2, 3});
    // At 1600 x 1200, decoding may still be running once all three reads have finished. emCurso
    // keeps the rows still pending at that point.
    for (int i = 0; i < 100 && miniaturas.Leituras() < 3; ++i)
        QApplication::processEvents();
    ASSERT_EQ(miniaturas.Leituras(), 3);
    const QList<int> emCurso = miniaturas.Pendentes();
    // Rows 1 and 2 leave Pendentes at once. Their decodings that finish later are dropped, so only
    // row 3 is cached, at 85 x 64.
    miniaturas.Esquecer(1);
    miniaturas.ManterSomente({3});
    EXPECT_FALSE(miniaturas.Pendentes().contains(1));
    EXPECT_FALSE(miniaturas.Pendentes().contains(2));
    esperarMiniaturas(miniaturas);
    EXPECT_EQ(miniaturas.Miniatura(1), nullptr);
    EXPECT_EQ(miniaturas.Miniatura(2), nullptr);
    ASSERT_NE(miniaturas.Miniatura(3), nullptr);
    EXPECT_EQ(miniaturas.Miniatura(3)->size(), QSize(85, 64));
    // Asked again, they are read again and kept.
    miniaturas.Pedir({1, 2, 3});
    esperarMiniaturas(miniaturas);
    EXPECT_NE(miniaturas.Miniatura(1), nullptr);
    EXPECT_EQ(miniaturas.Leituras(), 5);
    // If row 1 was already decoded when forgotten, the late-result case was not exercised, and
    // this is logged rather than failed.
    if (!emCurso.contains(1))
        GTEST_LOG_(INFO) << "the thumbnails were decoded before they were forgotten";
}

// The search page of the main window over pictures put straight into the table.
class MiniaturasTest : public MainWindowFixture {
protected:
    // Pictures 1 to n of kind PR, each of its own colour.
    void inserirFotos(int n, const QList<int>& semFoto = {}) {
        for (int id = 1; id <= n; ++id)
            insertPicture(id, QStringLiteral("Foto %1").arg(id, 2, 10, QChar(u'0')), QStringLiteral("PR"),
                          semFoto.contains(id) ? QByteArray() : textoJpeg(solida(320, 240, corDe(id))));
    }

    // Opens the search page, chooses the first entry of ComboBox1, runs the search with
    // SpeedButton1 and waits for the thumbnails in view.
    void pesquisar() {
        controle<QPushButton>("btnPesquisar")->click();
        controle<QComboBox>("ComboBox1")->setCurrentIndex(0);
        controle<QToolButton>("SpeedButton1")->click();
        esperar();
    }

    void esperar() { esperarMiniaturas(miniaturas()); }

    TMiniaturasGrade& grade() const { return *controle<TMiniaturasGrade>("MiniaturasPesquisa"); }
    TMiniaturas& miniaturas() const { return grade().Miniaturas(); }
    platform::widgets::TDataGrid* tabela() const { return controle<platform::widgets::TDataGrid>("EvDBGrid3D1"); }

    // Walks the rows the dataset shows and maps each to its picture through IdDaLinha. Returns the
    // rectangle of that row's column 0, or an empty one when the id is not shown.
    QRect celula(int id) const {
        auto* cds = janela->fObjImagem()->cdsPesquisa();
        for (int l = 0; l < cds->ViewCount(); ++l)
            if (grade().IdDaLinha(l) == id)
                return tabela()->visualRect(tabela()->model()->index(l, 0));
        return {};
    }
    // Whether the row of picture id is whole in view.
    bool inteira(int id) const { return tabela()->viewport()->rect().contains(celula(id)); }

    // The colour in the middle of the thumbnail cell of the row of picture id, as the grid paints it; at
    // its left edge, the cell's own background.
    QRgb corNaTela(int id, bool borda = false) const {
        const QRect c = celula(id);
        const QPoint ponto = borda ? QPoint(c.left() + 2, c.center().y()) : c.center();
        // Grabs the viewport as painted and reads one pixel. A point 2 pixels in from the left
        // edge lies outside a thumbnail narrower than the cell.
        return tabela()->viewport()->grab().toImage().pixel(ponto);
    }
};

TEST_F(MiniaturasTest, OnlyTheRowsInViewAreReadAndShowTheirThumbnails) {
    // Of 41 rows, row 3 has no picture and row 41 has a text that decodes to no picture. Only rows
    // in view, between 4 and 19 of them, are read, once each. The rest have no cache entry.
    inserirFotos(40, {3});
    insertPicture(41, QStringLiteral("Foto 41"), QStringLiteral("PR"), "bGl4bw==");
    pesquisar();
    ASSERT_EQ(tabela()->model()->rowCount(), 41);
    EXPECT_EQ(tabela()->horizontalHeader()->model()->headerData(0, Qt::Horizontal), QStringLiteral("Imagem"));
    const QList<int> vistas = grade().IdsVisiveis();
    ASSERT_GE(vistas.size(), 4);
    ASSERT_LT(vistas.size(), 20) << "the grid shows only part of the rows";
    ASSERT_TRUE(vistas.contains(3));
    EXPECT_EQ(miniaturas().Leituras(), vistas.size());
    for (int id = 1; id <= 41; ++id) {
        SCOPED_TRACE(id);
        const QImage* m = miniaturas().Miniatura(id);
        if (!vistas.contains(id)) {
            EXPECT_EQ(m, nullptr) << "out of view, not read";
            continue;
        }
        ASSERT_NE(m, nullptr);
        if (id == 3) {
            EXPECT_TRUE(m->isNull()) << "no picture, no thumbnail";
            // With no thumbnail, the cell's centre has the same colour as its edge: nothing was
            // painted.
            EXPECT_EQ(corNaTela(id), corNaTela(id, true));
            continue;
        }
        EXPECT_EQ(m->size(), QSize(85, 64));
        EXPECT_TRUE(perto(m->pixel(40, 30), corDe(id)));
        if (inteira(id)) {
            EXPECT_TRUE(perto(corNaTela(id), corDe(id))) << "painted in its row";
            EXPECT_FALSE(perto(corNaTela(id, true), corDe(id)));
        }
    }
    QDir().mkpath(QStringLiteral("screenshots"));
    janela->grab().save(QStringLiteral("screenshots/pesquisa-miniaturas.png"));

    // To the end: the rows passed over are not read, the last ones are; an unreadable picture shows none.
    const qint64 antes = miniaturas().Leituras();
    tabela()->verticalScrollBar()->setValue(tabela()->verticalScrollBar()->maximum());
    esperar();
    const QList<int> nofim = grade().IdsVisiveis();
    ASSERT_TRUE(nofim.contains(41));
    // With fewer than 20 of 41 rows in view, the top and bottom views cannot overlap, so reads
    // grow by exactly the rows now in view. Row 20 was passed over and never read.
    EXPECT_EQ(miniaturas().Leituras(), antes + nofim.size());
    EXPECT_EQ(miniaturas().Miniatura(20), nullptr);
    ASSERT_NE(miniaturas().Miniatura(41), nullptr);
    EXPECT_TRUE(miniaturas().Miniatura(41)->isNull());
    EXPECT_TRUE(perto(corNaTela(40), corDe(40)));

    // Back to the top: kept, not read again.
    tabela()->verticalScrollBar()->setValue(0);
    esperar();
    EXPECT_EQ(miniaturas().Leituras(), antes + nofim.size());
    EXPECT_TRUE(perto(corNaTela(1), corDe(1)));
}

TEST_F(MiniaturasTest, AScrollPassesOverRowsWithoutReadingThem) {
    inserirFotos(60);
    controle<QPushButton>("btnPesquisar")->click();
    controle<QComboBox>("ComboBox1")->setCurrentIndex(0);
    controle<QToolButton>("SpeedButton1")->click();
    // The scroll steps come before the reads waiting: only where it stops is read.
    QScrollBar* barra = tabela()->verticalScrollBar();
    // No events run until the bar reaches the end, so the reads queued for earlier views, row 1's
    // included, are never made. The read count matches the final view.
    for (int v = 0; v <= barra->maximum(); v += 2)
        barra->setValue(v);
    barra->setValue(barra->maximum());
    esperar();
    const QList<int> vistas = grade().IdsVisiveis();
    EXPECT_EQ(miniaturas().Leituras(), vistas.size());
    EXPECT_EQ(miniaturas().Miniatura(1), nullptr);
    EXPECT_NE(miniaturas().Miniatura(60), nullptr);
}

TEST_F(MiniaturasTest, TheCacheStaysWithinItsLimit) {
    inserirFotos(60);
    EXPECT_EQ(miniaturas().Limite(), 32LL * 1024 * 1024);
    // Room for five thumbnails of 85 x 64.
    const qint64 limite = 5 * 85 * 64 * 4;
    miniaturas().SetLimite(limite);
    pesquisar();
    QScrollBar* barra = tabela()->verticalScrollBar();
    // Paging to the end reads far more than five thumbnails. After each page the cache cost stays
    // at or under the limit and above zero, and the last rows are the ones kept.
    while (barra->value() < barra->maximum()) {
        barra->setValue(barra->value() + barra->pageStep());
        esperar();
        EXPECT_LE(miniaturas().Custo(), limite);
        EXPECT_GT(miniaturas().Custo(), 0);
    }
    EXPECT_NE(miniaturas().Miniatura(60), nullptr) << "the latest are kept";
    EXPECT_GT(miniaturas().Leituras(), 5);
}

TEST_F(MiniaturasTest, ADeletedRowsThumbnailGoesAndItsIdMayComeBackWithAnotherPicture) {
    inserirFotos(4);
    pesquisar();
    ASSERT_NE(miniaturas().Miniatura(4), nullptr);
    auto* cds = janela->fObjImagem()->cdsPesquisa();
    // Locate makes row 4 current, so Excluir1 deletes it. Its thumbnail leaves the cache while row
    // 3's stays.
    ASSERT_TRUE(cds->Locate("ID", 4));
    controle<QAction>("Excluir1")->trigger();
    esperar();
    EXPECT_EQ(tabela()->model()->rowCount(), 3);
    EXPECT_EQ(miniaturas().Miniatura(4), nullptr);
    EXPECT_NE(miniaturas().Miniatura(3), nullptr);

    // The next picture saved draws the greatest ID plus one: 4 again.
    const QRgb outra = qRgb(250, 240, 10);
    insertPicture(4, QStringLiteral("Foto nova"), QStringLiteral("PR"), textoJpeg(solida(320, 240, outra)));
    // The new search must read the new row 4 rather than reuse the deleted one's thumbnail. The
    // yellow in the cache and on screen shows that it did.
    controle<QToolButton>("SpeedButton1")->click();
    esperar();
    ASSERT_NE(miniaturas().Miniatura(4), nullptr);
    EXPECT_TRUE(perto(miniaturas().Miniatura(4)->pixel(40, 30), outra));
    EXPECT_TRUE(perto(corNaTela(4), outra));
}

TEST_F(MiniaturasTest, ThePreviewStillShowsTheWholePictureOfTheClickedRow) {
    insertPicture(1, QStringLiteral("Grande"), QStringLiteral("PR"), textoJpeg(solida(640, 480, qRgb(9, 99, 199))));
    pesquisar();
    const QRect celula = tabela()->visualRect(tabela()->model()->index(0, 2));
    // Clicking column 2 of the first row fills Image3 with the full 640 x 480 picture, though the
    // search dataset has no IMG field, so the preview reads the picture apart from the search.
    QTest::mouseClick(tabela()->viewport(), Qt::LeftButton, {}, celula.center());
    EXPECT_EQ(controle<platform::widgets::TImage>("Image3")->Picture().size(), QSize(640, 480));
    EXPECT_EQ(janela->fObjImagem()->cdsPesquisa()->FindField("IMG"), nullptr);
}
