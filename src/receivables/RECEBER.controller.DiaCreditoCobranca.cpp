#include "receivables/RECEBER.controller.DiaCreditoCobranca.h"

#include "platform/core/Errors.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"

TDiaCreditoCobranca::TDiaCreditoCobranca(TdmDiaCreditoCobranca* modulo)
    : LerConfig(fLerConfig), FModulo(modulo ? modulo : dmDiaCreditoCobranca) {}

int TDiaCreditoCobranca::VerificaFimSemana(const QDateTime& DataConsulta) {
    switch (DataConsulta.date().dayOfWeek()) {
    case Qt::Saturday:
        return 2;
    case Qt::Sunday:
        return 1;
    default:
        return 0;
    }
}

void TDiaCreditoCobranca::BuscaDiasLiberacaoBanco() {
    FDiasCobranca = 0;
    auto& cds = FModulo->cdsDLiberacaoCobranca;
    cds.Close();
    cds.Params.ParamByName("codbanco").SetAsString(FCodBanco);
    cds.Open();
    if (!cds.IsEmpty() && !cds.FieldByName("DIASCOBRANCA").IsNull())
        FDiasCobranca = cds.FieldByName("DIASCOBRANCA").AsInteger();
    cds.Close();
    if (FDiasCobranca == 0) {
        const QString padrao = LerConfig(QStringLiteral("RECEBER"), QStringLiteral("DLIBERACAO_COB"));
        bool ok = false;
        const int dias = padrao.trimmed().toInt(&ok);
        if (!ok)
            throw platform::EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(padrao));
        FDiasCobranca = dias;
    }
}

QDateTime TDiaCreditoCobranca::RetornaDataLiberacao() {
    BuscaDiasLiberacaoBanco();
    QDateTime inicio = FVencimento.addDays(VerificaFimSemana(FVencimento));
    QDateTime data = inicio.addDays(FDiasCobranca);
    return data.addDays(VerificaFimSemana(data));
}
