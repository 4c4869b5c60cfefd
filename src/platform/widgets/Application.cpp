#include "Application.h"

#include "Errors.h"
#include "MessageService.h"

namespace platform::widgets {

namespace {
bool gTerminated = false;
bool gRunning = false;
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
