#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The small "please wait" window a long routine shows with a text and a gauge. The GUI installs a factory
// that makes the real window: it is shown and brought to the front when made, and it repaints (pending events
// are processed) after each change. Without a factory the window does nothing.
class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    virtual void SetText(const QString& text) = 0;
    // Gauge from 0 to max, position back to 0.
    virtual void SetRange(int max) = 0;
    // Moves the gauge on by n, never past its end.
    virtual void Step(int n = 1) = 0;
    // Closes the window; later calls do nothing visible. Destroying the object closes it too.
    virtual void Close() = 0;
};

using StatusWindowFactory = std::function<std::unique_ptr<StatusWindow>()>;

// Installs the factory (an empty one removes it) and answers the previous one so it can be put back.
StatusWindowFactory installStatusWindowFactory(StatusWindowFactory factory);

// A window from the installed factory, already shown; one that does nothing when none is installed.
std::unique_ptr<StatusWindow> openStatusWindow();

} // namespace platform
