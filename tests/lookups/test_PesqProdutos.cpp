/*
 * Drives the product, product-group, column-chooser, comment and address lookups end to end over a
 * fresh demo database, along with the tSelPesq selector calls that open them and copy out the
 * chosen row. LookupTest sets up the search module and a temporary working folder, and TearDown
 * undoes that setup in reverse. Tests that go through the main window call abrirJanela first. They
 * then use escolher, which registers the dialog callback before pressing the code button so that
 * the callback can work the lookup while the click is still running. Several tests also save
 * screenshots under the application folder.
 */
#include "FindControl.h"
#include "ImagesFixture.h"
#include "ModalDriver.h"
#include "TempFolder.h"
#include "TestPictures.h"

#include "images/Imagens.View.h"
#include "lookups/uFrColunas.h"
#include "lookups/uFrComentatios.h"
#include "lookups/uFrPesqGrupoProd.h"
#include "lookups/uFrPesqProdutos.h"
#include "lookups/uSelPesq.h"
#include "platform/imaging/Base64.h"
#include "platform/widgets/EditBtn.h"
#include "registry/uDmPesquisa.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

// The main window with the search module, over a fresh demo database.
class LookupTest : public ImagesFixture {
protected:
    // Builds the search module that the lookups read and points the shared dmPesquisa at it, so
    // that the dialogs and the test callbacks work on the same instance.
    void SetUp() override {
        ImagesFixture::SetUp();
        searchModule = std::make_unique<TdmPesquisa>();
        dmPesquisa = searchModule.get();
        // The grid layout file lives in the current folder.
        anterior = QDir::currentPath();
        // Grid layout files are written to and read from the current folder, so each test starts
        // with none and cannot leave one behind for the next.
        QDir::setCurrent(pasta.path());
    }
    // Restores the folder first, then destroys the window before the search module it was opened
    // over. The global pointers are cleared so that no later test sees them pointing at freed
    // objects.
    void TearDown() override {
        QDir::setCurrent(anterior);
        janela.reset();
        FrImagensSistema = nullptr;
        dmPesquisa = nullptr;
        searchModule.reset();
        ImagesFixture::TearDown();
    }
    // Creates and shows the main window, lets pending events run so the form finishes showing,
    // then presses btnNovo so the code and description boxes are edited as a new entry.
    void abrirJanela() {
        janela = std::make_unique<TFrImagensSistema>();
        FrImagensSistema = janela.get();
        janela->resize(1200, 760);
        janela->show();
        QApplication::processEvents();
        controle<QPushButton>("btnNovo")->click();
    }
    // Picks the kind and presses the code button; acao drives the lookup that opens.
    void escolher(int sistema, std::function<void(QWidget*)> acao) {
        // The combo index picks which kind of record the code button looks up: 0 opens the product
        // lookup and 1 the product-group lookup in the tests below.
        controle<QComboBox>("cbSistema")->setCurrentIndex(sistema);
        // Registered before the click, because the lookup the click opens is worked and closed by
        // acao while OnBtnClick is still running.
        whenModal(std::move(acao));
        controle<platform::widgets::TEditBtn>("edtCodigo")->OnBtnClick();
    }

    // Looks a control up by object name in the main window, so abrirJanela must have run first or
    // janela is null.
    template <class T> T* controle(const char* nome) const { return findControl<T>(*janela, nome); }

    // The temporary folder lives as long as the fixture; SetUp makes it the current folder and
    // anterior keeps the folder to return to.
    TempFolder pasta;
    QString anterior;
    std::unique_ptr<TdmPesquisa> searchModule;
    std::unique_ptr<TFrImagensSistema> janela;
};

