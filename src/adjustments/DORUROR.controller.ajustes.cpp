#include "adjustments/DORUROR.controller.ajustes.h"

#include "adjustments/DORUROR.model.ajustes.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "platform/data/FbClient.h"
#include "platform/data/SqlQuery.h"
#include "receivables/RECEBER.controller.DiaCreditoCobranca.h"
#include "receivables/RECEBER.model.DiaCreditoCobranca.h"
#include "receivables/uDmRegras.h"

#include <QSet>
#include <QStringList>

#include <mutex>
#include <thread>
#include <vector>

using platform::data::TClientDataSet;

void TAjuste::Executa(TClientDataSet& cds, const QString& sql) {
    cds.Close();
    cds.SetCommandText(sql);
    cds.Execute();
}

void TAjuste::Abre(TClientDataSet& cds, const QString& sql) {
    cds.Close();
    cds.SetCommandText(sql);
    cds.Open();
}

// ---- one workstation at a time ------------------------------------------------------------------------------------

const QString TAjuste::TabelaTrava = QStringLiteral("AJUSTE_TRAVA");

namespace {

// The numbers FazerAjuste carries out.
bool ajusteConhecido(int id) {
    return id >= 1 && id <= 3;
}

bool haAjusteConhecido(TClientDataSet& pendentes) {
    for (pendentes.First(); !pendentes.Eof(); pendentes.Next())
        if (ajusteConhecido(pendentes.FieldByName("ID").AsInteger()))
            return true;
    return false;
}

// The one number a query answers, in its column N.
int numero(TClientDataSet& cds, const QString& sql) {
    cds.Close();
    cds.SetCommandText(sql);
    cds.Open();
    const int n = cds.FieldByName("N").AsInteger();
    cds.Close();
    return n;
}

bool existeTabelaTrava(TClientDataSet& cds) {
    return numero(cds, QStringLiteral("select count(*) as N from RDB$RELATIONS where RDB$RELATION_NAME = '") +
                           TAjuste::TabelaTrava + u'\'') > 0;
}

// Whether the lock's table holds a row that some transaction committed.
bool haLinhaGravada(TClientDataSet& cds) {
    return numero(cds, QStringLiteral("select count(*) as N from ") + TAjuste::TabelaTrava) > 0;
}

} // namespace

bool TAjuste::TomaTrava(std::unique_ptr<platform::data::TOwnTransaction>& trava) {
    auto& conexao = DmConexao->FBConnection;
    if (!conexao.IsFirebird())
        return true;
    TClientDataSet& cds = dmAjustes->cdsAuxAjuste;
    if (!existeTabelaTrava(cds)) {
        // The first run on a database makes the table; a workstation doing the same at the same moment is refused
        // and finds it made.
        try {
            Executa(cds, QStringLiteral("CREATE TABLE ") + TabelaTrava +
                             QStringLiteral(" (ID INTEGER NOT NULL, CONSTRAINT PK_") + TabelaTrava +
                             QStringLiteral(" PRIMARY KEY (ID))"));
        } catch (const platform::EConnectionLost&) {
            throw;
        } catch (const std::exception& e) {
            cds.Close();
            if (!existeTabelaTrava(cds)) {
                qWarning("Ajustes do banco de dados sem a trava entre estações: a tabela %s não pôde ser criada: %s",
                         qUtf8Printable(TabelaTrava), qUtf8Printable(platform::errorMessage(e)));
                return true;
            }
        }
    }
    // Held until the run ends and never committed: whoever inserts the same key waits until it is undone.
    auto transacao = std::make_unique<platform::data::TOwnTransaction>(conexao);
    try {
        transacao->ExecSQL(QStringLiteral("insert into ") + TabelaTrava + QStringLiteral(" (ID) values (1)"));
    } catch (const platform::EConnectionLost&) {
        throw;
    } catch (const std::exception& e) {
        transacao.reset();
        // Firebird answers a key that another transaction still held at the end of the wait as a repeated key
        // (or as a lock conflict); only a row that was stored would make it a real one.
        const QString erro = platform::errorMessage(e);
        const bool esperou = dynamic_cast<const platform::data::fb::ELockConflict*>(&e) ||
                             erro.contains(QLatin1String("PRIMARY or UNIQUE KEY"), Qt::CaseInsensitive);
        if (esperou && !haLinhaGravada(cds)) {
            qWarning("Ajustes do banco de dados deixados para a próxima conexão: outra estação ainda os realiza "
                     "(tempo de espera esgotado): %s",
                     qUtf8Printable(erro));
            return false;
        }
        qWarning("Ajustes do banco de dados sem a trava entre estações: %s", qUtf8Printable(erro));
        return true;
    }
    trava = std::move(transacao);
    return true;
}

