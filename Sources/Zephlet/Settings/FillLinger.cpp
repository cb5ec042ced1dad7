/*
 * Converts between seconds, slider positions and label text, with the list from Prefs as the
 * common scale: a position is an index into it. The list must be ascending and not empty, because
 * its first and last entries serve as the limits for clamping.
 */
#include "Zephlet/Settings/FillLinger.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <cmath>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"

namespace FillLinger {

QString text(double seconds, const QLocale& locale) {
    // Negated because NaN fails every comparison, and so lands here too.
    if (!(seconds > 0)) return tr_("Settings", "settings.fillLinger.off", "立即收起");
    QString number;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    if (U_SUCCESS(status)) {
        const auto formatted = icu::number::NumberFormatter::withLocale(icuLocale)
                                   .precision(icu::number::Precision::maxFraction(1))
                                   .formatDouble(seconds, status);
        const icu::UnicodeString value = formatted.toString(status);
        // Both types hold UTF-16 units, and QString copies them before the ICU string goes away.
        if (U_SUCCESS(status)) number = QString(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
    }
    // Used when ICU fails: 2.0 gets no fraction digit, 1.2 gets one.
    if (number.isEmpty()) number = locale.toString(seconds, 'f', std::fmod(seconds, 1.0) == 0 ? 0 : 1);
    return tr_("Settings", "settings.fillLinger.seconds", "%@ 秒").replace(QStringLiteral("%@"), number);
}

int position(double seconds) {
    // Beyond the ends the end is nearest (a huge number would tie every
    // step in double precision).
    const QList<double>& steps = Prefs::fillLingerSteps();
    // Infinities are clamped to an end as well; NaN alone goes on unclamped.
    if (std::isfinite(seconds) || std::isinf(seconds)) seconds = std::clamp(seconds, steps.first(), steps.last());
    return Prefs::fillLingerStep(seconds);
}

double shown(double seconds) {
    const QList<double>& steps = Prefs::fillLingerSteps();
    // A stored time between two steps is returned unchanged, although the slider can only stand on
    // a step.
    if (std::isfinite(seconds) && seconds >= steps.first() && seconds <= steps.last()) return seconds;
    return steps.at(position(seconds));
}

double secondsAt(double position) {
    const QList<double>& steps = Prefs::fillLingerSteps();
    const double rounded = std::isfinite(position) ? std::round(position) : 0;
    // Clamped before the cast, as converting a double outside int's range is undefined. So 2.5
    // becomes index 3 if there is one, and -4 becomes 0.
    const int index = int(std::clamp(rounded, 0.0, double(steps.size() - 1)));
    return steps.at(index);
}

} // namespace FillLinger