// "PR": type part of a description, Enter to the results, Enter to choose.
TEST_F(LookupTest, AProductChosenInTheLookupFillsTheCodeAndDescription) {
    abrirJanela();
    escolher(0, [](QWidget* w) {
        auto* d = qobject_cast<TfrPesqProdutos*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Pesquisa - Produtos"));
        // Typing lower case shows capitals, and the count label is already up to date without
        // pressing the search button: the search runs as the text changes.
        QTest::keyClicks(findControl<QLineEdit>(*d, "edtConteudo"), QStringLiteral("feij"));
        EXPECT_EQ(findControl<QLineEdit>(*d, "edtConteudo")->text(), QStringLiteral("FEIJ"))
            << "typed letters are capitals";
        EXPECT_EQ(findControl<QLabel>(*d, "pnlTotal")->text(), QStringLiteral("1 Registro encontrado."));
        // For people to look at.
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
        d->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/pesquisa-produtos.png"));
        // The first Enter moves from the text box to the results; the second, on the grid, chooses
        // the current row and closes the dialog.
        QTest::keyClick(findControl<QLineEdit>(*d, "edtConteudo"), Qt::Key_Return);
        QTest::keyClick(findControl<platform::widgets::TDataGrid>(*d, "EvDBGrid3D1"), Qt::Key_Return);
    });
    // After the modal lookup returns, the main window holds the chosen product's code and
    // description.
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("000007"));
    EXPECT_EQ(controle<QLineEdit>("edtDescricao")->text(), QStringLiteral("FEIJÃO CARIOCA 1KG"));
    // The lookup's sort indexes are removed when it closes, so the shared dataset has none left
    // for the next caller.
    EXPECT_FALSE(dmPesquisa->cdsPesqProduto.IndexDefs.Count()) << "closing removes the sort indexes";
}

// "GP": the caller's filter keeps raw-material groups out; Escape leaves the boxes as they were.
TEST_F(LookupTest, AProductGroupIsChosenAndEscapeChangesNothing) {
    abrirJanela();
    escolher(1, [](QWidget* w) {
        auto* d = qobject_cast<TfrPesqGrupoProd*>(w);
        ASSERT_NE(d, nullptr);
        // Unlike the product lookup, the group lookup starts with its dataset closed and fills it
        // only when the search button is pressed.
        EXPECT_FALSE(dmPesquisa->cdsPesqGrupoProdutos.Active()) << "empty until the search button";
        EXPECT_EQ(findControl<QComboBox>(*d, "cboCampos")->count(), 3) << "an empty item and the two search captions";
        findControl<QAbstractButton>(*d, "btnPesquisar")->click();
        // Five groups appear once raw-material groups are filtered out by the caller's filter.
        EXPECT_EQ(findControl<QLabel>(*d, "pnlTotal")->text(), QStringLiteral("5 Registros encontrados."));
        d->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/pesquisa-grupos.png"));
        // Searching by the "Nome" caption with "LIM" narrows the five to one, which Enter on the
        // grid then chooses.
        findControl<QComboBox>(*d, "cboCampos")->setCurrentText(QStringLiteral("Nome"));
        findControl<QLineEdit>(*d, "edtConteudo")->setText(QStringLiteral("LIM"));
        findControl<QAbstractButton>(*d, "btnPesquisar")->click();
        EXPECT_EQ(findControl<QLabel>(*d, "pnlTotal")->text(), QStringLiteral("1 Registro encontrado."));
        QTest::keyClick(findControl<platform::widgets::TDataGrid>(*d, "EvDBGrid3D1"), Qt::Key_Return);
    });
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("004"));
    EXPECT_EQ(controle<QLineEdit>("edtDescricao")->text(), QStringLiteral("LIMPEZA"));
    // The caller's filter is switched off again once the lookup has closed.
    EXPECT_FALSE(dmPesquisa->cdsPesqGrupoProdutos.Filtered());

    // Escape closes the group lookup without choosing, and both boxes keep the group chosen
    // before.
    escolher(1, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("004"));
    EXPECT_EQ(controle<QLineEdit>("edtDescricao")->text(), QStringLiteral("LIMPEZA"));
    // Another kind: the group's description goes; Escape in the product lookup leaves the code.
    escolher(0, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(controle<platform::widgets::TEditBtn>("edtCodigo")->text(), QStringLiteral("004"));
    // Switching the kind back to products clears the description even though the code box still
    // holds the group's code.
    EXPECT_TRUE(controle<QLineEdit>("edtDescricao")->text().isEmpty());
}

