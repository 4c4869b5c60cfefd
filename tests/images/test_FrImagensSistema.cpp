/*
 * Drives the picture-registration main window through GoogleTest, with each test starting from the
 * fixture's window and a 400 x 300 JPEG written beside the executable. Tests find widgets by
 * object name through controle and act through clicks, typed keys, synthetic mouse, drag and wheel
 * events, and direct calls to the window's handlers. They then check the visible state, the
 * message log in messages and the IMG table read through db. A file dialog is answered by a
 * callback given to whenModal before the click that opens it, and settings change by rewriting
 * pixadro.ini between steps.
 */
#include "FindControl.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "Mouse.h"
#include "TestPictures.h"

#include "connection/uConfigINI.h"
#include "images/Imagens.Controller.Dao.h"
#include "images/Imagens.Editar.h"
#include "images/Imagens.View.h"
#include "platform/imaging/Base64.h"
#include "platform/imaging/JpegImage.h"
#include "platform/system/NetworkCheck.h"
#include "platform/widgets/DataGrid.h"
#include "platform/widgets/EditBtn.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/WebBrowser.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

using platform::MsgStyle;

// Fixture holding the source picture and the path of its JPEG file, so tests can compare what the
// window cuts and stores against the original pixels.
class JanelaTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The same image is kept in memory as fonte, and cut-outs are compared against fonte.copy
        // of the selected rectangle.
        fonte = testPicture(400, 300);
        caminho = exe.file("foto.jpg");
        QFile f(caminho);
        f.open(QIODevice::WriteOnly);
        // TJSAMP_444 is libjpeg-turbo's setting with no chroma subsampling, which keeps the
        // decoded file close to fonte so the small mean-difference bounds in the tests can hold.
        f.write(rawJpeg(fonte, TJSAMP_444, 0, 98));
    }
    void TearDown() override {
        // Puts back the default internet check, so a fake set by one test does not reach the next.
        platform::system::setInternetStateQueryForTesting({});
        MainWindowFixture::TearDown();
    }

    // "Adicionar Imagem", the record and the picture's data, "Adicionar Foto", "Abir Imagem" with the file.
    void prepararFoto() {
        // Steps run in the order a user takes: the new record, its kind, code, description and
        // type, then the editing page, then the file.
        controle<QPushButton>("btnNovo")->click();
        controle<QComboBox>("cbSistema")->setCurrentIndex(0);
        controle<platform::widgets::TEditBtn>("edtCodigo")->setText(QStringLiteral("000123"));
        controle<QLineEdit>("edtDescricaoImagem")->setText(QStringLiteral("Alho picado"));
        controle<QComboBox>("cbTipoImg")->setCurrentIndex(1);
        controle<QPushButton>("btnAddFoto")->click();
        // Must be registered before btnAbrir is clicked, since that click opens the file dialog
        // modally and only returns after this callback accepts it.
        whenModal([this](QWidget* w) {
            auto* dialogo = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialogo, nullptr);
            dialogo->selectFile(caminho);
            static_cast<QDialog*>(dialogo)->accept();
        });
        controle<QPushButton>("btnAbrir")->click();
    }

    void salvarTela(const QString& nome) {
        // Lets pending layout and paint events run, so the grabbed image shows the state the test
        // just set.
        QApplication::processEvents();
        QDir().mkpath(QStringLiteral("screenshots"));
        janela->grab().save(QStringLiteral("screenshots/%1.png").arg(nome));
    }

    // Page indexes seen in these tests: 0 after start, save or cancel, 1 for the record's data, 2
    // for search, 3 for editing, 4 for help pages.
    int pagina() const { return controle<QStackedWidget>("PageControl1")->currentIndex(); }

    // A big phone photo in place of the small one, opened in the editor.
    void prepararFotoGrande() {
        QFile grande(caminho);
        // Truncate matters because the new JPEG replaces the file SetUp wrote, and it must not
        // keep a tail of the old bytes.
        ASSERT_TRUE(grande.open(QIODevice::WriteOnly | QIODevice::Truncate));
        grande.write(rawJpeg(testPicture(1600, 1400)));
        grande.close();
        prepararFoto();
    }

    QImage fonte;
    QString caminho;
};

