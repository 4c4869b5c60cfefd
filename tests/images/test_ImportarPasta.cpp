/*
 * Tests the import of a folder of product photos. LerLadoMaximo reads the size limit. Examinar
 * turns each file into a row naming its product, its future type and its state. The
 * TfrImportarPasta window shows those rows in grdArquivos and stores the ready ones with
 * btnSalvarTodas. ImportacaoTest gives each test a fotos folder under the fixture's exe folder,
 * and ImportarPastaTest opens the window on it and works it through controls found by object name.
 * Stored rows are read back from IMG and their Base64 decoded to check what was kept.
 */
#include "FindControl.h"
#include "ImagesFixture.h"
#include "ModalDriver.h"
#include "TestPictures.h"

#include "images/Imagens.Importacao.h"
#include "images/Imagens.View.h"
#include "images/uImportarPasta.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE inside this void helper returns only from the helper: a failed open marks the
    // test failed, but the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A product on a white sheet, as the shop photographs it.
QImage productPhoto(QSize size, QRect product) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(250, 250, 250));
    QPainter p(&img);
    // A blue frame 10 pixels wide around a yellow inside, on a near-white ground, so the whole
    // product box stands apart from the background for the trim to find.
    p.fillRect(product, QColor(30, 90, 160));
    p.fillRect(product.adjusted(10, 10, -10, -10), QColor(220, 180, 40));
    return img;
}

} // namespace

TEST(LadoMaximo, AcceptsAWholeNumberUpTo20000AndTakesAnythingElseAsZero) {
    // Only a plain whole number from 0 to 20000 is taken, with spaces around it allowed. A sign, a
    // decimal point, an exponent, letters, 20001, or a number too long for an int all give 0, and
    // so does empty text.
    const std::pair<const char*, int> cases[] = {
        {"", 0},   {"1600", 1600}, {" 800 ", 800}, {"0", 0},   {"20000", 20000}, {"20001", 0},
        {"-5", 0}, {"12.5", 0},    {"abc", 0},     {"1e3", 0}, {"+100", 0},      {"99999999999", 0},
    };
    for (const auto& [texto, lado] : cases)
        EXPECT_EQ(TImportacaoPasta::LerLadoMaximo(QString::fromUtf8(texto)), lado) << texto;
}

class ImportacaoTest : public ImagesFixture {
protected:
    void SetUp() override {
        ImagesFixture::SetUp();
        pasta = exe.file(QStringLiteral("fotos"));
        ASSERT_TRUE(QDir().mkpath(pasta));
    }
    QString foto(const QString& nome) const { return pasta + QLatin1Char('/') + nome; }
    void putPhoto(const QString& nome, QSize size = QSize(64, 48)) {
        writeFile(foto(nome), rawJpeg(testPicture(size.width(), size.height())));
    }

    QString pasta;
};

