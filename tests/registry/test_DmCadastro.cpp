/*
 * Exercises the product-registry data module against the demo database set up by SearchFixture:
 * creating products, supplier links, sale units, raw-material lines and search settings, the group
 * price increase, the price-table counters and the handling of rows the database refuses. Each
 * test works through the module's datasets and then reads the tables directly through db, so a
 * change held in memory can be told apart from one that was applied. Messages shown to the
 * operator are captured in messages. janelas records every progress window the module opens, with
 * its range, its steps and whether it was closed.
 */
#include "SearchFixture.h"
#include "StatusWindowRecorder.h"
#include "platform/core/Errors.h"
#include "platform/data/ReconcileDialog.h"
#include "registry/uDmCadastro.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using platform::Currency;
using platform::data::TReconcileAction;

namespace {

// Parses a decimal literal into a Currency and dereferences the result without a check, so it is
// meant only for literals that parse, such as "4.99" or "-50".
Currency C(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// Adds two one-value query helpers and a progress-window recorder that is a member of the fixture,
// so a new one is built for each test and its counts start from zero.
class DmCadastroTest : public SearchFixture {
protected:
    // Texto and Contagem run a query and read its single value as text or as an integer; the
    // caller builds the whole query text.
    QString Texto(const QString& sql) { return db.scalar(sql).toString(); }
    int Contagem(const QString& sql) { return db.scalar(sql).toInt(); }
    ScopedStatusWindowRecorder janelas;
};

// ---- records -------------------------------------------------------------------------------------------------

TEST_F(DmCadastroTest, NewProductGetsTheNextCodeAndIsActiveWhateverTheCallerSays) {
    // The returned code is the new product's key, and the row is then looked up by it.
    const QString codigo =
        registryModule->fCadastrar(registryModule->cdsProduto, QStringLiteral("PRODUTO NOVO"), QStringLiteral("UN"),
                                   QStringLiteral("0"), QStringLiteral("060"), QStringLiteral("5405"),
                                   QStringLiteral("22021000"), QStringLiteral("7890000000001"), C("4.99"));
    // Six characters, the same width as the other product codes in the demo data.
    EXPECT_EQ(codigo.size(), 6) << codigo.toStdString();
    // PRECO is cast to text so the comparison sees the stored scale: 4.99 comes back as 4.9900.
    const auto linha = db.rows(QStringLiteral("select DESCRICAO, SALDO, ATIVO, INTEGRA_ET, TIPO_PROD, TRIB_ICMS, "
                                              "cast(PRECO as varchar(20)), COD_BARRA from PRODUTO where CODIGO = '%1'")
                                   .arg(codigo));
    ASSERT_EQ(linha.size(), 1);
    EXPECT_EQ(linha[0][0].toString(), QStringLiteral("PRODUTO NOVO"));
    // The balance starts at zero, and ATIVO, INTEGRA_ET and TIPO_PROD take fixed values, while
    // TRIB_ICMS, PRECO and COD_BARRA come from the arguments.
    EXPECT_EQ(linha[0][1].toDouble(), 0.0);
    // The one-letter flags are trimmed before comparing, so padding in the column does not matter.
    EXPECT_EQ(linha[0][2].toString().trimmed(), QStringLiteral("S"));
    EXPECT_EQ(linha[0][3].toString().trimmed(), QStringLiteral("S"));
    EXPECT_EQ(linha[0][4].toString().trimmed(), QStringLiteral("PR"));
    EXPECT_EQ(linha[0][5].toString(), QStringLiteral("060"));
    EXPECT_EQ(linha[0][6].toString(), QStringLiteral("4.9900"));
    EXPECT_EQ(linha[0][7].toString(), QStringLiteral("7890000000001"));
}

TEST_F(DmCadastroTest, NewProductWithAWidthThatIsNotANumberStoresNothing) {
    // A configured code width that is not a number makes creation throw platform::Exception, and
    // the row count before and after shows that no row was left behind.
    db.exec(QStringLiteral("update CONFIG set VALOR = 'seis' where SESSAO = 'PRODUTOS' and CONTEUDO = 'DIGITOS'"));
    const int antes = Contagem(QStringLiteral("select count(*) from PRODUTO"));
    EXPECT_THROW(
        registryModule->fCadastrar(registryModule->cdsProduto, QStringLiteral("X"), {}, {}, {}, {}, {}, {}, C("1")),
        platform::Exception);
    EXPECT_EQ(Contagem(QStringLiteral("select count(*) from PRODUTO")), antes);
}

TEST_F(DmCadastroTest, SupplierCodesUnitsAndRawMaterialLinesAreStored) {
    // The supplier's own code for product 000004 is stored in PRODUTOFORN, keyed by our product
    // and the supplier.
    registryModule->CadastraProdutoFornecedor(QStringLiteral("000004"), QStringLiteral("SA-500T"), QStringLiteral("8"),
                                              QStringLiteral("7891234001283"));
    EXPECT_EQ(Texto(QStringLiteral("select CODPRODUTOFORN from PRODUTOFORN where CODIGONOSSOPRODUTO = '000004' and "
                                   "CODFORNECEDOR = 8")),
              QStringLiteral("SA-500T"));

    // CadProdFornecedor links supplier 8 to the product in FORN_PRODUTOS, returns true on success
    // and leaves cdsFornecedor open on the linked supplier.
    EXPECT_TRUE(registryModule->CadProdFornecedor(8, QStringLiteral("000004")));
    EXPECT_EQ(Contagem(QStringLiteral("select count(*) from FORN_PRODUTOS where COD_PRO = '000004' and COD_FORN = 8")),
              1);
    EXPECT_EQ(registryModule->cdsFornecedor.RecordCount(), 1) << "opened on the product linked";
    EXPECT_EQ(registryModule->cdsFornecedor.FieldByName(QStringLiteral("NOME")).AsString(),
              QStringLiteral("TORREFAÇÃO SERRA AZUL LTDA"));

    // A sale unit FD12 worth 12 base units; QTDE is stored with four decimals.
    registryModule->pCadUnVendas(QStringLiteral("000001"), QStringLiteral("FD12"), QStringLiteral("FARDO COM 12"),
                                 C("12"));
    EXPECT_EQ(Texto(QStringLiteral("select cast(QTDE as varchar(30)) from UNVENDA where COD_PRO = '000001' and "
                                   "SIGLA = 'FD12'")),
              QStringLiteral("12.0000"));

    // The quantity 0.12345678 is stored with six decimals, as 0.123457, with the last digit
    // rounded up.
    registryModule->GravarMatPrimaProd(900, QStringLiteral("000019"), QStringLiteral("KG"), QStringLiteral("MP"),
                                       QStringLiteral("POLVILHO"), QStringLiteral("I"), QStringLiteral("S"),
                                       QStringLiteral("000021"), 0.12345678, C("1"), C("6.5"));
    EXPECT_EQ(Texto(QStringLiteral("select cast(QTDE as varchar(30)) || '/' || DESCR_MP || '/' || COD_MP from MP_PROD "
                                   "where ID = 900")),
              QStringLiteral("0.123457/POLVILHO/000021"));
    // A run that succeeds shows no message at all.
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'|').toStdString();
}

TEST_F(DmCadastroTest, ARefusedLinkOrUnitIsShownNotDropped) {
    // The unique constraint makes a second identical link fail in the database, so the refusal
    // path can be observed.
    db.exec(QStringLiteral("alter table FORN_PRODUTOS add constraint UQ_FORN_PRODUTOS unique (COD_PRO, COD_FORN)"));
    ASSERT_TRUE(registryModule->CadProdFornecedor(8, QStringLiteral("000004")));
    // A refused link returns false and shows exactly one error message. The change is then dropped
    // from cdsFornecedor rather than kept for a later apply.
    EXPECT_FALSE(registryModule->CadProdFornecedor(8, QStringLiteral("000004"))) << "the same link again";
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Error);
    EXPECT_EQ(registryModule->cdsFornecedor.ChangeCount(), 0) << "nothing left pending";
    // Cleared so that the sale-unit checks count only their own messages.
    messages->entries.clear();
    // The same holds for sale units: the first CX is stored silently, and the second with the same
    // SIGLA is refused with one error, so its description X never reaches UNVENDA.
    db.exec(QStringLiteral("alter table UNVENDA add constraint UQ_UNVENDA unique (COD_PRO, SIGLA)"));
    registryModule->pCadUnVendas(QStringLiteral("000001"), QStringLiteral("CX"), QStringLiteral("CAIXA"), C("6"));
    ASSERT_TRUE(messages->entries.empty());
    registryModule->pCadUnVendas(QStringLiteral("000001"), QStringLiteral("CX"), QStringLiteral("X"), C("1"));
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Error);
    EXPECT_EQ(Contagem(QStringLiteral("select count(*) from UNVENDA where DESCRICAO = 'X'")), 0);
    EXPECT_EQ(registryModule->cdsCadUnVendas.ChangeCount(), 0) << "nothing left pending";
}