TEST_F(JanelaTest, OpenCutSaveSearchPreviewAndDelete) {
    EXPECT_EQ(janela->windowTitle(), QStringLiteral("Sistema de Tratamento e Cadastro de Imagens"));
    prepararFoto();
    ASSERT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(400, 300));
    EXPECT_TRUE(controle<QPushButton>("btnCopiar")->isEnabled());
    // The drag runs from (120, 80) back to (20, 30); the cut is the normalized rectangle at (20,
    // 30), 120 - 20 = 100 wide and 80 - 30 = 50 tall.
    mouseDrag(controle<platform::widgets::TImage>("Image1"), 120, 80, 20, 30);
    ASSERT_EQ(controle<platform::widgets::TImage>("Image2")->Picture().size(), QSize(100, 50));
    EXPECT_TRUE(controle<QLabel>("lblTamanhoCopia")->text().contains(QStringLiteral("100 x 50")));
    salvarTela(QStringLiteral("3-editar"));

    controle<QPushButton>("btnSalvar")->click();
    // Saving gives exactly one plain message, then returns to page 0 with both pictures and the
    // description cleared, while the code stays for the next record.
    ASSERT_EQ(messages->texts(), QStringList{QStringLiteral("Registro salvo com sucesso!")});
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_EQ(pagina(), 0);
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image1")->HasPicture());
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image2")->HasPicture());
    EXPECT_TRUE(controle<QLineEdit>("edtDescricaoImagem")->text().isEmpty());
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("000123"));
    const auto linha = db.rows("select ID, CODIGO, DESCRICAO, TIPO, SIST from IMG");
    ASSERT_EQ(linha.size(), 1);
    // ID 1 is the first row of an empty table, and both combo choices end up stored as "PR".
    EXPECT_EQ(linha[0], (QVariantList{1, "000123", "Alho picado", "PR", "PR"}));

    controle<QPushButton>("btnPesquisar")->click();
    EXPECT_EQ(pagina(), 2);
    controle<QComboBox>("ComboBox1")->setCurrentIndex(0);
    QTest::keyClicks(controle<QLineEdit>("edtDescricaoDados"), QStringLiteral("ALHO"));
    // A click on the search button runs the search; processEvents lets the grid take the new rows
    // before they are counted.
    controle<QToolButton>("SpeedButton1")->click();
    QApplication::processEvents();
    ASSERT_EQ(controle<platform::widgets::TDataGrid>("EvDBGrid3D1")->model()->rowCount(), 1);
    const QRect celula = controle<platform::widgets::TDataGrid>("EvDBGrid3D1")
                             ->visualRect(controle<platform::widgets::TDataGrid>("EvDBGrid3D1")->model()->index(0, 0));
    // Clicking the first row's cell loads that row's stored picture into the preview Image3.
    QTest::mouseClick(controle<platform::widgets::TDataGrid>("EvDBGrid3D1")->viewport(), Qt::LeftButton, {},
                      celula.center());
    ASSERT_TRUE(controle<platform::widgets::TImage>("Image3")->HasPicture());
    // What the database holds, decoded, is the cut pixels.
    EXPECT_EQ(controle<platform::widgets::TImage>("Image3")->Picture().size(), QSize(100, 50));
    // The stored bytes went through JPEG encoding, so the check allows an average difference below
    // 3 rather than equal pixels.
    EXPECT_LT(meanDifference(controle<platform::widgets::TImage>("Image3")->Picture(), fonte.copy(20, 30, 100, 50)),
              3.0);
    salvarTela(QStringLiteral("2-pesquisa"));

    // Deleting the selected row empties both the grid and IMG and clears the preview.
    controle<QAction>("Excluir1")->trigger();
    EXPECT_EQ(controle<platform::widgets::TDataGrid>("EvDBGrid3D1")->model()->rowCount(), 0);
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 0);
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image3")->HasPicture())
        << "the deleted picture leaves the preview";
    // With no row left the handler throws EDatabaseError, which the test expects to escape.
    EXPECT_THROW(janela->Excluir1Click(), platform::EDatabaseError) << "nothing left to delete";
}

// Where nothing maximizes it (no window manager), a window opens within the screen, not at its designed 1366 x 768
// past a smaller screen's edge.
TEST_F(JanelaTest, ANewWindowFitsTheScreenItOpensOn) {
    TFrImagensSistema nova;
    ASSERT_NE(nova.screen(), nullptr);
    const QSize tela = nova.screen()->availableGeometry().size();
    // Without a screen narrower than 1366 the size checks below would pass whatever the window
    // did.
    ASSERT_LT(tela.width(), 1366) << "the test screen is smaller than the designed size";
    EXPECT_LE(nova.width(), tela.width());
    EXPECT_LE(nova.height(), tela.height());
}

TEST_F(JanelaTest, InitialStateAndEveryMode) {
    // Encodes the window's state as one string: the page index, then h or S for whether each of
    // five widgets is hidden, then 1 or 0 for whether each of eight buttons is enabled.
    auto estado = [this] {
        QString s = QString::number(pagina());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 controle<QFrame>("pnlBotoes"), controle<QPushButton>("btnWebCan"), controle<QPushButton>("btnAbrir"),
                 controle<QPushButton>("btnCopiar"), controle<QPushButton>("btnVoltar")})
            s += w->isHidden() ? u'h' : u'S';
        for (QWidget* w :
             std::initializer_list<QWidget*>{controle<QPushButton>("btnNovo"), controle<QPushButton>("btnPesquisar"),
                                             controle<QPushButton>("btnVideos"), controle<QPushButton>("SpeedButton2"),
                                             controle<QPushButton>("btnFechar"), controle<QPushButton>("btnAddFoto"),
                                             controle<QPushButton>("btnSalvar"), controle<QPushButton>("btnCancelar")})
            s += w->isEnabled() ? u'1' : u'0';
        return s;
    };
    // At start: page 0, the five widgets hidden, the first five buttons enabled and Adicionar
    // Foto, Salvar and Cancelar off.
    EXPECT_EQ(estado(), QStringLiteral("0hhhhh11111000"));
    salvarTela(QStringLiteral("0-inicio"));
    struct Caso {
        const char* comando;
        const char* esperado;
    } casos[] = {
        {"NOVO", "1Shhhh00000111"},     {"ADDFOTO", "3SSSSS00000011"},   {"VOLTAR", "1Shhhh00000111"},
        {"CANCELAR", "0hhhhh11111000"}, {"PESQUISAR", "2hhhhh11111000"}, {"ADDFOTO", "3hSSSS00000011"},
        {"SALVAR", "0hhhhh11111000"},   {"novo", "0hhhhh11111000"},      {"NOVO", "1Shhhh00000111"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.comando);
        janela->pDefineModo(QString::fromLatin1(c.comando));
        EXPECT_EQ(estado(), QString::fromLatin1(c.esperado));
    }
    salvarTela(QStringLiteral("1-dados"));
    // Only opening a picture turns Copiar on, as prepararFoto's tests show.
    EXPECT_FALSE(controle<QPushButton>("btnCopiar")->isEnabled()) << "no mode touches Copiar";
}

