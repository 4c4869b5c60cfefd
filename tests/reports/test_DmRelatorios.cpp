/*
 * Tests the report data module TdmRelatorios against the demo database that LocalModulesFixture
 * provides. Each test gets a fresh module from SetUp, inserts rows with plain SQL through the db
 * handle and the pedido and devolucao helpers, calls one report-building method, and then reads
 * the dataset that method fills. The helpers share one item counter, so item rows inserted during
 * a test never reuse an ID. linhas reads cdsRelQuebra into a map keyed "customer/product", which
 * lets the loss tests compare whole lines no matter what order the records come in. The later
 * tests cover stored report texts and totals, losses by period and by day, sales against
 * purchases, shortages, credit, and the payment tree, which is captured through a recording
 * TArvore.
 */
#include "ModulesFixture.h"

#include "platform/core/Errors.h"
#include "reports/uDmRelatorios.h"

#include <QDate>

#include <map>
#include <memory>

using platform::Currency;
using platform::data::TClientDataSet;
using platform::data::TFieldType;

namespace {

// Every call passes a literal decimal written in the tests, so the result of FromString is
// dereferenced directly. Currency holds four decimals, which is why texts such as "3.3333" or
// "0.0971" can be matched exactly.
Currency C(const char* texto) {
    return *Currency::FromString(QString::fromLatin1(texto));
}

// One loss line as the report holds it.
struct Quebra {
    // The members match the qtdeTotal, qtdeQuebra, qtdeCorde and media columns that linhas reads,
    // in that order, so brace lists like {total, loss, cut, average} fill them positionally.
    Currency total, quebra, corte, media;
};

} // namespace

// Fixture that owns a TdmRelatorios for each test, on top of the local modules and database set up
// by LocalModulesFixture.
class DmRelatoriosTest : public LocalModulesFixture {
protected:
    void SetUp() override {
        LocalModulesFixture::SetUp();
        // The module is created only after the base fixture is up, because DataModuleCreate runs
        // against the database that the base fixture prepares.
        relatorios = std::make_unique<TdmRelatorios>();
        // Points the shared dmRelatorios pointer at this instance before DataModuleCreate runs, so
        // any code that reaches the module through that pointer sees the one under test.
        dmRelatorios = relatorios.get();
        relatorios->DataModuleCreate();
    }
    void TearDown() override {
        // The pointer is cleared before the module is destroyed, so it never points at freed
        // memory, not even between the two steps.
        dmRelatorios = nullptr;
        relatorios.reset();
        LocalModulesFixture::TearDown();
    }

    // An order of the customer on that day; each item "product;description;delivered;ordered;line total".
    void pedido(const QString& nrInteg, int cliente, const QString& data, const QList<QStringList>& itens) {
        // Values are spliced straight into the SQL text, so the test data must contain no quotes;
        // all of the data in this document meets that.
        db.exec(QStringLiteral("insert into PEDIDO (NR_INTEG, COD_CLI, DATA_EMI) values ('%1', %2, '%3')")
                    .arg(nrInteg)
                    .arg(cliente)
                    .arg(data));
        // Each item list becomes one ITENS_PD row under the same NR_INTEG as the header.
        for (const QStringList& i : itens) {
            // The first arg fills only %1 with the next item ID, and the multi-argument arg then
            // fills %2 to %8. That maps QTDE to delivered, QNTDE_A to ordered, PC_UNIT to an
            // optional sixth element (defaulting to 0) and PC_TOTAL to the line total. For example
            // {"000009","MACARRÃO","10","10","25","2.5"} stores unit price 2.5 and total 25.
            db.exec(QStringLiteral("insert into ITENS_PD (ID, NR_INTEG, COD_PRO, DESCRICAO, QTDE, QNTDE_A, PC_UNIT, "
                                   "PC_TOTAL) values (%1, '%2', '%3', '%4', %5, %6, %7, %8)")
                        .arg(++item)
                        .arg(nrInteg, i[0], i[1], i[2], i[3], i.size() > 5 ? i[5] : QStringLiteral("0"), i[4]));
        }
    }
    // A return of the customer on that day; each item "product;description;quantity".
    void devolucao(const QString& nrInteg, int cliente, const QString& data, const QList<QStringList>& itens) {
        // Same header-then-items pattern as pedido, with the item IDs drawn from the same counter.
        db.exec(QStringLiteral("insert into DEVOLUCAO (NR_INTEG, COD_CLI, DATA) values ('%1', %2, '%3')")
                    .arg(nrInteg)
                    .arg(cliente)
                    .arg(data));
        // Only product, description and quantity are stored for a return line; it carries no
        // price.
        for (const QStringList& i : itens)
            db.exec(QStringLiteral("insert into ITENS_DV (ID, NR_INTEG, COD_PRO, DESCRICAO, QTDE) values (%1, '%2', "
                                   "'%3', '%4', %5)")
                        .arg(++item)
                        .arg(nrInteg, i[0], i[1], i[2]));
    }

