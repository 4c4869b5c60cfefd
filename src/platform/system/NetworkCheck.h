#pragma once

#include <QNetworkInformation>

#include <functional>

namespace platform::system {

// Whether the system reports a connection to the internet: the reachability that Qt's network
// information reports through its default backend (NetworkManager, GLib, ...). Without an application
// object or a backend, or when the backend cannot tell, the answer is false. May raise when the query
// itself fails.
bool InternetGetConnectedState();

// The answer for a reachability: only Online counts as connected to the internet.
bool IsConnectedToInternet(QNetworkInformation::Reachability reachability);

// Replaces the system's query by another (tests); an empty function puts the system's query back.
void setInternetStateQueryForTesting(std::function<bool()> query);

} // namespace platform::system
