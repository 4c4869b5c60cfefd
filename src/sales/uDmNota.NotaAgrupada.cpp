// One invoice for several sales orders of a customer: the orders a host marked in the order list are merged
// product by product into a new invoice, stored with the invoice data on each order and the order links.
#include "sales/uDmNota.h"
#include "adjustments/DORUROR.controller.ajustes.h"
#include "common/uBiblioteca.h"
#include "connection/uDmConexao.h"
#include "platform/core/Clock.h"
#include "platform/core/Errors.h"
#include "platform/data/Connection.h"
#include "platform/data/DataAccess.h"
#include "receivables/uDmRegras.h"
#include "registry/uDmPesquisa.h"
#include "sales/CalculoExato.h"
#include "sales/Notas.Controller.Calculos.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

using platform::Currency;
using platform::data::currencyOf;
using platform::data::TClientDataSet;
using platform::data::textOf;

namespace {

// How often an invoice takes the next number after other workstations stored the one it drew.
constexpr int TentativasNumeroNota = 20;

// Orders of this fiscal operation are bonus shipments, left out of an invoice when the configuration says so.
const QString CfopBonificacao = QStringLiteral("5.949");

// The order list shows every row again when the operation ends, however it ends.
class FiltroDesligadoAoSair {
public:
    explicit FiltroDesligadoAoSair(TClientDataSet& ds) : m_ds(ds) {}
    ~FiltroDesligadoAoSair() {
        try {
            m_ds.SetFiltered(false);
        } catch (...) {
            // leaving through another error already
        }
    }
    FiltroDesligadoAoSair(const FiltroDesligadoAoSair&) = delete;
    FiltroDesligadoAoSair& operator=(const FiltroDesligadoAoSair&) = delete;

private:
    TClientDataSet& m_ds;
};

// Unit price of a merged item: its total over its quantity, to the ten-thousandth (ties to even).
Currency PrecoMedio(Currency total, Currency qtde) {
    using namespace CalculoExato;
    return ToCurrency(DivideArredondando(Mul(total.Raw(), Scale4), qtde.Raw()));
}

// While it lives, a row the database refuses on a save of these datasets ends the save, and the first refusal's
// reason is kept for the operator; the datasets' own handlers come back afterwards.
class MotivoDaRecusa {
public:
    explicit MotivoDaRecusa(std::initializer_list<TClientDataSet*> datasets) {
        for (TClientDataSet* ds : datasets) {
            m_anteriores.push_back({ds, ds->OnReconcileError});
            ds->OnReconcileError = [this](TClientDataSet&, const platform::data::EReconcileError& e,
                                          platform::data::TUpdateKind, platform::data::TReconcileAction& acao) {
                if (m_motivo.isEmpty())
                    m_motivo = e.Context.isEmpty() ? e.Message() : e.Context + QStringLiteral(": ") + e.Message();
                acao = platform::data::TReconcileAction::raAbort;
            };
        }
    }
    ~MotivoDaRecusa() {
        for (auto& [ds, handler] : m_anteriores)
            ds->OnReconcileError = std::move(handler);
    }
    MotivoDaRecusa(const MotivoDaRecusa&) = delete;
    MotivoDaRecusa& operator=(const MotivoDaRecusa&) = delete;
    const QString& Motivo() const { return m_motivo; }
    void Limpa() { m_motivo.clear(); }

private:
    std::vector<std::pair<TClientDataSet*, decltype(TClientDataSet::OnReconcileError)>> m_anteriores;
    QString m_motivo;
};

// The customer's code as the host typed it; anything but a number raises.
int CodigoDoCliente(const QString& vCodCli) {
    bool clienteValido = false;
    const int codCli = vCodCli.trimmed().toInt(&clienteValido);
    if (!clienteValido)
        throw platform::Exception(QStringLiteral("Cliente inválido: \"%1\".").arg(vCodCli));
    return codCli;
}

// The customer's registry row, in dmPesquisa's cdsPesqCadastro; a customer not found raises.
TClientDataSet& AbreClienteDaNota(int codCli) {
    TClientDataSet& cliente = dmPesquisa->cdsPesqCadastro;
    cliente.Close();
    cliente.SetCommandText(QStringLiteral("select * from CADASTRO where CODCAD = :CODCAD"));
    cliente.Params.ParamByName("CODCAD").SetAsInteger(codCli);
    cliente.Open();
    if (cliente.IsEmpty())
        throw platform::Exception(QStringLiteral("Cliente %1 não encontrado. Nenhuma nota foi criada.").arg(codCli));
    return cliente;
}

// The invoice's fiscal operation, in dmPesquisa's cdsPesqCFOP: the first item's order CFOP, or the customer's when
// that is blank.
TClientDataSet& AbreOperacaoDaNota(const QString& cfopDoPrimeiroItem, const TClientDataSet& cliente) {
    QString cfop = cfopDoPrimeiroItem;
    if (cfop.trimmed().isEmpty())
        cfop = textOf(cliente, "CFOP");
    TClientDataSet& operacao = dmPesquisa->cdsPesqCFOP;
    operacao.Close();
    operacao.SetCommandText(QStringLiteral("select CODIGO, DESCRICAO, TRIB_ICMS from CFOP where CODIGO = :CODIGO"));
    operacao.Params.ParamByName("CODIGO").SetAsString(cfop);
    operacao.Open();
    return operacao;
}

} // namespace

