#pragma once

#include "platform/data/DataSetChain.h"

// The bank's collection days for the credit release date.
class TdmDiaCreditoCobranca {
public:
    // On the program's connection, or on one of a worker's own.
    explicit TdmDiaCreditoCobranca(platform::data::TSQLConnection* conexao = nullptr);
    TdmDiaCreditoCobranca(const TdmDiaCreditoCobranca&) = delete;
    TdmDiaCreditoCobranca& operator=(const TdmDiaCreditoCobranca&) = delete;

    platform::data::TDataSetChain DLiberacaoCobranca;
    platform::data::TClientDataSet& cdsDLiberacaoCobranca = DLiberacaoCobranca.cds;
};

extern TdmDiaCreditoCobranca* dmDiaCreditoCobranca;
