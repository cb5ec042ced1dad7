#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <variant>

class Defaults;

// The markup a capture can carry before it is copied, saved or pinned, and
// the style new markup takes. Points are in the capture's own point space:
// origin at its bottom-left corner, y up.

// What the next mouse gesture makes.
enum class AnnotationTool { rectangle, ellipse, arrow, pen, mosaic, text };
inline constexpr std::array<AnnotationTool, 6> kAnnotationTools = {AnnotationTool::rectangle, AnnotationTool::ellipse,
                                                                   AnnotationTool::arrow,     AnnotationTool::pen,
                                                                   AnnotationTool::mosaic,    AnnotationTool::text};
QString annotationToolName(AnnotationTool tool);

// Stored as 0, 1, 2.
enum class AnnotationSize { small = 0, medium = 1, large = 2 };
inline constexpr std::array<AnnotationSize, 3> kAnnotationSizes = {AnnotationSize::small, AnnotationSize::medium,
                                                                   AnnotationSize::large};
namespace AnnotationSizes {
QString caseName(AnnotationSize size);
// Points in the capture's space.
double lineWidth(AnnotationSize size);    // 2, 4, 6
double textFontSize(AnnotationSize size); // 14, 20, 28
double mosaicBlock(AnnotationSize size);  // 6, 10, 16
} // namespace AnnotationSizes

enum class AnnotationColor { red, yellow, green, blue, white, black };
inline constexpr std::array<AnnotationColor, 6> kAnnotationColors = {AnnotationColor::red,   AnnotationColor::yellow,
                                                                     AnnotationColor::green, AnnotationColor::blue,
                                                                     AnnotationColor::white, AnnotationColor::black};
namespace AnnotationColors {
QString rawValue(AnnotationColor color);
// Exactly the six raw values; anything else is none.
std::optional<AnnotationColor> fromRawValue(const QString& raw);
// The sRGB colour, opaque.
QColor rgb(AnnotationColor color);
// The name in the interface language (table "Capture").
QString title(AnnotationColor color);
} // namespace AnnotationColors

struct Annotation {
    struct Rectangle {
        QRectF rect;
        bool operator==(const Rectangle&) const = default;
    };
    struct Ellipse {
        QRectF rect; // the ellipse is inscribed in it
        bool operator==(const Ellipse&) const = default;
    };
    struct Arrow {
        QPointF from, to; // the head's tip is `to`
        bool operator==(const Arrow&) const = default;
    };
    struct Pen {
        QList<QPointF> points;
        bool operator==(const Pen&) const = default;
    };
    struct Mosaic {
        QRectF rect;
        bool operator==(const Mosaic&) const = default;
    };
    struct Text {
        QString text;
        QPointF topLeft;  // the block hangs down from here
        double width = 0; // lines wrap at this width
        bool operator==(const Text&) const = default;
    };
    using Shape = std::variant<Rectangle, Ellipse, Arrow, Pen, Mosaic, Text>;

    Shape shape;
    AnnotationColor color = AnnotationColor::red;
    AnnotationSize size = AnnotationSize::medium;
    bool operator==(const Annotation&) const = default;
};

// Colour and sizes of new annotations; kept in the settings under the four
// "capture.annotation.*" keys.
struct AnnotationStyle {
    AnnotationColor color = AnnotationColor::red;
    AnnotationSize lineSize = AnnotationSize::medium;
    AnnotationSize textSize = AnnotationSize::medium;
    AnnotationSize mosaicSize = AnnotationSize::medium;
    bool operator==(const AnnotationStyle&) const = default;

    // The size a tool takes: the line size for shapes and pen, the mosaic
    // size for mosaic, the text size for text.
    AnnotationSize size(AnnotationTool tool) const;
    AnnotationStyle withSize(AnnotationTool tool, AnnotationSize size) const;

    void save(Defaults& defaults) const;
    // Absent or unknown values fall back one by one: red, medium.
    static AnnotationStyle load(const Defaults& defaults);
};
