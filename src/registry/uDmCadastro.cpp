#include "registry/uDmCadastro.h"

#include "connection/uDmConexao.h"

TdmCadastro* dmCadastro = nullptr;
TdmCadastroGeral* dmCadastroGeral = nullptr;

using platform::data::TFieldType;

namespace {
platform::data::TSQLConnection* conexao() {
    return DmConexao ? &DmConexao->FBConnection : nullptr;
}
} // namespace

TdmCadastro::TdmCadastro()
    : TabPrecoProd(
          conexao(), QStringLiteral("TabPrecoProd"),
          QStringLiteral("select a.ID, a.ID_TABPRECO, a.NOME_TAB, a.COD_PRO, a.PRECO, b.Descricao, a.EMBALADO, "
                         "b.sequencia, a.PC_OFERTA, b.ativo from PRECOPROD a, PRODUTO b where a.COD_PRO = "
                         "b.CODIGO and a.ID_TABPRECO = :ID_TABPRECO and b.ativo = 'S' order by b.sequencia"),
          true),
      Produto(conexao(), QStringLiteral("Produto"), QStringLiteral("select * from PRODUTO where id = :ID"), true) {
    TabPrecoProd.dsp.UpdateTableName = QStringLiteral("PRECOPROD");
    TabPrecoProd.dsp.UpdateMode = platform::data::TUpdateMode::upWhereKeyOnly;
    cdsTabPrecoProd.Params.ParamByName(QStringLiteral("ID_TABPRECO")).DataType = TFieldType::ftInteger;
    cdsProduto.Params.ParamByName(QStringLiteral("ID")).DataType = TFieldType::ftInteger;
    DataModuleCreate();
}

std::vector<platform::data::TClientDataSet*> TdmCadastro::DataSets() {
    return {&cdsTabPrecoProd, &cdsProduto};
}

void TdmCadastro::DataModuleCreate() {
    for (TClientDataSet* ds : DataSets())
        ds->Close();
}

TdmCadastroGeral::TdmCadastroGeral()
    : ProdCliente(
          conexao(), QStringLiteral("ProdCliente"),
          QStringLiteral("select ID, COD_CLIENTE, ID_PROD, COD_PROD, NOME_PROD, PRECO_PROD, PRECO_CLI, COD_FAB, "
                         "embalado, ativo from PRODCLIENTE where ID = :ID")) {
    cdsProdCliente.Params.ParamByName(QStringLiteral("ID")).DataType = TFieldType::ftInteger;
}
