#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

namespace platform {

namespace {

std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& overridePath() {
    static QString path;
    return path;
}

QString currentExecutablePath() {
    {
        std::lock_guard lock(overrideMutex());
        if (!overridePath().isEmpty())
            return overridePath();
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace

QString executableFolder() {
    const QString exePath = currentExecutablePath();
    const qsizetype slash = exePath.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        return exePath.left(slash + 1);
    // A bare file name: its folder is only known relative to where we are; make it absolute.
    QString folder = QFileInfo(exePath).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

void setExecutablePathForTesting(const QString& exePath) {
    std::lock_guard lock(overrideMutex());
    overridePath() = exePath;
}

QString configIniPath() {
    return executableFolder() + QStringLiteral("config.ini");
}

QString installationSettingsPath() {
    return executableFolder() + QStringLiteral("pixadro.ini");
}

QString secretKeyPath() {
    return executableFolder() + QStringLiteral("config.key");
}

} // namespace platform
