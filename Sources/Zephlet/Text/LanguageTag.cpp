#include "Zephlet/Text/LanguageTag.h"

#include <QHash>

#include <mutex>
#include <unicode/locid.h>

#include "Foundation/Memo.h"

namespace LanguageTag {

namespace {

struct Facts {
    QString code;
    QString maximal;
    QString script;
};

Facts compute(const QString& identifier) {
    QByteArray tag = identifier.trimmed().toUtf8();
    tag.replace('_', '-');
    Facts facts;
    if (tag.isEmpty()) return facts;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(icu::StringPiece(tag.constData(), int32_t(tag.size())), status);
    if (U_FAILURE(status) || locale.isBogus()) return facts;
    facts.code = QString::fromLatin1(locale.getLanguage()).toLower();
    if (facts.code.isEmpty()) return facts;
    icu::Locale maximal = locale;
    status = U_ZERO_ERROR;
    maximal.addLikelySubtags(status);
    if (U_FAILURE(status)) maximal = locale;
    status = U_ZERO_ERROR;
    const std::string text = maximal.toLanguageTag<std::string>(status);
    if (U_SUCCESS(status)) facts.maximal = QString::fromStdString(text);
    facts.script = QString::fromLatin1(maximal.getScript());
    return facts;
}

// Identifiers are few (the user's languages and the supported list), and
// parsing one is far dearer than a lookup.
Facts facts(const QString& identifier) {
    static BoundedMemo<QString, Facts> known(4096);
    return known.get(identifier, compute);
}

} // namespace

QString languageCode(const QString& identifier) { return facts(identifier).code; }
QString maximalIdentifier(const QString& identifier) { return facts(identifier).maximal; }
QString maximalScript(const QString& identifier) { return facts(identifier).script; }

} // namespace LanguageTag