struct TdmNota::PedidoMarcado {
    QString nrPedido;
    QString nrInteg;
};

// One product of the invoice: the order lines of one product under one order CFOP, summed.
struct TdmNota::ItemAgrupado {
    QString codPro;
    std::optional<int> sequencia; // the product's place in the catalogue
    QString cfop;
    Currency qtde;
    Currency total;
};

struct TdmNota::PedidosAgrupados {
    std::vector<ItemAgrupado> itens;
    // Only the orders whose lines entered the invoice are linked to it.
    std::vector<PedidoMarcado> faturados;
};

QString TdmNota::ImportarNotaAgrupada(const QDateTime& vDataIni, const QDateTime& vDataFim, const QDateTime& vDataSaida,
                                      const QString& vCodCli, const QString& vTipo, const QString& vFormulario) {
    FiltroDesligadoAoSair filtro(cdsPesqPedido);
    // Every order line becomes an item whose fields read the product and the rates: one link for the whole
    // invoice, its reads sharing their prepared statements, instead of a connection opened per read.
    platform::data::TStatementReuse reuso(DmConexao->FBConnection);
    const int codCli = CodigoDoCliente(vCodCli);

    // 1. The orders to invoice. 2. Their order lines, merged by product and order CFOP with exact sums.
    const std::vector<PedidoMarcado> marcados = PedidosParaFaturar(codCli);
    const PedidosAgrupados pedidos = AgrupaItensDosPedidos(marcados, vDataIni, vDataFim, codCli, vTipo);

    // The customer, read before any number is drawn.
    TClientDataSet& cliente = AbreClienteDaNota(codCli);
    TClientDataSet& operacao = AbreOperacaoDaNota(pedidos.itens.front().cfop, cliente);

    // The company the invoice is numbered for and stored under.
    const int codEmpresa = fCodEmpresaAtual();

    // 4-7. The new invoice and its identity.
    AbreNota(QString());
    cdsNotas.Edit();
    DadosNota(vFormulario);
    QString nrNota = textOf(cdsNotas, "NR_NOTA");
    const QString nrInteg = textOf(cdsNotas, "NR_INTEG");
    TClientDataSet& links = dmRegras->cdsNotasAux;
    auto& conexao = DmConexao->FBConnection;
    // From here on numbers are drawn: whatever fails, nothing is kept and the operator learns which.
    auto falha = [&nrNota, &nrInteg] {
        return QStringLiteral("A nota agrupada %1 (controle %2) não foi gravada e nenhum pedido foi alterado. O "
                              "controle %2 e os números de item tirados para ela ficam sem uso.")
            .arg(nrNota, nrInteg);
    };
    try {
        // 9-12. The customer's data.
        CopiaClienteParaNota(cliente, operacao);
        // 13. The items.
        AdicionaItensAgrupados(pedidos.itens);
        // 14-15. The rest of the header.
        CompletaCabecalhoAgrupado(codEmpresa, vDataSaida, vDataFim);
        // 16-18. The invoice, the orders and their links: all kept, or none.
        GravaNotaAgrupada(nrNota, pedidos.faturados, links);
    } catch (const std::exception& e) {
        if (conexao.InTransaction())
            conexao.Rollback();
        for (TClientDataSet* ds : {&cdsNotas, &links})
            ds->Close();
        const QString motivo = platform::errorMessage(e);
        const QString mensagem = motivo.isEmpty() ? falha() : falha() + QStringLiteral("\n") + motivo;
        if (dynamic_cast<const platform::EConnectionLost*>(&e))
            throw platform::EConnectionLost(mensagem);
        throw platform::Exception(mensagem);
    }

    // 19.
    if (cdsPesqNotas.Active())
        cdsPesqNotas.Refresh();
    return nrNota;
}

