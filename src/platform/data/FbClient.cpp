#include "platform/data/FbClient.h"

#include "platform/core/Currency.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform::data::fb {

namespace {

constexpr unsigned short kDialect = SQL_DIALECT_V6;
// QDate's Julian day of Firebird's day zero, 1858-11-17.
constexpr qint64 kJulianDayOfDayZero = 2400001;
constexpr int kUnitsPerSecond = ISC_TIME_SECONDS_PRECISION;
constexpr std::int64_t kUnitsPerDay = std::int64_t(86400) * kUnitsPerSecond;
// Charset ids with a fixed meaning in every Firebird database.
constexpr short kCharsetOctets = 1;
constexpr short kCharsetUnicodeFss = 3;
constexpr short kCharsetUtf8 = 4;
// What fits a one-byte length in a parameter block.
constexpr int kMaxBlockItem = 255;
constexpr int kSegmentSize = 32768;
constexpr int kMaxLockTimeout = 32767;

constexpr std::array<std::int64_t, 19> kPowersOfTen = {1,
                                                       10,
                                                       100,
                                                       1000,
                                                       10000,
                                                       100000,
                                                       1000000,
                                                       10000000,
                                                       100000000,
                                                       1000000000,
                                                       10000000000,
                                                       100000000000,
                                                       1000000000000,
                                                       10000000000000,
                                                       100000000000000,
                                                       1000000000000000,
                                                       10000000000000000,
                                                       100000000000000000,
                                                       1000000000000000000};

using Status = ISC_STATUS_ARRAY;

// Calls fn with every error code of a status vector, stopping when it answers true.
template <typename Fn> bool anyCode(const ISC_STATUS* status, Fn fn) {
    for (int i = 0; i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
        if (status[i] == isc_arg_gds && fn(status[i + 1]))
            return true;
        i += status[i] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

[[noreturn]] void fail(const QString& text) {
    throw platform::EDatabaseError(text);
}

[[noreturn]] void badParam(int i, const QString& why) {
    fail(QStringLiteral("Parâmetro %1: %2").arg(i + 1).arg(why));
}

QString typeName(const QVariant& value) {
    return QString::fromLatin1(value.metaType().name());
}

[[noreturn]] void wrongType(int i, const QVariant& value, const QString& target) {
    badParam(i, QStringLiteral("um valor do tipo %1 não serve para %2.").arg(typeName(value), target));
}

int bytesPerCharacter(short charsetId) {
    switch (charsetId) {
    case kCharsetUnicodeFss:
        return 3;
    case kCharsetUtf8:
    case 69: // GB18030
        return 4;
    case 5:  // SJIS_0208
    case 6:  // EUCJ_0208
    case 44: // KSC_5601
    case 56: // GB_2312
    case 57: // BIG_5
    case 67: // GBK
    case 68: // CP943C
        return 2;
    default:
        return 1;
    }
}

bool countsCodePoints(short charsetId) {
    return charsetId == kCharsetUtf8 || charsetId == kCharsetUnicodeFss;
}

int codePoints(const QString& text) {
    int count = 0;
    for (int i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

QString firstCodePoints(const QString& text, int count) {
    int i = 0;
    for (int n = 0; i < text.size() && n < count; ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return text.left(i);
}

std::int64_t readInteger(const char* data, short type) {
    switch (type) {
    case SQL_SHORT: {
        std::int16_t v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case SQL_LONG: {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    default: {
        std::int64_t v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    }
}

// A scaled integer of the database as ten-thousandths: exact down to four decimals, ties to even below.
std::optional<std::int64_t> toTenThousandths(std::int64_t value, int scale) {
    const int shift = 4 + scale;
    if (shift >= 0) {
        std::int64_t raw;
        if (shift >= int(kPowersOfTen.size()) || __builtin_mul_overflow(value, kPowersOfTen[shift], &raw))
            return std::nullopt;
        return raw;
    }
    if (-shift >= int(kPowersOfTen.size()))
        return 0;
    const std::int64_t divisor = kPowersOfTen[-shift];
    std::int64_t quotient = value / divisor;
    const std::int64_t rest = value % divisor;
    const std::int64_t twice = (rest < 0 ? -rest : rest) * 2; // rest < divisor <= 10^18: no overflow
    if (twice > divisor || (twice == divisor && quotient % 2 != 0))
        quotient += value < 0 ? -1 : 1;
    return quotient;
}

// Ten-thousandths to a scaled integer with `decimals` places, rounding half away from zero as Firebird does.
std::optional<std::int64_t> fromTenThousandths(std::int64_t raw, int decimals) {
    const int shift = decimals - 4;
    if (shift >= 0) {
        std::int64_t value;
        if (shift >= int(kPowersOfTen.size()) || __builtin_mul_overflow(raw, kPowersOfTen[shift], &value))
            return std::nullopt;
        return value;
    }
    const std::int64_t divisor = kPowersOfTen[-shift];
    std::int64_t quotient = raw / divisor;
    const std::int64_t rest = raw % divisor;
    if ((rest < 0 ? -rest : rest) * 2 >= divisor)
        quotient += raw < 0 ? -1 : 1;
    return quotient;
}

enum class Parsed { Ok, NotNumber, OutOfRange };

// Exact parse of "-12.345" to an integer with `decimals` places, rounding half away from zero.
Parsed parseDecimal(const QString& text, int decimals, std::int64_t& out) {
    const QString t = text.trimmed();
    int p = 0;
    bool negative = false;
    if (p < t.size() && (t[p] == u'-' || t[p] == u'+')) {
        negative = t[p] == u'-';
        ++p;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    bool point = false;
    int digits = 0;
    int places = 0;
    int roundDigit = -1;
    auto push = [&](unsigned digit) {
        overflow = overflow || __builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                   __builtin_add_overflow(magnitude, digit, &magnitude);
    };
    for (; p < t.size(); ++p) {
        const char16_t ch = t[p].unicode();
        if (ch == u'.' && !point) {
            point = true;
            continue;
        }
        if (ch < u'0' || ch > u'9')
            return Parsed::NotNumber;
        const unsigned digit = ch - u'0';
        ++digits;
        if (!point || places < decimals) {
            push(digit);
            places += point ? 1 : 0;
        } else if (roundDigit < 0) {
            roundDigit = int(digit);
        }
    }
    if (digits == 0)
        return Parsed::NotNumber;
    for (; places < decimals; ++places)
        push(0);
    if (roundDigit >= 5)
        overflow = overflow || __builtin_add_overflow(magnitude, 1u, &magnitude);
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (overflow || magnitude > limit)
        return Parsed::OutOfRange;
    out = negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
    return Parsed::Ok;
}

bool isInteger(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isUnsigned(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant& value) {
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

bool isCurrency(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<platform::Currency>();
}

bool isText(const QVariant& value) {
    const int id = value.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

// A value as the operator would read it in a message.
QString shown(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<platform::Currency>())
        return value.value<platform::Currency>().ToPlainString();
    return value.toString();
}

QString textOf(const QVariant& value) {
    return value.metaType().id() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray()) : value.toString();
}

// The scaled integer a numeric parameter with `decimals` places receives, within [low, high].
std::int64_t scaledParam(int i, const QVariant& value, int decimals, std::int64_t low, std::int64_t high) {
    std::optional<std::int64_t> result;
    const auto scaleUp = [&](std::int64_t units) -> std::optional<std::int64_t> {
        std::int64_t v;
        if (__builtin_mul_overflow(units, kPowersOfTen[decimals], &v))
            return std::nullopt;
        return v;
    };
    if (value.metaType().id() == QMetaType::Bool) {
        result = scaleUp(value.toBool() ? 1 : 0);
    } else if (isInteger(value)) {
        result = scaleUp(value.toLongLong());
    } else if (isUnsigned(value)) {
        const qulonglong u = value.toULongLong();
        if (u <= qulonglong(std::numeric_limits<std::int64_t>::max()))
            result = scaleUp(std::int64_t(u));
    } else if (isFloating(value)) {
        const long double scaled = static_cast<long double>(value.toDouble()) * kPowersOfTen[decimals];
        if (std::isnan(scaled))
            badParam(i, QStringLiteral("o valor não é um número."));
        if (std::fabs(scaled) < 9.2e18L)
            result = std::llroundl(scaled);
    } else if (isCurrency(value)) {
        result = fromTenThousandths(value.value<platform::Currency>().Raw(), decimals);
    } else if (isText(value)) {
        std::int64_t parsed = 0;
        switch (parseDecimal(textOf(value), decimals, parsed)) {
        case Parsed::NotNumber:
            badParam(i, QStringLiteral("\"%1\" não é um número.").arg(textOf(value)));
        case Parsed::OutOfRange:
            break;
        case Parsed::Ok:
            result = parsed;
            break;
        }
    } else {
        wrongType(i, value, QStringLiteral("um campo numérico"));
    }
    if (!result || *result < low || *result > high)
        badParam(i, QStringLiteral("o valor %1 está fora do alcance do campo.").arg(shown(value)));
    return *result;
}

double doubleParam(int i, const QVariant& value) {
    if (isInteger(value) || isUnsigned(value) || isFloating(value))
        return value.toDouble();
    if (isCurrency(value))
        return value.value<platform::Currency>().ToDouble();
    if (isText(value)) {
        bool ok = false;
        const double d = QLocale::c().toDouble(textOf(value).trimmed(), &ok);
        if (!ok)
            badParam(i, QStringLiteral("\"%1\" não é um número.").arg(textOf(value)));
        return d;
    }
    wrongType(i, value, QStringLiteral("um campo de ponto flutuante"));
}

QString timeText(QTime t) {
    return t.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// The bytes of a value going into a text or BLOB parameter.
QByteArray bytesParam(int i, const QVariant& value, const QString& target) {
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? "TRUE" : "FALSE";
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return timeText(value.toTime()).toUtf8();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return (dt.date().toString(Qt::ISODate) + u' ' + timeText(dt.time())).toUtf8();
    }
    default:
        if (isInteger(value) || isUnsigned(value))
            return value.toString().toUtf8();
        if (isCurrency(value))
            return value.value<platform::Currency>().ToPlainString().toUtf8();
        if (isSqlTime(value))
            return value.value<SqlTime>().ToString().toUtf8();
        if (isSqlTimeStamp(value))
            return value.value<SqlTimeStamp>().ToString().toUtf8();
        wrongType(i, value, target);
    }
}

// "HH:mm", "HH:mm:ss" or "HH:mm:ss.ffff" as ten-thousandths of a second since midnight.
std::optional<std::uint32_t> parseTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    if (h > 23 || min > 59 || s > 59)
        return std::nullopt;
    const int fraction = m.captured(4).leftJustified(4, u'0', true).toInt();
    return std::uint32_t(((h * 60 + min) * 60 + s) * kUnitsPerSecond + fraction);
}

std::uint32_t unitsOf(QTime t) {
    return std::uint32_t(t.msecsSinceStartOfDay()) * (kUnitsPerSecond / 1000);
}

ISC_DATE dayOf(int i, QDate date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        badParam(i, QStringLiteral("a data %1 está fora do alcance.").arg(date.toString(Qt::ISODate)));
    return ISC_DATE(date.toJulianDay() - kJulianDayOfDayZero);
}

ISC_TIMESTAMP timestampParam(int i, const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QDateTime: {
        QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            badParam(i, QStringLiteral("a data e hora não é válida."));
        if (dt.timeSpec() != Qt::LocalTime)
            dt = dt.toLocalTime();
        return {dayOf(i, dt.date()), unitsOf(dt.time())};
    }
    case QMetaType::QDate:
        return {dayOf(i, value.toDate()), 0};
    default:
        if (isSqlTimeStamp(value)) {
            const SqlTimeStamp stamp = value.value<SqlTimeStamp>();
            return {dayOf(i, stamp.Date()), ISC_TIME(stamp.Time().Units())};
        }
        if (isText(value)) {
            static const QRegularExpression pattern(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[ T](.+))?$"));
            const QRegularExpressionMatch m = pattern.match(textOf(value).trimmed());
            const QDate date = m.hasMatch() ? QDate::fromString(m.captured(1), Qt::ISODate) : QDate();
            const auto time = m.captured(2).isEmpty() ? std::optional<std::uint32_t>(0) : parseTime(m.captured(2));
            if (!date.isValid() || !time)
                badParam(i, QStringLiteral("\"%1\" não é uma data e hora.").arg(textOf(value)));
            return {dayOf(i, date), *time};
        }
        wrongType(i, value, QStringLiteral("um campo de data e hora"));
    }
}

ISC_DATE dateParam(int i, const QVariant& value) {
    if (value.metaType().id() == QMetaType::QDate)
        return dayOf(i, value.toDate());
    if (value.metaType().id() == QMetaType::QDateTime || isSqlTimeStamp(value) || isText(value))
        return timestampParam(i, value).timestamp_date;
    wrongType(i, value, QStringLiteral("um campo de data"));
}

ISC_TIME timeParam(int i, const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QTime:
        if (!value.toTime().isValid())
            badParam(i, QStringLiteral("a hora não é válida."));
        return unitsOf(value.toTime());
    case QMetaType::QDateTime:
        return timestampParam(i, value).timestamp_time;
    default:
        if (isSqlTime(value))
            return ISC_TIME(value.value<SqlTime>().Units());
        if (isSqlTimeStamp(value))
            return timestampParam(i, value).timestamp_time;
        if (isText(value)) {
            const auto units = parseTime(textOf(value));
            if (!units)
                badParam(i, QStringLiteral("\"%1\" não é uma hora.").arg(textOf(value)));
            return *units;
        }
        wrongType(i, value, QStringLiteral("um campo de hora"));
    }
}

bool boolParam(int i, const QVariant& value) {
    if (value.metaType().id() == QMetaType::Bool || isInteger(value) || isUnsigned(value))
        return value.toBool();
    if (isText(value)) {
        const QString t = textOf(value).trimmed().toLower();
        if (t == u"true" || t == u"1")
            return true;
        if (t == u"false" || t == u"0")
            return false;
        badParam(i, QStringLiteral("\"%1\" não é verdadeiro nem falso.").arg(textOf(value)));
    }
    wrongType(i, value, QStringLiteral("um campo lógico"));
}

// Reads a big-endian-free ("vax") integer of an info answer.
int infoInteger(const char* data, int length) {
    return int(isc_vax_integer(data, short(length)));
}

// Releases a BLOB handle left open by a failure.
struct BlobHandle {
    isc_blob_handle handle = 0;
    bool writing = false;
    ~BlobHandle() {
        if (!handle)
            return;
        Status status{};
        if (writing)
            isc_cancel_blob(status, &handle);
        else
            isc_close_blob(status, &handle);
    }
};

} // namespace

QString statusText(const ISC_STATUS* status) {
    QStringList lines;
    const ISC_STATUS* cursor = status;
    char buffer[1024];
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0)
        lines << QString::fromUtf8(buffer);
    if (lines.isEmpty())
        return QStringLiteral("Erro %1 do Firebird.").arg(status[1]);
    return lines.join(u'\n');
}

bool isConnectionLost(const ISC_STATUS* status) {
    return anyCode(status, [](ISC_STATUS code) {
        switch (code) {
        case isc_network_error:
        case isc_net_read_err:
        case isc_net_write_err:
        case isc_net_server_shutdown:
        case isc_conn_lost:
        case isc_lost_db_connection:
        case isc_shutdown:
        case isc_shutinprog:
        case isc_att_shutdown:
            return true;
        default:
            return false;
        }
    });
}

bool isLockConflict(const ISC_STATUS* status) {
    return anyCode(status, [](ISC_STATUS code) {
        return code == isc_lock_conflict || code == isc_update_conflict || code == isc_deadlock ||
               code == isc_lock_timeout;
    });
}

namespace {

// A first line in Portuguese for the failures met when reaching a database, the most precise first; Firebird's own
// text follows it.
QString portugueseLead(const ISC_STATUS* status) {
    static const std::pair<ISC_STATUS, const char*> leads[] = {
        {isc_login, "O banco de dados recusou o usuário ou a senha."},
        {isc_network_error, "O servidor do banco de dados não respondeu; confira o endereço, a porta e a rede."},
        {isc_io_open_err, "O arquivo do banco de dados não pôde ser aberto; confira o caminho e as permissões."},
        {isc_io_error, "O arquivo do banco de dados não pôde ser aberto, lido ou gravado; confira o caminho e as "
                       "permissões."},
        {isc_unavailable, "O banco de dados não está disponível."},
        {isc_bad_db_format, "O arquivo não é um banco de dados do Firebird."},
    };
    for (const auto& [code, lead] : leads)
        if (anyCode(status, [code = code](ISC_STATUS c) { return c == code; }))
            return QString::fromUtf8(lead) + u'\n';
    return {};
}

} // namespace

void throwStatus(const ISC_STATUS* status) {
    const QString text = portugueseLead(status) + statusText(status);
    if (isConnectionLost(status))
        throw platform::EConnectionLost(text);
    if (isLockConflict(status))
        throw ELockConflict(QStringLiteral("O registro está sendo alterado por outro usuário; tente de novo.\n") +
                            text);
    throw platform::EDatabaseError(text);
}

// ---- Attachment ----

Attachment::~Attachment() {
    detach();
    for (Transaction* t : m_transactions)
        t->m_attachment = nullptr;
    for (Statement* s : m_statements)
        s->m_attachment = nullptr;
}

void Attachment::attach(const AttachOptions& options) {
    if (attached())
        fail(QStringLiteral("A conexão com o banco de dados já está aberta."));
    QByteArray dpb(1, char(isc_dpb_version1));
    const auto add = [&dpb](char item, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        if (bytes.size() > kMaxBlockItem)
            fail(QStringLiteral("Parâmetro de conexão longo demais."));
        dpb.append(item);
        dpb.append(char(bytes.size()));
        dpb.append(bytes);
    };
    dpb.append(char(isc_dpb_utf8_filename));
    dpb.append(char(0));
    add(isc_dpb_lc_ctype, QStringLiteral("UTF8"));
    if (!options.user.isEmpty())
        add(isc_dpb_user_name, options.user);
    if (!options.password.isEmpty())
        add(isc_dpb_password, options.password);
    if (!options.role.isEmpty())
        add(isc_dpb_sql_role_name, options.role);
    const QByteArray database = options.database.toUtf8();
    if (database.isEmpty())
        fail(QStringLiteral("Nenhum banco de dados informado."));
    Status status{};
    if (isc_attach_database(status, 0, database.constData(), &m_handle, short(dpb.size()), dpb.constData())) {
        m_handle = 0;
        throwStatus(status);
    }
}

void Attachment::detach() noexcept {
    for (Statement* s : m_statements)
        s->drop();
    for (Transaction* t : m_transactions)
        t->end();
    if (!m_handle)
        return;
    Status status{};
    isc_detach_database(status, &m_handle);
    m_handle = 0;
}

// ---- Transaction ----

Transaction::Transaction(Attachment& attachment) : m_attachment(&attachment) {
    attachment.m_transactions.push_back(this);
}

Transaction::~Transaction() {
    end();
    if (m_attachment)
        std::erase(m_attachment->m_transactions, this);
}

Attachment& Transaction::attachment() const {
    if (!m_attachment)
        fail(QStringLiteral("A conexão desta transação já foi encerrada."));
    return *m_attachment;
}

void Transaction::start(const TransactionOptions& options) {
    Attachment& a = attachment();
    if (!a.attached())
        fail(QStringLiteral("Não há conexão com o banco de dados."));
    if (active())
        fail(QStringLiteral("A transação já foi iniciada."));
    std::vector<char> tpb = {isc_tpb_version3, char(options.readOnly ? isc_tpb_read : isc_tpb_write),
                             isc_tpb_read_committed, isc_tpb_rec_version};
    if (options.lockTimeoutSeconds > 0) {
        const std::int32_t seconds = std::min(options.lockTimeoutSeconds, kMaxLockTimeout);
        tpb.insert(tpb.end(), {isc_tpb_wait, isc_tpb_lock_timeout, 4});
        for (int shift = 0; shift < 32; shift += 8)
            tpb.push_back(char((seconds >> shift) & 0xff));
    } else {
        tpb.push_back(isc_tpb_nowait);
    }
    Status status{};
    if (isc_start_transaction(status, &m_handle, 1, a.handle(), int(tpb.size()), tpb.data())) {
        m_handle = 0;
        throwStatus(status);
    }
}

void Transaction::commit() {
    if (!active())
        fail(QStringLiteral("Não há transação ativa para confirmar."));
    Status status{};
    if (isc_commit_transaction(status, &m_handle)) {
        if (isConnectionLost(status)) {
            Status ignored{};
            fb_disconnect_transaction(ignored, &m_handle);
            m_handle = 0;
        }
        throwStatus(status);
    }
    m_handle = 0;
}

void Transaction::rollback() {
    if (!active())
        return;
    Status status{};
    if (isc_rollback_transaction(status, &m_handle)) {
        Status ignored{};
        fb_disconnect_transaction(ignored, &m_handle);
        m_handle = 0;
        throwStatus(status);
    }
    m_handle = 0;
}

void Transaction::end() noexcept {
    if (!m_handle)
        return;
    Status status{};
    if (isc_rollback_transaction(status, &m_handle)) {
        Status ignored{};
        fb_disconnect_transaction(ignored, &m_handle);
    }
    m_handle = 0;
}

// ---- Column ----

int Column::charLength() const {
    if (type != SQL_TEXT && type != SQL_VARYING)
        return 0;
    return length / bytesPerCharacter(charsetId);
}

// ---- Statement ----

void Statement::Area::resize(int count) {
    count = std::max(count, 1);
    const std::size_t bytes = XSQLDA_LENGTH(count);
    header.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), std::max_align_t{});
    XSQLDA* da = sqlda();
    da->version = SQLDA_VERSION1;
    da->sqln = short(count);
    da->sqld = 0;
}

void Statement::Area::allocate(bool input) {
    XSQLDA* da = sqlda();
    const int count = da->sqld;
    nulls.assign(std::size_t(count), short(input ? -1 : 0));
    std::vector<std::size_t> offsets(static_cast<std::size_t>(count));
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        XSQLVAR& v = da->sqlvar[i];
        short type = short(v.sqltype & ~1);
        // Text goes in with its length in front: no padding to fill, and the database pads CHAR itself.
        if (input && type == SQL_TEXT)
            type = SQL_VARYING;
        if (input)
            v.sqltype = short(type | 1);
        std::size_t size = std::size_t(std::max<short>(v.sqllen, 0)) + (type == SQL_VARYING ? 2 : 0);
        size = std::max<std::size_t>(size, 8);
        offsets[std::size_t(i)] = total;
        total += (size + 7) & ~std::size_t(7);
    }
    data.assign(total / sizeof(std::max_align_t) + 1, std::max_align_t{});
    char* base = reinterpret_cast<char*>(data.data());
    for (int i = 0; i < count; ++i) {
        da->sqlvar[i].sqldata = base + offsets[std::size_t(i)];
        da->sqlvar[i].sqlind = &nulls[std::size_t(i)];
    }
}

Statement::Statement(Attachment& attachment) : m_attachment(&attachment) {
    attachment.m_statements.push_back(this);
}

Statement::~Statement() {
    drop();
    if (m_attachment)
        std::erase(m_attachment->m_statements, this);
}

Attachment& Statement::attachment() const {
    if (!m_attachment)
        fail(QStringLiteral("A conexão deste comando já foi encerrada."));
    return *m_attachment;
}

void Statement::drop() noexcept {
    if (m_handle) {
        Status status{};
        isc_dsql_free_statement(status, &m_handle, DSQL_drop);
        m_handle = 0;
    }
    m_kind = Kind::Other;
    m_params.clear();
    m_columns.clear();
    m_blobParams.clear();
    m_in = Area();
    m_out = Area();
    m_readTransaction = 0;
    m_cursorOpen = false;
    m_hasRow = false;
}

void Statement::describe(Area& area, std::vector<Column>& columns, bool input) {
    const auto call = input ? isc_dsql_describe_bind : isc_dsql_describe;
    Status status{};
    area.resize(8);
    if (call(status, &m_handle, kDialect, area.sqlda()))
        throwStatus(status);
    if (area.sqlda()->sqld > area.sqlda()->sqln) {
        area.resize(area.sqlda()->sqld);
        if (call(status, &m_handle, kDialect, area.sqlda()))
            throwStatus(status);
    }
    const int count = area.sqlda()->sqld;
    columns.clear();
    columns.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const XSQLVAR& v = area.var(i);
        Column c;
        c.name = QString::fromUtf8(v.sqlname, v.sqlname_length);
        c.alias = QString::fromUtf8(v.aliasname, v.aliasname_length);
        c.relation = QString::fromUtf8(v.relname, v.relname_length);
        c.type = short(v.sqltype & ~1);
        c.subType = v.sqlsubtype;
        c.length = v.sqllen;
        c.nullable = (v.sqltype & 1) != 0;
        switch (c.type) {
        case SQL_TEXT:
        case SQL_VARYING:
            c.charsetId = short(v.sqlsubtype & 0xff);
            break;
        case SQL_BLOB:
            // A text BLOB carries its character set where numbers carry their scale.
            c.charsetId = c.subType == isc_blob_text ? v.sqlscale : short(0);
            break;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            c.scale = v.sqlscale;
            break;
        default:
            break;
        }
        columns.push_back(c);
    }
    area.allocate(input);
}

void Statement::prepare(Transaction& transaction, const QString& sql) {
    Attachment& a = attachment();
    drop();
    if (!transaction.active())
        fail(QStringLiteral("A transação não está ativa."));
    Status status{};
    if (isc_dsql_allocate_statement(status, a.handle(), &m_handle))
        throwStatus(status);
    try {
        const QByteArray text = sql.toUtf8();
        if (isc_dsql_prepare(status, transaction.handle(), &m_handle, 0, text.constData(), kDialect, nullptr))
            throwStatus(status);
        ++a.m_preparedCount;
        const char items[] = {isc_info_sql_stmt_type};
        char answer[16] = {};
        if (isc_dsql_sql_info(status, &m_handle, sizeof items, items, sizeof answer, answer))
            throwStatus(status);
        int type = 0;
        if (answer[0] == isc_info_sql_stmt_type)
            type = infoInteger(answer + 3, infoInteger(answer + 1, 2));
        switch (type) {
        case isc_info_sql_stmt_select:
            m_kind = Kind::Select;
            break;
        case isc_info_sql_stmt_select_for_upd:
            m_kind = Kind::SelectForUpdate;
            break;
        case isc_info_sql_stmt_insert:
            m_kind = Kind::Insert;
            break;
        case isc_info_sql_stmt_update:
            m_kind = Kind::Update;
            break;
        case isc_info_sql_stmt_delete:
            m_kind = Kind::Delete;
            break;
        case isc_info_sql_stmt_exec_procedure:
            m_kind = Kind::ExecProcedure;
            break;
        case isc_info_sql_stmt_ddl:
            m_kind = Kind::Ddl;
            break;
        default:
            m_kind = Kind::Other;
            break;
        }
        describe(m_out, m_columns, false);
        describe(m_in, m_params, true);
        m_blobParams.assign(m_params.size(), std::nullopt);

    } catch (...) {
        drop();
        throw;
    }
}

const Column& Statement::param(int i) const {
    if (i < 0 || i >= paramCount())
        fail(QStringLiteral("O comando não tem o parâmetro %1.").arg(i + 1));
    return m_params[std::size_t(i)];
}

const Column& Statement::column(int i) const {
    if (i < 0 || i >= columnCount())
        fail(QStringLiteral("O comando não tem a coluna %1.").arg(i + 1));
    return m_columns[std::size_t(i)];
}

void Statement::bind(int i, const QVariant& value) {
    const Column& c = param(i);
    XSQLVAR& v = m_in.var(i);
    auto& blob = m_blobParams[std::size_t(i)];
    if (value.isNull()) {
        blob.reset();
        *v.sqlind = -1;
        return;
    }
    char* data = v.sqldata;
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int decimals = -c.scale;
        if (decimals < 0 || decimals >= int(kPowersOfTen.size()))
            badParam(i, QStringLiteral("a escala %1 não é suportada.").arg(c.scale));
        std::int64_t low = std::numeric_limits<std::int64_t>::min();
        std::int64_t high = std::numeric_limits<std::int64_t>::max();
        if (c.type == SQL_SHORT) {
            low = std::numeric_limits<std::int16_t>::min();
            high = std::numeric_limits<std::int16_t>::max();
        } else if (c.type == SQL_LONG) {
            low = std::numeric_limits<std::int32_t>::min();
            high = std::numeric_limits<std::int32_t>::max();
        }
        const std::int64_t n = scaledParam(i, value, decimals, low, high);
        if (c.type == SQL_SHORT) {
            const auto s = std::int16_t(n);
            std::memcpy(data, &s, sizeof s);
        } else if (c.type == SQL_LONG) {
            const auto l = std::int32_t(n);
            std::memcpy(data, &l, sizeof l);
        } else {
            std::memcpy(data, &n, sizeof n);
        }
        break;
    }
    case SQL_FLOAT: {
        const auto f = float(doubleParam(i, value));
        std::memcpy(data, &f, sizeof f);
        break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        const double d = doubleParam(i, value);
        std::memcpy(data, &d, sizeof d);
        break;
    }
    case SQL_TEXT:
    case SQL_VARYING: {
        const bool octets = c.charsetId == kCharsetOctets;
        QByteArray bytes = bytesParam(i, value, QStringLiteral("um campo de texto"));
        const auto fits = [&](const QByteArray& b) {
            if (b.size() > c.length)
                return false;
            return !countsCodePoints(c.charsetId) || codePoints(QString::fromUtf8(b)) <= c.charLength();
        };
        if (!fits(bytes)) {
            // Firebird takes a text whose excess is all blanks, and so do we.
            QByteArray trimmed = bytes;
            while (!octets && trimmed.endsWith(' '))
                trimmed.chop(1);
            if (!fits(trimmed)) {
                const int size =
                    octets || !countsCodePoints(c.charsetId) ? int(bytes.size()) : codePoints(QString::fromUtf8(bytes));
                badParam(i, QStringLiteral("o texto tem %1 %2 e o campo aceita no máximo %3.")
                                .arg(size)
                                .arg(octets ? QStringLiteral("bytes") : QStringLiteral("caracteres"))
                                .arg(octets ? int(c.length) : c.charLength()));
            }
            bytes = trimmed;
        }
        const auto length = std::int16_t(bytes.size());
        std::memcpy(data, &length, sizeof length);
        std::memcpy(data + sizeof length, bytes.constData(), std::size_t(bytes.size()));
        break;
    }
    case SQL_BLOB:
        blob = bytesParam(i, value, QStringLiteral("um campo BLOB"));
        break;
    case SQL_TYPE_DATE: {
        const ISC_DATE d = dateParam(i, value);
        std::memcpy(data, &d, sizeof d);
        break;
    }
    case SQL_TYPE_TIME: {
        const ISC_TIME t = timeParam(i, value);
        std::memcpy(data, &t, sizeof t);
        break;
    }
    case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP ts = timestampParam(i, value);
        std::memcpy(data, &ts, sizeof ts);
        break;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN b = boolParam(i, value) ? FB_TRUE : FB_FALSE;
        std::memcpy(data, &b, sizeof b);
        break;
    }
    case SQL_NULL:
        break;
    default:
        badParam(i, QStringLiteral("o tipo %1 do campo não é suportado.").arg(c.type));
    }
    *v.sqlind = 0;
}

