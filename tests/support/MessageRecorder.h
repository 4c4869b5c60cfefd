#pragma once

#include "platform/core/MessageService.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Records every message shown to the operator; answers confirmations as told.
class MessageRecorder final : public platform::MessageService {
public:
    struct Entry {
        bool plain = false; // the plain message box
        platform::MsgStyle style = platform::MsgStyle::Information;
        QString text;
    };

    void ShowMessage(const QString& text) override { entries.push_back({true, platform::MsgStyle::Information, text}); }
    bool Msg(platform::MsgStyle style, const QString& text) override {
        entries.push_back({false, style, text});
        return style == platform::MsgStyle::Confirmation ? confirmAnswer : true;
    }

    QStringList texts() const {
        QStringList list;
        for (const auto& e : entries)
            list << e.text;
        return list;
    }

    std::vector<Entry> entries;
    bool confirmAnswer = true;
};

// Installs a recorder for the lifetime of the guard and restores the previous service.
class ScopedMessageRecorder {
public:
    ScopedMessageRecorder() : m_recorder(std::make_shared<MessageRecorder>()) {
        m_previous = platform::installMessageService(m_recorder);
    }
    ~ScopedMessageRecorder() { platform::installMessageService(m_previous); }
    ScopedMessageRecorder(const ScopedMessageRecorder&) = delete;
    ScopedMessageRecorder& operator=(const ScopedMessageRecorder&) = delete;

    MessageRecorder& operator*() { return *m_recorder; }
    MessageRecorder* operator->() { return m_recorder.get(); }

private:
    std::shared_ptr<MessageRecorder> m_recorder;
    std::shared_ptr<platform::MessageService> m_previous;
};
