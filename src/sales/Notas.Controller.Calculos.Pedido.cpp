// Discounts of an order and the recount of its stored totals.
#include "sales/Notas.Controller.Calculos.h"

#include "common/Autorizacao.h"
#include "connection/uDmConexao.h"
#include "platform/core/Errors.h"
#include "platform/core/StatusWindow.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/FieldTypes.h"
#include "platform/data/SqlQuery.h"
#include "receivables/uDmRegras.h"
#include "sales/CalculoExato.h"

#include <memory>
#include <optional>

using platform::Currency;
using platform::data::TClientDataSet;
using namespace CalculoExato;

namespace {

// The discount percentage the operator may give without a supervisor; 0 means no limit.
Currency LimiteDesconto() {
    return fLerConfigNumero(QStringLiteral("VENDAS"), QStringLiteral("LIMITE_DESC"));
}

// Whether a percentage may be given under a limit (0 or less means none): within it, or a supervisor authorised it.
bool PercentualPermitido(Currency vPerc, Currency limite) {
    if (limite > Currency() && vPerc > limite)
        return fPedeAutorizacao(QStringLiteral("ADM"));
    return true;
}

// Raw units of one cent.
constexpr Int128 Centavo = Pow10(2);

} // namespace

Currency fLerConfigNumero(const QString& vSessao, const QString& vConteudo) {
    const QString texto = fLerConfig(vSessao, vConteudo);
    const QChar separador = platform::data::formatSettings().DecimalSeparator;
    QString t = texto.trimmed();
    std::optional<Currency> valor;
    if (separador == u'.' || !t.contains(u'.')) {
        t.replace(separador, u'.');
        valor = Currency::FromString(t);
    }
    if (!valor)
        throw platform::Exception(QStringLiteral("'%1' não é um valor numérico válido para a configuração %2 - %3.")
                                      .arg(texto, vSessao, vConteudo));
    return *valor;
}

Currency TCalculos::CTotalDsconto(Currency vBaseDesconto, Currency vPerc) const {
    const Currency limite = LimiteDesconto();
    // vPerc x vBase / 100 is raw x raw / 10^6 ten-thousandths; to the cent straight from the exact product.
    const Int128 centavos = DivideArredondando(Mul(vPerc.Raw(), vBaseDesconto.Raw()), Mul(Scale6, Centavo));
    const Currency valor = ToCurrency(Mul(centavos, Centavo));
    return PercentualPermitido(vPerc, limite) ? valor : Currency();
}

Currency TCalculos::CPercenualDesconto(Currency vValorTotal, Currency vValorDesconto) const {
    // The limit is read first, whatever the discount: a missing or malformed one raises even for no discount.
    const Currency limite = LimiteDesconto();
    if (vValorDesconto == Currency())
        return Currency();
    // vDesconto x 100 / vTotal in cents of a percent: raw x 10^4 / raw.
    const Int128 centavos = DivideArredondando(Mul(vValorDesconto.Raw(), Scale4), vValorTotal.Raw());
    const Currency percentual = ToCurrency(Mul(centavos, Centavo));
    return PercentualPermitido(percentual, limite) ? percentual : Currency();
}

void TCalculos::fDescontoUnitario(TClientDataSet& vCdsItens) const {
    vCdsItens.First();
    while (!vCdsItens.Eof()) {
        const Currency total = vCdsItens.FieldByName("PC_TOTAL").AsCurrency();
        if (total > Currency()) {
            vCdsItens.Edit();
            platform::data::TField& desconto = vCdsItens.FieldByName("VLR_DESC");
            desconto.SetAsCurrency(
                ToCurrency(DivideArredondando(Mul(desconto.AsCurrency().Raw(), Scale4), total.Raw())));
            vCdsItens.Post();
        }
        vCdsItens.Next();
    }
}

void TCalculos::CAcertaValorPedido(TClientDataSet& vCds, bool vStatus) const {
    std::unique_ptr<platform::StatusWindow> status;
    try {
        if (vStatus) {
            status = platform::openStatusWindow();
            status->SetText(QStringLiteral("Aguarde... Calculando Totais do Pedido."));
            status->SetRange(vCds.RecordCount());
        }
        platform::data::TField* nrInteg = vCds.FindField(QStringLiteral("NRINTEG"));
        if (!nrInteg)
            nrInteg = &vCds.FieldByName("NR_INTEG");
        platform::data::TSQLStoredProc& sp = dmRegras->SPTotalPedido;
        sp.SQLConnection = &DmConexao->FBConnection;
        vCds.First();
        if (!vCds.Eof())
            sp.Prepare();
        while (!vCds.Eof()) {
            sp.ParamByName("VNRINTEG").SetAsString(nrInteg->AsString());
            sp.ExecProc();
            if (status)
                status->Step(1);
            vCds.Next();
        }
    } catch (...) {
        if (status)
            status->Close();
        vCds.Close();
        throw;
    }
    if (status)
        status->Close();
    vCds.Close();
}