// The search rules of the product lookup, one search text and mode at a time.
TEST_F(LookupTest, SearchModesFindWhatTheyShould) {
    // Gives product 000020 a manufacturer reference FAB-9, so that the "fabricante" case can find
    // a product through it.
    db.exec(
        "insert into FABRICANTES (ID, COD_PRO, NOME_PRO, NUMERO, MARCA) values (9001, '000020', 'X', 'FAB-9', 'M')");
    // The product dialog is opened on its own, without a selector, so every search is driven
    // through its controls.
    TfrPesqProdutos d;
    d.show();
    QApplication::processEvents();
    // Each case names a search mode, the text typed and the product codes expected in result
    // order. An empty list together with empty text, or the "codigo" mode, is checked by the rules
    // in the else branch instead.
    struct Caso {
        const char* modo;
        const char* texto;
        QStringList codigos;
    } casos[] = {
        {"descricao", "", {}}, // every active finished product, by description
        {"descricao", "ARROZ", {"000006"}},
        {"descricao", "GUARANÁ", {}}, // from the start only
        {"parte", "GUARANÁ", {"000002"}},
        {"parte", "ÓLEO%SOJA", {"000008"}},
        {"codigo", "0000", {}}, // many: checked by count below
        {"barra", "  7891234001429 ", {"000006"}},
        {"barra", "\0357891234001429\r\n", {"000006"}}, // a scanner's group separator (octal 035) and line end
        {"fabricante", "FAB-9", {"000020"}},            // inactive, found by the manufacturer's reference
        {"parte", "100%", {}},                          // a percent sign splits; "100" is in no description
        {"parte", "' OR 1=1 --", {}},                   // found literally: no such description
        {"parte", "_", {}},                             // a wildcard of the database is a plain character here
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.modo) + " " + c.texto);
        const QString modo = QString::fromLatin1(c.modo);
        // rbparte matches anywhere in the text and rbInicio from the start; every mode except
        // "parte" searches from the start.
        findControl<QRadioButton>(d, "rbparte")->setChecked(modo == QLatin1String("parte"));
        findControl<QRadioButton>(d, "rbInicio")->setChecked(modo != QLatin1String("parte"));
        (modo == QLatin1String("codigo")       ? findControl<QRadioButton>(d, "rbCodigo")
         : modo == QLatin1String("barra")      ? findControl<QRadioButton>(d, "rbCdBarra")
         : modo == QLatin1String("fabricante") ? findControl<QRadioButton>(d, "rbFabricante")
                                               : findControl<QRadioButton>(d, "rbDescricao"))
            ->setChecked(true);
        findControl<QLineEdit>(d, "edtConteudo")->setText(QString::fromUtf8(c.texto));
        findControl<QAbstractButton>(d, "btnPesquisar")->click();
        platform::data::TClientDataSet& cds = dmPesquisa->cdsPesqProduto;
        ASSERT_TRUE(cds.Active());
        // Compares exact codes when the case lists some, or when the text is non-empty and the
        // mode is not "codigo". For example, "descricao"/"GUARANÁ" has an empty list and non-empty
        // text, so it must find nothing. "descricao" with "" and "codigo"/"0000" fall through to
        // the count check instead.
        if (!c.codigos.isEmpty() || (QByteArray(c.texto).size() > 0 && modo != QLatin1String("codigo"))) {
            QStringList achados;
            for (cds.First(); !cds.Eof(); cds.Next())
                achados << cds.FieldByName(QStringLiteral("CODIGO")).AsString();
            EXPECT_EQ(achados, c.codigos);
            // The count label must read the text TextoTotal builds for that many rows, including
            // zero.
            EXPECT_EQ(findControl<QLabel>(d, "pnlTotal")->text(), TfrPesqMestre::TextoTotal(int(c.codigos.size())));
        } else {
            // Broad searches must bring back at least ten rows, and every one of them must be
            // active and of type "PR".
            EXPECT_GE(cds.RecordCount(), 10);
            cds.First();
            QString anterior;
            for (; !cds.Eof(); cds.Next()) {
                EXPECT_EQ(cds.FieldByName(QStringLiteral("ATIVO")).AsString(), QStringLiteral("S"));
                EXPECT_EQ(cds.FieldByName(QStringLiteral("TIPO_PROD")).AsString(), QStringLiteral("PR"));
            }
        }
    }
    // No message may have been shown across all the cases, including the percent sign, quote and
    // underscore texts.
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
}

