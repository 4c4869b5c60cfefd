#include "ImagensFixture.h"
#include "JpegDeTeste.h"
#include "ModalDriver.h"
#include "Mouse.h"

#include "connection/uConfigINI.h"
#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.View.h"
#include "images/JpegImage.h"
#include "platform/system/NetworkCheck.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/EditBtn.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/WebBrowser.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using platform::MsgStyle;

class JanelaTest : public ImagensFixture {
protected:
    void SetUp() override {
        ImagensFixture::SetUp();
        janela = std::make_unique<TFrImagensSistema>();
        FrImagensSistema = janela.get();
        janela->resize(1366, 768);
        janela->show();
        QApplication::processEvents();
        fonte = figuraDeTeste(400, 300);
        caminho = exe.file("foto.jpg");
        QFile f(caminho);
        f.open(QIODevice::WriteOnly);
        f.write(jpegBruto(fonte, TJSAMP_444, 0, 98));
    }
    void TearDown() override {
        platform::system::setInternetStateQueryForTesting({});
        FrImagensSistema = nullptr;
        janela.reset();
        ImagensFixture::TearDown();
    }

    // "Adicionar Imagem", the record and the picture's data, "Adicionar Foto", "Abir Imagem" with the file.
    void prepararFoto() {
        janela->btnNovo->click();
        janela->cbSistema->setCurrentIndex(0);
        janela->edtCodigo->setText(QStringLiteral("000123"));
        janela->edtDescricaoImagem->setText(QStringLiteral("Alho picado"));
        janela->cbTipoImg->setCurrentIndex(1);
        janela->btnAddFoto->click();
        quandoModal([this](QWidget* w) {
            auto* dialogo = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialogo, nullptr);
            dialogo->selectFile(caminho);
            static_cast<QDialog*>(dialogo)->accept();
        });
        janela->btnAbrir->click();
    }

    void salvarTela(const QString& nome) {
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral("screenshots"));
        janela->grab().save(QStringLiteral("screenshots/%1.png").arg(nome));
    }

    int pagina() const { return janela->PageControl1->currentIndex(); }

    std::unique_ptr<TFrImagensSistema> janela;
    QImage fonte;
    QString caminho;
};

TEST_F(JanelaTest, OpenCutSaveSearchPreviewAndDelete) {
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Sistema de Tratamento e Cadastro de Imagens"));
    prepararFoto();
    ASSERT_EQ(janela->Image1->Picture().size(), QSize(400, 300));
    EXPECT_TRUE(janela->btnCopiar->isEnabled());
    arrastar(janela->Image1, 120, 80, 20, 30);
    ASSERT_EQ(janela->Image2->Picture().size(), QSize(100, 50));
    EXPECT_TRUE(janela->lblTamanhoCopia->text().contains(QStringLiteral("100 x 50")));
    salvarTela(QStringLiteral("3-editar"));

    janela->btnSalvar->click();
    ASSERT_EQ(messages->texts(), QStringList{QStringLiteral("Registro salvo com sucesso!")});
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_EQ(pagina(), 0);
    EXPECT_FALSE(janela->Image1->HasPicture());
    EXPECT_FALSE(janela->Image2->HasPicture());
    EXPECT_TRUE(janela->edtDescricaoImagem->text().isEmpty());
    EXPECT_EQ(janela->edtCodigo->text(), QStringLiteral("000123"));
    const auto linha = db.rows("select ID, CODIGO, DESCRICAO, TIPO, SIST from IMG");
    ASSERT_EQ(linha.size(), 1);
    EXPECT_EQ(linha[0], (QVariantList{1, "000123", "Alho picado", "PR", "PR"}));

    janela->btnPesquisar->click();
    EXPECT_EQ(pagina(), 2);
    janela->ComboBox1->setCurrentIndex(0);
    QTest::keyClicks(janela->edtDescricaoDados, QStringLiteral("ALHO"));
    janela->SpeedButton1->click();
    QApplication::processEvents();
    ASSERT_EQ(janela->EvDBGrid3D1->model()->rowCount(), 1);
    const QRect celula = janela->EvDBGrid3D1->visualRect(janela->EvDBGrid3D1->model()->index(0, 0));
    QTest::mouseClick(janela->EvDBGrid3D1->viewport(), Qt::LeftButton, {}, celula.center());
    ASSERT_TRUE(janela->Image3->HasPicture());
    // What the database holds, decoded, is the cut pixels.
    EXPECT_EQ(janela->Image3->Picture().size(), QSize(100, 50));
    EXPECT_LT(diferencaMedia(janela->Image3->Picture(), fonte.copy(20, 30, 100, 50)), 3.0);
    salvarTela(QStringLiteral("2-pesquisa"));

    janela->Excluir1->trigger();
    EXPECT_EQ(janela->EvDBGrid3D1->model()->rowCount(), 0);
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 0);
    EXPECT_TRUE(janela->Image3->HasPicture()) << "the preview keeps the deleted picture until another row is clicked";
    EXPECT_THROW(janela->Excluir1Click(), platform::EDatabaseError) << "nothing left to delete";
}