void Statement::writeBlobs(Transaction& transaction) {
    for (int i = 0; i < paramCount(); ++i) {
        const auto& contents = m_blobParams[std::size_t(i)];
        XSQLVAR& v = m_in.var(i);
        if (!contents || *v.sqlind != 0)
            continue;
        Status status{};
        BlobHandle blob;
        blob.writing = true;
        ISC_QUAD id{};
        if (isc_create_blob2(status, attachment().handle(), transaction.handle(), &blob.handle, &id, 0, nullptr))
            throwStatus(status);
        for (qsizetype at = 0; at < contents->size(); at += kSegmentSize) {
            const auto size = std::min<qsizetype>(kSegmentSize, contents->size() - at);
            if (isc_put_segment(status, &blob.handle, static_cast<unsigned short>(size), contents->constData() + at))
                throwStatus(status);
        }
        if (isc_close_blob(status, &blob.handle))
            throwStatus(status);
        blob.handle = 0;
        std::memcpy(v.sqldata, &id, sizeof id);
    }
}

void Statement::execute(Transaction& transaction) {
    attachment();
    if (!prepared())
        fail(QStringLiteral("Nenhum comando foi preparado."));
    if (!transaction.active())
        fail(QStringLiteral("A transação não está ativa."));
    closeCursor(false);
    m_hasRow = false;
    writeBlobs(transaction);
    const bool select = m_kind == Kind::Select || m_kind == Kind::SelectForUpdate;
    const XSQLDA* in = m_params.empty() ? nullptr : m_in.sqlda();
    const XSQLDA* out = select || m_columns.empty() ? nullptr : m_out.sqlda();
    Status status{};
    if (isc_dsql_execute2(status, transaction.handle(), &m_handle, SQLDA_VERSION1, in, out))
        throwStatus(status);
    m_readTransaction = *transaction.handle();
    m_cursorOpen = select;
    m_hasRow = out != nullptr;
}