// Deleting a column and saving the layout: the next lookup opens with the saved columns.
TEST_F(LookupTest, TheSavedLayoutComesBackWhenTheLookupOpensAgain) {
    {
        TfrPesqProdutos d;
        d.show();
        QApplication::processEvents();
        // A fresh product lookup starts with four grid columns when no layout file exists in the
        // folder.
        EXPECT_EQ(findControl<platform::widgets::TDataGrid>(d, "EvDBGrid3D1")->ColumnCount(), 4);
        findControl<platform::widgets::TDataGrid>(d, "EvDBGrid3D1")
            ->setCurrentIndex(findControl<platform::widgets::TDataGrid>(d, "EvDBGrid3D1")->model()->index(0, 2));
        // The column at index 2 is deleted, and the layout is then saved by the popup action,
        // which reports it with a message.
        findControl<platform::widgets::TDataGrid>(d, "EvDBGrid3D1")->DeleteColumn(2);
        findControl<QAction>(d, "SalvarConfiguracao")->trigger();
        ASSERT_EQ(messages->texts().value(0), QStringLiteral("Configurações salvas."));
    }
    // The layout file lands in the temporary current folder, and the first dialog has already been
    // destroyed at the end of the scope.
    ASSERT_TRUE(QFile::exists(QStringLiteral("GridFormPesqProd.txt")));
    TfrPesqProdutos outra;
    outra.show();
    QApplication::processEvents();
    const auto colunas = outra.EvDBGrid3D1->Columns();
    // The reopened lookup reads the saved layout: three columns, with SALDO now at index 2, where
    // the deleted column used to be.
    ASSERT_EQ(colunas.size(), 3u);
    EXPECT_EQ(colunas[2].FieldName, QStringLiteral("SALDO"));
}

// SelProdutoCodigo accepts either a product code or a barcode. 000005 is found both by its code
// and by 7891234001351, while 000020 and an unknown number end as not found.
TEST_F(LookupTest, ProductByCodeOrBarcode) {
    struct Caso {
        const char* codigo;
        const char* achado;
    } casos[] = {{"000005", "000005"}, {"7891234001351", "000005"}, {"000020", ""}, {"12345678", ""}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        // Messages are cleared on each case so that the message checks below see only that case's
        // output.
        messages->entries.clear();
        tSelPesq sel;
        sel.SelProdutoCodigo(dmPesquisa->cdsPesqProduto, QString::fromLatin1(c.codigo));
        EXPECT_EQ(sel.xCodPro, QString::fromLatin1(c.achado));
        if (*c.achado) {
            EXPECT_TRUE(messages->entries.empty());
            // A found product brings its unit price: a raw value of 47900 ten-thousandths is 4.79.
            EXPECT_EQ(sel.xPcUnit, platform::Currency::FromRaw(47900));
        } else {
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Produto não encontrado.Verifique!")});
            // A product that is not found shows one message and sets xAplDesc to "N".
            EXPECT_EQ(sel.xAplDesc, QStringLiteral("N"));
        }
    }
}

