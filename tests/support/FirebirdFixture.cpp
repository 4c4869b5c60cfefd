#include "FirebirdFixture.h"

#include <QThread>

#include <csignal>

#include "platform/core/AppPaths.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

namespace {

QString templatePath() {
    return QStringLiteral(PIXADRO_TEST_TEMPLATE_DIR "/demo.fdb");
}

// Runs fn on a fresh embedded connection to path and closes it afterwards.
template <typename Fn> auto withConnection(const QString& path, Fn fn) {
    const QString name = QUuid::createUuid().toString();
    struct Remover {
        QString name;
        ~Remover() { QSqlDatabase::removeDatabase(name); }
    } remover{name};
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    db.setDatabaseName(path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(FirebirdDatabase::administratorPassword());
    if (!db.open())
        throw std::runtime_error("cannot open test database: " + db.lastError().text().toStdString());
    auto result = fn(db);
    db.close();
    db = QSqlDatabase();
    return result;
}

} // namespace

FirebirdDatabase::FirebirdDatabase() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_path = m_dir.filePath(QStringLiteral("test.fdb"));
    if (!QFile::copy(templatePath(), m_path))
        throw std::runtime_error("cannot copy the template database " + templatePath().toStdString());
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

FirebirdDatabase::~FirebirdDatabase() = default;

QString FirebirdDatabase::administratorPassword() {
    QByteArray env = qgetenv("PIXADRO_FB_PASSWORD");
    return env.isEmpty() ? QStringLiteral("masterkey") : QString::fromUtf8(env);
}

void FirebirdDatabase::exec(const QString& sql) const {
    withConnection(m_path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error("SQL failed: " + sql.toStdString() + ": " + q.lastError().text().toStdString());
        return 0;
    });
}

QVariant FirebirdDatabase::scalar(const QString& sql) const {
    auto all = rows(sql);
    return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
}

QList<QVariantList> FirebirdDatabase::rows(const QString& sql) const {
    return withConnection(m_path, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw std::runtime_error("SQL failed: " + sql.toStdString() + ": " + q.lastError().text().toStdString());
        QList<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    });
}

FirebirdServer::FirebirdServer() {
    QProcess p;
    p.start(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/firebird-server"), {QStringLiteral("start"), m_dir.path()});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        m_error = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        return;
    }
    m_port = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n').last().trimmed().toInt();
}

FirebirdServer::~FirebirdServer() {
    if (m_port <= 0)
        return;
    QProcess p;
    p.start(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/firebird-server"), {QStringLiteral("stop"), m_dir.path()});
    p.waitForFinished(30000);
}

void FirebirdServer::kill() {
    QFile f(m_dir.filePath(QStringLiteral("pid")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
    if (pid > 0 && ::kill(pid, SIGKILL) == 0)
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
            QThread::msleep(50);
}

QString FirebirdServer::databaseName(const QString& path) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(path);
}

ScopedExecutableFolder::ScopedExecutableFolder() {
    platform::setExecutablePathForTesting(m_dir.filePath(QStringLiteral("pixadro")));
}

ScopedExecutableFolder::~ScopedExecutableFolder() {
    platform::setExecutablePathForTesting(QString());
}
