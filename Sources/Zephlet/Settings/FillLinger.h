#pragma once

#include <QLocale>
#include <QString>

// How the general tab shows and sets how long the input bar stays after a
// fill: a slider over the store's allowed times. No widgets.
namespace FillLinger {

// "1.2 秒": the time with at most one fraction digit in the locale's
// digits (ICU), then the unit; "立即收起" for 0 or less (and for what is
// not a number).
QString text(double seconds, const QLocale& locale);
// The slider's position of a stored time: the nearest allowed time (ties
// to the lower), by the store's rule.
int position(double seconds);
// The time the slider shows: the stored time when it lies within the
// allowed range, else the allowed time nearest to it.
double shown(double seconds);
// The time a slider position stores; a position between steps is rounded
// half away from zero and kept within the steps.
double secondsAt(double position);

} // namespace FillLinger
