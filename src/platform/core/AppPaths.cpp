#include "platform/core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Makes folder and its missing parents owner-only; answers whether it is there, and sets made when
// folder itself was made now.
bool makeOwnerOnlyFolder(const QString& folder, bool& made) {
    made = false;
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !QFileInfo(parent).isDir()) {
        bool parentMade = false;
        if (!makeOwnerOnlyFolder(parent, parentMade))
            return false;
    }
    if (::mkdir(QFile::encodeName(clean).constData(), 0700) == 0) {
        made = true;
        return true;
    }
    return errno == EEXIST && QFileInfo(clean).isDir();
}

void copyDefaults(const QString& from, const QString& to) {
    const QDir defaults(from);
    if (!defaults.exists())
        return;
    for (const QFileInfo& file : defaults.entryInfoList(QDir::Files | QDir::Hidden | QDir::Readable)) {
        const QString target = to + file.fileName();
        if (QFile::copy(file.absoluteFilePath(), target))
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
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

SettingsPlaces currentSettingsPlaces() {
    SettingsPlaces places;
    places.programFolder = executableFolder();
    places.programWritable = programFolderWritable;
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!home.startsWith(QLatin1Char('/')))
        home = qEnvironmentVariable("HOME", QDir::homePath()) + QStringLiteral("/.config");
    places.userFolder = withSlash(home) + QStringLiteral("pixadro/");
    places.defaultsFolder = QStringLiteral("/etc/pixadro/");
    return places;
}

bool programFolderWritable(const QString& folder) {
    const QString clean = QDir::cleanPath(folder) + QLatin1Char('/');
    if (clean.startsWith(QLatin1String("/usr/")) && !clean.startsWith(QLatin1String("/usr/local/")))
        return false;
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString settingsFolder(const SettingsPlaces& places) {
    const QString program = withSlash(places.programFolder);
    if (QFileInfo::exists(program + QStringLiteral("config.ini")) ||
        (places.programWritable && places.programWritable(program)))
        return program;
    const QString user = withSlash(places.userFolder);
    bool made = false;
    if (!makeOwnerOnlyFolder(user, made))
        return program;
    if (made)
        copyDefaults(withSlash(places.defaultsFolder), user);
    return user;
}

QString settingsFolder() {
    return settingsFolder(currentSettingsPlaces());
}

QString configIniPath() {
    return settingsFolder() + QStringLiteral("config.ini");
}

QString installationSettingsPath() {
    return settingsFolder() + QStringLiteral("pixadro.ini");
}

QString secretKeyPath() {
    return settingsFolder() + QStringLiteral("config.key");
}

QString gridLayoutPath(const QString& fileName) {
    const SettingsPlaces places = currentSettingsPlaces();
    const QString folder = settingsFolder(places);
    return folder == withSlash(places.programFolder) ? fileName : folder + fileName;
}

} // namespace platform
