/*
 * Checks the capture toolbar's widths and shifts, its click and hover reporting, and where its tip
 * is placed. Bars are built directly, with or without the shape tools, and measured through the
 * frames of their buttons. Clicks are made by sending Qt mouse events straight to one button,
 * while two callbacks append what the bar reports to lists that are compared afterwards. Tip
 * placement needs no widget and runs from a table of rectangles.
 */
#include "Zephlet/CaptureView/CaptureToolbar.h"

#include <QList>

#include "Support/SimTest.h"
#include "Zephlet/Screen/ScreenTestSupport.h"

namespace {

using Item = CaptureToolbar::Item;

class CaptureToolbarTest : public SimTest {};

int doneWidth(const CaptureToolbar& bar) { return bar.buttonFrame(Item::done)->width(); }

TEST_F(CaptureToolbarTest, WidthsAndStatusShifts) {
    CaptureToolbar with(true);
    CaptureToolbar without(false);
    EXPECT_EQ(with.width(), 483 + doneWidth(with));
    EXPECT_EQ(with.height(), 40);
    EXPECT_EQ(with.separatorCount(), 3);
    EXPECT_EQ(without.width(), 234 + doneWidth(without));
    EXPECT_EQ(without.separatorCount(), 2);
    EXPECT_FALSE(without.buttonFrame(Item::rectangle));
    EXPECT_EQ(with.buttonFrame(Item::rectangle)->x(), 4);
    EXPECT_EQ(with.buttonFrame(Item::ellipse)->x(), 38);

    // A status pushes the tools right by its own width plus 32 when busy or plus 12 when not;
    // removing it must bring the first tool back to exactly this x.
    const int first = with.buttonFrame(Item::rectangle)->x();
    with.setStatus(QStringLiteral("Translating…"), true);
    EXPECT_TRUE(with.busy());
    EXPECT_EQ(with.buttonFrame(Item::rectangle)->x() - first, with.statusWidth() + 32);
    with.setStatus(QStringLiteral("Translating…"), false);
    EXPECT_FALSE(with.busy());
    EXPECT_EQ(with.buttonFrame(Item::rectangle)->x() - first, with.statusWidth() + 12);
    with.setStatus(std::nullopt, false);
    EXPECT_EQ(with.buttonFrame(Item::rectangle)->x(), first);
    EXPECT_FALSE(with.status());
}

TEST_F(CaptureToolbarTest, ClicksFireOnReleaseInsideAndNeverWhenDisabled) {
    CaptureToolbar bar(true);
    bar.show();
    QList<Item> actions;
    QList<std::optional<Item>> hovers;
    bar.onAction = [&](Item item) { actions.append(item); };
    bar.onHover = [&](std::optional<Item> item) { hovers.append(item); };
    QWidget& copy = *bar.button(Item::copy);
    // The event goes to the button wherever the point lies, so a position such as x = 100 stands
    // for a drag outside it. held is the state after the event, as Qt has it: none on release.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, copy.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&copy, &event);
    };
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    EXPECT_TRUE(actions.isEmpty()); // not on press
    send(QEvent::MouseMove, {100, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {100, 10}, Qt::NoButton);
    EXPECT_TRUE(actions.isEmpty()); // dragged out
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseMove, {100, 10}, Qt::LeftButton);
    send(QEvent::MouseMove, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    EXPECT_EQ(actions, QList<Item>({Item::copy}));

    bar.setDisabled({Item::copy});
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), copy.mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(&copy, &enter);
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
    // Still the one click from before the button was disabled.
    EXPECT_EQ(actions.size(), 1);
    EXPECT_EQ(hovers, QList<std::optional<Item>>({Item::copy})); // hover still reported
    EXPECT_EQ(copy.objectName(), QStringLiteral("capture.tool.copy"));
}

TEST_F(CaptureToolbarTest, TipPlacement) {
    const QRectF bounds(0, 0, 400, 300);
    const QSizeF size(60, 20);
    // y grows upwards here. The tip is centred, 100 + 16 - 30 = 86, and sits 6 off the anchor:
    // above at 100 + 32 + 6 = 138, below at 100 - 6 - 20 = 74.
    const struct {
        QRectF anchor;
        std::optional<QRectF> avoid;
        QRectF want;
    } cases[] = {
        {{100, 100, 32, 32}, std::nullopt, {86, 138, 60, 20}},             // above
        {{0, 100, 32, 32}, std::nullopt, {2, 138, 60, 20}},                // pulled to the left limit
        {{100, 270, 32, 24}, std::nullopt, {86, 244, 60, 20}},             // no room above: below
        {{100, 100, 32, 32}, QRectF(0, 130, 400, 50), {86, 74, 60, 20}},   // above would cover: below
        {{100, 10, 32, 32}, QRectF(0, 40, 400, 50), {86, 48, 60, 20}},     // below leaves the bounds: above all the same
    };
    for (const auto& c : cases) EXPECT_EQ(CaptureTip::place(size, c.anchor, bounds, c.avoid), c.want) << c.anchor.x();
    // Wider than the bounds: ends at the right limit, past the left one.
    EXPECT_EQ(CaptureTip::place({500, 20}, {100, 100, 32, 32}, bounds, std::nullopt).x(), -102);
}

} // namespace
