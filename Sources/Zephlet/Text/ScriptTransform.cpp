#include "Zephlet/Text/ScriptTransform.h"

#include <QHash>

#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace ScriptTransform {

namespace {

// Making a transliterator parses its rules, so each thread keeps the ones
// it made (a transliterator is not shared between threads); a transform
// that cannot be made is remembered as missing.
icu::Transliterator* transliterator(const QString& id) {
    thread_local QHash<QString, std::shared_ptr<icu::Transliterator>> made;
    auto it = made.constFind(id);
    if (it != made.constEnd()) return it->get();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    const icu::UnicodeString icuID(reinterpret_cast<const UChar*>(id.utf16()), int32_t(id.size()));
    std::shared_ptr<icu::Transliterator> created(
        icu::Transliterator::createInstance(icuID, UTRANS_FORWARD, parseError, status));
    if (U_FAILURE(status)) created.reset();
    made.insert(id, created);
    return created.get();
}

} // namespace

std::optional<QString> apply(const QString& text, const QString& transformID) {
    icu::Transliterator* t = transliterator(transformID);
    if (!t) return std::nullopt;
    icu::UnicodeString buffer(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    t->transliterate(buffer);
    if (buffer.isBogus()) return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
}

std::optional<QString> toSimplified(const QString& text) { return apply(text, QStringLiteral("Hant-Hans")); }
std::optional<QString> toTraditional(const QString& text) { return apply(text, QStringLiteral("Hans-Hant")); }
std::optional<QString> toHalfwidth(const QString& text) { return apply(text, QStringLiteral("Fullwidth-Halfwidth")); }

} // namespace ScriptTransform
