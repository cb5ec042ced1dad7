#pragma once

#include <QString>

// Every user-visible text is looked up by table and key, with its Chinese
// (Simplified) text as the default. Other languages come from the tables
// shipped as resources (":/l10n/<code>/<table>.json", an object of key to
// text); a missing table or key gives the default text, in traditional
// characters when the interface is Chinese (Traditional).
namespace L10n {

QString text(const QString& table, const QString& key, const QString& chineseDefault);

// Drops loaded tables (after the interface code changes in tests).
void reset();

} // namespace L10n

// Shorthand used at call sites: tr_("Online", "online.title", "在线翻译").
inline QString tr_(const char* table, const char* key, const char* chineseDefault) {
    return L10n::text(QString::fromUtf8(table), QString::fromUtf8(key), QString::fromUtf8(chineseDefault));
}