// Beside the results, the main picture stored for the current product; nothing for a product without one.
TEST_F(LookupTest, TheCurrentProductsMainPictureIsShown) {
    // Stores a 300 by 200 JPEG, base64-encoded, as the main picture of product 000007 of kind PR.
    const QByteArray foto = platform::imaging::base64Encode(rawJpeg(testPicture(300, 200), TJSAMP_420, 0, 90));
    db.exec(QStringLiteral("insert into IMG (ID, CODIGO, DESCRICAO, TIPO, IMG, SIST) values (1, '000007', 'x', "
                           "'PR', '%1', 'PR')")
                .arg(QString::fromLatin1(foto)));
    TfrPesqProdutos d;
    d.show();
    QApplication::processEvents();
    findControl<QRadioButton>(d, "rbparte")->setChecked(true);
    // Setting the text alone runs the search, which finds just FEIJÃO CARIOCA 1KG, the product
    // with the picture.
    findControl<QLineEdit>(d, "edtConteudo")->setText(QStringLiteral("FEIJ"));
    ASSERT_EQ(dmPesquisa->cdsPesqProduto.RecordCount(), 1);
    EXPECT_FALSE(findControl<QLabel>(d, "imgProduto")->pixmap().isNull()) << "the product has a main picture";
    // The picture is scaled to 196 pixels wide to fit beside the results.
    EXPECT_EQ(findControl<QLabel>(d, "imgProduto")->pixmap().width(), 196);
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    d.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/pesquisa-produtos-foto.png"));
    findControl<QLineEdit>(d, "edtConteudo")->setText(QStringLiteral("ARROZ"));
    // Moving to a product without a picture clears the image, and so does a search that finds
    // nothing.
    EXPECT_TRUE(findControl<QLabel>(d, "imgProduto")->pixmap().isNull()) << "this one has none";
    findControl<QLineEdit>(d, "edtConteudo")->setText(QStringLiteral("NADA ASSIM"));
    EXPECT_TRUE(findControl<QLabel>(d, "imgProduto")->pixmap().isNull());
}

// The popup menu: the column chooser with the search's columns, and comments only with a product.
TEST_F(LookupTest, ThePopupMenuReachesTheColumnChooserAndTheComments) {
    TfrPesqProdutos d;
    d.show();
    QApplication::processEvents();
    // Before any search there is no current product, so the comment action only shows a message.
    findControl<QAction>(d, "InserirComentario")->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Selecione um produto.")});

    // Starts at -1 so that the count check fails if the column chooser never opened.
    int linhas = -1;
    whenModal([&](QWidget* w) {
        ASSERT_NE(qobject_cast<TfrColunas*>(w), nullptr);
        linhas = dmRegras->cdsColunas.RecordCount();
        w->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/colunas.png"));
        // While the chooser is open, vGridDestino points at this lookup's grid; once it closes,
        // the pointer is reset to null.
        EXPECT_EQ(vGridDestino, findControl<platform::widgets::TDataGrid>(d, "EvDBGrid3D1"));
        qobject_cast<QDialog*>(w)->reject();
    });
    findControl<QAction>(d, "InserirColuna")->trigger();
    // The chooser lists the ten PRODUTO columns marked for the grid.
    EXPECT_EQ(linhas, 10) << "the PRODUTO columns marked for the grid";
    EXPECT_EQ(vGridDestino, nullptr);

    // Selects product 000007, so the comment dialog opens for it.
    findControl<QLineEdit>(d, "edtConteudo")->setText(QStringLiteral("FEIJ"));
    whenModal([](QWidget* w) {
        auto* c = qobject_cast<TfrComentarios*>(w);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->edtCodigo->text(), QStringLiteral("000007"));
        c->DBTEXTO->setPlainText(QStringLiteral("Guardar em local seco."));
        c->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/comentarios.png"));
        c->btnSalvar->click();
    });
    findControl<QAction>(d, "InserirComentario")->trigger();
    // Saving in the comment dialog writes the text to COMENTARIOS under the NR_INTEG key that
    // belongs to product 000007.
    EXPECT_EQ(db.scalar("select TEXTO from COMENTARIOS where NR_INTEG = '0000001007'").toString(),
              QStringLiteral("Guardar em local seco."));
}

