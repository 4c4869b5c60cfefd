#pragma once

// What the soak programs share: the private loopback server, fresh databases, direct questions to a
// database through the server, its validation, the process's own figures, and the pictures and sheets
// they store.

#include "platform/core/MessageService.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace soak {

// The resident memory of this process (VmRSS), in megabytes.
inline double residenteMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith("VmRSS:"))
            return linha.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The file descriptors this process has open.
inline int descritoresAbertos() {
    return int(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

inline QString senha() {
    const QByteArray env = qgetenv("PIXADRO_FB_PASSWORD");
    return env.isEmpty() ? QStringLiteral("masterkey") : QString::fromUtf8(env);
}

// The folder of the loopback server running now, stopped by a failure before the program ends.
inline QString& pastaDoServidor() {
    static QString pasta;
    return pasta;
}

[[noreturn]] inline void falha(const QString& texto) {
    std::fprintf(stderr, "%s\n", qPrintable(texto));
    if (!pastaDoServidor().isEmpty())
        QProcess::execute(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/firebird-server"),
                          {QStringLiteral("stop"), pastaDoServidor()});
    std::fflush(stdout);
    std::exit(1);
}

// Runs the prepared statement of q with these values bound in order; a refusal ends the program.
inline void executaComValores(QSqlQuery& q, const QVariantList& valores) {
    for (int i = 0; i < valores.size(); ++i)
        q.bindValue(i, valores[i]);
    if (!q.exec())
        falha(QStringLiteral("SQL failed: %1\n%2").arg(q.lastQuery(), q.lastError().text()));
}

// Runs a program to its end; answers its exit code and puts what it wrote in saida (both streams).
inline int executa(const QString& programa, const QStringList& argumentos, QString* saida = nullptr,
                   int msLimite = 600000) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programa, argumentos);
    if (!p.waitForStarted(30000))
        falha(QStringLiteral("cannot start %1").arg(programa));
    if (!p.waitForFinished(msLimite)) {
        p.kill();
        p.waitForFinished(5000);
        falha(QStringLiteral("%1 did not finish within %2 s").arg(programa).arg(msLimite / 1000));
    }
    if (saida)
        *saida = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A private Firebird server on a loopback port, in its own folder; stopped when the object goes.
class Servidor {
public:
    explicit Servidor(const QString& pasta) : m_pasta(pasta) {
        QString saida;
        if (executa(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/firebird-server"), {QStringLiteral("start"), m_pasta},
                    &saida, 90000) != 0)
            falha(QStringLiteral("the loopback server did not start:\n%1").arg(saida));
        m_porta = saida.trimmed().split(u'\n').last().trimmed().toInt();
        pastaDoServidor() = m_pasta;
    }
    ~Servidor() {
        pastaDoServidor().clear();
        executa(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/firebird-server"), {QStringLiteral("stop"), m_pasta});
    }
    Servidor(const Servidor&) = delete;
    Servidor& operator=(const Servidor&) = delete;

    int porta() const { return m_porta; }
    // "127.0.0.1/port:path" for a database file on this machine.
    QString banco(const QString& caminho) const { return QStringLiteral("127.0.0.1/%1:%2").arg(m_porta).arg(caminho); }

private:
    QString m_pasta;
    int m_porta = 0;
};

// A database made by the project's script: the schema, and the demo data unless vazio.
inline void criaBanco(const QString& caminho, bool vazio) {
    QStringList args;
    if (vazio)
        args << QStringLiteral("--empty");
    args << caminho;
    QString saida;
    if (executa(QStringLiteral(PIXADRO_SOURCE_DIR "/scripts/create-database"), args, &saida) != 0)
        falha(QStringLiteral("create-database failed:\n%1").arg(saida));
}

// One attachment through the server for questions behind the program's back; closed when the object goes.
class Consulta {
public:
    explicit Consulta(const QString& banco) : m_nome(QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_nome);
        db.setDatabaseName(banco);
        db.setUserName(QStringLiteral("SYSDBA"));
        db.setPassword(senha());
        if (!db.open())
            falha(QStringLiteral("cannot attach %1: %2").arg(banco, db.lastError().text()));
    }
    ~Consulta() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_nome, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_nome);
    }
    Consulta(const Consulta&) = delete;
    Consulta& operator=(const Consulta&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_nome, false); }

    void executa(const QString& sql) {
        QSqlDatabase db = QSqlDatabase::database(m_nome, false);
        db.transaction();
        QSqlQuery q(db);
        if (!q.exec(sql))
            falha(QStringLiteral("SQL failed: %1\n%2").arg(sql, q.lastError().text()));
        db.commit();
    }
    // Every row as one text, its columns joined by '|'; a binary column as the SHA-1 of its bytes and
    // their count, so that a picture's text is compared whole without keeping it.
    QStringList linhas(const QString& sql) {
        QSqlDatabase db = QSqlDatabase::database(m_nome, false);
        db.transaction();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            falha(QStringLiteral("SQL failed: %1\n%2").arg(sql, q.lastError().text()));
        QStringList out;
        while (q.next()) {
            QStringList colunas;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                if (v.isNull())
                    colunas << QStringLiteral("<null>");
                else if (v.typeId() == QMetaType::QByteArray)
                    colunas << QStringLiteral("%1 bytes %2")
                                   .arg(v.toByteArray().size())
                                   .arg(QString::fromLatin1(
                                       QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex()));
                else
                    colunas << v.toString();
            }
            out << colunas.join(u'|');
        }
        q.finish();
        db.commit();
        return out;
    }
    qint64 numero(const QString& sql) {
        const QStringList l = linhas(sql);
        return l.isEmpty() ? -1 : l.first().toLongLong();
    }
    // The attachments to the database other than this one, system ones aside.
    qint64 outrasConexoes() {
        return numero(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0 and "
                                     "MON$ATTACHMENT_ID <> current_connection"));
    }