TEST_F(JanelaTest, InitialStateAndEveryMode) {
    auto estado = [this] {
        QString s = QString::number(pagina());
        for (QWidget* w : std::initializer_list<QWidget*>{janela->pnlBotoes, janela->btnWebCan, janela->btnAbrir,
                                                          janela->btnCopiar, janela->btnVoltar})
            s += w->isHidden() ? u'h' : u'S';
        for (QWidget* w : std::initializer_list<QWidget*>{janela->btnNovo, janela->btnPesquisar, janela->btnFechar,
                                                          janela->btnAddFoto, janela->btnSalvar, janela->btnCancelar})
            s += w->isEnabled() ? u'1' : u'0';
        return s;
    };
    EXPECT_EQ(estado(), QStringLiteral("0hhhhh111000"));
    salvarTela(QStringLiteral("0-inicio"));
    struct Caso {
        const char* comando;
        const char* esperado;
    } casos[] = {
        {"NOVO", "1Shhhh000111"},     {"ADDFOTO", "3SSSSS000011"},   {"VOLTAR", "1Shhhh000111"},
        {"CANCELAR", "0hhhhh111000"}, {"PESQUISAR", "2hhhhh111000"}, {"ADDFOTO", "3hSSSS000011"},
        {"SALVAR", "0hhhhh111000"},   {"novo", "0hhhhh111000"},      {"NOVO", "1Shhhh000111"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.comando);
        janela->pDefineModo(QString::fromLatin1(c.comando));
        EXPECT_EQ(estado(), QString::fromLatin1(c.esperado));
    }
    salvarTela(QStringLiteral("1-dados"));
    EXPECT_FALSE(janela->btnCopiar->isEnabled()) << "no mode touches Copiar";
}

TEST_F(JanelaTest, ASaveThatCannotProceedSaysSoAndKeepsEverything) {
    janela->btnNovo->click();
    EXPECT_TRUE(janela->btnSalvar->isEnabled()) << "Salvar is on before any picture exists";
    janela->btnSalvar->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
    EXPECT_EQ(pagina(), 1);

    messages->entries.clear();
    db.exec("alter table IMG add constraint CK_IMG_TESTE check (DESCRICAO <> 'Alho picado')");
    prepararFoto();
    arrastar(janela->Image1, 10, 10, 60, 40);
    janela->btnSalvar->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("CK_IMG_TESTE")));
    EXPECT_EQ(pagina(), 3);
    EXPECT_TRUE(janela->Image2->HasPicture());
    EXPECT_EQ(janela->edtDescricaoImagem->text(), QStringLiteral("Alho picado"));
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 0);

    // Once the database takes it, the same values save.
    messages->entries.clear();
    db.exec("alter table IMG drop constraint CK_IMG_TESTE");
    janela->btnSalvar->click();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Registro salvo com sucesso!")});
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 1);
}

TEST_F(JanelaTest, CancelKeepsTheValuesForTheNextNewPicture) {
    prepararFoto();
    arrastar(janela->Image1, 10, 10, 60, 40);
    janela->btnCancelar->click();
    EXPECT_EQ(pagina(), 0);
    janela->btnNovo->click();
    EXPECT_EQ(janela->edtDescricaoImagem->text(), QStringLiteral("Alho picado"));
    EXPECT_EQ(janela->edtCodigo->text(), QStringLiteral("000123"));
    EXPECT_TRUE(janela->Image1->HasPicture());
    EXPECT_TRUE(janela->Image2->HasPicture());
    janela->btnAddFoto->click();
    janela->btnVoltar->click();
    EXPECT_EQ(pagina(), 1);
}

TEST_F(JanelaTest, AnEmptySearchListsEveryPictureOfTheKindThatHasADescription) {
    inserir(1, "Alho picado", "GP");
    inserir(2, QString(), "GP");
    inserir(3, "Batata", "PR");
    janela->btnPesquisar->click();
    janela->ComboBox1->setCurrentIndex(1);
    janela->SpeedButton1->click();
    EXPECT_TRUE(messages->entries.empty());
    EXPECT_EQ(janela->EvDBGrid3D1->model()->rowCount(), 1);
}

