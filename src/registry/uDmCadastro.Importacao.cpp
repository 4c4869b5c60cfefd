// The reference tables loaded from a spreadsheet the operator picks: the CEST codes (TAB_CEST) and the
// municipalities with their IBGE codes (CIDADES). Both registry modules offer them through one implementation.
#include "registry/uDmCadastro.h"
#include "common/uBiblioteca.h"
#include "common/uFuncoes.h"
#include "platform/core/StatusWindow.h"
#include "platform/system/Spreadsheet.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using platform::data::TClientDataSet;
using platform::system::Spreadsheet;

// The gauge's fixed scale: longer sheets are still read whole, the gauge just stops at its end.
constexpr int EscalaDoMedidor = 5567;
// At most this many refused rows are named one by one in the closing message.
constexpr int RecusasListadas = 20;

// A row left out of the import, with the reason.
struct Recusa {
    int linha;
    QString motivo;
};

// The row the database refused: its sheet row, its key ("CEST 0100100") and the database's reason.
struct RecusaNoBanco {
    int linha;
    QString registro;
    QString motivo;
};

// The status window of a load, closed whatever way the load ends.
class Medidor {
public:
    Medidor() : m_janela(platform::openStatusWindow()) {
        m_janela->SetText(QStringLiteral("Aguarde... "));
        m_janela->SetRange(EscalaDoMedidor);
    }
    ~Medidor() { m_janela->Close(); }
    Medidor(const Medidor&) = delete;
    Medidor& operator=(const Medidor&) = delete;
    void Passo() { m_janela->Step(1); }

private:
    std::unique_ptr<platform::StatusWindow> m_janela;
};

// Rows appended to a dataset are discarded when the load is left by an exception, or when storing them failed
// (the dataset then stays open): nothing stays half-made for the next routine that writes through it.
class DescartaSeFalhar {
public:
    explicit DescartaSeFalhar(TClientDataSet& cds) : m_cds(cds) {}
    ~DescartaSeFalhar() {
        if (m_cds.Active()) {
            try {
                if (m_cds.State() != platform::data::TDataSetState::dsBrowse)
                    m_cds.Cancel();
                m_cds.CancelUpdates();
            } catch (...) {
                // already leaving through an exception
            }
        }
    }
    DescartaSeFalhar(const DescartaSeFalhar&) = delete;
    DescartaSeFalhar& operator=(const DescartaSeFalhar&) = delete;

private:
    TClientDataSet& m_cds;
};

// While it lives, the first row the database refuses on a save of the dataset ends the save and is kept with
// its reason, by its sheet row (found through the key field); the dataset's own handler comes back afterwards.
// A failure that is no refusal (a lost connection) raises and leaves nothing here.
class RecusaDoBanco {
public:
    RecusaDoBanco(TClientDataSet& cds, const QString& campoChave, const QString& nomeDaChave)
        : m_cds(cds), m_anterior(cds.OnReconcileError) {
        cds.OnReconcileError = [this, campoChave,
                                nomeDaChave](TClientDataSet& ds, const platform::data::EReconcileError& e,
                                             platform::data::TUpdateKind, platform::data::TReconcileAction& acao) {
            if (!m_recusa) {
                const QString valor = ds.FieldByName(campoChave).AsString();
                m_recusa = RecusaNoBanco{m_linhas.value(valor), nomeDaChave + u' ' + valor, e.Message().trimmed()};
            }
            acao = platform::data::TReconcileAction::raAbort;
        };
    }
    ~RecusaDoBanco() { m_cds.OnReconcileError = std::move(m_anterior); }
    RecusaDoBanco(const RecusaDoBanco&) = delete;
    RecusaDoBanco& operator=(const RecusaDoBanco&) = delete;

    // The sheet row of a key appended to the dataset (each key is appended once).
    void Linha(const QString& valorDaChave, int linha) { m_linhas.insert(valorDaChave, linha); }
    const std::optional<RecusaNoBanco>& Recusada() const { return m_recusa; }

private:
    TClientDataSet& m_cds;
    decltype(TClientDataSet::OnReconcileError) m_anterior;
    QHash<QString, int> m_linhas;
    std::optional<RecusaNoBanco> m_recusa;
};

