#pragma once

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

// A small SMTP server on 127.0.0.1 and a free port, in a thread of its own, for tests of the
// mail client (which blocks the test's thread while it sends). It serves one connection at a
// time and records every command and every message it accepts. Everything is recorded before
// the reply goes out, so a client that has seen the reply finds the record in place.
class TinySmtpServer {
public:
    struct Options {
        bool offerStartTls = false; // advertise STARTTLS after EHLO
        QByteArray startTlsReply = "454 4.7.0 TLS not available";
        QByteArray rcptReply = "250 2.1.5 Ok"; // reply to every RCPT TO
        QByteArray quitReply = "221 2.0.0 Bye";
    };

    struct Message {
        QByteArray mailFrom;      // the envelope sender, without the angle brackets
        QList<QByteArray> rcptTo; // accepted envelope recipients, in order
        QByteArray data;          // the content with dot-stuffing removed, CRLF kept
        qsizetype wireSize = 0;   // bytes received before the terminating "." line
    };

    TinySmtpServer() : TinySmtpServer(Options()) {}
    explicit TinySmtpServer(Options options) : m_options(std::move(options)) {
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            return;
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 4) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~TinySmtpServer() {
        if (m_wake[1] >= 0) {
            const char stop = 's';
            [[maybe_unused]] const auto written = ::write(m_wake[1], &stop, 1);
        }
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listen, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }

    TinySmtpServer(const TinySmtpServer&) = delete;
    TinySmtpServer& operator=(const TinySmtpServer&) = delete;

    bool listening() const { return m_port != 0; }
    quint16 port() const { return m_port; }

    std::vector<Message> messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // The verbs of the commands received, upper case ("EHLO", "MAIL", ...).
    QList<QByteArray> commands() const {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }
    int connections() const {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

    // A port on which nothing listens: one that was free a moment ago.
    static quint16 closedPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        quint16 port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

private:
    // Waits until fd is readable; false when the server is stopping.
    bool waitFor(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0)
            if (errno != EINTR)
                return false;
        return !(fds[1].revents & POLLIN);
    }

    void run() {
        while (waitFor(m_listen)) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                ++m_connections;
            }
            serve(client);
            ::close(client);
        }
    }

    static void send(int fd, const QByteArray& reply) {
        const QByteArray line = reply + "\r\n";
        qsizetype done = 0;
        while (done < line.size()) {
            const ssize_t n = ::send(fd, line.constData() + done, size_t(line.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += n;
        }
    }

    // Reads one line (without its CRLF); false when the peer is gone or the server is stopping.
    bool readLine(int fd, QByteArray& buffer, QByteArray& line) const {
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n");
            if (end >= 0) {
                line = buffer.left(end);
                buffer.remove(0, end + 2);
                return true;
            }
            if (!waitFor(fd))
                return false;
            char chunk[16384];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, qsizetype(n));
        }
    }

    static QByteArray between(const QByteArray& text, char open, char close) {
        const qsizetype start = text.indexOf(open);
        const qsizetype end = text.indexOf(close, start + 1);
        return start < 0 || end < 0 ? QByteArray() : text.mid(start + 1, end - start - 1);
    }

    void serve(int fd) {
        QByteArray buffer, line;
        Message current;
        send(fd, "220 tiny.test ESMTP ready");
        while (readLine(fd, buffer, line)) {
            const qsizetype space = line.indexOf(' ');
            const QByteArray verb = (space < 0 ? line : line.left(space)).toUpper();
            {
                std::lock_guard lock(m_mutex);
                m_commands << verb;
            }
            if (verb == "EHLO") {
                send(fd, "250-tiny.test");
                if (m_options.offerStartTls)
                    send(fd, "250-STARTTLS");
                send(fd, "250 HELP");
            } else if (verb == "HELO" || verb == "RSET" || verb == "NOOP") {
                current = {};
                send(fd, "250 Ok");
            } else if (verb == "STARTTLS") {
                send(fd, m_options.startTlsReply);
            } else if (verb == "MAIL") {
                current = {};
                current.mailFrom = between(line, '<', '>');
                send(fd, "250 2.1.0 Ok");
            } else if (verb == "RCPT") {
                if (m_options.rcptReply.startsWith('2'))
                    current.rcptTo << between(line, '<', '>');
                send(fd, m_options.rcptReply);
            } else if (verb == "DATA") {
                if (current.rcptTo.isEmpty()) {
                    send(fd, "554 5.5.1 No valid recipients");
                    continue;
                }
                send(fd, "354 End data with <CR><LF>.<CR><LF>");
                bool complete = false;
                while (readLine(fd, buffer, line)) {
                    if (line == ".") {
                        complete = true;
                        break;
                    }
                    current.wireSize += line.size() + 2;
                    current.data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
                }
                if (!complete)
                    return;
                {
                    std::lock_guard lock(m_mutex);
                    m_messages.push_back(current);
                }
                current = {};
                send(fd, "250 2.0.0 Ok: queued");
            } else if (verb == "QUIT") {
                send(fd, m_options.quitReply);
                return;
            } else {
                send(fd, "502 5.5.2 Command not recognized");
            }
        }
    }

    Options m_options;
    int m_wake[2] = {-1, -1};
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    QList<QByteArray> m_commands;
    int m_connections = 0;
};
