/*
 * Checks TCalculos' discount arithmetic, its supervisor check and its recomputation of stored
 * order totals against a local database. SetUp installs a callback that records each permission
 * asked for in pedidos and answers with autoriza; TearDown puts back whatever was installed
 * before. The discount limit is the CONFIG row VENDAS/LIMITE_DESC, which Limite rewrites for each
 * case. Order tests seed PEDIDO and ITENS_PD, run CAcertaValorPedido over a list dataset, and
 * compare the stored totals and the status-window traffic the recorder captures.
 */
#include "ModulesFixture.h"
#include "StatusWindowRecorder.h"
#include "common/Autorizacao.h"
#include "platform/core/Errors.h"
#include "platform/core/StatusWindow.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSetChain.h"
#include "sales/Notas.Controller.Calculos.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using platform::Currency;
using platform::data::TClientDataSet;
using platform::data::TFieldType;

namespace {

// Dereferences FromString's result directly, so every literal in the case tables must parse as a
// number.
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

class CalculosPedidoTest : public LocalModulesFixture {
protected:
    void SetUp() override {
        LocalModulesFixture::SetUp();
        // DefinePedeAutorizacao hands back the callback it replaces. Keeping it lets TearDown
        // restore the global before the base fixture tears down, so no later test sees this
        // fixture's lambda.
        m_autorizacaoAnterior = DefinePedeAutorizacao([this](const QString& permissao) {
            pedidos << permissao;
            return autoriza;
        });
    }
    void TearDown() override {
        DefinePedeAutorizacao(m_autorizacaoAnterior);
        LocalModulesFixture::TearDown();
    }

    void Limite(const char* valor) {
        // Only updates the existing row, so it cannot bring back a row that was deleted. The value
        // goes into the SQL text as given, which is how blanks and commas reach the limit parser.
        db.exec(QStringLiteral("update CONFIG set VALOR = '%1' where SESSAO = 'VENDAS' and CONTEUDO = 'LIMITE_DESC'")
                    .arg(QString::fromLatin1(valor)));
    }

    // An order with its items (PC_TOTAL each) and the amounts that enter its invoice total; stored totals zeroed.
    void InserePedido(const QString& nrInteg, const std::vector<const char*>& itens, const char* servicos,
                      const char* acrescimo, const char* frete, const char* desconto) {
        // Stored totals start at 0 so that a recomputation shows. The amounts are SQL text, so
        // "null" stores NULL.
        db.exec(QStringLiteral("insert into PEDIDO (NR_INTEG, VLR_TOT_PR, VLR_TOT_NF, VLR_TOT_SE, VLR_ACRESS, "
                               "VLR_FRETE, VLR_DESC) values ('%1', 0, 0, %2, %3, %4, %5)")
                    .arg(nrInteg, QString::fromLatin1(servicos), QString::fromLatin1(acrescimo),
                         QString::fromLatin1(frete), QString::fromLatin1(desconto)));
        for (const char* total : itens) {
            // Ids start at 2001 and keep counting across calls, so ITENS_PD.ID never repeats
            // within a test; ITEM reuses the same number.
            ++m_proximoId;
            db.exec(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, ITEM, PC_TOTAL) values (%1, '%2', %1, %3)")
                        .arg(m_proximoId)
                        .arg(nrInteg, QString::fromLatin1(total)));
        }
    }

    // VLR_TOT_PR and VLR_TOT_NF of an order as the database stores them.
    QStringList Totais(const QString& nrInteg) {
        const QList<QVariantList> linhas =
            db.rows(QStringLiteral("select cast(VLR_TOT_PR as varchar(20)), cast(VLR_TOT_NF as varchar(20)) "
                                   "from PEDIDO where NR_INTEG = '%1'")
                        .arg(nrInteg));
        // Anything but exactly one row gives an empty list, which then fails the comparison
        // instead of indexing a missing row.
        if (linhas.size() != 1)
            return {};
        return {linhas[0][0].toString(), linhas[0][1].toString()};
    }

    // Expected after recomputation: P1 goods are 10.00 + 5.55 = 15.55 and its invoice is 15.55 +
    // 2.00 + 1.00 + 3.00 − 0.50 = 21.05. P2 is 100.00 − 10.00 = 90.00, with its NULLs counting as
    // zero. P3 is never listed, so it keeps 0.00.
    void PedidosDoTeste() {
        InserePedido(QStringLiteral("P1"), {"10.00", "5.55"}, "2.00", "1.00", "3.00", "0.50");
        InserePedido(QStringLiteral("P2"), {"100.00"}, "null", "null", "null", "10.00");
        InserePedido(QStringLiteral("P3"), {"7.00"}, "0", "0", "0", "0");
    }

