/*
 * Tests TCalculos against the fixture's database: the discount apportionment CRateitoDesconto,
 * plus fTribIcmsCfop and CBaseSubsIcms. For apportionment, items go into ITENS_PD as raw SQL under
 * a document number. A dataset is then opened on that document's rows in ITEM order, the
 * calculation writes VLR_DESC into it, and the result is read back, either saved and fetched as
 * text or taken raw from the dataset. One test checks fixed cases by name. A second draws 200
 * random documents and compares them with PassosDoDocumento, a plain integer rewrite of the steps.
 * proximoId is shared by every insert in a test so each row gets a fresh ID.
 */
#include "ModulesFixture.h"
#include "platform/core/Errors.h"
#include "platform/data/DataSetChain.h"
#include "sales/Notas.Controller.Calculos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

using platform::Currency;

namespace {

// Dereferences FromString's result without a check, so every literal passed here must be one that
// FromString accepts.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// The texts go into the insert statement verbatim. pcTotal left null makes the database compute
// PC_TOTAL as QTDE * PC_UNIT.
struct Item {
    const char* qtde;
    const char* unitario;
    const char* aplDesc;
    const char* pcTotal = nullptr; // QTDE x PC_UNIT when not given
};

class CalculosBancoTest : public LocalModulesFixture {
protected:
    // ID and ITEM both take the incremented proximoId, so ITEM order is insertion order. VLR_DESC
    // starts at 7.77 so a row the calculation leaves untouched can be told from one it set to
    // zero.
    void InsereItens(const QString& nrInteg, const std::vector<Item>& itens) {
        for (const Item& item : itens) {
            ++proximoId;
            db.exec(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, QTDE, PC_UNIT, PC_TOTAL, VLR_DESC, "
                                   "APL_DESC) values (%1, '%2', %1, %3, %4, %5, 7.77, '%6')")
                        .arg(proximoId)
                        .arg(nrInteg, QString::fromLatin1(item.qtde), QString::fromLatin1(item.unitario),
                             item.pcTotal ? QString::fromLatin1(item.pcTotal)
                                          : QStringLiteral("%1 * %2").arg(QString::fromLatin1(item.qtde),
                                                                          QString::fromLatin1(item.unitario)),
                             QString::fromLatin1(item.aplDesc)));
        }
    }

    // Opens the items of a document, runs the apportionment and saves the rows.
    void Rateia(const QString& tabela, const QString& nrInteg, Currency desconto, Currency totPR) {
        // Ordering by ITEM keeps the last inserted item last, and that is the row the remainder
        // lands on.
        platform::data::TDataSetChain itens(&DmConexao->FBConnection, QStringLiteral("Itens"),
                                            QStringLiteral("select ID, QTDE, PC_UNIT, VLR_DESC from ITENS_PD "
                                                           "where NR_INTEG = :NR_INTEG order by ITEM"));
        itens.cds.Params.ParamByName(QStringLiteral("NR_INTEG")).SetAsString(nrInteg);
        itens.cds.Open();
        TCalculos calc;
        calc.CRateitoDesconto(tabela, nrInteg, desconto, itens.cds, totPR);
        // ASSERT in a void helper returns only from the helper, so the calling test goes on
        // checking after a failed save.
        ASSERT_EQ(itens.cds.ApplyUpdates(0), 0);
    }

    // Returns VLR_DESC as text, one query per row in ITEM order, the rows clause picking the i-th
    // row counting from 1. The cast makes values compare as strings such as "3.33".
    std::vector<QString> Descontos(const QString& nrInteg) {
        std::vector<QString> r;
        const int n =
            db.scalar(QStringLiteral("select count(*) from ITENS_PD where NR_INTEG = '%1'").arg(nrInteg)).toInt();
        for (int i = 0; i < n; ++i)
            r.push_back(db.scalar(QStringLiteral("select cast(VLR_DESC as varchar(20)) from ITENS_PD "
                                                 "where NR_INTEG = '%1' order by ITEM rows %2 to %2")
                                      .arg(nrInteg)
                                      .arg(i + 1))
                            .toString());
        return r;
    }

