#pragma once

#include "platform/core/Currency.h"
#include "platform/core/MessageService.h"
#include "platform/data/DataSetChain.h"
#include "sales/Notas.Controller.Calculos.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The invoice data module: the invoice being edited (NOTAS) with its items (ITENS_NF) and the items' companion
// rows (ITENSNF_AUX) nested under it.
//
// Giving an item or header field a new value recomputes what depends on it, through the fields' validators
// (depth first: a validator that writes another field runs that field's validator before going on); posting an
// item sums the header totals again. The validators are bound when cdsNotas opens. Errors inside a validator are
// not caught: the assignment is refused and the field keeps its old value.
//
// The header totals come from one routine (TotalizaItens, CalculoTotalNota, CalculaLiquido) whatever changed:
// the services typed on the header (PC_TOTALS) and the withheld income tax (VLR_IR) are added there, once, so they
// survive every later item post.
class TdmNota {
public:
    TdmNota();
    ~TdmNota();
    TdmNota(const TdmNota&) = delete;
    TdmNota& operator=(const TdmNota&) = delete;

    using Chain = platform::data::TDataSetChain;
    using TClientDataSet = platform::data::TClientDataSet;
    using TField = platform::data::TField;
    using Currency = platform::Currency;

    platform::TMsgComponent msg;

    // The invoice header by NR_INTEG (parameter NR_INTEG).
    Chain Notas;
    TClientDataSet& cdsNotas = Notas.cds;
    // Its items with the product's IMPOSTO, by ITEM; aggregates active, after-post handler cdsItensNFAfterPost.
    Chain ItensNF;
    TClientDataSet& cdsItensNF = ItensNF.cds;
    // One companion row per item (NR_ITENSNF): the poverty fund on ICMS substitution. Aggregate totFcpSt.
    Chain ItensNfAux;
    TClientDataSet& cdsItensNf_Aux = ItensNfAux.cds;
    // A state's rates (parameter UF).
    Chain ALIcms;
    TClientDataSet& cdsALIcms = ALIcms.cds;
    // A product's rates (parameter CODIGO).
    Chain LocProduto;
    TClientDataSet& cdsLocProduto = LocProduto.cds;
    // Scratch dataset; its text is set when used.
    Chain Aux2;
    TClientDataSet& cdsAux2 = Aux2.cds;
    // The module's other scratch dataset, for the checks against the sales order.
    Chain Aux;
    TClientDataSet& cdsAux = Aux.cds;
    // The transport manifests (MDF) by number (parameter NR_MDF).
    Chain CadMDF;
    TClientDataSet& cdsCadMDF = CadMDF.cds;
    // The ST figures of one invoice for printing: at most one row, in memory only.
    TClientDataSet cdsDemSubsTrib{QStringLiteral("cdsDemSubsTrib")};
    // The sales orders a host lists for a grouped invoice, with their customer's FANTASIA and SEQU_ROTA, and the
    // column IMPORTA ('N' when read) the host sets to 'S' on the orders to invoice. Its text may be replaced by
    // the host (the columns stay).
    Chain PesqPedido;
    TClientDataSet& cdsPesqPedido = PesqPedido.cds;
    // The invoices a host lists; refreshed after a grouped invoice is saved when it is open.
    Chain PesqNotas;
    TClientDataSet& cdsPesqNotas = PesqNotas.cds;

    // Set by the host: the customer's own order reference, copied into a grouped invoice's observation.
    QString vPedidoCliente;

    // Set by the screen that hosts the module: whether the validators of PC_TOTAL, PERC_SUBS, REDUCAO and
    // VLR_DESC also recompute VLR_IPI, BASE_ICMS and BASE_SUBS.
    bool vCalcIpi = false;
    bool vCalcIcms = false;
    bool vCalcIva = false;

    // Opens an invoice with its items and companion rows; an empty key opens none (for a new invoice).
    void AbreNota(const QString& vNrInteg);

    // Item validators.
    void cdsItensNFQTDEValidate(TField& Sender);
    void cdsItensNFPC_UNITValidate(TField& Sender);
    void cdsItensNFVLR_DESCValidate(TField& Sender);
    void cdsItensNFPC_TOTALValidate(TField& Sender);
    void cdsItensNFPERC_SUBSValidate(TField& Sender);
    void cdsItensNFREDUCAOValidate(TField& Sender);
    void cdsItensNFVLR_ACRESValidate(TField& Sender);
    void cdsItensNFBASE_ICMSValidate(TField& Sender);
    void cdsItensNFPERC_ICMSValidate(TField& Sender);
    void cdsItensNFBASE_SUBSValidate(TField& Sender);
    // The freight share enters the interstate difference.
    void cdsItensNFVLR_FRETEValidate(TField& Sender);

