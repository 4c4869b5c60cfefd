#pragma once

#include "platform/data/Connection.h"

#include <QString>

#include <functional>

// The data module that owns the one connection to the business database.
class TDmConexao {
public:
    TDmConexao();
    TDmConexao(const TDmConexao&) = delete;
    TDmConexao& operator=(const TDmConexao&) = delete;

    platform::data::TSQLConnection FBConnection{QStringLiteral("FBConnection")};

    // Points the connection at a Firebird database and opens it.
    bool ConectaLocal(const QString& vCaminho);
    // Points the connection at a SQL Server database and opens it. vGetDriver is
    // accepted for callers that pass it and has no effect.
    bool ConectaServer(const QString& vHost, const QString& vDataBase, const QString& vNomeUser,
                       const QString& vGetDriver, const QString& vSenha);
    // Why the last ConectaLocal or ConectaServer answered false without trying, when a setting was one the
    // connection cannot carry (a SQL Server password holding ";", for one): the refusal's message, for
    // the operator. Empty after any other outcome.
    QString MotivoRecusa;
    // Why the last ConectaLocal or ConectaServer answered false after trying (or after refusing a setting): the
    // database's or the driver's own message, for the operator; also written to the log. Empty after a success
    // and when a required value was empty.
    QString MotivoFalha;
    // A failed connection's message for the operator, followed by MotivoFalha when there is one.
    QString ComMotivoFalha(const QString& texto) const;
    // Runs at every opening of the connection: carries out the pending adjustments.
    void FBConnectionAfterConnect();
    void DataModuleCreate() {}

    // The adjustment run, installed by the adjustments module when it is created.
    std::function<void()> RealizarAjustes;
    // Opens the connection once ConectaServer has pointed it at SQL Server; empty: the connection's own
    // Open. Tests without a SQL Server put a stand-in here.
    std::function<void(platform::data::TSQLConnection&)> AbrirServidor;

    // Installation setting: the Firebird administrator's password for local mode.
    static QString SenhaAdministrador();

private:
    void usarDriverFirebird();
    void registraFalha(const char* rotina, const QString& banco, const QString& motivo);
};

extern TDmConexao* DmConexao;

// The connection the data modules' datasets go through; none before the connection module exists.
platform::data::TSQLConnection* ConexaoCompartilhada();

// The connection type recorded at the end of start-up: "LOCAL", "WEB", another text or empty.
extern QString vTipoConexao;

// Re-opens a connection to test it.
class TTesteConexao {
public:
    platform::data::TSQLConnection* FbConecta = nullptr;
    bool TesteConexao();
};
