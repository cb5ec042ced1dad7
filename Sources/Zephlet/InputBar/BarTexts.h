#pragma once

#include <QLocale>
#include <QString>

// The input bar's interface texts and the small text rules its views share
// (no widgets).
namespace BarTexts {

QString placeholder();    // "input.placeholder"
QString hint();           // "input.hint"
QString backLabel();      // "input.back.label"
QString screenHint();     // "input.screenHint"
QString singleHint();     // "input.single.hint"
QString voiceListening(); // "voice.listening"
QString onlinePending();  // "screen.onlinePending"

// The back line's lead: the label trimmed, followed by one space unless it
// ends with the full-width colon.
QString backPrefix(const QString& label);

// Whether a language (an identifier such as "ar", "he-IL", "zh-Hans") is
// written right to left.
bool isRightToLeft(const QString& languageID);

// The translation row's arrow: "↲" for an interface written right to left,
// else "↳".
QString arrow(const QLocale& interfaceLocale);

// Text shown in one of the bar's lines: line feeds and other line ends
// become line separators (kept as breaks, never read as markup), and
// control characters go.
QString forDisplay(const QString& text);

} // namespace BarTexts