TEST_F(JanelaTest, AFileDroppedOrAPicturePastedOnTheEditingPageOpensAsAbirImagem) {
    janela->btnNovo->click();
    janela->btnAddFoto->click();
    QApplication::processEvents();
    const QString ruim = exe.file("ruim.jpg");
    QFile f(ruim);
    f.open(QIODevice::WriteOnly);
    f.write("isto não é uma imagem");
    f.close();
    auto soltar = [this](const QString& arquivo) {
        QMimeData dados;
        dados.setUrls({QUrl::fromLocalFile(arquivo)});
        QWidget* area = janela->ScrollBox1->viewport();
        QDragEnterEvent entrar(QPoint(50, 50), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &entrar);
        QDropEvent soltar(QPointF(50, 50), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &soltar);
    };
    soltar(caminho);
    EXPECT_EQ(janela->Image1->Picture().size(), QSize(400, 300)) << "dropped on an empty working area";
    EXPECT_TRUE(janela->btnCopiar->isEnabled());
    soltar(ruim);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("não é uma imagem JPEG")));
    EXPECT_EQ(janela->Image1->Picture().size(), QSize(400, 300)) << "the picture stays";

    messages->entries.clear();
    QImage colada(30, 20, QImage::Format_RGB32);
    colada.fill(qRgb(1, 2, 3));
    QApplication::clipboard()->setImage(colada);
    janela->pColarImagem();
    EXPECT_EQ(janela->Image1->Picture().size(), QSize(30, 20));
    QApplication::clipboard()->setText(QStringLiteral("texto"));
    janela->pColarImagem();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(janela->Image1->Picture().size(), QSize(30, 20));
}

TEST_F(JanelaTest, ASearchNeedsAKind) {
    janela->btnPesquisar->click();
    janela->edtDescricaoDados->setText(QStringLiteral("alho"));
    janela->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Defina um sistema.")});
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_FALSE(janela->fObjImagem()->cdsPesquisa()->Active());
    janela->btnPesquisar->click();
    EXPECT_TRUE(janela->edtDescricaoDados->text().isEmpty());
}

TEST_F(JanelaTest, AStoredTextThatIsNotBase64ReachesTheErrorBoxAndGarbageIsIgnored) {
    inserir(1, "ruim", "CG", "%%%%");
    inserir(2, "lixo", "CG", QByteArray("bGl4byBsaXhv"));
    janela->btnPesquisar->click();
    janela->ComboBox1->setCurrentIndex(2);
    janela->SpeedButton1->click();
    auto* cds = janela->fObjImagem()->cdsPesquisa();
    ASSERT_TRUE(cds->Locate("ID", 1));
    EXPECT_THROW(janela->EvDBGrid3D1CellClick(), imagens::EInvalidGraphic);
    ASSERT_TRUE(cds->Locate("ID", 2));
    janela->EvDBGrid3D1CellClick();
    EXPECT_FALSE(janela->Image3->HasPicture());
}

TEST_F(JanelaTest, HelpPagesStayBlankAndSilentWithoutAConnectionOrASite) {
    platform::system::setInternetStateQueryForTesting([] { return false; });
    janela->btnVideos->click();
    EXPECT_EQ(pagina(), 4);
    EXPECT_TRUE(janela->WebBrowser1->LocationURL().isEmpty());
    platform::system::setInternetStateQueryForTesting([] { return true; });
    janela->SpeedButton2->click();
    EXPECT_TRUE(janela->WebBrowser1->LocationURL().isEmpty()) << "no site configured";
    EXPECT_TRUE(messages->entries.empty());
    salvarTela(QStringLiteral("4-ajuda"));

    QFile ini(exe.file("pixadro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[AJUDA]\nSITE=https://ajuda.exemplo.com.br/qualquer?x=1\n");
    ini.close();
    EXPECT_EQ(TFrImagensSistema::SiteAjuda(), QUrl(QStringLiteral("https://ajuda.exemplo.com.br/qualquer?x=1")));
    QFile ini2(exe.file("pixadro.ini"));
    ASSERT_TRUE(ini2.open(QIODevice::WriteOnly));
    ini2.write("[AJUDA]\nSITE=file:///etc/passwd\n");
    ini2.close();
    EXPECT_TRUE(TFrImagensSistema::SiteAjuda().isEmpty()) << "only web addresses";
}
