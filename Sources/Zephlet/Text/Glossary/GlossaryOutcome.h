#pragma once

#include <QString>

#include <optional>

// How the glossary fared in one translation.
class GlossaryOutcome {
public:
    enum class Kind {
        missed,      // a term did not come through
        none,        // the text had no glossary terms
        applied,     // every checked term is in the translation
        needsOnline, // the text has fixed translations only online translation applies
    };

    GlossaryOutcome() = default;
    // `source` is the term as matched in the text; `target` its expected
    // translation, none for a term kept as written.
    static GlossaryOutcome missed(QString source, std::optional<QString> target) {
        GlossaryOutcome o(Kind::missed);
        o.m_source = std::move(source);
        o.m_target = std::move(target);
        return o;
    }
    static GlossaryOutcome none() { return GlossaryOutcome(Kind::none); }
    static GlossaryOutcome applied() { return GlossaryOutcome(Kind::applied); }
    static GlossaryOutcome needsOnline() { return GlossaryOutcome(Kind::needsOnline); }

    Kind kind() const { return m_kind; }
    bool isMissed() const { return m_kind == Kind::missed; }
    // For `missed` only.
    const QString& source() const { return m_source; }
    const std::optional<QString>& target() const { return m_target; }

    // Same case and, for `missed`, equal source and target.
    bool operator==(const GlossaryOutcome& other) const {
        if (m_kind != other.m_kind) return false;
        return m_kind != Kind::missed || (m_source == other.m_source && m_target == other.m_target);
    }

private:
    explicit GlossaryOutcome(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::none;
    QString m_source;
    std::optional<QString> m_target;
};