    int proximoId = 1000;
};

// One named document: its items, the discount, the total handed to the calculation ("0" where the
// table's total is to be read) and the expected VLR_DESC texts in ITEM order.
struct CasoRateio {
    const char* nome;
    std::vector<Item> itens;
    const char* desconto;
    const char* totPR;
    std::vector<QString> esperado;
};

TEST_F(CalculosBancoTest, RateioSpreadsTheWholeDiscountWithinEachRow) {
    const std::vector<CasoRateio> casos = {
        {"three equal rows, remainder on the last",
         {{"1", "10", "S"}, {"1", "10", "S"}, {"1", "10", "S"}},
         "10",
         "30",
         {"3.33", "3.33", "3.34"}},
        {"total read from the table", {{"1", "10", "S"}, {"1", "0.01", "S"}}, "10.01", "0", {"10.00", "0.01"}},
        {"last row without room passes the remainder back",
         {{"1", "1", "S"}, {"1", "1", "S"}, {"1", "0", "S"}},
         "1.01",
         "2",
         {"0.50", "0.51", "0.00"}},
        {"a caller's total is taken as it comes", {{"1", "10", "S"}, {"1", "10", "S"}}, "10", "10", {"10.00", "0.00"}},
        {"negative row takes nothing", {{"-1", "10", "S"}, {"1", "20", "S"}}, "5", "20", {"0.00", "5.00"}},
        {"whole amount", {{"2", "1.25", "S"}, {"3", "0.50", "S"}}, "4", "4", {"2.50", "1.50"}},
        {"zero discount clears", {{"1", "10", "S"}, {"1", "10", "S"}}, "0", "20", {"0.00", "0.00"}},
        {"k = 0.12 on a total read from the table: each row cut to the cent, the cent left on the last",
         {{"3", "510.35", "S"}, {"12", "85", "S"}, {"2", "175.55", "S"}, {"4", "173.73", "S"}, {"1", "680.29", "S"}},
         "513.28",
         "0",
         {"183.72", "122.40", "42.13", "83.39", "81.64"}},
        {"negative discount, remainder on the last",
         {{"1", "10", "S"}, {"1", "10", "S"}, {"1", "10", "S"}},
         "-10",
         "30",
         {"-3.33", "-3.33", "-3.34"}},
        {"negative discount on a total read from the table",
         {{"1", "10", "S"}, {"1", "0.05", "S"}},
         "-1",
         "0",
         {"-0.99", "-0.01"}},
        // Where the steps would leave a row outside 0 .. its own amount, or the table's total is not the rows',
        // the rows' amounts share the discount instead.
        {"k rounded down to 0 would leave the last row more than its amount",
         {{"1", "9999.99", "S"}, {"1", "0.01", "S"}},
         "0.50",
         "10000",
         {"0.49", "0.01"}},
        {"k rounded up would take the last row below zero",
         {{"1", "9999.99", "S"}, {"1", "0.01", "S"}},
         "1.50",
         "10000",
         {"1.49", "0.01"}},
        {"negative discount whose last row would turn positive",
         {{"1", "9999.99", "S"}, {"1", "0.01", "S"}},
         "-1.50",
         "10000",
         {"-1.49", "-0.01"}},
        {"a caller's total too small takes the last row below zero",
         {{"1", "10", "S"}, {"1", "10", "S"}, {"1", "5", "S"}},
         "6",
         "12",
         {"2.40", "2.40", "1.20"}},
        {"a caller's total so small a row before the last would take more than its amount",
         {{"1", "10", "S"}, {"1", "100", "S"}},
         "100",
         "50",
         {"9.09", "90.91"}},
        {"table total net of the items' own discounts",
         {{"1", "10", "S", "8"}, {"1", "10", "S", "8"}},
         "4",
         "0",
         {"2.00", "2.00"}},
        {"table total without a row of the dataset that takes no discount",
         {{"1", "10", "S"}, {"1", "10", "N"}, {"1", "10", "S"}},
         "6",
         "0",
         {"2.00", "2.00", "2.00"}},
    };
    // Each case gets its own document, R1, R2 and so on, so rows of earlier cases never enter a
    // later case's dataset.
    int n = 0;
    for (const CasoRateio& caso : casos) {
        const QString doc = QStringLiteral("R%1").arg(++n);
        InsereItens(doc, caso.itens);
        Rateia(QStringLiteral("ITENS_PD"), doc, C(caso.desconto), C(caso.totPR));
        EXPECT_EQ(Descontos(doc), caso.esperado) << caso.nome;
    }
}

