#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>

namespace platform::data {

// Times as Firebird keeps them: to the ten-thousandth of a second, where QTime and QDateTime stop at the
// millisecond.
//
// A TIME or TIMESTAMP value travels in a QVariant as QTime or QDateTime (local time) when it falls on a whole
// millisecond, which is every value this program makes itself, and as SqlTime or SqlTimeStamp when it holds a
// digit below the millisecond, so that the value stored back, compared in a WHERE or bound as a parameter is the
// one the database gave. timeVariant and timeStampVariant choose the form, and fields and rows keep to it, so equal
// values are equal QVariants. Through QVariant an SqlTime converts to QTime, an SqlTimeStamp to QDateTime, QDate
// and QTime (cut to the millisecond), and both to their text.

class SqlTime {
public:
    static constexpr std::int32_t UnitsPerSecond = 10000;
    static constexpr std::int32_t UnitsPerDay = 86400 * UnitsPerSecond;

    constexpr SqlTime() = default;
    // Hours, minutes, seconds and ten-thousandths of a second, each in its range.
    constexpr SqlTime(int h, int m, int s, int tenThousandths)
        : m_units(((h * 60 + m) * 60 + s) * UnitsPerSecond + tenThousandths) {}
    // Ten-thousandths of a second since midnight, 0 to UnitsPerDay - 1.
    static constexpr SqlTime FromUnits(std::int32_t units) {
        SqlTime t;
        t.m_units = units;
        return t;
    }
    // A valid QTime.
    static SqlTime FromTime(QTime time) { return FromUnits(time.msecsSinceStartOfDay() * 10); }

    constexpr std::int32_t Units() const { return m_units; }
    constexpr bool WholeMilliseconds() const { return m_units % 10 == 0; }
    // Cut to the millisecond.
    QTime ToTime() const { return QTime::fromMSecsSinceStartOfDay(m_units / 10); }
    // "HH:mm:ss.zzzz", as Firebird reads a time.
    QString ToString() const;

    constexpr auto operator<=>(const SqlTime&) const = default;

private:
    std::int32_t m_units = 0;
};

class SqlTimeStamp {
public:
    SqlTimeStamp() = default;
    // A valid date.
    SqlTimeStamp(QDate date, SqlTime time) : m_day(date.toJulianDay()), m_time(time) {}
    // A valid date and time, taken as the local wall clock.
    static SqlTimeStamp FromDateTime(const QDateTime& dateTime);

    QDate Date() const { return QDate::fromJulianDay(m_day); }
    SqlTime Time() const { return m_time; }
    bool WholeMilliseconds() const { return m_time.WholeMilliseconds(); }
    // Local time, cut to the millisecond.
    QDateTime ToDateTime() const { return QDateTime(Date(), m_time.ToTime(), Qt::LocalTime); }
    // "yyyy-MM-dd HH:mm:ss.zzzz", as Firebird reads a timestamp.
    QString ToString() const;

    auto operator<=>(const SqlTimeStamp&) const = default;

private:
    qint64 m_day = 0; // Julian day
    SqlTime m_time;
};

// The value of a TIME or TIMESTAMP in the form told above.
QVariant timeVariant(SqlTime time);
QVariant timeStampVariant(const SqlTimeStamp& stamp);

// The exact time a value holds: a QTime, an SqlTime, or the time of day of a date and time; nothing for a null
// or any other kind of value.
std::optional<SqlTime> exactTime(const QVariant& value);
// The exact date and time a value holds: a QDateTime (as local time), an SqlTimeStamp, or a QDate at midnight;
// nothing for a null or any other kind of value.
std::optional<SqlTimeStamp> exactTimeStamp(const QVariant& value);

bool isSqlTime(const QVariant& value);
bool isSqlTimeStamp(const QVariant& value);
// The value with a time below the millisecond given as QTime or QDateTime, for those that know no other forms
// (Qt's SQL drivers, expressions); anything else as it is.
QVariant toMilliseconds(const QVariant& value);

} // namespace platform::data

Q_DECLARE_METATYPE(platform::data::SqlTime)
Q_DECLARE_METATYPE(platform::data::SqlTimeStamp)
