/*
 * Builds an RFC 5322 message from a TMailMessage and delivers it over SMTP through libcurl. Encode
 * checks the sender and addresses and writes the headers with the text helpers, which strip
 * control characters and use encoded words for non-ASCII text. The body is then either one
 * text/plain part with uuencoded attachments appended, or multipart/mixed with base64 parts. Send
 * checks its settings, encodes the message, builds the envelope recipient list and runs one
 * blocking transfer. Its read, progress and debug callbacks share a Transfer record, and m_sending
 * refuses a nested Send.
 */
#include "platform/system/Mail.h"

#include "platform/core/Clock.h"
#include "platform/core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

using platform::Exception;

namespace {

// ---------------------------------------------------------------- text helpers

bool isAsciiPrintable(const QString& text) {
    // True for an empty string. Each UTF-16 unit is tested, so any non-ASCII character fails.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; });
}

// Control characters (line breaks among them) never reach a header.
QString sanitized(const QString& text) {
    // Each control character (0..31 and 127) becomes one space, so the length is unchanged.
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = QLatin1Char(' ');
    return out;
}

// RFC 2047 encoded words: whole characters, at most 36 bytes each (60 characters with the markers),
// so that a header line holding them stays within 76 characters.
QList<QByteArray> encodedWords(const QString& text) {
    // Each word is base64 of at most 36 UTF-8 bytes, which is 48 characters, plus the 12 marker
    // characters, giving 60. With three-byte characters, 12 fill one word and the 13th starts the
    // next.
    QList<QByteArray> words;
    QByteArray chunk;
    const auto flush = [&] {
        if (!chunk.isEmpty())
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        // n is 2 only for a high surrogate followed by a low one, so a code point is never split
        // across words; a lone surrogate is taken by itself.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QByteArray character = text.mid(i, n).toUtf8();
        // The flush comes before the append, so each word holds whole characters only.
        if (chunk.size() + character.size() > 36)
            flush();
        chunk += character;
        i += n;
    }
    flush();
    return words;
}

// Unstructured header text (the subject): as it is when plain ASCII, otherwise encoded words on folded lines.
QByteArray headerText(const QString& value) {
    const QString text = sanitized(value);
    // Plain ASCII goes out as it is only when it contains no '=?', so it cannot be read as an
    // encoded word, and has at most 900 characters, so 'Subject: ' plus the text stays under 998
    // octets. Otherwise the encoded words are joined by CRLF and a space, which folds the header.
    if (isAsciiPrintable(text) && !text.contains(QLatin1String("=?")) && text.size() <= 900)
        return text.toLatin1();
    return encodedWords(text).join("\r\n ");
}

// Space counts as allowed here, so a name such as Sales Team goes out bare as a sequence of atoms
// instead of quoted.
bool isAtext(QChar c) {
    static const QString specials = QStringLiteral("!#$%&'*+-/=?^_`{|}~ ");
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || specials.contains(c);
}

// A display name: an atom sequence, a quoted string or encoded words.
QByteArray displayName(const QString& value) {
    const QString name = sanitized(value).trimmed();
    // Non-ASCII text, or text containing '=?', becomes encoded words. Names made only of atext go
    // bare. Anything else, such as a name with a comma or dot, is quoted, with a backslash before
    // each quote or backslash.
    if (!isAsciiPrintable(name) || name.contains(QLatin1String("=?")))
        return encodedWords(name).join("\r\n ");
    if (std::all_of(name.begin(), name.end(), isAtext))
        return name.toLatin1();
    QByteArray quoted = "\"";
    for (QChar c : name) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        // This is reached only with printable ASCII, so the cast keeps each character.
        quoted += char(c.unicode());
    }
    return quoted + '"';
}

QString addressOf(const TMailAddress& mailbox) {
    const QString address = mailbox.Address.trimmed();
    const bool valid = !address.isEmpty() && std::none_of(address.begin(), address.end(), [](QChar c) {
        return c.unicode() <= 32 || c.unicode() == 127 || QStringLiteral("<>,;\"()[]\\").contains(c);
    });
    if (!valid)
        throw Exception(QStringLiteral("Endereço de e-mail inválido: [%1]").arg(sanitized(mailbox.Address)));
    return address;
}

QByteArray formatAddress(const TMailAddress& mailbox) {
    const QByteArray address = addressOf(mailbox).toUtf8();
    // A blank name gives the bare address, without angle brackets.
    if (mailbox.Name.trimmed().isEmpty())
        return address;
    return displayName(mailbox.Name) + " <" + address + '>';
}

