#pragma once

#include "platform/data/DataSetChain.h"
#include "platform/system/Mail.h"

// The second rules module: the mail components with their progress handling,
// two ad hoc command datasets and datasets the suite's screens share.
class TdmRegras2 {
public:
    TdmRegras2();
    TdmRegras2(const TdmRegras2&) = delete;
    TdmRegras2& operator=(const TdmRegras2&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;

    TSslSocketHandler sslSocket;
    TSmtpClient mail;
    TMailMessage mailMessage;
    // Set by the host before it sends mail; may stay null.
    TGaugeRef* ggBar = nullptr;

    Chain Aux, Aux2;
    TClientDataSet& cdsAux = Aux.cds;
    TClientDataSet& cdsAux2 = Aux2.cds;

    Chain Baixas; // settlement sums of one document
    TClientDataSet& cdsBaixas = Baixas.cds;
    Chain TabLog; // system log rows of one document
    TClientDataSet& cdsTabLog = TabLog.cds;
    Chain ObsNF; // invoice observation texts
    TClientDataSet& cdsObsNF = ObsNF.cds;
    Chain Pedido; // order closing
    TClientDataSet& cdsPedido = Pedido.cds;
    Chain ItensPD; // order item quantities
    TClientDataSet& cdsItensPD = ItensPD.cds;
    Chain ItensNF; // invoice item quantities
    TClientDataSet& cdsItensNF = ItensNF.cds;
    Chain Produto; // price maintenance
    TClientDataSet& cdsProduto = Produto.cds;

    // Lets pending events run, then moves the gauge to the bytes sent so far.
    void mailWork(TSmtpClient& ASender, TWorkMode AWorkMode, qint64 AWorkCount);
    // Puts the gauge back to the start.
    void mailWorkEnd(TSmtpClient& ASender, TWorkMode AWorkMode);
    void DataModuleCreate() {}
};

extern TdmRegras2* dmRegras2;
