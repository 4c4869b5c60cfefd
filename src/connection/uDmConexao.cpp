#include "connection/uDmConexao.h"

#include "connection/uConfigINI.h"

#include <exception>

TDmConexao* DmConexao = nullptr;
QString vTipoConexao;

using platform::data::TSQLConnection;

TDmConexao::TDmConexao() {
    usarDriverFirebird();
    auto& p = FBConnection.Params;
    p.SetValues(QStringLiteral("Database"), QStringLiteral("c:\\zavovevozu\\sistema\\ZEDUVUDE.FDB"));
    p.SetValues(QStringLiteral("User_Name"), QStringLiteral("sysdba"));
    p.SetValues(QStringLiteral("Password"), SenhaAdministrador());
    p.SetValues(QStringLiteral("SQLDialect"), QStringLiteral("3"));
    p.SetValues(QStringLiteral("ServerCharSet"), QString());
    p.SetValues(QStringLiteral("RoleName"), QStringLiteral("RoleName"));
    p.SetValues(QStringLiteral("MaxBlobSize"), QStringLiteral("-1"));
    p.SetValues(QStringLiteral("BlobSize"), QStringLiteral("-1"));
    p.SetValues(QStringLiteral("TrimChar"), QStringLiteral("False"));
    p.SetValues(QStringLiteral("LocaleCode"), QStringLiteral("0000"));
    p.SetValues(QStringLiteral("CommitRetain"), QStringLiteral("False"));
    p.SetValues(QStringLiteral("WaitOnLocks"), QStringLiteral("True"));
    p.SetValues(QStringLiteral("IsolationLevel"), QStringLiteral("ReadCommitted"));
    // How long a statement waits for a row another workstation holds before it is told so.
    p.SetValues(QStringLiteral("LockTimeout"),
                LerConfiguracaoInstalacao(QStringLiteral("FIREBIRD"), QStringLiteral("TEMPO_ESPERA_BLOQUEIO"),
                                          QStringLiteral("15")));
    FBConnection.LoginPrompt = false;
    FBConnection.KeepConnection = false;
    FBConnection.AfterConnect = [this](TSQLConnection&) { FBConnectionAfterConnect(); };
    DataModuleCreate();
}

QString TDmConexao::SenhaAdministrador() {
    return LerConfiguracaoInstalacao(QStringLiteral("FIREBIRD"), QStringLiteral("SENHA_SYSDBA"),
                                     QStringLiteral("masterkey"));
}

void TDmConexao::usarDriverFirebird() {
    FBConnection.DriverName = QStringLiteral("Firebird");
    FBConnection.GetDriverFunc = QStringLiteral("getSQLDriverINTERBASE");
    FBConnection.LibraryName = QStringLiteral("dbxfb.dll");
    FBConnection.VendorLib = QStringLiteral("fbclient.dll");
}

namespace {
// The message of the error being handled.
QString motivo(const std::exception_ptr& erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const std::exception& e) {
        return platform::errorMessage(e);
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
}
} // namespace

void TDmConexao::registraFalha(const char* rotina, const QString& banco, const QString& motivo) {
    MotivoFalha = motivo;
    qWarning("%s: não foi possível conectar a %s: %s", rotina, qUtf8Printable(banco), qUtf8Printable(motivo));
}

QString TDmConexao::ComMotivoFalha(const QString& texto) const {
    return MotivoFalha.isEmpty() ? texto : texto + QStringLiteral("\n\n") + MotivoFalha;
}

bool TDmConexao::ConectaLocal(const QString& vCaminho) {
    DmConexao->MotivoRecusa.clear();
    DmConexao->MotivoFalha.clear();
    if (vCaminho.isEmpty())
        return false;
    try {
        DmConexao->FBConnection.Close();
        DmConexao->usarDriverFirebird();
        auto& p = DmConexao->FBConnection.Params;
        p.SetValues(QStringLiteral("DATABASE"), vCaminho);
        p.SetValues(QStringLiteral("PASSWORD"), SenhaAdministrador());
        p.SetValues(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
        p.SetValues(QStringLiteral("SQLDialect"), QStringLiteral("3"));
        p.SetValues(QStringLiteral("ServerCharSet"), QStringLiteral("WIN1252"));
        DmConexao->FBConnection.Open();
        return true;
    } catch (...) {
        DmConexao->registraFalha("ConectaLocal", vCaminho, motivo(std::current_exception()));
        return false;
    }
}

bool TDmConexao::ConectaServer(const QString& vHost, const QString& vDataBase, const QString& vNomeUser,
                               const QString& vGetDriver, const QString& vSenha) {
    Q_UNUSED(vGetDriver);
    DmConexao->MotivoRecusa.clear();
    DmConexao->MotivoFalha.clear();
    if (vHost.isEmpty() || vNomeUser.isEmpty() || vSenha.isEmpty())
        return false;
    try {
        TSQLConnection& c = DmConexao->FBConnection;
        c.Close();
        c.Params.SetValues(QStringLiteral("DATABASE"), vDataBase);
        c.Params.SetValues(QStringLiteral("USER_NAME"), vNomeUser);
        c.Params.SetValues(QStringLiteral("PASSWORD"), vSenha);
        c.Params.SetValues(QStringLiteral("HOSTNAME"), vHost);
        c.DriverName = QStringLiteral("MSSQL");
        c.GetDriverFunc = QStringLiteral("getSQLDriverMSSQL");
        c.VendorLib = QStringLiteral("sqlncli10.dll");
        if (DmConexao->AbrirServidor)
            DmConexao->AbrirServidor(c);
        else
            c.Open();
        return true;
    } catch (const platform::data::EConnectionSettingRefused& e) {
        DmConexao->MotivoRecusa = e.Message();
        DmConexao->registraFalha("ConectaServer", vHost + u'/' + vDataBase, e.Message());
        return false;
    } catch (...) {
        DmConexao->registraFalha("ConectaServer", vHost + u'/' + vDataBase, motivo(std::current_exception()));
        return false;
    }
}

void TDmConexao::FBConnectionAfterConnect() {
    if (DmConexao && DmConexao->RealizarAjustes)
        DmConexao->RealizarAjustes();
}

bool TTesteConexao::TesteConexao() {
    try {
        FbConecta->Close();
        FbConecta->Open();
        return true;
    } catch (...) {
        qWarning("TesteConexao: não foi possível conectar a %s: %s",
                 qUtf8Printable(FbConecta->Params.Values(QStringLiteral("Database"))),
                 qUtf8Printable(motivo(std::current_exception())));
        return false;
    }
}

platform::data::TSQLConnection* ConexaoCompartilhada() {
    return DmConexao ? &DmConexao->FBConnection : nullptr;
}
