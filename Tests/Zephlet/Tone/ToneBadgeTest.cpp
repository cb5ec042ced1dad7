/*
 * Checks the tone badge on its own, without a bar around it: its off state and the texts that go
 * with it, its colour for each tone, its clickable area and the merging of its reported frame. A
 * tone and an optional off reason go in through set, and the label, tool tip, accessible name and
 * width follow from the pair.
 */
#include "Zephlet/Tone/ToneBadge.h"

#include <QSignalSpy>
#include <QTest>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"

namespace {

class ToneBadgeTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The expected labels are Chinese literals, so the interface language is pinned here; the
        // old one is kept to be put back for the tests that follow.
        m_saved = UILanguage::interfaceCode();
        UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
        L10n::reset();
    }
    void TearDown() override {
        UILanguage::setInterfaceCode(m_saved);
        L10n::reset();
        SimTest::TearDown();
    }

private:
    QString m_saved;
};

TEST_F(ToneBadgeTest, ChatNeverShowsTheOffState) {
    ToneBadge badge;
    badge.set(Tone::chat, ToneOff::offline);
    EXPECT_FALSE(badge.showsOff());
    // The reason passed to set is not reported back for chat, so callers need not filter it
    // themselves.
    EXPECT_EQ(badge.shownReason(), std::nullopt);
    EXPECT_EQ(badge.toolTip(), QString());
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("语气：日常，点按切换"));
}

TEST_F(ToneBadgeTest, BusinessOffline) {
    ToneBadge badge;
    badge.set(Tone::business, ToneOff::offline);
    EXPECT_TRUE(badge.showsOff());
    const QString message = ToneOff(ToneOff::offline).message();
    EXPECT_EQ(badge.toolTip(), message);
    EXPECT_EQ(badge.accessibleName(), QStringLiteral("语气：商务，点按切换 ") + message);
    EXPECT_EQ(ToneBadge::offLabel(Tone::business), QStringLiteral("商务 · 不生效"));
    // The off label is wider than the name alone, and the badge grows for it.
    const int offWidth = badge.sizeHint().width();
    // Setting the tone again without a reason clears the off state: the badge shrinks and the tool
    // tip goes.
    badge.set(Tone::business, std::nullopt);
    EXPECT_LT(badge.sizeHint().width(), offWidth);
    EXPECT_EQ(badge.toolTip(), QString());
}

TEST_F(ToneBadgeTest, InkPerToneAndScheme) {
    // No colour means that chat has no ink of its own, in the light scheme or the dark one.
    EXPECT_EQ(ToneBadge::ink(Tone::chat, false), std::nullopt);
    EXPECT_EQ(ToneBadge::ink(Tone::chat, true), std::nullopt);
    EXPECT_EQ(ToneBadge::ink(Tone::business, false), QColor::fromRgbF(0, 0.36f, 0.78f));
    EXPECT_EQ(ToneBadge::ink(Tone::business, true), QColor::fromRgbF(0.47f, 0.73f, 1));
    EXPECT_EQ(ToneBadge::ink(Tone::romance, false), QColor::fromRgbF(0.76f, 0.12f, 0.42f));
    EXPECT_EQ(ToneBadge::ink(Tone::romance, true), QColor::fromRgbF(1, 0.56f, 0.73f));
}

TEST_F(ToneBadgeTest, ClickRunsTheAction) {
    ToneBadge badge;
    badge.set(Tone::romance, std::nullopt);
    // The badge is in no layout, so it needs its size set before the centre of its rectangle is a
    // point on the capsule.
    badge.resize(badge.sizeHint());
    int runs = 0;
    badge.action = [&] { ++runs; };
    QTest::mouseClick(&badge, Qt::LeftButton, {}, badge.rect().center());
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(&badge, Qt::LeftButton, {}, QPoint(1, 1)); // outside the capsule's round end
    EXPECT_EQ(runs, 1);
}

TEST(ToneBadgeFrameKey, ZeroNeverWipesARealFrame) {
    QRectF frame = ToneBadgeFrameKey::defaultValue();
    ToneBadgeFrameKey::reduce(frame, QRectF(10, 4, 60, 18));
    // An empty frame is skipped, while a later real frame replaces the earlier one: x goes from 10
    // to 12 and the width from 60 to 64.
    ToneBadgeFrameKey::reduce(frame, QRectF());
    EXPECT_EQ(frame, QRectF(10, 4, 60, 18));
    ToneBadgeFrameKey::reduce(frame, QRectF(12, 4, 64, 18));
    EXPECT_EQ(frame, QRectF(12, 4, 64, 18));
}

} // namespace
