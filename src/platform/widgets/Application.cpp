#include "platform/widgets/Application.h"

#include "platform/core/Errors.h"
#include "platform/core/MessageService.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform::widgets {

namespace {
bool gTerminated = false;
bool gRunning = false;

// The signal handler only writes a byte here; the event loop reads it and ends.
int gStopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &b, 1);
}
} // namespace

void TApplication::InstallStopSignals() {
    if (gStopPipe[0] < 0) {
        if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto* notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char buffer[16];
            while (::read(gStopPipe[0], buffer, sizeof buffer) > 0) {
            }
            Terminate();
        });
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    gTerminated = false;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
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
