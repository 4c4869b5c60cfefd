#include "platform/core/RegularFile.h"

#include "platform/core/Errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

RegularFileProblem kindProblem(mode_t mode) {
    return S_ISDIR(mode) ? RegularFileProblem::Directory : RegularFileProblem::NotRegular;
}

QString reasonOf(RegularFileProblem problem) {
    return problem == RegularFileProblem::Directory ? QStringLiteral("is a directory")
                                                    : QStringLiteral("not a regular file");
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString& fileName, qint64 maxSize, const QString& failurePrefix,
                                          qsizetype headSize,
                                          const std::function<void(const QByteArray& head)>& checkHead) {
    auto fail = [&](const QString& reason, RegularFileProblem problem) {
        return ERegularFile(failurePrefix + fileName + QStringLiteral(": ") + reason, problem);
    };
    auto kindFail = [&](mode_t mode) { return fail(reasonOf(kindProblem(mode)), kindProblem(mode)); };
    auto systemFail = [&](int error) {
        return fail(QString::fromLocal8Bit(std::strerror(error)), RegularFileProblem::System);
    };
    const QByteArray path = QFile::encodeName(fileName);

    // A device is not even opened: opening some of them does something.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw systemFail(errno);
    }
    if (!S_ISREG(info.st_mode))
        throw kindFail(info.st_mode);

    // Without O_NONBLOCK a pipe put there in the meantime would wait for a writer.
    const Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw systemFail(errno);
    }
    if (::fstat(fd.get(), &info) != 0)
        throw systemFail(errno);
    if (!S_ISREG(info.st_mode))
        throw kindFail(info.st_mode);
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxSize);
    if (info.st_size > maxSize)
        throw fail(tooLarge, RegularFileProblem::TooLarge);

    // Read until the end, but never more than one byte past the limit: a file that grows while it is
    // read is refused as well.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size) + 1);
    char chunk[16384];
    bool headChecked = !checkHead;
    while (bytes.size() <= maxSize) {
        if (!headChecked && bytes.size() >= headSize) {
            headChecked = true;
            checkHead(bytes.left(headSize));
        }
        qint64 room = maxSize + 1 - bytes.size();
        if (!headChecked)
            room = std::min<qint64>(room, headSize - bytes.size());
        const size_t wanted = size_t(std::min<qint64>(qint64(sizeof chunk), room));
        const ssize_t n = ::read(fd.get(), chunk, wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemFail(errno);
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
    }
    // The file may hold a secret: leave no copy behind on the stack.
    ::explicit_bzero(chunk, sizeof chunk);
    if (!headChecked)
        checkHead(bytes);
    if (bytes.size() > maxSize)
        throw fail(tooLarge, RegularFileProblem::TooLarge);
    return bytes;
}

} // namespace platform
