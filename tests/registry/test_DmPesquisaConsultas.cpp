/*
 * Tests the search module's datasets against a fresh demo database, using the fixture's
 * searchModule and db. Two helpers find a dataset by its name in DataSets() and set its parameters
 * by name. Each test may first insert rows with db.exec. It then opens datasets and checks their
 * columns, row counts and field values against the inserted rows or against scalar queries.
 * Datasets opened in a loop are closed after each case, so the next case is not affected.
 */
#include "SearchFixture.h"

#include <memory>

using platform::data::TClientDataSet;

// The plain search datasets of the module over a fresh demo database.
class DmPesquisaConsultasTest : public SearchFixture {
protected:
    // The module's dataset of that name, as DataSets() lists it; null when it is not listed.
    TClientDataSet* dataSet(const QString& nome) {
        // Scans the list by exact, case-sensitive name and returns the first match.
        for (TClientDataSet* ds : searchModule->DataSets())
            if (ds->Name == nome)
                return ds;
        // Callers assert on the null before they use the pointer, so an unlisted name fails with
        // the name in the trace.
        return nullptr;
    }
    // Sets every parameter of that name (a text may use one name twice).
    static void parametro(TClientDataSet& cds, const QString& nome, const QString& valor) {
        // Stays false if no parameter matches. The ASSERT below then records the failure and
        // returns from this helper only, and the calling test goes on.
        bool achou = false;
        for (platform::data::TParam& p : cds.Params)
            if (p.Name.compare(nome, Qt::CaseInsensitive) == 0) {
                // There is no break, so a name used twice in the query text gets the value in
                // every place.
                p.SetAsString(valor);
                achou = true;
            }
        ASSERT_TRUE(achou) << nome.toStdString();
    }
};

// One row of the table-driven test: a dataset name, an optional parameter and its value, and one
// column the opened dataset must contain.
struct CasoConsulta {
    const char* dataset;
    const char* parametro; // null: none
    const char* valor;
    const char* campo; // a column the dataset must hold
};

