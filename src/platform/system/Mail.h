#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Mail components of the rules module: a message, the TLS settings of the
// connection and an SMTP client that sends the message through libcurl.

// A progress gauge owned by the host. A window wraps its progress bar in one of
// these; this library never sees the widget.
class TGaugeRef {
public:
    virtual ~TGaugeRef() = default;
    virtual void SetPosition(qint64 position) = 0;
};

enum class TWorkMode { wmRead, wmWrite };

// How the connection to the mail server is protected.
enum class TTlsMode {
    NotSet,           // plain SMTP, no TLS at all
    StartTlsRequired, // plain connection upgraded with STARTTLS; refused when the server does not offer it
    Implicit,         // TLS from the first byte (smtps, usually port 465)
};

// Transport settings of the SMTP client. With TLS the server's certificate and
// host name are always verified.
class TSslSocketHandler {
public:
    quint16 Port = 25;
    TTlsMode Mode = TTlsMode::NotSet;
    QString CAFile;             // certificate authorities in PEM; empty: the system's store
    int ConnectTimeout = 30000; // milliseconds; 0: the library's default
    int ReadTimeout = 60000;    // milliseconds to wait for each server reply; 0: the library's default
};

struct TMailAddress {
    TMailAddress() = default;
    TMailAddress(const QString& address, const QString& name = {}) : Address(address), Name(name) {}
    QString Address;
    QString Name;
    bool IsEmpty() const { return Address.trimmed().isEmpty(); }
};

struct TMailAttachment {
    QString FileName; // name shown to the reader (no folder)
    QByteArray Data;
    QString ContentType; // empty: guessed from the file name
};

enum class TMessageEncoding {
    meDefault, // attachments as AttachmentEncoding says
    meMIME,    // multipart/mixed with base64 parts
    meUU,      // uuencoded blocks after the body
};

class TMailMessage {
public:
    TMailAddress From;              // one sender entry, empty until the host fills it
    QList<TMailAddress> Recipients; // To
    QList<TMailAddress> CCList;
    QList<TMailAddress> BccList; // envelope only, never in the headers
    QString Subject;
    QString Body; // any line endings; sent with CRLF
    QList<TMailAttachment> Attachments;
    QString AttachmentEncoding = QStringLiteral("UUE"); // "UUE" or "MIME"
    TMessageEncoding Encoding = TMessageEncoding::meDefault;
    // With MIME attachments: the body becomes the first text part. Off: the body
    // is written as the preamble before the first part, as old readers expect.
    bool ConvertPreamble = true;
    QDateTime Date; // invalid: the moment the message is encoded
    QString MsgId;  // empty: a new one is made when the message is encoded

    // Reads a file into a new attachment; raises platform::Exception when it cannot be read.
    void AddAttachment(const QString& path);
    void AddAttachment(const QString& fileName, const QByteArray& data, const QString& contentType = {});
    void Clear();

    // Whether attachments go out as MIME parts (otherwise uuencoded); raises on an unknown encoding.
    bool UsesMime() const;
    // Every envelope recipient: To, Cc and Bcc.
    QList<TMailAddress> AllRecipients() const;
    // The message as it goes on the wire (before SMTP dot-stuffing): headers and
    // body, CRLF line endings, 7-bit clean. Raises platform::Exception on an invalid address.
    QByteArray Encode() const;
};

// SMTP client over libcurl. Send connects, delivers one message and disconnects.
// Work events report the bytes sent; OnWorkEnd always follows a transfer, whether it worked or not.
class TSmtpClient {
public:
    QString Host;
    QString Username; // empty: no authentication
    QString Password;
    TSslSocketHandler* IOHandler = nullptr; // null: port 25 without TLS

    std::function<void(TSmtpClient& ASender, TWorkMode AWorkMode, qint64 AWorkCountMax)> OnWorkBegin;
    std::function<void(TSmtpClient& ASender, TWorkMode AWorkMode, qint64 AWorkCount)> OnWork;
    std::function<void(TSmtpClient& ASender, TWorkMode AWorkMode)> OnWorkEnd;

    // Raises platform::Exception with the library's message (and the server's last reply) on failure.
    // Refused while a send is under way (a work handler may let other events run).
    void Send(const TMailMessage& message);

private:
    bool m_sending = false;
};
