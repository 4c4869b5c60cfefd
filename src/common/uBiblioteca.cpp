#include "common/uBiblioteca.h"

#include "connection/uConfigINI.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "receivables/uDmRegras.h"

#include <QRegularExpression>

using platform::data::TClientDataSet;
using platform::data::TDataSetChain;

platform::data::TDataSetChain* ChainAux = nullptr;
platform::data::TDataSetChain* ChainAux2 = nullptr;
std::optional<int> vCodEmpresaAtual;
QString vIdSerieAtual;

namespace {

// Table and column names come from the program, never from the operator; they
// are checked all the same before they enter a statement.
const QString& nome(const QString& identificador) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!re.match(identificador).hasMatch())
        throw platform::Exception(QStringLiteral("Nome inválido: '%1'").arg(identificador));
    return identificador;
}

QString prefixoParametro() {
    return vTipoConexao == QLatin1String("LOCAL") ? QString() : QStringLiteral("@");
}

// The largest value read (null or blank: none) plus 1, or 1; a value that is no number is an error.
qlonglong maisUm(const QVariant& maior) {
    const QString texto = maior.toString().trimmed();
    if (!maior.isValid() || maior.isNull() || texto.isEmpty())
        return 1;
    bool ok = false;
    const qlonglong valor = texto.toLongLong(&ok);
    if (!ok)
        throw platform::Exception(QStringLiteral("'%1' is not a valid integer value").arg(maior.toString()));
    return valor + 1;
}

// Reads "codigo" of an open dataset: empty gives 1, else the value plus 1.
qlonglong proximo(TClientDataSet& cds) {
    return maisUm(cds.FieldByName("codigo").Value());
}

// "select max(campo) as codigo from tabela" through cds, plus 1.
qlonglong maxMaisUm(TClientDataSet& cds, const QString& vTabela, const QString& vCampo) {
    cds.Close();
    cds.SetCommandText(QStringLiteral("select max(%1) as codigo from %2").arg(nome(vCampo), nome(vTabela)));
    cds.Open();
    const qlonglong n = proximo(cds);
    cds.Close();
    return n;
}

// How often a counter is read again after another workstation stored its number first.
constexpr int TentativasContador = 50;

} // namespace

// ---- auxiliary command datasets ------------------------------------------------

TCriaCds::~TCriaCds() {
    ChainAux = nullptr;
    ChainAux2 = nullptr;
}

void TCriaCds::CriarCds() {
    auto aux = std::make_unique<TDataSetChain>(&DmConexao->FBConnection, QStringLiteral("Aux"), QString(), true);
    auto aux2 = std::make_unique<TDataSetChain>(&DmConexao->FBConnection, QStringLiteral("Aux2"), QString(), true);
    ChainAux = aux.get();
    ChainAux2 = aux2.get();
    m_aux = std::move(aux);
    m_aux2 = std::move(aux2);
}

void TCriaCds::ManterConex() {
    for (TDataSetChain* c : {ChainAux, ChainAux2})
        if (c)
            c->cds.SetProvider(&c->dsp);
}

// ---- saving and opening records ------------------------------------------------

namespace {
bool gravar(TClientDataSet& vCds) {
    // Posted even when nothing was typed: the database judges the row.
    if (vCds.State() == platform::data::TDataSetState::dsEdit ||
        vCds.State() == platform::data::TDataSetState::dsInsert)
        vCds.Post();
    const bool ok = vCds.ApplyUpdates(0) == 0;
    if (!ok)
        vCds.CancelUpdates();
    vCds.Close();
    return ok;
}
} // namespace

bool fGravaRegistros(TClientDataSet& vCds) {
    try {
        return gravar(vCds);
    } catch (const std::exception& e) {
        dmRegras->msg.Error(QStringLiteral("Erro na função [fGravaRegistros]: ") + platform::errorMessage(e));
        return false;
    }
}

bool TCadastro::fGravaRegistros(TClientDataSet& vCds) {
    try {
        return gravar(vCds);
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fGravaRegistros]: ") +
                                         platform::errorMessage(e));
        return false;
    }
}

