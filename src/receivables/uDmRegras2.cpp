#include "receivables/uDmRegras2.h"

#include "connection/uDmConexao.h"

#include <QCoreApplication>

TdmRegras2* dmRegras2 = nullptr;

TdmRegras2::TdmRegras2()
    : Aux(ConexaoCompartilhada(), QStringLiteral("Aux"), {}, true),
      Aux2(ConexaoCompartilhada(), QStringLiteral("Aux2"), {}, true),
      Baixas(ConexaoCompartilhada(), QStringLiteral("Baixas"),
             QStringLiteral("select NR_INTEG, sum(VALOR_BX) as VALOR_BX, sum(JUROS) as JUROS, sum(DESCONTO) as "
                            "DESCONTO from BAIXAS where NR_INTEG = :NR_INTEG group by NR_INTEG")),
      TabLog(ConexaoCompartilhada(), QStringLiteral("TabLog"),
             QStringLiteral("select NR_INTEG, DATA, HORA, USUARIO, TPOPER, OBS, IDENTIFIC, SIGLA from TABLOG "
                            "where NR_INTEG = :NR_INTEG order by DATA, HORA")),
      ObsNF(ConexaoCompartilhada(), QStringLiteral("ObsNF"),
            QStringLiteral("select ID, DADOS, MSG from OBS_NF where ID = :ID")),
      Pedido(ConexaoCompartilhada(), QStringLiteral("Pedido"),
             QStringLiteral("select NR_INTEG, NR_PEDIDO, STATUS, ENCERRADO, DATA_BX, VLR_TOTAL, VLR_REC from PEDIDO "
                            "where NR_INTEG = :NR_INTEG")),
      ItensPD(ConexaoCompartilhada(), QStringLiteral("ItensPD"),
              QStringLiteral("select ID, NR_INTEG, ITEM, COD_PRO, QTDE from ITENS_PD where NR_INTEG = :NR_INTEG "
                             "order by ITEM")),
      ItensNF(ConexaoCompartilhada(), QStringLiteral("ItensNF"),
              QStringLiteral("select ID, NR_INTEG, ITEM, COD_PRO, QTDE from ITENS_NF where NR_INTEG = :NR_INTEG "
                             "order by ITEM")),
      Produto(ConexaoCompartilhada(), QStringLiteral("Produto"),
              QStringLiteral("select CODIGO, DESCRICAO, PRECO, PERC_DESC, PRECO_PROMO from PRODUTO "
                             "where CODIGO = :CODIGO")) {
    mail.IOHandler = &sslSocket;
    mail.OnWork = [this](TSmtpClient& sender, TWorkMode mode, qint64 count) { mailWork(sender, mode, count); };
    mail.OnWorkEnd = [this](TSmtpClient& sender, TWorkMode mode) { mailWorkEnd(sender, mode); };
    DataModuleCreate();
}

void TdmRegras2::mailWork(TSmtpClient&, TWorkMode, qint64 AWorkCount) {
    QCoreApplication::processEvents();
    if (ggBar)
        ggBar->SetPosition(AWorkCount);
}

void TdmRegras2::mailWorkEnd(TSmtpClient&, TWorkMode) {
    if (ggBar)
        ggBar->SetPosition(0);
}
