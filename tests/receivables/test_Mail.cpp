#include "ModulesFixture.h"
#include "TinySmtpServer.h"
#include "platform/core/Errors.h"
#include "platform/system/Mail.h"
#include "receivables/uDmRegras2.h"

#include "TempFolder.h"
#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// ---------------------------------------------------------------- readers of what arrived

struct ParsedMail {
    QByteArray rawHeaders;                // as sent, folded
    QMap<QByteArray, QByteArray> headers; // lower-case names, unfolded values
    QByteArray body;
    QByteArray header(const char* name) const { return headers.value(QByteArray(name).toLower()); }
};

ParsedMail parseMail(const QByteArray& data) {
    ParsedMail mail;
    const qsizetype split = data.indexOf("\r\n\r\n");
    mail.rawHeaders = data.left(split + 2);
    mail.body = data.mid(split + 4);
    QByteArray unfolded = mail.rawHeaders;
    unfolded.replace("\r\n ", " ").replace("\r\n\t", "\t");
    for (const QByteArray& line : unfolded.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            mail.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    return mail;
}

// RFC 2047 "B" words in UTF-8; blanks between adjacent words are dropped.
QString decodeWords(const QByteArray& value) {
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    const QString text = QString::fromLatin1(value);
    QString out;
    qsizetype last = 0;
    bool previousWasWord = false;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString between = text.mid(last, match.capturedStart() - last);
        if (!(previousWasWord && between.trimmed().isEmpty()))
            out += between;
        const QByteArray bytes = QByteArray::fromBase64(match.captured(1).toLatin1());
        QStringDecoder utf8(QStringDecoder::Utf8);
        out += utf8(bytes);
        EXPECT_FALSE(utf8.hasError()) << "an encoded word splits a character: " << value.toStdString();
        last = match.capturedEnd();
        previousWasWord = true;
    }
    return out + text.mid(last);
}

QByteArray decodeQuotedPrintable(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.mid(i + 1, 2) == "\r\n") {
            i += 2;
        } else {
            out += char(text.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// The bytes of the uuencoded block named vName in text, if there is one.
std::optional<QByteArray> uudecode(const QByteArray& text, const QByteArray& vName) {
    const QByteArray begin = "begin 644 " + vName + "\r\n";
    qsizetype pos = text.indexOf(begin);
    if (pos < 0)
        return std::nullopt;
    pos += begin.size();
    QByteArray out;
    for (;;) {
        const qsizetype end = text.indexOf("\r\n", pos);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = text.mid(pos, end - pos);
        pos = end + 2;
        if (line == "end")
            return out;
        const auto value = [&](qsizetype i) { return (static_cast<unsigned char>(line.at(i)) - 32) & 63; };
        const int n = value(0);
        for (qsizetype i = 1, got = 0; got < n && i + 3 < line.size(); i += 4, got += 3) {
            const int v0 = value(i), v1 = value(i + 1), v2 = value(i + 2), v3 = value(i + 3);
            const char bytes[3] = {char((v0 << 2) | (v1 >> 4)), char(((v1 & 15) << 4) | (v2 >> 2)),
                                   char(((v2 & 3) << 6) | v3)};
            out.append(bytes, std::min<qsizetype>(3, n - got));
        }
    }
}

QByteArray allBytes(int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 256) & 0xFF);
    return data;
}

TMailMessage sampleMessage() {
    TMailMessage m;
    m.From = {QStringLiteral("cobranca@pixadro.test"), QStringLiteral("Cobrança Pixadro")};
    m.Recipients = {{QStringLiteral("ana@cliente.test"), QStringLiteral("Ana Souza")},
                    {QStringLiteral("bruno@cliente.test")}};
    m.Subject = QStringLiteral("Boleto 000123");
    m.Body = QStringLiteral("Bom dia.\nSegue o boleto.\n");
    m.Date = QDateTime(QDate(2024, 3, 2), QTime(9, 30, 5), QTimeZone(-3 * 3600));
    m.MsgId = QStringLiteral("teste-1@pixadro.test");
    return m;
}

