/*
 * Tests the INI settings functions against files in a temporary folder that stands for the
 * executable's folder. ConfigINI and GravaINI use config.ini, LerConfiguracaoInstalacao reads
 * pixadro.ini, and the CONEXAO/SENHA value is stored protected with a key kept in config.key.
 * SetUp sets the executable path and TearDown clears it. The recorder collects every message
 * shown, so each test checks both the returned text and exactly which messages appeared.
 */
#include "connection/uConfigINI.h"
#include "platform/core/AppPaths.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/Secrets.h"

#include "support/MessageRecorder.h"

#include "TempFolder.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A temporary folder that stands for the executable's folder.
class ConfigINITest : public ::testing::Test {
protected:
    // Every path the functions use is derived from this executable path, so all files land in the
    // temporary folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::setExecutablePathForTesting(dir.filePath("pixadro"));
    }
    // Clears the override so later code sees the real executable path.
    void TearDown() override { platform::setExecutablePathForTesting(QString()); }

    QString path(const QString& name = QStringLiteral("config.ini")) const { return dir.filePath(name); }

    // Writes raw bytes, so tests control line endings and encoding exactly.
    void writeBytes(const QByteArray& bytes, const QString& name = QStringLiteral("config.ini")) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Gives an empty array when the file cannot be opened.
    QByteArray readBytes(const QString& name = QStringLiteral("config.ini")) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempFolder dir;
    ScopedMessageRecorder recorder;
};

TEST_F(ConfigINITest, FilesLiveBesideTheExecutable) {
    const QString folder = dir.path() + "/";
    EXPECT_EQ(platform::executableFolder(), folder);
    EXPECT_EQ(platform::configIniPath(), folder + "config.ini");
    EXPECT_EQ(platform::installationSettingsPath(), folder + "pixadro.ini");
    EXPECT_EQ(platform::secretKeyPath(), folder + "config.key");

    // Without the override: the real executable's folder, whatever the working directory.
    platform::setExecutablePathForTesting(QString());
    const QString previous = QDir::currentPath();
    // Moves into the temporary folder, so a result that followed the working directory would equal
    // folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString real = platform::executableFolder();
    // Restores the working directory before the checks, so a failed expectation leaves it as it
    // was.
    QDir::setCurrent(previous);
    EXPECT_EQ(real, QCoreApplication::applicationDirPath() + "/");
    EXPECT_NE(real, folder);
}

TEST_F(ConfigINITest, NoFileReadsEmptyAndFirstWriteCreatesIt) {
    ASSERT_FALSE(QFile::exists(path()));
    // A missing file reads as empty for both a plain key and the protected password.
    EXPECT_EQ(ConfigINI("CONEXAO", "TIPO"), "");
    EXPECT_EQ(ConfigINI("CONEXAO", "SENHA"), "");
    EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";

    GravaINI("CONEXAO", "TIPO", "LOCAL");
    EXPECT_EQ(readBytes(), "[CONEXAO]\r\nTIPO=LOCAL\r\n") << "written as Windows writes it";
    EXPECT_EQ(ConfigINI("CONEXAO", "TIPO"), "LOCAL");
    // A missing file is not an error: nothing is shown.
    EXPECT_TRUE(recorder->entries.empty()) << qPrintable(recorder->texts().join('\n'));
}

TEST_F(ConfigINITest, ReadsHandWrittenFile) {
    // Encodes the last line as Windows-1252, so the accented letters are single bytes the reader
    // must decode.
    QStringEncoder toWindows1252("Windows-1252");
    const QByteArray file = "[conexao]\r\n"
                            "tipo=local\r\n"
                            "HOSTNAME =   LOCAL   \r\n"
                            "SENHA=plainpass\r\n"
                            "[EMPRESA]\r\n" +
                            QByteArray(toWindows1252(QString::fromUtf8("RAZAO=Padaria São João Ltda\r\n")));
    writeBytes(file);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"CONEXAO", "TIPO", "local"},      // found whatever the case; the value is not changed
        {"CONEXAO", "HOSTNAME", "LOCAL"},  // blanks around dropped
        {"CONEXAO", "SENHA", "plainpass"}, // a plain password from an older file is used as is
        {"Conexao", "senha", "plainpass"}, {"EMPRESA", "RAZAO", "Padaria São João Ltda"}, // Windows-1252 text
        {"EMPRESA", "CNPJ", ""},           {"OUTRA", "TIPO", ""},
    };
    // Section and key names match in any case; values keep their own case.
    for (const Case& c : cases)
        EXPECT_EQ(ConfigINI(c.section, c.key), QString::fromUtf8(c.expected)) << c.section << "/" << c.key;
    EXPECT_TRUE(recorder->entries.empty()) << qPrintable(recorder->texts().join('\n'));
}

