#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

#include "Zephlet/Bar/BarPanel.h"

class CaretMarker;
class InputPanel;

// The bar's window as the coordination sees it, over the input panel. It
// also routes the keys typed inside the bar: each key press is offered to
// `routeKey` first, and a key it hands to the application never reaches the
// bar's text.
class InputPanelBar final : public QObject, public BarPanel {
public:
    InputPanelBar(InputPanel* panel, CaretMarker* caret, std::function<bool(const Platform::KeyEvent&)> routeKey);
    ~InputPanelBar() override;

    bool isVisible() const override;
    bool isKey() const override;
    double alpha() const override;
    bool ignoresMouse() const override;
    bool isComposing() const override;
    std::optional<CaretLines> caretLines() const override;
    std::optional<Placement> lastPlacement() const override;

    void present(const Filler::Target& target, bool takeKeyboard) override;
    std::optional<Placement> follow(const Filler::Target& target) override;
    std::optional<Placement> place(const Filler::Target& target) override;
    void setSpot(std::optional<BarSpot> spot) override;
    void orderOut() override;
    void bringToFront() override;
    void makeKey() override;
    void setAlpha(double alpha) override;
    void setSingleLayer(bool on) override;

    bool isReadyForTyping() const override;
    void takeKeyboard() override;
    Link attachInputMethod() override;
    bool deliverKey(const Platform::KeyEvent& key) override;
    std::optional<FieldSnapshot> fieldSnapshot() const override;
    void retractProbe(const FieldSnapshot& since) override;
    bool undoOneTyped(const FieldSnapshot& since) override;
    void releaseKeyboard(const std::optional<Platform::AXElement>& window, bool dimmed,
                         std::function<void(std::optional<Handback>)> done) override;

    void showCaretMarker(const QRectF& caret) override;
    void hideCaretMarker() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<InputPanel> m_panel;
    QPointer<CaretMarker> m_caret;
    std::function<bool(const Platform::KeyEvent&)> m_routeKey;
};