// The client as the host sets it up for a server on this machine.
struct Client {
    TSslSocketHandler socket;
    TSmtpClient smtp;
    std::vector<qint64> work;
    std::vector<qint64> begins;
    int workEnds = 0;

    explicit Client(quint16 port, TTlsMode mode = TTlsMode::NotSet) {
        socket.Port = port;
        socket.Mode = mode;
        smtp.Host = QStringLiteral("127.0.0.1");
        smtp.IOHandler = &socket;
        smtp.OnWorkBegin = [this](TSmtpClient&, TWorkMode mode, qint64 max) {
            EXPECT_EQ(mode, TWorkMode::wmWrite);
            begins.push_back(max);
        };
        smtp.OnWork = [this](TSmtpClient&, TWorkMode mode, qint64 count) {
            EXPECT_EQ(mode, TWorkMode::wmWrite);
            EXPECT_EQ(workEnds, 0) << "work after its end";
            work.push_back(count);
        };
        smtp.OnWorkEnd = [this](TSmtpClient&, TWorkMode) { ++workEnds; };
    }
};

bool isIncreasing(const std::vector<qint64>& v) {
    return std::adjacent_find(v.begin(), v.end(), [](qint64 a, qint64 b) { return a >= b; }) == v.end();
}

} // namespace

// ---------------------------------------------------------------- message building

TEST(MailMessage, SubjectIsEncodedOnlyWhenItIsNotPlainAscii) {
    struct Case {
        QString subject;
        QString decoded; // what a reader shows
        bool encoded;
    } cases[] = {
        {QStringLiteral("Boleto 000123 - vencimento 05/03"), QStringLiteral("Boleto 000123 - vencimento 05/03"), false},
        {QStringLiteral("Cobrança de março"), QStringLiteral("Cobrança de março"), true},
        {QString(70, QChar(0xE7)), QString(70, QChar(0xE7)), true}, // longer than one encoded word
        {QStringLiteral("Aviso urgente ") + QStringLiteral("😀").repeated(30),
         QStringLiteral("Aviso urgente ") + QStringLiteral("😀").repeated(30), true},
        {QStringLiteral("Pedido\r\nBcc: intruso@fora.test"), QStringLiteral("Pedido  Bcc: intruso@fora.test"), false},
        {QStringLiteral("=?UTF-8?B?YWJj?="), QStringLiteral("=?UTF-8?B?YWJj?="), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        TMailMessage m = sampleMessage();
        m.Subject = c.subject;
        const ParsedMail mail = parseMail(m.Encode());
        const QByteArray raw = mail.header("Subject");
        EXPECT_EQ(raw.startsWith("=?UTF-8?B?"), c.encoded) << raw.toStdString();
        EXPECT_EQ(decodeWords(raw), c.decoded);
        for (const QByteArray& line : mail.rawHeaders.split('\n')) {
            EXPECT_FALSE(line.toLower().startsWith("bcc")) << line.toStdString();
            if (c.encoded) {
                EXPECT_LE(line.size(), 77) << line.toStdString(); // 76 and the CR
            }
        }
    }
}

TEST(MailMessage, HeadersNameSenderRecipientsDateAndId) {
    TMailMessage m = sampleMessage();
    m.CCList = {{QStringLiteral("gerente@pixadro.test"), QStringLiteral("Gerente, Financeiro")}};
    m.BccList = {{QStringLiteral("arquivo@pixadro.test")}};
    const QByteArray data = m.Encode();
    const ParsedMail mail = parseMail(data);
    EXPECT_EQ(decodeWords(mail.header("From")), QStringLiteral("Cobrança Pixadro <cobranca@pixadro.test>"));
    EXPECT_EQ(mail.header("To"), "Ana Souza <ana@cliente.test>, bruno@cliente.test");
    EXPECT_EQ(mail.header("Cc"), "\"Gerente, Financeiro\" <gerente@pixadro.test>");
    EXPECT_FALSE(mail.headers.contains("bcc"));
    EXPECT_FALSE(data.contains("arquivo@pixadro.test"));
    EXPECT_EQ(mail.header("Date"), "Sat, 2 Mar 2024 09:30:05 -0300");
    EXPECT_EQ(mail.header("Message-ID"), "<teste-1@pixadro.test>");
    EXPECT_EQ(mail.header("Content-Type"), "text/plain; charset=UTF-8");

    // Left empty, the date is now and the id is new, in the sender's domain.
    m.Date = QDateTime();
    m.MsgId.clear();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ParsedMail first = parseMail(m.Encode());
    const ParsedMail second = parseMail(m.Encode());
    const QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(first.header("Date")).chopped(6),
                                                   QStringLiteral("ddd, d MMM yyyy HH:mm:ss"));
    EXPECT_TRUE(date >= before && date <= QDateTime::currentDateTime().addSecs(1))
        << first.header("Date").toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[0-9a-f-]{36}@pixadro\\.test>$"))
                    .match(QString::fromLatin1(first.header("Message-ID")))
                    .hasMatch())
        << first.header("Message-ID").toStdString();
    EXPECT_NE(first.header("Message-ID"), second.header("Message-ID"));
}