TEST_F(ConfigINITest, WriteReplacesInPlaceAndIsSeenAtOnce) {
    writeBytes("; config\r\n[CONEXAO]\r\nTIPO=WEB\r\nHOSTNAME=srv\r\n\r\n[EMPRESA]\r\nCNPJ=1\r\n");
    EXPECT_EQ(ConfigINI("CONEXAO", "TIPO"), "WEB");
    GravaINI("CONEXAO", "TIPO", "LOCAL");
    EXPECT_EQ(ConfigINI("CONEXAO", "TIPO"), "LOCAL");
    // A new key goes at the end of its section, before the blank line, and keeps its leading
    // blank; the comment line is kept too.
    GravaINI("CONEXAO", "CAMINHO", " C:\\dados\\banco.fdb");
    // A new section is appended at the end of the file.
    GravaINI("NOVA", "CHAVE", "1");
    EXPECT_EQ(readBytes(),
              "; config\r\n[CONEXAO]\r\nTIPO=LOCAL\r\nHOSTNAME=srv\r\nCAMINHO= C:\\dados\\banco.fdb\r\n\r\n"
              "[EMPRESA]\r\nCNPJ=1\r\n[NOVA]\r\nCHAVE=1\r\n");

    // Another program changing the file between two calls is seen: nothing is cached.
    writeBytes("[CONEXAO]\nTIPO=WEB\n");
    // LF-only line endings read as well.
    EXPECT_EQ(ConfigINI("CONEXAO", "TIPO"), "WEB");
    EXPECT_TRUE(recorder->entries.empty()) << qPrintable(recorder->texts().join('\n'));
}

TEST_F(ConfigINITest, PasswordIsStoredProtectedAndReadInPlain) {
    const QString password = QStringLiteral("Sup3r-Senha!");
    struct Case {
        const char* section;
        const char* key;
    };
    // Writing with lower-case names must still land on CONEXAO/SENHA and be protected.
    for (const Case c : {Case{"CONEXAO", "SENHA"}, Case{"conexao", "senha"}}) {
        GravaINI(c.section, c.key, password);
        const QByteArray bytes = readBytes();
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << bytes.toStdString();
        // The raw profile reader shows the stored form, not the plain text.
        const QString stored = platform::GetPrivateProfileString("CONEXAO", "SENHA", "", path());
        EXPECT_TRUE(stored.startsWith("ENC1:")) << qPrintable(stored);
        EXPECT_EQ(ConfigINI("CONEXAO", "SENHA"), password);
    }
    struct stat info {};
    // The key file exists after the first protected write and is open to its owner only.
    ASSERT_EQ(::stat(QFile::encodeName(path("config.key")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, mode_t(0600));

    // Only CONEXAO/SENHA is protected; other keys are written as given.
    GravaINI("EMPRESA", "SENHA", "visible");
    // A key that only begins with SENHA is not protected either.
    GravaINI("CONEXAO", "SENHAS", "visible2");
    EXPECT_EQ(platform::GetPrivateProfileString("EMPRESA", "SENHA", "", path()), "visible");
    EXPECT_EQ(platform::GetPrivateProfileString("CONEXAO", "SENHAS", "", path()), "visible2");
    EXPECT_TRUE(recorder->entries.empty()) << qPrintable(recorder->texts().join('\n'));
}

// A directory in place of the file fails even for root, unlike permission bits.
TEST_F(ConfigINITest, UnreadableFileShowsPlainMessageAndReadsEmpty) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("config.ini"));
    EXPECT_EQ(ConfigINI("CONEXAO", "TIPO"), "");
    // Exactly one plain message names the function and the path, and the read still returns.
    ASSERT_EQ(recorder->entries.size(), 1u);
    const auto& entry = recorder->entries.front();
    EXPECT_TRUE(entry.plain);
    EXPECT_TRUE(entry.text.startsWith(QString::fromUtf8("Erro na função [ConfigINI]:  Unable to read ") + path()))
        << qPrintable(entry.text);
}

TEST_F(ConfigINITest, DamagedPasswordShowsPlainMessageAndReadsEmpty) {
    GravaINI("CONEXAO", "SENHA", "segredo");
    const QString stored = platform::GetPrivateProfileString("CONEXAO", "SENHA", "", path());
    ASSERT_TRUE(stored.startsWith("ENC1:"));
    QString altered = stored;
    // Swaps the third-last character between A and B, which keeps a Base64 character but changes
    // the stored bytes.
    altered[altered.size() - 3] = altered[altered.size() - 3] == u'A' ? u'B' : u'A';

    struct Case {
        const char* name;
        QString value;
        bool removeKey;
    };
    const Case cases[] = {
        {"altered", altered, false},
        {"not Base64", "ENC1:%%%", false},
        {"key file gone", stored, true},
    };
    // The recorder is cleared per case so its one message belongs to that case; the key-file case
    // keeps the good value, so only the missing key explains the failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->entries.clear();
        platform::WritePrivateProfileString("CONEXAO", "SENHA", c.value, path());
        if (c.removeKey) {
            ASSERT_TRUE(QFile::remove(path("config.key")));
        }
        EXPECT_EQ(ConfigINI("CONEXAO", "SENHA"), "");
        ASSERT_EQ(recorder->entries.size(), 1u);
        const auto& entry = recorder->entries.front();
        EXPECT_TRUE(entry.plain);
        EXPECT_TRUE(entry.text.startsWith(
            QString::fromUtf8("Erro na função [ConfigINI]:  the stored password cannot be read: ")))
            << qPrintable(entry.text);
        // The plain password must not appear in the message.
        EXPECT_FALSE(entry.text.contains("segredo"));
    }
}