bool Statement::fetch() {
    m_hasRow = false;
    if (!m_cursorOpen)
        return false;
    Status status{};
    const ISC_STATUS result = isc_dsql_fetch(status, &m_handle, SQLDA_VERSION1, m_out.sqlda());
    if (result == 0) {
        m_hasRow = true;
        return true;
    }
    if (result == 100) {
        closeCursor(false);
        return false;
    }
    closeCursor(true);
    throwStatus(status);
}

void Statement::closeCursor(bool quiet) {
    m_hasRow = false;
    if (!m_cursorOpen)
        return;
    m_cursorOpen = false;
    Status status{};
    // Ending the transaction closes its cursors already; closing one again is no failure.
    if (isc_dsql_free_statement(status, &m_handle, DSQL_close) && !quiet && status[1] != isc_dsql_cursor_close_err)
        throwStatus(status);
}

void Statement::close() {
    closeCursor(false);
}

int Statement::rowsAffected() const {
    attachment();
    if (!prepared())
        fail(QStringLiteral("Nenhum comando foi preparado."));
    const char items[] = {isc_info_sql_records, isc_info_end};
    char answer[64] = {};
    Status status{};
    auto handle = m_handle;
    if (isc_dsql_sql_info(status, &handle, sizeof items, items, sizeof answer, answer))
        throwStatus(status);
    if (answer[0] != isc_info_sql_records)
        return 0;
    int inserted = 0, updated = 0, deleted = 0;
    const char* end = answer + 3 + infoInteger(answer + 1, 2);
    for (const char* p = answer + 3; p + 3 <= end && *p != isc_info_end;) {
        const int length = infoInteger(p + 1, 2);
        const int count = infoInteger(p + 3, length);
        switch (*p) {
        case isc_info_req_insert_count:
            inserted = count;
            break;
        case isc_info_req_update_count:
            updated = count;
            break;
        case isc_info_req_delete_count:
            deleted = count;
            break;
        default:
            break;
        }
        p += 3 + length;
    }
    switch (m_kind) {
    case Kind::Insert:
        return inserted;
    case Kind::Update:
        return updated;
    case Kind::Delete:
        return deleted;
    default:
        return inserted + updated + deleted;
    }
}