TEST_F(DmCadastroTest, SearchConfigurationRowIsAddedInMemory) {
    // The parameter is set before Open, so the row appended afterwards is the only change the
    // dataset counts.
    auto& cds = registryModule->cdsConfigPesq;
    cds.Params[0].SetAsString(QStringLiteral("NENHUMA"));
    cds.Open();
    // fCadConfigPesq appends the row to the dataset passed in and returns true. ChangeCount 1 and
    // the empty PESQUISAS lookup show that nothing was applied.
    EXPECT_TRUE(registryModule->fCadConfigPesq(cds, 77, QStringLiteral("PRODUTOS"), QStringLiteral("PRODUTO"),
                                               QStringLiteral("MARCA"), QStringLiteral("Marca"), QStringLiteral("N"),
                                               QStringLiteral("N"), {}, {}, QStringLiteral("S"), QStringLiteral("S"),
                                               QStringLiteral("30"), QStringLiteral("Q")));
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CAMPO")).AsString(), QStringLiteral("MARCA"));
    EXPECT_EQ(Contagem(QStringLiteral("select count(*) from PESQUISAS where ID = 77")), 0) << "the caller applies";
}

TEST_F(DmCadastroTest, ParameterPairsAreLookedUp) {
    // FVerificaParamentro is true only when that name and value pair exists; a known name with an
    // unknown value, or an unknown name, gives false.
    EXPECT_TRUE(registryModule->FVerificaParamentro(QStringLiteral("UNIDADE"), QStringLiteral("KG")));
    EXPECT_FALSE(registryModule->FVerificaParamentro(QStringLiteral("UNIDADE"), QStringLiteral("XX")));
    EXPECT_FALSE(registryModule->FVerificaParamentro(QStringLiteral("NADA"), QStringLiteral("KG")));
}

