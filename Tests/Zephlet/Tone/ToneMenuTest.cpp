/*
 * Builds the tone menu with ToneMenu::make(), reads the texts and states of its actions, and
 * triggers one. A pick travels from the ToneMenu::Choice stored in an action to the callback,
 * which receives it as a Tone. The key is displayed on the tone after the current one in the
 * cycle. Footnote texts depend on the interface language, which the last test changes and puts
 * back.
 */
#include "Zephlet/Tone/ToneMenu.h"

#include <QAction>
#include <QMenu>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"

namespace {

const KeyCombo kCtrlOptT{17, 4096 | 2048, QStringLiteral("t")};

// Separators and the footnote carry no Choice in their data, so comparing the metatype leaves just
// the tone items, in menu order.
QList<QAction*> toneItems(QMenu& menu) {
    QList<QAction*> out;
    for (QAction* a : menu.actions())
        if (a->data().metaType() == QMetaType::fromType<ToneMenu::Choice>()) out.append(a);
    return out;
}

class ToneMenuTest : public SimTest {};

TEST_F(ToneMenuTest, CheckMarkOnTheCurrentToneAndKeyOnTheNextOne) {
    std::optional<Tone> picked;
    auto menu = ToneMenu::make(Tone::romance, std::nullopt, kCtrlOptT, false, [&](Tone t) { picked = t; });
    EXPECT_EQ(menu->title(), ToneMenu::title());
    const QList<QAction*> items = toneItems(*menu);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(menu->actions().size(), 3); // no header, no footnote
    // The items stand in allCases() order: chat, business, romance. section() with 0, 0 takes the
    // text before the tab, or the whole text where there is no tab, so one check serves items with
    // and without a key.
    for (int i = 0; i < 3; ++i) {
        const Tone tone = Tone::allCases().at(i);
        EXPECT_EQ(items.at(i)->text().section(QLatin1Char('\t'), 0, 0), tone.name());
        EXPECT_EQ(items.at(i)->isChecked(), tone == Tone::romance);
        EXPECT_TRUE(items.at(i)->shortcut().isEmpty()); // the key only shows
    }
    // The cycle wraps: after romance comes chat.
    EXPECT_EQ(items.at(0)->text(), Tone(Tone::chat).name() + QStringLiteral("\tCtrl+Alt+T"));
    EXPECT_FALSE(items.at(1)->text().contains(QLatin1Char('\t')));
    EXPECT_FALSE(items.at(2)->text().contains(QLatin1Char('\t')));

    items.at(1)->trigger();
    EXPECT_EQ(picked, std::optional<Tone>(Tone::business));
}

TEST_F(ToneMenuTest, KeyShowsOnlyForOneLetterOrDigit) {
    struct Case {
        QString key;
        quint32 modifiers;
        std::optional<QString> shown;
    };
    // The rows show the modifier bits: 4096 is Ctrl, 2048 Alt, 256 Super and 512 Shift, so 256 |
    // 512 reads Shift+Super. A single letter is shown in upper case, accented or not; punctuation,
    // key names and an empty key give no text.
    const QList<Case> cases = {
        {QStringLiteral("t"), 4096 | 2048, QStringLiteral("Ctrl+Alt+T")},
        {QStringLiteral("T"), 256 | 512, QStringLiteral("Shift+Super+T")},
        {QStringLiteral("7"), 4096, QStringLiteral("Ctrl+7")},
        {QStringLiteral("é"), 2048, QStringLiteral("Alt+É")},
        {QStringLiteral("F1"), 4096, std::nullopt},
        {QStringLiteral(";"), 4096, std::nullopt},
        {QStringLiteral("/"), 256, std::nullopt},
        {QString(), 4096, std::nullopt},
        {QStringLiteral("Space"), 4096, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToneMenu::keyEquivalent(KeyCombo{1, c.modifiers, c.key}), c.shown) << c.key.toStdString();
        // With chat as the current tone the next one is business, at index 1, so that item has a
        // tab exactly when a key text is expected.
        auto menu = ToneMenu::make(Tone::chat, std::nullopt, KeyCombo{1, c.modifiers, c.key}, false, [](Tone) {});
        EXPECT_EQ(toneItems(*menu).at(1)->text().contains(QLatin1Char('\t')), c.shown.has_value());
    }
}

TEST_F(ToneMenuTest, HeaderAndFootnote) {
    auto menu = ToneMenu::make(Tone::chat, QStringLiteral("在 AT&T 里记住这个选择"), std::nullopt, true, [](Tone) {});
    const QList<QAction*> actions = menu->actions();
    // Header, three tones, separator and footnote make 6. ASSERT stops the test on another count,
    // before at() could go out of range.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_TRUE(actions.first()->isSeparator());
    EXPECT_EQ(actions.first()->text(), ToneMenu::title());
    EXPECT_TRUE(actions.at(4)->isSeparator());
    EXPECT_TRUE(actions.at(4)->text().isEmpty());
    EXPECT_FALSE(actions.at(5)->isEnabled());
    // An application's name is shown as it is, never as a mnemonic.
    EXPECT_EQ(actions.at(5)->text(), QStringLiteral("在 AT&&T 里记住这个选择"));
}

TEST_F(ToneMenuTest, ItemsWithoutAChoicePickNothing) {
    int picks = 0;
    ToneMenu::Handler handler([&](Tone) { ++picks; });
    QAction plain(QStringLiteral("x"));
    handler.choose(&plain);
    plain.setData(QStringLiteral("business")); // a tone's raw value is no choice
    handler.choose(&plain);
    handler.choose(nullptr);
    EXPECT_EQ(picks, 0);
    plain.setData(QVariant::fromValue(ToneMenu::Choice{Tone::romance}));
    handler.choose(&plain);
    EXPECT_EQ(picks, 1);
}

TEST_F(ToneMenuTest, Footnotes) {
    // The language is shared by the whole process. The checks below use EXPECT, which carries on
    // after a failure, so the restoring lines at the end still run; a failed ASSERT would return
    // before them.
    const QString saved = UILanguage::interfaceCode();
    UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
    L10n::reset();
    EXPECT_EQ(ToneMenu::footnote(std::nullopt, QStringLiteral("Mail")), std::nullopt);
    EXPECT_EQ(ToneMenu::footnote(QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome")),
              QStringLiteral("浏览器里不记，下次从日常开始"));
    // The identifier alone marks a browser, so an empty name still gives the text; for the other
    // applications an empty name gives none.
    EXPECT_EQ(ToneMenu::footnote(QStringLiteral("org.mozilla.firefox"), QString()),
              QStringLiteral("浏览器里不记，下次从日常开始"));
    EXPECT_EQ(ToneMenu::footnote(QStringLiteral("com.apple.mail"), QStringLiteral("邮件")),
              QStringLiteral("在 邮件 里记住这个选择"));
    EXPECT_EQ(ToneMenu::footnote(QStringLiteral("com.example.noname"), QString()), std::nullopt);
    // A name that looks like a placeholder is inserted as it is.
    EXPECT_EQ(ToneMenu::footnote(QStringLiteral("com.x"), QStringLiteral("%1 %2")),
              QStringLiteral("在 %1 %2 里记住这个选择"));
    UILanguage::setInterfaceCode(QStringLiteral("en"));
    L10n::reset();
    EXPECT_EQ(ToneMenu::footnote(QStringLiteral("com.apple.mail"), QStringLiteral("Mail")),
              QStringLiteral("Remembered for Mail"));
    UILanguage::setInterfaceCode(saved);
    L10n::reset();
}

} // namespace
