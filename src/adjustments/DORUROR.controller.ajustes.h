#pragma once

#include <QString>

#include <memory>

namespace platform::data {
class TClientDataSet;
class TOwnTransaction;
} // namespace platform::data

// Carries out the one-time database adjustments listed in table AJUSTE.
// Made for one run and freed right after it.
class TAjuste {
public:
    // Runs every pending adjustment once. One workstation at a time: a workstation that finds another's run going
    // waits for it (as long as the connection waits for a row another holds, FIREBIRD/TEMPO_ESPERA_BLOQUEIO) and
    // then carries out only what is still pending. When the wait runs out it leaves them to its next connection
    // and the opening goes on.
    void RealizarAjustes();
    // The table whose row the run holds, uncommitted, while it lasts; made at the first run that needs it.
    static const QString TabelaTrava;
    // Runs the adjustment with that number; other numbers do nothing.
    void FazerAjuste(int Value);
    // Marks adjustment Value done.
    void AjusteRealizado(int Value);

    // Adjustment 1: every menu configuration row without a routine gets "MENU".
    void AjusteConfigMenu(int value);
    // Adjustment 2: CADASTRO.ROTA from text to integer, keeping the routes.
    void AjustaRota(int value);
    // Adjustment 3: PRODUTO.STATUS recreated as two fixed characters.
    void ExcluiCampoStatus();

    // Not listed in AJUSTE: after the listed ones, at every connection until it has done its work once for the
    // database in this run of the program. Gives NOTAS its unique index of invoice numbers (one number per type,
    // company and series) when the stored invoices allow it. When numbers are stored twice already it names them
    // (once) and leaves the table as it is. It never fails the connection: a failure is reported and the program
    // goes on without the index, as before it.
    void GaranteNumeroNotaUnico();
    // The index's name, and whether a refusal of the database comes from it (another workstation stored the
    // number first).
    static const QString IndiceNumeroNota;
    static bool NumeroNotaRepetido(const QString& erro);

    // Run on demand. Each holds the connection open for its whole run: if
    // opening it carries out pending adjustments, they finish before the
    // routine touches the datasets it shares with them.
    // Telephone and mobile numbers of the registry in one mask.
    void AjustaFormatacaoTElCelCadastroGeral();
    // Each registry entry's account code into its orders, invoices, purchases, receivables and payables.
    void AjustaContas();
    void AtualizaContasPedidoVendas(int Codigo, const QString& Conta);
    void AtualizaContasNotaFiscal(int Codigo, const QString& Conta);
    void AtualizaContasGestaoCompras(int Codigo, const QString& Conta);
    void AtualizaContasReceber(int Codigo, const QString& Conta);
    void AtualizaContasPagar(int Codigo, const QString& Conta);
    // Tax origin data from table origem into produto.
    void AjustaCadastroArquivoOrigem();
    // The missing per-company stock rows.
    void AjustaCadastroAuxProduto();
    // Recomputes the release date of every receivable on a worker thread of its own;
    // returns at once.
    void AjustaDataLibReceber();
    // Yes when table produto has no row.
    bool VerificaCadastroProduto();

    // Waits for background work still running (at program end, and in tests).
    static void AguardarTarefas();

    // The telephone (celular false) or mobile number in the registry's mask.
    static QString FormataTelefone(const QString& numero, bool celular);

private:
    // Waits for the lock of the run and holds it in trava. False when another workstation still held it at the
    // end of the wait. True with no lock on SQL Server, and when the table could not be made (written to the log).
    static bool TomaTrava(std::unique_ptr<platform::data::TOwnTransaction>& trava);
    // Steps of the route migration.
    void ExcluiObjetoRota();
    void CriaNovoCampoTempRota();
    void AcertaCampoRota();
    void AjustaCampoRota();
    void CopiaDadosTemp();
    void ExcluiCampoTem();
    void CriaDependencia();

    static void AtualizaConta(const QString& tabela, const QString& campoCliente, int Codigo, const QString& Conta);
    static void Executa(platform::data::TClientDataSet& cds, const QString& sql);
    static void Abre(platform::data::TClientDataSet& cds, const QString& sql);
};
