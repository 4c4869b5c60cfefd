#include "platform/core/StatusWindow.h"

#include <utility>

namespace platform {

namespace {

class SilentStatusWindow final : public StatusWindow {
public:
    void SetText(const QString&) override {}
    void SetRange(int) override {}
    void Step(int) override {}
    void Close() override {}
};

StatusWindowFactory& factory() {
    static StatusWindowFactory current;
    return current;
}

} // namespace

StatusWindowFactory installStatusWindowFactory(StatusWindowFactory f) {
    return std::exchange(factory(), std::move(f));
}

std::unique_ptr<StatusWindow> openStatusWindow() {
    std::unique_ptr<StatusWindow> window;
    if (const StatusWindowFactory f = factory())
        window = f();
    if (!window)
        window = std::make_unique<SilentStatusWindow>();
    return window;
}

} // namespace platform
