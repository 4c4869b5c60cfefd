#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace platform {

// Colour texts as the suite stores them (configuration table, grid layouts): a colour name such as
// "clWindow" or "clMoneyGreen" (letter case ignored), or a 32-bit number in decimal ("12632256",
// "-16777211") or hexadecimal with "$" or "0x" ("$00F0CAA6"). A number is a colour value: blue, green
// and red bytes from high to low, with a top byte of $FF for a system colour (its index in the low byte).

// The colour value a text names; nothing for a text that is neither a name nor a number.
std::optional<qint32> IdentToColorValue(const QString& text);

// The colour a colour value stands for. System colours come from the application's palette where it
// has a matching role (window, button face, highlight, ...) and otherwise from the usual desktop
// defaults. clNone is transparent; clDefault answers an invalid colour (the control's own colour).
QColor ColorValueToQColor(qint32 value);

// The colour of a text; nothing when the text is not a colour.
std::optional<QColor> TryStringToColor(const QString& text);

// The colour of a text; raises platform::Exception ("'text' is not a valid integer value") when the
// text is not a colour.
QColor StringToColor(const QString& text);

// Colour values of the named colours that callers refer to.
inline constexpr qint32 clSystemColor = qint32(0xFF000000);
inline constexpr qint32 clNone = 0x1FFFFFFF;
inline constexpr qint32 clDefault = 0x20000000;

} // namespace platform