    // The loss lines in view, by customer and product.
    std::map<QString, Quebra> linhas() {
        // Reads whichever records the last report call left in cdsRelQuebra.
        TClientDataSet& q = relatorios->cdsRelQuebra;
        std::map<QString, Quebra> r;
        // If two records share a customer/product key, the later one overwrites the earlier, so
        // the tests compare the map's size with the expected line count to catch duplicated pairs.
        for (q.First(); !q.Eof(); q.Next())
            r[q.FieldByName("cod_cli").AsString() + u'/' + q.FieldByName("cod_pro").AsString()] = {
                q.FieldByName("qtdeTotal").AsCurrency(), q.FieldByName("qtdeQuebra").AsCurrency(),
                q.FieldByName("qtdeCorde").AsCurrency(), q.FieldByName("media").AsCurrency()};
        return r;
    }

    std::unique_ptr<TdmRelatorios> relatorios;
    // The counter starts at 5000, so the first inserted item gets ID 5001. It is shared by
    // ITENS_PD and ITENS_DV inserts and reset only when a new fixture is built.
    int item = 5000;
};

// ---------------------------------------------------------------------------------------------------------------
// Stored texts

struct CasoRelatorio {
    // Name of the report dataset, looked up among those that RelatoriosComTexto returns.
    const char* dataset;
    const char* parametro; // null: none
    // Value written to parametro. For NR_INTEG it is sent as text padded to ten digits (501
    // becomes "0000000501"); for any other parameter it is sent as an integer.
    int valor;
    const char* campo; // a column the report prints
    bool comLinhas;    // the demo database gives it rows
};

// Each report dataset with a stored text must open over the demo data, expose its key column and,
// where the demo data allows, return rows.
TEST_F(DmRelatoriosTest, EveryReportOpensWithItsStoredTextOverTheDemoData) {
    const CasoRelatorio casos[] = {
        {"cdsRelCadGeral", nullptr, 0, "FANTASIA", true},
        {"cdsRelCadProd", nullptr, 0, "PRECO_FAB", true},
        {"cdsRelGestComp", nullptr, 0, "VLR_TOT_NF", true},
        {"cdsRelEstoq", nullptr, 0, "CUSTOTOTAL", true},
        {"cdsRelCusto", nullptr, 0, "NOMEFANTASIA", true},
        {"cdsRelContasReceb", nullptr, 0, "VALOR_AB", true},
        {"cdsRelContPag", nullptr, 0, "VALOR_AB", true},
        {"cdsRelFluxoCaixa", nullptr, 0, "ENTRADA", true},
        {"cdsRelCaixa", nullptr, 0, "SALDO", true},
        {"cdsRelPedido", nullptr, 0, "MECANICO", true},
        {"cdsRelBancos", nullptr, 0, "NOMEBANCO", true},
        {"cdsSaldoCaixa", nullptr, 0, "SALDO", true},
        {"cdsRelMatPrima", nullptr, 0, "PC_CUSTO", true},
        {"cdsRelPLConta", nullptr, 0, "DESCRICAO", true},
        {"cdsRelCCusto", nullptr, 0, "NOMCCUSTO", true},
        {"cdsRelNatOper", nullptr, 0, "DESCRICAO", true},
        {"cdsRelICMS", nullptr, 0, "ICMS_INT", true},
        {"cdsRelObsNf", nullptr, 0, "MSG", false},
        {"cdsSaldoEstoque", nullptr, 0, "SALDO", true},
        {"cdsRelEntrega", nullptr, 0, "A_ENTREGAR", true},
        {"cdsRelPDVD", nullptr, 0, "SALDO", true},
        {"cdsRelComentario", nullptr, 0, "TEXTO", true},
        {"cdsRelCaixaSint", nullptr, 0, "ENTRADAS", true},
        {"cdsMovVendas", nullptr, 0, "VALOR", true},
        {"cdsRelItensPD", "NR_INTEG", 501, "PC_TOTAL", true},
        {"cdsRelPDCaixa", nullptr, 0, "PARCELA", true},
        {"cdsRelItensNota", nullptr, 0, "PC_TOTAL", true},
        {"cdsRelNota", nullptr, 0, "QTDE_ITENS", true},
        {"cdsRelPedidoCusto", nullptr, 0, "LUCRO", true},
        {"cdsRelDespesa", nullptr, 0, "VALOR", true},
        {"cdsRelServMotoboy", nullptr, 0, "MOTOBOY", true},
        {"cdsRelCentralDoc", nullptr, 0, "LINK", true},
        {"cdsRelContrato", nullptr, 0, "NOME", true},
        {"cdsRelSuporte", nullptr, 0, "ATENDENTE", true},
        {"cdsRelPagamento", nullptr, 0, "VALOR_BAIXA", true},
        {"cdsRelContasPagar", nullptr, 0, "NOME_CONTA", true},
        {"cdsNotas", nullptr, 0, "QTDE", true},
        {"cdsCupom", nullptr, 0, "QTDE", true},
        {"cdsCompras", nullptr, 0, "VALOR", false},
        {"cdsArquivos", nullptr, 0, "CAMPO", true},
        {"cdsRelOrcamento", nullptr, 0, "VLR_TOT_NF", false},
        {"cdsRelProtocolo", "ID", 1, "NOME", true},
        {"cdsEmpresa", "CODEMPRESA", 1, "RAZAOSOCIAL", true},
    };
    std::map<QString, TClientDataSet*> porNome;
    for (TClientDataSet* ds : relatorios->RelatoriosComTexto())
        porNome[ds->Name] = ds;
    // The size check combined with the per-name lookup below proves that RelatoriosComTexto
    // returns exactly the datasets in the table, given that the table lists each name once.
    EXPECT_EQ(porNome.size(), std::size(casos));
    for (const CasoRelatorio& c : casos) {
        SCOPED_TRACE(c.dataset);
        ASSERT_TRUE(porNome.count(QString::fromLatin1(c.dataset)));
        TClientDataSet& cds = *porNome[QString::fromLatin1(c.dataset)];
        if (c.parametro) {
            // The order number is a zero-padded text key, matching the "0000000504" style used by
            // the other order tests.
            if (QLatin1String(c.parametro) == QLatin1String("NR_INTEG"))
                cds.Params.ParamByName(QLatin1String(c.parametro))
                    .SetAsString(QStringLiteral("%1").arg(c.valor, 10, 10, QChar(u'0')));
            else
                cds.Params.ParamByName(QLatin1String(c.parametro)).SetAsInteger(c.valor);
        }
        // Opening runs the dataset's stored query; any failure, such as a bad column or a missing
        // parameter, is reported for that dataset alone thanks to SCOPED_TRACE.
        ASSERT_NO_THROW(cds.Open());
        EXPECT_NE(cds.FindField(QLatin1String(c.campo)), nullptr);
        // Datasets marked false only have to open and show the column, because the demo data gives
        // them nothing to list.
        if (c.comLinhas) {
            EXPECT_GT(cds.RecordCount(), 0);
        }
        // Closing each dataset keeps one case's open state from leaking into the next.
        cds.Close();
    }
}