TEST_F(DmPesquisaConsultasTest, EveryPlainSearchOpensOverTheDatabase) {
    // The rows that give a parameter are datasets whose query needs a value before Open. The
    // others open with their parameters as they are.
    const CasoConsulta casos[] = {
        {"cdsPesqProdPreco", nullptr, nullptr, "NOME_TAB"},
        {"cdsPesqProdCliente", nullptr, nullptr, "PRECO_CLI"},
        {"cdsPesqLog", nullptr, nullptr, "OBS"},
        {"cdsPesqObsNF", nullptr, nullptr, "MSG"},
        {"cdsPesqContato", nullptr, nullptr, "CODCONTATO"},
        {"cdsPesqUsuarios", nullptr, nullptr, "CODUSUARIO"},
        {"cdsPesqBancos", nullptr, nullptr, "CODBANCO"},
        {"cdsPesqParam", nullptr, nullptr, "CHAVE"},
        {"cdsPesqVeiculos", nullptr, nullptr, "PLACA"},
        {"cdsLocVeiculo", nullptr, nullptr, "PLACA"},
        {"cdsPesqCadVeiculo", nullptr, nullptr, "DT_VIGEN"},
        {"cdsPesqCidade", nullptr, nullptr, "COD_IBGE"},
        {"cdsPesqBairros", nullptr, nullptr, "IDBAIRRO"},
        {"cdsPesqClassCliente", nullptr, nullptr, "DESCRICAO"},
        {"cdsPesqICMS", nullptr, nullptr, "ICMS_INT"},
        {"cdsPesqCFOP", nullptr, nullptr, "TRIB_ICMS"},
        {"cdsPesqFabricante", "cod_pro", "000001", "RESERVA"},
        {"cdsPesqServico", nullptr, nullptr, "PERC_ISS"},
        {"cdsPesqGrupoServ", nullptr, nullptr, "PERC_COMI"},
        {"cdsPesqListaServ", nullptr, nullptr, "CODIGO"},
        {"cdsPesqMatPrima", nullptr, nullptr, "PC_CUSTO"},
        {"cdsPesqEnderecos", nullptr, nullptr, "CODCAD"},
        {"cdsPesqPDCli", nullptr, nullptr, "NR_INTEG"},
        {"cdsPesqPD", nullptr, nullptr, "COD_CLI"},
        {"cdsPesqPDAberto", nullptr, nullptr, "NR_INTEG"},
        {"cdsPesqObsPro", nullptr, nullptr, "OBS"},
        {"cdsLocalizaFab", "numero", "7891000100103", "COD_PRO"},
        {"cdsPedidoCp", nullptr, nullptr, "NR_PEDIDO"},
        {"cdsHistProd", nullptr, nullptr, "ENTRADA"},
        {"cdsPesqConjugado", "CODIGO", "000001", "COD_CONJ"},
        {"cdsPesqTabProd", nullptr, nullptr, "SEQUENCIA"},
        {"cdsPesqTabProduto", nullptr, nullptr, "ID_TABPRECO"},
        {"cdsPesqRotas", nullptr, nullptr, "DESCRICAO"},
        {"cdsPesqFichaProd", nullptr, nullptr, "PC_CUSTO"},
        {"cdsPesqCustoFixo", nullptr, nullptr, "VALOR"},
        {"cdsPesqTabSubs", "cod_pro", "000001", "IVA"},
        {"cdsPesqEmbalagens", nullptr, nullptr, "CODIGO"},
        {"cdsLocEmbalagens", nullptr, nullptr, "DESCRICAO"},
        {"cdsPesqProdEmbala", "cod_pro", "000001", "DESCRICAO"},
        {"cdsPesqFormaPgto", nullptr, nullptr, "COD_PGTO"},
        {"cdsPesqImagensP", "NR_INTEG", "1", "IMAGEM"},
        {"cdsPesqGrupoCad", nullptr, nullptr, "NOME"},
        {"cdsPesqAux", nullptr, nullptr, "E_S"},
        {"cdsPesqSetor", nullptr, nullptr, "DESCRICAO"},
        {"cdsPesqConfig", nullptr, nullptr, "NOME_PESQUISA"},
        {"cdsPesqFichaMatPrima", "COD_PRO", "000001", "PC_MPPROD"},
        {"cdsPesqFichaCj", "CODIGO", "000001", "PC_CJPROD"},
        {"cdsPesqEmpresa", nullptr, nullptr, "CST"},
        {"cdsPesqCadFaltas", nullptr, nullptr, "DESCRICAO"},
        {"cdsPesqSegmentoCad", nullptr, nullptr, "COD_SEGMENTO"},
        {"cdsPesqMarcas", nullptr, nullptr, "DESCRICAO"},
        {"cdsProdFalta", "cod_pro", "000001", "NR_REQ"},
    };
    for (const CasoConsulta& c : casos) {
        // Puts the dataset name on every failure raised inside this iteration.
        SCOPED_TRACE(c.dataset);
        TClientDataSet* cds = dataSet(QString::fromLatin1(c.dataset));
        // An unlisted dataset ends the whole test here, and later rows are not checked.
        ASSERT_NE(cds, nullptr) << "listed by DataSets()";
        EXPECT_FALSE(cds->Active()) << "starts closed";
        if (c.parametro)
            parametro(*cds, QString::fromLatin1(c.parametro), QString::fromLatin1(c.valor));
        ASSERT_NO_THROW(cds->Open());
        // FindField is compared with null, so a missing column fails this expectation without
        // stopping the loop.
        EXPECT_NE(cds->FindField(QString::fromLatin1(c.campo)), nullptr);
        // Closing keeps each dataset as it was found, closed.
        cds->Close();
    }
}