void TAjuste::RealizarAjustes() {
    TClientDataSet& pendentes = dmAjustes->cdsPesqAjustes;
    pendentes.Close();
    pendentes.Open();
    std::unique_ptr<platform::data::TOwnTransaction> trava;
    if (haAjusteConhecido(pendentes)) {
        // Another workstation may be carrying them out at this moment: wait for its run to end, then read again
        // what it left pending.
        pendentes.Close();
        if (!TomaTrava(trava)) {
            GaranteNumeroNotaUnico();
            return;
        }
        pendentes.Open();
    }
    // The list is read once; marks made while it runs do not change it.
    pendentes.First();
    while (!pendentes.Eof()) {
        FazerAjuste(pendentes.FieldByName("ID").AsInteger());
        pendentes.Next();
    }
    pendentes.Close();
    trava.reset();
    GaranteNumeroNotaUnico();
}

// ---- the unique invoice number -------------------------------------------------------------------------------------

const QString TAjuste::IndiceNumeroNota = QStringLiteral("UNQ_NOTAS_NUMERO");

bool TAjuste::NumeroNotaRepetido(const QString& erro) {
    return erro.contains(IndiceNumeroNota, Qt::CaseInsensitive);
}

namespace {

// Firebird: missing company or series count as 0; blanks and leading zeros of the number do not count.
const QString ChaveNumeroFirebird =
    QStringLiteral("TIPO_NF || '/' || COALESCE(CODEMPRESA, 0) || '/' || COALESCE(ID_SERIE, 0) || '/' || "
                   "TRIM(LEADING '0' FROM TRIM(NR_NOTA))");

// What one kind of server needs: whether the index is there, the numbers stored twice, and the index.
struct NumeroNotaSql {
    QString existe; // columns T (the table is there) and N (the index is)
    QString repetidos;
    QString cria;
};

NumeroNotaSql numeroNotaSql(bool firebird) {
    if (firebird)
        return {
            QStringLiteral("select (select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'NOTAS') as T, "
                           "(select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'UNQ_NOTAS_NUMERO') as N "
                           "from RDB$DATABASE"),
            QStringLiteral("select TIPO_NF, CODEMPRESA, ID_SERIE, max(NR_NOTA) as NR_NOTA, count(*) as N from NOTAS "
                           "where TIPO_NF is not null and NR_NOTA is not null group by ") +
                ChaveNumeroFirebird + QStringLiteral(", TIPO_NF, CODEMPRESA, ID_SERIE having count(*) > 1"),
            QStringLiteral("CREATE UNIQUE INDEX UNQ_NOTAS_NUMERO ON NOTAS COMPUTED BY (") + ChaveNumeroFirebird +
                QStringLiteral(")")};
    // SQL Server's unique indexes take missing values as equal and ignore trailing blanks.
    return {QStringLiteral("select (select count(*) from sys.tables where name = 'NOTAS') as T, (select count(*) "
                           "from sys.indexes where name = 'UNQ_NOTAS_NUMERO' and object_id = object_id('NOTAS')) as N"),
            QStringLiteral("select TIPO_NF, CODEMPRESA, ID_SERIE, NR_NOTA, count(*) as N from NOTAS where TIPO_NF is "
                           "not null and NR_NOTA is not null group by TIPO_NF, CODEMPRESA, ID_SERIE, NR_NOTA "
                           "having count(*) > 1"),
            QStringLiteral("CREATE UNIQUE INDEX UNQ_NOTAS_NUMERO ON NOTAS (TIPO_NF, CODEMPRESA, ID_SERIE, NR_NOTA) "
                           "WHERE TIPO_NF IS NOT NULL AND NR_NOTA IS NOT NULL")};
}

// The databases this run of the program has seen with the index, gave it, or told about.
QSet<QString>& numeroNotaResolvido() {
    static QSet<QString> bancos;
    return bancos;
}

void aviso(const QString& texto) {
    if (dmRegras)
        dmRegras->msg.Warning(texto);
    else
        platform::messages().Msg(platform::MsgStyle::Warning, texto);
}

// How many repeated numbers the message names; the rest are counted.
constexpr int RepetidosNaMensagem = 10;

} // namespace

