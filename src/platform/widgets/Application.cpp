#include "platform/widgets/Application.h"

#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace platform::widgets {

namespace {

// Texts of Qt's file dialogs that Qt's Portuguese catalogue does not have: the kind of a folder or a drive.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "Pasta"},    {"Drive", "Unidade"}, {"Unknown", "Desconhecido"},
            {"Shortcut", "Atalho"}, {"Alias", "Atalho"},
        };
        for (const auto& [english, portuguese] : texts)
            if (qstrcmp(sourceText, english) == 0)
                return QString::fromUtf8(portuguese);
        return {};
    }
};

// Qt's file dialog writes sizes and dates in the system's locale, English where the session is not set to
// Portuguese: this writes them in the program's.
class PortugueseFileColumns final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        if (index.column() == 3)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        return files->isDir(file) ? QVariant(QString()) : QVariant(QLocale().formattedDataSize(files->size(file)));
    }
};

bool gTerminated = false;
bool gRunning = false;

// Set by the signal handler: a polite stop came.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The signal handler only writes a byte to each pipe. The event loop reads the first and ends every
// running loop; a thread reads the second and ends the process itself when the program has not ended
// after kStopGraceSeconds (its thread stuck in a call that does not come back, such as an attachment
// to a database server that does not answer).
int gStopPipe[2] = {-1, -1};
int gWatchPipe[2] = {-1, -1};
constexpr int kStopGraceSeconds = 5;

extern "C" void onStopSignal(int) {
    const int savedErrno = errno;
    gStopRequested.store(true);
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(gStopPipe[1], &b, 1);
    n = ::write(gWatchPipe[1], &b, 1);
    errno = savedErrno;
}

void watchStop() {
    char b = 0;
    ssize_t n;
    do
        n = ::read(gWatchPipe[0], &b, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        return;
    std::this_thread::sleep_for(std::chrono::seconds(kStopGraceSeconds));
    // The stop was asked for and is carried out: the exit status says the program ended normally.
    ::_exit(0);
}

void politeStop() {
    char buffer[16];
    while (::read(gStopPipe[0], buffer, sizeof buffer) > 0) {
    }
    gTerminated = true;
    // Ends every loop that runs: the main loop, and a message box or dialog shown before it (start-up
    // goes no further, see StopRequested); a loop started afterwards ends at once.
    QCoreApplication::exit(0);
}

bool makePipe(int (&ends)[2], int readFlags) {
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // The handler must never wait.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | readFlags);
    return true;
}
} // namespace

void TApplication::InstallStopSignals() {
    if (gStopPipe[0] < 0) {
        if (!makePipe(gStopPipe, O_NONBLOCK) || !makePipe(gWatchPipe, 0))
            return;
        auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, politeStop);
        std::thread(watchStop).detach();
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

bool TApplication::StopRequested() {
    return gStopRequested.load();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    gTerminated = false;
    InstallPortuguese();
}

bool TApplication::InstallPortuguese() {
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brasil);
    static QPointer<QTranslator> qt;
    if (qt)
        return true;
    auto traducao = std::make_unique<QTranslator>();
    // qt_pt_BR is the catalogue that brings in those of each Qt module (base, multimedia, ...).
    if (!traducao->load(brasil, QStringLiteral("qt"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning("Qt's Portuguese translations were not found in %s",
                 qUtf8Printable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        return false;
    }
    qt = traducao.release();
    qt->setParent(qApp);
    QCoreApplication::installTranslator(qt);
    QCoreApplication::installTranslator(new MissingQtTexts(qt));
    return true;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == QEvent::Polish)
            if (auto* files = qobject_cast<QFileDialog*>(receiver); files && !files->proxyModel())
                files->setProxyModel(new PortugueseFileColumns(files));
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception(QStringLiteral("Erro desconhecido.")));
    }
    return false;
}

void TApplication::ShowException(const std::exception& e) {
    messages().Msg(MsgStyle::Error, errorMessage(e));
}

void TApplication::Terminate() {
    gTerminated = true;
    // Before the main loop runs, the request only stands: it keeps the loop
    // from starting, while a last error box can still be shown.
    if (gRunning)
        QCoreApplication::exit(0);
}

bool TApplication::Terminated() {
    return gTerminated;
}

void TApplication::ResetTerminated() {
    gTerminated = false;
    gStopRequested.store(false);
}

int TApplication::Run() {
    if (gTerminated)
        return 0;
    gRunning = true;
    const int result = QApplication::exec();
    gRunning = false;
    return result;
}

} // namespace platform::widgets
