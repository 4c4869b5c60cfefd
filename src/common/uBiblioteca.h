#pragma once

#include "platform/data/DataSetChain.h"

#include <QString>

#include <memory>
#include <optional>

// ---- auxiliary command datasets ------------------------------------------------

// The program-wide auxiliary chains; empty until a TCriaCds creates them.
extern platform::data::TDataSetChain* ChainAux;  // provider "dspAux"
extern platform::data::TDataSetChain* ChainAux2; // provider "dspAux2"

// Creates the auxiliary chains for one piece of work and frees them with itself. It owns the chains it
// created last: creating them again frees the former ones, and ChainAux and ChainAux2 name the newest set.
// Going away empties ChainAux and ChainAux2, whichever creator's chains they name.
class TCriaCds {
public:
    TCriaCds() = default;
    ~TCriaCds();
    TCriaCds(const TCriaCds&) = delete;
    TCriaCds& operator=(const TCriaCds&) = delete;

    void CriarCds();
    void ManterConex();

private:
    std::unique_ptr<platform::data::TDataSetChain> m_aux;
    std::unique_ptr<platform::data::TDataSetChain> m_aux2;
};

// ---- saving and opening records ------------------------------------------------

// Posts, applies every pending update, discards them all when one fails, closes.
// Errors go to the shared message component's error box.
bool fGravaRegistros(platform::data::TClientDataSet& vCds);

class TCadastro {
public:
    // As fGravaRegistros, with errors in a plain message box.
    bool fGravaRegistros(platform::data::TClientDataSet& vCds);
    // Opens vCds for one record (first parameter = vParam, an integer when vTipoParam
    // is "I") and edits it ("E") or appends a new one ("I").
    void pAbrirCadastro(platform::data::TClientDataSet& vCds, const QString& vOperacao, const QString& vTipoParam,
                        const QString& vParam);
};

// ---- numbers ---------------------------------------------------------------------

// The current company and invoice series for invoice numbers. The company is the installation's
// (config.ini [EMPRESA] CODIGO), read on first use; until a caller sets it, fCodEmpresaAtual reads it.
extern std::optional<int> vCodEmpresaAtual;
extern QString vIdSerieAtual;

// The one company code of the program: the one invoice numbers are drawn for and the one a new invoice
// stores. config.ini [EMPRESA] CODIGO, read once; 1 when it is absent or empty. A value that is not a
// positive whole number is an error (and is read again next time).
int fCodEmpresaAtual();

// The number padded on the left with "0" to the width; a longer number stays whole.
QString fZeroEsquerda(qlonglong numero, int largura);

// Largest value of a column plus 1; 1 for an empty table; 0 after an error.
int fGeraCodigo(const QString& vTabela, const QString& vCampo);
// Next product code of a type, zero-padded to the width; empty after an error.
QString fGeraCodigoPro(const QString& vTipo, int vTamanho);
// Next invoice number of an invoice type, zero-padded to 6: the largest stored number (compared as a
// number; texts that are no number are left out) plus 1.
QString fGeraNrNota(const QString& vTipoNF);
// Next integration number from the database's procedure, zero-padded to 10.
QString fCriaNrInteg();
// Next invoice item number from the database's procedure.
int fCriaNrItensNF();

// Runs a stored procedure that hands out a number.
class ExecProd {
public:
    explicit ExecProd(bool createsuspend = false);
    int ExecutaProc(const QString& vProc, const QString& vParam);

    std::unique_ptr<platform::data::TSQLStoredProc> SPGeraNumeros;
};

class TGerarCodigos {
public:
    int fGeraCodigo(const QString& vTabela, const QString& vCampo);
    // Advances CONTROLE.NR_INTEG; a number is handed out only once it is stored.
    QString fCriaNrInteg();
    // Advances CONTROLE.NR_PEDIDO through vCds (which takes command texts).
    QString fCriaNrPedido(platform::data::TClientDataSet& vCds);
};
