#pragma once

#include <QString>

namespace platform {

// Folder of the running executable, with its trailing '/'. The working directory plays no part.
QString executableFolder();

// Makes executableFolder() answer the folder of exePath instead of the real executable's;
// an empty text goes back to the real executable.
void setExecutablePathForTesting(const QString& exePath);

// The installation's local settings: config.ini beside the executable.
QString configIniPath();

// Installation settings (such as the database administrator's password): pixadro.ini beside the
// executable, read with the profile routines; callers supply the defaults.
QString installationSettingsPath();

// The key that protects stored passwords: config.key beside the executable.
QString secretKeyPath();

} // namespace platform