// Spot-checks computed columns of several reports against values known from the demo rows, and
// checks the editing flags of two data sources.
TEST_F(DmRelatoriosTest, ReportTotalsComeOutOfTheDemoRows) {
    relatorios->cdsSaldoCaixa.Open();
    EXPECT_EQ(relatorios->cdsSaldoCaixa.FieldByName("SALDO").AsCurrency(), C("409.32"));
    relatorios->cdsSaldoEstoque.Open();
    ASSERT_TRUE(relatorios->cdsSaldoEstoque.Locate("COD_PRO", QStringLiteral("000016")));
    EXPECT_EQ(relatorios->cdsSaldoEstoque.FieldByName("SALDO").AsCurrency(), C("9"));
    // The order of the Campinas branch: cost 6 x 4.20 + 1.5 x 18.00 against 113.79 net; orders without a
    // total count 0.
    db.exec("insert into PEDIDO (NR_INTEG, COD_CLI, DATA_EMI) values ('0000008888', 3, '2025-01-01')");
    relatorios->cdsRelPedidoCusto.Open();
    ASSERT_TRUE(relatorios->cdsRelPedidoCusto.Locate("NR_INTEG", QStringLiteral("0000000504")));
    // Cost is the quantity times the unit cost summed over the items: 6 x 4.20 = 25.20 plus 1.5 x
    // 18.00 = 27.00, giving 52.20.
    EXPECT_EQ(relatorios->cdsRelPedidoCusto.FieldByName("CUSTO").AsCurrency(), C("52.20"));
    EXPECT_EQ(relatorios->cdsRelPedidoCusto.FieldByName("LUCRO").AsCurrency(),
              relatorios->cdsRelPedidoCusto.FieldByName("VLR_LIQUIDO").AsCurrency() - C("52.20"));
    ASSERT_TRUE(relatorios->cdsRelPedidoCusto.Locate("NR_INTEG", QStringLiteral("0000008888")));
    // Even with no items, the cost column holds a value rather than null, and the profit works out
    // to zero.
    EXPECT_FALSE(relatorios->cdsRelPedidoCusto.FieldByName("CUSTO").IsNull());
    EXPECT_EQ(relatorios->cdsRelPedidoCusto.FieldByName("LUCRO").AsCurrency(), Currency());
    // The contracts are read-only in the report.
    relatorios->cdsRelContrato.Open();
    // The contract report's data source refuses edits, while the cash report's source keeps
    // AutoEdit on.
    EXPECT_FALSE(relatorios->dtsRelContrato.CanModify());
    EXPECT_TRUE(relatorios->dtsRelCaixa.AutoEdit);
}

// Calling DataModuleCreate again on a module that has open datasets, including one created in
// memory, must leave every dataset in DataSets() inactive.
TEST_F(DmRelatoriosTest, CreatingTheModuleClosesEveryDataSet) {
    relatorios->cdsRelBancos.Open();
    relatorios->cdsRelQuebra.CreateDataSet();
    relatorios->DataModuleCreate();
    for (TClientDataSet* ds : relatorios->DataSets())
        EXPECT_FALSE(ds->Active()) << ds->Name.toStdString();
}

// ---------------------------------------------------------------------------------------------------------------
// Losses by period

