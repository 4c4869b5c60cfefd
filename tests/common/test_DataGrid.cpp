#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DataGrid.h"

#include "MessageRecorder.h"
#include "TempFolder.h"

#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using platform::data::TClientDataSet;
using platform::data::TFieldType;
using platform::widgets::TDataGrid;

namespace {

class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        cds.AddField(QStringLiteral("CODIGO"), TFieldType::ftInteger);
        cds.AddField(QStringLiteral("DESCRICAO"), TFieldType::ftString, 30);
        cds.AddField(QStringLiteral("PRECO"), TFieldType::ftFloat);
        cds.CreateDataSet();
        for (int i = 1; i <= 4; ++i) {
            cds.Append();
            cds.FieldByName("CODIGO").SetAsInteger(i);
            cds.FieldByName("DESCRICAO").SetAsString(QStringLiteral("Item %1").arg(i));
            cds.FieldByName("PRECO").SetAsFloat(i);
            cds.Post();
        }
        cds.First();
        grid.resize(500, 300);
        grid.SetDataSet(&cds);
    }

    // The colour painted at the right end of a cell, away from its text.
    QColor painted(int row, int column = 1) {
        grid.show();
        QCoreApplication::processEvents();
        const QImage image = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(grid.model()->index(row, column));
        return image.pixelColor(cell.right() - 4, cell.center().y());
    }

    TClientDataSet cds{QStringLiteral("cdsGrade")};
    TDataGrid grid;
    const QColor even{255, 0, 0}, odd{0, 0, 255}, active{0, 160, 0};
};

} // namespace

TEST_F(DataGridTest, RowsTakeTheEvenOddAndActiveColours) {
    grid.SetColorEven(even);
    grid.SetColorOdd(odd);
    grid.SetColorActiveRow(active);
    struct Case {
        int recNo;         // current row of the dataset
        QColor colours[4]; // rows 0..3 of the grid
    } cases[] = {
        {1, {active, even, odd, even}},
        {3, {odd, even, active, even}},
        {4, {odd, even, odd, active}},
    };
    for (const Case& k : cases) {
        cds.SetRecNo(k.recNo);
        EXPECT_EQ(grid.currentIndex().row(), k.recNo - 1) << "the grid follows the dataset";
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(grid.RowColor(row), k.colours[row]) << "RecNo " << k.recNo << " row " << row;
            EXPECT_EQ(painted(row), k.colours[row]) << "RecNo " << k.recNo << " row " << row;
        }
    }
}

TEST_F(DataGridTest, InvalidColoursLeaveTheGridsOwnColours) {
    grid.SetColorOdd(odd);
    EXPECT_EQ(grid.RowColor(0), odd);
    EXPECT_FALSE(grid.RowColor(1).isValid());
    EXPECT_EQ(grid.RowColor(2), odd);
    EXPECT_EQ(painted(2), odd);
    EXPECT_EQ(painted(1), grid.palette().color(QPalette::Base));
    EXPECT_EQ(painted(0), grid.palette().color(QPalette::Active, QPalette::Highlight))
        << "no active-row colour: the current row shows the selection";
}

TEST_F(DataGridTest, ClickingARowMovesTheDataSet) {
    grid.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(2, 0)).center());
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(cds.FieldByName("CODIGO").AsInteger(), 3);
    EXPECT_EQ(grid.Col(), 1);
}

TEST_F(DataGridTest, TitleClicksReportTheShownColumn) {
    grid.show();
    QCoreApplication::processEvents();
    QSignalSpy spy(&grid, &TDataGrid::titleClick);
    QList<int> reported;
    grid.OnTitleClick = [&reported](int column) { reported << column; };
    auto clickTitle = [this](int logical) {
        QHeaderView* header = grid.horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2));
    };
    clickTitle(2);
    grid.DeleteColumn(0);
    clickTitle(2);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 1) << "PRECO is the second shown column once CODIGO is gone";
    EXPECT_EQ(reported, QList<int>({2, 1}));
    EXPECT_EQ(grid.ColumnField(1)->FieldName(), QStringLiteral("PRECO"));
}

TEST_F(DataGridTest, DeletedColumnsStayDeletedWhenTheDataSetChanges) {
    grid.DeleteColumn(1);
    ASSERT_EQ(grid.ColumnCount(), 2);
    cds.SetFilter(QStringLiteral("CODIGO > 2"));
    cds.SetFiltered(true);
    EXPECT_EQ(grid.model()->rowCount(), 2);
    cds.Close();
    cds.CreateDataSet();
    ASSERT_EQ(grid.model()->columnCount(), 3);
    EXPECT_EQ(grid.ColumnCount(), 2);
    EXPECT_EQ(grid.ColumnField(0)->FieldName(), QStringLiteral("CODIGO"));
    EXPECT_EQ(grid.ColumnField(1)->FieldName(), QStringLiteral("PRECO"));
    EXPECT_EQ(grid.ColumnField(2), nullptr);
    grid.DeleteColumn(5); // no such column
    EXPECT_EQ(grid.ColumnCount(), 2);
}

