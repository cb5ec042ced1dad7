#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Platform/OnDeviceTranslation.h"

namespace Platform::Sim {

// The simulated on-device translation engine. It translates from a table
// (direction and text to translation); a text not in the table comes back
// through `fallback` (unchanged by default). Tests make it drop or damage
// placeholders, fail with any error, answer slowly on virtual time, and
// read back every call it received.
class SimTranslation final : public OnDeviceTranslation {
public:
    // What becomes of the placeholders ("⟦n⟧") of a translated text.
    enum class Placeholders {
        keep,
        drop,   // removed from the answer
        mangle, // the closing bracket is lost ("⟦1⟧" comes back as "⟦1")
    };

    struct Call {
        enum class Kind { single, batch, prepare } kind = Kind::single;
        QString source;
        QString target;
        QStringList texts;
    };

    SimTranslation();

    // --- what tests set ---

    // Exact text of one direction to its translation.
    void setTranslation(const QString& source, const QString& target, const QString& text, const QString& translation);
    // Used for texts without a table entry (default: the text unchanged).
    void setFallback(std::function<QString(const QString& text, const QString& source, const QString& target)> fallback);
    void setPlaceholders(Placeholders mode) { m_state->placeholders = mode; }
    // Placeholder handling for the next calls only, one mode per call, before
    // the standing mode applies again.
    void queuePlaceholders(QList<Placeholders> modes) { m_state->placeholderQueue = std::move(modes); }
    // Every translation call fails with this error until cleared.
    void setFailure(std::optional<TranslationError> error) { m_state->failure = error; }
    // Calls for this exact text fail with the error.
    void setFailure(const QString& text, TranslationError error) { m_state->textFailures.insert(text, error); }
    // Each call (translation, batch or preparation) takes this long on
    // virtual time before it answers.
    void setDelay(double seconds) { m_state->delay = seconds; }
    // Availability of a direction; directions not set are installed.
    void setStatus(const QString& source, const QString& target, PackAvailability availability);
    // What prepareTranslation() does for a direction that is `supported`:
    // install it (default), or fail with the error.
    void setPrepareFailure(std::optional<TranslationError> error) { m_state->prepareFailure = error; }
    // A batch gives no response for this exact text.
    void dropFromBatch(const QString& text) { m_state->batchDrops.insert(text); }
    // A batch answers in reverse order (client identifiers still match).
    void setBatchReversed(bool reversed) { m_state->batchReversed = reversed; }
    void setSupportedLanguages(QStringList languages) { m_state->languages = std::move(languages); }
    // The package arrived: every direction it brings is installed.
    void installPackage(const QString& package);

    // --- what tests read ---

    const QList<Call>& calls() const { return m_state->calls; }
    void clearCalls() { m_state->calls.clear(); }

    // --- the service ---

    Task<QStringList> supportedLanguages() override;
    Task<PackAvailability> status(QString source, QString target) override;
    std::shared_ptr<TranslationSession> session(QString source, QString target) override;

    struct State {
        std::map<std::pair<QString, QString>, QHash<QString, QString>> table;
        std::function<QString(const QString&, const QString&, const QString&)> fallback;
        Placeholders placeholders = Placeholders::keep;
        QList<Placeholders> placeholderQueue;
        std::optional<TranslationError> failure;
        QHash<QString, TranslationError> textFailures;
        double delay = 0;
        std::map<std::pair<QString, QString>, PackAvailability> statuses;
        std::optional<TranslationError> prepareFailure;
        QSet<QString> batchDrops;
        bool batchReversed = false;
        QStringList languages;
        QList<Call> calls;

        PackAvailability availability(const QString& source, const QString& target) const;
        // The translation of one text, with placeholders handled; throws
        // the configured failure.
        QString translate(const QString& text, const QString& source, const QString& target);
    };

private:
    std::shared_ptr<State> m_state;
};

} // namespace Platform::Sim
