#include <gtest/gtest.h>

#include "Zephlet/Views/DialogWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Platform/KeyEvent.h"
#include "Zephlet/Views/KeyLoop.h"
#include "Zephlet/Views/WindowFit.h"

namespace {

using Key = DialogWindow::WindowKey;
using Kind = DialogWindow::WindowKey::Kind;
using namespace Platform::KeyFlags;

TEST(DialogWindowKeys, Table) {
    struct Case {
        const char* what;
        std::uint16_t keyCode;
        std::uint64_t flags;
        QString characters;
        std::optional<Key> expected;
    };
    const Case cases[] = {
        {"Ctrl+3", 20, command, "3", Key{Kind::tab, 2}},
        {"Ctrl+1", 18, command, "1", Key{Kind::tab, 0}},
        {"Ctrl+9", 25, command, "9", Key{Kind::tab, 8}},
        {"Ctrl+0", 29, command, "0", std::nullopt},
        {"Ctrl+Shift+3", 20, command | shift, "3", std::nullopt},
        {"Alt+3", 20, option, "3", std::nullopt},
        {"Ctrl+Alt+3", 20, command | option, "3", std::nullopt},
        {"Ctrl+3 with Caps Lock", 20, command | capsLock, "3", Key{Kind::tab, 2}},
        {"Ctrl+W", 13, command, "w", Key{Kind::close, 0}},
        {"Ctrl+W upper case", 13, command, "W", Key{Kind::close, 0}},
        {"Cyrillic W key", 13, command, QStringLiteral("ц"), Key{Kind::close, 0}},
        {"Cyrillic on another key", 12, command, QStringLiteral("й"), std::nullopt},
        {"French digit row, third key", 20, command, "\"", Key{Kind::tab, 2}},
        {"French digit row, fifth key", 23, command, "(", Key{Kind::tab, 4}},
        {"key code 24", 24, command, "=", std::nullopt},
        {"key code 27", 27, command, "-", std::nullopt},
        {"no characters, key code 22", 22, command, "", Key{Kind::tab, 5}},
        {"signed number", 20, command, "+3", Key{Kind::tab, 2}},
        {"letter", 0, command, "a", std::nullopt},
        {"plain W", 13, 0, "w", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogWindow::windowKey(c.keyCode, c.flags, c.characters), c.expected) << c.what;
}

TEST(DialogWindowKeys, QtEventsWithoutAnXKeyCode) {
    const QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier, QStringLiteral("\x17"));
    EXPECT_EQ(DialogWindow::windowKey(ctrlW), (Key{Kind::close, 0}));
    const QKeyEvent ctrl2(QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(DialogWindow::windowKey(ctrl2), (Key{Kind::tab, 1}));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(DialogWindow::windowKey(release), std::nullopt);
    // X11 hands the evdev key code: a French layout's third digit key.
    const QKeyEvent french(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::ControlModifier, 12, 0x22, 0x4);
    EXPECT_EQ(DialogWindow::windowKey(french), (Key{Kind::tab, 2}));
}

TEST(WindowFitRule, Table) {
    const QRect frame(100, 100, 520, 428); // 400 of page under 28 of title bar
    const QRect tall(0, 0, 1440, 900);
    struct Case {
        const char* what;
        QRect frame;
        double content;
        std::optional<QRect> visible;
        std::optional<QRect> expected;
    };
    const Case cases[] = {
        {"page and title bar", frame, 640, tall, QRect(100, 100, 520, 668)},
        {"capped by a short screen", QRect(100, 10, 520, 428), 640, QRect(0, 0, 1440, 600), QRect(100, 10, 520, 560)},
        {"under 100 ignored", frame, 99.5, tall, std::nullopt},
        {"not a number", frame, std::nan(""), tall, std::nullopt},
        {"negative", frame, -5, tall, std::nullopt},
        {"change under a pixel", frame, 399.4, tall, std::nullopt},
        {"rounded up", frame, 400.2, tall, QRect(100, 100, 520, 429)},
        {"no screen, huge", frame, 1e300, std::nullopt, QRect(100, 100, 520, 100028)},
        {"bottom pushed up to 20 above the visible bottom", QRect(100, 500, 520, 428), 640, tall,
         QRect(100, 900 - 20 - 668, 520, 668)},
        {"never above the visible top", QRect(100, 500, 520, 428), 2000, QRect(0, 30, 1440, 870),
         QRect(100, 50, 520, 830)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowFit::fitted(c.frame, 28, c.content, c.visible), c.expected) << c.what;
}

TEST(KeyLoopOrder, Rows) {
    struct Case {
        const char* what;
        QList<QRectF> frames;
        bool rightToLeft;
        QList<int> expected;
    };
    const Case cases[] = {
        {"centres 5 apart share a row", {QRectF(200, 10, 50, 20), QRectF(10, 15, 50, 20)}, false, {1, 0}},
        {"centres 6 apart make two rows", {QRectF(200, 10, 50, 20), QRectF(10, 16, 50, 20)}, false, {0, 1}},
        {"right to left", {QRectF(10, 10, 50, 20), QRectF(200, 12, 50, 20), QRectF(100, 80, 5, 5)}, true, {1, 0, 2}},
        {"top first", {QRectF(0, 300, 10, 10), QRectF(0, 100, 10, 10), QRectF(0, 200, 10, 10)}, false, {1, 2, 0}},
        {"a row measured from its first", {QRectF(0, 0, 10, 10), QRectF(50, 4, 10, 10), QRectF(20, 8, 10, 10)},
         false, {0, 1, 2}},
        {"equal places keep their order", {QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)}, false, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyLoop::readingOrder(c.frames, c.rightToLeft), c.expected) << c.what;
}

// A dialog with a page of two rows and a tool bar above it.
struct Dialog {
    DialogWindow window;
    QWidget* toolBar = new QWidget(&window);
    QPushButton* tool = new QPushButton(QStringLiteral("tool"), toolBar);
    QScrollArea* scroll = new QScrollArea(&window);
    QWidget* page = new QWidget;
    QLineEdit* name = new QLineEdit(page);
    QCheckBox* check = new QCheckBox(QStringLiteral("check"), page);
    QLabel* label = new QLabel(QStringLiteral("label"), page);
    QPushButton* hidden = new QPushButton(QStringLiteral("hidden"), page);
    QWidget* hiddenBox = new QWidget(page);
    QPushButton* inHiddenBox = new QPushButton(QStringLiteral("in hidden box"), hiddenBox);
    QPushButton* ok = new QPushButton(QStringLiteral("ok"), page);

    Dialog() {
        auto* top = new QVBoxLayout(&window);
        auto* bar = new QHBoxLayout(toolBar);
        bar->addWidget(tool);
        top->addWidget(toolBar);
        top->addWidget(scroll);
        auto* rows = new QVBoxLayout(page);
        auto* first = new QHBoxLayout;
        first->addWidget(label);
        first->addWidget(name);
        first->addWidget(check);
        rows->addLayout(first);
        rows->addWidget(hidden);
        rows->addWidget(hiddenBox);
        (new QVBoxLayout(hiddenBox))->addWidget(inHiddenBox);
        rows->addWidget(ok);
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        window.setContentArea(scroll);
        hidden->hide();
        hiddenBox->hide();
        window.resize(400, 300);
        window.show();
    }
};

TEST(KeyLoopWidgets, PageBeforeToolBarSkippingLabelsHiddenAndScrollAreas) {
    Dialog d;
    EXPECT_EQ(KeyLoop::stops(&d.window, d.window.contentArea()), (QList<QWidget*>{d.name, d.check, d.ok, d.tool}));
    EXPECT_EQ(KeyLoop::step(d.ok, &d.window, d.scroll, true), d.tool);
    EXPECT_EQ(KeyLoop::step(d.tool, &d.window, d.scroll, true), d.name);  // wraps forward
    EXPECT_EQ(KeyLoop::step(d.name, &d.window, d.scroll, false), d.tool); // wraps back
    EXPECT_EQ(KeyLoop::step(d.label, &d.window, d.scroll, true), nullptr);
    EXPECT_EQ(KeyLoop::step(nullptr, &d.window, d.scroll, true), nullptr);

    d.window.setLayoutDirection(Qt::RightToLeft);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    // The row mirrors and is read from the right: the same order as seen.
    ASSERT_GT(d.name->mapTo(&d.window, QPoint(0, 0)).x(), d.check->mapTo(&d.window, QPoint(0, 0)).x());
    EXPECT_EQ(KeyLoop::stops(&d.window, d.scroll).mid(0, 2), (QList<QWidget*>{d.name, d.check}));
}

TEST(KeyLoopWidgets, TabKeyMovesThroughTheLoop) {
    Dialog d;
    d.window.activateWindow();
    d.name->setFocus();
    QApplication::processEvents();
    QList<QWidget*> visited;
    for (int i = 0; i < 4; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        visited.append(QApplication::focusWidget());
    }
    EXPECT_EQ(visited, (QList<QWidget*>{d.check, d.ok, d.tool, d.name}));
}

TEST(DialogWindowKeys, CtrlWClosesAndCtrlDigitAsksTheWindow) {
    Dialog d;
    d.name->setFocus();
    QList<int> asked;
    d.window.selectTab = [&](int index) {
        asked.append(index);
        return true;
    };
    QKeyEvent ctrl2(QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier);
    QApplication::sendEvent(d.name, &ctrl2);
    EXPECT_EQ(asked, QList<int>{1});
    QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QApplication::sendEvent(d.name, &ctrlW);
    EXPECT_FALSE(d.window.isVisible());
}

} // namespace