QByteArray addressHeader(const char* header, const QList<TMailAddress>& mailboxes) {
    QList<QByteArray> items;
    for (const TMailAddress& mailbox : mailboxes)
        items << formatAddress(mailbox);
    // Mailboxes are separated by a comma and a folded line, one mailbox per line.
    return QByteArray(header) + ": " + items.join(",\r\n ") + "\r\n";
}

// The C locale keeps day and month names in English. The offset is in seconds: -10800 gives -0300
// and 19800 gives +0530.
QByteArray rfc5322Date(const QDateTime& moment) {
    int offset = moment.offsetFromUtc();
    const char sign = offset < 0 ? '-' : '+';
    offset = std::abs(offset);
    const QString text = QLocale::c().toString(moment, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
                         QString::asprintf("%c%02d%02d", sign, offset / 3600, (offset % 3600) / 60);
    return text.toLatin1();
}

// Takes the text after the last '@'. Unless it is non-empty and made of ASCII letters, digits,
// dots and hyphens, 'localhost' is used instead. It serves only as the right-hand side of a
// generated Message-ID.
QString domainOf(const QString& address) {
    const QString domain = address.section(QLatin1Char('@'), -1);
    const bool valid =
        address.contains(QLatin1Char('@')) && !domain.isEmpty() &&
        std::all_of(domain.begin(), domain.end(), [](QChar c) {
            return (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') || c == QLatin1Char('-');
        });
    return valid ? domain : QStringLiteral("localhost");
}

// Any line ending becomes CRLF; non-empty text ends with one.
QByteArray withCrlf(const QByteArray& text) {
    // A bare CR, a bare LF and a CRLF each become one CRLF, so "a\rb\nc" gives "a\r\nb\r\nc\r\n".
    QByteArray out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

// Whether CRLF text may go out as it is: ASCII without controls, lines of at most 998 octets.
bool isSevenBitClean(const QByteArray& text) {
    // Only CR followed by LF resets the count, so a bare CR or LF fails as a control; tab is
    // allowed. The count rises for each content octet, so the 999th octet of a line fails.
    qsizetype lineLength = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lineLength = 0;
            ++i;
            continue;
        }
        if (c >= 128 || (c < 32 && c != '\t') || c == 127 || ++lineLength > 998)
            return false;
    }
    return true;
}

// Quoted-printable (RFC 2045) of CRLF text; encoded lines of at most 76 characters.
QByteArray quotedPrintable(const QByteArray& text) {
    // Splits on LF, drops each piece's trailing CR and puts CRLF back between pieces. Since the
    // input ends with CRLF, the last piece is empty and skipped. Printable ASCII other than '='
    // passes, as do space and tab unless they end a line; every other octet becomes =XY.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        const bool lastPiece = n == lines.size() - 1;
        if (lastPiece && line.isEmpty())
            break;
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArray current;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            const bool atEnd = i == line.size() - 1;
            QByteArray token;
            if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atEnd))
                token = QByteArray(1, char(c));
            else
                token = QByteArray("=") + hex[c >> 4] + hex[c & 15];
            // A soft break ('=' and CRLF) is written when the next token would take the line past
            // 75, so with the '=' a line has at most 76 characters. An =XY token is never split.
            if (current.size() + token.size() > 75) {
                out += current + "=\r\n";
                current.clear();
            }
            current += token;
        }
        out += current;
        if (!lastPiece)
            out += "\r\n";
    }
    return out;
}