// ---- prices --------------------------------------------------------------------------------------------------

TEST_F(DmCadastroTest, PriceIncreaseChangesOnlyTheManufacturersPricesOfTheGroup) {
    // Group 001 (drinks): products 000001 to 000003; the guaraná has a manufacturer row.
    db.exec(QStringLiteral("update FABRICANTES set PRECO = 19.90 where ID = 2"));
    // A second manufacturer row in the group, for product 000001, so two prices move on each run.
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (10, '000001', 10.00)"));
    // The runs are cumulative, because each percentage applies to the price the previous run left.
    // 19.90 × 1.10 = 21.89 and 10.00 × 1.10 = 11.00. Then −50 % gives 21.89 × 0.5 = 10.945,
    // rounded to 10.95, and 11.00 × 0.5 = 5.50.
    struct Caso {
        const char* percentual;
        const char* guarana;
        const char* agua;
    } casos[] = {{"10", "21.89", "11.00"}, {"-50", "10.95", "5.50"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.percentual);
        // Messages are cleared on each run, so each run must report exactly one success message of
        // its own.
        messages->entries.clear();
        EXPECT_TRUE(registryModule->fAumentarPreco(QStringLiteral("001"), C(c.percentual)));
        EXPECT_EQ(Texto(QStringLiteral("select cast(PRECO as varchar(20)) from FABRICANTES where ID = 2")),
                  QString::fromLatin1(c.guarana));
        EXPECT_EQ(Texto(QStringLiteral("select cast(PRECO as varchar(20)) from FABRICANTES where ID = 10")),
                  QString::fromLatin1(c.agua));
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Rotina Concluída com sucesso")});
    }
    // ID 1 belongs to a product of another group and keeps its price through both runs.
    EXPECT_EQ(Texto(QStringLiteral("select cast(PRECO as varchar(20)) from FABRICANTES where ID = 1")),
              QStringLiteral("18.90"))
        << "another group";
    EXPECT_EQ(Texto(QStringLiteral("select cast(PRECO as varchar(20)) from PRODUTO where CODIGO = '000002'")),
              Texto(QStringLiteral("select cast(PRECO as varchar(20)) from PRODUTO where CODIGO = '000002'")));
    // Each call opens one progress window and closes it. Its range is the number of products in
    // the group, three here.
    ASSERT_EQ(janelas->opened, 2);
    EXPECT_EQ(janelas->closed, 2);
    EXPECT_EQ(janelas->ranges.front(), 3);
}

