#pragma once

#include "platform/core/MessageService.h"

// Messages to the operator go nowhere while a benchmark runs.
class Silencio : public platform::MessageService {
public:
    void ShowMessage(const QString&) override {}
    bool Msg(platform::MsgStyle, const QString&) override { return true; }
};
