#include "receivables/uDmRegras.h"

#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "receivables/RECEBER.controller.DiaCreditoCobranca.h"

#include <memory>

TdmRegras* dmRegras = nullptr;

using platform::data::TClientDataSet;

TdmRegras::TdmRegras()
    : Aux(ConexaoCompartilhada(), QStringLiteral("Aux"), {}, true),
      Aux2(ConexaoCompartilhada(), QStringLiteral("Aux2"), {}, true),
      Aux3(ConexaoCompartilhada(), QStringLiteral("Aux3"), {}, true),
      Config(ConexaoCompartilhada(), QStringLiteral("Config"),
             QStringLiteral("select ID, SESSAO, CONTEUDO, VALOR, DESCRICAO, TIPO_VALOR from CONFIG "
                            "where SESSAO = :SESSAO and CONTEUDO = :CONTEUDO order by ID")),
      qryNrNota(ConexaoCompartilhada()), SPNrInteg(ConexaoCompartilhada()), SPTotalPedido(ConexaoCompartilhada()),
      qryRateio(ConexaoCompartilhada()),
      PesqProduto(ConexaoCompartilhada(), QStringLiteral("PesqProduto"),
                  QStringLiteral("select CODIGO, ESTOQUE_MIM, COD_BARRA, COD_REDUZ, COD_GRUPO, DESCRICAO, PC_CUSTO, "
                                 "PRECO, SALDO, TIPO_PROD, UNIDADE, NCM, CFOP, ORIGEM, TRIB_ICMS, MARCA, MODELO, "
                                 "ENCOMENDA, APL_DESC, NR_INTEG, INTEGRA_ET, TIPO_ALIQ, PESO_BRUTO, PESO_LIQ, "
                                 "COMISSAO, MOD_PIS, MOD_COFINS, CODANP, COD_BENEFICIO, CEST from PRODUTO "
                                 "where CODIGO = :CODIGO")),
      NotasAux(ConexaoCompartilhada(), QStringLiteral("NotasAux"),
               QStringLiteral("select NR_NOTA, NR_PEDIDO, NR_INTEG from NOTASAUX where NR_NOTA = :NR_NOTA")),
      IntegReceber(ConexaoCompartilhada(), QStringLiteral("IntegReceber"),
                   QStringLiteral("select * from RECEBER where NR_INTEG = :NR_INTEG")),
      AuxEstoque(ConexaoCompartilhada(), QStringLiteral("AuxEstoque"), {}, true),
      CondiPgto(ConexaoCompartilhada(), QStringLiteral("CondiPgto"),
                QStringLiteral("select * from CONDI_PGTO where NR_INTEG = :NR_INTEG")),
      Comentarios(ConexaoCompartilhada(), QStringLiteral("Comentarios"),
                  QStringLiteral("select NR_INTEG, TEXTO from COMENTARIOS where NR_INTEG = :nr_integ")) {
    cdsColunas.AddField(QStringLiteral("CAMPO"), platform::data::TFieldType::ftString, 20);
    cdsColunas.AddField(QStringLiteral("DESCRICAO"), platform::data::TFieldType::ftString, 200);
    SPNrInteg.StoredProcName = QStringLiteral("CRIANRINTEG");
    SPTotalPedido.StoredProcName = QStringLiteral("TOTAL_PEDIDO");
    cdsIntegReceber.BeforePost = [this](TClientDataSet& ds) { cdsIntegReceberBeforePost(ds); };
    cdsCondiPgto.OnReconcileError = [this](TClientDataSet& ds, const platform::data::EReconcileError& e,
                                           platform::data::TUpdateKind k, platform::data::TReconcileAction& a) {
        cdsCondiPgtoReconcileError(ds, e, k, a);
    };
    DataModuleCreate();
}

void TdmRegras::AbrirEstoqueProducao(const QString& vDoc) {
    cdsAuxEstoque.Close();
    cdsAuxEstoque.SetCommandText(
        QStringLiteral("select TIPO_LAN, ITEM, COD_SETOR, COD_FUNC, COD_PRO, DESC_PROD, QTDE, QTDE_E, QTDE_S, "
                       "DATA_EMI, STATUS, UNIDADE, PERIODO, NR_INTEG, E_S, DOCUMENTO, DT_PRODUCAO from ESTOQUE "
                       "where DOCUMENTO = :DOCUMENTO and TIPO_LAN = 'PR'"));
    cdsAuxEstoque.Params.ParamByName("DOCUMENTO").SetAsString(vDoc);
    cdsAuxEstoque.Open();
}

void TdmRegras::cdsIntegReceberBeforePost(TClientDataSet& DataSet) {
    auto calculo = std::make_unique<TDiaCreditoCobranca>();
    calculo->SetVencimento(DataSet.FieldByName("DATA_VEN").AsDateTime());
    calculo->SetCodBanco(DataSet.FieldByName("COD_BANCO").AsString());
    DataSet.FieldByName("DATA_LIB").SetAsDateTime(calculo->RetornaDataLiberacao());
    DataSet.FieldByName("DIASCOBRANCA").SetAsInteger(calculo->DiasCobranca());
}

QString fLerConfig(const QString& vSessao, const QString& vConteudo) {
    if (!dmRegras)
        throw platform::Exception(QStringLiteral("fLerConfig: the rules module does not exist yet"));
    try {
        TClientDataSet& cds = dmRegras->cdsConfig;
        dmRegras->qryConfig.SQLConnection = &DmConexao->FBConnection;
        cds.Close();
        cds.Params.ParamByName("SESSAO").SetAsString(vSessao);
        cds.Params.ParamByName("CONTEUDO").SetAsString(vConteudo);
        cds.Open();
        if (cds.IsEmpty()) {
            cds.Close();
            dmRegras->msg.Warning(QStringLiteral("Configuração [") + vSessao + QStringLiteral(" - ") + vConteudo +
                                  QStringLiteral("] não foi encontrada. Contate o suporte técnico."));
            return {};
        }
        cds.First();
        QString valor = cds.FieldByName("VALOR").AsString();
        cds.Close();
        return valor;
    } catch (const std::exception& e) {
        dmRegras->msg.Error(QStringLiteral("Erro na função [fLerConfig] : ") + platform::errorMessage(e));
        return {};
    }
}