// Each file's row: the product it names by code or barcode, the type it will get and why it would be skipped.
TEST_F(ImportacaoTest, MatchesEachFileToItsProduct) {
    // Rows come in file-name order with the suffix read by value: 000001.jpg, then -2, then -10.
    // Plain character order would put -10 first. The barcode file sorts by its name, after 000008.
    // The .txt file, the folder 000009.jpg and the link 000010.jpg get no row at all.
    putPhoto(QStringLiteral("000001.jpg"));
    putPhoto(QStringLiteral("000001-2.jpg"));
    putPhoto(QStringLiteral("000001-10.jpg"));
    putPhoto(QStringLiteral("7891234001146.jpg")); // barcode of 000002
    putPhoto(QStringLiteral("000004.JPEG"));
    putPhoto(QStringLiteral("999999.jpg"));
    // Named .jpg but starting with the PNG signature: the content, not the name, decides NaoJpeg.
    writeFile(foto(QStringLiteral("000003.jpg")), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x'));
    {
        // Sparse: its size is refused before anything is read.
        QFile grande(foto(QStringLiteral("000005.jpg")));
        ASSERT_TRUE(grande.open(QIODevice::WriteOnly));
        ASSERT_TRUE(grande.resize(TImportacaoPasta::LimiteBytesPadrao + 1));
    }
    putPhoto(QStringLiteral("000006.jpg")); // stored by an earlier run
    // Code 000006 already has a row under SIST PR described by this very file name, so the file is
    // reported as JaTemImagem, with no type.
    db.exec("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (1, '000006', '000006.jpg', 'NM', "
            "'AAAA', 'PR')");
    putPhoto(QStringLiteral("000007.jpg")); // the product already has a main picture
    db.exec("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (2, '000007', 'frente', 'PR', "
            "'AAAA', 'PR')");
    putPhoto(QStringLiteral("000008.jpg")); // a group's picture of the same code and name is another record
    // Same code and file name, but under SIST GP. That row does not count, so this file is still
    // ready as the main picture.
    db.exec("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (3, '000008', '000008.jpg', 'PR', "
            "'AAAA', 'GP')");
    writeFile(foto(QStringLiteral("leia-me.txt")), "fotos da prateleira 3");
    ASSERT_TRUE(QDir().mkpath(foto(QStringLiteral("000009.jpg"))));
    ASSERT_TRUE(QFile::link(foto(QStringLiteral("000001.jpg")), foto(QStringLiteral("000010.jpg"))));

    TImportacaoPasta importacao;
    const std::vector<TItemImportacao> itens = importacao.Examinar(pasta);

    struct Expected {
        const char* arquivo;
        const char* codigo;
        const char* tipo;
        TSituacaoImportacao situacao;
    };
    using S = TSituacaoImportacao;
    // Type PR goes to a product's first picture: 000001.jpg, 000004, 000008 and the barcode file.
    // Suffixed files get NM, and so does 000007.jpg, whose product already has a PR row. A file
    // that will not be stored carries no type, and no code unless its product was found.
    const Expected expected[] = {
        {"000001.jpg", "000001", "PR", S::Pronta},       {"000001-2.jpg", "000001", "NM", S::Pronta},
        {"000001-10.jpg", "000001", "NM", S::Pronta},    {"000003.jpg", "", "", S::NaoJpeg},
        {"000004.JPEG", "000004", "PR", S::Pronta},      {"000005.jpg", "", "", S::MuitoGrande},
        {"000006.jpg", "000006", "", S::JaTemImagem},    {"000007.jpg", "000007", "NM", S::Pronta},
        {"000008.jpg", "000008", "PR", S::Pronta},       {"7891234001146.jpg", "000002", "PR", S::Pronta},
        {"999999.jpg", "", "", S::ProdutoNaoEncontrado},
    };
    ASSERT_EQ(itens.size(), std::size(expected));
    for (size_t i = 0; i < itens.size(); ++i) {
        SCOPED_TRACE(expected[i].arquivo);
        EXPECT_EQ(itens[i].arquivo, QString::fromUtf8(expected[i].arquivo));
        EXPECT_EQ(itens[i].codigo, QString::fromUtf8(expected[i].codigo));
        EXPECT_EQ(itens[i].tipo, QString::fromUtf8(expected[i].tipo));
        EXPECT_EQ(TextoSituacao(itens[i].situacao), TextoSituacao(expected[i].situacao));
    }
    // Descriptions come from the product, not the file. Index 9 is the barcode file, which
    // resolves to product 000002.
    EXPECT_EQ(itens[0].descricao, QStringLiteral("ÁGUA MINERAL SEM GÁS 500ML"));
    EXPECT_EQ(itens[9].descricao, QStringLiteral("REFRIGERANTE GUARANÁ 2L"));
    EXPECT_FALSE(importacao.ExcedeuLimite());
    EXPECT_THROW(importacao.Examinar(foto(QStringLiteral("nao-existe"))), platform::Exception);
}

// The review window over the same folder, as the operator uses it.
class ImportarPastaTest : public ImportacaoTest {
protected:
    // Shown at a fixed size with events processed, so the grid and buttons are laid out before
    // tests read cells or click.
    void SetUp() override {
        ImportacaoTest::SetUp();
        dialogo = std::make_unique<TfrImportarPasta>();
        dialogo->resize(1366, 768);
        dialogo->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        dialogo.reset();
        ImportacaoTest::TearDown();
    }
    template <class T> T* controle(const char* nome) const { return findControl<T>(*dialogo, nome); }
    void examinar() {
        controle<QLineEdit>("edtPasta")->setText(pasta);
        controle<QPushButton>("btnExaminar")->click();
    }
    QString celula(int linha, int coluna) const {
        const QTableWidgetItem* item = controle<QTableWidget>("grdArquivos")->item(linha, coluna);
        return item ? item->text() : QString();
    }
    // Counts rows whose column 5, the state, starts with the text, so a state followed by detail
    // still counts.
    int situacoes(const QString& texto) const {
        int n = 0;
        for (int i = 0; i < controle<QTableWidget>("grdArquivos")->rowCount(); ++i)
            n += celula(i, 5).startsWith(texto) ? 1 : 0;
        return n;
    }
    QList<QVariantList> imagens() const {
        return db.rows("select CODIGO, DESCRICAO, TIPO, SIST, IMG from IMG order by ID");
    }

    std::unique_ptr<TfrImportarPasta> dialogo;
};

TEST_F(ImportarPastaTest, TheAddPageOpensTheWindow) {
    TFrImagensSistema janela;
    janela.show();
    findControl<QPushButton>(janela, "btnNovo")->click();
    QString aberta;
    // Set before the click, because the window opens modally. The callback runs while it is up,
    // records its name and closes it with btnFechar so the click can return.
    whenModal([&aberta](QWidget* w) {
        aberta = w->objectName();
        findControl<QPushButton>(*w, "btnFechar")->click();
    });
    findControl<QPushButton>(janela, "btnImportarPasta")->click();
    EXPECT_EQ(aberta, QStringLiteral("frImportarPasta"));
}

// "Salvar Todas": every ready picture stored upright, reduced to LADO_MAXIMO, its file name as description,
// the product's first picture as the main one. A second run finds them all stored.
TEST_F(ImportarPastaTest, StoresEveryReadyPictureOnceAndReportsTheRest) {
    // LADO_MAXIMO=100 limits the longest side. Traced: 400 x 300 scales by 100/400 to 100 x 75. 80
    // x 40 with EXIF orientation 6 turns to 40 x 80, already under 100. 60 x 40 is kept.
    // 999999.jpg finds no product and is reported, not stored.
    writeFile(exe.file(QStringLiteral("pixadro.ini")), "[IMAGEM]\nLADO_MAXIMO=100\n");
    putPhoto(QStringLiteral("000001.jpg"), QSize(400, 300));
    writeFile(foto(QStringLiteral("000001-2.jpg")), withOrientation(rawJpeg(testPicture(80, 40)), 6));
    putPhoto(QStringLiteral("7891234001146.jpg"), QSize(60, 40));
    putPhoto(QStringLiteral("999999.jpg"));
    examinar();
    ASSERT_EQ(controle<QTableWidget>("grdArquivos")->rowCount(), 4);
    EXPECT_EQ(situacoes(QStringLiteral("pronta")), 3);
    EXPECT_TRUE(controle<QPushButton>("btnSalvarTodas")->isEnabled());

    controle<QPushButton>("btnSalvarTodas")->click();

    const auto linhas = imagens();
    ASSERT_EQ(linhas.size(), 3);
    struct Row {
        const char* codigo;
        const char* descricao;
        const char* tipo;
        QSize tamanho;
    };
    const Row expected[] = {
        {"000001", "000001.jpg", "PR", QSize(100, 75)},       // reduced to the largest side
        {"000001", "000001-2.jpg", "NM", QSize(40, 80)},      // turned upright, already small
        {"000002", "7891234001146.jpg", "PR", QSize(60, 40)}, // found by its barcode
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].descricao);
        EXPECT_EQ(linhas[i][0].toString(), QString::fromUtf8(expected[i].codigo));
        EXPECT_EQ(linhas[i][1].toString(), QString::fromUtf8(expected[i].descricao));
        EXPECT_EQ(linhas[i][2].toString(), QString::fromUtf8(expected[i].tipo));
        EXPECT_EQ(linhas[i][3].toString(), QStringLiteral("PR"));
        const QImage guardada =
            platform::imaging::loadPicture(platform::imaging::base64Decode(linhas[i][4].toByteArray()).value());
        EXPECT_EQ(guardada.size(), expected[i].tamanho);
    }
    EXPECT_EQ(situacoes(QStringLiteral("salva")), 3);
    EXPECT_EQ(controle<QProgressBar>("pbProgresso")->value(), 3);
    ASSERT_FALSE(messages->entries.empty());
    const QString relatorio = messages->entries.back().text;
    EXPECT_TRUE(relatorio.contains(QStringLiteral("Imagens salvas: 3."))) << relatorio.toStdString();
    EXPECT_TRUE(relatorio.contains(QStringLiteral("Ignoradas (produto não encontrado): 1.")))
        << relatorio.toStdString();
    EXPECT_FALSE(controle<QPushButton>("btnSalvarTodas")->isEnabled()) << "nothing left to store";

    // Again, as the operator would the next day: all known, nothing stored.
    examinar();
    // Each file's code and description are now in IMG, so all three are skipped and the button
    // stays off. Clicking it anyway stores nothing more.
    EXPECT_EQ(situacoes(QStringLiteral("já tem esta imagem")), 3);
    EXPECT_FALSE(controle<QPushButton>("btnSalvarTodas")->isEnabled());
    controle<QPushButton>("btnSalvarTodas")->click();
    EXPECT_EQ(imagens().size(), 3);
}