TEST_F(JanelaTest, ASaveThatCannotProceedSaysSoAndKeepsEverything) {
    controle<QPushButton>("btnNovo")->click();
    EXPECT_TRUE(controle<QPushButton>("btnSalvar")->isEnabled()) << "Salvar is on before any picture exists";
    // With no picture cut, saving gives a warning and stays on the data page.
    controle<QPushButton>("btnSalvar")->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
    EXPECT_EQ(pagina(), 1);

    messages->entries.clear();
    // A check constraint that rejects this description makes the insert fail in the database
    // itself.
    db.exec("alter table IMG add constraint CK_IMG_TESTE check (DESCRICAO <> 'Alho picado')");
    prepararFoto();
    mouseDrag(controle<platform::widgets::TImage>("Image1"), 10, 10, 60, 40);
    controle<QPushButton>("btnSalvar")->click();
    ASSERT_EQ(messages->entries.size(), 1u);
    // The database error reaches the user as an error box naming the constraint, and the page,
    // cut-out and typed values stay for another try.
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("CK_IMG_TESTE")));
    EXPECT_EQ(pagina(), 3);
    EXPECT_TRUE(controle<platform::widgets::TImage>("Image2")->HasPicture());
    EXPECT_EQ(controle<QLineEdit>("edtDescricaoImagem")->text(), QStringLiteral("Alho picado"));
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 0);

    // Once the database takes it, the same values save.
    messages->entries.clear();
    // With the constraint gone the same unchanged form saves, so nothing was lost by the failed
    // attempt.
    db.exec("alter table IMG drop constraint CK_IMG_TESTE");
    controle<QPushButton>("btnSalvar")->click();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Registro salvo com sucesso!")});
    EXPECT_EQ(db.scalar("select count(*) from IMG").toInt(), 1);
}

TEST_F(JanelaTest, CancelKeepsTheValuesForTheNextNewPicture) {
    prepararFoto();
    mouseDrag(controle<platform::widgets::TImage>("Image1"), 10, 10, 60, 40);
    // Cancel goes back to page 0 without clearing anything, so the next Novo finds the earlier
    // code, description and both pictures.
    controle<QPushButton>("btnCancelar")->click();
    EXPECT_EQ(pagina(), 0);
    controle<QPushButton>("btnNovo")->click();
    EXPECT_EQ(controle<QLineEdit>("edtDescricaoImagem")->text(), QStringLiteral("Alho picado"));
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("000123"));
    EXPECT_TRUE(controle<platform::widgets::TImage>("Image1")->HasPicture());
    EXPECT_TRUE(controle<platform::widgets::TImage>("Image2")->HasPicture());
    // Voltar from the editing page returns to the data page, index 1.
    controle<QPushButton>("btnAddFoto")->click();
    controle<QPushButton>("btnVoltar")->click();
    EXPECT_EQ(pagina(), 1);
}

TEST_F(JanelaTest, AnEmptySearchListsEveryPictureOfTheKindThatHasADescription) {
    // Record 2 has no description and record 3 is of kind PR, so with kind index 1 and an empty
    // description only record 1 is expected.
    insertPicture(1, "Alho picado", "GP");
    insertPicture(2, QString(), "GP");
    insertPicture(3, "Batata", "PR");
    controle<QPushButton>("btnPesquisar")->click();
    controle<QComboBox>("ComboBox1")->setCurrentIndex(1);
    controle<QToolButton>("SpeedButton1")->click();
    EXPECT_TRUE(messages->entries.empty());
    EXPECT_EQ(controle<platform::widgets::TDataGrid>("EvDBGrid3D1")->model()->rowCount(), 1);
}

