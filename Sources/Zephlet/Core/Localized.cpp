#include "Zephlet/Core/Localized.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/UILanguage.h"

namespace L10n {

namespace {

const QString kSimplified = QStringLiteral("zh-Hans");
const QString kTraditional = QStringLiteral("zh-Hant");

using Table = QHash<QString, QString>;

std::mutex gMutex;
QHash<QString, Table>& tables() {
    static QHash<QString, Table> t;
    return t;
}
QString& tableFolder() {
    static QString folder;
    return folder;
}
// Simplified texts already converted to traditional characters.
QHash<QString, QString>& converted() {
    static QHash<QString, QString> c;
    return c;
}

// A table as shipped; a missing file is an empty table. A file that is not
// a JSON object loses all its texts, a value that is not a string loses its
// own: those keys read their Chinese default, and the damage is logged once
// per load of the table.
Table loadTable(const QString& code, const QString& table) {
    const QString folder = tableFolder().isEmpty() ? QStringLiteral(":/l10n") : tableFolder();
    QFile file(QStringLiteral("%1/%2/%3.json").arg(folder, code, table));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    auto unreadable = [&](const QString& reason) {
        Log::event(QStringLiteral("l10n_table_unreadable"),
                   {{QStringLiteral("code"), code}, {QStringLiteral("table"), table}, {QStringLiteral("reason"), reason}});
    };
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        unreadable(error.error != QJsonParseError::NoError ? QStringLiteral("json") : QStringLiteral("notObject"));
        return {};
    }
    const QJsonObject object = doc.object();
    Table out;
    out.reserve(object.size());
    bool damaged = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
        else
            damaged = true;
    }
    if (damaged) unreadable(QStringLiteral("notString"));
    return out;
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
    const auto found = it->constFind(key);
    if (found != it->constEnd()) return *found;
    // Traditional Chinese without a text of its own reads the Simplified
    // one in traditional characters.
    return code == kTraditional ? toTraditional(chineseDefault) : chineseDefault;
}

QString format(const QString& text, const QStringList& values) {
    QString out;
    out.reserve(text.size());
    qsizetype next = 0;
    const QStringView view(text);
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != QLatin1Char('%')) {
            out += text.at(i++);
            continue;
        }
        const QStringView rest = view.mid(i);
        if (rest.startsWith(QLatin1String("%%"))) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        const qsizetype length = rest.startsWith(QLatin1String("%lld")) ? 4 : rest.startsWith(QLatin1String("%@")) ? 2 : 0;
        if (length > 0 && next < values.size()) {
            out += values.at(next++);
            i += length;
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

QString number(qint64 value) { return UILanguage::locale().toString(value); }

void reset() {
    std::lock_guard lock(gMutex);
    tables().clear();
}

void setTableFolder(const QString& folder) {
    std::lock_guard lock(gMutex);
    tableFolder() = folder;
    tables().clear();
}

} // namespace L10n
