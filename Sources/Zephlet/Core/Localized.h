#pragma once

#include <QString>
#include <QStringList>

// Every user-visible text is looked up by table and key, with its Chinese
// (Simplified) text as the default. Other languages come from the tables
// shipped as resources (":/l10n/<code>/<table>.json", an object of key to
// text); a missing table or key gives the default text, in traditional
// characters when the interface is Chinese (Traditional) and its own table
// has no wording for the key.
namespace L10n {

QString text(const QString& table, const QString& key, const QString& chineseDefault);

// Fills "%@" and "%lld" in order with `values`, in one pass (a value that
// itself holds a placeholder stays as it is), and turns "%%" into "%". A
// placeholder past the last value, or one this does not know, is left as
// written: a translation with one placeholder too many never reads beyond
// the values given.
QString format(const QString& text, const QStringList& values);

// A count as the interface language writes it (its grouping and digits).
QString number(qint64 value);

// Drops loaded tables (after the interface code changes in tests).
void reset();

// Reads tables from `folder` ("<folder>/<code>/<table>.json") instead of
// the resources; empty restores them (tests).
void setTableFolder(const QString& folder);

} // namespace L10n

// Shorthand used at call sites: tr_("Online", "online.title", "在线翻译").
inline QString tr_(const char* table, const char* key, const char* chineseDefault) {
    return L10n::text(QString::fromUtf8(table), QString::fromUtf8(key), QString::fromUtf8(chineseDefault));
}
