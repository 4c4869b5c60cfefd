/*
 * Tests the chooser TfrColunas, which appends columns to the grid named by the global
 * vGridDestino. The fixture connects to the local database, opens a product query and designs a
 * target grid with two columns. abreEscolha fills dmRegras->cdsColunas with three candidate fields
 * and opens the chooser. Its InputQuery is replaced by a stub that records each question and
 * answers from confirma and resposta. The cases cover adding by double click or Enter, the colour
 * of odd rows read from CONFIG, and doing nothing when there is no target or no row.
 */
#include "FindControl.h"
#include "ModulesFixture.h"

#include "lookups/uFrColunas.h"
#include "platform/data/DataSetChain.h"
#include "platform/widgets/DataGrid.h"

#include <QPushButton>
#include <QTest>

#include <memory>

using platform::MsgStyle;
using platform::data::TClientDataSet;
using platform::data::TDataSetChain;
using platform::widgets::TDataGrid;

class ColunasTest : public ModulesFixture {
protected:
    void SetUp() override {
        ModulesFixture::SetUp();
        // The products dataset below needs this connection before it can open.
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));

        // The target: a results grid over products, designed with two columns.
        produtos = std::make_unique<TDataSetChain>(&DmConexao->FBConnection, "Produtos",
                                                   "select CODIGO, DESCRICAO, MARCA from PRODUTO order by ID");
        produtos->cds.Open();
        alvo.SetDataSet(&produtos->cds);
        // Each entry is field name, title and width.
        alvo.SetColumns({{"CODIGO", "Código", 60}, {"DESCRICAO", "Descrição", 330}});
        // The chooser appends to whatever grid this global points at; TearDown clears it again.
        vGridDestino = &alvo;
    }
    void TearDown() override {
        // The dialog goes first, and the grid lets go of the dataset before the dataset is
        // destroyed, so nothing keeps a pointer to a destroyed object.
        dialogo.reset();
        vGridDestino = nullptr;
        alvo.SetDataSet(nullptr);
        produtos.reset();
        ModulesFixture::TearDown();
    }

    // The column list as the product lookup fills it from PESQUISAS, then the chooser over it.
    void abreEscolha() {
        TClientDataSet& colunas = dmRegras->cdsColunas;
        colunas.CreateDataSet();
        // Rows in order: MARCA (0), NCM (1), UNIDADE (2); the cases pick rows by these indexes.
        for (const auto& [campo, descricao] : {std::pair{"MARCA", "Marca"}, {"NCM", "NCM"}, {"UNIDADE", "Unidade"}}) {
            colunas.Append();
            colunas.FieldByName("CAMPO").SetAsString(campo);
            colunas.FieldByName("DESCRICAO").SetAsString(descricao);
            colunas.Post();
        }
        // Leaves the cursor on row 0 when the dialog opens.
        colunas.First();
        dialogo = std::make_unique<TfrColunas>();
        // Records caption, prompt and the proposed value. When confirma is false it refuses and
        // leaves value alone; otherwise it overwrites value with resposta.
        dialogo->InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
            perguntas << QStringList{caption, prompt, value};
            if (!confirma)
                return false;
            value = resposta;
            return true;
        };
        dialogo->show();
        // Lets the shown dialog handle its pending events before the test reads the grid.
        QCoreApplication::processEvents();
    }

    // One "FIELD=Title" string per target column, in order, e.g. "CODIGO=Código".
    QStringList colunasDoAlvo() const {
        QStringList t;
        for (const auto& c : alvo.Columns())
            t << c.FieldName + "=" + c.Title;
        return t;
    }
    // Viewport rectangle of the description cell in the given row, used as the mouse target.
    QRect celula(int linha) const {
        TDataGrid* grid = findControl<platform::widgets::TDataGrid>(*dialogo, "gridConfigColunas");
        return grid->visualRect(grid->model()->index(linha, 1));
    }

    std::unique_ptr<TDataSetChain> produtos;
    TDataGrid alvo;
    std::unique_ptr<TfrColunas> dialogo;
    QList<QStringList> perguntas;
    bool confirma = true;
    QString resposta;
};