TEST(MailMessage, BodyGoesOutWithCrlfAndSevenBitClean) {
    const QString longLine = QString(1200, QLatin1Char('x'));
    struct Case {
        QString body;
        QByteArray expected; // the CRLF text a reader gets back
        QByteArray encoding;
    } cases[] = {
        {QStringLiteral("unix\nwindows\r\nold mac\rend"), "unix\r\nwindows\r\nold mac\r\nend\r\n", "7bit"},
        {QStringLiteral(".ponto no inicio\n..dois\n"), ".ponto no inicio\r\n..dois\r\n", "7bit"},
        {QStringLiteral("Olá, não há cobrança = nada.\nfim  \n"),
         QStringLiteral("Olá, não há cobrança = nada.\r\nfim  \r\n").toUtf8(), "quoted-printable"},
        {longLine, longLine.toLatin1() + "\r\n", "quoted-printable"},
        {QString(), QByteArray(), "7bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        TMailMessage m = sampleMessage();
        m.Body = c.body;
        const QByteArray data = m.Encode();
        EXPECT_EQ(data.count('\n'), data.count("\r\n")) << "bare line feed";
        EXPECT_EQ(data.count('\r'), data.count("\r\n")) << "bare carriage return";
        EXPECT_TRUE(
            std::all_of(data.begin(), data.end(), [](char ch) { return static_cast<unsigned char>(ch) < 128; }));
        const ParsedMail mail = parseMail(data);
        EXPECT_EQ(mail.header("Content-Transfer-Encoding"), c.encoding);
        const qsizetype limit = c.encoding == "7bit" ? 1000 : 78;
        for (const QByteArray& line : mail.body.split('\n'))
            EXPECT_LE(line.size(), limit);
        EXPECT_EQ(c.encoding == "7bit" ? mail.body : decodeQuotedPrintable(mail.body), c.expected);
    }
}

TEST(MailMessage, MimeAttachmentsAreBase64Parts) {
    struct Case {
        QString attachmentEncoding;
        TMessageEncoding encoding;
        bool convertPreamble;
    } cases[] = {
        {QStringLiteral("MIME"), TMessageEncoding::meDefault, true},
        {QStringLiteral("mime"), TMessageEncoding::meDefault, false},
        {QStringLiteral("UUE"), TMessageEncoding::meMIME, true},
    };
    const QByteArray pdf = allBytes(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attachmentEncoding.toStdString() + (c.convertPreamble ? " convert" : " preamble"));
        TMailMessage m = sampleMessage();
        m.AttachmentEncoding = c.attachmentEncoding;
        m.Encoding = c.encoding;
        m.ConvertPreamble = c.convertPreamble;
        m.AddAttachment(QStringLiteral("/tmp/relatório.pdf"), pdf);
        m.AddAttachment(QStringLiteral("notas.txt"), QByteArray("a\r\nb"), QStringLiteral("text/plain"));
        const ParsedMail mail = parseMail(m.Encode());
        const QRegularExpressionMatch type = QRegularExpression(QStringLiteral("^multipart/mixed; boundary=\"(.+)\"$"))
                                                 .match(QString::fromLatin1(mail.header("Content-Type")));
        ASSERT_TRUE(type.hasMatch()) << mail.header("Content-Type").toStdString();
        const QByteArray boundary = type.captured(1).toLatin1();
        ASSERT_TRUE(mail.body.endsWith("--" + boundary + "--\r\n"));
        QList<QByteArray> pieces = mail.body.split('\n');
        // Split the body at the delimiter lines.
        QList<QByteArray> parts{QByteArray()};
        for (const QByteArray& line : pieces) {
            if (line.startsWith("--" + boundary))
                parts << QByteArray();
            else
                parts.last() += line + '\n';
        }
        const QByteArray preamble = parts.takeFirst();
        parts.removeLast(); // after the closing delimiter
        ASSERT_EQ(parts.size(), c.convertPreamble ? 3 : 2);
        if (c.convertPreamble) {
            const ParsedMail text = parseMail(parts.takeFirst());
            EXPECT_EQ(text.header("Content-Type"), "text/plain; charset=UTF-8");
            EXPECT_EQ(text.body, "Bom dia.\r\nSegue o boleto.\r\n");
        } else {
            EXPECT_EQ(preamble, "Bom dia.\r\nSegue o boleto.\r\n");
        }
        const ParsedMail first = parseMail(parts[0]);
        EXPECT_EQ(first.header("Content-Transfer-Encoding"), "base64");
        EXPECT_EQ(first.header("Content-Disposition"), "attachment; filename*=UTF-8''relat%C3%B3rio.pdf");
        EXPECT_TRUE(first.header("Content-Type").startsWith("application/pdf; name="))
            << first.header("Content-Type").toStdString();
        EXPECT_EQ(decodeWords(first.header("Content-Type")), QStringLiteral("application/pdf; name=\"relatório.pdf\""));
        EXPECT_EQ(QByteArray::fromBase64(first.body), pdf);
        const ParsedMail second = parseMail(parts[1]);
        EXPECT_EQ(second.header("Content-Type"), "text/plain; name=\"notas.txt\"");
        EXPECT_EQ(second.header("Content-Disposition"), "attachment; filename=\"notas.txt\"");
        EXPECT_EQ(QByteArray::fromBase64(second.body), "a\r\nb");
    }
}

