/*
 * Tests the comments dialog TfrComentarios, opened through pAbrirComentarios for one product. abre
 * runs a test's action inside the modal dialog, then checks that the global reference is cleared
 * and the comments dataset is closed. digita types through real key events. guardados reads the
 * COMENTARIOS table directly to see what was stored. Printing is checked three ways: the preview
 * hook is replaced, the report goes to a PDF, and the page is painted onto a device that records
 * its texts and onto an image whose pixels are counted.
 */
#include "FindControl.h"
#include "ModalDriver.h"
#include "ModulesFixture.h"

#include "lookups/uFrComentatios.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using platform::MsgStyle;

namespace {

// A page that keeps the texts painted on it, to tell what a printout holds.
class PaginaQueGuardaTextos : public QPaintDevice {
public:
    // One entry for each text item the engine is asked to draw, in paint order.
    QStringList texts;
    // Always returns the same engine; mutable because paintEngine is const.
    QPaintEngine* paintEngine() const override { return &m_motor; }

protected:
    // QPainter and text layout read these metrics to size the page and the fonts; any other metric
    // gets 0.
    int metric(PaintDeviceMetric m) const override {
        constexpr int dpi = 300;
        switch (m) {
        case PdmWidth:
            return 2480; // A4 at 300 dpi
        case PdmHeight:
            return 3508;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return dpi;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Scaled form of the ratio 1 returned just above.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Draws nothing at all. begin and end report success so QPainter accepts the device, and only
    // drawTextItem keeps anything.
    class Motor : public QPaintEngine {
    public:
        explicit Motor(QStringList* texts) : QPaintEngine(AllFeatures), m_textos(texts) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawRects(const QRectF*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { *m_textos << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList* m_textos;
    };
    // Holds the address of texts, so the recorded strings land in the page's public list.
    mutable Motor m_motor{&texts};
};

} // namespace

class ComentariosTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    }

    // Opens the comments of a product and lets acao work the dialog; closes it with its close box when acao
    // leaves it open.
    void abre(const QString& nrInteg, const QString& codigo, const QString& nome,
              std::function<void(TfrComentarios*)> acao) {
        // Proves that the handler ran, i.e. that the dialog was really shown modally.
        bool agiu = false;
        whenModal([&](QWidget* w) {
            auto* d = qobject_cast<TfrComentarios*>(w);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(frComentarios, d) << "the reference holds the dialog while it is shown";
            agiu = true;
            acao(d);
            // When the action left the dialog open, rejecting it lets the modal call return.
            if (d->isVisible())
                d->reject();
        });
        // Expected to return 0; afterwards frComentarios must be back to nullptr.
        EXPECT_EQ(pAbrirComentarios(TfrComentarios::staticMetaObject, frComentarios, nrInteg, codigo, nome), 0);
        EXPECT_TRUE(agiu);
        EXPECT_EQ(frComentarios, nullptr);
        EXPECT_FALSE(dmRegras->cdsComentarios.Active()) << "the comments dataset is closed afterwards";
    }
    void abreAgua(std::function<void(TfrComentarios*)> acao) {
        abre(agua, "000001", "ÁGUA MINERAL SEM GÁS 500ML", std::move(acao));
    }
    // Types at the cursor, a line at a time; substitui replaces the whole text.
    static void digita(TfrComentarios* d, const QString& texto, bool substitui = true) {
        // Select all followed by Delete empties the editor through key events, as a user would.
        if (substitui) {
            findControl<QPlainTextEdit>(*d, "DBTEXTO")->selectAll();
            QTest::keyClick(findControl<QPlainTextEdit>(*d, "DBTEXTO"), Qt::Key_Delete);
        } else {
            findControl<QPlainTextEdit>(*d, "DBTEXTO")->moveCursor(QTextCursor::End);
        }
        // Lines are joined by Return key presses, so "\nX" presses Return first and then types X.
        const QStringList linhas = texto.split(u'\n');
        for (qsizetype i = 0; i < linhas.size(); ++i) {
            if (i > 0)
                QTest::keyClick(findControl<QPlainTextEdit>(*d, "DBTEXTO"), Qt::Key_Return);
            // Characters outside ASCII get Key_unknown but still carry their text, so accented
            // letters are typed as well.
            for (QChar c : linhas[i])
                QTest::sendKeyEvent(QTest::Click, findControl<QPlainTextEdit>(*d, "DBTEXTO"),
                                    c.unicode() < 128 ? QTest::asciiToKey(char(c.unicode())) : Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
        }
    }
    // The stored comments of a product, read behind the program's back.
    QStringList guardados(const QString& nrInteg) const {
        // TEXTO is cast to varchar to read it as a string; rows are filtered by NR_INTEG here, not
        // in the SQL.
        QStringList texts;
        for (const QVariantList& r :
             db.rows("select NR_INTEG, cast(TEXTO as varchar(1000)) from COMENTARIOS order by NR_INTEG"))
            if (r[0].toString() == nrInteg)
                texts << r[1].toString();
        return texts;
    }

    const QString agua = "0000001001"; // a product without a comment
    const QString cafe = "0000001004"; // a product with one
    const QString textoCafe = "Fornecedor entrega às terças.\nConferir a data de torra no recebimento.";
};

TEST_F(ComentariosTest, SavedCommentIsShownWhenOpenedAgain) {
    // An apostrophe, an ampersand, accents and a line break must all come back unchanged.
    const QString texto = "Não empilhar mais de 5 caixas.\nO'Brien confere a validade & o lacre.";
    abreAgua([&](TfrComentarios* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Comentários / Observações"));
        EXPECT_EQ(findControl<QLineEdit>(*d, "edtCodigo")->text(), QStringLiteral("000001"));
        EXPECT_EQ(findControl<QLineEdit>(*d, "edtNome")->text(), QStringLiteral("ÁGUA MINERAL SEM GÁS 500ML"));
        // The code and name are shown but cannot be edited.
        EXPECT_FALSE(findControl<QGroupBox>(*d, "grpIdentificacao")->isEnabled());
        EXPECT_EQ(findControl<QPlainTextEdit>(*d, "DBTEXTO")->toPlainText(), QString());
        digita(d, texto);
        findControl<QPushButton>(*d, "btnSalvar")->click();
        // Saving accepts the dialog.
        EXPECT_EQ(d->result(), QDialog::Accepted);
    });
    EXPECT_EQ(guardados(agua), QStringList{texto});

    // Opened again: the saved text, which an edit replaces.
    abreAgua([&](TfrComentarios* d) {
        EXPECT_EQ(findControl<QPlainTextEdit>(*d, "DBTEXTO")->toPlainText(), texto);
        // Appends at the end without clearing, so the stored text must gain the suffix.
        digita(d, " Revisto.", false);
        findControl<QPushButton>(*d, "btnSalvar")->click();
    });
    EXPECT_EQ(guardados(agua), QStringList{texto + " Revisto."});
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(ComentariosTest, ClosingWithoutSavingLosesTheEdits) {
    struct Caso {
        const char* nome;
        bool comBotao; // "Fechar"; otherwise the close box
        bool cafe;     // the product with a comment; otherwise the one without
    } casos[] = {
        {"Fechar, stored comment", true, true},
        {"close box, stored comment", false, true},
        {"Fechar, no comment yet", true, false},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const QString nr = k.cafe ? cafe : agua;
        abre(nr, "X", "Y", [&](TfrComentarios* d) {
            EXPECT_EQ(findControl<QPlainTextEdit>(*d, "DBTEXTO")->toPlainText(), k.cafe ? textoCafe : QString());
            digita(d, "rascunho que não vale");
            if (k.comBotao)
                findControl<QPushButton>(*d, "btnFechar")->click();
            else
                d->close();
            // Both ways of closing must reject the dialog, so the typed draft is dropped.
            EXPECT_EQ(d->result(), QDialog::Rejected);
        });
        // The stored comment is unchanged, and the product without one still has no row.
        EXPECT_EQ(guardados(nr), k.cafe ? QStringList{textoCafe} : QStringList());
    }
}

TEST_F(ComentariosTest, RefusedSaveIsDiscarded) {
    abreAgua([&](TfrComentarios* d) {
        // Another workstation writes this product's comment first.
        db.exec("insert into COMENTARIOS (NR_INTEG, TEXTO) values ('0000001001', 'da outra estação')");
        digita(d, "desta estação");
        findControl<QPushButton>(*d, "btnSalvar")->click();
        // A refused save still closes the dialog, and no pending change is left behind.
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(dmRegras->cdsComentarios.ChangeCount(), 0) << "the refused row is discarded";
    });
    EXPECT_EQ(guardados(agua), QStringList{"da outra estação"});
}

TEST_F(ComentariosTest, PrintingBlankTextOnlyWarns) {
    // Empty text, spaces, and whitespace with line breaks all count as blank.
    for (const char* texto : {"", "   ", " \n\t\n "}) {
        SCOPED_TRACE(texto);
        messages->entries.clear();
        int previas = 0;
        abreAgua([&](TfrComentarios* d) {
            // Stands in for the preview window and counts how many times it is asked for.
            d->VisualizarImpressao = [&](QPrinter&) { ++previas; };
            digita(d, QString::fromUtf8(texto));
            findControl<QPushButton>(*d, "btnImprimir")->click();
            // After the warning the dialog stays open.
            EXPECT_TRUE(d->isVisible());
        });
        EXPECT_EQ(previas, 0);
        ASSERT_EQ(messages->entries.size(), 1u);
        EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
        EXPECT_EQ(messages->entries[0].text, QStringLiteral("Não há conteúdo para imprimir."));
    }
}

TEST_F(ComentariosTest, PrintingPreviewsOnePageWithTheTypedText) {
    const QString pdf = QDir(db.folder()).filePath("comentario.pdf");
    const QString acrescimo = "Guardar longe do sol.";
    PaginaQueGuardaTextos pagina;
    QImage imagem;
    QRectF quadro; // where the comment goes on the image
    int previas = 0;
    abre(cafe, "000004", "CAFÉ TORRADO E MOÍDO 500G", [&](TfrComentarios* d) {
        d->VisualizarImpressao = [&](QPrinter& printer) {
            ++previas;
            // Checks the printer that the dialog prepared: A4, portrait, and every margin within
            // 0.01 mm of 6.35 mm.
            const QPageLayout layout = printer.pageLayout();
            EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
            EXPECT_EQ(layout.orientation(), QPageLayout::Portrait);
            const QMarginsF margens = layout.margins(QPageLayout::Millimeter);
            for (double m : {margens.left(), margens.top(), margens.right(), margens.bottom()})
                EXPECT_NEAR(m, 6.35, 0.01);

            // Sends the same printer to a PDF file and prints the report into it.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            d->pImprimirRelatorio(&printer);

            QPainter gravador(&pagina);
            // Paints the page again onto the recording device, at its full A4 size in device
            // pixels.
            d->pDesenharPagina(gravador, QRectF(0, 0, 2480, 3508));
            gravador.end();

            // The page inside the margins at 96 dpi.
            imagem = QImage(QSize(743, 1074), QImage::Format_RGB32);
            // 3780 dots per metre is about 96 dpi, so text on the image is laid out at that
            // resolution.
            imagem.setDotsPerMeterX(3780);
            imagem.setDotsPerMeterY(3780);
            imagem.fill(Qt::white);
            QPainter p(&imagem);
            d->pDesenharPagina(p, imagem.rect());
            p.end();
            // Pixels per millimetre (about 3.78), so quadro is about 11 px from the left, 110 px
            // from the top, and 378 by 38 px.
            const double mm = 96 / 25.4;
            quadro = QRectF(3 * mm, 29 * mm, 100 * mm, 10 * mm);
        };
        // Adds a line break and the extra sentence after the stored text without saving it.
        digita(d, "\n" + acrescimo, false);
        findControl<QPushButton>(*d, "btnImprimir")->click();

        // The print dataset: one row with the boxes and the text as typed, not yet saved.
        ASSERT_EQ(d->cdsImpressao.RecordCount(), 1);
        EXPECT_EQ(d->cdsImpressao.FieldByName("CODIGO").AsString(), QStringLiteral("000004"));
        EXPECT_EQ(d->cdsImpressao.FieldByName("NOME").AsString(), QStringLiteral("CAFÉ TORRADO E MOÍDO 500G"));
        EXPECT_EQ(d->cdsImpressao.FieldByName("TEXTO").AsString(), textoCafe + "\n" + acrescimo);
        findControl<QPushButton>(*d, "btnFechar")->click();
    });
    ASSERT_EQ(previas, 1);

    QFile arquivo(pdf);
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    const QString conteudo = QString::fromLatin1(arquivo.readAll());
    // The lookahead stops "/Pages" from matching, so only page objects are counted; exactly one is
    // expected.
    EXPECT_EQ(conteudo.count(QRegularExpression("/Type\\s*/Page(?![s\\w])")), 1) << "one page";

    QStringList linhas;
    // Whitespace is trimmed from each text item, and every expected text must appear exactly once.
    for (const QString& t : pagina.texts)
        linhas << t.trimmed();
    for (const QString& esperado :
         {QStringLiteral("COMENTÁRIOS / OBSERVAÇÕES"), QStringLiteral("CÓDIGO:"), QStringLiteral("000004"),
          QStringLiteral("NOME:"), QStringLiteral("CAFÉ TORRADO E MOÍDO 500G"),
          QStringLiteral("Fornecedor entrega às terças."), QStringLiteral("Conferir a data de torra no recebimento."),
          acrescimo})
        EXPECT_EQ(linhas.count(esperado), 1) << esperado.toStdString() << " in " << linhas.join('|').toStdString();

    int escuros = 0;
    // Counts pixels darker than mid-grey inside quadro; more than 50 means text was painted there.
    for (int y = int(quadro.top()); y < int(quadro.bottom()); ++y)
        for (int x = int(quadro.left()); x < int(quadro.right()); ++x)
            if (qGray(imagem.pixel(x, y)) < 128)
                ++escuros;
    EXPECT_GT(escuros, 50) << "the comment is painted inside its frame";

    // Printing must leave the stored comment unchanged.
    EXPECT_EQ(guardados(cafe), QStringList{textoCafe}) << "printing saves nothing";
}
