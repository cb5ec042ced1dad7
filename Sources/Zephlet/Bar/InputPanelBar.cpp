#include "Zephlet/Bar/InputPanelBar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "Zephlet/InputBar/CaretMarker.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/KeyRouting.h"

namespace {

std::optional<BarPanel::Placement> ours(const std::optional<BarPlacement::Placement>& placement) {
    if (!placement) return std::nullopt;
    return BarPanel::Placement{placement->by, placement->growsDown};
}

BarPanel::Handback ours(KeyboardHandback::Way way) {
    switch (way) {
    case KeyboardHandback::Way::askApp: return BarPanel::Handback::askApp;
    case KeyboardHandback::Way::reorderNow: return BarPanel::Handback::reorderNow;
    case KeyboardHandback::Way::reorder: return BarPanel::Handback::reorder;
    }
    return BarPanel::Handback::askApp;
}

} // namespace

InputPanelBar::InputPanelBar(InputPanel* panel, CaretMarker* caret,
                             std::function<bool(const Platform::KeyEvent&)> routeKey)
    : m_panel(panel), m_caret(caret), m_routeKey(std::move(routeKey)) {
    // Key presses anywhere in the bar's window pass here first.
    if (m_panel) qApp->installEventFilter(this);
}

InputPanelBar::~InputPanelBar() {
    if (qApp) qApp->removeEventFilter(this);
}

bool InputPanelBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_panel || !m_routeKey) return false;
    // Keys this program delivers itself were routed already.
    if (!event->spontaneous()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_panel) return false;
    // Once per key: where it first arrives, not again as it climbs to the
    // parents.
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus && focus->window() == m_panel ? focus : m_panel.data())) return false;
    const auto key = KeyRouting::keyEventFrom(*static_cast<QKeyEvent*>(event));
    return key && m_routeKey(*key);
}

bool InputPanelBar::isVisible() const { return m_panel && m_panel->isVisible(); }

bool InputPanelBar::isKey() const { return m_panel && m_panel->isVisible() && m_panel->isKey(); }

double InputPanelBar::alpha() const { return m_panel ? m_panel->windowOpacity() : 1.0; }

bool InputPanelBar::ignoresMouse() const {
    return m_panel && m_panel->testAttribute(Qt::WA_TransparentForMouseEvents);
}

bool InputPanelBar::isComposing() const { return m_panel && m_panel->isComposing(); }

std::optional<BarPanel::CaretLines> InputPanelBar::caretLines() const {
    if (!m_panel) return std::nullopt;
    const QPlainTextEdit* view = m_panel->textView();
    if (!view) return std::nullopt;
    const auto lines = InputPanel::caretLines(*view);
    if (!lines) return std::nullopt;
    return CaretLines{lines->first, lines->last};
}

std::optional<BarPanel::Placement> InputPanelBar::lastPlacement() const {
    return m_panel ? ours(m_panel->lastPlacement) : std::nullopt;
}

void InputPanelBar::present(const Filler::Target& target, bool takeKeyboard) {
    if (m_panel) m_panel->present(target, takeKeyboard);
}

std::optional<BarPanel::Placement> InputPanelBar::follow(const Filler::Target& target) {
    return m_panel ? ours(m_panel->follow(target)) : std::nullopt;
}

std::optional<BarPanel::Placement> InputPanelBar::place(const Filler::Target& target) {
    return m_panel ? ours(m_panel->place(target)) : std::nullopt;
}

void InputPanelBar::setSpot(std::optional<BarSpot> spot) {
    if (m_panel) m_panel->spot = spot;
}

void InputPanelBar::orderOut() {
    if (m_panel) m_panel->orderOut();
}

void InputPanelBar::bringToFront() {
    if (!m_panel) return;
    m_panel->setWindowOpacity(1.0);
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_panel->orderFrontRegardless();
}

void InputPanelBar::makeKey() {
    if (m_panel) m_panel->takeKeyboard();
}

void InputPanelBar::setAlpha(double alpha) {
    if (m_panel) m_panel->setWindowOpacity(alpha);
}

void InputPanelBar::setSingleLayer(bool on) {
    if (!m_panel) return;
    m_panel->allowsKey = !on;
    m_panel->decideHeight = 100;
    m_panel->followsCaret = !on;
}

bool InputPanelBar::isReadyForTyping() const { return m_panel && m_panel->isReadyForTyping(); }

void InputPanelBar::takeKeyboard() { makeKey(); }

BarPanel::Link InputPanelBar::attachInputMethod() {
    if (!m_panel) return Link::none;
    switch (m_panel->attachInputMethod()) {
    case InputMethodLink::system: return Link::system;
    case InputMethodLink::ours: return Link::ours;
    case InputMethodLink::just: return Link::just;
    case InputMethodLink::none: return Link::none;
    }
    return Link::none;
}

bool InputPanelBar::deliverKey(const Platform::KeyEvent& key) {
    if (!m_panel) return false;
    std::unique_ptr<QKeyEvent> event = KeyRouting::barEvent(key);
    if (!event) return false;
    QWidget* view = m_panel->textView();
    // Delivered now, not posted: the keys typed after these reach the bar's
    // window straight from the window system as soon as it has the
    // keyboard, and a posted key could come after them ("ogod").
    QCoreApplication::sendEvent(view ? view : m_panel.data(), event.get());
    return true;
}

std::optional<BarPanel::FieldSnapshot> InputPanelBar::fieldSnapshot() const {
    return m_panel ? m_panel->fieldSnapshot() : std::nullopt;
}

void InputPanelBar::retractProbe(const FieldSnapshot& since) {
    if (m_panel) m_panel->retractProbe(since);
}

bool InputPanelBar::undoOneTyped(const FieldSnapshot& since) { return m_panel && m_panel->undoOneTyped(since); }

void InputPanelBar::releaseKeyboard(const std::optional<Platform::AXElement>& window, bool dimmed,
                                    std::function<void(std::optional<Handback>)> done) {
    if (!isKey()) {
        done(std::nullopt);
        return;
    }
    m_panel->releaseKeyboard(window, dimmed, [done = std::move(done)](KeyboardHandback::Way way) { done(ours(way)); });
}

void InputPanelBar::showCaretMarker(const QRectF& caret) {
    if (m_caret) m_caret->show(caret);
}

void InputPanelBar::hideCaretMarker() {
    if (m_caret) m_caret->show(std::nullopt);
}
