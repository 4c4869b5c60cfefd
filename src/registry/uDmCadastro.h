#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"

#include <vector>

// The registry maintenance modules. The datasets here are the ones the search module writes through:
// price-table rows, a product and a customer's price of a product.
class TdmCadastro {
public:
    TdmCadastro();
    TdmCadastro(const TdmCadastro&) = delete;
    TdmCadastro& operator=(const TdmCadastro&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    platform::TMsgComponent msg;

    // The active products of one price table (parameter ID_TABPRECO) with their price there; only the
    // price-table row is written back, found by its ID.
    Chain TabPrecoProd;
    TClientDataSet& cdsTabPrecoProd = TabPrecoProd.cds;
    // One product by its id.
    Chain Produto;
    TClientDataSet& cdsProduto = Produto.cds;

    std::vector<TClientDataSet*> DataSets();
    void DataModuleCreate();
};

class TdmCadastroGeral {
public:
    TdmCadastroGeral();
    TdmCadastroGeral(const TdmCadastroGeral&) = delete;
    TdmCadastroGeral& operator=(const TdmCadastroGeral&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    // A customer's own price of one product (PRODCLIENTE, by ID).
    Chain ProdCliente;
    TClientDataSet& cdsProdCliente = ProdCliente.cds;
};

extern TdmCadastro* dmCadastro;
extern TdmCadastroGeral* dmCadastroGeral;