const XSQLVAR& Statement::currentVar(int col) const {
    column(col);
    if (!m_hasRow)
        fail(QStringLiteral("Não há linha atual para ler."));
    return m_out.var(col);
}

bool Statement::isNull(int col) const {
    return *currentVar(col).sqlind == -1;
}

QDate Statement::dateOf(int col) const {
    const XSQLVAR& v = currentVar(col);
    const short type = m_columns[std::size_t(col)].type;
    if (type != SQL_TYPE_DATE && type != SQL_TIMESTAMP)
        fail(QStringLiteral("A coluna %1 não é uma data.").arg(col + 1));
    if (*v.sqlind == -1)
        return {};
    ISC_DATE day;
    std::memcpy(&day, v.sqldata, sizeof day);
    return QDate::fromJulianDay(kJulianDayOfDayZero + day);
}

std::optional<std::int64_t> Statement::timeUnitsOf(int col) const {
    const XSQLVAR& v = currentVar(col);
    const short type = m_columns[std::size_t(col)].type;
    if (type != SQL_TYPE_TIME && type != SQL_TIMESTAMP)
        fail(QStringLiteral("A coluna %1 não é uma hora.").arg(col + 1));
    if (*v.sqlind == -1)
        return std::nullopt;
    ISC_TIME units;
    std::memcpy(&units, v.sqldata + (type == SQL_TIMESTAMP ? sizeof(ISC_DATE) : 0), sizeof units);
    return std::int64_t(units) % kUnitsPerDay;
}

