#include "Zephlet/Settings/MenuBarIcon.h"

#include <QDir>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <gtest/gtest.h>

namespace {

QTransform designToIcon() {
    QTransform t;
    t.translate(9, 9);
    t.scale(17.0 / 694, 17.0 / 694);
    t.translate(-512, -531);
    return t;
}

TEST(MenuBarIconTest, ShapesSitWhereTheIconExpectsThem) {
    const QRectF bubble = designToIcon().map(MenuBarIcon::bubblePath()).boundingRect();
    EXPECT_NEAR(bubble.left(), 0.82, 0.02);
    EXPECT_NEAR(bubble.right(), 17.18, 0.02);
    EXPECT_NEAR(bubble.top(), 0.5, 0.02);
    EXPECT_NEAR(bubble.bottom(), 17.35, 0.1); // the tail's tip
    const QRectF letter = designToIcon().map(MenuBarIcon::tPath()).boundingRect();
    EXPECT_NEAR(letter.left(), 5.08, 0.02);
    EXPECT_NEAR(letter.right(), 12.92, 0.02);
    EXPECT_NEAR(letter.top(), 3.88, 0.02);
    EXPECT_NEAR(letter.bottom(), 11.23, 0.02);
    const QPointF along = MenuBarIcon::tangent(0.3);
    EXPECT_NEAR(std::hypot(along.x(), along.y()), 1.0, 1e-9);
}

double luminance(QRgb c) { return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255; }

// The share of the icon's square that stands out from the panel behind it.
double standingOut(const QImage& icon, QColor panel) {
    QImage shown(icon.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, icon);
    const double behind = luminance(panel.rgb());
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (std::abs(luminance(shown.pixel(x, y)) - behind) >= 0.25) ++count;
    return double(count) / (shown.width() * shown.height());
}

// Linux panels neither tint the icon nor tell their colour: every state
// has to read on a light panel and on a dark one.
TEST(MenuBarIconTest, EveryStateReadsOnLightAndDarkPanels) {
    const QColor light(0xED, 0xED, 0xED), dark(0x20, 0x21, 0x24), black(Qt::black), white(Qt::white);
    for (bool enabled : {false, true})
        for (bool red : {false, true})
            for (bool badge : {false, true}) {
                SCOPED_TRACE(testing::Message() << "enabled " << enabled << " red " << red << " badge " << badge);
                const QImage icon = MenuBarIcon::image(enabled, red, badge, 36);
                ASSERT_EQ(icon.size(), QSize(36, 36));
                for (const QColor& panel : {light, dark, black, white})
                    EXPECT_GE(standingOut(icon, panel), 0.15) << panel.name().toStdString();
            }
}

TEST(MenuBarIconTest, StatesLookDifferent) {
    const QImage on = MenuBarIcon::image(true, false, false, 36);
    const QImage off = MenuBarIcon::image(false, false, false, 36);
    const QImage red = MenuBarIcon::image(true, true, false, 36);
    const QImage badge = MenuBarIcon::image(true, false, true, 36);
    EXPECT_NE(on, off);
    EXPECT_NE(on, red);
    EXPECT_NE(on, badge);
    // The badge's ring is clear, so the dot stands apart from the bubble.
    const QPoint ring(28, 8); // (14.25, 4.25) in the 18-unit square: 2.6 from the dot's centre
    EXPECT_LT(qAlpha(badge.pixel(ring)), 16); // clear but for antialiasing
    EXPECT_GT(qAlpha(on.pixel(ring)), 0);
}

// The four looks a reviewer compares with the panel: written where the
// tests run (shots/menu-bar-icon-<state>.png), at the size of a 2x panel,
// and read back as drawn.
TEST(MenuBarIconTest, TheFourStatesAreSavedAsPictures) {
    const struct {
        const char* name;
        bool enabled, red, badge;
    } states[] = {{"on", true, false, false},
                  {"off", false, false, false},
                  {"red", false, true, false},
                  {"badge", true, false, true}};
    QDir dir = QDir::current();
    ASSERT_TRUE(dir.mkpath(QStringLiteral("shots")));
    dir.cd(QStringLiteral("shots"));
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        const QImage icon = MenuBarIcon::image(s.enabled, s.red, s.badge, 36);
        const QString path = dir.filePath(QStringLiteral("menu-bar-icon-%1.png").arg(QLatin1String(s.name)));
        ASSERT_TRUE(icon.save(path));
        EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_ARGB32), icon.convertToFormat(QImage::Format_ARGB32));
    }
}

} // namespace