TEST_F(DmRelatoriosTest, LossesOfAPeriodSumDeliveriesCutsAndReturnsPerCustomerAndProduct) {
    // Customer 3: pasta 60 + 40 delivered of 66 + 44 ordered at 2.50 and 4 returned; garlic in two lines of
    // different descriptions (10 for 10.00 and 30 for 90.00); onion 3 for 10.00; bananas more delivered than
    // ordered; tomatoes returned but not sold in the period, in two lines of different descriptions.
    pedido("0000007001", 3, "2025-01-10",
           {{"000009", "MACARRÃO", "60", "66", "150"},
            {"000010", "ALHO A", "10", "10", "10"},
            {"000011", "CEBOLA", "3", "3", "10"},
            {"000013", "BANANA", "12", "10", "36"}});
    pedido("0000007002", 3, "2025-01-31",
           {{"000009", "MACARRÃO", "40", "44", "100"}, {"000010", "ALHO B", "30", "30", "90"}});
    devolucao("0000007101", 3, "2025-01-12", {{"000009", "MACARRÃO", "4"}});
    devolucao("0000007102", 3, "2025-01-20", {{"000012", "TOMATE 1", "2"}, {"000012", "TOMATE 2", "3"}});
    // Outside the period or of another customer.
    pedido("0000007003", 3, "2025-02-01", {{"000009", "MACARRÃO", "500", "500", "500"}});
    devolucao("0000007103", 3, "2024-12-31", {{"000009", "MACARRÃO", "50"}});
    pedido("0000007004", 4, "2025-01-15", {{"000009", "MACARRÃO", "7", "7", "14"}});

    // Builds the loss lines for customer "3" over the whole of January from the 10th, keeping
    // every line. The orders dated 2025-02-01, the return dated 2024-12-31 and customer 4's order
    // must all be left out.
    relatorios->pMontarRelQuebras(QDate(2025, 1, 10), QDate(2025, 1, 31), QStringLiteral("3"), QString(), false);
    auto r = linhas();
    // Worked values: pasta has total 60+40 = 100, loss 4 (the in-period return), cut
    // (66-60)+(44-40) = 10, and average (150+100)/100 = 2.5. Garlic averages (10+90)/40 = 2.5, and
    // onion 10/3 rounds to 3.3333. Tomatoes have only returns, 2+3 = 5. Bananas, where more was
    // delivered than ordered, get a cut of 0 and average 36/12 = 3.
    ASSERT_EQ(r.size(), 5u);
    struct Esperado {
        const char* chave;
        Quebra q;
    };
    const Esperado esperados[] = {
        {"3/000009", {C("100"), C("4"), C("10"), C("2.5")}}, {"3/000010", {C("40"), C("0"), C("0"), C("2.5")}},
        {"3/000011", {C("3"), C("0"), C("0"), C("3.3333")}}, {"3/000012", {C("0"), C("5"), C("0"), C("0")}},
        {"3/000013", {C("12"), C("0"), C("0"), C("3")}},
    };
    for (const Esperado& e : esperados) {
        SCOPED_TRACE(e.chave);
        ASSERT_TRUE(r.count(QString::fromLatin1(e.chave)));
        const Quebra& q = r[QString::fromLatin1(e.chave)];
        EXPECT_EQ(q.total, e.q.total);
        EXPECT_EQ(q.quebra, e.q.quebra);
        EXPECT_EQ(q.corte, e.q.corte);
        EXPECT_EQ(q.media, e.q.media);
    }

    // Only the lines with returns.
    relatorios->pMontarRelQuebras(QDate(2025, 1, 10), QDate(2025, 1, 31), QStringLiteral("3"), QString(), true);
    r = linhas();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r.count("3/000009"));
    EXPECT_TRUE(r.count("3/000012"));

    // Every customer, ordered by customer; the filter is gone.
    relatorios->pMontarRelQuebras(QDate(2025, 1, 10), QDate(2025, 1, 31), QString(), QString(), false);
    TClientDataSet& q = relatorios->cdsRelQuebra;
    EXPECT_EQ(q.RecordCount(), 6);
    q.Last();
    EXPECT_EQ(q.FieldByName("cod_cli").AsInteger(), 4);
    EXPECT_EQ(q.FieldByName("nome").AsString(), QStringLiteral("LANCHONETE CORAÇÃO"));
}

// A customer and product sold under several descriptions: the average is the whole value over the whole quantity,
// divided once and rounded once to the ten-thousandth (ties to even), whatever order the groups come in.
TEST_F(DmRelatoriosTest, LossAverageIsTheWholeValueOverTheWholeQuantityInAnyOrder) {
    // Each entry is one customer/product pair whose description groups are inserted as separate
    // orders.
    struct Caso {
        const char* produto;
        QList<QStringList> itens; // description, delivered, line total; one description group each
        const char* media;
    } casos[] = {
        // A priced group, then one whose lines are all unpriced: 10.00 / 5.
        {"000010", {{"CEBOLA", "3", "10"}, {"CEBOLA GRANEL", "2", "0"}}, "2"},
        // The same two groups the other way round.
        {"000011", {{"ALHO A", "2", "0"}, {"ALHO B", "3", "10"}}, "2"},
        // 0.68 / 7 = 0.09714...; averaging the rounded 0.1117 and 0.01 by quantity gives 0.0972.
        {"000012", {{"SAL A", "6", "0.67"}, {"SAL B", "1", "0.01"}}, "0.0971"},
        // 3.01 / 200 = 0.01505 exactly: the tie goes to the even neighbour.
        {"000013", {{"PIMENTA", "200", "3.01"}}, "0.015"},
        // Every line unpriced: no value to share.
        {"000014", {{"BRINDE A", "1", "0"}, {"BRINDE B", "4", "0"}}, "0"},
    };
    // n numbers the orders 0000007501, 0000007502 and so on, one order for each description group.
    int n = 0;
    for (const Caso& c : casos)
        for (const QStringList& i : c.itens)
            pedido(QStringLiteral("00000075%1").arg(++n, 2, 10, QChar(u'0')), 3, "2025-02-10",
                   {{QString::fromLatin1(c.produto), i[0], i[1], i[1], i[2]}});

    // The February range covers every order inserted above, all for customer 3.
    relatorios->pMontarRelQuebras(QDate(2025, 2, 1), QDate(2025, 2, 28), QStringLiteral("3"), QString(), false);
    auto r = linhas();
    ASSERT_EQ(r.size(), std::size(casos));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.produto);
        const Quebra& q = r[QStringLiteral("3/") + QString::fromLatin1(c.produto)];
        // The expected total is the sum of the delivered quantities across the groups, such as 3+2
        // = 5 for 000010.
        Currency total;
        for (const QStringList& i : c.itens)
            total += C(i[1].toLatin1().constData());
        EXPECT_EQ(q.total, total);
        // Each pair's average is checked against the value in its own case, for example 3.01/200 =
        // 0.01505, which rounds to 0.015.
        EXPECT_EQ(q.media, C(c.media));
    }
}