void TAjuste::GaranteNumeroNotaUnico() {
    auto& conexao = DmConexao->FBConnection;
    const QString banco = conexao.DriverName + u'|' + conexao.Params.Values(QStringLiteral("HostName")) + u'|' +
                          conexao.Params.Values(QStringLiteral("Database"));
    if (numeroNotaResolvido().contains(banco))
        return;
    const NumeroNotaSql sql = numeroNotaSql(conexao.IsFirebird());
    TClientDataSet& cds = dmAjustes->cdsAux;
    try {
        Abre(cds, sql.existe);
        const bool semNotas = cds.FieldByName("T").AsInteger() == 0;
        const bool existe = cds.FieldByName("N").AsInteger() > 0;
        cds.Close();
        if (!semNotas && !existe) {
            Abre(cds, sql.repetidos);
            QStringList repetidos;
            int total = 0;
            for (cds.First(); !cds.Eof(); cds.Next()) {
                if (++total > RepetidosNaMensagem)
                    continue;
                auto texto = [&cds](const char* campo) {
                    const auto& f = cds.FieldByName(QLatin1String(campo));
                    return f.IsNull() ? QStringLiteral("-") : f.AsString().trimmed();
                };
                repetidos << QStringLiteral("%1 %2 (empresa %3, série %4): %5 notas")
                                 .arg(texto("TIPO_NF"), texto("NR_NOTA"), texto("CODEMPRESA"), texto("ID_SERIE"),
                                      texto("N"));
            }
            cds.Close();
            if (total > 0) {
                numeroNotaResolvido().insert(banco);
                if (total > RepetidosNaMensagem)
                    repetidos << QStringLiteral("e mais %1 números.").arg(total - RepetidosNaMensagem);
                aviso(QStringLiteral("Há notas gravadas com o mesmo número, tipo, empresa e série:\n") +
                      repetidos.join(u'\n') +
                      QStringLiteral("\nEnquanto elas não forem corrigidas, o banco de dados não pode impedir que duas "
                                     "estações gravem notas com o mesmo número."));
                return;
            }
            Executa(cds, sql.cria);
        }
        numeroNotaResolvido().insert(banco);
    } catch (const platform::EConnectionLost&) {
        throw; // the opening fails as any lost link does; the next one tries again
    } catch (const std::exception& e) {
        cds.Close();
        numeroNotaResolvido().insert(banco);
        aviso(QStringLiteral("Não foi possível proteger a numeração das notas contra números "
                             "repetidos:  ") +
              platform::errorMessage(e));
    }
}

void TAjuste::FazerAjuste(int Value) {
    switch (Value) {
    case 1:
        AjusteConfigMenu(Value);
        break;
    case 2:
        AjustaRota(Value);
        break;
    case 3:
        ExcluiCampoStatus();
        break;
    default:
        break;
    }
}

void TAjuste::AjusteRealizado(int Value) {
    TClientDataSet& cds = dmAjustes->cdsAuxAjuste;
    cds.Close();
    cds.SetCommandText(QStringLiteral("update AJUSTE set REALIZADO = 'S' where ID = :ID"));
    cds.Params.ParamByName("ID").SetAsInteger(Value);
    cds.Execute();
}

void TAjuste::AjusteConfigMenu(int value) {
    Q_UNUSED(value);
    Executa(dmAjustes->cdsAuxAjuste, QStringLiteral("update MENUCONFIG set rotina = 'MENU' where rotina is NULL"));
    AjusteRealizado(1);
}

void TAjuste::ExcluiCampoStatus() {
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE PRODUTO DROP STATUS"));
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE PRODUTO ADD STATUS CHAR(2)"));
    AjusteRealizado(3);
}