// Characters as the database counts them (code points).
int caracteres(const QString& texto) {
    return int(texto.toUcs4().size());
}

// The text of the key as the database compares it: trailing blanks do not count.
QString chave(QString texto) {
    while (!texto.isEmpty() && texto.back() == u' ')
        texto.chop(1);
    return texto;
}

QString maiusculas(QString texto) {
    for (QChar& c : texto)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return texto;
}

// Why a value does not fit its column; empty when it fits.
QString excesso(const TClientDataSet& cds, const QString& campo, int coluna, const QString& valor) {
    const int tamanho = cds.FieldByName(campo).Size();
    const int n = caracteres(valor);
    if (tamanho <= 0 || n <= tamanho)
        return {};
    return QStringLiteral("coluna %1 (%2) tem %3 caracteres e o campo aceita %4")
        .arg(coluna)
        .arg(campo)
        .arg(n)
        .arg(tamanho);
}

// The sheet of a load, or none after telling the operator why it cannot be used. A sheet whose first data row
// (primeiraLinha) has its key (column colunaChave) needs every column of the load; one without data is read as it
// is, and stores nothing. A cell of the data rows whose text may not be what the sheet shows (a number or a
// date of an .xls file, whose format is not known) is never stored in its place: the load is refused.
std::unique_ptr<Spreadsheet> abrePlanilha(const platform::TMsgComponent& msg, const QString& arquivo, int colunas,
                                          const QString& nomeDasColunas, int primeiraLinha, int colunaChave) {
    std::unique_ptr<Spreadsheet> planilha;
    try {
        planilha = std::make_unique<Spreadsheet>(arquivo);
    } catch (const platform::system::ESpreadsheetError& e) {
        msg.Error(e.Message() + QStringLiteral("\nNada foi importado."));
        return nullptr;
    }
    if (planilha->ColumnCount() < colunas && !planilha->Cell(primeiraLinha, colunaChave).trimmed().isEmpty()) {
        msg.Error(QStringLiteral("A planilha %1 não tem as %2 colunas esperadas (%3): tem %4.\nNada foi importado.")
                      .arg(planilha->SheetName())
                      .arg(colunas)
                      .arg(nomeDasColunas)
                      .arg(planilha->ColumnCount()));
        return nullptr;
    }
    for (int linha = primeiraLinha; !planilha->Cell(linha, colunaChave).trimmed().isEmpty(); ++linha)
        for (int coluna = 1; coluna <= colunas; ++coluna)
            if (!planilha->AsShown(linha, coluna)) {
                msg.Error(QStringLiteral("A célula %1 da planilha %2 tem um número ou uma data cujo formato não pode "
                                         "ser lido em arquivos .xls (Excel 97-2003): o valor importado poderia ser "
                                         "diferente do que a planilha mostra. Salve a planilha no formato .xlsx e "
                                         "importe de novo.\nNada foi importado.")
                              .arg(Spreadsheet::CellName(linha, coluna), planilha->SheetName()));
                return nullptr;
            }
    return planilha;
}

