#pragma once

#include <QString>

#include <optional>

#include "Zephlet/Bar/SingleLayerSupport.h"

// The pure steps of deciding what a Return held back in the single-line
// mode does: pass to the application, wait for the input method, hold with
// a note, or translate the segment.
namespace SingleReturn {

using Range = SingleLayer::Range;

// What the text before the caret says (a look at the caret's paragraph).
enum class Look {
    native,    // native-language text stands before the caret
    unchecked, // nothing was looked at (not a chat application, native language not CJK, unreadable)
    absent,    // no native text before the caret
    released,  // the user released this paragraph: its Returns belong to the application
};

// The "by" of a Return that passes at the look, or none when the
// resolution goes on. `noMiss`: no miss is pending (or its text is gone);
// `peekHasCJK`: whether the segment peeked at holds CJK script, none when
// no peek was taken or nothing could be peeked.
std::optional<QString> passAtLook(Look look, bool typed, bool noMiss, std::optional<bool> peekHasCJK);
// Whether the look is worth a peek at the segment.
bool wantsPeek(Look look, bool modeOn, bool typed, bool nativeUsesCJK);

// The input method's say over the Return.
enum class Ime {
    goOn,  // nothing composing: look at the segment
    pass,  // the Return belongs to the input method
    retry, // ask again shortly
    hold,  // composing with nothing to commit: consume it with a note
};
// `marked`: the field's marked length, none when it reports no marked
// range; `elapsed`: seconds since the Return.
Ime inputMethod(bool composingByKeys, bool candidate, std::optional<qint64> marked, bool endsInLetter, double elapsed);
inline constexpr double kImeRetry = 0.03;
inline constexpr double kImeLimit = 0.15;

// The segment widened to the native span before the caret: no segment or
// an empty one takes the span; one overlapping or touching it the union;
// a disjoint one stays.
Range widened(const std::optional<Range>& segment, const Range& span);
// The text's last unit is an ASCII letter or an apostrophe (a word the
// input method may still be spelling).
bool endsInLetter(const QString& text);

} // namespace SingleReturn
