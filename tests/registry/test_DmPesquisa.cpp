/*
 * Tests the search data module against a fresh demo database. It covers registry-entry searches by
 * document, telephone, name and city, and product searches with exact, incremental and configured
 * ordering. It also covers the manufacturer-number path, detail datasets that follow the current
 * product, credit balances and movements, the shortage-list statement and label selection. Each
 * test connects DmConexao to the fixture database, builds its own TdmPesquisa and points
 * dmPesquisa at it for the length of the test. Results are read field by field from the module's
 * datasets and compared with lists of codes, and operator messages come from the fixture's
 * messages recorder.
 */
#include "ModulesFixture.h"
#include "registry/uDmPesquisa.h"

#include <QStringList>

#include <algorithm>
#include <memory>

using platform::EDatabaseError;
using platform::MsgStyle;
using platform::data::TClientDataSet;

namespace {

// The values of one field over the rows a dataset holds, in its order.
QStringList valores(TClientDataSet& cds, const QString& campo) {
    // Walks the dataset from First to Eof, so it leaves the cursor past the last row; a caller
    // that needs the current row must reposition.
    QStringList r;
    for (cds.First(); !cds.Eof(); cds.Next())
        r << cds.FieldByName(campo).AsString();
    return r;
}

// Sorts a copy, for results whose order is not under test.
QStringList ordenados(QStringList l) {
    l.sort();
    return l;
}

} // namespace

// The search module over a fresh demo database.
class DmPesquisaTest : public ModulesFixture {
protected:
    // ASSERT_TRUE stops the test if the local connection fails, before the module is built.
    void SetUp() override {
        ModulesFixture::SetUp();
        ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
        searchModule = std::make_unique<TdmPesquisa>();
        dmPesquisa = searchModule.get();
    }
    // dmPesquisa is cleared before the module is destroyed, so it never points at a freed object,
    // and the base teardown runs last.
    void TearDown() override {
        dmPesquisa = nullptr;
        searchModule.reset();
        ModulesFixture::TearDown();
    }

    // The texts of the non-plain messages of one style, in the order they were shown.
    QStringList texts(MsgStyle estilo) {
        QStringList r;
        for (const auto& e : messages->entries)
            if (!e.plain && e.style == estilo)
                r << e.text;
        return r;
    }
    // The three values replace %1, %2 and %3 in the order given to arg, and valor goes into the
    // statement exactly as written.
    void configurar(const QString& sessao, const QString& conteudo, const QString& valor) {
        db.exec(QStringLiteral("update CONFIG set VALOR = '%1' where SESSAO = '%2' and CONTEUDO = '%3'")
                    .arg(valor, sessao, conteudo));
    }
    QStringList codigosDoBanco(const QString& sql) const {
        QStringList r;
        for (const QVariantList& linha : db.rows(sql))
            r << linha.value(0).toString();
        return r;
    }

    // Owns the module; dmPesquisa only refers to it.
    std::unique_ptr<TdmPesquisa> searchModule;
};

// ---------------------------------------------------------------------------------------------------------------
// General-registry search

struct CasoCadastro {
    const char* nome;
    const char* campo;
    const char* conteudo;
    const char* ativo;
    const char* registro;
    const char* tipo;
    QStringList codigos; // in this order
};

