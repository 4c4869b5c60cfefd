#include "common/Generico.controller.lib.h"

#include "common/ColorNames.h"
#include "common/uFuncoes.h"
#include "platform/core/Clock.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "platform/data/FieldTypes.h"
#include "platform/system/NetworkCheck.h"
#include "platform/system/RegistryStore.h"
#include "platform/system/VersionResource.h"
#include "platform/widgets/DataGrid.h"
#include "receivables/uDmRegras.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <array>

namespace {

const QString browserEmulationKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");

QString programFileName() {
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).fileName();
}

// The date separator of the format settings: the first character of the short date format that is not
// part of a field.
QString dateSeparator() {
    for (QChar c : platform::data::formatSettings().ShortDateFormat)
        if (!c.isLetter())
            return QString(c);
    return QStringLiteral("/");
}

} // namespace

TLib::TLib() = default;

void TLib::DefinePadraoGrid(platform::widgets::TDataGrid* Grid) {
    if (!Grid)
        return;
    FCorLinhaAtiva = QStringLiteral("clGradientActiveCaption");
    FCorEven = fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("COREVEN"));
    FCorZebra = fLerConfig(QStringLiteral("SISTEMA"), QStringLiteral("CORZEBRA"));
    if (!FCorLinhaAtiva.isEmpty())
        Grid->SetColorActiveRow(platform::StringToColor(FCorLinhaAtiva));
    if (!FCorEven.isEmpty())
        Grid->SetColorEven(platform::StringToColor(FCorEven));
    if (!FCorZebra.isEmpty())
        Grid->SetColorOdd(platform::StringToColor(FCorZebra));
}

void TLib::EmulatedIE(int Versao) {
    try {
        const QString programa = programFileName();
        platform::system::TRegistry reg;
        if (reg.OpenKey(browserEmulationKey, true)) {
            if (Versao != 0)
                reg.WriteInteger(programa, Versao);
            else
                reg.DeleteValue(programa);
            reg.CloseKey();
        }
    } catch (...) {
        // The emulation level is a nicety; a store that cannot be written leaves it as it was.
    }
}

bool TLib::FVerificaInternet() {
    try {
        return platform::system::InternetGetConnectedState();
    } catch (const std::exception& e) {
        platform::messages().ShowMessage(QStringLiteral("Erro na função [fVerificaInternet]:  ") +
                                         platform::errorMessage(e));
        return false;
    }
}

QString TLib::MostraHorarioLogado() {
    return QStringLiteral("Logado às: ") + platform::Now().time().toString(QStringLiteral("HH:mm"));
}

QString TLib::MostraSemanaData() {
    static const std::array<QString, 7> dias = {
        QStringLiteral("Domingo  "),      QStringLiteral("Segunda-Feira  "), QStringLiteral("Terça-Feira  "),
        QStringLiteral("Quarta-Feira  "), QStringLiteral("Quinta-Feira  "),  QStringLiteral("Sexta-Feira  "),
        QStringLiteral("Sábado "),
    };
    const QDate hoje = platform::Today();
    const QString sep = dateSeparator();
    return dias[size_t(hoje.dayOfWeek() % 7)] + QStringLiteral("-") +
           hoje.toString(QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yyyy"));
}

QString TLib::FileVersion(const QString& path) {
    const auto info = platform::system::ReadFixedFileInfo(path);
    if (!info)
        return {};
    return QStringLiteral("%1.%2.%3.%4")
        .arg(info->FileVersionMS >> 16)
        .arg(info->FileVersionMS & 0xFFFF)
        .arg(info->FileVersionLS >> 16)
        .arg(info->FileVersionLS & 0xFFFF)
        .left(255);
}

void TLib::BuscarCep(const QString& vCEP) {
    Q_UNUSED(vCEP);
    const QList<platform::TCepEndereco> enderecos = ACBrCEP1 ? ACBrCEP1->Enderecos() : QList<platform::TCepEndereco>();
    if (enderecos.isEmpty()) {
        FLogradouro.clear();
        FBairro.clear();
        FCidade.clear();
        FUf.clear();
        return;
    }
    for (const platform::TCepEndereco& e : enderecos) {
        FLogradouro = (e.Tipo_Logradouro + QStringLiteral(" ") + e.Logradouro).toUpper();
        FBairro = e.Bairro.toUpper();
        FCidade = fTiraAcento(e.Municipio).toUpper();
        FUf = e.UF.toUpper();
    }
}