// Each line covers up to 45 bytes: a length character, then 4 characters for every 3 bytes, with
// the last group padded with zeros. 45 bytes give 1 + 60 characters. digit writes 0 as a backquote
// and any other v as 32+v. An empty name becomes 'anexo', and empty data gives only the begin,
// backquote and end lines.
QByteArray uuencoded(const QString& fileName, const QByteArray& data) {
    const auto digit = [](int v) { return v ? char(32 + v) : '`'; };
    QString name = sanitized(QFileInfo(fileName).fileName()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("anexo");
    QByteArray out = "begin 644 " + name.toUtf8() + "\r\n";
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    for (qsizetype pos = 0; pos < data.size(); pos += 45) {
        const int n = int(std::min<qsizetype>(45, data.size() - pos));
        out += digit(n);
        for (int i = 0; i < n; i += 3) {
            const int b0 = bytes[pos + i];
            const int b1 = i + 1 < n ? bytes[pos + i + 1] : 0;
            const int b2 = i + 2 < n ? bytes[pos + i + 2] : 0;
            out += digit(b0 >> 2);
            out += digit(((b0 & 3) << 4) | (b1 >> 4));
            out += digit(((b1 & 15) << 2) | (b2 >> 6));
            out += digit(b2 & 63);
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

// Cuts the base64 into 76-character lines, each ending in CRLF; empty data gives nothing.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    for (qsizetype pos = 0; pos < encoded.size(); pos += 76)
        out += encoded.mid(pos, 76) + "\r\n";
    return out;
}

// The text part: its transfer encoding and its encoded content.
std::pair<QByteArray, QByteArray> textContent(const QByteArray& crlfText) {
    // 7bit is used only when the whole text passes isSevenBitClean; otherwise all of it is
    // quoted-printable.
    if (isSevenBitClean(crlfText))
        return {"7bit", crlfText};
    return {"quoted-printable", quotedPrintable(crlfText)};
}

// An explicit ContentType wins; otherwise the type comes from the file name's extension only. A
// value without '/', or with characters outside ASCII letters, digits and !#$&^_.+-/ (so no
// parameters, spaces or quotes), falls back to application/octet-stream.
QByteArray contentTypeOf(const TMailAttachment& attachment) {
    QString type = attachment.ContentType.trimmed();
    if (type.isEmpty())
        type = QMimeDatabase().mimeTypeForFile(attachment.FileName, QMimeDatabase::MatchExtension).name();
    const bool valid =
        type.contains(QLatin1Char('/')) && std::all_of(type.begin(), type.end(), [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber() || QStringLiteral("!#$&^_.+-/").contains(c));
        });
    return valid ? type.toLatin1() : QByteArray("application/octet-stream");
}

// Name and file name parameters of a MIME part.
QByteArray mimeNameParameters(const QString& fileName, QByteArray& disposition) {
    // Returns the Content-Type name parameter and fills disposition through the reference. A
    // printable ASCII name is quoted with backslash escapes. Any other name uses the RFC 2231
    // filename* form, percent-encoded UTF-8, in the disposition, and space-joined encoded words
    // inside the quoted name.
    QString name = sanitized(QFileInfo(fileName).fileName()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("anexo");
    if (isAsciiPrintable(name)) {
        QByteArray quoted = name.toLatin1();
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        disposition = "attachment; filename=\"" + quoted + '"';
        return "; name=\"" + quoted + '"';
    }
    disposition = "attachment; filename*=UTF-8''" + name.toUtf8().toPercentEncoding();
    return "; name=\"" + encodedWords(name).join(' ') + '"';
}

// ---------------------------------------------------------------- libcurl

void initCurl() {
    // call_once makes sure libcurl's global setup runs a single time, even when the first sends
    // start on several threads at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter for both libcurl resources: unique_ptr frees an easy handle with curl_easy_cleanup
// and a recipient list with curl_slist_free_all.
struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Shared by the read, progress and debug callbacks through their user pointers, and lives on
// Send's stack for one perform. position is the read cursor into data, and reported is the highest
// count passed to OnWork. error holds an exception thrown by OnWork, lastReply the kept refusal,
// and quitting is set once QUIT is sent.
struct Transfer {
    TSmtpClient* client = nullptr;
    const QByteArray* data = nullptr;
    qsizetype position = 0;
    curl_off_t reported = 0;
    std::exception_ptr error;
    QByteArray lastReply;
    bool quitting = false;
};

// Copies up to size*count bytes from position onward. Once everything is sent it returns 0, which
// ends the upload for libcurl.
size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = std::min(size * count, size_t(t->data->size() - t->position));
    std::memcpy(buffer, t->data->constData() + t->position, n);
    t->position += qsizetype(n);
    return n;
}

// Only increases are forwarded. Repeated counts, including the final one reported again after
// perform, do not call OnWork twice with the same number.
void reportSent(Transfer& t, curl_off_t sent) {
    if (sent <= t.reported)
        return;
    t.reported = sent;
    if (t.client->OnWork)
        t.client->OnWork(*t.client, TWorkMode::wmWrite, qint64(sent));
}

// A non-zero return aborts the transfer. An exception from OnWork cannot cross libcurl's C frames,
// so it is stored and rethrown by Send after perform returns. Once an error is stored, every later
// call aborts at once.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    auto* t = static_cast<Transfer*>(user);
    if (t->error)
        return 1;
    try {
        reportSent(*t, sent);
    } catch (...) {
        t->error = std::current_exception();
        return 1;
    }
    return 0;
}

// Keeps the server's last refusal (a 4xx or 5xx reply) before the client says QUIT, for the error
// text. Commands sent are only looked at for QUIT; nothing is stored or written anywhere.
int debugTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* t = static_cast<Transfer*>(user);
    // Replies after QUIT are ignored, so the closing reply cannot replace a refusal. One chunk may
    // hold several lines; the last one starting with 4 or 5 wins, trimmed and cut to 300 bytes.
    if (type == CURLINFO_HEADER_OUT && size >= 4 && std::memcmp(data, "QUIT", 4) == 0)
        t->quitting = true;
    if (type != CURLINFO_HEADER_IN || t->quitting)
        return 0;
    const QList<QByteArray> lines = QByteArray(data, qsizetype(size)).split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith('4') || line.startsWith('5'))
            t->lastReply = line.trimmed().left(300);
    return 0;
}

