#include "platform/system/NetworkCheck.h"

#include <QCoreApplication>

namespace platform::system {

namespace {

std::function<bool()>& queryOverride() {
    static std::function<bool()> query;
    return query;
}

bool systemQuery() {
    if (!QCoreApplication::instance())
        return false;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return false;
    const QNetworkInformation* information = QNetworkInformation::instance();
    return information && IsConnectedToInternet(information->reachability());
}

} // namespace

bool IsConnectedToInternet(QNetworkInformation::Reachability reachability) {
    return reachability == QNetworkInformation::Reachability::Online;
}

bool InternetGetConnectedState() {
    if (const auto& query = queryOverride())
        return query();
    return systemQuery();
}

void setInternetStateQueryForTesting(std::function<bool()> query) {
    queryOverride() = std::move(query);
}

} // namespace platform::system
