/*
 * Tests protectSecret, revealSecret and isProtectedSecret, which keep a password as the marker
 * "ENC1:" followed by Base64 text, sealed with a key held in a key file. protectSecret creates the
 * key file at the given path on first use. revealSecret returns any value without the marker as it
 * is, and unseals a marked value with the key read from the file. The fixture gives each test a
 * temporary folder and key file helpers. expectRevealFails checks that a refused value fails with
 * the fixed message prefix, names the reason, and never shows the password.
 */
#include "platform/core/Errors.h"
#include "platform/core/Secrets.h"

#include "TempFolder.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::isProtectedSecret;
using platform::protectSecret;
using platform::revealSecret;

namespace {

const QString kMarker = QStringLiteral("ENC1:");

// Gives mode_t(-1) when stat fails, so a missing file never matches an expected mode.
mode_t fileMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

class SecretsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString keyFile(const QString& name = QStringLiteral("config.key")) const { return dir.filePath(name); }

    void writeKeyFile(const QByteArray& content, const QString& name = QStringLiteral("config.key")) const {
        QFile file(keyFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    QByteArray readKeyFile(const QString& name = QStringLiteral("config.key")) const {
        QFile file(keyFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Expects revealSecret to fail with the documented prefix and without the password in the message.
    void expectRevealFails(const QString& stored, const QString& key, const QString& reasonPart,
                           const QString& secret = QStringLiteral("s3nh@Secreta")) {
        // The revealed text is not used; reaching ADD_FAILURE means revealSecret did not throw.
        try {
            const QString revealed = revealSecret(stored, key);
            ADD_FAILURE() << "revealed " << qPrintable(stored);
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith("the stored password cannot be read: ")) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(reasonPart)) << qPrintable(e.Message());
            // The password must not appear in the error text.
            EXPECT_FALSE(e.Message().contains(secret)) << qPrintable(e.Message());
        }
    }

    TempFolder dir;
};

TEST_F(SecretsTest, ProtectedFormRevealsTheSamePassword) {
    // Covers the empty password, one character, blanks at both ends, characters outside the BMP, a
    // password that itself starts with the marker, and a long one.
    const QString passwords[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("s3nh@Secreta"),
        QStringLiteral("  blanks kept  "),
        QString::fromUtf8("açãoé€ 東京 😀"),
        QStringLiteral("ENC1:looks protected"),
        QString(3000, u'x'),
    };
    for (const QString& plain : passwords) {
        const QString stored = protectSecret(plain, keyFile());
        EXPECT_TRUE(stored.startsWith(kMarker)) << qPrintable(stored);
        EXPECT_TRUE(isProtectedSecret(stored));
        const QString body = stored.mid(kMarker.size());
        // Only passwords longer than two characters are checked against the body, since one or two
        // characters could appear in Base64 text by chance.
        if (plain.size() > 2) {
            EXPECT_FALSE(body.contains(plain)) << qPrintable(stored);
        }
        // The body may hold only Base64 characters, the '=' padding included.
        for (QChar c : body)
            ASSERT_TRUE(c.isLetterOrNumber() || c == u'+' || c == u'/' || c == u'=') << qPrintable(stored);
        EXPECT_EQ(revealSecret(stored, keyFile()), plain);
    }
}

TEST_F(SecretsTest, EachProtectionUsesAFreshNonce) {
    // Protecting the same password twice must give two different stored values, and both must
    // still reveal it.
    const QString first = protectSecret("senha", keyFile());
    const QString second = protectSecret("senha", keyFile());
    EXPECT_NE(first, second);
    EXPECT_EQ(revealSecret(first, keyFile()), "senha");
    EXPECT_EQ(revealSecret(second, keyFile()), "senha");
}

TEST_F(SecretsTest, ValuesWithoutTheMarkerAreTakenAsPlainPasswords) {
    // Only the exact, case-sensitive "ENC1:" at the very start counts: lower case, a leading
    // blank, a missing colon or another marker all mean a plain password.
    const QString values[] = {QString(), "senha", "enc1:abc", " ENC1:abc", "ENC1", "ENC:abc", "ENC2:abc"};
    for (const QString& value : values) {
        EXPECT_FALSE(isProtectedSecret(value)) << qPrintable(value);
        EXPECT_EQ(revealSecret(value, keyFile()), value);
    }
    // Since plain values never need the key, reading them must not create the key file.
    EXPECT_FALSE(QFile::exists(keyFile())) << "reading a plain value must not create a key";
}

TEST_F(SecretsTest, KeyFileIsCreatedOwnerOnlyWhateverTheUmask) {
    // With umask 0, the file would otherwise be created with whatever mode was asked for; it must
    // still end up 0600. The previous umask is restored right after.
    const mode_t previous = ::umask(0);
    const QString stored = protectSecret("senha", keyFile());
    ::umask(previous);

    EXPECT_EQ(fileMode(keyFile()), mode_t(0600));
    // The key file holds Base64 text, possibly ending in a line break, that decodes to 32 bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(readKeyFile().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.decoded.size(), 32);
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.key"});

    // The same key is used from then on.
    const QByteArray key = readKeyFile();
    // A second protection must reuse the key file unchanged, and the first stored value must still
    // reveal.
    EXPECT_EQ(revealSecret(protectSecret("outra", keyFile()), keyFile()), "outra");
    EXPECT_EQ(readKeyFile(), key);
    EXPECT_EQ(revealSecret(stored, keyFile()), "senha");
}

TEST_F(SecretsTest, KeyFileReadableByOthersIsNarrowedTo0600) {
    protectSecret("senha", keyFile());
    // Once the key file is opened to others, the next use must both work and narrow it back to
    // 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile()).constData(), 0644), 0);
    EXPECT_EQ(revealSecret(protectSecret("senha", keyFile()), keyFile()), "senha");
    EXPECT_EQ(fileMode(keyFile()), mode_t(0600));
}

TEST_F(SecretsTest, RawAndBase64KeyFilesHoldTheSameKey) {
    // A fixed 32-byte key is written once as raw bytes and once as Base64 text with CRLF; using
    // each file in turn shows that both read as the same key.
    QByteArray raw(32, '\0');
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = char(i * 7 + 1);
    writeKeyFile(raw, "raw.key");
    writeKeyFile(raw.toBase64() + "\r\n", "text.key");
    const QString stored = protectSecret("senha", keyFile("raw.key"));
    EXPECT_EQ(revealSecret(stored, keyFile("text.key")), "senha");
    EXPECT_EQ(revealSecret(protectSecret("outra", keyFile("text.key")), keyFile("raw.key")), "outra");
}

TEST_F(SecretsTest, DamagedValuesAreRefused) {
    const QString secret = QStringLiteral("s3nh@Secreta");
    const QString stored = protectSecret(secret, keyFile());
    // sealed is the Base64-decoded body; the altered copies change its last byte and its first
    // byte, as the case names describe.
    QByteArray sealed = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1());
    QByteArray flipped = sealed;
    flipped[flipped.size() - 1] = char(flipped.back() ^ 0x01);
    QByteArray nonceFlipped = sealed;
    nonceFlipped[0] = char(nonceFlipped.front() ^ 0x80);

    // A well-formed key that is not the one used to protect stored.
    writeKeyFile(QByteArray(32, 'k').toBase64(), "other.key");

    struct Case {
        const char* name;
        QString stored;
        QString key;
        const char* reason;
    };
    // The empty body counts as too short rather than as bad Base64. 39 bytes is too short to try
    // at all, while the whole value minus one byte is long enough but fails the check.
    const Case cases[] = {
        {"not Base64", kMarker + "@@@not base64@@@", keyFile(), "Base64"},
        {"non-ASCII text", kMarker + QString::fromUtf8("çççç"), keyFile(), "Base64"},
        {"nothing after the marker", kMarker, keyFile(), "too short"},
        {"shorter than nonce and tag", kMarker + QString::fromLatin1(sealed.left(39).toBase64()), keyFile(),
         "too short"},
        {"truncated", kMarker + QString::fromLatin1(sealed.chopped(1).toBase64()), keyFile(), "does not match"},
        {"cipher text altered", kMarker + QString::fromLatin1(flipped.toBase64()), keyFile(), "does not match"},
        {"nonce altered", kMarker + QString::fromLatin1(nonceFlipped.toBase64()), keyFile(), "does not match"},
        {"another key", stored, keyFile("other.key"), "does not match"},
        {"key file missing", stored, keyFile("missing.key"), "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRevealFails(c.stored, c.key, c.reason, secret);
    }
    // A missing key file must only cause an error, never be created by a reveal.
    EXPECT_FALSE(QFile::exists(keyFile("missing.key"))) << "reading must not create a key";
}

TEST_F(SecretsTest, DamagedKeyFileIsRefusedAndLeftAlone) {
    // Each of these is neither 32 raw bytes nor Base64 text of 32 bytes.
    const QByteArray contents[] = {QByteArray(), QByteArray("short"), QByteArray(31, 'x'),
                                   QByteArray(33, 'x').toBase64(), QByteArray("not base64 at all!!")};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        writeKeyFile(content);
        // protectSecret must throw instead of replacing the damaged key with a new one.
        EXPECT_THROW(protectSecret("senha", keyFile()), platform::Exception);
        EXPECT_EQ(readKeyFile(), content) << "a damaged key must not be replaced";
        // Any marked value must fail on the damaged key, with "damaged" in the reason.
        expectRevealFails(kMarker + QString::fromLatin1(QByteArray(60, 'a').toBase64()), keyFile(), "damaged");
    }
}

// A key file that would keep the reader waiting (a pipe without a writer) or reading for ever (a link to
// /dev/zero), or that is far too long for a key, is refused at once and left where it is.
TEST_F(SecretsTest, KeyFilesThatAreNoRegularSmallFileAreRefusedAtOnce) {
    const QString stored = protectSecret("senha", keyFile("good.key"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(keyFile("fifo.key")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", keyFile("zero.key")));
    // A little over 1 MiB, far longer than a key in either of its forms.
    const QByteArray huge = QByteArray(1 << 20, 'A') + "\n";
    writeKeyFile(huge, "huge.key");

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"fifo.key", "not a regular file"}, {"zero.key", "not a regular file"}, {"huge.key", "larger than"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = keyFile(c.name);
        auto checks = [&] {
            expectRevealFails(stored, key, c.reason);
            try {
                protectSecret("senha", key);
                ADD_FAILURE() << "protected with that key";
            } catch (const platform::Exception& e) {
                EXPECT_TRUE(
                    e.Message().startsWith("the password cannot be protected: unable to read the key file " + key))
                    << qPrintable(e.Message());
                EXPECT_TRUE(e.Message().contains(c.reason)) << qPrintable(e.Message());
            }
        };
        // Run aside, so that a reader left waiting is a failure and not a test that never ends.
        auto aside = std::async(std::launch::async, checks);
        if (aside.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the reader is still waiting";
            while (aside.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                // A writer that comes and goes lets a reader waiting on the pipe go on.
                const int writer = ::open(QFile::encodeName(key).constData(), O_WRONLY | O_NONBLOCK);
                // On a FIFO, a non-blocking write-only open succeeds only while a reader is
                // waiting; opening and closing it ends that reader's wait, so the loop ends once
                // the thread is released.
                if (writer >= 0)
                    ::close(writer);
            }
        }
        // get() waits for the thread and rethrows anything it threw.
        aside.get();
    }
    // After the refusals, each file must be as it was: still a pipe, still a link to /dev/zero,
    // and the same bytes.
    EXPECT_EQ(QFileInfo(keyFile("fifo.key")).isFile(), false) << "the pipe stays a pipe";
    EXPECT_EQ(QFileInfo(keyFile("zero.key")).symLinkTarget(), "/dev/zero");
    EXPECT_EQ(readKeyFile("huge.key"), huge);
}

TEST_F(SecretsTest, KeyFileThatCannotBeCreatedThrows) {
    // The folder does not exist, so the key cannot be created; the message must name the key path
    // and must not contain the password.
    const QString key = dir.filePath("missing/config.key");
    try {
        protectSecret("senha", key);
        ADD_FAILURE() << "protected without a key";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("the password cannot be protected: ")) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(key)) << qPrintable(e.Message());
        EXPECT_FALSE(e.Message().contains("senha")) << qPrintable(e.Message());
    }
}

} // namespace
