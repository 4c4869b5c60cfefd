#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A folder of the test's own, removed with everything in it when the object goes. Making it cannot fail
// quietly: a machine without room for it stops the test.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    // Writes a file of the folder and answers its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
};
