#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// Background and text colour of a piece of read text, three sRGB bytes each
// (red, green, blue).
struct SegmentColors {
    QList<std::uint8_t> background;
    QList<std::uint8_t> text;

    bool operator==(const SegmentColors&) const = default;
};

// Pixels of the image itself, shown inside a painted translation in place
// of text (a code that must not be retyped by a translator).
struct KeptPiece {
    // The token the pixels show.
    QString text;
    // Where the pixels are: image space (origin top left, y down), points.
    QRectF rect;
    // An own copy of the pixels inside `rect`, rounded out to whole pixels
    // and clipped to the image; absent when it could not be cut.
    std::optional<QImage> image;

    // The pixels are a copy of what `text` and `rect` already say, so they
    // take no part in equality.
    bool operator==(const KeptPiece& other) const { return text == other.text && rect == other.rect; }
};

// One piece of text read from an image, normally one paragraph. Rectangles
// are in image space: origin at the image's top-left corner, y downwards,
// in points (pixels = points x the frame's scale).
struct Segment {
    enum class Source { accessibility, recognition, textOnly };

    // Identity across reads: makeID(text, frame).
    QString id;
    // The text as read, the paragraph's lines joined.
    QString text;
    // The union of the paragraph's line rectangles.
    QRectF frame;
    Source source = Source::recognition;
    // The recognition passes agreed on the text.
    bool confident = false;
    // Median height of the lines, points; 0 when not known.
    double lineHeight = 0;
    std::optional<SegmentColors> colors;
    // Image pixels shown in the painted translation in place of text.
    QList<KeptPiece> keep;
    // Free height below that a longer translation may use; 0 as read.
    double roomBelow = 0;
    // Free area around the segment for painting; null as read.
    QRectF space;
    // Inset of the text's ink inside `frame`; 0 as read.
    double inkInset = 0;

    bool operator==(const Segment&) const = default;

    // "X,Y|text": X and Y are the frame's left and top edges divided by 8,
    // rounded half away from zero. Segments whose origins round to the same
    // multiples of 8 points and whose texts are equal share an id.
    static QString makeID(const QString& text, const QRectF& frame);

    // The text as translated and cached: the first occurrence of each kept
    // piece's text, in order, replaced by "⟦n⟧" (n counting the pieces from
    // 1; a piece not found keeps its number). Brackets of that kind already
    // on the screen become plain square brackets first, so only kept pieces
    // make placeholders.
    QString translationKey() const;

    // The stored and logged form of a source, and back; any other string
    // (a different case included) gives nothing.
    static QString rawValue(Source source);
    static std::optional<Source> sourceFromRaw(const QString& raw);
};
