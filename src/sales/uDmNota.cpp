/*
 * Keeps one invoice in memory as a header dataset with its items and the items' companion rows
 * nested inside it, and recalculates it as fields change. Field validators recompute an item's
 * total and its IPI, ICMS, substitution and interstate-difference values, and each posted item
 * runs Totais, which copies the item sums into the header and derives the invoice total and the
 * net value from them. LigaEventos attaches the validators each time the header opens, so edits
 * are recalculated only on a header opened after construction. Lookups repeated across items are
 * remembered only while RecalculaItens runs, as freight and discount spreading do. Alongside sit
 * services that check and mark sales orders, give a new invoice its identity, fill a one-row
 * substitution statement and record MDF documents.
 */
#include "sales/uDmNota.h"

#include "common/uBiblioteca.h"
#include "connection/uDmConexao.h"
#include "platform/core/Clock.h"
#include "platform/core/Errors.h"
#include "platform/data/DataAccess.h"
#include "receivables/uDmRegras.h"
#include "sales/CalculoExato.h"
#include "sales/Notas.Controller.Calculos.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

TdmNota* dmNota = nullptr;

using CalculoExato::Multiplica;
using CalculoExato::Soma;
using platform::Currency;
using platform::data::currencyOf;
using platform::data::TClientDataSet;
using platform::data::TDataSetState;
using platform::data::TField;
using platform::data::TFieldType;
using platform::data::TUpdateMode;