// Any option libcurl refuses ends Send with an exception before anything is sent.
template <typename T> void setOption(CURL* h, CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(h, option, value);
    if (rc != CURLE_OK)
        throw Exception(QStringLiteral("Falha ao preparar o envio do e-mail: ") +
                        QString::fromUtf8(curl_easy_strerror(rc)));
}

} // namespace

// ---------------------------------------------------------------- TMailMessage

void TMailMessage::AddAttachment(const QString& path) {
    // The attachment takes the file's name without its folder, and its empty content type is
    // guessed when the message is encoded.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Não foi possível ler o anexo [%1]: %2").arg(path, file.errorString()));
    AddAttachment(QFileInfo(path).fileName(), file.readAll());
}

void TMailMessage::AddAttachment(const QString& fileName, const QByteArray& data, const QString& contentType) {
    Attachments.append({fileName, data, contentType});
}

void TMailMessage::Clear() {
    // Fields are reset from a default-constructed message. Encoding, AttachmentEncoding and
    // ConvertPreamble keep their current values.
    const TMailMessage defaults;
    From = defaults.From;
    Recipients.clear();
    CCList.clear();
    BccList.clear();
    Subject.clear();
    Body.clear();
    Attachments.clear();
    Date = QDateTime();
    MsgId.clear();
}

// An explicit Encoding decides. With meDefault, the AttachmentEncoding text decides, ignoring case
// and surrounding spaces, and anything but MIME or UUE throws.
bool TMailMessage::UsesMime() const {
    switch (Encoding) {
    case TMessageEncoding::meMIME:
        return true;
    case TMessageEncoding::meUU:
        return false;
    case TMessageEncoding::meDefault:
        break;
    }
    const QString encoding = AttachmentEncoding.trimmed().toUpper();
    if (encoding == QLatin1String("MIME"))
        return true;
    if (encoding == QLatin1String("UUE"))
        return false;
    throw Exception(QStringLiteral("Codificação de anexos desconhecida: [%1]").arg(AttachmentEncoding));
}

QList<TMailAddress> TMailMessage::AllRecipients() const {
    return Recipients + CCList + BccList;
}