TEST_F(DmPesquisaTest, RegistrySearchFindsTheEntriesOfEachKindOfField) {
    const CasoCadastro casos[] = {
        {"CNPJ as written", "CNPJ / CPF", "11.222.333/0001-81", "N", "TODOS", "Q", {"1"}},
        {"CNPJ digits only", "CNPJ / CPF", "11222333000181", "N", "TODOS", "Q", {"1"}},
        {"CPF as written", "CNPJ / CPF", "123.456.789-09", "N", "", "Q", {"3"}},
        {"CPF digits only", "CNPJ / CPF", "98765432100", "N", "TODOS", "Q", {"6"}},
        {"CNPJ typed with blanks", "CNPJ / CPF", " 11.222.333/0001-81 ", "N", "TODOS", "Q", {"1"}},
        {"supplier CNPJ, customers only", "CNPJ / CPF", "61472583000148", "N", "CL - CLIENTE", "Q", {}},
        {"supplier CNPJ, suppliers", "CNPJ / CPF", "61472583000148", "N", "FO - FORNECEDOR", "Q", {"7"}},
        {"inactive entry by CNPJ, actives only", "CNPJ / CPF", "96385274000115", "N", "TODOS", "Q", {}},
        {"inactive entry by CNPJ, all", "CNPJ / CPF", "96385274000115", "S", "TODOS", "Q", {"9"}},
        {"telephone as stored", "Telefone", "(11)3331-4567", "N", "TODOS", "Q", {"1"}},
        {"telephone with a blank", "Telefone", "(11) 3331-4567", "N", "TODOS", "Q", {"1"}},
        {"telephone digits only", "Telefone", "1120657000", "N", "CL - CLIENTE", "Q", {}},
        {"telephone digits, suppliers", "Telefone", "1120657000", "N", "FO - FORNECEDOR", "Q", {"7"}},
        {"name at the beginning", "Nome / Razão Social", "PADARIA", "N", "TODOS", "I", {"2"}},
        {"name not at the beginning", "Nome / Razão Social", "PÃO", "N", "TODOS", "I", {}},
        {"name anywhere", "Nome / Razão Social", "PÃO", "N", "TODOS", "Q", {"2"}},
        {"name anywhere, suppliers, ordered by name",
         "Nome / Razão Social",
         "LTDA",
         "S",
         "FO - FORNECEDOR",
         "Q",
         {"7", "9", "8"}},
        {"name anywhere, active suppliers", "Nome / Razão Social", "LTDA", "N", "FO", "Q", {"7", "8"}},
        {"city", "Cidade", "CAMPINAS", "N", "TODOS", "Q", {"6"}},
        {"a quote is looked up literally", "Nome / Razão Social", "' or '1'='1", "S", "TODOS", "Q", {}},
        {"no content, customers by name",
         "Nome / Razão Social",
         "",
         "N",
         "CL - CLIENTE",
         "Q",
         {"11", "4", "3", "6", "1", "2", "5"}},
        {"no field, active transporters", "", "X", "N", "TR - TRANSPORTADORA", "Q", {"10"}},
    };
    // Each search must show no message, and the codes are compared in result order.
    for (const CasoCadastro& c : casos) {
        SCOPED_TRACE(c.nome);
        messages->entries.clear();
        searchModule->PesqCadGeral(QString::fromUtf8(c.campo), QString::fromUtf8(c.conteudo),
                                   QString::fromUtf8(c.ativo), QString::fromUtf8(c.registro), QStringLiteral("S"),
                                   QString::fromUtf8(c.tipo));
        EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(valores(searchModule->cdsPesqCadastro, QStringLiteral("CODCAD")), c.codigos);
    }
}

TEST_F(DmPesquisaTest, RegistrySearchWithoutContentListsEveryEntryTheActivityRuleAllows) {
    // Empty content with ativo N lists every active entry ordered by name, ten in the demo data.
    searchModule->PesqCadGeral(QStringLiteral("Nome / Razão Social"), {}, QStringLiteral("N"), QStringLiteral("TODOS"),
                               {}, QStringLiteral("Q"));
    EXPECT_EQ(valores(searchModule->cdsPesqCadastro, QStringLiteral("CODCAD")),
              codigosDoBanco(QStringLiteral("select CODCAD from CADASTRO where ATIVO = 'S' order by NOME")));
    EXPECT_EQ(searchModule->cdsPesqCadastro.RecordCount(), 10);

    // ativo S covers only entries marked S or N. With entry 3 set to Z, the search for all entries
    // returns ten, including the inactive 9 but not 3.
    db.exec(QStringLiteral("update CADASTRO set ATIVO = 'Z' where CODCAD = 3"));
    searchModule->PesqCadGeral({}, {}, QStringLiteral("S"), QStringLiteral("TODOS"), {}, QStringLiteral("Q"));
    QStringList todos = valores(searchModule->cdsPesqCadastro, QStringLiteral("CODCAD"));
    EXPECT_EQ(todos.size(), 10) << "every entry but the one marked Z";
    EXPECT_FALSE(todos.contains(QStringLiteral("3")));
    EXPECT_TRUE(todos.contains(QStringLiteral("9")));
}