// With price tables in orders and an order's table handed over, the products of that table at its prices.
TEST_F(LookupTest, AnOrdersPriceTableGivesItsProductsAtItsPrices) {
    // Turns on price tables in orders, so that a table handed to the lookup in edtTabela replaces
    // the product list.
    db.exec("update CONFIG set VALOR = 'SIM' where SESSAO = 'PRODUTOS' and CONTEUDO = 'TABPRECOPEDIDO'");
    TfrPesqProdutos d;
    // The table is set before the dialog is shown and before the first search.
    findControl<QLineEdit>(d, "edtTabela")->setText(QStringLiteral("1-PD"));
    d.show();
    QApplication::processEvents();
    findControl<QAbstractButton>(d, "btnPesquisar")->click();
    platform::data::TClientDataSet& cds = dmPesquisa->cdsPesqProduto;
    QStringList codigos;
    for (cds.First(); !cds.Eof(); cds.Next())
        codigos << cds.FieldByName(QStringLiteral("CODIGO")).AsString();
    codigos.sort();
    // Table 1-PD holds three products, which are sorted here because the result order is not what
    // is checked.
    EXPECT_EQ(codigos, (QStringList{"000001", "000002", "000004"}));
    ASSERT_TRUE(cds.Locate(QStringLiteral("CODIGO"), QStringLiteral("000001")));
    // The price comes from the table: 20500 ten-thousandths, that is 2.05.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("PRECO")).AsCurrency(), platform::Currency::FromRaw(20500));

    findControl<QLineEdit>(d, "edtConteudo")->setText(QStringLiteral("REFRI"));
    // Typing REFRI searches within the table's products and leaves one row.
    EXPECT_EQ(cds.RecordCount(), 1);
    findControl<QLineEdit>(d, "edtTabela")->setText(QStringLiteral("1-OR"));
    findControl<QAbstractButton>(d, "btnPesquisar")->click();
    EXPECT_EQ(cds.RecordCount(), 1);
    // With a table of another kind (1-OR), the same product keeps its own price, 8.99, instead of
    // a table price.
    EXPECT_EQ(cds.FieldByName(QStringLiteral("PRECO")).AsCurrency(), platform::Currency::FromRaw(89900))
        << "another kind of table: the product's own price";
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
}

// Choosing a product from an order's price table: the table's price, and the product's own other values.
TEST_F(LookupTest, AProductChosenFromAnOrdersPriceTableIsRead) {
    db.exec("update CONFIG set VALOR = 'SIM' where SESSAO = 'PRODUTOS' and CONTEUDO = 'TABPRECOPEDIDO'");
    // Registered before SelProduto so that it can work the product lookup the selector opens.
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TfrPesqProdutos*>(w);
        ASSERT_NE(d, nullptr);
        findControl<QLineEdit>(*d, "edtTabela")->setText(QStringLiteral("1-PD"));
        findControl<QLineEdit>(*d, "edtConteudo")->setText(QStringLiteral("REFRI"));
        ASSERT_EQ(dmPesquisa->cdsPesqProduto.RecordCount(), 1);
        QTest::keyClick(findControl<platform::widgets::TDataGrid>(*d, "EvDBGrid3D1"), Qt::Key_Return);
    });
    tSelPesq sel;
    // The selector creates the lookup from the meta-object it is given and starts it with an empty
    // search text.
    EXPECT_NO_THROW(sel.SelProduto(dmPesquisa->cdsPesqProduto, TfrPesqProdutos::staticMetaObject, nullptr, QString()));
    EXPECT_EQ(sel.xCodPro, QStringLiteral("000002"));
    EXPECT_EQ(sel.xDescPro, QStringLiteral("REFRIGERANTE GUARANÁ 2L"));
    // The unit price is the table's 8.19, while the wholesale price, balance and brand come from
    // the product row.
    EXPECT_EQ(sel.xPcUnit, platform::Currency::FromRaw(81900)) << "the table's price";
    EXPECT_EQ(sel.fPcAtacado, platform::Currency::FromRaw(82700));
    EXPECT_EQ(sel.xSaldoProd, platform::Currency::FromInt(96));
    EXPECT_EQ(sel.xMarca, QStringLiteral("TUPÃ"));
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join('\n').toStdString();
}

