#pragma once

#include "platform/data/DataSetChain.h"

#include <QString>

// The data module of table IMG: one chain for a single row (insert and delete) and one for searches.
// Both run on the one connection of DmConexao; nothing is opened while the module is created.
class TdmImagens {
public:
    TdmImagens();
    TdmImagens(const TdmImagens&) = delete;
    TdmImagens& operator=(const TdmImagens&) = delete;

    // The row whose ID is the parameter "id".
    platform::data::TDataSetChain Img;
    platform::data::TClientDataSet& cdsImg = Img.cds;
    // The search: the store sets its command text at each search. Fields ID, CODIGO, DESCRICAO, TIPO
    // and SIST; the picture text is read by ID when a row is shown (see TImagensDao::fLerImagem).
    platform::data::TDataSetChain PesqImagem;
    platform::data::TClientDataSet& cdsPesqImagem = PesqImagem.cds;
};

extern TdmImagens* dmImagens;