    QStringList pedidos;
    bool autoriza = true;
    ScopedStatusWindowRecorder gravador;
    // Shares the recorder's record, so a test can reset it between cases with *janelas = {}.
    std::shared_ptr<RecordedStatusWindows> janelas = gravador.recorded();

private:
    TPedeAutorizacao m_autorizacaoAnterior;
    int m_proximoId = 2000;
};

struct CasoValor {
    const char* primeiro;
    const char* segundo;
    const char* esperado;
};

// A limit of 0 means no limit, so none of these amounts asks anyone. Ties go to the even cent; for
// example, 33.3333 × 33.3333 % = 11.11108889 gives 11.11.
TEST_F(CalculosPedidoTest, TotalDescontoRoundsTheExactAmountToTheCent) {
    Limite("0");
    const std::vector<CasoValor> casos = {
        // base, percent, amount
        {"100", "10", "10"},
        {"0.05", "10", "0"},             // 0.005: tie, even cent 0
        {"0.15", "10", "0.02"},          // 0.015: tie, even cent 2
        {"0.25", "10", "0.02"},          // 0.025: tie, even cent 2
        {"0.35", "10", "0.04"},          // 0.035 exactly (a double reads 0.03499...)
        {"0.0501", "10", "0.01"},        // 0.00501: above the tie
        {"0.0499", "10", "0"},           // 0.00499: below the tie
        {"33.3333", "33.3333", "11.11"}, // 11.11108889
        {"-0.15", "10", "-0.02"},
        {"250", "0", "0"},
        {"900000000000000", "100", "900000000000000"},
    };
    TCalculos calc;
    for (const CasoValor& c : casos)
        EXPECT_EQ(calc.CTotalDsconto(C(c.primeiro), C(c.segundo)).ToPlainString(), QString::fromLatin1(c.esperado))
            << c.primeiro << " x " << c.segundo << "%";
    EXPECT_TRUE(pedidos.isEmpty());
    // 200 % of the largest base, 1800000000000000, raises, while 100 % of the same base in the
    // table still returns.
    EXPECT_THROW(calc.CTotalDsconto(C("900000000000000"), C("200")), platform::Exception);
}

TEST_F(CalculosPedidoTest, PercentualDescontoRoundsTheExactRatioToTheCent) {
    Limite("0");
    const std::vector<CasoValor> casos = {
        // total, discount, percent
        {"300", "10", "3.33"},     {"300", "20", "6.67"}, {"300", "0", "0"},
        {"800", "0.04", "0"},      // 0.005 %: tie, even
        {"800", "0.12", "0.02"},   // 0.015 %: tie, even
        {"800", "0.0401", "0.01"}, // 0.0050125 %: above the tie
        {"-300", "10", "-3.33"},   {"10", "10", "100"},   {"0.0001", "1", "1000000"},
    };
    TCalculos calc;
    for (const CasoValor& c : casos)
        EXPECT_EQ(calc.CPercenualDesconto(C(c.primeiro), C(c.segundo)).ToPlainString(), QString::fromLatin1(c.esperado))
            << c.segundo << " of " << c.primeiro;
    EXPECT_TRUE(pedidos.isEmpty());
    // A zero total raises when there is a discount, but 0 over 0 returns zero.
    EXPECT_THROW(calc.CPercenualDesconto(Currency(), C("10")), platform::Exception);
    EXPECT_EQ(calc.CPercenualDesconto(Currency(), Currency()), Currency());
}

// pergunta tells whether the callback must be asked for "ADM". A refused request makes the result
// 0.
struct CasoLimite {
    const char* nome;
    const char* limite;
    bool percentual; // true: CPercenualDesconto(200, valor); false: CTotalDsconto(200, valor)
    const char* valor;
    bool autoriza;
    bool pergunta;
    const char* esperado;
};