QTime Statement::timeOf(int col) const {
    const std::optional<std::int64_t> units = timeUnitsOf(col);
    return units ? QTime::fromMSecsSinceStartOfDay(int(*units / (kUnitsPerSecond / 1000))) : QTime();
}

int Statement::timeTenThousandths(int col) const {
    const std::optional<std::int64_t> units = timeUnitsOf(col);
    return units ? int(*units % kUnitsPerSecond) : 0;
}

SqlTime Statement::exactTimeOf(int col) const {
    const std::optional<std::int64_t> units = timeUnitsOf(col);
    return units ? SqlTime::FromUnits(std::int32_t(*units)) : SqlTime();
}

QByteArray Statement::readBlob(const ISC_QUAD& id) const {
    Status status{};
    BlobHandle blob;
    ISC_QUAD blobId = id;
    isc_tr_handle transaction = m_readTransaction;
    if (isc_open_blob2(status, attachment().handle(), &transaction, &blob.handle, &blobId, 0, nullptr))
        throwStatus(status);
    QByteArray contents;
    const char items[] = {isc_info_blob_total_length};
    char answer[32] = {};
    if (!isc_blob_info(status, &blob.handle, sizeof items, items, sizeof answer, answer) &&
        answer[0] == isc_info_blob_total_length)
        contents.reserve(infoInteger(answer + 3, infoInteger(answer + 1, 2)));
    char buffer[kSegmentSize];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS result = isc_get_segment(status, &blob.handle, &got, sizeof buffer, buffer);
        if (result == isc_segstr_eof)
            break;
        if (result != 0 && result != isc_segment)
            throwStatus(status);
        contents.append(buffer, got);
    }
    if (isc_close_blob(status, &blob.handle))
        throwStatus(status);
    blob.handle = 0;
    return contents;
}