// The selector's operations without the product dialog: registry names and manufacturer references.
TEST_F(LookupTest, RegistryNamesAndManufacturerReferences) {
    // Builds the query for the registry name of a given CODCAD, which serves as the expected
    // value.
    const auto nome = [](int codigo) {
        return QStringLiteral("select NOME from CADASTRO where CODCAD = %1").arg(codigo);
    };
    const QString primeiro = db.scalar(nome(1)).toString();
    const QString tipo = db.scalar("select TIPO from CADASTRO where CODCAD = 1").toString();
    struct Caso {
        QString tipo;
        bool acha;
    } casos[] = {{QString(), true}, {QStringLiteral("   "), true}, {tipo, true}, {QStringLiteral("ZZ"), false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tipo.toStdString());
        tSelPesq sel;
        EXPECT_EQ(sel.FBuscaNomeCadastro(1, c.tipo), c.acha ? primeiro : QString());
        // FBuscaNomeCadastro also leaves the name in xNomeCLi, or empty when it is not found.
        EXPECT_EQ(sel.xNomeCLi, c.acha ? primeiro : QString());
    }
    // A type longer than the column fails in the database: reported, and the name comes back empty.
    {
        tSelPesq sel;
        // A type too long for the column makes the database refuse the query, and the function
        // answers with an empty name.
        EXPECT_EQ(sel.FBuscaNomeCadastro(1, QStringLiteral("TIPO LONGO DEMAIS")), QString());
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_TRUE(messages->entries[0].plain);
        // The failure is reported as one plain message: a fixed prefix naming the function,
        // followed by the database's own text, which is why it must be longer than the prefix.
        EXPECT_TRUE(messages->entries[0].text.startsWith(QStringLiteral("Erro na função [fBuscaNomeCadastro]:  ")))
            << messages->entries[0].text.toStdString();
        EXPECT_GT(messages->entries[0].text.size(), QStringLiteral("Erro na função [fBuscaNomeCadastro]:  ").size());
        messages->entries.clear();
    }

    // Gives product 000005 one manufacturer reference, REF-1, with a cost of 3.25.
    db.exec("insert into FABRICANTES (ID, COD_PRO, NOME_PRO, NUMERO, MARCA, PRECO, CUSTO, SALDO) values "
            "(9100, '000005', 'AÇÚCAR', 'REF-1', 'DOCE', 4.5, 3.25, 7)");
    // A dataset chain over the references of one product, taking the product code as the :COD_PRO
    // parameter.
    platform::data::TDataSetChain refs(&DmConexao->FBConnection, QStringLiteral("Refs"),
                                       QStringLiteral("select NUMERO, MARCA, PRECO, CUSTO, SALDO, COD_PRO, NOME_PRO "
                                                      "from FABRICANTES where COD_PRO = :COD_PRO"));
    tSelPesq sel;
    bool mostrou = false;
    whenModal([&](QWidget*) { mostrou = true; }, 5);
    // Product 000001 has no reference, so the call returns false without opening a dialog.
    EXPECT_FALSE(sel.fBuscaFabricante(refs.cds, TfrPesqGrupoProd::staticMetaObject, nullptr, QStringLiteral("000001")));
    QTest::qWait(150); // long enough for the watcher to give up
    EXPECT_FALSE(mostrou) << "no reference: no dialog";
    // The reference dialog is first rejected and then accepted, and fBuscaFabricante returns true
    // only when it is accepted.
    for (bool escolhe : {false, true}) {
        whenModal([escolhe](QWidget* w) {
            if (escolhe)
                qobject_cast<QDialog*>(w)->accept();
            else
                qobject_cast<QDialog*>(w)->reject();
        });
        EXPECT_EQ(sel.fBuscaFabricante(refs.cds, TfrPesqGrupoProd::staticMetaObject, nullptr, QStringLiteral("000005")),
                  escolhe);
    }
    // After the accepted choice, the selector holds the reference's number, cost (32500
    // ten-thousandths is 3.25) and name.
    EXPECT_EQ(sel.xCodigoFab, QStringLiteral("REF-1"));
    EXPECT_EQ(sel.xCustoFab, platform::Currency::FromRaw(32500));
    EXPECT_EQ(sel.xDescrFab, QStringLiteral("AÇÚCAR"));
}