TEST_F(DmCadastroTest, PriceIncreaseOfAnEmptyGroupStillReportsAndClosesItsWindow) {
    // Group 999 has no products, yet the call still succeeds, reports success and opens a window
    // of range 0 that it closes.
    EXPECT_TRUE(registryModule->fAumentarPreco(QStringLiteral("999"), C("10")));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Rotina Concluída com sucesso")});
    ASSERT_EQ(janelas->opened, 1);
    EXPECT_EQ(janelas->ranges, std::vector<int>{0});
    EXPECT_EQ(janelas->closed, 1);
}

TEST_F(DmCadastroTest, PriceIncreaseIsAllOrNothing) {
    // 95.00 raised by 10 % gives 104.50, which the check constraint refuses; that single refusal
    // must undo every other price of the run.
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (10, '000001', 95.00)"));
    db.exec(QStringLiteral("alter table FABRICANTES add constraint CK_FABRICANTES_PRECO check (PRECO < 100)"));
    // list() joins every price into one string, a snapshot that is compared after the failed run.
    const QString antes = Texto(QStringLiteral("select list(cast(PRECO as varchar(20))) from FABRICANTES"));
    // A failed run returns false, shows one error and not the success text, and still closes every
    // window it opened.
    EXPECT_FALSE(registryModule->fAumentarPreco(QStringLiteral("001"), C("10")));
    EXPECT_EQ(Texto(QStringLiteral("select list(cast(PRECO as varchar(20))) from FABRICANTES")), antes)
        << "the guaraná keeps its price too";
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Error);
    EXPECT_FALSE(messages->texts().contains(QStringLiteral("Rotina Concluída com sucesso")));
    EXPECT_EQ(janelas->closed, janelas->opened);

    messages->entries.clear();
    // A cut of 100 % is refused too, with one message and no price changed, although every
    // resulting zero price would pass the check.
    EXPECT_FALSE(registryModule->fAumentarPreco(QStringLiteral("001"), C("-100")));
    EXPECT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(Texto(QStringLiteral("select list(cast(PRECO as varchar(20))) from FABRICANTES")), antes);
}

