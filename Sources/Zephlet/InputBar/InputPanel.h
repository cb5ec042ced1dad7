#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/Core/Prefs.h"

// How the bar's text input context became the active one: it was current
// already, linked just now, newly activated, or nothing was attached.
enum class InputMethodLink { system, ours, just, none };

// The input bar's window: a borderless floating panel, 520 × 140 at first,
// that never activates the program by itself. Stand-in until the input bar
// arrives: it hosts the bar's view and holds the callbacks, but is never
// placed at a text field.
class InputPanel final : public QWidget {
public:
    explicit InputPanel(QWidget* rootView);

    std::function<void()> onEscape = [] {};
    std::function<void()> onKeyChange = [] {};
    std::function<void(std::optional<BarSpot>)> onDragged = [](std::optional<BarSpot>) {};
    std::function<bool(QPointF)> dragAllowed = [](QPointF) { return true; };
    std::function<void(bool)> onHover = [](bool) {};
    std::optional<double> decideHeight;
    bool followsCaret = true;

    // Hides the bar.
    void orderOut() { hide(); }
    // The view the panel hosts.
    QWidget* contentView() const { return m_contentView; }
    // Makes the bar's text input context the active one. The bar's text
    // field arrives with the input bar; until then nothing is attached.
    InputMethodLink attachInputMethod() { return InputMethodLink::none; }
    bool isVisibleOnScreen() const { return isVisible(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QWidget* m_contentView = nullptr;
};
