#include "connection/uConfigINI.h"
#include "platform/core/AppPaths.h"

#include "support/MessageRecorder.h"

#include "TempFolder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A program folder, a user's configuration home and an administrator's defaults, all temporary.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(program()));
        ASSERT_TRUE(QDir().mkpath(defaults()));
        ASSERT_TRUE(QDir().mkpath(defaults() + "sub"));
        root.write("etc/pixadro/config.ini", "[CONEXAO]\r\nTIPO=LOCAL\r\nCAMINHO=servidor:/dados/loja.fdb\r\n");
        root.write("etc/pixadro/pixadro.ini", "[AJUDA]\r\nSITE=\r\n");
        root.write("etc/pixadro/config.key", "0123456789abcdef");
        root.write("etc/pixadro/sub/nested.ini", "x");
    }

    QString program() const { return root.filePath("opt/pixadro/"); }
    QString defaults() const { return root.filePath("etc/pixadro/"); }
    QString user() const { return root.filePath("home/.config/pixadro/"); }

    platform::SettingsPlaces places(bool writable) const {
        return {program(), [writable](const QString&) { return writable; }, user(), defaults()};
    }

    TempFolder root;
    ScopedMessageRecorder recorder;
};

} // namespace

// The program folder serves whenever it can; only a folder that can neither hold nor take config.ini
// sends the settings to the user's own folder.
TEST_F(SettingsFolderTest, ProgramFolderWhileItServesElseTheUsersFolder) {
    struct Case {
        const char* name;
        bool configInProgram;
        bool writable;
        bool expectUser;
    } cases[] = {
        {"config.ini in a read-only program folder", true, false, false},
        {"writable program folder without config.ini", false, true, false},
        {"writable program folder with config.ini", true, true, false},
        {"read-only program folder without config.ini", false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QFile::remove(program() + "config.ini");
        QDir(root.filePath("home")).removeRecursively();
        if (k.configInProgram)
            root.write("opt/pixadro/config.ini", "[CONEXAO]\r\nTIPO=WEB\r\n");
        const QString folder = platform::settingsFolder(places(k.writable));
        EXPECT_EQ(folder, k.expectUser ? user() : program());
        EXPECT_EQ(QFileInfo::exists(user()), k.expectUser) << "the user's folder is made only when it is used";
    }
}

TEST_F(SettingsFolderTest, FirstUseMakesAnOwnerOnlyFolderWithTheAdministratorsDefaults) {
    ASSERT_EQ(platform::settingsFolder(places(false)), user());
    EXPECT_EQ(modeOf(user()), mode_t(0700));
    EXPECT_EQ(modeOf(root.filePath("home/.config")), mode_t(0700)) << "a missing parent is made owner-only too";
    for (const char* name : {"config.ini", "pixadro.ini", "config.key"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readAll(user() + name), readAll(defaults() + name));
        EXPECT_EQ(modeOf(user() + name), mode_t(0600));
    }
    EXPECT_FALSE(QFileInfo::exists(user() + "sub")) << "only the defaults folder's own files";

    // Later uses keep the user's own files: a changed value stays, a removed file stays removed.
    root.write("home/.config/pixadro/config.ini", "[CONEXAO]\r\nTIPO=WEB\r\n");
    ASSERT_TRUE(QFile::remove(user() + "pixadro.ini"));
    EXPECT_EQ(platform::settingsFolder(places(false)), user());
    EXPECT_EQ(readAll(user() + "config.ini"), "[CONEXAO]\r\nTIPO=WEB\r\n");
    EXPECT_FALSE(QFileInfo::exists(user() + "pixadro.ini"));
}

TEST_F(SettingsFolderTest, WithoutDefaultsOrWithoutAUserFolder) {
    // No /etc/pixadro: an empty folder of the user's.
    platform::SettingsPlaces p = places(false);
    p.defaultsFolder = root.filePath("etc/nothing/");
    EXPECT_EQ(platform::settingsFolder(p), user());
    EXPECT_TRUE(QDir(user()).isEmpty());

    // A user folder that cannot be made (its parent is a file): the program folder, as before, where
    // writing then fails with the settings file's own message.
    root.write("blocked", "a file");
    p.userFolder = root.filePath("blocked/pixadro/");
    EXPECT_EQ(platform::settingsFolder(p), program());
}

// The process's own places: a program under /usr is installed by the system, whoever runs it.
TEST_F(SettingsFolderTest, AnInstalledProgramKeepsItsSettingsInTheUsersFolder) {
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("home/.config")));
    platform::setExecutablePathForTesting(QStringLiteral("/usr/lib/pixadro/pixadro"));

    EXPECT_EQ(platform::configIniPath(), user() + "config.ini");
    EXPECT_EQ(platform::installationSettingsPath(), user() + "pixadro.ini");
    EXPECT_EQ(platform::secretKeyPath(), user() + "config.key");
    EXPECT_EQ(platform::gridLayoutPath("GridFormPesqProd.txt"), user() + "GridFormPesqProd.txt");
    GravaINI("CONEXAO", "CAMINHO", "servidor/3050:/dados/loja.fdb");
    EXPECT_EQ(ConfigINI("CONEXAO", "CAMINHO"), "servidor/3050:/dados/loja.fdb");
    EXPECT_TRUE(readAll(user() + "config.ini").contains("CAMINHO=servidor/3050:/dados/loja.fdb"));
    EXPECT_TRUE(recorder->entries.empty()) << qPrintable(recorder->texts().join('\n'));

    // A relative configuration home is ignored, as the XDG rules say: ~/.config.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(platform::currentSettingsPlaces().userFolder, QDir::homePath() + "/.config/pixadro/");

    // A writable program folder: everything beside the executable; the grid's layout in the working
    // directory, as always.
    platform::setExecutablePathForTesting(program() + "pixadro");
    EXPECT_EQ(platform::configIniPath(), program() + "config.ini");
    EXPECT_EQ(platform::gridLayoutPath("GridFormPesqProd.txt"), "GridFormPesqProd.txt");

    platform::setExecutablePathForTesting(QString());
    qputenv("XDG_CONFIG_HOME", before);
}

TEST_F(SettingsFolderTest, WhatCountsAsAWritableProgramFolder) {
    root.write("a-file", "x");
    struct Case {
        QString folder;
        bool writable;
    } cases[] = {
        {program(), true},    {root.filePath("missing/"), false}, {root.filePath("a-file"), false},
        {"/usr/lib/", false}, {"/usr/lib/pixadro/", false},       {"/usr/bin", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(platform::programFolderWritable(k.folder), k.writable) << qPrintable(k.folder);
}