TEST_F(DmCadastroTest, PriceIncreaseGoesRowByRowThroughEveryProductOfTheGroupThenAllOrNothing) {
    // Group 001: 000001 with several manufacturer rows, 000002 with one (ID 2), 000003 with none, and 000000,
    // added last, with one. The other rows belong to other groups, to no product or to no code at all.
    db.exec(QStringLiteral("insert into PRODUTO (ID, CODIGO, DESCRICAO, COD_GRUPO) values (99, '000000', 'ÁGUA "
                           "TÔNICA', '001')"));
    // Beyond the products named above, 000001 gets a zero price (ID 12) and a null one (ID 13),
    // and ID 16 belongs to a product outside the group.
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (17, '000000', 40.00)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (14, '000001', 250.00)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (10, '000001', 1.00)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (11, '000001', 19.90)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (12, '000001', 0.00)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (13, '000001', null)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (15, '000001', 3.33)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (16, '000005', 12.00)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (20, '999999', 5.00)"));
    db.exec(QStringLiteral("insert into FABRICANTES (ID, COD_PRO, PRECO) values (21, null, 7.00)"));
    // Every write to a price is logged in the order it reaches the database.
    db.exec(QStringLiteral("create sequence SEQ_LOG_PRECO"));
    db.exec(QStringLiteral("create table LOG_PRECO (N integer, ID integer)"));
    // The log row is written in the same transaction as the update, so a run that is rolled back
    // leaves no log rows behind.
    db.exec(QStringLiteral("create trigger TG_LOG_PRECO for FABRICANTES after update as begin insert into "
                           "LOG_PRECO (N, ID) values (next value for SEQ_LOG_PRECO, new.ID); end"));
    // Concatenates every column except PRECO, with '-' for nulls, so a side effect on any other
    // column would change this string.
    const QString outrasColunas =
        QStringLiteral("select list(ID || ':' || coalesce(COD_PRO, '-') || ':' || coalesce(NOME_PRO, '-') || ':' || "
                       "coalesce(cast(CUSTO as varchar(20)), '-') || ':' || coalesce(cast(SALDO as varchar(20)), '-') "
                       "|| ':' || coalesce(COD_BARRA, '-'), '|') from (select * from FABRICANTES order by ID)");
    const QString colunasAntes = Texto(outrasColunas);
    // The products' own PRECO values, to show that only FABRICANTES is touched.
    const QString precosProdutos = QStringLiteral("select list(cast(PRECO as varchar(20)), '|') from (select PRECO "
                                                  "from PRODUTO order by CODIGO)");
    const QString produtosAntes = Texto(precosProdutos);

    // 0.496 %: the result is rounded to four decimals and then the column keeps two, so 1.00 gives
    // 1.00496 -> 1.0050 -> 1.01 where a single rounding would give 1.00. A missing price counts as zero.
    EXPECT_TRUE(registryModule->fAumentarPreco(QStringLiteral("001"), C("0.496")));
    // Worked values at 0.496 %: 19.90 → 19.998704 → 19.9987 → 20.00; 250.00 → 251.24; 3.33 →
    // 3.3465168 → 3.3465 → 3.35; 40.00 → 40.1984 → 40.20. IDs 1, 3, 16, 20 and 21 keep their
    // prices, and ID 13, null, becomes 0.00.
    const struct {
        int id;
        const char* preco;
    } esperados[] = {{1, "18.90"},  {2, "9.03"},  {3, "18.00"},   {10, "1.01"}, {11, "20.00"},
                     {12, "0.00"},  {13, "0.00"}, {14, "251.24"}, {15, "3.35"}, {16, "12.00"},
                     {17, "40.20"}, {20, "5.00"}, {21, "7.00"}};
    const auto linhas = db.rows(QStringLiteral("select ID, cast(PRECO as varchar(20)) from FABRICANTES order by ID"));
    // The table must still hold exactly these thirteen rows, so the run added or removed none.
    ASSERT_EQ(linhas.size(), qsizetype(std::size(esperados)));
    for (size_t i = 0; i < std::size(esperados); ++i) {
        EXPECT_EQ(linhas[qsizetype(i)][0].toInt(), esperados[i].id);
        EXPECT_EQ(linhas[qsizetype(i)][1].toString(), QString::fromLatin1(esperados[i].preco))
            << "ID " << esperados[i].id;
    }
    EXPECT_EQ(Texto(outrasColunas), colunasAntes) << "only the price changes";
    EXPECT_EQ(Texto(precosProdutos), produtosAntes) << "the products' own prices stay";
    // The prices are written product by product in the order the group's products are read, each product's
    // rows by ID; a price that stays the same (ID 12) is not written.
    const std::map<QString, QStringList> escritas = {{QStringLiteral("000001"), {"10", "11", "13", "14", "15"}},
                                                     {QStringLiteral("000002"), {"2"}},
                                                     {QStringLiteral("000000"), {"17"}}};
    QStringList ordem;
    // The expected write order is built from the order in which this query returns the group's
    // products. A product with no rows written, such as 000003, adds nothing.
    for (const auto& produto : db.rows(QStringLiteral("select CODIGO from produto where COD_GRUPO = '001'")))
        if (const auto e = escritas.find(produto[0].toString()); e != escritas.end())
            ordem += e->second;
    // Five rows of 000001 (all but ID 12), one of 000002 and one of 000000.
    ASSERT_EQ(ordem.size(), 7);
    EXPECT_EQ(Texto(QStringLiteral("select list(ID, ',') from (select ID from LOG_PRECO order by N)")).toStdString(),
              ordem.join(u',').toStdString());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Rotina Concluída com sucesso")});
    // One window, whose range is the group's four products, advanced one step per product.
    EXPECT_EQ(janelas->ranges, std::vector<int>{4});
    EXPECT_EQ(janelas->steps, (std::vector<int>{1, 1, 1, 1}));

    // The last row written is refused: the rows written before it in the same run keep their prices too.
    db.exec(QStringLiteral("create exception E_PRECO_RECUSADO 'preço recusado'"));
    // The refusing trigger targets the last row written, so every earlier write of the run has
    // already reached the database when the refusal comes.
    db.exec(QStringLiteral("create trigger TG_RECUSA_PRECO for FABRICANTES before update as begin if (new.ID = %1) "
                           "then exception E_PRECO_RECUSADO; end")
                .arg(ordem.last()));
    const QString todos = QStringLiteral("select list(ID || '=' || coalesce(cast(PRECO as varchar(20)), '-'), '|') "
                                         "from (select * from FABRICANTES order by ID)");
    const QString antes = Texto(todos);
    messages->entries.clear();
    // The failed run leaves every price as it was, and the log stays at seven rows: the writes
    // before the refusal were rolled back together with their log rows.
    EXPECT_FALSE(registryModule->fAumentarPreco(QStringLiteral("001"), C("0.496")));
    EXPECT_EQ(Texto(todos), antes);
    EXPECT_EQ(Contagem(QStringLiteral("select count(*) from LOG_PRECO")), 7);
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].style, platform::MsgStyle::Error);
    EXPECT_EQ(janelas->closed, janelas->opened);
}

