#pragma once

#include <QStringDecoder>

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <cstdint>
#include <cstring>

// What a baseline that reads rows straight from the Firebird client library does with each value so that
// it does the work the client dataset does: turns it into the form the dataset keeps (texts to UTF-16,
// scaled numbers to ten-thousandths, dates to day numbers, times to ten-thousandths of a second), and
// keeps none of it.
class DatasetForm {
public:
    void convert(const XSQLVAR& v) {
        if (v.sqlind && *v.sqlind == -1)
            return;
        switch (v.sqltype & ~1) {
        case SQL_VARYING: {
            short n;
            std::memcpy(&n, v.sqldata, 2);
            benchmark::DoNotOptimize(m_utf8.appendToBuffer(m_text, QByteArrayView(v.sqldata + 2, n)));
            break;
        }
        case SQL_TEXT:
            benchmark::DoNotOptimize(m_utf8.appendToBuffer(m_text, QByteArrayView(v.sqldata, v.sqllen)));
            break;
        case SQL_SHORT:
            benchmark::DoNotOptimize(scaled(*reinterpret_cast<const short*>(v.sqldata), v.sqlscale));
            break;
        case SQL_LONG:
            benchmark::DoNotOptimize(scaled(*reinterpret_cast<const ISC_LONG*>(v.sqldata), v.sqlscale));
            break;
        case SQL_INT64:
            benchmark::DoNotOptimize(scaled(*reinterpret_cast<const ISC_INT64*>(v.sqldata), v.sqlscale));
            break;
        case SQL_DOUBLE:
            benchmark::DoNotOptimize(*reinterpret_cast<const double*>(v.sqldata));
            break;
        case SQL_TYPE_DATE:
            benchmark::DoNotOptimize(DayZero + *reinterpret_cast<const ISC_DATE*>(v.sqldata));
            break;
        case SQL_TYPE_TIME:
            benchmark::DoNotOptimize(std::int32_t(*reinterpret_cast<const ISC_TIME*>(v.sqldata)));
            break;
        case SQL_TIMESTAMP: {
            const auto* t = reinterpret_cast<const ISC_TIMESTAMP*>(v.sqldata);
            benchmark::DoNotOptimize(DayZero + t->timestamp_date);
            benchmark::DoNotOptimize(std::int32_t(t->timestamp_time));
            break;
        }
        default:
            break;
        }
    }

private:
    // Julian day of the client library's day 0 (17 November 1858).
    static constexpr std::int64_t DayZero = 2400001;

    // Whole numbers as they are; scaled ones (numeric with decimals) in ten-thousandths.
    static std::int64_t scaled(std::int64_t value, int scale) {
        if (scale == 0)
            return value;
        for (int e = scale; e > -4; --e)
            value *= 10;
        return value;
    }

    QStringDecoder m_utf8{QStringDecoder::Utf8};
    QChar m_text[32768];
};
