#pragma once

#include "platform/core/StatusWindow.h"

#include <QStringList>

#include <memory>
#include <vector>

// What the status windows of a test were told.
struct RecordedStatusWindows {
    int opened = 0;
    int closed = 0;
    QStringList texts;
    std::vector<int> ranges;
    std::vector<int> steps;
};

class RecordingStatusWindow final : public platform::StatusWindow {
public:
    explicit RecordingStatusWindow(std::shared_ptr<RecordedStatusWindows> recorded) : m_recorded(std::move(recorded)) {
        ++m_recorded->opened;
    }
    void SetText(const QString& text) override { m_recorded->texts << text; }
    void SetRange(int max) override { m_recorded->ranges.push_back(max); }
    void Step(int n) override { m_recorded->steps.push_back(n); }
    void Close() override { ++m_recorded->closed; }

private:
    std::shared_ptr<RecordedStatusWindows> m_recorded;
};

// Status windows record what they are told for the lifetime of the guard; the previous factory comes back.
class ScopedStatusWindowRecorder {
public:
    ScopedStatusWindowRecorder() {
        m_previous = platform::installStatusWindowFactory(
            [recorded = m_recorded] { return std::make_unique<RecordingStatusWindow>(recorded); });
    }
    ~ScopedStatusWindowRecorder() { platform::installStatusWindowFactory(m_previous); }
    ScopedStatusWindowRecorder(const ScopedStatusWindowRecorder&) = delete;
    ScopedStatusWindowRecorder& operator=(const ScopedStatusWindowRecorder&) = delete;

    RecordedStatusWindows* operator->() { return m_recorded.get(); }
    std::shared_ptr<RecordedStatusWindows> recorded() const { return m_recorded; }

private:
    std::shared_ptr<RecordedStatusWindows> m_recorded = std::make_shared<RecordedStatusWindows>();
    platform::StatusWindowFactory m_previous;
};