namespace {

// Shorthand used by every calculation below to write a currency column of the dataset's current
// row by name.
void Define(TClientDataSet& ds, const char* campo, Currency valor) {
    ds.FieldByName(QLatin1String(campo)).SetAsCurrency(valor);
}

// True while the current row has an edit or an insert open, which FcpSubstituicao uses to tell
// whether the companion row is already the one under the cursor.
bool EmEdicao(const TClientDataSet& ds) {
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

// An item sum copied to the header: above 0 it stands, anything else (0, negative, no rows) gives 0.
Currency Positivo(const QVariant& soma) {
    if (platform::data::isNullValue(soma))
        return Currency();
    // The aggregate hands back a variant of its own type; it becomes a currency before the sign
    // test, so a sum of -3.50 gives 0 and 12.40 stays 12.40.
    const Currency valor = platform::data::convertToFieldType(soma, TFieldType::ftCurrency, 0).value<Currency>();
    return valor > Currency() ? valor : Currency();
}

// One item aggregate: its name in the items dataset, its expression over the item columns and the
// header field it fills. m_somasItens is filled in the same order as AgregadosItens and
// TotalizaItens reads both by the same index, so an entry added here needs no other change, but
// the two must never be reordered apart.
struct Agregado {
    const char* nome;
    const char* expressao;
    const char* campoNota; // nullptr: not copied to the header
};

// The item sums, in the order TotalizaItens copies them.
constexpr Agregado AgregadosItens[] = {
    {"totalProdutos", "sum(base_prod)", "VLR_TOT_PR"},
    {"totalServicos", "sum(base_serv)", "VLR_TOT_SE"},
    {"totalDesconto", "sum(vlr_desc)", "TOT_DESC"},
    {"totalBaseIcms", "sum(base_icms)", "BASE_ICMS"},
    {"totalIcms", "sum(vlr_icms)", "VLR_ICMS"},
    {"totalIpi", "sum(vlr_ipi)", "VLR_IPI"},
    {"totalBaseIcmsSubs", "sum(base_subs)", "TBASE_SUBS"},
    {"totalIcmsSubs", "sum(icms_subs)", "TICMS_SUBS"},
    {"TotalPesoLiqu", "sum(Peso_Liq)", "PESO_LIQ"},
    {"TotalPesoBrut", "sum(Peso_Bru)", "PESO_BRU"},
    {"TotalPis", "sum(vr_Pis)", "VR_PIS"},
    {"TotalCofins", "sum(VR_COF)", "VR_COFINS"},
    {"totalFCP", "sum(vrfcpdest)", "TOTALICMSFCP"},
    {"totalIcmsDest", "sum(VRICMSPARCDEST)", "TOTALICMSDEST"},
    {"totalICMSRem", "sum(VRICMSPARCREM)", "TOTALICMSREMET"},
    {"totalCredIcms", "sum(CRED_ICMS)", nullptr},
    {"TotalImp", "sum(pc_total *(imposto/100))", nullptr},
};

} // namespace

// Every dataset pairs a name with the select it opens on the shared connection. The item and
// companion selects take the header's NR_INTEG, the key the nested-detail links below use, and
// PesqPedido adds a constant IMPORTA column of 'N' for each order, which the host marks 'S' for
// the grouped invoice to pick up.
TdmNota::TdmNota()
    : Notas(ConexaoCompartilhada(), QStringLiteral("Notas"),
            QStringLiteral("select * from NOTAS where NR_INTEG = :NR_INTEG")),
      ItensNF(ConexaoCompartilhada(), QStringLiteral("ItensNF"),
              QStringLiteral("select a.*, b.IMPOSTO from ITENS_NF a left join PRODUTO b on a.COD_PRO = b.CODIGO "
                             "where a.NR_INTEG = :NR_INTEG order by a.ITEM")),
      ItensNfAux(ConexaoCompartilhada(), QStringLiteral("ItensNf_Aux"),
                 QStringLiteral("select * from ITENSNF_AUX where NR_INTEG = :NR_INTEG order by NR_ITENSNF")),
      ALIcms(ConexaoCompartilhada(), QStringLiteral("ALIcms"),
             QStringLiteral("select UF, ICMS_EMIS, IVA, ICMS_INT, FCP from ICMS where UF = :UF order by ID")),
      LocProduto(ConexaoCompartilhada(), QStringLiteral("LocProduto"),
                 QStringLiteral("select CODIGO, DESCRICAO, TRIB_ICMS, PERC_ICMS, IPI, NCM, ORIGEM, PERC_SUBS, REDU7, "
                                "REDU12, REDU18, UNIDADE, MOD_PIS, MOD_COFINS, CFOP from PRODUTO "
                                "where CODIGO = :CODIGO")),
      Aux2(ConexaoCompartilhada(), QStringLiteral("Aux2"), QString(), true),
      Aux(ConexaoCompartilhada(), QStringLiteral("Aux"), QString(), true),
      CadMDF(ConexaoCompartilhada(), QStringLiteral("CadMDF"),
             QStringLiteral("select * from MDF where NR_MDF = :NR_MDF")),
      PesqPedido(ConexaoCompartilhada(), QStringLiteral("PesqPedido"),
                 QStringLiteral("select a.NR_PEDIDO, a.NR_INTEG, a.COD_CLI, a.NOM_CLI, a.DATA_EMI, a.DT_ENTREG, "
                                "a.DT_NOTA, a.NR_NOTA, a.VLR_TOT_PR, a.VLR_TOT_NF, a.VLR_TOT_SE, a.CFOP, a.TIPO_NF, "
                                "a.FORMULARIO, b.FANTASIA, b.SEQU_ROTA, cast('N' as char(1)) as IMPORTA "
                                "from PEDIDO a inner join CADASTRO b on a.COD_CLI = b.CODCAD "
                                "order by a.DATA_EMI, a.NR_PEDIDO"),
                 true),
      PesqNotas(ConexaoCompartilhada(), QStringLiteral("PesqNotas"),
                QStringLiteral("select NR_INTEG, NR_NOTA, TIPO_NF, STATUS, DATA_EMI, CODCAD, NOME, VLR_TOT_NF "
                               "from NOTAS order by DATA_EMI, NR_NOTA"),
                true) {
    cdsPesqPedido.Name = QStringLiteral("cdsPesqPedido");
    cdsPesqNotas.Name = QStringLiteral("cdsPesqNotas");
    // Params[0] is :NR_MDF, the only parameter of the MDF select; its type is set before any open.
    cdsCadMDF.Params[0].DataType = TFieldType::ftInteger;
    cdsCadMDF.Name = QStringLiteral("cdsCadMDF");
    // cdsDemSubsTrib has no query behind it: these definitions are what DemonstSusbTrib creates it
    // from in memory on first use.
    cdsDemSubsTrib.FieldDefs = {
        platform::data::fieldDef(QStringLiteral("NR_INTEG"), TFieldType::ftString, 10),
        platform::data::fieldDef(QStringLiteral("COD_CLI"), TFieldType::ftInteger),
        platform::data::fieldDef(QStringLiteral("NOME"), TFieldType::ftString, 50),
        platform::data::fieldDef(QStringLiteral("NR_NOTA"), TFieldType::ftString, 6),
        platform::data::fieldDef(QStringLiteral("NR_PEDIDO"), TFieldType::ftString, 6),
        platform::data::fieldDef(QStringLiteral("DATA_EMI"), TFieldType::ftTimeStamp),
    };
    // The seven value columns come after the six identity columns, all as currency.
    for (const char* campo : {"BASE_ICMS", "VLR_ICMS", "VLR_TOT_PR", "VLR_TOT_NF", "TBASE_SUBS", "TICMS_SUBS", "FECAP"})
        cdsDemSubsTrib.FieldDefs.push_back(platform::data::fieldDef(QLatin1String(campo), TFieldType::ftCurrency));

    // Rows of the header, items and companions are located on save by their key alone, so other
    // columns changed since the read do not have to match the stored values.
    for (Chain* c : {&Notas, &ItensNF, &ItensNfAux})
        c->dsp.UpdateMode = TUpdateMode::upWhereKeyOnly;
    // The item select also joins PRODUTO to bring IMPOSTO, so saves are pointed at ITENS_NF by
    // name.
    ItensNF.dsp.UpdateTableName = QStringLiteral("ITENS_NF");
    cdsNotas.Name = QStringLiteral("cdsNotas");
    cdsItensNF.Name = QStringLiteral("cdsItensNF");
    cdsItensNf_Aux.Name = QStringLiteral("cdsItensNf_Aux");

    // Items and companion rows are nested in the header row by NR_INTEG, so one ApplyUpdates on
    // cdsNotas sends all three, as the grouped invoice save does.
    cdsNotas.AddNestedDetail(&cdsItensNF, {QStringLiteral("NR_INTEG")}, {QStringLiteral("NR_INTEG")});
    cdsNotas.AddNestedDetail(&cdsItensNf_Aux, {QStringLiteral("NR_INTEG")}, {QStringLiteral("NR_INTEG")});
    // The handles are kept so TotalizaItens can read each sum without looking it up by name.
    for (const Agregado& a : AgregadosItens)
        m_somasItens.push_back(&cdsItensNF.Aggregates.Add(QLatin1String(a.nome), QLatin1String(a.expressao)));
    cdsItensNF.SetAggregatesActive(true);
    // The FCP substitution sum runs over the companion rows, not the items, so it is kept apart
    // from the item sums.
    m_somaFcpSt = &cdsItensNf_Aux.Aggregates.Add(QStringLiteral("totFcpSt"), QStringLiteral("sum(VERFCP_ST)"));
    cdsItensNf_Aux.SetAggregatesActive(true);

    // Field objects are found after each open, so the validators are attached then; a field the
    // opened select lacks gets none.
    cdsNotas.AfterOpen = [this](TClientDataSet&) { LigaEventos(); };
    // Every posted item, including each one spread by freight or discount, recomputes the header
    // totals.
    cdsItensNF.AfterPost = [this](TClientDataSet& ds) { cdsItensNFAfterPost(ds); };
}

TdmNota::~TdmNota() = default;

// The lookup memory of one RecalculaItens run, keyed by UF, by product, by product and UF
// together, and by UF again for the internal rate. An empty optional in precosMaximos records that
// a product has no maximum price in that UF, so that answer is remembered too.
struct TdmNota::Consultas {
    std::optional<platform::data::TStatementReuse> reuso;
    std::map<QString, TCalculos::AliquotasUF> estados;
    std::map<QString, Currency> produtos;
    std::map<std::pair<QString, QString>, std::optional<Currency>> precosMaximos;
    std::map<QString, Currency> internas;
};

// A nested call runs inside the memory already in place; only the outermost call creates it, with
// statement reuse when a shared connection exists.
template <class Trabalho> void TdmNota::RecalculaItens(Trabalho&& trabalho) {
    if (m_consultas) {
        trabalho();
        return;
    }
    // The memory is dropped when the work ends, by return or by exception, so any lookup after the
    // run reads the database again.
    struct Fim {
        std::unique_ptr<Consultas>& consultas;
        ~Fim() { consultas.reset(); }
    } fim{m_consultas};
    m_consultas = std::make_unique<Consultas>();
    if (platform::data::TSQLConnection* conexao = ConexaoCompartilhada())
        m_consultas->reuso.emplace(*conexao);
    trabalho();
}

// Without memory every call reads. With it, the first read of a key is stored and later calls with
// that key return the stored value: two items of the same product under one UF cost one read of
// its rate. The value is returned, not a reference into the map.
template <class Mapa, class Chave, class Leitura>
auto TdmNota::Lembrado(Mapa Consultas::*mapa, const Chave& chave, Leitura ler) {
    if (!m_consultas)
        return ler();
    auto& lembrados = (*m_consultas).*mapa;
    if (auto it = lembrados.find(chave); it != lembrados.end())
        return it->second;
    return lembrados.emplace(chave, ler()).first->second;
}

TCalculos::AliquotasUF TdmNota::AliquotasDaUF(const QString& uf) {
    return Lembrado(&Consultas::estados, uf, [&uf] { return TCalculos::LerAliquotasUF(uf); });
}

Currency TdmNota::PercIcmsDoProduto(const QString& codPro) {
    return Lembrado(&Consultas::produtos, codPro, [&codPro] { return TCalculos::LerPercIcmsProduto(codPro); });
}

// The maximum price depends on the product and the invoice's UF, so both form the key.
std::optional<Currency> TdmNota::PrecoMaximoSubs(const QString& codPro, const QString& uf) {
    return Lembrado(&Consultas::precosMaximos, std::pair{codPro, uf},
                    [&] { return TCalculos::LerPrecoMaximoSubs(codPro, uf); });
}

// Each handler is a member function pointer wrapped in the field's OnValidate; a later open
// replaces the wrappers rather than adding more.
void TdmNota::LigaEventos() {
    using Handler = void (TdmNota::*)(TField&);
    auto liga = [this](TClientDataSet& ds, const char* campo, Handler h) {
        if (TField* f = ds.FindField(QLatin1String(campo)))
            f->OnValidate = [this, h](TField& sender) { (this->*h)(sender); };
    };
    liga(cdsItensNF, "QTDE", &TdmNota::cdsItensNFQTDEValidate);
    liga(cdsItensNF, "PC_UNIT", &TdmNota::cdsItensNFPC_UNITValidate);
    liga(cdsItensNF, "VLR_DESC", &TdmNota::cdsItensNFVLR_DESCValidate);
    liga(cdsItensNF, "PC_TOTAL", &TdmNota::cdsItensNFPC_TOTALValidate);
    liga(cdsItensNF, "PERC_SUBS", &TdmNota::cdsItensNFPERC_SUBSValidate);
    liga(cdsItensNF, "REDUCAO", &TdmNota::cdsItensNFREDUCAOValidate);
    liga(cdsItensNF, "VLR_ACRES", &TdmNota::cdsItensNFVLR_ACRESValidate);
    liga(cdsItensNF, "BASE_ICMS", &TdmNota::cdsItensNFBASE_ICMSValidate);
    liga(cdsItensNF, "PERC_ICMS", &TdmNota::cdsItensNFPERC_ICMSValidate);
    liga(cdsItensNF, "BASE_SUBS", &TdmNota::cdsItensNFBASE_SUBSValidate);
    liga(cdsItensNF, "VLR_FRETE", &TdmNota::cdsItensNFVLR_FRETEValidate);
    // The header validators follow: services, withholdings, volumes, financial discount, freight
    // and discount.
    liga(cdsNotas, "PC_TOTALS", &TdmNota::cdsNotasPC_TOTALSValidate);
    liga(cdsNotas, "VLR_IR", &TdmNota::cdsNotasVLR_IRValidate);
    liga(cdsNotas, "IRRF_RET", &TdmNota::cdsNotasIRRF_RETValidate);
    liga(cdsNotas, "PERC_ISS", &TdmNota::cdsNotasPERC_ISSValidate);
    liga(cdsNotas, "QTDE_VOL", &TdmNota::cdsNotasQTDE_VOLValidate);
    liga(cdsNotas, "VRDES_FIN", &TdmNota::cdsNotasVRDES_FINValidate);
    liga(cdsNotas, "VLR_FRETE", &TdmNota::cdsNotasVLR_FRETEValidate);
    liga(cdsNotas, "VLR_DESC", &TdmNota::cdsNotasVLR_DESCValidate);
}

// Reopening fires AfterOpen, so validators are attached again on the fields of this open.
void TdmNota::AbreNota(const QString& vNrInteg) {
    cdsNotas.Close();
    cdsNotas.Params.ParamByName("NR_INTEG").SetAsString(vNrInteg);
    cdsNotas.Open();
}

// A header with no emission date yet is dated today for the rate lookups.
QDate TdmNota::DataNota() const {
    const TField& data = cdsNotas.FieldByName("DATA_EMI");
    return data.IsNull() ? platform::Today() : data.AsDate();
}

QString TdmNota::UFNota() const {
    return cdsNotas.FieldByName("UF").AsString();
}

// ---- items ---------------------------------------------------------------------------------------------------

void TdmNota::cdsItensNFQTDEValidate(TField&) {
    // The total comes from quantity, unit price and discount. Writing PC_TOTAL runs its own
    // validator, which brings the IPI, ICMS and substitution bases along; the interstate
    // difference is then redone from the new total.
    TCalculos calc;
    Define(cdsItensNF, "PC_TOTAL",
           calc.CTotalItem(currencyOf(cdsItensNF, "QTDE"), currencyOf(cdsItensNF, "PC_UNIT"),
                           currencyOf(cdsItensNF, "VLR_DESC")));
    BlocoDifal();
}

void TdmNota::cdsItensNFPC_UNITValidate(TField& Sender) {
    // A unit price change takes the same path as a quantity change.
    cdsItensNFQTDEValidate(Sender);
}

void TdmNota::cdsItensNFVLR_DESCValidate(TField&) {
    // The total is rebuilt from quantity, unit price and the new discount before the taxes are
    // recomputed from it.
    TCalculos calc;
    Define(cdsItensNF, "PC_TOTAL",
           calc.CTotalItem(currencyOf(cdsItensNF, "QTDE"), currencyOf(cdsItensNF, "PC_UNIT"),
                           currencyOf(cdsItensNF, "VLR_DESC")));
    BlocoTributos();
}

void TdmNota::cdsItensNFPC_TOTALValidate(TField&) {
    BlocoTributos();
}

void TdmNota::cdsItensNFPERC_SUBSValidate(TField&) {
    BlocoTributos();
}

void TdmNota::cdsItensNFREDUCAOValidate(TField&) {
    BlocoTributos();
}

void TdmNota::cdsItensNFVLR_ACRESValidate(TField&) {
    // Only the ICMS base follows the addition; writing BASE_ICMS then runs its validator, which
    // redoes the ICMS value and the interstate difference.
    TCalculos calc;
    Define(cdsItensNF, "BASE_ICMS",
           calc.CBaseIcms(currencyOf(cdsItensNF, "PC_TOTAL"), currencyOf(cdsItensNF, "VLR_ACRES"),
                          currencyOf(cdsItensNF, "REDUCAO"), currencyOf(cdsItensNF, "VLR_IPI"), false));
}

void TdmNota::cdsItensNFBASE_ICMSValidate(TField&) {
    TCalculos calc;
    // ICMS value is the base times the item's own rate; both come from the row as it stands.
    Define(cdsItensNF, "VLR_ICMS",
           calc.CCalcIcms(currencyOf(cdsItensNF, "BASE_ICMS"), currencyOf(cdsItensNF, "PERC_ICMS")));
    BlocoDifal();
}

void TdmNota::cdsItensNFPERC_ICMSValidate(TField&) {
    TCalculos calc;
    Define(cdsItensNF, "VLR_ICMS",
           calc.CCalcIcms(currencyOf(cdsItensNF, "BASE_ICMS"), currencyOf(cdsItensNF, "PERC_ICMS")));
    // The own rate is also the interstate rate of the difference and the rate the ST amount takes off.
    BlocoDifal();
    // Substitution is redone only for an item that already has a positive substitution base.
    if (currencyOf(cdsItensNF, "BASE_SUBS") > Currency())
        BlocoSubstituicao();
}

void TdmNota::cdsItensNFBASE_SUBSValidate(TField&) {
    // A typed substitution base is used as given: it is not recomputed from the maximum price.
    BlocoSubstituicao();
}

void TdmNota::cdsItensNFVLR_FRETEValidate(TField&) {
    // Freight is part of the difference's base.
    BlocoDifal();
}

void TdmNota::BlocoTributos() {
    TCalculos calc;
    // Each part runs only when its flag is on. IPI comes first because the ICMS base reads
    // VLR_IPI, and the substitution base takes the product's maximum price in the invoice's UF,
    // remembered during a RecalculaItens run.
    if (vCalcIpi)
        Define(cdsItensNF, "VLR_IPI",
               calc.CCalcIpi(currencyOf(cdsItensNF, "PC_TOTAL"), currencyOf(cdsItensNF, "PERC_IPI")));
    if (vCalcIcms)
        Define(cdsItensNF, "BASE_ICMS",
               calc.CBaseIcms(currencyOf(cdsItensNF, "PC_TOTAL"), currencyOf(cdsItensNF, "VLR_ACRES"),
                              currencyOf(cdsItensNF, "REDUCAO"), currencyOf(cdsItensNF, "VLR_IPI"), false));
    if (vCalcIva)
        Define(cdsItensNF, "BASE_SUBS",
               calc.CBaseSubsIcms(PrecoMaximoSubs(cdsItensNF.FieldByName("COD_PRO").AsString(), UFNota()),
                                  currencyOf(cdsItensNF, "QTDE"), currencyOf(cdsItensNF, "PC_TOTAL"),
                                  currencyOf(cdsItensNF, "VLR_ACRES"), currencyOf(cdsItensNF, "PERC_SUBS")));
}

void TdmNota::BlocoDifal() {
    // The difference applies only to a final consumer on an interstate operation, a CFOP starting
    // with 6. INDFINAL 'S' with CFOP 6.102 is computed; CFOP 5.102 returns and leaves the three
    // columns as they were.
    const bool consumidorFinal = platform::data::trimmedTextOf(cdsNotas, "INDFINAL") == u"S";
    const bool interestadual = platform::data::trimmedTextOf(cdsNotas, "CFOP").startsWith(u'6');
    if (!consumidorFinal || !interestadual)
        return;
    // PC_TOTAL is already net of the item's discount.
    const Currency base = Soma(
        {currencyOf(cdsItensNF, "PC_TOTAL"), currencyOf(cdsItensNF, "VLR_FRETE"), currencyOf(cdsItensNF, "VLR_ACRES")});
    TCalculos calc;
    calc.CCalcIcmsConsumFinal(base, currencyOf(cdsItensNF, "PERCICMSDEST"), currencyOf(cdsItensNF, "PERC_ICMS"),
                              currencyOf(cdsItensNF, "PERC_FCP"), currencyOf(cdsItensNF, "PERCICMSPART"));
    Define(cdsItensNF, "VRFCPDEST", calc.xVrFcp);
    Define(cdsItensNF, "VRICMSPARCDEST", calc.xVrIcmsPartDest);
    Define(cdsItensNF, "VRICMSPARCREM", calc.xVrIcmsParRem);
}

void TdmNota::BlocoSubstituicao() {
    // The UF's rates and the product's ICMS percent feed FLocalizaPercIcms, which fills
    // calc.xIcms; it is the fallback rate when the item has none.
    const QString uf = UFNota();
    TCalculos calc;
    const TCalculos::AliquotasUF estado = AliquotasDaUF(uf);
    calc.FLocalizaPercIcms(estado, PercIcmsDoProduto(cdsItensNF.FieldByName("COD_PRO").AsString()), DataNota());
    Currency baseIcms = currencyOf(cdsItensNF, "BASE_ICMS");
    // An item with no positive ICMS base yet gets one computed from its total, without writing it
    // to the row.
    if (baseIcms <= Currency())
        baseIcms = calc.CBaseIcms(currencyOf(cdsItensNF, "PC_TOTAL"), currencyOf(cdsItensNF, "VLR_ACRES"),
                                  currencyOf(cdsItensNF, "REDUCAO"), currencyOf(cdsItensNF, "VLR_IPI"), false);
    Currency aliquota = currencyOf(cdsItensNF, "PERC_ICMS");
    if (aliquota <= Currency())
        aliquota = calc.xIcms;
    const Currency baseSubs = currencyOf(cdsItensNF, "BASE_SUBS");
    // The companion row's FCP substitution follows the same base before the substitution value is
    // set.
    FcpSubstituicao(baseSubs);
    Define(cdsItensNF, "ICMS_SUBS", calc.CCalcSubsIcms(baseIcms, aliquota, baseSubs, uf));
    // The UF's internal rate, or the item's own rate when the UF has none or it is 0.
    const Currency interna = fBuscaIcmsIntUF(uf);
    Define(cdsItensNF, "PERC_ICMS_INT", interna > Currency() ? interna : aliquota);
    // The header sums are refreshed here as well as on post, since a substitution change can
    // happen without posting the item.
    TotalizaItens();
}

void TdmNota::FcpSubstituicao(Currency baseSubs) {
    // Nothing is done for an item not yet numbered, with companions closed, without a companion
    // row, or whose companion has no positive FCP rate.
    const TField& chaveItem = cdsItensNF.FieldByName("NR_ITENSNF");
    if (chaveItem.IsNull() || !cdsItensNf_Aux.Active())
        return;
    // The item's own companion row: the one being edited when it is that item's, else found by key.
    const int chave = chaveItem.AsInteger();
    TClientDataSet& aux = cdsItensNf_Aux;
    const TField& chaveAux = aux.FieldByName("NR_ITENSNF");
    const bool posicionada = EmEdicao(aux) && !chaveAux.IsNull() && chaveAux.AsInteger() == chave;
    // Locate moves the companion cursor to the item's row; a row under edit for this item is used
    // where it stands, keeping its pending values.
    if (!posicionada && !aux.Locate(QStringLiteral("NR_ITENSNF"), chave))
        return;
    const Currency taxa = currencyOf(aux, "PERFCP_ST");
    if (taxa <= Currency())
        return;
    aux.Edit();
    Define(aux, "BCFCP_ST", baseSubs);
    // FCP value is the FCP base times the companion's rate, by the same formula as the ICMS value;
    // the post makes the totFcpSt sum include it.
    Define(aux, "VERFCP_ST", TCalculos().CCalcIcms(currencyOf(aux, "BCFCP_ST"), taxa));
    aux.Post();
}

void TdmNota::cdsItensNFAfterPost(TClientDataSet&) {
    Totais();
}

// ---- header --------------------------------------------------------------------------------------------------

void TdmNota::Totais() {
    // The order matters: the item sums go to the header first, the total reads them, and the net
    // value reads the total.
    TotalizaItens();
    CalculoTotalNota();
    CalculaLiquido();
}

void TdmNota::TotalizaItens() {
    // Each header field is set from its sum, not added to, so running this again does not
    // accumulate.
    cdsNotas.Edit();
    for (size_t i = 0; i < std::size(AgregadosItens); ++i)
        if (const char* campo = AgregadosItens[i].campoNota)
            Define(cdsNotas, campo, Positivo(m_somasItens[i]->Value()));
    Define(cdsNotas, "TOTALFCP_ST", Positivo(m_somaFcpSt->Value()));
    // What the header adds of its own: the services typed on it, and the withheld income tax as a deduction.
    Define(cdsNotas, "VLR_TOT_SE", Soma({currencyOf(cdsNotas, "VLR_TOT_SE"), currencyOf(cdsNotas, "PC_TOTALS")}));
    Define(cdsNotas, "TOT_DESC", Soma({currencyOf(cdsNotas, "TOT_DESC"), currencyOf(cdsNotas, "VLR_IR")}));
}

void TdmNota::CalculoTotalNota() {
    // FCP substitution is rounded to two places before the sum. With FCP 4.567, services 80,
    // products 1000, no addition, IPI 50, substitution 30 and discounts 13, the total is 4.57 + 80
    // + 1000 + 50 + 30 - 13 = 1151.57.
    const Currency total =
        Soma({fArredondaTexto(2, currencyOf(cdsNotas, "TOTALFCP_ST")), currencyOf(cdsNotas, "VLR_TOT_SE"),
              currencyOf(cdsNotas, "VLR_TOT_PR"), currencyOf(cdsNotas, "TOT_ACRES"), currencyOf(cdsNotas, "VLR_IPI"),
              currencyOf(cdsNotas, "TICMS_SUBS"), -currencyOf(cdsNotas, "TOT_DESC")});
    cdsNotas.Edit();
    Define(cdsNotas, "VLR_TOT_NF", total);
}

void TdmNota::CalculaLiquido() {
    cdsNotas.Edit();
    // The net value is the total less the financial discount: 1151.57 less 51.57 gives 1100.00.
    Define(cdsNotas, "VLR_LIQ", Soma({currencyOf(cdsNotas, "VLR_TOT_NF"), -currencyOf(cdsNotas, "VRDES_FIN")}));
}

void TdmNota::cdsNotasPC_TOTALSValidate(TField&) {
    // The withheld taxes follow the services they are charged on.
    TCalculos calc;
    // Withheld income tax and ISS are redone only when their rates are above 0; writing VLR_IR
    // also runs its validator, which redoes the totals.
    if (currencyOf(cdsNotas, "IRRF_RET") > Currency())
        Define(cdsNotas, "VLR_IR", calc.CCalcIRRF(currencyOf(cdsNotas, "PC_TOTALS"), currencyOf(cdsNotas, "IRRF_RET")));
    if (currencyOf(cdsNotas, "PERC_ISS") > Currency())
        Define(cdsNotas, "VLR_ISS", calc.CCalcIss(currencyOf(cdsNotas, "PC_TOTALS"), currencyOf(cdsNotas, "PERC_ISS")));
    Totais();
}

void TdmNota::cdsNotasVLR_IRValidate(TField&) {
    Totais();
}

void TdmNota::cdsNotasIRRF_RETValidate(TField&) {
    // Writing VLR_IR runs its validator, which carries the new withholding into TOT_DESC and the
    // totals; VLR_ISS has no validator and takes no part in the totals.
    Define(cdsNotas, "VLR_IR",
           TCalculos().CCalcIRRF(currencyOf(cdsNotas, "PC_TOTALS"), currencyOf(cdsNotas, "IRRF_RET")));
}

void TdmNota::cdsNotasPERC_ISSValidate(TField&) {
    Define(cdsNotas, "VLR_ISS",
           TCalculos().CCalcIss(currencyOf(cdsNotas, "PC_TOTALS"), currencyOf(cdsNotas, "PERC_ISS")));
}

void TdmNota::cdsNotasQTDE_VOLValidate(TField& Sender) {
    // Gross weight comes from the volume count, the configured weight per volume and the header's
    // net weight, in floating point rather than the exact currency sums.
    const double peso = TCalculoNF::CalculaPesoBruto(
        Sender.AsFloat(), fLerConfigNumero(QStringLiteral("NOTAS"), QStringLiteral("PESO_VOLUME")).ToDouble(),
        cdsNotas.FieldByName("PESO_LIQ").AsFloat());
    cdsNotas.FieldByName("PESO_BRU").SetAsFloat(peso);
}

void TdmNota::cdsNotasVRDES_FINValidate(TField&) {
    CalculaLiquido();
}

void TdmNota::cdsNotasVLR_FRETEValidate(TField& Sender) {
    // The freight is spread inside one RecalculaItens run, so each posted item's lookups are read
    // once for the whole spread.
    RecalculaItens([&] { RateiaFrete(Sender.AsCurrency()); });
}

void TdmNota::RateiaFrete(Currency frete) {
    TClientDataSet& itens = cdsItensNF;
    // A pending item edit is finished first so the loops read stored values.
    itens.CheckBrowseMode();
    std::vector<Currency> pesos;
    // The weights are each item's PC_TOTAL, in the items' order.
    for (itens.First(); !itens.Eof(); itens.Next())
        pesos.push_back(currencyOf(itens, "PC_TOTAL"));
    const std::vector<Currency> partes = fRateiaProporcional(frete, pesos);
    size_t i = 0;
    // Each part is written and posted in the same order, stopping at whichever runs out first;
    // each post runs the freight validator and the header totals.
    for (itens.First(); !itens.Eof() && i < partes.size(); itens.Next(), ++i) {
        itens.Edit();
        Define(itens, "VLR_FRETE", partes[i]);
        itens.Post();
    }
}

void TdmNota::cdsNotasVLR_DESCValidate(TField& Sender) {
    RecalculaItens([&] { RateiaDesconto(Sender.AsCurrency()); });
}

void TdmNota::RateiaDesconto(Currency desconto) {
    TClientDataSet& itens = cdsItensNF;
    itens.CheckBrowseMode();
    // The basis of the spread: quantity x unit price of the items as they stand in memory, saved or not (PC_TOTAL
    // is already net of the discounts being replaced).
    Currency totalItens;
    // Items whose quantity times unit price is 0 or negative add nothing: 2 x 50 and 1 x -20 give
    // a basis of 100.
    for (itens.First(); !itens.Eof(); itens.Next()) {
        const Currency montante = Multiplica(currencyOf(itens, "QTDE"), currencyOf(itens, "PC_UNIT"));
        if (montante > Currency())
            totalItens = Soma({totalItens, montante});
    }
    // With no basis a zero discount is a no-op, and any other discount raises before any item
    // changes.
    if (totalItens == Currency()) {
        if (desconto != Currency())
            throw platform::Exception(QStringLiteral("Não há itens com valor para ratear o desconto."));
        return;
    }
    TCalculos().CRateitoDesconto(QStringLiteral("ITENS_NF"), cdsNotas.FieldByName("NR_INTEG").AsString(), desconto,
                                 itens, totalItens);
}

// ---- taxes of the current item ---------------------------------------------------------------------------------

void TdmNota::CalculaImpostosNota(Currency vPcTotal, Currency vAcres, Currency vReducao, Currency vPercIcms,
                                  Currency /*vIva*/, Currency vPercIpi, bool cIpiBicms) {
    TCalculos calc;
    // IPI is computed first and handed to the ICMS base together with the caller's cIpiBicms flag.
    const Currency ipi = calc.CCalcIpi(vPcTotal, vPercIpi);
    Define(cdsItensNF, "VLR_IPI", ipi);
    // Writing BASE_ICMS runs its validator, which sets VLR_ICMS from the row's PERC_ICMS; the
    // write that follows replaces it with the given rate.
    Define(cdsItensNF, "BASE_ICMS", calc.CBaseIcms(vPcTotal, vAcres, vReducao, ipi, cIpiBicms));
    // The rate applies to the base just set (as the column holds it), reduction and IPI included.
    Define(cdsItensNF, "VLR_ICMS", calc.CCalcIcms(currencyOf(cdsItensNF, "BASE_ICMS"), vPercIcms));
}

Currency TdmNota::fBuscaIcmsIntUF(const QString& UF) {
    // Remembered per UF only during a RecalculaItens run; outside one each call reads the table.
    return Lembrado(&Consultas::internas, UF, [this, &UF] { return LeIcmsIntUF(UF); });
}

Currency TdmNota::LeIcmsIntUF(const QString& UF) {
    try {
        cdsAux2.Close();
        // The first row by ID is taken, a null rate reads as 0, and a UF with no row also gives 0.
        cdsAux2.SetCommandText(
            QStringLiteral("select coalesce(ICMS_INT, 0) as ICMS_INT from ICMS where UF = :UF order by ID"));
        cdsAux2.Params.ParamByName("UF").SetAsString(UF);
        cdsAux2.Open();
        Currency interna;
        if (!cdsAux2.IsEmpty()) {
            cdsAux2.First();
            interna = currencyOf(cdsAux2, "ICMS_INT");
        }
        cdsAux2.Close();
        return interna;
    } catch (const std::exception& e) {
        cdsAux2.Close();
        msg.Information(QStringLiteral("Erro na funcao de buscar o icms.Verifique"));
        throw platform::Exception(
            QStringLiteral("Erro ao buscar a alíquota interna de ICMS de %1: %2").arg(UF, platform::errorMessage(e)));
    }
}

// Leaves the item's companion row open for editing: the existing one, or a new one holding the
// item's NR_ITENSNF and a fresh ID drawn by the same generator as item numbers. The caller must
// post it.
void TdmNota::FAbreNotasAux(int NR_ITENSNF) {
    TClientDataSet& aux = cdsItensNf_Aux;
    if (aux.Locate(QStringLiteral("NR_ITENSNF"), NR_ITENSNF)) {
        aux.Edit();
        return;
    }
    const int id = fCriaNrItensNF();
    aux.Append();
    aux.FieldByName("NR_ITENSNF").SetAsInteger(NR_ITENSNF);
    aux.FieldByName("ID").SetAsInteger(id);
}

// ---- services around an invoice ----------------------------------------------------------------------------------

void TdmNota::DemonstSusbTrib(const QString& vNrInteg, const QString& vNome, const QString& vNrNota,
                              const QString& vNrPedido, int vCodigo, Currency vBaseIcms, Currency vValorIcms,
                              Currency vValorProd, Currency vValorNota, Currency vBaseSubs, Currency vIcmsSubs,
                              Currency vFecap, const QDateTime& vData) {
    TClientDataSet& ds = cdsDemSubsTrib;
    // The statement always holds exactly one row: an open dataset is emptied, a closed one is
    // created from the definitions set in the constructor.
    if (ds.Active())
        ds.EmptyDataSet();
    else
        ds.CreateDataSet();
    ds.Append();
    ds.FieldByName("NR_INTEG").SetAsString(vNrInteg);
    ds.FieldByName("NOME").SetAsString(vNome);
    ds.FieldByName("NR_NOTA").SetAsString(vNrNota);
    ds.FieldByName("NR_PEDIDO").SetAsString(vNrPedido);
    ds.FieldByName("COD_CLI").SetAsInteger(vCodigo);
    const std::pair<const char*, Currency> valores[] = {
        {"BASE_ICMS", vBaseIcms},  {"VLR_ICMS", vValorIcms},  {"VLR_TOT_PR", vValorProd}, {"VLR_TOT_NF", vValorNota},
        {"TBASE_SUBS", vBaseSubs}, {"TICMS_SUBS", vIcmsSubs}, {"FECAP", vFecap}};
    for (const auto& [campo, valor] : valores)
        Define(ds, campo, valor);
    ds.FieldByName("DATA_EMI").SetAsDateTime(vData);
    ds.Post();
}

bool TdmNota::fVericaPedidoImporta(const QString& vNrPedido) {
    // True when any stored invoice carries this order number.
    cdsAux.Close();
    cdsAux.SetCommandText(QStringLiteral("select NR_INTEG from NOTAS where NR_PEDIDO = :NR_PEDIDO"));
    cdsAux.Params.ParamByName("NR_PEDIDO").SetAsString(vNrPedido);
    cdsAux.Open();
    const bool importado = !cdsAux.IsEmpty();
    cdsAux.Close();
    return importado;
}

bool TdmNota::fVerificaTotalPedido(const QString& vNrPedido, const QString& vNrInteg) {
    // With the check off in the configuration every order passes; with it on, an empty order
    // number fails.
    if (fLerConfig(QStringLiteral("NOTAS"), QStringLiteral("VERIFICARVLRPEDIDO")) != u"SIM")
        return true;
    if (vNrPedido.isEmpty())
        return false;
    // The order by its key when the caller gives it (and it is that order), else by its number alone.
    auto lerPedido = [this](const QString& texto, const platform::data::ParamTexts& parametros) {
        cdsAux.Close();
        cdsAux.SetCommandText(texto);
        platform::data::setParamsAsString(cdsAux.Params, parametros);
        cdsAux.Open();
        const int linhas = cdsAux.RecordCount();
        const Currency total = linhas == 1 ? currencyOf(cdsAux, "VLR_TOT_NF") : Currency();
        cdsAux.Close();
        return std::pair{linhas, total};
    };
    // A blank key skips the first query by counting no rows, so the lookup by number alone runs.
    auto [pedidos, totalPedido] =
        vNrInteg.trimmed().isEmpty()
            ? std::pair{0, Currency()}
            : lerPedido(QStringLiteral("select VLR_TOT_NF from PEDIDO where NR_INTEG = :NR_INTEG and NR_PEDIDO = "
                                       ":NR_PEDIDO"),
                        {{QStringLiteral("NR_INTEG"), vNrInteg.trimmed()}, {QStringLiteral("NR_PEDIDO"), vNrPedido}});
    // A key that matches no order with this number falls back to the number alone.
    if (pedidos != 1)
        std::tie(pedidos, totalPedido) =
            lerPedido(QStringLiteral("select VLR_TOT_NF from PEDIDO where NR_PEDIDO = :NR_PEDIDO"),
                      {{QStringLiteral("NR_PEDIDO"), vNrPedido}});
    if (pedidos != 1) {
        msg.Information(pedidos == 0 ? QStringLiteral("O pedido %1 não foi encontrado.").arg(vNrPedido)
                                     : QStringLiteral("Há mais de um pedido com o número %1.").arg(vNrPedido));
        return false;
    }
    // For an order of 500.00 and TOT_DESC of 20.00 the expected value is 480.00, and an invoice
    // total of 480.004 rounds to 480.00 and passes.
    const Currency esperado = fArredondaTexto(2, Soma({totalPedido, -currencyOf(cdsNotas, "TOT_DESC")}));
    if (fArredondaTexto(2, currencyOf(cdsNotas, "VLR_TOT_NF")) == esperado)
        return true;
    msg.Information(QStringLiteral("O valor da nota difere ao valor do pedido. Refaça a importação!"));
    return false;
}

void TdmNota::CadastrarMDF(int vNrMdf, const QString& vChave, const QDate& vData, int cUF, int cMun,
                           const QString& vProtocolo) {
    TCadastro cadastro;
    // The MDF row is opened for inclusion through TCadastro, filled and saved by the same helper,
    // starting with status AB.
    cadastro.pAbrirCadastro(cdsCadMDF, QStringLiteral("I"), QStringLiteral("I"), QStringLiteral("-1"));
    cdsCadMDF.FieldByName("NR_MDF").SetAsInteger(vNrMdf);
    cdsCadMDF.FieldByName("STATUS").SetAsString(QStringLiteral("AB"));
    cdsCadMDF.FieldByName("DATA").SetAsDateTime(QDateTime(vData, QTime()));
    cdsCadMDF.FieldByName("CHAVE").SetAsString(vChave);
    cdsCadMDF.FieldByName("CUF").SetAsInteger(cUF);
    cdsCadMDF.FieldByName("CMUN").SetAsInteger(cMun);
    cdsCadMDF.FieldByName("PROTOCOLO").SetAsString(vProtocolo);
    cadastro.fGravaRegistros(cdsCadMDF);
}

void TdmNota::BaixaCancMDF(const QString& vStatus, const QString& vParam, const QDate& vDataBaixa) {
    TCadastro cadastro;
    // vParam identifies the MDF row to change; only status and the closing date are written.
    cadastro.pAbrirCadastro(cdsCadMDF, QStringLiteral("E"), QStringLiteral("I"), vParam);
    cdsCadMDF.FieldByName("STATUS").SetAsString(vStatus);
    cdsCadMDF.FieldByName("DATA_BX").SetAsDateTime(QDateTime(vDataBaixa, QTime()));
    cadastro.fGravaRegistros(cdsCadMDF);
}

// ---- a new invoice from sales orders -------------------------------------------------------------------------------

void TdmNota::DadosNota(const QString& vTipNF) {
    // Fills the identity of a new header row, which the caller must already have open for editing.
    auto texto = [this](const char* campo, const QString& valor) {
        cdsNotas.FieldByName(QLatin1String(campo)).SetAsString(valor);
    };
    texto("NR_INTEG", fCriaNrInteg());
    cdsNotas.FieldByName("DATA_EMI").SetAsDateTime(QDateTime(platform::Today(), QTime()));
    // The invoice type is the text before the first '-', spaces removed: "NF - Nota" gives NF; any
    // other text gives NE, and the number is drawn for that type.
    const QString codigo = vTipNF.section(u'-', 0, 0).remove(u' ');
    const QString status = codigo == u"NF" ? QStringLiteral("NF") : QStringLiteral("NE");
    texto("STATUS", status);
    texto("TIPO_NF", status);
    texto("NR_NOTA", fGeraNrNota(status));
    const QString frete = fLerConfig(QStringLiteral("NOTAS"), QStringLiteral("TPFRETE"));
    // Any freight setting other than the two shown leaves the field empty.
    texto("TIPO_FRETE", frete == u"EMITENTE"       ? QStringLiteral("0 - EMITENTE")
                        : frete == u"DESTINATARIO" ? QStringLiteral("1 - DESTINATÁRIO")
                                                   : QString());
    texto("E_S", QStringLiteral("S"));
    // Tomorrow is only a default exit date; the grouped invoice sets its own when completing the
    // header.
    cdsNotas.FieldByName("DATA_SAIDA").SetAsDateTime(QDateTime(platform::Today().addDays(1), QTime()));
    TClientDataSet& links = dmRegras->cdsNotasAux;
    // An order-link dataset not yet open is opened on an empty note number and cleared row by row,
    // so the invoice starts with no links; one already open is left as it is.
    if (!links.Active()) {
        links.Params.ParamByName("NR_NOTA").SetAsString(QString());
        links.Open();
        while (!links.IsEmpty())
            links.Delete();
    }
}

void TdmNota::InsereDadosNFPedido(const QString& vNrNota, const QString& vNrPedido, const QDateTime& vDtNota,
                                  Currency vVrAcrescimo, const QString& vNrInteg) {
    const QString nota = vNrNota.trimmed();
    // The order is found by NR_INTEG when one is given, else by NR_PEDIDO, which updates every
    // order sharing that number.
    const bool porChave = !vNrInteg.trimmed().isEmpty();
    QString texto =
        QStringLiteral("update PEDIDO set TIPO_NF = 'NF', DT_NOTA = :DT_NOTA, VR_ACRESCIMO = :VR_ACRESCIMO");
    // A blank invoice number leaves the order's NR_NOTA unchanged; TIPO_NF is always set to NF.
    if (!nota.isEmpty())
        texto += QStringLiteral(", NR_NOTA = :NR_NOTA");
    texto += porChave ? QStringLiteral(" where NR_INTEG = :CHAVE") : QStringLiteral(" where NR_PEDIDO = :CHAVE");
    cdsAux.Close();
    cdsAux.SetCommandText(texto);
    cdsAux.Params.ParamByName("DT_NOTA").SetAsDateTime(vDtNota);
    // The addition is truncated to two places: 12.349 is stored as 12.34.
    cdsAux.Params.ParamByName("VR_ACRESCIMO").SetAsCurrency(fTruncaTexto(2, vVrAcrescimo));
    if (!nota.isEmpty())
        cdsAux.Params.ParamByName("NR_NOTA").SetAsString(nota);
    cdsAux.Params.ParamByName("CHAVE").SetAsString(porChave ? vNrInteg.trimmed() : vNrPedido.trimmed());
    cdsAux.Execute();
}