TEST_F(JanelaTest, AFileDroppedOrAPicturePastedOnTheEditingPageOpensAsAbirImagem) {
    controle<QPushButton>("btnNovo")->click();
    controle<QPushButton>("btnAddFoto")->click();
    QApplication::processEvents();
    const QString ruim = exe.file("ruim.jpg");
    QFile f(ruim);
    f.open(QIODevice::WriteOnly);
    // Bytes that are not a JPEG, to check that a rejected drop leaves the shown picture as it was.
    f.write("isto não é uma imagem");
    f.close();
    auto soltar = [this](const QString& arquivo) {
        QMimeData dados;
        dados.setUrls({QUrl::fromLocalFile(arquivo)});
        QWidget* area = controle<QScrollArea>("ScrollBox1")->viewport();
        // The drag-enter event goes first, as a drop is only delivered after the enter was
        // accepted.
        QDragEnterEvent entrar(QPoint(50, 50), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &entrar);
        QDropEvent soltar(QPointF(50, 50), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &soltar);
    };
    soltar(caminho);
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(400, 300))
        << "dropped on an empty working area";
    EXPECT_TRUE(controle<QPushButton>("btnCopiar")->isEnabled());
    soltar(ruim);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, MsgStyle::Error);
    EXPECT_TRUE(messages->entries[0].text.contains(QStringLiteral("não é uma imagem JPEG")));
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(400, 300)) << "the picture stays";

    messages->entries.clear();
    // A pasted clipboard image opens like a file, at its own size of 30 x 20.
    QImage colada(30, 20, QImage::Format_RGB32);
    colada.fill(qRgb(1, 2, 3));
    QApplication::clipboard()->setImage(colada);
    janela->pColarImagem();
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(30, 20));
    // Text on the clipboard is not a picture: one message and the 30 x 20 picture stays.
    QApplication::clipboard()->setText(QStringLiteral("texto"));
    janela->pColarImagem();
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(controle<platform::widgets::TImage>("Image1")->Picture().size(), QSize(30, 20));
}

TEST_F(JanelaTest, ASearchNeedsAKind) {
    controle<QPushButton>("btnPesquisar")->click();
    // With no kind chosen in ComboBox1 the search stops with a plain message and leaves the search
    // dataset closed.
    controle<QLineEdit>("edtDescricaoDados")->setText(QStringLiteral("alho"));
    controle<QToolButton>("SpeedButton1")->click();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Defina um sistema.")});
    EXPECT_TRUE(messages->entries[0].plain);
    EXPECT_FALSE(janela->fObjImagem()->cdsPesquisa()->Active());
    controle<QPushButton>("btnPesquisar")->click();
    // Opening the search page again clears the description typed before.
    EXPECT_TRUE(controle<QLineEdit>("edtDescricaoDados")->text().isEmpty());
}

TEST_F(JanelaTest, AStoredTextThatIsNotBase64ReachesTheErrorBoxAndGarbageIsIgnored) {
    // "%%%%" is not Base64 text at all; record 2 holds well-formed Base64 that the test treats as
    // garbage.
    insertPicture(1, "ruim", "CG", "%%%%");
    insertPicture(2, "lixo", "CG", QByteArray("bGl4byBsaXhv"));
    controle<QPushButton>("btnPesquisar")->click();
    controle<QComboBox>("ComboBox1")->setCurrentIndex(2);
    controle<QToolButton>("SpeedButton1")->click();
    auto* cds = janela->fObjImagem()->cdsPesquisa();
    ASSERT_TRUE(cds->Locate("ID", 1));
    // Called directly so the EInvalidGraphic that would reach the error box can be caught here.
    EXPECT_THROW(janela->EvDBGrid3D1CellClick(), platform::imaging::EInvalidGraphic);
    ASSERT_TRUE(cds->Locate("ID", 2));
    // The second record raises nothing and leaves the preview empty.
    janela->EvDBGrid3D1CellClick();
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image3")->HasPicture());
}

