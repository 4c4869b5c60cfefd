#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"
#include "platform/data/DataSource.h"

#include <QString>

#include <vector>

// The suite's shared module of search datasets: each search is a query, a provider over it and a
// client dataset that grids bind to. Screens open a dataset with its stored text or give it a text of
// their own (its provider allows that unless said otherwise).
class TdmPesquisa {
public:
    TdmPesquisa();
    TdmPesquisa(const TdmPesquisa&) = delete;
    TdmPesquisa& operator=(const TdmPesquisa&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    platform::TMsgComponent msg;

    // Products, for the product lookup; after every scroll the product's application notes follow.
    Chain PesqProduto;
    TClientDataSet& cdsPesqProduto = PesqProduto.cds;
    // The application notes of one product (parameter COD_PRO); its provider takes no text of the client.
    Chain PesqApli;
    TClientDataSet& cdsPesqApli = PesqApli.cds;
    // The product groups, for the product-group lookup.
    Chain PesqGrupoProdutos;
    TClientDataSet& cdsPesqGrupoProdutos = PesqGrupoProdutos.cds;
    platform::data::TDataSource dtsPesqGrupoProdutos{&cdsPesqGrupoProdutos, false};

    // Every client dataset of the module.
    std::vector<TClientDataSet*> DataSets();

    // Event handlers as the module binds them.
    void DataModuleCreate();
    void cdsPesqProdutoAfterScroll(TClientDataSet& DataSet);
};

extern TdmPesquisa* dmPesquisa;

// TABELA + "." + CAMPO of the search configuration row (PESQUISAS) of that table and caption; "." when there
// is none. A failure shows "Erro na função [fDefineCampo]: " and the error in the plain message box.
QString fDefineCampo(const QString& vTabela, const QString& vNomeCampo);

// The data of one registry entry; also opens a product's application notes.
class TBuscaCadastro {
public:
    int gCodCad = 0;
    QString gNome;
    QString gCod_PlConta;
    QString gDescricaoConta;
    QString gCodCcusto;

    // Opens cdsPesqApli for the product vCodPro.
    void FBuscaAplicProd(const QString& vCodPro);
};
