#include "common/Generico.controller.lib.h"
#include "platform/system/RegistryStore.h"

#include "TempFolder.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <limits>

using platform::system::ERegistryException;
using platform::system::registryFilePath;
using platform::system::TRegistry;

namespace {

const QString emulationKey =
    QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");

// Points the user's configuration folder at a folder of the test's own (Qt's test locations under a
// temporary home), so the store starts empty and nothing of the real user is touched.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }
    void TearDown() override {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", oldHome);
    }

    QString storeText() const {
        QFile f(registryFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void writeStore(const QByteArray& text) const {
        QDir().mkpath(QFileInfo(registryFilePath()).absolutePath());
        QFile f(registryFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QString programa() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

    TempFolder home;
    QByteArray oldHome;
};

} // namespace

TEST_F(RegistryStoreTest, StoreLivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(registryFilePath(), home.path() + QStringLiteral("/.qttest/config/pixadro/registry.ini"));
}

TEST_F(RegistryStoreTest, EmulatedIEWritesAndRemovesTheProgramsValue) {
    TLib lib;
    lib.EmulatedIE(11900);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(emulationKey, false));
        EXPECT_EQ(reg.ReadInteger(programa()), 11900);
        reg.WriteInteger(QStringLiteral("outro.exe"), 11001);
    }
    EXPECT_TRUE(storeText().contains(QStringLiteral("[HKEY_CURRENT_USER\\") + emulationKey + QStringLiteral("]\n\"") +
                                     programa() + QStringLiteral("\"=dword:00002e7c\n")))
        << storeText().toStdString();

    lib.EmulatedIE(7000);
    lib.EmulatedIE(0);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(emulationKey, false)) << "the key stays";
    EXPECT_FALSE(reg.ValueExists(programa()));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("outro.exe")), 11001) << "other programs keep their values";

    lib.EmulatedIE(0); // nothing left to remove
    EXPECT_FALSE(reg.ValueExists(programa()));
}

TEST_F(RegistryStoreTest, EmulatedIEWithZeroOnAnEmptyStoreCreatesOnlyTheKey) {
    TLib lib;
    lib.EmulatedIE(0);
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(emulationKey));
    ASSERT_TRUE(reg.OpenKey(emulationKey, false));
    EXPECT_FALSE(reg.ValueExists(programa()));
}

TEST_F(RegistryStoreTest, EmulatedIEIgnoresAStoreThatCannotBeWritten) {
    // A plain file where the store's folder should be.
    const QString folder = QFileInfo(registryFilePath()).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TLib lib;
    EXPECT_NO_THROW(lib.EmulatedIE(11900));
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(emulationKey, true));
    EXPECT_FALSE(reg.KeyExists(emulationKey));
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("x"), 1), ERegistryException) << "no key is open";
}

TEST_F(RegistryStoreTest, KeysAndValueNamesIgnoreLetterCase) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Vendor\\App"), true));
    reg.WriteInteger(QStringLiteral("Nivel"), 3);
    reg.CloseKey();

    TRegistry outro;
    EXPECT_FALSE(outro.OpenKey(QStringLiteral("SOFTWARE\\VENDOR\\OUTRO"), false));
    ASSERT_TRUE(outro.OpenKey(QStringLiteral("\\SOFTWARE\\vendor\\app\\"), false));
    EXPECT_EQ(outro.CurrentPath(), QStringLiteral("SOFTWARE\\vendor\\app"));
    EXPECT_EQ(outro.ReadInteger(QStringLiteral("NIVEL")), 3);
    outro.WriteInteger(QStringLiteral("nivel"), 4);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("software\\VENDOR"))) << "parents come with their keys";
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("\\")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Vend")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Vendor\\App"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Nivel")), 4);
    EXPECT_EQ(storeText().count(QStringLiteral("ivel\"=")), 1) << "one value, not two";
}

TEST_F(RegistryStoreTest, ValuesKeepTheirTypeAndText) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Pixadro"), true));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Tipos"), true)) << "relative to the open key";
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Pixadro\\Tipos"));
    struct Case {
        const char* name;
        const char* text;
    } texts[] = {
        {"vazio", ""},
        {"aspas \"e\" barra \\", "C:\\Arquivos \"x\""},
        {"linhas", "um\ndois\r\ntrês"},
        {"acentos", "Configuração ção"},
        {"igual=ponto;virgula", "[seção]"},
    };
    for (const Case& k : texts)
        reg.WriteString(QString::fromUtf8(k.name), QString::fromUtf8(k.text));
    const qint32 numbers[] = {0, 1, -1, 11900, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    for (qint32 n : numbers)
        reg.WriteInteger(QStringLiteral("n%1").arg(n), n);

    TRegistry leitor;
    ASSERT_TRUE(leitor.OpenKey(QStringLiteral("Software\\Pixadro\\Tipos"), false));
    for (const Case& k : texts)
        EXPECT_EQ(leitor.ReadString(QString::fromUtf8(k.name)), QString::fromUtf8(k.text)) << k.name;
    for (qint32 n : numbers)
        EXPECT_EQ(leitor.ReadInteger(QStringLiteral("n%1").arg(n)), n);
    EXPECT_EQ(leitor.ReadString(QStringLiteral("nao existe")), QString());
    EXPECT_THROW(leitor.ReadInteger(QStringLiteral("nao existe")), ERegistryException);
    EXPECT_THROW(leitor.ReadInteger(QStringLiteral("vazio")), ERegistryException);
    EXPECT_THROW(leitor.ReadString(QStringLiteral("n1")), ERegistryException);
    EXPECT_TRUE(leitor.DeleteValue(QStringLiteral("N1")));
    EXPECT_FALSE(leitor.DeleteValue(QStringLiteral("n1")));
    EXPECT_FALSE(leitor.ValueExists(QStringLiteral("n1")));
}

TEST_F(RegistryStoreTest, ReadsAStoreWrittenByHandAndPassesOverWhatItDoesNotKnow) {
    writeStore("; comentario\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Alheio]\n"
               "\"x\"=dword:00000001\n"
               "[HKEY_CURRENT_USER\\Software\\Feito]\n"
               "\"a\"=dword:0000002A\n"
               "\"b\"=hex:01,02\n"
               "linha solta\n"
               "  \"c\"=\"texto\"  \n"
               "\"d\"=dword:123456789\n");
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Alheio")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Feito"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("a")), 42);
    EXPECT_EQ(reg.ReadString(QStringLiteral("c")), QStringLiteral("texto"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("b")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("d")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("x")));
}
