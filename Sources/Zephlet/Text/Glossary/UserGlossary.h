#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Text/Glossary/GlossaryHits.h"
#include "Zephlet/Text/Text.h"

class Prefs;

// The user's glossary in use: an ordered list of entries, each either kept
// as written or translated by a fixed target for one target language. Pure
// value code: the settings store keeps the list.
class UserGlossary {
public:
    using Range = Text::Range;

    // The longest list in use and the most entries a list takes.
    static constexpr int defaultLimit = 200;

    UserGlossary() = default;
    explicit UserGlossary(QList<GlossaryEntry> entries) : m_entries(std::move(entries)) {}
    static UserGlossary empty() { return {}; }

    // The glossary in use: the first `limit` entries of the settings
    // store's list (the shared store by default), or of a given list.
    static UserGlossary active(int limit = defaultLimit);
    static UserGlossary active(const Prefs& prefs, int limit = defaultLimit);
    static UserGlossary active(const QList<GlossaryEntry>& stored, int limit = defaultLimit);

    const QList<GlossaryEntry>& entries() const { return m_entries; }

    // Entries that apply to the target language, in list order: every kept
    // term, and every entry whose language has the target's key.
    QList<GlossaryEntry> candidates(const QString& target) const;
    // The glossary restricted to kept terms.
    UserGlossary keepsOnly() const;
    QStringList sources(const QString& target) const;
    // Identifies the kept terms regardless of their order and case.
    QString keepsFingerprint() const;
    // For each text, the ranges of the kept terms in it; an empty list when
    // there are no kept terms or no texts.
    QList<QList<Range>> keepRanges(const QStringList& texts, const QString& target) const;
    // The glossary's matches in a text, leaving the excluded ranges and any
    // placeholder alone. Longer terms win; at most 20 entries and 600
    // scalars of terms are accepted, the rest goes to `overflow`.
    GlossaryHits hits(const QString& text, const QString& target, const QList<Range>& excluding = {}) const;

    // Where a term occurs in a text, ignoring case and respecting word
    // bounds (a plural "s"/"es" may follow a Latin term; a term of a script
    // written without spaces is found anywhere). Loose: the term's words may
    // be joined by any run of white space and hyphens, also none.
    static QList<Range> occurrences(const QString& term, const QString& text, bool loose);
    // Ranges from "⟦" to "⟧".
    static QList<Range> placeholderRanges(const QString& text);
    // The key languages are compared by: the language code, Chinese split
    // into "zh-Hans" and "zh-Hant", "nb" as "no".
    static QString languageKey(const QString& identifier);
    // Whether a scalar belongs to a script written without spaces.
    static bool isUnspacedScript(char32_t scalar);
    // The term trimmed, or nothing when it is empty, longer than 60
    // scalars, or holds a line break, a control character or a
    // placeholder bracket.
    static std::optional<QString> cleaned(const QString& term);
    // Whether saving `entry` replaces `stored`: another id, the same source
    // ignoring case (no locale), and either one kept or both for languages
    // of the same key. A translated entry without a language conflicts with
    // no translated entry.
    static bool conflicts(const GlossaryEntry& stored, const GlossaryEntry& entry);
    // The list with the entry saved: replacing the entry with its id and any
    // entry it conflicts with, or appended; a full list takes no new entry.
    static QList<GlossaryEntry> saving(const GlossaryEntry& entry, const QList<GlossaryEntry>& list);
    // The term pairs of one relay request: at most 20, at most 600 scalars.
    static QList<GlossaryPair> terms(const QList<GlossaryHits>& hits);

    bool operator==(const UserGlossary&) const = default;

private:
    QList<GlossaryEntry> m_entries;
};