TEST_F(JanelaTest, VideosStayBlankAndSilentWithoutAConnectionOrASite) {
    // With the connection reported as down, the videos page opens blank; with it up but no site in
    // pixadro.ini, still blank and without a message.
    platform::system::setInternetStateQueryForTesting([] { return false; });
    controle<QPushButton>("btnVideos")->click();
    EXPECT_EQ(pagina(), 4);
    EXPECT_TRUE(controle<platform::widgets::TWebBrowser>("WebBrowser1")->LocationURL().isEmpty());
    platform::system::setInternetStateQueryForTesting([] { return true; });
    controle<QPushButton>("btnVideos")->click();
    EXPECT_TRUE(controle<platform::widgets::TWebBrowser>("WebBrowser1")->LocationURL().isEmpty())
        << "no site configured";
    EXPECT_TRUE(messages->entries.empty());
    salvarTela(QStringLiteral("4-ajuda"));

    QFile ini(exe.file("pixadro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[AJUDA]\nSITE=https://ajuda.exemplo.com.br/qualquer?x=1\n");
    ini.close();
    // The site is read from the file at each call, so rewriting pixadro.ini changes the result
    // without a restart.
    EXPECT_EQ(TFrImagensSistema::SiteAjuda(), QUrl(QStringLiteral("https://ajuda.exemplo.com.br/qualquer?x=1")));
    QFile ini2(exe.file("pixadro.ini"));
    ASSERT_TRUE(ini2.open(QIODevice::WriteOnly));
    ini2.write("[AJUDA]\nSITE=file:///etc/passwd\n");
    ini2.close();
    // A file: address is refused and gives an empty URL, only web addresses being taken.
    EXPECT_TRUE(TFrImagensSistema::SiteAjuda().isEmpty()) << "only web addresses";
}

// A path typed in the file dialog and Enter: the dialog goes away whole, its completion list too, and the
// next drag over the picture cuts.
TEST_F(JanelaTest, NothingOfAClosedFileDialogStaysOnScreenOrEatsTheNextClick) {
    controle<QPushButton>("btnNovo")->click();
    controle<QPushButton>("btnAddFoto")->click();
    // Run twice so a second dialog is shown after the first one closed, where a leftover popup
    // would show up.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        whenModal([this](QWidget* w) {
            auto* nome = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(nome, nullptr);
            QApplication::setActiveWindow(w);
            nome->setFocus();
            // The path is typed in two parts with events processed between, so the dialog's
            // completion list can open before the rest is typed.
            QTest::keyClicks(nome, caminho.left(caminho.size() - 4));
            QApplication::processEvents();
            QTest::keyClicks(nome, caminho.right(4));
            // Enter reaches the completion list first when it is open, as the keyboard's focus is there.
            QWidget* lista = QApplication::activePopupWidget();
            QTest::keyClick(lista ? lista : nome, Qt::Key_Return);
            // If the first Enter only closed the completion list, a second one on the name field
            // accepts the dialog.
            if (w->isVisible())
                QTest::keyClick(nome, Qt::Key_Return);
        });
        controle<QPushButton>("btnAbrir")->click();
        // The folder's listing arrives late; a list left behind would open again then.
        QElapsedTimer espera;
        espera.start();
        // Keeps processing events for 500 ms so a late directory listing has time to reopen a list
        // left behind.
        while (espera.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_TRUE(w == janela.get() || !w->isVisible()) << w->metaObject()->className();
        auto* imagem = controle<platform::widgets::TImage>("Image1");
        ASSERT_EQ(imagem->Picture().size(), QSize(400, 300));
        // Starting at x = 10 + vez changes the width to 60 - 10 - vez, 50 then 49, so each pass
        // proves a new cut was made.
        mouseDrag(imagem, 10 + vez, 10, 60, 40);
        EXPECT_EQ(controle<platform::widgets::TImage>("Image2")->Picture().size(), QSize(50 - vez, 30));
    }
}

TEST_F(JanelaTest, TheDataPageStartsAtTheKindAndAnotherKindClearsTheFormerDescription) {
    controle<QPushButton>("btnNovo")->click();
    // Novo puts the focus on the kind combo first.
    EXPECT_EQ(QApplication::focusWidget(), controle<QComboBox>("cbSistema"));
    controle<QComboBox>("cbSistema")->setCurrentIndex(1);
    controle<platform::widgets::TEditBtn>("edtCodigo")->setText(QStringLiteral("004"));
    controle<QLineEdit>("edtDescricao")->setText(QStringLiteral("LIMPEZA"));
    // Choosing another kind empties the description typed for the former kind but keeps the code.
    controle<QComboBox>("cbSistema")->setCurrentIndex(2);
    EXPECT_TRUE(controle<QLineEdit>("edtDescricao")->text().isEmpty());
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("004"));
    // The help pages wait until the picture is saved or cancelled.
    EXPECT_FALSE(controle<QPushButton>("btnVideos")->isEnabled());
    EXPECT_FALSE(controle<QPushButton>("SpeedButton2")->isEnabled());
}

TEST_F(JanelaTest, TheSearchBoxTakesNoMoreThanTheDescriptionHolds) {
    controle<QPushButton>("btnPesquisar")->click();
    controle<QComboBox>("ComboBox1")->setCurrentIndex(0);
    // 120 characters are typed and only 100 are kept, the length the description holds.
    QTest::keyClicks(controle<QLineEdit>("edtDescricaoDados"), QString(120, u'A'));
    EXPECT_EQ(controle<QLineEdit>("edtDescricaoDados")->text().size(), 100);
    controle<QToolButton>("SpeedButton1")->click();
    // The full-length search runs without a message and opens the search dataset.
    EXPECT_TRUE(messages->entries.empty());
    EXPECT_TRUE(janela->fObjImagem()->cdsPesquisa()->Active());
}

TEST_F(JanelaTest, ThePreviewShowsTheClickedRowsPictureOrNothing) {
    // Record 1 holds a real 60 x 40 JPEG in Base64; record 2 holds nothing and record 3 bytes that
    // are not a picture.
    insertPicture(1, "Alho", "PR", platform::imaging::base64Encode(rawJpeg(testPicture(60, 40))));
    insertPicture(2, "Alho sem foto", "PR", "");
    insertPicture(3, "Alho estragado", "PR", "bGl4bw==");
    controle<QPushButton>("btnPesquisar")->click();
    controle<QComboBox>("ComboBox1")->setCurrentIndex(0);
    controle<QToolButton>("SpeedButton1")->click();
    auto* grade = controle<platform::widgets::TDataGrid>("EvDBGrid3D1");
    auto* previa = controle<platform::widgets::TImage>("Image3");
    ASSERT_EQ(grade->model()->rowCount(), 3);
    auto clicar = [&](int id) {
        ASSERT_TRUE(janela->fObjImagem()->cdsPesquisa()->Locate("ID", id));
        // RecNo counts from 1 and grid rows from 0, so the row to click is RecNo - 1.
        const int linha = janela->fObjImagem()->cdsPesquisa()->RecNo() - 1;
        QTest::mouseClick(grade->viewport(), Qt::LeftButton, {},
                          grade->visualRect(grade->model()->index(linha, 0)).center());
    };
    // Each empty case is clicked after the good picture, so a preview left over from record 1
    // would fail the check.
    for (int semFoto : {2, 3}) {
        SCOPED_TRACE(semFoto);
        clicar(1);
        ASSERT_EQ(previa->Picture().size(), QSize(60, 40));
        clicar(semFoto);
        EXPECT_FALSE(previa->HasPicture());
    }
    clicar(1);
    // A new search clears the preview and shows the "sem imagem" text instead.
    controle<QToolButton>("SpeedButton1")->click();
    EXPECT_FALSE(previa->HasPicture()) << "a new search starts without a preview";
    EXPECT_EQ(previa->EmptyText, QStringLiteral("sem imagem"));
}