void TCadastro::pAbrirCadastro(TClientDataSet& vCds, const QString& vOperacao, const QString& vTipoParam,
                               const QString& vParam) {
    vCds.Close();
    if (vCds.Params.Count() == 0)
        throw platform::EDatabaseError(QStringLiteral("%1: the dataset has no parameter").arg(vCds.Name));
    if (vTipoParam == QLatin1String("I")) {
        bool ok = false;
        const int valor = vParam.trimmed().toInt(&ok);
        if (!ok)
            throw platform::EDatabaseError(QStringLiteral("'%1' is not a valid integer value").arg(vParam));
        vCds.Params[0].SetAsInteger(valor);
    } else {
        vCds.Params[0].SetAsString(vParam);
    }
    vCds.Open();
    if (vOperacao == QLatin1String("E"))
        vCds.Edit();
    else if (vOperacao == QLatin1String("I"))
        vCds.Append();
}

// ---- numbers ---------------------------------------------------------------------

QString fZeroEsquerda(qlonglong numero, int largura) {
    return QString::number(numero).rightJustified(largura, u'0');
}

int fGeraCodigo(const QString& vTabela, const QString& vCampo) {
    try {
        dmRegras->Aux.qry.SQLConnection = &DmConexao->FBConnection;
        return int(maxMaisUm(dmRegras->cdsAux, vTabela, vCampo));
    } catch (const std::exception& e) {
        dmRegras->msg.Error(QStringLiteral("Erro na função [fGeraCodigo]:  ") + platform::errorMessage(e));
        return 0;
    }
}

QString fGeraCodigoPro(const QString& vTipo, int vTamanho) {
    try {
        TClientDataSet& cds = dmRegras->cdsAux;
        cds.Close();
        cds.SetCommandText(QStringLiteral("select max(CODIGO) as codigo from PRODUTO where TIPO_PROD = :TIPO"));
        cds.Params.ParamByName("TIPO").SetAsString(vTipo);
        cds.Open();
        const qlonglong n = proximo(cds);
        cds.Close();
        return fZeroEsquerda(n, vTamanho);
    } catch (const std::exception& e) {
        dmRegras->msg.Error(QStringLiteral("Erro na função [fGeraCodigoPro]:  ") + platform::errorMessage(e));
        return {};
    }
}

int fCodEmpresaAtual() {
    if (!vCodEmpresaAtual) {
        const QString texto = ConfigINI(QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")).trimmed();
        bool ok = texto.isEmpty();
        const int codigo = ok ? 1 : texto.toInt(&ok);
        if (!ok || codigo <= 0)
            throw platform::Exception(
                QStringLiteral("O código da empresa em config.ini ([EMPRESA] CODIGO) não é válido: \"%1\".")
                    .arg(texto));
        vCodEmpresaAtual = codigo;
    }
    return *vCodEmpresaAtual;
}

QString fGeraNrNota(const QString& vTipoNF) {
    platform::data::TSQLQuery& q = dmRegras->qryNrNota;
    q.SQLConnection = &DmConexao->FBConnection;
    // The number as a number: as texts, "1000000" sorts below "999999".
    QString sql = q.SQLConnection->IsFirebird()
                      ? QStringLiteral("select max(cast(trim(nr_nota) as bigint)) as NrNota from Notas "
                                       "where tipo_nf = :TIPO and trim(nr_nota) similar to '[0-9]{1,18}'")
                      : QStringLiteral("select max(case when ltrim(rtrim(nr_nota)) not like '%[^0-9]%' and "
                                       "len(ltrim(rtrim(nr_nota))) between 1 and 18 then cast(ltrim(rtrim(nr_nota)) "
                                       "as bigint) end) as NrNota from Notas where tipo_nf = :TIPO");
    const bool multiEmpresa =
        fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("MULTIEMPRESA")) == QLatin1String("SIM");
    if (multiEmpresa)
        sql += QStringLiteral(" and CODEMPRESA = :EMPRESA");
    const bool comSerie = !vIdSerieAtual.trimmed().isEmpty();
    if (comSerie)
        sql += QStringLiteral(" and id_serie = :SERIE");
    q.SetSQL(sql);
    q.Params.ParamByName("TIPO").SetAsString(vTipoNF);
    if (multiEmpresa)
        q.Params.ParamByName("EMPRESA").SetAsInteger(fCodEmpresaAtual());
    if (comSerie)
        q.Params.ParamByName("SERIE").SetAsString(vIdSerieAtual.trimmed());
    q.Open();
    QVariant maior;
    if (q.Next())
        maior = q.Value(0);
    q.Close();
    return fZeroEsquerda(maisUm(maior), 6);
}