TEST_F(DmPesquisaConsultasTest, CompanyAndShortageSearchesSelectTheRightRows) {
    // The count must equal the whole EMPRESA table, so the search has no filter. The current row
    // after Open must hold the lowest code, so the rows come in ascending CODEMPRESA order.
    searchModule->cdsPesqEmpresa.Open();
    EXPECT_EQ(searchModule->dtsPesqEmpresa.DataSet, &searchModule->cdsPesqEmpresa);
    EXPECT_EQ(searchModule->cdsPesqEmpresa.RecordCount(), db.scalar("select count(*) from EMPRESA").toInt());
    EXPECT_EQ(searchModule->cdsPesqEmpresa.FieldByName(QStringLiteral("CODEMPRESA")).AsInteger(),
              db.scalar("select min(CODEMPRESA) from EMPRESA").toInt());

    // Three shortages: 901 is product 000001 with status AB, 902 is the same product with status
    // BX, and 903 is another product. Only 901 may come back, so the search must exclude both a
    // different product and the BX status.
    db.exec("insert into FALTA (NR_REQ, COD_PRO, QTDE, STATUS) values (901, '000001', 2, 'AB')");
    db.exec("insert into FALTA (NR_REQ, COD_PRO, QTDE, STATUS) values (902, '000001', 3, 'BX')");
    db.exec("insert into FALTA (NR_REQ, COD_PRO, QTDE, STATUS) values (903, '000002', 4, 'AB')");
    TClientDataSet& falta = searchModule->cdsProdFalta;
    falta.Params.ParamByName(QStringLiteral("cod_pro")).SetAsString(QStringLiteral("000001"));
    falta.Open();
    ASSERT_EQ(falta.RecordCount(), 1);
    EXPECT_EQ(falta.FieldByName(QStringLiteral("NR_REQ")).AsInteger(), 901);
}

struct CasoFicha {
    const char* nome;
    const char* dataset;
    const char* parametro;
    // Name for the trace, dataset, parameter name, per-row cost column, setup inserts, expected
    // aggregate.
    const char* custoItem; // the column of each row's cost
    QStringList insercoes;
    double total;
};

// 000001 made of 2 x 100001 (89.00) and 0.5 x 100002 (21.50); another product's row does not count.
TEST_F(DmPesquisaConsultasTest, CostSheetsKeepTheTotalOfTheirRows) {
    // The expected numbers work out as 2 × 89.00 = 178.00 and 0.5 × 21.50 = 10.75, which gives a
    // TOTAL of 188.75. The row with ID 3 belongs to 000002 and must not count.
    const CasoFicha casos[] = {
        {"raw materials",
         "cdsPesqFichaMatPrima",
         "COD_PRO",
         "PC_MPPROD",
         {"insert into MP_PROD (ID, COD_PRO, COD_MP, DESCR_MP, QTDE) values (1, '000001', '100001', 'A', 2)",
          "insert into MP_PROD (ID, COD_PRO, COD_MP, DESCR_MP, QTDE) values (2, '000001', '100002', 'B', 0.5)",
          "insert into MP_PROD (ID, COD_PRO, COD_MP, DESCR_MP, QTDE) values (3, '000002', '100001', 'A', 10)"},
         188.75},
        {"combined products",
         "cdsPesqFichaCj",
         "CODIGO",
         "PC_CJPROD",
         {"insert into CONJUGADOS (ID, CODIGO, COD_CONJ, DESCRICAO, QTDE) values (1, '000001', '100001', 'A', 2)",
          "insert into CONJUGADOS (ID, CODIGO, COD_CONJ, DESCRICAO, QTDE) values (2, '000001', '100002', 'B', 0.5)",
          "insert into CONJUGADOS (ID, CODIGO, COD_CONJ, DESCRICAO, QTDE) values (3, '000002', '100001', 'A', 10)"},
         188.75},
    };
    for (const CasoFicha& c : casos) {
        SCOPED_TRACE(c.nome);
        // Both cases insert IDs 1 to 3, each case into its own table, before the dataset opens.
        for (const QString& sql : c.insercoes)
            db.exec(sql);
        TClientDataSet& cds = *dataSet(QString::fromLatin1(c.dataset));
        // Aggregates must be on, or TOTAL would not sum the rows read below.
        EXPECT_TRUE(cds.AggregatesActive());
        cds.Params.ParamByName(QString::fromLatin1(c.parametro)).SetAsString(QStringLiteral("000001"));
        cds.Open();
        ASSERT_EQ(cds.RecordCount(), 2);
        // Row ID 1 has quantity 2, so its cost must be 2 × 89.00 = 178.0.
        ASSERT_TRUE(cds.Locate(QStringLiteral("ID"), 1));
        EXPECT_DOUBLE_EQ(cds.FieldByName(QString::fromLatin1(c.custoItem)).AsFloat(), 178.0);
        // The aggregate is the same on every row: 178.00 + 10.75.
        EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("TOTAL")).AsFloat(), c.total);
        cds.Close();
    }
}

