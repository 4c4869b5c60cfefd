/*
 * Tests text and dataset helpers from uFuncoes. Two accent strippers are covered with different
 * tables: fTiraAcento changes only the letters of its own list, and fRemoveAcentos changes ranges
 * of Latin-1 letters. The file also covers character substitution, punctuation removal and the
 * digits-only check. criaDataSet builds small in-memory datasets for the dataset helpers:
 * pFechaDataSets, pDeletarColuna on a TDataGrid, and pFormataCampoValor. The money format is
 * checked against DataFixture's database, both in each field's DisplayText and in the grid's
 * model.
 */
#include "DataFixture.h"
#include "common/uFuncoes.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DataGrid.h"

#include <gtest/gtest.h>

#include <iterator>

using platform::data::TClientDataSet;
using platform::data::TFieldType;

namespace {

// The test strings are UTF-8 literals and must be decoded as UTF-8, not Latin-1, so that accented
// letters arrive as single characters.
QString u8(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

TEST(Funcoes, TiraAcentoReplacesOnlyTheLettersOfItsTable) {
    struct Case {
        const char *texto, *esperado;
    } cases[] = {
        {"AÇÃO", "ACAO"},
        {"àâêôûãõáéíóúçüÀÂÊÔÛÃÕÁÉÍÓÚÇÜ", "aaeouaoaeioucuAAEOUAOAEIOUCU"},
        {"È", "È"},
        {"ñ", "ñ"},
        {"èìòùäëïöÈÌÒÙÄËÏÖñÑ", "èìòùäëïöÈÌÒÙÄËÏÖñÑ"},
        {"São Paulo - SP, nº 1", "Sao Paulo - SP, nº 1"},
        {"", ""},
    };
    // È, ñ and nº are outside fTiraAcento's list and come back unchanged. Only the letters in the
    // second case are replaced.
    for (const Case& k : cases)
        EXPECT_EQ(fTiraAcento(u8(k.texto)), u8(k.esperado)) << k.texto;
}

TEST(Funcoes, RemoveAcentosFollowsTheLatin1Table) {
    // Ranges are inclusive. A code in none of them, such as 197 (between 196 and 199), must come
    // back unchanged.
    struct Range {
        char16_t first, last;
        char base;
    } table[] = {
        {192, 196, 'A'}, {199, 199, 'C'}, {200, 203, 'E'}, {204, 207, 'I'}, {209, 209, 'N'},
        {210, 214, 'O'}, {217, 220, 'U'}, {224, 228, 'a'}, {231, 231, 'c'}, {232, 235, 'e'},
        {236, 239, 'i'}, {241, 241, 'n'}, {242, 246, 'o'}, {249, 252, 'u'},
    };
    // Every code up to Latin Extended-B: the table's letters become their base letter, all others stay.
    for (char16_t code = 1; code < 0x250; ++code) {
        // Codes 1 up to 0x24F are checked, and each one's default expectation is to stay as it is.
        QChar expected(code);
        for (const Range& r : table)
            if (code >= r.first && code <= r.last)
                expected = QLatin1Char(r.base);
        // The x and y on either side prove that the neighbouring characters are untouched and the
        // length is kept.
        const QString text = QStringLiteral("x") + QChar(code) + QStringLiteral("y");
        EXPECT_EQ(fRemoveAcentos(text), QStringLiteral("x") + expected + QStringLiteral("y")) << "code " << int(code);
    }
    struct Case {
        const char *texto, *esperado;
    } cases[] = {
        {"AÇÃO", "ACAO"},
        {"È", "E"},
        {"ñ", "n"},
        {"ÅÆØÝåæøýÿß", "ÅÆØÝåæøýÿß"},
        {"Coração de São João", "Coracao de Sao Joao"},
        {"", ""},
    };
    // Unlike fTiraAcento, this function turns È and ñ into base letters. The letters in the fourth
    // case lie outside its ranges and stay.
    for (const Case& k : cases)
        EXPECT_EQ(fRemoveAcentos(u8(k.texto)), u8(k.esperado)) << k.texto;
}

TEST(Funcoes, SubstituiCaracterReplacesEveryOccurrence) {
    struct Case {
        const char* texto;
        char de, para;
        const char* esperado;
    } cases[] = {
        {"1,5", ',', '.', "1.5"},
        {"1,234,56", ',', '.', "1.234.56"},
        {"01-02-2024", '-', '\\', "01\\02\\2024"},
        {"sem virgula", ',', '.', "sem virgula"},
        {"", ',', '.', ""},
    };
    // Every occurrence is replaced, including with a backslash. Text without the character, and
    // empty text, come back as they were.
    for (const Case& k : cases)
        EXPECT_EQ(fSubstituiCaracter(u8(k.texto), QLatin1Char(k.de), QLatin1Char(k.para)), u8(k.esperado)) << k.texto;
}

TEST(Funcoes, TiraPontuacaoRemovesTheSeparatorsOnly) {
    struct Case {
        const char *texto, *esperado;
    } cases[] = {
        {"12.345.678/0001-95", "12345678000195"},
        {"(11) 3333-4444; ramal 5", "11 33334444 ramal 5"},
        {"a\\b,c.d-e/f;g(h)i", "abcdefghi"},
        {"R$ 1.234,56 + 10% _#", "R$ 123456 + 10% _#"},
        {"", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(fTiraPontuacao(u8(k.texto)), u8(k.esperado)) << k.texto;
    // The 18-character input leaves its 14 digits.
    EXPECT_EQ(fTiraPontuacao(u8("12.345.678/0001-95")).size(), 14);
}

TEST(Funcoes, SoNumerosAcceptsOnlyAsciiDigits) {
    struct Case {
        const char* texto;
        bool esperado;
    } cases[] = {
        {"", false},    {"0123", true}, {"12-3", false}, {"9", true},  {" 12", false},
        {"12 ", false}, {"1.0", false}, {"١٢", false},   {"²", false}, {"00000000000000000000", true},
    };
    // Empty text is false. Surrounding spaces, signs and points fail, and so do Unicode digits
    // outside 0–9. A run of twenty digits still passes.
    for (const Case& k : cases)
        EXPECT_EQ(fSoNumeros(u8(k.texto)), k.esperado) << k.texto;
}

namespace {

// An in-memory dataset with a few rows.
void criaDataSet(TClientDataSet& cds, int linhas = 3) {
    // The fields must be added before CreateDataSet, which makes the empty in-memory table.
    cds.AddField(QStringLiteral("CODIGO"), TFieldType::ftInteger);
    cds.AddField(QStringLiteral("DESCRICAO"), TFieldType::ftString, 30);
    cds.AddField(QStringLiteral("PRECO"), TFieldType::ftFloat);
    cds.CreateDataSet();
    // Row i gets CODIGO i, DESCRICAO "Produto i" and PRECO i*1.5, so the default three rows have
    // prices 1.5, 3.0 and 4.5.
    for (int i = 1; i <= linhas; ++i) {
        cds.Append();
        cds.FieldByName("CODIGO").SetAsInteger(i);
        cds.FieldByName("DESCRICAO").SetAsString(QStringLiteral("Produto %1").arg(i));
        cds.FieldByName("PRECO").SetAsFloat(i * 1.5);
        cds.Post();
    }
    // Leaves the cursor on the first row.
    cds.First();
}

// A module-shaped object. Its DataSets() list holds a null entry between the two datasets, which
// pFechaDataSets must step over.
struct ModuloDeTeste {
    TClientDataSet cdsUm{QStringLiteral("cdsUm")};
    TClientDataSet cdsDois{QStringLiteral("cdsDois")};
    TDataSetList DataSets() { return {&cdsUm, nullptr, &cdsDois}; }
};

} // namespace

TEST(Funcoes, FechaDataSetsClosesEveryDataSetOfTheModule) {
    ModuloDeTeste modulo;
    criaDataSet(modulo.cdsUm);
    criaDataSet(modulo.cdsDois);
    ASSERT_TRUE(modulo.cdsUm.Active());
    ASSERT_TRUE(modulo.cdsDois.Active());
    // pFechaDataSets takes either a module, through its DataSets(), or a TDataSetList directly.
    pFechaDataSets(modulo);
    EXPECT_FALSE(modulo.cdsUm.Active());
    EXPECT_FALSE(modulo.cdsDois.Active());

    TClientDataSet avulso;
    criaDataSet(avulso);
    pFechaDataSets(TDataSetList{&avulso});
    EXPECT_FALSE(avulso.Active());
    pFechaDataSets(TDataSetList{&avulso}); // closing a closed dataset is harmless
    EXPECT_FALSE(avulso.Active());
}

// Money columns as the product lookup reads them from the database, shown in a grid.
class FormataCampoValorTest : public DataFixture {};

TEST_F(FormataCampoValorTest, ShowsThousandsAndTwoDecimals) {
    // A cost or price column and a margin column, as the product table has them.
    db.exec(QStringLiteral("create table T_VALORES (ID integer not null primary key, PRECO numeric(15,4), "
                           "MARGEM numeric(9,2))"));
    struct Case {
        const char* valor; // as stored; null for none
        const char* mostrado;
        bool naMargem; // the margin column holds it too (else it is null there)
    } cases[] = {
        {"1234.5", "1.234,50", true},
        {"-1234.5", "-1.234,50", true},
        {"0", "0,00", true},
        {"0.5", "0,50", true},
        {"-0.75", "-0,75", true},
        {"7", "7,00", true},
        {"999.99", "999,99", true},
        {"1000", "1.000,00", true},
        {"1234567.891", "1.234.567,89", true},
        {"1234567.8951", "1.234.567,90", true},
        {"12345678901.2345", "12.345.678.901,23", false},
        {"-12345678901.2345", "-12.345.678.901,23", false},
        {"99999999999.9999", "100.000.000.000,00", false},
        {nullptr, "", true},
    };
    // IDs follow the order of the cases, so "order by ID" returns the rows in case order.
    int id = 0;
    for (const Case& k : cases) {
        // A missing value becomes the SQL literal null. The other values are inserted as bare
        // numeric literals.
        const QString valor = k.valor ? QString::fromLatin1(k.valor) : QStringLiteral("null");
        // The two-argument arg fills %2 with the PRECO value and %3 with the MARGEM value.
        db.exec(QStringLiteral("insert into T_VALORES (ID, PRECO, MARGEM) values (%1, %2, %3)")
                    .arg(++id)
                    .arg(valor, k.naMargem ? valor : QStringLiteral("null")));
    }

    const auto c = chain(QStringLiteral("select ID, PRECO, MARGEM from T_VALORES order by ID"));
    c->cds.Open();
    // The format is applied to the opened dataset's fields, so the grid attached afterwards shows
    // formatted text.
    pFormataCampoValor(c->cds.FieldByName("PRECO"));
    pFormataCampoValor(c->cds.FieldByName("MARGEM"));
    platform::widgets::TDataGrid grid;
    grid.resize(600, 400);
    grid.SetDataSet(&c->cds);
    // Finds the grid column shown for a field name, or returns -1 if none.
    auto coluna = [&grid](const char* nome) {
        for (int i = 0; i < grid.ColumnCount(); ++i)
            if (grid.ColumnField(i)->FieldName() == QLatin1String(nome))
                return i;
        return -1;
    };
    const int preco = coluna("PRECO"), margem = coluna("MARGEM");
    ASSERT_GE(preco, 0);
    ASSERT_GE(margem, 0);

    ASSERT_EQ(c->cds.RecordCount(), int(std::size(cases)));
    c->cds.First();
    // The row index and the dataset cursor advance together, so row follows cases[row].
    for (int row = 0; row < int(std::size(cases)); ++row, c->cds.Next()) {
        const Case& k = cases[row];
        const char* caso = k.valor ? k.valor : "null";
        const QString mostrado = QString::fromLatin1(k.mostrado);
        EXPECT_EQ(c->cds.FieldByName("PRECO").DisplayText(), mostrado) << caso;
        // The grid shows the same text as the field's DisplayText.
        EXPECT_EQ(grid.model()->index(row, preco).data().toString(), mostrado) << caso;
        EXPECT_EQ(grid.model()->index(row, margem).data().toString(), k.naMargem ? mostrado : QString()) << caso;
    }
}

// Col() counts from 1: making shown column k current gives Col() == k + 1, and 0 means no current
// cell.
TEST(Funcoes, DeletarColunaRemovesTheColumnUnderTheCursor) {
    TClientDataSet cds;
    criaDataSet(cds);
    platform::widgets::TDataGrid grid;
    grid.resize(400, 200);
    grid.SetDataSet(&cds);
    auto shownFields = [&grid] {
        QStringList names;
        for (int i = 0; i < grid.ColumnCount(); ++i)
            names << grid.ColumnField(i)->FieldName();
        return names;
    };

    // No cell is current: Col() is 0, nothing to remove.
    grid.selectionModel()->clearCurrentIndex();
    ASSERT_EQ(grid.Col(), 0);
    pDeletarColuna(&grid);
    EXPECT_EQ(shownFields(), QStringList({"CODIGO", "DESCRICAO", "PRECO"}));

    struct Case {
        int coluna; // shown column made current
        QStringList restantes;
    } cases[] = {
        {1, {"CODIGO", "PRECO"}},
        {1, {"CODIGO"}},
        {0, {}},
    };
    for (const Case& k : cases) {
        // The model index is built from the field's own Index(), not from the shown position k,
        // because the two stop matching once columns are removed. Trace: removing shown column 1
        // drops DESCRICAO, then shown column 1 is PRECO, then shown column 0 is CODIGO.
        grid.setCurrentIndex(grid.model()->index(0, grid.ColumnField(k.coluna)->Index()));
        ASSERT_EQ(grid.Col(), k.coluna + 1);
        pDeletarColuna(&grid);
        EXPECT_EQ(shownFields(), k.restantes) << "after removing shown column " << k.coluna;
    }
    // A null grid must be accepted without a crash.
    pDeletarColuna(nullptr);
}