// One item row in raw ten-thousandths.
struct Linha {
    std::int64_t qtde;
    std::int64_t unitario;
};

// The document's steps written out plainly on whole numbers of ten-thousandths: k = desconto / total to four
// decimals, ties to the even neighbour; each row QTDE x PC_UNIT x k (in 10^-12) cut toward zero to the cent; the
// last row takes the difference between the discount and the sum of the rows.
std::vector<std::int64_t> PassosDoDocumento(std::int64_t desconto, std::int64_t total,
                                            const std::vector<Linha>& linhas) {
    using I = __int128;
    // Both amounts are in ten-thousandths, so scaling the discount by 10^4 makes the quotient k in
    // ten-thousandths. Example: 10 over 30 gives 10^9 / 300000 = 3333 rest 100000, and 2 x 100000
    // < 300000 leaves k = 3333.
    const I num = I(desconto) * 10000;
    const I a = num < 0 ? -num : num;
    const I b = total < 0 ? -I(total) : I(total);
    I k = a / b;
    const I resto = a % b;
    // Rounding is done on magnitudes and the sign applied afterwards, so a tie goes to the even
    // neighbour on either side of zero. b must not be zero, which is why the caller skips a zero
    // total.
    if (2 * resto > b || (2 * resto == b && k % 2 == 1))
        ++k;
    if ((num < 0) != (total < 0))
        k = -k;
    std::vector<std::int64_t> partes;
    I soma = 0;
    for (const Linha& l : linhas) {
        // The product is in 10^-12; dividing by 10^10 leaves whole cents, and C++ integer division
        // cuts toward zero for negative shares too. For 1 x 10 at k 3333: 3.333 x 10^12 / 10^10 =
        // 333 cents.
        const I centavos = I(l.qtde) * l.unitario * k / I(10000000000LL);
        partes.push_back(std::int64_t(centavos * 100));
        soma += partes.back();
    }
    // The last row absorbs whatever the cut cents left over; linhas must not be empty, since
    // back() on an empty vector is undefined.
    partes.back() += std::int64_t(desconto - soma);
    return partes;
}

// QTDE x PC_UNIT to the cent, half up, as the row's PC_TOTAL is stored.
std::int64_t PcTotal(const Linha& l) {
    // The product is in 10^-8; adding half a cent's worth and dividing by 10^6 rounds to cents,
    // half up for positive products, and x100 returns to ten-thousandths. Example: 3 x 510.35
    // gives 153105 cents.
    return std::int64_t((__int128(l.qtde) * l.unitario + 500000) / 1000000 * 100);
}

// Whether each share lies between 0 and the row's own amount, on the discount's side.
bool DentroDasLinhas(std::int64_t desconto, const std::vector<Linha>& linhas, const std::vector<std::int64_t>& partes) {
    for (size_t i = 0; i < linhas.size(); ++i) {
        // Flipping the sign for a negative discount lets a single test cover both sides; parte x
        // 10000 brings ten-thousandths to the 10^-8 scale of QTDE x PC_UNIT.
        const __int128 parte = desconto < 0 ? -__int128(partes[i]) : __int128(partes[i]);
        if (parte < 0 || parte * 10000 > __int128(linhas[i].qtde) * linhas[i].unitario)
            return false;
    }
    return true;
}

