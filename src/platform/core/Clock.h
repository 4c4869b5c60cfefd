#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>

namespace platform {

// The date and time the program goes by: the system clock, unless a test has put a fixed one in its
// place. Every "today" and "now" of the rules modules comes from here.
QDateTime Now();
inline QDate Today() {
    return Now().date();
}

// Puts a clock in place of the system's (an empty one brings the system's back); answers the one it
// replaced.
std::function<QDateTime()> SetClock(std::function<QDateTime()> clock);

} // namespace platform
