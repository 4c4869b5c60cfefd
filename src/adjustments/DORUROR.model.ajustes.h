#pragma once

#include "platform/data/DataSetChain.h"

// Datasets of the database adjustments, all on the one connection.
class TdmAjustes {
public:
    TdmAjustes();
    ~TdmAjustes();
    TdmAjustes(const TdmAjustes&) = delete;
    TdmAjustes& operator=(const TdmAjustes&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    Chain PesqAjustes;
    Chain AuxAjuste;
    Chain Aux;
    Chain Aux2;
    Chain Aux3;
    Chain VerCampo;
    Chain Origem;
    Chain Destino;
    Chain CadastroAuxEstoque;
    Chain Empresas;
    Chain Produto;
    Chain AjDtLiberacaoReceber;
    Chain CadastroConta;
    Chain AtualizaContas;

    TClientDataSet& cdsPesqAjustes = PesqAjustes.cds;
    TClientDataSet& cdsAuxAjuste = AuxAjuste.cds;
    TClientDataSet& cdsAux = Aux.cds;
    TClientDataSet& cdsAux2 = Aux2.cds;
    TClientDataSet& cdsAux3 = Aux3.cds;
    TClientDataSet& cdsVerCampo = VerCampo.cds;
    TClientDataSet& cdsOrigem = Origem.cds;
    TClientDataSet& cdsDestino = Destino.cds;
    TClientDataSet& cdsCadastroAuxEstoque = CadastroAuxEstoque.cds;
    TClientDataSet& cdsEmpresas = Empresas.cds;
    TClientDataSet& cdsProduto = Produto.cds;
    TClientDataSet& cdsAjDtLiberacaoReceber = AjDtLiberacaoReceber.cds;
    TClientDataSet& cdsCadastroConta = CadastroConta.cds;
    TClientDataSet& cdsAtualizaContas = AtualizaContas.cds;
};

extern TdmAjustes* dmAjustes;
