#include "platform/core/Secrets.h"

#include "platform/core/Errors.h"
#include "platform/core/RegularFile.h"

#include <QByteArray>
#include <QFile>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr QLatin1StringView kMarker("ENC1:");
constexpr size_t kKeySize = crypto_secretbox_KEYBYTES;
// The key is 32 bytes, or their Base64 text with a line ending; anything much longer is no key file.
constexpr qint64 kKeyFileMaxSize = 4096;

const QString kRevealFailure = QStringLiteral("the stored password cannot be read: ");
const QString kProtectFailure = QStringLiteral("the password cannot be protected: ");

void initSodium() {
    static const int result = sodium_init();
    if (result < 0)
        throw Exception(QStringLiteral("the cryptography library libsodium could not be initialised"));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Bytes wiped when they go out of scope.
class SecretBytes {
public:
    explicit SecretBytes(qsizetype size) : m_bytes(size, '\0') {}
    explicit SecretBytes(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    ~SecretBytes() {
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    unsigned char* data() { return reinterpret_cast<unsigned char*>(m_bytes.data()); }
    const QByteArray& bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

struct Key {
    std::array<unsigned char, kKeySize> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Narrows a key file that others may read to owner read/write; failing that, carries on.
void restrictPermissions(const QString& keyFile) {
    const QByteArray path = QFile::encodeName(keyFile);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && (info.st_mode & 077) != 0)
        ::chmod(path.constData(), S_IRUSR | S_IWUSR);
}

// Reads the key; nullopt when the key file does not exist. failure prefixes the messages thrown.
std::optional<Key> readKey(const QString& keyFile, const QString& failure) {
    // Read like config.ini: a pipe, a device or an oversized file is refused at once.
    std::optional<QByteArray> bytes =
        readRegularFile(keyFile, kKeyFileMaxSize, failure + QStringLiteral("unable to read the key file "));
    if (!bytes)
        return std::nullopt;
    SecretBytes content(std::move(*bytes));
    restrictPermissions(keyFile);

    Key key;
    if (content.size() == qsizetype(kKeySize)) {
        std::memcpy(key.bytes.data(), content.bytes().constData(), kKeySize);
        return key;
    }
    auto decoded = QByteArray::fromBase64Encoding(content.bytes().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    SecretBytes raw(std::move(decoded.decoded));
    if (!decoded || raw.size() != qsizetype(kKeySize))
        throw Exception(failure + QStringLiteral("the key file ") + keyFile + QStringLiteral(" is damaged"));
    std::memcpy(key.bytes.data(), raw.bytes().constData(), kKeySize);
    return key;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// Creates the key file with a new random key unless someone else created it first. The file is
// made complete under a temporary name with mode 0600 and then linked to its name, so no other
// copy of the program ever sees it half-written and it is never readable by others.
void createKeyFile(const QString& keyFile) {
    auto fail = [&](const QString& what, int error) {
        return Exception(kProtectFailure + what + keyFile + QStringLiteral(": ") + systemError(error));
    };

    Key key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    SecretBytes text(QByteArray(reinterpret_cast<const char*>(key.bytes.data()), qsizetype(kKeySize)).toBase64() +
                     '\n');

    const QByteArray path = QFile::encodeName(keyFile);
    QByteArray temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data()); // mode 0600 whatever the umask
    if (fd < 0)
        throw fail(QStringLiteral("unable to create the key file "), errno);
    const bool written = writeAll(fd, text.bytes());
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        throw fail(QStringLiteral("unable to write the key file "), writeError);
    }

    const int linked = ::link(temporary.constData(), path.constData());
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked == 0 || linkError == EEXIST)
        return;

    // A file system without hard links: create the file in place, still only if it is absent.
    const int direct = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (direct < 0) {
        if (errno == EEXIST)
            return;
        throw fail(QStringLiteral("unable to create the key file "), errno);
    }
    const bool directWritten = writeAll(direct, text.bytes());
    const int directError = errno;
    ::close(direct);
    if (!directWritten) {
        ::unlink(path.constData());
        throw fail(QStringLiteral("unable to write the key file "), directError);
    }
}

} // namespace

bool isProtectedSecret(const QString& stored) {
    return stored.startsWith(kMarker);
}

QString protectSecret(const QString& plain, const QString& keyFile) {
    initSodium();
    std::optional<Key> key = readKey(keyFile, kProtectFailure);
    if (!key) {
        createKeyFile(keyFile);
        key = readKey(keyFile, kProtectFailure);
        if (!key)
            throw Exception(kProtectFailure + QStringLiteral("the key file ") + keyFile +
                            QStringLiteral(" disappeared while it was being created"));
    }

    SecretBytes message(plain.toUtf8());
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, message.data(), size_t(message.size()), nonce,
                          key->bytes.data());
    return kMarker + QString::fromLatin1(sealed.toBase64());
}

QString revealSecret(const QString& stored, const QString& keyFile) {
    if (!isProtectedSecret(stored))
        return stored;
    initSodium();

    const QString encoded = stored.mid(kMarker.size());
    for (QChar c : encoded) {
        if (c.unicode() > 127)
            throw Exception(kRevealFailure + QStringLiteral("the protected value is not valid Base64"));
    }
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Exception(kRevealFailure + QStringLiteral("the protected value is not valid Base64"));
    const QByteArray& sealed = decoded.decoded;
    if (sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw Exception(kRevealFailure + QStringLiteral("the protected value is too short"));

    const std::optional<Key> key = readKey(keyFile, kRevealFailure);
    if (!key)
        throw Exception(kRevealFailure + QStringLiteral("the key file ") + keyFile + QStringLiteral(" does not exist"));

    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const unsigned char* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const size_t cipherSize = size_t(sealed.size()) - crypto_secretbox_NONCEBYTES;
    SecretBytes message(qsizetype(cipherSize - crypto_secretbox_MACBYTES));
    if (crypto_secretbox_open_easy(message.data(), cipher, cipherSize, nonce, key->bytes.data()) != 0)
        throw Exception(kRevealFailure + QStringLiteral("the protected value does not match the key in ") + keyFile +
                        QStringLiteral(" (it is damaged or was protected with another key)"));
    return QString::fromUtf8(message.bytes());
}

} // namespace platform