QByteArray TMailMessage::Encode() const {
    if (From.IsEmpty())
        throw Exception(QStringLiteral("O e-mail não tem remetente."));
    if (AllRecipients().isEmpty())
        throw Exception(QStringLiteral("O e-mail não tem destinatários."));
    // Bcc addresses are only checked here, never written, so an invalid Bcc fails encoding like
    // any other address.
    for (const TMailAddress& mailbox : BccList)
        addressOf(mailbox);
    // Without attachments the message is single-part text even when MIME is chosen. UsesMime is
    // still called first, so an unknown AttachmentEncoding throws either way.
    const bool mime = UsesMime() && !Attachments.isEmpty();

    QByteArray out;
    out += addressHeader("From", {From});
    if (!Recipients.isEmpty())
        out += addressHeader("To", Recipients);
    if (!CCList.isEmpty())
        out += addressHeader("Cc", CCList);
    out += "Subject: " + headerText(Subject) + "\r\n";
    out += "Date: " + rfc5322Date(Date.isValid() ? Date : platform::Now()) + "\r\n";
    QString id = sanitized(MsgId).trimmed().remove(QLatin1Char(' '));
    if (id.isEmpty())
        id = QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('@') + domainOf(From.Address);
    if (!id.startsWith(QLatin1Char('<')))
        id = QLatin1Char('<') + id + QLatin1Char('>');
    out += "Message-ID: " + id.toUtf8() + "\r\n";
    out += "MIME-Version: 1.0\r\n";

    const QByteArray body = withCrlf(Body.toUtf8());
    if (!mime) {
        // Each uuencoded attachment follows an empty line after the text, and the whole text then
        // gets 7bit or quoted-printable. The uuencoded lines are ASCII, so only the body or a
        // non-ASCII file name can force quoted-printable.
        QByteArray text = body;
        for (const TMailAttachment& attachment : Attachments)
            text += "\r\n" + uuencoded(attachment.FileName, attachment.Data);
        const auto [encoding, content] = textContent(text);
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: " + encoding + "\r\n\r\n";
        return out + content;
    }

    // The boundary comes from a new random UUID, so each encoded message gets a different one.
    const QByteArray boundary = "=_pixadro_" + QUuid::createUuid().toRfc4122().toHex();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    // With ConvertPreamble the body becomes the first part, after a fixed preamble line. Without
    // it the body is written raw where MIME readers expect a preamble that they do not show.
    if (ConvertPreamble) {
        out += "This is a multi-part message in MIME format.\r\n";
        const auto [encoding, content] = textContent(body);
        out += "--" + boundary + "\r\n";
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: " + encoding + "\r\n\r\n";
        out += content;
    } else {
        out += body; // the body as the preamble, unencoded
    }
    for (const TMailAttachment& attachment : Attachments) {
        QByteArray disposition;
        const QByteArray nameParameters = mimeNameParameters(attachment.FileName, disposition);
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + contentTypeOf(attachment) + nameParameters + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: " + disposition + "\r\n\r\n";
        out += base64Lines(attachment.Data);
    }
    return out + "--" + boundary + "--\r\n";
}

// ---------------------------------------------------------------- TSmtpClient

