#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

// A thin 2 × 16 mark at the caret of the field the bar serves: borderless,
// floating, never activating, letting the mouse through. Stand-in until
// bar coordination arrives: made, never shown.
class CaretMarker final : public QWidget {
public:
    CaretMarker();
    std::optional<QPointF> shownAt;

protected:
    void paintEvent(QPaintEvent* event) override;
};
