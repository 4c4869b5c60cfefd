#pragma once

#include "TempFolder.h"
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

// A fresh Firebird database for one test, made from the project's schema and
// demo data, opened through the embedded engine (no server).
class FirebirdDatabase {
public:
    FirebirdDatabase();
    ~FirebirdDatabase();

    const QString& path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

    // Direct access on a connection of its own, closed after each call, to set
    // a database up or look at it behind the program's back.
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
    QList<QVariantList> rows(const QString& sql) const;

    // Connection settings for a connection that reaches the same file through a server.
    static QString administratorPassword();

private:
    TempFolder m_dir;
    QString m_path;
};

// A private Firebird server on a loopback port, stopped when the object goes.
class FirebirdServer {
public:
    FirebirdServer();
    ~FirebirdServer();
    bool started() const { return m_port > 0; }
    int port() const { return m_port; }
    const QString& error() const { return m_error; }
    // Kills the server at once, as a crash or a pulled cable would end it.
    void kill();
    // "127.0.0.1/port:path" for a database file on this machine.
    QString databaseName(const QString& path) const;

private:
    TempFolder m_dir;
    int m_port = 0;
    QString m_error;
};

// Sets the executable path seen by the program to a folder of the test's own,
// so config.ini and the installation settings live there.
class ScopedExecutableFolder {
public:
    ScopedExecutableFolder();
    ~ScopedExecutableFolder();
    QString folder() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    TempFolder m_dir;
};
