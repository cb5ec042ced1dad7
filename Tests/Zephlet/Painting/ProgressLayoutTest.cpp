/*
 * Checks the pure calculations behind the progress display: the ring's rectangle, the colour stops
 * of its sweep and the badge's wording. The ring and sweep tests are plain input and output; the
 * badge test switches the interface language, which is shared state, and must put it back for the
 * tests that follow.
 */
#include "Zephlet/Painting/ProgressLayout.h"

#include <gtest/gtest.h>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"

namespace {

using ProgressLayout::Ring;

TEST(ProgressLayoutTest, Rings) {
    // A pane's ring is the pane grown by 2 points and kept 1 point inside the window: (1, 50, 100,
    // 100) grows to x from -1 to 103, cut to 1 to 103, so 102 wide. Without a usable pane the
    // window is inset by 3, giving 394 x 294 here; a 32 x 32 window is too small for that.
    const QSizeF window(400, 300);
    const struct {
        const char* name;
        std::optional<QRectF> area;
        QSizeF size;
        std::optional<Ring> ring;
    } cases[] = {
        {"pane 1 point from the edge", QRectF(1, 50, 100, 100), window, Ring{QRectF(1, 48, 102, 104), 6, true}},
        {"pane inside", QRectF(50, 50, 100, 100), window, Ring{QRectF(48, 48, 104, 104), 6, true}},
        {"whole window", std::nullopt, window, Ring{QRectF(3, 3, 394, 294), 13, false}},
        {"40 x 40 window", std::nullopt, QSizeF(40, 40), Ring{QRectF(3, 3, 34, 34), 13, false}},
        {"32 x 32 window", std::nullopt, QSizeF(32, 32), std::nullopt},
        {"pane outside: the whole window", QRectF(500, 500, 10, 10), window, Ring{QRectF(3, 3, 394, 294), 13, false}},
        {"window of size 0", std::nullopt, QSizeF(0, 0), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgressLayout::ring(c.area, c.size), c.ring) << c.name;
}

TEST(ProgressLayoutTest, SweepStops) {
    const QColor blue(0, 122, 255);
    QColor clear = blue;
    clear.setAlphaF(0);
    EXPECT_TRUE(ProgressLayout::sweepStops(0, blue).first.isEmpty());
    const auto one = ProgressLayout::sweepStops(1, blue);
    EXPECT_EQ(one.first, (QList<QColor>{clear, clear, blue, clear}));
    EXPECT_EQ(one.second, (QList<double>{0, 0.45, 0.97, 1}));
    const auto two = ProgressLayout::sweepStops(2, blue);
    ASSERT_EQ(two.second.size(), 8);
    // Each of the two sweeps takes half the turn, so 0.45 becomes 0.225, but the closing fade
    // keeps its length of 0.03: 0.5 - 0.03 = 0.47.
    const QList<double> expected = {0, 0.225, 0.47, 0.5, 0.5, 0.725, 0.97, 1};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(two.second[i], expected[i], 1e-12) << i;
}

// The badge in the program's own Chinese and in the English table.
TEST(ProgressLayoutTest, BadgeTexts) {
    const struct {
        WatchProgress progress;
        bool localOnly;
        QString chinese, english;
    } cases[] = {
        {WatchProgress::reading, false, "正在读这一屏…", "Reading the screen…"},
        {WatchProgress::reading, true, "正在读这一屏…", "Reading the screen…"},
        {WatchProgress::translating, false, "正在翻译…", "Translating…"},
        {WatchProgress::translating, true, "本机正在翻译…", "Translating on this computer…"},
        {WatchProgress::idle, false, "翻译中", "Translating"},
        {WatchProgress::idle, true, "本机翻译中", "Translating on this computer"},
    };
    // EXPECT failures do not leave the test, so the saved language is restored even when a text is
    // wrong.
    const QString saved = UILanguage::interfaceCode();
    for (const char* code : {"zh-Hans", "en"}) {
        UILanguage::setInterfaceCode(QString::fromLatin1(code));
        // Reset after each language change, so the texts are looked up afresh for the new code.
        L10n::reset();
        for (const auto& c : cases)
            EXPECT_EQ(ProgressLayout::badgeText(c.progress, c.localOnly),
                      QLatin1String(code) == QLatin1String("en") ? c.english : c.chinese)
                << code;
    }
    UILanguage::setInterfaceCode(saved);
    L10n::reset();
}

} // namespace
