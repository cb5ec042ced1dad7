#include "Zephlet/Core/Localized.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "Zephlet/Core/UILanguage.h"

namespace L10n {

namespace {

const QString kSimplified = QStringLiteral("zh-Hans");
const QString kTraditional = QStringLiteral("zh-Hant");

std::mutex gMutex;
QHash<QString, QJsonObject>& tables() {
    static QHash<QString, QJsonObject> t;
    return t;
}
// Simplified texts already converted to traditional characters.
QHash<QString, QString>& converted() {
    static QHash<QString, QString> c;
    return c;
}

QJsonObject loadTable(const QString& code, const QString& table) {
    QFile file(QStringLiteral(":/l10n/%1/%2.json").arg(code, table));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

// The Simplified text in traditional characters; the text itself when the
// conversion is missing from the ICU data. Called under gMutex, which also
// guards the one transliterator.
QString toTraditional(const QString& text) {
    static const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance(u"Hans-Hant", UTRANS_FORWARD, parseError, status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!transliterator) return text;
    auto it = converted().constFind(text);
    if (it != converted().constEnd()) return *it;
    icu::UnicodeString buffer(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(buffer);
    const QString out =
        buffer.isBogus() ? text : QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
    converted().insert(text, out);
    return out;
}

} // namespace

QString text(const QString& table, const QString& key, const QString& chineseDefault) {
    const QString code = UILanguage::interfaceCode();
    if (code == kSimplified) return chineseDefault;
    const QString id = code + QLatin1Char('/') + table;
    std::lock_guard lock(gMutex);
    auto it = tables().find(id);
    if (it == tables().end()) it = tables().insert(id, loadTable(code, table));
    const QJsonValue v = it->value(key);
    if (v.isString()) return v.toString();
    // Traditional Chinese without a text of its own reads the Simplified
    // one in traditional characters.
    return code == kTraditional ? toTraditional(chineseDefault) : chineseDefault;
}

void reset() {
    std::lock_guard lock(gMutex);
    tables().clear();
}

} // namespace L10n
