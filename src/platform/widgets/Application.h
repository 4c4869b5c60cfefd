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

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box for an error nobody caught.
    static void ShowException(const std::exception& e);

    static void Terminate();
    static bool Terminated();
    // A fresh run: forgets an earlier request to end (tests run many starts in one process).
    static void ResetTerminated();
    // Runs the event loop unless the program was asked to end.
    static int Run();

    // A polite stop (SIGTERM, SIGINT) ends the running event loop as Terminate does, so that the
    // program closes its connection and ends cleanly. Libraries may claim these signals for
    // themselves (the embedded Firebird engine does when it attaches): call again after such a library
    // has started; each call puts this program's handling back.
    static void InstallStopSignals();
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
