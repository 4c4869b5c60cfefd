#pragma once

#include <QString>

#include <functional>

// How the rules ask for a supervisor's authorisation without knowing about windows: the program installs the
// dialog at start, a test installs its own answer.
using TPedeAutorizacao = std::function<bool(const QString& vPermissao)>;

// Installs the way to ask (an empty one removes it); answers the one it replaced so it can be put back.
TPedeAutorizacao DefinePedeAutorizacao(TPedeAutorizacao vPede);

// Asks through the installed way whether a user holding vPermissao (a column of USUARIO) authorises the
// operation. Raises platform::Exception when nothing is installed.
bool fPedeAutorizacao(const QString& vPermissao);
