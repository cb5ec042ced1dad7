#pragma once

#include <QHash>
#include <QList>
#include <mutex>

#include "Platform/LanguageRecognition.h"

namespace Platform::Sim {

// A recogniser that answers from a table set by the test, so that the
// program's thresholds can be tried exactly. Each text has a ranked list of
// hypotheses; the answer is the first one the constraints allow. A text not
// in the table has no hypothesis. Every question is recorded.
class SimLanguageRecognition final : public LanguageRecognition {
public:
    struct Question {
        QString text;
        QStringList constraints;
        QMap<QString, double> hints;
    };

    void setAnswer(const QString& text, const QString& language, double probability);
    void setAnswers(const QString& text, const QList<LanguageHypothesis>& ranked);

    QList<Question> questions() const;
    void clearQuestions();

    std::optional<LanguageHypothesis> dominantLanguage(const QString& text, const QStringList& constraints,
                                                       const QMap<QString, double>& hints) override;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QList<LanguageHypothesis>> m_table;
    QList<Question> m_questions;
};

} // namespace Platform::Sim