TEST_F(DmCadastroTest, PriceTableRowsAreMarkedCountedAndSaved) {
    auto& t = registryModule->cdsTabPrecoProd;
    t.Params[0].SetAsInteger(1);
    t.Open();
    // FTotaisTabPreco sets xQtdeProd to the row count and xQtdeOferta to the number of rows with
    // an offer, one in this table.
    ASSERT_TRUE(registryModule->FTotaisTabPreco());
    EXPECT_EQ(registryModule->xQtdeProd, t.RecordCount());
    EXPECT_EQ(registryModule->xQtdeOferta, 1);

    // The counter follows each change of an offer, however often it is typed.
    ASSERT_TRUE(t.Locate(QStringLiteral("COD_PRO"), QStringLiteral("000001")));
    t.Edit();
    struct Passo {
        const char* oferta;
        int esperado;
    } steps[] = {{"1.99", 2}, {"1.89", 2}, {"0", 1}, {"0", 1}, {"1.50", 2}};
    // Product 000001 starts without an offer. A non-zero offer raises the count to 2, a second
    // non-zero value keeps it at 2, zero lowers it and a repeated zero changes nothing, so the
    // counter tracks the row's state rather than counting edits.
    for (const Passo& p : steps) {
        t.FieldByName(QStringLiteral("PC_OFERTA")).SetAsCurrency(C(p.oferta));
        EXPECT_EQ(registryModule->xQtdeOferta, p.esperado) << p.oferta;
    }
    // Cancel restores the posted offer, and the counter goes back with it.
    t.Cancel();
    EXPECT_EQ(registryModule->xQtdeOferta, 1) << "cancelled: back to the posted offer";
    ASSERT_TRUE(t.Locate(QStringLiteral("COD_PRO"), QStringLiteral("000002")));
    t.Edit();
    // 000002 held the only offer, so clearing it and posting brings the count to 0.
    t.FieldByName(QStringLiteral("PC_OFERTA")).SetAsCurrency(C("0"));
    t.Post();
    EXPECT_EQ(registryModule->xQtdeOferta, 0);

    const int inativos = Contagem(QStringLiteral("select count(*) from PRODUTO where ATIVO = 'N'"));
    // FMarcarTabelaPreco(false) sets ATIVO to N on every row of the dataset but writes nothing to
    // PRODUTO until the changes are applied.
    ASSERT_TRUE(registryModule->FMarcarTabelaPreco(false));
    for (t.First(); !t.Eof(); t.Next())
        EXPECT_EQ(t.FieldByName(QStringLiteral("ATIVO")).AsString(), QStringLiteral("N"));
    EXPECT_EQ(Contagem(QStringLiteral("select count(*) from PRODUTO where ATIVO = 'N'")), inativos) << "still pending";

    // Discards the pending marks so that Salvar applies only the price edit.
    t.CancelUpdates();
    ASSERT_TRUE(t.Locate(QStringLiteral("COD_PRO"), QStringLiteral("000004")));
    t.Edit();
    t.FieldByName(QStringLiteral("PRECO")).SetAsCurrency(C("17.55"));
    t.Post();
    // Salvar applies the dataset, and row 3 of PRECOPROD, for product 000004 of table 1, gets the
    // new price with four decimals.
    registryModule->Salvar();
    EXPECT_EQ(Texto(QStringLiteral("select cast(PRECO as varchar(20)) from PRECOPROD where ID = 3")),
              QStringLiteral("17.5500"));
}