private:
    QString m_nome;
};

// gfix -v -full on the database through the server, once nothing else is attached (the server refuses to
// validate a database in use): answers true when it ran and found nothing; saida gets what it printed.
inline bool valida(const QString& banco, QString* saida) {
    return executa(QStringLiteral("gfix"),
                   {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                    QStringLiteral("-password"), senha(), banco},
                   saida, 1800000) == 0 &&
           saida->trimmed().isEmpty();
}

// Waits up to segundos for every other attachment to the database to end; answers whether they did.
inline bool esperaSemConexoes(const QString& banco, int segundos) {
    for (int i = 0; i < segundos * 10; ++i) {
        {
            Consulta c(banco);
            if (c.outrasConexoes() == 0)
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Messages go to the error output, answering yes to every question, so nothing waits on a dialog.
class MensagensNoErro : public platform::MessageService {
public:
    void ShowMessage(const QString& text) override { std::fprintf(stderr, "mensagem: %s\n", qPrintable(text)); }
    bool Msg(platform::MsgStyle, const QString& text) override {
        std::fprintf(stderr, "mensagem: %s\n", qPrintable(text));
        return true;
    }
};

// A photo-like picture: smooth gradients with some texture, so that JPEG sizes are those of real photos.
inline QImage figura(int w, int h, quint32 semente) {
    QImage img(w, h, QImage::Format_RGB32);
    quint32 ruido = 12345 + semente * 2654435761u;
    for (int y = 0; y < h; ++y) {
        auto* l = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            ruido = ruido * 1103515245u + 12345u;
            const int n = int((ruido >> 16) & 15);
            l[x] = qRgb((x * 255 / w + n + int(semente)) & 255, (y * 255 / h + n) & 255,
                        ((x + y) * 255 / (w + h) + n) & 255);
        }
    }
    return img;
}

// A CEST sheet as the tax authority publishes it, written by openpyxl: a title, a blank row, the headings,
// then linhas rows from row 4.
inline void planilhaCest(const QString& caminho, int linhas) {
    QString saida;
    if (executa(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("CEST")
ws.append(["Tabela CEST"])
ws.append([])
ws.append(["CEST", "NCM", "Descrição"])
for i in range(1, int(sys.argv[2]) + 1):
    ws.append(["%07d" % i, "%08d" % (i * 7), "Descrição do item %d de substituição tributária" % i])
wb.save(sys.argv[1])
)"),
                 caminho, QString::number(linhas)},
                &saida) != 0)
        falha(QStringLiteral("openpyxl failed:\n%1").arg(saida));
}

} // namespace soak
