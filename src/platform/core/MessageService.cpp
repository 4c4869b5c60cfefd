#include "platform/core/MessageService.h"

#include <cstdio>

namespace platform {

namespace {

class ConsoleMessageService final : public MessageService {
public:
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); }
    bool Msg(MsgStyle style, const QString& text) override {
        std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(msgStyleName(style)), qUtf8Printable(text));
        return style != MsgStyle::Confirmation;
    }
};

std::shared_ptr<MessageService>& current() {
    static std::shared_ptr<MessageService> service = std::make_shared<ConsoleMessageService>();
    return service;
}

} // namespace

MessageService& messages() {
    return *current();
}

std::shared_ptr<MessageService> installMessageService(std::shared_ptr<MessageService> service) {
    auto previous = current();
    current() = service ? std::move(service) : std::make_shared<ConsoleMessageService>();
    return previous;
}

QString msgStyleName(MsgStyle style) {
    switch (style) {
    case MsgStyle::Error:
        return QStringLiteral("error");
    case MsgStyle::Warning:
        return QStringLiteral("warning");
    case MsgStyle::Information:
        return QStringLiteral("information");
    case MsgStyle::Confirmation:
        return QStringLiteral("confirmation");
    }
    return {};
}

} // namespace platform