TEST(MailMessage, AttachmentFromAFile) {
    TempFolder dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("boleto.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(allBytes(300));
    file.close();

    TMailMessage m = sampleMessage();
    m.AddAttachment(path);
    ASSERT_EQ(m.Attachments.size(), 1);
    EXPECT_EQ(m.Attachments[0].FileName, QStringLiteral("boleto.bin"));
    EXPECT_EQ(m.Attachments[0].Data, allBytes(300));
    EXPECT_THROW(m.AddAttachment(dir.filePath(QStringLiteral("nao-existe.pdf"))), platform::Exception);
    EXPECT_EQ(m.Attachments.size(), 1);
}

// ---------------------------------------------------------------- sending

TEST(MailSmtp, PlainMailArrivesWithEnvelopeHeadersAndBody) {
    TinySmtpServer server;
    ASSERT_TRUE(server.listening());
    Client client(server.port());
    TMailMessage m = sampleMessage();
    m.BccList = {{QStringLiteral("arquivo@pixadro.test")}};
    m.Body = QStringLiteral("Bom dia.\n.linha com ponto\n.\nfim");
    client.smtp.Send(m);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    const auto& got = messages[0];
    EXPECT_EQ(got.mailFrom, "cobranca@pixadro.test");
    EXPECT_EQ(got.rcptTo, (QList<QByteArray>{"ana@cliente.test", "bruno@cliente.test", "arquivo@pixadro.test"}));
    const ParsedMail mail = parseMail(got.data);
    EXPECT_EQ(mail.header("To"), "Ana Souza <ana@cliente.test>, bruno@cliente.test");
    EXPECT_EQ(mail.header("Subject"), "Boleto 000123");
    EXPECT_EQ(mail.header("Message-ID"), "<teste-1@pixadro.test>");
    EXPECT_FALSE(got.data.contains("arquivo@pixadro.test"));
    EXPECT_EQ(mail.body, "Bom dia.\r\n.linha com ponto\r\n.\r\nfim\r\n");
    EXPECT_EQ(got.data, m.Encode()); // byte for byte, dot-stuffing undone
    EXPECT_EQ(server.commands().last(), "QUIT");
}

TEST(MailSmtp, UueAttachmentsRoundTrip) {
    TinySmtpServer server;
    ASSERT_TRUE(server.listening());
    Client client(server.port());
    TMailMessage m = sampleMessage();
    ASSERT_EQ(m.AttachmentEncoding, QStringLiteral("UUE"));
    const int sizes[] = {0, 1, 2, 3, 44, 45, 46, 4096 + 17};
    for (int size : sizes)
        m.AddAttachment(QStringLiteral("anexo-%1.bin").arg(size), allBytes(size));
    client.smtp.Send(m);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    const ParsedMail mail = parseMail(messages[0].data);
    EXPECT_EQ(mail.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(mail.header("Content-Transfer-Encoding"), "7bit");
    EXPECT_TRUE(mail.body.startsWith("Bom dia.\r\nSegue o boleto.\r\n\r\nbegin 644 anexo-0.bin\r\n"));
    for (int size : sizes) {
        SCOPED_TRACE(size);
        const auto decoded = uudecode(mail.body, "anexo-" + QByteArray::number(size) + ".bin");
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, allBytes(size));
    }
    for (const QByteArray& line : mail.body.split('\n'))
        EXPECT_LE(line.size(), 62);
}

TEST(MailSmtp, UueAttachmentWithAnAccentedBodyIsQuotedPrintable) {
    TinySmtpServer server;
    Client client(server.port());
    TMailMessage m = sampleMessage();
    m.Body = QStringLiteral("Olá.");
    m.AddAttachment(QStringLiteral("dados.bin"), allBytes(500));
    client.smtp.Send(m);
    ASSERT_EQ(server.messages().size(), 1u);
    const ParsedMail mail = parseMail(server.messages()[0].data);
    ASSERT_EQ(mail.header("Content-Transfer-Encoding"), "quoted-printable");
    const QByteArray text = decodeQuotedPrintable(mail.body);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Olá.\r\n").toUtf8()));
    EXPECT_EQ(uudecode(text, "dados.bin"), std::optional<QByteArray>(allBytes(500)));
}

TEST(MailSmtp, WorkEventsCountTheBytesSentAndEndOnce) {
    TinySmtpServer server;
    Client client(server.port());
    TMailMessage m = sampleMessage();
    m.AddAttachment(QStringLiteral("grande.bin"), allBytes(300000));
    const qsizetype size = m.Encode().size();

    // A second send while one is under way (a work handler lets events run) is refused.
    QString nested;
    auto work = client.smtp.OnWork;
    client.smtp.OnWork = [&](TSmtpClient& sender, TWorkMode mode, qint64 count) {
        if (nested.isEmpty()) {
            try {
                sender.Send(m);
                nested = QStringLiteral("sent");
            } catch (const platform::Exception& e) {
                nested = e.Message();
            }
        }
        work(sender, mode, count);
    };
    client.smtp.Send(m);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wireSize, size);
    EXPECT_EQ(client.begins, std::vector<qint64>{size});
    ASSERT_GE(client.work.size(), 2u);
    EXPECT_TRUE(isIncreasing(client.work));
    EXPECT_EQ(client.work.back(), messages[0].wireSize);
    EXPECT_EQ(client.workEnds, 1);
    EXPECT_EQ(nested, QStringLiteral("Já há um e-mail sendo enviado."));
    EXPECT_EQ(server.connections(), 1);

    // Dot-stuffed lines count as sent.
    client.work.clear();
    client.workEnds = 0;
    TMailMessage dots = sampleMessage();
    dots.Body = QStringLiteral(".a\n.b\n");
    client.smtp.Send(dots);
    ASSERT_EQ(server.messages().size(), 2u);
    EXPECT_EQ(server.messages()[1].wireSize, dots.Encode().size() + 2);
    ASSERT_FALSE(client.work.empty());
    EXPECT_EQ(client.work.back(), server.messages()[1].wireSize);
    EXPECT_EQ(client.workEnds, 1);
}

