#pragma once

#include <QString>

#include <functional>

namespace platform {

// Folder of the running executable, with its trailing '/'. The working directory plays no part.
QString executableFolder();

// Makes executableFolder() answer the folder of exePath instead of the real executable's;
// an empty text goes back to the real executable.
void setExecutablePathForTesting(const QString& exePath);

// What decides where the settings files live.
struct SettingsPlaces {
    QString programFolder;                               // the executable's folder, with its '/'
    std::function<bool(const QString&)> programWritable; // whether that folder can take new files
    QString userFolder;                                  // the user's own folder, with its '/'
    QString defaultsFolder;                              // the administrator's defaults, with its '/'
};

// The places of this process: executableFolder(), programFolderWritable, $XDG_CONFIG_HOME/pixadro/
// ($HOME/.config/pixadro/ when XDG_CONFIG_HOME is unset, empty or relative) and /etc/pixadro/.
SettingsPlaces currentSettingsPlaces();

// Whether a program folder can take the settings files: this process may write there, and the folder
// does not lie in /usr (other than /usr/local), which belongs to the system's packages even for root.
bool programFolderWritable(const QString& folder);

// The one folder of the settings files (config.ini, config.key, pixadro.ini, the lookup grid's layout
// file), with its trailing '/':
// - the program folder when config.ini is there, or when it can take new files (a build folder, a
//   portable copy);
// - otherwise the user folder. When it does not exist yet it is made owner-only (0700, its missing
//   parents too), and every regular file of the defaults folder is copied into it, owner-only (0600);
//   a file the copy cannot read is left out. When the user folder cannot be made, the program folder.
QString settingsFolder(const SettingsPlaces& places);
// The same for this process's places.
QString settingsFolder();

// The installation's local settings: config.ini in settingsFolder().
QString configIniPath();

// Installation settings (such as the database administrator's password): pixadro.ini in
// settingsFolder(), read with the profile routines; callers supply the defaults.
QString installationSettingsPath();

// The key that protects stored passwords: config.key in settingsFolder().
QString secretKeyPath();

// A grid's layout file, fileName: as it stands (the working directory) while the settings live in the
// program folder; in the user folder otherwise.
QString gridLayoutPath(const QString& fileName);

} // namespace platform