TEST_F(ConfigINITest, UnwritableFolderShowsWarningAndCarriesOn) {
    const QByteArray aFile = "not a folder";
    // A regular file used as a folder name, so nothing can be created beneath it.
    writeBytes(aFile, "notafolder");
    // Neither the program folder nor the user's folder can take the file.
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("notafolder/config")));
    // One program folder that does not exist and one under the regular file.
    const QString exePaths[] = {dir.filePath("missing/pixadro"), dir.filePath("notafolder/pixadro")};
    for (const QString& exePath : exePaths) {
        SCOPED_TRACE(exePath.toStdString());
        platform::setExecutablePathForTesting(exePath);
        struct Case {
            const char* key;
        };
        // A plain key and the protected password must each give exactly one warning naming the
        // program folder.
        for (const Case c : {Case{"TIPO"}, Case{"SENHA"}}) {
            recorder->entries.clear();
            GravaINI("CONEXAO", c.key, "LOCAL");
            ASSERT_EQ(recorder->entries.size(), 1u);
            const auto& entry = recorder->entries.front();
            // Write failures show a warning-style message, unlike the plain read failures.
            EXPECT_FALSE(entry.plain);
            EXPECT_EQ(entry.style, platform::MsgStyle::Warning);
            EXPECT_TRUE(entry.text.startsWith(QString::fromUtf8("Erro na função [GravaINI]:  ")))
                << qPrintable(entry.text);
            EXPECT_TRUE(entry.text.contains(platform::executableFolder())) << qPrintable(entry.text);
        }
    }
    // The regular file is left untouched.
    EXPECT_EQ(readBytes("notafolder"), aFile);
    // Restores the user's configuration folder variable for later tests.
    qputenv("XDG_CONFIG_HOME", configHome);
}

TEST_F(ConfigINITest, InstallationSettingsComeFromPixadroIni) {
    // Without pixadro.ini the given default comes back, with no message.
    EXPECT_EQ(LerConfiguracaoInstalacao("FIREBIRD", "SENHA", "masterkey"), "masterkey");

    platform::WritePrivateProfileString("FIREBIRD", "USUARIO", "ADMIN", path("pixadro.ini"));
    // The installation password is protected with the same key file config.ini uses.
    platform::WritePrivateProfileString("FIREBIRD", "SENHA", platform::protectSecret("f1rebird", path("config.key")),
                                        path("pixadro.ini"));
    EXPECT_EQ(LerConfiguracaoInstalacao("firebird", "usuario", "SYSDBA"), "ADMIN");
    EXPECT_EQ(LerConfiguracaoInstalacao("FIREBIRD", "SENHA", "masterkey"), "f1rebird");
    EXPECT_EQ(LerConfiguracaoInstalacao("FIREBIRD", "PORTA", "3050"), "3050");
    EXPECT_EQ(ConfigINI("FIREBIRD", "USUARIO"), "") << "config.ini is another file";
    EXPECT_TRUE(recorder->entries.empty()) << qPrintable(recorder->texts().join('\n'));

    // A damaged protected value falls back to the default and shows one message.
    platform::WritePrivateProfileString("FIREBIRD", "SENHA", "ENC1:damaged", path("pixadro.ini"));
    EXPECT_EQ(LerConfiguracaoInstalacao("FIREBIRD", "SENHA", "masterkey"), "masterkey");
    ASSERT_TRUE(QFile::remove(path("pixadro.ini")));
    // A folder in place of pixadro.ini falls back to the default and shows the second message.
    ASSERT_TRUE(QDir(dir.path()).mkdir("pixadro.ini"));
    EXPECT_EQ(LerConfiguracaoInstalacao("FIREBIRD", "USUARIO", "SYSDBA"), "SYSDBA");

    ASSERT_EQ(recorder->entries.size(), 2u);
    for (const auto& entry : recorder->entries) {
        EXPECT_TRUE(entry.plain);
        EXPECT_TRUE(entry.text.startsWith(QString::fromUtf8("Erro na função [LerConfiguracaoInstalacao]:  ")))
            << qPrintable(entry.text);
    }
}

} // namespace
