#pragma once

#include <QApplication>

#include <exception>

namespace platform::widgets {

// The application object. An error that escapes an event handler is shown in
// the standard error box and the event loop goes on. Terminate asks the program
// to end: the running main loop ends as soon as control returns to it, and a
// main loop asked to run afterwards does not start.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Also gives each of Qt's file dialogs, as it is first shown, its sizes and dates in the program's locale.
    bool notify(QObject* receiver, QEvent* event) override;

    // Qt's own texts (file dialogs, standard buttons, camera dialogs) in Portuguese (Brazil), and the
    // Brazilian locale for numbers and dates. Done by the constructor; answers whether Qt's translation
    // catalogue was found (without it Qt's texts stay English and a warning goes to the log).
    static bool InstallPortuguese();

    // The standard error box for an error nobody caught.
    static void ShowException(const std::exception& e);

    static void Terminate();
    static bool Terminated();
    // A fresh run: forgets an earlier request to end and an earlier stop (tests run many starts in one
    // process).
    static void ResetTerminated();
    // Runs the event loop unless the program was asked to end.
    static int Run();

    // A polite stop (SIGTERM, SIGINT) asks the program to end, so that it closes its connection and ends
    // cleanly: every event loop that runs ends (the main loop, and a message box or dialog shown before
    // it), a loop started afterwards ends at once, and StopRequested answers true from the moment the
    // signal came. When the program has not ended a few seconds later (its thread stuck in a call that
    // does not come back, such as an attachment to a server that does not answer), the process ends there
    // with status 0. Call before the first attachment to a database: the Firebird client claims these
    // signals at its first attachment and hands them on to the handler it found. Each call puts this
    // program's handling back.
    static void InstallStopSignals();
    // True once a polite stop came (until ResetTerminated). Start-up goes no further when it is.
    static bool StopRequested();
};

// A handler for a signal: an error that escapes it goes to the standard error box right there, so
// that it never unwinds through Qt's own code.
template <typename F> auto Guarded(F handler) {
    return [handler = std::move(handler)] {
        try {
            handler();
        } catch (const std::exception& e) {
            TApplication::ShowException(e);
        }
    };
}

template <typename T> auto Guarded(T* self, void (T::*method)()) {
    return Guarded([self, method] { (self->*method)(); });
}

} // namespace platform::widgets
