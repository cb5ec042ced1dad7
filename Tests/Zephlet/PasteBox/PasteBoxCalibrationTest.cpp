/*
 * Follows a calibration through its life: learn() measures caret and text colour in a bitmap,
 * merged() decides between that and what was stored, applied() puts it over a profile, and the
 * JSON functions write it and read it back. A calibration's fields are optional and independent,
 * so many rows check that a missing value leaves the older one alone. Stored JSON is treated as
 * possibly damaged: a bad record reads as nothing.
 */
#include "Zephlet/PasteBox/PasteBoxCalibration.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "PasteBoxBitmaps.h"

using namespace PasteBox;
using namespace PasteBoxBitmaps;

namespace PasteBox {
// Shows a calibration as compact JSON when a comparison fails; it stands in PasteBox so that
// GoogleTest finds it.
inline void PrintTo(const Calibration& c, std::ostream* os) {
    *os << QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact).toStdString();
}
} // namespace PasteBox

namespace {

const Profile kDark = *profile(QStringLiteral("com.tencent.xinWeChat"), true);

QJsonValue json(const char* text) {
    // QJsonDocument reads only an object or an array at the top, so the text is wrapped in an
    // array. That lets a row hold a bare string such as "text".
    const QByteArray wrapped = QByteArray("[") + text + "]";
    return QJsonDocument::fromJson(wrapped).array().at(0);
}

TEST(PasteBoxCalibrationTest, LearnTable) {
    const RGB bg = kDark.background, caret = kDark.caretColor;
    enum Scene { twoPixelsAntiAliased, wideGroupThenCaret, shortRun, longRun, emptyWithText, grey29, grey30, nothing };
    const struct {
        const char* name;
        Scene scene;
        double scale;
        bool empty;
        Calibration want;
    } cases[] = {
        // (0.3 + 2 + 0.3) / 2 = 1.3 points, learned as 1.5.
        {"2 pixels at scale 2 with 0.3 edges", twoPixelsAntiAliased, 2, true, {caret, 1.5, std::nullopt}},
        {"a 7-column group is skipped", wideGroupThenCaret, 1, true, {caret, 2.0, std::nullopt}},
        {"a run under 0.6 lines is no caret", shortRun, 1, true, {}},
        {"a run over 1.3 lines is no caret", longRun, 1, true, {}},
        {"an empty box never teaches the text", emptyWithText, 1, true, {caret, 2.0, std::nullopt}},
        {"29 grey text pixels are too few", grey29, 1, false, {}},
        {"30 grey text pixels teach the text", grey30, 1, false, {std::nullopt, std::nullopt, RGB{200, 200, 201}}},
        {"nothing to learn", nothing, 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas and caret sizes are given in points and multiplied by the scale, so the rows
        // at scale 1 and 2 draw the same shape.
        const int s = int(c.scale);
        QImage image = canvas(200 * s, 40 * s, bg);
        const int caretTop = 4 * s, caretRows = 16 * s; // 0.8 lines
        switch (c.scene) {
        case twoPixelsAntiAliased:
            // The pale columns count by how far they are from background to caret colour, 0.3
            // each, so this caret measures 2.6 pixels, not 4 and not 2.
            fill(image, QRect(100, caretTop, 1, caretRows), mix(bg, caret, 0.3));
            fill(image, QRect(101, caretTop, 2, caretRows), caret);
            fill(image, QRect(103, caretTop, 1, caretRows), mix(bg, caret, 0.3));
            break;
        case wideGroupThenCaret:
            // The first group from the left is too wide for a caret. The search has to go on to
            // column 100 instead of giving up there.
            fill(image, QRect(20, caretTop, 7, caretRows), RGB{200, 60, 60});
            fill(image, QRect(100, caretTop, 2, caretRows), caret);
            break;
        // Lines are 20 rows at scale 1, as 16 rows are 0.8 of one. So 11 rows are 0.55 lines, just
        // under the lower limit of 0.6, and the 27 rows of the next scene are 1.35, just over 1.3.
        case shortRun: fill(image, QRect(100, caretTop, 2, 11), caret); break;
        case longRun: fill(image, QRect(100, 2, 2, 27), caret); break;
        case emptyWithText:
            fill(image, QRect(100, caretTop, 2, caretRows), caret);
            // 200 grey pixels would be far more than the 30 needed, so only the empty flag keeps
            // the text colour from being learned.
            fill(image, QRect(10, 10, 40, 5), RGB{200, 200, 201});
            break;
        case grey29:
        case grey30:
            // The row of 40 darker pixels below is there to tempt: if those counted as text, the
            // 29 row would pass the limit too.
            fill(image, QRect(10, 10, c.scene == grey29 ? 29 : 30, 1), RGB{200, 200, 201});
            fill(image, QRect(10, 12, 40, 1), RGB{150, 150, 150}); // nearer the background: not kept
            break;
        case nothing: break;
        }
        EXPECT_EQ(learn(pixels(image), QRectF(0, 0, image.width(), image.height()), kDark, c.scale, c.empty), c.want);
    }
    // Areas that miss the bitmap, a 1 x 1 bitmap, a scale of nothing.
    const QImage one = canvas(1, 1, caret);
    // These three must return blank without reading outside the bitmap or dividing by the scale of
    // 0.
    EXPECT_TRUE(learn(pixels(one), QRectF(0, 0, 1, 1), kDark, 2, false).isBlank());
    EXPECT_TRUE(learn(pixels(one), QRectF(5, 5, 0, 10), kDark, 2, false).isBlank());
    EXPECT_TRUE(learn(pixels(one), QRectF(0, 0, 1, 1), kDark, 0, false).isBlank());
}

TEST(PasteBoxCalibrationTest, RecordsReadDefensively) {
    const RGB c{1, 2, 3};
    const struct {
        const char* json;
        // nullopt means the whole record is refused, while Calibration{} is a valid record with
        // nothing in it. Colour channels must be whole numbers from 0 to 255 and unknown members
        // are ignored. A width that is a number is pulled into 1 to 3 instead, so 40 reads as 3
        // and -2 as 1.
        std::optional<Calibration> want;
    } cases[] = {
        {R"({})", Calibration{}},
        {R"({"caretColor":{"r":1,"g":2,"b":3}})", Calibration{c, std::nullopt, std::nullopt}},
        {R"({"caretColor":{"r":1,"g":2,"b":3,"a":9},"other":1})", Calibration{c, std::nullopt, std::nullopt}},
        {R"({"caretColor":{"r":1,"g":2}})", std::nullopt},
        {R"({"caretColor":{"r":1,"g":2,"b":256}})", std::nullopt},
        {R"({"caretColor":{"r":-1,"g":2,"b":3}})", std::nullopt},
        {R"({"caretColor":{"r":"1","g":2,"b":3}})", std::nullopt},
        {R"({"textColor":{"r":1.5,"g":2,"b":3}})", std::nullopt},
        {R"({"textColor":[1,2,3]})", std::nullopt},
        {R"({"caretWidth":1.5})", Calibration{std::nullopt, 1.5, std::nullopt}},
        {R"({"caretWidth":40})", Calibration{std::nullopt, 3.0, std::nullopt}},
        {R"({"caretWidth":-2})", Calibration{std::nullopt, 1.0, std::nullopt}},
        {R"({"caretWidth":"2"})", std::nullopt},
        {R"({"caretWidth":null})", std::nullopt},
        {R"("text")", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.json);
        EXPECT_EQ(Calibration::fromJson(json(t.json)), t.want);
    }
    // What is written reads back the same.
    const Calibration full{RGB{99, 156, 104}, 1.5, RGB{224, 224, 228}};
    EXPECT_EQ(Calibration::fromJson(full.toJson()), full);
}

TEST(PasteBoxCalibrationTest, DamagedStoresReadAsNothing) {
    const QString key = calibrationKey(QStringLiteral("app"), QString(), true);
    EXPECT_EQ(key, QStringLiteral("app|?|dark"));
    EXPECT_EQ(calibrationKey(QStringLiteral("app"), QStringLiteral("3.9"), false), QStringLiteral("app|3.9|light"));
    EXPECT_EQ(calibrationIn(json("[1,2]"), key), std::nullopt);
    EXPECT_EQ(calibrationIn(json("\"x\""), key), std::nullopt);
    EXPECT_EQ(calibrationIn(json(R"({"app|?|dark": 5})"), key), std::nullopt);
    EXPECT_EQ(calibrationIn(json(R"({"app|?|dark": {"caretWidth": 2}})"), QStringLiteral("app|?|light")),
              std::nullopt);
    // The many foreign entries hold a usable width, so a lookup that matched the key only in part
    // would return a value here.
    QJsonObject many;
    for (int i = 0; i < 10000; ++i) many.insert(QStringLiteral("other|%1|dark").arg(i), QJsonObject{{"caretWidth", 2}});
    EXPECT_EQ(calibrationIn(many, key), std::nullopt);
    many.insert(key, QJsonObject{{"caretWidth", 2}});
    EXPECT_EQ(calibrationIn(many, key), (Calibration{std::nullopt, 2.0, std::nullopt}));
}

TEST(PasteBoxCalibrationTest, MergeTable) {
    // Distances from the dark background (30, 30, 31) unless a row names another reference.
    const RGB far{99, 156, 104}, near{60, 80, 60};
    // 79 + 116 + 73 is 268 again, so this row tests the tie, and a tie goes to the new colour.
    const RGB sameDistance{99 + 10, 156 - 10, 104}; // as far from bg as `far`
    const RGB text{224, 224, 228};
    const RGB lightBg{250, 250, 250}, lightCaret{119, 187, 125};
    const RGB lightCaretFaded{184, 218, 187}; // half way from the light caret to its background
    // 10 + 30 + 109 = 149 is nearer than `far`, but the channels are not in its proportions, so it
    // counts as another caret and not as a fade.
    const RGB otherHue{40, 60, 140};          // nearer the dark background, but no fade of `far`
    const struct {
        const char* name;
        Calibration old, learned, want;
        RGB reference = {30, 30, 31};
    } cases[] = {
        {"nothing stored", {}, {far, 2.0, text}, {far, 2.0, text}},
        {"learned width alone not taken", {far, 2.0, {}}, {{}, 1.0, {}}, {far, 2.0, {}}},
        {"new colour without width keeps the old width", {far, 2.0, {}}, {sameDistance, {}, {}}, {sameDistance, 2.0, {}}},
        {"nearer the background keeps the old caret", {far, 2.0, {}}, {near, 1.0, {}}, {far, 2.0, {}}},
        {"equal distance takes the new caret", {far, 2.0, {}}, {sameDistance, 1.5, {}}, {sameDistance, 1.5, {}}},
        {"farther takes the new caret", {near, 1.0, {}}, {far, 2.0, {}}, {far, 2.0, {}}},
        {"text colour replaced, caret kept", {far, 2.0, text}, {{}, {}, RGB{1, 1, 1}}, {far, 2.0, RGB{1, 1, 1}}},
        {"another colour nearer the background replaces the caret", {far, 2.0, {}}, {otherHue, 1.0, {}}, {otherHue, 1.0, {}}},
        {"the dark look's caret stored for the light look gives way", {far, 1.0, {}}, {lightCaret, 2.0, {}},
         {lightCaret, 2.0, {}}, lightBg},
        {"the light caret caught mid-blink keeps the stored one", {lightCaret, 2.0, {}}, {lightCaretFaded, 1.0, {}},
         {lightCaret, 2.0, {}}, lightBg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: stored value first, then the newly learned one, then the background
        // the distances are taken from.
        EXPECT_EQ(merged(c.old, c.learned, c.reference), c.want);
    }
}

TEST(PasteBoxCalibrationTest, AppliedMarksMeasuredValues) {
    // The text colour is left out, so the profile's own must come through while the two caret
    // values are replaced.
    const Profile p = Calibration{RGB{1, 2, 3}, 1.5, std::nullopt}.applied(kDark);
    EXPECT_EQ(p.caretColor, (RGB{1, 2, 3}));
    EXPECT_EQ(p.caretWidth, 1.5);
    EXPECT_EQ(p.textColor, kDark.textColor);
    EXPECT_TRUE(p.measured.contains(QStringLiteral("caretWidth")));
    // A blank calibration must give back an equal profile, with nothing newly marked as measured.
    EXPECT_EQ(Calibration{}.applied(kDark), kDark);
    // One decimal is printed even for a whole number.
    EXPECT_EQ(widthText(2), QStringLiteral("2.0"));
    EXPECT_EQ(widthText(1.5), QStringLiteral("1.5"));
}

} // namespace