// With the trim on, only the product is stored; the review shows the box on each miniature.
TEST_F(ImportarPastaTest, TrimStoresOnlyTheProduct) {
    // The product is 300 x 420 at (211, 97) in an 800 x 600 photo, saved at quality 95 without
    // chroma subsampling. With tolerance 40, the stored picture must be within 2 pixels of that
    // box. 000005 is not a picture and 999999 has no product, so two rows are stored, in ID order.
    const QRect produto(211, 97, 300, 420);
    writeFile(foto(QStringLiteral("000003.jpg")), rawJpeg(productPhoto(QSize(800, 600), produto), TJSAMP_444, 0, 95));
    putPhoto(QStringLiteral("000004.jpg"), QSize(800, 600));
    writeFile(foto(QStringLiteral("000005.jpg")), "not a picture at all");
    putPhoto(QStringLiteral("999999.jpg"));
    controle<QCheckBox>("chkAparar")->setChecked(true);
    controle<QSpinBox>("spnTolerancia")->setValue(40);
    examinar();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    dialogo->grab().save(QStringLiteral("screenshots/importar-pasta.png"));

    controle<QPushButton>("btnSalvarTodas")->click();
    const auto linhas = imagens();
    ASSERT_EQ(linhas.size(), 2);
    const QImage aparada =
        platform::imaging::loadPicture(platform::imaging::base64Decode(linhas[0][4].toByteArray()).value());
    EXPECT_LE(std::abs(aparada.width() - produto.width()), 2);
    EXPECT_LE(std::abs(aparada.height() - produto.height()), 2);
    const QImage inteira =
        platform::imaging::loadPicture(platform::imaging::base64Decode(linhas[1][4].toByteArray()).value());
    EXPECT_EQ(inteira.size(), QSize(800, 600)) << "a photo without a border stays whole";
}