// A picture larger than its view: a release beyond the view (over the bottom bar) copies nothing; a click
// copies, and the outline then shows what was copied.
TEST_F(JanelaTest, AReleaseBeyondTheViewCopiesNothingAndTheOutlineShowsWhatAClickCopied) {
    prepararFotoGrande();
    auto* imagem = controle<platform::widgets::TImage>("Image1");
    auto* vista = controle<QScrollArea>("ScrollBox1")->viewport();
    ASSERT_EQ(imagem->Picture().size(), QSize(1600, 1400));
    // The picture is at least 60 pixels taller than the view, so a point 40 below the view still
    // lies on the picture.
    ASSERT_LT(vista->height() + 60, 1400);
    const int abaixo = vista->height() + 40;
    sendMouseEvent(imagem, QEvent::MouseButtonPress, 30, 40);
    sendMouseEvent(imagem, QEvent::MouseMove, 200, abaixo);
    sendMouseEvent(imagem, QEvent::MouseButtonRelease, 200, abaixo);
    // The release falls outside the view, so neither a cut-out nor stored bytes result.
    EXPECT_FALSE(controle<platform::widgets::TImage>("Image2")->HasPicture());
    EXPECT_TRUE(janela->fObjImagem()->ObjTratarImg()->Recorte().isEmpty());
    // A click inside the view copies from it to where the drag ended.
    sendMouseEvent(imagem, QEvent::MouseButtonPress, 100, 60);
    sendMouseEvent(imagem, QEvent::MouseButtonRelease, 100, 60);
    // The click at (100, 60) copies up to where the earlier drag ended, (200, abaixo); with abaixo
    // = 500 that is 100 x 440.
    ASSERT_EQ(controle<platform::widgets::TImage>("Image2")->Picture().size(), QSize(100, abaixo - 60));
    EXPECT_EQ(imagem->Outline(), QRect(100, 60, 100, abaixo - 60));
}

// A big phone photo: shown whole at "Ajustar", the same rectangle chosen there and at 100 % stores the same
// bytes, taken from the picture's own pixels; Ctrl + wheel zooms.
TEST_F(JanelaTest, AtAnyZoomTheCutOutIsTakenFromThePicturesOwnPixels) {
    prepararFotoGrande();
    auto* imagem = controle<platform::widgets::TImage>("Image1");
    auto* vista = controle<QScrollArea>("ScrollBox1")->viewport();
    TImagesnEditar* editor = janela->fObjImagem()->ObjTratarImg();

    controle<QToolButton>("btnZoomAjustar")->click();
    // Ajustar picks a zoom below 1 that fits the 1600 x 1400 picture into the view, and lblZoom
    // shows it rounded to a percent.
    const double ajuste = imagem->Zoom();
    ASSERT_LT(ajuste, 1.0);
    EXPECT_TRUE(imagem->width() <= vista->width() && imagem->height() <= vista->height()) << "the whole picture shows";
    EXPECT_EQ(controle<QLabel>("lblZoom")->text(), QStringLiteral("%1 %").arg(qRound(ajuste * 100)));
    mouseDrag(imagem, 20, 20, 200, 150);
    // x0, y0, x1 and y1 are picture coordinates, so the rectangle here is in the picture's own
    // pixels, not screen pixels.
    const QRect escolhido(editor->x0, editor->y0, editor->x1 - editor->x0, editor->y1 - editor->y0);
    // 180 screen pixels at zoom ajuste cover 180 / ajuste picture pixels; at 0.25 that is 720,
    // with 1 / ajuste + 1 allowed for rounding.
    EXPECT_NEAR(escolhido.width(), 180 / ajuste, 1 / ajuste + 1);
    const QByteArray noAjuste = editor->Recorte();
    ASSERT_FALSE(noAjuste.isEmpty());
    EXPECT_EQ(platform::imaging::decodeJpeg(noAjuste).size(), escolhido.size());
    EXPECT_EQ(imagem->Outline(), escolhido);
    // The handles are switched on only for the screenshot and off again, so the later drags start
    // new rectangles.
    controle<QToolButton>("btnAlcas")->click();
    salvarTela(QStringLiteral("3-editar-ajustado"));
    controle<QToolButton>("btnAlcas")->click();

    controle<QToolButton>("btnZoom100")->click();
    EXPECT_EQ(imagem->Zoom(), 1.0);
    EXPECT_EQ(imagem->size(), QSize(1600, 1400));
    // QRect::right() and bottom() are one less than left + width and top + height, hence the + 1
    // to drag over the same rectangle.
    mouseDrag(imagem, escolhido.left(), escolhido.top(), escolhido.right() + 1, escolhido.bottom() + 1);
    EXPECT_EQ(editor->Recorte(), noAjuste) << "the same pixels, the same bytes";

    QWheelEvent roda(QPointF(50, 50), vista->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vista, &roda);
    // One notch of 120 with Ctrl held takes the zoom from 1.0 to 1.25.
    EXPECT_DOUBLE_EQ(imagem->Zoom(), 1.25);
}

