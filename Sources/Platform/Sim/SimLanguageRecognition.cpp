/*
 * Answers language questions from a table filled in advance, under one mutex for both the table
 * and the record of questions. Hints are recorded but do not influence the answer.
 */
#include "Platform/Sim/SimLanguageRecognition.h"

namespace Platform::Sim {

void SimLanguageRecognition::setAnswer(const QString& text, const QString& language, double probability) {
    setAnswers(text, {LanguageHypothesis{language, probability}});
}

void SimLanguageRecognition::setAnswers(const QString& text, const QList<LanguageHypothesis>& ranked) {
    std::lock_guard lock(m_mutex);
    // Replaces the whole earlier ranking of the same text.
    m_table.insert(text, ranked);
}

QList<SimLanguageRecognition::Question> SimLanguageRecognition::questions() const {
    std::lock_guard lock(m_mutex);
    return m_questions;
}

void SimLanguageRecognition::clearQuestions() {
    std::lock_guard lock(m_mutex);
    m_questions.clear();
}

std::optional<LanguageHypothesis> SimLanguageRecognition::dominantLanguage(const QString& text,
                                                                           const QStringList& constraints,
                                                                           const QMap<QString, double>& hints) {
    std::lock_guard lock(m_mutex);
    m_questions.append({text, constraints, hints});
    // Rank decides, not probability, and the probability is returned unscaled: with German 0.6
    // before English 0.3 and only English allowed, the answer is English 0.3. An unknown text
    // gives an empty list, hence no answer.
    for (const LanguageHypothesis& h : m_table.value(text))
        if (constraints.isEmpty() || constraints.contains(h.language)) return h;
    return std::nullopt;
}

} // namespace Platform::Sim
