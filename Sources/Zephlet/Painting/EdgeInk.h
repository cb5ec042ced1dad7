#pragma once

#include <QColor>

class QPainter;
class QPainterPath;

// How an outline drawn over other applications' windows is stroked so it
// stays visible on any background: in the accent colour when that contrasts
// enough with typical light and dark window backgrounds, else black inside
// the path and white outside it.
class EdgeInk {
public:
    enum Kind { accent, twoTone };

    constexpr EdgeInk(Kind kind) : m_kind(kind) {}
    constexpr Kind kind() const { return m_kind; }
    constexpr bool operator==(const EdgeInk&) const = default;

    // `accent` when the colour reaches a contrast ratio of 3 against white,
    // light grey (ECECEC), dark grey (2B2B2B) and black; else `twoTone`.
    static EdgeInk choose(const QColor& accentColor);
    // WCAG 2 relative luminance of an sRGB colour (0.2 for one that has no
    // sRGB form).
    static double luminance(const QColor& color);

    // Strokes `path` with `lineWidth` at `alpha`; the painter's state is as
    // it was afterwards.
    void stroke(QPainter& painter, const QPainterPath& path, double lineWidth, double alpha,
                const QColor& accentColor) const;

private:
    Kind m_kind;
};
