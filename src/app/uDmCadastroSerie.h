#pragma once

#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"

// The invoice-series module of the suite: table SERIE_NF. Nothing in this
// program opens its datasets.
class TdmCadastroSerie {
public:
    TdmCadastroSerie();
    TdmCadastroSerie(const TdmCadastroSerie&) = delete;
    TdmCadastroSerie& operator=(const TdmCadastroSerie&) = delete;

    platform::data::TDataSetChain CadSerieNF;
    platform::data::TDataSetChain PesqCadSerieNF;
    platform::data::TClientDataSet& cdsCadSerieNF = CadSerieNF.cds;
    platform::data::TClientDataSet& cdsPesqCadSerieNF = PesqCadSerieNF.cds;
    platform::TMsgComponent msg;
};

extern TdmCadastroSerie* dmCadastroSerie;
