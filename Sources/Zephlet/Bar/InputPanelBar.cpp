#include "Zephlet/Bar/InputPanelBar.h"

#include <QApplication>
#include <QKeyEvent>

#include "Platform/Screens.h"
#include "Zephlet/InputBar/CaretMarker.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/KeyRouting.h"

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

bool InputPanelBar::isKey() const { return m_panel && m_panel->isVisible() && m_panel->isActiveWindow(); }

double InputPanelBar::alpha() const { return m_panel ? m_panel->windowOpacity() : 1.0; }

bool InputPanelBar::ignoresMouse() const {
    return m_panel && m_panel->testAttribute(Qt::WA_TransparentForMouseEvents);
}

bool InputPanelBar::isComposing() const {
    // The bar's text view reports its composition with the input bar.
    return false;
}

std::optional<BarPanel::CaretLines> InputPanelBar::caretLines() const { return std::nullopt; }

void InputPanelBar::present(const Filler::Target& target, bool takeKeyboard) {
    if (!m_panel) return;
    (void)target; // placed at the field once the panel can place itself
    bringToFront();
    if (takeKeyboard) makeKey();
}

std::optional<BarPanel::Placement> InputPanelBar::follow(const Filler::Target& target) {
    (void)target;
    return std::nullopt;
}

std::optional<BarPanel::Placement> InputPanelBar::place(const Filler::Target& target) {
    (void)target;
    return std::nullopt;
}

void InputPanelBar::orderOut() {
    if (m_panel) m_panel->orderOut();
}

void InputPanelBar::bringToFront() {
    if (!m_panel) return;
    m_panel->setWindowOpacity(1.0);
    m_panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_panel->show();
    m_panel->raise();
}

void InputPanelBar::makeKey() {
    if (!m_panel) return;
    m_panel->activateWindow();
}

void InputPanelBar::setAlpha(double alpha) {
    if (m_panel) m_panel->setWindowOpacity(alpha);
}

bool InputPanelBar::isReadyForTyping() const {
    if (!isKey()) return false;
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == m_panel && focus->testAttribute(Qt::WA_InputMethodEnabled);
}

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
    QWidget* focus = QApplication::focusWidget();
    QWidget* receiver = focus && focus->window() == m_panel ? focus : m_panel.data();
    QCoreApplication::postEvent(receiver, event.release());
    return true;
}

void InputPanelBar::releaseKeyboard(const std::optional<Platform::AXElement>& window, bool dimmed,
                                    std::function<void(std::optional<Handback>)> done) {
    if (!isKey()) {
        done(std::nullopt);
        return;
    }
    if (dimmed) setAlpha(0);
    // Ask the application's window to take the keyboard back.
    Filler::askToTakeKeyboard(window);
    done(Handback::askApp);
}

void InputPanelBar::showCaretMarker(const QRectF& caret) {
    if (m_caret) m_caret->shownAt = caret.topLeft();
}

void InputPanelBar::hideCaretMarker() {
    if (!m_caret) return;
    m_caret->shownAt.reset();
    m_caret->hide();
}