double Statement::scaledAsDouble(int col) const {
    const XSQLVAR& v = currentVar(col);
    const Column& c = m_columns[std::size_t(col)];
    if (c.type != SQL_SHORT && c.type != SQL_LONG && c.type != SQL_INT64)
        fail(QStringLiteral("A coluna %1 não é um número com casas decimais.").arg(c.alias));
    long double n = static_cast<long double>(readInteger(v.sqldata, c.type));
    for (int i = 0; i < -c.scale; ++i)
        n /= 10;
    return static_cast<double>(n);
}

QVariant Statement::value(int col) const {
    const XSQLVAR& v = currentVar(col);
    if (*v.sqlind == -1)
        return {};
    const Column& c = m_columns[std::size_t(col)];
    const char* data = v.sqldata;
    switch (c.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const std::int64_t n = readInteger(data, c.type);
        if (c.scale == 0)
            return c.type == SQL_INT64 ? QVariant(qlonglong(n)) : QVariant(int(n));
        const auto raw = toTenThousandths(n, c.scale);
        if (!raw)
            fail(QStringLiteral("O valor da coluna %1 não cabe em quatro casas decimais.").arg(c.alias));
        return QVariant::fromValue(platform::Currency::FromRaw(*raw));
    }
    case SQL_FLOAT: {
        float f;
        std::memcpy(&f, data, sizeof f);
        return double(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double d;
        std::memcpy(&d, data, sizeof d);
        return d;
    }
    case SQL_TEXT:
        if (c.charsetId == kCharsetOctets)
            return QByteArray(data, v.sqllen);
        // A UTF8 CHAR(n) arrives as 4n bytes filled with blanks.
        return firstCodePoints(QString::fromUtf8(data, v.sqllen), c.charLength());
    case SQL_VARYING: {
        std::int16_t length;
        std::memcpy(&length, data, sizeof length);
        if (c.charsetId == kCharsetOctets)
            return QByteArray(data + sizeof length, length);
        return QString::fromUtf8(data + sizeof length, length);
    }
    case SQL_TYPE_DATE:
        return dateOf(col);
    case SQL_TYPE_TIME:
        return timeVariant(exactTimeOf(col));
    case SQL_TIMESTAMP:
        return timeStampVariant(SqlTimeStamp(dateOf(col), exactTimeOf(col)));
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        const QByteArray contents = readBlob(id);
        if (c.subType == isc_blob_text && c.charsetId != kCharsetOctets)
            return QString::fromUtf8(contents);
        return contents;
    }
    case SQL_BOOLEAN:
        return *reinterpret_cast<const FB_BOOLEAN*>(data) != FB_FALSE;
    case SQL_NULL:
        return {};
    default:
        fail(QStringLiteral("O tipo %1 da coluna %2 não é suportado.").arg(c.type).arg(c.alias));
    }
}

} // namespace platform::data::fb