TEST_F(DmPesquisaConsultasTest, LogAndInvoiceMessagesShowTheirWholeText) {
    // The text has accented letters, a line break and 300 extra characters, so any cut or
    // conversion of a long text would show.
    const QString longo = QStringLiteral("Alteração do preço de venda\nde 10,00 para 12,50 ") + QString(300, u'x');
    db.exec(QStringLiteral("insert into TABLOG (ID, NR_INTEG, USUARIO, OBS) values (1, '1', 'ADM', '%1')").arg(longo));
    db.exec(QStringLiteral("insert into OBS_NF (ID, DADOS, MSG) values (1, 'ICMS', '%1')").arg(longo));
    struct Caso {
        TClientDataSet* cds;
        const char* campo;
    } casos[] = {{&searchModule->cdsPesqLog, "OBS"}, {&searchModule->cdsPesqObsNF, "MSG"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        c.cds->Open();
        ASSERT_EQ(c.cds->RecordCount(), 1);
        platform::data::TField& campo = c.cds->FieldByName(QString::fromLatin1(c.campo));
        // Both the display form and the edit form must give the full text unchanged.
        EXPECT_EQ(campo.DisplayText(), longo);
        EXPECT_EQ(campo.Text(), longo);
        c.cds->Close();
    }
}

TEST_F(DmPesquisaConsultasTest, CustomerPriceQueryReadsThePriceOfOneProductForOneCustomer) {
    // The same product has a price for customer 1 and for customer 2. With customer 1 as the
    // parameter, only 2.35 may be read.
    db.exec("insert into PRODCLIENTE (ID, COD_CLIENTE, COD_PROD, PRECO_CLI) values (901, 1, '000001', 2.35)");
    db.exec("insert into PRODCLIENTE (ID, COD_CLIENTE, COD_PROD, PRECO_CLI) values (902, 2, '000001', 9.99)");
    platform::data::TSQLQuery& q = searchModule->qryPesqPrecoEspec;
    q.Params.ParamByName(QStringLiteral("cod_cliente")).SetAsInteger(1);
    q.Params.ParamByName(QStringLiteral("cod_prod")).SetAsString(QStringLiteral("000001"));
    q.Open();
    ASSERT_TRUE(q.Next());
    // The first column is converted to the BCD field type with scale 0. It is then compared as
    // Currency against a raw value, which makes the comparison exact instead of a floating-point
    // one.
    const QVariant preco = platform::data::convertToFieldType(q.Value(0), platform::data::TFieldType::ftFMTBcd, 0);
    EXPECT_EQ(preco.value<platform::Currency>(), platform::Currency::FromRaw(23500));
    // A second row would mean the query ignored one of its two parameters.
    EXPECT_FALSE(q.Next());
    q.Close();
}
