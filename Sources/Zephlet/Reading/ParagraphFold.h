#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "Zephlet/Reading/PixelRules.h"
#include "Zephlet/Reading/ReadingLayout.h"

// Folding the read lines of a band into paragraphs, so that a sentence
// broken over several lines is translated as one text: which lines belong
// together, whether a line break is a soft wrap, how wide a line could have
// been inside its bubble or box, and how pieces of text are joined.
// Rectangles are in image pixels, origin top left. Pure; any thread.
namespace ReadingLayout {

// The width a line wraps at, when it can be told (its container's).
using WrapWidth = std::function<std::optional<double>(const Line& line)>;
// The colour between an upper and a lower line, when it can be told.
using GapColor = std::function<std::optional<PixelRules::Color>(const QRectF& upper, const QRectF& lower)>;

// Lists of line indices, each a chain of lines read top to bottom, ordered
// by their top line (top edge, then left edge). Every line is in exactly
// one group; a line joins at most one line above it, the nearest fitting
// one, and only when that line ends in a soft wrap. A chat time stamp never
// joins the line above it.
QList<QList<int>> foldGroups(const QList<Line>& lines, double referenceWidth, std::optional<double> minEmRatio,
                             const WrapWidth& wrapWidth, const GapColor& gapColor);

// Whether the upper line ends in a soft wrap into the lower one: it does not
// end a sentence, and the room left at its end (against `wrapWidth`) was too
// small for the lower line's first word and three more characters.
bool isSoftWrap(const Line& upper, const Line& lower, double wrapWidth);

// For a line in a chat bubble or a framed box, the width (from the line's
// left edge) that text could fill inside it, assuming the same inset on
// both sides; nothing when the container is not found on every sampled row
// or the line already fills it.
std::optional<double> containerWidth(const Line& line, const QImage& image);

// The pieces joined into one text, empty ones skipped: a piece ending in
// "-" or "/" after a letter or number runs straight on into a next piece
// that starts with an ASCII letter or digit; otherwise the script decides
// whether a blank goes between.
QString joinLines(const QStringList& pieces);

} // namespace ReadingLayout