void TAjuste::AjustaRota(int value) {
    Q_UNUSED(value);
    try {
        TClientDataSet& campo = dmAjustes->cdsVerCampo;
        Abre(campo,
             QStringLiteral(
                 "SELECT R.RDB$FIELD_NAME AS CAMPOTAB,  F.RDB$FIELD_TYPE as Tipo_Campo FROM RDB$RELATION_FIELDS R "
                 "LEFT JOIN RDB$FIELDS F ON R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME LEFT JOIN RDB$COLLATIONS COLL ON "
                 "F.RDB$COLLATION_ID = COLL.RDB$COLLATION_ID LEFT JOIN RDB$CHARACTER_SETS CSET ON "
                 "F.RDB$CHARACTER_SET_ID = CSET.RDB$CHARACTER_SET_ID WHERE R.RDB$RELATION_NAME = 'CADASTRO' AND  "
                 "R.RDB$FIELD_NAME = 'ROTA' ORDER BY R.RDB$FIELD_POSITION "));
        campo.First();
        const int tipoCampo = campo.IsEmpty() ? 0 : campo.FieldByName("Tipo_Campo").AsInteger();
        campo.Close();
        if (tipoCampo == 8) {
            // Already an integer column.
            AjusteRealizado(2);
            return;
        }

        TClientDataSet& rotas = dmAjustes->cdsAux2;
        Abre(rotas, QStringLiteral("select rota from cadastro where rota is not null"));
        const bool temRota = !rotas.IsEmpty();
        rotas.Close();

        ExcluiObjetoRota();
        if (temRota) {
            CriaNovoCampoTempRota();
            AcertaCampoRota();
        }
        AjustaCampoRota();
        if (temRota) {
            CopiaDadosTemp();
            ExcluiCampoTem();
        }
        CriaDependencia();
    } catch (...) {
        // The migration stops where it failed; what ran stays in effect and
        // it is not tried again.
    }
    AjusteRealizado(2);
}

void TAjuste::ExcluiObjetoRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("DROP VIEW VWTOTAIS2"));
    TClientDataSet& indice = dmAjustes->cdsAux3;
    Abre(indice, QStringLiteral("select rdb$index_name from rdb$indices where rdb$index_name = ") +
                     QStringLiteral("'INDEX_CADASTRO_ROTA'"));
    const bool existe = !indice.IsEmpty();
    indice.Close();
    if (existe)
        Executa(dmAjustes->cdsAux, QStringLiteral("DROP INDEX INDEX_CADASTRO_ROTA"));
}

void TAjuste::CriaNovoCampoTempRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO    ADD NROTA INTEGER"));
}

void TAjuste::AcertaCampoRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET ROTA = '0' WHERE ROTA = ''"));
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET NROTA = cast(coalesce(ROTA,'0') as integer)"));
}

void TAjuste::AjustaCampoRota() {
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET ROTA = 0"));
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO DROP ROTA"));
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO ADD ROTA INTEGER"));
}

void TAjuste::CopiaDadosTemp() {
    Executa(dmAjustes->cdsAux, QStringLiteral("UPDATE CADASTRO SET ROTA = NROTA"));
}

void TAjuste::ExcluiCampoTem() {
    Executa(dmAjustes->cdsAux, QStringLiteral("ALTER TABLE CADASTRO DROP NROTA"));
}

void TAjuste::CriaDependencia() {
    Executa(
        dmAjustes->cdsAux,
        QStringLiteral(
            "CREATE OR ALTER VIEW VWTOTAIS2(  COD_PRO, DESCRICAO, QTDE, DATA_EMI, EMBALADO, CODEMPRESA, SEQUENCIA, "
            "STATUS, COD_ROTA, ROTA)AS select a.cod_pro,a.descricao,sum(a.qtde),b.data_emi,a.embalado,b.codempresa,"
            "c.sequencia,b.status ,e.id as COD_ROTA, e.descricao as rota from itens_pd a inner join pedido b on "
            "a.nr_integ = b.nr_integ inner join produto c on a.cod_pro =c.codigo inner join cadastro d on b.cod_cli "
            "= d.codcad   inner join cad_rota e on d.rota = e.id group by a.cod_pro,a.descricao,b.data_emi,"
            "a.embalado,b.codempresa,c.sequencia,b.status  ,e.id, e.descricao order by e.id, c.sequencia"));
    Executa(dmAjustes->cdsAux, QStringLiteral("create index INDEX_CADASTRO_ROTA on CADASTRO(ROTA)"));
}

