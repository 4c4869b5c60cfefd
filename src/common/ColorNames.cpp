#include "common/ColorNames.h"

#include "platform/core/Errors.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <utility>

namespace platform {

namespace {

constexpr qint32 sys(int index) {
    return clSystemColor | index;
}

struct NamedColor {
    const char* name;
    qint32 value;
};

// The colour names of the platform, with their colour values ($00BBGGRR, or a system colour).
constexpr std::array<NamedColor, 52> namedColors{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clActiveBorder", sys(10)},
    {"clActiveCaption", sys(2)},
    {"clAppWorkSpace", sys(12)},
    {"clBackground", sys(1)},
    {"clBtnFace", sys(15)},
    {"clBtnHighlight", sys(20)},
    {"clBtnShadow", sys(16)},
    {"clBtnText", sys(18)},
    {"clCaptionText", sys(9)},
    {"clDefault", clDefault},
    {"clGradientActiveCaption", sys(27)},
    {"clGradientInactiveCaption", sys(28)},
    {"clGrayText", sys(17)},
    {"clHighlight", sys(13)},
    {"clHighlightText", sys(14)},
    {"clHotLight", sys(26)},
    {"clInactiveBorder", sys(11)},
    {"clInactiveCaption", sys(3)},
    {"clInactiveCaptionText", sys(19)},
    {"clInfoBk", sys(24)},
    {"clInfoText", sys(23)},
    {"clMenu", sys(4)},
    {"clMenuBar", sys(30)},
    {"clMenuHighlight", sys(29)},
    {"clMenuText", sys(7)},
    {"clNone", clNone},
    {"clScrollBar", sys(0)},
    {"cl3DDkShadow", sys(21)},
    {"cl3DLight", sys(22)},
    {"clWindow", sys(5)},
    {"clWindowFrame", sys(6)},
    {"clWindowText", sys(8)},
}};

// The usual desktop values of the system colours, by index, for the ones the palette does not hold.
constexpr std::array<QRgb, 31> systemDefaults{{
    qRgb(200, 200, 200), // 0 scroll bar
    qRgb(0, 0, 0),       // 1 desktop background
    qRgb(153, 180, 209), // 2 active caption
    qRgb(191, 205, 219), // 3 inactive caption
    qRgb(240, 240, 240), // 4 menu
    qRgb(255, 255, 255), // 5 window
    qRgb(100, 100, 100), // 6 window frame
    qRgb(0, 0, 0),       // 7 menu text
    qRgb(0, 0, 0),       // 8 window text
    qRgb(0, 0, 0),       // 9 caption text
    qRgb(180, 180, 180), // 10 active border
    qRgb(244, 247, 252), // 11 inactive border
    qRgb(171, 171, 171), // 12 application workspace
    qRgb(0, 120, 215),   // 13 highlight
    qRgb(255, 255, 255), // 14 highlighted text
    qRgb(240, 240, 240), // 15 button face
    qRgb(160, 160, 160), // 16 button shadow
    qRgb(109, 109, 109), // 17 grey text
    qRgb(0, 0, 0),       // 18 button text
    qRgb(0, 0, 0),       // 19 inactive caption text
    qRgb(255, 255, 255), // 20 button highlight
    qRgb(105, 105, 105), // 21 3D dark shadow
    qRgb(227, 227, 227), // 22 3D light
    qRgb(0, 0, 0),       // 23 tooltip text
    qRgb(255, 255, 225), // 24 tooltip background
    qRgb(0, 0, 0),       // 25 (unused)
    qRgb(0, 102, 204),   // 26 hot-tracked item
    qRgb(185, 209, 234), // 27 gradient of the active caption
    qRgb(215, 228, 242), // 28 gradient of the inactive caption
    qRgb(0, 120, 215),   // 29 menu highlight
    qRgb(240, 240, 240), // 30 menu bar
}};

// The palette role that plays a system colour on this desktop, when there is one.
std::optional<std::pair<QPalette::ColorGroup, QPalette::ColorRole>> paletteRole(int index) {
    using P = QPalette;
    switch (index) {
    case 5:
        return std::pair{P::Active, P::Base};
    case 8:
        return std::pair{P::Active, P::Text};
    case 13:
        return std::pair{P::Active, P::Highlight};
    case 14:
        return std::pair{P::Active, P::HighlightedText};
    case 15:
        return std::pair{P::Active, P::Button};
    case 16:
        return std::pair{P::Active, P::Dark};
    case 17:
        return std::pair{P::Disabled, P::Text};
    case 18:
        return std::pair{P::Active, P::ButtonText};
    case 20:
        return std::pair{P::Active, P::Light};
    case 21:
        return std::pair{P::Active, P::Shadow};
    case 22:
        return std::pair{P::Active, P::Midlight};
    case 23:
        return std::pair{P::Active, P::ToolTipText};
    case 24:
        return std::pair{P::Active, P::ToolTipBase};
    case 26:
        return std::pair{P::Active, P::Link};
    default:
        return std::nullopt;
    }
}

QColor systemColor(int index) {
    if (auto role = paletteRole(index); role && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(role->first, role->second);
    if (index >= 0 && index < int(systemDefaults.size()))
        return QColor(systemDefaults[size_t(index)]);
    return QColor(Qt::black);
}

// A whole 32-bit number the way the platform reads one: optional blanks and sign, then decimal digits
// or hexadecimal digits after "$", "0x" or "x". Hexadecimal numbers may use all 32 bits.
std::optional<qint32> parseInteger(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t ch = text[i].unicode();
        int digit = -1;
        if (ch >= u'0' && ch <= u'9')
            digit = ch - u'0';
        else if (base == 16 && ch >= u'a' && ch <= u'f')
            digit = ch - u'a' + 10;
        else if (base == 16 && ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * quint64(base) + quint64(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 10) {
        if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return std::nullopt;
        return negative ? qint32(-qint64(value)) : qint32(value);
    }
    const qint32 bits = qint32(quint32(value));
    return negative ? qint32(quint32(0) - quint32(bits)) : bits;
}

} // namespace

std::optional<qint32> IdentToColorValue(const QString& text) {
    for (const NamedColor& c : namedColors)
        if (text.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    return parseInteger(text);
}

QColor ColorValueToQColor(qint32 value) {
    if (value == clNone)
        return QColor(Qt::transparent);
    if (value == clDefault)
        return QColor();
    const quint32 bits = quint32(value);
    if ((bits & 0xFF000000u) == 0xFF000000u)
        return systemColor(int(bits & 0xFFu));
    return QColor(int(bits & 0xFFu), int((bits >> 8) & 0xFFu), int((bits >> 16) & 0xFFu));
}

std::optional<QColor> TryStringToColor(const QString& text) {
    if (auto value = IdentToColorValue(text))
        return ColorValueToQColor(*value);
    return std::nullopt;
}

QColor StringToColor(const QString& text) {
    if (auto color = TryStringToColor(text))
        return *color;
    throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

} // namespace platform
