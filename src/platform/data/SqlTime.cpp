/*
 * Registers QVariant converters once at static initialization, formats times in the text Firebird
 * reads, and moves TIME and TIMESTAMP values between Qt's millisecond types and the exact
 * ten-thousandth forms. timeVariant and timeStampVariant pick one form per value, exactTime and
 * exactTimeStamp read either form back, and toMilliseconds rounds down for code that knows only
 * QTime and QDateTime.
 */
#include "platform/data/SqlTime.h"

namespace platform::data {

namespace {

// QVariant converts both types wherever QTime, QDateTime, QDate or a text is asked of it.
const bool registered = [] {
    QMetaType::registerConverter<SqlTime, QTime>(&SqlTime::ToTime);
    QMetaType::registerConverter<SqlTime, QString>(&SqlTime::ToString);
    QMetaType::registerConverter<SqlTimeStamp, QDateTime>(&SqlTimeStamp::ToDateTime);
    QMetaType::registerConverter<SqlTimeStamp, QDate>(&SqlTimeStamp::Date);
    // Time() yields an SqlTime, so its ToTime cuts it to the millisecond.
    QMetaType::registerConverter<SqlTimeStamp, QTime>([](const SqlTimeStamp& s) { return s.Time().ToTime(); });
    QMetaType::registerConverter<SqlTimeStamp, QString>(&SqlTimeStamp::ToString);
    return true;
}();

} // namespace

QString SqlTime::ToString() const {
    // For 12:34:56.7890, m_units is 452967890 and seconds is 45296, giving hours 12, minutes 754 %
    // 60 = 34, seconds 56 and fraction 7890.
    const std::int32_t seconds = m_units / UnitsPerSecond;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(m_units % UnitsPerSecond, 4, 10, QLatin1Char('0'));
}

SqlTimeStamp SqlTimeStamp::FromDateTime(const QDateTime& dateTime) {
    // A UTC or offset time is moved to local first, because ToDateTime rebuilds it as local time.
    const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
    return {local.date(), SqlTime::FromTime(local.time())};
}

QString SqlTimeStamp::ToString() const {
    return Date().toString(Qt::ISODate) + u' ' + m_time.ToString();
}

QVariant timeVariant(SqlTime time) {
    // Units 452967890 end in 0 and become QTime 12:34:56.789, while 452967891 stays an SqlTime, so
    // equal values always take the same form.
    return time.WholeMilliseconds() ? QVariant(time.ToTime()) : QVariant::fromValue(time);
}

QVariant timeStampVariant(const SqlTimeStamp& stamp) {
    return stamp.WholeMilliseconds() ? QVariant(stamp.ToDateTime()) : QVariant::fromValue(stamp);
}

bool isSqlTime(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<SqlTime>();
}

bool isSqlTimeStamp(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<SqlTimeStamp>();
}

std::optional<SqlTime> exactTime(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    if (isSqlTime(value))
        return value.value<SqlTime>();
    if (isSqlTimeStamp(value))
        return value.value<SqlTimeStamp>().Time();
    if (value.metaType().id() == QMetaType::QTime) {
        const QTime t = value.toTime();
        // An invalid QTime gives nothing, since FromTime expects a valid time.
        return t.isValid() ? std::optional(SqlTime::FromTime(t)) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional(SqlTimeStamp::FromDateTime(dt).Time()) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<SqlTimeStamp> exactTimeStamp(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    if (isSqlTimeStamp(value))
        return value.value<SqlTimeStamp>();
    if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional(SqlTimeStamp::FromDateTime(dt)) : std::nullopt;
    }
    if (value.metaType().id() == QMetaType::QDate) {
        const QDate d = value.toDate();
        // A date alone is taken at midnight, which is SqlTime's default.
        return d.isValid() ? std::optional(SqlTimeStamp(d, SqlTime())) : std::nullopt;
    }
    return std::nullopt;
}

QVariant toMilliseconds(const QVariant& value) {
    if (isSqlTime(value))
        return value.value<SqlTime>().ToTime();
    if (isSqlTimeStamp(value))
        return value.value<SqlTimeStamp>().ToDateTime();
    // Every other value is returned unchanged, nulls included.
    return value;
}

} // namespace platform::data