// After storing: the rows left out, when there were any, in one message. When the database refused a row
// (recusada), nothing was stored, and the message is an error that says so. A save that failed otherwise was
// reported by the storing routine.
void relataRecusas(const platform::TMsgComponent& msg, const std::vector<Recusa>& recusas, int incluidas, bool gravou,
                   const std::optional<RecusaNoBanco>& recusada) {
    QStringList linhas;
    for (size_t i = 0; i < recusas.size() && i < size_t(RecusasListadas); ++i)
        linhas << QStringLiteral("Linha %1: %2.").arg(recusas[i].linha).arg(recusas[i].motivo);
    if (recusas.size() > size_t(RecusasListadas))
        linhas << QStringLiteral("... e mais %1 linha(s).").arg(recusas.size() - size_t(RecusasListadas));
    if (recusada) {
        QString texto = QStringLiteral("O banco de dados recusou a linha %1 da planilha (%2):\n%3")
                            .arg(recusada->linha)
                            .arg(recusada->registro, recusada->motivo);
        if (!recusas.empty())
            texto += QStringLiteral("\nOutras %1 linha(s) já tinham ficado de fora:\n%2")
                         .arg(recusas.size())
                         .arg(linhas.join(u'\n'));
        msg.Error(texto + QStringLiteral("\nNada foi importado."));
        return;
    }
    if (recusas.empty())
        return;
    const QString resultado = gravou ? QStringLiteral("As outras %1 linha(s) novas foram gravadas.").arg(incluidas)
                                     : QStringLiteral("As outras linhas também não foram gravadas.");
    msg.Warning(QStringLiteral("%1 linha(s) da planilha não foram importadas:\n%2\n%3")
                    .arg(recusas.size())
                    .arg(linhas.join(u'\n'), resultado));
}

// CEST codes: from row 4, code, NCM and description in columns 1 to 3, up to the first row without a code.
// Codes already stored, or repeated in the sheet, are left as they are.
void importaCest(platform::TOpenDialog& dialogo, const platform::TMsgComponent& msg, TClientDataSet& aux) {
    if (!dialogo.Execute()) {
        msg.Information(QStringLiteral("Selecione a planilha"));
        return;
    }
    const auto planilha = abrePlanilha(msg, dialogo.FileName, 3, QStringLiteral("código CEST, NCM e descrição"), 4, 1);
    if (!planilha)
        return;

    aux.Close();
    aux.SetCommandText(QStringLiteral(" select CEST,NCM,DESCRICAO from TAB_CEST "));
    aux.Open();
    DescartaSeFalhar descarta(aux);
    QSet<QString> existentes;
    existentes.reserve(aux.RecordCount() + planilha->RowCount());
    {
        const int cest = aux.FieldIndex(QStringLiteral("CEST"));
        for (int i = 0; i < aux.ViewCount(); ++i)
            existentes.insert(chave(aux.ViewValues(i)[size_t(cest)].toString()));
    }
    auto& fCest = aux.FieldByName("CEST");
    auto& fNcm = aux.FieldByName("NCM");
    auto& fDescricao = aux.FieldByName("DESCRICAO");

    RecusaDoBanco recusaDoBanco(aux, QStringLiteral("CEST"), QStringLiteral("CEST"));
    Medidor medidor;
    std::vector<Recusa> recusas;
    int incluidas = 0;
    for (int linha = 4;; ++linha) {
        const QString cest = planilha->Cell(linha, 1);
        if (cest.trimmed().isEmpty())
            break;
        const QString ncm = planilha->Cell(linha, 2);
        const QString descricao = planilha->Cell(linha, 3);
        if (!existentes.contains(chave(cest))) {
            QStringList problemas;
            for (const auto& [campo, coluna, valor] :
                 {std::tuple{QStringLiteral("CEST"), 1, cest}, std::tuple{QStringLiteral("NCM"), 2, ncm},
                  std::tuple{QStringLiteral("DESCRICAO"), 3, descricao}})
                if (const QString p = excesso(aux, campo, coluna, valor); !p.isEmpty())
                    problemas << p;
            if (!problemas.isEmpty()) {
                recusas.push_back({linha, problemas.join(QStringLiteral("; "))});
            } else {
                aux.Append();
                fCest.SetAsString(cest);
                fNcm.SetAsString(ncm);
                fDescricao.SetAsString(descricao);
                aux.Post();
                existentes.insert(chave(cest));
                recusaDoBanco.Linha(cest, linha);
                ++incluidas;
            }
        }
        medidor.Passo();
    }
    const bool gravou = TCadastro().fGravaRegistros(aux);
    relataRecusas(msg, recusas, incluidas, gravou, recusaDoBanco.Recusada());
}