// ---- on demand -----------------------------------------------------------------

QString TAjuste::FormataTelefone(const QString& numero, bool celular) {
    QString limpo;
    for (QChar c : numero)
        if (c.isDigit() || c == u'(' || c == u')' || c == u'-')
            limpo += c;
    // Already in the finished form.
    if (limpo.size() == (celular ? 14 : 13))
        return limpo;
    QString digitos;
    for (QChar c : limpo)
        if (c.isDigit())
            digitos += c;
    if (digitos.startsWith(u'0'))
        digitos = digitos.mid(1, 20);
    const int local = celular ? 9 : 8;
    const int meio = celular ? 5 : 4;
    if (digitos.size() == local)
        return QStringLiteral("(11)") + digitos.left(meio) + u'-' + digitos.mid(meio);
    if (digitos.size() == local + 2)
        return u'(' + digitos.left(2) + u')' + digitos.mid(2, meio) + u'-' + digitos.mid(2 + meio);
    return digitos;
}

void TAjuste::AjustaFormatacaoTElCelCadastroGeral() {
    platform::data::TConnectionUse uso(&DmConexao->FBConnection);
    TClientDataSet& cds = dmAjustes->cdsAux;
    Abre(cds, QStringLiteral("select codcad, telefone, celular, fax from cadastro order by codcad"));
    cds.First();
    while (!cds.Eof()) {
        cds.Edit();
        cds.FieldByName("TELEFONE").SetAsString(FormataTelefone(cds.FieldByName("TELEFONE").AsString(), false));
        cds.FieldByName("CELULAR").SetAsString(FormataTelefone(cds.FieldByName("CELULAR").AsString(), true));
        cds.Post();
        cds.Next();
    }
    if (cds.ApplyUpdates(0) > 0)
        cds.CancelUpdates();
    cds.Close();
}

void TAjuste::AtualizaConta(const QString& tabela, const QString& campoCliente, int Codigo, const QString& Conta) {
    TClientDataSet& cds = dmAjustes->cdsAtualizaContas;
    cds.Close();
    // Table and column names are this routine's own; the values are bound.
    cds.SetCommandText(
        QStringLiteral("update %1 set cod_plconta = :CONTA where %2 = :CODIGO").arg(tabela, campoCliente));
    cds.Params.ParamByName("CONTA").SetAsString(Conta);
    cds.Params.ParamByName("CODIGO").SetAsInteger(Codigo);
    cds.Execute();
}

void TAjuste::AtualizaContasPedidoVendas(int Codigo, const QString& Conta) {
    AtualizaConta(QStringLiteral("pedido"), QStringLiteral("cod_cli"), Codigo, Conta);
}
void TAjuste::AtualizaContasNotaFiscal(int Codigo, const QString& Conta) {
    AtualizaConta(QStringLiteral("notas"), QStringLiteral("codcad"), Codigo, Conta);
}
void TAjuste::AtualizaContasGestaoCompras(int Codigo, const QString& Conta) {
    AtualizaConta(QStringLiteral("compras"), QStringLiteral("cod_cli"), Codigo, Conta);
}
void TAjuste::AtualizaContasReceber(int Codigo, const QString& Conta) {
    AtualizaConta(QStringLiteral("receber"), QStringLiteral("cod_cli"), Codigo, Conta);
}
void TAjuste::AtualizaContasPagar(int Codigo, const QString& Conta) {
    AtualizaConta(QStringLiteral("pagar"), QStringLiteral("cod_cli"), Codigo, Conta);
}

namespace {
// Writes every change of cds in one transaction. When the database refuses a row nothing is stored,
// the changes are discarded and the answer says how many rows were refused and why; empty when all
// was stored.
QString gravarTudo(TClientDataSet& cds) {
    QString motivo;
    auto anterior = cds.OnReconcileError;
    cds.OnReconcileError = [&motivo](TClientDataSet&, const platform::data::EReconcileError& e,
                                     platform::data::TUpdateKind, platform::data::TReconcileAction& acao) {
        if (motivo.isEmpty())
            motivo = e.Message();
        acao = platform::data::TReconcileAction::raSkip;
    };
    int recusados = 0;
    try {
        recusados = cds.ApplyUpdates(0);
    } catch (...) {
        cds.OnReconcileError = anterior;
        throw;
    }
    cds.OnReconcileError = anterior;
    if (recusados == 0)
        return {};
    cds.CancelUpdates();
    return QStringLiteral("A rotina não foi concluída: %1 registro(s) recusado(s) pelo banco de dados, e nada foi "
                          "gravado.\n\n%2")
        .arg(recusados)
        .arg(motivo);
}
} // namespace

