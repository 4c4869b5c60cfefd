#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"

#include <QString>

// Shared datasets and services of the business modules: the message component,
// the ad hoc command datasets, the stored configuration and the receivable save rule.
class TdmRegras {
public:
    TdmRegras();
    TdmRegras(const TdmRegras&) = delete;
    TdmRegras& operator=(const TdmRegras&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    platform::TMsgComponent msg;

    Chain Aux, Aux2, Aux3;
    TClientDataSet& cdsAux = Aux.cds;
    TClientDataSet& cdsAux2 = Aux2.cds;
    TClientDataSet& cdsAux3 = Aux3.cds;

    Chain Config;
    platform::data::TSQLQuery& qryConfig = Config.qry;
    TClientDataSet& cdsConfig = Config.cds;

    platform::data::TSQLQuery qryNrNota;
    platform::data::TSQLStoredProc SPNrInteg;
    platform::data::TSQLStoredProc SPTotalPedido;
    platform::data::TSQLQuery qryRateio;

    Chain PesqProduto;
    TClientDataSet& cdsPesqProduto = PesqProduto.cds;
    Chain NotasAux;
    TClientDataSet& cdsNotasAux = NotasAux.cds;
    Chain IntegReceber;
    TClientDataSet& cdsIntegReceber = IntegReceber.cds;
    Chain AuxEstoque;
    TClientDataSet& cdsAuxEstoque = AuxEstoque.cds;
    Chain CondiPgto;
    TClientDataSet& cdsCondiPgto = CondiPgto.cds;
    // The comment of one product (COMENTARIOS by its parameter nr_integ).
    Chain Comentarios;
    TClientDataSet& cdsComentarios = Comentarios.cds;
    // The columns offered by the column chooser, built in memory: CAMPO (text 20) and DESCRICAO (text 200).
    // Its fields are declared; whoever fills it starts with CreateDataSet.
    TClientDataSet cdsColunas{QStringLiteral("cdsColunas")};

    // Opens the production entries of one document.
    void AbrirEstoqueProducao(const QString& vDoc);
    // Before every post of a receivable: its credit release date and collection days.
    void cdsIntegReceberBeforePost(TClientDataSet& DataSet);
    void cdsCondiPgtoReconcileError(TClientDataSet&, const platform::data::EReconcileError&,
                                    platform::data::TUpdateKind, platform::data::TReconcileAction&) {}
    void DataModuleCreate() {}
};

extern TdmRegras* dmRegras;

// Reads VALOR of the CONFIG row for a section and key; a missing row is
// reported and reads as the empty text.
QString fLerConfig(const QString& vSessao, const QString& vConteudo);
