#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 and a free port, for tests of HTTP clients. It runs on the
// test's own thread: it serves while the client under test waits in its event loop. Every request
// gets the canned reply and is recorded.
class TinyHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // as sent, without the query
        QByteArray query;                     // as sent (still percent-encoded), without the '?'
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "application/json";
    QByteArray body;
    std::vector<Request> requests;
    // A request for this path is answered "302 Found" with this Location instead.
    QByteArray redirectPath, redirectLocation;

    TinyHttpServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl(const QString& path = QString()) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(port()) + path;
    }

    void reply(int code, const QByteArray& reasonPhrase, const QByteArray& content,
               const QByteArray& type = "application/json") {
        status = code;
        reason = reasonPhrase;
        body = content;
        contentType = type;
    }

    // A port on which nothing listens: one this server held a moment ago.
    static quint16 closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

private:
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            requests.push_back(parse(buffer->left(end)));
            buffer->clear();
            if (!redirectPath.isEmpty() && requests.back().path == redirectPath) {
                socket->write("HTTP/1.1 302 Found\r\nLocation: " + redirectLocation +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
            answer += "Content-Type: " + contentType + "\r\n";
            answer += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            answer += "Connection: close\r\n\r\n";
            answer += body;
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    static Request parse(const QByteArray& head) {
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        const QByteArray target = first.value(1);
        const qsizetype question = target.indexOf('?');
        request.path = question < 0 ? target : target.left(question);
        request.query = question < 0 ? QByteArray() : target.mid(question + 1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        return request;
    }

    QTcpServer m_server;
};