struct CasoRecusado {
    const char* campo;
    const char* conteudo;
    const char* aviso;
};

// A number that cannot be written in its usual form is refused and the last result stays on screen.
TEST_F(DmPesquisaTest, RegistrySearchRefusesMalformedNumbersAndKeepsTheLastResult) {
    const char* avisoDocumento = "CNPJ / CPF informado não é válido. Verifque.";
    const char* avisoFone = "O número do telefone informado não é válido. Lembre-se de informar o DDD.";
    // Refused forms: too few digits, a letter, fifteen digits, or punctuation alone; and for
    // telephones, the DDD without parentheses, no DDD at all, or a letter.
    const CasoRecusado casos[] = {
        {"CNPJ / CPF", "12345", avisoDocumento},           {"CNPJ / CPF", "11.222.333/0001-8X", avisoDocumento},
        {"CNPJ / CPF", "112223330001811", avisoDocumento}, {"CNPJ / CPF", "./-", avisoDocumento},
        {"Telefone", "11 98765 4321", avisoFone},          {"Telefone", "3331-4567", avisoFone},
        {"Telefone", "(11)3331-456A", avisoFone},
    };
    for (const CasoRecusado& c : casos) {
        SCOPED_TRACE(c.conteudo);
        // A valid search first puts entry 1 on screen, so the check after the refused search can
        // tell that the old result stayed.
        searchModule->PesqCadGeral(QStringLiteral("CNPJ / CPF"), QStringLiteral("11222333000181"), QStringLiteral("N"),
                                   QStringLiteral("TODOS"), {}, QStringLiteral("Q"));
        ASSERT_EQ(valores(searchModule->cdsPesqCadastro, QStringLiteral("CODCAD")), QStringList{QStringLiteral("1")});
        messages->entries.clear();

        searchModule->PesqCadGeral(QString::fromUtf8(c.campo), QString::fromUtf8(c.conteudo), QStringLiteral("N"),
                                   QStringLiteral("TODOS"), {}, QStringLiteral("Q"));
        // Each refusal shows exactly one warning, with the text for its field.
        EXPECT_EQ(texts(MsgStyle::Warning), QStringList{QString::fromUtf8(c.aviso)});
        EXPECT_TRUE(searchModule->cdsPesqCadastro.Active());
        EXPECT_EQ(valores(searchModule->cdsPesqCadastro, QStringLiteral("CODCAD")), QStringList{QStringLiteral("1")});
    }
}

// A search column taken from the configuration never becomes part of the statement unless it is a plain column.
TEST_F(DmPesquisaTest, RegistrySearchRefusesAConfiguredColumnThatIsNotAPlainColumn) {
    // Maps the display name 'Ataque' to column text that is an expression, not a bare column name.
    db.exec(QStringLiteral("insert into PESQUISAS (ID, NOME_PESQUISA, TABELA, CAMPO, NOMECAMPO) values "
                           "(90, 'CADASTRO', 'CADASTRO', 'NOME or 1=1', 'Ataque')"));
    searchModule->PesqCadGeral(QStringLiteral("Ataque"), QStringLiteral("X"), QStringLiteral("S"),
                               QStringLiteral("TODOS"), {}, QStringLiteral("Q"));
    const QStringList avisos = texts(MsgStyle::Warning);
    ASSERT_EQ(avisos.size(), 1);
    // The warning starts with the fixed prefix, two blanks included, and the result dataset is
    // left closed.
    EXPECT_TRUE(avisos[0].startsWith(QStringLiteral("Erro ao realizar pesquisa:  "))) << avisos[0].toStdString();
    EXPECT_FALSE(searchModule->cdsPesqCadastro.Active());
}