void TAjuste::AjustaContas() {
    platform::data::TConnectionUse uso(&DmConexao->FBConnection);
    TClientDataSet& contas = dmAjustes->cdsCadastroConta;
    contas.Close();
    contas.Open();
    if (contas.IsEmpty()) {
        contas.Close();
        throw platform::Exception(QStringLiteral("Não existem contas informadas no cadastro geral."));
    }
    for (contas.First(); !contas.Eof(); contas.Next()) {
        const int Codigo = contas.FieldByName("CODCAD").AsInteger();
        const QString Conta = contas.FieldByName("CODPLCONTA").AsString();
        AtualizaContasPedidoVendas(Codigo, Conta);
        AtualizaContasNotaFiscal(Codigo, Conta);
        AtualizaContasGestaoCompras(Codigo, Conta);
        AtualizaContasReceber(Codigo, Conta);
        AtualizaContasPagar(Codigo, Conta);
    }
    contas.Close();
    platform::messages().ShowMessage(QStringLiteral("Rotina Concluída."));
}

void TAjuste::AjustaCadastroArquivoOrigem() {
    platform::data::TConnectionUse uso(&DmConexao->FBConnection);
    TClientDataSet& origem = dmAjustes->cdsOrigem;
    TClientDataSet& destino = dmAjustes->cdsDestino;
    Abre(origem, QStringLiteral("select * from origem"));
    Abre(destino, QStringLiteral("select codigo, origem, trib_icms, ncm, cfop, trib_icms_sat, cfopsat from produto "
                                 "order by codigo"));
    const QStringList copiados = {QStringLiteral("TRIB_ICMS"), QStringLiteral("CFOP"), QStringLiteral("TRIB_ICMS_SAT"),
                                  QStringLiteral("CFOPSAT"), QStringLiteral("ORIGEM")};
    for (destino.First(); !destino.Eof(); destino.Next()) {
        if (!origem.Locate(QStringLiteral("CODIGO"), destino.FieldByName("CODIGO").Value()))
            continue;
        destino.Edit();
        for (const QString& campo : copiados)
            destino.FieldByName(campo).SetValue(origem.FieldByName(campo).Value());
        destino.Post();
    }
    const QString recusa = gravarTudo(destino);
    origem.Close();
    destino.Close();
    if (!recusa.isEmpty()) {
        platform::messages().Msg(platform::MsgStyle::Error, recusa);
        return;
    }
    platform::messages().ShowMessage(QStringLiteral("Rotina concluida!"));
}

void TAjuste::AjustaCadastroAuxProduto() {
    platform::data::TConnectionUse uso(&DmConexao->FBConnection);
    TClientDataSet& estoque = dmAjustes->cdsCadastroAuxEstoque;
    TClientDataSet& empresas = dmAjustes->cdsEmpresas;
    TClientDataSet& produtos = dmAjustes->cdsProduto;
    estoque.Close();
    estoque.Open();
    TClientDataSet& aux = dmAjustes->cdsAux;
    Abre(aux, QStringLiteral("select coalesce(max(id),0) as id from cadestloja"));
    int proximo = aux.FieldByName("ID").AsInteger() + 1;
    aux.Close();
    empresas.Close();
    empresas.Open();
    produtos.Close();
    produtos.Open();
    for (empresas.First(); !empresas.Eof(); empresas.Next()) {
        const QVariant empresa = empresas.FieldByName("CODEMPRESA").Value();
        for (produtos.First(); !produtos.Eof(); produtos.Next()) {
            const QVariant codigo = produtos.FieldByName("CODIGO").Value();
            if (estoque.Locate(QStringLiteral("CODIGO;CODEMPRESA"), {codigo, empresa}))
                continue;
            estoque.Append();
            estoque.FieldByName("ID").SetAsInteger(proximo++);
            estoque.FieldByName("CODIGO").SetValue(codigo);
            estoque.FieldByName("ESTOQUE_MIM").SetValue(produtos.FieldByName("ESTOQUE_MIM").Value());
            estoque.FieldByName("LOCALIZACAO").SetValue(produtos.FieldByName("LOCALIZACAO").Value());
            estoque.FieldByName("CODEMPRESA").SetValue(empresa);
            estoque.Post();
        }
    }
    const QString recusa = gravarTudo(estoque);
    estoque.Close();
    empresas.Close();
    produtos.Close();
    if (!recusa.isEmpty()) {
        platform::messages().Msg(platform::MsgStyle::Error, recusa);
        return;
    }
    platform::messages().ShowMessage(QStringLiteral("Rotina Concluida"));
}

