#include "registry/uDmPesquisa.h"

#include "common/uBiblioteca.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"

TdmPesquisa* dmPesquisa = nullptr;

using platform::data::TClientDataSet;
using platform::data::TFieldType;

namespace {

platform::data::TSQLConnection* conexao() {
    return DmConexao ? &DmConexao->FBConnection : nullptr;
}

QString linhas(std::initializer_list<const char*> partes) {
    QStringList l;
    for (const char* p : partes)
        l << QString::fromUtf8(p);
    return l.join(u'\n');
}

} // namespace

TdmPesquisa::TdmPesquisa()
    : PesqProduto(
          conexao(), QStringLiteral("PesqProduto"),
          linhas({"select ID, CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, PRECO, "
                  "REDU7, REDU12, REDU18,",
                  "SALDO, TIPO_PROD, UNIDADE, NCM, ORIGEM, TRIB_ICMS, MARCA, MODELO, ENCOMENDA, APL_DESC, "
                  "NR_INTEG, INTEGRA_ET, TIPO_ALIQ,",
                  "COMISSAO,PESO_BRUTO, PESO_LIQ, IPI, MOD_PIS, MOD_COFINS,",
                  " ALIQ_CRED, CFOP,ATIVO,CODANP,"
                  "LOCALIZACAO,CEST,",
                  "PERC_DESC, PRECO_PROMO,obs,MARG_CONTR,PRECO_ATACADO,", "COD_ORIGINAL", "", "  from PRODUTO"}),
          true),
      PesqApli(conexao(), QStringLiteral("PesqApli"),
               linhas({"select", "", "OBS    from  OBSPRO", "where", "COD_PRO=:COD_PRO  "})),
      PesqGrupoProdutos(conexao(), QStringLiteral("PesqGrupoProdutos"),
                        linhas({"select", "ID,", "CODIGO,", "NOME,", "PERC_COMI,", "Tipo", "from GRUPOPROD"}), true) {
    PesqProduto.dsp.Options |= platform::data::poQuoteNames;
    cdsPesqProduto.AfterScroll = [this](TClientDataSet& ds) { cdsPesqProdutoAfterScroll(ds); };

    cdsPesqApli.Params.ParamByName(QStringLiteral("COD_PRO")).DataType = TFieldType::ftString;
    cdsPesqApli.AddField(QStringLiteral("OBS"), TFieldType::ftString, 300);

    cdsPesqGrupoProdutos.AddField(QStringLiteral("ID"), TFieldType::ftInteger, 0, true);
    cdsPesqGrupoProdutos.AddField(QStringLiteral("NOME"), TFieldType::ftString, 50);
    platform::data::TFieldDef comissao =
        platform::data::fieldDef(QStringLiteral("PERC_COMI"), TFieldType::ftFMTBcd, 0, 15, 2);
    cdsPesqGrupoProdutos.AddField(comissao);
    cdsPesqGrupoProdutos.AddField(QStringLiteral("TIPO"), TFieldType::ftFixedChar, 2);
    cdsPesqGrupoProdutos.AddField(QStringLiteral("CODIGO"), TFieldType::ftString, 5);
    DataModuleCreate();
}

std::vector<platform::data::TClientDataSet*> TdmPesquisa::DataSets() {
    return {&cdsPesqProduto, &cdsPesqApli, &cdsPesqGrupoProdutos};
}

void TdmPesquisa::DataModuleCreate() {
    for (TClientDataSet* ds : DataSets())
        ds->Close();
}

void TdmPesquisa::cdsPesqProdutoAfterScroll(TClientDataSet& DataSet) {
    // The notes follow the product; an empty result keeps the notes shown before.
    if (DataSet.RecordCount() <= 0)
        return;
    TBuscaCadastro busca;
    busca.FBuscaAplicProd(DataSet.FieldByName(QStringLiteral("codigo")).AsString());
}

void TBuscaCadastro::FBuscaAplicProd(const QString& vCodPro) {
    TClientDataSet& cds = dmPesquisa->cdsPesqApli;
    cds.Close();
    cds.Params.ParamByName(QStringLiteral("COD_PRO")).SetAsString(vCodPro);
    cds.Open();
}

QString fDefineCampo(const QString& vTabela, const QString& vNomeCampo) {
    QString resultado;
    try {
        TCriaCds cria;
        cria.CriarCds();
        TClientDataSet& cds = ChainAux->cds;
        cds.Close();
        cds.SetCommandText(
            QStringLiteral("select TABELA, CAMPO from PESQUISAS where TABELA = :TABELA and NOMECAMPO = :NOMECAMPO"));
        cds.Params.ParamByName(QStringLiteral("TABELA")).SetAsString(vTabela);
        cds.Params.ParamByName(QStringLiteral("NOMECAMPO")).SetAsString(vNomeCampo);
        cds.Open();
        resultado = cds.FieldByName(QStringLiteral("TABELA")).AsString().trimmed() + u'.' +
                    cds.FieldByName(QStringLiteral("CAMPO")).AsString().trimmed();
        cds.Close();
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fDefineCampo]: ") + platform::errorMessage(e));
    }
    return resultado;
}