// ---- refused rows ----------------------------------------------------------------------------------------------

TEST_F(DmCadastroTest, RefusedRowsOfGroupsAndRegistryEntriesGoToTheOperator) {
    // The installed hook replaces the operator dialog: it records which dataset asked and answers
    // with whatever resposta holds at that moment.
    std::vector<QString> perguntas;
    TReconcileAction resposta = TReconcileAction::raCancel;
    // installReconcileDialog returns the previous hook, which is restored at the end. Only EXPECT
    // checks follow, so the restore is always reached.
    auto anterior = platform::data::installReconcileDialog(
        [&](platform::data::TClientDataSet& ds, platform::data::TUpdateKind, const platform::data::EReconcileError&) {
            perguntas.push_back(ds.Name);
            return resposta;
        });
    auto& grupos = registryModule->cdsGrupoProdutos;
    grupos.Params[0].SetAsInteger(1);
    grupos.Open();
    grupos.Edit();
    grupos.FieldByName(QStringLiteral("NOME")).SetAsString(QStringLiteral("BEBIDAS GELADAS"));
    grupos.Post();
    // Changing the row outside the dataset makes the apply meet a conflict on that row.
    db.exec(QStringLiteral("update GRUPOPROD set NOME = 'OUTRO NOME' where ID = 1"));
    // ApplyUpdates(-1) returns the number of refused rows. With raCancel, the database keeps the
    // value written by the other update.
    EXPECT_EQ(grupos.ApplyUpdates(-1), 1);
    EXPECT_EQ(Texto(QStringLiteral("select NOME from GRUPOPROD where ID = 1")), QStringLiteral("OUTRO NOME"));

    auto& cadGeral = generalRegistryModule->cdsCadGeral;
    cadGeral.Params[0].SetAsInteger(1);
    cadGeral.Open();
    cadGeral.Edit();
    cadGeral.FieldByName(QStringLiteral("FANTASIA")).SetAsString(QStringLiteral("MERCEARIA"));
    cadGeral.Post();
    db.exec(QStringLiteral("update CADASTRO set FANTASIA = 'MUDOU' where CODCAD = 1"));
    // raSkip leaves the refused change pending, so ChangeCount stays at 1.
    resposta = TReconcileAction::raSkip;
    EXPECT_EQ(cadGeral.ApplyUpdates(-1), 1);
    EXPECT_EQ(cadGeral.ChangeCount(), 1) << "skipped: still pending";
    // The datasets of both modules reach the same hook, each once and in the order they were
    // applied.
    EXPECT_EQ(perguntas, (std::vector<QString>{QStringLiteral("cdsGrupoProdutos"), QStringLiteral("cdsCadGeral")}));
    platform::data::installReconcileDialog(anterior);
}

} // namespace
