/*
 * Maps the annotation enums to names, measures and colours, and keeps the style for new
 * annotations in the settings. The measures and colour facts sit in tables indexed by the enum
 * value, so the order of the enums and of the tables must agree. AnnotationStyle writes its colour
 * by name and its sizes as numbers, and reads them back with a fallback for anything it does not
 * know.
 */
#include "Zephlet/CaptureView/Annotation.h"

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"

QString annotationToolName(AnnotationTool tool) {
    switch (tool) {
    case AnnotationTool::rectangle: return QStringLiteral("rectangle");
    case AnnotationTool::ellipse: return QStringLiteral("ellipse");
    case AnnotationTool::arrow: return QStringLiteral("arrow");
    case AnnotationTool::pen: return QStringLiteral("pen");
    case AnnotationTool::mosaic: return QStringLiteral("mosaic");
    case AnnotationTool::text: return QStringLiteral("text");
    }
    // Reached only by a value outside the enum, which gives an empty name.
    return {};
}

namespace AnnotationSizes {

QString caseName(AnnotationSize size) {
    switch (size) {
    case AnnotationSize::small: return QStringLiteral("small");
    case AnnotationSize::medium: return QStringLiteral("medium");
    case AnnotationSize::large: return QStringLiteral("large");
    }
    return {};
}

double lineWidth(AnnotationSize size) {
    // The enum value is the index, so the entries must stay in the order small, medium, large:
    // large is 2 and gives 6.
    static constexpr double widths[] = {2, 4, 6};
    return widths[int(size)];
}

double textFontSize(AnnotationSize size) {
    static constexpr double sizes[] = {14, 20, 28};
    return sizes[int(size)];
}

double mosaicBlock(AnnotationSize size) {
    static constexpr double blocks[] = {6, 10, 16};
    return blocks[int(size)];
}

} // namespace AnnotationSizes

namespace AnnotationColors {

namespace {

// raw is read as Latin-1 and should stay plain ASCII, while chinese is read as UTF-8. The
// components run from 0 to 1.
struct ColorFacts {
    const char* raw;
    double r, g, b;
    const char* chinese;
};

// Rows follow the order of AnnotationColor: green has the value 2 and takes the third row. A
// colour added to the enum without a row would read past the end of the table.
const ColorFacts& facts(AnnotationColor color) {
    // l10n-entries: Capture capture.style.
    static const ColorFacts table[] = {
        {"red", 1.0, 0.23, 0.19, "红"}, {"yellow", 1.0, 0.8, 0, "黄"},  {"green", 0.2, 0.78, 0.35, "绿"},
        {"blue", 0, 0.48, 1.0, "蓝"},   {"white", 1.0, 1.0, 1.0, "白"}, {"black", 0, 0, 0, "黑"},
    };
    return table[int(color)];
}

} // namespace

QString rawValue(AnnotationColor color) { return QString::fromLatin1(facts(color).raw); }

// Searches kAnnotationColors, so a colour missing from that array could be saved but not read
// back. The comparison is case-sensitive: "Red" finds nothing.
std::optional<AnnotationColor> fromRawValue(const QString& raw) {
    for (AnnotationColor color : kAnnotationColors)
        if (raw == rawValue(color)) return color;
    return std::nullopt;
}

QColor rgb(AnnotationColor color) {
    const ColorFacts& f = facts(color);
    return QColor::fromRgbF(float(f.r), float(f.g), float(f.b), 1.0f);
}

QString title(AnnotationColor color) {
    // The raw value completes the key, so yellow looks up capture.style.yellow. Renaming a raw
    // value therefore changes this key as well as the stored settings that still match.
    return L10n::text(QStringLiteral("Capture"), QStringLiteral("capture.style.") + rawValue(color),
                      QString::fromUtf8(facts(color).chinese));
}

} // namespace AnnotationColors

namespace {

// A renamed key reads as absent, and the user's stored choice falls back to the default.
const QString kColorKey = QStringLiteral("capture.annotation.color");
const QString kLineSizeKey = QStringLiteral("capture.annotation.lineSize");
const QString kTextSizeKey = QStringLiteral("capture.annotation.textSize");
const QString kMosaicSizeKey = QStringLiteral("capture.annotation.mosaicSize");

AnnotationSize loadSize(const Defaults& defaults, const QString& key) {
    // Only 0 and 2 mean something besides medium: a value out of range, of
    // another type or absent reads as medium.
    const std::optional<qint64> stored = defaults.integer(key);
    if (stored == 0) return AnnotationSize::small;
    if (stored == 2) return AnnotationSize::large;
    return AnnotationSize::medium;
}

} // namespace

// Must group the tools as withSize does, or a size set for a tool would not be the one read back.
AnnotationSize AnnotationStyle::size(AnnotationTool tool) const {
    switch (tool) {
    case AnnotationTool::mosaic: return mosaicSize;
    case AnnotationTool::text: return textSize;
    default: return lineSize;
    }
}

// Returns a changed copy and leaves this style alone. Setting large for the arrow also makes
// rectangle, ellipse and pen large, since they share lineSize.
AnnotationStyle AnnotationStyle::withSize(AnnotationTool tool, AnnotationSize size) const {
    AnnotationStyle next = *this;
    switch (tool) {
    case AnnotationTool::mosaic: next.mosaicSize = size; break;
    case AnnotationTool::text: next.textSize = size; break;
    default: next.lineSize = size; break;
    }
    return next;
}

void AnnotationStyle::save(Defaults& defaults) const {
    defaults.setString(kColorKey, AnnotationColors::rawValue(color));
    // Sizes are stored by number, so renumbering AnnotationSize would change what existing
    // settings mean.
    defaults.setInteger(kLineSizeKey, int(lineSize));
    defaults.setInteger(kTextSizeKey, int(textSize));
    defaults.setInteger(kMosaicSizeKey, int(mosaicSize));
}

AnnotationStyle AnnotationStyle::load(const Defaults& defaults) {
    AnnotationStyle style;
    // A missing key leaves the member's default red; an unknown name needs value_or to end at the
    // same red.
    if (const std::optional<QString> raw = defaults.string(kColorKey))
        style.color = AnnotationColors::fromRawValue(*raw).value_or(AnnotationColor::red);
    style.lineSize = loadSize(defaults, kLineSizeKey);
    style.textSize = loadSize(defaults, kTextSizeKey);
    style.mosaicSize = loadSize(defaults, kMosaicSizeKey);
    return style;
}
