#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

#include "Zephlet/Painting/PaintText.h"
#include "Zephlet/Scene/Segment.h"

// One translation laid out over the source text it replaces. Rectangles
// are in points of the image or window the segments were read from, y
// growing downward.
//
// Every painter draws a block the same way: `text` laid out at the width
// rect.width - textInset and drawn with its top-left corner at
// (rect.x + textInset, rect.y - textShift).
struct PaintBlock {
    // The member segments' ids in member order, joined by the id separator.
    QString id;
    // Where the block is painted: its top-left is the members' union's.
    QRectF rect;
    double fontSize = 0;
    // The translation did not fit: `text` ends in an ellipsis.
    bool truncated = false;
    // How far the text is drawn above the top edge (up to a quarter of the
    // font size).
    double textShift = 0;
    // How far the text starts right of the left edge (the indent).
    double textInset = 0;
    PaintText text;
    // The translations as plain text, placeholders replaced by their kept
    // pieces' texts (or left out), joined by a newline.
    QString fullText;
    // The translations as received, joined by a newline.
    QString translation;
    QList<KeptPiece> keep;
    std::optional<SegmentColors> colors;

    // Laid-out text and plain text follow from the rest, and kept pieces
    // compare without their pixels: none of these takes part.
    bool operator==(const PaintBlock& other) const {
        return id == other.id && rect == other.rect && fontSize == other.fontSize && truncated == other.truncated &&
               textShift == other.textShift && textInset == other.textInset && translation == other.translation &&
               keep == other.keep && colors == other.colors;
    }
};

// Type choices per segment that a caller may hand the layout: a font size
// and the bold weight, by segment id.
struct PaintTypography {
    QHash<QString, double> sizes;
    QSet<QString> bold;
    bool operator==(const PaintTypography&) const = default;
};
