#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class TdmDiaCreditoCobranca;

// The day a bank-collected receivable is credited: the due date, moved off a
// weekend, plus the bank's collection days, moved off a weekend again.
class TDiaCreditoCobranca {
public:
    // Uses the program's module; a worker thread hands in a module of its own.
    explicit TDiaCreditoCobranca(TdmDiaCreditoCobranca* modulo = nullptr);

    QDateTime Vencimento() const { return FVencimento; }
    void SetVencimento(const QDateTime& value) { FVencimento = value; }
    int DiasCobranca() const { return FDiasCobranca; }
    QString CodBanco() const { return FCodBanco; }
    void SetCodBanco(const QString& value) { FCodBanco = value; }

    QDateTime RetornaDataLiberacao();
    // Days to the following Monday: 2 on a Saturday, 1 on a Sunday, else 0.
    static int VerificaFimSemana(const QDateTime& DataConsulta);
    void BuscaDiasLiberacaoBanco();

    // Reads the stored configuration; a worker thread hands in a reader on its own connection.
    std::function<QString(const QString& sessao, const QString& conteudo)> LerConfig;

private:
    TdmDiaCreditoCobranca* FModulo;
    QDateTime FVencimento;
    int FDiasCobranca = 0;
    QString FCodBanco;
};