// Every case works on 200: an amount of 10.01 % is 20.02, and a discount of 10.02 is 5.01 %. The
// limit is compared with the rounded percent, so 10.0099 (5.00495 %) becomes 5 and passes a limit
// of 5 without asking. A limit of 0 or below disables the check, and a decimal comma and
// surrounding blanks are accepted.
TEST_F(CalculosPedidoTest, DiscountAboveTheLimitNeedsTheSupervisor) {
    const std::vector<CasoLimite> casos = {
        {"at the limit", "10", false, "10", false, false, "20"},
        {"above, granted", "10", false, "10.01", true, true, "20.02"},
        {"above, refused", "10", false, "10.01", false, true, "0"},
        {"no limit", "0", false, "90", false, false, "180"},
        {"negative limit is none", "-5", false, "90", false, false, "180"},
        {"decimal comma, at the limit", "7,5", false, "7.5", false, false, "15"},
        {"decimal comma, above", "7,5", false, "7.51", false, true, "0"},
        {"blanks around the number", " 10 ", false, "10.01", false, true, "0"},
        {"percent at the limit", "5", true, "10", false, false, "5"},
        {"percent above, refused", "5", true, "10.02", false, true, "0"},
        {"percent above, granted", "5", true, "10.02", true, true, "5.01"},
        {"percent rounded down to the limit", "5", true, "10.0099", false, false, "5"},
        {"percent, no limit", "0", true, "200", false, false, "100"},
    };
    TCalculos calc;
    for (const CasoLimite& c : casos) {
        SCOPED_TRACE(c.nome);
        Limite(c.limite);
        // Cleared for each case so that each expected request list stands alone.
        pedidos.clear();
        autoriza = c.autoriza;
        const Currency r =
            c.percentual ? calc.CPercenualDesconto(C("200"), C(c.valor)) : calc.CTotalDsconto(C("200"), C(c.valor));
        EXPECT_EQ(r.ToPlainString(), QString::fromLatin1(c.esperado));
        EXPECT_EQ(pedidos, c.pergunta ? QStringList{QStringLiteral("ADM")} : QStringList());
    }
    EXPECT_TRUE(messages->entries.empty());
}

// Each malformed limit raises from both functions. Only a missing row also shows a Warning naming
// the row, once per call, hence three. A decimal point is rejected, though a comma is accepted.
TEST_F(CalculosPedidoTest, LimitThatIsNotANumberRaises) {
    const std::vector<std::pair<const char*, const char*>> casos = {
        // The missing row goes last: the cases before it write the row.
        {"empty", ""},
        {"blanks", "   "},
        {"text", "dez"},
        {"two commas", "5,5,5"},
        {"decimal point", "5.5"},
        {"number and text", "5 %"},
        {"missing row", nullptr},
    };
    TCalculos calc;
    for (const auto& [nome, valor] : casos) {
        SCOPED_TRACE(nome);
        // The delete comes last because Limite can only update, so no case after it could write
        // the row back.
        if (valor)
            Limite(valor);
        else
            db.exec("delete from CONFIG where SESSAO = 'VENDAS' and CONTEUDO = 'LIMITE_DESC'");
        messages->entries.clear();
        EXPECT_THROW(calc.CTotalDsconto(C("100"), C("1")), platform::Exception);
        EXPECT_THROW(calc.CPercenualDesconto(C("100"), C("1")), platform::Exception);
        // The limit is read even when there is no discount to check against it.
        EXPECT_THROW(calc.CPercenualDesconto(C("100"), Currency()), platform::Exception);
        if (!valor) {
            ASSERT_EQ(messages->entries.size(), 3u);
            for (const auto& m : messages->entries) {
                EXPECT_EQ(m.style, platform::MsgStyle::Warning);
                EXPECT_TRUE(m.text.contains(QStringLiteral("VENDAS - LIMITE_DESC")));
            }
        } else {
            EXPECT_TRUE(messages->entries.empty());
        }
    }
    EXPECT_TRUE(pedidos.isEmpty());
}

// With an empty callback installed, fPedeAutorizacao raises, so a discount over the limit (6 of
// 100 at 5) raises too, while 5 of 100 returns without asking. Reinstalling the recorder returns
// the empty callback, and calls then reach the recorder again.
TEST_F(CalculosPedidoTest, AskingWithNothingInstalledRaises) {
    Limite("5");
    // Holds the fixture's recording callback, which was returned when the empty one replaced it.
    TPedeAutorizacao gravador = DefinePedeAutorizacao({});
    ASSERT_TRUE(static_cast<bool>(gravador));
    EXPECT_THROW(fPedeAutorizacao(QStringLiteral("ADM")), platform::Exception);
    TCalculos calc;
    EXPECT_THROW(calc.CTotalDsconto(C("100"), C("6")), platform::Exception);
    // Within the limit nobody is asked.
    EXPECT_EQ(calc.CTotalDsconto(C("100"), C("5")), C("5"));
    // What DefinePedeAutorizacao answered is the one that was installed.
    EXPECT_FALSE(static_cast<bool>(DefinePedeAutorizacao(gravador)));
    autoriza = false;
    EXPECT_FALSE(fPedeAutorizacao(QStringLiteral("VENDAS")));
    EXPECT_EQ(pedidos, QStringList{QStringLiteral("VENDAS")});
}

