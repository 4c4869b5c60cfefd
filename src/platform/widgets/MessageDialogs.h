#pragma once

#include "platform/core/MessageService.h"

namespace platform::widgets {

// Shows the operator's messages in real dialogs.
class DialogMessageService final : public MessageService {
public:
    void ShowMessage(const QString& text) override;
    bool Msg(MsgStyle style, const QString& text) override;
};

} // namespace platform::widgets
