/*
 * Answers translation requests from a table of prepared texts, with delays, failures and missing
 * language packs that can be set. The service and its sessions share one state object, so settings
 * changed after a session was handed out still reach it. A session call records itself, waits out
 * the delay and only then looks at packs, failures and the table, so changes made during the wait
 * count. Single and batch calls both go through State::translate, which throws for a refused text
 * and otherwise applies a placeholder mode to the result.
 */
#include "Platform/Sim/SimTranslation.h"

#include <QRegularExpression>
#include <algorithm>

namespace Platform::Sim {

namespace {

const QRegularExpression& placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("⟦(\\d+)⟧"));
    return pattern;
}

QString applyPlaceholders(QString text, SimTranslation::Placeholders mode) {
    switch (mode) {
    case SimTranslation::Placeholders::keep: return text;
    case SimTranslation::Placeholders::drop: return text.remove(placeholderPattern());
    // Keeps the number but loses the closing bracket: "Hi ⟦1⟧!" becomes "Hi ⟦1!", where drop would
    // give "Hi !".
    case SimTranslation::Placeholders::mangle: return text.replace(placeholderPattern(), QStringLiteral("⟦\\1"));
    }
    return text;
}

class SimSession final : public TranslationSession {
public:
    SimSession(std::shared_ptr<SimTranslation::State> state, QString source, QString target)
        : m_state(std::move(state)), m_source(std::move(source)), m_target(std::move(target)) {}

    QString source() const override { return m_source; }
    QString target() const override { return m_target; }

    Task<TranslationResponse> translate(QString text) override {
        // Copied into the coroutine before it can suspend, so the session may be destroyed during
        // the wait: nothing after it touches the members.
        auto state = m_state;
        const QString source = m_source;
        const QString target = m_target;
        state->calls.append({SimTranslation::Call::Kind::single, source, target, {text}});
        if (state->delay > 0) co_await sleepFor(state->delay);
        co_return TranslationResponse{text, state->translate(text, source, target), std::nullopt};
    }

    Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override {
        auto state = m_state;
        const QString source = m_source;
        const QString target = m_target;
        QStringList texts;
        for (const auto& request : requests) texts.append(request.sourceText);
        state->calls.append({SimTranslation::Call::Kind::batch, source, target, texts});
        if (state->delay > 0) co_await sleepFor(state->delay);
        QList<TranslationResponse> responses;
        for (const auto& request : requests) {
            // Translated before the drop check, so a dropped text still uses up a queued
            // placeholder mode, and a text that throws fails the whole batch.
            const QString translated = state->translate(request.sourceText, source, target);
            if (state->batchDrops.contains(request.sourceText)) continue;
            responses.append({request.sourceText, translated, request.clientIdentifier});
        }
        // Identifiers travel with their responses, so a caller can still match them: a, b, c with
        // b dropped and the order reversed come back as c, a.
        if (state->batchReversed) std::reverse(responses.begin(), responses.end());
        co_return responses;
    }

    Task<void> prepareTranslation() override {
        auto state = m_state;
        const QString source = m_source;
        const QString target = m_target;
        state->calls.append({SimTranslation::Call::Kind::prepare, source, target, {}});
        if (state->delay > 0) co_await sleepFor(state->delay);
        const PackAvailability availability = state->availability(source, target);
        if (availability.status == PackStatus::unsupported)
            throw TranslationFailure(TranslationError::unsupportedLanguagePairing);
        // An installed pack needs nothing, so the set failure strikes only a pair that is
        // supported but not installed. Success marks just this direction as installed, and later
        // translations get through.
        if (availability.status == PackStatus::supported) {
            if (state->prepareFailure) throw TranslationFailure(*state->prepareFailure);
            state->statuses[{source, target}] = {PackStatus::installed, {}};
        }
    }

private:
    std::shared_ptr<SimTranslation::State> m_state;
    QString m_source;
    QString m_target;
};

} // namespace

SimTranslation::SimTranslation() : m_state(std::make_shared<State>()) {
    m_state->languages = {QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                          QStringLiteral("ja"), QStringLiteral("ko"),      QStringLiteral("fr"),
                          QStringLiteral("de"), QStringLiteral("es")};
}

void SimTranslation::setTranslation(const QString& source, const QString& target, const QString& text,
                                    const QString& translation) {
    // Each direction has its own table, and setting the same text again replaces its translation.
    m_state->table[{source, target}].insert(text, translation);
}

void SimTranslation::setFallback(std::function<QString(const QString&, const QString&, const QString&)> fallback) {
    m_state->fallback = std::move(fallback);
}

void SimTranslation::setStatus(const QString& source, const QString& target, PackAvailability availability) {
    m_state->statuses[{source, target}] = std::move(availability);
}

void SimTranslation::installPackage(const QString& package) {
    // Several directions may wait for one package, so all are scanned; unsupported pairs stay as
    // they are. SimServices calls this for each package its installer reports.
    for (auto& [direction, availability] : m_state->statuses)
        if (availability.status == PackStatus::supported && availability.package == package)
            availability = {PackStatus::installed, {}};
}

Task<QStringList> SimTranslation::supportedLanguages() {
    auto state = m_state;
    if (state->delay > 0) co_await sleepFor(state->delay);
    // A copy: the task type moves from a returned lvalue.
    co_return QStringList(state->languages);
}

Task<PackAvailability> SimTranslation::status(QString source, QString target) {
    auto state = m_state;
    if (state->delay > 0) co_await sleepFor(state->delay);
    co_return state->availability(source, target);
}

std::shared_ptr<TranslationSession> SimTranslation::session(QString source, QString target) {
    // The pair is not checked here: a missing pack shows only once the session is used.
    return std::make_shared<SimSession>(m_state, std::move(source), std::move(target));
}

PackAvailability SimTranslation::State::availability(const QString& source, const QString& target) const {
    auto it = statuses.find({source, target});
    // A pair that was never set counts as installed, so only missing packs need setting up. A
    // status for en to ja says nothing about ja to en.
    return it == statuses.end() ? PackAvailability{PackStatus::installed, {}} : it->second;
}

QString SimTranslation::State::translate(const QString& text, const QString& source, const QString& target) {
    const PackAvailability pack = availability(source, target);
    // The checks run from the pack to the general failure to the single text, and the first that
    // applies decides the error. They come before the placeholder queue is touched, so a refused
    // text uses up no mode.
    if (pack.status == PackStatus::supported) throw TranslationFailure(TranslationError::notInstalled, pack.package);
    if (pack.status == PackStatus::unsupported) throw TranslationFailure(TranslationError::unsupportedLanguagePairing);
    if (failure) throw TranslationFailure(*failure);
    if (auto it = textFailures.constFind(text); it != textFailures.constEnd()) throw TranslationFailure(*it);

    QString translated;
    auto direction = table.find({source, target});
    // Tests for presence, not for a non-empty value, so a text prepared with an empty translation
    // does not go to the fallback.
    if (direction != table.end() && direction->second.contains(text)) {
        translated = direction->second.value(text);
    } else {
        translated = fallback ? fallback(text, source, target) : text;
    }
    // With drop and mangle queued, the next two translations to get here take one each, and the
    // third uses the standing mode.
    const Placeholders mode = placeholderQueue.isEmpty() ? placeholders : placeholderQueue.takeFirst();
    return applyPlaceholders(translated, mode);
}

} // namespace Platform::Sim