// VLR_DESC becomes VLR_DESC / PC_TOTAL to four decimals, ties to even: 2 / 3 = 0.66666… → 0.6667.
// Rows whose total is 0 or negative keep their discount (5 and 4), and PC_TOTAL is never changed.
TEST_F(CalculosPedidoTest, DescontoUnitarioDividesByTheRowTotal) {
    struct Linha {
        const char* total;
        const char* desconto;
        const char* esperado;
    };
    const std::vector<Linha> linhas = {
        {"10", "1", "0.1"},         {"3", "1", "0.3333"},
        {"3", "2", "0.6667"},       {"10", "0.0005", "0"}, // 0.00005: tie, even
        {"10", "0.0015", "0.0002"},                        // 0.00015: tie, even
        {"10", "0.0025", "0.0002"}, {"0", "5", "5"},
        {"-2", "4", "4"},           {"0.0001", "1", "10000"},
    };
    TClientDataSet cds;
    cds.AddField(QStringLiteral("PC_TOTAL"), TFieldType::ftCurrency);
    cds.AddField(QStringLiteral("VLR_DESC"), TFieldType::ftCurrency);
    cds.CreateDataSet();
    for (const Linha& l : linhas) {
        cds.Append();
        cds.FieldByName(QStringLiteral("PC_TOTAL")).SetAsCurrency(C(l.total));
        cds.FieldByName(QStringLiteral("VLR_DESC")).SetAsCurrency(C(l.desconto));
        cds.Post();
    }
    // Starts from the first row wherever the cursor is.
    cds.Last();
    TCalculos calc;
    calc.fDescontoUnitario(cds);
    ASSERT_EQ(cds.RecordCount(), int(linhas.size()));
    cds.First();
    for (const Linha& l : linhas) {
        EXPECT_EQ(cds.FieldByName(QStringLiteral("VLR_DESC")).AsCurrency().ToPlainString(),
                  QString::fromLatin1(l.esperado))
            << l.desconto << " / " << l.total;
        EXPECT_EQ(cds.FieldByName(QStringLiteral("PC_TOTAL")).AsCurrency(), C(l.total));
        // Each row is left posted, not in edit.
        EXPECT_NE(cds.State(), platform::data::TDataSetState::dsEdit);
        cds.Next();
    }
}

// Against a query-backed dataset only row 3001 changes, to 2 / 4 = 0.50. The zero-total row keeps
// 3.00 and records no change, so ChangeCount is 1. ApplyUpdates(0) returns the error count.
TEST_F(CalculosPedidoTest, DescontoUnitarioWritesRealItemRows) {
    db.exec("insert into ITENS_PD (ID, NR_INTEG, ITEM, PC_TOTAL, VLR_DESC) values (3001, 'U1', 1, 4, 2)");
    db.exec("insert into ITENS_PD (ID, NR_INTEG, ITEM, PC_TOTAL, VLR_DESC) values (3002, 'U1', 2, 0, 3)");
    platform::data::TDataSetChain itens(&DmConexao->FBConnection, QStringLiteral("Itens"),
                                        QStringLiteral("select ID, PC_TOTAL, VLR_DESC from ITENS_PD "
                                                       "where NR_INTEG = 'U1' order by ITEM"));
    itens.cds.Open();
    TCalculos calc;
    calc.fDescontoUnitario(itens.cds);
    EXPECT_EQ(itens.cds.ChangeCount(), 1);
    ASSERT_EQ(itens.cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select cast(VLR_DESC as varchar(20)) from ITENS_PD where ID = 3001").toString(),
              QStringLiteral("0.50"));
    EXPECT_EQ(db.scalar("select cast(VLR_DESC as varchar(20)) from ITENS_PD where ID = 3002").toString(),
              QStringLiteral("3.00"));
}

struct CasoAcerto {
    const char* nome;
    const char* coluna;
    bool status;
};

