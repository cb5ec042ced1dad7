#include "Zephlet/Online/PrivacyPolicy.h"

#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/UILanguage.h"

namespace PrivacyPolicy {

namespace {
const QString kWebsiteKey = QStringLiteral("ZephletWebsiteURL");
const QString kDefaultWebsite = QStringLiteral("https://zephlet.app/");
} // namespace

QUrl websiteBase() {
    QString text = BundleInfo::value(kWebsiteKey).value_or(kDefaultWebsite);
    if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
    const QUrl base(text, QUrl::StrictMode);
    // Only a secure address of a real host is opened in the user's browser.
    if (!base.isValid() || base.scheme() != QLatin1String("https") || base.host().isEmpty() || base.hasQuery() ||
        base.hasFragment())
        return QUrl(kDefaultWebsite);
    return base;
}

QUrl url(const QString& section, const QString& language) {
    QString prefix;
    if (language != QLatin1String("en")) {
        for (const UILanguage::Language& l : UILanguage::languages())
            if (l.code == language) prefix = language.toLower() + QLatin1Char('/');
    }
    QUrl address = websiteBase().resolved(QUrl(prefix + QStringLiteral("privacy/")));
    // The section goes in as given; the address encodes what needs it.
    address.setFragment(section, QUrl::DecodedMode);
    return address;
}

QUrl url(const QString& section) { return url(section, UILanguage::interfaceCode()); }

} // namespace PrivacyPolicy