std::vector<TdmNota::PedidoMarcado> TdmNota::PedidosParaFaturar(int codCli) {
    std::vector<PedidoMarcado> marcados;
    TClientDataSet& lista = cdsPesqPedido;
    if (lista.Active()) {
        lista.SetFiltered(false);
        lista.SetFilter(QStringLiteral("IMPORTA='S'"));
        lista.SetFiltered(true);
        for (lista.First(); !lista.Eof(); lista.Next()) {
            const auto& cliente = lista.FieldByName("COD_CLI");
            if (cliente.IsNull() || cliente.AsInteger() != codCli)
                continue;
            marcados.push_back({textOf(lista, "NR_PEDIDO"), textOf(lista, "NR_INTEG")});
        }
    }
    if (marcados.empty())
        throw platform::Exception(
            QStringLiteral("Nenhum pedido do cliente %1 está marcado para a nota agrupada. Nenhuma nota foi criada.")
                .arg(codCli));
    return marcados;
}

TdmNota::PedidosAgrupados TdmNota::AgrupaItensDosPedidos(const std::vector<PedidoMarcado>& marcados,
                                                         const QDateTime& vDataIni, const QDateTime& vDataFim,
                                                         int codCli, const QString& vTipo) {
    QSet<QString> chavesMarcadas;
    for (const PedidoMarcado& p : marcados)
        chavesMarcadas.insert(p.nrInteg);

    fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("SISTVENDA"));
    const bool semBonificacao =
        fLerConfig(QStringLiteral("VENDAS"), QStringLiteral("BONIFICACAO")) == QLatin1String("SIM");
    QString sql =
        QStringLiteral("select b.NR_INTEG, b.CFOP, a.COD_PRO, c.SEQUENCIA, a.QTDE, a.PC_TOTAL from ITENS_PD a "
                       "inner join PEDIDO b on a.NR_INTEG = b.NR_INTEG inner join PRODUTO c on a.COD_PRO = c.CODIGO "
                       "where b.DATA_EMI between :DATA_INI and :DATA_FIM and b.COD_CLI = :COD_CLI and a.QTDE <> 0");
    if (semBonificacao)
        sql += QStringLiteral(" and (b.CFOP is null or b.CFOP <> :CFOP_BONIFICACAO)");
    if (!vTipo.isEmpty())
        sql += QStringLiteral(" and b.FORMULARIO = :FORMULARIO");
    cdsAux.Close();
    cdsAux.SetCommandText(sql);
    cdsAux.Params.ParamByName("DATA_INI").SetAsDate(vDataIni.date());
    cdsAux.Params.ParamByName("DATA_FIM").SetAsDate(vDataFim.date());
    cdsAux.Params.ParamByName("COD_CLI").SetAsInteger(codCli);
    if (semBonificacao)
        cdsAux.Params.ParamByName("CFOP_BONIFICACAO").SetAsString(CfopBonificacao);
    if (!vTipo.isEmpty())
        cdsAux.Params.ParamByName("FORMULARIO").SetAsString(vTipo);
    cdsAux.Open();
    // By product and order CFOP (a product has one place in the catalogue).
    std::map<std::pair<QString, QString>, ItemAgrupado> porChave;
    QSet<QString> pedidosComItens;
    for (cdsAux.First(); !cdsAux.Eof(); cdsAux.Next()) {
        const QString nrInteg = textOf(cdsAux, "NR_INTEG");
        if (!chavesMarcadas.contains(nrInteg))
            continue;
        pedidosComItens.insert(nrInteg);
        const QString codPro = textOf(cdsAux, "COD_PRO");
        const QString cfop = textOf(cdsAux, "CFOP");
        const auto& sequencia = cdsAux.FieldByName("SEQUENCIA");
        ItemAgrupado& item = porChave[{codPro, cfop}];
        item.codPro = codPro;
        item.sequencia = sequencia.IsNull() ? std::nullopt : std::optional<int>(sequencia.AsInteger());
        item.cfop = cfop;
        item.qtde = CalculoExato::Soma({item.qtde, currencyOf(cdsAux, "QTDE")});
        item.total = CalculoExato::Soma({item.total, currencyOf(cdsAux, "PC_TOTAL")});
    }
    cdsAux.Close();
    PedidosAgrupados pedidos;
    std::vector<ItemAgrupado>& itens = pedidos.itens;
    for (auto& [chave, item] : porChave)
        itens.push_back(std::move(item));
    // The product's place in the catalogue first (products without one first), then code and CFOP.
    std::sort(itens.begin(), itens.end(), [](const ItemAgrupado& a, const ItemAgrupado& b) {
        return std::tie(a.sequencia, a.codPro, a.cfop) < std::tie(b.sequencia, b.codPro, b.cfop);
    });
    if (itens.empty())
        throw platform::Exception(QStringLiteral("Os pedidos marcados do cliente %1 não têm itens entre %2 e %3 para "
                                                 "a nota agrupada. Nenhuma nota foi criada.")
                                      .arg(codCli)
                                      .arg(vDataIni.date().toString(QStringLiteral("dd/MM/yyyy")),
                                           vDataFim.date().toString(QStringLiteral("dd/MM/yyyy"))));
    for (const ItemAgrupado& item : itens)
        if (item.qtde == Currency())
            throw platform::Exception(QStringLiteral("As quantidades do produto %1 nos pedidos marcados somam zero. "
                                                     "Nenhuma nota foi criada.")
                                          .arg(item.codPro));
    for (const PedidoMarcado& p : marcados)
        if (pedidosComItens.contains(p.nrInteg))
            pedidos.faturados.push_back(p);
    return pedidos;
}