// Exercises PreencheQuebra directly on the loss dataset, covering how it merges repeated pairs,
// clamps cuts and weights the average.
TEST_F(DmRelatoriosTest, LossLinesAreFilledAndAddedUpByCustomerAndProduct) {
    // A period with no data leaves cdsRelQuebra open and empty, ready for direct PreencheQuebra
    // calls.
    relatorios->pMontarRelQuebras(QDate(2030, 1, 1), QDate(2030, 1, 1), QString(), QString(), false);
    TClientDataSet& q = relatorios->cdsRelQuebra;
    ASSERT_TRUE(q.Active());
    ASSERT_TRUE(q.IsEmpty());
    // A line, the same pair again (adds, weighted average), a negative cut, another product.
    relatorios->PreencheQuebra("7", "BEBIDAS", "000002", "GUARANÁ", C("10"), C("0"), C("-2"), C("2"));
    auto r = linhas();
    // A negative cut of -2 is stored as zero.
    EXPECT_EQ(r["7/000002"].corte, Currency());
    // The pair is merged, not duplicated. The total becomes 10+30 = 40 and the average (10x2 +
    // 30x4)/40 = 3.5; the cut grows by 3.
    relatorios->PreencheQuebra("7", "BEBIDAS", "000002", "GUARANÁ", C("30"), C("0"), C("3"), C("4"));
    relatorios->PreencheQuebra("7", "BEBIDAS", "000002", "GUARANÁ", C("0"), C("1.5"), C("0"), C("0"));
    // The loss adds up 1.5+2 = 3.5, while the cut of -5 adds nothing, so the cut stays at 3.
    relatorios->PreencheQuebra("7", "BEBIDAS", "000002", "GUARANÁ", C("0"), C("2"), C("-5"), C("0"));
    relatorios->PreencheQuebra("7", "BEBIDAS", "000003", "SUCO", C("1"), C("0"), C("0"), C("7"));
    r = linhas();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r["7/000002"].total, C("40"));
    EXPECT_EQ(r["7/000002"].media, C("3.5"));
    EXPECT_EQ(r["7/000002"].corte, C("3"));
    EXPECT_EQ(r["7/000002"].quebra, C("3.5"));
    EXPECT_EQ(r["7/000003"].media, C("7"));
    // An unpriced quantity weighs on the average whichever comes first.
    relatorios->PreencheQuebra("7", "BEBIDAS", "000004", "SUCO", C("10"), C("0"), C("0"), C("2"));
    relatorios->PreencheQuebra("7", "BEBIDAS", "000004", "SUCO", C("30"), C("0"), C("0"), C("0"));
    relatorios->PreencheQuebra("7", "BEBIDAS", "000005", "SUCO", C("30"), C("0"), C("0"), C("0"));
    relatorios->PreencheQuebra("7", "BEBIDAS", "000005", "SUCO", C("10"), C("0"), C("0"), C("2"));
    r = linhas();
    EXPECT_EQ(r["7/000004"].media, C("0.5"));
    EXPECT_EQ(r["7/000005"].media, C("0.5"));
    // A customer code that is no number is refused, and nothing is added.
    EXPECT_THROW(relatorios->PreencheQuebra("7A", "X", "000002", "X", C("1"), C("0"), C("0"), C("1")),
                 platform::EDatabaseError);
    // A non-numeric customer code is refused here as well.
    EXPECT_THROW(relatorios->pMontarRelQuebras(QDate(2025, 1, 1), QDate(2025, 1, 2), "ABC", QString(), false),
                 platform::EDatabaseError);
    // After both refusals the loss dataset holds no records at all, not even the lines built
    // earlier in this test.
    EXPECT_EQ(q.RecordCount(), 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Daily losses

TEST_F(DmRelatoriosTest, DailyLossesPriceEveryReturnOfTheDayAndIgnoreUnpricedSales) {
    // Pasta sells at unit 2.5 on the 10th and 3 on the 11th. Garlic sells on the 10th with no
    // price.
    pedido("0000007201", 3, "2025-03-10",
           {{"000009", "MACARRÃO", "10", "10", "25", "2.5"}, {"000010", "ALHO", "5", "5", "0", "0"}});
    pedido("0000007202", 3, "2025-03-11", {{"000009", "MACARRÃO", "10", "10", "30", "3"}});
    // Two returns of the pasta on the 10th (two documents), one on the 11th, garlic on the 10th.
    devolucao("0000007301", 3, "2025-03-10", {{"000009", "MACARRÃO", "1"}, {"000010", "ALHO", "2"}});
    devolucao("0000007302", 3, "2025-03-10", {{"000009", "MACARRÃO", "2"}});
    devolucao("0000007303", 3, "2025-03-11", {{"000009", "MACARRÃO", "4"}});

    // The daily report makes one line for each return line, priced with the unit price of that
    // product's sale to the customer on the same day.
    relatorios->pMontarRelQuebrasDiario(QDate(2025, 3, 1), QDate(2025, 3, 31), "3", QString(), false);
    TClientDataSet& q = relatorios->cdsRelQuebra;
    ASSERT_EQ(q.RecordCount(), 4);
    std::map<QString, Currency> precoPorLinha;
    for (q.First(); !q.Eof(); q.Next()) {
        // The key includes the returned quantity, because the two pasta returns on the 10th stay
        // separate lines (1 and 2) and are not summed.
        const QString chave = q.FieldByName("cod_pro").AsString() + u'/' +
                              q.FieldByName("dataEmi").AsDate().toString(Qt::ISODate) + u'/' +
                              q.FieldByName("qtdeQuebra").AsCurrency().ToPlainString();
        precoPorLinha[chave] = q.FieldByName("media").AsCurrency();
        EXPECT_EQ(q.FieldByName("nome").AsString(), QStringLiteral("JOÃO CARLOS"));
    }
    const std::map<QString, Currency> esperado{{"000009/2025-03-10/1", C("2.5")},
                                               {"000009/2025-03-10/2", C("2.5")},
                                               {"000009/2025-03-11/4", C("3")},
                                               {"000010/2025-03-10/2", Currency()}};
    // Pasta returns take that day's price (2.5 on the 10th, 3 on the 11th), and garlic, sold
    // without a price, gets zero.
    EXPECT_EQ(precoPorLinha, esperado);

    // Direct calls: a line without price nor quantity adds nothing; a price with no return that day neither.
    relatorios->pPreencheQuebraDia("3", "X", "000009", QString(), Currency(), Currency(), QDate(2025, 3, 12));
    // A price of 9 on the 12th, a day with no return, adds nothing either, so the count stays at
    // 4.
    relatorios->pPreencheQuebraDia("3", "X", "000009", QString(), Currency(), C("9"), QDate(2025, 3, 12));
    EXPECT_EQ(q.RecordCount(), 4);
}

// ---------------------------------------------------------------------------------------------------------------
// Sales against purchases

TEST_F(DmRelatoriosTest, SalesAgainstPurchasesListProductsNotBoughtAndRecomputeTheBalance) {
    pedido("0000007401", 3, "2025-04-02",
           {{"000001", "ÁGUA", "10", "10", "25"}, {"000002", "GUARANÁ", "5", "5", "45"}});
    pedido("0000007402", 4, "2025-04-02", {{"000001", "ÁGUA", "2", "2", "5"}});
    // Only the purchase entered on 2025-04-02 matches the report date; the second one, on the 3rd,
    // must not count.
    db.exec("insert into COMPRAS (NR_INTEG, ID, STATUS, ENTRADA) values ('0000007501', 75, 'FC', '2025-04-02')");
    db.exec("insert into ITENS_CP (ID, NR_INTEG, COD_PRO, QTDE) values (7501, '0000007501', '000001', 4)");
    // Bought on another day: not counted.
    db.exec("insert into COMPRAS (NR_INTEG, ID, STATUS, ENTRADA) values ('0000007502', 76, 'FC', '2025-04-03')");
    db.exec("insert into ITENS_CP (ID, NR_INTEG, COD_PRO, QTDE) values (7502, '0000007502', '000002', 9)");

    // Builds the comparison for a single day: the units sold per product across all customers,
    // against the units bought that day.
    relatorios->ComprasNotas(QDate(2025, 4, 2));
    TClientDataSet& v = relatorios->cdsVendasXCompras;
    ASSERT_EQ(v.RecordCount(), 2);
    ASSERT_TRUE(v.Locate("CODIGO", QStringLiteral("000002")));
    EXPECT_EQ(v.FieldByName("QTDEVENDA").AsCurrency(), C("5"));
    EXPECT_EQ(v.FieldByName("QTDECOMPRA").AsCurrency(), Currency());
    // A product sold but not bought still gets a line: 0 bought minus 5 sold gives -5.
    EXPECT_EQ(v.FieldByName("SALDO").AsCurrency(), C("-5"));
    ASSERT_TRUE(v.Locate("CODIGO", QStringLiteral("000001")));
    // The description comes from the product record, not from the order item's shorter "ÁGUA".
    EXPECT_EQ(v.FieldByName("DESCRICAO").AsString(), QStringLiteral("ÁGUA MINERAL SEM GÁS 500ML"));
    EXPECT_EQ(v.FieldByName("QTDEVENDA").AsCurrency(), C("12"));
    EXPECT_EQ(v.FieldByName("QTDECOMPRA").AsCurrency(), C("4"));
    // 12 sold (10 to customer 3 plus 2 to customer 4) against 4 bought gives -8.
    EXPECT_EQ(v.FieldByName("SALDO").AsCurrency(), C("-8"));
    EXPECT_EQ(v.FieldByName("SALDOANTERIOR").AsCurrency(), Currency());
    EXPECT_TRUE(v.FieldByName("SALDOANTERIOR").Required);

    v.Edit();
    v.FieldByName("SALDOANTERIOR").SetAsCurrency(C("2.5"));
    // Setting the previous balance recalculates SALDO at once: 2.5 takes -8 to -10.5.
    EXPECT_EQ(v.FieldByName("SALDO").AsCurrency(), C("-10.5"));
    v.Post();

    // A day with no sales empties the dataset and leaves nothing over from the previous call.
    relatorios->ComprasNotas(QDate(2025, 4, 5));
    EXPECT_TRUE(v.IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Shortages and credit

TEST_F(DmRelatoriosTest, ShortageReportFiltersByPeriodAndProductAndPrintsTheBounds) {
    // Three shortages: 7601 for 000007 on May 1st with a time and a note, 7602 for 000009 on May
    // 31st, and 7603 for 000009 on June 1st.
    db.exec("insert into FALTA (NR_REQ, HORA, DATA_EMI, COD_PRO, QTDE, STATUS, OBS) values (7601, '08:30:00', "
            "'2025-05-01', '000007', 3, 'AB', 'urgente')");
    db.exec("insert into FALTA (NR_REQ, DATA_EMI, COD_PRO, QTDE, STATUS) values (7602, '2025-05-31', '000009', 2.5, "
            "'AB')");
    db.exec("insert into FALTA (NR_REQ, DATA_EMI, COD_PRO, QTDE, STATUS) values (7603, '2025-06-01', '000009', 1, "
            "'AB')");
    struct Caso {
        QDate ini, fim;
        const char* produto;
        QStringList requisicoes; // in description order (FEIJÃO before MACARRÃO)
    };
    // The ranges test both bounds inclusively (the 1st and the 31st), filtering by product, a
    // range that spans two months, and a month with no rows.
    const Caso casos[] = {
        {QDate(2025, 5, 1), QDate(2025, 5, 31), "", {"7601", "7602"}},
        {QDate(2025, 5, 1), QDate(2025, 5, 31), "000007", {"7601"}},
        {QDate(2025, 5, 2), QDate(2025, 6, 30), "000009", {"7602", "7603"}},
        {QDate(2025, 7, 1), QDate(2025, 7, 31), "", {}},
    };
    TClientDataSet& f = relatorios->cdsRelFaltas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ini.toString(Qt::ISODate).toStdString() + " " + c.produto);
        // The return value says whether any row was found, so the July case must return false.
        EXPECT_EQ(relatorios->RelatorioFaltas(c.ini, c.fim, QString::fromLatin1(c.produto)), !c.requisicoes.isEmpty());
        QStringList achadas;
        for (f.First(); !f.Eof(); f.Next()) {
            achadas << f.FieldByName("NR_REQ").AsString();
            // Every row carries the requested bounds as dd/MM/yyyy texts, for printing.
            EXPECT_EQ(f.FieldByName("DATAINI").AsString(), c.ini.toString("dd/MM/yyyy"));
            EXPECT_EQ(f.FieldByName("DATAFIM").AsString(), c.fim.toString("dd/MM/yyyy"));
        }
        // With a single product all rows share one description, so the order among them is not
        // fixed and the list is sorted before comparing.
        if (*c.produto)
            achadas.sort(); // one product: one description, any order
        EXPECT_EQ(achadas, c.requisicoes);
    }
    // The range matches only 7601, so the fields below are read from that single row.
    relatorios->RelatorioFaltas(QDate(2025, 5, 1), QDate(2025, 5, 1), "000007");
    EXPECT_EQ(f.FieldByName("DESCRICAO").AsString(), QStringLiteral("FEIJÃO CARIOCA 1KG"));
    EXPECT_EQ(f.FieldByName("OBS").AsString(), QStringLiteral("urgente"));
    // Only the hours and minutes are compared, because the text form of the time may include
    // seconds.
    EXPECT_EQ(f.FieldByName("HORA").AsString().left(5), QStringLiteral("08:30"));
    // A product code written as a condition is only a value.
    EXPECT_FALSE(relatorios->RelatorioFaltas(QDate(2025, 1, 1), QDate(2025, 12, 31), "x' or '1'='1"));
}

// Credit rows are filtered by record ID and by customer; an empty text leaves that filter off.
TEST_F(DmRelatoriosTest, CreditReportFiltersByMovementAndCustomer) {
    // Adds a movement for customer 5 alongside demo rows 1 and 2, which belong to customer 2.
    db.exec("insert into CREDITO (ID, COD_CLI, DATA, VALOR, E_S) values (7701, 5, '2025-01-05', 12.5, 'E')");
    struct Caso {
        const char* id;
        const char* cliente;
        QList<int> ids;
    };
    // IDs come back in ascending order. Record 1 filtered by customer 5 finds nothing, because
    // that record belongs to customer 2.
    const Caso casos[] = {
        {"", "", {1, 2, 7701}}, {"2", "", {2}}, {"", "2", {1, 2}}, {"1", "2", {1}}, {"1", "5", {}}, {"", "9", {}},
    };
    TClientDataSet& c = relatorios->cdsRelCredito;
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.id) + "/" + k.cliente);
        EXPECT_EQ(relatorios->RelCredito(QString::fromLatin1(k.id), QString::fromLatin1(k.cliente)), !k.ids.isEmpty());
        QList<int> ids;
        for (c.First(); !c.Eof(); c.Next())
            ids << c.FieldByName("ID").AsInteger();
        EXPECT_EQ(ids, k.ids);
    }
    // Record 2 alone, joined with its customer to supply the name and CNPJ.
    relatorios->RelCredito("2", "");
    EXPECT_EQ(c.FieldByName("NOME").AsString(), QStringLiteral("PADARIA PÃO DOURADO LTDA"));
    EXPECT_EQ(c.FieldByName("CNPJ").AsString(), QStringLiteral("45.321.789/0001-10"));
    EXPECT_EQ(c.FieldByName("VALOR").AsCurrency(), C("30"));
    EXPECT_EQ(c.FieldByName("E_S").AsString(), QStringLiteral("S"));
    // An ID that is not a number is refused with EDatabaseError instead of running.
    EXPECT_THROW(relatorios->RelCredito("1 or 1=1", ""), platform::EDatabaseError);
}