TEST_F(CalculosBancoTest, RateioFollowsTheDocumentStepsOnOrdinaryDocuments) {
    // A fixed seed makes the draw repeat from run to run on a given standard library, so a failing
    // document can be reproduced from its description.
    std::mt19937 sorteio(20240611);
    auto entre = [&](std::int64_t de, std::int64_t ate) {
        return std::uniform_int_distribution<std::int64_t>(de, ate)(sorteio);
    };
    int casos = 0;
    // Only accepted documents count, so skipped draws do not shorten the run below 200.
    while (casos < 200) {
        // 1 to 6 rows: whole or fractional quantities, prices in cents or with four decimals.
        std::vector<Linha> linhas(size_t(entre(1, 6)));
        __int128 montantes = 0;
        std::int64_t totalTabela = 0;
        for (Linha& l : linhas) {
            // Half the quantities are whole, 1 to 20; the rest run from 0.001 to 50 in steps of
            // 0.001.
            l.qtde = entre(0, 1) ? entre(1, 20) * 10000 : entre(1, 50000) * 10;
            // Three prices in four are whole cents up to 999.99; the rest have four decimals from
            // 0.0100 to 999.9999.
            l.unitario = entre(0, 3) ? entre(1, 99999) * 100 : entre(100, 9999999);
            montantes += __int128(l.qtde) * l.unitario; // 10^-8
            totalTabela += PcTotal(l);
        }
        // Half the documents read their total from the table, the others give the rows' amounts to 4 decimals.
        const bool daTabela = casos % 2 == 0;
        // montantes is in 10^-8; adding 5000 and dividing by 10^4 rounds it half up to
        // ten-thousandths.
        const std::int64_t total = daTabela ? totalTabela : std::int64_t((montantes + 5000) / 10000);
        // A discount under 30 % of the rows, to the cent; one in four negative.
        std::int64_t desconto = std::int64_t(montantes * entre(0, 2999) / 10000 / 1000000) * 100;
        if (entre(0, 3) == 0)
            desconto = -desconto;
        // A table total can round to zero for tiny rows such as 0.001 x 0.01, and the reference
        // steps divide by it.
        if (total == 0)
            continue;
        const std::vector<std::int64_t> esperado = PassosDoDocumento(desconto, total, linhas);
        // A draw whose steps would go wrong is not an ordinary document; those are cases of their own.
        if (!DentroDasLinhas(desconto, linhas, esperado))
            continue;
        ++casos;

        const QString doc = QStringLiteral("A%1").arg(casos);
        QString descricao =
            QStringLiteral("%1: discount %2, total %3%4, rows")
                .arg(doc, Currency::FromRaw(desconto).ToPlainString(), Currency::FromRaw(total).ToPlainString(),
                     daTabela ? QStringLiteral(" from the table") : QString());
        for (const Linha& l : linhas) {
            ++proximoId;
            const QString qtde = Currency::FromRaw(l.qtde).ToPlainString();
            const QString unitario = Currency::FromRaw(l.unitario).ToPlainString();
            descricao += QStringLiteral(" %1 x %2").arg(qtde, unitario);
            // Here VLR_DESC starts at 0 and every row accepts discounts ('S'), so all rows share
            // the discount.
            db.exec(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, QTDE, PC_UNIT, PC_TOTAL, VLR_DESC, "
                                   "APL_DESC) values (%1, '%2', %1, %3, %4, %5, 0, 'S')")
                        .arg(proximoId)
                        .arg(doc, qtde, unitario, Currency::FromRaw(PcTotal(l)).ToPlainString()));
        }
        platform::data::TDataSetChain itens(&DmConexao->FBConnection, QStringLiteral("Itens"),
                                            QStringLiteral("select ID, QTDE, PC_UNIT, VLR_DESC from ITENS_PD "
                                                           "where NR_INTEG = :NR_INTEG order by ITEM"));
        itens.cds.Params.ParamByName(QStringLiteral("NR_INTEG")).SetAsString(doc);
        itens.cds.Open();
        TCalculos calc;
        // An empty Currency is passed where the table's total is to be read, as with the "0"
        // totals of the named cases.
        calc.CRateitoDesconto(QStringLiteral("ITENS_PD"), doc, Currency::FromRaw(desconto), itens.cds,
                              daTabela ? Currency() : Currency::FromRaw(total));
        std::vector<std::int64_t> obtido;
        // The shares are compared raw from the unsaved dataset, so this test does not depend on
        // ApplyUpdates.
        for (itens.cds.First(); !itens.cds.Eof(); itens.cds.Next())
            obtido.push_back(itens.cds.FieldByName(QStringLiteral("VLR_DESC")).AsCurrency().Raw());
        EXPECT_EQ(obtido, esperado) << descricao.toStdString();
    }
}