void TdmNota::CopiaClienteParaNota(const TClientDataSet& cliente, const TClientDataSet& operacao) {
    for (const char* campo :
         {"CODCAD", "NOME", "FANTASIA", "ENDERECO", "BAIRRO", "CIDADE", "UF", "COD_IBGE", "CEP", "ENDCOMPL", "TELEFONE",
          "CNPJ", "IE", "IM", "SUFRAMA", "NUMERO", "COND_PGTO", "COD_TRANS"})
        cdsNotas.FieldByName(QLatin1String(campo)).SetValue(cliente.FieldByName(QLatin1String(campo)).Value());
    cdsNotas.FieldByName("QTDE_PARC").SetValue(cliente.FieldByName("NR_PARCELAS").Value());
    cdsNotas.FieldByName("NOM_TRANS").SetValue(cliente.FieldByName("NOME_TRANS").Value());
    // STATUS: DadosNota set it from the form already, by the same rule.
    cdsNotas.FieldByName("CFOP").SetAsString(textOf(cliente, "CFOP"));
    cdsNotas.FieldByName("NAT_OPER").SetAsString(operacao.IsEmpty() ? QString() : textOf(operacao, "DESCRICAO"));
    if (!vIdSerieAtual.trimmed().isEmpty())
        cdsNotas.FieldByName("ID_SERIE").SetAsString(vIdSerieAtual.trimmed());
}