// ---------------------------------------------------------------------------------------------------------------
// Payment tree

namespace {

// Records the tree as lines: top nodes as they are, children indented under their node.
class ArvoreEmTexto : public TArvore {
public:
    // Counts the clears, so the test can prove the tree was emptied once before being rebuilt.
    void Limpa() override {
        raizes.clear();
        ++limpezas;
    }
    int AdicionaRaiz(const QString& texto) override {
        raizes.push_back({texto, {}});
        // The returned index is the handle that AdicionaFilho receives for this node.
        return int(raizes.size()) - 1;
    }
    // at() throws on an index that AdicionaRaiz never returned.
    void AdicionaFilho(int raiz, const QString& texto) override { raizes.at(size_t(raiz)).second << texto; }
    std::vector<std::pair<QString, QStringList>> raizes;
    int limpezas = 0;
};

} // namespace

TEST_F(DmRelatoriosTest, PaymentTreeGroupsThePaymentsByDay) {
    // A stand-alone dataset shaped like the payment query: valortotal keeps two decimals and valor
    // four.
    TClientDataSet cds(QStringLiteral("cdsPgto"));
    cds.FieldDefs = {platform::data::fieldDef("data_emi", TFieldType::ftDate),
                     platform::data::fieldDef("valortotal", TFieldType::ftFMTBcd, 0, 15, 2),
                     platform::data::fieldDef("descricao", TFieldType::ftString, 50),
                     platform::data::fieldDef("COD_PGTO", TFieldType::ftInteger),
                     platform::data::fieldDef("valor", TFieldType::ftFMTBcd, 0, 15, 4)};
    cds.CreateDataSet();
    // Appends and posts one payment row.
    auto linha = [&](QDate d, const char* total, const char* descricao, int cod, const char* valor) {
        cds.Append();
        cds.FieldByName("data_emi").SetValue(d);
        cds.FieldByName("valortotal").SetAsCurrency(C(total));
        cds.FieldByName("descricao").SetAsString(QString::fromUtf8(descricao));
        cds.FieldByName("COD_PGTO").SetAsInteger(cod);
        cds.FieldByName("valor").SetAsCurrency(C(valor));
        cds.Post();
    };
    linha(QDate(2024, 3, 4), "444.32", "DINHEIRO", 1, "200");
    // The node for the 4th shows the row's valortotal, 444,32, and not the children's sum, 200 +
    // 244.325, which would show 444,33.
    linha(QDate(2024, 3, 4), "444.32", "CARTÃO DE CRÉDITO PARCELADO EM DOZE VEZES", 3, "244.325");
    linha(QDate(2024, 3, 5), "35", "PIX", 4, "35.1");
    // The ends of the range still round to the nearest cent.
    linha(QDate(2024, 3, 6), "0", "MAXIMO", 5, "922337203685477.5807");
    linha(QDate(2024, 3, 6), "0", "MINIMO", 6, "-922337203685477.5808");

    ArvoreEmTexto arvore;
    // A leftover node that the rebuild must remove.
    arvore.AdicionaRaiz("antiga");
    EXPECT_FALSE(relatorios->GerarTreeViewPGTO(cds, arvore));
    EXPECT_EQ(arvore.limpezas, 1);
    ASSERT_EQ(arvore.raizes.size(), 3u);
    EXPECT_EQ(arvore.raizes[0].first, QStringLiteral("04/03/2024 > 444,32"));
    EXPECT_EQ(arvore.raizes[0].second, QStringList({QStringLiteral("1 - DINHEIRO---------------------- --> 200,00"),
                                                    QStringLiteral("3 - CARTÃO DE CRÉDITO PARCELADO EM --> 244,33")}));
    EXPECT_EQ(arvore.raizes[1].first, QStringLiteral("05/03/2024 > 35,00"));
    EXPECT_EQ(arvore.raizes[1].second, QStringList({QStringLiteral("4 - PIX--------------------------- --> 35,10")}));
    // Rows 5 and 6 are the largest and smallest Currency values, and both still print rounded to
    // two places.
    EXPECT_EQ(arvore.raizes[2].second,
              QStringList({QStringLiteral("5 - MAXIMO------------------------ --> 922337203685477,58"),
                           QStringLiteral("6 - MINIMO------------------------ --> -922337203685477,58")}));
}
