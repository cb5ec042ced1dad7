#include "Zephlet/Views/DialogWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollArea>

#include "Platform/KeyEvent.h"
#include "Zephlet/Views/KeyLoop.h"
#include "Zephlet/Views/WindowFit.h"

namespace {

constexpr std::uint16_t kKeyW = 13;

// The digit row by key code, for layouts whose digit row types other
// characters without Shift: the first nine keys select tabs 0 to 8.
std::optional<int> digitRowTab(std::uint16_t keyCode) {
    switch (keyCode) {
    case 18: return 0;
    case 19: return 1;
    case 20: return 2;
    case 21: return 3;
    case 23: return 4;
    case 22: return 5;
    case 26: return 6;
    case 28: return 7;
    case 25: return 8;
    default: return std::nullopt;
    }
}

// An optional sign and decimal digits.
std::optional<long long> wholeNumber(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok) return 99; // too long to read: no tab either way
    return value;
}

// The key's place on the keyboard in the program's key codes. X11 gives
// evdev key codes (the digit row 10-21, W 25); elsewhere Qt's key stands in.
std::optional<std::uint16_t> positionCode(const QKeyEvent& event) {
    static const std::uint16_t digitRow[] = {18, 19, 20, 21, 23, 22, 26, 28, 25, 29, 27, 24}; // 1..0 - =
    const quint32 x = event.nativeScanCode();
    if (x >= 10 && x <= 21) return digitRow[x - 10];
    if (x == 25) return kKeyW;
    if (x != 0) return std::nullopt;
    const int key = event.key();
    if (key == Qt::Key_W) return kKeyW;
    if (key >= Qt::Key_1 && key <= Qt::Key_9) return digitRow[key - Qt::Key_1];
    if (key == Qt::Key_0) return 29;
    return std::nullopt;
}

} // namespace

std::optional<DialogWindow::WindowKey> DialogWindow::windowKey(std::uint16_t keyCode, std::uint64_t flags,
                                                              const QString& charactersIgnoringModifiers) {
    using namespace Platform::KeyFlags;
    if ((flags & (shift | control | option | command)) != command) return std::nullopt;
    const QString c = charactersIgnoringModifiers.toLower();
    if (c == QStringLiteral("w")) return WindowKey{WindowKey::Kind::close, 0};
    bool nonAscii = false;
    for (QChar ch : c)
        nonAscii = nonAscii || ch.unicode() > 0x7f;
    if (nonAscii && keyCode == kKeyW) return WindowKey{WindowKey::Kind::close, 0};
    if (!c.isEmpty()) {
        if (const auto n = wholeNumber(c)) {
            if (*n >= 1 && *n <= 9) return WindowKey{WindowKey::Kind::tab, int(*n - 1)};
            return std::nullopt;
        }
    }
    if (const auto tab = digitRowTab(keyCode)) return WindowKey{WindowKey::Kind::tab, *tab};
    return std::nullopt;
}

std::optional<DialogWindow::WindowKey> DialogWindow::windowKey(const QKeyEvent& event) {
    if (event.type() != QEvent::KeyPress) return std::nullopt;
    using namespace Platform::KeyFlags;
    const Qt::KeyboardModifiers mods = event.modifiers();
    std::uint64_t flags = 0;
    if (mods & Qt::ControlModifier) flags |= command;
    if (mods & Qt::MetaModifier) flags |= control;
    if (mods & Qt::AltModifier) flags |= option;
    if (mods & Qt::ShiftModifier) flags |= shift;
    // Qt's key is the unshifted symbol of the key in the current layout
    // (upper case for letters).
    QString characters;
    const int key = event.key();
    if (key > 0x20 && key < 0x110000 && !(key >= 0xd800 && key <= 0xdfff)) {
        const char32_t code = char32_t(key);
        characters = QString::fromUcs4(&code, 1).toLower();
    }
    return windowKey(positionCode(event).value_or(0xffff), flags, characters);
}

DialogWindow::DialogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    qApp->installEventFilter(this);
}

DialogWindow::~DialogWindow() { qApp->removeEventFilter(this); }

void DialogWindow::fitContent(double height) { WindowFit::apply(this, contentArea(), height); }

bool DialogWindow::moveFocus(QWidget* from, bool forward) {
    QWidget* next = KeyLoop::step(from, this, m_content, forward);
    if (!next) return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    for (QWidget* up = next->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(next);
    return true;
}

bool DialogWindow::focusNextPrevChild(bool next) {
    if (moveFocus(QApplication::focusWidget(), next)) return true;
    return QWidget::focusNextPrevChild(next);
}

bool DialogWindow::handleKey(QKeyEvent* event) {
    const auto key = windowKey(*event);
    if (!key) return false;
    if (key->kind == WindowKey::Kind::close) {
        close();
        return true;
    }
    return selectTab && selectTab(key->index);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    // Keys reach the focused widget first; the window looks at each key
    // once, at its first receiver inside this window.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        const bool first = focus ? widget == focus : widget == this;
        if (first && widget->window() == this && handleKey(static_cast<QKeyEvent*>(event))) return true;
    }
    return QWidget::eventFilter(watched, event);
}