// Cancelling the product lookup empties the product and zeroes its amounts; the barcode stays.
TEST_F(LookupTest, ACancelledProductLookupLeavesNothingChosen) {
    tSelPesq sel;
    // Starts with values set from an earlier choice, to show which ones a cancelled lookup clears.
    sel.xCodPro = QStringLiteral("X");
    sel.xPcUnit = platform::Currency::FromInt(9);
    sel.xCodbarra = QStringLiteral("789");
    whenModal([](QWidget* w) {
        auto* d = qobject_cast<TfrPesqProdutos*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(findControl<QLineEdit>(*d, "edtConteudo")->text(), QStringLiteral("ARROZ"))
            << "the previous search text";
        // Handing over a search text fills the box and searches at once.
        EXPECT_EQ(dmPesquisa->cdsPesqProduto.RecordCount(), 1) << "a preset text searches at once";
        QTest::keyClick(w, Qt::Key_Escape);
    });
    sel.SelProduto(dmPesquisa->cdsPesqProduto, TfrPesqProdutos::staticMetaObject, nullptr, QStringLiteral("ARROZ"));
    // Escape clears the code and zeroes the price, while xCodbarra keeps what it held before.
    EXPECT_TRUE(sel.xCodPro.isEmpty());
    EXPECT_EQ(sel.xPcUnit, platform::Currency());
    EXPECT_EQ(sel.xCodbarra, QStringLiteral("789"));
}

// An address dialog: its data source shows the dataset handed over; OK reads the address.
class DialogoEndereco : public QDialog, public TComDtsCadastro {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the constructor be called through the meta-object handed to PesqEndereco.
    Q_INVOKABLE explicit DialogoEndereco(QWidget* pai = nullptr) : QDialog(pai) {}
    // Returns fonte, so the DataSet the selector sets on it can be read back by the test.
    platform::data::TDataSource& dtscadastro() override { return fonte; }
    platform::data::TDataSource fonte;
};

TEST_F(LookupTest, TheAddressLookupShowsTheDatasetHandedOver) {
    platform::data::TClientDataSet enderecos(QStringLiteral("cdsEnderecos"));
    // An in-memory dataset with seven 60-character text fields and one row, in which only ENDERECO
    // and CEP are set.
    for (const char* campo : {"ENDERECO", "NUMERO", "BAIRRO", "CIDADE", "UF", "CEP", "COMPLEMENTO"})
        enderecos.AddField(QString::fromLatin1(campo), platform::data::TFieldType::ftString, 60);
    enderecos.CreateDataSet();
    enderecos.Append();
    enderecos.FieldByName(QStringLiteral("ENDERECO")).SetAsString(QStringLiteral("RUA DAS FLORES"));
    enderecos.FieldByName(QStringLiteral("CEP")).SetAsString(QStringLiteral("01001-000"));
    enderecos.Post();
    platform::data::TClientDataSet* visto = nullptr;
    whenModal([&](QWidget* w) {
        // Records which dataset the selector connected to the dialog's data source, then accepts
        // the dialog as the OK button would.
        visto = dynamic_cast<DialogoEndereco*>(w)->fonte.DataSet;
        qobject_cast<QDialog*>(w)->accept();
    });
    tSelPesq sel;
    sel.PesqEndereco(enderecos, DialogoEndereco::staticMetaObject, nullptr);
    EXPECT_EQ(visto, &enderecos);
    // After OK, the selector reads the address and the postal code from the current row of the
    // dataset it was given.
    EXPECT_EQ(sel.xPesqEndereco, QStringLiteral("RUA DAS FLORES"));
    EXPECT_EQ(sel.xPesqCep, QStringLiteral("01001-000"));
}

#include "test_PesqProdutos.moc"
