#pragma once

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Scene/Segment.h"

// Turns read text and its translations into paint blocks laid over the
// source text: which lines of a paragraph share a block, the font size and
// weight, and which candidate is kept so that blocks do not overlap and
// pass the caller's own test. Pure; called on the main thread; each call
// measures text on documents of its own.
namespace PaintLayout {

// Numbered placeholders that term protection leaves in a translation
// (⟦1⟧, 〚 2 〛); the number names the segment's n-th kept piece.
const QRegularExpression& placeholder();
// The format property of a kept piece inside a block's text: the piece's
// text (what a copy of painted text writes in its place).
inline constexpr int keptText = PaintText::keptTextProperty;
inline constexpr QChar ellipsis = u'\u2026';
inline constexpr QChar idSeparator = u'\u001E';

using Check = std::function<bool(const PaintBlock&, const QList<Segment>&)>;

// The blocks for the translated segments, in the order they were accepted.
// Only `contentSize`'s height is used (the lowest edge a block may reach).
// Without a font size one is worked out with boxFontSize().
QList<PaintBlock> layout(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                         const QSizeF& contentSize, std::optional<double> fontSize = std::nullopt,
                         const Check& check = {}, const std::optional<PaintTypography>& typography = std::nullopt);

// The segments to paint split into paragraphs; `among` is everything on
// the page.
QList<QList<Segment>> groups(const QList<Segment>& segments, const QList<Segment>& among,
                             const std::optional<PaintTypography>& typography = std::nullopt);
// Whether `segment` may join the end of `paragraph`.
bool joins(const Segment& segment, const QList<Segment>& paragraph, const QList<Segment>& among);
// Whether a candidate may be placed among the blocks accepted so far: the
// caller's check passes and it overlaps none of them by more than a
// quarter of its tallest member's line height (at least 1 point) both ways.
bool clear(const PaintBlock& block, const QList<Segment>& members, const QList<PaintBlock>& accepted,
           const Check& check = {});

// The one block for a paragraph's members (never empty).
PaintBlock block(const QList<Segment>& members, const QHash<QString, QString>& translations, double fontSize,
                 const QList<Segment>& among, double contentHeight, bool bold = false);
// The members' translations as one text at `width`: one paragraph per
// member, each starting at its source line's height where room allows
// (with `smallSpacing` false, gaps under half a line are dropped).
// The size a block's text is set in: `fontSize`, or smaller where the font
// that shows the first line of `translation` has lines taller than 1.2 times
// its size.
double fittedFontSize(const Segment& first, const QString& translation, double fontSize, bool bold);
PaintText compose(const QList<Segment>& members, const QHash<QString, QString>& translations, double fontSize,
                  bool bold, double width, bool smallSpacing);
// The longest prefix (whole characters, no trailing blank) that fits with
// "…" in `maxHeight` at `width`, followed by "…".
PaintText truncated(const PaintText& text, double width, double maxHeight);
double height(const PaintText& text, double width);
// The translation with each placeholder replaced by its kept piece's text,
// or by nothing when there is no such piece.
QString plainText(const QString& translation, const QList<KeptPiece>& keep);
// Whether the text holds a right-to-left scalar (Hebrew, Arabic, ...).
bool rightToLeft(const QString& text);

// Font sizing. The width per character of a short line of CJK text, or
// nothing.
std::optional<double> cjkFontSize(const Segment& segment);
// Turns a line height into a size estimate: 1 for every text.
double lineHeightFactor(const QString& text);
// The common font size of a set of segments: 0.9 times the median
// estimate, within 10 ... 48; 10 with nothing to measure.
double boxFontSize(const QList<Segment>& segments);

} // namespace PaintLayout
