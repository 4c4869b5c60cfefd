#include "SearchFixture.h"

using platform::Currency;
using platform::data::TClientDataSet;

class DmPesquisaGravacaoTest : public SearchFixture {};

// Moving to a price table opens its customers and its active products at the table's prices.
TEST_F(DmPesquisaGravacaoTest, APriceTableBringsItsCustomersAndProducts) {
    TClientDataSet& tabelas = dmPesquisa->cdsPesqProdPreco;
    tabelas.Open();
    ASSERT_TRUE(tabelas.Locate(QStringLiteral("ID_TABPRECO"), 1));
    TClientDataSet& produtos = dmCadastro->cdsTabPrecoProd;
    ASSERT_TRUE(produtos.Active());
    QStringList codigos;
    for (produtos.First(); !produtos.Eof(); produtos.Next())
        codigos << produtos.FieldByName(QStringLiteral("COD_PRO")).AsString();
    EXPECT_EQ(codigos, (QStringList{"000001", "000002", "000004"})) << "active products, in their sequence";
    EXPECT_FALSE(produtos.Filtered());
    EXPECT_TRUE(dmPesquisa->cdsLocCadastro.Active());

    // A price changed in the table's rows goes to the price table only.
    produtos.First();
    produtos.Edit();
    produtos.FieldByName(QStringLiteral("PRECO")).SetAsString(QStringLiteral("2,10"));
    produtos.FieldByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("não é gravada"));
    produtos.Post();
    EXPECT_EQ(produtos.ApplyUpdates(0), 0);
    EXPECT_EQ(db.scalar("select PRECO from PRECOPROD where ID = 1").toDouble(), 2.1);
    EXPECT_EQ(db.scalar("select DESCRICAO from PRODUTO where CODIGO = '000001'").toString(),
              QStringLiteral("ÁGUA MINERAL SEM GÁS 500ML"));
}

// A customer's price typed into the search rows is stored at once; a refused one is given up silently.
TEST_F(DmPesquisaGravacaoTest, ACustomersPriceIsStoredAsItIsTyped) {
    TClientDataSet& precos = dmPesquisa->cdsPesqProdCliente;
    precos.Open();
    ASSERT_TRUE(precos.Locate(QStringLiteral("ID"), 1));
    precos.Edit();
    precos.FieldByName(QStringLiteral("PRECO_CLI")).SetAsString(QStringLiteral("16,5"));
    EXPECT_EQ(db.scalar("select PRECO_CLI from PRODCLIENTE where ID = 1").toDouble(), 16.5);
    precos.Post();

    db.exec("alter table PRODCLIENTE add constraint CK_TESTE check (PRECO_CLI < 100)");
    DmConexao->FBConnection.Close();
    precos.Edit();
    precos.FieldByName(QStringLiteral("PRECO_CLI")).SetAsString(QStringLiteral("150"));
    EXPECT_EQ(db.scalar("select PRECO_CLI from PRODCLIENTE where ID = 1").toDouble(), 16.5);
    EXPECT_EQ(dmCadastroGeral->cdsProdCliente.ChangeCount(), 0) << "the refused change is given up";
    EXPECT_TRUE(messages->entries.empty());
}

// The cost write-through: a cost set on a product search row becomes the product's cost and last cost.
TEST_F(DmPesquisaGravacaoTest, ACostWrittenInTheProductSearchReachesTheProduct) {
    dmPesquisa->PesqCadProduto(QString(), QString(), QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("I"),
                               QStringLiteral("N"));
    TClientDataSet& busca = dmPesquisa->cdsPesqCadPro;
    ASSERT_TRUE(busca.Locate(QStringLiteral("CODIGO"), QStringLiteral("000005")));
    busca.FieldByName(QStringLiteral("PC_CUSTO")).OnChange = [](platform::data::TField& f) {
        dmPesquisa->cdsPesqCadProPC_CUSTOChange(f);
    };
    busca.Edit();
    busca.FieldByName(QStringLiteral("PC_CUSTO")).SetAsString(QStringLiteral("3,45"));
    const auto linha = db.rows("select PC_CUSTO, ULT_PCCUSTO from PRODUTO where CODIGO = '000005'").first();
    EXPECT_EQ(linha[0].toDouble(), 3.45);
    EXPECT_EQ(linha[1].toDouble(), 3.45);
    busca.Cancel();
}
