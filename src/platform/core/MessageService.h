#pragma once

#include <QString>

#include <memory>

namespace platform {

// Styles of the shared message component.
enum class MsgStyle { Error, Warning, Information, Confirmation };

// Every message to the operator goes through here. The GUI installs an
// implementation that shows real dialogs; tests install a recorder.
class MessageService {
public:
    virtual ~MessageService() = default;
    // The platform's plain message box.
    virtual void ShowMessage(const QString& text) = 0;
    // The shared message component. Answers true for "yes" on a confirmation,
    // true for every other style.
    virtual bool Msg(MsgStyle style, const QString& text) = 0;
};

// The installed service; a console fallback when none was installed.
MessageService& messages();
// Installs a service and answers the previous one so it can be put back.
std::shared_ptr<MessageService> installMessageService(std::shared_ptr<MessageService> service);

QString msgStyleName(MsgStyle style);

// A message component as the data modules and dialogs hold one: the four styles
// of the shared message service.
class TMsgComponent {
public:
    void Error(const QString& text) const { messages().Msg(MsgStyle::Error, text); }
    void Warning(const QString& text) const { messages().Msg(MsgStyle::Warning, text); }
    void Information(const QString& text) const { messages().Msg(MsgStyle::Information, text); }
    bool Confirmation(const QString& text) const { return messages().Msg(MsgStyle::Confirmation, text); }
};

} // namespace platform