ExecProd::ExecProd(bool createsuspend)
    : SPGeraNumeros(std::make_unique<platform::data::TSQLStoredProc>(&DmConexao->FBConnection)) {
    Q_UNUSED(createsuspend);
}

int ExecProd::ExecutaProc(const QString& vProc, const QString& vParam) {
    SPGeraNumeros->Params.Clear();
    SPGeraNumeros->StoredProcName = vProc;
    SPGeraNumeros->ExecProc();
    return SPGeraNumeros->ParamByName(vParam).AsInteger();
}

QString fCriaNrInteg() {
    try {
        ExecProd proc;
        return fZeroEsquerda(
            proc.ExecutaProc(QStringLiteral("CRIANRINTEG"), prefixoParametro() + QStringLiteral("vNrInteg")), 10);
    } catch (const std::exception& e) {
        dmRegras->msg.Error(QStringLiteral("Erro na função [fCriaNrInteg]:  ") + platform::errorMessage(e));
        return {};
    }
}

int fCriaNrItensNF() {
    ExecProd proc;
    return proc.ExecutaProc(QStringLiteral("CRIANRITENSNF"), prefixoParametro() + QStringLiteral("VNRITENSNF"));
}

int TGerarCodigos::fGeraCodigo(const QString& vTabela, const QString& vCampo) {
    try {
        TCriaCds cria;
        cria.CriarCds();
        return int(maxMaisUm(ChainAux->cds, vTabela, vCampo));
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fGeraCodigo]:  ") + platform::errorMessage(e));
        return 0;
    }
}

namespace {
// Advances a CONTROLE counter through cds. The write-back names the value read,
// so when another workstation stored the same number first it is refused,
// discarded, and the counter is read again.
qlonglong avancaContador(TClientDataSet& cds, const QString& coluna) {
    for (int tentativa = 0; tentativa < TentativasContador; ++tentativa) {
        cds.Close();
        cds.SetCommandText(QStringLiteral("select ID, %1 from CONTROLE").arg(nome(coluna)));
        cds.Open();
        if (cds.IsEmpty())
            throw platform::Exception(QStringLiteral("A tabela CONTROLE não tem linha de contadores."));
        auto& campo = cds.FieldByName(coluna);
        const qlonglong novo = campo.IsNull() ? 1 : campo.AsLargeInt() + 1;
        cds.Edit();
        campo.SetAsLargeInt(novo);
        if (gravar(cds))
            return novo;
    }
    throw platform::Exception(QStringLiteral("O contador %1 não pôde ser gravado.").arg(coluna));
}
} // namespace

QString TGerarCodigos::fCriaNrInteg() {
    try {
        TCriaCds cria;
        cria.CriarCds();
        return fZeroEsquerda(avancaContador(ChainAux->cds, QStringLiteral("NR_INTEG")), 10);
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fCriaNrInteg]:  ") +
                                         platform::errorMessage(e));
        return {};
    }
}

QString TGerarCodigos::fCriaNrPedido(TClientDataSet& vCds) {
    try {
        return fZeroEsquerda(avancaContador(vCds, QStringLiteral("NR_PEDIDO")), 6);
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fCriaNrPedido]:  ") +
                                         platform::errorMessage(e));
        return {};
    }
}
