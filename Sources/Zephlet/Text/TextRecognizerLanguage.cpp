/*
 * Connects the language decision in TextRecognizer to the platform recogniser and to
 * LanguageDetect. defaultLanguageTools() wraps them in functions that capture nothing, and the
 * shorter sourceLanguage() passes a fresh set to the longer one, which makes the decision.
 */
#include "Platform/LanguageRecognition.h"
#include "Platform/Platform.h"
#include "Zephlet/Text/LanguageDetect.h"
#include "Zephlet/Text/TextRecognizer.h"

namespace TextRecognizer {

LanguageTools defaultLanguageTools() {
    LanguageTools tools;
    tools.dominant = [](const QString& text) -> std::optional<QString> {
        auto guess = Platform::languageRecognition().dominantLanguage(text);
        if (!guess) return std::nullopt;
        return guess->language;
    };
    // Asks the same question as dominant but keeps the probability, which sourceLanguage() needs
    // for its 0.9 threshold.
    tools.best = [](const QString& text) -> std::optional<std::pair<QString, double>> {
        auto guess = Platform::languageRecognition().dominantLanguage(text);
        if (!guess) return std::nullopt;
        return std::make_pair(guess->language, guess->probability);
    };
    tools.detect = [](const QString& text, const QStringList& supported, const std::optional<QString>& previous,
                      const QString& native, const QString& foreign) {
        return LanguageDetect::detect(text, supported, previous, native, foreign);
    };
    tools.isShort = [](const QString& text) { return LanguageDetect::isShort(text); };
    tools.key = [](const QString& identifier) { return LanguageDetect::key(identifier); };
    tools.lettersFit = [](const QString& text, const QString& language) {
        return LanguageDetect::Letters(text).fit(language);
    };
    // Uses the script test of the class behind lettersFit, so both judge letters by the same code;
    // left unset, Unicode's script property would decide.
    tools.isLatin = [](char32_t scalar) {
        return LanguageDetect::Letters::script(scalar) == LanguageDetect::Letters::Script::latin;
    };
    return tools;
}

std::optional<QString> sourceLanguage(const QString& text, const QStringList& supported, const QString& native,
                                      const QString& foreign) {
    // The fifth argument selects the other overload, so this does not call itself.
    return sourceLanguage(text, supported, native, foreign, defaultLanguageTools());
}

} // namespace TextRecognizer
