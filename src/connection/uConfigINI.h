#pragma once

#include <QString>

// The installation's local settings file, config.ini beside the executable. Every access opens the
// file afresh; nothing is cached, so a value written a moment earlier is always seen.
//
// CONEXAO/SENHA is kept in protected form (see platform::protectSecret; the key lives in config.key
// beside the executable) and is answered in plain; a plain SENHA from an older file is accepted.

// Answers the value of key in section, or the empty text when the file, section or key is missing.
// A failure shows "Erro na função [ConfigINI]:  " and the error's message in the plain message box
// and answers the empty text.
QString ConfigINI(const QString& section, const QString& key);

// Writes one value, creating the file, section or key as needed. A failure shows
// "Erro na função [GravaINI]:  " and the error's message as a warning; the caller is not told.
void GravaINI(const QString& section, const QString& key, const QString& value);

// Answers an installation setting from pixadro.ini beside the executable, or defaultValue when the
// file, section or key is missing. A protected value is answered in plain. A failure shows
// "Erro na função [LerConfiguracaoInstalacao]:  " and the error's message in the plain message box
// and answers defaultValue.
QString LerConfiguracaoInstalacao(const QString& section, const QString& key, const QString& defaultValue);