// A drag that reaches the bottom of the view scrolls it, so the selection can go past what was visible.
TEST_F(JanelaTest, ADragNearTheEdgeScrollsTheViewAndTheSelectionFollows) {
    prepararFotoGrande();
    auto* imagem = controle<platform::widgets::TImage>("Image1");
    auto* area = controle<QScrollArea>("ScrollBox1");
    TImagesnEditar* editor = janela->fObjImagem()->ObjTratarImg();
    // Four pixels above the view's bottom is near enough to the edge to start the automatic
    // scrolling.
    const int fundo = area->viewport()->height() - 4;
    sendMouseEvent(imagem, QEvent::MouseButtonPress, 10, 10);
    sendMouseEvent(imagem, QEvent::MouseMove, 100, fundo);
    QElapsedTimer espera;
    espera.start();
    // Scrolling is timed, so events are processed until the bar passes 200, giving up after five
    // seconds.
    while (area->verticalScrollBar()->value() < 200 && espera.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const int rolado = area->verticalScrollBar()->value();
    EXPECT_GE(rolado, 200);
    // y1 is in picture coordinates and grows as the view scrolls, while the pointer stays still.
    EXPECT_GT(editor->y1, fundo + 150) << "the selection followed the view";
    // Released inside the view: the cut-out reaches where the selection went, taller than the view.
    const QPoint solta = imagem->mapFrom(area->viewport(), QPoint(100, area->viewport()->height() / 2));
    sendMouseEvent(imagem, QEvent::MouseButtonRelease, solta.x(), solta.y());
    EXPECT_GT(controle<platform::widgets::TImage>("Image2")->Picture().height(), area->viewport()->height());
}

// [IMAGEM] LADO_MAXIMO: a larger cut-out is reduced before it is stored, and the bottom bar tells the stored
// size; empty or 0 keeps it unscaled.
TEST_F(JanelaTest, ALargestSideReducesTheCutOutBeforeItIsStored) {
    struct Caso {
        const char* valor;
        QSize esperado;
    } casos[] = {{"80", {80, 40}}, {"", {200, 100}}, {"0", {200, 100}}, {"500", {200, 100}}};
    prepararFoto();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        QFile ini(exe.file("pixadro.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is rewritten before each drag, so the setting is read again for each cut.
        ini.write(QByteArray("[IMAGEM]\nLADO_MAXIMO=") + c.valor + "\n");
        ini.close();
        mouseDrag(controle<platform::widgets::TImage>("Image1"), 50, 60, 250, 160);
        const QByteArray recorte = janela->fObjImagem()->ObjTratarImg()->Recorte();
        const QImage guardada = platform::imaging::decodeJpeg(recorte);
        EXPECT_EQ(guardada.size(), c.esperado);
        EXPECT_TRUE(controle<QLabel>("lblTamanhoCopia")
                        ->text()
                        .contains(QStringLiteral("%1 x %2").arg(c.esperado.width()).arg(c.esperado.height())));
        // Averaged, not picked: the reduced picture still looks like the part it came from.
        EXPECT_LT(meanDifference(
                      guardada.scaled(40, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                      fonte.copy(50, 60, 200, 100).scaled(40, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                  6.0);
    }
}

// The selection's extras: a fixed shape for the rectangles dragged, handles that move and resize the last one,
// and arrow keys that nudge it by one pixel (Shift: ten); each change copies again what is selected.
TEST_F(JanelaTest, ShapesHandlesAndArrowsAdjustTheSelection) {
    prepararFoto();
    auto* imagem = controle<platform::widgets::TImage>("Image1");
    TImagesnEditar* editor = janela->fObjImagem()->ObjTratarImg();
    auto copiada = [this] { return controle<platform::widgets::TImage>("Image2")->Picture().size(); };
    struct Forma {
        const char* nome;
        QPoint fim; // the drag starts at (20, 20)
        QSize tamanho;
    } formas[] = {
        {"Livre", {120, 60}, {100, 40}}, {"1:1", {120, 60}, {100, 100}}, {"4:3", {120, 60}, {100, 75}},
        {"3:4", {60, 120}, {75, 100}},   {"16:9", {180, 40}, {160, 90}},
    };
    auto* proporcao = controle<QComboBox>("cbProporcao");
    ASSERT_EQ(proporcao->count(), 5);
    for (const Forma& f : formas) {
        SCOPED_TRACE(f.nome);
        proporcao->setCurrentText(QString::fromLatin1(f.nome));
        mouseDrag(imagem, 20, 20, f.fim.x(), f.fim.y());
        EXPECT_EQ(copiada(), f.tamanho);
    }
    proporcao->setCurrentText(QStringLiteral("Livre"));
    mouseDrag(imagem, 50, 40, 150, 100);
    ASSERT_EQ(editor->Selecao(), QRect(50, 40, 100, 60));

    // Without the handles a press inside starts a new rectangle, as always.
    auto* alcas = controle<QToolButton>("btnAlcas");
    alcas->click();
    // Clicking btnAlcas turns handles on in both the editor and the picture's outline.
    ASSERT_TRUE(editor->AjustarSelecao());
    EXPECT_TRUE(imagem->OutlineHandles);
    // The press at (80, 60) lies inside (50, 40, 100, 60), so the drag moves the rectangle by (30,
    // 30) to (80, 70).
    mouseDrag(imagem, 80, 60, 110, 90); // inside: moves it by (30, 30)
    EXPECT_EQ(editor->Selecao(), QRect(80, 70, 100, 60));
    EXPECT_EQ(copiada(), QSize(100, 60));
    EXPECT_LT(meanDifference(platform::imaging::decodeJpeg(editor->Recorte()), fonte.copy(80, 70, 100, 60)), 3.0);
    // The corner at (180, 130) is dragged by (20, 30), so the rectangle keeps its top-left and
    // becomes 120 x 90.
    mouseDrag(imagem, 180, 130, 200, 160); // the bottom-right corner: resized from the top-left one
    EXPECT_EQ(editor->Selecao(), QRect(80, 70, 120, 90));
    EXPECT_EQ(copiada(), QSize(120, 90));

    // The window must be active for the arrow keys sent to it to reach the selection.
    QApplication::setActiveWindow(janela.get());
    QTest::keyClick(janela.get(), Qt::Key_Right);
    EXPECT_EQ(editor->Selecao(), QRect(81, 70, 120, 90));
    // Shift makes the step ten pixels, so the top goes from 70 to 80; the cut-out is taken again
    // from the moved rectangle.
    QTest::keyClick(janela.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(editor->Selecao(), QRect(81, 80, 120, 90));
    EXPECT_LT(meanDifference(platform::imaging::decodeJpeg(editor->Recorte()), fonte.copy(81, 80, 120, 90)), 3.0);

    alcas->click();
    mouseDrag(imagem, 100, 100, 130, 120);
    EXPECT_EQ(editor->Selecao(), QRect(100, 100, 30, 20)) << "handles off: a new rectangle again";
}

// Without a site of the maker, "Manual" shows the manual that comes with the program, connected or
// not; a copy beside the executable comes first.
TEST_F(JanelaTest, ManualWithoutASiteShowsTheManualShippedWithTheProgram) {
    auto* navegador = controle<platform::widgets::TWebBrowser>("WebBrowser1");
    // Both connection states must give the same local manual when no site is set.
    for (const bool internet : {false, true}) {
        SCOPED_TRACE(internet);
        platform::system::setInternetStateQueryForTesting([internet] { return internet; });
        controle<QPushButton>("SpeedButton2")->click();
        EXPECT_EQ(pagina(), 4);
        const QUrl manual = navegador->LocationURL();
        ASSERT_TRUE(manual.isLocalFile()) << manual.toString().toStdString();
        EXPECT_TRUE(manual.toLocalFile().endsWith(QStringLiteral("/docs/manual/index.html")))
            << manual.toString().toStdString();
    }
    ASSERT_NE(navegador->View(), nullptr) << navegador->Erro().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return navegador->View()->property("title").toString() == QStringLiteral("Manual do Pixadro"); }, 60000))
        << navegador->View()->property("title").toString().toStdString();
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
    salvarTela(QStringLiteral("4-manual"));

    // A portable copy carries its own manual beside the executable.
    ASSERT_TRUE(QDir().mkpath(exe.file("manual")));
    QFile proprio(exe.file("manual/index.html"));
    ASSERT_TRUE(proprio.open(QIODevice::WriteOnly));
    proprio.write("<html><head><title>Manual desta loja</title></head><body></body></html>");
    proprio.close();
    controle<QPushButton>("SpeedButton2")->click();
    // The location is compared with the canonical path, so links and relative parts in exe's
    // folder do not make the URLs differ.
    EXPECT_EQ(navegador->LocationURL(), QUrl::fromLocalFile(QFileInfo(proprio.fileName()).canonicalFilePath()));

    // With a site, the site's manual as before.
    QFile ini(exe.file("pixadro.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[AJUDA]\nSITE=https://ajuda.exemplo.com.br/\n");
    ini.close();
    controle<QPushButton>("SpeedButton2")->click();
    // With a site set, the manual's address is the site with "pixadro/manual.pdf" added.
    EXPECT_EQ(navegador->LocationURL(), QUrl(QStringLiteral("https://ajuda.exemplo.com.br/pixadro/manual.pdf")));
}