TEST_F(DataGridTest, DeletedColumnsFollowTheirFieldsWhenTheLayoutChanges) {
    TClientDataSet pesquisa;
    auto define = [&pesquisa](QStringList nomes) {
        pesquisa.Close();
        pesquisa.FieldDefs.clear();
        for (const QString& nome : nomes) {
            platform::data::TFieldDef def;
            def.Name = nome;
            def.Size = 10;
            pesquisa.FieldDefs.push_back(def);
        }
        pesquisa.CreateDataSet();
    };
    auto shown = [this] {
        QStringList nomes;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            nomes << grid.ColumnField(i)->FieldName();
        return nomes;
    };
    define({"CODIGO", "DESCRICAO", "PRECO"});
    grid.SetDataSet(&pesquisa);
    grid.DeleteColumn(1);
    ASSERT_EQ(shown(), QStringList({"CODIGO", "PRECO"}));
    define({"DESCRICAO", "CODIGO", "PRECO", "SALDO"});
    EXPECT_EQ(shown(), QStringList({"CODIGO", "PRECO", "SALDO"}));
    define({"codigo", "SALDO"});
    EXPECT_EQ(shown(), QStringList({"codigo", "SALDO"}));
    define({"SALDO", "Descricao"});
    EXPECT_EQ(shown(), QStringList({"SALDO"})) << "field names ignore letter case";
    grid.SetDataSet(nullptr);
}

TEST_F(DataGridTest, AnotherDataSetOrNone) {
    TClientDataSet outro;
    outro.AddField(QStringLiteral("NOME"), TFieldType::ftString, 10);
    outro.CreateDataSet();
    grid.SetDataSet(&outro);
    EXPECT_EQ(grid.DataSet(), &outro);
    EXPECT_EQ(grid.ColumnCount(), 1);
    EXPECT_EQ(grid.Col(), 0) << "an empty dataset has no current cell";
    grid.SetDataSet(nullptr);
    EXPECT_EQ(grid.DataSet(), nullptr);
    EXPECT_EQ(grid.ColumnCount(), 0);
    EXPECT_EQ(grid.ColumnField(0), nullptr);
}

namespace {

using platform::data::TDataSource;

// Typing into a grid over a source that may modify edits the dataset; a plain grid and a read-only
// source never open an editor.
TEST_F(DataGridTest, TypingIntoAGridOverAnEditableSourceEditsTheRow) {
    struct Case {
        const char* name;
        int source; // 0: none, 1: editable, 2: read-only
        bool edits;
    } cases[] = {{"plain grid", 0, false}, {"editable source", 1, true}, {"read-only source", 2, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TDataSource fonte(&cds, k.source == 1);
        if (k.source == 0)
            grid.SetDataSet(&cds);
        else
            grid.SetDataSource(&fonte);
        grid.show();
        QCoreApplication::processEvents();
        grid.setCurrentIndex(grid.model()->index(1, 1));
        QTest::keyClick(grid.viewport(), 'N');
        if (auto* editor = grid.viewport()->findChild<QLineEdit*>()) {
            QTest::keyClicks(editor, QStringLiteral("ovo"));
            QTest::keyClick(editor, Qt::Key_Return);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(cds.RecNo(), 2);
        EXPECT_EQ(cds.FieldByName("DESCRICAO").AsString(), k.edits ? QStringLiteral("Novo") : QStringLiteral("Item 2"));
        if (cds.State() != platform::data::TDataSetState::dsBrowse)
            cds.Cancel();
        grid.SetDataSet(nullptr);
    }
}

// A dataset that refuses to move reaches the error box; the grid goes on.
TEST_F(DataGridTest, ARefusedMoveGoesToTheErrorBox) {
    ScopedMessageRecorder messages;
    grid.show();
    cds.AfterScroll = [](TClientDataSet&) { throw platform::EDatabaseError(QStringLiteral("Linha bloqueada")); };
    grid.setCurrentIndex(grid.model()->index(2, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Linha bloqueada")});
    cds.AfterScroll = nullptr;
}

} // namespace

namespace {

// Designed columns: the fields shown, their order, titles and widths; deleting, appending and a layout
// file that brings back what was saved.
TEST_F(DataGridTest, TheColumnCollectionIsShownSavedAndRestored) {
    grid.SetColumns({{"DESCRICAO", "Descrição", 200}, {"CODIGO", "Código", 60}, {"NAO_EXISTE", "Outro", 0}});
    grid.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.ColumnCount(), 3);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
    EXPECT_EQ(grid.ColumnField(1)->FieldName(), QStringLiteral("CODIGO"));
    EXPECT_EQ(grid.ColumnField(2), nullptr) << "a field the dataset lacks shows an empty column";
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0)).toString(), QStringLiteral("Item 1"));
    EXPECT_EQ(grid.columnWidth(0), 200);

    grid.DeleteColumn(2);
    grid.AppendColumn(QStringLiteral("PRECO"), QStringLiteral("Preço"), 80);
    TempFolder pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("GridTeste.txt"));
    ASSERT_TRUE(grid.SaveColumns(arquivo));

    TDataGrid outra;
    outra.SetDataSet(&cds);
    EXPECT_EQ(outra.ColumnCount(), 3) << "every field before a layout is read";
    ASSERT_TRUE(outra.LoadColumns(arquivo));
    const auto colunas = outra.Columns();
    ASSERT_EQ(colunas.size(), 3u);
    EXPECT_EQ(colunas[0].FieldName, QStringLiteral("DESCRICAO"));
    EXPECT_EQ(colunas[1].Title, QStringLiteral("Código"));
    EXPECT_EQ(colunas[2].FieldName, QStringLiteral("PRECO"));
    EXPECT_EQ(colunas[2].Width, 80);
    cds.Close();
    cds.CreateDataSet();
    EXPECT_EQ(outra.ColumnCount(), 3) << "the collection stays when the dataset opens again";

    EXPECT_FALSE(outra.LoadColumns(pasta.filePath(QStringLiteral("nao-existe.txt"))));
    EXPECT_FALSE(outra.LoadColumns(pasta.write(QStringLiteral("vazio.txt"), "lixo sem colunas\n")));
    EXPECT_EQ(outra.ColumnCount(), 3) << "a file that is no layout changes nothing";
}

} // namespace
