#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "Zephlet/Reading/LineCrop.h"
#include "Zephlet/Reading/LineResults.h"
#include "Zephlet/Reading/LineStacks.h"

// Turning what recognition found in one line crop into the line's text for
// one pass, with its paste data; and the two ways the whole-page reading of
// a line settles passes that disagree or read nothing. Pure; any thread.
namespace ReadingOCR {

// A line's text in one pass and its paste data.
using LinePass = std::pair<QString, PastePass>;

// The observations of one crop's slot made into the line's text: those in
// the line's rows that touch the line or lie close beside what does, minus
// pieces under wider ones and lone symbols at the ends, left to right,
// glyph-checked, joined and repaired, with a full stop the recogniser lost
// put back when the ink shows one. ("", empty paste pass) when nothing
// belongs to the line. `image` is the source image the crop was cut from.
LinePass finishLine(const LineCrop& crop, const QList<StackedText>& found, const QImage& image);

// When the passes give no vote of their own and the whole-page reading is
// a short Han or Hangul text (no number, no negation), the first pass that
// reads like it; nothing otherwise.
std::optional<LinePass> wholeBreaksTie(const QList<LinePass>& passes, const QString& whole);

// When every pass read nothing, a short and sure whole-page reading (Han or
// Hangul, or two or more plain Latin letters that are not all bars and
// rings) in their place; nothing otherwise.
std::optional<LinePass> wholeFillsBlank(const QList<LinePass>& passes, const QString& whole, float confidence);

} // namespace ReadingOCR