void TSmtpClient::Send(const TMailMessage& message) {
    // m_sending refuses re-entry, for example when a work handler lets events run and one of them
    // calls Send again on the same client.
    if (m_sending)
        throw Exception(QStringLiteral("Já há um e-mail sendo enviado."));
    const QString host = Host.trimmed();
    if (host.isEmpty())
        throw Exception(QStringLiteral("O servidor de e-mail não foi informado."));
    // Without an IOHandler, a default-constructed one supplies port 25, no TLS and the default
    // timeouts.
    const TSslSocketHandler defaults;
    const TSslSocketHandler& io = IOHandler ? *IOHandler : defaults;
    // A user name and password never travel in clear text.
    if (!Username.isEmpty() && io.Mode == TTlsMode::NotSet)
        throw Exception(QStringLiteral("Falha ao enviar o e-mail: a autenticação exige uma conexão TLS."));

    QUrl url;
    // Implicit TLS uses the smtps scheme. StartTlsRequired uses plain smtp and relies on the
    // CURLOPT_USE_SSL setting below to demand STARTTLS.
    url.setScheme(io.Mode == TTlsMode::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(host);
    url.setPort(io.Port);
    // The path names this machine in EHLO.
    const QString machine = QSysInfo::machineHostName();
    // A host name holding anything but ASCII letters, digits, dots and hyphens is left out, and
    // the path stays empty.
    if (!machine.isEmpty() && std::all_of(machine.begin(), machine.end(), [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-'));
        }))
        url.setPath(QLatin1Char('/') + machine);
    if (!url.isValid() || url.host().isEmpty())
        throw Exception(QStringLiteral("Servidor de e-mail inválido: [%1]").arg(sanitized(host)));

    // Encoding comes before any network work, so address and encoding errors throw before a
    // connection is made.
    const QByteArray data = message.Encode();
    const QList<TMailAddress> recipients = message.AllRecipients();

    initCurl();
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        throw Exception(QStringLiteral("Falha ao preparar o envio do e-mail."));
    CURL* h = handle.get();
    std::unique_ptr<curl_slist, CurlDeleter> rcpt;
    // Every recipient, Bcc included, joins the envelope inside angle brackets.
    for (const TMailAddress& mailbox : recipients) {
        curl_slist* next = curl_slist_append(rcpt.get(), ('<' + addressOf(mailbox).toUtf8() + '>').constData());
        if (!next)
            throw Exception(QStringLiteral("Falha ao preparar o envio do e-mail."));
        // curl_slist_append returns the list's head, which is new on the first call. release
        // followed by reset hands ownership to that head without freeing the list in between. On a
        // null return, rcpt still owns the old list, which the throw frees.
        rcpt.release();
        rcpt.reset(next);
    }

    Transfer transfer;
    transfer.client = this;
    transfer.data = &data;
    // errorBuffer, rcpt and transfer are handed to libcurl by pointer, so they must live until
    // curl_easy_perform returns.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlText = url.toEncoded();
    const QByteArray from = '<' + addressOf(message.From).toUtf8() + '>';
    const QByteArray user = Username.toUtf8();
    const QByteArray password = Password.toUtf8();
    const QByteArray caFile = QFile::encodeName(io.CAFile);

    setOption(h, CURLOPT_ERRORBUFFER, errorBuffer);
    setOption(h, CURLOPT_URL, urlText.constData());
    setOption(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    // Any TLS mode demands TLS for the whole session, so a server without STARTTLS makes the send
    // fail instead of going on in clear text.
    setOption(h, CURLOPT_USE_SSL, long(io.Mode == TTlsMode::NotSet ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        setOption(h, CURLOPT_CAINFO, caFile.constData());
    if (io.ConnectTimeout > 0)
        setOption(h, CURLOPT_CONNECTTIMEOUT_MS, long(io.ConnectTimeout));
    // Milliseconds are rounded up to whole seconds: 1500 gives 2 and 60000 gives 60.
    if (io.ReadTimeout > 0)
        setOption(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long((io.ReadTimeout + 999) / 1000));
    if (!user.isEmpty()) {
        setOption(h, CURLOPT_USERNAME, user.constData());
        setOption(h, CURLOPT_PASSWORD, password.constData());
    }
    setOption(h, CURLOPT_MAIL_FROM, from.constData());
    setOption(h, CURLOPT_MAIL_RCPT, rcpt.get());
    setOption(h, CURLOPT_UPLOAD, 1L);
    setOption(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
    setOption(h, CURLOPT_READFUNCTION, &readMessage);
    setOption(h, CURLOPT_READDATA, &transfer);
    // Progress reporting has to be on for libcurl to call the xferinfo callback.
    setOption(h, CURLOPT_NOPROGRESS, 0L);
    setOption(h, CURLOPT_XFERINFOFUNCTION, &progress);
    setOption(h, CURLOPT_XFERINFODATA, &transfer);
    setOption(h, CURLOPT_DEBUGFUNCTION, &debugTrace);
    setOption(h, CURLOPT_DEBUGDATA, &transfer);
    // Verbose mode is what makes libcurl call debugTrace, which only keeps the refusal text.
    setOption(h, CURLOPT_VERBOSE, 1L);

    // Sets m_sending for the rest of Send and clears it on every exit, throws included. Errors
    // before this point leave the flag untouched.
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(m_sending);

    const auto endWork = [this] {
        if (OnWorkEnd)
            OnWorkEnd(*this, TWorkMode::wmWrite);
    };
    // OnWorkBegin gets the full encoded size. OnWorkEnd runs after success, failure or an
    // exception thrown during perform or by OnWorkBegin, and such an exception is rethrown after
    // it.
    CURLcode rc = CURLE_OK;
    try {
        if (OnWorkBegin)
            OnWorkBegin(*this, TWorkMode::wmWrite, qint64(data.size()));
        rc = curl_easy_perform(h);
        curl_off_t sent = 0;
        // After a successful transfer the final uploaded count is reported once more, in case the
        // last progress call came before all bytes were counted; reportSent skips it when
        // unchanged.
        if (rc == CURLE_OK && !transfer.error && curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK)
            reportSent(transfer, sent);
    } catch (...) {
        endWork();
        throw;
    }
    endWork();
    // A handler's exception comes first, since the abort it caused would otherwise only show as
    // libcurl's callback error.
    if (transfer.error)
        std::rethrow_exception(transfer.error);
    if (rc != CURLE_OK) {
        // Takes the error buffer's detail over the generic code text, then adds the server's last
        // 4xx or 5xx reply unless the message already contains it.
        QString message = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
        const QString reply = QString::fromUtf8(transfer.lastReply);
        if (!reply.isEmpty() && !message.contains(reply))
            message += QStringLiteral(" (resposta do servidor: ") + reply + QLatin1Char(')');
        throw Exception(QStringLiteral("Falha ao enviar o e-mail: ") + message);
    }
}