// With no accepting rows there is no basis, and N1 keeps its initial 7.77. N2's single row then
// takes the whole 5.00, which shows the calculation also accepts the table name in lower case.
TEST_F(CalculosBancoTest, RateioWithoutBasisLeavesRowsAlone) {
    // The document's rows do not accept discounts; another document's do and must not count.
    InsereItens(QStringLiteral("N1"), {{"1", "10", "N"}, {"1", "10", "N"}});
    InsereItens(QStringLiteral("N2"), {{"1", "10", "S"}});
    Rateia(QStringLiteral("ITENS_PD"), QStringLiteral("N1"), C("5"), Currency());
    EXPECT_EQ(Descontos(QStringLiteral("N1")), (std::vector<QString>{"7.77", "7.77"}));
    // Lower case names the same table.
    Rateia(QStringLiteral("itens_pd"), QStringLiteral("N2"), C("5"), Currency());
    EXPECT_EQ(Descontos(QStringLiteral("N2")), (std::vector<QString>{"5.00"}));
}

// An empty dataset must come back still empty, with no pending insert or edit.
TEST_F(CalculosBancoTest, RateioOnAnEmptyDataSetAddsNoRow) {
    platform::data::TDataSetChain itens(&DmConexao->FBConnection, QStringLiteral("Itens"),
                                        QStringLiteral("select ID, QTDE, PC_UNIT, VLR_DESC from ITENS_PD "
                                                       "where NR_INTEG = 'NADA'"));
    itens.cds.Open();
    TCalculos calc;
    calc.CRateitoDesconto(QStringLiteral("ITENS_PD"), QStringLiteral("NADA"), C("10"), itens.cds, C("30"));
    EXPECT_EQ(itens.cds.RecordCount(), 0);
    EXPECT_EQ(itens.cds.ChangeCount(), 0);
}

struct CasoRecusa {
    const char* nome;
    const char* tabela;
    const char* desconto;
};