TEST(MailSmtp, FailuresRaiseAndNothingIsDelivered) {
    struct Case {
        const char* name;
        TinySmtpServer::Options server;
        TTlsMode mode;
        bool serverDown;
        const char* fragment; // part of the error text
        bool mailCommand;     // whether the envelope was begun
    } cases[] = {
        {"STARTTLS required, not offered", {}, TTlsMode::StartTlsRequired, false, "STARTTLS", false},
        {"STARTTLS required, refused",
         {true, "454 4.7.0 TLS not available", "250 Ok"},
         TTlsMode::StartTlsRequired,
         false,
         "454",
         false},
        {"implicit TLS against plain SMTP", {}, TTlsMode::Implicit, false, "", false},
        {"recipient refused",
         {false, "", "550 5.1.1 Mailbox unavailable", "500 5.5.1 Not now"},
         TTlsMode::NotSet,
         false,
         "RCPT failed: 550 (resposta do servidor: 550 5.1.1 Mailbox unavailable)",
         true},
        {"no server", {}, TTlsMode::NotSet, true, "onnect", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinySmtpServer server(c.server);
        ASSERT_TRUE(server.listening());
        Client client(c.serverDown ? TinySmtpServer::closedPort() : server.port(), c.mode);
        // Credentials only go with TLS; over plain SMTP they are refused before connecting (below).
        if (c.mode != TTlsMode::NotSet) {
            client.smtp.Username = QStringLiteral("cobranca");
            client.smtp.Password = QStringLiteral("s3nha-secreta");
        }
        try {
            client.smtp.Send(sampleMessage());
            ADD_FAILURE() << "no error raised";
        } catch (const platform::Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Falha ao enviar o e-mail: "))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.fragment))) << e.what();
            EXPECT_FALSE(e.Message().contains(QStringLiteral("s3nha"))) << e.what();
        }
        EXPECT_TRUE(server.messages().empty());
        EXPECT_EQ(server.commands().contains("MAIL"), c.mailCommand);
        EXPECT_FALSE(server.commands().contains("DATA"));
        EXPECT_FALSE(server.commands().contains("AUTH"));
        EXPECT_TRUE(client.work.empty());
        EXPECT_EQ(client.workEnds, 1);
    }
}

TEST(MailSmtp, CredentialsNeverTravelOverPlainSmtp) {
    TinySmtpServer server;
    ASSERT_TRUE(server.listening());
    Client client(server.port(), TTlsMode::NotSet);
    client.smtp.Username = QStringLiteral("cobranca");
    client.smtp.Password = QStringLiteral("s3nha-secreta");
    try {
        client.smtp.Send(sampleMessage());
        ADD_FAILURE() << "no error raised";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("TLS"))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("s3nha"))) << e.what();
    }
    EXPECT_TRUE(server.commands().isEmpty()) << "nothing was sent";
}

