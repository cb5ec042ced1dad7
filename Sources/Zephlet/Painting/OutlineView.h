#pragma once

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <optional>

// Draws the rounded outline around a watched region, in view coordinates
// (y down), with the edge ink, dimmed while the watch reads or translates.
class OutlineView final : public QWidget {
public:
    static constexpr double kLineWidth = 2;
    static constexpr double kRadius = 6;
    static constexpr double kDimmedAlpha = 0.35;

    explicit OutlineView(QWidget* parent = nullptr);

    const std::optional<QRectF>& path() const { return m_path; }
    // Answers whether the outline changed (and asks for a redraw then).
    bool setPath(const std::optional<QRectF>& path);
    bool dimmed() const { return m_dimmed; }
    void setDimmed(bool dimmed);
    // The pixels the outline covers, for a window that cannot be
    // translucent (no compositing manager) and is cut to what it draws.
    QRegion drawnRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<QRectF> m_path;
    bool m_dimmed = false;
};
