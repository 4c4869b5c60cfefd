#pragma once

#include "platform/core/Clock.h"

#include <QDateTime>

#include <functional>

// The program's clock stands still at a chosen moment for as long as this lives; set() moves it.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment) : m_moment(moment) {
        m_previous = platform::SetClock([this] { return m_moment; });
    }
    ~FixedClock() { platform::SetClock(std::move(m_previous)); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    void set(const QDateTime& moment) { m_moment = moment; }

private:
    QDateTime m_moment;
    std::function<QDateTime()> m_previous;
};