// Municipalities: from row 3, state, IBGE code and name in columns 1 to 3, up to the first row without a code.
// A code already stored, or met before in the sheet, is left as it is; new ones take the next ids of CIDADES
// and their names without accents, in capitals.
void importaIbge(platform::TOpenDialog& dialogo, const platform::TMsgComponent& msg, TClientDataSet& aux) {
    if (!dialogo.Execute()) {
        msg.Information(QStringLiteral("selecione a planilha"));
        return;
    }
    const auto planilha = abrePlanilha(msg, dialogo.FileName, 3, QStringLiteral("UF, código IBGE e município"), 3, 2);
    if (!planilha)
        return;

    aux.Close();
    aux.SetCommandText(QStringLiteral(" select cod_ibge, cidade , uf from cidades "));
    aux.Open();
    QSet<QString> existentes;
    existentes.reserve(aux.RecordCount() + planilha->RowCount());
    {
        const int codigo = aux.FieldIndex(QStringLiteral("COD_IBGE"));
        for (int i = 0; i < aux.ViewCount(); ++i)
            existentes.insert(aux.ViewValues(i)[size_t(codigo)].toString());
    }

    TClientDataSet& cidades = dmCadastro->cdsCidades;
    cidades.Close();
    cidades.Params[0].SetAsInteger(-1);
    cidades.Open();
    DescartaSeFalhar descarta(cidades);
    auto& fId = cidades.FieldByName("ID");
    auto& fCodigo = cidades.FieldByName("COD_IBGE");
    auto& fCidade = cidades.FieldByName("CIDADE");
    auto& fUf = cidades.FieldByName("UF");

    RecusaDoBanco recusaDoBanco(cidades, QStringLiteral("COD_IBGE"), QStringLiteral("código IBGE"));
    Medidor medidor;
    std::vector<Recusa> recusas;
    // The first free id, asked once: nothing is stored before the end, so it stays the same for every row.
    int primeiroId = -1;
    int n = 0;
    for (int linha = 3;; ++linha) {
        const QString codigo = planilha->Cell(linha, 2);
        if (codigo.trimmed().isEmpty())
            break;
        if (!existentes.contains(codigo)) {
            const QString uf = planilha->Cell(linha, 1);
            const QString nome = maiusculas(fRemoveAcentos(planilha->Cell(linha, 3)));
            QStringList problemas;
            for (const auto& [campo, coluna, valor] :
                 {std::tuple{QStringLiteral("UF"), 1, uf}, std::tuple{QStringLiteral("COD_IBGE"), 2, codigo},
                  std::tuple{QStringLiteral("CIDADE"), 3, nome}})
                if (const QString p = excesso(cidades, campo, coluna, valor); !p.isEmpty())
                    problemas << p;
            if (!problemas.isEmpty()) {
                recusas.push_back({linha, problemas.join(QStringLiteral("; "))});
            } else {
                if (primeiroId < 0) {
                    primeiroId = TGerarCodigos().fGeraCodigo(QStringLiteral("cidades"), QStringLiteral("Id"));
                    if (primeiroId <= 0)
                        return; // the generator told the operator why; the rows appended are discarded
                }
                cidades.Append();
                fId.SetAsInteger(primeiroId + n);
                fCodigo.SetAsString(codigo);
                fCidade.SetAsString(nome);
                fUf.SetAsString(uf);
                cidades.Post();
                existentes.insert(codigo);
                recusaDoBanco.Linha(codigo, linha);
                ++n;
            }
        }
        medidor.Passo();
    }
    const bool gravou = TCadastro().fGravaRegistros(cidades);
    relataRecusas(msg, recusas, n, gravou, recusaDoBanco.Recusada());
}

} // namespace

void TdmCadastro::AtualizarTabelaCest() {
    importaCest(OpenDialog1, msg, cdsAuxCadastro);
}

void TdmCadastro::AtualizarTabelaIbge() {
    importaIbge(OpenDialog1, msg, cdsAuxCadastro);
}

void TdmCadastroGeral::AtualizarTabelaCest() {
    importaCest(OpenDialog1, msg, cdsAuxCadastro);
}

void TdmCadastroGeral::AtualizarTabelaIbge() {
    importaIbge(OpenDialog1, msg, cdsAuxCadastro);
}