TEST(MailSmtp, InvalidMessagesAreRefusedBeforeConnecting) {
    struct Case {
        const char* name;
        std::function<void(TMailMessage&, TSmtpClient&)> change;
        QString message;
    } cases[] = {
        {"no sender", [](TMailMessage& m, TSmtpClient&) { m.From = {}; },
         QStringLiteral("O e-mail não tem remetente.")},
        {"no recipient", [](TMailMessage& m, TSmtpClient&) { m.Recipients.clear(); },
         QStringLiteral("O e-mail não tem destinatários.")},
        {"blank in an address",
         [](TMailMessage& m, TSmtpClient&) { m.Recipients.append(TMailAddress(QStringLiteral("jo ao@cliente.test"))); },
         QStringLiteral("Endereço de e-mail inválido: [jo ao@cliente.test]")},
        {"command in a Bcc address",
         [](TMailMessage& m, TSmtpClient&) {
             m.BccList.append(TMailAddress(QStringLiteral("x@y.test>\r\nRCPT TO:<z@w.test")));
         },
         QStringLiteral("Endereço de e-mail inválido: [x@y.test>  RCPT TO:<z@w.test]")},
        {"unknown attachment encoding",
         [](TMailMessage& m, TSmtpClient&) { m.AttachmentEncoding = QStringLiteral("XXE"); },
         QStringLiteral("Codificação de anexos desconhecida: [XXE]")},
        {"no host", [](TMailMessage&, TSmtpClient& s) { s.Host = QStringLiteral("  "); },
         QStringLiteral("O servidor de e-mail não foi informado.")},
    };
    TinySmtpServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server.port());
        TMailMessage m = sampleMessage();
        c.change(m, client.smtp);
        try {
            client.smtp.Send(m);
            ADD_FAILURE() << "no error raised";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_TRUE(client.begins.empty());
        EXPECT_EQ(client.workEnds, 0);
    }
    EXPECT_EQ(server.connections(), 0);
}