    // Header validators.
    void cdsNotasPC_TOTALSValidate(TField& Sender);
    void cdsNotasVLR_IRValidate(TField& Sender);
    void cdsNotasIRRF_RETValidate(TField& Sender);
    void cdsNotasPERC_ISSValidate(TField& Sender);
    void cdsNotasQTDE_VOLValidate(TField& Sender);
    void cdsNotasVRDES_FINValidate(TField& Sender);
    // The invoice's freight, spread over the items' VLR_FRETE in proportion to their totals.
    void cdsNotasVLR_FRETEValidate(TField& Sender);
    // The invoice's discount, spread over the items' VLR_DESC (see TCalculos::CRateitoDesconto).
    void cdsNotasVLR_DESCValidate(TField& Sender);

    // TotalizaItens, CalculoTotalNota, CalculaLiquido.
    void cdsItensNFAfterPost(TClientDataSet& DataSet);

    // Copies the item sums to the header (a sum that is not above 0 gives 0), adding the header's own services
    // to VLR_TOT_SE and the withheld income tax to TOT_DESC.
    void TotalizaItens();
    // VLR_TOT_NF = TOTALFCP_ST to the cent + VLR_TOT_SE + VLR_TOT_PR + TOT_ACRES + VLR_IPI + TICMS_SUBS - TOT_DESC.
    void CalculoTotalNota();
    // VLR_LIQ = VLR_TOT_NF - VRDES_FIN.
    void CalculaLiquido();
    // Sets VLR_IPI, BASE_ICMS (whose validator follows) and VLR_ICMS of the current item: the IPI on vPcTotal,
    // the base from vPcTotal, vAcres and vReducao (with the IPI when cIpiBicms), the ICMS at vPercIcms on that
    // base. vIva takes no part.
    void CalculaImpostosNota(Currency vPcTotal, Currency vAcres, Currency vReducao, Currency vPercIcms, Currency vIva,
                             Currency vPercIpi, bool cIpiBicms);
    // ICMS_INT of the state (0 when it has no row or no value). A failed read is shown to the operator and
    // raised: a rate that could not be read is never taken for 0.
    Currency fBuscaIcmsIntUF(const QString& UF);
    // Puts the companion row of an item in edit, appending it (with a new ID) when the item has none.
    void FAbreNotasAux(int NR_ITENSNF);

    // ---- services around an invoice ----

    // Replaces the content of cdsDemSubsTrib with one row of these values.
    void DemonstSusbTrib(const QString& vNrInteg, const QString& vNome, const QString& vNrNota,
                         const QString& vNrPedido, int vCodigo, Currency vBaseIcms, Currency vValorIcms,
                         Currency vValorProd, Currency vValorNota, Currency vBaseSubs, Currency vIcmsSubs,
                         Currency vFecap, const QDateTime& vData);
    // Whether an invoice already came from the order.
    bool fVericaPedidoImporta(const QString& vNrPedido);
    // With CONFIG NOTAS / VERIFICARVLRPEDIDO = "SIM": whether the current invoice's total equals its order's total
    // less the invoice's discounts, to the cent. The order is read by its key vNrInteg when that is the order
    // numbered vNrPedido, else by its number (which must then name one order). A difference is shown.
    bool fVerificaTotalPedido(const QString& vNrPedido, const QString& vNrInteg);
    // Records a new manifest, open ("AB").
    void CadastrarMDF(int vNrMdf, const QString& vChave, const QDate& vData, int cUF, int cMun,
                      const QString& vProtocolo);
    // Closes or cancels manifest vParam: STATUS = vStatus, DATA_BX = vDataBaixa; the manifest's own date stays.
    void BaixaCancMDF(const QString& vStatus, const QString& vParam, const QDate& vDataBaixa);

    // ---- a new invoice from sales orders ----

