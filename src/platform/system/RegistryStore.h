#pragma once

#include "platform/core/Errors.h"

#include <QString>

namespace platform::system {

// A registry operation that could not be carried out (the store cannot be written, a value is missing
// or has another type).
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// Where the current user's registry is kept: "pixadro/registry.ini" in the user's configuration folder.
QString registryFilePath();

// The current user's registry: keys named by paths of "\"-separated parts (letter case ignored) holding
// named values, each a 32-bit integer or a text. The store is a small text file in the layout of a
// registry export:
//
//     [HKEY_CURRENT_USER\Software\Vendor\Key]
//     "Name"=dword:0000000b
//     "Other"="text"
//
// Every call reads the file afresh and every change writes it back at once, so objects and processes
// see one another's changes.
class TRegistry {
public:
    // Opens a key: a path starting with "\" from the root, any other relative to the open key. A missing
    // key is created when canCreate (the file is written then). False when the key is missing and may not
    // be created, or when the store cannot be read or written; the open key is unchanged then.
    bool OpenKey(const QString& key, bool canCreate);
    void CloseKey();
    // The open key's path from the root as it was asked for, without a leading "\"; empty when none is open.
    const QString& CurrentPath() const { return m_current; }

    // Whether a key exists (path as for OpenKey); creating a key creates its parents. False when the store
    // cannot be read.
    bool KeyExists(const QString& key) const;
    // Values of the open key; names ignore letter case. Without an open key nothing exists and every
    // write raises.
    bool ValueExists(const QString& name) const;
    void WriteInteger(const QString& name, qint32 value);
    // Raises when the value is missing or is not an integer.
    qint32 ReadInteger(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    // The empty text when the value is missing; raises when it is not a text.
    QString ReadString(const QString& name) const;
    // Removes a value; false when it did not exist.
    bool DeleteValue(const QString& name);

private:
    QString resolve(const QString& key) const;
    bool m_open = false;
    QString m_current;
};

} // namespace platform::system
