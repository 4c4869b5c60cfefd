#include "connection/uConfigINI.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/Secrets.h"

#include <exception>

namespace {

bool isPasswordKey(const QString& section, const QString& key) {
    return section.trimmed().compare(QLatin1String("CONEXAO"), Qt::CaseInsensitive) == 0 &&
           key.trimmed().compare(QLatin1String("SENHA"), Qt::CaseInsensitive) == 0;
}

QString failureText(const QString& routine, const QString& message) {
    return QStringLiteral("Erro na função [") + routine + QStringLiteral("]:  ") + message;
}

// Runs body; any error becomes the text of its message.
template <typename Body> bool guarded(Body&& body, QString& error) {
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        error = platform::errorMessage(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    return false;
}

} // namespace

QString ConfigINI(const QString& section, const QString& key) {
    QString value;
    QString error;
    const bool ok = guarded(
        [&] {
            value = platform::GetPrivateProfileString(section, key, QString(), platform::configIniPath());
            if (isPasswordKey(section, key))
                value = platform::revealSecret(value, platform::secretKeyPath());
        },
        error);
    if (ok)
        return value;
    platform::messages().ShowMessage(failureText(QStringLiteral("ConfigINI"), error));
    return QString();
}

void GravaINI(const QString& section, const QString& key, const QString& value) {
    QString error;
    const bool ok = guarded(
        [&] {
            const QString stored =
                isPasswordKey(section, key) ? platform::protectSecret(value, platform::secretKeyPath()) : value;
            platform::WritePrivateProfileString(section, key, stored, platform::configIniPath());
        },
        error);
    if (!ok)
        platform::messages().Msg(platform::MsgStyle::Warning, failureText(QStringLiteral("GravaINI"), error));
}

QString LerConfiguracaoInstalacao(const QString& section, const QString& key, const QString& defaultValue) {
    QString value;
    QString error;
    const bool ok = guarded(
        [&] {
            value = platform::GetPrivateProfileString(section, key, defaultValue, platform::installationSettingsPath());
            if (platform::isProtectedSecret(value))
                value = platform::revealSecret(value, platform::secretKeyPath());
        },
        error);
    if (ok)
        return value;
    platform::messages().ShowMessage(failureText(QStringLiteral("LerConfiguracaoInstalacao"), error));
    return defaultValue;
}
