#include "platform/core/Clock.h"

namespace platform {

namespace {
std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> installed;
    return installed;
}
} // namespace

QDateTime Now() {
    return clock() ? clock()() : QDateTime::currentDateTime();
}

std::function<QDateTime()> SetClock(std::function<QDateTime()> replacement) {
    std::function<QDateTime()> previous = std::move(clock());
    clock() = std::move(replacement);
    return previous;
}

} // namespace platform