    // Fills the identity of the invoice row being created: NR_INTEG, DATA_EMI (today), STATUS and TIPO_NF ("NF" for
    // the form code "NF", "NE" otherwise; the code is vTipNF before its first "-", blanks removed), NR_NOTA (the type's
    // next number), TIPO_FRETE (from CONFIG NOTAS / TPFRETE), E_S "S" and DATA_SAIDA (tomorrow). An order link list
    // that is not open is opened empty.
    void DadosNota(const QString& vTipNF);
    // Writes an invoice onto its order: TIPO_NF "NF", NR_NOTA (when given), DT_NOTA and VR_ACRESCIMO (cut to the
    // cent). The order is found by its key vNrInteg when given, else by its number vNrPedido.
    void InsereDadosNFPedido(const QString& vNrNota, const QString& vNrPedido, const QDateTime& vDtNota,
                             Currency vVrAcrescimo, const QString& vNrInteg = {});
    // One invoice from the orders marked in cdsPesqPedido: those of customer vCodCli (CODCAD) whose items, issued
    // between vDataIni and vDataFim (and of form vTipo when given; bonus shipments left out when the
    // configuration says so), are merged product by product and CFOP. Each merged item keeps the sum of its
    // order lines as its total, its unit price that total over the quantity, and its own CFOP. The invoice (form
    // vFormulario, exit date vDataSaida), the invoice data on each order whose items entered it and the order
    // links are stored in one transaction: when any of it fails nothing is kept and the error names the numbers
    // drawn for the invoice. With no marked order of the customer, or nothing to invoice in them, nothing is
    // created and the error says so. The order list's filter is off afterwards. The invoice's number is drawn
    // again when another workstation stored it first; the number stored is answered.
    QString ImportarNotaAgrupada(const QDateTime& vDataIni, const QDateTime& vDataFim, const QDateTime& vDataSaida,
                                 const QString& vCodCli, const QString& vTipo, const QString& vFormulario);

private:
    // A header change that recalculates every item (the document's discount or freight spread over them) reads
    // a state's rates, a product's rate and the ST price caps once each, its reads sharing one transaction and
    // their prepared statements. Outside one, every look-up reads the database.
    struct Consultas;
    std::unique_ptr<Consultas> m_consultas;
    // The item sums in the order TotalizaItens copies them, and the companion rows' FCP on ST.
    std::vector<platform::data::TAggregate*> m_somasItens;
    platform::data::TAggregate* m_somaFcpSt = nullptr;
    template <class Trabalho> void RecalculaItens(Trabalho&& trabalho);
    // A value remembered for the header change under way, or read each time outside one.
    template <class Mapa, class Chave, class Leitura>
    auto Lembrado(Mapa Consultas::*mapa, const Chave& chave, Leitura ler);
    TCalculos::AliquotasUF AliquotasDaUF(const QString& uf);
    Currency PercIcmsDoProduto(const QString& codPro);
    std::optional<Currency> PrecoMaximoSubs(const QString& codPro, const QString& uf);

    // The document's freight and discount spread over the items (see the validators).
    void RateiaFrete(Currency frete);
    void RateiaDesconto(Currency desconto);
    Currency LeIcmsIntUF(const QString& UF);

    void LigaEventos();
    // The tax fields the switches ask for, from the current item.
    void BlocoTributos();
    // The interstate difference owed on a sale to a final consumer in another state.
    void BlocoDifal();
    // ICMS substitution from the item's BASE_SUBS.
    void BlocoSubstituicao();
    // The FCP on ST of the item's own companion row, when it has a rate.
    void FcpSubstituicao(Currency baseSubs);
    void Totais();
    QDate DataNota() const;
    QString UFNota() const;

    // The steps of ImportarNotaAgrupada, in order (the customer and the operation are read in between).
    struct PedidoMarcado;
    struct ItemAgrupado;
    struct PedidosAgrupados;
    // The customer's orders marked in cdsPesqPedido, in the list's order; none raises.
    std::vector<PedidoMarcado> PedidosParaFaturar(int codCli);
    // The lines of those orders in the period (and of the form vTipo, when given), merged by product and order
    // CFOP in catalogue order, and the orders whose lines entered; nothing to invoice, or a product whose
    // quantities sum to zero, raises.
    PedidosAgrupados AgrupaItensDosPedidos(const std::vector<PedidoMarcado>& marcados, const QDateTime& vDataIni,
                                           const QDateTime& vDataFim, int codCli, const QString& vTipo);
    // The customer's data and the operation's description onto the invoice being created.
    void CopiaClienteParaNota(const TClientDataSet& cliente, const TClientDataSet& operacao);
    // One invoice item per merged item, with the product's data.
    void AdicionaItensAgrupados(const std::vector<ItemAgrupado>& itens);
    // The company, the exit date and the observation.
    void CompletaCabecalhoAgrupado(int codEmpresa, const QDateTime& vDataSaida, const QDateTime& vDataFim);
    // Stores the invoice, the invoice data on the orders and the order links in one transaction of the connection;
    // while another workstation stored the invoice's number first, the next one is drawn into nrNota.
    void GravaNotaAgrupada(QString& nrNota, const std::vector<PedidoMarcado>& faturados, TClientDataSet& links);
};

extern TdmNota* dmNota;
