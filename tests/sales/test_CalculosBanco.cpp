#include "ModulesFixture.h"
#include "platform/core/Errors.h"
#include "platform/data/DataSetChain.h"
#include "sales/Notas.Controller.Calculos.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using platform::Currency;

namespace {

Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

struct Item {
    const char* qtde;
    const char* unitario;
    const char* aplDesc;
};

class CalculosBancoTest : public LocalModulesFixture {
protected:
    void InsereItens(const QString& nrInteg, const std::vector<Item>& itens) {
        for (const Item& item : itens) {
            ++proximoId;
            db.exec(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, QTDE, PC_UNIT, PC_TOTAL, VLR_DESC, "
                                   "APL_DESC) values (%1, '%2', %1, %3, %4, %3 * %4, 7.77, '%5')")
                        .arg(proximoId)
                        .arg(nrInteg, QString::fromLatin1(item.qtde), QString::fromLatin1(item.unitario),
                             QString::fromLatin1(item.aplDesc)));
        }
    }

    // Opens the items of a document, runs the apportionment and saves the rows.
    void Rateia(const QString& tabela, const QString& nrInteg, Currency desconto, Currency totPR) {
        platform::data::TDataSetChain itens(&DmConexao->FBConnection, QStringLiteral("Itens"),
                                            QStringLiteral("select ID, QTDE, PC_UNIT, VLR_DESC from ITENS_PD "
                                                           "where NR_INTEG = :NR_INTEG order by ITEM"));
        itens.cds.Params.ParamByName(QStringLiteral("NR_INTEG")).SetAsString(nrInteg);
        itens.cds.Open();
        TCalculos calc;
        calc.CRateitoDesconto(tabela, nrInteg, desconto, itens.cds, totPR);
        ASSERT_EQ(itens.cds.ApplyUpdates(0), 0);
    }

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
        {"a wrong caller total does not change the shares",
         {{"1", "10", "S"}, {"1", "10", "S"}},
         "10",
         "10",
         {"5.00", "5.00"}},
        {"negative row takes nothing", {{"-1", "10", "S"}, {"1", "20", "S"}}, "5", "20", {"0.00", "5.00"}},
        {"whole amount", {{"2", "1.25", "S"}, {"3", "0.50", "S"}}, "4", "4", {"2.50", "1.50"}},
        {"zero discount clears", {{"1", "10", "S"}, {"1", "10", "S"}}, "0", "20", {"0.00", "0.00"}},
    };
    int n = 0;
    for (const CasoRateio& caso : casos) {
        const QString doc = QStringLiteral("R%1").arg(++n);
        InsereItens(doc, caso.itens);
        Rateia(QStringLiteral("ITENS_PD"), doc, C(caso.desconto), C(caso.totPR));
        EXPECT_EQ(Descontos(doc), caso.esperado) << caso.nome;
    }
}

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

TEST_F(CalculosBancoTest, RateioRefusesBeforeWritingAnyRow) {
    InsereItens(QStringLiteral("X1"), {{"1", "10", "S"}, {"1", "0.05", "S"}});
    const std::vector<CasoRecusa> casos = {
        {"discount above the rows", "ITENS_PD", "10.06"},
        {"negative discount", "ITENS_PD", "-1"},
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