bool TAjuste::VerificaCadastroProduto() {
    platform::data::TConnectionUse uso(&DmConexao->FBConnection);
    TClientDataSet& produtos = dmAjustes->cdsProduto;
    produtos.Close();
    produtos.Open();
    const bool vazio = produtos.IsEmpty();
    produtos.Close();
    return vazio;
}

namespace {

std::mutex gTarefasMutex;
std::vector<std::thread> gTarefas;

// The receivables run on a connection of their own, so the program's
// connection is never used from two threads.
void recalculaLiberacoes(platform::data::TConnectionParams params, QString driver) {
    try {
        platform::data::TSQLConnection conexao(QStringLiteral("AjDtLiberacaoReceber"));
        conexao.DriverName = driver;
        conexao.Params = params;
        conexao.KeepConnection = true;
        conexao.Open();
        TdmDiaCreditoCobranca modulo(&conexao);
        platform::data::TDataSetChain receber(
            &conexao, QStringLiteral("AjDtLiberacaoReceber"),
            QStringLiteral("Select nr_integ, cod_banco, data_ven, data_lib, diascobranca from receber"));
        platform::data::TDataSetChain config(
            &conexao, QStringLiteral("Config"),
            QStringLiteral("select VALOR from CONFIG where SESSAO = :SESSAO and CONTEUDO = :CONTEUDO order by ID"));
        TDiaCreditoCobranca calculo(&modulo);
        // Nobody is told about this task: a missing setting simply ends it.
        calculo.LerConfig = [&config](const QString& sessao, const QString& conteudo) {
            config.cds.Close();
            config.cds.Params.ParamByName("SESSAO").SetAsString(sessao);
            config.cds.Params.ParamByName("CONTEUDO").SetAsString(conteudo);
            config.cds.Open();
            QString valor = config.cds.IsEmpty() ? QString() : config.cds.FieldByName("VALOR").AsString();
            config.cds.Close();
            return valor;
        };
        TClientDataSet& cds = receber.cds;
        cds.Open();
        for (cds.First(); !cds.Eof(); cds.Next()) {
            calculo.SetVencimento(cds.FieldByName("DATA_VEN").AsDateTime());
            calculo.SetCodBanco(cds.FieldByName("COD_BANCO").AsString());
            cds.Edit();
            cds.FieldByName("DATA_LIB").SetAsDateTime(calculo.RetornaDataLiberacao());
            cds.FieldByName("DIASCOBRANCA").SetAsInteger(calculo.DiasCobranca());
            cds.Post();
        }
        if (cds.ApplyUpdates(0) > 0)
            cds.CancelUpdates();
        cds.Close();
        conexao.Close();
    } catch (...) {
        // The task ends; nothing was written unless the apply had succeeded.
    }
}

} // namespace

void TAjuste::AjustaDataLibReceber() {
    const auto& origem = dmAjustes->cdsAjDtLiberacaoReceber.Provider()->Connection();
    platform::data::TConnectionParams params = origem->Params;
    QString driver = origem->DriverName;
    std::lock_guard lock(gTarefasMutex);
    gTarefas.emplace_back(recalculaLiberacoes, std::move(params), std::move(driver));
}

void TAjuste::AguardarTarefas() {
    std::vector<std::thread> tarefas;
    {
        std::lock_guard lock(gTarefasMutex);
        tarefas.swap(gTarefas);
    }
    for (auto& t : tarefas)
        if (t.joinable())
            t.join();
}