// The key is read from NRINTEG when that column exists, otherwise from NR_INTEG. In the last case
// every NR_INTEG is 'P3', yet P3 stays at 0.00. With status on, one window shows, ranged over the
// 2 rows and stepped once per order, and the list is closed afterwards.
TEST_F(CalculosPedidoTest, AcertaValorPedidoRecomputesTheListedOrders) {
    PedidosDoTeste();
    const std::vector<CasoAcerto> casos = {
        {"NRINTEG with status", "NR_INTEG as NRINTEG", true},
        {"NRINTEG without status", "NR_INTEG as NRINTEG", false},
        {"NR_INTEG with status", "NR_INTEG", true},
        {"both columns: NRINTEG decides", "'P3' as NR_INTEG, NR_INTEG as NRINTEG", true},
    };
    TCalculos calc;
    for (const CasoAcerto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Zeroed for each case so that every case's recomputation shows.
        db.exec("update PEDIDO set VLR_TOT_PR = 0, VLR_TOT_NF = 0 where NR_INTEG in ('P1', 'P2', 'P3')");
        *janelas = {};
        platform::data::TDataSetChain lista(
            &DmConexao->FBConnection, QStringLiteral("Lista"),
            QStringLiteral("select %1 from PEDIDO where NR_INTEG in ('P1', 'P2') order by 1")
                .arg(QString::fromLatin1(c.coluna)));
        lista.cds.Open();
        // The whole list is done even when the cursor is not on its first row.
        lista.cds.Last();
        calc.CAcertaValorPedido(lista.cds, c.status);
        EXPECT_FALSE(lista.cds.Active());
        EXPECT_EQ(Totais(QStringLiteral("P1")), (QStringList{"15.55", "21.05"}));
        EXPECT_EQ(Totais(QStringLiteral("P2")), (QStringList{"100.00", "90.00"}));
        EXPECT_EQ(Totais(QStringLiteral("P3")), (QStringList{"0.00", "0.00"}));
        if (c.status) {
            EXPECT_EQ(janelas->opened, 1);
            EXPECT_EQ(janelas->closed, 1);
            EXPECT_EQ(janelas->texts, QStringList{QStringLiteral("Aguarde... Calculando Totais do Pedido.")});
            EXPECT_EQ(janelas->ranges, std::vector<int>{2});
            EXPECT_EQ(janelas->steps, (std::vector<int>{1, 1}));
        } else {
            EXPECT_EQ(janelas->opened, 0);
        }
    }
}

// An empty list still opens and closes the window, with range 0 and no steps.
TEST_F(CalculosPedidoTest, AcertaValorPedidoOnAnEmptyListOnlyClosesIt) {
    platform::data::TDataSetChain lista(&DmConexao->FBConnection, QStringLiteral("Lista"),
                                        QStringLiteral("select NR_INTEG from PEDIDO where NR_INTEG = 'NADA'"));
    lista.cds.Open();
    TCalculos calc;
    calc.CAcertaValorPedido(lista.cds, true);
    EXPECT_FALSE(lista.cds.Active());
    EXPECT_EQ(janelas->ranges, std::vector<int>{0});
    EXPECT_TRUE(janelas->steps.empty());
    EXPECT_EQ(janelas->closed, 1);
}

// The second key raises after P1 is written: P2 is never reached and only one step is recorded,
// yet the window and the dataset still close.
TEST_F(CalculosPedidoTest, AcertaValorPedidoStopsAtAnErrorAndStillCloses) {
    PedidosDoTeste();
    TClientDataSet cds;
    cds.AddField(QStringLiteral("NRINTEG"), TFieldType::ftString, 30);
    cds.CreateDataSet();
    for (const char* nr : {"P1", "NUMERO-LONGO-DEMAIS", "P2"}) {
        cds.Append();
        cds.FieldByName(QStringLiteral("NRINTEG")).SetAsString(QString::fromLatin1(nr));
        cds.Post();
    }
    TCalculos calc;
    EXPECT_THROW(calc.CAcertaValorPedido(cds, true), platform::Exception);
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(janelas->opened, 1);
    EXPECT_EQ(janelas->closed, 1);
    EXPECT_EQ(janelas->ranges, std::vector<int>{3});
    EXPECT_EQ(janelas->steps, std::vector<int>{1});
    EXPECT_EQ(Totais(QStringLiteral("P1")), (QStringList{"15.55", "21.05"}));
    EXPECT_EQ(Totais(QStringLiteral("P2")), (QStringList{"0.00", "0.00"}));

    // A list without either column is an error before any order is touched.
    TClientDataSet semColuna;
    semColuna.AddField(QStringLiteral("PEDIDO"), TFieldType::ftString, 10);
    semColuna.CreateDataSet();
    semColuna.Append();
    semColuna.FieldByName(QStringLiteral("PEDIDO")).SetAsString(QStringLiteral("P2"));
    semColuna.Post();
    *janelas = {};
    // Raises before touching P2, and the window is still closed.
    EXPECT_THROW(calc.CAcertaValorPedido(semColuna, true), platform::Exception);
    EXPECT_FALSE(semColuna.Active());
    EXPECT_EQ(janelas->closed, 1);
    EXPECT_EQ(Totais(QStringLiteral("P2")), (QStringList{"0.00", "0.00"}));
}

} // namespace