// ---------------------------------------------------------------- the rules module

namespace {

// The host's progress gauge; -1 marks an event that the host had queued.
struct GaugeLog final : TGaugeRef {
    std::vector<qint64> positions;
    void SetPosition(qint64 vPosicao) override { positions.push_back(vPosicao); }
};

} // namespace

class DmRegras2Test : public ModulesFixture {
protected:
    void TearDown() override {
        dmRegras2 = nullptr;
        regras2.reset();
        ModulesFixture::TearDown();
    }
    void criar() {
        regras2 = std::make_unique<TdmRegras2>();
        dmRegras2 = regras2.get();
    }
    std::unique_ptr<TdmRegras2> regras2;
};

TEST_F(DmRegras2Test, CreatedWithTheMailDefaultsAndWithoutOpeningTheDatabase) {
    criar();
    EXPECT_FALSE(DmConexao->FBConnection.Connected());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(dmRegras2->sslSocket.Port, 25);
    EXPECT_EQ(dmRegras2->sslSocket.Mode, TTlsMode::NotSet);
    EXPECT_EQ(dmRegras2->mail.IOHandler, &dmRegras2->sslSocket);
    EXPECT_TRUE(dmRegras2->mail.Username.isEmpty());
    EXPECT_TRUE(dmRegras2->mail.Host.isEmpty());
    const TMailMessage& m = dmRegras2->mailMessage;
    EXPECT_EQ(m.AttachmentEncoding, QStringLiteral("UUE"));
    EXPECT_EQ(m.Encoding, TMessageEncoding::meDefault);
    EXPECT_TRUE(m.ConvertPreamble);
    EXPECT_TRUE(m.From.IsEmpty());
    EXPECT_TRUE(m.AllRecipients().isEmpty());
    EXPECT_EQ(dmRegras2->ggBar, nullptr);
    // Without a gauge the handlers have nothing to move.
    dmRegras2->mailWork(dmRegras2->mail, TWorkMode::wmWrite, 10);
    dmRegras2->mailWorkEnd(dmRegras2->mail, TWorkMode::wmWrite);
}