void TdmNota::AdicionaItensAgrupados(const std::vector<ItemAgrupado>& itens) {
    TClientDataSet& produto = dmRegras->cdsPesqProduto;
    TClientDataSet& empresa = dmPesquisa->cdsPesqEmpresa;
    for (const ItemAgrupado& grupo : itens) {
        const int item = cdsItensNF.RecordCount() + 1;
        cdsItensNF.Append();
        produto.Close();
        produto.Params.ParamByName("CODIGO").SetAsString(grupo.codPro);
        produto.Open();
        auto campo = [this](const char* nome) -> platform::data::TField& {
            return cdsItensNF.FieldByName(QLatin1String(nome));
        };
        campo("NR_ITENSNF").SetAsInteger(fCriaNrItensNF());
        campo("COD_PRO").SetAsString(grupo.codPro);
        // The validators run in this order; the discount goes first, as its validator computes the total
        // again from quantity and price: the last total set is the sum of the order lines.
        campo("VLR_DESC").SetAsCurrency(Currency());
        campo("PC_UNIT").SetAsCurrency(PrecoMedio(grupo.total, grupo.qtde));
        campo("QTDE").SetAsCurrency(grupo.qtde);
        campo("PC_TOTAL").SetAsCurrency(grupo.total);
        campo("BASE_PROD").SetAsCurrency(grupo.total);
        for (const auto& [destino, origem] :
             {std::pair{"UNID", "UNIDADE"}, std::pair{"DESCRICAO", "DESCRICAO"}, std::pair{"CLAS_FISC", "NCM"},
              std::pair{"ORIGEM", "ORIGEM"}, std::pair{"TIPO_ITEM", "TIPO_PROD"}, std::pair{"MOD_PIS", "MOD_PIS"},
              std::pair{"MOD_COFIN", "MOD_COFINS"}, std::pair{"CODANP", "CODANP"}})
            campo(destino).SetValue(produto.FieldByName(QLatin1String(origem)).Value());
        campo("PESO_BRU").SetAsCurrency(CalculoExato::Multiplica(grupo.qtde, currencyOf(produto, "PESO_BRUTO")));
        campo("PESO_LIQ").SetAsCurrency(CalculoExato::Multiplica(grupo.qtde, currencyOf(produto, "PESO_LIQ")));
        campo("ITEM").SetAsInteger(item);
        const QString cfopItem = !grupo.cfop.trimmed().isEmpty() ? grupo.cfop : textOf(produto, "CFOP");
        campo("CFOP").SetAsString(cfopItem);
        QString trib = textOf(produto, "TRIB_ICMS");
        if (trib.trimmed().isEmpty() && !cfopItem.trimmed().isEmpty())
            trib = fTribIcmsCfop(cfopItem);
        if (trib.trimmed().isEmpty()) {
            if (!empresa.Active())
                empresa.Open();
            trib = empresa.IsEmpty() ? QString() : textOf(empresa, "CST");
        }
        campo("TRIB_ICMS").SetAsString(trib);
        cdsItensNF.Post();
    }
}

void TdmNota::CompletaCabecalhoAgrupado(int codEmpresa, const QDateTime& vDataSaida, const QDateTime& vDataFim) {
    cdsNotas.Edit();
    // The company the number was drawn for.
    cdsNotas.FieldByName("CODEMPRESA").SetAsInteger(codEmpresa);
    QDate saida = vDataSaida.date();
    if (!saida.isValid())
        saida = fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("MULTIEMPRESA")) == QLatin1String("SIM")
                    ? platform::Today().addDays(1)
                    : vDataFim.date();
    cdsNotas.FieldByName("DATA_SAIDA").SetAsDateTime(QDateTime(saida, QTime()));
    cdsNotas.FieldByName("OBS").SetAsString(QStringLiteral(" LOJA: ") + textOf(cdsNotas, "FANTASIA") +
                                            QStringLiteral(" ") + QStringLiteral(" Nr.Pedido: ") +
                                            textOf(cdsNotas, "NR_PEDIDO") + QStringLiteral(" Pedido Cliente: ") +
                                            vPedidoCliente);
}

void TdmNota::GravaNotaAgrupada(QString& nrNota, const std::vector<PedidoMarcado>& faturados, TClientDataSet& links) {
    auto& conexao = DmConexao->FBConnection;
    MotivoDaRecusa recusa({&cdsNotas, &cdsItensNF, &cdsItensNf_Aux, &links});
    cdsNotas.Post();
    for (int tentativa = 1;; ++tentativa) {
        conexao.StartTransaction();
        recusa.Limpa();
        if (cdsNotas.ApplyUpdates(0) == 0)
            break;
        conexao.Rollback();
        if (!TAjuste::NumeroNotaRepetido(recusa.Motivo()) || tentativa == TentativasNumeroNota)
            throw platform::Exception(recusa.Motivo());
        // Another workstation stored this number first: the next one, on the invoice still in memory.
        nrNota = fGeraNrNota(textOf(cdsNotas, "TIPO_NF"));
        cdsNotas.Edit();
        cdsNotas.FieldByName("NR_NOTA").SetAsString(nrNota);
        cdsNotas.Post();
    }
    cdsNotas.Close();
    const QDateTime hoje(platform::Today(), QTime());
    for (const PedidoMarcado& p : faturados) {
        InsereDadosNFPedido(nrNota, p.nrPedido, hoje, Currency(), p.nrInteg);
        links.Append();
        links.FieldByName("NR_NOTA").SetAsString(nrNota);
        links.FieldByName("NR_PEDIDO").SetAsString(p.nrPedido);
        links.FieldByName("NR_INTEG").SetAsString(p.nrInteg);
        links.Post();
    }
    if (!fGravaRegistros(links))
        throw platform::Exception(recusa.Motivo());
    conexao.Commit();
}
