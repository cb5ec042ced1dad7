/*
 * Collects the version, system and language facts sent with a feedback message, and words the line
 * that shows them to the user.
 */
#include "Zephlet/Feedback/FeedbackInfo.h"

#include <QSysInfo>

#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"

// Missing packaging values become the word "unknown" instead of an error, so a form can open
// without them.
FeedbackInfo FeedbackInfo::current() {
    FeedbackInfo info;
    info.version = BundleInfo::value(BundleInfo::kShortVersion).value_or(QStringLiteral("unknown"));
    info.build = BundleInfo::value(BundleInfo::kVersion).value_or(QStringLiteral("unknown"));
    info.edition = Edition::website;
    info.os = QSysInfo::prettyProductName();
    info.osShort = QSysInfo::productVersion();
    info.lang = UILanguage::interfaceCode();
    return info;
}

// With a pretty name of "Debian GNU/Linux 13 (trixie)", section() keeps the part before the first
// space, and the line reads "Debian 13". A language code not in the list is shown as it is.
QString FeedbackInfo::summary() const {
    QString language = lang;
    for (const UILanguage::Language& l : UILanguage::languages())
        if (l.code == lang) {
            language = l.name;
            break;
        }
    // The system's own name goes where another system's would stand.
    const QString system = QSysInfo::productType() == QStringLiteral("unknown")
                               ? QStringLiteral("Linux")
                               : QSysInfo::prettyProductName().section(QLatin1Char(' '), 0, 0);
    const QString text = edition == Edition::website
                             ? tr_("Settings", "feedback.form.attached.website.linux",
                                   "会附上：Zephlet %1（官网版）· %2 %3 · %4")
                             : tr_("Settings", "feedback.form.attached.appStore.linux",
                                   "会附上：Zephlet %1（商店版）· %2 %3 · %4");
    // The four-argument arg() substitutes in one pass, so a "%1" inside a value is not replaced
    // again.
    return text.arg(version, system, osShort, language);
}