TEST_F(ColunasTest, ChosenRowBecomesALastColumnUnderTheCaptionTyped) {
    abreEscolha();
    EXPECT_EQ(dialogo->windowTitle(), QStringLiteral("Adicionar novos campos"));
    TDataGrid* grid = findControl<platform::widgets::TDataGrid>(*dialogo, "gridConfigColunas");
    ASSERT_EQ(grid->ColumnCount(), 2);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Campo"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
    EXPECT_EQ(grid->columnWidth(0), 120);
    EXPECT_EQ(grid->columnWidth(1), 370);

    const QStringList inicio{"CODIGO=Código", "DESCRICAO=Descrição"};
    struct Caso {
        const char* nome;
        int linha;  // row of the column list
        bool duplo; // double click; otherwise Enter
        bool confirma;
        const char* resposta;
        const char* proposto; // the row's DESCRICAO offered in the box
        const char* nova;     // the column appended, nullptr: none
    } casos[] = {
        {"double click, caption changed", 0, true, true, "Fabricante", "Marca", "MARCA=Fabricante"},
        {"Enter, caption kept", 2, false, true, "Unidade", "Unidade", "UNIDADE=Unidade"},
        {"cancelled", 1, true, false, "Outro", "NCM", nullptr},
        {"Enter, cancelled", 1, false, false, "", "NCM", nullptr},
    };
    // Grows only on confirmed cases: MARCA=Fabricante, then UNIDADE=Unidade; both cancelled cases
    // leave it alone, so the target ends with four columns.
    QStringList esperadas = inicio;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        perguntas.clear();
        confirma = k.confirma;
        resposta = QString::fromUtf8(k.resposta);
        if (k.duplo) {
            // The single click selects the row before the double click acts on it.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, celula(k.linha).center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, celula(k.linha).center());
        } else {
            grid->setCurrentIndex(grid->model()->index(k.linha, 0));
            QTest::keyClick(grid, Qt::Key_Return);
        }
        ASSERT_EQ(perguntas.size(), 1);
        // The box always proposes the row's DESCRICAO, even when the answer is cancelled.
        EXPECT_EQ(perguntas[0], QStringList({"Defina o nome da coluna", "Nome:", QString::fromUtf8(k.proposto)}));
        if (k.nova)
            esperadas << QString::fromUtf8(k.nova);
        EXPECT_EQ(colunasDoAlvo(), esperadas);
        EXPECT_TRUE(dialogo->isVisible()) << "the chooser stays open for further columns";
    }
    // The new columns show the product's values once the dataset has the field.
    produtos->cds.First();
    // Column 2 is the MARCA column added first; it shows the first product's brand.
    EXPECT_EQ(alvo.ColumnField(2)->AsString(), QStringLiteral("SERRA CLARA"));

    // btnPesquisar leaves the target's columns as they are and the dialog open.
    findControl<QAbstractButton>(*dialogo, "btnPesquisar")->click();
    EXPECT_EQ(colunasDoAlvo(), esperadas);
    EXPECT_TRUE(dialogo->isVisible());
    findControl<QPushButton>(*dialogo, "btnFechar")->click();
    EXPECT_FALSE(dialogo->isVisible());
    EXPECT_EQ(colunasDoAlvo(), esperadas) << "closing the chooser keeps what it added";
}

TEST_F(ColunasTest, OddRowsTakeTheStoredColourOrSkyBlue) {
    // The colour expected whenever CONFIG gives no usable value.
    const QColor azulCeu(166, 202, 240);
    struct Caso {
        const char* nome;
        const char* sql; // how CONFIG is left for SISTEMA/CORGRID
        QColor cor;
        bool aviso;
    } casos[] = {
        {"named colour", "update CONFIG set VALOR = 'clRed' where SESSAO = 'SISTEMA' and CONTEUDO = 'CORGRID'",
         QColor(255, 0, 0), false},
        {"number", "update CONFIG set VALOR = '$0000FF00' where SESSAO = 'SISTEMA' and CONTEUDO = 'CORGRID'",
         QColor(0, 255, 0), false},
        {"empty", "update CONFIG set VALOR = '' where SESSAO = 'SISTEMA' and CONTEUDO = 'CORGRID'", azulCeu, false},
        {"missing", "delete from CONFIG where SESSAO = 'SISTEMA' and CONTEUDO = 'CORGRID'", azulCeu, true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        // Cases build on each other: each one rewrites CONFIG before the dialog opens, and the
        // last deletes the row.
        db.exec(k.sql);
        messages->entries.clear();
        abreEscolha();
        EXPECT_EQ(findControl<platform::widgets::TDataGrid>(*dialogo, "gridConfigColunas")->ColorOdd(), k.cor);
        // RowColor(2) is the third row, which takes the odd colour.
        EXPECT_EQ(findControl<platform::widgets::TDataGrid>(*dialogo, "gridConfigColunas")->RowColor(2), k.cor)
            << "the third row is odd";
        // Only the missing CONFIG row warns; an empty value falls back to the default colour
        // without a message.
        ASSERT_EQ(messages->entries.size(), k.aviso ? 1u : 0u);
        if (k.aviso) {
            EXPECT_EQ(messages->entries[0].style, MsgStyle::Warning);
        }
        // Destroyed so the next case opens a new chooser, which reads CONFIG again.
        dialogo.reset();
    }
}

TEST_F(ColunasTest, NothingIsAddedWithoutATargetGridOrARow) {
    abreEscolha();
    vGridDestino = nullptr;
    // Called directly: with no target grid, no question is asked.
    dialogo->gridConfigColunasDblClick();
    EXPECT_TRUE(perguntas.isEmpty());

    vGridDestino = &alvo;
    // With an empty list there is no current row, so again no question is asked and the target
    // keeps its two columns.
    dmRegras->cdsColunas.EmptyDataSet();
    dialogo->gridConfigColunasDblClick();
    EXPECT_TRUE(perguntas.isEmpty());
    EXPECT_EQ(colunasDoAlvo(), QStringList({"CODIGO=Código", "DESCRICAO=Descrição"}));
}