// X1's rows total 10.05, so 10.06 exceeds them. Every case must throw platform::Exception with
// nothing changed in the dataset, and the final check shows the saved rows still at 7.77.
TEST_F(CalculosBancoTest, RateioRefusesBeforeWritingAnyRow) {
    InsereItens(QStringLiteral("X1"), {{"1", "10", "S"}, {"1", "0.05", "S"}});
    const std::vector<CasoRecusa> casos = {
        {"discount above the rows", "ITENS_PD", "10.06"},
        {"table outside the item tables", "PRODUTO", "1"},
        {"text pasted after a name", "ITENS_PD where 1=1 --", "1"},
        {"empty name", "", "1"},
    };
    for (const CasoRecusa& caso : casos) {
        platform::data::TDataSetChain itens(&DmConexao->FBConnection, QStringLiteral("Itens"),
                                            QStringLiteral("select ID, QTDE, PC_UNIT, VLR_DESC from ITENS_PD "
                                                           "where NR_INTEG = 'X1' order by ITEM"));
        itens.cds.Open();
        TCalculos calc;
        EXPECT_THROW(calc.CRateitoDesconto(QString::fromLatin1(caso.tabela), QStringLiteral("X1"), C(caso.desconto),
                                           itens.cds, Currency()),
                     platform::Exception)
            << caso.nome;
        EXPECT_EQ(itens.cds.ChangeCount(), 0) << caso.nome;
    }
    EXPECT_EQ(Descontos(QStringLiteral("X1")), (std::vector<QString>{"7.77", "7.77"}));
}

// The padded code matches after trimming. Unknown, blank-valued, empty and quoted input all give
// an empty result, the blank TRIB_ICMS inserted for 5949 included.
TEST_F(CalculosBancoTest, TribIcmsCfop) {
    db.exec("insert into CFOP (CODIGO, DESCRICAO, TRIB_ICMS) values ('5949', 'OUTRA', '  ')");
    const std::vector<std::pair<const char*, const char*>> casos = {
        {"5405", "060"}, {"  5405 ", "060"}, {"5102", "000"}, {"9999", ""}, {"5949", ""}, {"", ""}, {"5'or'", ""},
    };
    for (const auto& [cfop, esperado] : casos)
        EXPECT_EQ(fTribIcmsCfop(QString::fromLatin1(cfop)), QString::fromLatin1(esperado)) << cfop;
}

struct CasoBaseSubs {
    const char* produto;
    const char* uf;
    const char* qtde;
    const char* pcTotal;
    const char* acres;
    const char* iva;
    const char* esperado;
};

// A positive PRECOMAX wins: 10 x 12.50 = 125, and 3 x 12.50 = 37.5 ignoring total and markup.
// Without one, including a zero value, null, no row for the state or a quoted state, the base is
// (total + acres) x (1 + iva / 100), e.g. 100 x 1.4 = 140 and 110 x 1.333333 = 146.6666.
TEST_F(CalculosBancoTest, BaseSubsIcmsUsesMaximumPriceWhenPositive) {
    db.exec("insert into TABSUBS (ID, COD_PRO, UF, IVA, ALIQ_INT, PRECOMAX) values (901, '000001', 'SP', 0, 0, 12.50)");
    db.exec("insert into TABSUBS (ID, COD_PRO, UF, IVA, ALIQ_INT, PRECOMAX) values (902, '000001', 'RJ', 0, 0, 0)");
    db.exec("insert into TABSUBS (ID, COD_PRO, UF, IVA, ALIQ_INT, PRECOMAX) values (903, '000002', 'SP', 0, 0, null)");
    const std::vector<CasoBaseSubs> casos = {
        {"000001", "SP", "10", "100", "0", "40", "125"},   {"000001", "SP", "3", "999", "5", "90", "37.5"},
        {"000001", "RJ", "10", "100", "0", "40", "140"},   {"000001", "MG", "10", "100", "0", "40", "140"},
        {"000002", "SP", "10", "100", "0", "40", "140"},   {"000003", "SP", "1", "100", "10", "33.3333", "146.6666"},
        {"000003", "SP", "1", "0.01", "0", "50", "0.015"}, {"000001", "S'", "10", "100", "0", "40", "140"},
    };
    TCalculos calc;
    for (const CasoBaseSubs& c : casos)
        EXPECT_EQ(calc.CBaseSubsIcms(QString::fromLatin1(c.produto), QString::fromLatin1(c.uf), C(c.qtde), C(c.pcTotal),
                                     C(c.acres), C(c.iva)),
                  C(c.esperado))
            << c.produto << " " << c.uf << " " << c.pcTotal;
}

} // namespace
