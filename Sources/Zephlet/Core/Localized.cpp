#include "Zephlet/Core/Localized.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

#include "Zephlet/Core/UILanguage.h"

namespace L10n {

namespace {
std::mutex gMutex;
QHash<QString, QJsonObject>& tables() {
    static QHash<QString, QJsonObject> t;
    return t;
}

QJsonObject loadTable(const QString& code, const QString& table) {
    QFile file(QStringLiteral(":/l10n/%1/%2.json").arg(code, table));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    return doc.isObject() ? doc.object() : QJsonObject{};
}
} // namespace

QString text(const QString& table, const QString& key, const QString& chineseDefault) {
    const QString code = UILanguage::interfaceCode();
    if (code == QLatin1String("zh-Hans")) return chineseDefault;
    const QString id = code + QLatin1Char('/') + table;
    std::lock_guard lock(gMutex);
    auto it = tables().find(id);
    if (it == tables().end()) it = tables().insert(id, loadTable(code, table));
    const QJsonValue v = it->value(key);
    return v.isString() ? v.toString() : chineseDefault;
}

void reset() {
    std::lock_guard lock(gMutex);
    tables().clear();
}

} // namespace L10n