TEST_F(DmRegras2Test, AdHocCommandsRunOnTheConnection) {
    criar();
    ASSERT_TRUE(DmConexao->ConectaLocal(db.path()));
    const int produtos = db.scalar("select count(*) from PRODUTO").toInt();
    ASSERT_GT(produtos, 0);
    const QString codigo = db.scalar("select min(CODIGO) from PRODUTO").toString();

    auto& aux = dmRegras2->cdsAux;
    aux.Close();
    aux.SetCommandText(QStringLiteral("select count(*) as TOTAL from PRODUTO"));
    aux.Open();
    EXPECT_EQ(aux.FieldByName(QStringLiteral("TOTAL")).AsInteger(), produtos);

    // The second dataset runs its own text while the first stays open.
    auto& aux2 = dmRegras2->cdsAux2;
    aux2.Close();
    aux2.SetCommandText(QStringLiteral("update PRODUTO set DESCRICAO = :DESCRICAO where CODIGO = :CODIGO"));
    aux2.Params.ParamByName(QStringLiteral("DESCRICAO")).SetAsString(QStringLiteral("ALTERADO PELO TESTE"));
    aux2.Params.ParamByName(QStringLiteral("CODIGO")).SetAsString(codigo);
    aux2.Execute();
    EXPECT_TRUE(aux.Active());
    EXPECT_EQ(aux.FieldByName(QStringLiteral("TOTAL")).AsInteger(), produtos);
    EXPECT_EQ(db.scalar(QStringLiteral("select DESCRICAO from PRODUTO where CODIGO = '%1'").arg(codigo)).toString(),
              QStringLiteral("ALTERADO PELO TESTE"));
}

TEST_F(DmRegras2Test, SendingMovesTheHostGaugeAndLetsEventsRun) {
    criar();
    TinySmtpServer server;
    ASSERT_TRUE(server.listening());
    GaugeLog gauge;
    dmRegras2->ggBar = &gauge;
    dmRegras2->mail.Host = QStringLiteral("127.0.0.1");
    dmRegras2->sslSocket.Port = server.port();
    TMailMessage& m = dmRegras2->mailMessage;
    m.From = {QStringLiteral("cobranca@pixadro.test")};
    m.Recipients = {{QStringLiteral("ana@cliente.test")}};
    m.Subject = QStringLiteral("Boletos");
    m.AddAttachment(QStringLiteral("boletos.bin"), allBytes(200000));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&gauge] { gauge.positions.push_back(-1); }, Qt::QueuedConnection);

    dmRegras2->mail.Send(m);

    ASSERT_EQ(server.messages().size(), 1u);
    const auto& p = gauge.positions;
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p.front(), -1) << "the queued event did not run before the first position";
    EXPECT_EQ(p.back(), 0);
    const std::vector<qint64> sent(p.begin() + 1, p.end() - 1);
    EXPECT_TRUE(isIncreasing(sent));
    EXPECT_EQ(sent.back(), server.messages()[0].wireSize);

    // A failed send leaves the gauge at the start as well.
    gauge.positions.clear();
    dmRegras2->sslSocket.Port = TinySmtpServer::closedPort();
    EXPECT_THROW(dmRegras2->mail.Send(m), platform::Exception);
    EXPECT_EQ(gauge.positions, std::vector<qint64>{0});
}

// A TLS server whose certificate nobody signed: the client must refuse it
// during the handshake, before a single SMTP command.
TEST(MailSmtp, AServerCertificateNobodySignedIsRefused) {
    TempFolder dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess gen;
    gen.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1",
                          "-keyout", key, "-out", cert});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().toStdString();
    const quint16 port = TinySmtpServer::closedPort();
    QProcess server;
    server.start("openssl", {"s_server", "-accept", QString::number(port), "-cert", cert, "-key", key, "-quiet"});
    ASSERT_TRUE(server.waitForStarted());
    // Wait until it listens.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(100))
            break;
        QThread::msleep(50);
    }
    Client client(port, TTlsMode::Implicit);
    client.socket.ReadTimeout = 5000;
    client.smtp.Username = QStringLiteral("cobranca");
    client.smtp.Password = QStringLiteral("s3nha-secreta");
    try {
        client.smtp.Send(sampleMessage());
        ADD_FAILURE() << "no error raised";
    } catch (const platform::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive) ||
                    e.Message().contains(QStringLiteral("SSL"), Qt::CaseInsensitive))
            << e.what();
    }
    server.kill();
    server.waitForFinished();
    EXPECT_FALSE(server.readAllStandardOutput().contains("MAIL")) << "nothing was sent after the handshake";
}
