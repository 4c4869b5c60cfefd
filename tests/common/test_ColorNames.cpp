#include "common/ColorNames.h"
#include "platform/core/Errors.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

using platform::StringToColor;
using platform::TryStringToColor;

TEST(ColorNames, NamedAndNumericColours) {
    struct Case {
        const char* text;
        int r, g, b;
    } cases[] = {
        {"clBlack", 0, 0, 0},
        {"clMaroon", 128, 0, 0},
        {"clGreen", 0, 128, 0},
        {"clOlive", 128, 128, 0},
        {"clNavy", 0, 0, 128},
        {"clPurple", 128, 0, 128},
        {"clTeal", 0, 128, 128},
        {"clGray", 128, 128, 128},
        {"clSilver", 192, 192, 192},
        {"clRed", 255, 0, 0},
        {"clLime", 0, 255, 0},
        {"clYellow", 255, 255, 0},
        {"clBlue", 0, 0, 255},
        {"clFuchsia", 255, 0, 255},
        {"clAqua", 0, 255, 255},
        {"clWhite", 255, 255, 255},
        {"clMoneyGreen", 192, 220, 192},
        {"clSkyBlue", 166, 202, 240},
        {"clCream", 255, 251, 240},
        {"clMedGray", 160, 160, 164},
        {"CLMONEYGREEN", 192, 220, 192},
        {"clmoneygreen", 192, 220, 192},
        // Numbers hold blue, green and red from the high byte down.
        {"$00F0CAA6", 166, 202, 240},
        {"$F0CAA6", 166, 202, 240},
        {"$0000FF", 255, 0, 0},
        {"0x00FF0000", 0, 0, 255},
        {"255", 255, 0, 0},
        {"12632256", 192, 192, 192},
        {" 65280", 0, 255, 0},
        {"+16711680", 0, 0, 255},
        // System colours without a palette role: the usual desktop values.
        {"clGradientActiveCaption", 185, 209, 234},
        {"$FF00001B", 185, 209, 234},
        {"-16777189", 185, 209, 234},
        {"clGradientInactiveCaption", 215, 228, 242},
        {"clActiveCaption", 153, 180, 209},
        {"clInactiveCaption", 191, 205, 219},
        {"clScrollBar", 200, 200, 200},
        {"clMenu", 240, 240, 240},
    };
    for (const Case& k : cases) {
        const auto color = TryStringToColor(QString::fromUtf8(k.text));
        ASSERT_TRUE(color.has_value()) << k.text;
        EXPECT_EQ(color->rgb(), qRgb(k.r, k.g, k.b)) << k.text << " gave " << color->name().toStdString();
    }
}

TEST(ColorNames, SystemColoursFollowTheApplicationPalette) {
    const QPalette palette = QGuiApplication::palette();
    struct Case {
        const char* text;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
    } cases[] = {
        {"clWindow", QPalette::Active, QPalette::Base},
        {"-16777211", QPalette::Active, QPalette::Base},
        {"clWindowText", QPalette::Active, QPalette::Text},
        {"clBtnFace", QPalette::Active, QPalette::Button},
        {"clBtnText", QPalette::Active, QPalette::ButtonText},
        {"clHighlight", QPalette::Active, QPalette::Highlight},
        {"clHighlightText", QPalette::Active, QPalette::HighlightedText},
        {"clInfoBk", QPalette::Active, QPalette::ToolTipBase},
        {"clGrayText", QPalette::Disabled, QPalette::Text},
    };
    for (const Case& k : cases)
        EXPECT_EQ(StringToColor(QString::fromUtf8(k.text)), palette.color(k.group, k.role)) << k.text;
}

TEST(ColorNames, NoneIsTransparentAndDefaultLeavesTheControlsColour) {
    EXPECT_EQ(StringToColor(QStringLiteral("clNone")).alpha(), 0);
    EXPECT_FALSE(StringToColor(QStringLiteral("clDefault")).isValid());
    EXPECT_FALSE(StringToColor(QStringLiteral("$20000000")).isValid());
}

TEST(ColorNames, TextsThatAreNotColoursAreRefused) {
    const char* cases[] = {"",    "verde", "clVerde",    "cl",         "$",   "0x",      "-",
                           "12a", "255 ",  "$1FFFFFFFF", "2147483648", "1.5", "#FF0000", "$GG"};
    for (const char* text : cases) {
        EXPECT_FALSE(TryStringToColor(QString::fromUtf8(text)).has_value()) << text;
        try {
            StringToColor(QString::fromUtf8(text));
            ADD_FAILURE() << "no error for " << text;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(text)));
        }
    }
    // The extremes of a 32-bit number are still numbers.
    EXPECT_TRUE(TryStringToColor(QStringLiteral("2147483647")).has_value());
    EXPECT_TRUE(TryStringToColor(QStringLiteral("-2147483648")).has_value());
    EXPECT_TRUE(TryStringToColor(QStringLiteral("$FFFFFFFF")).has_value());
}