// "Cancelar" after the first picture: that one stays stored, the others are ready for another try.
TEST_F(ImportarPastaTest, CancelStopsBetweenPicturesAndKeepsWhatWasStored) {
    // With four ready pictures, the handler clicks Cancelar when the bar first reaches 1, that is,
    // after the first save while the save loop is still running. The flag keeps later values of 1
    // from cancelling again.
    for (const char* nome : {"000001.jpg", "000002.jpg", "000003.jpg", "000004.jpg"})
        putPhoto(QString::fromLatin1(nome), QSize(200, 150));
    examinar();
    auto* progresso = controle<QProgressBar>("pbProgresso");
    bool cancelou = false;
    QObject::connect(progresso, &QProgressBar::valueChanged, dialogo.get(), [this, &cancelou](int valor) {
        if (valor == 1 && !cancelou) {
            cancelou = true;
            EXPECT_TRUE(controle<QPushButton>("btnCancelar")->isEnabled());
            controle<QPushButton>("btnCancelar")->click();
        }
    });
    controle<QPushButton>("btnSalvarTodas")->click();

    const auto linhas = imagens();
    ASSERT_EQ(linhas.size(), 1);
    EXPECT_EQ(linhas[0][1].toString(), QStringLiteral("000001.jpg"));
    EXPECT_EQ(situacoes(QStringLiteral("salva")), 1);
    EXPECT_EQ(situacoes(QStringLiteral("pronta")), 3);
    ASSERT_FALSE(messages->entries.empty());
    const QString relatorio = messages->entries.back().text;
    EXPECT_TRUE(relatorio.startsWith(QStringLiteral("Importação cancelada."))) << relatorio.toStdString();
    EXPECT_TRUE(relatorio.contains(QStringLiteral("Não salvas por causa do cancelamento: 3.")));
    EXPECT_TRUE(controle<QPushButton>("btnSalvarTodas")->isEnabled()) << "the rest can still be stored";
    // The second run stores only the three still ready, bringing the table to four.
    controle<QPushButton>("btnSalvarTodas")->click();
    EXPECT_EQ(imagens().size(), 4);
    EXPECT_EQ(situacoes(QStringLiteral("salva")), 4);
}
