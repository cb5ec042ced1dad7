#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxFlow.h"
#include "Zephlet/PasteBox/PasteBoxKeys.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "Platform/KeyEvent.h"
#include "PasteBoxBitmaps.h"

using namespace PasteBox;
namespace KF = Platform::KeyFlags;

namespace {

const QString kChat = QStringLiteral("com.tencent.xinWeChat");

TEST(PasteBoxModelTest, ProfileLookup) {
    ASSERT_TRUE(profile(kChat, true));
    EXPECT_EQ(profile(kChat, true)->background, (RGB{30, 30, 31}));
    EXPECT_EQ(profile(kChat, true)->border, (RGB{52, 52, 53}));
    EXPECT_EQ(profile(kChat, false)->background, (RGB{250, 250, 250}));
    EXPECT_EQ(profile(kChat, false)->textInsets, (Insets{11, 14.8, 39, 14}));
    EXPECT_FALSE(profile(QString(), false));
}

// The chat application reaches the box as the desktop names it: by its
// identifier, or on Linux by the window class its client sets. Either way
// the profile carries the identifier (its calibration's key).
TEST(PasteBoxModelTest, ApplicationsByIdentifierOrLinuxWindowClass) {
    const struct {
        const char* name;
        bool served;
    } cases[] = {
        {"com.tencent.xinWeChat", true},
        {"wechat", true},
        {"com.tencent.xinwechat", false}, // exact identifier only
        {"WeChat.exe", false},
        {"wechat-beta", false},
        {"org.telegram.desktop", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromUtf8(c.name);
        EXPECT_EQ(servedApplication(id).has_value(), c.served);
        for (const bool dark : {true, false}) {
            const std::optional<Profile> found = profile(id, dark);
            ASSERT_EQ(found.has_value(), c.served);
            if (!found) continue;
            EXPECT_EQ(found->bundleID, kChat);
            EXPECT_EQ(found->dark, dark);
            EXPECT_EQ(*found, *profile(kChat, dark));
        }
    }
}

TEST(PasteBoxModelTest, KeyClassificationTable) {
    // In the box Ctrl arrives as the command flag and Super as control.
    const struct {
        const char* name;
        int key;
        const char* characters;
        std::uint64_t flags;
        bool textOnPasteboard;
        std::optional<Handoff> want;
    } cases[] = {
        {"Ctrl+V with text", 9, "v", KF::command, true, std::nullopt},
        {"Ctrl+V with an image only", 9, "v", KF::command, false, Handoff::pasteMedia},
        {"Ctrl+Alt+V", 9, "v", KF::command | KF::option, true, Handoff::otherShortcut},
        {"Ctrl+Super+A", 0, "a", KF::command | KF::control, true, Handoff::otherShortcut},
        {"Ctrl+A", 0, "a", KF::command, true, std::nullopt},
        {"Ctrl+Shift+Left", 123, nullptr, KF::command | KF::shift, true, std::nullopt},
        {"Ctrl+End", 119, nullptr, KF::command, true, std::nullopt},
        {"Ctrl+Page Up", 116, nullptr, KF::command, true, std::nullopt},
        {"Ctrl+F1", 122, nullptr, KF::command, true, Handoff::otherShortcut},
        {"Ctrl+F", 3, "f", KF::command, true, Handoff::otherShortcut},
        {"Super+A", 0, "a", KF::control, true, std::nullopt},
        {"Super+K", 40, "k", KF::control, true, std::nullopt},
        {"Super+Q", 12, "q", KF::control, true, Handoff::otherShortcut},
        {"@", 19, "@", KF::shift, true, Handoff::mention},
        {"full-width @", 19, "\xef\xbc\xa0", 0, true, Handoff::mention},
        {"Alt+2 typing @", 19, "@", KF::option, true, Handoff::mention},
        {"a", 0, "a", 0, true, std::nullopt},
        {"no characters", 0, nullptr, 0, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> chars = c.characters ? std::optional(QString::fromUtf8(c.characters)) : std::nullopt;
        EXPECT_EQ(handoff(c.key, chars, c.flags, c.textOnPasteboard), c.want);
    }
}

TEST(PasteBoxModelTest, EscapeTable) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    using D = Flow::Decision;
    const struct {
        const char* name;
        Flow::Stage stage;
        bool composing;
        qint64 afterMs;
        D want;
        Flow::Stage after;
    } cases[] = {
        {"exactly 10 s restores", Flow::Translated{"hi", at}, false, 10000, {D::restore, "hi"}, Flow::Typing{}},
        {"10.001 s places as typed", Flow::Translated{"hi", at}, false, 10001, {D::placeAsTyped, {}},
         Flow::Translated{"hi", at}},
        {"composing never changes the stage", Flow::Translated{"hi", at}, true, 0, {D::inputMethod, {}},
         Flow::Translated{"hi", at}},
        {"typing places", Flow::Typing{}, false, 0, {D::placeAsTyped, {}}, Flow::Typing{}},
        {"placing ignores", Flow::Placing{"hi"}, false, 0, {D::ignore, {}}, Flow::Placing{"hi"}},
        {"empty hands the key back", Flow::Empty{}, false, 0, {D::handBackKey, {}}, Flow::Empty{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flow flow{c.stage};
        EXPECT_EQ(flow.pressEscape(c.composing, at.addMSecs(c.afterMs)), c.want);
        EXPECT_EQ(flow.stage, c.after);
    }
}

TEST(PasteBoxModelTest, HandoffRule) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    using A = Flow::HandoffAction;
    for (int h = 0; h <= int(Handoff::quit); ++h) {
        SCOPED_TRACE(name(Handoff(h)).toStdString());
        EXPECT_EQ((Flow{Flow::Empty{}}.handoff(Handoff(h), at)), A::passKey);
        EXPECT_EQ((Flow{Flow::Placing{"x"}}.handoff(Handoff(h), at)), A::passKey);
    }
    const Flow translated{Flow::Translated{"x", at}};
    EXPECT_EQ(translated.handoff(Handoff::switchApp, at), A::passKey);
    EXPECT_EQ(translated.handoff(Handoff::escape, at.addSecs(10)), A::passKey);
    EXPECT_EQ(translated.handoff(Handoff::escape, at.addMSecs(10001)), A::placeAsTyped);
    EXPECT_EQ(Flow{Flow::Typing{}}.handoff(Handoff::escape, at), A::placeAsTyped);
    EXPECT_EQ(translated.handoff(Handoff::quit, at), A::placeAsTyped);
    EXPECT_EQ(translated.handoff(Handoff::mention, at), A::placeTranslated);
    EXPECT_EQ(Flow{Flow::Typing{}}.handoff(Handoff::otherShortcut, at), A::placeTranslated);
}

TEST(PasteBoxModelTest, ColourFromJson) {
    const struct {
        const char* json;
        std::optional<RGB> want;
    } cases[] = {
        {R"({"r":1,"g":2})", std::nullopt},
        {R"({"r":1,"g":2,"b":3})", RGB{1, 2, 3}},
        {R"({"r":1,"g":2,"b":256})", std::nullopt},
        {R"({"r":-1,"g":2,"b":3})", std::nullopt},
        {R"({"r":"1","g":2,"b":3})", std::nullopt},
        {R"({"r":255,"g":0,"b":0,"x":"y"})", RGB{255, 0, 0}},
        {R"(7)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0);
        EXPECT_EQ(RGB::fromJson(v), c.want);
    }
}

} // namespace