// ---------------------------------------------------------------------------------------------------------------
// Registry holder and price-table entries

TEST_F(DmPesquisaTest, RegistryHolderReadsTheEntryOfACode) {
    TBuscaCadastro busca;
    // FBuscaCadastro(1) fills the holder's g fields from entry 1 and returns true, and the
    // module's cdsPesqCadGeral then carries all 48 columns.
    ASSERT_TRUE(busca.FBuscaCadastro(1));
    EXPECT_EQ(busca.gCodCad, 1);
    EXPECT_EQ(busca.gNome, QStringLiteral("MERCEARIA SÃO JOSÉ LTDA"));
    EXPECT_EQ(busca.gCod_PlConta, QStringLiteral("11201"));
    EXPECT_EQ(busca.gCodCcusto, QStringLiteral("001"));
    EXPECT_EQ(searchModule->cdsPesqCadGeral.FieldCount(), 48);

    // An unknown code returns false, and a fresh holder keeps gCodCad at 0 and an empty name.
    TBuscaCadastro nada;
    EXPECT_FALSE(nada.FBuscaCadastro(999));
    EXPECT_EQ(nada.gCodCad, 0);
    EXPECT_TRUE(nada.gNome.isEmpty());
}

TEST_F(DmPesquisaTest, PriceTableEntriesAreTheActiveOnesOrderedByTradeName) {
    // Entries 1, 2 and 9 share price table 7. Entry 9 is inactive and left out, and the others
    // come ordered by trade name, 1 before 2.
    db.exec(QStringLiteral("update CADASTRO set ID_TABPRECO = 7 where CODCAD in (2, 1, 9)"));
    searchModule->PesqCadastro(7);
    EXPECT_EQ(valores(searchModule->cdsLocCadastro, QStringLiteral("CODCAD")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // A table that no entry uses gives an empty dataset.
    searchModule->PesqCadastro(8);
    EXPECT_TRUE(searchModule->cdsLocCadastro.IsEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Product search

struct CasoProduto {
    const char* nome;
    const char* campo;
    const char* conteudo;
    const char* ativo;
    const char* incremento;
    const char* tipo;
    QStringList codigos; // sorted
};

TEST_F(DmPesquisaTest, ProductSearchMatchesExactlyOrIncrementally) {
    // Only active products of type PR are searched unless ativo is S, and raw materials are never
    // found. Codes are sorted before comparing because only the members are tested here.
    const CasoProduto casos[] = {
        {"exact code", "Código", "000007", "N", "N", "Q", {"000007"}},
        {"exact code does not match a part", "Código", "00000", "N", "N", "I", {}},
        {"incremental code",
         "Código",
         "00000",
         "N",
         "S",
         "I",
         {"000001", "000002", "000003", "000004", "000005", "000006", "000007", "000008", "000009"}},
        {"description at the beginning", "Descrição", "DETERGENTE", "N", "S", "I", {"000014"}},
        {"description not at the beginning", "Descrição", "NEUTRO", "N", "S", "I", {}},
        {"description anywhere", "Descrição", "NEUTRO", "N", "S", "Q", {"000014"}},
        {"inactive product left out", "Descrição", "BOLO", "N", "S", "Q", {}},
        {"inactive product kept", "Descrição", "BOLO", "S", "S", "Q", {"000020"}},
        {"raw materials left out", "Descrição", "FARINHA", "S", "S", "Q", {}},
        {"a quote is looked up literally", "Descrição", "' or ''='", "S", "N", "Q", {}},
    };
    for (const CasoProduto& c : casos) {
        SCOPED_TRACE(c.nome);
        messages->entries.clear();
        searchModule->PesqCadProduto(QString::fromUtf8(c.campo), QString::fromUtf8(c.conteudo),
                                     QString::fromUtf8(c.ativo), QString::fromUtf8(c.incremento),
                                     QString::fromUtf8(c.tipo), QStringLiteral("N"));
        EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(ordenados(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO"))), c.codigos);
    }
}

TEST_F(DmPesquisaTest, ProductSearchOrdersByTheConfiguredColumnsOrElseByTheSearchedOne) {
    // The base list of active PR products that the module's result is compared against.
    const QString todos = QStringLiteral("select CODIGO from PRODUTO where ATIVO = 'S' and TIPO_PROD = 'PR' ");
    // With no field and no content, the result is ordered by description.
    searchModule->PesqCadProduto({}, {}, QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Q"),
                                 QStringLiteral("N"));
    const QStringList porDescricao = codigosDoBanco(todos + QStringLiteral("order by DESCRICAO"));
    EXPECT_EQ(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO")), porDescricao);

    // Without a configured ordering a search by a column is ordered by that column.
    searchModule->PesqCadProduto(QStringLiteral("Código"), QStringLiteral("00000"), QStringLiteral("N"),
                                 QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("N"));
    EXPECT_EQ(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO")),
              (QStringList{"000001", "000002", "000003", "000004", "000005", "000006", "000007", "000008", "000009"}));

    // A configured ORDERBY list overrides both defaults, and table-qualified names are accepted.
    configurar(QStringLiteral("PRODUTOS"), QStringLiteral("ORDERBY"), QStringLiteral("PRECO, PRODUTO.CODIGO"));
    searchModule->PesqCadProduto({}, {}, QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Q"),
                                 QStringLiteral("N"));
    const QStringList porPreco = codigosDoBanco(todos + QStringLiteral("order by PRECO, CODIGO"));
    // The two orders must differ, or the check could not tell which one was used.
    ASSERT_NE(porPreco, porDescricao);
    EXPECT_EQ(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO")), porPreco);
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'|').toStdString();
}

TEST_F(DmPesquisaTest, ProductSearchRefusesAConfiguredOrderingThatIsNotAColumnList) {
    // A statement separator, a column position with a direction, a subquery and a trailing comma
    // are each refused with one information message instead of being run.
    for (const char* ordem : {"CODIGO; delete from PRODUTO", "1 desc", "(select 1 from rdb$database)", "CODIGO,"}) {
        SCOPED_TRACE(ordem);
        messages->entries.clear();
        configurar(QStringLiteral("PRODUTOS"), QStringLiteral("ORDERBY"), QString::fromUtf8(ordem));
        searchModule->PesqCadProduto({}, {}, QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("Q"),
                                     QStringLiteral("N"));
        const QStringList infos = texts(MsgStyle::Information);
        ASSERT_EQ(infos.size(), 1);
        EXPECT_TRUE(infos[0].startsWith(QStringLiteral("Erro ao realizar pesquisa:  "))) << infos[0].toStdString();
    }
    // Twenty-two products remain, so the text after the separator never ran.
    EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from PRODUTO")).toInt(), 22);
}

TEST_F(DmPesquisaTest, ProductSearchShowsMoneyWithTwoDecimals) {
    // Values with more decimals than are shown, and a negative margin.
    db.exec(QStringLiteral(
        "update PRODUTO set PC_CUSTO = 1234.5678, PRECO = 18.9, MARG_CONTR = -12.3 where CODIGO = '000004'"));
    searchModule->PesqCadProduto(QStringLiteral("Código"), QStringLiteral("000004"), QStringLiteral("N"),
                                 QStringLiteral("N"), QStringLiteral("Q"), QStringLiteral("N"));
    TClientDataSet& cds = searchModule->cdsPesqCadPro;
    ASSERT_EQ(cds.RecordCount(), 1);
    struct Case {
        const char *campo, *mostrado;
    } cases[] = {{"PC_CUSTO", "1.234,57"}, {"PRECO", "18,90"}, {"MARG_CONTR", "-12,30"}};
    for (const Case& k : cases)
        EXPECT_EQ(cds.FieldByName(QString::fromLatin1(k.campo)).DisplayText(), QString::fromLatin1(k.mostrado))
            << k.campo;
}

// The manufacturer's number leads to its product; the product's numbers then follow the current product.
TEST_F(DmPesquisaTest, ManufacturerNumberFindsItsProduct) {
    // With no field and a manufacturer number as content, the result is the product that owns the
    // number, and cdsBuscaFabProd shows that number.
    searchModule->PesqCadProduto({}, QStringLiteral("TP-GUA-2000"), QStringLiteral("N"), QStringLiteral("N"),
                                 QStringLiteral("Q"), QStringLiteral("S"));
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO")), QStringList{QStringLiteral("000002")});
    EXPECT_EQ(valores(searchModule->cdsBuscaFabProd, QStringLiteral("NUMERO")),
              QStringList{QStringLiteral("TP-GUA-2000")});

    // An inactive product is found all the same on this path: no activity applies.
    searchModule->PesqCadProduto({}, QStringLiteral("CASA-BF01"), QStringLiteral("N"), QStringLiteral("N"),
                                 QStringLiteral("Q"), QStringLiteral(""));
    EXPECT_EQ(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO")), QStringList{QStringLiteral("000020")});

    // An unknown number leaves the dataset open and empty without any message, even with ativo S.
    searchModule->PesqCadProduto({}, QStringLiteral("XX-NADA"), QStringLiteral("S"), QStringLiteral("N"),
                                 QStringLiteral("Q"), QStringLiteral("S"));
    EXPECT_TRUE(searchModule->cdsPesqCadPro.Active());
    EXPECT_TRUE(searchModule->cdsPesqCadPro.IsEmpty());
    EXPECT_TRUE(messages->entries.empty()) << messages->texts().join(u'|').toStdString();
}

TEST_F(DmPesquisaTest, ManufacturersFollowTheCurrentProductOnlyWhenConfigured) {
    // By default cdsBuscaFabProd follows the current product: the CAFÉ search shows SA-500T and
    // the REFRIGERANTE search TP-GUA-2000.
    searchModule->PesqCadProduto(QStringLiteral("Descrição"), QStringLiteral("CAFÉ"), QStringLiteral("N"),
                                 QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("N"));
    EXPECT_EQ(valores(searchModule->cdsBuscaFabProd, QStringLiteral("NUMERO")), QStringList{QStringLiteral("SA-500T")});

    searchModule->PesqCadProduto(QStringLiteral("Descrição"), QStringLiteral("REFRIGERANTE"), QStringLiteral("N"),
                                 QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("N"));
    EXPECT_EQ(valores(searchModule->cdsBuscaFabProd, QStringLiteral("NUMERO")),
              QStringList{QStringLiteral("TP-GUA-2000")});

    // With VENDAS/EXIBFAB set to NAO, the product result still changes to 000004, but the
    // manufacturer rows are not refreshed.
    configurar(QStringLiteral("VENDAS"), QStringLiteral("EXIBFAB"), QStringLiteral("NAO"));
    searchModule->PesqCadProduto(QStringLiteral("Descrição"), QStringLiteral("CAFÉ"), QStringLiteral("N"),
                                 QStringLiteral("S"), QStringLiteral("I"), QStringLiteral("N"));
    ASSERT_EQ(valores(searchModule->cdsPesqCadPro, QStringLiteral("CODIGO")), QStringList{QStringLiteral("000004")});
    EXPECT_EQ(valores(searchModule->cdsBuscaFabProd, QStringLiteral("NUMERO")),
              QStringList{QStringLiteral("TP-GUA-2000")})
        << "left as it was";
}

TEST_F(DmPesquisaTest, AnEmptyProductResultKeepsTheNotesShownBefore) {
    // cdsPesqApli follows cdsPesqProduto, so opening on 000004 brings that product's two notes.
    TClientDataSet& produtos = searchModule->cdsPesqProduto;
    const QString texto = QStringLiteral("select CODIGO, DESCRICAO from PRODUTO where CODIGO = :CODIGO");
    produtos.SetCommandText(texto);
    produtos.Params.ParamByName(QStringLiteral("CODIGO")).SetAsString(QStringLiteral("000004"));
    produtos.Open();
    ASSERT_EQ(searchModule->cdsPesqApli.RecordCount(), 2);

    produtos.Close();
    // A code with no product row leaves the notes of the last product in place.
    produtos.Params.ParamByName(QStringLiteral("CODIGO")).SetAsString(QStringLiteral("999999"));
    produtos.Open();
    ASSERT_TRUE(produtos.IsEmpty());
    EXPECT_EQ(searchModule->cdsPesqApli.RecordCount(), 2);

    produtos.Close();
    // A product that exists but has no notes empties the detail.
    produtos.Params.ParamByName(QStringLiteral("CODIGO")).SetAsString(QStringLiteral("000007"));
    produtos.Open();
    EXPECT_TRUE(searchModule->cdsPesqApli.IsEmpty()) << "a product without notes shows none";
}

// ---------------------------------------------------------------------------------------------------------------
// Credit

struct CasoCredito {
    const char* codigo;
    double entrada;
    double saida;
    double saldo;
    bool positivo;
};

TEST_F(DmPesquisaTest, CreditBalanceOfACustomer) {
    // Adds an outgoing movement of 20.50 for customer 5, whose balance then has no incoming part.
    db.exec(
        QStringLiteral("insert into CREDITO (ID, COD_CLI, DATA, VALOR, E_S) values (3, 5, DATE '2024-04-01', 20.50, "
                       "'S')"));
    // SALDO is TOTALENTRADA minus TOTALSAIDA, and fCredito is true only for a positive balance:
    // 100 − 30 = 70 gives true, while 0 and −20.5 give false.
    const CasoCredito casos[] = {
        {"2", 100.0, 30.0, 70.0, true},
        {"1", 0.0, 0.0, 0.0, false},
        {"5", 0.0, 20.5, -20.5, false},
    };
    for (const CasoCredito& c : casos) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(searchModule->fCredito(QString::fromLatin1(c.codigo)), c.positivo);
        TClientDataSet& cds = searchModule->cdsPesqSaldoCredito;
        EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("TOTALENTRADA")).AsFloat(), c.entrada);
        EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("TOTALSAIDA")).AsFloat(), c.saida);
        EXPECT_DOUBLE_EQ(cds.FieldByName(QStringLiteral("SALDO")).AsFloat(), c.saldo);
    }
    // A code that is not a number fails in the database and throws EDatabaseError.
    EXPECT_THROW(searchModule->fCredito(QStringLiteral("2a")), EDatabaseError);
}

TEST_F(DmPesquisaTest, CreditMovementsOfOneCustomerOrOfAll) {
    db.exec(
        QStringLiteral("insert into CREDITO (ID, COD_CLI, DATA, VALOR, E_S) values (3, 5, DATE '2024-04-01', 20.50, "
                       "'S')"));
    // A known customer returns empty text and only that customer's movements, together with the
    // customer's name.
    EXPECT_TRUE(searchModule->fPesquisarCredito(QStringLiteral("2")).isEmpty());
    EXPECT_EQ(valores(searchModule->cdsPesqCredito, QStringLiteral("ID")), (QStringList{"1", "2"}));
    EXPECT_EQ(searchModule->cdsPesqCredito.FieldByName(QStringLiteral("NOME")).AsString(),
              QStringLiteral("PADARIA PÃO DOURADO LTDA"));
    // A blank code lists the movements of every customer.
    searchModule->fPesquisarCredito(QStringLiteral("  "));
    EXPECT_EQ(valores(searchModule->cdsPesqCredito, QStringLiteral("ID")), (QStringList{"1", "2", "3"}));
}

// ---------------------------------------------------------------------------------------------------------------
// Shortages and labels

TEST_F(DmPesquisaTest, ShortageListTextRunsAndMarksEveryRowUnselected) {
    db.exec(QStringLiteral("insert into FALTA (NR_REQ, COD_PRO, QTDE, STATUS) values (1, '000007', 3, 'AB')"));
    // fPesqFatas returns statement text that any dataset can run; here a chain on the shared
    // connection runs it.
    platform::data::TDataSetChain chain(&DmConexao->FBConnection, QStringLiteral("Faltas"), {}, true);
    chain.cds.SetCommandText(searchModule->fPesqFatas());
    chain.cds.Open();
    ASSERT_EQ(chain.cds.RecordCount(), 1);
    // ST is N on the row, and DESCRICAO comes from the product.
    EXPECT_EQ(chain.cds.FieldByName(QStringLiteral("ST")).AsString(), QStringLiteral("N"));
    EXPECT_EQ(chain.cds.FieldByName(QStringLiteral("DESCRICAO")).AsString(), QStringLiteral("FEIJÃO CARIOCA 1KG"));
}

struct CasoEtiqueta {
    const char* selecao;
    const char* tipoQtde;
    int qtde;
    QStringList itens; // "product:labels", sorted
};

TEST_F(DmPesquisaTest, LabelSelectionTakesTheItemsOfPurchasesNotWrittenOff) {
    // Purchase 903 is written off (BX), so its item 4 is never selected.
    db.exec(QStringLiteral("insert into COMPRAS (NR_INTEG, ID, STATUS) values ('0000000903', 3, 'BX')"));
    db.exec(QStringLiteral("insert into ITENS_CP (ID, NR_INTEG, COD_PRO, QTDE, PC_VENDA) values "
                           "(1, '0000000901', '000002', 12, 8.99)"));
    db.exec(QStringLiteral("insert into ITENS_CP (ID, NR_INTEG, COD_PRO, QTDE, PC_VENDA) values "
                           "(2, '0000000902', '000004', 5, 17.50)"));
    db.exec(QStringLiteral("insert into ITENS_CP (ID, NR_INTEG, COD_PRO, QTDE, PC_VENDA) values "
                           "(3, '0000000902', '000007', 3, 0)"));
    db.exec(QStringLiteral("insert into ITENS_CP (ID, NR_INTEG, COD_PRO, QTDE, PC_VENDA) values "
                           "(4, '0000000903', '000001', 7, 2.00)"));
    const CasoEtiqueta casos[] = {
        {"Todos", "Total", 0, {"000002:12", "000004:5", "000007:3"}},
        {"Parcial", "Total", 0, {"000004:5"}},
        {"Todos", "Unidade", 2, {"000002:2", "000004:2", "000007:2"}},
        {"Parcial", "Unidade", 4, {"000004:4"}},
    };
    for (const CasoEtiqueta& c : casos) {
        SCOPED_TRACE(std::string(c.selecao) + "/" + c.tipoQtde);
        searchModule->SelecionaComprasEtiqueta(QString::fromLatin1(c.selecao), QString::fromLatin1(c.tipoQtde), c.qtde);
        TClientDataSet& cds = searchModule->cdsSelecComprasEtiq;
        QStringList itens;
        // Quantities are read as floats and rounded before being joined to the product code.
        for (cds.First(); !cds.Eof(); cds.Next())
            itens << cds.FieldByName(QStringLiteral("cod_pro")).AsString() + u':' +
                         QString::number(qRound(cds.FieldByName(QStringLiteral("qtde")).AsFloat()));
        EXPECT_EQ(ordenados(itens), c.itens);
    }
}
